// Screen 6, where the scenario is played: a phase machine that runs the
// scenario in slices, types each message at the configured speed, waits for
// the player, and offers the submenu, the backlog view, the yes/no dialogs
// and the choices; a mode says how player and scenario interact (normal,
// auto, skip, the scenario's waits, the map, the event choice).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "screens/screen_base.h"

class ChoiceWindow;
class EnvEffect;
class MessageWindow;
class SaveSlots;
class TransitionEffect;

enum GameScreenPhase : int {
  kPhaseLoad = 0,
  kPhasePrepare = 1,
  kPhaseRun = 2,
  kPhaseScriptWait = 3,
  kPhaseBacklogOpen = 7,
  kPhaseBacklog = 8,
  kPhaseBacklogClickWait = 9,
  kPhaseQuitDialog = 10,
  kPhaseTitleDialog = 11,
  kPhaseEventInput = 12,
};

enum GameScreenMode : int {
  kModeNormal = 1,
  kModeAfterLoad = 2,
  kModeAuto = 3,
  kModeSkip = 6,
  kModeMovieKeyWait = 9,
  kModeCutMovie = 10,
  kModeKeyWait = 12,
  kModeClickWait = 13,
  kModeMessageEnd = 14,  // a request only, never stored
  kModeIgnored = 15,
  kModeOpenMap = 16,
  kModeMapReturn = 17,
  kModeNoSubmenu = 18,
  kModeHistoryReset = 20,
  kModeEventStart = 21,
};

// What an input does in one of the input handlers.
enum class GameAction : uint8_t {
  kNothing,
  kIdle,  // no input: the typing or auto step, or a fresh hover
  kClick,
  kShowNewest,
  kCtrl,
  kQuitDialog,
  kBacklog,
  kOlder,
  kNewer,
  kAuto,
  kConfig,
  kDisplay,
  kLoad,
  kSkip,
  kTitleDialog,
  kVoiceReplay,
  kSave,
  kSound,
  kNormal,
  kWheel,
  kUp,
  kDown,
  kArrow,
  kClose,
  kNo,
  kDigit,
  kOther,
};

struct KeyRow {
  int input;
  GameAction action;
};

// One handler's table: the rows, and what every other input does.
struct KeyTable {
  std::span<const KeyRow> rows;
  GameAction other;
  GameAction Find(int input) const;
};

class GameScreen : public ScreenBase {
 public:
  static constexpr int kFirstChoiceId = 29;
  static constexpr int kLastChoiceId = 34;
  static constexpr int kYesId = 37;
  static constexpr int kNoId = 38;
  static constexpr int kQuestionTitle = 200;
  static constexpr int kQuestionTitleReplay = 240;
  static constexpr int kQuestionQuit = 280;

  // The key tables of the handlers.
  static const KeyTable kNormalKeys;
  static const KeyTable kAutoKeys;
  static const KeyTable kClickWaitKeys;
  static const KeyTable kChoiceKeys;
  static const KeyTable kBacklogKeys;
  static const KeyTable kDialogKeys;
  static const KeyTable kEventKeys;

  // The phases that have an Update step, in value order.
  using PhaseStep = int (GameScreen::*)();
  struct PhaseRow {
    int phase;
    PhaseStep step;
  };
  static const PhaseRow kPhaseTable[];
  static const size_t kPhaseCount;

  explicit GameScreen(const ScreenContext& context);
  ~GameScreen() override;

  void Reset() override { ResetPhase(); }
  void ReleaseImages() override;
  int Update() override;
  int GetMode() override { return mode_; }
  void SetMode(int mode) override;
  void SetPhase(int phase) override { phase_ = phase; }
  void SetReturnScreen(int) override {}
  void ClearHover() override { hovered_ = keyboard_ = previous_ = -1; }
  int GetHover() override { return hovered_; }
  void SetTextWait(int ms) override { text_wait_override_ = ms; }
  void SetHistoryIndex(int n) override { history_index_ = n; }

  // Timing.
  void StartTextWait();
  int TextWaitDue();
  void ArmAutoTimer();
  int AutoTimerDue();
  void StartAuto();
  void Advance();
  int SubmenuVisible();

  // Input, one handler per phase or mode.
  void HandleInput();
  void HandleAutoInput();
  void HandleClickWaitInput();
  void HandleChoiceInput();
  void UpdateChoiceHover();
  void HandleBacklogInput();
  void CheckBacklogClick();
  void CloseBacklog();
  void OpenTitleDialog();
  void OpenQuitDialog();
  void HandleDialogInput();
  void DrawDialogButtons(Canvas* target, int item);
  void HandleEventInput();

  // Leaving for another screen.
  void OpenConfig();
  void OpenSoundScreen();
  void OpenSave();
  void OpenLoad();

  int Phase() const { return phase_; }
  int SavedPhase() const { return saved_phase_; }
  int SavedMode() const { return saved_mode_; }
  int HistoryIndex() const { return history_index_; }
  int Hovered() const { return hovered_; }
  int KeyboardItem() const { return keyboard_; }
  int PreviousItem() const { return previous_; }
  uint32_t TextDeadline() const { return text_deadline_; }
  int AutoArmed() const { return auto_armed_; }
  int TextWaitOverride() const { return text_wait_override_; }
  Surface* DialogPicture() const { return dialog_picture_; }

 private:
  int UpdateLoad();
  int UpdatePrepare();
  int UpdateRun();
  int UpdateScriptWait();
  int UpdateBacklogOpen();
  int UpdateBacklog();
  int UpdateBacklogClickWait();
  int UpdateDialog();
  int UpdateEventInput();
  // Run steps by mode.
  int RunMovieWait(bool movie_playing);
  int RunAuto();
  int RunPlay();
  void DrawChoiceAndSubmenu(int auto_lamp);
  int FrameTail();

  // The steps the handlers share.
  void CommonStart();
  void CommonEnd();
  void SubmenuAction(int item);
  void TypingStep();
  void AutoStep();
  void SkipStep();
  void AdvanceFromNewest();
  void ShowEntry(int h);
  void PickChoice(int item);
  void OpenFlowChart();
  void Snapshot();
  void OlderEntries(int count);
  void NewerEntries(int count);
  void DialogYes();
  void DialogNo();
  void EventClick();
  // Draws the rest of the message at once and presents the text rectangle.
  void DrawRestOfMessage();
  void PresentAll();
  void PresentRect(const Rect& r);
  // The current screen's switch, done only when that screen has an object.
  bool LeaveFor(int screen);
  int Key();

  TransitionEffect& transition_;
  SaveSlots& saves_;
  MessageWindow& message_;
  EnvEffect& env_;
  ChoiceWindow& choice_;

  int saved_phase_ = 0;
  int mode_ = kModeNormal;
  int saved_mode_ = kModeNormal;
  int history_index_ = 0;
  int hovered_ = -1;
  int keyboard_ = -1;
  int previous_ = -1;
  uint32_t auto_deadline_ = 0;
  int auto_armed_ = 0;
  uint32_t text_deadline_ = 0;  // 0: due at once
  int text_wait_override_ = 0;
  Surface* dialog_picture_ = nullptr;
};

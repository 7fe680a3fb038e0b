// Screen 1: the title menu. The opening movie on the first entry, then the
// menu of items in two leaning columns over the title picture, with an
// animated cursor, the title music, a click sound, the arrow keys and a
// quit dialog.
#pragma once
#include <cstdint>

#include "screens/screen_base.h"

class MessageWindow;
class SaveSlots;
class TransitionEffect;

enum TitleMenuState : int {
  kTitleFirstEntry = 0,  // compose with cross-fades
  kTitleReturn = 1,      // compose again after another screen
  kTitleMenu = 2,
  kTitleQuitDialog = 3,
  kTitleMoviePending = 4,
  kTitleMoviePlaying = 5,
};

// What activating an item does.
enum class TitleAction : uint8_t {
  kNewGame,
  kLoad,
  kOpen,            // the screen, reset
  kOpenPlain,       // the screen, nothing asked of it
  kOpenWithReturn,  // the screen, told to come back here
  kNothing,
  kNewReplayGame,
  kQuitDialog,
};

struct TitleItem {
  int id;
  TitleAction action;
  int screen;  // the screen it opens, -1 none
  bool click;  // the click sound is played and waited out first
};

class TitleMenuScreen : public ScreenBase {
 public:
  static constexpr int kItemCount = 12;
  static constexpr int kYesId = 12;
  static constexpr int kNoId = 13;
  static constexpr int kTitleTrack = 99;
  static constexpr int kQuestionQuit = 280;
  static constexpr int kCursorFrames = 7;
  static constexpr int kCursorOffsets[kCursorFrames] = {0, 3, 5, 6, 6, 4, 0};
  static constexpr uint32_t kCursorFrameMs = 100;
  static constexpr const char* kOpeningMovie = "sorve5_op.mpg";
  static constexpr const char* kClickSound = "title_se_s";

  static const TitleItem kItems[kItemCount];
  // The quit dialog: its buttons lie on the shared hit areas but are drawn
  // from their own cells.
  static const DialogGeometry kQuitDialog;

  explicit TitleMenuScreen(const ScreenContext& context);
  ~TitleMenuScreen() override;

  void Reset() override;
  void ReleaseImages() override;
  int Update() override;

  // Where item i stands on the screen.
  static int ItemX(int i) { return 433 + 250 * (i / 6) + 30 * (i % 6); }
  static int ItemY(int i) { return 62 + 50 * (i % 6); }
  // Items 6 and 8 are offered only when the game's global flags say so.
  bool Available(int item) const;
  // The arrow keys' next item from keyboard, skipping what is not offered.
  int PreviousItem(int keyboard) const;
  int NextItem(int keyboard) const;

  int State() const { return state_; }
  int Hover() const { return hover_; }
  int Keyboard() const { return keyboard_; }
  int CursorFrame() const { return cursor_frame_; }
  Canvas* MenuPicture() const { return menu_; }

 private:
  int UpdateMoviePending();
  int UpdateMoviePlaying();
  int UpdateFirstEntry();
  int UpdateReturn();
  void LoadPictures();
  void ComposeBackground();
  void ComposeEmblem();
  void ComposeItems();
  void CrossFade();
  void SetHitAreas();
  void DrawItem();
  void DrawCursor();
  void HandleInput();
  void HandleDialogInput();
  void Activate(int id);
  void Open(const TitleItem& item);
  void StartNewGame(bool replay);
  void PlayClick();
  void OpenQuitDialog();
  void CloseQuitDialog();
  void StopSounds();
  void ClearHovers() { hover_ = keyboard_ = previous_ = -1; }
  // The sheet cell of an item's image, lit or not.
  Rect ItemImage(int item, bool lit) const;

  TransitionEffect& transition_;
  SaveSlots& saves_;
  MessageWindow& message_;

  int hover_ = -1;
  int keyboard_ = -1;
  int previous_ = -1;
  int state_ = kTitleMoviePending;
  Canvas* sheet_ = nullptr;
  Canvas* menu_ = nullptr;
  Canvas* box_ = nullptr;
  int cursor_frame_ = 0;
  uint32_t cursor_deadline_ = 0;  // 0: due at once
};

/*
 * Runs the playing screen as a state machine on two levels: phase_ picks the step from
 * kPhaseTable, and inside kPhaseRun mode_ decides how the story moves on. A step turns the input
 * code into a GameAction through the key table of its situation, acts on it, and in play ends in
 * FrameTail, which draws the overlays and presents. Scenario().Run(0) is the call that carries the
 * script forward, so phase and mode are mostly settled before it. hovered_, keyboard_ and
 * previous_ carry the selection between input and drawing, and history_index_ is 0 for the newest
 * message and higher for older ones. Leaving for another screen sets kPhasePrepare, so the hit
 * areas are set again on return.
 */
#include "screens/game_screen.h"

#include <cstring>
#include <string>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/texts.h"
#include "runtime/anime_overlay.h"
#include "runtime/choice_window.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/scenario_link.h"
#include "runtime/system_data.h"
#include "runtime/env_effect.h"
#include "runtime/transition_effect.h"

namespace {

using A = GameAction;

constexpr int kKeyEsc = 27;

constexpr Rect kTextRect{10, 620, 1024, 768};
constexpr Rect kWindowRect{0, 616, 1024, 768};
constexpr int kFadeEffect = 20;

// A key without a row becomes kOther, which advances the story, so keys meant to do nothing need
// their kNothing rows. Enter, 13, has no row and advances in this way.
constexpr KeyRow kNormalRows[] = {
    {0, A::kIdle},        {1, A::kClick},        {2, A::kShowNewest},   {32, A::kShowNewest},
    {17, A::kCtrl},       {27, A::kQuitDialog},  {38, A::kBacklog},     {275, A::kBacklog},
    {40, A::kNewer},      {276, A::kNewer},      {65, A::kAuto},        {67, A::kConfig},
    {70, A::kDisplay},    {87, A::kDisplay},     {74, A::kNothing},     {89, A::kNothing},
    {277, A::kNothing},   {76, A::kLoad},        {80, A::kSkip},        {81, A::kTitleDialog},
    {82, A::kVoiceReplay}, {83, A::kSave},       {86, A::kSound},
};
// Here kOther finishes the text or runs on, and then ends auto mode; that is what keys such as 76
// for loading do in this table.
constexpr KeyRow kAutoRows[] = {
    {0, A::kIdle},     {1, A::kClick},    {13, A::kClick},   {2, A::kNothing},
    {32, A::kNothing}, {89, A::kNothing}, {17, A::kNormal},  {65, A::kNormal},
    {67, A::kConfig},  {70, A::kDisplay}, {87, A::kDisplay}, {80, A::kSkip},
    {86, A::kSound},   {275, A::kWheel},  {276, A::kWheel},
};
// The row for 0 matters most: without it a frame with no input would come out as kOther and end
// the wait at once. The click has no row because kOther is what ends the wait.
constexpr KeyRow kClickWaitRows[] = {
    {0, A::kNothing}, {67, A::kConfig}, {70, A::kDisplay}, {87, A::kDisplay}, {80, A::kSkip},
};
constexpr KeyRow kChoiceRows[] = {
    {0, A::kIdle},       {1, A::kClick},       {13, A::kClick},     {27, A::kQuitDialog},
    {38, A::kUp},        {40, A::kDown},       {67, A::kConfig},    {70, A::kDisplay},
    {87, A::kDisplay},   {76, A::kLoad},       {81, A::kTitleDialog}, {82, A::kVoiceReplay},
    {83, A::kSave},      {86, A::kSound},      {89, A::kNothing},
};
// This table falls back to kNothing, so unlisted keys leave the view open.
constexpr KeyRow kBacklogRows[] = {
    {1, A::kClick},   {2, A::kClose},    {27, A::kClose},   {37, A::kClose},
    {38, A::kOlder},  {275, A::kOlder},  {40, A::kNewer},   {276, A::kNewer},
    {70, A::kDisplay}, {87, A::kDisplay},
};
// No input, 0, falls to kOther, which tests the mouse position again.
constexpr KeyRow kDialogRows[] = {
    {1, A::kClick},  {13, A::kClick},  {2, A::kNo},        {27, A::kNo},       {37, A::kArrow},
    {38, A::kArrow}, {39, A::kArrow},  {40, A::kArrow},    {70, A::kDisplay},  {87, A::kDisplay},
};
// 0 has no row, so a frame without input also reaches the default branch of HandleEventInput and
// lets the script go on.
constexpr KeyRow kEventRows[] = {
    {1, A::kClick},  {49, A::kDigit}, {50, A::kDigit},     {51, A::kDigit},    {52, A::kDigit},
    {53, A::kDigit}, {54, A::kDigit}, {55, A::kDigit},     {56, A::kDigit},    {57, A::kDigit},
    {27, A::kTitleDialog}, {70, A::kDisplay}, {102, A::kDisplay}, {87, A::kDisplay},
};

}  // namespace

// The first matching row wins, so a duplicate further down would have no effect.
GameAction KeyTable::Find(int input) const {
  for (const KeyRow& r : rows) {
    if (r.input == input) return r.action;
  }
  return other;
}

const KeyTable GameScreen::kNormalKeys{kNormalRows, A::kOther};
const KeyTable GameScreen::kAutoKeys{kAutoRows, A::kOther};
const KeyTable GameScreen::kClickWaitKeys{kClickWaitRows, A::kOther};
const KeyTable GameScreen::kChoiceKeys{kChoiceRows, A::kOther};
const KeyTable GameScreen::kBacklogKeys{kBacklogRows, A::kNothing};
const KeyTable GameScreen::kDialogKeys{kDialogRows, A::kOther};
const KeyTable GameScreen::kEventKeys{kEventRows, A::kOther};

// Both dialogs share a step; DialogYes tells them apart by phase_.
const GameScreen::PhaseRow GameScreen::kPhaseTable[] = {
    {kPhaseLoad, &GameScreen::UpdateLoad},
    {kPhasePrepare, &GameScreen::UpdatePrepare},
    {kPhaseRun, &GameScreen::UpdateRun},
    {kPhaseScriptWait, &GameScreen::UpdateScriptWait},
    {kPhaseBacklogOpen, &GameScreen::UpdateBacklogOpen},
    {kPhaseBacklog, &GameScreen::UpdateBacklog},
    {kPhaseBacklogClickWait, &GameScreen::UpdateBacklogClickWait},
    {kPhaseQuitDialog, &GameScreen::UpdateDialog},
    {kPhaseTitleDialog, &GameScreen::UpdateDialog},
    {kPhaseEventInput, &GameScreen::UpdateEventInput},
};
const size_t GameScreen::kPhaseCount = std::size(GameScreen::kPhaseTable);

GameScreen::GameScreen(const ScreenContext& context)
    : ScreenBase(context),
      transition_(context.transition),
      saves_(context.saves),
      message_(context.message),
      env_(context.env),
      choice_(context.choice) {}

GameScreen::~GameScreen() { ReleaseImages(); }

// The null pointer makes the next UpdateLoad fetch the picture again.
void GameScreen::ReleaseImages() {
  if (dialog_picture_ && app_.Device()) app_.Device()->DestroySurface(dialog_picture_);
  dialog_picture_ = nullptr;
}

// ---- Modes -----------------------------------------------------------------

void GameScreen::SetMode(int v) {
  if (v == kModeClickWait) {
    // Auto and skip pass click waits. A second report during the wait keeps
    // the mode it interrupted, or the wait would never end.
    if (mode_ >= kModeAuto && mode_ <= kModeSkip) return;
    // From normal play, the wait saves kModeNormal here and goes back to it when the message ends.
    if (mode_ != kModeClickWait) saved_mode_ = mode_;
    mode_ = kModeClickWait;
  } else if (v == kModeMessageEnd) {
    // Outside a click wait a message end changes nothing.
    if (mode_ == kModeClickWait) mode_ = saved_mode_;
  } else if (mode_ == kModeClickWait) {
    // Any other value during a click wait, kModeIgnored included, ends the wait: the saved mode
    // returns and v itself is not taken.
    mode_ = saved_mode_;
  } else if (v != kModeIgnored) {
    mode_ = v;
  }
}

// ---- Timing ----------------------------------------------------------------

void GameScreen::StartTextWait() {
  // A delay of 1, from the setting or the override, means no typing at all: the rest appears at
  // once, whatever the other value says.
  if (system_.block.glyphDelayMs == 1 || text_wait_override_ == 1) {
    DrawRestOfMessage();
    return;
  }
  // The override wins when it is not 0: with override 0 and a setting of 30 the next step comes in
  // 30 ms, with override 100 in 100 ms.
  const int wait = text_wait_override_ != 0 ? text_wait_override_ : system_.block.glyphDelayMs;
  text_deadline_ = plat::TimeMs() + static_cast<uint32_t>(wait);
}

// A deadline of 0 means that no wait is set, which is why Advance and the switches to skipping
// clear it.
int GameScreen::TextWaitDue() {
  // The clock wraps: the signed difference tells which side of now it lies.
  if (text_deadline_ == 0) return 1;
  return plat::DeadlinePassed(text_deadline_, plat::TimeMs()) ? 1 : 0;
}

void GameScreen::ArmAutoTimer() {
  // The setting counts in steps of 40 ms: 50 units wait 2000 ms.
  auto_deadline_ = plat::TimeMs() + static_cast<uint32_t>(system_.block.autoWaitUnits * 40);
  auto_armed_ = 1;
}

// Reaching the deadline also disarms the timer, so the next message starts its own wait. Ask only
// when ready to act on a 1.
int GameScreen::AutoTimerDue() {
  if (plat::TimeUntil(auto_deadline_, plat::TimeMs()) > 0) return 0;
  auto_armed_ = 0;
  return 1;
}

void GameScreen::StartAuto() {
  history_index_ = 0;
  mode_ = kModeAuto;
  // DrawText answers 1 while text is left. If the message was already complete there is nothing to
  // wait for, and the script goes on at once.
  if (message_.DrawText(app_.ScreenSurface(), 0, 0) == 0) {
    PresentAll();
    Scenario().Run(0);
  }
}

// A click works in two stages: while text is left it completes the message, and once all of it is
// shown the next click stops the voice and runs the script.
void GameScreen::Advance() {
  if (message_.DrawText(app_.ScreenSurface(), history_index_, 0) == 1) {
    text_deadline_ = 0;
    DrawRestOfMessage();
  } else {
    app_.StopVoice();
    Scenario().Run(0);
  }
}

int GameScreen::SubmenuVisible() {
  switch (mode_) {
    case kModeMovieKeyWait:
    case kModeKeyWait:
    case kModeOpenMap:
    case kModeNoSubmenu:
    case kModeEventStart:
      return 0;
    default:
      break;
  }
  switch (phase_) {
    case kPhaseLoad:
    case kPhaseQuitDialog:
    case kPhaseTitleDialog:
    case kPhaseEventInput:
      return 0;
    default:
      break;
  }
  // An open choice counts as not visible here because DrawChoiceAndSubmenu draws the bar itself,
  // after the choice.
  if (app_.CurrentScreen() != kScreenGame || choice_.IsOpen() || app_.IsWaitPending()) return 0;
  return 1;
}

void GameScreen::DrawRestOfMessage() {
  // DrawText does the work inside the condition; the loop ends when it stops answering 1, and a
  // single present then shows the result.
  while (message_.DrawText(app_.ScreenSurface(), history_index_, 0) == 1) {
  }
  PresentRect(kTextRect);
}

void GameScreen::PresentAll() {
  if (DisplayDevice* device = app_.Device()) (void)device->Present(nullptr);
}

void GameScreen::PresentRect(const Rect& r) {
  if (DisplayDevice* device = app_.Device()) (void)device->Present(&r);
}

// ---- Phases ----------------------------------------------------------------

int GameScreen::Update() {
  for (const PhaseRow& row : kPhaseTable) {
    // One step runs per call, so a phase set inside a step takes effect at the next Update.
    if (row.phase == phase_) return (this->*row.step)();
  }
  return 0;  // a phase set from outside that has no step
}

int GameScreen::UpdateLoad() {
  if (!dialog_picture_) {
    if (DisplayDevice* device = app_.Device()) {
      dialog_picture_ = device->CreateSurface(kSurfaceMemory);
      if (dialog_picture_) app_.LoadImage(dialog_picture_, "p_MsgBox20");
    }
  }
  const char* face = system_.block.messageFontFace;
  // The stored face name may fill its array without a terminator, so the length is bounded and the
  // string adds the missing end.
  const std::string face_name(face, strnlen(face, sizeof system_.block.messageFontFace));
  message_.SetFont(face_name.c_str());
  message_.ApplyColors();
  phase_ = kPhasePrepare;
  // kModeNoSubmenu outlives the load; the other modes start over as normal play.
  if (mode_ != kModeNoSubmenu) mode_ = kModeNormal;
  if (ReplayMode() == 1) Scenario().Run(0);
  return 1;
}

int GameScreen::UpdatePrepare() {
  // This phase follows a load, a closed dialog or backlog, and a return from another screen. All
  // of those may have left other hit areas behind, so they are cleared before the bar sets its
  // own.
  ClearHover();
  input_.DisableAllHitAreas();
  SetSubmenuAreas();
  // After a load the weather waits for the game's own bar to be on the
  // screen, so its snapshot paints no trace of the screen loaded from.
  if (const int weather = env_.TakeDeferred()) {
    if (SubmenuVisible()) DrawSubmenu(nullptr, -1, 0, 0, 0);
    env_.Start(weather);
  }
  // The lines of an open choice lost their areas in the clearing above and need them again before
  // input is read.
  if (choice_.IsOpen()) {
    choice_.FillHitAreas();
    phase_ = kPhaseRun;
    return 1;
  }
  // The saved state marks a script that was waiting for a screen to come back, so it goes on now
  // without input.
  if (saves_.live.awaitingScreen == 1) {
    Scenario().Run(0);
    phase_ = kPhaseRun;
    return 0;
  }
  phase_ = kPhaseRun;
  return 1;
}

int GameScreen::UpdateRun() {
  // The click wait is handled before the movie poll and before other modes, so neither a wait nor
  // a movie's end moves the script meanwhile.
  if (mode_ == kModeClickWait) {
    HandleClickWaitInput();
    return FrameTail();
  }
  // Polled in the remaining modes as well, though the answer counts just for the two movie modes.
  const bool movie_playing = app_.PollMovie() != 0;
  switch (mode_) {
    case kModeMovieKeyWait:
    case kModeCutMovie:
      return RunMovieWait(movie_playing);
    case kModeAuto:
      return RunAuto();
    case kModeKeyWait:
      input_.Poll();
      if (input_.IsAnyKey()) {
        mode_ = kModeNormal;
        Scenario().Run(0);
      }
      return FrameTail();
    case kModeHistoryReset:
      history_index_ = 0;
      mode_ = kModeNormal;
      return 1;
    case kModeEventStart:
      Scenario().EnableEventAreas();
      input_.SetMaskOn(0);
      phase_ = kPhaseEventInput;
      return 0;
    case kModeOpenMap:
      if (Screen* map = LeaveFor(kScreenMap) ? app_.GetScreen(kScreenMap) : nullptr) {
        map->SetReturnScreen(kScreenGame);
        // Set before the map takes over, so the first run frame after the return goes to
        // kModeMapReturn and carries the script on.
        mode_ = kModeMapReturn;
        input_.ClearKey();
      } else {
        // No map to go to: as if it came straight back.
        mode_ = kModeMapReturn;
      }
      return 0;
    case kModeMapReturn:
      // The phase goes back to prepare because the map may have replaced the hit areas.
      phase_ = kPhasePrepare;
      mode_ = kModeNormal;
      Scenario().Run(0);
      return 0;
    default:
      return RunPlay();
  }
}

int GameScreen::RunMovieWait(bool movie_playing) {
  input_.Poll();
  // A key and the movie's own end take the same way out. The mode returns to normal before Run(0),
  // or a mode set during the run would be overwritten.
  if (input_.IsAnyKey() || !movie_playing) {
    app_.StopMovies(-1);
    app_.CloseMovie(-1);
    plat::SleepMs(10);
    mode_ = kModeNormal;
    Scenario().Run(0);
  }
  return FrameTail();
}

void GameScreen::DrawChoiceAndSubmenu(int auto_lamp) {
  // HandleChoiceInput may just have opened a dialog, and drawing the choice now would paint over
  // it.
  if (phase_ == kPhaseQuitDialog || phase_ == kPhaseTitleDialog) return;
  choice_.Draw(app_.ScreenSurface(), hovered_);
  DrawSubmenu(nullptr, hovered_, 0, auto_lamp, 0);
}

int GameScreen::RunAuto() {
  // The phase is kept so that UpdateScriptWait can come back to it when the wait is over.
  if (app_.IsWaitPending()) {
    saved_phase_ = phase_;
    phase_ = kPhaseScriptWait;
    return 0;
  }
  if (choice_.IsOpen()) {
    HandleChoiceInput();
    DrawChoiceAndSubmenu(1);
  } else {
    HandleInput();
    if (SubmenuVisible()) DrawSubmenu(nullptr, hovered_, 0, 1, 0);
  }
  return FrameTail();
}

int GameScreen::RunPlay() {
  // The wait flag parks the script here too, unlike in auto mode.
  if (app_.IsWaitPending() || app_.WaitFlag()) {
    saved_phase_ = phase_;
    phase_ = kPhaseScriptWait;
    return 0;
  }
  if (choice_.IsOpen()) {
    HandleChoiceInput();
    DrawChoiceAndSubmenu(0);
  } else {
    HandleInput();
    // The mode is read after the input was handled, so the skip lamp follows a change in the same
    // frame.
    if (SubmenuVisible()) DrawSubmenu(nullptr, hovered_, 0, 0, mode_ == kModeSkip ? 1 : 0);
  }
  return FrameTail();
}

int GameScreen::UpdateScriptWait() {
  app_.PollMovie();
  app_.ServiceMusic();
  if (app_.IsWaitPending()) return FrameTail();
  // The flag is cleared before play resumes, or RunPlay would go straight back into the wait.
  app_.SetWaitFlag(0);
  phase_ = saved_phase_;
  Scenario().Run(0);
  // The script may have run into its next wait at once. saved_phase_ still holds the right phase,
  // so it is not saved again.
  if (app_.IsWaitPending()) {
    phase_ = kPhaseScriptWait;
    return 0;
  }
  return FrameTail();
}

int GameScreen::UpdateBacklogOpen() {
  message_.OpenBacklogView();
  message_.DrawBacklogPage();
  phase_ = kPhaseBacklog;
  return 1;
}

int GameScreen::UpdateBacklog() {
  HandleBacklogInput();
  // The input may have closed the view or begun a click wait, and then no hover belongs on the
  // screen.
  if (phase_ == kPhaseBacklog) message_.DrawBacklogHover(app_.ScreenSurface(), hovered_);
  if (app_.CurrentScreen() == kScreenGame) PresentAll();
  return 0;
}

// Stays here while the button is held, so one long press does not act again frame after frame. On
// release the key is cleared and the view reads input again.
int GameScreen::UpdateBacklogClickWait() {
  const int held = input_.Current();
  if (held == kInputLeftButton || held == kInputDrag) {
    PresentAll();
  } else {
    phase_ = kPhaseBacklog;
    input_.ClearKey();
  }
  return 0;
}

int GameScreen::UpdateDialog() {
  HandleDialogInput();
  // Answering yes may have switched screens; the overlays then have no place on the new one.
  if (app_.CurrentScreen() == kScreenGame) {
    overlay_.DrawVolume();
    overlay_.DrawQuickCaption();
    PresentAll();
  }
  return 0;
}

int GameScreen::UpdateEventInput() {
  HandleEventInput();
  return 0;
}

int GameScreen::FrameTail() {
  // The first four ambient channels follow the voice: quieter while one
  // plays.
  const SystemBlock& b = system_.block;
  const bool voice = app_.IsVoicePlaying() != 0;
  // With a voice playing the level is the volume of category 4, or 0 when that category is muted;
  // otherwise it is the volume of category 0.
  const int level = !voice ? b.categoryVolume[0] : b.categoryMute[4] ? 0 : b.categoryVolume[4];
  for (uint32_t group = 5; group <= 8; ++group) {
    // The group sits in the upper half of the handle: group 5 gives 0x50000.
    const SoundHandle handle = group << 16;
    if (app_.Sound().IsPlaying(handle)) (void)app_.SetChannelVolume(handle, level);
  }
  // The step before may have left for another screen. The sound levels above are still set then,
  // but nothing more is drawn.
  if (app_.CurrentScreen() != kScreenGame) return 0;
  overlay_.DrawCursor();
  overlay_.DrawVolume();
  overlay_.DrawQuickCaption();
  overlay_.DrawFullAnime();
  if (env_.Type() != 0) {
    env_.Update();
    env_.Draw();
    // The present has to stay between Draw and DrawBack, so that the frame shown carries the
    // effect.
    PresentAll();
    env_.DrawBack();
  } else {
    PresentAll();
  }
  return 0;
}

// ---- Shared steps ----------------------------------------------------------

int GameScreen::Key() { return input_.GetKey(); }

void GameScreen::CommonStart() {
  // The old selection is saved before the poll and hit test change it.
  previous_ = hovered_ >= 0 ? hovered_ : keyboard_;
  input_.Poll();
  hovered_ = input_.HitTest(app_.GetWindow());
  // A mouse hit takes over from the keyboard; CommonEnd puts the keyboard's item back when the
  // mouse is over nothing.
  if (hovered_ >= 0) keyboard_ = -1;
}

void GameScreen::CommonEnd() {
  if (hovered_ < 0 && keyboard_ >= 0) hovered_ = keyboard_;
  if (history_index_ > 0) overlay_.StopCursor();
}

void GameScreen::Snapshot() { app_.SnapshotScreen(0); }

// True means that the screen exists, so callers use GetScreen afterwards without a null test. On
// false nothing has changed and play stays here.
bool GameScreen::LeaveFor(int screen) {
  if (!app_.GetScreen(screen)) return false;
  app_.SetScreen(screen);
  return true;
}

void GameScreen::TypingStep() {
  // At most one step of text is drawn per frame, and none before the deadline.
  if (!TextWaitDue()) return;
  if (message_.DrawText(app_.ScreenSurface(), history_index_, 0) == 1) {
    StartTextWait();
  } else if (mode_ == kModeNormal && input_.IsAnyKey()) {
    // Holding a key runs through the messages as they complete.
    Scenario().Run(0);
  }
}

void GameScreen::AutoStep() {
  if (!TextWaitDue()) return;
  if (message_.DrawText(app_.ScreenSurface(), history_index_, 0) == 1) {
    StartTextWait();
    return;
  }
  // Armed once per message: arming in every frame would push the deadline ahead forever.
  if (!auto_armed_) ArmAutoTimer();
  // The voice is asked first on purpose. AutoTimerDue disarms the timer, so asking it during a
  // voice would use up the elapsed wait, and the next frame would start a new one.
  if (!app_.IsVoicePlaying() && AutoTimerDue()) Scenario().Run(0);
}

// A whole message passes in one frame: frame, full text, bar with the skip lamp, then the script.
void GameScreen::SkipStep() {
  Canvas* screen = app_.ScreenSurface();
  message_.DrawFrame(screen);
  while (message_.DrawText(screen, 0, 0) == 1) {
  }
  DrawSubmenu(nullptr, hovered_, 0, 0, 1);
  PresentRect(kWindowRect);
  Scenario().Run(0);
  // Asked after the run, when the script has moved to its next message: skipping stops at an
  // unread one. A key also stops it, but not while a script wait is pending.
  if (Scenario().UnreadMessageFlag() == 1) {
    mode_ = kModeNormal;
  } else if (mode_ == kModeSkip && input_.IsAnyKey() && !app_.IsWaitPending()) {
    mode_ = kModeNormal;
  }
}

void GameScreen::ShowEntry(int h) {
  Canvas* screen = app_.ScreenSurface();
  // The frame covers the entry shown before; without it the old text would remain beneath the new.
  message_.DrawFrame(screen);
  message_.ShowBacklogEntry(h);
  while (message_.DrawText(screen, h, 0) == 1) {
  }
  PresentRect(kTextRect);
}

void GameScreen::AdvanceFromNewest() {
  history_index_ = 0;
  Advance();
  input_.ClearKey();
}

void GameScreen::OpenFlowChart() {
  // After LeaveFor succeeds the screen is known to exist, so the next line uses it directly.
  if (ReplayMode() == 1 || !LeaveFor(kScreenFlowChart)) return;
  app_.GetScreen(kScreenFlowChart)->SetReturnScreen(kScreenGame);
  phase_ = kPhasePrepare;
}

// Both the bar's buttons and some keys come here: voice replay passes 9 and the backlog key 10.
// The snapshot comes before a screen or dialog opens, so that it still shows the game. Items 3 and
// 4 take none here because OpenConfig and OpenSoundScreen take their own.
void GameScreen::SubmenuAction(int item) {
  switch (item) {
    case 0:
      Snapshot();
      OpenSave();
      break;
    case 1:
      Snapshot();
      OpenLoad();
      break;
    case 2:
      // Tested here although OpenFlowChart tests it too, so that a replay neither takes the
      // snapshot nor loses the key.
      if (ReplayMode() != 1) {
        Snapshot();
        OpenFlowChart();
        input_.ClearKey();
      }
      break;
    case 3:
      OpenConfig();
      break;
    case 4:
      OpenSoundScreen();
      break;
    case 5:
      Snapshot();
      OpenTitleDialog();
      input_.ClearKey();
      break;
    case 6:
      OpenQuitDialog();
      input_.ClearKey();
      break;
    case 7:
      mode_ = kModeSkip;
      break;
    case 8:
      StartAuto();
      break;
    case 9:
      message_.PlayBacklogVoice(history_index_);
      input_.ClearKey();
      break;
    case 10:
      phase_ = kPhaseBacklogOpen;
      Snapshot();
      // The backlog has its own item numbers, so a selection from the bar must not carry over.
      hovered_ = previous_ = keyboard_ = -1;
      break;
    default:
      break;
  }
}

// ---- Leaving ---------------------------------------------------------------

void GameScreen::OpenConfig() {
  Snapshot();
  if (LeaveFor(kScreenConfig)) {
    history_index_ = 0;
    app_.GetScreen(kScreenConfig)->SetReturnScreen(kScreenGame);
    phase_ = kPhasePrepare;
  }
  input_.ClearKey();
  // 99 and 67 are the codes of small and capital c. Both are released, as a key still down could
  // open the screen again on return.
  input_.ReleaseKey(99);
  input_.ReleaseKey(67);
}

void GameScreen::OpenSoundScreen() {
  Snapshot();
  if (LeaveFor(kScreenSoundMixer)) {
    history_index_ = 0;
    app_.GetScreen(kScreenSoundMixer)->SetReturnScreen(kScreenGame);
    phase_ = kPhasePrepare;
  }
  input_.ClearKey();
}

void GameScreen::OpenSave() {
  // Saving and loading share one screen; the load mode, 0 here and 1 in OpenLoad, makes the
  // difference and must be set on each visit.
  if (ReplayMode() != 1 && LeaveFor(kScreenSaveLoad)) {
    Screen* saves = app_.GetScreen(kScreenSaveLoad);
    saves->SetLoadMode(0);
    saves->SetReturnScreen(kScreenGame);
    phase_ = kPhasePrepare;
  }
  input_.ReleaseKey(115);
  input_.ReleaseKey(83);
}

void GameScreen::OpenLoad() {
  if (ReplayMode() != 1 && LeaveFor(kScreenSaveLoad)) {
    Screen* saves = app_.GetScreen(kScreenSaveLoad);
    saves->SetLoadMode(1);
    saves->SetReturnScreen(kScreenGame);
    phase_ = kPhasePrepare;
  }
  input_.ReleaseKey(108);
  input_.ReleaseKey(76);
}

// ---- Normal play -----------------------------------------------------------

void GameScreen::HandleInput() {
  if (mode_ == kModeAuto) {
    HandleAutoInput();
    return;
  }
  CommonStart();
  plat::SleepMs(0);
  // Skipping does not use the key table or CommonEnd; SkipStep itself looks for the key that ends
  // it.
  if (mode_ == kModeSkip) {
    SkipStep();
    return;
  }
  const int key = Key();
  switch (kNormalKeys.Find(key)) {
    case A::kIdle:
      TypingStep();
      break;
    case A::kClick: {
      // The mouse item goes before the keyboard one. Anything that is not a bar button counts as a
      // click on the message.
      const int item = hovered_ >= 0 ? hovered_ : keyboard_;
      if (item >= 0 && item < kSubmenuButtons) {
        SubmenuAction(item);
      } else {
        AdvanceFromNewest();
      }
      break;
    }
    case A::kShowNewest:
      if (history_index_ > 0) {
        history_index_ = 0;
        ShowEntry(0);
      }
      break;
    case A::kCtrl:
      // Ctrl repeats while held: message after message goes by.
      history_index_ = 0;
      DrawRestOfMessage();
      app_.StopVoice();
      Scenario().Run(0);
      input_.ClearKey();
      break;
    case A::kQuitDialog:
      OpenQuitDialog();
      input_.ClearKey();
      break;
    case A::kBacklog:
      SubmenuAction(10);
      break;
    case A::kNewer:
      // Steps toward the newest entry, from 2 to 1 to 0, and advances the story once already at 0.
      if (history_index_ > 0) {
        --history_index_;
        ShowEntry(history_index_);
      } else {
        AdvanceFromNewest();
      }
      break;
    case A::kAuto:
      StartAuto();
      break;
    case A::kConfig:
      Snapshot();
      OpenConfig();
      break;
    case A::kDisplay:
      HandleDisplayKey(key);
      break;
    case A::kLoad:
      Snapshot();
      OpenLoad();
      break;
    case A::kSkip:
      history_index_ = 0;
      // A typing delay left over must not hold up the first text drawn after skipping ends.
      text_deadline_ = 0;
      mode_ = kModeSkip;
      break;
    case A::kTitleDialog:
      Snapshot();
      OpenTitleDialog();
      input_.ClearKey();
      // Returning past CommonEnd keeps the hover at -1 as the dialog set it; CommonEnd could bring
      // the keyboard's item back.
      return;
    case A::kVoiceReplay:
      SubmenuAction(9);
      break;
    case A::kSave:
      Snapshot();
      OpenSave();
      break;
    case A::kSound:
      OpenSoundScreen();
      break;
    case A::kOther:
      // With an older message on show, such a key first returns to the newest one, and the next
      // key advances.
      if (history_index_ > 0) {
        history_index_ = 0;
        ShowEntry(0);
      } else {
        AdvanceFromNewest();
      }
      break;
    default:
      break;
  }
  CommonEnd();
}

void GameScreen::HandleAutoInput() {
  CommonStart();
  const int key = Key();
  switch (kAutoKeys.Find(key)) {
    case A::kIdle:
      AutoStep();
      break;
    case A::kClick: {
      const int item = hovered_ >= 0 ? hovered_ : keyboard_;
      // 7 switches over to skipping and 8 turns auto off. A click anywhere else acts as an advance
      // and ends auto.
      if (item == 7) {
        mode_ = kModeSkip;
      } else if (item == 8) {
        mode_ = kModeNormal;
      } else {
        // The mode is still auto while Advance runs, so a click wait reported meanwhile is passed
        // over by SetMode; auto ends after that.
        Advance();
        mode_ = kModeNormal;
        return;
      }
      break;
    }
    case A::kNormal:
      mode_ = kModeNormal;
      break;
    case A::kConfig:
      // Auto ends before the screen is left, so play returns in normal mode.
      mode_ = kModeNormal;
      Snapshot();
      OpenConfig();
      input_.ClearKey();
      break;
    case A::kDisplay:
      HandleDisplayKey(key);
      break;
    case A::kSkip:
      text_deadline_ = 0;
      mode_ = kModeSkip;
      break;
    case A::kSound:
      OpenSoundScreen();
      break;
    case A::kWheel:
      mode_ = kModeNormal;
      input_.ClearKey();
      break;
    case A::kOther:
      Advance();
      mode_ = kModeNormal;
      break;
    default:
      break;
  }
  CommonEnd();
}

void GameScreen::HandleClickWaitInput() {
  input_.Poll();
  const int key = Key();
  switch (kClickWaitKeys.Find(key)) {
    case A::kConfig:
      OpenConfig();
      break;
    case A::kDisplay:
      HandleDisplayKey(key);
      break;
    case A::kSkip:
      history_index_ = 0;
      text_deadline_ = 0;
      // The mode is set directly, past SetMode, which would restore the interrupted mode instead.
      mode_ = kModeSkip;
      break;
    case A::kOther:
      // Back to the mode the wait interrupted; typing goes on next frame.
      mode_ = saved_mode_;
      overlay_.HideCursor(nullptr);
      break;
    default:
      break;
  }
}

// ---- Choices ---------------------------------------------------------------

void GameScreen::UpdateChoiceHover() {
  previous_ = hovered_;
  hovered_ = input_.HitTest(app_.GetWindow());
  keyboard_ = hovered_ >= kFirstChoiceId && hovered_ <= kLastChoiceId ? hovered_ - kFirstChoiceId
                                                                      : -1;
}

void GameScreen::PickChoice(int item) {
  const SystemBlock& b = system_.block;
  // Skip and auto outlive a choice only if their settings say so.
  if (b.keepSkipAfterChoice == 0 && mode_ == kModeSkip) mode_ = kModeNormal;
  if (b.keepAutoAfterChoice == 0 && mode_ == kModeAuto) mode_ = kModeNormal;
  // A line is picked only while the newest message is on show; otherwise the click just drops the
  // selection.
  if (history_index_ == 0) {
    // The text is fetched and logged before Close ends the choice.
    const char* text = choice_.LineText(item - kFirstChoiceId);
    message_.SetBacklogEntry(nullptr, plat::SystemText(plat::TextId::kChoiceName),
                             text ? text : "");
    Scenario().SeekCase(item - kFirstChoiceId + 1);
    choice_.Close();
    Scenario().Run(0);
  }
  hovered_ = keyboard_ = previous_ = -1;
  input_.ClearKey();
}

void GameScreen::HandleChoiceInput() {
  input_.Poll();
  // A frame with mouse movement updates the hover and nothing else; keys wait for a frame without
  // it.
  if (input_.HasMouseMoved(app_.GetWindow())) {
    UpdateChoiceHover();
    overlay_.StopCursor();
    return;
  }
  const int n = choice_.Count();
  const int key = Key();
  GameAction action = kChoiceKeys.Find(key);
  // A mouse click is tested at its own position, since the arrows may have moved hovered_
  // elsewhere. Enter skips this and takes the current selection.
  if (action == A::kClick && key == kInputLeftButton) {
    hovered_ = input_.HitTest(app_.GetWindow());
    keyboard_ = hovered_ - kFirstChoiceId;
  }
  switch (action) {
    case A::kIdle:
      if (keyboard_ < 0) UpdateChoiceHover();
      break;
    case A::kClick: {
      int item = hovered_;
      if (hovered_ < 0) {
        if (keyboard_ == -1) {
          history_index_ = 0;
          break;
        }
        // Turns the line index back into an area id. After a left click on nothing, keyboard_ is
        // -1 - kFirstChoiceId, so item becomes -1 again and the default case drops it.
        item = keyboard_ + kFirstChoiceId;
      }
      if (item > kLastChoiceId || item < 0) history_index_ = 0;
      switch (item) {
        case 0:
        case 1:
        case 4:
        case 5:
          SubmenuAction(item);
          break;
        case 2:
          // Over a choice the flow chart takes no snapshot and drops the hover.
          if (ReplayMode() != 1) {
            OpenFlowChart();
            hovered_ = keyboard_ = previous_ = -1;
            input_.ClearKey();
          }
          break;
        case 3:
          mode_ = kModeNormal;
          OpenConfig();
          input_.ClearKey();
          break;
        case 7:
        case 8:
          // The bar's skip and auto buttons do nothing over a choice.
          break;
        default:
          // Only the lines the choice has lead anywhere.
          if (item >= kFirstChoiceId && item - kFirstChoiceId < n) {
            PickChoice(item);
          } else if (item >= 0) {
            history_index_ = 0;
          }
          break;
      }
      break;
    }
    case A::kQuitDialog:
      OpenQuitDialog();
      input_.ClearKey();
      break;
    case A::kUp:
      if (history_index_ > 0) {
        history_index_ = 0;
        break;
      }
      previous_ = keyboard_;
      // Wraps at the top: with 3 lines, 2 goes to 1 and 0 to 2. No selection, -1, or an index past
      // the end also lands on the last line.
      keyboard_ = keyboard_ <= 0 || keyboard_ >= n ? n - 1 : keyboard_ - 1;
      hovered_ = keyboard_ + kFirstChoiceId;
      break;
    case A::kDown:
      if (history_index_ > 0) {
        history_index_ = 0;
        break;
      }
      previous_ = keyboard_;
      // Wraps at the bottom: with 3 lines, 2 goes to 0, and so does -1 when nothing is selected.
      keyboard_ = keyboard_ + 1 < n ? keyboard_ + 1 : 0;
      hovered_ = keyboard_ + kFirstChoiceId;
      break;
    case A::kConfig:
      mode_ = kModeNormal;
      OpenConfig();
      input_.ClearKey();
      break;
    case A::kDisplay:
      HandleDisplayKey(key);
      break;
    case A::kLoad:
      Snapshot();
      OpenLoad();
      break;
    case A::kTitleDialog:
      Snapshot();
      OpenTitleDialog();
      input_.ClearKey();
      break;
    case A::kVoiceReplay:
      message_.PlayBacklogVoice(history_index_);
      input_.ClearKey();
      break;
    case A::kSave:
      Snapshot();
      OpenSave();
      break;
    case A::kSound:
      OpenSoundScreen();
      break;
    case A::kOther:
      history_index_ = 0;
      if (keyboard_ < 0) UpdateChoiceHover();
      break;
    default:
      break;
  }
  overlay_.StopCursor();
}

// ---- Backlog view ----------------------------------------------------------

void GameScreen::OlderEntries(int count) {
  for (int i = 0; i < count; ++i) message_.ScrollBacklogBack();
  // The page is drawn once after all steps, not once per entry.
  message_.DrawBacklogPage();
  input_.ClearKey();
}

void GameScreen::NewerEntries(int count) {
  // Position 0 is the newest entry and the lower limit: from 2, a request for 3 steps stops after
  // two.
  for (int i = 0; i < count && message_.ViewPosition() > 0; ++i) {
    message_.SetViewPosition(message_.ViewPosition() - 1);
  }
  message_.DrawBacklogPage();
  input_.ClearKey();
}

void GameScreen::CheckBacklogClick() {
  const int key = Key();
  // Waits for the release of a press that hit nothing, or of one that came with mouse movement.
  if (key == kInputLeftButton || key == kInputDrag) phase_ = kPhaseBacklogClickWait;
}

void GameScreen::CloseBacklog() {
  message_.CloseBacklogView();
  Canvas* picture = app_.CaptureGameScreen();
  // The bar is drawn into the captured picture, so the fade already includes it.
  message_.DrawSubmenu(picture);
  transition_.Start(picture, kFadeEffect, nullptr, nullptr, nullptr);
  phase_ = kPhasePrepare;
}

void GameScreen::HandleBacklogInput() {
  previous_ = hovered_ >= 0 ? hovered_ : keyboard_;
  input_.Poll();
  if (input_.HasMouseMoved(app_.GetWindow())) {
    previous_ = hovered_;
    hovered_ = keyboard_ = input_.HitTest(app_.GetWindow());
    // A press can arrive together with movement, and this branch never reaches the key table.
    CheckBacklogClick();
  } else {
    const int key = Key();
    switch (kBacklogKeys.Find(key)) {
      case A::kClick: {
        const int item = hovered_ >= 0 ? hovered_ : keyboard_;
        // 64 and 6 close the view, 55 and 56 go back by three and one entries, 57 and 58 forward
        // by one and three, and 60 to 63 replay the voice of a row.
        if (item == 64 || item == 6) {
          CloseBacklog();
          input_.ClearKey();
        } else if (item == 55) {
          OlderEntries(3);
        } else if (item == 56) {
          OlderEntries(1);
        } else if (item == 57) {
          NewerEntries(1);
        } else if (item == 58) {
          NewerEntries(3);
        } else if (item >= 60 && item <= 63) {
          message_.PlayBacklogRowVoice(item);
        } else {
          CheckBacklogClick();
        }
        break;
      }
      case A::kClose:
        CloseBacklog();
        input_.ClearKey();
        break;
      case A::kOlder:
        OlderEntries(1);
        break;
      case A::kNewer:
        NewerEntries(1);
        break;
      case A::kDisplay:
        HandleDisplayKey(key);
        break;
      default:
        break;
    }
  }
  if (hovered_ < 0 && keyboard_ >= 0) hovered_ = keyboard_;
}

// ---- Dialogs ---------------------------------------------------------------

void GameScreen::OpenTitleDialog() {
  // A replay gets its own question.
  const int question = ReplayMode() == 1 ? kQuestionTitleReplay : kQuestionTitle;
  OpenYesNoDialog(kMessageBoxDialog, dialog_picture_, question);
  phase_ = kPhaseTitleDialog;
  hovered_ = -1;
}

void GameScreen::OpenQuitDialog() {
  OpenYesNoDialog(kMessageBoxDialog, dialog_picture_, kQuestionQuit);
  phase_ = kPhaseQuitDialog;
  hovered_ = -1;
}

void GameScreen::DrawDialogButtons(Canvas* target, int item) {
  DrawYesNoButtons(kMessageBoxDialog, dialog_picture_, target, item);
}

void GameScreen::DialogYes() {
  if (phase_ == kPhaseQuitDialog) {
    app_.SetScreen(kScreenQuit);
    return;
  }
  const int replay = ReplayMode();
  // 0 and 2 lead to the title, 1 and 3 to screens 8 and 5. Any other value leaves the dialog open.
  const bool to_title = replay == 0 || replay == 2;
  if (!to_title && replay != 1 && replay != 3) {
    input_.ClearKey();
    return;
  }
  // The title menu may not exist yet: then the dialog stays.
  if (to_title && !app_.GetScreen(kScreenTitle)) {
    input_.ClearKey();
    return;
  }
  // Movies, overlay, weather and choice are ended before the switch, so none runs on behind the
  // next screen.
  app_.StopMovies(-1);
  app_.CloseMovie(-1);
  overlay_.StopMepachi(-1);
  env_.Stop();
  choice_.Close();
  history_index_ = 0;
  // The load phase and not prepare: the next start sets font, colours and mode anew.
  phase_ = kPhaseLoad;
  if (to_title) {
    app_.SetScreen(kScreenTitle);
    input_.ClearKey();
  } else {
    mode_ = kModeNormal;
    app_.SetScreen(replay == 1 ? 8 : 5);
  }
}

void GameScreen::DialogNo() {
  // Prepare replaces the dialog's hit areas with those of the game.
  phase_ = kPhasePrepare;
  transition_.Start(app_.CaptureGameScreen(), kFadeEffect, nullptr, nullptr, nullptr);
  input_.ClearKey();
}

void GameScreen::HandleDialogInput() {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  if (input_.HasMouseMoved(window)) {
    previous_ = hovered_;
    hovered_ = keyboard_ = input_.HitTest(window);
    if (hovered_ != previous_) DrawDialogButtons(nullptr, hovered_);
    return;
  }
  const int key = Key();
  GameAction action = kDialogKeys.Find(key);
  if (action == A::kClick) {
    // A click or Enter means what the selection is on: yes, no, or neither, which then goes the
    // way of an unlisted key.
    action = hovered_ == kYesId ? A::kClick : hovered_ == kNoId ? A::kNo : A::kOther;
  }
  switch (action) {
    case A::kClick:
      DialogYes();
      break;
    case A::kNo:
      DialogNo();
      break;
    case A::kArrow:
      previous_ = keyboard_;
      // All four arrows swap between the two buttons; with neither selected the first press lands
      // on yes.
      keyboard_ = keyboard_ == kYesId ? kNoId : kYesId;
      hovered_ = keyboard_;
      DrawDialogButtons(nullptr, hovered_);
      break;
    case A::kDisplay:
      HandleDisplayKey(key);
      break;
    default:
      // A keyboard selection holds until the mouse moves. Without one the mouse position is tested
      // again, and the buttons are redrawn only on a change.
      if (keyboard_ >= 0) {
        previous_ = keyboard_;
      } else {
        const int old = hovered_;
        hovered_ = keyboard_ = input_.HitTest(window);
        if (hovered_ != old) DrawDialogButtons(nullptr, hovered_);
      }
      break;
  }
}

// ---- Event choice ----------------------------------------------------------

void GameScreen::EventClick() {
  // A click on no area is ignored and the input stays open.
  if (hovered_ < 0) return;
  // The script reads its answer from this flag, so it must be stored before Run(0).
  saves_.live.localFlags[0] = hovered_;
  phase_ = kPhasePrepare;
  mode_ = kModeNormal;
  input_.ClearKey();
  Scenario().Run(0);
}

void GameScreen::HandleEventInput() {
  CommonStart();
  const int key = Key();
  switch (kEventKeys.Find(key)) {
    case A::kClick:
      EventClick();
      break;
    case A::kDigit:
      // A digit stands for a click on the area of that number: key 51 gives 3.
      hovered_ = key - '0';
      input_.ClearKey();
      EventClick();
      break;
    case A::kTitleDialog:
      OpenTitleDialog();
      input_.ReleaseKey(kKeyEsc);
      break;
    case A::kDisplay:
      // 102 is small f, passed on as the full-screen key that HandleDisplayKey is given elsewhere.
      HandleDisplayKey(key == 102 ? kKeyFullScreen : key);
      break;
    default:
      // Without a click, the script gets the area under the mouse in a flag of its own, or -1, and
      // goes on. This also happens in a frame with no input, so the script learns of a mere hover.
      saves_.live.localFlags[1] = hovered_ >= 0 ? hovered_ : -1;
      mode_ = kModeNormal;
      phase_ = kPhasePrepare;
      input_.ClearKey();
      Scenario().Run(0);
      break;
  }
}

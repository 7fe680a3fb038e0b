/*
 * Runs the title menu as a state machine that Update steps once per call, from the opening movie
 * through the first composition to the menu and its quit dialog. The picture is built up in menu_
 * from cells of sheet_; while the menu runs, DrawItem and DrawCursor repaint only the lit item and
 * the cursor over it. Mouse and keys meet in hover_ and keyboard_, and Activate and Open turn the
 * chosen id into an action. Leaving for another screen or closing the dialog sets kTitleReturn, so
 * the next Update rebuilds picture, hit areas and, if needed, music.
 */
#include "screens/title_menu_screen.h"

#include "engine/graphics/canvas.h"
#include "platform/clock.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/scenario_link.h"
#include "runtime/system_data.h"
#include "runtime/transition_effect.h"

namespace {

using A = TitleAction;

constexpr Rect kWhole{0, 0, kClientWidth, kClientHeight};
constexpr int kFadeEffect = 20;
constexpr int kItemWidth = 240;
constexpr int kItemHeight = 49;
// Item cells start on the sheet right below the title picture, six to a column, with the lit copy
// 480 to the right.
constexpr int kItemSheetY = 768;
constexpr int kLitSheetX = 480;
// Items 6 and 8 while offered: their own images and highlights.
constexpr int kReplayItemY = 1332;
constexpr int kReplayLitX = 240;
// 1013 is 768 + 5 * 49, the row of item 5. That item is never drawn, and its two cells hold item
// 8's offered images.
constexpr int kExtraItemY = 1013;
constexpr int kExtraLitX = 480;
constexpr Rect kEmblem{122, 1062, 563, 1332};
// The mask has the emblem's size and starts where the emblem's right edge ends, on the same rows.
constexpr int kEmblemMaskX = 563;
constexpr int kEmblemX = 29;
constexpr int kEmblemY = 477;
// The part of the menu that holds every highlight and the cursor.
constexpr Rect kItemRegion{390, 0, 1024, 400};
// Two 61 by 55 layers drawn at the same spot, one over the other, each with its mask 61 to the
// right.
constexpr Rect kCursorTop{0, 1062, 61, 1117};
constexpr Rect kCursorBottom{0, 1172, 61, 1227};
constexpr int kCursorMaskX = 61;
constexpr int kCursorLeft = 43;
constexpr int kReplayItem = 6;
constexpr int kExtraItem = 8;
constexpr int kHiddenItem = 5;
// The click is waited out with the music serviced, but never for ever.
constexpr uint32_t kClickWaitLimitMs = 5000;
constexpr int kKeyConfig = 'C';
constexpr int kKeyLoad = 'L';

}  // namespace

// Rows must stay in id order, because Activate and the C key use the id as the index. Row 5 does
// nothing but keeps the later items in their places, since position and cell are computed from the
// index.
const TitleItem TitleMenuScreen::kItems[kItemCount] = {
    {0, A::kNewGame, kScreenGame, false},
    {1, A::kLoad, kScreenSaveLoad, true},
    {2, A::kOpen, kScreenCgGallery, true},
    {3, A::kOpenPlain, 8, true},
    {4, A::kOpen, kScreenMusicRoom, false},
    {5, A::kNothing, -1, false},
    {6, A::kNewReplayGame, kScreenGame, true},
    {7, A::kOpenPlain, 4, true},
    {8, A::kOpenPlain, 5, true},
    {9, A::kOpenWithReturn, kScreenConfig, true},
    {10, A::kOpenWithReturn, kScreenSoundMixer, true},
    {11, A::kQuitDialog, -1, false},
};

// The last two areas are x, y, width and height, unlike the edge rectangles before them. Their 136
// by 36 matches the button cells, for example 360 to 496 across.
const DialogGeometry TitleMenuScreen::kQuitDialog = {
    {0, 0, 400, 200}, 400, 312, 240, 0, 360, 40, 333, 296,
    {57, 128, 343, 164}, 369, 368, {360, 200, 496, 236}, {496, 200, 632, 236}, 369, 519,
    kYesId, kNoId, {369, 368, 136, 36}, {519, 368, 136, 36}};

TitleMenuScreen::TitleMenuScreen(const ScreenContext& context)
    : ScreenBase(context),
      transition_(context.transition),
      saves_(context.saves),
      message_(context.message) {}

TitleMenuScreen::~TitleMenuScreen() { ReleaseImages(); }

void TitleMenuScreen::Reset() {
  // The opening movie survives the reset at start-up.
  if (state_ != kTitleMoviePending) state_ = kTitleFirstEntry;
}

void TitleMenuScreen::ReleaseImages() {
  FreeSurface(sheet_);
  FreeSurface(menu_);
  FreeSurface(box_);
}

// Also answers false for -1 and other ids out of range, which lets DrawItem pass hover_ unchecked.
bool TitleMenuScreen::Available(int item) const {
  const int32_t* flags = system_.block.globalFlags;
  switch (item) {
    case kHiddenItem:
      return false;
    case kReplayItem:
      return flags[9] == 1 || flags[10] == 1;
    case kExtraItem:
      return flags[19] != 0;
    default:
      return item >= 0 && item < kItemCount;
  }
}

// Wraps from the first item, or from no selection (-1), to item 11. From 7 with item 6 not offered
// the step lands on 4, jumping the hidden 5 as well.
int TitleMenuScreen::PreviousItem(int k) const {
  k = k <= 0 ? kItemCount - 1 : k - 1;
  if (k == kHiddenItem || (k == kReplayItem && !Available(kReplayItem))) return 4;
  if (k == kExtraItem && !Available(kExtraItem)) return 7;
  return k;
}

int TitleMenuScreen::NextItem(int k) const {
  k = k >= kItemCount - 1 ? 0 : k + 1;
  // From 4 the step reaches 5, becomes 6, and ends on 7 when item 6 is not offered.
  if (k == kHiddenItem) k = kReplayItem;
  if (k == kReplayItem && !Available(kReplayItem)) return 7;
  if (k == kExtraItem && !Available(kExtraItem)) return 9;
  return k;
}

Rect TitleMenuScreen::ItemImage(int item, bool lit) const {
  // Item 7 unlit gives x 240 and y 768 + 49 = 817; lit, x is 720. Items 6 and 8 use these ordinary
  // cells only while they are not offered.
  int x = kItemWidth * (item / 6) + (lit ? kLitSheetX : 0);
  int y = kItemSheetY + kItemHeight * (item % 6);
  if (item == kReplayItem && Available(item)) {
    x = lit ? kReplayLitX : 0;
    y = kReplayItemY;
  } else if (item == kExtraItem && Available(item)) {
    x = lit ? kExtraLitX : 0;
    y = kExtraItemY;
  }
  return {x, y, x + kItemWidth, y + kItemHeight};
}

int TitleMenuScreen::Update() {
  switch (state_) {
    case kTitleMoviePending:
      return UpdateMoviePending();
    case kTitleMoviePlaying:
      return UpdateMoviePlaying();
    case kTitleFirstEntry:
      return UpdateFirstEntry();
    case kTitleReturn:
      return UpdateReturn();
    case kTitleMenu:
      HandleInput();
      // Input may have opened the dialog or another screen; drawing then would paint the menu over
      // it.
      if (state_ == kTitleMenu) {
        DrawItem();
        DrawCursor();
        PresentScreen();
      }
      return 0;
    case kTitleQuitDialog:
      HandleDialogInput();
      PresentScreen();
      return 0;
    default:
      state_ = kTitleFirstEntry;
      return 0;
  }
}

int TitleMenuScreen::UpdateMoviePending() {
  app_.FadeMusic(3);
  app_.InitMovie();
  app_.PlayMovie(kOpeningMovie, nullptr, 0);
  state_ = kTitleMoviePlaying;
  return 0;
}

int TitleMenuScreen::UpdateMoviePlaying() {
  input_.Poll();
  // A movie that could not start reports it is not playing.
  if (!input_.IsAnyKey() && app_.PollMovie() != 0) return 0;
  app_.StopMovies(-1);
  app_.CloseMovie(-1);
  plat::SleepMs(10);
  state_ = kTitleFirstEntry;
  // Drops the key that skipped the movie, so it does not act on the menu.
  input_.ClearKey();
  if (Canvas* screen = app_.ScreenSurface()) (void)screen->FillRect(0, nullptr);
  PresentScreen();
  return 0;
}

int TitleMenuScreen::UpdateFirstEntry() {
  cursor_frame_ = 0;
  cursor_deadline_ = 0;
  input_.ClearKey();
  LoadPictures();
  ComposeBackground();
  // Each fade shows menu_ with one more layer on it: title picture, then emblem, then items.
  CrossFade();
  ComposeEmblem();
  CrossFade();
  ComposeItems();
  CrossFade();
  message_.ClearBacklog();
  Scenario().SetReplayMode(0);
  SetHitAreas();
  ClearHovers();
  state_ = kTitleMenu;
  StopSounds();
  app_.CancelMusicResume();
  app_.FadeMusic(3);
  app_.PlayMusic(kTitleTrack, 1, 1);
  return 0;
}

int TitleMenuScreen::UpdateReturn() {
  int32_t* flags = system_.block.globalFlags;
  if (flags[19] == 0) {
    bool all = true;
    // Once flags 5 to 18 are all set, flag 19 is set for good and item 8 becomes available. This
    // has to come before SetHitAreas and ComposeItems, which both ask Available.
    for (int i = 5; i <= 18; ++i) all = all && flags[i] != 0;
    if (all) flags[19] = 1;
  }
  ClearHovers();
  cursor_frame_ = 0;
  cursor_deadline_ = 0;
  input_.ClearKey();
  message_.ClearBacklog();
  state_ = kTitleMenu;
  StopSounds();
  // The title track is left running when it is already the current one, as after a cancelled quit
  // dialog, instead of starting over.
  if (saves_.live.musicTrack != kTitleTrack) {
    app_.CancelMusicResume();
    app_.StopMusic(1);
    app_.PlayMusic(kTitleTrack, 1, 1);
  }
  Scenario().SetReplayMode(0);
  SetHitAreas();
  // Pictures given back meanwhile are loaded again.
  LoadPictures();
  ComposeBackground();
  ComposeEmblem();
  ComposeItems();
  CrossFade();
  return 0;
}

void TitleMenuScreen::LoadPictures() {
  EnsureCanvas(menu_, kClientWidth, kClientHeight);
  // sheet_ stands for both images: box_ is loaded only when sheet_ was missing, so the two must be
  // released together.
  if (sheet_) return;
  if (EnsureCanvas(sheet_)) app_.LoadImage(sheet_, "p_menu");
  if (EnsureCanvas(box_)) app_.LoadImage(box_, "p_MsgBox20");
}

void TitleMenuScreen::ComposeBackground() {
  if (menu_ && sheet_) (void)menu_->Blt(0, 0, sheet_, &kWhole);
}

void TitleMenuScreen::ComposeEmblem() {
  if (menu_ && sheet_)
    (void)menu_->BltMasked(kEmblemX, kEmblemY, sheet_, &kEmblem, sheet_, kEmblemMaskX, kEmblem.top);
}

void TitleMenuScreen::ComposeItems() {
  if (!menu_ || !sheet_) return;
  for (int i = 0; i < kItemCount; ++i) {
    if (i == kHiddenItem) continue;
    const Rect cell = ItemImage(i, false);
    (void)menu_->Blt(ItemX(i), ItemY(i), sheet_, &cell);
  }
}

void TitleMenuScreen::CrossFade() { transition_.Start(menu_, kFadeEffect, nullptr, &kWhole, nullptr); }

void TitleMenuScreen::SetHitAreas() {
  input_.DisableAllHitAreas();
  // Reads state_ to choose between the buttons and the items, so callers set the state first.
  if (state_ == kTitleQuitDialog) {
    for (const auto& [id, a] : {std::pair{kQuitDialog.yes_id, kQuitDialog.yes_area},
                                std::pair{kQuitDialog.no_id, kQuitDialog.no_area}}) {
      input_.SetHitArea(id, a.x, a.y, a.width, a.height);
    }
    return;
  }
  for (int i = 0; i < kItemCount; ++i) {
    // Items not offered get no area, so the mouse cannot select them.
    if (Available(i)) input_.SetHitArea(i, ItemX(i), ItemY(i), kItemWidth, kItemHeight);
  }
}

// Copying the region from menu_ wipes the previous highlight and cursor, so this must run before
// DrawCursor.
void TitleMenuScreen::DrawItem() {
  Canvas* screen = app_.ScreenSurface();
  if (!screen || !menu_) return;
  (void)screen->Blt(kItemRegion.left, kItemRegion.top, menu_, &kItemRegion);
  if (!Available(hover_) || !sheet_) return;
  const Rect lit = ItemImage(hover_, true);
  (void)screen->Blt(ItemX(hover_), ItemY(hover_), sheet_, &lit);
}

void TitleMenuScreen::DrawCursor() {
  if (hover_ < 0 || hover_ >= kItemCount || hover_ == kHiddenItem) {
    cursor_frame_ = 0;
    return;
  }
  Canvas* screen = app_.ScreenSurface();
  if (screen && sheet_) {
    // For item 0 at frame 0 this is 433 - 43 = 390, exactly the left edge of kItemRegion; further
    // left the cursor would leave traces.
    const int x = ItemX(hover_) - kCursorLeft + kCursorOffsets[cursor_frame_];
    const int y = ItemY(hover_);
    for (const Rect& part : {kCursorTop, kCursorBottom})
      (void)screen->BltMasked(x, y, sheet_, &part, sheet_, kCursorMaskX, part.top);
  }
  const uint32_t now = plat::TimeMs();
  // A zero deadline advances the frame right after the first draw; later frames last at least 100
  // ms each.
  if (cursor_deadline_ == 0 || plat::DeadlinePassed(cursor_deadline_, now)) {
    cursor_frame_ = (cursor_frame_ + 1) % kCursorFrames;
    cursor_deadline_ = now + kCursorFrameMs;
  }
}

void TitleMenuScreen::HandleInput() {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  if (input_.HasMouseMoved(window)) {
    // Setting both keeps the arrow keys going on from the item under the mouse.
    hover_ = keyboard_ = input_.HitTest(window);
    return;
  }
  const int key = input_.GetKey();
  switch (key) {
    case kInputLeftButton:
    case plat::kVkReturn:
      Activate(hover_);
      return;
    case plat::kVkEscape:
      OpenQuitDialog();
      return;
    case plat::kVkLeft:
    case plat::kVkUp:
      previous_ = keyboard_;
      hover_ = keyboard_ = PreviousItem(keyboard_);
      return;
    case plat::kVkRight:
    case plat::kVkDown:
      previous_ = keyboard_;
      hover_ = keyboard_ = NextItem(keyboard_);
      return;
    case kKeyConfig:
      // Goes straight to Open, so this shortcut skips the click sound that Activate would play.
      Open(kItems[9]);
      return;
    case kKeyLoad:
      Activate(1);
      input_.ClearKey();
      return;
    default:
      // With nothing selected, the item under a resting pointer is picked up without waiting for a
      // mouse move.
      if (HandleDisplayKey(key) || keyboard_ >= 0) return;
      hover_ = keyboard_ = input_.HitTest(window);
      return;
  }
}

void TitleMenuScreen::Activate(int id) {
  // The button ids 12 and 13 lie just past the items, so they are handled before the range check.
  if (id == kYesId) {
    app_.SetScreen(kScreenQuit);
    return;
  }
  if (id == kNoId) {
    CloseQuitDialog();
    return;
  }
  if (id < 0 || id >= kItemCount) return;
  const TitleItem& item = kItems[id];
  if (item.click) PlayClick();
  Open(item);
}

void TitleMenuScreen::Open(const TitleItem& item) {
  // A screen without an object would leave the player nowhere: stay.
  Screen* target = item.screen >= 0 ? app_.GetScreen(item.screen) : nullptr;
  switch (item.action) {
    case A::kNothing:
      return;
    case A::kQuitDialog:
      OpenQuitDialog();
      return;
    case A::kNewGame:
    case A::kNewReplayGame:
      if (target) StartNewGame(item.action == A::kNewReplayGame);
      return;
    default:
      break;
  }
  if (!target) return;
  // Set before the switch, so the title's next Update composes the menu again.
  state_ = kTitleReturn;
  app_.SetScreen(item.screen);
  switch (item.action) {
    case A::kLoad:
      target->SetReturnScreen(kScreenTitle);
      target->SetLoadMode(1);
      input_.ReleaseKey('l');
      input_.ReleaseKey('L');
      input_.ClearKey();
      break;
    case A::kOpen:
      target->Reset();
      break;
    case A::kOpenWithReturn:
      target->SetReturnScreen(kScreenTitle);
      if (item.screen == kScreenConfig) {
        input_.ReleaseKey('c');
        input_.ReleaseKey('C');
      }
      break;
    default:
      input_.ClearKey();
      break;
  }
}

// Requires the game screen to exist, which Open has checked.
void TitleMenuScreen::StartNewGame(bool replay) {
  app_.CancelMusicResume();
  app_.StopMusic(1);
  app_.SetScreen(kScreenGame);
  Screen* game = app_.GetScreen(kScreenGame);
  game->Reset();
  game->SetMode(1);
  state_ = kTitleReturn;
  app_.FadeMusic(1);
  input_.ClearKey();
  saves_.ClearLive();
  if (replay) {
    // Written after ClearLive and before the flag window refresh and Restart; keep that order. An
    // ordinary game sets no replay mode and relies on the 0 set when the title was entered.
    saves_.live.localFlags[1] = 2;
    Scenario().RefreshFlagWindow();
    Scenario().SetReplayMode(2);
  } else {
    Scenario().RefreshFlagWindow();
  }
  Scenario().Restart();
  Scenario().Run(0);
}

void TitleMenuScreen::PlayClick() {
  app_.PlaySoundEffect(kClickSound, 0);
  const uint32_t start = plat::TimeMs();
  // Blocks the caller. The unsigned difference stays right when the clock wraps: from 4294967290
  // to 10 is 16 ms.
  while (app_.IsSoundEffectPlaying() && plat::TimeMs() - start < kClickWaitLimitMs) {
    app_.ServiceMusic();
    plat::SleepMs(1);
  }
}

void TitleMenuScreen::OpenQuitDialog() {
  ShowYesNoDialog(kQuitDialog, box_, kQuestionQuit);
  state_ = kTitleQuitDialog;
  SetHitAreas();
  hover_ = -1;
  DrawYesNoButtons(kQuitDialog, box_, nullptr, hover_);
  input_.ClearKey();
}

void TitleMenuScreen::CloseQuitDialog() {
  // Returning through kTitleReturn repaints the whole picture and restores the items' hit areas;
  // DrawItem alone covers only kItemRegion.
  state_ = kTitleReturn;
  ClearHovers();
  input_.ClearKey();
}

void TitleMenuScreen::HandleDialogInput() {
  switch (YesNoDialogInput(kQuitDialog, hover_, keyboard_, previous_)) {
    case DialogStep::kActivate:
      // Any id but the two buttons becomes -1, which Activate ignores, so no menu item can start
      // from the dialog.
      Activate(hover_ == kYesId || hover_ == kNoId ? hover_ : -1);
      break;
    case DialogStep::kCancel:
      CloseQuitDialog();
      break;
    case DialogStep::kRedraw:
      DrawYesNoButtons(kQuitDialog, box_, nullptr, hover_);
      break;
    case DialogStep::kNothing:
      break;
  }
}

void TitleMenuScreen::StopSounds() {
  app_.StopSoundEffect();
  app_.StopLoopSoundEffect();
  app_.StopVoice();
  // All 21: the game's stop of the ambient channels leaves 15..21 playing.
  app_.StopAllAmbientChannels();
}

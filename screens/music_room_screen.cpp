/*
 * Plays and stops tracks from a wall of tiles. The first Update of a visit composes the picture,
 * sets the hit areas, starts the fade and stops the music; later ones pass input through
 * HandleInput to Activate or to a redraw. The lit tile comes from playing_ alone, not from the
 * music itself, so code that starts or stops a track here has to keep playing_ in step.
 */
#include "screens/music_room_screen.h"

#include "engine/graphics/canvas.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/transition_effect.h"

namespace {

constexpr Rect kWhole{0, 0, kClientWidth, kClientHeight};
constexpr Rect kTileArea{20, 0, 1024, 768};  // restored before every highlight
constexpr int kFadeEffect = 20;
constexpr int kPhaseEnter = 0;
constexpr int kPhaseRunning = 3;
constexpr int kTileWidth = 416;
constexpr int kTileHeight = 64;
constexpr int kLitTileX = 416;
constexpr int kPlayingTileX = 832;
constexpr int kTileSheetY = 832;
constexpr Rect kBackLit{72, 800, 144, 832};
constexpr Rect kStopLit{208, 768, 416, 800};

constexpr HitBox Tile(int i) {
  // The left column takes tiles 0 to 6 from y 94. The -424 brings tile 7 back to 74 * 7 - 424 =
  // 94, level with tile 0, and puts the top of tile 15 at 686.
  return i < 7 ? HitBox{82, 94 + 74 * i, kTileWidth, kTileHeight}
               : HitBox{526, 74 * i - 424, kTileWidth, kTileHeight};
}

}  // namespace

// The index is the hit id, so the two last entries have to stay at kBackId and kStopId.
const HitBox MusicRoomScreen::kAreas[kIds] = {
    Tile(0),  Tile(1),  Tile(2),  Tile(3),  Tile(4),  Tile(5),
    Tile(6),  Tile(7),  Tile(8),  Tile(9),  Tile(10), Tile(11),
    Tile(12), Tile(13), Tile(14), Tile(15), {29, 710, 72, 32}, {796, 13, 208, 32}};

// The moves don't follow the 7/9 layout of the tiles; they stand as they are.
const int MusicRoomScreen::kArrowMoves[3][kIds + 1] = {
    // Left, Right
    {4, 5, 6, 7, 0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 17, 16, kNone},
    // Up
    {17, 0, 1, 2, 16, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 7, 7, 16},
    // Down
    {1, 2, 3, 17, 5, 6, 7, 16, 9, 10, 11, 12, 13, 14, 15, 16, 4, 0, 0},
};

int MusicRoomScreen::MoveKeyboard(int key, int keyboard) {
  int row;
  switch (key) {
    case plat::kVkLeft:
    case plat::kVkRight:
      row = 0;
      break;
    case plat::kVkUp:
      row = 1;
      break;
    case plat::kVkDown:
      row = 2;
      break;
    default:
      return keyboard;
  }
  // Anything outside 0..17 reads the last column: with no choice yet, Down goes to tile 0, Up to
  // the back button, and Left or Right leaves it at none.
  const int column = keyboard >= 0 && keyboard < kIds ? keyboard : kIds;
  return kArrowMoves[row][column];
}

MusicRoomScreen::MusicRoomScreen(const ScreenContext& context)
    : ScreenBase(context), transition_(context.transition) {}

MusicRoomScreen::~MusicRoomScreen() { ReleaseImages(); }

void MusicRoomScreen::ReleaseImages() {
  FreeSurface(composition_);
  FreeSurface(picture_);
}

int MusicRoomScreen::Update() {
  if (phase_ == kPhaseEnter) {
    Compose();
    SetHitAreas();
    transition_.Start(composition_, kFadeEffect, nullptr, &kWhole, nullptr);
    hover_ = previous_ = playing_ = kNone;
    phase_ = kPhaseRunning;
    app_.CancelMusicResume();
    app_.StopMusic(1);
  } else if (phase_ == kPhaseRunning) {
    HandleInput();
  }
  // Left in this step: the pictures go at once.
  if (app_.CurrentScreen() != kScreenMusicRoom) ReleaseImages();
  PresentScreen();
  return 0;
}

void MusicRoomScreen::Compose() {
  EnsureCanvas(composition_, kClientWidth, kClientHeight);
  if (EnsureCanvas(picture_)) app_.LoadImage(picture_, "p_music");
  if (composition_ && picture_) (void)composition_->Blt(0, 0, picture_, &kWhole);
}

void MusicRoomScreen::SetHitAreas() {
  input_.DisableAllHitAreas();
  for (int id = 0; id < kIds; ++id) {
    const HitBox& a = kAreas[id];
    input_.SetHitArea(id, a.x, a.y, a.width, a.height);
  }
}

// The restored area covers every entry of kAreas, so one copy wipes the old highlight and the old
// playing mark without tracking where they were.
void MusicRoomScreen::Draw(Canvas* target, int hover) {
  Canvas* to = target ? target : app_.ScreenSurface();
  if (!to || !composition_) return;
  (void)to->Blt(kTileArea.left, kTileArea.top, composition_, &kTileArea);
  if (!picture_) return;
  // Column x, row i of the tile pictures: the lit cell of tile 2 is (416, 960)-(832, 1024).
  auto tile_cell = [](int x, int i) {
    return Rect{x, kTileSheetY + kTileHeight * i, x + kTileWidth, kTileSheetY + kTileHeight * (i + 1)};
  };
  if (hover >= 0 && hover < kTiles) {
    const Rect cell = tile_cell(kLitTileX, hover);
    (void)to->Blt(kAreas[hover].x, kAreas[hover].y, picture_, &cell);
  } else if (hover == kBackId) {
    (void)to->Blt(kAreas[kBackId].x, kAreas[kBackId].y, picture_, &kBackLit);
  } else if (hover == kStopId) {
    (void)to->Blt(kAreas[kStopId].x, kAreas[kStopId].y, picture_, &kStopLit);
  }
  // Drawn after the highlight, so a tile that is both hovered and playing shows its playing
  // picture.
  if (playing_ >= 0 && playing_ < kTiles) {
    const Rect cell = tile_cell(kPlayingTileX, playing_);
    (void)to->Blt(kAreas[playing_].x, kAreas[playing_].y, picture_, &cell);
  }
}

void MusicRoomScreen::HandleInput() {
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  auto take_hit = [&] {
    if (TakeHover(hover_, keyboard_, previous_)) Draw(nullptr, hover_);
  };
  // A step with mouse movement ends here; keys are read only in steps without it.
  if (input_.HasMouseMoved(window)) {
    take_hit();
    return;
  }
  const int key = input_.GetKey();
  switch (key) {
    case kInputLeftButton:
    case plat::kVkReturn:
      previous_ = keyboard_;
      Activate(hover_);
      // The back button changes the screen inside Activate. Drawing after that would put this
      // screen's picture over a surface it no longer owns.
      if (app_.CurrentScreen() == kScreenMusicRoom) Draw(nullptr, hover_);
      return;
    case kInputRightButton:
    case plat::kVkEscape:
      app_.SetScreen(kScreenTitle);
      app_.StopMusic(1);
      return;
    case plat::kVkPrior:
    case plat::kVkNext:
    case kInputWheelUp:
    case kInputWheelDown:
      return;
    case plat::kVkLeft:
    case plat::kVkRight:
    case plat::kVkUp:
    case plat::kVkDown:
      previous_ = keyboard_;
      keyboard_ = MoveKeyboard(key, keyboard_);
      hover_ = keyboard_;
      Draw(nullptr, hover_);
      return;
    default:
      // With the mouse at rest, the hit under it counts only while there is no keyboard choice;
      // otherwise a still pointer would take the highlight away from the arrow keys.
      if (HandleDisplayKey(key) || keyboard_ >= 0) return;
      take_hit();
      return;
  }
}

void MusicRoomScreen::Activate(int id) {
  if (id >= 0 && id < kTiles) {
    // Choosing the tile already playing does not restart its track.
    if (id != playing_) PlayTile(id);
  } else if (id == kBackId) {
    app_.SetScreen(kScreenTitle);
    app_.StopMusic(1);
    input_.ClearKey();
  } else if (id == kStopId) {
    StopTrack();
    playing_ = kNone;
  }
}

void MusicRoomScreen::PlayTile(int tile) {
  StopTrack();
  playing_ = tile;
  // Tracks count from 1 and tiles from 0: tile 0 plays track 1.
  app_.PlayMusic(tile + 1, 1, 1);
}

// Leaves playing_ alone; PlayTile and the stop button set it right afterwards.
void MusicRoomScreen::StopTrack() {
  // A track still waiting for the old one to fade would start after it,
  // whatever the tiles show: cut the old one off instead.
  if (app_.PendingTrack() > 0) {
    app_.StopMusic(1);
  } else {
    app_.FadeMusic(1);
  }
}

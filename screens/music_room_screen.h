// Screen 9: the music room. Sixteen track tiles in two columns, a stop and
// a back button; the tile of the track playing stays lit.
#pragma once

#include "screens/screen_base.h"

class TransitionEffect;

class MusicRoomScreen : public ScreenBase {
 public:
  static constexpr int kTiles = 16;
  static constexpr int kBackId = 16;
  static constexpr int kStopId = 17;
  static constexpr int kIds = 18;
  static constexpr int kNone = -1;

  // Where each hit id lies on the screen.
  static const HitBox kAreas[kIds];
  // The arrow keys' moves: row 0 Left and Right, 1 Up, 2 Down; column k for
  // a keyboard choice k of 0..17, the last column for none.
  static const int kArrowMoves[3][kIds + 1];
  static int MoveKeyboard(int key, int keyboard);

  explicit MusicRoomScreen(const ScreenContext& context);
  ~MusicRoomScreen() override;

  void Reset() override { ResetPhase(); }
  void ReleaseImages() override;
  int Update() override;

  int Phase() const { return phase_; }
  int Hover() const { return hover_; }
  int Keyboard() const { return keyboard_; }
  int Playing() const { return playing_; }
  Canvas* Picture() const { return picture_; }
  Canvas* Composition() const { return composition_; }

 private:
  void Compose();
  void SetHitAreas();
  void Draw(Canvas* target, int hover);
  void HandleInput();
  void Activate(int id);
  void Leave();
  void PlayTile(int tile);
  void StopTrack();

  TransitionEffect& transition_;
  int hover_ = kNone;
  int keyboard_ = kNone;
  int previous_ = kNone;
  int playing_ = kNone;
  Canvas* composition_ = nullptr;
  Canvas* picture_ = nullptr;
};

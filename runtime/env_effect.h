// Weather over the game picture: rain streaks, snow and rose petals drawn on
// the screen canvas each frame and erased from a snapshot of the clean
// picture after the present.
#pragma once
#include <cstdint>

#include "engine/graphics/rect.h"

class Canvas;
class DisplayDevice;
class GameApp;
class Surface;

class EnvEffect {
 public:
  // Particles live in the field's top-left 800 x 600.
  static constexpr int kFieldWidth = 800;
  static constexpr int kFieldHeight = 600;
  static constexpr int kPoolSize = 256;
  // The message window's band, carried into the snapshot every frame.
  static constexpr Rect kMessageBand{0, 616, 1024, 768};

  struct Flake {
    float x, y, x_speed, y_speed;
    int32_t lower_sprite;
    int32_t alive;
  };
  struct Petal {
    float x, y, x_speed, y_speed;
    int32_t frame;
    int32_t small;  // 1 small petal, 0 large
    int32_t alive;
  };

  explicit EnvEffect(GameApp& app);
  ~EnvEffect();
  EnvEffect(const EnvEffect&) = delete;
  EnvEffect& operator=(const EnvEffect&) = delete;

  // Makes the snapshot, band and alpha canvases and loads the sprite sheets
  // ("ef_snow", "p_rosel", "p_roses"). 1.
  int Init();
  void Release();
  // Snapshots the screen and starts type (0 none); the loop wakes every 10 ms.
  void Start(int type);
  // Puts the snapshot back, presents it and ends the effect; 25 ms wake-ups.
  void Stop();
  // No more births; the effect ends when nothing is left to draw.
  void StopNoCreate();
  // A load rebuilds the scene while another screen's picture still frames
  // it: the effect waits for the game screen to stand whole again, which
  // takes it with TakeDeferred and starts it then. Start and Stop forget it.
  void StartWhenShown(int type) { deferred_type_ = type; }
  int TakeDeferred() {
    const int type = deferred_type_;
    deferred_type_ = 0;
    return type;
  }
  // The picture loader's result.
  int LoadAlpha(const char* name);

  // Per frame, around the present of the whole screen.
  void Update();
  void Draw();
  void DrawBack();

  int Type() const { return type_; }
  int Stopping() const { return stopping_; }
  uint32_t NextStepTime() const { return next_step_time_; }
  const Flake& FlakeAt(int i) const { return flakes_[i]; }
  const Petal& PetalAt(int i) const { return petals_[i]; }
  Canvas* Background() const { return background_; }

 private:
  Canvas* ScreenCanvas() const;
  void ClearParticles();
  // A one-pixel-wide streak segment, left at level over the clean picture.
  void Segment(int x, int y, int height, uint32_t colour, int level);
  void StepStreaks();
  void StepFlakes();
  void StepPetals();
  // The masked parts of the clean picture back over r.
  void MaskedBack(const Rect& r);

  GameApp& app_;
  DisplayDevice* device_ = nullptr;  // the device that made the canvases
  int type_ = 0;
  int deferred_type_ = 0;
  Canvas* background_ = nullptr;
  Canvas* band_ = nullptr;
  Surface* snow_ = nullptr;
  Surface* large_petals_ = nullptr;
  Surface* small_petals_ = nullptr;
  uint32_t next_step_time_ = 0;
  Flake flakes_[kPoolSize] = {};
  Petal petals_[kPoolSize] = {};
  int stopping_ = 0;
  Canvas* alpha_ = nullptr;
};

// Stand-ins for the transition engine and the environment effect, with the
// calls the screens make of them, until the runtime's own classes land; this
// file goes when they do. The transition copies the picture at once; no
// environment effect ever runs.
#pragma once
#include <cstdint>

#include "engine/graphics/rect.h"

class GameApp;
class Surface;
class SystemData;

struct EffectParams {
  int32_t values[8];
  char name[260];
};

class TransitionEffect {
 public:
  TransitionEffect(GameApp& app, SystemData& system_data)
      : app_(app), system_data_(system_data) {}
  virtual ~TransitionEffect() = default;
  TransitionEffect(const TransitionEffect&) = delete;
  TransitionEffect& operator=(const TransitionEffect&) = delete;

  void Init() {}
  // A null picture does nothing; a null rectangle is (0, 40)-(1024, 768).
  void Start(Surface* picture, int effect, const EffectParams* rule, const Rect* rect,
             const Rect* destination);

 private:
  GameApp& app_;
  [[maybe_unused]] SystemData& system_data_;
};

class EnvEffect {
 public:
  explicit EnvEffect(GameApp& app) : app_(app) {}
  virtual ~EnvEffect() = default;
  EnvEffect(const EnvEffect&) = delete;
  EnvEffect& operator=(const EnvEffect&) = delete;

  // The running effect's type; 0 none.
  int Type() const { return type_; }
  void Stop() { type_ = 0; }
  void Update() {}
  void Draw() {}
  void DrawBack() {}

 private:
  [[maybe_unused]] GameApp& app_;
  int type_ = 0;
};

/*
 * Runs one weather effect at a time over a snapshot of the screen. Start takes the snapshot,
 * Update advances the effect when its step time has passed, and Draw paints the living flakes or
 * petals; rain keeps no records and is painted by Update itself. After the present, DrawBack
 * restores the picture from the snapshot. It must run before the next Update, which copies the
 * screen's message band into the snapshot and moves the particles whose squares DrawBack looks up.
 */
#include "runtime/env_effect.h"

#include <cstring>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/window.h"
#include "runtime/game_app.h"

namespace {

enum class Family { kNone, kStreaks, kFlakes, kPetals };

struct TypeInfo {
  Family family;
  int period_ms;
  int count;  // streaks per step or records of the pool
};

// For flakes and petals the count bounds the walk over the arrays, so it must not exceed
// kPoolSize. An unlisted type gets kNone and 0: Update never steps it and Draw finds nothing to
// draw.
TypeInfo InfoOf(int type) {
  switch (type) {
    case 1: case 8: case 9: return {Family::kStreaks, 10, 10};
    case 2: case 10: case 11: return {Family::kStreaks, 10, 100};
    case 20: return {Family::kStreaks, 10, 30};
    case 3: case 4: return {Family::kFlakes, 20, 64};
    case 5: return {Family::kFlakes, 20, 256};
    case 6: case 21: return {Family::kPetals, 16, 64};
    case 7: return {Family::kPetals, 16, 256};
    default: return {Family::kNone, 0, 0};
  }
}

// COLORREF-ordered streak colours; the top byte is not read.
constexpr uint32_t kLightRain = 0xFFBB9999u;
constexpr uint32_t kHeavyRain = 0xFF999999u;
constexpr int kLightLevel = 125;

// One draw of the shared stream.
inline int R() { return plat::Rand(); }

constexpr Rect kWhole{0, 0, 1024, 768};

}  // namespace

EnvEffect::EnvEffect(GameApp& app) : app_(app) {}

EnvEffect::~EnvEffect() { Release(); }

Canvas* EnvEffect::ScreenCanvas() const { return app_.ScreenSurface(); }

int EnvEffect::Init() {
  DisplayDevice* device = app_.Device();
  if (!device) return 1;
  // Release compares device_ with the current device to learn whether the old surfaces can still
  // be destroyed, so it has to run before device_ is overwritten.
  Release();
  device_ = device;
  background_ = device->CreateCanvas(kSurfaceMemory);
  if (background_) background_->Create(1024, 768);
  band_ = device->CreateCanvas(kSurfaceMemory);
  if (band_) band_->Create(kMessageBand.right - kMessageBand.left,
                           kMessageBand.bottom - kMessageBand.top);
  struct Sheet {
    Surface** surface;
    const char* name;
  };
  for (Sheet s : {Sheet{&snow_, "ef_snow"}, Sheet{&large_petals_, "p_rosel"},
                  Sheet{&small_petals_, "p_roses"}}) {
    *s.surface = device->CreateSurface(kSurfaceMemory);
    // A sheet that doesn't load stays without pixels: its sprites draw nothing.
    if (*s.surface) app_.LoadImage(*s.surface, s.name);
  }
  // Gets its picture from LoadAlpha; types 11, 20 and 21 use it as their mask.
  alpha_ = device->CreateCanvas(kSurfaceMemory);
  return 1;
}

void EnvEffect::Release() {
  // Surfaces die with their device; only a live one can destroy them.
  DisplayDevice* device = app_.Device();
  if (device && device == device_) {
    for (Surface* s : {static_cast<Surface*>(background_), static_cast<Surface*>(band_), snow_,
                       large_petals_, small_petals_, static_cast<Surface*>(alpha_)}) {
      if (s && device->DestroySurface(s) != kOk) delete s;
    }
  }
  background_ = band_ = alpha_ = nullptr;
  snow_ = large_petals_ = small_petals_ = nullptr;
  device_ = nullptr;
}

void EnvEffect::ClearParticles() {
  std::memset(flakes_, 0, sizeof flakes_);
  std::memset(petals_, 0, sizeof petals_);
}

void EnvEffect::Start(int type) {
  if (!background_ || !ScreenCanvas()) return;
  // The screen must hold no particles at this moment, because later erases restore whatever is
  // copied here.
  background_->Blt(0, 0, ScreenCanvas(), &kWhole);
  type_ = type;
  deferred_type_ = 0;
  stopping_ = 0;
  ClearParticles();
  plat::KillTimer(app_.GetWindow(), 0);
  plat::SetTimer(app_.GetWindow(), 0, 10);
}

// Only sets the flag: births cease, living particles fall until they leave the field, and Draw
// then calls Stop. Rain has no particles, so it ends at the next Draw.
void EnvEffect::StopNoCreate() { stopping_ = 1; }

void EnvEffect::Stop() {
  // Cleared before the type test, so a waiting type is dropped even when no effect is running.
  deferred_type_ = 0;
  if (type_ == 0) return;
  type_ = 0;
  if (background_ && ScreenCanvas()) {
    ScreenCanvas()->Blt(0, 0, background_, &kWhole);
    app_.Device()->Present(nullptr);
  }
  next_step_time_ = 0;
  ClearParticles();
  stopping_ = 0;
  plat::KillTimer(app_.GetWindow(), 0);
  plat::SetTimer(app_.GetWindow(), 0, 25);
}

int EnvEffect::LoadAlpha(const char* name) { return alpha_ ? app_.LoadImage(alpha_, name) : 0; }

// ---- Per frame ------------------------------------------------------------------

void EnvEffect::Update() {
  if (type_ == 0 || !background_ || !ScreenCanvas()) return;
  // Text typed in the message window meanwhile survives the erase pass.
  band_->Blt(0, 0, ScreenCanvas(), &kMessageBand);
  // The band starts at y 616 and drawing can reach into it: a large petal at y 599 ends at 623.
  // Without DrawBack's erase beforehand, petals or rain would become part of the snapshot.
  background_->Blt(kMessageBand.left, kMessageBand.top, band_, nullptr);

  const uint32_t now = plat::TimeMs();
  // 0 is "never stepped": due at once whatever the clock reads.
  if (next_step_time_ != 0 && plat::TimeUntil(next_step_time_, now) >= 0) return;
  const TypeInfo info = InfoOf(type_);
  switch (info.family) {
    case Family::kNone:
      return;  // the step time stays
    case Family::kStreaks:
      StepStreaks();
      break;
    case Family::kFlakes:
      StepFlakes();
      break;
    case Family::kPetals:
      StepPetals();
      break;
  }
  // Counted from now rather than from the missed time, so a late frame is not followed by a burst
  // of catch-up steps.
  next_step_time_ = now + uint32_t(info.period_ms);
}

void EnvEffect::Segment(int x, int y, int height, uint32_t colour, int level) {
  // One pixel wide, so framing it fills it. The snapshot is blended over the colour afterwards; in
  // the other order the streak would stay solid.
  const Rect r{x, y, x + 1, y + height};
  ScreenCanvas()->FrameRect(colour, &r);
  ScreenCanvas()->BltAlphaLevel(x, y, background_, &r, level);
}

void EnvEffect::MaskedBack(const Rect& r) {
  ScreenCanvas()->BltMasked(r.left, r.top, background_, &r, alpha_, r.left, r.top);
}

void EnvEffect::StepStreaks() {
  // Streaks are born every step; stopping ends them.
  if (stopping_) return;
  const int count = InfoOf(type_).count;
  for (int i = 0; i < count; ++i) {
    const int x = R() % kFieldWidth;
    const int y0 = R() % 550 - 50;
    switch (type_) {
      case 1:
        Segment(x, y0, 120, kLightRain, kLightLevel);
        break;
      case 2: {
        const int length = (R() & 127) + 40;
        const int level = (R() & 127) + 100;
        Segment(x, y0, length, kHeavyRain, level);
        break;
      }
      case 8:
      case 9:
        // Six pieces of 20 pixels make a slanted streak 120 high. From x 100, type 8 steps right
        // going down, 100 to 105, and type 9 steps left, 105 to 100.
        for (int k = 0; k < 6; ++k)
          Segment(type_ == 8 ? x + k : x + 5 - k, y0 + 20 * k, 20, kLightRain, kLightLevel);
        break;
      case 10:
      case 11: {
        // 40 to 167 pixels make 2 to 8 whole pieces. Type 11 places them from the bottom up, so it
        // leans the other way: with n 3 the pieces start at y0 + 60, + 40 and + 20.
        const int n = ((R() & 127) + 40) / 20;
        const int level = (R() & 127) + 100;
        for (int k = 0; k < n; ++k)
          Segment(x + k, type_ == 10 ? y0 + 20 * k : y0 + 20 * (n - k), 20, kHeavyRain, level);
        break;
      }
      case 20: {
        // The mask 47 lacks bit 16, so lengths are 20 to 35 or 52 to 67, with nothing between.
        const int length = (R() & 47) + 20;
        const int level = (R() & 127) + 60;
        for (int k = 0; k < length; ++k) {
          const int px = x + k;
          const int py = y0 + length - k;
          Segment(px, py, 1, kHeavyRain, level);
          MaskedBack(Rect{px, py, px + 1, py + 1});
          if (px == kFieldWidth) break;
        }
        break;
      }
    }
  }
  // The picture's masked parts stand in front of the rain.
  if (type_ == 11) MaskedBack(Rect{0, 0, kFieldWidth, kFieldHeight});
}

void EnvEffect::StepFlakes() {
  const int count = InfoOf(type_).count;
  for (int i = 0; i < count; ++i) {
    Flake& f = flakes_[i];
    if (f.alive) {
      f.x += f.x_speed;
      f.y += f.y_speed;
      const bool out = f.y >= kFieldHeight || f.x >= kFieldWidth;
      if (type_ == 3) {
        if (out) {
          f.alive = 0;
        } else if (f.x < 0) {
          // A flake past the left edge isn't removed but turned, and creeps back at 0.1 pixel a
          // step while it falls.
          f.x_speed = 0.1f;
        }
      } else if (type_ == 4) {
        if (out || f.x < -15) {
          f.alive = 0;
        } else if (f.x < 1) {
          f.x_speed = 0.1f;
        }
      } else if (out || f.x < -15) {
        f.alive = 0;
      }
      continue;
    }
    if (stopping_) continue;
    // Each free record has a chance of 1 in 256 per step, or 32 in 256 for type 5. An empty pool
    // of 256 thus gains about 32 flakes in a step of type 5, while 64 records gain about one in
    // four steps.
    if ((R() & 255) >= (type_ == 5 ? 32 : 1)) continue;
    f.y = -16;
    f.x = float(R() % kFieldWidth);
    if (type_ == 5) {
      f.x_speed = float(R() % 30) * 0.1f;
      f.y_speed = float(R() % 70) * 0.1f + 10.0f;
    } else {
      f.x_speed = float(R() % 10 - 5) * 0.1f;
      f.y_speed = float(R() % 20) * 0.1f + (type_ == 3 ? 1.0f : 0.7f);
      f.lower_sprite = type_ == 3 ? 1 : 0;
    }
    f.alive = 1;
  }
}

void EnvEffect::StepPetals() {
  const int count = InfoOf(type_).count;
  const bool storm = type_ == 7;
  for (int i = 0; i < count; ++i) {
    Petal& p = petals_[i];
    if (p.alive) {
      // Both cycles run through 14 pictures, as Draw shifts the counter down: a small petal holds
      // each for 8 steps (112 >> 3), a large one for 2 (28 >> 1). The storm uses the frame
      // unshifted, so it wraps at 14 below.
      if (!storm) p.frame = (p.frame + 1) % (p.small ? 112 : 28);
      p.x += p.x_speed;
      p.y += p.y_speed;
      if (p.y >= kFieldHeight || p.x >= kFieldWidth) {
        p.alive = 0;
      } else if (storm) {
        if (p.x < 0) p.x_speed = 0.1f;
        p.frame = (p.frame + 1) % 14;
      } else if (p.x < 1) {
        p.x_speed = 0.1f;
      }
      continue;
    }
    if (stopping_) continue;
    if ((R() & 255) >= (storm ? 16 : 1)) continue;
    p.y = -16;
    p.x = float(R() % kFieldWidth);
    if (storm) {
      p.x_speed = float(R() % 30 - 15) * 0.1f;
      p.y_speed = float(R() % 30) * 0.1f + 8.0f;
    } else {
      p.x_speed = float(R() % 50 - 25) * 0.1f;
      p.y_speed = float(R() % 20) * 0.1f + 5.0f;
    }
    p.frame = R() % 14;
    p.small = (R() & 3) == 0 ? 1 : 0;
    if (p.small) {
      if (storm) {
        p.y_speed += 1.0f;
      } else {
        // Replaces the speeds drawn above, so small petals drift at 1.0 to 1.9 pixels a step
        // downward instead of 5.0 to 6.9.
        p.x_speed = float(R() % 6 - 3) * 0.1f;
        p.y_speed = float(R() % 10) * 0.1f + 1.0f;
      }
    }
    p.alive = 1;
  }
}

void EnvEffect::Draw() {
  if (type_ == 0 || !background_ || !ScreenCanvas()) return;
  Canvas* screen = ScreenCanvas();
  const TypeInfo info = InfoOf(type_);
  int drawn = 0;
  if (info.family == Family::kFlakes) {
    for (int i = 0; i < info.count; ++i) {
      const Flake& f = flakes_[i];
      if (!f.alive) continue;
      // Type 5 births don't set lower_sprite, so the speed chooses the sprite; of its range 10.0
      // to 16.9, the fastest take the lower one.
      const bool lower = type_ == 5 ? f.y_speed >= 15.0f : f.lower_sprite != 0;
      const Rect src = lower ? Rect{16, 16, 32, 32} : Rect{16, 0, 32, 16};
      // The sheet carries its own masks: the left 16 pixels of a row mask the sprite to their
      // right.
      screen->BltMasked(int(f.x), int(f.y), snow_, &src, snow_, 0, lower ? 16 : 0);
      ++drawn;
    }
  } else if (info.family == Family::kPetals) {
    for (int i = 0; i < info.count; ++i) {
      const Petal& p = petals_[i];
      if (!p.alive) continue;
      const int size = p.small ? 16 : 24;
      const int index = type_ == 7 ? p.frame : p.small ? p.frame >> 3 : p.frame >> 1;
      const Rect src{size * index, 0, size * index + size, size};
      Surface* sheet = p.small ? small_petals_ : large_petals_;
      const int x = int(p.x);
      const int y = int(p.y);
      // The mask lies directly below the picture: large picture 3 is taken from (72, 0) and its
      // mask from (72, 24).
      screen->BltMasked(x, y, sheet, &src, sheet, src.left, size);
      // Small petals pass behind the alpha picture.
      if (type_ == 21 && p.small) MaskedBack(Rect{x, y, x + 16, y + 16});
      ++drawn;
    }
  }
  // Stop sets type_ to 0, so the DrawBack that follows returns at once.
  if (stopping_ && drawn == 0) Stop();
}

void EnvEffect::DrawBack() {
  if (type_ == 0 || !background_ || !ScreenCanvas()) return;
  Canvas* screen = ScreenCanvas();
  // Only the particles' squares need restoring for these.
  if (type_ == 3 || type_ == 4) {
    // The bound repeats InfoOf's count for these types and must change with it. Positions are
    // truncated exactly as in Draw, so each square covers the sprite drawn there.
    for (int i = 0; i < 64; ++i) {
      const Flake& f = flakes_[i];
      if (!f.alive) continue;
      const int x = int(f.x), y = int(f.y);
      const Rect r{x, y, x + 16, y + 16};
      screen->Blt(x, y, background_, &r);
    }
    return;
  }
  if (type_ == 6) {
    for (int i = 0; i < 64; ++i) {
      const Petal& p = petals_[i];
      if (!p.alive) continue;
      const int x = int(p.x), y = int(p.y);
      const int size = p.small ? 16 : 24;
      const Rect r{x, y, x + size, y + size};
      screen->Blt(x, y, background_, &r);
    }
    return;
  }
  screen->Blt(0, 0, background_, &kWhole);
}

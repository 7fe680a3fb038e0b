// Timed screen events: the shake, the white flash and the colour flash.
#include <cstdint>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "runtime/game_app.h"
#include "runtime/transition_effect.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// An even offset from -range to range - 2; wide ranges can't overflow.
int ShakeOffset(int32_t range) {
  const int64_t r = range;
  return int(2 * (plat::Rand() % r) - r);
}

// Colour argument with high in bits 16..23 (blue), middle in 8..15, low in
// 0..7 (red); each channel kept to its byte.
uint32_t FlashColour(int64_t high, int64_t middle, int64_t low) {
  return kOpaque | uint32_t(high & 0xFF) << 16 | uint32_t(middle & 0xFF) << 8 |
         uint32_t(low & 0xFF);
}

}  // namespace

void TransitionEffect::Shake(int) {
  const int32_t vertical = params_.values[0];
  const int32_t horizontal = params_.values[1];
  interval_ = params_.values[2];
  StartClock();
  Snapshot(work_);
  const uint32_t end = plat::TimeMs() + uint32_t(params_.values[3]);
  while (plat::TimeUntil(end, plat::TimeMs()) > 0) {
    // Without a vertical range the picture stands 40 rows down.
    const int dy = vertical == 0 ? 40 : ShakeOffset(vertical);
    const int dx = horizontal == 0 ? 0 : ShakeOffset(horizontal);
    ScreenCanvas()->FillRect(kOpaque, nullptr);
    ScreenCanvas()->Blt(dx, dy, work_, &rect_);
    Present();
    WaitFrame();
  }
  FinalCopy();
  work_->Release();
}

void TransitionEffect::SaveScreen(Canvas* canvas) {
  if (!canvas) return;
  const Rect full{0, 0, kClientWidth, kClientHeight};
  canvas->Create(kClientWidth, kClientHeight);
  canvas->Blt(0, 0, ScreenCanvas(), &full);
}

void TransitionEffect::WhiteFlash(int) {
  interval_ = params_.values[0] / 32;
  StartClock();
  const Rect full{0, 0, kClientWidth, kClientHeight};
  Canvas* saved = MakeTemporary();
  SaveScreen(saved);
  // Under 32 ms there are no brightening steps.
  if (interval_ != 0) {
    for (uint32_t g = 0; g < 256; g += 8) {
      ScreenCanvas()->ScreenColour(kOpaque | g << 16 | g << 8 | g, &full);
      Present();
      ScreenCanvas()->Blt(0, 0, saved, &full);
      WaitFrame();
    }
  }
  ScreenCanvas()->ScreenColour(0xFFFFFFFFu, &full);
  Present();
  DestroyTemporary(saved);
}

void TransitionEffect::ColourFlash(int) {
  const int32_t* v = params_.values;
  const uint32_t step = uint32_t(v[0] / 32);
  uint32_t deadline = plat::TimeMs() + step;
  const Rect full{0, 0, kClientWidth, kClientHeight};
  Canvas* saved = MakeTemporary();
  SaveScreen(saved);
  int64_t delta[3];
  for (int c = 0; c < 3; ++c) delta[c] = -((int64_t(v[1 + c]) - v[4 + c]) / 32);
  for (int i = 1; i <= 31; ++i) {
    const uint32_t colour =
        FlashColour(v[1] + i * delta[0], v[2] + i * delta[1], v[3] + i * delta[2]);
    ScreenCanvas()->ScreenColour(colour, &full);
    Present();
    ScreenCanvas()->Blt(0, 0, saved, &full);
    // Polled in 1 ms sleeps; the music is kept fed meanwhile.
    while (plat::TimeUntil(deadline, plat::TimeMs()) > 0) {
      ServiceMusic();
      plat::SleepMs(1);
    }
    deadline = plat::TimeMs() + step;
  }
  ScreenCanvas()->ScreenColour(FlashColour(v[4], v[5], v[6]), &full);
  Present();
  DestroyTemporary(saved);
}

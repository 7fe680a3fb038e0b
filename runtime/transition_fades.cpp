// Effects that change the whole rectangle at once: pattern dissolves,
// cross-fades, overlays, blur and spin transitions, mosaics, rule pictures.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/fatal.h"
#include "engine/graphics/simd.h"
#include "runtime/game_app.h"
#include "runtime/transition_effect.h"
#include "runtime/transition_pixels.h"

using transition::Pixels16;
using transition::Pixels32;
using transition::Row;

namespace {

// Brings the new picture into the whole rectangle frame by frame. Typically a step table chosen by
// variant sets the pace in interval_, StartClock begins it, and a loop draws on ScreenCanvas(),
// then calls Present and WaitFrame. Blends start from an untouched copy of the old picture, since
// mixing into an already mixed screen would compound. The fades keep that copy in work_, while the
// rule picture loads its mask there and so saves the screen in a temporary canvas. Effects whose
// last step falls short of the full picture finish with a plain copy. The blur and rule effects
// read pixels directly and fall back to a copy when they can't.
struct CrossFadeSteps {
  int interval;
  int steps;  // blends 1..steps-1, then the picture
  int level_step;
};
// The last blend is level_step * (steps - 1), so 64 * 3 = 192 or 8 * 31 = 248. Keep steps *
// level_step at 256 or less: CrossFade masks the level to a byte, and 256 would wrap to 0.
constexpr CrossFadeSteps kCrossFades[] = {
    {100, 4, 64}, {100, 8, 32}, {100, 16, 16}, {100, 32, 8}, {10, 4, 64}};

constexpr int kDissolveSteps[] = {4, 8, 16};
constexpr int kOverlayLevels[] = {64, 128, 192};

struct SpinSteps {
  int start_angle;
  int angle_step;
  int steps;
  int level_step;
};
// The last blend level is 16 * 15 = 240 or 8 * 31 = 248, so the final copy still has a little of
// the fade to complete.
constexpr SpinSteps kSpins[] = {{-10, -3, 15, 16}, {10, 3, 15, 16}, {-10, -2, 31, 8},
                                {10, 2, 31, 8}};

// Two phases of block sizes, first over the old picture, then over the new. The counts bound the
// loops, because unused places in the arrays are 0.
struct MosaicSteps {
  int first[8];
  int first_count;
  int first_interval;
  int second[8];
  int second_count;
  int second_interval;
};
constexpr MosaicSteps kMosaics[] = {
    {{8, 16, 32, 64}, 4, 30, {128, 64, 32, 16, 8}, 5, 30},
    {{2, 4, 8, 16, 32, 64, 128, 256}, 8, 160, {256, 128, 64, 32, 16, 8, 4}, 7, 100},
};

// Channels of a pixel for the blur: 32-bit and RGB555.
struct Blur32 {
  using Word = uint32_t;
  static void Split(Word w, uint32_t* c) {
    c[0] = w >> 16 & 0xFF;  // the screen's top byte is 0
    c[1] = (w & 0xFF00) >> 8;
    c[2] = w & 0xFF;
  }
  // The top byte isn't averaged: a blurred pixel gets 255 there whatever its sources held.
  static Word Join(const uint32_t* c) { return 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2]; }
};
struct Blur16 {
  using Word = uint16_t;
  static void Split(Word w, uint32_t* c) {
    c[0] = w >> 10 & 31;
    c[1] = (w & 0x3E0) >> 5;
    c[2] = w & 31;
  }
  static Word Join(const uint32_t* c) { return Word(c[0] << 10 | c[1] << 5 | c[2]); }
};

// The samples of position p in 0..size: p-5, p-3, ... clipped to the
// surface, every second one from the first.
inline void SampleRange(int p, int size, int* first, int* end) {
  *first = std::max(p - 5, 0);
  *end = std::min(p + 5, size);
}

// B := A averaged (rounded up) over every second pixel of the 10 x 10 box
// around each pixel. Sums are separable: rows first, then columns.
template <class F>
bool BlurInto(Surface* a, Surface* b) {
  using Word = typename F::Word;
  // A's size drives both passes, so B must be at least as large; MakeBlurPair creates the two
  // equal.
  const int w = a->Width();
  const int h = a->Height();
  const size_t n = size_t(w) * size_t(h) * 3;
  // Three channel sums per pixel. A row sum is at most 5 * 255 = 1275, which fits 16 bits.
  std::unique_ptr<uint16_t[]> rows(new (std::nothrow) uint16_t[n]);
  if (!rows) return false;
  void* src = a->GetBits();
  void* dst = b->GetBits();
  if (!src || !dst) {
    a->ReleaseBits();
    b->ReleaseBits();
    return false;
  }
  for (int y = 0; y < h; ++y) {
    const Word* in = Row<Word>(src, a->Pitch(), y);
    uint16_t* out = &rows[size_t(y) * size_t(w) * 3];
    for (int x = 0; x < w; ++x) {
      int x0, x1;
      SampleRange(x, w, &x0, &x1);
      uint32_t sum[3] = {0, 0, 0};
      for (int s = x0; s < x1; s += 2) {
        uint32_t c[3];
        F::Split(in[s], c);
        sum[0] += c[0];
        sum[1] += c[1];
        sum[2] += c[2];
      }
      out[x * 3] = uint16_t(sum[0]);
      out[x * 3 + 1] = uint16_t(sum[1]);
      out[x * 3 + 2] = uint16_t(sum[2]);
    }
  }
  for (int y = 0; y < h; ++y) {
    int y0, y1;
    SampleRange(y, h, &y0, &y1);
    Word* out = Row<Word>(dst, b->Pitch(), y);
    for (int x = 0; x < w; ++x) {
      int x0, x1;
      SampleRange(x, w, &x0, &x1);
      // Half the range, rounded up, is the number of samples: a width of 10 gives 5, a clipped
      // width of 5 gives 3. Inner pixels divide by 25, the top left one by 9.
      const uint32_t count = uint32_t((y1 - y0 + 1) / 2) * uint32_t((x1 - x0 + 1) / 2);
      uint32_t sum[3] = {0, 0, 0};
      for (int s = y0; s < y1; s += 2) {
        const uint16_t* r = &rows[(size_t(s) * size_t(w) + size_t(x)) * 3];
        sum[0] += r[0];
        sum[1] += r[1];
        sum[2] += r[2];
      }
      uint32_t c[3];
      // Rounds up: a sum of 101 over 25 samples gives 125 / 25 = 5. The result can't exceed the
      // largest sample, so Join needs no clamp.
      for (int k = 0; k < 3; ++k) c[k] = (sum[k] + count - 1) / count;
      out[x] = F::Join(c);
    }
  }
  a->ReleaseBits();
  b->ReleaseBits();
  return true;
}

// The 32 values plus the span of 17. Value 31 starts at step 31 and reaches full weight at step
// 47; step 48 shows that result once more.
constexpr int kRuleSteps = 49;
constexpr int kRuleSpan = 17;  // steps a value takes from old to new

}  // namespace

// What is drawn stays on the screen, so no snapshot is needed and a step passes just its new
// levels. Variant 1 has per_step 2 and passes 0 and 2, then 2 and 4, up to 14 and 16.
void TransitionEffect::PatternDissolve(int variant) {
  const int steps = kDissolveSteps[variant];
  const int per_step = 16 / steps;
  interval_ = 100;
  StartClock();
  for (int level = 0; level < 16; level += per_step) {
    ScreenCanvas()->BltPatternRange(x_, y_, picture_, &rect_, level, level + per_step);
    Present();
    WaitFrame();
  }
}

void TransitionEffect::CrossFade(int variant) {
  const CrossFadeSteps& f = kCrossFades[variant];
  interval_ = f.interval;
  Snapshot(work_);
  StartClock();
  for (int i = 1; i < f.steps; ++i) {
    // Puts the old picture back first, so the level below mixes with it alone and not with the
    // previous step's blend.
    ScreenCanvas()->Blt(x_, y_, work_, &rect_);
    ScreenCanvas()->BltAlphaLevel(x_, y_, picture_, &rect_, (f.level_step * i) & 0xFF);
    Present();
    WaitFrame();
  }
  FinishCopy();
}

// Draws a single unpaced frame and ends on the mix. No full copy follows, so the old picture stays
// visible through the new one.
void TransitionEffect::Overlay(int variant) {
  Snapshot(work_);
  ScreenCanvas()->Blt(x_, y_, work_, &rect_);
  ScreenCanvas()->BltAlphaLevel(x_, y_, picture_, &rect_, kOverlayLevels[variant]);
  Present();
  work_->Release();
}

namespace {

// The old picture with a faint trace of the new, and its blur.
struct BlurPair {
  Canvas* a = nullptr;
  Canvas* b = nullptr;
};

// Makes A and B for 30 and 31; false (nothing made) when the blur can't be
// done, and the caller copies instead.
bool MakeBlurPair(Canvas* screen, DisplayDevice* device, int x, int y,
                         Surface* picture, const Rect& rect, bool full_colour, BlurPair* out) {
  out->a = device->CreateCanvas(kSurfaceMemory);
  out->b = device->CreateCanvas(kSurfaceMemory);
  if (out->a && out->b) {
    out->a->Create(screen->Width(), screen->Height());
    out->a->Blt(x, y, screen, &rect);
    out->a->BltAlphaLevel(x, y, picture, &rect, 15);
    out->b->Create(screen->Width(), screen->Height());
    // Tries direct access to both canvases before any blurring. The bits are released at once
    // because BlurInto takes them itself.
    if (out->a->GetBits() && out->b->GetBits()) {
      out->a->ReleaseBits();
      out->b->ReleaseBits();
      if (full_colour ? BlurInto<Blur32>(out->a, out->b) : BlurInto<Blur16>(out->a, out->b))
        return true;
    }
  }
  // Either creation may have failed, so nulls are skipped. A canvas that the device doesn't report
  // as destroyed is deleted here.
  for (Canvas* c : {out->a, out->b})
    if (c && device->DestroySurface(c) != kOk) delete c;
  out->a = out->b = nullptr;
  return false;
}

}  // namespace

// Fades old picture to blur in 15 steps, then blur to new picture in 63. The blur is computed once
// beforehand, so the loops just blend.
void TransitionEffect::BlurFade(int) {
  interval_ = 100;
  BlurPair pair;
  // The screen test comes first, so a failure there leaves no canvases to destroy. MakeBlurPair
  // cleans up after itself when it returns false.
  if (!HasScreenPixels(ScreenCanvas()) ||
      !MakeBlurPair(ScreenCanvas(), Device(), x_, y_, picture_, rect_, FullColour(), &pair)) {
    DefaultCopy(0);
    return;
  }
  Snapshot(work_);
  StartClock();
  for (int i = 1; i <= 15; ++i) {
    ScreenCanvas()->Blt(x_, y_, work_, &rect_);
    ScreenCanvas()->BltAlphaLevel(x_, y_, pair.b, &rect_, 16 * i);
    Present();
    WaitFrame();
  }
  // The first loop stops at level 240, so the blur is shown once at full strength before it
  // becomes the base of the second fade.
  ScreenCanvas()->Blt(x_, y_, pair.b, &rect_);
  Present();
  for (int i = 1; i <= 63; ++i) {
    ScreenCanvas()->Blt(x_, y_, pair.b, &rect_);
    ScreenCanvas()->BltAlphaLevel(x_, y_, picture_, &rect_, 4 * i);
    Present();
    WaitFrame();
  }
  FinishCopy();
  DestroyTemporary(pair.a);
  DestroyTemporary(pair.b);
}

void TransitionEffect::BlurDissolve(int) {
  interval_ = 100;
  BlurPair pair;
  if (!HasScreenPixels(ScreenCanvas()) ||
      !MakeBlurPair(ScreenCanvas(), Device(), x_, y_, picture_, rect_, FullColour(), &pair)) {
    DefaultCopy(0);
    return;
  }
  StartClock();
  // The cast gives both list entries the type Surface*, which the braced list needs. The blur must
  // come first: the picture's sixteen patterns then replace it, and no final copy follows.
  for (Surface* from : {static_cast<Surface*>(pair.b), picture_}) {
    for (int level = 0; level < 16; ++level) {
      ScreenCanvas()->BltPattern(x_, y_, from, &rect_, level);
      Present();
      WaitFrame();
    }
  }
  DestroyTemporary(pair.a);
  DestroyTemporary(pair.b);
}

void TransitionEffect::SpinFade(int variant) {
  const SpinSteps& s = kSpins[variant];
  interval_ = 4;
  Snapshot(work_);
  StartClock();
  int a = s.start_angle;
  for (int i = 1; i <= s.steps; ++i) {
    // Both factors grow, so the turn speeds up: variant 0 uses 2 * -10 = -20 degrees, then 3 * -13
    // = -39, and ends at 16 * -52 = -832.
    const float radians = float((i + 1) * a) * 0.01745f;
    work_->Rotate(ScreenCanvas(), radians, 0);
    ScreenCanvas()->BltAlphaLevel(x_, y_, picture_, &rect_, s.level_step * i);
    Present();
    WaitFrame();
    a += s.angle_step;
  }
  FinishCopy();
}

// Coarsens the old picture, switches to the new one while the blocks are large, then refines it.
// The two phases have separate intervals.
void TransitionEffect::Mosaic(int variant) {
  const MosaicSteps& m = kMosaics[variant];
  Canvas* old = MakeTemporary();
  Snapshot(old);
  interval_ = m.first_interval;
  StartClock();
  const Rect band{0, 40, kClientWidth, kClientHeight};
  for (int i = 0; i < m.first_count; ++i) {
    ScreenCanvas()->Mosaic(m.first[i], &band, 1, 0, 0);
    Present();
    WaitFrame();
    // Mosaic works on the screen itself, so the unblocked picture is restored after the wait.
    // Otherwise the next size would be built from the previous blocks. The restored picture isn't
    // presented.
    ScreenCanvas()->Blt(x_, y_, old, &rect_);
  }
  // The band lands where it came from.
  ScreenCanvas()->Blt(0, 40, picture_, &band);
  interval_ = m.second_interval;
  for (int i = 0; i < m.second_count; ++i) {
    ScreenCanvas()->Mosaic(m.second[i], &band, 1, kClientWidth, kClientHeight);
    Present();
    WaitFrame();
    ScreenCanvas()->Blt(x_, y_, picture_, &rect_);
  }
  // The last mosaic is still what was presented, so the finished picture needs a Present of its
  // own.
  ScreenCanvas()->Blt(x_, y_, picture_, &rect_);
  Present();
  DestroyTemporary(old);
}

// ---- Rule picture -------------------------------------------------------------

namespace transition {

// Counts the runs of each value, turns the counts into offsets, then fills the runs in a second
// pass. Both passes must split runs alike: at a change of the low byte and at the end of a row.
bool BuildRuleRuns(const uint32_t* rule, int pitch, RuleRuns* out) {
  uint32_t count[kRuleValues] = {};
  for (int y = 0; y < kClientHeight; ++y) {
    const uint32_t* r = rule + ptrdiff_t(pitch) * y;
    for (int x = 0; x < kClientWidth; ++x) {
      const uint32_t v = r[x] & 0xFF;
      if (v < kRuleValues && (x == 0 || (r[x - 1] & 0xFF) != v)) count[v]++;
    }
  }
  out->offset[0] = 0;
  // Running totals: counts of 3, 0 and 2 give offsets 0, 3, 3 and 5, so a value without pixels
  // gets an empty range.
  for (int v = 0; v < kRuleValues; ++v) out->offset[v + 1] = out->offset[v] + count[v];
  delete[] out->runs;
  // At least one entry is allocated, so a rule with no usable values still succeeds with empty
  // ranges.
  out->runs = new (std::nothrow) RuleRun[std::max(out->offset[kRuleValues], 1u)];
  if (!out->runs) return false;
  uint32_t fill[kRuleValues];
  // fill holds the next free place for each value and advances as runs are stored, while offset
  // keeps the starts.
  std::memcpy(fill, out->offset, sizeof fill);
  for (int y = 0; y < kClientHeight; ++y) {
    const uint32_t* r = rule + ptrdiff_t(pitch) * y;
    for (int x = 0; x < kClientWidth;) {
      const uint32_t v = r[x] & 0xFF;
      int end = x + 1;
      while (end < kClientWidth && (r[end] & 0xFF) == v) ++end;
      if (v < kRuleValues)
        out->runs[fill[v]++] = RuleRun{uint32_t(y * kClientWidth + x), uint32_t(end - x)};
      x = end;
    }
  }
  return true;
}

namespace {

// Pixels32::Blend, eight pixels at a time in 16-bit lanes.
SEIRAN_HOT void BlendRun(uint32_t* s, const uint32_t* p, const uint32_t* o, uint32_t n,
                         uint32_t a) {
  using namespace raster::simd;
  // The weights add up to 255, so a lane's sum is at most 255 * 255 = 65025 and fits 16 bits.
  // Weights adding up to more could overflow.
  const V16 wp = Splat<V16>(uint16_t(a));
  const V16 wo = Splat<V16>(uint16_t(255 - a));
  const V32 rb_mask = Splat<V32>(0x00FF00FFu);
  const V32 g_mask = Splat<V32>(0x0000FF00u);
  uint32_t i = 0;
  for (; i + kPixels32 <= n; i += kPixels32) {
    // Runs begin at any column, so these loads and the store must accept addresses that aren't
    // vector-aligned.
    const V32 vp = Load<V32>(p + i);
    const V32 vo = Load<V32>(o + i);
    const V16 rb = ((V16)(vp & rb_mask) * wp + (V16)(vo & rb_mask) * wo) >> 8;
    const V16 g = ((V16)((vp >> 8) & rb_mask) * wp + (V16)((vo >> 8) & rb_mask) * wo) >> 8;
    Store(s + i, ((V32)rb & rb_mask) | (((V32)g << 8) & g_mask));
  }
  for (; i < n; ++i) s[i] = Pixels32::Blend(p[i], o[i], a, 255 - a);
}

}  // namespace

void BlendRuleRuns(uint32_t* screen, int screen_pitch, const uint32_t* picture, int picture_pitch,
                   const uint32_t* old, int old_pitch, const RuleRun* begin, const RuleRun* end,
                   uint32_t a) {
  for (const RuleRun* run = begin; run != end; ++run) {
    // A run never crosses a row, so its start alone gives the place: 2053 is row 2, column 5. The
    // surfaces may have different pitches.
    const uint32_t row = run->start / kClientWidth;
    const uint32_t col = run->start % kClientWidth;
    BlendRun(screen + ptrdiff_t(screen_pitch) * row + col,
             picture + ptrdiff_t(picture_pitch) * row + col,
             old + ptrdiff_t(old_pitch) * row + col, run->length, a);
  }
}

SEIRAN_HOT void CopyWhereRule16(uint16_t* s, const uint16_t* p, const uint16_t* rule, int n,
                                uint16_t value) {
  using namespace raster::simd;
  const V16 v = Splat<V16>(value);
  const V16 blue = Splat<V16>(uint16_t(31));
  int i = 0;
  for (; i + kPixels16 <= n; i += kPixels16) {
    const V16 hit = (V16)((Load<V16>(rule + i) & blue) == v);
    // Whole vectors are stored, so lanes that don't match get back the screen's own pixels.
    Store(s + i, Select(hit, Load<V16>(p + i), Load<V16>(s + i)));
  }
  for (; i < n; ++i)
    if ((rule[i] & 31) == value) s[i] = p[i];
}

}  // namespace transition

void TransitionEffect::RulePicture(int) {
  // One byte longer than the parameter, which may fill its array without a terminator.
  char name[sizeof params_.name + 1];
  std::memcpy(name, params_.name, sizeof params_.name);
  name[sizeof params_.name] = '\0';
  // No name: a plain copy, without the missing-picture box.
  if (name[0] == '\0' || !work_) {
    FinishCopy();
    return;
  }
  work_->Create(ScreenCanvas()->Width(), ScreenCanvas()->Height());
  // The rule loads at its own size; it must cover the screen.
  if (!app_.LoadImage(work_, name) || !HasScreenPixels(work_) ||
      !HasScreenPixels(ScreenCanvas()) || !HasScreenPixels(picture_) ||
      work_->GetPixelType() != ScreenCanvas()->GetPixelType() ||
      picture_->GetPixelType() != ScreenCanvas()->GetPixelType()) {
    FinishCopy();
    return;
  }
  const int saved_interval = interval_;
  if (FullColour()) {
    // work_ holds the rule, so the old picture needs its own canvas. The RGB555 path replaces
    // pixels without blending and needs none.
    Canvas* old = MakeTemporary();
    SaveScreen(old);
    interval_ = 41;
    StartClock();
    if (HasScreenPixels(old)) RuleSteps32(old);
    DestroyTemporary(old);
  } else {
    interval_ = 80;
    StartClock();
    RuleSteps16();
  }
  interval_ = saved_interval;
  // Pixels whose value never comes up would keep the old picture.
  FinishCopy();
}

void TransitionEffect::RuleSteps32(Canvas* old) {
  transition::RuleRuns runs;
  const bool made = transition::BuildRuleRuns(static_cast<const uint32_t*>(work_->GetBits()),
                                              work_->Pitch(), &runs);
  // The runs now carry all that is needed from the rule, so its pixels can be released before the
  // animation.
  work_->ReleaseBits();
  if (!made) plat::FatalOutOfMemory();
  auto* screen = static_cast<uint32_t*>(ScreenCanvas()->GetBits());
  auto* picture = static_cast<const uint32_t*>(picture_->GetBits());
  auto* before = static_cast<const uint32_t*>(old->GetBits());
  for (int f = 0; f < kRuleSteps; ++f) {
    for (int v = 0; v < transition::kRuleValues; ++v) {
      // Value v is active for steps v to v + 16, so low values change first and up to 17 values
      // blend at the same time.
      if (f < v || f >= v + kRuleSpan) continue;
      // The seventeenth step would give 256 and make 255 - a wrap around, hence the limit. Even at
      // 255 a channel of 200 comes out as 199, which the caller's final copy corrects.
      const uint32_t a = uint32_t(std::min(255, 16 * (f - v)));
      transition::BlendRuleRuns(screen, ScreenCanvas()->Pitch(), picture, picture_->Pitch(),
                                before, old->Pitch(), runs.runs + runs.offset[v],
                                runs.runs + runs.offset[v + 1], a);
    }
    Present();
    WaitFrame();
  }
  ScreenCanvas()->ReleaseBits();
  picture_->ReleaseBits();
  old->ReleaseBits();
}

void TransitionEffect::RuleSteps16() {
  auto* rule = static_cast<const uint16_t*>(work_->GetBits());
  auto* screen = static_cast<uint16_t*>(ScreenCanvas()->GetBits());
  auto* picture = static_cast<const uint16_t*>(picture_->GetBits());
  // The blue bits run to 31 but the steps stop at 15; pixels with higher values wait for the
  // caller's final copy.
  for (int v = 0; v < 16; ++v) {
    for (int y = 0; y < kClientHeight; ++y) {
      const uint16_t* r = Row<const uint16_t>(rule, work_->Pitch(), y);
      uint16_t* s = Row<uint16_t>(screen, ScreenCanvas()->Pitch(), y);
      const uint16_t* p = Row<const uint16_t>(picture, picture_->Pitch(), y);
      transition::CopyWhereRule16(s, p, r, kClientWidth, uint16_t(v));
    }
    Present();
    WaitFrame();
  }
  work_->ReleaseBits();
  ScreenCanvas()->ReleaseBits();
  picture_->ReleaseBits();
}

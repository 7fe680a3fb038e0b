// Effects that bring the picture in by regions: blinds, blocks, strips,
// doors, soft-edged wipes and pushes. They draw at fixed coordinates of the
// 1024 x 768 screen.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/random.h"
#include "runtime/game_app.h"
#include "runtime/transition_effect.h"
#include "runtime/transition_pixels.h"

using transition::Pixels16;
using transition::Pixels32;
using transition::Row;

namespace {

// Uncovers the new picture region by region at fixed screen coordinates. Hard-edged effects copy
// rectangles with Blt, and those that move the old picture take it from a temporary snapshot. Soft
// wipes mix picture and snapshot pixel by pixel: SoftWipeReady must succeed first, PixelsOf then
// takes the pixel pointers, and SoftWipeDone releases them and completes the picture. The
// hard-edged effects and SoftStrips put interval_ back when they are done. FinalCopy follows where
// the regions leave part of the screen uncovered.
constexpr int kW = kClientWidth;
constexpr int kH = kClientHeight;

// Old parts from the snapshot, the new part from the picture, per band of
// the five-band doors.
struct DoorBand {
  int old_right_from;  // the old right part starts at this column
  int old_right_end;   // ... and ends u before this one
  int old_right_to;    // it lands u right of this column
  int new_centre;      // the new part spans centre - u .. centre + extra + u
  int new_extra;
};
// In the last three bands at u = 100 the old right part lands at 420 + 100 = 520, and the new part
// spans 300 to 520, so the two meet. A changed centre, extra or target column has to keep that
// seam closed.
constexpr DoorBand kDoorBands[] = {{512, 1024, 512, 512, 0},
                                   {400, 800, 400, 400, 0},
                                   {400, 800, 420, 400, 20},
                                   {400, 800, 420, 400, 20},
                                   {400, 800, 420, 400, 20}};

struct SoftStripSet {
  int strips;  // regular strips
  int start;   // position of strip k: start + spacing k
  int spacing;
  int first_step;  // first step of strip k: first_step k (1 or 2)
  int span;        // last step of strip k: span + first_step k
  int reach;
  int level_step;
  int steps;
  bool per_line_present;
  bool vertical;  // columns moving left, else rows moving down
  bool lead_strip;
  bool final_copy;  // some rows or columns never come in fully
};
// Spacing and reach work together: a strip's first lines are partly transparent, and its neighbour
// must travel far enough to cover them at full level. The step count can stop the last strips
// early, which final_copy makes up for.
constexpr SoftStripSet kSoftStrips[] = {
    {41, -1, 15, 2, 15, 15, 16, 108, false, false, true, true},
    {32, 32, 33, 2, 20, 32, 13, 118, false, true, false, false},
    {41, -1, 15, 1, 15, 15, 16, 69, true, false, true, true},
    {32, 32, 33, 1, 20, 32, 13, 80, true, true, false, true},
};

enum class PushWay { kDown, kUp, kRight, kLeft };
struct PushSteps {
  PushWay way;
  int first;
  int step;
  int count;
};
// first and step give the seam's place: 0, 20, up to 760 for down, and 768, 748, down to 8 for up.
// None of the four reaches the far edge.
constexpr PushSteps kPushes[] = {{PushWay::kDown, 0, 20, 39},
                                 {PushWay::kUp, 768, -20, 39},
                                 {PushWay::kRight, 0, 20, 52},
                                 {PushWay::kLeft, 1024, -20, 52}};

// Soft band at rows or columns: destination := picture weighted (B-1-d),
// old weighted d, for d = position offset in the band.
template <class F>
struct SoftPixels {
  using Word = typename F::Word;
  void* screen;
  const void* picture;
  const void* old;
  int sp, pp, op;

  Word* S(int y) const { return Row<Word>(screen, sp, y); }
  const Word* P(int y) const { return Row<const Word>(picture, pp, y); }
  const Word* O(int y) const { return Row<const Word>(old, op, y); }
  // d must lie in 0..kBand - 1, or the unsigned weight wraps. With 32-bit pixels d = 0 gives the
  // picture 255 and the old 0; d = 64 gives 191 and 64.
  static Word Mix(Word p, Word o, int d) {
    return F::Blend(p, o, uint32_t(F::kBand - 1 - d), uint32_t(d));
  }
};

}  // namespace

// Step s draws lines s, s + 20, s + 40 and so on, so after 20 steps each line has been drawn once
// and no final copy is needed.
void TransitionEffect::LineBlind(int variant) {
  const int saved = interval_;
  interval_ = 30;
  StartClock();
  for (int s = 0; s < 20; ++s) {
    if (variant == 0) {
      for (int y = s; y < kH; y += 20) {
        const Rect line{0, y, kW, y + 1};
        ScreenCanvas()->Blt(0, y, picture_, &line);
      }
    } else {
      for (int x = s; x < kW; x += 20) {
        const Rect line{x, 0, x + 1, kH};
        ScreenCanvas()->Blt(x, 0, picture_, &line);
      }
    }
    Present();
    WaitFrame();
  }
  interval_ = saved;
}

void TransitionEffect::RandomBlocks(int) {
  constexpr int kBlocks = 320;
  std::unique_ptr<int[]> order(new (std::nothrow) int[kBlocks]);
  if (!order) plat::FatalOutOfMemory();
  // order[i] is block i's turn. Swapping keeps it a permutation, so each turn from 0 to 319
  // belongs to exactly one block.
  for (int i = 0; i < kBlocks; ++i) order[i] = i;
  for (int i = 0; i < 1000; ++i) {
    const int a = plat::Rand() % kBlocks;
    const int b = plat::Rand() % kBlocks;
    std::swap(order[a], order[b]);
  }
  const int saved = interval_;
  interval_ = 30;
  StartClock();
  for (int t = 0; t < kBlocks; ++t) {
    for (int i = 0; i < kBlocks; ++i) {
      // Draws the blocks whose turn is t to t + 9, so a block is usually repainted over several
      // passes with the same pixels.
      if (order[i] < t || order[i] > t + 9) continue;
      const int bx = 40 * (i % 20);
      const int by = 40 * (i / 20);
      const Rect block{bx, by, bx + 40, by + 40};
      ScreenCanvas()->Blt(bx, by, picture_, &block);
    }
    // One frame per ten turns, 32 in all. The first, at t = 9, already shows turns 0 to 18; later
    // ones add ten until the blocks run out.
    if (t % 10 == 9) {
      Present();
      WaitFrame();
    }
  }
  interval_ = saved;
  // The blocks cover (0, 0)-(800, 640) only.
  FinalCopy();
}

void TransitionEffect::InterlacedStrips(int) {
  const int saved = interval_;
  interval_ = 10;
  StartClock();
  for (int k = 0; k <= 50; ++k) {
    const int a = 16 * k;
    // 792 is 16 * 49 + 8, so the strips coming from the right fill the 8-column gaps that those
    // from the left leave.
    const int b = 792 - 16 * k;
    const Rect left{a, 0, a + 8, kH};
    const Rect right{b, 0, b + 8, kH};
    ScreenCanvas()->Blt(a, 0, picture_, &left);
    ScreenCanvas()->Blt(b, 0, picture_, &right);
    Present();
    WaitFrame();
  }
  interval_ = saved;
  // The strips reach column 807 only.
  FinalCopy();
}

void TransitionEffect::SplitDoor(int) {
  const int saved = interval_;
  interval_ = 30;
  Canvas* old = MakeTemporary();
  Snapshot(old);
  StartClock();
  for (int k = 0; k < 20; ++k) {
    // At u = 100 the old right part, columns 512 to 923, lands at 612, just where the new middle
    // part, 412 to 611, ends. u stops at 380, so the sides are left to FinalCopy.
    const int u = 20 * k;
    const Rect left{u, 0, 400, kH};
    const Rect right{512, 0, kW - u, kH};
    const Rect middle{512 - u, 0, 512 + u, kH};
    ScreenCanvas()->Blt(0, 0, old, &left);
    ScreenCanvas()->Blt(512 + u, 0, old, &right);
    ScreenCanvas()->Blt(512 - u, 0, picture_, &middle);
    Present();
    WaitFrame();
  }
  FinalCopy();
  DestroyTemporary(old);
  interval_ = saved;
}

// Bands of 120 rows open one after another, each four steps behind the one above. They cover 600
// rows; the rest of the screen changes with FinalCopy.
void TransitionEffect::FiveBandDoors(int) {
  const int saved = interval_;
  interval_ = 30;
  Canvas* old = MakeTemporary();
  Snapshot(old);
  StartClock();
  for (int k = 0; k < 40; ++k) {
    const int t = 20 * k;
    for (int j = 0; j < 5; ++j) {
      // Band j moves from step 4j to step 4j + 20, with u going from 0 to 400. Afterwards it is
      // left as drawn. The last band stops at step 36.
      if (t < 80 * j || t > 400 + 80 * j) continue;
      const int u = t - 80 * j;
      const int top = 120 * j;
      const int bottom = top + 120;
      const DoorBand& d = kDoorBands[j];
      const Rect left{u, top, 400, bottom};
      const Rect right{d.old_right_from, top, d.old_right_end - u, bottom};
      const Rect middle{d.new_centre - u, top, d.new_centre + d.new_extra + u, bottom};
      ScreenCanvas()->Blt(0, top, old, &left);
      ScreenCanvas()->Blt(d.old_right_to + u, top, old, &right);
      ScreenCanvas()->Blt(middle.left, top, picture_, &middle);
    }
    Present();
    WaitFrame();
  }
  FinalCopy();
  DestroyTemporary(old);
  interval_ = saved;
}

namespace {

template <class F>
void DiagonalStep(const SoftPixels<F>& px, int position, int delta) {
  constexpr int kBand = F::kBand;
  for (int r = 0; r < kH; ++r) {
    // The edge's column in this row; it starts left of the screen.
    const int s = position - r;
    auto* out = px.S(r);
    const auto* p = px.P(r);
    const auto* o = px.O(r);
    // Fills with plain picture the columns the edge has passed since the last step. Two steps in
    // the same millisecond give a delta of 0 and skip this.
    if (delta > 0) {
      const int from = std::max(s - delta, 0);
      const int to = std::min(s, kW);
      for (int c = from; c < to; ++c) out[c] = p[c];
    }
    const int from = std::max(s, 0);
    const int to = std::min(s + kBand, kW);
    // Mixes from the snapshot and not from the screen, so drawing the same band again gives the
    // same pixels.
    for (int c = from; c < to; ++c) out[c] = SoftPixels<F>::Mix(p[c], o[c], c - s);
  }
}

template <class F>
void BandRows(const SoftPixels<F>& px, int p) {
  // The band may hang over either end of the screen, so rows are clipped while d is still measured
  // from the unclipped start.
  const int from = std::max(p, 0);
  const int to = std::min(p + F::kBand, kH);
  for (int r = from; r < to; ++r) {
    auto* out = px.S(r);
    const auto* pic = px.P(r);
    const auto* old = px.O(r);
    const int d = r - p;
    for (int c = 0; c < kW; ++c) out[c] = SoftPixels<F>::Mix(pic[c], old[c], d);
  }
}

template <class F>
void BandColumns(const SoftPixels<F>& px, int p) {
  const int from = std::max(p, 0);
  const int to = std::min(p + F::kBand, kW);
  for (int r = 0; r < kH; ++r) {
    auto* out = px.S(r);
    const auto* pic = px.P(r);
    const auto* old = px.O(r);
    for (int c = from; c < to; ++c) out[c] = SoftPixels<F>::Mix(pic[c], old[c], c - p);
  }
}

}  // namespace

namespace {
template <class F>
SoftPixels<F> PixelsOf(Canvas* screen, Surface* picture, Surface* old) {
  // Takes the pixels of three surfaces and keeps raw pointers to them, so they must stay held
  // until SoftWipeDone releases them.
  return SoftPixels<F>{screen->GetBits(), picture->GetBits(), old->GetBits(),
                       screen->Pitch(),   picture->Pitch(),   old->Pitch()};
}
}  // namespace

// The soft wipes address the screen, the snapshot and the picture as whole
// screens; anything smaller is copied plainly.
bool TransitionEffect::SoftWipeReady() {
  // The snapshot comes before the tests because work_ is one of the surfaces tested.
  Snapshot(work_);
  const int type = ScreenCanvas()->GetPixelType();
  if (HasScreenPixels(ScreenCanvas()) && HasScreenPixels(picture_) && HasScreenPixels(work_) &&
      picture_->GetPixelType() == type && work_->GetPixelType() == type)
    return true;
  // On failure the picture has already been copied by the time false is returned, so callers just
  // return and must not call SoftWipeDone.
  work_->Release();
  DefaultCopy(0);
  return false;
}

void TransitionEffect::SoftWipeDone() {
  ScreenCanvas()->ReleaseBits();
  picture_->ReleaseBits();
  work_->ReleaseBits();
  FinishCopy();
}

template <class F>
void TransitionEffect::DiagonalWipeSteps(uint32_t t0) {
  const SoftPixels<F> px = PixelsOf<F>(ScreenCanvas(), picture_, work_);
  constexpr int kTravel = kW + kH + F::kBand;
  constexpr uint32_t kDuration = 2000;
  // Lies so far back that the first step fills from column 0 in every row, however late that step
  // comes.
  int previous = -999;
  uint32_t elapsed;
  do {
    // The position follows the clock, not a frame count, so slow drawing gives fewer and wider
    // steps. With 32-bit pixels the travel is 2048, and 1000 ms gives position 1024.
    elapsed = plat::TimeMs() - t0;
    // Past the end the band has left the screen anyway.
    const int position = int(uint64_t(std::min(elapsed, 2 * kDuration)) * kTravel / kDuration);
    DiagonalStep(px, position, position - previous);
    Present();
    previous = position;
  } while (elapsed < kDuration);
}

void TransitionEffect::DiagonalWipe(int) {
  // Taken before the snapshot, so the time spent preparing counts towards the two seconds.
  const uint32_t t0 = plat::TimeMs();
  if (!SoftWipeReady()) return;
  if (FullColour()) {
    DiagonalWipeSteps<Pixels32>(t0);
  } else {
    DiagonalWipeSteps<Pixels16>(t0);
  }
  SoftWipeDone();
}

template <class F>
void TransitionEffect::SoftWipeSteps(bool rows) {
  const SoftPixels<F> px = PixelsOf<F>(ScreenCanvas(), picture_, work_);
  constexpr int kBand = F::kBand;
  // The 32-bit bands move 8 rows or 16 columns a step, paced; RGB555 ones
  // move one at a time, as fast as they draw.
  const bool paced = kBand == 256;
  // Paced rows take 1024 / 8 = 128 steps, columns 1280 / 16 = 80. Lines that leave the band keep a
  // small share of the old picture, which the copy in SoftWipeDone removes.
  const int step = paced ? (rows ? 8 : 16) : 1;
  const int end = rows ? kH : kW;
  if (paced) {
    interval_ = 30;
    StartClock();
  }
  // Starts one band width outside the screen, so the first step draws nothing and the soft edge
  // slides in gradually.
  for (int p = -kBand; p < end; p += step) {
    if (rows) {
      BandRows(px, p);
    } else {
      BandColumns(px, p);
    }
    // What the previous step drew.
    const int a = p == -kBand ? 0 : p - step;
    const int b = p == -kBand ? kBand : p - step + kBand;
    PresentRect(rows ? Rect{0, a, kW, b} : Rect{a, 0, b, kH});
    if (paced) WaitFrame();
  }
}

void TransitionEffect::SoftWipeDown(int) {
  if (!SoftWipeReady()) return;
  if (FullColour()) {
    SoftWipeSteps<Pixels32>(true);
  } else {
    SoftWipeSteps<Pixels16>(true);
  }
  SoftWipeDone();
}

void TransitionEffect::SoftWipeRight(int) {
  if (!SoftWipeReady()) return;
  if (FullColour()) {
    SoftWipeSteps<Pixels32>(false);
  } else {
    SoftWipeSteps<Pixels16>(false);
  }
  SoftWipeDone();
}

// The width is a multiple of 32, so the strips cover the screen from right to left without a
// remainder, and presenting the new strip alone is enough.
void TransitionEffect::StripWipe(int) {
  const int saved = interval_;
  interval_ = 10;
  StartClock();
  for (int x = kW - 32; x >= 0; x -= 32) {
    const Rect strip{x, 0, x + 32, kH};
    ScreenCanvas()->Blt(x, 0, picture_, &strip);
    PresentRect(strip);
    WaitFrame();
  }
  interval_ = saved;
}

void TransitionEffect::SoftStrips(int variant) {
  const SoftStripSet& set = kSoftStrips[variant];
  struct Strip {
    int position, counter, first, last;
  };
  // Room for the largest set: 41 regular strips and the lead strip. A longer table entry needs a
  // larger array.
  Strip strips[42];
  int n = 0;
  for (int k = 0; k < set.strips; ++k)
    strips[n++] = {set.start + set.spacing * k, 1, set.first_step * k, set.span + set.first_step * k};
  // Rows above the first regular strip come in at once.
  if (set.lead_strip) strips[n++] = {-1, 15, -15, 0};

  const int saved = interval_;
  interval_ = 10;
  StartClock();
  for (int f = 0; f < set.steps; ++f) {
    for (int k = 0; k < n; ++k) {
      Strip& s = strips[k];
      // In variant 0 strip k moves during steps 2k + 1 to 2k + 30, so it runs over the first 15
      // rows of the strip below.
      if (f <= s.first || f > s.last + set.reach) continue;
      s.position += set.vertical ? -1 : 1;
      s.counter += 1;
      // Tested after the move, so a strip outside the screen still advances in position and
      // counter.
      if (s.position < 0) continue;
      // The counter is 2 at a regular strip's first line, so variant 0 starts at level 32 and
      // reaches 255 at the fifteenth. The lead strip starts with counter 15 and is at 255 from its
      // first line.
      const int level = std::min(255, set.level_step * s.counter);
      const Rect line = set.vertical ? Rect{s.position, 0, s.position + 1, kH}
                                     : Rect{0, s.position, kW, s.position + 1};
      ScreenCanvas()->BltAlphaLevel(line.left, line.top, picture_, &line, level);
      if (set.per_line_present) PresentRect(line);
    }
    if (!set.per_line_present) Present();
    WaitFrame();
  }
  interval_ = saved;
  if (set.final_copy) FinalCopy();
}

void TransitionEffect::Push(int variant) {
  const PushSteps& push = kPushes[variant];
  const int saved = interval_;
  interval_ = 20;
  Canvas* old = MakeTemporary();
  Snapshot(old);
  StartClock();
  const int w = picture_->Width();
  const int h = picture_->Height();
  // i is the seam's row or column on the screen. The old and new parts meet there in all four
  // directions, and at k = 0 the new part is empty.
  for (int k = 0, i = push.first; k < push.count; ++k, i += push.step) {
    Rect from, to;
    int ox = 0, oy = 0, nx = 0, ny = 0;
    switch (push.way) {
      case PushWay::kDown:
        from = {0, 0, kW, kH - i};
        to = {0, kH - i, kW, kH};
        oy = i;
        break;
      case PushWay::kUp:
        from = {0, kH - i, kW, kH};
        to = {0, 0, kW, kH - i};
        ny = i;
        break;
      case PushWay::kRight:
        from = {0, 0, kW - i, kH};
        // Measured from the picture's own right edge, so its last i columns enter first.
        to = {w - i, 0, w, h};
        ox = i;
        break;
      case PushWay::kLeft:
        from = {kW - i, 0, kW, kH};
        to = {0, 0, kW - i, kH};
        nx = i;
        break;
    }
    ScreenCanvas()->Blt(ox, oy, old, &from);
    ScreenCanvas()->Blt(nx, ny, picture_, &to);
    Present();
    WaitFrame();
  }
  interval_ = saved;
  // The last step leaves 8 rows or 4 columns of the old picture, which this replaces.
  FinalCopy();
  DestroyTemporary(old);
}

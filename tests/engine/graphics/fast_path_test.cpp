// Every raster operation against a plain per-pixel evaluation of its formula
// over random pixels, random placements and odd sizes, in both formats. The
// RGB555 side is evaluated by arithmetic, which also checks the tables. The
// vector kernels also meet every channel combination (RGB555) or every pair
// of channels (32-bit) in rows whose length is no multiple of a vector, so
// the whole-vector part and the tail both run. The same tests run on a build
// with only the baseline kernels, and on one without the AVX-512 kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/graphics/clip.h"
#include "engine/graphics/raster.h"
#include "engine/graphics/raster_kernels.h"
#include "graphics_fixture.h"

namespace {

// ---- Per-channel formulas --------------------------------------------------

namespace r555 {
// Saturates at full brightness instead of wrapping: 20 + 15 gives 31, not 35, which would not fit
// five bits.
int Add(int a, int b) { return std::min(a + b, 31); }
int Sub(int a, int b) { return std::max(a - b, 0); }
// The divisor is the channel maximum, so 31 leaves the other factor unchanged (20 * 31 / 31 = 20).
// The 32-bit formulas further down divide by 256 and lose that property, so the two cannot share
// code.
int Mul(int a, int b) { return a * b / 31; }
// Moves a towards 31 by the share b / 31 of what is missing: b = 0 keeps a, and b = 31 always
// gives 31.
int Screen(int a, int b) { return a + (31 - a) * b / 31; }
// The weights add up to 31 and there is one division after the sum, so c = 0 returns a and c = 31
// returns b exactly. For a = 10, b = 20, c = 15: (160 + 300) / 31 = 14.
int Alpha(int a, int b, int c) { return (a * (31 - c) + b * c) / 31; }
// Three divisions, each truncating by itself, and their order is part of the expected result. For
// a = b = 30 and c = 15: 900 / 31 = 29, then 29 * 16 / 31 = 14, plus 450 / 31 = 14, makes 28. A
// single division of the joined sum, 914 / 31, would give 29.
int Cross(int a, int b, int c) { return (a * b / 31) * (31 - c) / 31 + b * c / 31; }
}  // namespace r555

namespace r32 {
// Brightens x by the strength y. The + 1 and the 256 keep the divisor at 1 or more, even for y =
// 255, where the result is 255 for every x. With y = 0 the channel comes back unchanged: x = 100
// gives 101 / 256 * 255 = 100.6, cut to 100.
int Dodge(int x, int y) {
  const double q = double(x + 1) / double(256 - y) * 255.0;
  // The limit is tested on the double before truncation. For x = 100 and y = 128 the quotient is
  // 201.2 and gives 201; for y = 200 it is about 460 and gives 255.
  return q >= 255.0 ? 255 : int(q);
}
}  // namespace r32

// Unpacks a pixel into plain ints, so that the formulas can exceed the channel range in between
// and clamp or divide afterwards.
template <class Fmt>
struct Channels {
  int r, g, b;
  explicit Channels(typename Fmt::Pixel p) : r(Fmt::R(p)), g(Fmt::G(p)), b(Fmt::B(p)) {}
};

// Applies fn to each channel pair (or triple) and packs the result.
template <class Fmt, class Fn>
typename Fmt::Pixel Map(typename Fmt::Pixel d, Fn&& fn) {
  // All three channels are read before fn runs. The second argument tells fn which channel it is
  // working on (2 red, 1 green, 0 blue), so it can fetch the matching one from a source, mask or
  // colour through Chan or ColourChan.
  const Channels<Fmt> c(d);
  return Fmt::Pack(fn(c.r, 2), fn(c.g, 1), fn(c.b, 0));
}

// Uses the same channel numbers as Map: 2 for red, 1 for green, and anything else falls through to
// blue.
template <class Fmt>
int Chan(typename Fmt::Pixel p, int which) {
  return which == 2 ? Fmt::R(p) : which == 1 ? Fmt::G(p) : Fmt::B(p);
}

// Channel of a COLORREF for the format (its top five bits in RGB555).
template <class Fmt>
int ColourChan(uint32_t c, int which) {
  // A COLORREF holds red in its lowest byte and blue in its third, so red is taken without a
  // shift. Reading it in the opposite order would go unnoticed with magenta, whose red and blue
  // are equal, but not with kColour.
  const int v = which == 2 ? int(c & 0xFF) : which == 1 ? int((c >> 8) & 0xFF) : int(c >> 16 & 0xFF);
  // In RGB555 the three low bits are dropped, not rounded: 0x40, 0x80 and 0xC0 become 8, 16 and
  // 24, and 0xFF becomes 31.
  return Fmt::kMax == 31 ? v >> 3 : v;
}

// Converts a COLORREF to the pixel value a canvas of this format would hold, for fills and for
// comparing with a colour key. Magenta becomes (31, 0, 31) in RGB555 and (255, 0, 255) in 32-bit.
template <class Fmt>
typename Fmt::Pixel FromColour(uint32_t c) {
  return Fmt::Pack(ColourChan<Fmt>(c, 2), ColourChan<Fmt>(c, 1), ColourChan<Fmt>(c, 0));
}

// ---- Harness ----------------------------------------------------------------

template <class Fmt>
class FastPathTest : public CanvasTest<Fmt> {
 public:
  using P = typename Fmt::Pixel;
  using BlitRef = std::function<P(P d, P s, P m)>;
  using AreaRef = std::function<P(P d)>;
  using BlitCall = std::function<EngineStatus(Canvas* dst, Canvas* src, Canvas* mask, int dx,
                                              int dy, const Rect* rect, int mx, int my)>;
  using AreaCall = std::function<EngineStatus(Canvas* dst, const Rect* rect)>;

  // Random pixels, stray top bits included; a share of them equal to key.
  P Noise(P key) {
    // One draw decides the kind of pixel: about a quarter are the key, and about one in eleven of
    // the rest are zero. Uniform random values would seldom hit either, and the keyed and
    // zero-mask branches would hardly run.
    const uint32_t v = rng_();
    if (v % 4 == 0) return key;
    if (v % 11 == 0) return 0;
    // A second draw supplies the value. Bits above the channels stay random, so a pixel with the
    // key's channels but other top bits is not equal to the key for the references, which compare
    // whole pixels.
    return P(Fmt::kMax == 31 ? rng_() & 0xFFFF : rng_());
  }
  Canvas* Noisy(int w, int h, int kind, P key) {
    Canvas* c = this->Make(w, h, kind);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) this->Set(c, x, y, Noise(key));
    }
    return c;
  }
  // Both ends are included: Pick(1, 53) can return 1 and 53. hi must be at least lo, because hi =
  // lo - 1 would make the divisor zero.
  int Pick(int lo, int hi) { return lo + int(rng_() % uint32_t(hi - lo + 1)); }

  // Runs one blit over 40 random placements and compares the complete destination with ref applied
  // pixel by pixel. Status and area come from ClipBlit, so the call must report the same status
  // and change nothing outside that area. The key parameter only seeds the noise; the key used by
  // the operation is set inside call.
  void CheckBlit(const char* name, bool with_mask, const BlitCall& call, const BlitRef& ref,
                 P key = 0) {
    SCOPED_TRACE(name);
    for (int trial = 0; trial < 40; ++trial) {
      // Destination and mask alternate between the two surface kinds, while the source stays a
      // memory surface.
      const int kind = trial % 2 ? kSurfaceDibSection : kSurfaceMemory;
      const int dw = Pick(1, 53), dh = Pick(1, 29);
      Canvas* dst = Noisy(dw, dh, kind, key);
      Canvas* src = Noisy(Pick(1, 61), Pick(1, 33), kSurfaceMemory, key);
      Canvas* mask = Noisy(Pick(1, 61), Pick(1, 33), kind, 0);
      const std::vector<P> before = this->Pixels(dst);
      // Positions run from 12 pixels before the canvas to 2 past its end, so blits are cut on each
      // side and some miss the canvas altogether.
      const int dx = Pick(-12, dw + 2), dy = Pick(-12, dh + 2);
      const int mx = Pick(-8, 10), my = Pick(-8, 10);
      // The source rectangle may start outside the source and may be empty, as widths and heights
      // start at 0, but it is never reversed. CheckArea covers reversed ones.
      Rect rect{Pick(-6, src->Width()), Pick(-6, src->Height()), 0, 0};
      rect.right = rect.left + Pick(0, 70);
      rect.bottom = rect.top + Pick(0, 40);
      const Rect* rp = trial % 5 == 0 ? nullptr : &rect;

      // The mask takes part in clipping through its offset and size. It is handed over only for
      // masked operations, since otherwise the mask's size would cut the area of a blit that never
      // reads it.
      MaskPlace place{mx, my, mask->Width(), mask->Height()};
      BlitArea a;
      const EngineStatus clip = ClipBlit(dw, dh, dx, dy, rp, src->Width(), src->Height(),
                                         with_mask ? &place : nullptr, &a);
      // When clipping fails or leaves nothing, expected stays equal to the picture before the
      // call, so the operation must not have touched a pixel.
      std::vector<P> expected = before;
      if (clip == kOk && !a.empty) {
        for (int j = 0; j < a.height; ++j) {
          for (int i = 0; i < a.width; ++i) {
            // d refers into expected, so the result replaces the old value in place. That is sound
            // because source and mask are separate canvases and each destination pixel is visited
            // once.
            P& d = expected[size_t(a.dy + j) * dw + size_t(a.dx + i)];
            // The mask is read from its own clipped start, mask_x and mask_y, which moves along
            // when the left or top of the blit is cut off. Without a mask the reference gets 0.
            const P m = with_mask ? this->Get(mask, a.mask_x + i, a.mask_y + j) : P(0);
            d = ref(d, this->Get(src, a.left + i, a.top + j), m);
          }
        }
      }
      ASSERT_EQ(call(dst, src, with_mask ? mask : nullptr, dx, dy, rp, mx, my), clip);
      ASSERT_EQ(this->Pixels(dst), expected) << "trial " << trial;
      // The canvases of a trial are released before the next one. The vectors are copies, but the
      // Canvas pointers must not be used after this.
      this->device_->DestroyAllSurfaces();
    }
  }

  // The counterpart of CheckBlit for operations on a single canvas. The expected status is always
  // kOk, so an operation that reports empty or reversed rectangles differently has to translate
  // that in its call, as the ColourDodge check does.
  void CheckArea(const char* name, const AreaCall& call, const AreaRef& ref) {
    SCOPED_TRACE(name);
    for (int trial = 0; trial < 30; ++trial) {
      const int kind = trial % 2 ? kSurfaceDibSection : kSurfaceMemory;
      const int w = Pick(1, 71), h = Pick(1, 23);
      Canvas* dst = Noisy(w, h, kind, 0);
      std::vector<P> expected = this->Pixels(dst);
      Rect rect{Pick(-5, w), Pick(-5, h), 0, 0};
      // Sizes from -2 upwards give empty and reversed rectangles as well. For those the loops
      // below do not run, and the canvas must come out unchanged.
      rect.right = rect.left + Pick(-2, 80);
      rect.bottom = rect.top + Pick(-2, 30);
      const Rect* rp = trial % 4 == 0 ? nullptr : &rect;
      const Rect r = ClipToSurface(rp, w, h);
      for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
          P& p = expected[size_t(y) * w + size_t(x)];
          p = ref(p);
        }
      }
      ASSERT_EQ(call(dst, rp), kOk);
      ASSERT_EQ(this->Pixels(dst), expected) << "trial " << trial;
      this->device_->DestroyAllSurfaces();
    }
  }

  // The seed is fixed and gtest builds a new fixture for each test, so a failing trial number can
  // be reproduced. Checks within a test share the generator: adding or moving one changes the data
  // of those after it.
  std::mt19937 rng_{20240601};
};

using Fast16 = FastPathTest<Format16>;
using Fast32 = FastPathTest<Format32>;
using F16 = Format16;
using F32 = Format32;
using P16 = uint16_t;
using P32 = uint32_t;

// 32-bit sepia in doubles, as the filter defines it.
P32 Sepia32Of(P32 p) {
  // The weights are float constants widened to double, which differ slightly from 0.11, 0.3 and
  // 0.59 written as doubles. Keep them so, as a tiny difference can move a product across a whole
  // number and change the truncated channel.
  const double s =
      double(0.11f) * F32::B(p) + double(0.3f) * F32::R(p) + double(0.59f) * F32::G(p);
  // Scales the weighted sum from 0..255 to about 0..1, and the tone factors then give the channel
  // values: white ends as (240, 200, 145).
  const double x = s * double(0.003921569f);
  return F32::Pack(int(240 * x), int(200 * x), int(145 * x));
}

// RGB555 sepia in doubles, as the filter defines it.
P16 SepiaOf(P16 p) {
  const double s =
      double(0.3f) * F16::R(p) + double(0.59f) * F16::G(p) + double(0.11f) * F16::B(p);
  // The factor is 1 / 64, not 1 / 31. White has s = 31 and x = 0.484, so the tones are 60x = 29,
  // 50x = 24 and 36x = 17, which keeps them within five bits.
  const double x = s * 0.015625;
  return F16::Pack(int(60 * x), int(50 * x), int(36 * x));
}

// Wrappers turning a canvas operation into a harness call.
#define BLIT(expr)                                                                           \
  [&](Canvas* d, Canvas* s, Canvas* m, int dx, int dy, const Rect* r, int mx, int my) {     \
    (void)m;                                                                                  \
    (void)mx;                                                                                 \
    (void)my;                                                                                 \
    return d->expr;                                                                           \
  }
// The expression is pasted behind d-> and names r itself, as in AREA(FillRect(kColour, r)), so the
// parameter names here are part of the macro's interface. BLIT works the same way with s, m, dx,
// dy, mx and my.
#define AREA(expr) [&](Canvas* d, const Rect* r) { return d->expr; }

constexpr uint32_t kColour = 0x00C08040;   // r 0x40, g 0x80, b 0xC0
// Red 0xF7, green 0xB0 and blue 0x19, which are 30, 22 and 3 in RGB555. Since they differ, swapped
// channels show up in the blends.
constexpr uint32_t kLevels = 0x0019B0F7;   // distinct level per channel
constexpr uint32_t kMagenta = 0xFF00FF;

// ---- Copies, shared by both formats ----------------------------------------

template <class Fmt, class Test>
void CheckCopies(Test& t) {
  using P = typename Fmt::Pixel;
  // The key goes into the reference as a pixel and into the call as a COLORREF. It is also passed
  // to CheckBlit, which then plants it in about a quarter of the pixels.
  const P key = FromColour<Fmt>(kMagenta);
  t.CheckBlit("Blt", false, BLIT(Blt(dx, dy, s, r)), [](P, P s, P) { return s; });
  t.CheckBlit("BltKeyed", false, BLIT(BltKeyed(dx, dy, s, r, kMagenta)),
              [key](P d, P s, P) { return s == key ? d : s; }, key);
  // The last argument is the value the mask's blue channel must equal for the source pixel to be
  // copied; the mask's red and green play no part.
  t.CheckBlit("BltRule", true, BLIT(BltRule(dx, dy, s, r, m, mx, my, 3)),
              [](P d, P s, P m) { return Fmt::B(m) == 3 ? s : d; });
  t.CheckArea("FillRect", AREA(FillRect(kColour, r)),
              [](P) { return FromColour<Fmt>(kColour); });
  t.CheckArea("GreyAverage", AREA(GreyAverage(r)), [](P p) {
    // The channels are summed before the division: 1, 1 and 1 average to 1, whereas dividing each
    // first would give 0.
    const int v = (Fmt::R(p) + Fmt::G(p) + Fmt::B(p)) / 3;
    return Fmt::Pack(v, v, v);
  });
}

TEST_F(Fast16, Copies) { CheckCopies<F16>(*this); }
TEST_F(Fast32, Copies) { CheckCopies<F32>(*this); }

// ---- RGB555 -----------------------------------------------------------------

TEST_F(Fast16, ColourOperations) {
  // Turns a two-channel formula into a whole-pixel reference with kColour as second operand. fn is
  // captured by value because the returned lambda outlives this call.
  auto colour = [](int (*fn)(int, int)) {
    return [fn](P16 p) {
      return Map<F16>(p, [fn](int d, int c) { return fn(d, ColourChan<F16>(kColour, c)); });
    };
  };
  CheckArea("AddColour", AREA(AddColour(kColour, r)), colour(r555::Add));
  CheckArea("SubtractColour", AREA(SubtractColour(kColour, r)), colour(r555::Sub));
  CheckArea("ScreenColour", AREA(ScreenColour(kColour, r)), colour(r555::Screen));
  CheckArea("MultiplyColour", AREA(MultiplyColour(kColour, r)), colour(r555::Mul));
  CheckArea("GreyWeighted", AREA(GreyWeighted(r)), [](P16 p) {
    // Each weight truncates separately, so white does not stay white: 12 + 15 + 3 = 30.
    const int v = 12 * F16::R(p) / 31 + (F16::G(p) >> 1) + (F16::B(p) >> 3);
    return F16::Pack(v, v, v);
  });
  CheckArea("Sepia", AREA(Sepia(r)), SepiaOf);
}

TEST_F(Fast16, Blends) {
  auto pair = [](int (*fn)(int, int)) {
    return [fn](P16 d, P16 s, P16) {
      return Map<F16>(d, [&](int dc, int c) { return fn(dc, Chan<F16>(s, c)); });
    };
  };
  CheckBlit("BltAdd", false, BLIT(BltAdd(dx, dy, s, r)), pair(r555::Add));
  CheckBlit("BltSubtract", false, BLIT(BltSubtract(dx, dy, s, r)), pair(r555::Sub));
  CheckBlit("BltMultiply", false, BLIT(BltMultiply(dx, dy, s, r)), pair(r555::Mul));
  // Builds a reference for constant levels, one per channel, given as a COLORREF. A single level
  // is spread over the three channels by multiplying with 0x010101.
  auto alpha = [](uint32_t levels) {
    return [levels](P16 d, P16 s, P16) {
      return Map<F16>(d, [&](int dc, int c) {
        return r555::Alpha(dc, Chan<F16>(s, c), ColourChan<F16>(levels, c));
      });
    };
  };
  CheckBlit("BltAlpha", false, BLIT(BltAlpha(dx, dy, s, r, kLevels)), alpha(kLevels));
  // Level 77 is reduced to 77 >> 3 = 9 in RGB555, so the blend uses weights 22 and 9.
  CheckBlit("BltAlphaLevel", false, BLIT(BltAlphaLevel(dx, dy, s, r, 77)), alpha(77 * 0x010101));
  // Half is level 0x7F, which becomes 15 of 31, so the destination weighs slightly more: 31 over 0
  // gives 16, the reverse 15.
  CheckBlit("BltHalf", false, BLIT(BltHalf(dx, dy, s, r)), alpha(0x7F7F7F));
  const P16 key = FromColour<F16>(kMagenta);
  CheckBlit(
      "BltKeyedBlend", false, BLIT(BltKeyedBlend(dx, dy, s, r, kMagenta, kLevels)),
      [&](P16 d, P16 s, P16 m) { return s == key ? d : alpha(kLevels)(d, s, m); }, key);
  auto masked = [](int (*fn)(int, int, int)) {
    return [fn](P16 d, P16 s, P16 m) {
      return Map<F16>(d, [&](int dc, int c) { return fn(dc, Chan<F16>(s, c), Chan<F16>(m, c)); });
    };
  };
  // Here the mask supplies the level for each channel separately, so a coloured mask blends red,
  // green and blue by different amounts.
  CheckBlit("BltMasked", true, BLIT(BltMasked(dx, dy, s, r, m, mx, my)), masked(r555::Alpha));
  // In RGB555 this operation is expected to give the same result as BltMasked; only the 32-bit
  // format has a real dodge here.
  CheckBlit("BltDodgeMasked", true, BLIT(BltDodgeMasked(dx, dy, s, r, m, mx, my)),
            masked(r555::Alpha));
  CheckBlit("BltMaskedCrossfade", true, BLIT(BltMaskedCrossfade(dx, dy, s, r, m, mx, my)),
            masked(r555::Cross));
}

// ---- 32-bit -----------------------------------------------------------------

TEST_F(Fast32, ColourOperations) {
  auto colour = [](auto fn) {
    return [fn](P32 p) {
      return Map<F32>(p, [&](int d, int c) { return fn(d, ColourChan<F32>(kColour, c)); });
    };
  };
  CheckArea("AddColour", AREA(AddColour(kColour, r)),
            colour([](int d, int k) { return std::min(d + k, 255); }));
  CheckArea("SubtractColour", AREA(SubtractColour(kColour, r)),
            colour([](int d, int k) { return std::max(d - k, 0); }));
  // Divides by 256, so full strength stops just short of white: d = 0 with k = 255 gives 65025 /
  // 256 = 254.
  CheckArea("ScreenColour", AREA(ScreenColour(kColour, r)),
            colour([](int d, int k) { return d + (255 - d) * k / 256; }));
  CheckArea("MultiplyColour", AREA(MultiplyColour(kColour, r)),
            colour([](int d, int k) { return d * k / 256; }));
  // Placed at the rectangle's own corner it covers what the one-surface rule does.
  CheckArea(
      "ColourDodge",
      [](Canvas* d, const Rect* r) {
        // This operation takes a position as well as a rectangle. Passing the rectangle's own
        // corner makes source and target coincide, with (0, 0) standing in when there is no
        // rectangle.
        const EngineStatus st = d->ColourDodge(r ? r->left : 0, r ? r->top : 0, kColour, r);
        // A rectangle reversed in both directions may be refused with kErrClipNegative, which is
        // translated to kOk for CheckArea. Reversed in one direction only, or merely empty, it
        // must return kOk itself.
        const bool reversed = r && r->right < r->left && r->bottom < r->top;
        return reversed && st == kErrClipNegative ? kOk : st;
      },
      colour(r32::Dodge));
  CheckArea("GreyWeighted", AREA(GreyWeighted(r)), [](P32 p) {
    // White becomes 95 + 127 + 31 = 253, again because each term truncates alone.
    const int v = 3 * F32::R(p) / 8 + (F32::G(p) >> 1) + (F32::B(p) >> 3);
    return F32::Pack(v, v, v);
  });
  CheckArea("Sepia", AREA(Sepia(r)), [](P32 p) {
    const double s = double(0.11f) * F32::B(p) + double(0.3f) * F32::R(p) +
                     double(0.59f) * F32::G(p);
    const double x = s * double(0.003921569f);
    return F32::Pack(int(240 * x), int(200 * x), int(145 * x));
  });
}

TEST_F(Fast32, Blends) {
  auto pair = [](auto fn) {
    return [fn](P32 d, P32 s, P32) {
      return Map<F32>(d, [&](int dc, int c) { return fn(dc, Chan<F32>(s, c)); });
    };
  };
  CheckBlit("BltAdd", false, BLIT(BltAdd(dx, dy, s, r)),
            pair([](int d, int s) { return std::min(d + s, 255); }));
  CheckBlit("BltSubtract", false, BLIT(BltSubtract(dx, dy, s, r)),
            pair([](int d, int s) { return std::max(d - s, 0); }));
  CheckBlit("BltMultiply", false, BLIT(BltMultiply(dx, dy, s, r)),
            pair([](int d, int s) { return d * s / 256; }));
  CheckBlit("BltLayerBlend", false, BLIT(BltLayerBlend(dx, dy, s, r)), pair(r32::Dodge));
  const P32 key = FromColour<F32>(kMagenta);
  // A key pixel must leave the destination alone. Dodging by magenta would drive red and blue to
  // 255 whatever they were, so a missed key is plain to see.
  CheckBlit(
      "BltColourDodge", false, BLIT(BltColourDodge(dx, dy, s, r, kMagenta)),
      [&](P32 d, P32 s, P32 m) { return s == key ? d : pair(r32::Dodge)(d, s, m); }, key);
  auto alpha = [](uint32_t levels) {
    return [levels](P32 d, P32 s, P32) {
      return Map<F32>(d, [&](int dc, int c) {
        const int k = ColourChan<F32>(levels, c);
        // The weights add up to 255 but the divisor is 256, so equal inputs lose a little: 255
        // with 255 gives 254, and level 0 turns a destination of 100 into 99.
        return (Chan<F32>(s, c) * k + dc * (255 - k)) / 256;
      });
    };
  };
  CheckBlit("BltAlpha", false, BLIT(BltAlpha(dx, dy, s, r, kLevels)), alpha(kLevels));
  CheckBlit("BltAlphaLevel", false, BLIT(BltAlphaLevel(dx, dy, s, r, 200)),
            alpha(200 * 0x010101));
  CheckBlit("BltHalf", false, BLIT(BltHalf(dx, dy, s, r)), alpha(0x7F7F7F));
  CheckBlit(
      "BltKeyedBlend", false, BLIT(BltKeyedBlend(dx, dy, s, r, kMagenta, kLevels)),
      [&](P32 d, P32 s, P32 m) { return s == key ? d : alpha(kLevels)(d, s, m); }, key);

  // Shared by the masked blends; level maps the mask channel to its weight, either unchanged or
  // scaled by an opacity.
  auto lerp = [](P32 d, P32 s, P32 m, auto&& level) {
    return Map<F32>(d, [&](int dc, int c) {
      const int mc = level(Chan<F32>(m, c));
      return (dc * (255 - mc) + Chan<F32>(s, c) * mc) / 256;
    });
  };
  CheckBlit("BltMasked", true, BLIT(BltMasked(dx, dy, s, r, m, mx, my)), [&](P32 d, P32 s, P32 m) {
    // The test is on the whole mask pixel. A zero pixel keeps d exactly, but a single zero channel
    // in a non-zero pixel still goes through the formula and turns 100 into 100 * 255 / 256 = 99.
    return m == 0 ? d : lerp(d, s, m, [](int v) { return v; });
  });
  // Values outside 0..1 are clamped, so 1.5 must act like 1. There is no exception for a zero mask
  // here: at opacity 0 each channel still becomes d * 255 / 256.
  for (float opacity : {0.5f, 0.3f, 0.999f, 1.0f, 0.0f, 1.5f}) {
    const double o = std::clamp(double(opacity), 0.0, 1.0);
    CheckBlit("BltMaskedOpacity", true, BLIT(BltMaskedOpacity(dx, dy, s, r, m, mx, my, opacity)),
              [&](P32 d, P32 s, P32 m) {
                // The scaled mask is truncated to an integer before it is used as a weight: 255 at
                // opacity 0.5 gives 127, not 127.5.
                return lerp(d, s, m, [o](int v) { return int(v * o); });
              });
  }
  CheckBlit("BltMaskedMultiply", true, BLIT(BltMaskedMultiply(dx, dy, s, r, m, mx, my)),
            [](P32 d, P32 s, P32 m) {
              return Map<F32>(d, [&](int dc, int c) {
                const int mc = Chan<F32>(m, c), sc = Chan<F32>(s, c);
                // First blends as BltMasked does, then multiplies by the source. With d = 100, s =
                // 200 and a zero mask: 25500 / 256 = 99, then 200 * 99 / 256 = 77.
                return sc * ((dc * (255 - mc) + sc * mc) / 256) / 256;
              });
            });
  CheckBlit("BltMaskedCrossfade", true, BLIT(BltMaskedCrossfade(dx, dy, s, r, m, mx, my)),
            [](P32 d, P32 s, P32 m) {
              return Map<F32>(d, [&](int dc, int c) {
                const int mc = Chan<F32>(m, c), sc = Chan<F32>(s, c);
                // Divides by 255, unlike the blends around it, so a full mask returns the source
                // exactly and a zero mask returns d * s / 255. For d = 200, s = 100, m = 128: 78,
                // then 78 * 127 / 255 = 38, plus 50, makes 88.
                return (dc * sc / 255) * (255 - mc) / 255 + sc * mc / 255;
              });
            });
  CheckBlit("BltDodgeMasked", true, BLIT(BltDodgeMasked(dx, dy, s, r, m, mx, my)),
            [](P32 d, P32 s, P32 m) {
              // Strength 0 leaves a channel unchanged in Dodge, so both branches agree on the
              // channels. Returning d itself also keeps its bits above them, which Pack is never
              // given.
              if (m == 0) return d;
              return Map<F32>(d, [&](int dc, int c) {
                return r32::Dodge(dc, Chan<F32>(s, c) * Chan<F32>(m, c) / 256);
              });
            });
  CheckBlit("BltOverlay", true, BLIT(BltOverlay(dx, dy, s, r, m, mx, my)),
            [](P32 d, P32 s, P32 m) {
              if (m == 0) return d;
              const double k = double(0.003921569f);
              // Only the red channels are read, and the result is a grey pixel. Destinations from
              // 128 up take the screen half, darker ones the multiply half. With m = 255 and s =
              // 128, t is 127 / 255; d = 200 then gives 255 - 55 = 200.
              const double t = (F32::R(m) * F32::R(s) / 256) * k, o = F32::R(d) * k;
              const int v = F32::R(d) >= 128 ? 255 - int((1.0 - t) * (1.0 - o) * 2.0 * 255.0)
                                             : int(t * o * 2.0 * 255.0);
              return P32(v) * 0x010101u;
            });
}

// A canvas of w x h pixels; pixel k (row by row) gets its channels from fn(k).
template <class Test>
Canvas* Pattern(Test& t, int w, int h, const std::function<typename Test::P(int)>& fn,
                int kind = kSurfaceMemory) {
  // Fills a canvas in row order, so k = y * w + x. Callers whose fn draws random numbers rely on
  // that order for repeatable pictures.
  Canvas* c = t.Make(w, h, kind);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) t.Set(c, x, y, fn(y * w + x));
  }
  return c;
}

// ---- Filters with neighbourhoods ----------------------------------------------

// The plain box blur: every sample of the window, one by one.
template <class Fmt>
std::vector<typename Fmt::Pixel> PlainBlur(const std::vector<typename Fmt::Pixel>& src, int sw,
                                           std::vector<typename Fmt::Pixel> dst, int dw, int dh,
                                           int radius, const Rect* rect, int step) {
  using P = typename Fmt::Pixel;
  const int sh = int(src.size()) / sw;
  // The rectangle is cut to the destination first and then to the source, whose height follows
  // from its size. Pixels of dst beyond the source keep their values, and the sampling below
  // cannot read outside it.
  Rect r = ClipToSurface(rect, dw, dh);
  r.right = std::min(r.right, sw);
  r.bottom = std::min(r.bottom, sh);
  // Rounds the radius down to a multiple of step so that the centre pixel is itself a sample:
  // radius 5 with step 3 reaches 3 pixels. A step wider than the radius leaves a reach of 0, and
  // the pixel is copied.
  const int rad = step * (radius / step);
  const std::vector<P> in = src;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      // The window ends at the rectangle, not at the picture. A cut window starts at the first
      // sample that is still a multiple of step from the centre: for y = top + 4, step 3 and reach
      // 6, that is top + 1, not top.
      const int ys = y - rad < r.top ? y - step * ((y - r.top) / step) : y - rad;
      const int xs = x - rad < r.left ? x - step * ((x - r.left) / step) : x - rad;
      const int ye = std::min(r.bottom, y + rad + 1), xe = std::min(r.right, x + rad + 1);
      int64_t sr = 0, sg = 0, sb = 0, n = 0;
      for (int yy = ys; yy < ye; yy += step) {
        for (int xx = xs; xx < xe; xx += step) {
          const P p = in[size_t(yy) * sw + xx];
          sr += Fmt::R(p);
          sg += Fmt::G(p);
          sb += Fmt::B(p);
          // Counts the samples really taken, so the average near an edge is not darkened by
          // missing pixels. The centre is always among them, so n is never 0.
          ++n;
        }
      }
      dst[size_t(y) * dw + x] = Fmt::Pack(int(sr / n), int(sg / n), int(sb / n));
    }
  }
  return dst;
}

// Rotation, nearest pixel, evaluated per pixel into a destination of its own size.
template <class Fmt>
std::vector<typename Fmt::Pixel> PlainRotate(const std::vector<typename Fmt::Pixel>& in, int w,
                                             std::vector<typename Fmt::Pixel> out, int ow, int oh,
                                             float angle) {
  const int h = int(in.size()) / w;
  const double c = std::cos(double(angle)), s = std::sin(double(angle));
  // Only the area common to picture and destination is visited; what a larger destination has
  // beyond it must stay as it was.
  for (int i = 0; i < std::min(h, oh); ++i) {
    for (int j = 0; j < std::min(w, ow); ++j) {
      // Goes backwards, from a destination pixel to the source position it shows, turning about (w
      // >> 1, h >> 1). Thus no destination pixel is left out or written twice.
      const double fx = (w >> 1) + (j - (w >> 1)) * c - (i - (h >> 1)) * s;
      const double fy = (h >> 1) + (j - (w >> 1)) * s + (i - (h >> 1)) * c;
      // The conversion to int cuts towards zero, so positions between -1 and 0 fall on column or
      // row 0. That is why the lower limit is -1 and not 0. Pixels mapped outside keep their old
      // value.
      if (fx > -1 && fx < w && fy > -1 && fy < h) {
        out[size_t(i) * ow + j] = in[size_t(int(fy)) * w + size_t(int(fx))];
      }
    }
  }
  return out;
}

template <class Fmt, class Test>
void CheckNeighbourhoods(Test& t) {
  using P = typename Fmt::Pixel;
  std::mt19937 rng(99);
  for (int trial = 0; trial < 25; ++trial) {
    SCOPED_TRACE(trial);
    const int w = 1 + int(rng() % 40), h = 1 + int(rng() % 30);
    Canvas* src = t.RandomCanvas(w, h, rng);
    Canvas* dst = t.RandomCanvas(w + int(rng() % 5), h, rng);
    const std::vector<P> before = t.Pixels(dst);
    const int radius = 1 + int(rng() % 7), step = 1 + int(rng() % 3);
    // The rectangle may start up to 2 pixels before the picture and end up to 2 past it. For tiny
    // pictures it can be empty or reversed, and Blur must still return kOk.
    Rect rect{int(rng() % 8) - 2, int(rng() % 8) - 2, w - int(rng() % 6) + 2, h - int(rng() % 6) + 2};
    const std::vector<P> expected = PlainBlur<Fmt>(t.Pixels(src), w, before, dst->Width(),
                                                   dst->Height(), radius, &rect, step);
    ASSERT_EQ(dst->Blur(radius, src, &rect, step), kOk);
    ASSERT_EQ(t.Pixels(dst), expected);

    // Rotation, nearest pixel, evaluated per pixel.
    const float angle = float(rng() % 628) / 100.0f;
    // The output starts as noise, so the comparison also proves that pixels mapped outside the
    // picture are left alone.
    Canvas* out = t.RandomCanvas(w, h, rng);
    const std::vector<P> rotated = PlainRotate<Fmt>(t.Pixels(src), w, t.Pixels(out), w, h, angle);
    // Unlike the blits, the canvas the method is called on is the source here, and the argument
    // receives the result.
    ASSERT_EQ(src->Rotate(out, angle, 0), kOk);
    ASSERT_EQ(t.Pixels(out), rotated);
    t.device_->DestroyAllSurfaces();
  }
}

TEST_F(Fast16, Neighbourhoods) { CheckNeighbourhoods<F16>(*this); }
TEST_F(Fast32, Neighbourhoods) { CheckNeighbourhoods<F32>(*this); }

// Wide rows (whole vectors inside the window and a tail), every radius up to
// past the widest one summed in 16 bits (22 in RGB555, 7 in 32-bit), full
// and zero pixels, a source smaller than the canvas, and the canvas as its
// own source.
template <class Fmt, class Test>
void CheckWideBlur(Test& t) {
  using P = typename Fmt::Pixel;
  std::mt19937 rng(41);
  // The 16-bit limit follows from the window: radius 22 has 45 * 45 samples, and 2025 * 31 = 62775
  // fits, while radius 23 gives 68479. In 32-bit, radius 7 gives 225 * 255 = 57375 and radius 8
  // gives 73695. Both loops run three radii past the limit.
  const int top_radius = Fmt::kMax == 31 ? 25 : 10;
  for (int radius = 1; radius <= top_radius; ++radius) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(testing::Message() << "radius " << radius << " kind " << kind);
      const int w = 37 + int(rng() % 90), h = 5 + int(rng() % 40);
      // Kind 0 is random, kind 1 is full white, which makes the sums as large as possible, and
      // kind 2 is black except for a random value in each third pixel.
      Canvas* src = Pattern(t, w, h, [&](int k) {
        if (kind == 1) return Fmt::Pack(Fmt::kMax, Fmt::kMax, Fmt::kMax);
        if (kind == 2 && k % 3) return P(0);
        return Fmt::Random(rng);
      });
      // Every fourth radius blurs a canvas onto itself. The expected result is computed from
      // copies before the call, so a kernel that reads rows it has already overwritten would fail.
      const bool self = radius % 4 == 0;
      Canvas* dst = self ? src : t.RandomCanvas(w + 5, h + 2, rng, kSurfaceDibSection);
      // The rectangle reaches 5 columns and 2 rows past the source, so it has to be cut to the
      // source even where the destination is large enough.
      const Rect rect{int(rng() % 4), int(rng() % 3), w + 5, h + 2};
      const std::vector<P> want = PlainBlur<Fmt>(t.Pixels(src), w, t.Pixels(dst), dst->Width(),
                                                 dst->Height(), radius, &rect, 1);
      ASSERT_EQ(dst->Blur(radius, src, &rect, 1), kOk);
      ASSERT_EQ(t.Pixels(dst), want);
      t.device_->DestroyAllSurfaces();
    }
  }
}

TEST_F(Fast16, WideBlur) { CheckWideBlur<F16>(*this); }
TEST_F(Fast32, WideBlur) { CheckWideBlur<F32>(*this); }

// Pictures thinner than the window, where the counts are smallest.
template <class Fmt, class Test>
void CheckThinBlur(Test& t) {
  std::mt19937 rng(47);
  // In a 40 x 1 picture with radius 1 the divisor is 2 at the ends and 3 between them, and in the
  // 1 x 1 picture it is 1 for each radius.
  const std::pair<int, int> sizes[] = {{40, 1}, {40, 2}, {1, 40}, {2, 40}, {3, 3}, {37, 2}, {1, 1}};
  for (const auto& [w, h] : sizes) {
    for (int radius : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << w << "x" << h << " radius " << radius);
      Canvas* src = Pattern(t, w, h, [&](int k) {
        return k % 2 ? Fmt::Pack(Fmt::kMax, Fmt::kMax, Fmt::kMax) : Fmt::Random(rng);
      });
      Canvas* dst = t.RandomCanvas(w, h, rng);
      const auto want = PlainBlur<Fmt>(t.Pixels(src), w, t.Pixels(dst), w, h, radius, nullptr, 1);
      ASSERT_EQ(dst->Blur(radius, src, nullptr, 1), kOk);
      ASSERT_EQ(t.Pixels(dst), want);
      t.device_->DestroyAllSurfaces();
    }
  }
}

TEST_F(Fast16, ThinBlur) { CheckThinBlur<F16>(*this); }
TEST_F(Fast32, ThinBlur) { CheckThinBlur<F32>(*this); }

// Rows just under, at or just over one and two vectors, with and without
// the window's width on top, where the last vector overlaps; every other
// source pixel has the bits above its channels set, which count for nothing.
template <class Fmt, class Test>
void CheckBlurRowEnds(Test& t) {
  using P = typename Fmt::Pixel;
  // The bits above the channels: bit 15 in RGB555, the top byte in 32-bit. A kernel that fails to
  // mask them off would carry them into its sums.
  const P unused = sizeof(P) == 2 ? P(0x8000) : P(0xFF000000u);
  std::mt19937 rng(53);
  for (int radius : {1, 2, 3}) {
    for (int w : {15, 16, 17, 18, 20, 21, 22, 31, 32, 33, 35, 47}) {
      // This height leaves exactly three rows whose window is not cut above or below, with radius
      // rows cut on either side of them.
      const int h = 2 * radius + 3;
      SCOPED_TRACE(testing::Message() << "width " << w << " radius " << radius);
      Canvas* src = Pattern(t, w, h, [&](int k) {
        return P(Fmt::Random(rng) | (k % 2 ? unused : P(0)));
      });
      Canvas* dst = t.RandomCanvas(w, h, rng);
      const auto want = PlainBlur<Fmt>(t.Pixels(src), w, t.Pixels(dst), w, h, radius, nullptr, 1);
      ASSERT_EQ(dst->Blur(radius, src, nullptr, 1), kOk);
      ASSERT_EQ(t.Pixels(dst), want);
      t.device_->DestroyAllSurfaces();
    }
  }
}

TEST_F(Fast16, BlurRowEnds) { CheckBlurRowEnds<F16>(*this); }
TEST_F(Fast32, BlurRowEnds) { CheckBlurRowEnds<F32>(*this); }

// Angles on and near the axes and diagonals, pictures of odd and even sizes,
// destinations larger and smaller than the picture, and the picture rotated
// onto itself.
template <class Fmt, class Test>
void CheckRotations(Test& t) {
  using P = typename Fmt::Pixel;
  std::mt19937 rng(43);
  const float pi = 3.14159265f;
  // Truncation makes near-axis angles delicate. The cosine of pi / 2 as a float is about -4e-8
  // instead of 0, so a position of 2 can come out as 1.9999999 and pick pixel 1. The reference and
  // the kernels must agree on such cases too.
  const float angles[] = {0.0f, pi / 2, pi, -pi / 2, pi / 4, 3 * pi / 4, 1e-7f, -1e-7f,
                          pi / 2 + 1e-6f, 0.3f, 2.5f, -1.2f, 7.0f, 100.0f};
  int trial = 0;
  for (float angle : angles) {
    for (int shape = 0; shape < 3; ++shape, ++trial) {
      SCOPED_TRACE(testing::Message() << "angle " << angle << " shape " << shape);
      const int w = 1 + int(rng() % 90), h = 1 + int(rng() % 60);
      Canvas* in = t.RandomCanvas(w, h, rng);
      // trial runs on across angles and shapes, so the rotation onto itself does not fall on the
      // same shape each time. In that case the canvas keeps the picture's size and the shape has
      // no effect.
      const bool self = trial % 5 == 0;
      const int ow = shape == 0 ? w : shape == 1 ? w + 9 : std::max(1, w - 7);
      const int oh = shape == 0 ? h : shape == 1 ? std::max(1, h - 3) : h + 4;
      Canvas* out = self ? in : t.RandomCanvas(ow, oh, rng, kSurfaceDibSection);
      // Must be computed before Rotate runs, because in and out can be the same canvas and the
      // picture would be gone afterwards.
      const std::vector<P> want =
          PlainRotate<Fmt>(t.Pixels(in), w, t.Pixels(out), out->Width(), out->Height(), angle);
      ASSERT_EQ(in->Rotate(out, angle, 0), kOk);
      ASSERT_EQ(t.Pixels(out), want);
      t.device_->DestroyAllSurfaces();
    }
  }
}

TEST_F(Fast16, Rotations) { CheckRotations<F16>(*this); }
TEST_F(Fast32, Rotations) { CheckRotations<F32>(*this); }

// Pictures of many tiles: each row's run inside the picture is cut at the
// tiles' edges, in destinations wider and narrower than the picture.
template <class Fmt, class Test>
void CheckWideRotations(Test& t) {
  using P = typename Fmt::Pixel;
  std::mt19937 rng(44);
  struct Case {
    // w and h are the picture's size, ow and oh the destination's; the angle is in radians.
    int w, h, ow, oh;
    float angle;
  } cases[] = {
      {333, 77, 333, 77, 0.3f}, {333, 77, 350, 80, 2.5f}, {301, 95, 200, 95, -1.2f},
      {260, 70, 260, 70, 1.5707964f}, {520, 40, 500, 41, 0.0f}, {129, 33, 129, 33, -0.05f},
      {1100, 24, 1100, 30, 0.2f},     {1100, 24, 1040, 24, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " angle " << c.angle);
    Canvas* in = t.RandomCanvas(c.w, c.h, rng);
    Canvas* out = t.RandomCanvas(c.ow, c.oh, rng, kSurfaceDibSection);
    const std::vector<P> want =
        PlainRotate<Fmt>(t.Pixels(in), c.w, t.Pixels(out), c.ow, c.oh, c.angle);
    ASSERT_EQ(in->Rotate(out, c.angle, 0), kOk);
    ASSERT_EQ(t.Pixels(out), want);
    t.device_->DestroyAllSurfaces();
  }
}

TEST_F(Fast16, WideRotations) { CheckWideRotations<F16>(*this); }
TEST_F(Fast32, WideRotations) { CheckWideRotations<F32>(*this); }

// ---- Mosaic -------------------------------------------------------------------

// The block mosaic evaluated block by block, sample by sample, straight from
// its definition (grid moved onto the rectangle, sample step, 32-bit step limit).
template <class Fmt>
std::vector<typename Fmt::Pixel> PlainMosaic(std::vector<typename Fmt::Pixel> pixels, int width,
                                             int height, int n, const Rect* rect, int t, int ox,
                                             int oy) {
  using P = typename Fmt::Pixel;
  // Steps below 1 count as 1; CheckMosaic passes -1 and 0 on purpose.
  if (t < 1) t = 1;
  // Only in 32-bit: where a block would take more than 15 steps per side, the step becomes an
  // eighth of the block. A block of 200 with step 3 (66 steps) is sampled at step 25. The
  // condition implies n >= 16, so the new step is at least 2.
  if (Fmt::kMax == 255 && n / t > 15) t = n / 8;
  const Rect r = ClipToSurface(rect, width, height);
  if (r.left >= r.right || r.top >= r.bottom) return pixels;
  // Finds the grid line at or before the rectangle's edge, on either side of the origin. Origin 0,
  // edge 7 and n = 5 give 5; origin 10 and edge 3 give 10 - 5 * 2 = 0, with the count rounded up,
  // since plain division would give 5, past the edge.
  auto align = [n](int64_t origin, int64_t edge) {
    if (edge < origin) return origin - n * ((origin - edge + n - 1) / n);
    return origin + n * ((edge - origin) / n);
  };
  const int64_t gx = align(ox, r.left), gy = align(oy, r.top);
  const std::vector<P> in = pixels;
  for (int64_t y0 = gy; y0 < r.bottom; y0 += n) {
    for (int64_t x0 = gx; x0 < r.right; x0 += n) {
      // Blocks at the border are cut to the rectangle, and sampling starts at the cut corner
      // instead of the block's own corner.
      const int64_t bl = std::max<int64_t>(x0, r.left), br = std::min<int64_t>(x0 + n, r.right);
      const int64_t bt = std::max<int64_t>(y0, r.top), bb = std::min<int64_t>(y0 + n, r.bottom);
      int64_t sr = 0, sg = 0, sb = 0;
      for (int64_t y = bt; y < bb; y += t) {
        for (int64_t x = bl; x < br; x += t) {
          const P p = in[size_t(y * width + x)];
          sr += Fmt::R(p);
          sg += Fmt::G(p);
          sb += Fmt::B(p);
        }
      }
      // The number of samples, rounded up: 7 pixels at step 3 are sampled at offsets 0, 3 and 6,
      // and (7 + 2) / 3 = 3. The alignment above guarantees a non-empty block, so the count is
      // never 0.
      const int64_t count = ((br - bl + t - 1) / t) * ((bb - bt + t - 1) / t);
      const P v = Fmt::Pack(int(sr / count), int(sg / count), int(sb / count));
      for (int64_t y = bt; y < bb; ++y) {
        for (int64_t x = bl; x < br; ++x) pixels[size_t(y * width + x)] = v;
      }
    }
  }
  return pixels;
}

template <class Fmt, class Test>
void CheckMosaic(Test& t) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    const int w = 1 + int(rng() % 90), h = 1 + int(rng() % 50);
    Canvas* c = t.RandomCanvas(w, h, rng, trial % 2 ? kSurfaceDibSection : kSurfaceMemory);
    // Every third trial draws blocks up to 200, often larger than the picture, and the others stay
    // at 12 or below.
    const int n = 1 + int(rng() % (trial % 3 ? 12 : 200));
    const int step = int(rng() % 5) - 1;
    // Origins lie on both sides of the rectangle, so both branches of the grid alignment are used.
    const int ox = int(rng() % 300) - 150, oy = int(rng() % 300) - 150;
    Rect rect{int(rng() % 20) - 5, int(rng() % 20) - 5, 0, 0};
    rect.right = rect.left + int(rng() % 100);
    rect.bottom = rect.top + int(rng() % 60);
    const Rect* rp = trial % 4 == 0 ? nullptr : &rect;
    const auto expected = PlainMosaic<Fmt>(t.Pixels(c), w, h, n, rp, step, ox, oy);
    ASSERT_EQ(c->Mosaic(n, rp, step, ox, oy), kOk);
    ASSERT_EQ(t.Pixels(c), expected) << "block " << n << " step " << step;
    t.device_->DestroyAllSurfaces();
  }
}

TEST_F(Fast16, Mosaic) { CheckMosaic<F16>(*this); }
TEST_F(Fast32, Mosaic) { CheckMosaic<F32>(*this); }

// Blocks as large as 16-bit sums allow, of a block (45 of 31, 16 of 255
// pixels square) and of a column (2114 rows of 31, 257 rows of 255), and one
// larger, of full and of mixed pixels, in rows of whole vectors and a tail.
template <class Fmt, class Test>
void CheckLargeMosaic(Test& t) {
  using P = typename Fmt::Pixel;
  // 65535 / 31 = 2114 and 65535 / 255 = 257 are the column limits. For square blocks, 45 * 45 * 31
  // = 62775 and 16 * 16 * 255 = 65280 still fit in 16 bits, while blocks one pixel larger, with
  // 65596 and 73695, do not.
  const int column = 65535 / Fmt::kMax, block = Fmt::kMax == 31 ? 45 : 16;
  const P full = Fmt::Pack(Fmt::kMax, Fmt::kMax, Fmt::kMax);
  std::mt19937 rng(37);
  for (int n : {block, block + 1, column, column + 1}) {
    for (int kind = 0; kind < 2; ++kind) {
      SCOPED_TRACE(testing::Message() << "block " << n << " kind " << kind);
      // Small blocks get a few columns of a second block beside them, tall ones are cut to 37
      // columns to keep the picture small. The two extra rows start another row of blocks.
      const int w = n < 64 ? n + 5 : 37, h = n + 2;
      Canvas* c = Pattern(t, w, h, [&](int k) {
        return kind == 0 || k % 3 ? full : Fmt::Random(rng);
      });
      const auto expected = PlainMosaic<Fmt>(t.Pixels(c), w, h, n, nullptr, 1, 0, 0);
      ASSERT_EQ(c->Mosaic(n, nullptr, 1, 0, 0), kOk);
      ASSERT_EQ(t.Pixels(c), expected);
      // A check that does not rest on PlainMosaic: the average of white pixels must be white, here
      // in the last row of the first blocks and at the end of the row.
      if (kind == 0) {
        EXPECT_EQ(t.Get(c, w - 1, n - 1), full);
      }
      t.device_->DestroyAllSurfaces();
    }
  }
}

TEST_F(Fast16, LargeMosaic) { CheckLargeMosaic<F16>(*this); }
TEST_F(Fast32, LargeMosaic) { CheckLargeMosaic<F32>(*this); }

// The packed column sums of RGB555 rows, for every width to past three
// vectors and every block height the mosaic packs: each word as summed
// pixel by pixel, and not one word written past the row.
TEST(ColumnSumsTest, PackedWordsOfEveryWidth) {
  std::mt19937 rng(41);
  constexpr uint64_t kUntouched = 0x5A5A5A5A5A5A5A5Aull;
  for (int rows : {1, 8, 45}) {
    for (int w = 1; w <= 100; ++w) {
      // The three extra pixels per row are filled with noise as well, so a kernel that ignores the
      // pitch or reads them into a sum gives wrong words.
      const int64_t pitch = w + 3;
      std::vector<uint16_t> pixels(size_t(pitch * rows));
      for (uint16_t& p : pixels) p = uint16_t(rng() % 5 == 0 ? 0xFFFF : rng());
      // Sixteen marked words follow the row, and the last loop checks that none of them was
      // overwritten.
      std::vector<uint64_t> words(size_t(w) + 16, kUntouched);
      raster::SumColumns(raster::Area<uint16_t>{pixels.data(), pitch, w, rows}, words.data());
      for (int x = 0; x < w; ++x) {
        uint64_t r = 0, g = 0, b = 0;
        for (int y = 0; y < rows; ++y) {
          const uint16_t p = pixels[size_t(y * pitch + x)];
          r += (p >> 10) & 31;
          g += (p >> 5) & 31;
          b += p & 31;
        }
        // Red sits in bits 0 to 15, green in 16 to 31 and blue in 32 to 47. With 45 rows a sum is
        // at most 45 * 31 = 1395, so no field runs into the next.
        ASSERT_EQ(words[size_t(x)], r | g << 16 | b << 32) << "rows " << rows << " width " << w << " column " << x;
      }
      for (size_t x = size_t(w); x < words.size(); ++x) {
        ASSERT_EQ(words[x], kUntouched) << "rows " << rows << " width " << w;
      }
    }
  }
}

// ---- The exact divider ------------------------------------------------------------

TEST(DividerTest, FloorOfEveryKindOfQuotient) {
  const uint64_t kBig = uint64_t{1} << 36;
  // Powers of two, their neighbours and small odd numbers, because a divider that works by
  // multiplying and shifting treats these differently or rounds closest to the edge.
  for (uint64_t d : {uint64_t{1}, uint64_t{2}, uint64_t{3}, uint64_t{7}, uint64_t{255},
                     uint64_t{4096}, uint64_t{65025}, (uint64_t{1} << 28) - 1, uint64_t{1} << 28,
                     (uint64_t{1} << 28) + 3, uint64_t{1} << 40}) {
    const raster::Divider divide(d);
    // Dividends just below and at a multiple of d, where an error of one in the quotient shows: d
    // - 1 must give 0 and d must give 1. The largest 64-bit value is included.
    for (uint64_t n : {uint64_t{0}, uint64_t{1}, d - 1, d, d + 1, 255 * d - 1, 255 * d,
                       kBig - 1, kBig, kBig + d, ~uint64_t{0}}) {
      ASSERT_EQ(divide(n), n / d) << n << " / " << d;
    }
  }
}

// ---- Every channel combination ----------------------------------------------------

// RGB555: pixel k of a 1031-pixel-wide picture (no multiple of 16) holds the
// triple k mod 32768 as (a, b, c) = (k >> 10, k >> 5, k) & 31 in red, (b, c, a)
// in green and (c, a, b) in blue, so each channel meets all 32768 triples;
// bit 15 is set on every third pixel and must be ignored.
constexpr int kAllW = 1031, kAllH = 32;
// Picks the five-bit digit of k: which = 0 gives bits 10 to 14, 1 gives bits 5 to 9 and 2 gives
// bits 0 to 4.
int Part(int k, int which) { return (k >> (10 - 5 * which)) & 31; }
// role says which canvas is being filled: 0 destination, 1 source, 2 mask. For k = 5319 the digits
// are 5, 6 and 7: red is 5, 6, 7 across the three canvases, green 6, 7, 5 and blue 7, 5, 6.
P16 Triple(int k, int role) {
  k %= 32768;
  const P16 p = F16::Pack(Part(k, role % 3), Part(k, (role + 1) % 3), Part(k, (role + 2) % 3));
  return P16(p | (k % 3 == 0 ? 0x8000 : 0));
}

TEST_F(Fast16, EveryCombination) {
  Canvas* d0 = Pattern(*this, kAllW, kAllH, [](int k) { return Triple(k, 0); });
  Canvas* s = Pattern(*this, kAllW, kAllH, [](int k) { return Triple(k, 1); });
  Canvas* m = Pattern(*this, kAllW, kAllH, [](int k) { return Triple(k, 2); });
  const std::vector<P16> dst = Pixels(d0), src = Pixels(s), mask = Pixels(m);
  // Each operation works on a fresh copy of d0, since it overwrites its destination, while the
  // expected pixels come from the saved vectors. d0, s and m are used by every call, so the
  // surfaces can be destroyed only at the end of the test.
  auto expect = [&](const char* name, auto&& op, auto&& fn) {
    SCOPED_TRACE(name);
    Canvas* d = Make(kAllW, kAllH, kSurfaceDibSection);
    ASSERT_EQ(d->Blt(0, 0, d0, nullptr), kOk);
    ASSERT_EQ(op(d), kOk);
    std::vector<P16> want(dst.size());
    for (size_t i = 0; i < dst.size(); ++i) {
      want[i] = Map<F16>(dst[i], [&](int dc, int c) {
        return fn(dc, Chan<F16>(src[i], c), Chan<F16>(mask[i], c));
      });
    }
    ASSERT_EQ(Pixels(d), want);
  };
  expect("BltMasked", [&](Canvas* d) { return d->BltMasked(0, 0, s, nullptr, m, 0, 0); },
         r555::Alpha);
  expect("BltMaskedCrossfade",
         [&](Canvas* d) { return d->BltMaskedCrossfade(0, 0, s, nullptr, m, 0, 0); },
         r555::Cross);
  expect("BltAdd", [&](Canvas* d) { return d->BltAdd(0, 0, s, nullptr); },
         [](int d, int s, int) { return r555::Add(d, s); });
  expect("BltSubtract", [&](Canvas* d) { return d->BltSubtract(0, 0, s, nullptr); },
         [](int d, int s, int) { return r555::Sub(d, s); });
  expect("BltMultiply", [&](Canvas* d) { return d->BltMultiply(0, 0, s, nullptr); },
         [](int d, int s, int) { return r555::Mul(d, s); });
  // Constant levels and colours: every level on every (d, s) pair.
  for (int level = 0; level < 32; ++level) {
    // Filling the low bits with ones shows that they are cut off and not rounded: level 3 becomes
    // 0x1F, which must still act as 3.
    const uint32_t colour = uint32_t(level << 3 | 7) * 0x010101u;  // the low bits are dropped
    SCOPED_TRACE(level);
    expect("BltAlpha", [&](Canvas* d) { return d->BltAlpha(0, 0, s, nullptr, colour); },
           [level](int d, int s, int) { return r555::Alpha(d, s, level); });
    expect("AddColour", [&](Canvas* d) { return d->AddColour(colour, nullptr); },
           [level](int d, int, int) { return r555::Add(d, level); });
    expect("SubtractColour", [&](Canvas* d) { return d->SubtractColour(colour, nullptr); },
           [level](int d, int, int) { return r555::Sub(d, level); });
    expect("MultiplyColour", [&](Canvas* d) { return d->MultiplyColour(colour, nullptr); },
           [level](int d, int, int) { return r555::Mul(d, level); });
    expect("ScreenColour", [&](Canvas* d) { return d->ScreenColour(colour, nullptr); },
           [level](int d, int, int) { return r555::Screen(d, level); });
  }
  device_->DestroyAllSurfaces();
}

// Every RGB555 value through the whole-pixel filters.
TEST_F(Fast16, EveryPixelValue) {
  auto all = [](int k) { return P16(k & 0xFFFF); };  // bit 15 in the upper half
  const int w = 1021, h = 65;                          // 66365 pixels, all 65536 values
  Canvas* in = Pattern(*this, w, h, all);
  const std::vector<P16> before = Pixels(in);
  // Takes a pointer to a member function, as these filters share one signature; the null rectangle
  // selects the whole canvas.
  auto expect = [&](const char* name, EngineStatus (Canvas::*op)(const Rect*), auto&& fn) {
    SCOPED_TRACE(name);
    Canvas* c = Make(w, h);
    ASSERT_EQ(c->Blt(0, 0, in, nullptr), kOk);
    ASSERT_EQ((c->*op)(nullptr), kOk);
    std::vector<P16> want(before.size());
    for (size_t i = 0; i < want.size(); ++i) want[i] = fn(before[i]);
    ASSERT_EQ(Pixels(c), want);
  };
  expect("Sepia", &Canvas::Sepia, SepiaOf);
  expect("GreyAverage", &Canvas::GreyAverage, [](P16 p) {
    const int v = (F16::R(p) + F16::G(p) + F16::B(p)) / 3;
    return F16::Pack(v, v, v);
  });
  expect("GreyWeighted", &Canvas::GreyWeighted, [](P16 p) {
    const int v = 12 * F16::R(p) / 31 + (F16::G(p) >> 1) + (F16::B(p) >> 3);
    return F16::Pack(v, v, v);
  });
  device_->DestroyAllSurfaces();
}

// 32-bit: pixel (x, y) of a 263 x 256 picture holds the pair (d, s) = (x & 255,
// y) in red, (y, x & 255) in green and (x & 255, x ^ y) in blue; the mask
// runs through every value along each row.
TEST_F(Fast32, EveryChannelPair) {
  const int w = 263, h = 256;
  // Gives the pair for pixel k. The picture is 7 columns wider than 256, so those columns repeat x
  // = 0 to 6 and rows do not end on a multiple of a vector.
  auto at = [w](int k) { return std::pair<int, int>{(k % w) & 255, k / w}; };
  Canvas* d0 = Pattern(*this, w, h, [&](int k) {
    const auto [x, y] = at(k);
    return F32::Pack(x, y, x);
  });
  // For a fixed x, x ^ y takes each value once as y runs, so blue meets every pair just as red and
  // green do.
  Canvas* s = Pattern(*this, w, h, [&](int k) {
    const auto [x, y] = at(k);
    return F32::Pack(y, x, x ^ y);
  });
  // The factors 1, 7 and -1 of x are odd, so each mask channel takes all 256 values along a row,
  // in a different order per channel.
  Canvas* m = Pattern(*this, w, h, [&](int k) {
    const auto [x, y] = at(k);
    return F32::Pack((x + y) & 255, (x * 7 + y) & 255, (255 - x + 3 * y) & 255);
  });
  const std::vector<P32> dst = Pixels(d0), src = Pixels(s), mask = Pixels(m);
  auto expect = [&](const char* name, auto&& op, auto&& fn) {
    SCOPED_TRACE(name);
    Canvas* d = Make(w, h, kSurfaceDibSection);
    ASSERT_EQ(d->Blt(0, 0, d0, nullptr), kOk);
    ASSERT_EQ(op(d), kOk);
    std::vector<P32> want(dst.size());
    for (size_t i = 0; i < dst.size(); ++i) want[i] = fn(dst[i], src[i], mask[i]);
    ASSERT_EQ(Pixels(d), want);
  };
  // Lifts a formula on one channel of destination, source and mask to whole pixels; fn is copied
  // into the returned lambda.
  auto per_channel = [](auto&& fn) {
    return [fn](P32 d, P32 s, P32 m) {
      return Map<F32>(d, [&](int dc, int c) { return fn(dc, Chan<F32>(s, c), Chan<F32>(m, c)); });
    };
  };
  expect("BltMaskedCrossfade",
         [&](Canvas* d) { return d->BltMaskedCrossfade(0, 0, s, nullptr, m, 0, 0); },
         per_channel([](int d, int s, int m) { return (d * s / 255) * (255 - m) / 255 + s * m / 255; }));
  expect("BltMasked", [&](Canvas* d) { return d->BltMasked(0, 0, s, nullptr, m, 0, 0); },
         [&](P32 d, P32 s, P32 m) {
           return m == 0 ? d : per_channel([](int d, int s, int m) {
             return (d * (255 - m) + s * m) / 256;
           })(d, s, m);
         });
  // Opacities on and beside the multiples of 1/255, where trunc(m o) steps.
  std::mt19937 rng(5);
  std::vector<float> opacities = {0.0f, 1e-6f, 0.5f, 0.999999f, 1.0f, 2.0f, -1.0f, 1.0f / 3.0f};
  // For a mask of 255 the product with k / 255 lies right at k, so rounding decides between k - 1
  // and k. The floats next to it on both sides pin down the step that the kernels must reproduce.
  for (int k = 1; k < 255; k += 11) {
    const float o = float(k) / 255.0f;
    opacities.insert(opacities.end(), {o, std::nextafter(o, 0.0f), std::nextafter(o, 1.0f)});
  }
  for (int i = 0; i < 20; ++i) opacities.push_back(float(rng() % 1000000) / 1e6f);
  for (float opacity : opacities) {
    SCOPED_TRACE(opacity);
    const double o = std::clamp(double(opacity), 0.0, 1.0);
    expect("BltMaskedOpacity",
           [&](Canvas* d) { return d->BltMaskedOpacity(0, 0, s, nullptr, m, 0, 0, opacity); },
           per_channel([o](int d, int s, int m) {
             const int mo = int(m * o);
             return (d * (255 - mo) + s * mo) / 256;
           }));
  }
  // Adapts a filter on one canvas to expect, which passes source and mask too; both are ignored.
  auto filter = [&](const char* name, EngineStatus (Canvas::*op)(const Rect*), auto&& fn) {
    expect(name, [&](Canvas* d) { return (d->*op)(nullptr); },
           [&](P32 d, P32, P32) { return fn(d); });
  };
  filter("Sepia", &Canvas::Sepia, Sepia32Of);
  filter("GreyAverage", &Canvas::GreyAverage, [](P32 p) {
    const int v = (F32::R(p) + F32::G(p) + F32::B(p)) / 3;
    return F32::Pack(v, v, v);
  });
  device_->DestroyAllSurfaces();
}

// Sepia of every 32-bit colour (the integer kernel rests on that), 2^20 at a
// time in rows of 1021 pixels.
TEST_F(Fast32, SepiaOfEveryColour) {
  // The height is rounded up to 1028 rows, so each picture holds slightly more than 2^20 pixels.
  // The surplus repeats colours of the next batch, and the mask in the pattern wraps it to 0 in
  // the last one.
  const int w = 1021, per = 1 << 20, h = (per + w - 1) / w;
  for (uint32_t base = 0; base < (1u << 24); base += per) {
    Canvas* c = Pattern(*this, w, h, [base](int k) { return P32(base + uint32_t(k)) & 0x00FFFFFFu; });
    std::vector<P32> want = Pixels(c);
    // Overwrites each saved input pixel with its expected tone, so no second vector is needed.
    for (P32& p : want) p = Sepia32Of(p);
    ASSERT_EQ(c->Sepia(nullptr), kOk);
    ASSERT_EQ(Pixels(c), want) << "from " << base;
    // Frees each batch before the next, so only one of the 16 pictures exists at a time.
    device_->DestroyAllSurfaces();
  }
}

// Sepia and grey of the pixels with the largest sums, and of white.
TEST_F(Fast32, FilterExtremes) {
  Canvas* c = Pattern(*this, 37, 3, [](int k) { return P32(0x00FFFFFF - (k % 37) * 0x010101u); });
  ASSERT_EQ(c->Sepia(nullptr), kOk);
  EXPECT_EQ(Get(c, 0, 0), 0x00F0C891u);
  // Runs on the sepia result, not on the original picture, which is why a grey input still gives
  // three different channels to average.
  ASSERT_EQ(c->GreyAverage(nullptr), kOk);
  EXPECT_EQ(Get(c, 0, 2), 0x00C3C3C3u);  // (240 + 200 + 145) / 3 = 195
}

// ---- Row ends ---------------------------------------------------------------------

// Rows of every length around one, two and three vectors of 16 and 32
// pixels, one pixel in from the picture's edges: whole vectors, masked row
// ends and rows shorter than a vector all run, and the pixels beside the
// rows stay.
template <class Test, class Op, class Ref>
void CheckRowEnds(Test& t, const char* name, Op&& op, Ref&& ref) {
  using P = typename Test::P;
  SCOPED_TRACE(name);
  for (int w : {1, 2, 7, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 97}) {
    SCOPED_TRACE(w);
    const int h = 3;
    // The destination is two pixels wider than the row under test. The outer columns hold noise
    // and stay in want unchanged, so a write past either end of the row is found.
    Canvas* d = t.Noisy(w + 2, h, kSurfaceDibSection, P(0));
    Canvas* s = t.Noisy(w, h, kSurfaceMemory, P(0));
    Canvas* m = t.Noisy(w, h, kSurfaceMemory, P(0));
    std::vector<P> want = t.Pixels(d);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        P& p = want[size_t(y) * size_t(w + 2) + size_t(x) + 1];
        p = ref(p, t.Get(s, x, y), t.Get(m, x, y));
      }
    }
    // Filters use this rectangle to leave out the outer columns. The blits ignore it and reach the
    // same pixels by placing the source at x = 1.
    const Rect rect{1, 0, 1 + w, h};
    ASSERT_EQ(op(d, s, m, &rect), kOk);
    ASSERT_EQ(t.Pixels(d), want);
    t.device_->DestroyAllSurfaces();
  }
}

TEST_F(Fast16, RowEnds) {
  CheckRowEnds(*this, "Sepia", [](Canvas* d, Canvas*, Canvas*, const Rect* r) { return d->Sepia(r); },
               [](P16 d, P16, P16) { return SepiaOf(d); });
  CheckRowEnds(
      *this, "BltMaskedCrossfade",
      [](Canvas* d, Canvas* s, Canvas* m, const Rect*) {
        return d->BltMaskedCrossfade(1, 0, s, nullptr, m, 0, 0);
      },
      [](P16 d, P16 s, P16 m) {
        return Map<F16>(d, [&](int dc, int c) {
          return r555::Cross(dc, Chan<F16>(s, c), Chan<F16>(m, c));
        });
      });
}

TEST_F(Fast32, RowEnds) {
  CheckRowEnds(
      *this, "AddColour",
      [](Canvas* d, Canvas*, Canvas*, const Rect* r) { return d->AddColour(kColour, r); },
      [](P32 d, P32, P32) {
        return Map<F32>(d, [](int v, int c) { return std::min(v + ColourChan<F32>(kColour, c), 255); });
      });
  CheckRowEnds(*this, "Sepia", [](Canvas* d, Canvas*, Canvas*, const Rect* r) { return d->Sepia(r); },
               [](P32 d, P32, P32) { return Sepia32Of(d); });
  // The constant blend with and without a key (noise holds no key pixel; the
  // blend tests above meet them).
  auto blend = [](P32 d, P32 s) {
    // The 32-bit constant blend, written once for both the plain and the keyed call below.
    return Map<F32>(d, [&](int dc, int c) {
      const int k = ColourChan<F32>(kLevels, c);
      return (Chan<F32>(s, c) * k + dc * (255 - k)) / 256;
    });
  };
  CheckRowEnds(
      *this, "BltAlpha",
      [](Canvas* d, Canvas* s, Canvas*, const Rect*) { return d->BltAlpha(1, 0, s, nullptr, kLevels); },
      [&](P32 d, P32 s, P32) { return blend(d, s); });
  CheckRowEnds(
      *this, "BltKeyedBlend",
      [](Canvas* d, Canvas* s, Canvas*, const Rect*) {
        return d->BltKeyedBlend(1, 0, s, nullptr, kMagenta, kLevels);
      },
      [&](P32 d, P32 s, P32) { return s == FromColour<F32>(kMagenta) ? d : blend(d, s); });
  CheckRowEnds(
      *this, "BltMaskedCrossfade",
      [](Canvas* d, Canvas* s, Canvas* m, const Rect*) {
        return d->BltMaskedCrossfade(1, 0, s, nullptr, m, 0, 0);
      },
      [](P32 d, P32 s, P32 m) {
        return Map<F32>(d, [&](int dc, int c) {
          const int sc = Chan<F32>(s, c), mc = Chan<F32>(m, c);
          return (dc * sc / 255) * (255 - mc) / 255 + sc * mc / 255;
        });
      });
  // Full opacity takes the mask as it is, 0.5 scales it in the vectors.
  for (float opacity : {1.0f, 0.5f}) {
    SCOPED_TRACE(opacity);
    CheckRowEnds(
        *this, "BltMaskedOpacity",
        [opacity](Canvas* d, Canvas* s, Canvas* m, const Rect*) {
          return d->BltMaskedOpacity(1, 0, s, nullptr, m, 0, 0, opacity);
        },
        [opacity](P32 d, P32 s, P32 m) {
          return Map<F32>(d, [&](int dc, int c) {
            // Needs no clamping, as both opacities lie within 0..1. At 1.0 the mask value is
            // unchanged; at 0.5 a value of 255 becomes 127.
            const int mo = int(Chan<F32>(m, c) * double(opacity));
            return (dc * (255 - mo) + Chan<F32>(s, c) * mo) / 256;
          });
        });
  }
}

// The brightest RGB555 pixels' tones, stray top bit or not.
TEST_F(Fast16, SepiaOfWhite) {
  Canvas* c = Pattern(*this, 35, 1, [](int k) { return P16(k % 2 ? 0xFFFF : 0x7FFF); });
  ASSERT_EQ(c->Sepia(nullptr), kOk);
  for (int x = 0; x < 35; ++x) EXPECT_EQ(Get(c, x, 0), F16::Pack(29, 24, 17)) << x;
}

// ---- Copies: key hits, overlap and pattern ranges ------------------------------------

template <class Fmt, class Test>
void CheckSparseKeys(Test& t) {
  using P = typename Fmt::Pixel;
  const P key = FromColour<Fmt>(kMagenta);
  std::mt19937 rng(3);
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    const int w = 1 + int(rng() % 140), h = 1 + int(rng() % 5);
    // Rows without a key, with one, or with only keys.
    const int kind = trial % 3;
    Canvas* s = Pattern(t, w, h, [&](int k) {
      if (kind == 2) return key;
      // k counts through the whole picture, so the single keys shift from row to row and fall at
      // varying positions within a vector.
      if (kind == 1 && k % 37 == 11) return key;
      P p = P(rng());
      if (Fmt::kMax == 31) p &= 0x7FFF;
      // Flipping the lowest blue bit turns an accidental key into another colour, so the rows
      // meant to hold no key really hold none.
      return p == key ? P(p ^ 1) : p;
    });
    Canvas* d = t.RandomCanvas(w + 3, h, rng, kSurfaceDibSection);
    std::vector<P> want = t.Pixels(d);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const P v = t.Get(s, x, y);
        // The copy is placed at x = 2 in a canvas three pixels wider. Two columns on the left and
        // one on the right must keep their noise, and so must pixels under a key.
        if (v != key) want[size_t(y) * (w + 3) + x + 2] = v;
      }
    }
    ASSERT_EQ(d->BltKeyed(2, 0, s, nullptr, kMagenta), kOk);
    ASSERT_EQ(t.Pixels(d), want);
    t.device_->DestroyAllSurfaces();
  }
}

TEST_F(Fast16, SparseKeys) { CheckSparseKeys<F16>(*this); }
TEST_F(Fast32, SparseKeys) { CheckSparseKeys<F32>(*this); }

// A canvas copied onto itself, shifted every way: the result is the picture
// as it was before the copy started.
template <class Fmt, class Test>
void CheckOverlap(Test& t) {
  using P = typename Fmt::Pixel;
  const P key = FromColour<Fmt>(kMagenta);
  std::mt19937 rng(17);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 20);
    Canvas* c = Pattern(t, w, h, [&](int k) { return k % 5 == 0 ? key : Fmt::Random(rng); },
                        trial % 2 ? kSurfaceDibSection : kSurfaceMemory);
    const std::vector<P> before = t.Pixels(c);
    const int dx = int(rng() % 9) - 4, dy = int(rng() % 9) - 4;
    // Keyed trials are always odd-numbered, so they run on DIB sections, while plain copies meet
    // both surface kinds.
    const bool keyed = trial % 4 == 1;
    std::vector<P> want = before;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int tx = x + dx, ty = y + dy;
        // Pixels shifted off the canvas are dropped. In a tiny picture the shift can drop them
        // all, and the call must still return kOk and change nothing.
        if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
        // Reads from the saved picture, never from want. Otherwise a shift to the right or down
        // would copy pixels that had already been moved.
        const P v = before[size_t(y) * w + x];
        if (!keyed || v != key) want[size_t(ty) * w + tx] = v;
      }
    }
    ASSERT_EQ(keyed ? c->BltKeyed(dx, dy, c, nullptr, kMagenta) : c->Blt(dx, dy, c, nullptr), kOk);
    ASSERT_EQ(t.Pixels(c), want) << dx << "," << dy;
    t.device_->DestroyAllSurfaces();
  }
}

TEST_F(Fast16, Overlap) { CheckOverlap<F16>(*this); }
TEST_F(Fast32, Overlap) { CheckOverlap<F32>(*this); }

// A range of pattern levels is the levels one by one; onto itself as well,
// where each level reads what the ones before it wrote.
template <class Fmt, class Test>
void CheckPatternRanges(Test& t) {
  std::mt19937 rng(23);
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    const int w = 1 + int(rng() % 60), h = 1 + int(rng() % 20);
    const int first = int(rng() % 20) - 2, end = first + int(rng() % 20);
    const int dx = int(rng() % 7) - 3, dy = int(rng() % 7) - 3;
    const bool self = trial % 4 == 0;
    Canvas* src = t.RandomCanvas(w, h, rng);
    Canvas* a = t.RandomCanvas(w + 1, h + 2, rng);
    // b is an exact copy of a. One receives the range in a single call and the other level by
    // level, and the two must end up equal.
    Canvas* b = t.Make(w + 1, h + 2);
    ASSERT_EQ(b->Blt(0, 0, a, nullptr), kOk);
    Rect rect{1, 0, w, h - 1};
    // Levels outside 0..15 are skipped, not refused: first = -2 and end = 5 draw levels 0 to 4.
    // The ascending order matters when a canvas is its own source.
    for (int level = std::max(first, 0); level < std::min(end, 16); ++level) {
      (void)b->BltPattern(dx, dy, self ? b : src, &rect, level);
    }
    ASSERT_EQ(a->BltPatternRange(dx, dy, self ? a : src, &rect, first, end), kOk);
    ASSERT_EQ(t.Pixels(a), t.Pixels(b)) << first << ".." << end;
    t.device_->DestroyAllSurfaces();
  }
  Canvas* c = t.Make(4, 4);
  // An end before first is an argument error, whereas first equal to end is an empty range that
  // returns kOk, as the loop above can draw it.
  EXPECT_EQ(c->BltPatternRange(0, 0, c, nullptr, 5, 4), kErrArgument);
}

TEST_F(Fast16, PatternRanges) { CheckPatternRanges<F16>(*this); }
TEST_F(Fast32, PatternRanges) { CheckPatternRanges<F32>(*this); }

// Fills at every start and length around the 4-byte boundary, in padded and
// unpadded rows, with colours whose RGB555 bytes match and differ.
template <class Fmt, class Test>
void CheckFills(Test& t) {
  using P = typename Fmt::Pixel;
  // White and 0xF8F8F8 give the same RGB555 pixel, because the low three bits are dropped, but
  // different ones in 32-bit.
  for (uint32_t colour : {0x00C08040u, 0x00000000u, 0x00FFFFFFu, 0x00F8F8F8u}) {
    for (int kind : {kSurfaceMemory, kSurfaceDibSection}) {
      for (int left = 0; left < 3; ++left) {
        // The wider cases run past the 603 columns when left is above 0, so the fill must be cut
        // at the row's end. Width 0 must paint nothing. A row of 603 RGB555 pixels takes 1206
        // bytes, no multiple of 4, which is what makes padding matter.
        for (int width : {0, 1, 2, 3, 5, 255, 256, 257, 600, 603}) {  // 603: whole rows
          SCOPED_TRACE(testing::Message() << colour << " " << kind << " " << left << " " << width);
          Canvas* c = Pattern(t, 603, 3, [](int k) { return P(k * 2654435761u) & P(0x7FFF); }, kind);
          std::vector<P> want = t.Pixels(c);
          // Fills rows 1 and 2 only, so a fill that treats rows as one block and starts too early
          // would damage row 0.
          const Rect r{left, 1, left + width, 3};
          for (int y = 1; y < 3; ++y) {
            for (int x = left; x < std::min(left + width, 603); ++x) want[size_t(y) * 603 + x] = FromColour<Fmt>(colour);
          }
          ASSERT_EQ(c->FillRect(colour, &r), kOk);
          ASSERT_EQ(t.Pixels(c), want);
          t.device_->DestroyAllSurfaces();
        }
      }
    }
  }
}

TEST_F(Fast16, Fills) { CheckFills<F16>(*this); }
TEST_F(Fast32, Fills) { CheckFills<F32>(*this); }

}  // namespace

// Every raster operation against a plain per-pixel evaluation of its formula
// over random pixels, random placements and odd sizes, in both formats. The
// RGB555 side is evaluated by arithmetic, which also checks the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "engine/graphics/clip.h"
#include "graphics_fixture.h"

namespace {

// ---- Per-channel formulas --------------------------------------------------

namespace r555 {
int Add(int a, int b) { return std::min(a + b, 31); }
int Sub(int a, int b) { return std::max(a - b, 0); }
int Mul(int a, int b) { return a * b / 31; }
int Screen(int a, int b) { return a + (31 - a) * b / 31; }
int Alpha(int a, int b, int c) { return (a * (31 - c) + b * c) / 31; }
int Cross(int a, int b, int c) { return (a * b / 31) * (31 - c) / 31 + b * c / 31; }
}  // namespace r555

namespace r32 {
int Dodge(int x, int y) {
  const double q = double(x + 1) / double(256 - y) * 255.0;
  return q >= 255.0 ? 255 : int(q);
}
}  // namespace r32

template <class Fmt>
struct Channels {
  int r, g, b;
  explicit Channels(typename Fmt::Pixel p) : r(Fmt::R(p)), g(Fmt::G(p)), b(Fmt::B(p)) {}
};

// Applies fn to each channel pair (or triple) and packs the result.
template <class Fmt, class Fn>
typename Fmt::Pixel Map(typename Fmt::Pixel d, Fn&& fn) {
  const Channels<Fmt> c(d);
  return Fmt::Pack(fn(c.r, 2), fn(c.g, 1), fn(c.b, 0));
}

template <class Fmt>
int Chan(typename Fmt::Pixel p, int which) {
  return which == 2 ? Fmt::R(p) : which == 1 ? Fmt::G(p) : Fmt::B(p);
}

// Channel of a COLORREF for the format (its top five bits in RGB555).
template <class Fmt>
int ColourChan(uint32_t c, int which) {
  const int v = which == 2 ? int(c & 0xFF) : which == 1 ? int((c >> 8) & 0xFF) : int(c >> 16 & 0xFF);
  return Fmt::kMax == 31 ? v >> 3 : v;
}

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
    const uint32_t v = rng_();
    if (v % 4 == 0) return key;
    if (v % 11 == 0) return 0;
    return P(Fmt::kMax == 31 ? rng_() & 0xFFFF : rng_());
  }
  Canvas* Noisy(int w, int h, int kind, P key) {
    Canvas* c = this->Make(w, h, kind);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) this->Set(c, x, y, Noise(key));
    }
    return c;
  }
  int Pick(int lo, int hi) { return lo + int(rng_() % uint32_t(hi - lo + 1)); }

  void CheckBlit(const char* name, bool with_mask, const BlitCall& call, const BlitRef& ref,
                 P key = 0) {
    SCOPED_TRACE(name);
    for (int trial = 0; trial < 40; ++trial) {
      const int kind = trial % 2 ? kSurfaceDibSection : kSurfaceMemory;
      const int dw = Pick(1, 53), dh = Pick(1, 29);
      Canvas* dst = Noisy(dw, dh, kind, key);
      Canvas* src = Noisy(Pick(1, 61), Pick(1, 33), kSurfaceMemory, key);
      Canvas* mask = Noisy(Pick(1, 61), Pick(1, 33), kind, 0);
      const std::vector<P> before = this->Pixels(dst);
      const int dx = Pick(-12, dw + 2), dy = Pick(-12, dh + 2);
      const int mx = Pick(-8, 10), my = Pick(-8, 10);
      Rect rect{Pick(-6, src->Width()), Pick(-6, src->Height()), 0, 0};
      rect.right = rect.left + Pick(0, 70);
      rect.bottom = rect.top + Pick(0, 40);
      const Rect* rp = trial % 5 == 0 ? nullptr : &rect;

      MaskPlace place{mx, my, mask->Width(), mask->Height()};
      BlitArea a;
      const EngineStatus clip = ClipBlit(dw, dh, dx, dy, rp, src->Width(), src->Height(),
                                         with_mask ? &place : nullptr, &a);
      std::vector<P> expected = before;
      if (clip == kOk && !a.empty) {
        for (int j = 0; j < a.height; ++j) {
          for (int i = 0; i < a.width; ++i) {
            P& d = expected[size_t(a.dy + j) * dw + size_t(a.dx + i)];
            const P m = with_mask ? this->Get(mask, a.mask_x + i, a.mask_y + j) : P(0);
            d = ref(d, this->Get(src, a.left + i, a.top + j), m);
          }
        }
      }
      ASSERT_EQ(call(dst, src, with_mask ? mask : nullptr, dx, dy, rp, mx, my), clip);
      ASSERT_EQ(this->Pixels(dst), expected) << "trial " << trial;
      this->device_->DestroyAllSurfaces();
    }
  }

  void CheckArea(const char* name, const AreaCall& call, const AreaRef& ref) {
    SCOPED_TRACE(name);
    for (int trial = 0; trial < 30; ++trial) {
      const int kind = trial % 2 ? kSurfaceDibSection : kSurfaceMemory;
      const int w = Pick(1, 71), h = Pick(1, 23);
      Canvas* dst = Noisy(w, h, kind, 0);
      std::vector<P> expected = this->Pixels(dst);
      Rect rect{Pick(-5, w), Pick(-5, h), 0, 0};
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

  std::mt19937 rng_{20240601};
};

using Fast16 = FastPathTest<Format16>;
using Fast32 = FastPathTest<Format32>;
using F16 = Format16;
using F32 = Format32;
using P16 = uint16_t;
using P32 = uint32_t;

// Wrappers turning a canvas operation into a harness call.
#define BLIT(expr)                                                                           \
  [&](Canvas* d, Canvas* s, Canvas* m, int dx, int dy, const Rect* r, int mx, int my) {     \
    (void)m;                                                                                  \
    (void)mx;                                                                                 \
    (void)my;                                                                                 \
    return d->expr;                                                                           \
  }
#define AREA(expr) [&](Canvas* d, const Rect* r) { return d->expr; }

constexpr uint32_t kColour = 0x00C08040;   // r 0x40, g 0x80, b 0xC0
constexpr uint32_t kLevels = 0x0019B0F7;   // distinct level per channel
constexpr uint32_t kMagenta = 0xFF00FF;

// ---- Copies, shared by both formats ----------------------------------------

template <class Fmt, class Test>
void CheckCopies(Test& t) {
  using P = typename Fmt::Pixel;
  const P key = FromColour<Fmt>(kMagenta);
  t.CheckBlit("Blt", false, BLIT(Blt(dx, dy, s, r)), [](P, P s, P) { return s; });
  t.CheckBlit("BltKeyed", false, BLIT(BltKeyed(dx, dy, s, r, kMagenta)),
              [key](P d, P s, P) { return s == key ? d : s; }, key);
  t.CheckBlit("BltRule", true, BLIT(BltRule(dx, dy, s, r, m, mx, my, 3)),
              [](P d, P s, P m) { return Fmt::B(m) == 3 ? s : d; });
  t.CheckArea("FillRect", AREA(FillRect(kColour, r)),
              [](P) { return FromColour<Fmt>(kColour); });
  t.CheckArea("GreyAverage", AREA(GreyAverage(r)), [](P p) {
    const int v = (Fmt::R(p) + Fmt::G(p) + Fmt::B(p)) / 3;
    return Fmt::Pack(v, v, v);
  });
}

TEST_F(Fast16, Copies) { CheckCopies<F16>(*this); }
TEST_F(Fast32, Copies) { CheckCopies<F32>(*this); }

// ---- RGB555 -----------------------------------------------------------------

TEST_F(Fast16, ColourOperations) {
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
    const int v = 12 * F16::R(p) / 31 + (F16::G(p) >> 1) + (F16::B(p) >> 3);
    return F16::Pack(v, v, v);
  });
  CheckArea("Sepia", AREA(Sepia(r)), [](P16 p) {
    const double s = double(0.3f) * F16::R(p) + double(0.59f) * F16::G(p) +
                     double(0.11f) * F16::B(p);
    const double x = s * 0.015625;
    return F16::Pack(int(60 * x), int(50 * x), int(36 * x));
  });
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
  auto alpha = [](uint32_t levels) {
    return [levels](P16 d, P16 s, P16) {
      return Map<F16>(d, [&](int dc, int c) {
        return r555::Alpha(dc, Chan<F16>(s, c), ColourChan<F16>(levels, c));
      });
    };
  };
  CheckBlit("BltAlpha", false, BLIT(BltAlpha(dx, dy, s, r, kLevels)), alpha(kLevels));
  CheckBlit("BltAlphaLevel", false, BLIT(BltAlphaLevel(dx, dy, s, r, 77)), alpha(77 * 0x010101));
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
  CheckBlit("BltMasked", true, BLIT(BltMasked(dx, dy, s, r, m, mx, my)), masked(r555::Alpha));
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
  CheckArea("ScreenColour", AREA(ScreenColour(kColour, r)),
            colour([](int d, int k) { return d + (255 - d) * k / 256; }));
  CheckArea("MultiplyColour", AREA(MultiplyColour(kColour, r)),
            colour([](int d, int k) { return d * k / 256; }));
  // Placed at the rectangle's own corner it covers what the one-surface rule does.
  CheckArea(
      "ColourDodge",
      [](Canvas* d, const Rect* r) {
        const EngineStatus st = d->ColourDodge(r ? r->left : 0, r ? r->top : 0, kColour, r);
        const bool reversed = r && r->right < r->left && r->bottom < r->top;
        return reversed && st == kErrClipNegative ? kOk : st;
      },
      colour(r32::Dodge));
  CheckArea("GreyWeighted", AREA(GreyWeighted(r)), [](P32 p) {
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
  CheckBlit(
      "BltColourDodge", false, BLIT(BltColourDodge(dx, dy, s, r, kMagenta)),
      [&](P32 d, P32 s, P32 m) { return s == key ? d : pair(r32::Dodge)(d, s, m); }, key);
  auto alpha = [](uint32_t levels) {
    return [levels](P32 d, P32 s, P32) {
      return Map<F32>(d, [&](int dc, int c) {
        const int k = ColourChan<F32>(levels, c);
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

  auto lerp = [](P32 d, P32 s, P32 m, auto&& level) {
    return Map<F32>(d, [&](int dc, int c) {
      const int mc = level(Chan<F32>(m, c));
      return (dc * (255 - mc) + Chan<F32>(s, c) * mc) / 256;
    });
  };
  CheckBlit("BltMasked", true, BLIT(BltMasked(dx, dy, s, r, m, mx, my)), [&](P32 d, P32 s, P32 m) {
    return m == 0 ? d : lerp(d, s, m, [](int v) { return v; });
  });
  for (float opacity : {0.5f, 0.3f, 0.999f, 1.0f, 0.0f, 1.5f}) {
    const double o = std::clamp(double(opacity), 0.0, 1.0);
    CheckBlit("BltMaskedOpacity", true, BLIT(BltMaskedOpacity(dx, dy, s, r, m, mx, my, opacity)),
              [&](P32 d, P32 s, P32 m) {
                return lerp(d, s, m, [o](int v) { return int(v * o); });
              });
  }
  CheckBlit("BltMaskedMultiply", true, BLIT(BltMaskedMultiply(dx, dy, s, r, m, mx, my)),
            [](P32 d, P32 s, P32 m) {
              return Map<F32>(d, [&](int dc, int c) {
                const int mc = Chan<F32>(m, c), sc = Chan<F32>(s, c);
                return sc * ((dc * (255 - mc) + sc * mc) / 256) / 256;
              });
            });
  CheckBlit("BltMaskedCrossfade", true, BLIT(BltMaskedCrossfade(dx, dy, s, r, m, mx, my)),
            [](P32 d, P32 s, P32 m) {
              return Map<F32>(d, [&](int dc, int c) {
                const int mc = Chan<F32>(m, c), sc = Chan<F32>(s, c);
                return (dc * sc / 255) * (255 - mc) / 255 + sc * mc / 255;
              });
            });
  CheckBlit("BltDodgeMasked", true, BLIT(BltDodgeMasked(dx, dy, s, r, m, mx, my)),
            [](P32 d, P32 s, P32 m) {
              if (m == 0) return d;
              return Map<F32>(d, [&](int dc, int c) {
                return r32::Dodge(dc, Chan<F32>(s, c) * Chan<F32>(m, c) / 256);
              });
            });
  CheckBlit("BltOverlay", true, BLIT(BltOverlay(dx, dy, s, r, m, mx, my)),
            [](P32 d, P32 s, P32 m) {
              if (m == 0) return d;
              const double k = double(0.003921569f);
              const double t = (F32::R(m) * F32::R(s) / 256) * k, o = F32::R(d) * k;
              const int v = F32::R(d) >= 128 ? 255 - int((1.0 - t) * (1.0 - o) * 2.0 * 255.0)
                                             : int(t * o * 2.0 * 255.0);
              return P32(v) * 0x010101u;
            });
}

// ---- Filters with neighbourhoods ----------------------------------------------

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
    Rect rect{int(rng() % 8) - 2, int(rng() % 8) - 2, w - int(rng() % 6) + 2, h - int(rng() % 6) + 2};
    ASSERT_EQ(dst->Blur(radius, src, &rect, step), kOk);
    // The plain box blur: every sample of the window, one by one.
    std::vector<P> expected = before;
    Rect r = ClipToSurface(&rect, dst->Width(), dst->Height());
    r.right = std::min(r.right, w);
    r.bottom = std::min(r.bottom, h);
    const int rad = step * (radius / step);
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const int ys = y - rad < r.top ? y - step * ((y - r.top) / step) : y - rad;
        const int xs = x - rad < r.left ? x - step * ((x - r.left) / step) : x - rad;
        const int ye = std::min(r.bottom, y + rad + 1), xe = std::min(r.right, x + rad + 1);
        int64_t sr = 0, sg = 0, sb = 0, n = 0;
        for (int yy = ys; yy < ye; yy += step) {
          for (int xx = xs; xx < xe; xx += step) {
            const P p = t.Get(src, xx, yy);
            sr += Fmt::R(p);
            sg += Fmt::G(p);
            sb += Fmt::B(p);
            ++n;
          }
        }
        expected[size_t(y) * dst->Width() + x] = Fmt::Pack(int(sr / n), int(sg / n), int(sb / n));
      }
    }
    ASSERT_EQ(t.Pixels(dst), expected);

    // Rotation, nearest pixel, evaluated per pixel.
    const float angle = float(rng() % 628) / 100.0f;
    Canvas* out = t.RandomCanvas(w, h, rng);
    std::vector<P> rotated = t.Pixels(out);
    ASSERT_EQ(src->Rotate(out, angle, 0), kOk);
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    for (int i = 0; i < h; ++i) {
      for (int j = 0; j < w; ++j) {
        const double fx = (w >> 1) + (j - (w >> 1)) * c - (i - (h >> 1)) * s;
        const double fy = (h >> 1) + (j - (w >> 1)) * s + (i - (h >> 1)) * c;
        if (fx > -1 && fx < w && fy > -1 && fy < h) {
          rotated[size_t(i) * w + j] = t.Get(src, int(fx), int(fy));
        }
      }
    }
    ASSERT_EQ(t.Pixels(out), rotated);
    t.device_->DestroyAllSurfaces();
  }
}

TEST_F(Fast16, Neighbourhoods) { CheckNeighbourhoods<F16>(*this); }
TEST_F(Fast32, Neighbourhoods) { CheckNeighbourhoods<F32>(*this); }

// ---- Mosaic -------------------------------------------------------------------

// The block mosaic evaluated block by block, sample by sample, straight from
// its definition (grid moved onto the rectangle, sample step, 32-bit step limit).
template <class Fmt>
std::vector<typename Fmt::Pixel> PlainMosaic(std::vector<typename Fmt::Pixel> pixels, int width,
                                             int height, int n, const Rect* rect, int t, int ox,
                                             int oy) {
  using P = typename Fmt::Pixel;
  if (t < 1) t = 1;
  if (Fmt::kMax == 255 && n / t > 15) t = n / 8;
  const Rect r = ClipToSurface(rect, width, height);
  if (r.left >= r.right || r.top >= r.bottom) return pixels;
  auto align = [n](int64_t origin, int64_t edge) {
    if (edge < origin) return origin - n * ((origin - edge + n - 1) / n);
    return origin + n * ((edge - origin) / n);
  };
  const int64_t gx = align(ox, r.left), gy = align(oy, r.top);
  const std::vector<P> in = pixels;
  for (int64_t y0 = gy; y0 < r.bottom; y0 += n) {
    for (int64_t x0 = gx; x0 < r.right; x0 += n) {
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
    const int n = 1 + int(rng() % (trial % 3 ? 12 : 200));
    const int step = int(rng() % 5) - 1;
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

}  // namespace

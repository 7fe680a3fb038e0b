// 32-bit kernels: integer arithmetic on 8-bit channels; the results have a
// top byte of 0.
#include <cmath>

#include "engine/graphics/simd.h"

#include "engine/graphics/raster_kernels.h"
#include "engine/graphics/vector_rows.h"

namespace raster {

namespace {

using F = Fmt32;

template <class Fn>
inline uint32_t PerChannel(uint32_t d, Fn&& fn) {
  return uint32_t(fn(int(d >> 16) & 255, 2)) << 16 | uint32_t(fn(int(d >> 8) & 255, 1)) << 8 |
         uint32_t(fn(int(d) & 255, 0));
}

inline int Channel(uint32_t p, int c) { return int(p >> (8 * c)) & 255; }
inline int LevelOf(Levels32 k, int c) { return c == 0 ? k.b : c == 1 ? k.g : k.r; }

template <class Fn>
void ColourOp(const Area<uint32_t>& a, Levels32 k, Fn&& fn) {
  ForEachPixel(a, [&](uint32_t p) {
    return PerChannel(p, [&](int d, int c) { return fn(d, LevelOf(k, c)); });
  });
}

template <class Fn>
void PairOp(const BlitRows<uint32_t>& r, Fn&& fn) {
  ForEachPair(r, [&](uint32_t d, uint32_t s) {
    return PerChannel(d, [&](int dc, int c) { return fn(dc, Channel(s, c)); });
  });
}

// The dodge of every (x, y) pair, evaluated once.
struct DodgeTable {
  uint8_t v[256 * 256];
  DodgeTable() {
    for (int x = 0; x < 256; ++x) {
      for (int y = 0; y < 256; ++y) {
        const double q = double(x + 1) / double(256 - y) * 255.0;
        v[x * 256 + y] = uint8_t(q >= 255.0 ? 255 : int(q));
      }
    }
  }
};

const DodgeTable& Dodges() {
  static const DodgeTable table;
  return table;
}

}  // namespace

// Vector forms: 8 pixels at a time in 16-bit lanes, blue and red together
// (p & 0x00FF00FF) and green alone; the same integer formulas as the tails.
namespace {

using namespace simd;

SEIRAN_VECTOR_INLINE V16 RB(V32 p) { return (V16)(p & 0x00FF00FFu); }
SEIRAN_VECTOR_INLINE V16 Gr(V32 p) { return (V16)((p >> 8) & 0x000000FFu); }
// rb lanes and g lanes below 256, g's upper lane 0: gives 0x00RRGGBB.
SEIRAN_VECTOR_INLINE V32 Join(V16 rb, V16 g) { return (V32)rb | ((V32)g << 8); }
SEIRAN_VECTOR_INLINE V16 PairRB(int b, int r) { return (V16)Splat<V32>(uint32_t(r) << 16 | uint32_t(b)); }
SEIRAN_VECTOR_INLINE V16 PairG(int g) { return (V16)Splat<V32>(uint32_t(g)); }
// Saturating byte arithmetic through the unsigned minimum (255 - b is ~b).
SEIRAN_VECTOR_INLINE V8 Min(V8 a, V8 b) { return a < b ? a : b; }
SEIRAN_VECTOR_INLINE V8 AddSat(V8 a, V8 b) { return Min(a, ~b) + b; }
SEIRAN_VECTOR_INLINE V8 SubSat(V8 a, V8 b) { return a - Min(a, b); }
SEIRAN_VECTOR_INLINE V8 Bytes(Levels32 k) {
  return (V8)Splat<V32>(uint32_t(k.r) << 16 | uint32_t(k.g) << 8 | uint32_t(k.b));
}

template <class Vec, class Tail>
SEIRAN_VECTOR_INLINE void Rows(const Area<uint32_t>& a, Vec&& vec, Tail&& tail) {
  simd::Rows<V32, kPixels32>(a, vec, tail);
}
template <class Vec, class Tail>
SEIRAN_VECTOR_INLINE void PairRows(const BlitRows<uint32_t>& r, Vec&& vec, Tail&& tail) {
  simd::PairRows<V32, kPixels32>(r, vec, tail);
}
template <class Vec, class Tail>
SEIRAN_VECTOR_INLINE void TripleRows(const BlitRows<uint32_t>& r, Vec&& vec, Tail&& tail) {
  simd::TripleRows<V32, kPixels32>(r, vec, tail);
}

}  // namespace

#if defined(SEIRAN_AVX512_KERNELS)
// A cache line a step: the byte mask both saturates the three channels and
// clears the top byte; the rest of a row goes under a lane mask too.
SEIRAN_AVX512_TARGET void AddColourAvx512(const Area<uint32_t>& a, Levels32 k) {
  const __m512i kk = _mm512_set1_epi32(int(uint32_t(k.r) << 16 | uint32_t(k.g) << 8 | uint32_t(k.b)));
  const __mmask64 colour = 0x7777777777777777ull;
  for (int j = 0; j < a.height; ++j) {
    uint32_t* row = a.Row(j);
    int i = 0;
    for (; i + 16 <= a.width; i += 16) {
      const __m512i p = _mm512_loadu_si512(row + i);
      _mm512_storeu_si512(row + i, _mm512_maskz_adds_epu8(colour, p, kk));
    }
    if (i < a.width) {
      const __mmask16 lanes = __mmask16((1u << (a.width - i)) - 1);
      const __m512i p = _mm512_maskz_loadu_epi32(lanes, row + i);
      _mm512_mask_storeu_epi32(row + i, lanes, _mm512_maskz_adds_epu8(colour, p, kk));
    }
  }
}
#endif

SEIRAN_HOT void AddColour32(const Area<uint32_t>& a, Levels32 k) {
#if defined(SEIRAN_AVX512_KERNELS)
  if (HasAvx512()) return AddColourAvx512(a, k);
#endif
  const V8 kk = Bytes(k);
  Rows(
      a,
      [&](V32 p) SEIRAN_LAMBDA { return (V32)AddSat((V8)p, kk) & 0x00FFFFFFu; },
      [&](uint32_t p) {
        return PerChannel(p, [&](int d, int c) { return std::min(d + LevelOf(k, c), 255); });
      });
}

SEIRAN_HOT void SubtractColour32(const Area<uint32_t>& a, Levels32 k) {
  const V8 kk = Bytes(k);
  Rows(
      a,
      [&](V32 p) SEIRAN_LAMBDA { return (V32)SubSat((V8)p, kk) & 0x00FFFFFFu; },
      [&](uint32_t p) {
        return PerChannel(p, [&](int d, int c) { return std::max(d - LevelOf(k, c), 0); });
      });
}

SEIRAN_HOT void ScreenColour32(const Area<uint32_t>& a, Levels32 k) {
  const V16 krb = PairRB(k.b, k.r), kg = PairG(k.g);
  Rows(
      a,
      [&](V32 p) SEIRAN_LAMBDA {
        const V16 rb = RB(p), g = Gr(p);
        return Join(rb + (((255 - rb) * krb) >> 8), g + (((255 - g) * kg) >> 8));
      },
      [&](uint32_t p) {
        return PerChannel(p, [&](int d, int c) { return d + ((255 - d) * LevelOf(k, c) >> 8); });
      });
}

SEIRAN_HOT void MultiplyColour32(const Area<uint32_t>& a, Levels32 k) {
  const V16 krb = PairRB(k.b, k.r), kg = PairG(k.g);
  Rows(
      a, [&](V32 p) SEIRAN_LAMBDA { return Join((RB(p) * krb) >> 8, (Gr(p) * kg) >> 8); },
      [&](uint32_t p) {
        return PerChannel(p, [&](int d, int c) { return d * LevelOf(k, c) >> 8; });
      });
}

namespace {

inline uint32_t GreyWeightedPixel(uint32_t p) {
  const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
  return ((3 * r >> 3) + (g >> 1) + (b >> 3)) * 0x010101u;
}

}  // namespace

SEIRAN_HOT void GreyWeighted32(const Area<uint32_t>& a) {
  Rows(
      a,
      [](V32 p) SEIRAN_LAMBDA {
        const V32 r = (p >> 16) & 255u, g = (p >> 8) & 255u, b = p & 255u;
        const V32 v = (3 * r >> 3) + (g >> 1) + (b >> 3);
        return v | v << 8 | v << 16;
      },
      GreyWeightedPixel);
}

uint32_t Sepia32(uint32_t p) {
  const double s = double(0.11f) * F::B(p) + double(0.3f) * F::R(p) + double(0.59f) * F::G(p);
  const double x = s * double(1.0f / 255.0f);
  return uint32_t(int(240 * x)) << 16 | uint32_t(int(200 * x)) << 8 | uint32_t(int(145 * x));
}

namespace {

typedef double VD __attribute__((vector_size(32)));
typedef int32_t VI4 __attribute__((vector_size(16)));
typedef uint32_t VU4 __attribute__((vector_size(16)));

// Four pixels in double lanes, the same operations in the same order as
// Sepia32: the products and sums are exact, x and the three scalings round
// as they do there.
SEIRAN_VECTOR_INLINE VU4 Sepia4(VU4 p) {
  const VD r = __builtin_convertvector((VI4)((p >> 16) & 255u), VD);
  const VD g = __builtin_convertvector((VI4)((p >> 8) & 255u), VD);
  const VD b = __builtin_convertvector((VI4)(p & 255u), VD);
  const VD s = double(0.11f) * b + double(0.3f) * r + double(0.59f) * g;
  const VD x = s * double(1.0f / 255.0f);
  const VU4 cr = (VU4)__builtin_convertvector(240.0 * x, VI4);
  const VU4 cg = (VU4)__builtin_convertvector(200.0 * x, VI4);
  const VU4 cb = (VU4)__builtin_convertvector(145.0 * x, VI4);
  return cr << 16 | cg << 8 | cb;
}

}  // namespace

// The baseline form.
void SepiaRows(const Area<uint32_t>& a) {
  typedef uint32_t V4 __attribute__((vector_size(16)));
  simd::Rows<V4, 4>(a, [](V4 p) SEIRAN_LAMBDA { return Sepia4(p); }, Sepia32);
}

#if defined(SEIRAN_AVX2_KERNELS)
// With integers: the weights are floats, so s is exactly S / 2^27 for the
// integer S = kSepiaRed r + kSepiaGreen g + kSepiaBlue b, and T = S >> 3
// fits 32 bits. Over all 2^24 pixels the three channels of Sepia32 equal
// T kToneRed >> 40, T kToneGreen >> 40 and (T >> 3) kToneBlue >> 40.
//
// The 64-bit products of the even pixels hold their channel in byte 5; the
// odd pixels' multiplier is shifted by 8, so theirs is in byte 6. One word
// blend joins the two, one byte shuffle puts them in place (byte at of each
// pixel) and clears the rest.
constexpr uint32_t kToneRed = 61681, kToneGreen = 51401, kToneBlue = 298125;

// The shuffle's two words of each 16 bytes: byte at of both pixels of the
// word from byte 5 (even) and 6 (odd) of its 64-bit product, the rest cleared.
constexpr uint64_t SepiaPlace(int at, bool high) {
  const uint64_t keep = ~(0xFFull << (8 * at) | 0xFFull << (8 * at + 32));
  return high ? keep | 13ull << (8 * at) | 14ull << (8 * at + 32)
              : keep | 5ull << (8 * at) | 6ull << (8 * at + 32);
}

__attribute__((target("avx2"))) inline __m256i SepiaPlaceAvx2(int at) {
  const int64_t lo = int64_t(SepiaPlace(at, false)), hi = int64_t(SepiaPlace(at, true));
  return _mm256_set_epi64x(hi, lo, hi, lo);
}

__attribute__((target("avx2"))) inline __m256i SepiaChannelAvx2(__m256i even, __m256i odd,
                                                               uint32_t k, __m256i place) {
  const __m256i e = _mm256_mul_epu32(even, _mm256_set1_epi32(int(k)));
  const __m256i o = _mm256_mul_epu32(odd, _mm256_set1_epi32(int(k << 8)));
  return _mm256_shuffle_epi8(_mm256_blend_epi16(e, o, 0x88), place);
}

__attribute__((target("avx2"))) void SepiaRowsAvx2(const Area<uint32_t>& a) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i at_r = SepiaPlaceAvx2(2), at_g = SepiaPlaceAvx2(1), at_b = SepiaPlaceAvx2(0);
  for (int j = 0; j < a.height; ++j) {
    uint32_t* row = a.Row(j);
    int i = 0;
    for (; i + 8 <= a.width; i += 8) {
      const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i));
      const __m256i r = _mm256_and_si256(_mm256_srli_epi32(p, 16), byte);
      const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), byte);
      const __m256i b = _mm256_and_si256(p, byte);
      const __m256i t = _mm256_add_epi32(
          _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(int(kSepiaRed / 8))),
                           _mm256_mullo_epi32(g, _mm256_set1_epi32(int(kSepiaGreen / 8)))),
          _mm256_srli_epi32(_mm256_mullo_epi32(b, _mm256_set1_epi32(int(kSepiaBlue))), 3));
      const __m256i t_odd = _mm256_srli_epi64(t, 32);
      const __m256i t3 = _mm256_srli_epi32(t, 3), t3_odd = _mm256_srli_epi64(t3, 32);
      const __m256i out =
          _mm256_or_si256(_mm256_or_si256(SepiaChannelAvx2(t, t_odd, kToneRed, at_r),
                                          SepiaChannelAvx2(t, t_odd, kToneGreen, at_g)),
                          SepiaChannelAvx2(t3, t3_odd, kToneBlue, at_b));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + i), out);
    }
    for (; i < a.width; ++i) row[i] = Sepia32(row[i]);
  }
}
#endif

#if defined(SEIRAN_AVX512_KERNELS)
// The same on sixteen pixels a step; the rest of a row (or a row shorter
// than a vector) under a lane mask.
SEIRAN_AVX512_TARGET inline __m512i SepiaPlaceAvx512(int at) {
  const int64_t lo = int64_t(SepiaPlace(at, false)), hi = int64_t(SepiaPlace(at, true));
  return _mm512_set_epi64(hi, lo, hi, lo, hi, lo, hi, lo);
}

SEIRAN_AVX512_TARGET inline __m512i SepiaChannelAvx512(__m512i even, __m512i odd, uint32_t k,
                                                       __m512i place) {
  const __m512i e = _mm512_mul_epu32(even, _mm512_set1_epi32(int(k)));
  const __m512i o = _mm512_mul_epu32(odd, _mm512_set1_epi32(int(k << 8)));
  return _mm512_shuffle_epi8(_mm512_mask_blend_epi16(0x88888888u, e, o), place);
}

SEIRAN_AVX512_TARGET inline void SepiaStepAvx512(uint32_t* row, __mmask16 lanes, __m512i at_r,
                                                 __m512i at_g, __m512i at_b) {
  const __m512i byte = _mm512_set1_epi32(0xFF);
  const __m512i p = _mm512_maskz_loadu_epi32(lanes, row);
  const __m512i r = _mm512_and_si512(_mm512_srli_epi32(p, 16), byte);
  const __m512i g = _mm512_and_si512(_mm512_srli_epi32(p, 8), byte);
  const __m512i b = _mm512_and_si512(p, byte);
  const __m512i t = _mm512_add_epi32(
      _mm512_add_epi32(_mm512_mullo_epi32(r, _mm512_set1_epi32(int(kSepiaRed / 8))),
                       _mm512_mullo_epi32(g, _mm512_set1_epi32(int(kSepiaGreen / 8)))),
      _mm512_srli_epi32(_mm512_mullo_epi32(b, _mm512_set1_epi32(int(kSepiaBlue))), 3));
  const __m512i t_odd = _mm512_srli_epi64(t, 32);
  const __m512i t3 = _mm512_srli_epi32(t, 3), t3_odd = _mm512_srli_epi64(t3, 32);
  // The three channels sit in bytes of their own: one three-way OR (0xFE).
  const __m512i out = _mm512_ternarylogic_epi32(SepiaChannelAvx512(t, t_odd, kToneRed, at_r),
                                                SepiaChannelAvx512(t, t_odd, kToneGreen, at_g),
                                                SepiaChannelAvx512(t3, t3_odd, kToneBlue, at_b), 0xFE);
  _mm512_mask_storeu_epi32(row, lanes, out);
}

SEIRAN_AVX512_TARGET void SepiaRowsAvx512(const Area<uint32_t>& a) {
  const __m512i at_r = SepiaPlaceAvx512(2), at_g = SepiaPlaceAvx512(1), at_b = SepiaPlaceAvx512(0);
  for (int j = 0; j < a.height; ++j) {
    uint32_t* row = a.Row(j);
    int i = 0;
    for (; i + 16 <= a.width; i += 16) SepiaStepAvx512(row + i, __mmask16(0xFFFF), at_r, at_g, at_b);
    if (i < a.width) SepiaStepAvx512(row + i, __mmask16((1u << (a.width - i)) - 1), at_r, at_g, at_b);
  }
}
#endif

void Sepia32Area(const Area<uint32_t>& a) {
#if defined(SEIRAN_AVX512_KERNELS)
  if (HasAvx512()) return SepiaRowsAvx512(a);
#endif
#if defined(SEIRAN_AVX2_KERNELS)
  if (__builtin_cpu_supports("avx2")) return SepiaRowsAvx2(a);
#endif
  SepiaRows(a);
}

SEIRAN_HOT void GreyAverage32(const Area<uint32_t>& a) {
  Rows(
      a,
      [](V32 p) SEIRAN_LAMBDA {
        // (x * 43691) >> 17 is floor(x / 3) for every sum up to 765.
        const V32 v = (((p >> 16) & 255u) + ((p >> 8) & 255u) + (p & 255u)) * 43691u >> 17;
        return v | v << 8 | v << 16;
      },
      [](uint32_t p) {
        const uint32_t v = (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
        return v * 0x010101u;
      });
}

SEIRAN_HOT void BltAdd32(const BlitRows<uint32_t>& r) {
  PairRows(
      r,
      [](V32 d, V32 s) SEIRAN_LAMBDA { return (V32)AddSat((V8)d, (V8)s) & 0x00FFFFFFu; },
      [](uint32_t d, uint32_t s) {
        return PerChannel(d, [&](int dc, int c) { return std::min(dc + Channel(s, c), 255); });
      });
}

SEIRAN_HOT void BltSubtract32(const BlitRows<uint32_t>& r) {
  PairRows(
      r, [](V32 d, V32 s) SEIRAN_LAMBDA { return (V32)SubSat((V8)d, (V8)s) & 0x00FFFFFFu; },
      [](uint32_t d, uint32_t s) {
        return PerChannel(d, [&](int dc, int c) { return std::max(dc - Channel(s, c), 0); });
      });
}

SEIRAN_HOT void BltMultiply32(const BlitRows<uint32_t>& r) {
  PairRows(
      r, [](V32 d, V32 s) SEIRAN_LAMBDA { return Join((RB(d) * RB(s)) >> 8, (Gr(d) * Gr(s)) >> 8); },
      [](uint32_t d, uint32_t s) {
        return PerChannel(d, [&](int dc, int c) { return dc * Channel(s, c) >> 8; });
      });
}

#if defined(SEIRAN_AVX512_KERNELS)
// The same on sixteen pixels a step, the rest of a row under a lane mask.
// (Lambdas would not take the target of their function.)
struct ConstantBlend512 {
  __m512i krb, kg, irb, ig, keys;
  bool keyed;
};

SEIRAN_AVX512_TARGET inline void BlendConstantStepAvx512(uint32_t* d, const uint32_t* s,
                                                         __mmask16 lanes,
                                                         const ConstantBlend512& c) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF), byte = _mm512_set1_epi32(0xFF);
  const __m512i dv = _mm512_maskz_loadu_epi32(lanes, d), sv = _mm512_maskz_loadu_epi32(lanes, s);
  const __m512i rb = _mm512_srli_epi16(
      _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(sv, low), c.krb),
                       _mm512_mullo_epi16(_mm512_and_si512(dv, low), c.irb)),
      8);
  const __m512i g = _mm512_srli_epi16(
      _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi32(sv, 8), byte), c.kg),
                       _mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi32(dv, 8), byte), c.ig)),
      8);
  // Key pixels of the source leave Dst as it is.
  if (c.keyed) lanes &= __mmask16(~_mm512_cmpeq_epi32_mask(sv, c.keys));
  _mm512_mask_storeu_epi32(d, lanes, _mm512_or_si512(rb, _mm512_slli_epi32(g, 8)));
}

SEIRAN_AVX512_TARGET void BlendConstantAvx512(const BlitRows<uint32_t>& r, Levels32 k, bool keyed,
                                              uint32_t key) {
  const ConstantBlend512 c{_mm512_set1_epi32(int(uint32_t(k.r) << 16 | uint32_t(k.b))),
                           _mm512_set1_epi32(k.g),
                           _mm512_set1_epi32(int(uint32_t(255 - k.r) << 16 | uint32_t(255 - k.b))),
                           _mm512_set1_epi32(255 - k.g), _mm512_set1_epi32(int(key)), keyed};
  const int w = r.width, h = r.height;
  const int64_t dp = r.dst.pitch, sp = r.src.pitch;
  uint32_t* d = r.dst.first;
  const uint32_t* s = r.src.first;
  for (int j = 0; j < h; ++j, d += dp, s += sp) {
    int i = 0;
    for (; i + 16 <= w; i += 16) BlendConstantStepAvx512(d + i, s + i, __mmask16(0xFFFF), c);
    if (i < w) BlendConstantStepAvx512(d + i, s + i, __mmask16((1u << (w - i)) - 1), c);
  }
}
#endif

SEIRAN_HOT void BlendConstant32(const BlitRows<uint32_t>& r, Levels32 k, bool keyed,
                                uint32_t key) {
#if defined(SEIRAN_AVX512_KERNELS)
  if (HasAvx512()) return BlendConstantAvx512(r, k, keyed, key);
#endif
  const V16 krb = PairRB(k.b, k.r), kg = PairG(k.g);
  const V16 irb = PairRB(255 - k.b, 255 - k.r), ig = PairG(255 - k.g);
  const V32 keys = Splat<V32>(key);
  auto tail = [&](uint32_t d, uint32_t s) {
    if (keyed && s == key) return d;
    return PerChannel(d, [&](int dc, int c) {
      const int kc = LevelOf(k, c);
      return (Channel(s, c) * kc + dc * (255 - kc)) >> 8;
    });
  };
  auto blend = [&](V32 d, V32 s) SEIRAN_LAMBDA {
    return Join((RB(s) * krb + RB(d) * irb) >> 8, (Gr(s) * kg + Gr(d) * ig) >> 8);
  };
  if (keyed) {
    PairRows(r, [&](V32 d, V32 s) SEIRAN_LAMBDA { return Select((V32)(s == keys), d, blend(d, s)); }, tail);
  } else {
    PairRows(r, blend, tail);
  }
}

SEIRAN_HOT void BltMasked32(const BlitRows<uint32_t>& r) {
  TripleRows(
      r,
      [](V32 d, V32 s, V32 m) SEIRAN_LAMBDA {
        const V16 mrb = RB(m), mg = Gr(m);
        const V32 out = Join((RB(d) * (255 - mrb) + RB(s) * mrb) >> 8,
                             (Gr(d) * (255 - mg) + Gr(s) * mg) >> 8);
        return Select((V32)(m == 0u), d, out);
      },
      [](uint32_t d, uint32_t s, uint32_t m) {
        if (m == 0) return d;
        return PerChannel(d, [&](int dc, int c) {
          const int mc = Channel(m, c);
          return (dc * (255 - mc) + Channel(s, c) * mc) >> 8;
        });
      });
}

namespace {

// floor(m * K / 65536) for 8-bit m in 16-bit lanes, K = kh * 256 + kl.
SEIRAN_VECTOR_INLINE V16 ScaleMask(V16 m, V16 kh, V16 kl) { return (m * kh + ((m * kl) >> 8)) >> 8; }

// The K with floor(m K / 65536) = scaled[m] for every m, or 0 when there
// is none below 65536. scaled[m] = trunc(m o) for one o in [0, 1), and the
// intervals [scaled[m] / m, (scaled[m] + 1) / m) then meet in a range at
// least 1/65025 wide, which holds a multiple of 1/65536.
uint32_t MaskScale(const uint8_t* scaled) {
  uint32_t k = 0;
  for (uint32_t m = 1; m < 256; ++m) k = std::max(k, (uint32_t(scaled[m]) * 65536 + m - 1) / m);
  if (k > 65535) return 0;
  for (uint32_t m = 0; m < 256; ++m) {
    if ((m * k) >> 16 != scaled[m]) return 0;
  }
  return k;
}

}  // namespace

#if defined(SEIRAN_AVX2_KERNELS)
// The greens of a and b side by side in 16-bit lanes (lambdas would not
// take the target of their function).
__attribute__((target("avx2"))) inline __m256i GreensAvx2(__m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(a, 8), _mm256_set1_epi32(0xFF)),
                         _mm256_and_si256(_mm256_slli_epi32(b, 8), _mm256_set1_epi32(0x00FF0000)));
}

__attribute__((target("avx2"))) inline __m256i LoadAvx2(const uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// (d (255 - m) + s m) >> 8 in 16-bit lanes.
__attribute__((target("avx2"))) inline __m256i LerpAvx2(__m256i d, __m256i s, __m256i m) {
  const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(255), m);
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(d, inverse), _mm256_mullo_epi16(s, m)), 8);
}

__attribute__((target("avx2"))) inline __m256i ScaleMaskAvx2(__m256i m, __m256i kk, uint32_t k) {
  return k ? _mm256_mulhi_epu16(m, kk) : m;
}

// Sixteen pixels a step as in the cross-fade; the mask scaled by
// floor(m k / 65536), the high multiply, unless full (k 0).
__attribute__((target("avx2"))) void OpacityRowsAvx2(const BlitRows<uint32_t>& r, uint32_t k,
                                                     const uint8_t* scaled) {
  const __m256i rb = _mm256_set1_epi32(0x00FF00FF), low = _mm256_set1_epi32(0xFF),
                mid = _mm256_set1_epi32(0xFF00), kk = _mm256_set1_epi16(short(k));
  const int w = r.width, h = r.height;
  const int64_t dp = r.dst.pitch, sp = r.src.pitch, mp = r.mask.pitch;
  uint32_t* d = r.dst.first;
  const uint32_t* s = r.src.first;
  const uint32_t* m = r.mask.first;
  for (int j = 0; j < h; ++j, d += dp, s += sp, m += mp) {
    int i = 0;
    for (; i + 16 <= w; i += 16) {
      const __m256i d0 = LoadAvx2(d + i), d1 = LoadAvx2(d + i + 8), s0 = LoadAvx2(s + i),
                    s1 = LoadAvx2(s + i + 8), m0 = LoadAvx2(m + i), m1 = LoadAvx2(m + i + 8);
      const __m256i g = LerpAvx2(GreensAvx2(d0, d1), GreensAvx2(s0, s1), ScaleMaskAvx2(GreensAvx2(m0, m1), kk, k));
      const __m256i out0 = _mm256_or_si256(
          LerpAvx2(_mm256_and_si256(d0, rb), _mm256_and_si256(s0, rb), ScaleMaskAvx2(_mm256_and_si256(m0, rb), kk, k)),
          _mm256_slli_epi32(_mm256_and_si256(g, low), 8));
      const __m256i out1 = _mm256_or_si256(
          LerpAvx2(_mm256_and_si256(d1, rb), _mm256_and_si256(s1, rb), ScaleMaskAvx2(_mm256_and_si256(m1, rb), kk, k)),
          _mm256_and_si256(_mm256_srli_epi32(g, 8), mid));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out0);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 8), out1);
    }
    for (; i < w; ++i) {
      d[i] = PerChannel(d[i], [&](int dc, int c) {
        const int mc = scaled[Channel(m[i], c)];
        return (dc * (255 - mc) + Channel(s[i], c) * mc) >> 8;
      });
    }
  }
}
#endif

#if defined(SEIRAN_AVX512_KERNELS)
namespace {

// The greens of a and b side by side in 16-bit lanes: byte 1 of each pixel
// to byte 0 from a and to byte 2 from b, the other bytes cleared.
SEIRAN_AVX512_TARGET inline __m512i GreensAvx512(__m512i a, __m512i b) {
  const int64_t lo = int64_t(0x8005800580018001ull), hi = int64_t(0x800D800D80098009ull);
  const __m512i at = _mm512_set_epi64(hi, lo, hi, lo, hi, lo, hi, lo);
  return _mm512_mask_shuffle_epi8(_mm512_shuffle_epi8(a, at), 0x4444444444444444ull, b, at);
}

// Sixteen pixels at p + 16 under lanes1 after the sixteen at p under lanes0.
struct Pair512 {
  __m512i v0, v1;
};

SEIRAN_AVX512_TARGET inline Pair512 LoadPairAvx512(const uint32_t* p, __mmask16 lanes0,
                                                   __mmask16 lanes1) {
  return {_mm512_maskz_loadu_epi32(lanes0, p), _mm512_maskz_loadu_epi32(lanes1, p + 16)};
}

// Blue and red of each half, the greens of both in g, back to pixels.
SEIRAN_AVX512_TARGET inline void StorePairAvx512(uint32_t* p, __mmask16 lanes0, __mmask16 lanes1,
                                                 __m512i rb0, __m512i rb1, __m512i g) {
  // a | (b & c): 0xF8.
  const __m512i mid = _mm512_set1_epi32(0xFF00);
  _mm512_mask_storeu_epi32(p, lanes0, _mm512_ternarylogic_epi32(rb0, _mm512_slli_epi32(g, 8), mid, 0xF8));
  _mm512_mask_storeu_epi32(p + 16, lanes1,
                           _mm512_ternarylogic_epi32(rb1, _mm512_srli_epi32(g, 8), mid, 0xF8));
}

// The lane masks of the n < 32 pixels left in a row.
inline __mmask16 FirstLanes(int n) { return __mmask16(n >= 16 ? 0xFFFF : (1u << n) - 1); }
inline __mmask16 SecondLanes(int n) { return __mmask16(n > 16 ? (1u << (n - 16)) - 1 : 0); }

// (d (255 - m) + s m) >> 8 in 16-bit lanes.
SEIRAN_AVX512_TARGET inline __m512i LerpAvx512(__m512i d, __m512i s, __m512i m) {
  const __m512i inverse = _mm512_sub_epi16(_mm512_set1_epi16(255), m);
  return _mm512_srli_epi16(
      _mm512_add_epi16(_mm512_mullo_epi16(d, inverse), _mm512_mullo_epi16(s, m)), 8);
}

SEIRAN_AVX512_TARGET inline __m512i ScaleMaskAvx512(__m512i m, __m512i kk, uint32_t k) {
  return k ? _mm512_mulhi_epu16(m, kk) : m;
}

// 32 pixels under the two lane masks through blend, a function object on
// 16-bit lanes of Dst, source and mask: blue and red of each half, and the
// greens of both halves in one vector, so no lane idles.
template <class Blend>
SEIRAN_AVX512_TARGET inline void BlendStepAvx512(uint32_t* d, const uint32_t* s, const uint32_t* m,
                                                 __mmask16 lanes0, __mmask16 lanes1,
                                                 const Blend& blend) {
  const __m512i rb = _mm512_set1_epi32(0x00FF00FF);
  const Pair512 dv = LoadPairAvx512(d, lanes0, lanes1), sv = LoadPairAvx512(s, lanes0, lanes1),
                mv = LoadPairAvx512(m, lanes0, lanes1);
  const __m512i g = blend(GreensAvx512(dv.v0, dv.v1), GreensAvx512(sv.v0, sv.v1),
                          GreensAvx512(mv.v0, mv.v1));
  const __m512i rb0 = blend(_mm512_and_si512(dv.v0, rb), _mm512_and_si512(sv.v0, rb),
                            _mm512_and_si512(mv.v0, rb));
  const __m512i rb1 = blend(_mm512_and_si512(dv.v1, rb), _mm512_and_si512(sv.v1, rb),
                            _mm512_and_si512(mv.v1, rb));
  StorePairAvx512(d, lanes0, lanes1, rb0, rb1, g);
}

// The rows 32 pixels a step, the rest of each (or a row shorter than a
// step) under lane masks.
template <class Blend>
SEIRAN_AVX512_TARGET inline void BlendRowsAvx512(const BlitRows<uint32_t>& r, const Blend& blend) {
  const int w = r.width, h = r.height;
  const int64_t dp = r.dst.pitch, sp = r.src.pitch, mp = r.mask.pitch;
  uint32_t* d = r.dst.first;
  const uint32_t* s = r.src.first;
  const uint32_t* m = r.mask.first;
  for (int j = 0; j < h; ++j, d += dp, s += sp, m += mp) {
    int i = 0;
    for (; i + 32 <= w; i += 32) BlendStepAvx512(d + i, s + i, m + i, 0xFFFF, 0xFFFF, blend);
    if (i < w) BlendStepAvx512(d + i, s + i, m + i, FirstLanes(w - i), SecondLanes(w - i), blend);
  }
}

// The AVX2 kernel's arithmetic: the mask scaled unless full (k 0).
struct OpacityBlendAvx512 {
  __m512i kk;
  uint32_t k;
  SEIRAN_AVX512_TARGET __m512i operator()(__m512i d, __m512i s, __m512i m) const {
    return LerpAvx512(d, s, ScaleMaskAvx512(m, kk, k));
  }
};

SEIRAN_AVX512_TARGET void OpacityRowsAvx512(const BlitRows<uint32_t>& r, uint32_t k) {
  BlendRowsAvx512(r, OpacityBlendAvx512{_mm512_set1_epi16(short(k)), k});
}

}  // namespace
#endif

SEIRAN_HOT void BltMaskedOpacity32(const BlitRows<uint32_t>& r, double opacity) {
  uint8_t scaled[256];
  for (int m = 0; m < 256; ++m) scaled[m] = uint8_t(int(m * opacity));
  const bool full = scaled[255] == 255;  // full opacity: the mask as it is
  const uint32_t k = full ? 0 : MaskScale(scaled);
#if defined(SEIRAN_AVX512_KERNELS)
  if ((full || k != 0) && HasAvx512()) return OpacityRowsAvx512(r, k);
#endif
#if defined(SEIRAN_AVX2_KERNELS)
  if ((full || k != 0) && __builtin_cpu_supports("avx2")) return OpacityRowsAvx2(r, k, scaled);
#endif
  auto tail = [&](uint32_t d, uint32_t s, uint32_t m) {
    return PerChannel(d, [&](int dc, int c) {
      const int mc = scaled[Channel(m, c)];
      return (dc * (255 - mc) + Channel(s, c) * mc) >> 8;
    });
  };
  auto blend = [](V32 d, V32 s, V16 mrb, V16 mg) SEIRAN_LAMBDA {
    return Join((RB(d) * (255 - mrb) + RB(s) * mrb) >> 8, (Gr(d) * (255 - mg) + Gr(s) * mg) >> 8);
  };
  if (full) {
    TripleRows(r, [&](V32 d, V32 s, V32 m) SEIRAN_LAMBDA { return blend(d, s, RB(m), Gr(m)); },
               tail);
    return;
  }
  if (k == 0) {
    ForEachTriple(r, tail);
    return;
  }
  const V16 kh = Splat<V16>(uint16_t(k >> 8)), kl = Splat<V16>(uint16_t(k & 255));
  TripleRows(
      r,
      [&](V32 d, V32 s, V32 m) SEIRAN_LAMBDA {
        return blend(d, s, ScaleMask(RB(m), kh, kl), ScaleMask(Gr(m), kh, kl));
      },
      tail);
}

void BltMaskedMultiply32(const BlitRows<uint32_t>& r) {
  ForEachTriple(r, [](uint32_t d, uint32_t s, uint32_t m) {
    return PerChannel(d, [&](int dc, int c) {
      const int mc = Channel(m, c), sc = Channel(s, c);
      const int t = (dc * (255 - mc) + sc * mc) >> 8;
      return sc * t >> 8;
    });
  });
}

namespace {

// floor(x / 255) for x <= 65025 in 16-bit lanes.
SEIRAN_VECTOR_INLINE V16 Div255(V16 x) {
  x += 1;
  return (x + (x >> 8)) >> 8;
}

SEIRAN_VECTOR_INLINE V16 Crossfade(V16 d, V16 s, V16 m) {
  return Div255(Div255(d * s) * (255 - m)) + Div255(s * m);
}

}  // namespace

namespace {

uint32_t CrossfadePixel(uint32_t d, uint32_t s, uint32_t m) {
  return PerChannel(d, [&](int dc, int c) {
    const int mc = Channel(m, c), sc = Channel(s, c);
    return (dc * sc / 255) * (255 - mc) / 255 + sc * mc / 255;
  });
}

// The baseline form.
void CrossfadeRows(const BlitRows<uint32_t>& r) {
  // Sixteen pixels a step: blue and red of each half, and the greens of both
  // halves in one vector, so no lane idles.
  auto greens = [](V32 a, V32 b) SEIRAN_LAMBDA {
    return (V16)(((a >> 8) & 0xFFu) | ((b << 8) & 0x00FF0000u));
  };
  const int w = r.width, h = r.height;
  const int64_t dp = r.dst.pitch, sp = r.src.pitch, mp = r.mask.pitch;
  uint32_t* d = r.dst.first;
  const uint32_t* s = r.src.first;
  const uint32_t* m = r.mask.first;
  for (int j = 0; j < h; ++j, d += dp, s += sp, m += mp) {
    int i = 0;
    for (; i + 2 * kPixels32 <= w; i += 2 * kPixels32) {
      const V32 d0 = Load<V32>(d + i), d1 = Load<V32>(d + i + kPixels32);
      const V32 s0 = Load<V32>(s + i), s1 = Load<V32>(s + i + kPixels32);
      const V32 m0 = Load<V32>(m + i), m1 = Load<V32>(m + i + kPixels32);
      const V32 g = (V32)Crossfade(greens(d0, d1), greens(s0, s1), greens(m0, m1));
      Store(d + i, (V32)Crossfade(RB(d0), RB(s0), RB(m0)) | (g & 0xFFu) << 8);
      Store(d + i + kPixels32, (V32)Crossfade(RB(d1), RB(s1), RB(m1)) | (g >> 8 & 0xFF00u));
    }
    for (; i < w; ++i) d[i] = CrossfadePixel(d[i], s[i], m[i]);
  }
}

#if defined(SEIRAN_AVX2_KERNELS)
// The same with AVX2's high multiply: x / 255 is (x * 0x8081) >> 23 for every
// 16-bit x.
__attribute__((target("avx2"))) inline __m256i Div255Avx2(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(0x8081))), 7);
}

__attribute__((target("avx2"))) inline __m256i CrossfadeAvx2(__m256i d, __m256i s, __m256i m) {
  const __m256i t = Div255Avx2(_mm256_mullo_epi16(d, s));
  const __m256i faded = _mm256_mullo_epi16(t, _mm256_sub_epi16(_mm256_set1_epi16(255), m));
  return _mm256_add_epi16(Div255Avx2(faded), Div255Avx2(_mm256_mullo_epi16(s, m)));
}

__attribute__((target("avx2"))) void CrossfadeRowsAvx2(const BlitRows<uint32_t>& r) {
  const __m256i rb = _mm256_set1_epi32(0x00FF00FF), low = _mm256_set1_epi32(0xFF),
                mid = _mm256_set1_epi32(0xFF00);
  const int w = r.width, h = r.height;
  const int64_t dp = r.dst.pitch, sp = r.src.pitch, mp = r.mask.pitch;
  uint32_t* d = r.dst.first;
  const uint32_t* s = r.src.first;
  const uint32_t* m = r.mask.first;
  for (int j = 0; j < h; ++j, d += dp, s += sp, m += mp) {
    int i = 0;
    for (; i + 16 <= w; i += 16) {
      const __m256i d0 = LoadAvx2(d + i), d1 = LoadAvx2(d + i + 8), s0 = LoadAvx2(s + i),
                    s1 = LoadAvx2(s + i + 8), m0 = LoadAvx2(m + i), m1 = LoadAvx2(m + i + 8);
      const __m256i g =
          CrossfadeAvx2(GreensAvx2(d0, d1), GreensAvx2(s0, s1), GreensAvx2(m0, m1));
      const __m256i out0 = _mm256_or_si256(
          CrossfadeAvx2(_mm256_and_si256(d0, rb), _mm256_and_si256(s0, rb), _mm256_and_si256(m0, rb)),
          _mm256_slli_epi32(_mm256_and_si256(g, low), 8));
      const __m256i out1 = _mm256_or_si256(
          CrossfadeAvx2(_mm256_and_si256(d1, rb), _mm256_and_si256(s1, rb), _mm256_and_si256(m1, rb)),
          _mm256_and_si256(_mm256_srli_epi32(g, 8), mid));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out0);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i + 8), out1);
    }
    for (; i < w; ++i) d[i] = CrossfadePixel(d[i], s[i], m[i]);
  }
}
#endif

#if defined(SEIRAN_AVX512_KERNELS)
// The same on 32 pixels a step.
SEIRAN_AVX512_TARGET inline __m512i Div255Avx512(__m512i x) {
  return _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(short(0x8081))), 7);
}

SEIRAN_AVX512_TARGET inline __m512i CrossfadeAvx512(__m512i d, __m512i s, __m512i m) {
  const __m512i t = Div255Avx512(_mm512_mullo_epi16(d, s));
  const __m512i faded = _mm512_mullo_epi16(t, _mm512_sub_epi16(_mm512_set1_epi16(255), m));
  return _mm512_add_epi16(Div255Avx512(faded), Div255Avx512(_mm512_mullo_epi16(s, m)));
}

struct CrossfadeBlendAvx512 {
  SEIRAN_AVX512_TARGET __m512i operator()(__m512i d, __m512i s, __m512i m) const {
    return CrossfadeAvx512(d, s, m);
  }
};

SEIRAN_AVX512_TARGET void CrossfadeRowsAvx512(const BlitRows<uint32_t>& r) {
  BlendRowsAvx512(r, CrossfadeBlendAvx512{});
}
#endif

}  // namespace

void BltMaskedCrossfade32(const BlitRows<uint32_t>& r) {
#if defined(SEIRAN_AVX512_KERNELS)
  if (HasAvx512()) return CrossfadeRowsAvx512(r);
#endif
#if defined(SEIRAN_AVX2_KERNELS)
  if (__builtin_cpu_supports("avx2")) return CrossfadeRowsAvx2(r);
#endif
  CrossfadeRows(r);
}

int Dodge(int x, int y) { return Dodges().v[(x & 255) * 256 + (y & 255)]; }

void BltLayerBlend32(const BlitRows<uint32_t>& r, bool keyed, uint32_t key) {
  const uint8_t* dodge = Dodges().v;
  ForEachPair(r, [&](uint32_t d, uint32_t s) {
    if (keyed && s == key) return d;
    return PerChannel(d, [&](int dc, int c) { return dodge[dc * 256 + Channel(s, c)]; });
  });
}

void ColourDodge32(const Area<uint32_t>& a, Levels32 k) {
  const uint8_t* dodge = Dodges().v;
  ColourOp(a, k, [dodge](int d, int kc) { return dodge[d * 256 + kc]; });
}

void BltDodgeMasked32(const BlitRows<uint32_t>& r) {
  const uint8_t* dodge = Dodges().v;
  ForEachTriple(r, [dodge](uint32_t d, uint32_t s, uint32_t m) {
    if (m == 0) return d;
    return PerChannel(d, [&](int dc, int c) {
      const int scaled = Channel(s, c) * Channel(m, c) >> 8;
      return dodge[dc * 256 + scaled];
    });
  });
}

namespace {

// v for (floor(m * s / 256), d): the overlay of one red channel.
struct OverlayTable {
  uint8_t v[256 * 256];
  OverlayTable() {
    const double k = double(0.003921569f);
    for (int q = 0; q < 256; ++q) {
      for (int d = 0; d < 256; ++d) {
        const double t = q * k, o = d * k;
        int value = d >= 128 ? 255 - int((1.0 - t) * (1.0 - o) * 2.0 * 255.0)
                             : int(t * o * 2.0 * 255.0);
        v[q * 256 + d] = uint8_t(std::clamp(value, 0, 255));
      }
    }
  }
};

}  // namespace

void BltOverlay32(const BlitRows<uint32_t>& r) {
  static const OverlayTable table;
  ForEachTriple(r, [](uint32_t d, uint32_t s, uint32_t m) {
    if (m == 0) return d;
    const int q = F::R(m) * F::R(s) >> 8;
    return uint32_t(table.v[q * 256 + F::R(d)]) * 0x010101u;
  });
}

}  // namespace raster

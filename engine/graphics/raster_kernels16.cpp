// RGB555 kernels. Whole vectors of 16 pixels compute the formulas of the
// blend tables with integers (the products stay below 1024, so 16-bit lanes
// hold them); the rest of each row reads the tables themselves.
#include <cstring>

#include "engine/graphics/blend_tables.h"
#include "engine/graphics/raster_kernels.h"
#include "engine/graphics/simd.h"
#include "engine/graphics/vector_rows.h"

namespace raster {

using F = Fmt555;

AlphaLevels555::AlphaLevels555(const uint8_t* alpha, uint32_t level_colour)
    : kr(F::ColourR(level_colour)), kg(F::ColourG(level_colour)), kb(F::ColourB(level_colour)) {
  for (int d = 0; d < 32; ++d) {
    for (int s = 0; s < 32; ++s) {
      r[d * 32 + s] = alpha[d * 1024 + s * 32 + kr];
      g[d * 32 + s] = alpha[d * 1024 + s * 32 + kg];
      b[d * 32 + s] = alpha[d * 1024 + s * 32 + kb];
    }
  }
}

namespace {

using namespace simd;
constexpr int kN = simd::kPixels16;

// floor(x / 31) for x <= 961.
SEIRAN_VECTOR_INLINE V16 Div31(V16 x) {
  x += 1;
  return (x + (x >> 5)) >> 5;
}

// fn(d, s, m) on each of the three 5-bit channels, packed again.
template <class Fn>
SEIRAN_VECTOR_INLINE V16 Channels(V16 d, V16 s, V16 m, Fn&& fn) {
  const V16 r = fn((d >> 10) & 31, (s >> 10) & 31, (m >> 10) & 31);
  const V16 g = fn((d >> 5) & 31, (s >> 5) & 31, (m >> 5) & 31);
  const V16 b = fn(d & 31, s & 31, m & 31);
  return r << 10 | g << 5 | b;
}

// The formula of each two-dimensional table, a the pixel channel and b the
// colour or source channel.
SEIRAN_VECTOR_INLINE V16 Min(V16 a, V16 b) { return a < b ? a : b; }
SEIRAN_VECTOR_INLINE V16 Formula(Op555 op, V16 a, V16 b) {
  switch (op) {
    case Op555::kAdd:
      return Min(a + b, Splat<V16>(uint16_t(31)));
    case Op555::kSubtract:
      return a - Min(a, b);
    case Op555::kMultiply:
      return Div31(a * b);
    case Op555::kScreen:
      break;
  }
  return a + Div31((31 - a) * b);
}

const uint8_t* TableOf(Op555 op) {
  const BlendTables555& t = Tables555();
  switch (op) {
    case Op555::kAdd:
      return t.add;
    case Op555::kSubtract:
      return t.subtract;
    case Op555::kMultiply:
      return t.multiply;
    case Op555::kScreen:
      break;
  }
  return t.screen;
}

template <Op555 kOp>
SEIRAN_VECTOR_INLINE void ColourOpRows(const Area<uint16_t>& a, int kr, int kg, int kb) {
  const uint8_t* table = TableOf(kOp);
  uint8_t lr[32], lg[32], lb[32];
  for (int d = 0; d < 32; ++d) {
    lr[d] = table[d * 32 + kr];
    lg[d] = table[d * 32 + kg];
    lb[d] = table[d * 32 + kb];
  }
  const V16 k = Splat<V16>(uint16_t(kr << 10 | kg << 5 | kb));
  simd::Rows<V16, kN>(
      a,
      [&](V16 p) SEIRAN_LAMBDA {
        return Channels(p, k, p, [](V16 d, V16 c, V16) SEIRAN_LAMBDA {
          return Formula(kOp, d, c);
        });
      },
      [&](uint16_t p) { return F::Pack(lr[F::R(p)], lg[F::G(p)], lb[F::B(p)]); });
}

template <Op555 kOp>
SEIRAN_VECTOR_INLINE void PairOpRows(const BlitRows<uint16_t>& r) {
  const uint8_t* table = TableOf(kOp);
  simd::PairRows<V16, kN>(
      r,
      [](V16 d, V16 s) SEIRAN_LAMBDA {
        return Channels(d, s, s, [](V16 dc, V16 sc, V16) SEIRAN_LAMBDA {
          return Formula(kOp, dc, sc);
        });
      },
      [table](uint16_t d, uint16_t s) {
        return F::Pack(table[F::R(d) * 32 + F::R(s)], table[F::G(d) * 32 + F::G(s)],
                       table[F::B(d) * 32 + F::B(s)]);
      });
}

// alpha[d][s][m] = (d (31 - m) + s m) / 31.
SEIRAN_VECTOR_INLINE V16 Alpha(V16 d, V16 s, V16 m) { return Div31(d * (31 - m) + s * m); }

}  // namespace

SEIRAN_HOT void ColourOp555(const Area<uint16_t>& a, Op555 op, int kr, int kg, int kb) {
  switch (op) {
    case Op555::kAdd:
      return ColourOpRows<Op555::kAdd>(a, kr, kg, kb);
    case Op555::kSubtract:
      return ColourOpRows<Op555::kSubtract>(a, kr, kg, kb);
    case Op555::kMultiply:
      return ColourOpRows<Op555::kMultiply>(a, kr, kg, kb);
    case Op555::kScreen:
      return ColourOpRows<Op555::kScreen>(a, kr, kg, kb);
  }
}

SEIRAN_HOT void PairOp555(const BlitRows<uint16_t>& r, Op555 op) {
  switch (op) {
    case Op555::kAdd:
      return PairOpRows<Op555::kAdd>(r);
    case Op555::kSubtract:
      return PairOpRows<Op555::kSubtract>(r);
    case Op555::kMultiply:
      return PairOpRows<Op555::kMultiply>(r);
    case Op555::kScreen:
      return PairOpRows<Op555::kScreen>(r);
  }
}

SEIRAN_HOT void GreyWeighted555(const Area<uint16_t>& a) {
  // (396 r + 12) >> 10 equals floor(12 r / 31) for every 5-bit r.
  simd::Rows<V16, kN>(
      a,
      [](V16 p) SEIRAN_LAMBDA {
        const V16 r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
        const V16 v = ((r * 396 + 12) >> 10) + (g >> 1) + (b >> 3);
        return V16(v << 10 | v << 5 | v);
      },
      [](uint16_t p) {
        const int v = 12 * F::R(p) / 31 + (F::G(p) >> 1) + (F::B(p) >> 3);
        return F::Pack(v, v, v);
      });
}

SEIRAN_HOT void GreyAverage555(const Area<uint16_t>& a) {
  // (x * 683) >> 11 equals floor(x / 3) for every sum up to 93.
  simd::Rows<V16, kN>(
      a,
      [](V16 p) SEIRAN_LAMBDA {
        const V16 v = (((p >> 10) & 31) + ((p >> 5) & 31) + (p & 31)) * 683 >> 11;
        return V16(v << 10 | v << 5 | v);
      },
      [](uint16_t p) {
        const int v = (F::R(p) + F::G(p) + F::B(p)) / 3;
        return F::Pack(v, v, v);
      });
}

uint16_t Sepia555(uint16_t p) {
  const double s = double(0.3f) * F::R(p) + double(0.59f) * F::G(p) + double(0.11f) * F::B(p);
  const double x = s * double(0.015625f);
  return F::Pack(int(60 * x), int(50 * x), int(36 * x));
}

namespace {

// Only 32768 colours: their sepia tones once, then a lookup per pixel.
struct Tones {
  uint16_t v[32768];
  Tones() {
    for (int p = 0; p < 32768; ++p) v[p] = Sepia555(uint16_t(p));
  }
};

const Tones& SepiaTones() {
  static const Tones tones;
  return tones;
}

// The look-ups of eight pixels go to a small block that is stored whole: the
// loads no longer wait on stores into the row they read.
void SepiaRows(const Area<uint16_t>& a, const uint16_t* tones) {
  constexpr int kBlock = 8;
  for (int j = 0; j < a.height; ++j) {
    uint16_t* row = a.Row(j);
    int i = 0;
    for (; i + kBlock <= a.width; i += kBlock) {
      uint16_t block[kBlock];
      for (int k = 0; k < kBlock; ++k) block[k] = tones[row[i + k] & 0x7FFF];
      std::memcpy(row + i, block, sizeof block);
    }
    for (; i < a.width; ++i) row[i] = tones[row[i] & 0x7FFF];
  }
}

}  // namespace

#if defined(SEIRAN_AVX512_KERNELS)
// With integers: the weights are floats, so s is exactly N / 2^27 for N =
// kSepiaRed r + kSepiaGreen g + kSepiaBlue b < 2^32, and the channels are the high
// words of N 30, N 25 and N 18. With p = 1024 r + 32 g + b, N is also
// kSepiaBlue p + kSepiaMid (p >> 5) + kSepiaTop (p >> 10) modulo 2^32, without taking
// the channels apart.
constexpr uint32_t kSepiaMid = kSepiaGreen - 32u * kSepiaBlue;
constexpr uint32_t kSepiaTop = kSepiaRed - 1024u * kSepiaBlue - 32u * kSepiaMid;

// The channels of sixteen pixels' N, each product shifted to its place in
// the pixel: the high words of N 30 2^10 and N 25 2^5 hold red and green
// above bits they leave, chosen away bit by bit (0xCA: a ? b : c). The
// 64-bit products give the even pixels; x holds those of the odd ones in
// its even lanes. (Lambdas would not take the target of their function.)
SEIRAN_AVX512_TARGET inline __m512i SepiaJoinAvx512(__m512i x) {
  const __m512i r = _mm512_mul_epu32(x, _mm512_set1_epi64(30 << 10));
  const __m512i g = _mm512_mul_epu32(x, _mm512_set1_epi64(25 << 5));
  const __m512i b = _mm512_mul_epu32(x, _mm512_set1_epi64(18));
  const __m512i rg = _mm512_ternarylogic_epi32(_mm512_set1_epi32(int(0xFFFFFC00u)), r, g, 0xCA);
  return _mm512_ternarylogic_epi32(_mm512_set1_epi32(int(0xFFFFFFE0u)), rg, b, 0xCA);
}

// Sixteen pixels in 32-bit lanes to their sepia tones; the high words of
// the even products move down beside the odd ones.
SEIRAN_AVX512_TARGET inline __m512i SepiaAvx512(__m512i p) {
  p = _mm512_and_si512(p, _mm512_set1_epi32(0x7FFF));
  const __m512i mid = _mm512_mullo_epi32(_mm512_srli_epi32(p, 5), _mm512_set1_epi32(int(kSepiaMid)));
  const __m512i top = _mm512_mullo_epi32(_mm512_srli_epi32(p, 10), _mm512_set1_epi32(int(kSepiaTop)));
  const __m512i n = _mm512_add_epi32(
      _mm512_add_epi32(_mm512_mullo_epi32(p, _mm512_set1_epi32(int(kSepiaBlue))), mid), top);
  return _mm512_mask_shuffle_epi32(SepiaJoinAvx512(_mm512_srli_epi64(n, 32)), 0x5555,
                                   SepiaJoinAvx512(n), _MM_PERM_CDAB);
}

// 32 pixels of a row under the lane mask k.
SEIRAN_AVX512_TARGET inline void SepiaStepAvx512(uint16_t* p, __mmask32 k) {
  // The low words of two vectors of 32-bit lanes, in order.
  const __m512i even = _mm512_set_epi32(0x003E003C, 0x003A0038, 0x00360034, 0x00320030,
                                        0x002E002C, 0x002A0028, 0x00260024, 0x00220020,
                                        0x001E001C, 0x001A0018, 0x00160014, 0x00120010,
                                        0x000E000C, 0x000A0008, 0x00060004, 0x00020000);
  const __m512i v = _mm512_maskz_loadu_epi16(k, p);
  const __m512i lo = _mm512_cvtepu16_epi32(_mm512_castsi512_si256(v));
  const __m512i hi = _mm512_cvtepu16_epi32(_mm512_extracti64x4_epi64(v, 1));
  _mm512_mask_storeu_epi16(p, k, _mm512_permutex2var_epi16(SepiaAvx512(lo), even, SepiaAvx512(hi)));
}

// The rest of a row, even a row shorter than one vector, through masked
// loads and stores.
SEIRAN_AVX512_TARGET void SepiaRowsAvx512(const Area<uint16_t>& a) {
  for (int j = 0; j < a.height; ++j) {
    uint16_t* row = a.Row(j);
    int i = 0;
    for (; i + 32 <= a.width; i += 32) SepiaStepAvx512(row + i, ~__mmask32(0));
    if (i < a.width) SepiaStepAvx512(row + i, __mmask32((1u << (a.width - i)) - 1));
  }
}
#endif

void Sepia555Area(const Area<uint16_t>& a) {
#if defined(SEIRAN_AVX512_KERNELS)
  if (HasAvx512()) return SepiaRowsAvx512(a);
#endif
  const uint16_t* tones = SepiaTones().v;
  SepiaRows(a, tones);
}

SEIRAN_HOT void BlendConstant555(const BlitRows<uint16_t>& r, const AlphaLevels555& k, bool keyed,
                                 uint16_t key) {
  auto tail = [&](uint16_t d, uint16_t s) {
    if (keyed && s == key) return d;
    return F::Pack(k.r[F::R(d) * 32 + F::R(s)], k.g[F::G(d) * 32 + F::G(s)],
                   k.b[F::B(d) * 32 + F::B(s)]);
  };
  const V16 levels = Splat<V16>(uint16_t(k.kr << 10 | k.kg << 5 | k.kb));
  auto blend = [&](V16 d, V16 s) SEIRAN_LAMBDA { return Channels(d, s, levels, [](V16 a, V16 b, V16 c) SEIRAN_LAMBDA { return Alpha(a, b, c); }); };
  if (keyed) {
    const V16 keys = Splat<V16>(key);
    simd::PairRows<V16, kN>(
        r, [&](V16 d, V16 s) SEIRAN_LAMBDA { return Select((V16)(s == keys), d, blend(d, s)); },
        tail);
  } else {
    simd::PairRows<V16, kN>(r, blend, tail);
  }
}

SEIRAN_HOT void BltMasked555(const BlitRows<uint16_t>& r) {
  const uint8_t* alpha = Tables555().alpha;
  simd::TripleRows<V16, kN>(
      r, [](V16 d, V16 s, V16 m) SEIRAN_LAMBDA { return Channels(d, s, m, [](V16 a, V16 b, V16 c) SEIRAN_LAMBDA { return Alpha(a, b, c); });
      },
      [alpha](uint16_t d, uint16_t s, uint16_t m) {
        return F::Pack(alpha[F::R(d) * 1024 + F::R(s) * 32 + F::R(m)],
                       alpha[F::G(d) * 1024 + F::G(s) * 32 + F::G(m)],
                       alpha[F::B(d) * 1024 + F::B(s) * 32 + F::B(m)]);
      });
}

namespace {

// The baseline form.
void CrossfadeRows(const BlitRows<uint16_t>& r) {
  const uint8_t* cross = Tables555().crossfade;
  simd::TripleRows<V16, kN>(
      r,
      [](V16 d, V16 s, V16 m) SEIRAN_LAMBDA {
        return Channels(d, s, m, [](V16 dc, V16 sc, V16 mc) SEIRAN_LAMBDA {
          return Div31(Div31(dc * sc) * (31 - mc)) + Div31(sc * mc);
        });
      },
      [cross](uint16_t d, uint16_t s, uint16_t m) {
        return F::Pack(cross[F::R(d) * 1024 + F::R(s) * 32 + F::R(m)],
                       cross[F::G(d) * 1024 + F::G(s) * 32 + F::G(m)],
                       cross[F::B(d) * 1024 + F::B(s) * 32 + F::B(m)]);
      });
}

#if defined(SEIRAN_AVX2_KERNELS)
// The same with AVX2's high multiply: x / 31 is (x * 2115) >> 16 for every
// x up to 961. (Lambdas would not take the target of their function.)
__attribute__((target("avx2"))) inline __m256i Div31Avx2(__m256i x) {
  return _mm256_mulhi_epu16(x, _mm256_set1_epi16(2115));
}

__attribute__((target("avx2"))) inline __m256i ChannelAvx2(__m256i p, int shift) {
  return _mm256_and_si256(_mm256_srli_epi16(p, shift), _mm256_set1_epi16(31));
}

__attribute__((target("avx2"))) inline __m256i CrossfadeAvx2(__m256i d, __m256i s, __m256i m) {
  const __m256i t = Div31Avx2(_mm256_mullo_epi16(d, s));
  const __m256i faded = _mm256_mullo_epi16(t, _mm256_sub_epi16(_mm256_set1_epi16(31), m));
  return _mm256_add_epi16(Div31Avx2(faded), Div31Avx2(_mm256_mullo_epi16(s, m)));
}

__attribute__((target("avx2"))) void CrossfadeRowsAvx2(const BlitRows<uint16_t>& r) {
  const uint8_t* cross = Tables555().crossfade;
  const int w = r.width, h = r.height;
  const int64_t dp = r.dst.pitch, sp = r.src.pitch, mp = r.mask.pitch;
  uint16_t* d = r.dst.first;
  const uint16_t* s = r.src.first;
  const uint16_t* m = r.mask.first;
  for (int j = 0; j < h; ++j, d += dp, s += sp, m += mp) {
    int i = 0;
    for (; i + 16 <= w; i += 16) {
      const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
      const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
      const __m256i mv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + i));
      const __m256i red =
          CrossfadeAvx2(ChannelAvx2(dv, 10), ChannelAvx2(sv, 10), ChannelAvx2(mv, 10));
      const __m256i green =
          CrossfadeAvx2(ChannelAvx2(dv, 5), ChannelAvx2(sv, 5), ChannelAvx2(mv, 5));
      const __m256i blue =
          CrossfadeAvx2(ChannelAvx2(dv, 0), ChannelAvx2(sv, 0), ChannelAvx2(mv, 0));
      const __m256i out = _mm256_or_si256(
          _mm256_or_si256(_mm256_slli_epi16(red, 10), _mm256_slli_epi16(green, 5)), blue);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    for (; i < w; ++i) {
      d[i] = F::Pack(cross[F::R(d[i]) * 1024 + F::R(s[i]) * 32 + F::R(m[i])],
                     cross[F::G(d[i]) * 1024 + F::G(s[i]) * 32 + F::G(m[i])],
                     cross[F::B(d[i]) * 1024 + F::B(s[i]) * 32 + F::B(m[i])]);
    }
  }
}
#endif

#if defined(SEIRAN_AVX512_KERNELS)
// The same on 32 pixels a step, the rest of a row (or a row shorter than a
// vector) under a lane mask.
SEIRAN_AVX512_TARGET inline __m512i Div31Avx512(__m512i x) {
  return _mm512_mulhi_epu16(x, _mm512_set1_epi16(2115));
}

SEIRAN_AVX512_TARGET inline __m512i ChannelAvx512(__m512i p, int shift) {
  return _mm512_and_si512(_mm512_srli_epi16(p, unsigned(shift)), _mm512_set1_epi16(31));
}

SEIRAN_AVX512_TARGET inline __m512i CrossfadeAvx512(__m512i d, __m512i s, __m512i m) {
  const __m512i t = Div31Avx512(_mm512_mullo_epi16(d, s));
  const __m512i faded = _mm512_mullo_epi16(t, _mm512_sub_epi16(_mm512_set1_epi16(31), m));
  return _mm512_add_epi16(Div31Avx512(faded), Div31Avx512(_mm512_mullo_epi16(s, m)));
}

SEIRAN_AVX512_TARGET inline void CrossfadeStepAvx512(uint16_t* d, const uint16_t* s,
                                                     const uint16_t* m, __mmask32 k) {
  const __m512i dv = _mm512_maskz_loadu_epi16(k, d), sv = _mm512_maskz_loadu_epi16(k, s),
                mv = _mm512_maskz_loadu_epi16(k, m);
  const __m512i red =
      CrossfadeAvx512(ChannelAvx512(dv, 10), ChannelAvx512(sv, 10), ChannelAvx512(mv, 10));
  const __m512i green =
      CrossfadeAvx512(ChannelAvx512(dv, 5), ChannelAvx512(sv, 5), ChannelAvx512(mv, 5));
  const __m512i blue =
      CrossfadeAvx512(ChannelAvx512(dv, 0), ChannelAvx512(sv, 0), ChannelAvx512(mv, 0));
  // Three channels of at most 5 bits each: one three-way OR (0xFE).
  const __m512i out = _mm512_ternarylogic_epi32(_mm512_slli_epi16(red, 10),
                                                _mm512_slli_epi16(green, 5), blue, 0xFE);
  _mm512_mask_storeu_epi16(d, k, out);
}

SEIRAN_AVX512_TARGET void CrossfadeRowsAvx512(const BlitRows<uint16_t>& r) {
  const int w = r.width, h = r.height;
  const int64_t dp = r.dst.pitch, sp = r.src.pitch, mp = r.mask.pitch;
  uint16_t* d = r.dst.first;
  const uint16_t* s = r.src.first;
  const uint16_t* m = r.mask.first;
  for (int j = 0; j < h; ++j, d += dp, s += sp, m += mp) {
    int i = 0;
    for (; i + 32 <= w; i += 32) CrossfadeStepAvx512(d + i, s + i, m + i, ~__mmask32(0));
    if (i < w) CrossfadeStepAvx512(d + i, s + i, m + i, __mmask32((1u << (w - i)) - 1));
  }
}
#endif

}  // namespace

void BltMaskedCrossfade555(const BlitRows<uint16_t>& r) {
#if defined(SEIRAN_AVX512_KERNELS)
  if (HasAvx512()) return CrossfadeRowsAvx512(r);
#endif
#if defined(SEIRAN_AVX2_KERNELS)
  if (__builtin_cpu_supports("avx2")) return CrossfadeRowsAvx2(r);
#endif
  CrossfadeRows(r);
}

}  // namespace raster

// Row kernels of the copies and the mosaic, for both pixel sizes.
#include <cmath>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "engine/graphics/raster_kernels.h"
#include "engine/graphics/simd.h"
#include "engine/graphics/vector_rows.h"

namespace raster {

namespace {

using namespace simd;

static_assert(sizeof(wchar_t) == 4, "wmemset fills 32-bit words");

// Vectors without a key pixel are stored without reading the destination.
template <class V, int N, class P>
SEIRAN_VECTOR_INLINE void Keyed(P* d, const P* s, int n, P key) {
  const V keys = Splat<V>(key);
  int i = 0;
  // Two vectors, a cache line, per test.
  for (; i + 2 * N <= n; i += 2 * N) {
    const V a = Load<V>(s + i), b = Load<V>(s + i + N);
    const V hit_a = (V)(a == keys), hit_b = (V)(b == keys);
    if (Any(hit_a | hit_b)) {
      Store(d + i, Select(hit_a, Load<V>(d + i), a));
      Store(d + i + N, Select(hit_b, Load<V>(d + i + N), b));
    } else {
      Store(d + i, a);
      Store(d + i + N, b);
    }
  }
  for (; i < n; ++i) d[i] = s[i] == key ? d[i] : s[i];
}

}  // namespace

// The C library's fills run at memory speed; a 16-bit row is filled as
// 32-bit words from its first 4-byte boundary.
void FillRow(uint16_t* d, int64_t n, uint16_t value) {
  if ((value >> 8) == (value & 0xFF)) {
    std::memset(d, value & 0xFF, size_t(n) * 2);
    return;
  }
  if (n > 0 && (reinterpret_cast<uintptr_t>(d) & 2)) {
    *d++ = value;
    --n;
  }
  FillRow(reinterpret_cast<uint32_t*>(d), n / 2, uint32_t(value) * 0x10001u);
  if (n & 1) d[n - 1] = value;
}

void FillRow(uint32_t* d, int64_t n, uint32_t value) {
#if defined(__x86_64__)
  // The string store writes whole cache lines without reading them first.
  if (n >= 256) {
    size_t count = size_t(n);
    __asm__ volatile("rep stosl" : "+D"(d), "+c"(count) : "a"(value) : "memory");
    return;
  }
#endif
  std::wmemset(reinterpret_cast<wchar_t*>(d), wchar_t(value), size_t(n));
}

SEIRAN_HOT void KeyedRow(uint16_t* d, const uint16_t* s, int n, uint16_t key) {
  Keyed<V16, kPixels16>(d, s, n, key);
}
SEIRAN_HOT void KeyedRow(uint32_t* d, const uint32_t* s, int n, uint32_t key) {
  Keyed<V32, kPixels32>(d, s, n, key);
}

namespace {

// Lanes whose column (i mod 4) is in the 4-bit set.
template <class V, int N>
SEIRAN_VECTOR_INLINE V ColumnLanes(unsigned set) {
  V lanes = {};
  for (int l = 0; l < N; ++l) lanes[l] = (set >> (l & 3)) & 1 ? ~decltype(lanes[0] + 0)(0) : 0;
  return lanes;
}

template <class V, int N, class P>
SEIRAN_VECTOR_INLINE void Pattern(P* d, const P* s, int n, unsigned set) {
  if (set == 15) {
    std::memcpy(d, s, size_t(n) * sizeof(P));
    return;
  }
  const V lanes = ColumnLanes<V, N>(set);
  int i = 0;
  for (; i + N <= n; i += N) Store(d + i, Select(lanes, Load<V>(s + i), Load<V>(d + i)));
  for (; i < n; ++i) {
    if ((set >> (i & 3)) & 1) d[i] = s[i];
  }
}

}  // namespace

SEIRAN_HOT void PatternRow(uint16_t* d, const uint16_t* s, int n, unsigned set) {
  Pattern<V16, kPixels16>(d, s, n, set);
}
SEIRAN_HOT void PatternRow(uint32_t* d, const uint32_t* s, int n, unsigned set) {
  Pattern<V32, kPixels32>(d, s, n, set);
}

namespace {

template <int kShiftR, int kShiftG, int kMask, class P, class S>
SEIRAN_VECTOR_INLINE void Add(const P* row, int n, S* r, S* g, S* b) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = row[i];
    r[i] = S(r[i] + ((p >> kShiftR) & kMask));
    g[i] = S(g[i] + ((p >> kShiftG) & kMask));
    b[i] = S(b[i] + (p & kMask));
  }
}

}  // namespace

SEIRAN_HOT void AddChannels(const uint16_t* row, int n, uint32_t* r, uint32_t* g, uint32_t* b) {
  Add<10, 5, 31>(row, n, r, g, b);
}
SEIRAN_HOT void AddChannels(const uint32_t* row, int n, uint32_t* r, uint32_t* g, uint32_t* b) {
  Add<16, 8, 255>(row, n, r, g, b);
}
namespace {

typedef uint16_t V8x16 __attribute__((vector_size(16)));

typedef uint64_t V64 __attribute__((vector_size(32)));

// The column sums of one stripe, stored as three planes.
struct PlaneSums {
  uint16_t *r, *g, *b;
  template <class V>
  SEIRAN_VECTOR_INLINE void Put(int x, V sr, V sg, V sb) const {
    if constexpr (sizeof(sr[0]) == 2) {
      Store(r + x, sr);
      Store(g + x, sg);
      Store(b + x, sb);
    } else {
      Store(r + x, __builtin_convertvector(sr, V8x16));
      Store(g + x, __builtin_convertvector(sg, V8x16));
      Store(b + x, __builtin_convertvector(sb, V8x16));
    }
  }
  void Put(int x, uint32_t sr, uint32_t sg, uint32_t sb) const {
    r[x] = uint16_t(sr);
    g[x] = uint16_t(sg);
    b[x] = uint16_t(sb);
  }
};

// The same as one word per column: red and green interleaved as 32-bit
// halves, blue beside them.
struct PackedSums {
  uint64_t* words;
  template <class V>
  SEIRAN_VECTOR_INLINE void Put(int x, V sr, V sg, V sb) const {
    if constexpr (sizeof(sr[0]) == 2) {
      const V zero = {};
      const V32 rg_lo = (V32)__builtin_shufflevector(sr, sg, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5,
                                                     21, 6, 22, 7, 23);
      const V32 rg_hi = (V32)__builtin_shufflevector(sr, sg, 8, 24, 9, 25, 10, 26, 11, 27, 12,
                                                     28, 13, 29, 14, 30, 15, 31);
      const V32 b_lo = (V32)__builtin_shufflevector(sb, zero, 0, 16, 1, 16, 2, 16, 3, 16, 4, 16,
                                                    5, 16, 6, 16, 7, 16);
      const V32 b_hi = (V32)__builtin_shufflevector(sb, zero, 8, 16, 9, 16, 10, 16, 11, 16, 12,
                                                    16, 13, 16, 14, 16, 15, 16);
      Store(words + x, __builtin_shufflevector(rg_lo, b_lo, 0, 8, 1, 9, 2, 10, 3, 11));
      Store(words + x + 4, __builtin_shufflevector(rg_lo, b_lo, 4, 12, 5, 13, 6, 14, 7, 15));
      Store(words + x + 8, __builtin_shufflevector(rg_hi, b_hi, 0, 8, 1, 9, 2, 10, 3, 11));
      Store(words + x + 12, __builtin_shufflevector(rg_hi, b_hi, 4, 12, 5, 13, 6, 14, 7, 15));
    } else {
      const V rg = sr | sg << 16;
      Store(words + x, __builtin_shufflevector(rg, sb, 0, 8, 1, 9, 2, 10, 3, 11));
      Store(words + x + 4, __builtin_shufflevector(rg, sb, 4, 12, 5, 13, 6, 14, 7, 15));
    }
  }
  void Put(int x, uint32_t sr, uint32_t sg, uint32_t sb) const {
    words[x] = uint64_t(sr) | uint64_t(sg) << 16 | uint64_t(sb) << 32;
  }
};

// A stripe of N columns is summed down all rows in registers, then stored
// once.
template <class V, int N, int kShiftR, int kShiftG, int kMask, class P, class Out>
SEIRAN_VECTOR_INLINE void SumDown(const Area<P>& a, const Out& out) {
  const int n = a.width, rows = a.height;
  const int64_t pitch = a.pitch;
  int x = 0;
  for (; x + N <= n; x += N) {
    V sr = {}, sg = {}, sb = {};
    const P* p = a.first + x;
    for (int y = 0; y < rows; ++y, p += pitch) {
      const V v = Load<V>(p);
      sr += (v >> kShiftR) & kMask;
      sg += (v >> kShiftG) & kMask;
      sb += v & kMask;
    }
    out.Put(x, sr, sg, sb);
  }
  for (; x < n; ++x) {
    uint32_t sr = 0, sg = 0, sb = 0;
    const P* p = a.first + x;
    for (int y = 0; y < rows; ++y, p += pitch) {
      sr += (uint32_t(*p) >> kShiftR) & kMask;
      sg += (uint32_t(*p) >> kShiftG) & kMask;
      sb += uint32_t(*p) & kMask;
    }
    out.Put(x, sr, sg, sb);
  }
}

}  // namespace

SEIRAN_HOT void SumColumns(const Area<uint16_t>& rows, uint16_t* r, uint16_t* g, uint16_t* b) {
  SumDown<V16, kPixels16, 10, 5, 31>(rows, PlaneSums{r, g, b});
}
SEIRAN_HOT void SumColumns(const Area<uint32_t>& rows, uint16_t* r, uint16_t* g, uint16_t* b) {
  SumDown<V32, kPixels32, 16, 8, 255>(rows, PlaneSums{r, g, b});
}
#if defined(SEIRAN_AVX512_KERNELS)
// Rows whose green sums stay below 65536 in bits 5 to 9.
constexpr int kInPlaceRows = 65535 / (31 << 5);

// 32 columns a step: green is summed in place and shifted down once. The
// three sums go into the words by two permutes per eight columns, which
// also clear the top lane of each word. The rest of the row goes under a
// lane mask.

SEIRAN_AVX512_TARGET void PackedSumsAvx512(const Area<uint16_t>& a, uint64_t* words) {
  const int n = a.width, rows = a.height;
  const int64_t pitch = a.pitch;
  const __m512i five = _mm512_set1_epi16(31), green = _mm512_set1_epi16(31 << 5);
  // Word 4c of the words of columns 8k + c takes red (index 8k + c of the
  // first source), word 4c + 1 green (8k + c of the second); word 4c + 2
  // blue, by a second permute of its low five bits.
  __m512i place[4];
  for (int k = 0; k < 4; ++k) {
    alignas(64) uint16_t idx[32];
    for (int c = 0; c < 8; ++c) {
      idx[4 * c] = uint16_t(8 * k + c);
      idx[4 * c + 1] = uint16_t(32 + 8 * k + c);
      idx[4 * c + 2] = uint16_t(8 * k + c);
      idx[4 * c + 3] = 0;
    }
    place[k] = _mm512_load_si512(idx);
  }
  for (int x = 0; x < n; x += 32) {
    const __mmask32 lanes = n - x >= 32 ? ~__mmask32(0) : __mmask32((1u << (n - x)) - 1);
    __m512i sr = _mm512_setzero_si512(), sg = sr, sb = sr;
    const uint16_t* p = a.first + x;
    for (int y = 0; y < rows; ++y, p += pitch) {
      const __m512i v = _mm512_maskz_loadu_epi16(lanes, p);
      sr = _mm512_add_epi16(sr, _mm512_and_si512(_mm512_srli_epi16(v, 10), five));
      sg = _mm512_add_epi16(sg, _mm512_and_si512(v, green));
      sb = _mm512_add_epi16(sb, _mm512_and_si512(v, five));
    }
    sg = _mm512_srli_epi16(sg, 5);
    for (int k = 0; k < 4 && x + 8 * k < n; ++k) {
      const __m512i rg = _mm512_maskz_permutex2var_epi16(0x33333333u, sr, place[k], sg);
      const __m512i rgb = _mm512_mask_permutexvar_epi16(rg, 0x44444444u, place[k], sb);
      const int left = n - x - 8 * k;
      const __mmask8 out = left >= 8 ? __mmask8(0xFF) : __mmask8((1u << left) - 1);
      _mm512_mask_storeu_epi64(words + x + 8 * k, out, rgb);
    }
  }
}
#endif

SEIRAN_HOT void SumColumns(const Area<uint16_t>& rows, uint64_t* words) {
#if defined(SEIRAN_AVX512_KERNELS)
  if (HasAvx512() && rows.height <= kInPlaceRows) return PackedSumsAvx512(rows, words);
#endif
  SumDown<V16, kPixels16, 10, 5, 31>(rows, PackedSums{words});
}
SEIRAN_HOT void SumColumns(const Area<uint32_t>& rows, uint64_t* words) {
  SumDown<V32, kPixels32, 16, 8, 255>(rows, PackedSums{words});
}

}  // namespace raster

// ---- Box blur rows ----------------------------------------------------------------

namespace raster {

namespace {

template <class P, int kShiftR, int kShiftG, int kMask>
SEIRAN_VECTOR_INLINE void Slide(const P* add, const P* drop, int n, uint16_t* r, uint16_t* g,
                                uint16_t* b) {
  auto r_of = [](uint32_t p) { return uint16_t((p >> kShiftR) & kMask); };
  auto g_of = [](uint32_t p) { return uint16_t((p >> kShiftG) & kMask); };
  auto b_of = [](uint32_t p) { return uint16_t(p & kMask); };
  // One loop per case, so that each is a plain vector loop.
  if (add && drop) {
    int i = 0;
    if constexpr (sizeof(P) == 2) {
      // Each channel's change taken in place, (add & field) - (drop &
      // field), and shifted down with its sign: no channel is taken out of
      // either pixel first.
      typedef int16_t S16 __attribute__((vector_size(32)));
      for (; i + kPixels16 <= n; i += kPixels16) {
        const V16 a = Load<V16>(add + i), d = Load<V16>(drop + i);
        auto change = [&](int shift) SEIRAN_LAMBDA {
          const uint16_t field = uint16_t(kMask << shift);
          return (V16)(((S16)(a & field) - (S16)(d & field)) >> shift);
        };
        const V16 dr = change(kShiftR), dg = change(kShiftG), db = change(0);
        Store(r + i, Load<V16>(r + i) + dr);
        Store(g + i, Load<V16>(g + i) + dg);
        Store(b + i, Load<V16>(b + i) + db);
      }
    }
    for (; i < n; ++i) {
      r[i] = uint16_t(r[i] + r_of(add[i]) - r_of(drop[i]));
      g[i] = uint16_t(g[i] + g_of(add[i]) - g_of(drop[i]));
      b[i] = uint16_t(b[i] + b_of(add[i]) - b_of(drop[i]));
    }
  } else if (add) {
    for (int i = 0; i < n; ++i) {
      r[i] = uint16_t(r[i] + r_of(add[i]));
      g[i] = uint16_t(g[i] + g_of(add[i]));
      b[i] = uint16_t(b[i] + b_of(add[i]));
    }
  } else if (drop) {
    for (int i = 0; i < n; ++i) {
      r[i] = uint16_t(r[i] - r_of(drop[i]));
      g[i] = uint16_t(g[i] - g_of(drop[i]));
      b[i] = uint16_t(b[i] - b_of(drop[i]));
    }
  }
}

// Sums of window w (a callable giving its width, known to the compiler
// where it can be) of 16 column sums from x.
template <class Width>
SEIRAN_VECTOR_INLINE V16 WindowSums(const uint16_t* c, int x, int rad, Width width) {
  V16 v = Load<V16>(c + x - rad);
  for (int k = 1; k < width(); ++k) v += Load<V16>(c + x - rad + k);
  return v;
}

// floor(v / count) as (v mul) >> kShift, mul = ceil(2^kShift / count): exact
// while v (mul count - 2^kShift) < 2^kShift, which the callers' bounds on
// v and count keep (and v mul below 2^32).
template <int kShift>
SEIRAN_VECTOR_INLINE V32 Quotient(V8x16 v, V32 mul) {
  return (__builtin_convertvector(v, V32) * mul) >> kShift;
}

template <class P, int kShiftR, int kShiftG, int kShift>
SEIRAN_VECTOR_INLINE void BoxDivide(const uint16_t* r, const uint16_t* g, const uint16_t* b,
                                    int n, int rad, const uint32_t* mul, P* out) {
  auto plain = [&](int x) {
    auto q = [&](const uint16_t* c) {
      const int lo = std::max(0, x - rad), hi = std::min(n, x + rad + 1);
      uint32_t sum = 0;
      for (int k = lo; k < hi; ++k) sum += c[k];
      return (sum * mul[x]) >> kShift;
    };
    out[x] = P(q(r) << kShiftR | q(g) << kShiftG | q(b));
  };
  int x = 0;
  for (; x < std::min(rad, n); ++x) plain(x);
  const int last = n - rad;  // windows of x in [rad, last) lie inside the row
  // The last vector overlaps the one before it rather than leaving up to 15
  // pixels to the plain form.
  auto inside = [&](auto width) SEIRAN_LAMBDA {
    if (last - x < 16) return;
    for (;; x = std::min(x + 16, last - 16)) {
      const V16 sr = WindowSums(r, x, rad, width), sg = WindowSums(g, x, rad, width),
                sb = WindowSums(b, x, rad, width);
      for (int half = 0; half < 2; ++half) {
        const V32 m = Load<V32>(mul + x + 8 * half);
        auto part = [&](V16 v) SEIRAN_LAMBDA {
          return half ? __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15)
                      : __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
        };
        const V32 p = Quotient<kShift>(part(sr), m) << kShiftR |
                      Quotient<kShift>(part(sg), m) << kShiftG | Quotient<kShift>(part(sb), m);
        if constexpr (sizeof(P) == 4) {
          Store(out + x + 8 * half, p);
        } else {
          Store(out + x + 8 * half, __builtin_convertvector(p, V8x16));
        }
      }
      if (x + 16 >= last) {
        x = last;
        return;
      }
    }
  };
  struct Width {
    int w;
    SEIRAN_VECTOR_INLINE int operator()() const { return w; }
  };
  switch (rad) {
    case 1: inside([] { return 3; }); break;
    case 2: inside([] { return 5; }); break;
    case 3: inside([] { return 7; }); break;
    case 4: inside([] { return 9; }); break;
    default: inside(Width{2 * rad + 1});
  }
  for (; x < n; ++x) plain(x);
}

#if defined(SEIRAN_AVX2_KERNELS)
// Radius 1 and 2 with AVX2's 16-bit high multiply: with mul16 =
// ceil(2^(16 + k) / count), (window mul16) >> (16 + k) is the quotient for
// every window, k from NarrowBlurShift.
template <int kRad>
__attribute__((target("avx2"))) inline __m256i WindowAvx2(const uint16_t* c, int x) {
  __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x - kRad));
  for (int k = 1; k < 2 * kRad + 1; ++k) {
    v = _mm256_add_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x - kRad + k)));
  }
  return v;
}

template <int kExtra>
__attribute__((target("avx2"))) inline __m256i NarrowQuotient(__m256i window, __m256i mul16) {
  const __m256i q = _mm256_mulhi_epu16(window, mul16);
  if constexpr (kExtra == 0) return q;
  return _mm256_srli_epi16(q, kExtra);
}

template <int kRad, class P, int kShiftR, int kShiftG, int kShift>
__attribute__((target("avx2"))) void BoxDivideAvx2(const uint16_t* r, const uint16_t* g,
                                                   const uint16_t* b, int n, const uint32_t* mul,
                                                   const uint16_t* mul16, P* out) {
  constexpr int kNarrowShift = NarrowBlurShift(kRad, sizeof(P) == 2);
  auto plain = [&](int x) {
    auto q = [&](const uint16_t* c) {
      const int lo = std::max(0, x - kRad), hi = std::min(n, x + kRad + 1);
      uint32_t sum = 0;
      for (int k = lo; k < hi; ++k) sum += c[k];
      return (sum * mul[x]) >> kShift;
    };
    out[x] = P(q(r) << kShiftR | q(g) << kShiftG | q(b));
  };
  static_assert(kBlurPlanePad >= kRad);
  // The zeros beside the row make the windows at its ends plain sums too;
  // the last vector overlaps the one before it rather than leaving up to 15
  // pixels to the plain form.
  int rest = 0;
  for (int x = 0; n >= 16; x = std::min(x + 16, n - 16)) {
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mul16 + x));
    const __m256i qr = NarrowQuotient<kNarrowShift>(WindowAvx2<kRad>(r, x), m);
    const __m256i qg = NarrowQuotient<kNarrowShift>(WindowAvx2<kRad>(g, x), m);
    const __m256i qb = NarrowQuotient<kNarrowShift>(WindowAvx2<kRad>(b, x), m);
    if constexpr (sizeof(P) == 2) {
      const __m256i p = _mm256_or_si256(
          _mm256_or_si256(_mm256_slli_epi16(qr, kShiftR), _mm256_slli_epi16(qg, kShiftG)), qb);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), p);
    } else {
      // Blue and green in one 16-bit lane, red beside it: unpacking makes
      // the pixels, two halves of each 128 bits apart.
      const __m256i bg = _mm256_or_si256(qb, _mm256_slli_epi16(qg, 8));
      const __m256i lo = _mm256_unpacklo_epi16(bg, qr), hi = _mm256_unpackhi_epi16(bg, qr);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute2x128_si256(lo, hi, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    if (x + 16 >= n) {
      rest = n;
      break;
    }
  }
  for (int x = rest; x < n; ++x) plain(x);
}
#endif

}  // namespace

SEIRAN_HOT void SlideChannels(const uint16_t* add, const uint16_t* drop, int n, uint16_t* r,
                              uint16_t* g, uint16_t* b) {
  Slide<uint16_t, 10, 5, 31>(add, drop, n, r, g, b);
}
SEIRAN_HOT void SlideChannels(const uint32_t* add, const uint32_t* drop, int n, uint16_t* r,
                              uint16_t* g, uint16_t* b) {
  Slide<uint32_t, 16, 8, 255>(add, drop, n, r, g, b);
}

bool NarrowBoxDivide(int rad) {
#if defined(SEIRAN_AVX2_KERNELS)
  return (rad == 1 || rad == 2) && __builtin_cpu_supports("avx2");
#else
  (void)rad;
  return false;
#endif
}

void BoxDivideNarrow(const uint16_t* r, const uint16_t* g, const uint16_t* b, int n, int rad,
                     const uint32_t* mul, const uint16_t* mul16, uint16_t* out) {
#if defined(SEIRAN_AVX2_KERNELS)
  if (rad == 1) return BoxDivideAvx2<1, uint16_t, 10, 5, kBlurShift555>(r, g, b, n, mul, mul16, out);
  return BoxDivideAvx2<2, uint16_t, 10, 5, kBlurShift555>(r, g, b, n, mul, mul16, out);
#else
  (void)mul16;
  BoxDivide(r, g, b, n, rad, mul, out);
#endif
}

void BoxDivideNarrow(const uint16_t* r, const uint16_t* g, const uint16_t* b, int n, int rad,
                     const uint32_t* mul, const uint16_t* mul16, uint32_t* out) {
#if defined(SEIRAN_AVX2_KERNELS)
  if (rad == 1) return BoxDivideAvx2<1, uint32_t, 16, 8, kBlurShift32>(r, g, b, n, mul, mul16, out);
  return BoxDivideAvx2<2, uint32_t, 16, 8, kBlurShift32>(r, g, b, n, mul, mul16, out);
#else
  (void)mul16;
  BoxDivide(r, g, b, n, rad, mul, out);
#endif
}

SEIRAN_HOT void BoxDivide(const uint16_t* r, const uint16_t* g, const uint16_t* b, int n, int rad,
                          const uint32_t* mul, uint16_t* out) {
  BoxDivide<uint16_t, 10, 5, kBlurShift555>(r, g, b, n, rad, mul, out);
}
SEIRAN_HOT void BoxDivide(const uint16_t* r, const uint16_t* g, const uint16_t* b, int n, int rad,
                          const uint32_t* mul, uint32_t* out) {
  BoxDivide<uint32_t, 16, 8, kBlurShift32>(r, g, b, n, rad, mul, out);
}

}  // namespace raster

// ---- Rotation rows ---------------------------------------------------------------------

namespace raster {

namespace {

typedef double VD4 __attribute__((vector_size(32)));
typedef int32_t VI4 __attribute__((vector_size(16)));

// Four reads a step: the loop's own count and test cost as much as a read.
template <class P>
SEIRAN_VECTOR_INLINE void ReadPlaces(const P* bits, const int32_t* at, int n, P* o) {
  for (int k = 0; k < n; k += 4) {
    const P p0 = bits[at[k]], p1 = bits[at[k + 1]], p2 = bits[at[k + 2]], p3 = bits[at[k + 3]];
    o[k] = p0;
    o[k + 1] = p1;
    o[k + 2] = p2;
    o[k + 3] = p3;
  }
}

#if defined(SEIRAN_AVX512_KERNELS)
SEIRAN_AVX512_TARGET inline __m256i Trunc8(const double* a, __m512d off) {
  return _mm512_cvttpd_epi32(_mm512_add_pd(_mm512_loadu_pd(a), off));
}

// The truncated coordinates of 32 columns less base, as 16-bit lanes.
SEIRAN_AVX512_TARGET inline __m512i Lanes32(const double* a, __m512d off, int base) {
  const __m512i b = _mm512_set1_epi32(base);
  const __m512i lo = _mm512_sub_epi32(
      _mm512_inserti64x4(_mm512_castsi256_si512(Trunc8(a, off)), Trunc8(a + 8, off), 1), b);
  const __m512i hi = _mm512_sub_epi32(
      _mm512_inserti64x4(_mm512_castsi256_si512(Trunc8(a + 16, off)), Trunc8(a + 24, off), 1),
      b);
  // The pack interleaves the two by 128-bit lanes; the permute puts them in order.
  return _mm512_permutexvar_epi64(_mm512_set_epi64(7, 5, 3, 1, 6, 4, 2, 0),
                                  _mm512_packs_epi32(lo, hi));
}

// 32 columns at a time whose sources lie within 32 columns and a few rows
// of the picture: each pair of rows is read once, as two vectors from the
// group's first column, and its pixels go to their lanes with one
// two-table permute. Returns the first column not done.
SEIRAN_AVX512_TARGET int RotateNearAvx512(const Area<const uint16_t>& in, const double* ax,
                                          const double* ay, double vs, double vc, int j, int end,
                                          uint16_t* out) {
  if (end - j < 32) return j;
  const uint16_t* bits = in.first;
  const int64_t pitch = in.pitch;
  const int W = in.width, H = in.height;
  // The rows a group reads at most, from the slope of the row coordinate; the
  // loop over them keeps one length, which the branch predictor learns.
  const double slope = std::fabs(ay[end - 1] - ay[j]) / double(end - 1 - j);
  // Steeper, a group reads so many rows that pixel by pixel is faster.
  if (!(slope < 0.45)) return j;
  const int pairs = (int(slope * 31) + 3) / 2;
  const __m512d ox = _mm512_set1_pd(-vs), oy = _mm512_set1_pd(vc);
  const __m512i one = _mm512_set1_epi16(1);
  for (; j + 32 <= end; j += 32) {
    const int xa = int(ax[j] - vs), xb = int(ax[j + 31] - vs);
    const int ya = int(ay[j] + vc), yb = int(ay[j + 31] + vc);
    const int x0 = std::min(xa, xb), y0 = std::min(ya, yb);
    if (std::max(xa, xb) - x0 > 31 || std::max(ya, yb) - y0 >= 2 * pairs || x0 + 32 > W ||
        y0 + 2 * pairs > H) {
      break;
    }
    const __m512i rel = Lanes32(ax + j, ox, x0), ry = Lanes32(ay + j, oy, y0);
    // A lane's index in its pair of rows: its column, plus 32 on the second.
    const __m512i idx = _mm512_add_epi16(rel, _mm512_slli_epi16(_mm512_and_si512(ry, one), 5));
    const __m512i pair = _mm512_srli_epi16(ry, 1);
    const uint16_t* p = bits + int64_t(y0) * pitch + x0;
    __m512i v = _mm512_setzero_si512();
    for (int q = 0; q < pairs; ++q, p += 2 * pitch) {
      const __m512i a = _mm512_loadu_si512(p), b = _mm512_loadu_si512(p + pitch);
      const __mmask32 lanes = _mm512_cmpeq_epi16_mask(pair, _mm512_set1_epi16(short(q)));
      v = _mm512_mask_mov_epi16(v, lanes, _mm512_permutex2var_epi16(a, idx, b));
    }
    _mm512_storeu_si512(out + j, v);
  }
  return j;
}
#endif

template <class P>
SEIRAN_VECTOR_INLINE void Rotate(const Area<const P>& in, const double* ax, const double* ay,
                                 double vs, double vc, int first, int end, P* out) {
  const int32_t pitch = int32_t(in.pitch);
  const P* bits = in.first;
  auto read = [&](int k) SEIRAN_LAMBDA {
    out[k] = bits[int32_t(ay[k] + vc) * pitch + int32_t(ax[k] - vs)];
  };
  int j = first;
#if defined(SEIRAN_AVX512_KERNELS)
  if constexpr (sizeof(P) == 2) {
    if (HasAvx512()) {
      // Where a group reads too many rows or comes near an edge, one group's
      // columns pixel by pixel, then the vectors again.
      while (true) {
        j = RotateNearAvx512(in, ax, ay, vs, vc, j, end, out);
        if (end - j < 32) break;
        for (const int stop = j + 32; j < stop; ++j) read(j);
      }
    }
  }
#endif
  // The places of a run of columns first, in vectors, then the reads: taking
  // lanes out of a vector one by one costs more than a store and loads.
  constexpr int kRun = 128;
  alignas(32) int32_t at[kRun];
  while (end - j >= 4) {
    const int n = std::min(kRun, end - j) & ~3;
    for (int k = 0; k < n; k += 4) {
      const VI4 sx = __builtin_convertvector(Load<VD4>(ax + j + k) - vs, VI4);
      const VI4 sy = __builtin_convertvector(Load<VD4>(ay + j + k) + vc, VI4);
      Store(at + k, sy * pitch + sx);
    }
    ReadPlaces(bits, at, n, out + j);
    j += n;
  }
  for (; j < end; ++j) read(j);
}

}  // namespace

SEIRAN_HOT void RotateRow(const Area<const uint16_t>& in, const double* ax, const double* ay,
                          double vs, double vc, int first, int end, uint16_t* out) {
  Rotate(in, ax, ay, vs, vc, first, end, out);
}
SEIRAN_HOT void RotateRow(const Area<const uint32_t>& in, const double* ax, const double* ay,
                          double vs, double vc, int first, int end, uint32_t* out) {
  Rotate(in, ax, ay, vs, vc, first, end, out);
}

}  // namespace raster

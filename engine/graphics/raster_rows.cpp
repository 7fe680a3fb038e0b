// Row kernels of the copies and the mosaic, for both pixel sizes.
#include <cstring>
#include <cwchar>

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

SEIRAN_HOT void AddChannels(const uint16_t* row, int n, uint32_t* r, uint32_t* g, uint32_t* b) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = row[i];
    r[i] += (p >> 10) & 31;
    g[i] += (p >> 5) & 31;
    b[i] += p & 31;
  }
}

SEIRAN_HOT void AddChannels(const uint32_t* row, int n, uint32_t* r, uint32_t* g, uint32_t* b) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = row[i];
    r[i] += (p >> 16) & 255;
    g[i] += (p >> 8) & 255;
    b[i] += p & 255;
  }
}

}  // namespace raster

// Row drivers of the vector kernels: whole vectors of V (N pixels) first,
// then the rest of each row one pixel at a time through the scalar form.
#pragma once
#include "engine/graphics/raster.h"
#include "engine/graphics/simd.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace raster::simd {

// The loops keep sizes and pointers in locals: stores through the rows may
// not make the compiler reload them.
template <class V, int N, class P, class Vec, class Tail>
SEIRAN_VECTOR_INLINE void Rows(const Area<P>& a, Vec&& vec, Tail&& tail) {
  const int w = a.width, h = a.height;
  const int64_t pitch = a.pitch;
  P* row = a.first;
  for (int j = 0; j < h; ++j, row += pitch) {
    int i = 0;
    for (; i + N <= w; i += N) Store(row + i, vec(Load<V>(row + i)));
    for (; i < w; ++i) row[i] = tail(row[i]);
  }
}

template <class V, int N, class P, class Vec, class Tail>
SEIRAN_VECTOR_INLINE void PairRows(const BlitRows<P>& r, Vec&& vec, Tail&& tail) {
  const int w = r.width, h = r.height;
  const int64_t dp = r.dst.pitch, sp = r.src.pitch;
  P* d = r.dst.first;
  const P* s = r.src.first;
  for (int j = 0; j < h; ++j, d += dp, s += sp) {
    int i = 0;
    for (; i + N <= w; i += N) Store(d + i, vec(Load<V>(d + i), Load<V>(s + i)));
    for (; i < w; ++i) d[i] = tail(d[i], s[i]);
  }
}

template <class V, int N, class P, class Vec, class Tail>
SEIRAN_VECTOR_INLINE void TripleRows(const BlitRows<P>& r, Vec&& vec, Tail&& tail) {
  const int w = r.width, h = r.height;
  const int64_t dp = r.dst.pitch, sp = r.src.pitch, mp = r.mask.pitch;
  P* d = r.dst.first;
  const P* s = r.src.first;
  const P* m = r.mask.first;
  for (int j = 0; j < h; ++j, d += dp, s += sp, m += mp) {
    int i = 0;
    for (; i + N <= w; i += N) {
      Store(d + i, vec(Load<V>(d + i), Load<V>(s + i), Load<V>(m + i)));
    }
    for (; i < w; ++i) d[i] = tail(d[i], s[i], m[i]);
  }
}

// True when any lane of a compare result is set.
template <class V>
SEIRAN_VECTOR_INLINE bool Any(V mask) {
  typedef uint64_t V64 __attribute__((vector_size(32)));
  static_assert(sizeof(V) == 32);
  const V64 q = (V64)mask;
#if defined(__x86_64__)
  // The halves ORed and one byte mask: fewer steps than lane by lane.
  typedef long long H __attribute__((vector_size(16)));
  const H both = (H)__builtin_shufflevector(q, q, 0, 1) | (H)__builtin_shufflevector(q, q, 2, 3);
  return _mm_movemask_epi8((__m128i)both) != 0;
#else
  return (q[0] | q[1] | q[2] | q[3]) != 0;
#endif
}

}  // namespace raster::simd

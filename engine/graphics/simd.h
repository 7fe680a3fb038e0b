// Portable 256-bit vectors (the compiler's vector extension) for the hot
// raster loops. Functions marked SEIRAN_HOT are compiled twice on x86-64, for
// AVX2 and for the baseline, and the loader picks one; elsewhere the vectors
// are lowered to whatever the target has.
#pragma once
#include <cstdint>
#include <cstring>

// SEIRAN_BASELINE_ONLY builds the baseline alone, so that tests on an AVX2
// machine check it too.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(SEIRAN_BASELINE_ONLY)
#define SEIRAN_HOT __attribute__((target_clones("avx2", "default")))
#else
#define SEIRAN_HOT
#endif

// Kernels written with AVX2's own instructions, chosen at run time with
// __builtin_cpu_supports beside a kept baseline form; the baseline-only build
// leaves them out.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(SEIRAN_BASELINE_ONLY)
// GCC 12's AVX-512 headers make their "undefined" vectors from themselves,
// which its own uninitialised-use check then reports at every inlined use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define SEIRAN_AVX2_KERNELS 1
#endif

// Kernels with AVX-512 (F, BW, VL) where the CPU has it, before the AVX2 ones;
// SEIRAN_NO_AVX512 leaves them out, so that tests on such a CPU check the
// AVX2 kernels too.
#if defined(SEIRAN_AVX2_KERNELS) && !defined(SEIRAN_NO_AVX512)
#define SEIRAN_AVX512_KERNELS 1
#define SEIRAN_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx2,fma")))
#endif

// Everything that takes or returns a vector is inlined into its SEIRAN_HOT
// caller, also without optimisation: a real call between the two compilations
// would pass 256-bit vectors in different ways.
#define SEIRAN_VECTOR_INLINE __attribute__((always_inline)) inline
#define SEIRAN_LAMBDA __attribute__((always_inline))

// The baseline compilation is told that 256-bit vectors change the ABI; they
// never cross a call (see above).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace raster::simd {

typedef uint32_t V32 __attribute__((vector_size(32)));
typedef uint16_t V16 __attribute__((vector_size(32)));
typedef uint8_t V8 __attribute__((vector_size(32)));

#if defined(SEIRAN_AVX512_KERNELS)
inline bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
  return has;
}
#endif

constexpr int kPixels32 = 8;   // 32-bit pixels per vector
constexpr int kPixels16 = 16;  // RGB555 pixels per vector

template <class V, class T>
SEIRAN_VECTOR_INLINE V Load(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class V, class T>
SEIRAN_VECTOR_INLINE void Store(T* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

template <class V, class S>
SEIRAN_VECTOR_INLINE V Splat(S value) {
  V v = {};
  return v + value;
}

// a where the mask lane is all ones, else b.
template <class V>
SEIRAN_VECTOR_INLINE V Select(V mask, V a, V b) {
  return (a & mask) | (b & ~mask);
}

}  // namespace raster::simd

// Row kernels of the copies and the mosaic, for both pixel sizes.
#include "engine/graphics/raster_kernels.h"
#include "engine/graphics/simd.h"

namespace raster {

namespace {

using namespace simd;

template <class P>
inline void Fill(P* d, int n, P value) {
  for (int i = 0; i < n; ++i) d[i] = value;
}

// A select, not a branch: the loop then vectorises into compare and blend.
template <class P>
inline void Keyed(P* d, const P* s, int n, P key) {
  for (int i = 0; i < n; ++i) d[i] = s[i] == key ? d[i] : s[i];
}

}  // namespace

SEIRAN_HOT void FillRow(uint16_t* d, int n, uint16_t value) { Fill(d, n, value); }
SEIRAN_HOT void FillRow(uint32_t* d, int n, uint32_t value) { Fill(d, n, value); }

SEIRAN_HOT void KeyedRow(uint16_t* d, const uint16_t* s, int n, uint16_t key) {
  Keyed(d, s, n, key);
}
SEIRAN_HOT void KeyedRow(uint32_t* d, const uint32_t* s, int n, uint32_t key) {
  Keyed(d, s, n, key);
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

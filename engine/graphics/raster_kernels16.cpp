// RGB555 kernels: every result comes from the blend tables.
#include "engine/graphics/blend_tables.h"
#include "engine/graphics/raster_kernels.h"
#include "engine/graphics/simd.h"

namespace raster {

using F = Fmt555;

AlphaLevels555::AlphaLevels555(const uint8_t* alpha, uint32_t level_colour) {
  const int kr = F::ColourR(level_colour), kg = F::ColourG(level_colour),
            kb = F::ColourB(level_colour);
  for (int d = 0; d < 32; ++d) {
    for (int s = 0; s < 32; ++s) {
      r[d * 32 + s] = alpha[d * 1024 + s * 32 + kr];
      g[d * 32 + s] = alpha[d * 1024 + s * 32 + kg];
      b[d * 32 + s] = alpha[d * 1024 + s * 32 + kb];
    }
  }
}

void AddColour555(const Area<uint16_t>& a, int kr, int kg, int kb) {
  const uint8_t* add = Tables555().add;
  uint8_t lr[32], lg[32], lb[32];
  for (int d = 0; d < 32; ++d) {
    lr[d] = add[d * 32 + kr];
    lg[d] = add[d * 32 + kg];
    lb[d] = add[d * 32 + kb];
  }
  ForEachPixel(a, [&](uint16_t p) { return F::Pack(lr[F::R(p)], lg[F::G(p)], lb[F::B(p)]); });
}

SEIRAN_HOT void GreyWeighted555(const Area<uint16_t>& a) {
  using simd::V16;
  const int w = a.width;
  uint16_t* row = a.first;
  for (int j = 0; j < a.height; ++j, row += a.pitch) {
    int i = 0;
    // (396 r + 12) >> 10 equals floor(12 r / 31) for every 5-bit r.
    for (; i + simd::kPixels16 <= w; i += simd::kPixels16) {
      const V16 p = simd::Load<V16>(row + i);
      const V16 r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
      const V16 v = ((r * 396 + 12) >> 10) + (g >> 1) + (b >> 3);
      simd::Store(row + i, V16(v << 10 | v << 5 | v));
    }
    for (; i < w; ++i) {
      const uint16_t p = row[i];
      const int v = 12 * F::R(p) / 31 + (F::G(p) >> 1) + (F::B(p) >> 3);
      row[i] = F::Pack(v, v, v);
    }
  }
}

uint16_t Sepia555(uint16_t p) {
  const double s = double(0.3f) * F::R(p) + double(0.59f) * F::G(p) + double(0.11f) * F::B(p);
  const double x = s * double(0.015625f);
  return F::Pack(int(60 * x), int(50 * x), int(36 * x));
}

void BlendConstant555(const BlitRows<uint16_t>& r, const AlphaLevels555& k, bool keyed,
                      uint16_t key) {
  ForEachPair(r, [&](uint16_t d, uint16_t s) {
    if (keyed && s == key) return d;
    return F::Pack(k.r[F::R(d) * 32 + F::R(s)], k.g[F::G(d) * 32 + F::G(s)],
                   k.b[F::B(d) * 32 + F::B(s)]);
  });
}

void BltMasked555(const BlitRows<uint16_t>& r) {
  const uint8_t* alpha = Tables555().alpha;
  ForEachTriple(r, [alpha](uint16_t d, uint16_t s, uint16_t m) {
    return F::Pack(alpha[F::R(d) * 1024 + F::R(s) * 32 + F::R(m)],
                   alpha[F::G(d) * 1024 + F::G(s) * 32 + F::G(m)],
                   alpha[F::B(d) * 1024 + F::B(s) * 32 + F::B(m)]);
  });
}

}  // namespace raster

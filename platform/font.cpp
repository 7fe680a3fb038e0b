/*
 * Packs a 0x00BBGGRR colour into a 15-bit or 32-bit pixel.
 */
#include "platform/font.h"

namespace plat {

uint32_t ColourToPixel(uint32_t colorref, PixelFormat format) {
  uint32_t r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
  // Each channel loses its low three bits: pure red, 0x0000FF, becomes 0x7C00.
  if (format == PixelFormat::kRgb555) return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
  return r << 16 | g << 8 | b;
}

}  // namespace plat

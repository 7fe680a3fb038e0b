// RGB555 pixels: red in bits 10-14, green in 5-9, blue in 0-4. Widening
// repeats a channel's top bits below it, so 31 becomes 255 and 0 stays 0.
#pragma once
#include <cstdint>

namespace plat {

constexpr uint32_t Widen5(uint32_t c) { return c << 3 | c >> 2; }

// The 0x00RRGGBB word of an RGB555 pixel (bit 15 ignored).
constexpr uint32_t Widen555(uint32_t v) {
  return Widen5(v >> 10 & 31) << 16 | Widen5(v >> 5 & 31) << 8 | Widen5(v & 31);
}

}  // namespace plat

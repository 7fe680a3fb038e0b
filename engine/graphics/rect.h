// Pixel rectangle of the graphics code: (left, top, right, bottom), right and
// bottom exclusive. A null rectangle pointer means the whole surface.
#pragma once
#include <cstdint>

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

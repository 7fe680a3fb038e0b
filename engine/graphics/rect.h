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

// The w x h rectangle at (x, y); far edges past the coordinate range stop at
// its end.
inline Rect RectAt(int32_t x, int32_t y, int32_t w, int32_t h) {
  auto edge = [](int32_t from, int32_t size) {
    const int64_t e = int64_t{from} + size;
    return static_cast<int32_t>(e > INT32_MAX ? INT32_MAX : e < INT32_MIN ? INT32_MIN : e);
  };
  return Rect{x, y, edge(x, w), edge(y, h)};
}

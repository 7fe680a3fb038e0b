/*
 * Checks clipping as plain arithmetic on sizes and positions, with no canvas involved. Rows go
 * through ClipBlit, which cuts the area against destination, source and an optional mask, and
 * reports both a status and an empty flag. The two are separate results: nothing to draw can still
 * be kOk. ClipToSurface, which limits a rectangle to one surface, is tested on its own.
 */
#include "engine/graphics/clip.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace {

struct ClipCase {
  const char* name;
  int dst_w, dst_h, dx, dy;
  // No value is passed on as a null pointer, meaning the whole source; the mask field works the
  // same way and stands for a blit without one.
  std::optional<Rect> rect;
  int src_w, src_h;
  std::optional<MaskPlace> mask;
  EngineStatus status;
  bool empty;
  // Expected area when not empty: dx, dy, left, top, width, height, mask x, mask y.
  int e_dx = 0, e_dy = 0, e_left = 0, e_top = 0, e_w = 0, e_h = 0, e_mx = 0, e_my = 0;
};

// A cut on one surface moves the others along. With dx = -20, the destination starts at 0, the
// source at column 20, and 80 columns remain. Cutting 5 columns off the rectangle moves a mask at
// 10 to 15. A size that is negative in both directions gives kErrClipNegative; negative or zero in
// one alone gives kOk and an empty area.
const ClipCase kCases[] = {
    {"whole", 100, 100, 0, 0, {}, 100, 100, {}, kOk, false, 0, 0, 0, 0, 100, 100, 0, 0},
    {"left cut by negative dx", 100, 100, -20, 0, {}, 100, 100, {}, kOk, false,
     0, 0, 20, 0, 80, 100, 0, 0},
    {"rect beyond the source", 100, 100, 0, 0, Rect{-10, -5, 50, 40}, 30, 30, {}, kOk, false,
     10, 5, 0, 0, 30, 30, 0, 0},
    {"beyond the destination", 50, 40, 30, 30, {}, 100, 100, {}, kOk, false,
     30, 30, 0, 0, 20, 10, 0, 0},
    {"sub-rect placed", 64, 64, 5, 7, Rect{10, 20, 30, 25}, 64, 64, {}, kOk, false,
     5, 7, 10, 20, 20, 5, 0, 0},
    {"both reversed", 100, 100, 0, 0, Rect{10, 10, 5, 5}, 100, 100, {}, kErrClipNegative, true},
    {"width reversed only", 100, 100, 0, 0, Rect{10, 0, 5, 10}, 100, 100, {}, kOk, true},
    {"zero width", 100, 100, 0, 0, Rect{10, 0, 10, 10}, 100, 100, {}, kOk, true},
    {"right of the destination", 100, 100, 200, 0, {}, 100, 100, {}, kOk, true},
    {"below and right of the destination", 100, 100, 200, 200, {}, 100, 100, {},
     kErrClipNegative, true},
    {"extreme values do not overflow", 10, 10, INT_MIN, INT_MAX, {}, 10, 10, {},
     kErrClipNegative, true},
    {"extreme rect", 10, 10, INT_MAX, INT_MAX, Rect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 10, 10,
     {}, kErrClipNegative, true},
    {"uncreated source", 100, 100, 0, 0, {}, 0, 0, {}, kOk, true},
    // Three-surface clip.
    {"mask at negative place", 100, 100, 0, 0, {}, 50, 50, MaskPlace{-3, -2, 100, 100}, kOk,
     false, 3, 2, 3, 2, 47, 48, 0, 0},
    {"mask smaller than the source", 100, 100, 0, 0, {}, 50, 50, MaskPlace{5, 5, 20, 10}, kOk,
     false, 0, 0, 0, 0, 15, 5, 5, 5},
    {"mask moves with negative dx and dy", 100, 100, -4, -6, {}, 50, 50,
     MaskPlace{0, 0, 100, 100}, kOk, false, 0, 0, 4, 6, 46, 44, 4, 6},
    {"mask moves with the rect's cut", 100, 100, 0, 0, Rect{-5, -5, 20, 20}, 50, 50,
     MaskPlace{10, 10, 100, 100}, kOk, false, 5, 5, 0, 0, 20, 20, 15, 15},
    {"mask without pixels", 100, 100, 0, 0, {}, 50, 50, MaskPlace{0, 0, 0, 0}, kOk, true},
};

TEST(ClipBlit, Table) {
  for (const ClipCase& c : kCases) {
    SCOPED_TRACE(c.name);
    BlitArea a;
    const EngineStatus status =
        ClipBlit(c.dst_w, c.dst_h, c.dx, c.dy, c.rect ? &*c.rect : nullptr, c.src_w, c.src_h,
                 c.mask ? &*c.mask : nullptr, &a);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(a.empty, c.empty);
    // For an empty result the coordinates carry no promise, so they are not compared.
    if (c.empty) continue;
    EXPECT_EQ(a.dx, c.e_dx);
    EXPECT_EQ(a.dy, c.e_dy);
    EXPECT_EQ(a.left, c.e_left);
    EXPECT_EQ(a.top, c.e_top);
    EXPECT_EQ(a.width, c.e_w);
    EXPECT_EQ(a.height, c.e_h);
    EXPECT_EQ(a.mask_x, c.e_mx);
    EXPECT_EQ(a.mask_y, c.e_my);
  }
}

TEST(ClipToSurface, NullIsWholeAndSidesAreClamped) {
  const Rect whole = ClipToSurface(nullptr, 30, 20);
  EXPECT_EQ(whole.left, 0);
  EXPECT_EQ(whole.top, 0);
  EXPECT_EQ(whole.right, 30);
  EXPECT_EQ(whole.bottom, 20);
  // Left rises from -5 to 0 and right falls from 50 to 30, while 3 and 18 lie inside and stay.
  const Rect in{-5, 3, 50, 18};
  const Rect r = ClipToSurface(&in, 30, 20);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.right, 30);
  EXPECT_EQ(r.bottom, 18);
}

}  // namespace

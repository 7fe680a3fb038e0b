// Mosaic, blur and rotation in both formats.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "graphics_fixture.h"

namespace {

// A typed fixture, so each TYPED_TEST below runs once with 16-bit and once with 32-bit pixels. It
// adds a reference average to CanvasTest that shares no code with the filters. The base class
// depends on Fmt, so inherited members need this-> to be found.
template <class Fmt>
class FilterTest : public CanvasTest<Fmt> {
 protected:
  using P = typename Fmt::Pixel;
  // Average of the w x h pixels at (x, y), per channel.
  P Average(Surface* s, int x, int y, int w, int h) {
    // Callers must keep the area inside the picture, because nothing here clips it. The expected
    // blur and mosaic pixels rest on this sum.
    int64_t r = 0, g = 0, b = 0;
    for (int j = 0; j < h; ++j) {
      for (int i = 0; i < w; ++i) {
        const P p = this->Get(s, x + i, y + j);
        r += Fmt::R(p);
        g += Fmt::G(p);
        b += Fmt::B(p);
      }
    }
    // The division drops the remainder per channel, and the filters have to match that exactly:
    // channel values 1, 2, 2, 2 sum to 7, and 7 / 4 gives 1, not 2.
    const int64_t n = int64_t{w} * h;
    return Fmt::Pack(int(r / n), int(g / n), int(b / n));
  }
};

using Formats = ::testing::Types<Format16, Format32>;
// Must stand before the first TYPED_TEST, which refers to the suite registered here.
TYPED_TEST_SUITE(FilterTest, Formats);

TYPED_TEST(FilterTest, MosaicBlockSizes) {
  std::mt19937 rng(1);
  Canvas* c = this->RandomCanvas(40, 30, rng);
  const auto before = this->Pixels(c);
  // With blocks of one pixel each average is the pixel itself, so the picture must come back
  // unchanged.
  ASSERT_EQ(c->Mosaic(1, nullptr, 1, 0, 0), kOk);
  EXPECT_EQ(this->Pixels(c), before);
  // Sizes below 1 are refused, and the comparison that follows proves nothing was written before
  // the refusal.
  EXPECT_EQ(c->Mosaic(0, nullptr, 1, 0, 0), kErrArgument);
  EXPECT_EQ(c->Mosaic(-3, nullptr, 1, 0, 0), kErrArgument);
  EXPECT_EQ(this->Pixels(c), before);
}

TYPED_TEST(FilterTest, MosaicOfTheScreenAveragesEachBlock) {
  std::mt19937 rng(2);
  Canvas* c = this->RandomCanvas(1024, 768, rng);
  // Mosaic overwrites its own canvas, so the averages are taken from a copy made beforehand.
  Canvas* copy = this->Make(1024, 768);
  ASSERT_EQ(copy->Blt(0, 0, c, nullptr), kOk);
  ASSERT_EQ(c->Mosaic(8, nullptr, 1, 0, 0), kOk);
  // Block (127, 95) starts at x = 1016, y = 760 and ends on the last pixel, 1023, 767.
  for (const auto& block : {std::pair{0, 0}, std::pair{127, 95}, std::pair{64, 3}}) {
    const int x = block.first * 8, y = block.second * 8;
    const auto expected = this->Average(copy, x, y, 8, 8);
    for (int j = 0; j < 8; ++j) {
      for (int i = 0; i < 8; ++i) EXPECT_EQ(this->Get(c, x + i, y + j), expected);
    }
  }
}

TYPED_TEST(FilterTest, MosaicAnchoredAtTheBottomRight) {
  // Constant colours on the expected grid survive only if the grid is the
  // one that ends a block at x = 1024 and y = 768.
  Canvas* c = this->Make(1024, 768);
  // The column number steps up where x + 76 reaches a multiple of 100: at 24, 124 and so on to
  // 924. Rows step at y = 68, 168 and so on to 668. The first column is thus 24 wide and the first
  // row 68 high. Red stays within 1 to 11 and green within 1 to 8, which fit five bits.
  auto block_colour = [](int x, int y) {
    return TypeParam::Pack((x + 76) / 100 + 1, (y + 32) / 100 + 1, ((x + 76) / 100) % 3);
  };
  for (int y = 0; y < 768; ++y) {
    for (int x = 0; x < 1024; ++x) this->Set(c, x, y, block_colour(x, y));
  }
  const auto before = this->Pixels(c);
  ASSERT_EQ(c->Mosaic(100, nullptr, 1, 1024, 768), kOk);
  EXPECT_EQ(this->Pixels(c), before);
  // Shifted by one pixel, the blocks mix two colours.
  ASSERT_EQ(c->Mosaic(100, nullptr, 1, 1023, 768), kOk);
  // With the anchor at 1023 a block starts at x = 23, taking one column of the first colour and 99
  // of the next.
  EXPECT_NE(this->Pixels(c), before);
}

TYPED_TEST(FilterTest, MosaicInsideARectangleAndWithOddSteps) {
  std::mt19937 rng(4);
  Canvas* c = this->RandomCanvas(50, 40, rng);
  Canvas* copy = this->Make(50, 40);
  ASSERT_EQ(copy->Blt(0, 0, c, nullptr), kOk);
  // The right and bottom sides are exclusive, so the area covers columns 5 to 44 and rows 6 to 29.
  const Rect r{5, 6, 45, 30};
  ASSERT_EQ(c->Mosaic(10, &r, 1, 0, 0), kOk);
  EXPECT_EQ(this->Get(c, 4, 6), this->Get(copy, 4, 6));
  // The grid starts at the origin passed in, not at the rectangle. The block over 0 to 9 is cut to
  // columns 5 to 9 and rows 6 to 9, and its average takes in just those 5 x 4 pixels.
  EXPECT_EQ(this->Get(c, 5, 6), this->Average(copy, 5, 6, 5, 4));
  EXPECT_EQ(this->Get(c, 12, 12), this->Average(copy, 10, 10, 10, 10));
  // A step below 1 counts as 1; huge origins do not overflow.
  Canvas* a = this->Make(50, 40);
  Canvas* b = this->Make(50, 40);
  a->Blt(0, 0, copy, nullptr);
  b->Blt(0, 0, copy, nullptr);
  ASSERT_EQ(a->Mosaic(7, nullptr, 0, 3, 3), kOk);
  ASSERT_EQ(b->Mosaic(7, nullptr, 1, 3, 3), kOk);
  EXPECT_EQ(this->Pixels(a), this->Pixels(b));
  // These two calls check the status alone; the resulting pixels are not compared.
  ASSERT_EQ(a->Mosaic(7, nullptr, INT_MIN, INT_MAX, INT_MIN), kOk);
  ASSERT_EQ(a->Mosaic(INT_MAX, nullptr, 1, INT_MIN, INT_MAX), kOk);
}

using Mosaic32 = CanvasTest<Format32>;
using Mosaic16 = CanvasTest<Format16>;

// One block covers the canvas and 64 of its 65536 pixels are white. A full average would be 64 *
// 255 / 65536, which rounds down to 0, so a white result proves that the passed step of 1 was
// widened to 32.
TEST_F(Mosaic32, LargeBlocksSampleEvery32ndPixel) {
  Canvas* c = Filled(256, 256, 0);
  for (int y = 0; y < 256; y += 32) {
    for (int x = 0; x < 256; x += 32) Set(c, x, y, 0x00FFFFFF);
  }
  ASSERT_EQ(c->Mosaic(256, nullptr, 1, 0, 0), kOk);
  EXPECT_EQ(Get(c, 100, 100), 0x00FFFFFFu);
}

// The same picture as in the 32-bit test, but here the step of 1 holds: 64 * 31 / 65536 rounds
// down to 0.
TEST_F(Mosaic16, LargeBlocksKeepTheirStep) {
  Canvas* c = Filled(256, 256, 0);
  for (int y = 0; y < 256; y += 32) {
    for (int x = 0; x < 256; x += 32) Set(c, x, y, 0x7FFF);
  }
  ASSERT_EQ(c->Mosaic(256, nullptr, 1, 0, 0), kOk);
  EXPECT_EQ(Get(c, 100, 100), 0u);
}

TYPED_TEST(FilterTest, BlurRadiusOneAveragesTheNeighbourhood) {
  std::mt19937 rng(5);
  Canvas* src = this->RandomCanvas(9, 7, rng);
  Canvas* dst = this->Filled(9, 7, 0);
  ASSERT_EQ(dst->Blur(1, src, nullptr, 1), kOk);
  // Near the edges the window shrinks and the divisor with it: 9 pixels in the middle, 4 in a
  // corner, 6 on the left side.
  EXPECT_EQ(this->Get(dst, 4, 3), this->Average(src, 3, 2, 3, 3));
  EXPECT_EQ(this->Get(dst, 0, 0), this->Average(src, 0, 0, 2, 2));
  EXPECT_EQ(this->Get(dst, 8, 6), this->Average(src, 7, 5, 2, 2));
  EXPECT_EQ(this->Get(dst, 0, 3), this->Average(src, 0, 2, 2, 3));
}

TYPED_TEST(FilterTest, BlurStaysInsideItsRectangle) {
  std::mt19937 rng(6);
  Canvas* src = this->RandomCanvas(20, 20, rng);
  Canvas* dst = this->Filled(20, 20, 0);
  const Rect r{5, 5, 10, 10};
  ASSERT_EQ(dst->Blur(2, src, &r, 1), kOk);
  // The rectangle limits reading as well as writing. Radius 2 around x = 5 spans 3 to 7, cut to 5
  // to 7, hence 3 x 3 pixels.
  EXPECT_EQ(this->Get(dst, 5, 5), this->Average(src, 5, 5, 3, 3));
  EXPECT_EQ(this->Get(dst, 7, 7), this->Average(src, 5, 5, 5, 5));
  EXPECT_EQ(this->Get(dst, 4, 5), 0u);
  EXPECT_EQ(this->Get(dst, 10, 9), 0u);
  // Clipped to the smaller source.
  Canvas* small = this->RandomCanvas(6, 6, rng);
  // Clears the earlier result, so a zero at (6, 5) means that the second blur did not write there.
  dst->FillRect(0, nullptr);
  ASSERT_EQ(dst->Blur(1, small, nullptr, 1), kOk);
  EXPECT_EQ(this->Get(dst, 5, 5), this->Average(small, 4, 4, 2, 2));
  EXPECT_EQ(this->Get(dst, 6, 5), 0u);
}

TYPED_TEST(FilterTest, BlurWithAStepKeepsThePhase) {
  std::mt19937 rng(7);
  // A single row leaves nothing to average vertically, so the horizontal sample columns can be
  // listed by hand.
  Canvas* src = this->RandomCanvas(12, 1, rng);
  Canvas* dst = this->Filled(12, 1, 0);
  // Radius 5 with step 2 becomes 4: x = 6 averages columns 2, 4, 6, 8, 10.
  ASSERT_EQ(dst->Blur(5, src, nullptr, 2), kOk);
  using P = typename TypeParam::Pixel;
  int r = 0, g = 0, b = 0;
  for (int x : {2, 4, 6, 8, 10}) {
    const P p = this->Get(src, x, 0);
    r += TypeParam::R(p);
    g += TypeParam::G(p);
    b += TypeParam::B(p);
  }
  EXPECT_EQ(this->Get(dst, 6, 0), TypeParam::Pack(r / 5, g / 5, b / 5));
  // x = 1 near the edge: columns 1, 3, 5.
  const P a = this->Get(src, 1, 0), c = this->Get(src, 3, 0), e = this->Get(src, 5, 0);
  // The window runs from -3 to 5 in steps of 2. Columns -3 and -1 drop out and the sum is divided
  // by the 3 that remain. Sampling from column 0 instead would read the even columns.
  EXPECT_EQ(this->Get(dst, 1, 0),
            TypeParam::Pack((TypeParam::R(a) + TypeParam::R(c) + TypeParam::R(e)) / 3,
                            (TypeParam::G(a) + TypeParam::G(c) + TypeParam::G(e)) / 3,
                            (TypeParam::B(a) + TypeParam::B(c) + TypeParam::B(e)) / 3));
}

TYPED_TEST(FilterTest, BlurArgumentsAndSelfBlur) {
  std::mt19937 rng(8);
  Canvas* src = this->RandomCanvas(16, 16, rng);
  Canvas* dst = this->Filled(16, 16, 0);
  EXPECT_EQ(dst->Blur(0, src, nullptr, 1), kErrArgument);
  EXPECT_EQ(dst->Blur(1, nullptr, nullptr, 1), kErrNull);
  // A step below 1 counts as 1; a huge radius ends quickly.
  Canvas* a = this->Filled(16, 16, 0);
  ASSERT_EQ(a->Blur(2, src, nullptr, 0), kOk);
  // This result is the reference for the step check here and for the self-blur at the end, so dst
  // must not change in between.
  ASSERT_EQ(dst->Blur(2, src, nullptr, 1), kOk);
  EXPECT_EQ(this->Pixels(a), this->Pixels(dst));
  // The window is cut to the picture, so any pixel becomes the average of the 16 x 16 source.
  ASSERT_EQ(a->Blur(INT_MAX, src, nullptr, 1), kOk);
  EXPECT_EQ(this->Get(a, 3, 9), this->Average(src, 0, 0, 16, 16));
  // Blurring a canvas into itself reads the picture as it was.
  Canvas* self = this->Make(16, 16);
  self->Blt(0, 0, src, nullptr);
  ASSERT_EQ(self->Blur(2, self, nullptr, 1), kOk);
  EXPECT_EQ(this->Pixels(self), this->Pixels(dst));
}

TYPED_TEST(FilterTest, RotateByZeroCopies) {
  std::mt19937 rng(9);
  Canvas* c = this->RandomCanvas(17, 11, rng);
  Canvas* out = this->Filled(17, 11, 0);
  // Rotate is called on the source and takes the destination as its argument, the reverse of Blur.
  ASSERT_EQ(c->Rotate(out, 0.0f, 0), kOk);
  EXPECT_EQ(this->Pixels(out), this->Pixels(c));
  EXPECT_EQ(c->Rotate(nullptr, 0.0f, 0), kErrNull);
}

TYPED_TEST(FilterTest, RotateWritesOnlyInsideTheDestination) {
  std::mt19937 rng(10);
  Canvas* c = this->RandomCanvas(32, 24, rng);
  Canvas* small = this->Filled(10, 5, 0);
  ASSERT_EQ(c->Rotate(small, 0.0f, 0), kOk);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 10; ++x) EXPECT_EQ(this->Get(small, x, y), this->Get(c, x, y));
  }
  // A picture rotated into itself reads the picture as it was.
  Canvas* copy = this->Make(32, 24);
  Canvas* expected = this->Filled(32, 24, 0);
  copy->Blt(0, 0, c, nullptr);
  ASSERT_EQ(copy->Rotate(expected, 1.0f, 0), kOk);
  Canvas* self = this->Make(32, 24);
  self->Blt(0, 0, c, nullptr);
  ASSERT_EQ(self->Rotate(self, 1.0f, 0), kOk);
  // Pixels the rotation leaves alone keep the original, the others match.
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) {
      // A zero in the reference may mean that the rotation left the pixel alone, where self still
      // holds its original, so such pixels are not compared.
      if (this->Get(expected, x, y) != 0) {
        EXPECT_EQ(this->Get(self, x, y), this->Get(expected, x, y));
      }
    }
  }
  // NaN angles draw nothing.
  Canvas* untouched = this->Filled(32, 24, 7);
  // The fill of 7 would also reveal a destination that was cleared first.
  ASSERT_EQ(c->Rotate(untouched, std::nanf(""), 0), kOk);
  for (auto p : this->Pixels(untouched)) EXPECT_EQ(p, 7u);
}

}  // namespace

// Fills, frames, copies, keys, checkers, patterns and rule masks, in both
// pixel formats; plus the contract every blit shares (errors, overlap).
#include <gtest/gtest.h>

#include "graphics_fixture.h"

namespace {

// Each test below runs once per pixel format. The base class depends on the template parameter,
// which is why its members are reached through this->.
template <class Fmt>
class CopyTest : public CanvasTest<Fmt> {};

using Formats = ::testing::Types<Format16, Format32>;
TYPED_TEST_SUITE(CopyTest, Formats);

TYPED_TEST(CopyTest, FillRectConvertsTheColour) {
  Canvas* c = this->Make(6, 4);
  ASSERT_EQ(c->FillRect(0x0000FF, nullptr), kOk);
  // Colours passed to the canvas carry red in the low byte, while both pixel formats keep it in
  // their highest channel, so the fill has to swap red and blue.
  const typename TypeParam::Pixel red = TypeParam::kType == kPixelRgb555 ? 0x7C00 : 0x00FF0000;
  for (auto p : this->Pixels(c)) EXPECT_EQ(p, red);
  // A colour's own top byte is not a channel.
  ASSERT_EQ(c->FillRect(0xFF000000, nullptr), kOk);
  EXPECT_EQ(this->Get(c, 0, 0), 0u);
  // Clipped to the canvas.
  const Rect r{-3, 2, 100, 100};
  ASSERT_EQ(c->FillRect(0xFFFFFF, &r), kOk);
  EXPECT_EQ(this->Get(c, 0, 1), 0u);
  EXPECT_EQ(this->Get(c, 5, 3), TypeParam::Pack(TypeParam::kMax, TypeParam::kMax, TypeParam::kMax));
}

// Missing rows are an error but missing columns are not, and it makes no difference whether the
// rectangle was empty from the start or became so by clipping.
TYPED_TEST(CopyTest, FrameRectCases) {
  using P = typename TypeParam::Pixel;
  const P white = TypeParam::Pack(TypeParam::kMax, TypeParam::kMax, TypeParam::kMax);
  Canvas* c = this->Make(8, 8);
  c->FillRect(0, nullptr);
  const Rect no_rows{10, 20, 30, 20};
  EXPECT_EQ(c->FrameRect(0xFFFFFF, &no_rows), kErrNoRows);
  const Rect clipped_away{2, 10, 5, 12};  // no rows once clipped
  EXPECT_EQ(c->FrameRect(0xFFFFFF, &clipped_away), kErrNoRows);
  const Rect no_columns{5, 1, 3, 6};
  EXPECT_EQ(c->FrameRect(0xFFFFFF, &no_columns), kOk);
  const Rect columns_clipped_away{9, 1, 12, 6};
  EXPECT_EQ(c->FrameRect(0xFFFFFF, &columns_clipped_away), kOk);
  // None of the four calls above may have drawn anything, whichever status it returned.
  for (P p : this->Pixels(c)) EXPECT_EQ(p, 0u);

  // All four edges fall on the same pixel here.
  const Rect one{0, 0, 1, 1};
  EXPECT_EQ(c->FrameRect(0xFFFFFF, &one), kOk);
  EXPECT_EQ(this->Get(c, 0, 0), white);
  EXPECT_EQ(this->Get(c, 1, 0), 0u);

  c->FillRect(0, nullptr);
  // Right and bottom are exclusive, so the frame covers columns 1 to 5 and rows 2 to 5, and the
  // inside keeps its old value.
  const Rect ring{1, 2, 6, 6};
  EXPECT_EQ(c->FrameRect(0xFFFFFF, &ring), kOk);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 1 && x < 6 && y >= 2 && y < 6;
      const bool edge = inside && (x == 1 || x == 5 || y == 2 || y == 5);
      EXPECT_EQ(this->Get(c, x, y), edge ? white : 0u) << x << "," << y;
    }
  }
}

TYPED_TEST(CopyTest, BltWithNegativeDxDrawsTheRightPart) {
  Canvas* src = this->Numbered(100, 100);
  Canvas* dst = this->Filled(100, 100, 0);
  // Source columns 20 to 99 land on 0 to 79. The last 20 destination columns have no source and
  // stay as they were.
  ASSERT_EQ(dst->Blt(-20, 0, src, nullptr), kOk);
  for (int x = 0; x < 80; ++x) EXPECT_EQ(this->Get(dst, x, 7), this->Get(src, x + 20, 7));
  for (int x = 80; x < 100; ++x) EXPECT_EQ(this->Get(dst, x, 7), 0u);
}

TYPED_TEST(CopyTest, BltOfARectReachingOutsideTheSource) {
  Canvas* src = this->Numbered(10, 10);
  Canvas* dst = this->Filled(20, 20, 0);
  const Rect r{-3, -2, 5, 15};
  ASSERT_EQ(dst->Blt(4, 4, src, &r), kOk);
  // Cut 3 columns and 2 rows off: source (0, 0) lands at (7, 6).
  EXPECT_EQ(this->Get(dst, 7, 6), this->Get(src, 0, 0));
  // Five columns and ten rows survive, so the last copied pixel is source (4, 9) at (11, 15). The
  // three checks below look just beyond the right, bottom and left edges.
  EXPECT_EQ(this->Get(dst, 11, 15), this->Get(src, 4, 9));
  EXPECT_EQ(this->Get(dst, 12, 6), 0u);
  EXPECT_EQ(this->Get(dst, 7, 16), 0u);
  EXPECT_EQ(this->Get(dst, 6, 6), 0u);
}

TYPED_TEST(CopyTest, BltCopiesWholePixelValues) {
  Canvas* src = this->Make(2, 1);
  Canvas* dst = this->Filled(2, 1, 0);
  // Each value has bits set outside the colour channels, bit 15 or the top byte. A copy that
  // unpacked and repacked the channels would lose them.
  const typename TypeParam::Pixel odd = TypeParam::kType == kPixelRgb555 ? 0x8001 : 0xAB123456;
  this->Set(src, 0, 0, odd);
  ASSERT_EQ(dst->Blt(0, 0, src, nullptr), kOk);
  EXPECT_EQ(this->Get(dst, 0, 0), odd);
}

TYPED_TEST(CopyTest, ReversedRectangles) {
  Canvas* src = this->Numbered(10, 10);
  Canvas* dst = this->Filled(10, 10, 0);
  // A negative height is reported as an error, while a negative width with valid rows counts as
  // nothing to draw.
  const Rect both{8, 8, 2, 2};
  EXPECT_EQ(dst->Blt(0, 0, src, &both), kErrClipNegative);
  const Rect width_only{8, 0, 2, 5};
  EXPECT_EQ(dst->Blt(0, 0, src, &width_only), kOk);
  for (auto p : this->Pixels(dst)) EXPECT_EQ(p, 0u);
}

TYPED_TEST(CopyTest, BltKeyedSkipsTheKey) {
  using P = typename TypeParam::Pixel;
  const bool rgb = TypeParam::kType == kPixelRgb555;
  const P magenta = rgb ? 0x7C1F : 0x00FF00FF;
  // One step of blue away from the key, to show that the compare is exact and has no tolerance.
  const P almost = rgb ? 0x7C1E : 0x00FF00FE;
  Canvas* src = this->Make(4, 1);
  this->Set(src, 0, 0, magenta);
  this->Set(src, 1, 0, almost);
  this->Set(src, 2, 0, 0);
  // The top byte takes part in the 32-bit compare; bit 15 in the RGB555 one.
  this->Set(src, 3, 0, rgb ? P(0xFC1F) : P(0xFFFF00FF));
  // Filled with 5 so that a skipped pixel can be told from the copied 0 at x = 2.
  Canvas* dst = this->Filled(4, 1, 5);
  ASSERT_EQ(dst->BltKeyed(0, 0, src, nullptr, 0xFF00FF), kOk);
  EXPECT_EQ(this->Get(dst, 0, 0), 5u);
  EXPECT_EQ(this->Get(dst, 1, 0), almost);
  EXPECT_EQ(this->Get(dst, 2, 0), 0u);
  EXPECT_EQ(this->Get(dst, 3, 0), this->Get(src, 3, 0));
}

TYPED_TEST(CopyTest, CheckerInterleaves) {
  Canvas* src = this->Numbered(4, 2);
  // Even and odd offsets are both needed: with dx = 1 the first row copies source columns 1 and 3,
  // with dx = 0 or 2 columns 0 and 2.
  for (int dx : {0, 1, 2}) {
    SCOPED_TRACE(dx);
    Canvas* dst = this->Filled(8, 2, 0);
    ASSERT_EQ(dst->BltChecker(dx, 0, src, nullptr), kOk);
    for (int j = 0; j < 2; ++j) {
      for (int i = 0; i < 4; ++i) {
        // Copied where the destination x has the parity of the row.
        const bool copied = ((dx + i) & 1) == (j & 1);
        EXPECT_EQ(this->Get(dst, dx + i, j), copied ? this->Get(src, i, j) : 0u) << i << "," << j;
      }
    }
  }
  // A call one row lower covers the other half of the destination.
  Canvas* dst = this->Filled(4, 3, 0);
  Canvas* tall = this->Numbered(4, 3);
  ASSERT_EQ(dst->BltChecker(0, 0, tall, nullptr), kOk);
  // Rows are counted from the start of the copy, not of the canvas. Destination row 1 is the
  // second row of the first call, which fills odd x, and the first row of this one, which fills
  // even x; together they complete it.
  const Rect lower{0, 1, 4, 3};
  ASSERT_EQ(dst->BltChecker(0, 1, tall, &lower), kOk);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(this->Get(dst, x, 1), this->Get(tall, x, 1)) << x;
}

TYPED_TEST(CopyTest, KeyedCheckerSkipsTheKey) {
  using P = typename TypeParam::Pixel;
  const P magenta = TypeParam::kType == kPixelRgb555 ? 0x7C1F : 0x00FF00FF;
  Canvas* src = this->Filled(4, 2, magenta);
  // This pixel is on the checker and differs from the key, so it is copied. (0, 0) is on the
  // checker but holds the key, and (1, 0) is off the checker.
  this->Set(src, 2, 0, 9);
  Canvas* dst = this->Filled(4, 2, 1);
  ASSERT_EQ(dst->BltKeyedChecker(0, 0, src, nullptr, 0xFF00FF), kOk);
  EXPECT_EQ(this->Get(dst, 2, 0), 9u);
  EXPECT_EQ(this->Get(dst, 0, 0), 1u);
  EXPECT_EQ(this->Get(dst, 1, 0), 1u);
}

TYPED_TEST(CopyTest, SixteenPatternLevelsEqualBlt) {
  // Neither side is a multiple of 4, so the pattern cells at the right and bottom are cut off and
  // must still be complete after all the levels.
  Canvas* src = this->Numbered(37, 23);
  Canvas* expected = this->Filled(40, 30, 0);
  ASSERT_EQ(expected->Blt(2, 3, src, nullptr), kOk);
  Canvas* one_by_one = this->Filled(40, 30, 0);
  for (int level = 0; level < 16; ++level) {
    ASSERT_EQ(one_by_one->BltPattern(2, 3, src, nullptr, level), kOk);
  }
  EXPECT_EQ(this->Pixels(one_by_one), this->Pixels(expected));
  Canvas* range = this->Filled(40, 30, 0);
  // The upper end is exclusive: 0 to 16 draws levels 0 to 15.
  ASSERT_EQ(range->BltPatternRange(2, 3, src, nullptr, 0, 16), kOk);
  EXPECT_EQ(this->Pixels(range), this->Pixels(expected));
  // Levels outside 0..15 inside a range draw nothing and end the loop quickly.
  Canvas* wide = this->Filled(40, 30, 0);
  ASSERT_EQ(wide->BltPatternRange(2, 3, src, nullptr, INT_MIN, INT_MAX), kOk);
  EXPECT_EQ(this->Pixels(wide), this->Pixels(expected));
}

TYPED_TEST(CopyTest, PatternLevelFourCopiesTheCellCorners) {
  Canvas* src = this->Numbered(12, 9);
  Canvas* dst = this->Filled(12, 9, 0);
  // dx = -1 clips one column: the cells start at source column 1.
  ASSERT_EQ(dst->BltPattern(-1, 0, src, nullptr, 4), kOk);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 11; ++x) {
      // One pixel of every 4 by 4 cell is copied. The cells are laid out from the first visible
      // pixel after clipping, so destination column 0 is a corner although it shows source column
      // 1.
      const bool copied = x % 4 == 0 && y % 4 == 0;
      EXPECT_EQ(this->Get(dst, x, y), copied ? this->Get(src, x + 1, y) : 0u) << x << "," << y;
    }
  }
}

TYPED_TEST(CopyTest, PatternArgumentsAreChecked) {
  Canvas* src = this->Numbered(8, 8);
  Canvas* dst = this->Filled(8, 8, 0);
  EXPECT_EQ(dst->BltPattern(0, 0, src, nullptr, 16), kErrArgument);
  EXPECT_EQ(dst->BltPattern(0, 0, src, nullptr, -1), kErrArgument);
  // A range that runs backwards is refused, while an empty one such as 5 to 5 succeeds and draws
  // nothing.
  EXPECT_EQ(dst->BltPatternRange(0, 0, src, nullptr, 6, 5), kErrArgument);
  EXPECT_EQ(dst->BltPatternRange(0, 0, src, nullptr, 5, 5), kOk);
  for (auto p : this->Pixels(dst)) EXPECT_EQ(p, 0u);
}

TYPED_TEST(CopyTest, RuleCopiesWhereTheBlueChannelMatches) {
  using P = typename TypeParam::Pixel;
  Canvas* src = this->Numbered(3, 1);
  Canvas* rule = this->Make(3, 1);
  // Both values fit the blue channel of their format, which is five bits wide in RGB555 and eight
  // bits in the other.
  const int level = TypeParam::kType == kPixelRgb555 ? 17 : 200;
  this->Set(rule, 0, 0, TypeParam::Pack(0, 0, level));
  // Red and green match the level but blue is one below it, so this pixel is not copied. The third
  // has other reds and greens with the right blue and is copied.
  this->Set(rule, 1, 0, TypeParam::Pack(level, level, level - 1));
  this->Set(rule, 2, 0, TypeParam::Pack(3, 9, level));
  Canvas* dst = this->Filled(3, 1, 0);
  ASSERT_EQ(dst->BltRule(0, 0, src, nullptr, rule, 0, 0, level), kOk);
  EXPECT_EQ(this->Get(dst, 0, 0), this->Get(src, 0, 0));
  EXPECT_EQ(this->Get(dst, 1, 0), P(0));
  EXPECT_EQ(this->Get(dst, 2, 0), this->Get(src, 2, 0));
}

// Every kind of overlap of a canvas copied onto itself equals a copy from a
// snapshot taken before.
TYPED_TEST(CopyTest, OverlappingSelfCopyEqualsCopyFromASnapshot) {
  // The rectangle is 16 by 8 and no shift reaches that size, so source and destination overlap
  // every time. Moves down or right would overwrite source pixels before they are read if the copy
  // ran from the top left; moves up or left would do so in the opposite order.
  const int shifts[][2] = {{3, 2}, {-3, -2}, {5, 0}, {-5, 0}, {0, 4}, {0, -4}, {2, -3}, {-2, 3}};
  for (const auto& shift : shifts) {
    SCOPED_TRACE(testing::Message() << shift[0] << "," << shift[1]);
    Canvas* canvas = this->Numbered(24, 16);
    Canvas* snapshot = this->Numbered(24, 16);
    Canvas* expected = this->Numbered(24, 16);
    const Rect r{4, 4, 20, 12};
    ASSERT_EQ(expected->Blt(4 + shift[0], 4 + shift[1], snapshot, &r), kOk);
    ASSERT_EQ(canvas->Blt(4 + shift[0], 4 + shift[1], canvas, &r), kOk);
    EXPECT_EQ(this->Pixels(canvas), this->Pixels(expected));
    // The other copies and blends read an untouched source too.
    Canvas* keyed = this->Numbered(24, 16);
    Canvas* keyed_expected = this->Numbered(24, 16);
    // Adding makes a wrong order visible in the values: a source pixel that was already written
    // would bring its sum into the next result.
    ASSERT_EQ(keyed_expected->BltAdd(4 + shift[0], 4 + shift[1], snapshot, &r), kOk);
    ASSERT_EQ(keyed->BltAdd(4 + shift[0], 4 + shift[1], keyed, &r), kOk);
    EXPECT_EQ(this->Pixels(keyed), this->Pixels(keyed_expected));
    Canvas* masked = this->Numbered(24, 16);
    Canvas* masked_expected = this->Numbered(24, 16);
    // The mask is the same canvas as well, so in the self copy below both inputs overlap the
    // output.
    ASSERT_EQ(masked_expected->BltMasked(4 + shift[0], 4 + shift[1], snapshot, &r, snapshot, 1, 2),
              kOk);
    ASSERT_EQ(masked->BltMasked(4 + shift[0], 4 + shift[1], masked, &r, masked, 1, 2), kOk);
    EXPECT_EQ(this->Pixels(masked), this->Pixels(masked_expected));
  }
}

TYPED_TEST(CopyTest, BadSurfacesAreRefused) {
  Canvas* dst = this->Filled(8, 8, 0);
  Canvas* src = this->Numbered(8, 8);
  EXPECT_EQ(dst->Blt(0, 0, nullptr, nullptr), kErrNull);
  EXPECT_EQ(dst->BltMasked(0, 0, src, nullptr, nullptr, 0, 0), kErrNull);
  EXPECT_EQ(dst->BltRule(0, 0, src, nullptr, nullptr, 0, 0, 1), kErrNull);
  EXPECT_EQ(dst->BltKeyed(0, 0, nullptr, nullptr, 0), kErrNull);

  // A surface of the other format.
  std::unique_ptr<DisplayDevice> other;
  // The device of the opposite format is picked, so its canvas never matches the type under test.
  if (TypeParam::kType == kPixelRgb555) {
    other = std::make_unique<DisplayDevice32>();
  } else {
    other = std::make_unique<DisplayDevice16>();
  }
  Canvas* foreign = other->CreateCanvas(kSurfaceMemory);
  ASSERT_EQ(foreign->Create(8, 8), kOk);
  EXPECT_EQ(dst->Blt(0, 0, foreign, nullptr), kErrPixelType);
  EXPECT_EQ(dst->BltMasked(0, 0, src, nullptr, foreign, 0, 0), kErrPixelType);
  EXPECT_EQ(dst->Blur(1, foreign, nullptr, 1), kErrPixelType);
  EXPECT_EQ(dst->Rotate(foreign, 0.0f, 0), kErrPixelType);
  // Every refusal must come before the first write: the destination is still all zero after the
  // failed calls.
  for (auto p : this->Pixels(dst)) EXPECT_EQ(p, 0u);

  // A source without pixels.
  Canvas* empty = this->device_->CreateCanvas(kSurfaceMemory);
  ASSERT_EQ(empty->Create(8, 8), kOk);
  // This canvas was created and then released, so it had pixels once; the one further down never
  // had any. Both are refused alike, as a source, as a mask or as the destination.
  empty->Release();
  EXPECT_EQ(dst->Blt(0, 0, empty, nullptr), kErrNoPixels);
  EXPECT_EQ(dst->BltMasked(0, 0, src, nullptr, empty, 0, 0), kErrNoPixels);
  Canvas* no_pixels = this->device_->CreateCanvas(kSurfaceMemory);
  EXPECT_EQ(no_pixels->Blt(0, 0, src, nullptr), kErrNoPixels);
  EXPECT_EQ(no_pixels->FillRect(0, nullptr), kErrNoPixels);
}

TYPED_TEST(CopyTest, DibPaddingIsNeverTouched) {
  using P = typename TypeParam::Pixel;
  Canvas* c = this->Make(13, 3, kSurfaceDibSection);
  // The pitch is counted in pixels, as the indexing below shows: 13 visible columns are followed
  // by 3 of padding in each row.
  ASSERT_EQ(c->Pitch(), 16);
  P* bits = this->Bits(c);
  for (int y = 0; y < 3; ++y) {
    for (int x = 13; x < 16; ++x) bits[y * 16 + x] = 0x1234;
  }
  // Wider than the destination, so a copy that clipped to the pitch instead of the width would
  // write into the padding.
  Canvas* src = this->Numbered(16, 3);
  // The results of these calls are not checked here, only that each keeps to the visible width. A
  // loop running over whole rows by pitch would change the marker values.
  c->FillRect(0xFFFFFF, nullptr);
  c->AddColour(0x101010, nullptr);
  c->GreyWeighted(nullptr);
  c->Sepia(nullptr);
  c->Mosaic(2, nullptr, 1, 0, 0);
  c->Blt(0, 0, src, nullptr);
  c->BltAlpha(0, 0, src, nullptr, 0x808080);
  c->Blur(2, src, nullptr, 1);
  c->ColourDodge(0, 0, 0x404040, nullptr);
  for (int y = 0; y < 3; ++y) {
    for (int x = 13; x < 16; ++x) EXPECT_EQ(bits[y * 16 + x], P(0x1234));
  }
}

}  // namespace

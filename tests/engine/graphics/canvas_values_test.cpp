// Spot values of the colour, blend, grey, sepia, dodge and overlay
// operations, one table per format: Dst, source and mask pixel in, Dst out.
#include <gtest/gtest.h>

#include <functional>

#include "graphics_fixture.h"

namespace {

using Op = std::function<EngineStatus(Canvas* dst, Canvas* src, Canvas* mask)>;

// One table row. The three canvases are each filled with a single value, so one expected pixel
// describes the whole result. Rows whose operation takes no source or mask leave those values at
// 0.
struct ValueCase {
  const char* name;
  Op op;
  // Kept as 32 bits for both formats; Run narrows them to the pixel type, and the values in the
  // 16-bit table fit in 16 bits.
  uint32_t dst, src, mask;
  // Compared as a whole pixel, so a leftover bit 15 or top byte counts as a failure.
  uint32_t expected;
};

// The factories turn a call with its parameters into an Op. Parameters are captured by value
// because the tables keep the Op long after the factory has returned. The null rectangle selects
// the whole canvas.
Op AddColour(uint32_t c) { return [c](Canvas* d, Canvas*, Canvas*) { return d->AddColour(c, nullptr); }; }
Op SubtractColour(uint32_t c) {
  return [c](Canvas* d, Canvas*, Canvas*) { return d->SubtractColour(c, nullptr); };
}
Op ScreenColour(uint32_t c) {
  return [c](Canvas* d, Canvas*, Canvas*) { return d->ScreenColour(c, nullptr); };
}
// Scaling differs by format: multiplying by white keeps a 16-bit pixel, but lowers 255 to 254 in
// 32 bits.
Op MultiplyColour(uint32_t c) {
  return [c](Canvas* d, Canvas*, Canvas*) { return d->MultiplyColour(c, nullptr); };
}
Op GreyAverage() { return [](Canvas* d, Canvas*, Canvas*) { return d->GreyAverage(nullptr); }; }
Op GreyWeighted() { return [](Canvas* d, Canvas*, Canvas*) { return d->GreyWeighted(nullptr); }; }
Op Sepia() { return [](Canvas* d, Canvas*, Canvas*) { return d->Sepia(nullptr); }; }
// Blits place the source at (0, 0) without a rectangle, so source and destination pixels coincide.
Op BltAdd() { return [](Canvas* d, Canvas* s, Canvas*) { return d->BltAdd(0, 0, s, nullptr); }; }
Op BltSubtract() {
  return [](Canvas* d, Canvas* s, Canvas*) { return d->BltSubtract(0, 0, s, nullptr); };
}
Op BltMultiply() {
  return [](Canvas* d, Canvas* s, Canvas*) { return d->BltMultiply(0, 0, s, nullptr); };
}
// The level holds one weight per channel with red in the low byte: 0x0000FF lets the source
// through in red and leaves it out of green and blue.
Op BltAlpha(uint32_t level) {
  return [level](Canvas* d, Canvas* s, Canvas*) { return d->BltAlpha(0, 0, s, nullptr, level); };
}
// One weight for the three channels. In the 16-bit table 0x1FF acts like 0xFF.
Op BltAlphaLevel(int level) {
  return [level](Canvas* d, Canvas* s, Canvas*) {
    return d->BltAlphaLevel(0, 0, s, nullptr, level);
  };
}
Op BltHalf() { return [](Canvas* d, Canvas* s, Canvas*) { return d->BltHalf(0, 0, s, nullptr); }; }
// The key is a colour, not a raw pixel. 0xFF00FF has full red and blue, so it matches 0x7C1F in 16
// bits and 0x00FF00FF in 32.
Op BltKeyedBlend(uint32_t key, uint32_t level) {
  return [=](Canvas* d, Canvas* s, Canvas*) {
    return d->BltKeyedBlend(0, 0, s, nullptr, key, level);
  };
}
// The last two arguments place the mask at (0, 0), in line with the source. The mask weighs
// channels separately: 0x001F passes blue alone.
Op BltMasked() {
  return [](Canvas* d, Canvas* s, Canvas* m) { return d->BltMasked(0, 0, s, nullptr, m, 0, 0); };
}
// Opacity scales the mask in 32 bits and is clamped to 0 to 1 there. The 16-bit form reports
// success and leaves Dst as it was.
Op BltMaskedOpacity(float o) {
  return [o](Canvas* d, Canvas* s, Canvas* m) {
    return d->BltMaskedOpacity(0, 0, s, nullptr, m, 0, 0, o);
  };
}
Op BltMaskedMultiply() {
  return [](Canvas* d, Canvas* s, Canvas* m) {
    return d->BltMaskedMultiply(0, 0, s, nullptr, m, 0, 0);
  };
}
// The mask runs from the product of Dst and source at 0 to the plain source at full. White Dst
// with source 0x00FF8000 therefore gives 0x00FF8000 under mask 0.
Op BltMaskedCrossfade() {
  return [](Canvas* d, Canvas* s, Canvas* m) {
    return d->BltMaskedCrossfade(0, 0, s, nullptr, m, 0, 0);
  };
}
Op BltLayerBlend() {
  return [](Canvas* d, Canvas* s, Canvas*) { return d->BltLayerBlend(0, 0, s, nullptr); };
}
// Source pixels equal to the key leave Dst untouched, top byte included.
Op BltColourDodge(uint32_t key) {
  return [key](Canvas* d, Canvas* s, Canvas*) { return d->BltColourDodge(0, 0, s, nullptr, key); };
}
// Unlike the other colour operations this one takes a position before the colour; the rectangle
// comes last.
Op ColourDodge(uint32_t c) {
  return [c](Canvas* d, Canvas*, Canvas*) { return d->ColourDodge(0, 0, c, nullptr); };
}
// The formats differ: 16 bits behaves like BltMasked, while 32 bits scales the source by the mask
// and then dodges. That scaling is why 126 by 128 under a white mask gives 0xFB here and 0xFD in
// the unmasked dodge.
Op BltDodgeMasked() {
  return [](Canvas* d, Canvas* s, Canvas* m) {
    return d->BltDodgeMasked(0, 0, s, nullptr, m, 0, 0);
  };
}
Op BltOverlay() {
  return [](Canvas* d, Canvas* s, Canvas* m) { return d->BltOverlay(0, 0, s, nullptr, m, 0, 0); };
}

template <class Fmt>
class ValuesTest : public CanvasTest<Fmt> {
 protected:
  // Takes pointer and count so that one function serves tables of different length. EXPECT is used
  // throughout, so a failing row is reported under its name and the later rows still run.
  void Run(const ValueCase* cases, size_t count) {
    using P = typename Fmt::Pixel;
    for (size_t i = 0; i < count; ++i) {
      const ValueCase& c = cases[i];
      SCOPED_TRACE(c.name);
      // The canvases are made anew for each row because the operation writes into dst. With 3 x 2
      // pixels the row loop and the step to the next line are both exercised.
      Canvas* dst = this->Filled(3, 2, P(c.dst));
      Canvas* src = this->Filled(3, 2, P(c.src));
      Canvas* mask = this->Filled(3, 2, P(c.mask));
      EXPECT_EQ(c.op(dst, src, mask), kOk);
      for (P p : this->Pixels(dst)) EXPECT_EQ(p, P(c.expected)) << std::hex << p;
    }
  }
};

using Values16 = ValuesTest<Format16>;
using Values32 = ValuesTest<Format32>;

// Pixels have red in bits 10 to 14, green in 5 to 9, blue in 0 to 4. Colour arguments have red in
// the low byte and lose their lower three bits: 0x08 becomes 1, 0x07 becomes 0. Adding 0x0000F8 to
// 0x0421 lifts red from 1 to its limit 31, giving 0x7C21. Grey average of pure red is 31 / 3 = 10
// in the three channels, 0x294A. Rows that do nothing still expect kOk, so callers get no sign
// that the operation had no effect.
const ValueCase kCases16[] = {
    {"add keeps white", AddColour(0x080808), 0x7FFF, 0, 0, 0x7FFF},
    {"add one to black", AddColour(0x080808), 0, 0, 0, 0x0421},
    {"add uses the top five bits", AddColour(0x070707), 0x1234, 0, 0, 0x1234},
    {"add per channel", AddColour(0x0000F8), 0x0421, 0, 0, 0x7C21},
    {"add ignores bit 15", AddColour(0), 0x8000, 0, 0, 0},
    {"subtract white gives black", SubtractColour(0xFFFFFF), 0x5A5A, 0, 0, 0},
    {"subtract per channel", SubtractColour(0x080000), 0x7FFF, 0, 0, 0x7FFE},
    {"multiply by white keeps", MultiplyColour(0xFFFFFF), 0x1234, 0, 0, 0x1234},
    {"multiply by black", MultiplyColour(0), 0x7FFF, 0, 0, 0},
    {"screen white on black", ScreenColour(0xFFFFFF), 0, 0, 0, 0x7FFF},
    {"screen black keeps", ScreenColour(0), 0x1234, 0, 0, 0x1234},
    {"grey average", GreyAverage(), 0x7C00, 0, 0, 0x294A},
    {"grey weighted white", GreyWeighted(), 0x7FFF, 0, 0, 0x7BDE},
    {"grey weighted red", GreyWeighted(), 0x7C00, 0, 0, 0x318C},
    {"sepia white", Sepia(), 0x7FFF, 0, 0, 0x7711},
    {"sepia black", Sepia(), 0, 0, 0, 0},
    {"blt add saturates", BltAdd(), 0x0421, 0x7C1F, 0, 0x7C3F},
    {"blt subtract", BltSubtract(), 0x7FFF, 0x0421, 0, 0x7BDE},
    {"blt multiply by white", BltMultiply(), 0x7FFF, 0x1234, 0, 0x1234},
    {"alpha level 128", BltAlphaLevel(128), 0, 0x7FFF, 0, 0x4210},
    {"alpha level 0 keeps dst", BltAlphaLevel(0), 0x1234, 0x7FFF, 0, 0x1234},
    {"alpha level 255 is source", BltAlphaLevel(255), 0x1234, 0x4321, 0, 0x4321},
    {"alpha level uses the low byte", BltAlphaLevel(0x1FF), 0x1234, 0x4321, 0, 0x4321},
    {"alpha per channel", BltAlpha(0x0000FF), 0, 0x7FFF, 0, 0x7C00},
    {"half", BltHalf(), 0, 0x7FFF, 0, 0x3DEF},
    {"keyed blend skips the key", BltKeyedBlend(0xFF00FF, 0xFFFFFF), 0x1234, 0x7C1F, 0, 0x1234},
    {"keyed blend blends others", BltKeyedBlend(0xFF00FF, 0xFFFFFF), 0x1234, 0x7C1E, 0, 0x7C1E},
    {"masked by 0 keeps dst", BltMasked(), 0x1234, 0x7FFF, 0, 0x1234},
    {"masked by white is source", BltMasked(), 0x1234, 0x4321, 0x7FFF, 0x4321},
    {"masked per channel", BltMasked(), 0, 0x7FFF, 0x001F, 0x001F},
    {"masked ignores bit 15", BltMasked(), 0xFFFF, 0, 0x8000, 0x7FFF},
    {"masked opacity does nothing", BltMaskedOpacity(0.5f), 0x1234, 0x7FFF, 0x7FFF, 0x1234},
    {"masked multiply does nothing", BltMaskedMultiply(), 0x1234, 0x7FFF, 0x7FFF, 0x1234},
    {"crossfade mask 0 white", BltMaskedCrossfade(), 0x7FFF, 0x7FFF, 0, 0x7FFF},
    {"crossfade mask 0 black dst", BltMaskedCrossfade(), 0, 0x5A5A, 0, 0},
    {"crossfade full mask", BltMaskedCrossfade(), 0, 0x5A5A, 0x7FFF, 0x5A5A},
    {"layer blend does nothing", BltLayerBlend(), 0x1234, 0x7FFF, 0, 0x1234},
    {"colour dodge blit does nothing", BltColourDodge(0), 0x1234, 0x7FFF, 0, 0x1234},
    {"colour dodge does nothing", ColourDodge(0xFFFFFF), 0x1234, 0, 0, 0x1234},
    {"dodge masked acts as masked", BltDodgeMasked(), 0x1234, 0x4321, 0x7FFF, 0x4321},
    {"overlay does nothing", BltOverlay(), 0x1234, 0x7FFF, 0x7FFF, 0x1234},
};

// Pixels hold red in bits 16 to 23 while colour arguments hold it in the low byte, so adding
// 0x000001 gives 0x00010000. The results one below the input fit v * 255 / 256 rounded down: 255
// becomes 254, 128 becomes 127, 1 becomes 0. Opacity 0.5 makes mask 255 into 127, and 255 * 127 /
// 256 is 126, or 0x7E. A mask of 0 skips the pixel, but 0xFF000000 does not, and 100 drops to 99.
// The overlay rows spread the result for red over the three channels.
const ValueCase kCases32[] = {
    {"add saturates", AddColour(0x101010), 0x00F8F8F8, 0, 0, 0x00FFFFFF},
    {"add", AddColour(0x101010), 0x00102030, 0, 0, 0x00203040},
    {"add clears the top byte", AddColour(0x101010), 0xAB102030, 0, 0, 0x00203040},
    {"add channel order", AddColour(0x000001), 0, 0, 0, 0x00010000},
    {"subtract channel order", SubtractColour(0x102030), 0x00505050, 0, 0, 0x00203040},
    {"subtract clamps", SubtractColour(0xFFFFFF), 0x00123456, 0, 0, 0},
    {"multiply by white", MultiplyColour(0xFFFFFF), 0x00FFFFFF, 0, 0, 0x00FEFEFE},
    {"screen black keeps", ScreenColour(0), 0x00123456, 0, 0, 0x00123456},
    {"screen white on black", ScreenColour(0xFFFFFF), 0, 0, 0, 0x00FEFEFE},
    {"grey average", GreyAverage(), 0x00FF0000, 0, 0, 0x00555555},
    {"grey weighted white", GreyWeighted(), 0x00FFFFFF, 0, 0, 0x00FDFDFD},
    {"grey weighted red", GreyWeighted(), 0x00FF0000, 0, 0, 0x005F5F5F},
    {"sepia white", Sepia(), 0x00FFFFFF, 0, 0, 0x00F0C891},
    {"blt add", BltAdd(), 0x00F01020, 0x00203040, 0, 0x00FF4060},
    {"blt subtract", BltSubtract(), 0x00203040, 0x00F01020, 0, 0x00002020},
    {"blt multiply", BltMultiply(), 0x00FFFFFF, 0x00FF8000, 0, 0x00FE7F00},
    {"alpha level 255 is s - 1", BltAlphaLevel(255), 0, 0x00FF8001, 0, 0x00FE7F00},
    {"alpha level 0 is d - 1", BltAlphaLevel(0), 0x00FF8001, 0, 0, 0x00FE7F00},
    {"alpha per channel", BltAlpha(0x0000FF), 0, 0x00FFFFFF, 0, 0x00FE0000},
    {"half", BltHalf(), 0, 0x00FFFFFF, 0, 0x007E7E7E},
    {"keyed blend skips the key", BltKeyedBlend(0xFF00FF, 0x808080), 0x11223344, 0x00FF00FF, 0,
     0x11223344},
    {"keyed blend compares the whole pixel", BltKeyedBlend(0xFF00FF, 0xFFFFFF), 0, 0xFFFF00FF, 0,
     0x00FE00FE},
    {"masked by 0 keeps dst", BltMasked(), 0x11223344, 0x00FFFFFF, 0, 0x11223344},
    {"masked by white is s - 1", BltMasked(), 0, 0x00FF8001, 0x00FFFFFF, 0x00FE7F00},
    {"masked by a top byte only", BltMasked(), 0x00646464, 0x00FFFFFF, 0xFF000000, 0x00636363},
    {"opacity half of 255 is 127", BltMaskedOpacity(0.5f), 0, 0x00FFFFFF, 0x00FFFFFF,
     0x007E7E7E},
    {"opacity above 1 clamps", BltMaskedOpacity(2.0f), 0, 0x00FFFFFF, 0x00FFFFFF, 0x00FEFEFE},
    {"opacity below 0 clamps and lowers dst", BltMaskedOpacity(-1.0f), 0x00646464, 0x00FFFFFF,
     0x00FFFFFF, 0x00636363},
    {"opacity never skips", BltMaskedOpacity(1.0f), 0x00646464, 0x00FFFFFF, 0, 0x00636363},
    {"masked multiply", BltMaskedMultiply(), 0x00808080, 0x00FFFFFF, 0, 0x007E7E7E},
    {"crossfade mask 0 multiplies", BltMaskedCrossfade(), 0x00FFFFFF, 0x00FF8000, 0,
     0x00FF8000},
    {"crossfade full mask is source", BltMaskedCrossfade(), 0, 0x00C8C8C8, 0x00FFFFFF,
     0x00C8C8C8},
    {"dodge 126 by 128", BltLayerBlend(), 0x007E7E7E, 0x00808080, 0, 0x00FDFDFD},
    {"dodge 127 by 128", BltLayerBlend(), 0x007F7F7F, 0x00808080, 0, 0x00FFFFFF},
    {"dodge 0 by 0", BltLayerBlend(), 0, 0, 0, 0},
    {"dodge by 255", BltLayerBlend(), 0x00010203, 0x00FFFFFF, 0, 0x00FFFFFF},
    {"dodge blit skips the key", BltColourDodge(0xFF00FF), 0x11223344, 0x00FF00FF, 0,
     0x11223344},
    {"dodge blit", BltColourDodge(0xFF00FF), 0x007E7E7E, 0x00808080, 0, 0x00FDFDFD},
    {"colour dodge blue only", ColourDodge(0xBB0000), 0x00101010, 0, 0, 0x0010103E},
    {"dodge masked by 0 keeps", BltDodgeMasked(), 0x11223344, 0x00808080, 0, 0x11223344},
    {"dodge masked scales the source", BltDodgeMasked(), 0x007E7E7E, 0x00808080, 0x00FFFFFF,
     0x00FBFBFB},
    {"overlay by 0 keeps", BltOverlay(), 0x11223344, 0x00FFFFFF, 0, 0x11223344},
    {"overlay of black is black", BltOverlay(), 0x0000FFFF, 0x00FFFFFF, 0x00FFFFFF, 0},
    {"overlay dark", BltOverlay(), 0x00640000, 0x00FF0000, 0x00FF0000, 0x00C7C7C7},
    {"overlay light", BltOverlay(), 0x00C80000, 0x00800000, 0x00FF0000, 0x00C8C8C8},
};

TEST_F(Values16, Table) { Run(kCases16, std::size(kCases16)); }
TEST_F(Values32, Table) { Run(kCases32, std::size(kCases32)); }

// Guards against a dodge with no colour darkening or brightening a level through rounding.
TEST_F(Values32, ColourDodgeWithZeroKeepsEveryLevel) {
  Canvas* c = Make(256, 1);
  // Column x holds grey level x: column 64 is 0x00404040.
  for (int x = 0; x < 256; ++x) Set(c, x, 0, uint32_t(x) * 0x010101u);
  ASSERT_EQ(c->ColourDodge(0, 0, 0, nullptr), kOk);
  for (int x = 0; x < 256; ++x) EXPECT_EQ(Get(c, x, 0), uint32_t(x) * 0x010101u) << x;
}

TEST_F(Values32, ColourDodgeBrightensOnlyItsArea) {
  Canvas* c = Filled(1024, 768, 0x00404040);
  // Right and bottom are exclusive, so (799, 444) is the last pixel inside and (800, 444) and
  // (799, 445) are the first ones outside.
  const Rect size{0, 0, 800, 445};
  ASSERT_EQ(c->ColourDodge(0, 0, 0xBB0000, &size), kOk);
  const uint32_t inside = Get(c, 799, 444);
  // 0xBB0000 is pure blue as a colour argument, so just the low byte of the pixel may rise.
  EXPECT_EQ(inside & 0xFFFF00u, 0x404000u);
  EXPECT_GT(inside & 0xFFu, 0x40u);
  EXPECT_EQ(Get(c, 0, 0), inside);
  EXPECT_EQ(Get(c, 800, 444), 0x00404040u);
  EXPECT_EQ(Get(c, 799, 445), 0x00404040u);
  // Only the size of the rectangle counts; the area is kept on the canvas.
  const Rect moved{500, 500, 600, 600};
  // The rectangle measures 100 x 100 and is placed at (1000, 700), running past both edges. The
  // last pixel was outside the first area, so a change there comes from this call.
  ASSERT_EQ(c->ColourDodge(1000, 700, 0xBB0000, &moved), kOk);
  EXPECT_NE(Get(c, 1023, 767), 0x00404040u);
  EXPECT_EQ(c->ColourDodge(-50, -50, 0xBB0000, &moved), kOk);
  // Width and height are both -10, which is an error and not an empty area.
  const Rect reversed{10, 10, 0, 0};
  EXPECT_EQ(c->ColourDodge(0, 0, 0xBB0000, &reversed), kErrClipNegative);
}

}  // namespace

// The box font of the fake platform: exact cells for layout tests.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/fake/font_box.h"

namespace {

plat::FontDesc Desc(int h, int w) {
  plat::FontDesc d;
  d.height = h;
  d.width = w;
  return d;
}

TEST(BoxFont, CellSizes) {
  // A width of 0 becomes half the height, so {24, 0} gives 12. A negative height counts by its
  // size, -20 as 20, and a height of 0 becomes 16, which makes the width 8.
  struct Case {
    int h, w, cell_h, cell_w;
  } cases[] = {{16, 8, 16, 8}, {24, 0, 24, 12}, {-20, 0, 20, 10}, {0, 0, 16, 8}, {10, 3, 10, 3}};
  for (const Case& k : cases) {
    EXPECT_EQ(plat::fake::BoxFonts::CellHeight(Desc(k.h, k.w)), k.cell_h);
    EXPECT_EQ(plat::fake::BoxFonts::CellWidth(Desc(k.h, k.w)), k.cell_w);
  }
}

TEST(BoxFont, DrawsSolidCellsAndLeavesBlanks) {
  plat::fake::BoxFonts fonts;
  std::vector<uint32_t> px(40 * 10, 7);
  plat::PixelBuffer buf{px.data(), 40, 10, 40, plat::PixelFormat::kXrgb8888};
  auto font = fonts.Create(Desc(4, 2));
  // With 2 pixels a byte from x = 3, a covers 3-4, the space 5-6, あ 7-10 and b 11-12. The literal
  // is split because "\xa0b" would be read as one hex escape.
  const char text[] = "a \x82\xa0" "b";  // a, space, あ, b
  font->DrawText(buf, 3, 2, text, 5, 0x0000FF);
  auto at = [&](int x, int y) { return px[size_t(y) * 40 + x]; };
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x) {
      bool in_row = y >= 2 && y < 6;
      bool inked = in_row && ((x >= 3 && x < 5) || (x >= 7 && x < 13));
      // The colour has red in its low byte, the XRGB pixel in bits 16 to 23.
      EXPECT_EQ(at(x, y), inked ? 0x00FF0000u : 7u) << x << "," << y;
    }
  ASSERT_EQ(fonts.draws.size(), 1u);
  EXPECT_EQ(fonts.draws[0].text, std::string(text, 5));
  EXPECT_EQ(fonts.draws[0].x, 3);
  EXPECT_EQ(fonts.draws[0].y, 2);
  EXPECT_EQ(fonts.draws[0].colour, 0x0000FFu);
  EXPECT_EQ(fonts.alive, 1);
  // The font reports its end to fonts, so fonts must outlive it; created keeps counting past
  // fonts.
  font.reset();
  EXPECT_EQ(fonts.alive, 0);
  EXPECT_EQ(fonts.created, 1);
}

TEST(BoxFont, ClipsToTheBuffer) {
  plat::fake::BoxFonts fonts;
  std::vector<uint16_t> px(8 * 4, 0);
  plat::PixelBuffer buf{px.data(), 8, 4, 8, plat::PixelFormat::kRgb555};
  auto font = fonts.Create(Desc(16, 8));
  // The two cells span x -4 to 11 and y -8 to 7, which covers the whole 8 by 4 buffer.
  font->DrawText(buf, -4, -8, "AB", 2, 0xFFFFFF);
  int ink = 0;
  for (uint16_t p : px) ink += p == 0x7FFF;
  EXPECT_EQ(ink, 8 * 4);
  // Far outside the buffer: the call only has to return.
  font->DrawText(buf, 1 << 30, 1 << 30, "AB", 2, 0);
}

TEST(BoxFont, MetricsAndOutlines) {
  plat::fake::BoxFonts fonts;
  auto font = fonts.Create(Desc(6, 3));
  plat::TextMetrics tm;
  font->Metrics(&tm);
  EXPECT_EQ(tm.height, 6);
  EXPECT_EQ(tm.ascent, 6);
  EXPECT_EQ(tm.ave_char_width, 3);
  plat::AbcWidth abc[2];
  ASSERT_TRUE(font->CharAbcWidths(0x41, 0x42, abc));
  EXPECT_EQ(abc[1].b, 3u);
  plat::GlyphMetrics gm;
  uint32_t need = font->GlyphOutlineGray(0x82A0, &gm, 0, nullptr);
  EXPECT_EQ(need, 8u * 6u);  // 6 wide padded to 8
  std::vector<uint8_t> bits(need);
  ASSERT_EQ(font->GlyphOutlineGray(0x82A0, &gm, need, bits.data()), need);
  // Inked pixels have the value 64, and the two padding bytes of the row stay 0.
  EXPECT_EQ(bits[0], 64);
  EXPECT_EQ(bits[5], 64);
  EXPECT_EQ(bits[6], 0);
  EXPECT_EQ(font->GlyphOutlineGray(' ', &gm, 0, nullptr), 0u);
  EXPECT_EQ(gm.black_box_x, 1u);
}

}  // namespace

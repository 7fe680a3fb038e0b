// The FreeType font service on the installed IPAGothic face.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/font.h"

namespace {

constexpr uint32_t kKey = 0x00FF00FF;  // background pixel
constexpr uint32_t kRed = 0x000000FF;  // COLORREF: red
// The same red as an XRGB pixel: a COLORREF keeps red in its low byte, the pixel in bits 16 to 23.
constexpr uint32_t kRedPixel = 0x00FF0000;

// "ＭＳ ゴシック", "IPAゴシック" and "あ" in Shift_JIS.
const std::string kGothicAlias = plat::ToCp932("\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF");
const std::string kIpaJapanese = plat::ToCp932("IPA\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF");
const char kA[] = "\x82\xa0";

// The face name is expected in CP932. strncpy fills the rest of the field with zeros after a short
// name and stops one byte before the end for a long one.
plat::FontDesc Desc(const std::string& face, int h = 16, int w = 8) {
  plat::FontDesc d;
  d.height = h;
  d.width = w;
  d.weight = 400;
  d.charset = 128;
  std::strncpy(d.face, face.c_str(), sizeof d.face - 1);
  return d;
}

// A picture filled with kKey, so each pixel of another value counts as ink. Buffer() points into
// px, with the row step equal to w, and is valid only while the canvas lives.
struct Canvas32 {
  int w, h;
  std::vector<uint32_t> px;
  Canvas32(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_, kKey) {}
  plat::PixelBuffer Buffer() {
    return {px.data(), w, h, w, plat::PixelFormat::kXrgb8888};
  }
  uint32_t At(int x, int y) const { return px[size_t(y) * w + x]; }
  int Ink() const {
    int n = 0;
    for (uint32_t p : px) n += p != kKey;
    return n;
  }
};

// Draws on a fresh canvas, so two results can be compared pixel by pixel through px. The font is
// gone when this returns; the length comes from strlen, so a NUL ends the text.
Canvas32 Draw(const plat::FontDesc& d, const char* text, int x = 4, int y = 4, int w = 64,
              int h = 40) {
  Canvas32 c(w, h);
  auto font = plat::Fonts().Create(d);
  font->DrawText(c.Buffer(), x, y, text, std::strlen(text), kRed);
  return c;
}

TEST(FreeTypeFonts, GothicAliasGivesCellHeightAndHalfWidthAdvance) {
  auto font = plat::Fonts().Create(Desc(kGothicAlias, 16, 8));
  plat::TextMetrics tm;
  font->Metrics(&tm);
  EXPECT_EQ(tm.height, 16);
  EXPECT_EQ(tm.ascent + tm.descent, 16);
  // 16 * 1802 / 2203 is 13.09, which rounds to 13 and leaves 3 rows of descent.
  EXPECT_EQ(tm.ascent, 13);  // IPAGothic: win ascent 1802 of a 2203-unit cell
  EXPECT_EQ(tm.ave_char_width, 8);
  EXPECT_EQ(tm.max_char_width, 16);
  // The 16 rows hold the whole 2203-unit cell, so the 2048-unit em is only about 14.9 pixels high
  // and some leading remains.
  EXPECT_GT(tm.internal_leading, 0);
}

TEST(FreeTypeFonts, NegativeHeightIsTheCharacterHeight) {
  auto font = plat::Fonts().Create(Desc(kGothicAlias, -16, 8));
  plat::TextMetrics tm;
  font->Metrics(&tm);
  EXPECT_EQ(tm.height, 17);  // 16 px em in a cell of 2203/2048 em
  // 16 * 2203 / 2048 is 17.2, so the cell is 17 rows, one more than the em.
  EXPECT_EQ(tm.internal_leading, 1);
}

TEST(FreeTypeFonts, TextIsAliasedInTheTextColour) {
  for (const char* text : {"I", "Ag", kA}) {
    Canvas32 c = Draw(Desc(kGothicAlias), text);
    EXPECT_GT(c.Ink(), 10) << text;
    // A blended edge pixel would be neither of the two values, so this rules out antialiasing in
    // DrawText.
    for (uint32_t p : c.px) ASSERT_TRUE(p == kKey || p == kRedPixel) << std::hex << p;
  }
}

TEST(FreeTypeFonts, Rgb555TargetGetsTheReducedColour) {
  std::vector<uint16_t> px(64 * 40, 0x7C1F);
  plat::PixelBuffer buf{px.data(), 64, 40, 64, plat::PixelFormat::kRgb555};
  auto font = plat::Fonts().Create(Desc(kGothicAlias));
  // Full green in 8 bits reduces to 31 in 5 bits, and 31 << 5 is 0x03E0.
  font->DrawText(buf, 4, 4, kA, 2, 0x00FF00);  // green
  int ink = 0;
  for (uint16_t p : px) {
    ASSERT_TRUE(p == 0x7C1F || p == 0x03E0) << std::hex << p;
    ink += p == 0x03E0;
  }
  EXPECT_GT(ink, 10);
}

TEST(FreeTypeFonts, EveryByteAdvancesByTheWidth) {
  // The second character of each text lands w or 2w further right.
  struct Case {
    const char* text;
    const char* second;
    int offset;
  } cases[] = {{"xI", "I", 8}, {"\x82\xa0I", "I", 16}, {"I\x82\xa0", kA, 8}};
  for (const Case& k : cases) {
    Canvas32 both = Draw(Desc(kGothicAlias), k.text, 4, 4);
    Canvas32 one = Draw(Desc(kGothicAlias), k.second, 4 + k.offset, 4);
    for (int y = 0; y < 40; ++y)
      for (int x = 4 + k.offset; x < 64; ++x)
        ASSERT_EQ(both.At(x, y), one.At(x, y)) << k.text << " at " << x << "," << y;
  }
}

TEST(FreeTypeFonts, WidthScalesTheAdvance) {
  auto font = plat::Fonts().Create(Desc(kGothicAlias, 24, 12));
  plat::AbcWidth abc[2];
  ASSERT_TRUE(font->CharAbcWidths('H', 'I', abc));
  // The three widths add up to the advance. b is unsigned, so it is cast before the sum; otherwise
  // a negative a or c would wrap.
  for (const auto& w : abc) EXPECT_EQ(w.a + int(w.b) + w.c, 12);
  plat::AbcWidth wide;
  ASSERT_TRUE(font->CharAbcWidths(0x82A0, 0x82A0, &wide));
  EXPECT_EQ(wide.a + int(wide.b) + wide.c, 24);
  // The ink is wider than one 12-pixel cell, so the glyph really fills its double width and is not
  // squeezed into half of it.
  EXPECT_GT(wide.b, 12u);
}

TEST(FreeTypeFonts, GlyphOutlinesHave65GreyLevelsInPaddedRows) {
  auto font = plat::Fonts().Create(Desc(kGothicAlias, 20, 10));
  plat::GlyphMetrics gm;
  // With size 0 and no buffer the call only fills gm and returns the number of bytes needed; the
  // second call below fetches the bitmap.
  uint32_t need = font->GlyphOutlineGray(0x82A0, &gm, 0, nullptr);
  ASSERT_GT(gm.black_box_x, 4u);
  ASSERT_GT(gm.black_box_y, 4u);
  // Rows are padded to a multiple of 4 bytes: a box 17 wide takes 20.
  uint32_t pitch = (gm.black_box_x + 3) & ~3u;
  EXPECT_EQ(need, pitch * gm.black_box_y);
  EXPECT_EQ(gm.cell_inc_x, 20);
  EXPECT_GT(gm.origin_y, 0);
  // Eight extra bytes act as a guard; the fill value is above 64, so a byte inside the bitmap that
  // was never written fails the range check.
  std::vector<uint8_t> buf(need + 8, 0xEE);
  EXPECT_EQ(font->GlyphOutlineGray(0x82A0, &gm, need, buf.data()), need);
  std::set<int> levels;
  for (uint32_t y = 0; y < gm.black_box_y; ++y)
    for (uint32_t x = 0; x < pitch; ++x) {
      uint8_t v = buf[y * pitch + x];
      ASSERT_LE(v, 64);
      if (x >= gm.black_box_x) {
        ASSERT_EQ(v, 0) << "padding";
      }
      levels.insert(v);
    }
  EXPECT_TRUE(levels.count(0));
  EXPECT_TRUE(levels.count(64));
  EXPECT_GT(levels.size(), 4u);  // antialiased edges
  EXPECT_EQ(buf[need], 0xEE);   // nothing past the bitmap
  // A buffer one byte short is refused with an error, not filled in part.
  EXPECT_EQ(font->GlyphOutlineGray(0x82A0, &gm, need - 1, buf.data()), plat::kGlyphError);
}

TEST(FreeTypeFonts, BlankGlyphHasAOneByOneBoxAndNoBits) {
  auto font = plat::Fonts().Create(Desc(kGothicAlias));
  // A one-byte and a two-byte blank. Neither has any ink, yet each keeps its full advance of 8
  // pixels a byte.
  for (uint32_t code : {0x20u, 0x8140u}) {
    plat::GlyphMetrics gm;
    EXPECT_EQ(font->GlyphOutlineGray(code, &gm, 0, nullptr), 0u);
    EXPECT_EQ(gm.black_box_x, 1u);
    EXPECT_EQ(gm.black_box_y, 1u);
    plat::AbcWidth abc;
    ASSERT_TRUE(font->CharAbcWidths(code, code, &abc));
    EXPECT_EQ(abc.a + int(abc.b) + abc.c, code > 0xFF ? 16 : 8);
  }
}

// Both calls must describe the same ink: a is the left edge of the grey bitmap and b its width.
// Text laid out by one and drawn by the other would otherwise shift.
TEST(FreeTypeFonts, AbcMatchesTheGreyBitmap) {
  auto font = plat::Fonts().Create(Desc(kGothicAlias));
  plat::AbcWidth abc;
  plat::GlyphMetrics gm;
  ASSERT_TRUE(font->CharAbcWidths('W', 'W', &abc));
  font->GlyphOutlineGray('W', &gm, 0, nullptr);
  EXPECT_EQ(abc.a, gm.origin_x);
  EXPECT_EQ(abc.b, gm.black_box_x);
  EXPECT_EQ(abc.a + int(abc.b) + abc.c, 8);
}

TEST(FreeTypeFonts, BoldIsSynthesised) {
  plat::FontDesc bold = Desc(kGothicAlias, 24, 12);
  bold.weight = 700;
  // The same letter at the same size, so the extra ink can only come from the weight.
  EXPECT_GT(Draw(bold, "I").Ink(), Draw(Desc(kGothicAlias, 24, 12), "I").Ink());
  plat::TextMetrics tm;
  plat::Fonts().Create(bold)->Metrics(&tm);
  EXPECT_EQ(tm.weight, 700);
}

TEST(FreeTypeFonts, ItalicIsSynthesised) {
  // The top of a slanted "I" lies further right than its foot.
  plat::FontDesc italic = Desc(kGothicAlias, 32, 16);
  italic.italic = 1;
  Canvas32 c = Draw(italic, "I", 8, 0, 64, 40);
  // Both stay -1 if nothing is drawn, and the assertion below then stops the test before the edges
  // are measured.
  int top = -1, bottom = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x)
      if (c.At(x, y) != kKey) {
        if (top < 0) top = y;
        bottom = y;
      }
  ASSERT_GT(bottom, top);
  auto left_edge = [&](int y) {
    for (int x = 0; x < 64; ++x)
      if (c.At(x, y) != kKey) return x;
    return -1;
  };
  // One row in from each end avoids the outermost rows. The slant has to move the edge by more
  // than 2 pixels, so rounding alone cannot pass.
  EXPECT_GT(left_edge(top + 1), left_edge(bottom - 1) + 2);
}

TEST(FreeTypeFonts, UnderlineAndStrikeOutSpanTheAdvance) {
  struct Case {
    bool underline;
    // The ascent at this size is 13, so the underline has to lie at or below the baseline and the
    // strike-out above it.
    int min_row, max_row;  // rows relative to the cell top
  } cases[] = {{true, 13, 16}, {false, 5, 12}};
  for (const Case& k : cases) {
    plat::FontDesc d = Desc(kGothicAlias);
    (k.underline ? d.underline : d.strike_out) = 1;
    // Two bytes of 8 pixels starting at x = 4 make a line of 16 pixels, from column 4 to column
    // 19.
    Canvas32 c = Draw(d, "  ", 4, 4);  // blanks: only the line is drawn
    int rows_inked = 0;
    for (int y = 0; y < 40; ++y) {
      int n = 0;
      for (int x = 0; x < 64; ++x) n += c.At(x, y) != kKey;
      if (!n) continue;
      ++rows_inked;
      EXPECT_EQ(n, 16) << "row " << y;
      EXPECT_EQ(c.At(4, y), kRedPixel);
      EXPECT_EQ(c.At(19, y), kRedPixel);
      EXPECT_GE(y - 4, k.min_row);
      EXPECT_LE(y - 4, k.max_row);
    }
    EXPECT_GE(rows_inked, 1);
  }
}

TEST(FreeTypeFonts, FacesResolveByEitherNameAndFallBack) {
  // The reference picture: the alias, the Japanese name, another letter case, an unknown face and
  // an empty name all have to give these same pixels.
  Canvas32 ref = Draw(Desc("IPAGothic"), kA);
  EXPECT_EQ(Draw(Desc(kGothicAlias), kA).px, ref.px);
  EXPECT_EQ(Draw(Desc(kIpaJapanese), kA).px, ref.px);
  EXPECT_EQ(Draw(Desc("ipagothic"), kA).px, ref.px);
  EXPECT_EQ(Draw(Desc("No Such Face Installed"), kA).px, ref.px);
  EXPECT_EQ(Draw(Desc(""), kA).px, ref.px);
  // Shows that the comparison can tell faces apart. It needs IPAMincho installed, since a missing
  // face falls back to the reference one.
  EXPECT_NE(Draw(Desc("IPAMincho"), kA).px, ref.px);
}

TEST(FreeTypeFonts, FaceFieldWithoutTerminatorIsReadWithinItsBytes) {
  plat::FontDesc d = Desc("");
  // All bytes are filled, so no NUL stops a reader at the end of the field. The name matches no
  // face, and the fallback still has to draw.
  std::memset(d.face, 'Q', sizeof d.face);
  EXPECT_GT(Draw(d, kA).Ink(), 10);
}

TEST(FreeTypeFonts, FaceListHasCp932NamesOfInstalledFaces) {
  auto faces = plat::Fonts().Families();
  std::set<std::string> names;
  for (const auto& f : faces) {
    names.insert(f.name);
    EXPECT_FALSE(f.name.empty());
  }
  // The set drops duplicates, so equal sizes mean that no name was listed twice.
  EXPECT_EQ(names.size(), faces.size()) << "each family once";
  EXPECT_TRUE(names.count("IPAGothic"));
  EXPECT_TRUE(names.count(kIpaJapanese));
  // The alias is listed beside both names of the real face.
  EXPECT_TRUE(names.count(kGothicAlias));
  for (const auto& f : faces) {
    if (f.name == "IPAGothic") {
      EXPECT_EQ(f.type, plat::kTrueTypeFontType);
    }
  }
}

TEST(FreeTypeFonts, HostileSizesAndPositionsStayInsideTheBuffer) {
  // The extremes aim at the arithmetic: INT_MIN has no positive counterpart in an int, and adding
  // a width to INT_MAX overflows. The others cross the buffer's edges or ask for very small and
  // very large cells.
  struct Case {
    int h, w, x, y;
  } cases[] = {{INT_MAX, INT_MAX, 0, 0},  {INT_MIN, INT_MIN, 0, 0}, {16, 8, -7, -9},
               {16, 8, 60, 36},           {16, 8, INT_MIN, INT_MIN}, {16, 8, INT_MAX, INT_MAX},
               {1, 1, 0, 0},              {3000, 0, -100, -100}};
  for (const Case& k : cases) {
    Canvas32 c(64, 40);
    auto font = plat::Fonts().Create(Desc(kGothicAlias, k.h, k.w));
    const char text[] = "Ag\x82\xa0\x82";  // ends in a lone lead byte
    font->DrawText(c.Buffer(), k.x, k.y, text, sizeof text - 1, kRed);
    plat::GlyphMetrics gm;
    font->GlyphOutlineGray(0x82A0, &gm, 0, nullptr);
    plat::AbcWidth abc;
    // A lead byte alone is no character, but its width must still be answered.
    ASSERT_TRUE(font->CharAbcWidths(0x82, 0x82, &abc));
    plat::TextMetrics tm;
    font->Metrics(&tm);
    EXPECT_GE(tm.height, 1);
    // A height of INT_MAX therefore has to be limited when the font is made.
    EXPECT_LE(tm.height, 2048 * 2);
    EXPECT_GE(tm.ave_char_width, 1);
  }
}

TEST(FreeTypeFonts, FontsOutliveTheCacheThatMadeThem) {
  // Many sizes pass through the cache; a font held all along keeps drawing
  // what it drew at first.
  auto held = plat::Fonts().Create(Desc(kGothicAlias, 20, 10));
  Canvas32 before(64, 40);
  held->DrawText(before.Buffer(), 4, 4, kA, 2, kRed);
  // Each round asks for a new size, so entries made earlier may be dropped from the cache while
  // held is still in use.
  for (int h = 1; h <= 150; ++h) {
    auto f = plat::Fonts().Create(Desc(kGothicAlias, h, h / 2));
    plat::TextMetrics tm;
    f->Metrics(&tm);
    ASSERT_EQ(tm.height, h);
  }
  Canvas32 after(64, 40);
  held->DrawText(after.Buffer(), 4, 4, kA, 2, kRed);
  EXPECT_EQ(after.px, before.px);
  EXPECT_GT(after.Ink(), 10);
}

TEST(FreeTypeFonts, LoneLeadByteAndUnknownCodesDrawNothing) {
  Canvas32 c = Draw(Desc(kGothicAlias), "\x82");
  EXPECT_EQ(c.Ink(), 0);
  auto font = plat::Fonts().Create(Desc(kGothicAlias));
  plat::GlyphMetrics gm;
  // A code without a glyph gives 0, the same as a blank, and not kGlyphError.
  EXPECT_EQ(font->GlyphOutlineGray(0xFFFF, &gm, 0, nullptr), 0u);
  EXPECT_EQ(font->GlyphOutlineGray(0x123456, &gm, 0, nullptr), 0u);
}

}  // namespace

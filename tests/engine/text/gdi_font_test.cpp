/*
 * Checks how GdiFont turns its settings into drawn text. The setters edit one 76-byte FontRecord;
 * TextOut and DrawOnSurface make a font from it and draw the string once, or up to four times with
 * shadow and thickening. Most drawing tests install a box font that fills whole cells and records
 * its draws, so order, position and colour can be read back, while the last test uses an installed
 * face and compares pixels. BoxFontScope and Rig install their backends for as long as they live,
 * so they are made before anything is drawn.
 */
#include "engine/text/gdi_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "tests/engine/text/text_fixture.h"

namespace {

using text_test::BoxFontScope;
using text_test::Expected;
using text_test::PixelAt;
using text_test::Rig;

// The background colour. It reads the same as a COLORREF and as 0x00RRGGBB, and no text or shadow
// colour here equals it, so inked and untouched pixels stay distinct.
constexpr uint32_t kKey = 0xFF00FF;

TEST(GdiFont, Defaults) {
  GdiFont font;
  const FontRecord& r = *font.GetRecord();
  EXPECT_EQ(r.size, 76);
  EXPECT_EQ(r.font.height, 16);
  EXPECT_EQ(r.font.width, 8);
  EXPECT_EQ(r.font.escapement, 0);
  EXPECT_EQ(r.font.weight, 400);
  EXPECT_EQ(r.font.italic, 0);
  EXPECT_EQ(r.font.underline, 0);
  EXPECT_EQ(r.font.charset, 128);
  // The record holds the face name in code page 932, so the UTF-8 literal is converted before the
  // comparison.
  EXPECT_EQ(std::string(r.font.face_name),
            plat::ToCp932("\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"));
  EXPECT_EQ(r.text_colour, 0xFFFFFFu);
  EXPECT_EQ(r.shadow_colour, 0u);
  EXPECT_EQ(r.shadow, 0);
  EXPECT_EQ(r.thicken, 1);
  EXPECT_EQ(font.SetDefaults(nullptr), kErrNull);
}

// The record is checked byte by byte because its layout is a fixed format: moving a field would
// break these offsets even if the size stayed 76.
TEST(GdiFont, RecordLayoutIsFixed) {
  static_assert(sizeof(FontRecord) == 76);
  FontRecord r{};
  GdiFont().SetDefaults(&r);
  const auto* b = reinterpret_cast<const uint8_t*>(&r);
  EXPECT_EQ(b[0], 76);             // size
  EXPECT_EQ(b[4], 16);             // height
  EXPECT_EQ(b[8], 8);              // width
  // Weight is stored low byte first: 400 is 0x190, so byte 20 is 0x90 and byte 21 is 0x01.
  EXPECT_EQ(b[20] | b[21] << 8, 400);  // weight
  EXPECT_EQ(b[27], 128);           // character set
  // The name has 32 bytes, 32 to 63, so the text colour follows at 64.
  EXPECT_EQ(b[32], 0x82);          // face name
  EXPECT_EQ(b[64], 0xFF);          // text colour
  EXPECT_EQ(b[73], 1);             // thicken
}

TEST(GdiFont, SetCharSizeAndSetSize) {
  // The width becomes half the height, rounded down, so 25 gives 12. For 1 the half is 0, which is
  // no usable width, and the default 8 stays. Zero and negative sizes change neither value.
  struct Case {
    int n, height, width;
  } cases[] = {{1, 1, 8}, {24, 24, 12}, {0, 16, 8}, {-5, 16, 8}, {2, 2, 1}, {25, 25, 12}};
  for (const Case& k : cases) {
    GdiFont font;
    font.SetCharSize(k.n);
    EXPECT_EQ(font.GetRecord()->font.height, k.height) << k.n;
    EXPECT_EQ(font.GetRecord()->font.width, k.width) << k.n;
  }
  GdiFont font;
  // SetSize treats its two arguments separately: one that is zero or negative leaves its old
  // value, and the other still takes effect.
  font.SetSize(0, 30);
  EXPECT_EQ(font.GetRecord()->font.width, 8);
  EXPECT_EQ(font.GetRecord()->font.height, 30);
  font.SetSize(5, -1);
  EXPECT_EQ(font.GetRecord()->font.width, 5);
  EXPECT_EQ(font.GetRecord()->font.height, 30);
}

TEST(GdiFont, SetRecordRefusesAWrongSize) {
  GdiFont font;
  FontRecord r{};
  font.SetDefaults(&r);
  r.font.height = 40;
  // One byte short is enough for a refusal, and the height of 40 in the refused record must not
  // reach the font.
  r.size = 75;
  EXPECT_EQ(font.SetRecord(&r), kErrRecordSize);
  EXPECT_EQ(font.GetRecord()->font.height, 16);
  r.size = 76;
  EXPECT_EQ(font.SetRecord(&r), kOk);
  EXPECT_EQ(font.GetRecord()->font.height, 40);
  EXPECT_EQ(font.SetRecord(nullptr), kErrNull);
}

TEST(GdiFont, FlagsKeepTheLowByte) {
  GdiFont font;
  // The flags are stored in single bytes, so 0x101 becomes 1, 0x302 becomes 2 and 0x200 becomes 0,
  // which turns thickening off although the argument is not zero. Colours keep their full value.
  font.SetItalic(0x101);
  font.SetThicken(0x200);
  font.SetShadow(0x302);
  font.SetTextColour(0x123456);
  font.SetShadowColour(0x654321);
  const FontRecord& r = *font.GetRecord();
  EXPECT_EQ(r.font.italic, 1);
  EXPECT_EQ(r.thicken, 0);
  EXPECT_EQ(r.shadow, 2);
  EXPECT_EQ(r.text_colour, 0x123456u);
  EXPECT_EQ(r.shadow_colour, 0x654321u);
  EXPECT_EQ(font.Reset(), kOk);
  EXPECT_EQ(font.GetRecord()->font.italic, 0);
}

TEST(GdiFont, FaceNameIsCutAt31BytesOnACharacterBoundary) {
  // Thirty bytes leave room for one more before the terminator of the 32-byte field, so a two-byte
  // character after them has to be dropped whole; half of it would be a broken character.
  const std::string a30(30, 'a');
  struct Case {
    std::string in, kept;
  } cases[] = {
      {std::string(40, 'x'), std::string(31, 'x')},
      {std::string(31, 'y'), std::string(31, 'y')},
      {a30 + "\x82\xa0", a30},             // the two-byte character would end at 32
      {"b" + a30 + "\x82\xa0", "b" + a30},  // one byte left, not a whole character
      {"\x82\xa0" "z", "\x82\xa0" "z"},
      {"", ""},
  };
  for (const Case& k : cases) {
    GdiFont font;
    font.SetFaceName(k.in.c_str());
    const char* face = font.GetRecord()->font.face_name;
    EXPECT_EQ(std::string(face), k.kept);
    // The rest of the field must be zero, so nothing of the longer default name is left behind a
    // short one.
    for (size_t i = k.kept.size(); i < 32; ++i) EXPECT_EQ(face[i], 0);
  }
  GdiFont font;
  font.SetFaceName(nullptr);
  // A null name changes nothing: 0x82 is the first byte of the default name.
  EXPECT_EQ(font.GetRecord()->font.face_name[0], '\x82');
}

TEST(GdiFont, NullArgumentsAndSurfacesWithoutContext) {
  BoxFontScope box;
  Rig rig;
  GdiFont font;
  EXPECT_EQ(font.TextOut(nullptr, 0, 0, "a"), kErrNull);
  Canvas* dib = rig.Dib(8, 8, 0);
  EXPECT_EQ(font.TextOut(dib->GetDC(), 0, 0, nullptr), kErrNull);
  EXPECT_EQ(font.DrawOnSurface(nullptr, 0, 0, "a"), kErrNull);
  EXPECT_EQ(font.DrawOnSurface(dib, 0, 0, nullptr), kErrNull);
  // This surface is created and has a size, but its kind offers no drawing context, so the error
  // is kErrNoDc and not kErrNull.
  Canvas* heap = rig.device->CreateCanvas(kSurfaceMemory);
  ASSERT_EQ(heap->Create(8, 8), kOk);
  EXPECT_EQ(font.DrawOnSurface(heap, 0, 0, "a"), kErrNoDc);
  Surface* unmade = rig.device->CreateSurface(kSurfaceDibSection);  // never created
  EXPECT_EQ(font.DrawOnSurface(unmade, 0, 0, "a"), kErrNoDc);
  EXPECT_TRUE(box.fonts.draws.empty());
}

TEST(GdiFont, ShadowAndThickenDrawFourTimesInOrder) {
  // For text at (10, 20) the shadow goes first, at (11, 21) and, if thickened, (12, 21). The text
  // follows, its thickening copy at (11, 20) before the copy at (10, 20), so text covers shadow.
  // Thickening, like the shadow, needs exactly 1; a value of 2 leaves it off.
  struct Case {
    int shadow, thicken;
    std::vector<std::pair<int, int>> at;  // positions in draw order
    int shadow_draws;
  } cases[] = {
      {1, 1, {{11, 21}, {12, 21}, {11, 20}, {10, 20}}, 2},
      {1, 0, {{11, 21}, {10, 20}}, 1},
      {0, 1, {{11, 20}, {10, 20}}, 0},
      {0, 0, {{10, 20}}, 0},
      {2, 1, {{11, 20}, {10, 20}}, 0},  // only 1 turns the shadow on
      {1, 2, {{11, 21}, {10, 20}}, 1},
  };
  for (const Case& k : cases) {
    BoxFontScope box;
    Rig rig;
    GdiFont font;
    font.SetShadow(k.shadow);
    font.SetThicken(k.thicken);
    font.SetTextColour(0x0000FF);
    font.SetShadowColour(0x00FF00);
    Canvas* dib = rig.Dib(64, 64, kKey);
    ASSERT_EQ(font.DrawOnSurface(dib, 10, 20, "Ab"), kOk);
    ASSERT_EQ(box.fonts.draws.size(), k.at.size());
    for (size_t i = 0; i < k.at.size(); ++i) {
      const auto& d = box.fonts.draws[i];
      EXPECT_EQ(d.x, k.at[i].first);
      EXPECT_EQ(d.y, k.at[i].second);
      EXPECT_EQ(d.text, "Ab");
      // Shadow draws come first, so the index alone tells which colour is due.
      EXPECT_EQ(d.colour, int(i) < k.shadow_draws ? 0x00FF00u : 0x0000FFu);
    }
    // One font made and deleted per draw call.
    EXPECT_EQ(box.fonts.created, 1);
    EXPECT_EQ(box.fonts.alive, 0);
  }
}

TEST(GdiFont, BoxCellsLandOnTheSurface) {
  for (bool rgb555 : {false, true}) {
    BoxFontScope box;
    Rig rig(rgb555);
    GdiFont font;
    font.SetThicken(0);
    // 0xF8 has its low three bits clear, so the red survives RGB555 unchanged.
    font.SetTextColour(0x0000F8);  // red
    Canvas* dib = rig.Dib(40, 30, kKey);
    ASSERT_EQ(font.DrawOnSurface(dib, 3, 5, "a\x82\xa0"), kOk);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        // One single-byte and one two-byte character take 8 + 16 = 24 pixels from x = 3, so ink
        // ends before 27. Sixteen rows from y = 5 end before 21.
        bool inked = y >= 5 && y < 21 && x >= 3 && x < 27;
        ASSERT_EQ(PixelAt(dib, x, y), Expected(dib, inked ? 0x0000F8 : kKey))
            << rgb555 << " " << x << "," << y;
      }
  }
}

TEST(GdiFont, RecordReachesTheFont) {
  BoxFontScope box;
  Rig rig;
  GdiFont font;
  // Sets the width to 12 as well, which is checked below.
  font.SetCharSize(24);
  font.SetItalic(1);
  font.SetFaceName("IPAGothic");
  ASSERT_EQ(font.DrawOnSurface(rig.Dib(8, 8, 0), 0, 0, "x"), kOk);
  ASSERT_FALSE(box.fonts.draws.empty());
  const plat::FontDesc& d = box.fonts.draws.back().desc;
  EXPECT_EQ(d.height, 24);
  EXPECT_EQ(d.width, 12);
  EXPECT_EQ(d.italic, 1);
  EXPECT_EQ(d.weight, 400);
  EXPECT_STREQ(d.face, "IPAGothic");
}

TEST(GdiFont, TextOutOnAContextWithoutPixelsDrawsNothing) {
  BoxFontScope box;
  plat::Dc* screen = plat::GetDc(nullptr);
  ASSERT_NE(screen, nullptr);
  GdiFont font;
  // A context without pixels is not an error for the caller; the text is dropped before the font
  // service records a draw.
  EXPECT_EQ(font.TextOut(screen, 0, 0, "a"), kOk);
  EXPECT_TRUE(box.fonts.draws.empty());
  plat::ReleaseDc(nullptr, screen);
}

// With the installed gothic face: a shadowed, thickened "I" shows only the
// text colour, the shadow colour and the background, the text where the
// glyph lies at (x, y) or (x + 1, y), the shadow where it lies at
// (x + 1, y + 1) or (x + 2, y + 1) and no text covers it.
TEST(GdiFont, GothicShadowAndThickenPlaces) {
  for (bool rgb555 : {false, true}) {
    Rig rig(rgb555);
    const uint32_t text = 0x00F8F8, shadow = 0xF80000;  // yellow, blue
    // A plain drawing of the same letter serves as the mask from which the expected picture of the
    // second surface is worked out.
    GdiFont plain;
    plain.SetThicken(0);
    plain.SetTextColour(text);
    Canvas* ref = rig.Dib(32, 32, kKey);
    ASSERT_EQ(plain.DrawOnSurface(ref, 8, 6, "I"), kOk);

    GdiFont both;
    both.SetShadow(1);
    both.SetThicken(1);
    both.SetTextColour(text);
    both.SetShadowColour(shadow);
    Canvas* dib = rig.Dib(32, 32, kKey);
    ASSERT_EQ(both.DrawOnSurface(dib, 8, 6, "I"), kOk);

    auto glyph = [&](int x, int y) {
      // The checks below ask for neighbours up to two pixels left and one up, so positions outside
      // the surface must count as empty.
      return x >= 0 && y >= 0 && x < 32 && y < 32 && PixelAt(ref, x, y) != Expected(ref, kKey);
    };
    int ink = 0, shade = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // The text is drawn at x and x + 1, so a pixel is text if the mask has ink there or one to
        // the left. The shadow lies one row lower and one or two to the right, and gives way to
        // text.
        bool t = glyph(x, y) || glyph(x - 1, y);
        bool s = !t && (glyph(x - 1, y - 1) || glyph(x - 2, y - 1));
        uint32_t want = Expected(dib, t ? text : s ? shadow : kKey);
        ASSERT_EQ(PixelAt(dib, x, y), want) << rgb555 << " " << x << "," << y;
        ink += t;
        shade += s;
      }
    // Without ink both surfaces would be plain background and the comparison would pass without
    // testing anything.
    EXPECT_GT(ink, 10);
    EXPECT_GT(shade, 3);
  }
}

}  // namespace

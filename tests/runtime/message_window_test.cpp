// The message window: typing with its click wait and end, the two drawing
// paths and their colours, the grey-level glyphs, "fonttype.txt" and the face
// list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "tests/runtime/message_fixture.h"

namespace {

class WindowTest : public MessageTest {
 protected:
  void SetColourSet(int set, int which, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* c = parts_->system.block.colourSets[set].colours[which];
    c[1] = r;
    c[2] = g;
    c[3] = b;
  }
  // Pixels of the window rectangle that are not black.
  int LitPixels() {
    int n = 0;
    for (int y = 616; y < 768; ++y)
      for (int x = 0; x < 1024; ++x) n += PixelAt(Target(), x, y) != 0;
    return n;
  }
};

TEST_F(WindowTest, TypesToTheClickWaitThenToTheEnd) {
  Start();
  EXPECT_EQ(Window().DrawText(Target(), 0, 0), 0);  // nothing laid out yet
  Show("", Sj("あい@kwうえ"), false);
  EXPECT_EQ(Window().DrawText(Target(), 0, 0), 1);
  EXPECT_EQ(Window().DrawText(Target(), 0, 0), 1);
  EXPECT_TRUE(Game()->modes.empty());
  EXPECT_EQ(Window().DrawText(Target(), 0, 0), 1);
  EXPECT_EQ(Game()->modes, std::vector<int>{13});
  EXPECT_EQ(parts_->overlay.CursorX(), 120);
  EXPECT_EQ(parts_->overlay.CursorY(), 655);
  EXPECT_TRUE(parts_->overlay.CursorActive());
  EXPECT_EQ(Window().DrawText(Target(), 0, 0), 0);
  EXPECT_EQ(Game()->modes, (std::vector<int>{13, 14}));
  EXPECT_EQ(parts_->overlay.CursorX(), 140);
  EXPECT_EQ(parts_->overlay.CursorY(), 655);
  EXPECT_EQ(Game()->waits.size(), 4u);
  EXPECT_EQ(Window().DrawText(Target(), 0, 0), 0);  // done: the cursor is null

  // An older entry drawn in the backlog reports nothing.
  Window().AddMessage(nullptr, nullptr, "x", nullptr);
  Window().AddMessage(nullptr, nullptr, "y", nullptr);
  ASSERT_EQ(Window().ShowBacklogEntry(2), 1);
  Window().SetTextRect(nullptr);
  int calls = 1;
  while (Window().DrawText(Target(), 2, 1) == 1) ++calls;
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(Game()->modes.size(), 2u);
  EXPECT_EQ(Window().LastShownEntry(), 2);
}

TEST_F(WindowTest, FrameAndSubmenuGoThroughTheGameScreen) {
  Start();
  Show("", Sj("あい"), false);
  Window().DrawText(Target(), 0, 0);
  Window().DrawFrame(Target());
  ASSERT_EQ(Game()->frames.size(), 1u);
  EXPECT_EQ(Game()->frames[0], Target());
  EXPECT_EQ(Window().DrawingCursor(), Window().FirstGlyph());  // rewound
  Window().DrawSubmenu(nullptr);
  ASSERT_EQ(Game()->submenus.size(), 1u);
  EXPECT_EQ(Game()->submenus[0].target, nullptr);
  EXPECT_EQ(Game()->submenus[0].hovered, -1);
  EXPECT_EQ(Game()->submenus[0].auto_lamp, 0);
  EXPECT_EQ(Game()->submenus[0].skip_lamp, 0);
}

TEST_F(WindowTest, CharactersTakeTheirCodeColourElseTheSets) {
  Start();
  SetColourSet(0, 0, 0, 255, 0);  // green text
  SetColourSet(0, 1, 0, 0, 0);
  Show("", Sj("あ@ccFF0000いう@rえ"), false);
  while (Window().DrawText(Target(), 0, 0) == 1) {
  }
  // Cells at 60, 80, 100, 120 (50 to the right of the layout), row 654.
  const uint32_t expected[] = {0x00FE00, 0xFE0000, 0xFE0000, 0x00FE00};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(PixelAt(Target(), 60 + 20 * i + 5, 654 + 5), expected[i]) << i;
  }
  // The shadow shows one pixel right and below the last cell.
  EXPECT_EQ(PixelAt(Target(), 140, 654 + 20), 0u);
  EXPECT_EQ(Window().TextPlateColour(), 0x00FF00u);

  // Older entries take colours 2 and 3.
  SetColourSet(0, 2, 0, 0, 255);
  Target()->FillRect(0, nullptr);
  Window().AddMessage(nullptr, nullptr, "x", nullptr);
  ASSERT_EQ(Window().ShowBacklogEntry(1), 1);
  Window().SetTextRect(nullptr);
  while (Window().DrawText(Target(), 1, 1) == 1) {
  }
  EXPECT_EQ(PixelAt(Target(), 10 + 5, 654 + 5), 0x0000FEu);  // no offset in the backlog
}

TEST_F(WindowTest, ColourSetsThreeAndFourReadSetZero) {
  Start();
  SetColourSet(0, 0, 255, 255, 0);
  for (int index : {3, 4}) {
    Window().SetColorIndex(index);
    EXPECT_EQ(Window().ColorIndex(), index);
    Target()->FillRect(0, nullptr);
    Show("", Sj("あ"), false);
    while (Window().DrawText(Target(), 0, 0) == 1) {
    }
    EXPECT_EQ(PixelAt(Target(), 60 + 5, (index == 3 ? 644 : 624) + 5), 0xFEFE00u) << index;
  }
  Window().SetColorIndex(5);
  EXPECT_EQ(Window().ColorIndex(), 4);
}

// A face whose glyph "A" is three pixels of the levels 1, 32 and 64 and
// whose "F" has no outline.
class GreyFont : public plat::Font {
 public:
  void DrawText(const plat::PixelBuffer&, int, int, const char*, size_t, uint32_t) override {}
  bool CharAbcWidths(uint32_t first, uint32_t last, plat::AbcWidth* out) override {
    for (uint32_t c = first; c <= last; ++c) out[c - first] = {1, 3, 1};
    return true;
  }
  void Metrics(plat::TextMetrics* out) override {
    *out = {};
    out->ascent = 10;
  }
  uint32_t GlyphOutlineGray(uint32_t code, plat::GlyphMetrics* gm, uint32_t size,
                            void* buffer) override {
    if (code == 'F') return plat::kGlyphError;
    *gm = {};
    gm->black_box_x = 3;
    gm->black_box_y = 1;
    gm->origin_y = 10;
    if (!buffer) return 4;
    if (size < 4) return plat::kGlyphError;
    const uint8_t levels[4] = {1, 32, 64, 0};
    std::memcpy(buffer, levels, 4);
    return 4;
  }
};

TEST_F(WindowTest, GreyLevelsBecomeMaskPixels) {
  Start();
  Canvas* surface = Window().TextSurface();
  ASSERT_NE(surface, nullptr);
  surface->FillRect(0, nullptr);
  GreyFont font;
  Window().RenderString(font, 100, 50, "AFA", surface);
  EXPECT_EQ(PixelAt(surface, 101, 50), 0xFF030303u);
  EXPECT_EQ(PixelAt(surface, 102, 50), 0xFF7F7F7Fu);
  EXPECT_EQ(PixelAt(surface, 103, 50), 0xFFFFFFFFu);
  EXPECT_EQ(PixelAt(surface, 104, 50), 0u);
  // The failed outline drew nothing and moved the pen by A + B + C.
  EXPECT_EQ(PixelAt(surface, 106, 50), 0u);
  EXPECT_EQ(PixelAt(surface, 111, 50), 0xFF030303u);
  // Glyphs past the surface's edges are clipped.
  Window().RenderString(font, 1012, -10, "AAAA", surface);
  Window().RenderString(font, -2, 443, "A", surface);
  EXPECT_EQ(PixelAt(surface, 0, 443), 0xFF7F7F7Fu);  // the level-1 column fell off
}

TEST_F(WindowTest, Rgb555DrawsKeyedCellsWithoutOffsetOrIcons) {
  WritePicture("p_gi05", 52, 26, 0xFF0000);
  Start(16);
  EXPECT_EQ(app_->FullColour(), 0);
  Show("", Sj("あ@di05い"), false);
  while (Window().DrawText(Target(), 0, 0) == 1) {
  }
  EXPECT_TRUE(boxes_.boxes.empty());  // the icon is not even loaded
  EXPECT_EQ(Game()->waits.size(), 3u);  // the icon's wait too
  EXPECT_NE(PixelAt(Target(), 10 + 5, 654 + 5), 0u);   // あ, no offset
  EXPECT_EQ(PixelAt(Target(), 10 + 30, 654 + 5), 0u);  // no icon
  EXPECT_NE(PixelAt(Target(), 10 + 50, 654 + 5), 0u);  // い after the icon's room
  const uint32_t magenta = 0x7C1F;
  for (int y = 616; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) ASSERT_NE(PixelAt(Target(), x, y), magenta) << x << "," << y;
}

TEST_F(WindowTest, FullColourDrawsTheIconInsteadOfTheCharacter) {
  WritePicture("p_gi05", 52, 26, 0x0000FF);
  Start();
  Show("", Sj("あ@di05い"), false);
  while (Window().DrawText(Target(), 0, 0) == 1) {
  }
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(Game()->waits.size(), 2u);  // the icon asks for none
  EXPECT_NE(PixelAt(Target(), 10 + 50 + 20 + 5, 654 + 5), 0u);
}

TEST_F(WindowTest, FontTypeFile) {
  box_fonts_.families.push_back({"Maru", plat::kTrueTypeFontType});
  Start();
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
  struct Case {
    const char* content;  // null: no file
    int start_full_colour;
    const char* face;
    int size;
    int full_colour;
    bool list;
  } cases[] = {
      {nullptr, 0, kGothic, 20, 0, false},
      {"maru 0 0 1", 0, "maru", 20, 0, true},
      {"Nothing 1 30 0", 0, kGothic, 30, 1, false},
      {"Maru 0 300 0 1 1", 1, "Maru", 44, 1, false},  // low 8 bits; the rest ignored
      {"Maru", 0, "Maru", 20, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "no file");
    std::remove(dir_.File("fonttype.txt").c_str());
    std::remove(dir_.File("fontlist.log").c_str());
    if (c.content) dir_.Write("fonttype.txt", c.content);
    parts_ = nullptr;  // a fresh window: face 0 back to its default
    parts_ = std::make_unique<MessageParts>(*app_);
    app_->SetFullColour(c.start_full_colour);
    Window().Init();
    EXPECT_STREQ(Window().FaceName(0), c.face);
    EXPECT_EQ(Window().BaseFontSize(), c.size);
    EXPECT_EQ(Window().FontDescription().height, c.size);
    EXPECT_EQ(app_->FullColour(), c.full_colour);
    EXPECT_EQ(std::filesystem::exists(dir_.File("fontlist.log")), c.list);
    if (c.list) {
      EXPECT_EQ(dir_.Read("fontlist.log"), std::string(kGothic) + "\r\nBox Mincho\r\nMaru\r\n");
    }
  }
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(WindowTest, GlyphModeOneIsIgnoredOnTheRgb555Device) {
  dir_.Write("fonttype.txt", "x 1 0 0");
  Start(16);
  EXPECT_EQ(app_->FullColour(), 0);
}

TEST_F(WindowTest, FaceListLeavesOutWhatCantDrawMessages) {
  box_fonts_.families = {{"Raster", plat::kRasterFontType}, {"Device", plat::kDeviceFontType},
                         {"$Private", 4}, {"&Other", 4}, {"@Vertical", 4}, {"SYMBOL", 4},
                         {"Kept", plat::kTrueTypeFontType}};
  for (int i = 0; i < 1005; ++i) box_fonts_.families.push_back({"Face" + std::to_string(i), 4});
  Start();
  EXPECT_EQ(parts_->fonts.Count(), 1000);
  EXPECT_STREQ(parts_->fonts.Name(0), "Kept");
  EXPECT_EQ(parts_->fonts.IsFontAvailable("kept"), 1);
  EXPECT_EQ(parts_->fonts.IsFontAvailable("Raster"), 0);
  // Faces: only listed ones are taken; a missing one copies face 0.
  Window().SetFont("Nope");
  EXPECT_STREQ(Window().FaceName(0), kGothic);
  Window().SetFont("Kept");
  EXPECT_STREQ(Window().FontDescription().face_name, "Kept");
  Window().AddFaceName("Face3");
  Window().AddFaceName("Nope");
  EXPECT_EQ(Window().FaceCount(), 3);
  EXPECT_STREQ(Window().FaceName(2), "Kept");
  // A long script face name is cut whole into the 32-byte field.
  const std::string long_name = Sj("あいうえおかきくけこさしすせそたち");
  Window().SetFaceName(long_name.c_str());
  EXPECT_EQ(std::string(Window().FontDescription().face_name), long_name.substr(0, 30));
}

TEST_F(WindowTest, OneFaceMeasuresAndRenders) {
  box_fonts_.families.push_back({"Wide", plat::kTrueTypeFontType});
  Start();
  Window().AddFaceName("Wide");
  Window().SetFaceName("Script Face");
  box_fonts_.draws.clear();
  Show("", Sj("あ@l01い@l07う"), false);
  std::vector<std::string> faces;
  for (GlyphLineRecord* r = Window().FirstLine(); r && r->valid; r = r->next) {
    if (r->text[0]) faces.push_back(r->font.face_name);
  }
  // Index 0 is the description's face; past the count falls back to it.
  EXPECT_EQ(faces, (std::vector<std::string>{"Script Face", "Wide", "Script Face"}));
}

TEST_F(WindowTest, IpaGothicDrawsAMessageInBothPaths) {
  plat::SetFonts(nullptr);
  Start();
  Window().SetFont("IPAGothic");
  ASSERT_STREQ(Window().FaceName(0), "IPAGothic");
  for (int full : {1, 0}) {
    SCOPED_TRACE(full);
    app_->SetFullColour(full);
    Target()->FillRect(0, nullptr);
    Show("", Sj("漢字のテスト、Text."), false);
    while (Window().DrawText(Target(), 0, 0) == 1) {
    }
    EXPECT_GT(LitPixels(), 300);
  }
}

}  // namespace

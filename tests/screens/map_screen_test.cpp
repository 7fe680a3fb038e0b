// The map: the icon rules as a table, icon positions, the pick and the
// stamp, the buttons and dialogs, and a sheet that stays as it was loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "screens/map_screen.h"
#include "screens/save_load_screen.h"
#include "tests/screens/screens_fixture.h"

namespace {

// The part of an icon that the placement rules decide. Equality compares all four values, so a
// right character at a wrong spot still fails.
struct Placed {
  int character, place, x, y;
  bool operator==(const Placed&) const = default;
};

// Reads just the first count entries, in the order they were added, because that order also
// decides the hit ids.
std::vector<Placed> PlacedOf(const MapIconLayout& l) {
  std::vector<Placed> v;
  for (int k = 0; k < l.count; ++k)
    v.push_back({l.icons[k].character, l.icons[k].place, l.icons[k].x, l.icons[k].y});
  return v;
}

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Placed;
// without it a failure would print raw bytes.
void PrintTo(const Placed& p, std::ostream* os) {
  *os << "{" << p.character << " at " << p.place << " (" << p.x << "," << p.y << ")}";
}

// Each case lists the flags that differ from zero and the icons expected in order. The third and
// the last case differ by flag 103 alone, which removes special 17 and leaves the other three
// icons where they were.
TEST(MapIcons, RulesPlaceTheCharactersOfTheirFlags) {
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> flags;
    std::vector<Placed> icons;
  } cases[] = {
      {"day 2, time slot 0", {{0, 1}},
       {{1, 9, 516, 362}, {2, 10, 297, 277}, {6, 2, 391, 341}, {8, 9, 576, 342}}},
      {"time slot -1", {{0, 1}, {1, -1}}, {}},
      {"time slot 1 with special 17", {{0, 3}, {1, 1}, {15, 2}, {19, 2}},
       {{4, 15, 618, 147}, {5, 4, 530, 269}, {9, 20, 363, 302}, {17, 11, 214, 176}}},
      {"time slot 2 with specials 14, 15, 16 after a narrow icon",
       {{0, 3}, {1, 5}, {10, 7}, {12, 2}, {19, 2}, {20, 2}, {22, 1}, {23, 2}},
       {{1, 20, 363, 302}, {14, 6, 114, 381}, {15, 20, 403, 282}, {16, 20, 455, 244}}},
      {"a special's own flag keeps it away", {{0, 3}, {1, 1}, {15, 2}, {19, 2}, {103, 1}},
       {{4, 15, 618, 147}, {5, 4, 530, 269}, {9, 20, 363, 302}}},
  };
  for (const auto& c : cases) {
    // A zeroed array for each case, so that no flag carries over to the next.
    int32_t flags[800] = {};
    for (auto [n, v] : c.flags) flags[n] = v;
    EXPECT_EQ(PlacedOf(MapScreen::BuildIcons(flags)), c.icons) << c.what;
  }
  // The first icons' hit ids follow their order: 16, 17, ...
  int32_t flags[800] = {};
  // Flag 0 at 1 gives the four icons of the first case again: characters 1, 2, 6 and 8.
  flags[0] = 1;
  const MapIconLayout l = MapScreen::BuildIcons(flags);
  EXPECT_EQ(l.icons[0].width, 32);
  EXPECT_EQ(l.icons[0].sprite.left, 0);
  // Sprites lie side by side, 32 pixels each, starting with character 1 at 0. The fourth icon is
  // character 8, so its sprite starts at 7 * 32 = 224.
  EXPECT_EQ(l.icons[3].sprite.left, 32 * 7);
}

// AddIcon takes the place first and then the character. Each place hands out its spots in turn, so
// a second icon at place 6 moves on to the next spot.
TEST(MapIcons, PlacesLineUpTheirIconsAndRefuseATwentyFirst) {
  MapIconLayout l;
  ASSERT_TRUE(l.AddIcon(6, 1, 0));
  ASSERT_TRUE(l.AddIcon(6, 2, 0));
  EXPECT_EQ((std::vector<int>{l.icons[1].x, l.icons[1].y}), (std::vector<int>{214, 361}));
  // Place 12 has four spots, then the corner.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(l.AddIcon(12, 3, 0));
  // Two icons came before, so the five at place 12 have indexes 2 to 6: index 5 has the fourth
  // spot and index 6 falls to the corner.
  EXPECT_EQ((std::vector<int>{l.icons[5].x, l.icons[5].y}), (std::vector<int>{688, 242}));
  EXPECT_EQ((std::vector<int>{l.icons[6].x, l.icons[6].y}), (std::vector<int>{0, 0}));
  // A wide icon in a group stands by the narrow ones placed before it.
  ASSERT_TRUE(l.AddIcon(3, 4, 0));
  ASSERT_TRUE(l.AddIcon(17, 13, 0));
  EXPECT_EQ((std::vector<int>{l.icons[8].x, l.icons[8].y}), (std::vector<int>{570, 269 + 18 - 38}));
  while (l.count < MapIconLayout::kMaxIcons) ASSERT_TRUE(l.AddIcon(9, 1, 0));
  // A refused icon returns false and must leave the count at 20.
  EXPECT_FALSE(l.AddIcon(9, 1, 0));
  EXPECT_EQ(l.count, 20);
}

// Red equals blue in the map and highlight colours, so a pixel read back compares directly with
// the value used for the fill.
constexpr uint32_t kMapColour = 0x203820;
constexpr uint32_t kHighlightColour = 0xE0E8E0;
constexpr uint32_t kSpriteColour = 0x7090A0;

// Adds a map sheet and an area mask in flat colours to the screens fixture, so that a pixel tells
// which part was drawn.
class MapTest : public ScreensTest {
 protected:
  // The sizes must agree: area 1 covers 372 to 709 by 212 to 423, which is 337 by 211, the same as
  // its mask on the sheet. The area picture's green value is the area's number, so 0x000100 means
  // area 1.
  void SetUp() override {
    ScreensTest::SetUp();
    WritePicture("p_Map_a varne", 1024, 4039,
                 {{{0, 0, 1024, 768}, kMapColour},
                  {{0, 800, 221, 832}, 0xFFFFFF},     // the plain plate's mask
                  {{0, 810, 569, 852}, 0xFFFFFF},     // the place bar's mask
                  {{535, 968, 1024, 1179}, kHighlightColour},
                  {{0, 968, 337, 1179}, 0xFFFFFF},    // area 1's mask
                  {{0, 3169, 1024, 3233}, kSpriteColour},
                  {{636, 2849, 826, 3039}, 0x4040C0},  // the stamp
                  {{826, 2849, 1016, 3039}, 0xFFFFFF}});
    // Area 1 by the mask's green.
    WritePicture("p_map_area", 1024, 768, {{{372, 212, 709, 423}, 0x000100}});
  }
  MapScreen& Map() { return *static_cast<MapScreen*>(app_->GetScreen(kScreenMap)); }
  // The flags are set before the screen changes, because the icons are built from them on
  // entering. The pointer then rests over nothing for one frame, so each test begins without a
  // hover.
  void Enter(std::vector<std::pair<int, int>> flags) {
    for (auto [n, v] : flags) Live().localFlags[n] = v;
    app_->SetScreen(kScreenMap);
    Map().SetReturnScreen(kScreenGame);
    Frame();
    ASSERT_EQ(Map().Phase(), kMapShown);
    PointAt(1000, 300);
    Frame();
  }
  std::vector<uint32_t> SheetPixels() {
    Canvas* s = Map().Sheet();
    auto* p = static_cast<uint32_t*>(s->GetBits());
    // The pitch counts pixels, not bytes, so pitch times height covers the whole surface.
    std::vector<uint32_t> v(p, p + int64_t(s->Pitch()) * s->Height());
    s->ReleaseBits();
    return v;
  }
};

// The fifth icon has index 4 and therefore hit area 20. The input mask is on while the map is
// shown and must be off on return, and the phase goes back to the start for the next visit.
TEST_F(MapTest, ClickingCharacterSevenPicksItAndReturnsAfterTheStamp) {
  Start();
  Enter({{0, 2}, {17, 1}});
  const MapIconLayout& l = Map().Icons();
  ASSERT_EQ(l.count, 5);
  EXPECT_EQ(l.icons[4].character, 7);
  EXPECT_EQ((std::vector<int>{l.icons[4].x, l.icons[4].y}), (std::vector<int>{431, 321}));
  EXPECT_EQ(Input().MaskOn(), 1);
  EXPECT_EQ(Input().Area(16 + 4)->enabled, 1);
  ClickAt(431 + 5, 321 + 5);
  EXPECT_EQ(Live().localFlags[5], 7);
  EXPECT_EQ(Current(), kScreenGame);
  EXPECT_EQ(Input().MaskOn(), 0);
  EXPECT_EQ(Map().Phase(), kMapEnter);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(MapTest, NobodyButtonPicksZeroAndLeaves) {
  Start();
  // Flag 5 starts at 9, so the 0 checked below was written by the button and is not a leftover.
  Enter({{0, 1}, {5, 9}});
  ClickAt(12, 684);
  EXPECT_EQ(Live().localFlags[5], 0);
  EXPECT_EQ(Current(), kScreenGame);
}

// Hover and dialogs may draw on the screen but not on the sheet, which is the source for later
// drawing; a change there would build up from visit to visit.
TEST_F(MapTest, HoverLightsTheAreaAndLeavesTheSheetAsLoaded) {
  Start();
  Enter({{0, 1}});
  const std::vector<uint32_t> loaded = SheetPixels();
  for (int visit = 0; visit < 10; ++visit) {
    // An icon, the area under the mask, a button, nothing.
    for (auto [x, y] : {std::pair{516 + 5, 362 + 5}, {600, 400}, {330, 40}, {1000, 300}, {391 + 3, 341 + 3}}) {
      PointAt(x, y);
      Frame();
    }
    ClickAt(572 + 5, 34 + 5);  // the quit dialog
    ASSERT_EQ(Map().Phase(), kMapQuitDialog);
    Tap(plat::kVkEscape);
    EXPECT_EQ(Map().Phase(), kMapRecompose);
    // Closing a dialog takes one more frame, in which the map is composed again before it accepts
    // input.
    Frame();
    ASSERT_EQ(Map().Phase(), kMapShown);
  }
  // Compared inside EXPECT_TRUE, so a failure does not print some four million pixels.
  EXPECT_TRUE(SheetPixels() == loaded);
  // The area under the cursor is lit through its mask.
  PointAt(600, 400);
  Frame();
  EXPECT_EQ(Map().Hover(), 1);
  // The masked copy may lose one step in a colour channel, so Near is used here; the unlit map
  // below has to match exactly.
  EXPECT_TRUE(Near(PixelAt(ScreenCanvas(), 600, 400), kHighlightColour));
  PointAt(1000, 300);
  Frame();
  EXPECT_EQ(PixelAt(ScreenCanvas(), 600, 400), kMapColour);
}

// While the title dialog is open, its own area 48 is enabled and 46 is not. The two dialogs are
// answered in different ways, by keys first and by the mouse on the second visit.
TEST_F(MapTest, TitleDialogYesGoesToTheTitleAndQuitDialogYesQuits) {
  Start();
  Enter({{0, 1}});
  ClickAt(531 + 5, 34 + 5);
  ASSERT_EQ(Map().Phase(), kMapTitleDialog);
  EXPECT_EQ(Input().Area(48)->enabled, 1);
  EXPECT_EQ(Input().Area(46)->enabled, 0);
  Tap(plat::kVkDown);
  EXPECT_EQ(Map().Hover(), MapScreen::kTitleYesId);
  Tap(plat::kVkReturn);
  EXPECT_EQ(Current(), kScreenTitle);
  EXPECT_EQ(Input().MaskOn(), 0);

  app_->SetScreen(kScreenMap);
  Frame();
  ASSERT_EQ(Map().Phase(), kMapShown);
  ClickAt(572 + 5, 34 + 5);
  ASSERT_EQ(Map().Phase(), kMapQuitDialog);
  ClickAt(369 + 10, 368 + 10);
  EXPECT_EQ(Current(), kScreenQuit);
}

// The mask belongs to the map, so it goes off for the save screen and must come back on with the
// map, or the areas would no longer react after saving.
TEST_F(MapTest, SaveKeyOpensTheSaveScreenThatComesBackToTheMap) {
  Start();
  Enter({{0, 1}});
  Tap('S');
  ASSERT_EQ(Current(), kScreenSaveLoad);
  auto* saves = static_cast<SaveLoadScreen*>(app_->GetScreen(kScreenSaveLoad));
  EXPECT_EQ(saves->LoadMode(), 0);
  EXPECT_EQ(Input().MaskOn(), 0);
  Tap(plat::kVkEscape);
  EXPECT_EQ(Current(), kScreenMap);
  EXPECT_EQ(Map().Phase(), kMapShown);
  EXPECT_EQ(Input().MaskOn(), 1);
  // Escape and the right button do nothing on the map itself.
  Tap(plat::kVkEscape);
  Tap(kInputRightButton);
  EXPECT_EQ(Current(), kScreenMap);
}

// A time slot of -1 is a valid state, not a load failure: no message box appears, the screen stays
// black and the player can still leave.
TEST_F(MapTest, NegativeTimeSlotLoadsNoBackgroundAndPlacesNoIcon) {
  Start();
  Enter({{0, 1}, {1, -1}});
  EXPECT_EQ(Map().TimeSlot(), -1);
  EXPECT_EQ(Map().Icons().count, 0);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_EQ(PixelAt(ScreenCanvas(), 500, 500), 0u);
  // The buttons still work.
  ClickAt(12, 684);
  EXPECT_EQ(Current(), kScreenGame);
}

}  // namespace

// The CG gallery on the fake platform, with a parts picture whose digit
// masks tell the digits apart: completion and page numbers, tabs, page
// wrap, the Up key, the viewer's wrap, the capacities and the surfaces of
// repeated visits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/cg_gallery_screen.h"
#include "tests/screens/game_fixture.h"

namespace {

// Red equals blue in each, so a COLORREF is also the pixel.
constexpr uint32_t kBackground = 0x203020;
constexpr uint32_t kPageInk = 0x50A050;
constexpr uint32_t kDoneInk = 0x70C070;
constexpr uint32_t kCompleteColour = 0x90E090;
constexpr uint32_t kUnseenColour = 0x406040;
constexpr uint32_t kThumbColour = 0xA0F0A0;
constexpr uint32_t kCgColour = 0x605060;

class CgGalleryTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    g_real_screen_ids.push_back(kScreenCgGallery);
    std::vector<Region> parts = {
        {{0, 0, 1024, 768}, kBackground},
        {{0, 1048, 16, 1076}, kPageInk},
        {{40, 1046, 64, 1090}, kDoneInk},
        {{16, 1208, 112, 1252}, kCompleteColour},
        {{264, 950, 504, 1085}, kUnseenColour},
        {{504, 950, 744, 1085}, 0xFFFFFF},
    };
    // Digit d's masks: one white column at x offset d.
    for (int d = 0; d < 10; ++d) {
      parts.push_back({{d, 768 + 28 * d, d + 1, 796 + 28 * d}, 0xFFFFFF});
      parts.push_back({{16 + d, 768 + 44 * d, 17 + d, 812 + 44 * d}, 0xFFFFFF});
    }
    WritePicture("p_cg", 1024, 1252, parts);
    WritePicture("p_cgtn01", 720, 540, {{{0, 0, 720, 540}, kThumbColour}});
    WritePicture("p_cgtn02", 720, 540, {{{0, 0, 720, 540}, kThumbColour}});
    WritePicture("ev_a", 1024, 576, {{{0, 0, 1024, 576}, kCgColour}});
  }

  // Start-up with count CGs in the define tables, those listed seen.
  void Start(int count, const std::vector<int>& seen) {
    GameScreenTest::Start();
    Defines().cg_count = count;
    Defines().cg_names.assign(count, "ev_a");
    for (int n : seen) Settings().cgSeen[n] = 1;
    Enter();
  }
  void Enter() {
    app_->SetScreen(kScreenCgGallery);
    Gallery().Reset();
    Frame();
    Frame();  // the cursor's first reading
    ASSERT_EQ(Gallery().Phase(), CgGalleryScreen::kPage);
  }

  TestDefineTables& Defines() { return *parts_->defines; }
  CgGalleryScreen& Gallery() {
    return *static_cast<CgGalleryScreen*>(app_->GetScreen(kScreenCgGallery));
  }

  // The digit drawn at (x, y) through the column masks; -1 none.
  int DigitAt(int x, int y, uint32_t ink) {
    int found = -1;
    for (int d = 0; d < 10; ++d) {
      if (Near(PixelAt(ScreenCanvas(), x + d, y + 5), ink)) found = found < 0 ? d : -2;
    }
    return found;
  }
  std::vector<int> PageDigits() {
    return {DigitAt(562, 691, kPageInk), DigitAt(578, 691, kPageInk), DigitAt(630, 691, kPageInk),
            DigitAt(646, 691, kPageInk)};
  }
  void HoverAt(int x, int y) {
    PointAt(5, 5);
    Frame();
    PointAt(x, y);
    Frame();
  }
  void ClickAt(int x, int y) {
    HoverAt(x, y);
    Press(1);
  }
  // The middle of thumbnail slot s.
  static int SlotX(int s) { return 234 + 250 * (s % 3) + 120; }
  static int SlotY(int s) { return 90 + 145 * (s / 3) + 67; }
};

TEST_F(CgGalleryTest, CompletionDrawsTheShareInDigits) {
  std::vector<int> seen;
  for (int n = 0; n < 57; ++n) seen.push_back(n * 2);
  Start(120, seen);
  EXPECT_EQ(Gallery().Completion(), 47);
  EXPECT_EQ(DigitAt(102, 472, kDoneInk), 4);
  EXPECT_EQ(DigitAt(124, 472, kDoneInk), 7);

  const struct {
    int count, seen, tens, units;
    bool complete;
  } cases[] = {{100, 9, -1, 9, false}, {8, 8, -1, -1, true}, {0, 0, -1, 0, false},
               {3, 2, 6, 6, false}};
  for (const auto& c : cases) {
    Press(27);
    for (int& v : Settings().cgSeen) v = 0;
    for (int n = 0; n < c.seen; ++n) Settings().cgSeen[n] = 1;
    Defines().cg_count = c.count;
    Defines().cg_names.assign(c.count, "ev_a");
    Enter();
    SCOPED_TRACE(testing::Message() << c.seen << " of " << c.count);
    EXPECT_EQ(DigitAt(102, 472, kDoneInk), c.complete ? -1 : c.tens);
    EXPECT_EQ(DigitAt(124, 472, kDoneInk), c.units);
    EXPECT_EQ(Near(PixelAt(ScreenCanvas(), 110, 480), kCompleteColour), c.complete);
  }
}

TEST_F(CgGalleryTest, SeenThumbnailsAreDimmedAndUnseenOnesMarked) {
  Start(14, {0, 13});
  Canvas* s = ScreenCanvas();
  // 0xA0F0A0 times 204/255.
  EXPECT_TRUE(Near(PixelAt(s, SlotX(0), SlotY(0)), 0x80C080)) << std::hex << PixelAt(s, SlotX(0), SlotY(0));
  EXPECT_TRUE(Near(PixelAt(s, SlotX(1), SlotY(1)), kUnseenColour));
  EXPECT_TRUE(Near(PixelAt(s, SlotX(11), SlotY(11)), kUnseenColour));
  // Hovered, a seen thumbnail shows undimmed.
  HoverAt(SlotX(0), SlotY(0));
  EXPECT_TRUE(Near(PixelAt(s, SlotX(0), SlotY(0)), kThumbColour));
  // The second page holds CGs 12 and 13; slots after them stay background.
  Press(34);
  EXPECT_EQ(Gallery().Page(), 1);
  EXPECT_TRUE(Near(PixelAt(s, SlotX(0), SlotY(0)), kUnseenColour));
  EXPECT_NE(PixelAt(s, SlotX(1), SlotY(1)), kUnseenColour);
  EXPECT_TRUE(Near(PixelAt(s, SlotX(2), SlotY(2)), kBackground));
  EXPECT_EQ(PageDigits(), (std::vector<int>{-1, 2, -1, 2}));
}

TEST_F(CgGalleryTest, AnEmptyTabShowsOneOfOneAndItsSlotsDoNothing) {
  Start(10, {0, 1, 2});
  for (int n = 0; n < 10; ++n) Settings().cgCategories[n] = 1;
  ClickAt(56 + 10, 194 + 35 * 3 + 10);  // tab 3
  EXPECT_EQ(Gallery().Tab(), 3);
  EXPECT_EQ(Gallery().ListCount(), 0);
  EXPECT_EQ(PageDigits(), (std::vector<int>{-1, 1, -1, 1}));
  ClickAt(SlotX(0), SlotY(0));
  EXPECT_EQ(Gallery().Phase(), CgGalleryScreen::kPage);
  EXPECT_TRUE(Near(PixelAt(ScreenCanvas(), SlotX(0), SlotY(0) + 60), kBackground));
  // Tab 1 holds the ten.
  ClickAt(56 + 10, 194 + 35 + 10);
  EXPECT_EQ(Gallery().ListCount(), 10);
}

TEST_F(CgGalleryTest, PagesWrapBothWays) {
  Start(30, {});
  EXPECT_EQ(PageDigits(), (std::vector<int>{-1, 1, -1, 3}));
  Press(33);
  EXPECT_EQ(Gallery().Page(), 2);
  EXPECT_EQ(PageDigits(), (std::vector<int>{-1, 3, -1, 3}));
  Press(kInputWheelDown);
  EXPECT_EQ(Gallery().Page(), 0);
  ClickAt(683 + 10, 689 + 10);  // next page
  EXPECT_EQ(Gallery().Page(), 1);
  ClickAt(413 + 10, 689 + 10);  // previous page
  EXPECT_EQ(Gallery().Page(), 0);
}

TEST_F(CgGalleryTest, UpMovesTheKeyboardItemByTheTable) {
  Start(30, {});
  const struct {
    int x, y;  // where the hover starts
    int to;
  } cases[] = {
      {60, 194 + 5, 22},           // tab 0 -> back
      {60, 194 + 35 * 3 + 5, 2},   // tab 3 -> tab 2
      {SlotX(1), SlotY(1), 20},    // top row -> previous page
      {SlotX(7), SlotY(7), 15},    // lower rows stay
      {420, 695, 17},              // previous page -> slot 9
      {35, 715, 6},                // back -> tab 6
      {1000, 750, 8},              // nothing -> slot 0
  };
  for (const auto& c : cases) {
    HoverAt(c.x, c.y);
    Press(38);
    EXPECT_EQ(Gallery().Hovered(), c.to) << c.x << "," << c.y;
  }
  // On a last page of five entries, slot 4 is the nearest below slot 9.
  Press(33);
  ASSERT_EQ(Gallery().Page(), 2);
  HoverAt(690, 695);
  Press(38);
  EXPECT_EQ(Gallery().Hovered(), 8 + 5);
}

TEST_F(CgGalleryTest, TheViewerStepsThroughTheSeenCgsWithWrap) {
  Start(12, {2, 5, 9});
  ClickAt(SlotX(9), SlotY(9));
  EXPECT_EQ(Gallery().Phase(), CgGalleryScreen::kShowCg);
  Frame();
  EXPECT_EQ(Gallery().Phase(), CgGalleryScreen::kViewer);
  EXPECT_EQ(Gallery().CurrentCg(), 9);
  Canvas* s = ScreenCanvas();
  EXPECT_EQ(PixelAt(s, 500, 20), 0u);
  EXPECT_TRUE(Near(PixelAt(s, 500, 300), kCgColour));
  EXPECT_EQ(PixelAt(s, 500, 700), 0u);
  Press(39);  // Right on the last seen CG
  Frame();
  EXPECT_EQ(Gallery().CurrentCg(), 2);
  Press(37);  // and back
  Frame();
  EXPECT_EQ(Gallery().CurrentCg(), 9);
  Press(kInputWheelUp);
  Frame();
  EXPECT_EQ(Gallery().CurrentCg(), 5);
  Press(27);
  Frame();
  EXPECT_EQ(Gallery().Phase(), CgGalleryScreen::kPage);
  EXPECT_EQ(Gallery().Page(), 0);
  // An unseen slot does not open the viewer.
  ClickAt(SlotX(0), SlotY(0));
  EXPECT_EQ(Gallery().Phase(), CgGalleryScreen::kPage);
}

TEST_F(CgGalleryTest, EscapeInTheViewerReturnsToThePageOfTheCg) {
  Start(30, {3, 27});
  Press(33);  // page 2
  ClickAt(SlotX(3), SlotY(3));
  Frame();
  ASSERT_EQ(Gallery().CurrentCg(), 27);
  Press(34);  // next seen: wraps to CG 3 on page 0
  Frame();
  Press(2);
  Frame();
  EXPECT_EQ(Gallery().Page(), 0);
}

TEST_F(CgGalleryTest, RepeatedVisitsGiveEverySurfaceBack) {
  GameScreenTest::Start();
  Defines().cg_count = 12;
  Defines().cg_names.assign(12, "ev_a");
  Settings().cgSeen[0] = 1;
  const int before = app_->Device()->RegisteredCount();
  for (int visit = 0; visit < 10; ++visit) {
    Enter();
    ClickAt(SlotX(0), SlotY(0));  // through the viewer too
    Frame();
    Press(27);
    Frame();
    Press(27);
    ASSERT_EQ(app_->CurrentScreen(), kScreenTitle);
    EXPECT_EQ(app_->Device()->RegisteredCount(), before) << visit;
  }
}

TEST_F(CgGalleryTest, CapacitiesHold) {
  std::vector<int> seen;
  for (int n = 0; n < 600; ++n) seen.push_back(n);
  Start(700, seen);
  EXPECT_EQ(Gallery().CgCount(), 600);
  EXPECT_EQ(Gallery().Completion(), 100);
  EXPECT_EQ(Gallery().ListCount(), 500);
  EXPECT_EQ(Gallery().ListEntry(499).cg, 499);
  // CG 348 would be on sheet 29, which no picture holds: shown as not seen.
  for (int i = 0; i < 29; ++i) Press(34);
  ASSERT_EQ(Gallery().Page(), 29);
  EXPECT_TRUE(Near(PixelAt(ScreenCanvas(), SlotX(0), SlotY(0)), kUnseenColour));
}

}  // namespace

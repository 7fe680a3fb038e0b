// The configuration screen on the fake platform: its items and arrow keys
// against the layout, the face list with few faces, the dialogs' hit areas,
// clear-all and reset, and the preview's timing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "screens/config_screen.h"
#include "tests/screens/game_fixture.h"

namespace {

// Box-font faces with names of their own (Shift_JIS is ASCII here).
const char* const kFaces[] = {"Face Zero", "Face One", "Face Two", "Face Three", "Face Four",
                              "Face Five", "Face Six", "Face Seven", "Face Eight", "Face Nine"};

constexpr uint32_t kBackground = 0x203020;

class ConfigScreenTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    g_real_screen_ids.push_back(kScreenConfig);
    WritePicture("p_config", 1024, 1216, {{{0, 0, 1024, 768}, kBackground}});
  }

  // Start-up with the first count faces installed, then the screen entered
  // from the title.
  void Enter(int faces) {
    box_fonts_.families.clear();
    for (int i = 0; i < faces; ++i) box_fonts_.families.push_back({kFaces[i], plat::kTrueTypeFontType});
    Start();
    if (faces > 0) std::strcpy(Settings().messageFontFace, kFaces[0]);
    app_->SetScreen(kScreenConfig);
    Config().SetReturnScreen(kScreenTitle);
    Config().Reset();
    Frame();
    Frame();  // the cursor's first reading
    ASSERT_EQ(Config().Phase(), ConfigScreen::kInteractive);
  }

  ConfigScreen& Config() { return *static_cast<ConfigScreen*>(app_->GetScreen(kScreenConfig)); }

  // The cursor over an area, one frame for the hover; from elsewhere, so
  // the hover is taken again where it already was.
  void Hover(int x, int y) {
    PointAt(5, 700);
    Frame();
    PointAt(x + 3, y + 3);
    Frame();
  }
  // Near the bottom of the item's area: the face rows overlap, and a lower
  // id wins where they do.
  void HoverItem(int id) {
    for (const auto& it : ConfigScreen::kSettingItems)
      if (it.id == id) return Hover(it.area.x, it.area.y + it.area.height - 7);
    for (const auto& b : ConfigScreen::kButtons)
      if (b.id == id) return Hover(b.area.x, b.area.y + b.area.height - 7);
    Hover(5, 650);  // nothing there
  }
  void ClickItem(int id) {
    HoverItem(id);
    Press(1);
  }
};

TEST_F(ConfigScreenTest, ItemsSitWhereTheLayoutPutsThem) {
  Enter(1);
  const struct {
    int id, x, y, w, h;
  } areas[] = {{0, 227, 115, 120, 28}, {4, 378, 217, 120, 28}, {5, 227, 217, 120, 28},
               {8, 228, 321, 56, 28},  {11, 484, 321, 80, 28}, {15, 484, 351, 80, 28},
               {30, 814, 13, 192, 32}, {31, 601, 13, 192, 32}, {32, 28, 558, 72, 32},
               {36, 552, 457, 400, 32}, {37, 552, 489, 400, 32}, {38, 552, 511, 400, 32},
               {40, 510, 459, 40, 35}, {41, 510, 518, 40, 35}};
  for (const auto& a : areas) {
    const HitArea* h = Input().Area(a.id);
    EXPECT_EQ((std::vector<int>{h->x, h->y, h->width, h->height, h->enabled}),
              (std::vector<int>{a.x, a.y, a.w, a.h, 1}))
        << a.id;
  }
  // Clicks set the values of the table.
  ClickItem(3);
  EXPECT_EQ(Settings().effectLevel, 2);
  ClickItem(2);
  EXPECT_EQ(Settings().effectLevel, 0);
  ClickItem(5);
  EXPECT_EQ(Settings().skipUnread, 1);
  ClickItem(7);
  EXPECT_EQ(Settings().keepSkipAfterChoice, 0);
  ClickItem(9);
  EXPECT_EQ(Settings().glyphDelayMs, 100);
  ClickItem(14);
  EXPECT_EQ(Settings().autoWaitUnits, 10);
  ClickItem(0);
  EXPECT_EQ(Settings().fullScreen, 1);
  EXPECT_TRUE(IsFullScreenOn());
  ClickItem(1);
  EXPECT_EQ(Settings().fullScreen, 0);
  EXPECT_FALSE(IsFullScreenOn());
}

TEST_F(ConfigScreenTest, LeftAndRightStepWithinARowAndWrap) {
  Enter(1);
  Settings().glyphDelayMs = 1;
  HoverItem(11);
  Press(39);
  EXPECT_EQ(Config().Selection(), 8);
  EXPECT_EQ(Settings().glyphDelayMs, 200);
  Press(37);
  EXPECT_EQ(Config().Selection(), 11);
  EXPECT_EQ(Settings().glyphDelayMs, 1);
  Press(37);
  EXPECT_EQ(Config().Selection(), 10);
  EXPECT_EQ(Settings().glyphDelayMs, 10);

  HoverItem(12);
  Press(37);
  EXPECT_EQ(Config().Selection(), 15);
  EXPECT_EQ(Settings().autoWaitUnits, 1);

  // Pairs: the other value, and the selection moves to it.
  HoverItem(4);
  Press(39);
  EXPECT_EQ(Config().Selection(), 5);
  EXPECT_EQ(Settings().skipUnread, 1);

  // The three buttons cycle.
  HoverItem(30);
  const int right[] = {31, 32, 30};
  for (int expected : right) {
    Press(39);
    EXPECT_EQ(Config().Selection(), expected);
  }
  const int left[] = {32, 31, 30};
  for (int expected : left) {
    Press(37);
    EXPECT_EQ(Config().Selection(), expected);
  }
}

TEST_F(ConfigScreenTest, UpAndDownFollowTheColumn) {
  Enter(1);
  SystemBlock& b = Settings();
  b.fullScreen = 0;
  b.effectLevel = 2;
  b.skipUnread = 0;
  b.keepSkipAfterChoice = 0;
  b.glyphDelayMs = 10;
  b.autoWaitUnits = 30;
  const struct {
    int from, key, to;
  } cases[] = {
      {0, 38, 32},  {0, 40, 3},   {2, 38, 1},   {3, 40, 4},  {4, 40, 7},  {6, 40, 10},
      {8, 38, 7},   {9, 40, 13},  {13, 40, 40}, {40, 40, 41}, {41, 40, 36}, {36, 40, 37},
      {37, 40, 38}, {38, 40, 32}, {32, 40, 1},  {30, 40, 1}, {31, 38, 31}, {32, 38, 38},
      {38, 38, 37}, {37, 38, 36}, {36, 38, 41}, {41, 38, 40}, {40, 38, 13}, {12, 38, 10},
      {-1, 38, 1},  {-1, 40, 1},
  };
  for (const auto& c : cases) {
    HoverItem(c.from);
    Press(c.key);
    EXPECT_EQ(Config().Selection(), c.to) << "from " << c.from << " key " << c.key;
  }
  // A value off the four steps keeps the selection where it was.
  b.autoWaitUnits = 7;
  HoverItem(9);
  Press(40);
  EXPECT_EQ(Config().Selection(), 9);
}

TEST_F(ConfigScreenTest, TheFaceListWrapsWithFewFaces) {
  Enter(2);
  Press(33);  // Page Up from the top
  EXPECT_EQ(Config().FaceIndex(0), 1);
  EXPECT_EQ(Config().FaceIndex(1), 0);
  EXPECT_EQ(Config().FaceIndex(2), 1);
  ClickItem(36);
  EXPECT_STREQ(Settings().messageFontFace, kFaces[1]);
  EXPECT_STREQ(Config().SelectedFace(), kFaces[1]);
  // The wheel moves by one.
  Press(kInputWheelDown);
  EXPECT_EQ(Config().FaceIndex(0), 0);
}

TEST_F(ConfigScreenTest, PageUpFromTheTopOfTenShowsTheLastThree) {
  Enter(10);
  Press(33);
  EXPECT_EQ(Config().FaceIndex(0), 7);
  EXPECT_EQ(Config().FaceIndex(2), 9);
  ClickItem(38);
  EXPECT_STREQ(Settings().messageFontFace, kFaces[9]);
}

TEST_F(ConfigScreenTest, NoFacesMakesTheListDoNothing) {
  Enter(0);
  Press(33);
  Press(kInputWheelUp);
  ClickItem(37);
  ClickItem(41);
  EXPECT_EQ(Config().FaceIndex(0), -1);
  EXPECT_EQ(Config().Phase(), ConfigScreen::kInteractive);
}

TEST_F(ConfigScreenTest, OnlyTheDialogButtonsAreHitInADialog) {
  Enter(1);
  const SystemBlock before = Settings();
  ClickItem(30);
  ASSERT_EQ(Config().Phase(), ConfigScreen::kResetDialog);
  std::vector<int> enabled;
  for (int i = 0; i < InputState::kAreaCount; ++i)
    if (Input().Area(i)->enabled == 1) enabled.push_back(i);
  EXPECT_EQ(enabled, (std::vector<int>{44, 45}));
  // Where the submenu's save button and the full-screen item would be.
  PointAt(565, 9);
  Frame();
  Press(1);
  PointAt(230, 118);
  Frame();
  Press(1);
  EXPECT_EQ(Config().Phase(), ConfigScreen::kResetDialog);
  EXPECT_EQ(std::memcmp(&before, &Settings(), sizeof before), 0);
  // No goes back to the settings.
  Hover(519, 368);
  Press(1);
  Frame();
  EXPECT_EQ(Config().Phase(), ConfigScreen::kInteractive);
  EXPECT_EQ(std::memcmp(&before, &Settings(), sizeof before), 0);
}

TEST_F(ConfigScreenTest, ClearAllEmptiesSavesAndProgressButKeepsTheSettings) {
  Enter(2);
  ClickItem(37);  // the second face
  SystemBlock& b = Settings();
  b.glyphDelayMs = 10;
  b.globalFlags[5] = 3;
  b.cgSeen[7] = 1;
  b.readMarks[100] = 1;
  b.recollectionSeen[2] = 1;
  b.lastSaveSlot = 4;
  for (int n : {0, 150, 299}) parts_->saves->slots[n].used = 1;
  ClickItem(31);
  ASSERT_EQ(Config().Phase(), ConfigScreen::kClearDialog);
  Hover(369, 368);
  Press(1);
  Frame();
  EXPECT_EQ(Config().Phase(), ConfigScreen::kInteractive);
  for (int n = 0; n < SaveSlots::kSlotCount; ++n) EXPECT_EQ(parts_->saves->slots[n].used, 0) << n;
  EXPECT_TRUE(std::filesystem::exists(dir_.File(SaveSlots::kFileName)));
  auto reread = std::make_unique<SaveSlots>();
  ASSERT_EQ(reread->ReadFile(), 1);
  for (int n : {0, 150, 299}) EXPECT_EQ(reread->slots[n].used, 0) << n;
  EXPECT_EQ(b.globalFlags[5], 0);
  EXPECT_EQ(b.cgSeen[7], 0);
  EXPECT_EQ(b.readMarks[100], 0);
  EXPECT_EQ(b.recollectionSeen[2], 0);
  EXPECT_EQ(b.lastSaveSlot, -1);
  EXPECT_EQ(b.glyphDelayMs, 10);
  EXPECT_STREQ(b.messageFontFace, kFaces[1]);
}

TEST_F(ConfigScreenTest, ResetInFullScreenReturnsToTheWindow) {
  Enter(1);
  ClickItem(0);
  ASSERT_TRUE(IsFullScreenOn());
  Settings().glyphDelayMs = 1;
  ClickItem(30);
  Hover(369, 368);
  Press(1);
  Frame();
  EXPECT_EQ(Settings().fullScreen, 0);
  EXPECT_FALSE(IsFullScreenOn());
  EXPECT_EQ(Settings().glyphDelayMs, 100);
  EXPECT_EQ(Config().Phase(), ConfigScreen::kInteractive);
}

TEST_F(ConfigScreenTest, EscapeLeavesForTheReturnScreen) {
  Enter(1);
  Press(27);
  EXPECT_EQ(app_->CurrentScreen(), kScreenTitle);
  EXPECT_EQ(Config().Phase(), ConfigScreen::kPrepare);
  // The next visit prepares again.
  app_->SetScreen(kScreenConfig);
  Frame();
  EXPECT_EQ(Config().Phase(), ConfigScreen::kInteractive);
}

}  // namespace

namespace {

TEST_F(ConfigScreenTest, FaceNamesAreDrawnInWhiteOverTheBackground) {
  Enter(3);
  Canvas* s = ScreenCanvas();
  // Box glyphs fill their cells: the names' first cells are white, the
  // space after the list's short names keeps the background.
  EXPECT_TRUE(Near(PixelAt(s, 560, 470), 0xFFFFFF));
  EXPECT_TRUE(Near(PixelAt(s, 560, 470 + 30 * 2), 0xFFFFFF));
  EXPECT_TRUE(Near(PixelAt(s, 80, 470), 0xFFFFFF));  // the current face
  EXPECT_TRUE(Near(PixelAt(s, 940, 470), kBackground));
  // A hovered row is darkened.
  HoverItem(37);
  const uint32_t dark = PixelAt(s, 940, 500);
  EXPECT_LT(dark & 0xFF00, kBackground & 0xFF00);
  EXPECT_GT(dark & 0xFF00, 0u);
}

}  // namespace

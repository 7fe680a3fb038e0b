// The debug windows' models and procedures: the flag window's pages, marks,
// picking and setting, and the scenario view's size.
#include <gtest/gtest.h>

#include <memory>

#include "platform/window.h"
#include "runtime/game_app.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"
#include "script/debug_windows.h"

namespace {

class FlagWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The full size has to be set before the start-up calls, which leave the dialog at 211, half
    // of 422. Init hands the window its dialog, so it must come before Redraw can fill in the
    // fields.
    dialog_.width = 626;
    dialog_.height = 422;
    FlagWindowDialogProc(window_, dialog_, kWmInitDialog, 0, 0);
    window_.Init(&dialog_);
    window_.Redraw();
  }
  intptr_t Send(uint32_t message, uintptr_t wparam, intptr_t lparam = 0) {
    return FlagWindowDialogProc(window_, dialog_, message, wparam, lparam);
  }
  // Packs the point as the message carries it: y in the upper 16 bits, x in the lower.
  void Click(int x, int y) { Send(plat::kWmLButtonDown, 0, static_cast<intptr_t>(y) << 16 | x); }

  GameApp app_;
  SystemData system_;
  std::unique_ptr<SaveSlots> saves_ = std::make_unique<SaveSlots>();
  DialogModel dialog_;
  // Takes references to the three objects above, so it must stay declared after them.
  FlagWindow window_{app_, system_, *saves_};
};

TEST_F(FlagWindowTest, StartsWithTheLocalHalfAndThePickedFieldsHidden) {
  EXPECT_EQ(dialog_.height, 211);
  EXPECT_TRUE(dialog_.visible);
  // These are the controls for a picked flag in both halves, which stay hidden until a click picks
  // one. Below, entry n of a half has its label at 1001 + 2n or 1103 + 2n and its value one id
  // higher, so 1201 is global entry 49.
  for (int id : {1206, 1207, 1210, 1208, 1209, 1211}) EXPECT_FALSE(dialog_.IsShown(id)) << id;
  EXPECT_EQ(dialog_.Text(1001), "f0");
  EXPECT_EQ(dialog_.Text(1201), "g49");
  Send(kWmCommand, FlagWindow::kToggleGlobal);
  EXPECT_EQ(dialog_.height, 422);
  Send(kWmCommand, FlagWindow::kToggleGlobal);
  EXPECT_EQ(dialog_.height, 211);
}

TEST_F(FlagWindowTest, TheChangedFlagIsMarkedOnlyOnItsOwnPage) {
  saves_->live.localFlags[75] = 9;
  window_.OnFlagChanged(0x3E, 75);
  EXPECT_EQ(window_.HighlightedLocal(), 0);
  // Runs over the 50 value fields of page 0. Flag 75 belongs to page 1 as entry 25, so its value
  // field is 1002 + 2 x 25 = 1052.
  for (int id = 1002; id <= 1100; id += 2) EXPECT_FALSE(window_.OnCtlColorStatic(id)) << id;
  Send(kWmCommand, FlagWindow::kLocalNext);
  EXPECT_EQ(window_.LocalPage(), 1);
  EXPECT_EQ(window_.HighlightedLocal(), 1052);
  EXPECT_TRUE(window_.OnCtlColorStatic(1052));
  EXPECT_EQ(Send(kWmCtlColorStatic, 0, 1052), 1);
  EXPECT_EQ(dialog_.Text(1051), "f75");
  EXPECT_EQ(dialog_.Text(1052), "9");
  // A page turn clears the mark until the page holds the flag again.
  Send(kWmCommand, FlagWindow::kLocalPrev);
  EXPECT_FALSE(window_.OnCtlColorStatic(1052));
  window_.Release();
  Send(kWmCommand, FlagWindow::kLocalNext);
  EXPECT_FALSE(window_.OnCtlColorStatic(1052));  // the brush is gone

  system_.block.globalFlags[340] = -4;
  window_.OnFlagChanged(0x3F, 340);
  // More turns than there are pages: the page stops at 6, whose last entry is g349. Flag 340 is
  // entry 40 there.
  for (int i = 0; i < 10; ++i) Send(kWmCommand, FlagWindow::kGlobalNext);
  EXPECT_EQ(window_.GlobalPage(), 6);
  EXPECT_EQ(dialog_.Text(1201), "g349");
  EXPECT_EQ(window_.HighlightedGlobal(), 1104 + 2 * 40);
  EXPECT_EQ(dialog_.Text(1104 + 2 * 40), "-4");
}

TEST_F(FlagWindowTest, AClickPicksTheFlagUnderItAndSetWritesTheEdit) {
  saves_->live.localFlags[12] = 5;
  Click(160, 50);
  EXPECT_TRUE(dialog_.IsShown(1206));
  EXPECT_TRUE(dialog_.IsShown(1210));
  EXPECT_EQ(dialog_.Text(1206), "f12");
  EXPECT_EQ(dialog_.Text(1207), "5");
  EXPECT_EQ(dialog_.Focus(), 1207);
  dialog_.SetText(1207, "abc");
  Send(kWmCommand, FlagWindow::kLocalSet);
  // Text that is no number is set as 0, replacing the 5.
  EXPECT_EQ(saves_->live.localFlags[12], 0);
  EXPECT_FALSE(dialog_.IsShown(1206));
  EXPECT_FALSE(dialog_.IsShown(1207));

  // Picks by page, between the columns nothing; the global half below.
  struct Case {
    int x, y, local_page, global_page;
    bool hit;
    uint8_t tag;
    int number;
  } cases[] = {
      {160, 50, 3, 0, true, 0x3E, 162},   {51, 11, 0, 0, true, 0x3E, 0},
      {85, 11, 0, 0, false, 0, 0},        {50, 11, 0, 0, false, 0, 0},
      {471, 190, 0, 0, true, 0x3E, 49},   {471, 191, 0, 0, false, 0, 0},
      {160, 233 + 39, 0, 2, true, 0x3F, 112},
  };
  // A half has five columns of ten entries, 105 apart from x 51, with rows of 18 from y 11. (160,
  // 50) is column 1, row 2, so entry 12, and on page 3 flag 150 + 12 = 162. Row 9 ends at 190, so
  // 191 misses. The global half lies 222 lower: y 272 counts as 50, which on page 2 gives g112.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    while (window_.LocalPage() < c.local_page) window_.NextLocalPage();
    while (window_.LocalPage() > c.local_page) window_.PrevLocalPage();
    while (window_.GlobalPage() < c.global_page) window_.NextGlobalPage();
    while (window_.GlobalPage() > c.global_page) window_.PrevGlobalPage();
    FlagRef flag{};
    ASSERT_EQ(window_.FlagAtCursor(c.x, c.y, &flag), c.hit);
    if (!c.hit) continue;
    EXPECT_EQ(flag.tag, c.tag);
    EXPECT_EQ(flag.number, c.number);
  }

  // A global set writes the global flag, not the system file.
  Click(160, 233 + 39);
  EXPECT_EQ(dialog_.Text(1208), "g112");
  dialog_.SetText(1209, "77");
  Send(kWmCommand, FlagWindow::kGlobalSet);
  EXPECT_EQ(system_.block.globalFlags[112], 77);
  EXPECT_EQ(saves_->live.localFlags[112], 0);
  // A label edited beyond the flags writes nothing.
  dialog_.SetText(1206, "f5000");
  dialog_.SetText(1207, "1");
  Send(kWmCommand, FlagWindow::kLocalSet);
}

TEST_F(FlagWindowTest, ClosingEndsOnlyTheDialog) {
  Send(plat::kWmClose, 0);
  EXPECT_TRUE(dialog_.ended);
}

TEST(ScenarioViewTest, OpensAtItsPlaceAndShrinksByTwoThirds) {
  DialogModel dialog;
  dialog.width = 730;
  dialog.height = 490;
  ScenarioViewDialogProc(dialog, kWmInitDialog, 0, 0);
  EXPECT_EQ(dialog.x, 800);
  EXPECT_EQ(dialog.y, 10);
  EXPECT_TRUE(dialog.visible);
  // Each press takes two thirds of the current size and drops the fraction: 730 becomes 486 and
  // then 324, 490 becomes 326 and then 217. The position stays.
  ScenarioViewDialogProc(dialog, kWmCommand, ScenarioView::kShrink, 0);
  EXPECT_EQ(dialog.width, 486);
  EXPECT_EQ(dialog.height, 326);
  ScenarioViewDialogProc(dialog, kWmCommand, ScenarioView::kShrink, 0);
  EXPECT_EQ(dialog.width, 324);
  EXPECT_EQ(dialog.height, 217);
  EXPECT_EQ(dialog.x, 800);
  ScenarioViewDialogProc(dialog, kWmCommand, kIdCancel, 0);
  EXPECT_TRUE(dialog.ended);
}

}  // namespace

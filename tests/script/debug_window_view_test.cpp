// The debug dialogs drawn and driven: the highlight brush on the marked value
// field, texts in their controls, clicks landing on buttons, fields and the
// dialog, typing into the picked flag's edit, and the window redrawn only
// when something it shows changed.
#include "script/debug_window_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/graphics/canvas.h"
#include "platform/fake/fake_dialog.h"
#include "platform/window.h"
#include "runtime/game_app.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"
#include "tests/engine/text/text_fixture.h"

namespace {

using text_test::BoxFontScope;
using text_test::PixelAt;
using text_test::Rig;

// The face colour and the white brush as 0x00RRGGBB pixels.
constexpr uint32_t kFacePixel = 0xD4D0C8;
constexpr uint32_t kWhitePixel = 0xFFFFFF;

class FlagWindowViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCaptions(FlagWindowLayout(), dialog_);
    dialog_.width = 626;
    dialog_.height = 422;
    FlagWindowDialogProc(window_, dialog_, kWmInitDialog, 0, 0);
    window_.Init(&dialog_);
    window_.Redraw();
  }
  DialogProcedure Procedure() {
    return [this](uint32_t m, uintptr_t w, intptr_t l) {
      return FlagWindowDialogProc(window_, dialog_, m, w, l);
    };
  }
  // The whole dialog drawn on a fresh canvas.
  Canvas* Draw() {
    Canvas* c = rig_.device->CreateCanvas32(kSurfaceMemory);
    EXPECT_EQ(c->Create(626, 422), kOk);
    EXPECT_EQ(DrawDialog(FlagWindowLayout(), dialog_, Procedure(), *c), kOk);
    return c;
  }
  void Click(int x, int y) { view_.OnMessage(plat::kWmLButtonDown, 0, plat::MakeLParam(x, y)); }
  void Type(const std::string& text) {
    for (char c : text) view_.OnMessage(plat::kWmChar, static_cast<unsigned char>(c), 0);
  }
  void Key(int vk) { view_.OnMessage(plat::kWmKeyDown, uintptr_t(vk), 0); }

  BoxFontScope box_;
  Rig rig_;
  GameApp app_;
  SystemData system_;
  std::unique_ptr<SaveSlots> saves_ = std::make_unique<SaveSlots>();
  DialogModel dialog_;
  FlagWindow window_{app_, system_, *saves_};
  DebugDialogWindow view_{FlagWindowLayout(), dialog_, Procedure()};
};

TEST_F(FlagWindowViewTest, TheMarkedValueFieldIsPaintedWhiteOnlyOnItsPage) {
  saves_->live.localFlags[75] = 9;
  window_.OnFlagChanged(0x3E, 75);
  // Entry 25 (id 1052): column 2, row 5, at (261, 101).
  Canvas* c = Draw();
  EXPECT_EQ(PixelAt(c, 263, 103), kFacePixel);
  window_.NextLocalPage();
  c = Draw();
  EXPECT_EQ(PixelAt(c, 263, 103), kWhitePixel);
  EXPECT_EQ(PixelAt(c, 292, 117), kWhitePixel);
  EXPECT_EQ(PixelAt(c, 261, 101), 0x808080u);  // the sunken edge
  EXPECT_EQ(PixelAt(c, 263, 85), kFacePixel);   // entry 24 above it
  // Its value "9", right-aligned: the box font's cell ends 3 short of the edge.
  EXPECT_EQ(PixelAt(c, 291, 110), 0u);
  EXPECT_EQ(PixelAt(c, 285, 110), kWhitePixel);
  // Its label "f75" left of the field.
  EXPECT_EQ(PixelAt(c, 224, 110), 0u);

  // The global half, 222 lower: g340 on page 6 is entry 40 at (471, 233).
  system_.block.globalFlags[340] = 1;
  window_.OnFlagChanged(0x3F, 340);
  c = Draw();
  EXPECT_EQ(PixelAt(c, 473, 235), kFacePixel);
  for (int i = 0; i < 6; ++i) window_.NextGlobalPage();
  c = Draw();
  EXPECT_EQ(PixelAt(c, 473, 235), kWhitePixel);
  EXPECT_EQ(PixelAt(c, 263, 103), kWhitePixel);  // the local mark stays
}

TEST_F(FlagWindowViewTest, ClicksLandOnShownButtonsAndFieldsOnly) {
  struct Case {
    int x, y;
    int id;  // 0: none
  } cases[] = {
      {520, 40, 1101},  {580, 40, 1102},  {520, 262, 1203}, {580, 262, 1204},
      {520, 180, 1205}, {540, 115, 0},    {540, 90, 0},     {160, 50, 0},
      {540, 337, 0},    {514, 40, 0},     {565, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const ControlPlace* hit = ControlAt(FlagWindowLayout(), dialog_, c.x, c.y);
    EXPECT_EQ(hit ? hit->id : 0, c.id);
  }
  // Picking a flag brings its half's edit field and SET button.
  Click(160, 50);
  const ControlPlace* set = ControlAt(FlagWindowLayout(), dialog_, 540, 115);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->id, FlagWindow::kLocalSet);
  const ControlPlace* edit = ControlAt(FlagWindowLayout(), dialog_, 540, 90);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->id, FlagWindow::kLocalEdit);
  EXPECT_EQ(ControlAt(FlagWindowLayout(), dialog_, 540, 337), nullptr);  // the global SET
}

TEST_F(FlagWindowViewTest, APickedFlagIsTypedAndSet) {
  saves_->live.localFlags[12] = 5;
  window_.NextLocalPage();
  window_.PrevLocalPage();
  Click(160, 50);  // a value field: the procedure picks f12
  EXPECT_EQ(dialog_.Text(FlagWindow::kLocalPicked), "f12");
  EXPECT_EQ(dialog_.Text(FlagWindow::kLocalEdit), "5");
  EXPECT_TRUE(dialog_.AllSelected());
  Type("42");  // replaces the selection
  EXPECT_EQ(dialog_.Text(FlagWindow::kLocalEdit), "42");
  Key(plat::kVkBack);
  Type("-");
  EXPECT_EQ(dialog_.Text(FlagWindow::kLocalEdit), "4-");
  Key(plat::kVkBack);
  Click(540, 115);  // SET
  EXPECT_EQ(saves_->live.localFlags[12], 4);
  EXPECT_FALSE(dialog_.IsShown(FlagWindow::kLocalEdit));
  // Typing into a hidden field changes nothing.
  Type("9");
  EXPECT_EQ(dialog_.Text(FlagWindow::kLocalEdit), "4");

  // A click into the field puts the caret after its text; the field holds
  // what SET reads at most.
  Click(160, 50);
  Click(540, 90);
  EXPECT_FALSE(dialog_.AllSelected());
  Type("3");
  EXPECT_EQ(dialog_.Text(FlagWindow::kLocalEdit), "43");
  Type(std::string(30, '1'));
  EXPECT_EQ(dialog_.Text(FlagWindow::kLocalEdit).size(), kEditLimit);
  // The selected text shows white on the selection colour.
  dialog_.FocusAndSelectAll(FlagWindow::kLocalEdit);
  Canvas* c = Draw();
  EXPECT_EQ(PixelAt(c, 519, 86), 0x0A246Au);
  EXPECT_EQ(PixelAt(c, 519, 90), kWhitePixel);  // in the first character's cell

  Key(plat::kVkEscape);  // the cancel command
  EXPECT_TRUE(dialog_.ended);
}

TEST_F(FlagWindowViewTest, TheWindowIsDrawnWhenWhatItShowsChanged) {
  plat::fake::FakeDialogs dialogs;
  ScopedInstall<plat::DialogBackend*> scope{&plat::SetDialogBackend, &dialogs};
  ASSERT_TRUE(view_.Open("FLAG WINDOW"));
  ASSERT_EQ(dialogs.opened.size(), 1u);
  EXPECT_EQ(dialogs.opened[0].caption, "FLAG WINDOW");
  EXPECT_EQ(dialogs.opened[0].width, 626);
  EXPECT_EQ(dialogs.opened[0].height, 211);
  const int id = dialogs.opened[0].id;

  view_.Refresh(rig_.device.get());
  ASSERT_EQ(dialogs.presents.size(), 1u);
  EXPECT_EQ(dialogs.presents[0].width, 626);
  EXPECT_EQ(dialogs.presents[0].height, 211);
  EXPECT_EQ(dialogs.presents[0].At(53, 67) & 0xFFFFFF, kFacePixel);
  view_.Refresh(rig_.device.get());
  EXPECT_EQ(dialogs.presents.size(), 1u);  // nothing changed
  view_.Refresh(nullptr);
  EXPECT_EQ(dialogs.presents.size(), 1u);

  // A write of the value the flag had: only the mark changes.
  window_.OnFlagChanged(0x3E, 3);
  view_.Refresh(rig_.device.get());
  ASSERT_EQ(dialogs.presents.size(), 2u);
  EXPECT_EQ(dialogs.LastPicture(id)->At(53, 67) & 0xFFFFFF, kWhitePixel);

  Click(520, 180);  // both halves
  view_.Refresh(rig_.device.get());
  ASSERT_EQ(dialogs.presents.size(), 3u);
  EXPECT_EQ(dialogs.LastPicture(id)->height, 422);

  view_.OnMessage(plat::kWmClose, 0, 0);
  EXPECT_TRUE(dialog_.ended);
  EXPECT_FALSE(view_.IsOpen());
  EXPECT_EQ(dialogs.closed, (std::vector<int>{id}));
  dialog_.SetText(1002, "changed");
  view_.Refresh(rig_.device.get());
  EXPECT_EQ(dialogs.presents.size(), 3u);
}

TEST(ScenarioViewDrawingTest, TheRunningLineIsMarkedAndTheViewShrinks) {
  BoxFontScope box;
  Rig rig;
  plat::fake::FakeDialogs dialogs;
  ScopedInstall<plat::DialogBackend*> scope{&plat::SetDialogBackend, &dialogs};
  DialogModel dialog;
  SetCaptions(ScenarioViewLayout(), dialog);
  dialog.width = 731;
  dialog.height = 490;
  ScenarioViewDialogProc(dialog, kWmInitDialog, 0, 0);
  ScenarioView lines(dialog);
  lines.SetLine(12, "13 FlagSet f1 1");
  DebugDialogWindow view(ScenarioViewLayout(), dialog, [&](uint32_t m, uintptr_t w, intptr_t l) {
    return ScenarioViewDialogProc(dialog, m, w, l);
  });
  ASSERT_TRUE(view.Open("view"));
  EXPECT_EQ(dialogs.opened[0].x, 800);
  EXPECT_EQ(dialogs.opened[0].y, 10);
  view.Refresh(rig.device.get());
  const auto* p = dialogs.LastPicture(dialogs.opened[0].id);
  ASSERT_NE(p, nullptr);
  // Line 12 (control 1223) at y 234: the "＊" beside it, its text after.
  EXPECT_EQ(p->At(8, 240) & 0xFFFFFF, 0u);
  EXPECT_EQ(p->At(8, 223) & 0xFFFFFF, kFacePixel);
  EXPECT_EQ(p->At(22, 240) & 0xFFFFFF, 0u);
  EXPECT_EQ(p->At(22, 257) & 0xFFFFFF, kFacePixel);  // line 13 is empty

  view.OnMessage(plat::kWmLButtonDown, 0, plat::MakeLParam(30, 10));  // the shrink button
  view.Refresh(rig.device.get());
  EXPECT_EQ(dialogs.LastPicture(dialogs.opened[0].id)->width, 487);
  EXPECT_EQ(dialogs.LastPicture(dialogs.opened[0].id)->height, 326);
}

}  // namespace

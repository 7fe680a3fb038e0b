// The compile's progress line on the game window, and nothing without one.
#include <gtest/gtest.h>

#include <memory>

#include "platform/display.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_window.h"
#include "platform/fake/font_box.h"
#include "platform/font.h"
#include "platform/window.h"
#include "tests/script/compile_fixture.h"

namespace {

intptr_t Procedure(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

// The fakes are members, so they live as long as the fixture. They are installed before the base
// set-up, so whatever that set-up creates already sees them.
class Progress : public CompileTest {
 protected:
  void SetUp() override {
    plat::SetDisplay(&display_);
    plat::SetWindowBackend(&windows_);
    plat::SetFonts(&fonts_);
    CompileTest::SetUp();
  }
  // This undoes SetUp in reverse. The window goes before its class is unregistered, and the three
  // global pointers are cleared last, before the fakes they point to are destroyed with the
  // fixture.
  void TearDown() override {
    CompileTest::TearDown();
    if (plat::Window* w = plat::LiveWindow()) plat::DestroyMainWindow(w);
    plat::UnregisterWindowClass("progress");
    plat::SetFonts(nullptr);
    plat::SetWindowBackend(nullptr);
    plat::SetDisplay(nullptr);
  }

  plat::fake::FakeDisplay display_;
  plat::fake::FakeWindowSystem windows_;
  plat::fake::BoxFonts fonts_;
};

TEST_F(Progress, WithoutAWindowNothingIsDrawn) {
  ASSERT_EQ(Compile("SkipStop\nSkipStop"), kCompileDone);
  EXPECT_TRUE(fonts_.draws.empty());
  EXPECT_TRUE(display_.presents.empty());
}

TEST_F(Progress, TheWindowShowsTheLineBeingCompiled) {
  ASSERT_TRUE(plat::RegisterWindowClass("progress", &Procedure));
  plat::Window* w = plat::CreateMainWindow("progress", "progress", 1024, 768);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(app_->InitDisplay(w, 1024, 768), 1);
  ASSERT_EQ(Compile("SkipStop\n\nSkipStop SkipStop"), kCompileDone);
  ASSERT_EQ(fonts_.draws.size(), 2u);  // once per line that has a command
  EXPECT_EQ(fonts_.draws[0].text, Sjis("処理済みの行：1"));
  EXPECT_EQ(fonts_.draws[1].text, Sjis("処理済みの行：3"));
  EXPECT_EQ(fonts_.draws[1].x, 0);
  EXPECT_EQ(fonts_.draws[1].y, 0);
  // A lower bound, so presents made for other reasons do not break the test.
  ASSERT_GE(display_.presents.size(), 2u);
  EXPECT_EQ(display_.presents.back().left, 0);
  EXPECT_EQ(display_.presents.back().top, 0);
}

}  // namespace

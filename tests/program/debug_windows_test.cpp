// The debug run modes on the fake platform: each debug dialog opens as a
// window of its own beside the game's, its clicks and typing reach its
// procedure through the game's queue, and closing it ends only the dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fake/fake_dialog.h"
#include "platform/fake/font_box.h"
#include "tests/program/installed_scenario.h"
#include "tests/runtime/spine_fixture.h"

namespace {

class DebugWindowsTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    InstallEmptyScenario(dir_.Path());
    g_frame_times.clear();
    GameApp::SetScreenFactory([](int id) -> std::unique_ptr<Screen> {
      if (id != 0) return nullptr;
      auto s = std::make_unique<TestScreen>(0);
      s->on_update = [](TestScreen&) {
        g_frame_times.push_back(plat::TimeMs());
        return 0;
      };
      return s;
    });
  }
  int Run(const char* run_mode) { return WinMain(nullptr, nullptr, run_mode, 1); }

  static inline std::vector<uint32_t> g_frame_times;
  plat::fake::FakeDialogs dialogs_;
  ScopedInstall<plat::DialogBackend*> dialogs_scope_{&plat::SetDialogBackend, &dialogs_};
  plat::fake::BoxFonts fonts_;
  ScopedInstall<plat::FontService*> fonts_scope_{&plat::SetFonts, &fonts_};
};

TEST_F(DebugWindowsTest, AFlagIsSetInTheFlagWindowAndClosingItLeavesTheGameRunning) {
  g_save_slots.live.localFlags[12] = 0;
  const uint32_t start = plat::TimeMs();
  windows_.DialogClick(1, 160, 50, 20);  // the value field of f12
  windows_.DialogType(1, "37");
  windows_.DialogClick(1, 540, 115);  // SET
  windows_.DialogClose(1, 20);
  windows_.Close(100);
  EXPECT_EQ(Run("1"), 0);

  ASSERT_EQ(dialogs_.opened.size(), 1u);
  const auto& o = dialogs_.opened[0];
  EXPECT_EQ(o.caption, "FLAG WINDOW");
  EXPECT_EQ(o.width, 626);
  EXPECT_EQ(o.height, 211);  // the local half only
  EXPECT_EQ(g_save_slots.live.localFlags[12], 37);
  EXPECT_EQ(dialogs_.closed, (std::vector<int>{o.id}));

  // The picture after SET shows the new value in f12's field (column 1, row
  // 2 at (156, 47)), right-aligned.
  const plat::fake::FakeDialogs::Presented* p = dialogs_.LastPicture(o.id);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->height, 211);
  EXPECT_EQ(p->At(185, 55) & 0xFFFFFF, 0u);
  EXPECT_EQ(p->At(172, 55) & 0xFFFFFF, 0xD4D0C8u);

  // The game ran on well after the dialog closed, until its own window did.
  ASSERT_FALSE(g_frame_times.empty());
  EXPECT_GT(g_frame_times.back() - start, 120u);
  EXPECT_FALSE(windows_.auto_closed);
  EXPECT_EQ(plat::LiveWindow(), nullptr);
}

TEST_F(DebugWindowsTest, EachDebugRunModeOpensItsWindows) {
  struct Case {
    const char* run_mode;
    std::vector<std::string> captions;
  } cases[] = {
      {"0", {}},
      {"1", {"FLAG WINDOW"}},
      {"5", {"実行中のシナリオ表示"}},
      {"6", {"FLAG WINDOW", "実行中のシナリオ表示"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run_mode);
    dialogs_.opened.clear();
    dialogs_.closed.clear();
    dialogs_.presents.clear();
    plat::SetWindowBackend(&windows_);  // a fresh window service for each start
    windows_.auto_closed = false;
    windows_.Close(30);
    EXPECT_EQ(Run(c.run_mode), 0);
    std::vector<std::string> captions;
    for (const auto& o : dialogs_.opened) captions.push_back(o.caption);
    EXPECT_EQ(captions, c.captions);
    // Each showed its picture and was closed at the end.
    EXPECT_EQ(dialogs_.closed.size(), c.captions.size());
    for (const auto& o : dialogs_.opened) EXPECT_NE(dialogs_.LastPicture(o.id), nullptr);
    if (c.captions.size() == 1 && c.captions[0] != "FLAG WINDOW" && !dialogs_.opened.empty()) {
      EXPECT_EQ(dialogs_.opened[0].x, 800);
      EXPECT_EQ(dialogs_.opened[0].y, 10);
      EXPECT_EQ(dialogs_.opened[0].width, 731);
      EXPECT_EQ(dialogs_.opened[0].height, 490);
    }
  }
}

}  // namespace

// The entry point on the fake platform: the second start, the window it
// opens, the main loop's end, and the display mode coming back on every way
// out.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "tests/runtime/spine_fixture.h"

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  return names;
}

class EntryTest : public SpineTest {
 protected:
  int Run() { return WinMain(nullptr, nullptr, "0", 1); }
  // Screen 0 does what the test gives it each frame and notes the time.
  void OnLogo(std::function<void(uint32_t since_start)> step) {
    GameApp::SetScreenFactory([](int id) -> std::unique_ptr<Screen> {
      if (id != 0) return nullptr;
      auto s = std::make_unique<TestScreen>(0);
      s->on_update = [](TestScreen&) {
        g_step(plat::TimeMs() - g_start);
        return 0;
      };
      return s;
    });
    g_step = std::move(step);
    g_start = plat::TimeMs();
  }
  void TearDown() override {
    g_step = nullptr;
    SpineTest::TearDown();
  }
  void ExpectEverythingBack() {
    EXPECT_FALSE(windows_.full_screen);
    EXPECT_FALSE(IsFullScreenOn());
    EXPECT_FALSE(display_.open);
    EXPECT_EQ(plat::LiveWindow(), nullptr);
    EXPECT_EQ(windows_.shutdowns, 1);
    EXPECT_EQ(g_app.Device(), nullptr);
  }

  static inline std::function<void(uint32_t)> g_step;
  static inline uint32_t g_start = 0;
};

TEST_F(EntryTest, ASecondStartEndsBeforeAnyWindowOrFileChange) {
  windows_.other_instance = true;
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(windows_.claims.size(), 1u);
  EXPECT_EQ(windows_.claims[0], "青嵐譚～セイランタン");
  EXPECT_FALSE(display_.open);
  EXPECT_TRUE(display_.caption.empty());  // never opened
  EXPECT_TRUE(windows_.shows.empty());
  EXPECT_TRUE(windows_.full_screen_requests.empty());
  EXPECT_TRUE(windows_.moves.empty());
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(FilesIn(dir_.Path()).empty());
  // The class was not registered either.
  EXPECT_TRUE(plat::RegisterWindowClass(g_app.Caption().Data(), &WindowProc));
}

TEST_F(EntryTest, StartUpOpensTheGameWindowAndRunsFramesOnTimerZero) {
  int frames = 0;
  OnLogo([&](uint32_t) { frames++; });
  windows_.Close(200);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(display_.caption, "青嵐譚～セイランタン");
  EXPECT_EQ(display_.width, 1024);
  EXPECT_EQ(display_.height, 768);
  EXPECT_EQ(windows_.text_input_off, 1);
  EXPECT_EQ(windows_.shows, (std::vector<bool>{true}));
  EXPECT_EQ(windows_.focus_calls, 1);
  EXPECT_EQ(windows_.moves.size(), 2u);  // centred twice
  EXPECT_FALSE(display_.presents.empty());
  // 200 ms of 10 ms ticks, one frame each (give or take the first and last).
  EXPECT_GE(frames, 19);
  EXPECT_LE(frames, 22);
  EXPECT_FALSE(windows_.auto_closed);
  ExpectEverythingBack();
  // An orderly end writes the system file.
  EXPECT_EQ(FilesIn(dir_.Path()), (std::vector<std::string>{"nx_system.dat"}));
}

TEST_F(EntryTest, TheFirstFrameFindsEverythingStartUpBrings) {
  // The player's files as an earlier run left them.
  g_save_slots.slots[5].localFlags[3] = 77;
  ASSERT_TRUE(g_save_slots.WriteFile());
  g_save_slots.slots[5].localFlags[3] = 0;
  g_system_data.block.colourSetIndex = 2;
  ASSERT_TRUE(g_system_data.Save());
  g_system_data.block.colourSetIndex = 0;

  int frames = 0;
  OnLogo([&](uint32_t) {
    if (frames++) return;
    EXPECT_EQ(g_save_slots.slots[5].localFlags[3], 77);
    EXPECT_EQ(g_system_data.block.colourSetIndex, 2);
    EXPECT_NE(plat::LiveWindow(), nullptr);
    EXPECT_EQ(g_app.GetWindow(), plat::LiveWindow());
    ASSERT_NE(g_app.Device(), nullptr);
    EXPECT_NE(g_app.ScreenSurface(), nullptr);
    EXPECT_NE(g_app.SnapshotSurface(), nullptr);
    ASSERT_NE(g_input.MaskSurface(), nullptr);
    // 32-bit on either device, so the mask's green ids come back unchanged.
    EXPECT_NE(dynamic_cast<Canvas32*>(g_input.MaskSurface()), nullptr);
    EXPECT_EQ(g_input.MaskOn(), 0);
    // The transition and weather effects are ready to run.
    ASSERT_NE(g_transition.WorkCanvas(), nullptr);
    EXPECT_EQ(g_transition.WorkCanvas()->Device(), g_app.Device());
    EXPECT_EQ(g_transition.FrameInterval(), 100);
    EXPECT_NE(g_env_effect.Background(), nullptr);
  });
  windows_.Close(30);
  EXPECT_EQ(Run(), 0);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(g_input.MaskSurface(), nullptr);
  EXPECT_EQ(g_env_effect.Background(), nullptr);
  ExpectEverythingBack();
}

TEST_F(EntryTest, AQuitMessageDoesNotEndTheLoopButClosingTheWindowDoes) {
  std::vector<uint32_t> times;
  OnLogo([&](uint32_t t) { times.push_back(t); });
  windows_.Add(plat::kWmQuit, 0, 0, 30);
  windows_.Close(100);
  EXPECT_EQ(Run(), 0);
  ASSERT_FALSE(times.empty());
  EXPECT_GT(times.back(), 100u);  // frames went on after the quit message
  EXPECT_EQ(g_app.CurrentScreen(), kScreenQuit);
  EXPECT_FALSE(windows_.auto_closed);  // the scripted close ended it
  ExpectEverythingBack();
}

TEST_F(EntryTest, AScreenPickedAfterTheWindowClosedDoesNotKeepTheLoopRunning) {
  int frames_after = 0;
  OnLogo([&](uint32_t t) {
    if (!plat::LiveWindow()) {
      // Without a window nothing wakes the loop: it must not come back here.
      if (++frames_after > 100) g_app.SetScreen(kScreenQuit);
      return;
    }
    if (t < 30) return;
    plat::DestroyMainWindow(plat::LiveWindow());  // as a close handled mid-frame
    EXPECT_EQ(g_app.CurrentScreen(), kScreenQuit);
    g_app.SetScreen(kScreenLogo);
  });
  windows_.close_when_done = false;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(frames_after, 0);
  ExpectEverythingBack();
}

TEST_F(EntryTest, WithAnEmptyScreenTableTheLoopRunsUntilTheWindowCloses) {
  GameApp::SetScreenFactory(nullptr);
  const uint32_t start = plat::TimeMs();
  windows_.Close(50);
  EXPECT_EQ(Run(), 0);
  EXPECT_GE(plat::TimeMs() - start, 50u);
  ExpectEverythingBack();
}

// Every way out of the loop, with the display switched at start-up by the
// system file or later by a screen (the F key).
enum class Exit { kCloseButton, kQuitScreen, kSigterm, kSigint, kScriptRunsOut };

struct ExitCase {
  Exit exit;
  bool from_system_file;
};

class EntryExitTest : public EntryTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(EntryExitTest, TheDisplayModeComesBack) {
  const ExitCase c = GetParam();
  if (c.from_system_file) {
    g_system_data.block.fullScreen = 1;
    ASSERT_TRUE(g_system_data.Save());
    g_system_data.block.fullScreen = 0;
  }
  bool switched_by_screen = false;
  OnLogo([&](uint32_t t) {
    if (!c.from_system_file && !switched_by_screen) {
      switched_by_screen = true;
      ASSERT_EQ(EnterFullScreen(1024, 768), 1);
      g_app.CentreWindow();
    }
    if (t < 40) return;
    EXPECT_TRUE(windows_.full_screen);
    switch (c.exit) {
      case Exit::kQuitScreen: g_app.SetScreen(kScreenQuit); break;
      case Exit::kSigterm: std::raise(SIGTERM); break;
      case Exit::kSigint: std::raise(SIGINT); break;
      default: break;
    }
  });
  if (c.exit == Exit::kCloseButton) windows_.Close(60);
  if (c.exit != Exit::kScriptRunsOut) windows_.close_when_done = false;
  if (c.exit == Exit::kScriptRunsOut) windows_.Add(plat::kWmNull, 0, 0, 60);
  EXPECT_EQ(Run(), 0);
  ASSERT_FALSE(windows_.full_screen_requests.empty());
  EXPECT_EQ(windows_.full_screen_requests[0].width, 1024);
  EXPECT_EQ(windows_.full_screen_requests[0].height, 768);
  if (c.from_system_file) {
    // Switched before the window was centred.
    ASSERT_FALSE(windows_.moves.empty());
    EXPECT_TRUE(windows_.moves[0].full_screen);
  }
  EXPECT_GE(windows_.leave_calls, 1);
  ExpectEverythingBack();
}

std::string ExitCaseName(const ::testing::TestParamInfo<ExitCase>& info) {
  static const char* const kNames[] = {"CloseButton", "QuitScreen", "Sigterm", "Sigint",
                                       "ScriptRunsOut"};
  return std::string(kNames[int(info.param.exit)]) +
         (info.param.from_system_file ? "_SystemFile" : "_ScreenKey");
}

INSTANTIATE_TEST_SUITE_P(
    EveryWayOut, EntryExitTest,
    ::testing::Values(ExitCase{Exit::kCloseButton, true}, ExitCase{Exit::kCloseButton, false},
                      ExitCase{Exit::kQuitScreen, true}, ExitCase{Exit::kQuitScreen, false},
                      ExitCase{Exit::kSigterm, true}, ExitCase{Exit::kSigint, false},
                      ExitCase{Exit::kScriptRunsOut, true}),
    ExitCaseName);

TEST_F(EntryTest, AFailedFullScreenLeavesTheDisplayAlone) {
  g_system_data.block.fullScreen = 1;
  ASSERT_TRUE(g_system_data.Save());
  windows_.refuse_full_screen = true;
  windows_.Close(30);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(windows_.full_screen_requests.size(), 1u);
  EXPECT_EQ(windows_.leave_calls, 0);  // nothing to restore
  ExpectEverythingBack();
}

TEST_F(EntryTest, TheFatalPathRestoresTheDisplayAndClosesTheWindow) {
  OpenGameWindow();
  ASSERT_EQ(EnterFullScreen(1024, 768), 1);
  ReleasePlatform();
  EXPECT_FALSE(windows_.full_screen);
  EXPECT_FALSE(display_.open);
  EXPECT_EQ(plat::LiveWindow(), nullptr);
  EXPECT_EQ(windows_.shutdowns, 1);
}

// A device whose window picture cannot be made.
class BrokenDevice : public DisplayDevice32 {
 public:
  EngineStatus Init(const DisplayDescriptor*) override { return kErrNoSurface; }
};

TEST_F(EntryTest, ADisplayDeviceThatFailsEndsTheProgramWithAMessage) {
  GameApp::SetDisplayDeviceFactory([](bool) -> DisplayDevice* { return new BrokenDevice; });
  int frames = 0;
  OnLogo([&](uint32_t) { frames++; });
  windows_.Close(100);
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text, plat::ToCp932("画面の初期化に失敗しました"));
  EXPECT_EQ(boxes_.boxes[0].caption, g_app.Caption().Data());
  EXPECT_EQ(frames, 0);  // no screen ever drew on a missing picture
  EXPECT_TRUE(FilesIn(dir_.Path()).empty());
  ExpectEverythingBack();
}

TEST_F(EntryTest, AWindowThatCannotBeMadeEndsQuietly) {
  display_.refuse_window = true;
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(boxes_.boxes.empty());
  EXPECT_TRUE(FilesIn(dir_.Path()).empty());
  EXPECT_EQ(windows_.shutdowns, 0);
}

}  // namespace

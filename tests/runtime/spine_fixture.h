// The fake platform under the runtime's entry point, application object and
// input state: a recorded display, a scripted window system, a fresh program
// folder, and screens made by the test.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_message_box.h"
#include "platform/fake/fake_window.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "program/app_objects.h"
#include "program/entry.h"
#include "runtime/screen.h"
#include "tests/support/scoped_install.h"
#include "tests/support/temp_dir.h"

// A screen whose steps the test writes.
class TestScreen : public Screen {
 public:
  explicit TestScreen(int id) : id(id) {}
  ~TestScreen() override { destroyed++; }
  void Reset() override { resets++; }
  int Update() override {
    updates++;
    log.push_back(id);
    return on_update ? on_update(*this) : 0;
  }
  int GetMode() override { return mode; }

  int id;
  int resets = 0;
  int updates = 0;
  int mode = -1;
  std::function<int(TestScreen&)> on_update;

  static inline std::vector<int> log;  // ids in the order their Update ran
  static inline int destroyed = 0;
};

// The ids that get a screen object (the system's own set by default).
inline std::vector<int> g_screen_ids = {0, 1, 3, 6, 7, 9, 10, 11, 12, 13};

inline std::unique_ptr<Screen> MakeTestScreen(int id) {
  for (int i : g_screen_ids)
    if (i == id) return std::make_unique<TestScreen>(id);
  return nullptr;
}

inline TestScreen* ScreenOf(int id) { return static_cast<TestScreen*>(g_app.GetScreen(id)); }

class SpineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_folder_ = plat::ProgramFolder();
    plat::SetProgramFolder(dir_.Path());
    g_screen_ids = {0, 1, 3, 6, 7, 9, 10, 11, 12, 13};
    TestScreen::log.clear();
    TestScreen::destroyed = 0;
    g_system_data.block.fullScreen = 0;
    g_input.SetCurrent(0);
    g_input.DisableAllHitAreas();
    g_input.SetMaskOn(0);
    RememberDesktopMode();
  }
  void TearDown() override {
    g_input.ReleaseMask();
    g_app.ReleaseResources();
    if (plat::Window* w = plat::LiveWindow()) plat::DestroyMainWindow(w);
    LeaveFullScreen();
    // A test may have installed failing devices.
    GameApp::SetDisplayDeviceFactory(nullptr);
    plat::SetProgramFolder(old_folder_);
  }

  // A window and display device as start-up leaves them, without the loop.
  plat::Window* OpenGameWindow() {
    EXPECT_EQ(g_app.Init(nullptr, nullptr, "", 1), 1);
    plat::RegisterWindowClass(g_app.Caption().Data(), &WindowProc);
    plat::Window* w = plat::CreateMainWindow(g_app.Caption().Data(), g_app.Caption().Data(),
                                             1024, 768);
    EXPECT_NE(w, nullptr);
    EXPECT_EQ(g_app.InitDisplay(w, 1024, 768), 1);
    return w;
  }

  plat::fake::FakeDisplay display_;
  plat::fake::FakeWindowSystem windows_;
  plat::fake::FakeMessageBoxes boxes_;
  ScopedInstall<plat::DisplayBackend*> display_scope_{&plat::SetDisplay, &display_};
  ScopedInstall<plat::WindowBackend*> windows_scope_{&plat::SetWindowBackend, &windows_};
  ScopedInstall<plat::MessageBoxService*> boxes_scope_{&plat::SetMessageBoxes, &boxes_};
  ScopedInstall<ScreenFactory> screens_scope_{&GameApp::SetScreenFactory, &MakeTestScreen};
  TempDir dir_;
  std::string old_folder_;
};

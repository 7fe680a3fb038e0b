// The application object: names, the screen table and its frame update, the
// display device, centring, the script wait and the full-screen switch.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/fatal.h"
#include "tests/runtime/spine_fixture.h"

namespace {

using plat::ToCp932;

// The cut falls just after the last slash or backslash, so the folder keeps its separator and
// folder plus file always gives the whole path back. "/" is all folder with an empty file, and a
// path without a separator is all file with an empty folder.
TEST(ProgramPath, TheFolderEndsAtTheLastSeparator) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  };
  const Case cases[] = {
      {"/opt/game/seirantan", "/opt/game/", "seirantan"},
      // The folder holds the program's own name: the file is still the last part.
      {"/home/seirantan/seirantan", "/home/seirantan/", "seirantan"},
      {"/a/seirantan/bin/seirantan", "/a/seirantan/bin/", "seirantan"},
      {"C:\\game\\game.exe", "C:\\game\\", "game.exe"},
      {"seirantan", "", "seirantan"},
      {"/", "/", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    String folder, file;
    SplitProgramPath(c.path, &folder, &file);
    EXPECT_STREQ(folder.Data(), c.folder) << c.path;
    EXPECT_STREQ(file.Data(), c.file) << c.path;
  }
  // 0x5C as the trail byte of a two-byte character is no separator.
  const std::string so = ToCp932("/d/ソ");  // ソ is 0x83 0x5C
  // The second call below is the one that tells a byte search from a character search. "/d/ソ" ends
  // in the bytes 0x83 0x5C, so a plain search for a backslash would cut behind the last byte and
  // leave an empty file name.
  String folder, file;
  SplitProgramPath((so + "/x").c_str(), &folder, &file);
  EXPECT_EQ(std::string(folder.Data()), so + "/");
  EXPECT_STREQ(file.Data(), "x");
  SplitProgramPath(so.c_str(), &folder, &file);
  EXPECT_STREQ(folder.Data(), "/d/");
  EXPECT_EQ(std::string(file.Data()), ToCp932("ソ"));
}

class GameAppTest : public SpineTest {};

TEST_F(GameAppTest, InitSetsTheNamesAndBuildsTheScreenTable) {
  // Read before Init so that the play time stamp can be compared for equality; this holds only
  // while Init does not move the clock.
  const uint32_t start = plat::TimeMs();
  ASSERT_EQ(g_app.Init(nullptr, nullptr, "3", 1), 1);
  EXPECT_EQ(std::string(g_app.Caption().Data()), ToCp932("青嵐譚～セイランタン"));
  EXPECT_STREQ(plat::AppCaption(), g_app.Caption().Data());
  EXPECT_EQ(std::string(g_app.ProgramFolder().Data()), dir_.Path());
  EXPECT_GT(g_app.ProgramFile().Length(), 0);
  EXPECT_STREQ(g_app.DiscLabel().Data(), "SORVE5");
  EXPECT_STREQ(g_app.DataFileName(0), "nx_wave.pck");
  EXPECT_STREQ(g_app.DataFileName(1), "nx_gra.pck");
  EXPECT_STREQ(g_app.DataFileName(2), "nx_save.sav");
  EXPECT_STREQ(g_app.CommandLine(), "3");
  EXPECT_EQ(g_app.ShowCommand(), 1);
  EXPECT_EQ(g_app.CurrentScreen(), 0);
  EXPECT_EQ(g_app.PlayTimeStamp(), start);  // counts from the start, not from 0
  for (int id = 0; id < kScreenCount; ++id) {
    // Ids 0, 1, 3, 6, 7 and 9 to 13 make ten screens. The destroyed counts further down, 10 and
    // 20, rest on this number.
    const bool has = id == 0 || id == 1 || id == 3 || id == 6 || id == 7 || (id >= 9 && id <= 13);
    ASSERT_EQ(g_app.GetScreen(id) != nullptr, has) << id;
    if (has) {
      EXPECT_EQ(ScreenOf(id)->resets, 1) << id;
    }
  }
  EXPECT_EQ(g_app.GetScreen(-1), nullptr);
  EXPECT_EQ(g_app.GetScreen(15), nullptr);
  // A second Init replaces the screens.
  ASSERT_EQ(g_app.Init(nullptr, nullptr, "", 1), 1);
  // The ten screens of the first Init are gone by now, each deleted once. ReleaseResources then
  // deletes the ten of the second Init, which makes 20.
  EXPECT_EQ(TestScreen::destroyed, 10);
  // The count belongs to the new object, so it is 1 again; 2 would mean that the old screen had
  // been kept and reset.
  EXPECT_EQ(ScreenOf(0)->resets, 1);
  g_app.ReleaseResources();
  EXPECT_EQ(TestScreen::destroyed, 20);
  EXPECT_EQ(g_app.GetScreen(0), nullptr);
  EXPECT_EQ(g_app.CommandLine(), nullptr);
  g_app.ReleaseResources();  // twice is harmless
}

// The check is on the range alone, not on the table: 14 is accepted although Init builds no screen
// for it. A refused number returns 0 and leaves the current screen as it was, here 6.
TEST_F(GameAppTest, SetScreenTakesOnlyZeroToFourteen) {
  ASSERT_EQ(g_app.Init(nullptr, nullptr, "", 1), 1);
  EXPECT_EQ(g_app.SetScreen(6), 1);
  EXPECT_EQ(g_app.CurrentScreen(), 6);
  EXPECT_EQ(g_app.SetScreen(15), 0);
  EXPECT_EQ(g_app.SetScreen(-1), 0);
  EXPECT_EQ(g_app.CurrentScreen(), 6);
  EXPECT_EQ(g_app.SetScreen(14), 1);
  EXPECT_EQ(g_app.SetScreen(0), 1);
}

TEST_F(GameAppTest, FrameUpdateRunsTheCurrentScreenUntilItReturnsZero) {
  ASSERT_EQ(g_app.Init(nullptr, nullptr, "", 1), 1);
  int calls = 0;
  // Calls 1 and 2 return 1 and call 3 returns 0, so the first frame makes three updates. In the
  // second frame the counter is already at 3, the fourth call returns 0 at once, and the total is
  // 4.
  ScreenOf(0)->on_update = [&](TestScreen&) { return ++calls < 3 ? 1 : 0; };
  EXPECT_EQ(g_app.FrameUpdate(), 1);
  EXPECT_EQ(ScreenOf(0)->updates, 3);
  EXPECT_EQ(g_app.FrameUpdate(), 1);
  EXPECT_EQ(ScreenOf(0)->updates, 4);
}

TEST_F(GameAppTest, AScreenThatSwitchesLetsTheNewOneRunInTheSameFrame) {
  ASSERT_EQ(g_app.Init(nullptr, nullptr, "", 1), 1);
  // Returning 0 ends this pass, but the frame goes on because the current number is no longer the
  // 0 that the pass began with.
  ScreenOf(0)->on_update = [](TestScreen&) {
    g_app.SetScreen(1);
    return 0;
  };
  ScreenOf(1)->on_update = [](TestScreen& s) {
    if (s.updates == 1) {
      g_app.SetScreen(6);
      return 1;  // asks for more: the next call goes to screen 6
    }
    return 0;
  };
  EXPECT_EQ(g_app.FrameUpdate(), 1);
  // 0 hands over to 1; 1 switches to 6 and asks for more, so 6 runs at
  // once; 6 differs from the number 1 started with, so 6 has a pass of its
  // own before the frame ends.
  EXPECT_EQ(TestScreen::log, (std::vector<int>{0, 1, 6, 6}));
  EXPECT_EQ(g_app.CurrentScreen(), 6);
}

// A return of 1 asks for another call, but the current number is looked up again first. With no
// object behind it the frame ends with 0, and the number stays where the screen put it.
TEST_F(GameAppTest, FrameUpdateStopsAtANumberWithoutAScreen) {
  ASSERT_EQ(g_app.Init(nullptr, nullptr, "", 1), 1);
  // Screen 0 switches to 4 (no object) and asks to be called again.
  ScreenOf(0)->on_update = [](TestScreen&) {
    g_app.SetScreen(4);
    return 1;
  };
  EXPECT_EQ(g_app.FrameUpdate(), 0);
  EXPECT_EQ(TestScreen::log, (std::vector<int>{0}));
  EXPECT_EQ(g_app.FrameUpdate(), 0);  // every frame does nothing now
  // The mode is also asked for when the table has no object at the current number; the answer is
  // then 0, without a screen being touched.
  EXPECT_EQ(g_app.GetCurrentScreenMode(), 0);
  // And to the quit screen.
  g_app.SetScreen(1);
  ScreenOf(1)->on_update = [](TestScreen&) {
    g_app.SetScreen(kScreenQuit);
    return 1;
  };
  EXPECT_EQ(g_app.FrameUpdate(), 0);
  EXPECT_EQ(g_app.CurrentScreen(), kScreenQuit);
}

TEST_F(GameAppTest, AnEmptyTableMakesEveryFrameDoNothing) {
  // The factory has to be changed before Init, which builds the table. Init still returns 1 with
  // no screen at all, so its result says nothing about the table.
  GameApp::SetScreenFactory(nullptr);
  ASSERT_EQ(g_app.Init(nullptr, nullptr, "", 1), 1);
  EXPECT_EQ(g_app.FrameUpdate(), 0);
  EXPECT_EQ(g_app.GetCurrentScreenMode(), 0);
}

TEST_F(GameAppTest, CurrentScreenModeIsTheScreensMode) {
  ASSERT_EQ(g_app.Init(nullptr, nullptr, "", 1), 1);
  g_app.SetScreen(6);
  ScreenOf(6)->mode = 6;
  EXPECT_EQ(g_app.GetCurrentScreenMode(), 6);
}

TEST_F(GameAppTest, InitDisplayMakesAFullColourDeviceOnADeepDesktop) {
  plat::Window* w = OpenGameWindow();
  EXPECT_EQ(g_app.GetWindow(), w);
  // Full colour is reported as a depth of 24 although the device stores a pixel in 32 bits. Code
  // that works out byte sizes must go by the pixel type, not by this depth.
  EXPECT_EQ(g_app.FullColour(), 1);
  EXPECT_EQ(g_app.ColourDepth(), 24);
  ASSERT_NE(g_app.Device(), nullptr);
  EXPECT_EQ(g_app.Device()->GetPixelType(), kPixel32);
  // The screen surface is the device's own primary surface, the same pointer, so it must not be
  // destroyed apart from the device.
  EXPECT_EQ(g_app.ScreenSurface(), g_app.Device()->GetPrimarySurface());
  ASSERT_NE(g_app.SnapshotSurface(), nullptr);
  EXPECT_EQ(g_app.SnapshotSurface()->Width(), 1024);
  EXPECT_EQ(g_app.SnapshotSurface()->Height(), 768);
  EXPECT_EQ(g_app.ClientWidth(), 1024);
  EXPECT_EQ(g_app.ClientHeight(), 768);
  EXPECT_TRUE(boxes_.boxes.empty());
}

TEST_F(GameAppTest, InitDisplayWarnsAndGoesOnInRgb555OnAShallowDesktop) {
  // Set before the window is opened, because the pixel format is chosen while the display is being
  // set up.
  display_.desktop_bits = 16;
  OpenGameWindow();
  EXPECT_EQ(g_app.FullColour(), 0);
  EXPECT_EQ(g_app.ColourDepth(), 16);
  ASSERT_NE(g_app.Device(), nullptr);
  EXPECT_EQ(g_app.Device()->GetPixelType(), kPixelRgb555);
  // Opening gives exactly one warning, and the device above exists all the same: a shallow desktop
  // is reported but is no failure.
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].text,
            ToCp932("このゲームは、フルカラーでプレイすることを前提としているため、現在の設定で"
                    "は、正しくプレイできない場合がございます。\r\n設定をフルカラーに変更して、"
                    "お楽しみ下さい。"));
  EXPECT_EQ(boxes_.boxes[0].caption, g_app.Caption().Data());
  EXPECT_EQ(boxes_.boxes[0].flags, plat::kMbIconWarning);
}

TEST_F(GameAppTest, InitDisplayRefusesWhatItCannotSetUp) {
  ASSERT_EQ(g_app.Init(nullptr, nullptr, "", 1), 1);
  plat::RegisterWindowClass("c", &WindowProc);
  plat::Window* w = plat::CreateMainWindow("c", "c", 1024, 768);
  ASSERT_NE(w, nullptr);
  // A null window, a zero width and a negative height are each turned down with 0.
  EXPECT_EQ(g_app.InitDisplay(nullptr, 1024, 768), 0);
  EXPECT_EQ(g_app.InitDisplay(w, 0, 768), 0);
  EXPECT_EQ(g_app.InitDisplay(w, 1024, -1), 0);
  // A device whose window picture cannot be made keeps nothing.
  EXPECT_EQ(g_app.InitDisplay(w, 100000, 768), 0);
  EXPECT_EQ(g_app.Device(), nullptr);
  EXPECT_EQ(g_app.ScreenSurface(), nullptr);
  EXPECT_EQ(g_app.SnapshotSurface(), nullptr);
}

TEST_F(GameAppTest, CentreWindowPlacesTheFrameAroundACentredClientArea) {
  struct Case {
    int screen_w, screen_h, frame_x, frame_y, caption;
    int x, y, width, height;
  };
  // For 1920 x 1080 with a frame of 3 and a caption of 19, the width is 1024 + 2 * 3 = 1030 and
  // the height 768 + 2 * 3 + 19 = 793. x is (1920 - 1024) / 2 - 3 = 445 and y is (1080 - 768) / 2
  // - 3 - 19 = 134. At 1023 x 767 both halves are -1 / 2 = 0; rounding down would give -4 and -23.
  const Case cases[] = {
      {1920, 1080, 3, 3, 19, 445, 134, 1030, 793},
      {1280, 1024, 4, 4, 18, 124, 106, 1032, 794},
      // Full screen at 1024 x 768: the client area lands on the screen.
      {1024, 768, 3, 3, 19, -3, -22, 1030, 793},
      // Divisions truncate toward zero.
      {1023, 767, 3, 3, 19, -3, -22, 1030, 793},
      {1024, 768, 0, 0, 0, 0, 0, 1024, 768},
  };
  plat::Window* w = OpenGameWindow();
  ASSERT_NE(w, nullptr);
  for (const Case& c : cases) {
    windows_.metrics[plat::kSmCxScreen] = c.screen_w;
    windows_.metrics[plat::kSmCyScreen] = c.screen_h;
    windows_.metrics[plat::kSmCxDlgFrame] = c.frame_x;
    windows_.metrics[plat::kSmCyDlgFrame] = c.frame_y;
    windows_.metrics[plat::kSmCyCaption] = c.caption;
    // Without this the list would keep the moves of opening the window and of earlier cases, and
    // moves[0] would not belong to this case.
    windows_.moves.clear();
    g_app.CentreWindow();
    ASSERT_EQ(windows_.moves.size(), 1u);
    EXPECT_EQ(windows_.moves[0].x, c.x) << c.screen_w;
    EXPECT_EQ(windows_.moves[0].y, c.y) << c.screen_w;
    EXPECT_EQ(windows_.moves[0].width, c.width);
    EXPECT_EQ(windows_.moves[0].height, c.height);
  }
}

TEST_F(GameAppTest, SetWaitDeadlineTakesSixteenBits) {
  auto* clock = &plat::Clock();
  const uint32_t start = plat::TimeMs();
  g_app.SetWaitDeadline(70000);  // 70000 - 65536 = 4464
  EXPECT_EQ(g_app.WaitDeadline(), start + 4464);
  clock->Sleep(4464);
  EXPECT_EQ(g_app.IsWaitPending(), 1);  // the deadline itself still waits
  clock->Sleep(1);
  EXPECT_EQ(g_app.IsWaitPending(), 0);
  // The query that finds the deadline passed also sets it back to 0, which stands for no wait.
  // That is why the next query answers 0 too.
  EXPECT_EQ(g_app.WaitDeadline(), 0u);
  EXPECT_EQ(g_app.IsWaitPending(), 0);
}

TEST_F(GameAppTest, AWaitAcrossTheClockWrapStillWaits) {
  auto* clock = &plat::Clock();
  // The unsigned difference takes the clock to exactly 0xFFFFFF00, whatever it showed before.
  clock->Sleep(0xFFFFFF00u - plat::TimeMs());  // 256 ms before the wrap
  g_app.SetWaitDeadline(1000);
  // 0xFFFFFF00 + 1000 wraps to 1000 - 256 = 744. A plain comparison of now with the deadline would
  // call this wait over at once, so the code has to go by the difference of the two.
  EXPECT_LT(g_app.WaitDeadline(), 1000u);  // wrapped
  EXPECT_EQ(g_app.IsWaitPending(), 1);
  clock->Sleep(999);
  EXPECT_EQ(g_app.IsWaitPending(), 1);
  // 999 + 2 = 1001 ms after the start is one past the deadline, the first moment at which the wait
  // counts as over.
  clock->Sleep(2);
  EXPECT_EQ(g_app.IsWaitPending(), 0);
}

TEST_F(GameAppTest, FullScreenSwitchesToTheSizeAndKeepsDepthAndRefresh) {
  OpenGameWindow();
  // The desktop has to be in place before RememberDesktopMode, since the depth of 32 and the 75 Hz
  // in the request come from it. Width and height come from the arguments of EnterFullScreen.
  windows_.desktop = plat::DisplayMode{32, 1920, 1200, 75};
  RememberDesktopMode();
  EXPECT_FALSE(IsFullScreenOn());
  EXPECT_EQ(EnterFullScreen(1024, 768), 1);
  EXPECT_TRUE(IsFullScreenOn());
  ASSERT_EQ(windows_.full_screen_requests.size(), 1u);
  const plat::DisplayMode m = windows_.full_screen_requests[0];
  EXPECT_EQ(m.width, 1024);
  EXPECT_EQ(m.height, 768);
  EXPECT_EQ(m.bits_per_pixel, 32);
  EXPECT_EQ(m.refresh_hz, 75);
  LeaveFullScreen();
  EXPECT_FALSE(windows_.full_screen);
  EXPECT_FALSE(IsFullScreenOn());
  const int leaves = windows_.leave_calls;
  LeaveFullScreen();  // only when switched
  EXPECT_EQ(windows_.leave_calls, leaves);
  // When the system refuses, EnterFullScreen returns 0 and the flag stays off, so the program does
  // not believe in a switch that never took place.
  windows_.refuse_full_screen = true;
  EXPECT_EQ(EnterFullScreen(1024, 768), 0);
  EXPECT_FALSE(IsFullScreenOn());
}

TEST(CgCategories, AtMostSixHundredAreCopied) {
  int32_t categories[kCgCategoryCount];
  std::vector<int32_t> source(700);
  for (int i = 0; i < 700; ++i) source[size_t(i)] = i + 1;
  struct Case {
    int count;
    int copied;
  };
  for (const Case c : {Case{0, 0}, Case{-5, 0}, Case{3, 3}, Case{600, 600}, Case{700, 600}}) {
    // The source holds 1 to 700, so -7 cannot come from it, and an entry that still shows -7 was
    // not written. A count of 700 must stop after entry 599, and -5 must copy nothing.
    std::fill(std::begin(categories), std::end(categories), -7);
    CopyCgCategories(categories, source.data(), c.count);
    for (int i = 0; i < kCgCategoryCount; ++i) {
      ASSERT_EQ(categories[i], i < c.copied ? i + 1 : -7) << c.count << " " << i;
    }
  }
  // The last case left 1 in entry 0. A null source with a positive count must return without
  // writing, so the 1 is still there.
  CopyCgCategories(categories, nullptr, 5);  // nothing to copy from
  EXPECT_EQ(categories[0], 1);
}

}  // namespace

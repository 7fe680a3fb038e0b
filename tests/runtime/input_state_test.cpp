// The input state as the window procedure feeds it and the screens poll it:
// input codes, the repeat rule, hit areas and the hit mask.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/graphics/canvas.h"
#include "platform/clock.h"
#include "tests/engine/image/image_fixtures.h"
#include "tests/runtime/spine_fixture.h"

namespace {

// Opens the game window for each test and feeds input in two ways: messages go straight into
// WindowProc, which stores a code in g_input, while the cursor is set in the fake window system,
// where the hit tests read it. Neither needs a message loop.
class InputTest : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    window_ = OpenGameWindow();
  }
  void Send(uint32_t message, uintptr_t wparam, intptr_t lparam = 0) {
    WindowProc(window_, message, wparam, lparam);
  }
  // The cursor at client point (x, y), with the client area away from the
  // desktop's corner.
  void CursorAt(int x, int y) {
    // The fake cursor is in desktop coordinates and the hit tests answer for client ones. Client
    // (30, 20) is stored as (230, 120), so code that forgot to take off the client origin would
    // miss every area.
    windows_.client_origin = plat::Point{200, 100};
    windows_.cursor = plat::Point{200 + x, 100 + y};
  }
  // Makes the mask picture (w x h, green 0) and switches the mask on.
  uint32_t* MakeMask(int w, int h) {
    g_input.CreateMask();
    Canvas* mask = g_input.MaskSurface();
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
    // in a function that returns a pointer.
    EXPECT_NE(mask, nullptr);
    EXPECT_EQ(mask->Create(w, h), kOk);
    auto* px = static_cast<uint32_t*>(mask->GetBits());
    // The pitch counts pixels here, not bytes, and may be larger than w. The loop clears whole
    // rows, padding included, so that a pixel a test does not set has green 0.
    for (int i = 0; i < mask->Pitch() * h; ++i) px[i] = 0;
    g_input.SetMaskOn(1);
    return px;
  }

  plat::Window* window_ = nullptr;
};

// The wheel distance is the signed high word of wparam. -120 becomes 0xFF88 and then 0xFF880000;
// the step through uint16_t keeps the sign from spreading into the bits above.
uintptr_t Wheel(int delta) { return uintptr_t(uint16_t(int16_t(delta))) << 16; }

TEST_F(InputTest, TheWindowProcedureStoresOneCode) {
  struct Case {
    uint32_t message;
    uintptr_t wparam;
    int before;
    int after;
  };
  // There is one slot, so the newest message wins. A wheel message gives 275 for a positive
  // distance, however large, and 276 for the rest, 0 included. A move gives 277 only with the left
  // button held, otherwise 0. Releasing the right button clears the slot even while the left one
  // is still down.
  const Case cases[] = {
      {plat::kWmKeyDown, 'F', 0, 70},
      {plat::kWmKeyDown, plat::kVkEscape, 1, 27},
      {plat::kWmLButtonDown, plat::kMkLButton, 0, 1},
      {plat::kWmRButtonDown, plat::kMkRButton, 0, 2},
      {plat::kWmMButtonDown, plat::kMkMButton, 0, 4},
      {plat::kWmMouseWheel, Wheel(120), 0, 275},
      {plat::kWmMouseWheel, Wheel(360), 0, 275},
      {plat::kWmMouseWheel, Wheel(-120), 0, 276},
      {plat::kWmMouseWheel, Wheel(0), 0, 276},
      {plat::kWmMouseMove, plat::kMkLButton, 0, 277},
      {plat::kWmMouseMove, plat::kMkLButton | plat::kMkShift, 13, 277},
      {plat::kWmMouseMove, 0, 13, 0},  // a plain move clears
      {plat::kWmMouseMove, plat::kMkRButton, 2, 0},
      {plat::kWmKeyUp, 'A', 65, 0},
      {plat::kWmLButtonUp, 0, 1, 0},
      {plat::kWmRButtonUp, plat::kMkLButton, 2, 0},
      {plat::kWmMButtonUp, 0, 4, 0},
      // Left alone.
      {plat::kWmSysKeyDown, plat::kVkMenu, 65, 65},
      {plat::kWmTimer, 0, 65, 65},
      {plat::kMmMciNotify, 0, 65, 65},
      {plat::kWmApp + 1, 0, 65, 65},
      {plat::kWmActivate, 1, 65, 65},
  };
  for (const Case& c : cases) {
    // The slot is filled first, so that a message that clears it (13 to 0) can be told from one
    // that leaves it alone (65 stays 65).
    g_input.SetCurrent(c.before);
    Send(c.message, c.wparam);
    EXPECT_EQ(g_input.Current(), c.after) << std::hex << c.message << " " << c.wparam;
  }
}

TEST_F(InputTest, PaintPresentsTheInvalidRectangle) {
  // Drops what was presented while the window was opened; the one entry counted below then comes
  // from the paint message.
  display_.presents.clear();
  plat::InvalidateWindow(window_);
  Send(plat::kWmPaint, 0);
  ASSERT_EQ(display_.presents.size(), 1u);
  EXPECT_EQ(display_.presents[0].right, 1024);
  EXPECT_EQ(display_.presents[0].bottom, 768);
  plat::Message m;
  EXPECT_FALSE(plat::PeekMessage(&m));  // validated
}

TEST_F(InputTest, DestroyingTheWindowSelectsTheQuitScreenAndRestoresTheDisplay) {
  ASSERT_EQ(EnterFullScreen(1024, 768), 1);
  EXPECT_TRUE(windows_.full_screen);
  // No message is sent by hand here: destroying the window reaches WindowProc, which selects the
  // quit screen and gives the desktop mode back. Both the system's state and the program's own
  // flag are checked, as they could drift apart.
  plat::DestroyMainWindow(window_);
  EXPECT_EQ(g_app.CurrentScreen(), kScreenQuit);
  EXPECT_FALSE(windows_.full_screen);
  EXPECT_FALSE(IsFullScreenOn());
}

// A key held down: the window system repeats it every 10 ms and the screen
// polls after each.
std::vector<uint32_t> HeldKeyReads(InputTest* t, plat::Window* w, int vk) {
  std::vector<uint32_t> reads;
  const uint32_t start = plat::TimeMs();
  for (int step = 0; step <= 100; ++step) {
    // Bit 30 of lparam says that the key was already down, so the first message is a fresh press
    // and the following 100 are repeats.
    WindowProc(w, plat::kWmKeyDown, uintptr_t(vk), step ? 1 << 30 : 0);
    g_input.Poll();
    // The time is taken before the sleep, so the reads fall on multiples of 10 from 0 to 1000.
    if (g_input.GetKey() == vk) reads.push_back(plat::TimeMs() - start);
    plat::SleepMs(10);
  }
  return reads;
}

TEST_F(InputTest, AHeldKeyReadsAtOnceThenAfter400ThenEvery150) {
  EXPECT_EQ(HeldKeyReads(this, window_, 'A'),
            (std::vector<uint32_t>{0, 400, 550, 700, 850, 1000}));
  // The last read was at 1000 and the next one would be due at 1150. The release drops that
  // timing, so the press that follows is read without a wait.
  Send(plat::kWmKeyUp, 'A');
  EXPECT_FALSE(g_input.Repeat().Running());  // the release ends its timing
  Send(plat::kWmKeyDown, 'A');
  g_input.Poll();
  EXPECT_EQ(g_input.GetKey(), 'A');  // the next press reads at once
}

TEST_F(InputTest, CtrlReadsAsHeldOnEveryPoll) {
  // The loop polls at 0, 10, up to 1000, which is 101 times, and every poll reads the key: Ctrl is
  // left out of the repeat rule.
  EXPECT_EQ(HeldKeyReads(this, window_, plat::kVkControl).size(), 101u);
}

// Two left clicks gap_ms apart, polled every 10 ms; clear: ClearKey after
// each read. How many were read.
int ClicksRead(InputTest* t, plat::Window* w, uint32_t gap_ms, bool clear) {
  int read = 0;
  const uint32_t start = plat::TimeMs();
  // The loop runs 100 ms beyond the second click so that its release, 50 ms after the press, is
  // handled as well.
  for (uint32_t at = 0; at <= gap_ms + 100; at += 10) {
    const uint32_t now = plat::TimeMs() - start;
    // The times are compared for equality and the clock moves in steps of 10, so gap_ms must be a
    // multiple of 10 or the second click is never sent.
    if (now == 0 || now == gap_ms) WindowProc(w, plat::kWmLButtonDown, plat::kMkLButton, 0);
    if (now == 50 || now == gap_ms + 50) WindowProc(w, plat::kWmLButtonUp, 0, 0);
    g_input.Poll();
    if (g_input.GetKey() == kInputLeftButton) {
      read++;
      // The button is down for 50 ms and seen by several polls. Clearing the code keeps the later
      // ones from reading the same click again, and it ends the repeat timing, so a second click
      // 200 ms later counts.
      if (clear) g_input.ClearKey();
    }
    plat::SleepMs(10);
  }
  return read;
}

TEST_F(InputTest, ASecondClickWithinTheDelayIsSwallowedUnlessTheFirstWasCleared) {
  EXPECT_EQ(ClicksRead(this, window_, 200, false), 1);
  // Clears the code and lets the delays run out, so that no timing from one run reaches into the
  // next.
  g_input.ClearKey();
  plat::SleepMs(1000);
  EXPECT_EQ(ClicksRead(this, window_, 500, false), 2);
  g_input.ClearKey();
  plat::SleepMs(1000);
  EXPECT_EQ(ClicksRead(this, window_, 200, true), 2);
}

TEST_F(InputTest, AnInactiveWindowReadsNoInputButStillCompares) {
  g_input.SetCurrent('A');
  EXPECT_EQ(g_input.GetKey(), 'A');
  EXPECT_TRUE(g_input.IsAnyKey());
  // The code stays stored while the window is inactive. GetKey and IsAnyKey hide it, whereas IsKey
  // goes on comparing with it.
  windows_.active = false;
  EXPECT_EQ(g_input.GetKey(), 0);
  EXPECT_FALSE(g_input.IsAnyKey());
  EXPECT_TRUE(g_input.IsKey('A'));
  g_input.SetCurrent(0);
  windows_.active = true;
  EXPECT_FALSE(g_input.IsAnyKey());
}

// Check answers 0 when its code is not being timed, 1 while the delay runs and 2 once it has
// passed. Asking for another code ends the timing, but Stop with another code does not.
TEST_F(InputTest, KeyRepeatChecksOnlyItsOwnCode) {
  KeyRepeat r;
  EXPECT_EQ(r.Check(5), 0);
  r.Start(5, 400);
  plat::SleepMs(399);
  r.Update();
  EXPECT_EQ(r.Check(6), 0);  // another code stops it
  EXPECT_FALSE(r.Running());
  r.Start(5, 400);
  plat::SleepMs(100);
  r.Update();
  EXPECT_EQ(r.Check(5), 1);
  r.Stop(6);
  EXPECT_TRUE(r.Running());
  plat::SleepMs(300);
  r.Update();
  // 100 + 300 = 400 ms is exactly the delay and already counts as passed. The check that answers 2
  // also ends the timing, so a new Start is needed for the next delay.
  EXPECT_EQ(r.Check(5), 2);
  EXPECT_FALSE(r.Running());
}

TEST_F(InputTest, TheRepeatTimelineHoldsAcrossTheClockWrap) {
  // The read at 400 ms falls after the wrap, with the clock at 400 - 256 = 144, so the elapsed
  // time has to be an unsigned difference.
  plat::SleepMs(0xFFFFFF00u - plat::TimeMs());  // 256 ms before the wrap
  EXPECT_EQ(HeldKeyReads(this, window_, 'B'),
            (std::vector<uint32_t>{0, 400, 550, 700, 850, 1000}));
}

TEST_F(InputTest, HitTestTakesTheFirstEnabledAreaThenTheMask) {
  // Right and bottom edges are left out: this area holds x 100 to 149 and y 100 to 119. So (149,
  // 119) gives 3, while (150, 110) falls through to area 7.
  g_input.SetHitArea(3, 100, 100, 50, 20);
  g_input.SetHitArea(7, 90, 90, 100, 100);
  g_input.SetHitArea(8, 10, 10, 5, 5);
  struct Case {
    int x, y, id;
  };
  const Case cases[] = {
      {120, 110, 3},  // both hold it: the first wins
      {95, 95, 7},   {149, 119, 3}, {150, 110, 7}, {10, 10, 8}, {14, 14, 8},
      {15, 10, -1},  {10, 15, -1},  {9, 10, -1},   {500, 500, -1},
  };
  for (const Case& c : cases) {
    CursorAt(c.x, c.y);
    EXPECT_EQ(g_input.HitTest(window_), c.id) << c.x << "," << c.y;
    // The point is stored in client coordinates on a miss as well, as the rows with -1 show.
    EXPECT_EQ(g_input.LastCursorX(), c.x);
    EXPECT_EQ(g_input.LastCursorY(), c.y);
  }
  // Only enabled = 1 counts.
  g_input.MutableArea(3)->enabled = 2;
  CursorAt(120, 110);
  EXPECT_EQ(g_input.HitTest(window_), 7);
  g_input.DisableAllHitAreas();
  EXPECT_EQ(g_input.HitTest(window_), -1);
  EXPECT_EQ(g_input.Area(3)->enabled, 0);
}

TEST_F(InputTest, SetHitAreaIgnoresIndicesOutsideTheTable) {
  g_input.SetHitArea(0, 1, 2, 3, 4);
  g_input.SetHitArea(999, 5, 6, 7, 8);
  g_input.SetHitArea(-1, 0, 0, 1024, 768);
  g_input.SetHitArea(1000, 0, 0, 1024, 768);
  // Multiplied by an entry size that is a multiple of four, 1 << 30 wraps to 0 in 32 bits and
  // would land on entry 0. The index must be checked before it is used.
  g_input.SetHitArea(1 << 30, 0, 0, 1024, 768);
  EXPECT_EQ(g_input.Area(0)->x, 1);
  EXPECT_EQ(g_input.Area(0)->enabled, 1);
  EXPECT_EQ(g_input.Area(0)->reserved, 0);
  EXPECT_EQ(g_input.Area(999)->height, 8);
  EXPECT_EQ(g_input.Area(1000), nullptr);
  EXPECT_EQ(g_input.FindNthEnabledArea(0), 0);
  EXPECT_EQ(g_input.FindNthEnabledArea(1), 999);
  EXPECT_EQ(g_input.FindNthEnabledArea(2), -1);
}

TEST_F(InputTest, FindNthEnabledAreaCountsInIndexOrder) {
  // Set in the order 9, 5 but found in the order 5, 9: the search walks the table by index. A
  // negative n finds nothing.
  g_input.SetHitArea(9, 0, 0, 1, 1);
  g_input.SetHitArea(5, 0, 0, 1, 1);
  EXPECT_EQ(g_input.FindNthEnabledArea(0), 5);
  EXPECT_EQ(g_input.FindNthEnabledArea(1), 9);
  EXPECT_EQ(g_input.FindNthEnabledArea(2), -1);
  EXPECT_EQ(g_input.FindNthEnabledArea(-1), -1);
}

TEST_F(InputTest, TheMaskAnswersWithItsGreenIdWhereNoAreaDoes) {
  // Larger than the 1024 x 768 client area on purpose, so that a marked pixel can lie inside the
  // picture and still be out of reach.
  uint32_t* px = MakeMask(1100, 800);
  const int pitch = g_input.MaskSurface()->Pitch();
  // The id is the middle byte of 0x00RRGGBB: 0x00000C00 gives 0x0C = 12 and 0x0012FF34 gives 255.
  // Green 0 means no id and is answered with -1.
  px[20 * pitch + 30] = 0x00000C00;   // green 12
  px[21 * pitch + 30] = 0x00FF00FF;   // green 0 under red and blue
  px[22 * pitch + 30] = 0x0012FF34;   // green 255
  px[10 * pitch + 1024] = 0x00000C00; // beyond the client area
  struct Case {
    int x, y, id;
  };
  const Case cases[] = {{30, 20, 12}, {30, 21, -1}, {30, 22, 255}, {31, 20, -1},
                        {1024, 10, -1}, {-1, 20, -1}, {30, 768, -1}};
  for (const Case& c : cases) {
    CursorAt(c.x, c.y);
    EXPECT_EQ(g_input.HitTest(window_), c.id) << c.x << "," << c.y;
  }
  // An area wins over the mask.
  g_input.SetHitArea(40, 0, 0, 100, 100);
  CursorAt(30, 20);
  EXPECT_EQ(g_input.HitTest(window_), 40);
  EXPECT_EQ(g_input.HitTestMask(window_), 12);
  g_input.SetMaskOn(0);
  EXPECT_EQ(g_input.HitTestMask(window_), -1);
}

TEST_F(InputTest, APointOutsideASmallMaskPictureIsNothing) {
  uint32_t* px = MakeMask(40, 30);
  const int pitch = g_input.MaskSurface()->Pitch();
  // Marks the last pixel of a 40 x 30 picture. One step right or down is still inside the client
  // area, so the picture's own size has to be checked before a pixel is read.
  px[29 * pitch + 39] = 0x00000500;
  CursorAt(39, 29);
  EXPECT_EQ(g_input.HitTest(window_), 5);
  CursorAt(40, 29);
  EXPECT_EQ(g_input.HitTest(window_), -1);
  CursorAt(39, 30);
  EXPECT_EQ(g_input.HitTest(window_), -1);
}

TEST_F(InputTest, AMaskThatWasNeverLoadedIsNothing) {
  // The mask surface exists but has no picture, since neither Create nor LoadMask has run. The hit
  // test has to notice that before it reads pixels.
  g_input.CreateMask();
  g_input.SetMaskOn(1);
  CursorAt(10, 10);
  EXPECT_EQ(g_input.HitTest(window_), -1);
}

TEST_F(InputTest, HasMouseMovedComparesWithTheLastHitTest) {
  CursorAt(10, 10);
  g_input.HitTest(window_);
  EXPECT_FALSE(g_input.HasMouseMoved(window_));
  CursorAt(11, 10);
  EXPECT_TRUE(g_input.HasMouseMoved(window_));
  EXPECT_TRUE(g_input.HasMouseMoved(window_));  // it stores nothing
  // Only a hit test moves the reference point, here from (10, 10) to (11, 10).
  g_input.HitTest(window_);
  EXPECT_FALSE(g_input.HasMouseMoved(window_));
}

class ShallowDesktopInputTest : public InputTest {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, which opens the window and with it settles the pixel
    // format.
    display_.desktop_bits = 16;
    InputTest::SetUp();
  }
};

TEST_F(ShallowDesktopInputTest, TheMaskKeepsFourBytePixelsOnTheRgb555Device) {
  ASSERT_EQ(g_app.FullColour(), 0);
  uint32_t* px = MakeMask(1024, 768);
  EXPECT_EQ(g_input.MaskSurface()->GetPixelType(), kPixel32);
  const int pitch = g_input.MaskSurface()->Pitch();
  // In five-bit green 12 would come back as 8 and 7 as 0, so these two ids survive only if the
  // mask ignores the device's format.
  px[100 * pitch + 200] = 0x00000C00;
  px[100 * pitch + 201] = 0x00000700;
  CursorAt(200, 100);
  EXPECT_EQ(g_input.HitTest(window_), 12);
  CursorAt(201, 100);
  EXPECT_EQ(g_input.HitTest(window_), 7);
  g_input.ReleaseMask();
  EXPECT_EQ(g_input.MaskSurface(), nullptr);
}

TEST_F(ShallowDesktopInputTest, ALoadedMaskPictureGivesBackItsGreenIdsUnchanged) {
  // Green values between the steps of five-bit green, which a conversion to
  // RGB555 or a dither would move.
  const fixtures::Bytes bmp = fixtures::MakeBmp(64, 48, 24, [](int x, int y) -> uint32_t {
    if (y != 20) return 0;
    switch (x) {
      case 10: return 0x000C00;  // green 12
      case 11: return 0xFF0D01;  // green 13 under red and blue
      case 12: return 0x00FF00;  // green 255
      case 13: return 0x000100;  // green 1
      default: return 0x7F007F;  // green 0
    }
  });
  // LoadMask is given the bare name and finds the picture in the cg folder with its extension
  // added.
  std::filesystem::create_directory(dir_.File("cg"));
  dir_.Write("cg/p_mask.bmp", std::string(bmp.begin(), bmp.end()));
  g_input.CreateMask();
  ASSERT_EQ(g_input.LoadMask("p_mask"), 1);
  g_input.SetMaskOn(1);
  struct Case {
    int x, y, id;
  };
  const Case cases[] = {{10, 20, 12}, {11, 20, 13}, {12, 20, 255}, {13, 20, 1},
                        {14, 20, -1}, {10, 21, -1}, {64, 20, -1}, {10, 48, -1}};
  for (const Case& c : cases) {
    CursorAt(c.x, c.y);
    EXPECT_EQ(g_input.HitTest(window_), c.id) << c.x << "," << c.y;
  }
  // A missing picture leaves an empty mask, which answers nothing.
  EXPECT_EQ(g_input.LoadMask("p_none"), 0);
  CursorAt(10, 20);
  EXPECT_EQ(g_input.HitTest(window_), -1);
}

}  // namespace

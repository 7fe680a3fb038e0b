// Window service on the fake window system: queue, procedure binding,
// close and destroy, paint state, timers on the virtual clock, close
// signals, the post hook and the one-instance lock.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_window.h"
#include "platform/mmtimer.h"
#include "platform/window.h"
#include "tests/support/scoped_install.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace plat;

// Checks the window service through its public calls while fake display and window backends stand
// in for the real system. The fixture installs both fakes, registers the class "game" and destroys
// a window left open. Tests script input on the fake or post messages, pull them with GetMessage
// or PeekMessage, and hand them to DispatchMessage, which calls RecordingProc. That procedure is a
// plain function pointer, so it reports through this global list. The last tests cover the
// instance lock and need no window.
std::vector<Message> g_seen;

intptr_t RecordingProc(Window* w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  g_seen.push_back(Message{w, msg, wp, lp});
  // BeginPaint and EndPaint make the window valid again; without them the paint would stay due.
  // The other messages go on to DefWindowProc, which turns a close into the window's destruction.
  if (msg == kWmPaint) {
    PaintRect r;
    BeginPaint(w, &r);
    EndPaint(w);
    return 0;
  }
  return DefWindowProc(w, msg, wp, lp);
}

class WindowServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is global and outlives each fixture, so messages of an earlier test would otherwise
    // be counted here.
    g_seen.clear();
    ASSERT_TRUE(RegisterWindowClass("game", &RecordingProc));
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the window goes while both fakes are still
    // installed.
    if (Window* w = LiveWindow()) DestroyMainWindow(w);
  }
  Window* Open() {
    Window* w = CreateMainWindow("game", "caption", 1024, 768);
    EXPECT_NE(w, nullptr);
    return w;
  }
  // Messages dispatched so far, without paints.
  std::vector<uint32_t> SeenIds() const {
    std::vector<uint32_t> ids;
    for (const Message& m : g_seen)
      if (m.message != kWmPaint) ids.push_back(m.message);
    return ids;
  }

  fake::FakeDisplay display_;
  fake::FakeWindowSystem fake_;
  // Members are destroyed in reverse order, so both scopes, declared after the fakes, end while
  // the fakes they point to are still alive.
  ScopedInstall<DisplayBackend*> display_scope_{&SetDisplay, &display_};
  ScopedInstall<WindowBackend*> windows_scope_{&SetWindowBackend, &fake_};
};

TEST_F(WindowServiceTest, ClassesAreRegisteredOnceAndNeededForAWindow) {
  // SetUp already registered "game", so this is a duplicate. The next call uses a free name and is
  // refused for its null procedure alone.
  EXPECT_FALSE(RegisterWindowClass("game", &RecordingProc));
  EXPECT_FALSE(RegisterWindowClass("other", nullptr));
  EXPECT_EQ(CreateMainWindow("unknown", "caption", 1024, 768), nullptr);
  // A refused creation must not leave the display open.
  EXPECT_FALSE(display_.open);
  Window* w = Open();
  EXPECT_TRUE(display_.open);
  EXPECT_EQ(display_.width, 1024);
  EXPECT_EQ(display_.height, 768);
  EXPECT_EQ(LiveWindow(), w);
  EXPECT_EQ(CreateMainWindow("game", "caption", 1024, 768), nullptr);  // one game window
  EXPECT_TRUE(UnregisterWindowClass("game"));
  EXPECT_FALSE(UnregisterWindowClass("game"));
}

TEST_F(WindowServiceTest, PostedMessagesArriveInOrderAndQuitReadsAsZero) {
  Window* w = Open();
  UpdateWindow(w);  // takes the first paint out of the way
  ASSERT_TRUE(PostMessage(w, kWmApp + 1, 7, 9));
  // Quit keeps its place in the queue: it comes after the first post and before the second, rather
  // than waiting until the queue is empty.
  PostQuitMessage(3);
  ASSERT_TRUE(PostMessage(w, kWmTimer + 0, 0, 0));
  Message m;
  ASSERT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.window, w);
  EXPECT_EQ(m.message, kWmApp + 1);
  EXPECT_EQ(m.wparam, 7u);
  EXPECT_EQ(m.lparam, 9);
  DispatchMessage(m);
  // Zero is what ends a message loop, yet the message is still filled in, with the exit code in
  // wparam.
  ASSERT_EQ(GetMessage(&m), 0);
  EXPECT_EQ(m.message, kWmQuit);
  EXPECT_EQ(m.window, nullptr);
  EXPECT_EQ(m.wparam, 3u);
  EXPECT_EQ(DispatchMessage(m), 0);  // to no window: nobody sees it
  ASSERT_TRUE(PeekMessage(&m));
  EXPECT_EQ(m.message, kWmTimer);
  EXPECT_FALSE(PeekMessage(&m));
  // The timer message was pulled but not dispatched, and quit has no window, so the procedure saw
  // only the first post.
  EXPECT_EQ(SeenIds(), (std::vector<uint32_t>{kWmApp + 1}));
  EXPECT_EQ(GetMessage(nullptr), -1);
}

TEST_F(WindowServiceTest, ClosingDestroysTheWindowAndDropsItsMessages) {
  Window* w = Open();
  fake_.Close();
  fake_.KeyDown('A');
  Message m;
  ASSERT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.message, kWmClose);
  // Posted while the window still lives, so it is in the queue when the dispatch below destroys
  // the window, and must vanish with it.
  PostMessage(w, kWmApp + 1, 0, 0);
  DispatchMessage(m);  // the default closes: WM_DESTROY reaches the procedure
  EXPECT_EQ(SeenIds(), (std::vector<uint32_t>{kWmClose, kWmDestroy}));
  EXPECT_EQ(LiveWindow(), nullptr);
  EXPECT_FALSE(display_.open);
  // From here on w is a stale pointer, and posting, arming a timer and destroying must each refuse
  // it.
  EXPECT_FALSE(PostMessage(w, kWmApp + 1, 0, 0));
  EXPECT_FALSE(SetTimer(w, 0, 10));
  // The key that came with the close went with the window; nothing can
  // come any more.
  EXPECT_EQ(GetMessage(&m), -1);
  EXPECT_FALSE(PeekMessage(&m));
  EXPECT_FALSE(DestroyMainWindow(w));
}

TEST_F(WindowServiceTest, AnExhaustedScriptClosesTheWindowOnTheNextWait) {
  Open();
  Message m;
  // A new window still owes a paint, so the close need not be the first message. The limit of five
  // ends the test if no close comes, and the LiveWindow check stops before GetMessage would return
  // -1.
  for (int i = 0; i < 5 && LiveWindow(); ++i) {
    ASSERT_EQ(GetMessage(&m), 1);
    DispatchMessage(m);
  }
  EXPECT_TRUE(fake_.auto_closed);
  EXPECT_EQ(LiveWindow(), nullptr);
}

TEST_F(WindowServiceTest, PaintComesOnceForAnInvalidWindow) {
  Window* w = Open();
  UpdateWindow(w);
  // UpdateWindow calls the procedure directly; no message was pulled to get this paint.
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].message, kWmPaint);
  UpdateWindow(w);  // valid now: nothing
  EXPECT_EQ(g_seen.size(), 1u);
  Message m;
  EXPECT_FALSE(PeekMessage(&m));
  fake_.Expose();
  ASSERT_TRUE(PeekMessage(&m));
  EXPECT_EQ(m.message, kWmPaint);
  PaintRect r;
  // The pulled paint is not dispatched, so the test validates the window itself in place of
  // RecordingProc.
  ASSERT_TRUE(BeginPaint(w, &r));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 1024);
  EXPECT_EQ(r.bottom, 768);
  EndPaint(w);
  EXPECT_FALSE(PeekMessage(&m));
  // Painting a valid window still succeeds but yields an empty rectangle.
  ASSERT_TRUE(BeginPaint(w, &r));
  EXPECT_EQ(r.right, 0);  // nothing invalid
}

TEST_F(WindowServiceTest, TimersTickPeriodicallyAndReArmingReplaces) {
  Window* w = Open();
  UpdateWindow(w);
  // With nothing scripted, the next wait would otherwise close the window instead of moving the
  // clock on to the timer.
  fake_.close_when_done = false;
  const uint32_t start = TimeMs();
  ASSERT_TRUE(SetTimer(w, 0, 10));
  Message m;
  std::vector<uint32_t> ticks;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(GetMessage(&m), 1);
    EXPECT_EQ(m.message, kWmTimer);
    EXPECT_EQ(m.wparam, 0u);
    ticks.push_back(TimeMs() - start);
  }
  EXPECT_EQ(ticks, (std::vector<uint32_t>{10, 20, 30}));
  ASSERT_TRUE(SetTimer(w, 0, 25));  // replaces, from now
  ASSERT_TRUE(SetTimer(w, 5, 40));
  ticks.clear();
  std::vector<uintptr_t> ids;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(GetMessage(&m), 1);
    ids.push_back(m.wparam);
    ticks.push_back(TimeMs() - start);
  }
  // Both timers are armed at 30. Timer 0 is due at 30 + 25 = 55, then 80 and 105; timer 5 at 30 +
  // 40 = 70, then 110. A surviving 10 ms timer would have shown up at 40.
  EXPECT_EQ(ticks, (std::vector<uint32_t>{55, 70, 80, 105}));
  EXPECT_EQ(ids, (std::vector<uintptr_t>{0, 5, 0, 0}));
  EXPECT_TRUE(KillTimer(w, 0));
  EXPECT_FALSE(KillTimer(w, 0));
  ASSERT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.wparam, 5u);
  EXPECT_EQ(TimeMs() - start, 110u);
  EXPECT_TRUE(KillTimer(w, 5));
}

TEST_F(WindowServiceTest, TimersSurviveTheClockWrapping) {
  Window* w = Open();
  UpdateWindow(w);
  fake_.close_when_done = false;
  // Put the virtual clock 15 ms before it wraps.
  const uint32_t before = TimeMs();
  SleepMs(0xFFFFFFF1u - before);
  ASSERT_TRUE(SetTimer(w, 1, 30));
  Message m;
  ASSERT_EQ(GetMessage(&m), 1);
  EXPECT_EQ(m.message, kWmTimer);
  // The sum wraps to 15, so the due time is numerically below the time of arming. Comparing the
  // two directly would make the timer fire at once.
  EXPECT_EQ(TimeMs(), 0xFFFFFFF1u + 30u);
}

TEST_F(WindowServiceTest, ScriptedInputWaitsItsTurnOnTheVirtualClock) {
  Window* w = Open();
  UpdateWindow(w);
  fake_.KeyDown('A', 100);
  ASSERT_TRUE(SetTimer(w, 0, 30));
  const uint32_t start = TimeMs();
  Message m;
  std::vector<uint32_t> ids;
  while (ids.size() < 4) {
    ASSERT_EQ(GetMessage(&m), 1);
    ids.push_back(m.message);
  }
  // The timer is due at 30, 60 and 90, and the key at 100 comes before the tick at 120. Waiting
  // for the key must not hold the ticks back.
  EXPECT_EQ(ids, (std::vector<uint32_t>{kWmTimer, kWmTimer, kWmTimer, kWmKeyDown}));
  EXPECT_EQ(TimeMs() - start, 100u);
}

TEST_F(WindowServiceTest, CloseSignalsCloseTheWindowLikeItsButton) {
  for (int sig : {SIGTERM, SIGINT}) {
    g_seen.clear();
    struct sigaction before {};
    // Read before Open, because the window's own handler is in place while it lives.
    sigaction(sig, nullptr, &before);
    Window* w = Open();
    UpdateWindow(w);
    std::raise(sig);
    Message m;
    ASSERT_EQ(GetMessage(&m), 1);
    EXPECT_EQ(m.message, kWmClose);
    DispatchMessage(m);
    EXPECT_EQ(SeenIds(), (std::vector<uint32_t>{kWmClose, kWmDestroy}));
    EXPECT_EQ(LiveWindow(), nullptr);
    // The handler goes with the window.
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, before.sa_handler);
  }
}

TEST_F(WindowServiceTest, TheMultimediaTimerPostsThroughTheWindowService) {
  Window* w = Open();
  UpdateWindow(w);
  const int wakes = fake_.wakes;
  // Posts from a second thread, as a timer callback may. The wake count must rise, or a main
  // thread already waiting would not notice the message.
  std::thread poster([w] { EXPECT_TRUE(PostWindowMessage(w, kWmApp + 1, 0, 0)); });
  poster.join();
  EXPECT_GT(fake_.wakes, wakes);
  Message m;
  ASSERT_TRUE(PeekMessage(&m));
  EXPECT_EQ(m.message, 0x8001u);
  EXPECT_EQ(m.window, w);
  EXPECT_FALSE(PostWindowMessage(&fake_, kWmApp + 1, 0, 0));  // not our window
}

TEST_F(WindowServiceTest, ScriptedMouseCarriesButtonsHeldAndMovesTheCursor) {
  Window* w = Open();
  UpdateWindow(w);
  fake_.client_origin = Point{100, 50};
  fake_.ButtonDown(1, 10, 20);
  fake_.ButtonDown(2, 11, 21);
  fake_.MouseMove(30, 40);
  fake_.ButtonUp(1, 30, 40);
  fake_.ButtonUp(2, 30, 40);
  fake_.Wheel(-120);
  struct Want {
    uint32_t message;
    uintptr_t wparam;
  };
  // The button bits give the state after the event: a press includes its own button, a release
  // leaves it out. The wheel step is a signed 16-bit value in the high word: -120 is 0xFF88,
  // giving 0xFF880000.
  const Want want[] = {{kWmLButtonDown, kMkLButton},
                       {kWmRButtonDown, kMkLButton | kMkRButton},
                       {kWmMouseMove, kMkLButton | kMkRButton},
                       {kWmLButtonUp, kMkRButton},
                       {kWmRButtonUp, 0},
                       {kWmMouseWheel, uintptr_t(uint16_t(-120)) << 16}};
  for (const Want& x : want) {
    Message m;
    ASSERT_TRUE(PeekMessage(&m));
    EXPECT_EQ(m.message, x.message);
    EXPECT_EQ(m.wparam, x.wparam) << m.message;
  }
  Point p;
  ASSERT_TRUE(GetCursorPos(&p));
  // The last pointer position (30, 40) plus the client origin (100, 50) gives (130, 90) on the
  // screen; ScreenToClient takes the origin off again.
  EXPECT_EQ(p.x, 130);
  EXPECT_EQ(p.y, 90);
  ASSERT_TRUE(ScreenToClient(w, &p));
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 40);
}

TEST_F(WindowServiceTest, CallsOnTheWindowSystemAreRecorded) {
  Window* w = Open();
  ShowWindow(w, 1);
  SetFocus(w);
  DisableInputMethod(w);
  EXPECT_EQ(fake_.shows, (std::vector<bool>{true}));
  EXPECT_EQ(fake_.focus_calls, 1);
  EXPECT_EQ(fake_.text_input_off, 1);
  EXPECT_EQ(GetActiveWindow(), w);
  // The window still lives, but it is not reported as active while the window system says
  // otherwise.
  fake_.active = false;
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetSystemMetrics(kSmCxScreen), 1920);
  EXPECT_EQ(GetSystemMetrics(kSmCyCaption), 19);
  EXPECT_EQ(GetSystemMetrics(99), 0);
  EXPECT_TRUE(SetWindowPos(w, 1, 2, 3, 4));
  ASSERT_EQ(fake_.moves.size(), 1u);
  EXPECT_EQ(fake_.moves[0].height, 4);
  EXPECT_TRUE(ChangeToFullScreen(DisplayMode{32, 1024, 768, 60}));
  EXPECT_TRUE(fake_.full_screen);
  RestoreDisplayMode();
  EXPECT_FALSE(fake_.full_screen);
  fake_.refuse_full_screen = true;
  EXPECT_FALSE(ChangeToFullScreen(DisplayMode{32, 1024, 768, 60}));
  EXPECT_FALSE(fake_.full_screen);
  DestroyMainWindow(w);
  EXPECT_FALSE(ChangeToFullScreen(DisplayMode{32, 1024, 768, 60}));  // no window
  // The desktop mode comes from the display backend, so it can be read with no window open.
  display_.desktop_bits = 16;
  EXPECT_EQ(GetDesktopMode().bits_per_pixel, 16);
  EXPECT_EQ(GetDesktopMode().width, 1920);
}

TEST(InstanceLock, OneHolderPerCaption) {
  TempDir dir;
  const std::string path = dir.File("game.lock");
  InstanceLock first;
  ASSERT_TRUE(first.Claim(path));
  EXPECT_TRUE(first.Held());
  InstanceLock second;
  // Both locks live in one process, so the refusal cannot rest on locks owned by the process, such
  // as fcntl record locks, which would let the second claim through.
  EXPECT_FALSE(second.Claim(path));
  EXPECT_FALSE(second.Held());
  InstanceLock other;
  EXPECT_TRUE(other.Claim(dir.File("other.lock")));
  first.Release();
  EXPECT_TRUE(second.Claim(path));
  // A lock that cannot be made proves nothing.
  InstanceLock nowhere;
  // Claim answers whether the program may start, Held whether the lock is really owned. A missing
  // folder gives true and false, so a lock failure does not keep the game from running.
  EXPECT_TRUE(nowhere.Claim(dir.File("missing/folder.lock")));
  EXPECT_FALSE(nowhere.Held());
}

TEST(InstanceLock, LivesInTheRuntimeFolderElseInTmpPerUser) {
  TempDir dir;
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied because setenv may invalidate the pointer getenv returned. If the variable was not set,
  // the unsetenv below already leaves it as it was.
  const std::string keep = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  EXPECT_EQ(InstanceLockPath("青嵐譚"), dir.Path() + "青嵐譚.lock");
  // A slash in the caption would name a subfolder, so it becomes an underscore.
  EXPECT_EQ(InstanceLockPath("a/b"), dir.Path() + "a_b.lock");
  unsetenv("XDG_RUNTIME_DIR");
  // All users share /tmp, so the user id keeps one user's lock from blocking another's.
  EXPECT_EQ(InstanceLockPath("x"), "/tmp/x-" + std::to_string(getuid()) + ".lock");
  if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST(InstanceLock, TheFakeAnswersForAnotherInstance) {
  fake::FakeWindowSystem fake;
  ScopedInstall windows_scope(&SetWindowBackend, &fake);
  EXPECT_TRUE(ClaimSingleInstance("caption"));
  fake.other_instance = true;
  EXPECT_FALSE(ClaimSingleInstance("caption"));
  // The refused claim is recorded too.
  EXPECT_EQ(fake.claims.size(), 2u);
}

}  // namespace

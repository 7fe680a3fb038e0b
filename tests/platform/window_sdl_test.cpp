// Window service on SDL (the offscreen driver in CI): SDL events pushed into
// the queue come out as Win32 messages with virtual keys, button masks and
// wheel deltas.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/mmtimer.h"
#include "platform/sdl/display_sdl.h"
#include "platform/window.h"

namespace {

using namespace plat;

// Pushes hand-made SDL events into the queue and checks the Win32-style messages that the window
// service makes of them. The fixture opens a real SDL window and empties the queue; a test then
// pushes events through the helpers and collects the results with Drain, which also drives the
// translation. Messages that are dispatched end in the default window procedure. Other tests check
// window state directly: caption, cursor, full screen, coordinates and posts from a second thread.
intptr_t DefaultProc(Window* w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  return DefWindowProc(w, msg, wp, lp);
}

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Headless, a GL renderer would be loaded and unloaded again, which the
    // leak checker cannot follow.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Null drops any installed backend, so the window below comes from SDL. The hints are set
    // first because they must be in place when the window is created.
    SetWindowBackend(nullptr);
    ASSERT_TRUE(RegisterWindowClass("sdl test", &DefaultProc));
    caption_ = ToCp932("青嵐譚～セイランタン");
    window_ = CreateMainWindow("sdl test", caption_.c_str(), 1024, 768);
    // The skip only leaves SetUp. TearDown still runs, which is why it tests window_ for null.
    if (!window_) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    sdl_ = sdl::MainSdlWindow();
    ASSERT_NE(sdl_, nullptr);
    // Discards what opening the window queued, so the exact message counts in the tests start from
    // nothing.
    Drain();
  }
  void TearDown() override {
    if (window_) DestroyMainWindow(window_);
    SetWindowBackend(nullptr);
  }
  // Everything queued so far, paints and activations left out.
  std::vector<Message> Drain() {
    std::vector<Message> out;
    Message m;
    while (PeekMessage(&m)) {
      if (m.message == kWmPaint) {
        // Answers the paint request. As in Win32, an unanswered one could be handed out again and
        // keep this loop from ending.
        PaintRect r;
        BeginPaint(window_, &r);
        continue;
      }
      if (m.message != kWmActivate) out.push_back(m);
    }
    return out;
  }
  void Key(SDL_Keycode key, bool down, bool repeat = false, Uint16 mod = 0) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(sdl_);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = key;
    // The modifiers travel in the event itself, so a test can claim Alt is held without pushing an
    // Alt key first.
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Button(Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(sdl_);
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Motion(Uint32 state, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(sdl_);
    e.motion.state = state;
    e.motion.x = x;
    e.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(sdl_);
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  std::string caption_;
  Window* window_ = nullptr;
  SDL_Window* sdl_ = nullptr;
};

TEST_F(SdlWindowTest, OpensAFixedWindowWithTheCaption) {
  // The caption was passed in as CP932, and SDL must hold it as UTF-8, so the service has to
  // convert it.
  EXPECT_STREQ(SDL_GetWindowTitle(sdl_), "青嵐譚～セイランタン");
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl_, &w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  const Uint32 flags = SDL_GetWindowFlags(sdl_);
  EXPECT_FALSE(flags & SDL_WINDOW_RESIZABLE);
  EXPECT_FALSE(flags & SDL_WINDOW_ALLOW_HIGHDPI);
}

TEST_F(SdlWindowTest, KeysBecomeVirtualKeyCodes) {
  struct Case {
    SDL_Keycode key;
    int vk;
  };
  // Letters map to their upper-case codes, so SDLK_a (97) becomes 65. Left and right Ctrl or Shift
  // share one code, as do the two Enter keys, while the keypad digits have codes of their own from
  // 96.
  const Case cases[] = {
      {SDLK_a, 65},       {SDLK_z, 90},        {SDLK_f, 70},        {SDLK_0, 48},
      {SDLK_9, 57},       {SDLK_RETURN, 13},   {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27},
      {SDLK_SPACE, 32},   {SDLK_LCTRL, 17},    {SDLK_RCTRL, 17},    {SDLK_LSHIFT, 16},
      {SDLK_RSHIFT, 16},  {SDLK_LEFT, 37},     {SDLK_UP, 38},       {SDLK_RIGHT, 39},
      {SDLK_DOWN, 40},    {SDLK_PAGEUP, 33},   {SDLK_PAGEDOWN, 34}, {SDLK_HOME, 36},
      {SDLK_END, 35},     {SDLK_F1, 112},      {SDLK_F12, 123},     {SDLK_KP_0, 96},
      {SDLK_KP_5, 101},   {SDLK_KP_9, 105},
  };
  for (const Case& c : cases) {
    Key(c.key, true);
    Key(c.key, false);
    const std::vector<Message> got = Drain();
    // Exactly one message each for down and up; no character message may come with them.
    ASSERT_EQ(got.size(), 2u) << c.vk;
    EXPECT_EQ(got[0].message, kWmKeyDown) << c.vk;
    EXPECT_EQ(got[0].wparam, uintptr_t(c.vk));
    EXPECT_EQ(got[1].message, kWmKeyUp) << c.vk;
    EXPECT_EQ(got[1].wparam, uintptr_t(c.vk));
    EXPECT_EQ(got[0].window, window_);
  }
}

TEST_F(SdlWindowTest, RepeatsAreFurtherKeyDownsAndAltMakesSystemKeys) {
  Key(SDLK_a, true);
  Key(SDLK_a, true, true);
  Key(SDLK_a, true, true);
  Key(SDLK_a, false);
  Key(SDLK_x, true, false, KMOD_LALT);
  Key(SDLK_F10, true);
  const std::vector<Message> got = Drain();
  ASSERT_EQ(got.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].message, kWmKeyDown);
    EXPECT_EQ(got[i].wparam, 65u);
    // Bit 30 of lparam is the previous key state: 0 on the first press, 1 on both repeats.
    EXPECT_EQ((got[i].lparam >> 30) & 1, i == 0 ? 0 : 1);  // the key was already down
  }
  EXPECT_EQ(got[3].message, kWmKeyUp);
  EXPECT_EQ(got[4].message, kWmSysKeyDown);
  EXPECT_EQ(got[4].wparam, 88u);
  // F10 counts as a system key even without Alt.
  EXPECT_EQ(got[5].message, kWmSysKeyDown);
  EXPECT_EQ(got[5].wparam, 121u);
}

TEST_F(SdlWindowTest, ButtonUpCarriesWhatIsStillHeld) {
  Button(SDL_BUTTON_LEFT, true, 10, 20);
  Button(SDL_BUTTON_RIGHT, true, 11, 21);
  Motion(SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, 12, 22);
  Button(SDL_BUTTON_LEFT, false, 13, 23);
  Button(SDL_BUTTON_RIGHT, false, 14, 24);
  Button(SDL_BUTTON_MIDDLE, true, 15, 25);
  Button(SDL_BUTTON_MIDDLE, false, 15, 25);
  Motion(0, 700, 600);
  struct Want {
    uint32_t message;
    uintptr_t wparam;
    int x, y;
  };
  // The mask describes the buttons after the event: a press includes its own button, a release
  // leaves it out. An SDL button event names only the button that changed, so releasing left at
  // (13, 23) yields the right-button mask only if the earlier press was remembered.
  const Want want[] = {
      {kWmLButtonDown, kMkLButton, 10, 20},
      {kWmRButtonDown, kMkLButton | kMkRButton, 11, 21},
      {kWmMouseMove, kMkLButton | kMkRButton, 12, 22},
      {kWmLButtonUp, kMkRButton, 13, 23},
      {kWmRButtonUp, 0, 14, 24},
      {kWmMButtonDown, kMkMButton, 15, 25},
      {kWmMButtonUp, 0, 15, 25},
      {kWmMouseMove, 0, 700, 600},
  };
  const std::vector<Message> got = Drain();
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].message, want[i].message) << i;
    EXPECT_EQ(got[i].wparam, want[i].wparam) << i;
    // x is in the low word and y in the high word, both read as signed.
    EXPECT_EQ(LowWordSigned(uintptr_t(got[i].lparam)), want[i].x) << i;
    EXPECT_EQ(HighWordSigned(uintptr_t(got[i].lparam)), want[i].y) << i;
  }
}

TEST_F(SdlWindowTest, WheelTurnsGiveSignedDeltas) {
  Wheel(1);
  Wheel(-2);
  const std::vector<Message> got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, kWmMouseWheel);
  // One wheel step is 120 in the high word of wparam, so two steps the other way give -240.
  EXPECT_EQ(HighWordSigned(got[0].wparam), 120);
  EXPECT_EQ(HighWordSigned(got[1].wparam), -240);
}

bool HideLeftOf100(int x, int) { return x < 100; }

TEST_F(SdlWindowTest, CursorHidesOnlyWhereTheHiderSays) {
  SetCursorHider(&HideLeftOf100);
  Motion(0, 50, 50);
  // The hider is consulted while events are being processed, so each motion must be drained before
  // the cursor state is read.
  Drain();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  Motion(0, 500, 50);
  Drain();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  Motion(0, 20, 20);
  Drain();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  // Once no hider is left, the next move shows it wherever it is.
  SetCursorHider(nullptr);
  // x = 20 is where the old hider would still hide the cursor, so seeing it here proves the hider
  // is gone.
  Motion(0, 20, 21);
  Drain();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(SdlWindowTest, CloseAndQuitBecomeWmClose) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(sdl_);
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
  Message m;
  ASSERT_TRUE(PeekMessage(&m));
  // This first close is only peeked, never dispatched, so the window is still there for the quit
  // event to act on.
  EXPECT_EQ(m.message, kWmClose);
  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  ASSERT_TRUE(PeekMessage(&m));
  EXPECT_EQ(m.message, kWmClose);
  // The default procedure destroys the window on a close message.
  DispatchMessage(m);
  EXPECT_EQ(LiveWindow(), nullptr);
  EXPECT_EQ(sdl::MainSdlWindow(), nullptr);
  // The window no longer exists, so TearDown must not destroy it again.
  window_ = nullptr;
}

TEST_F(SdlWindowTest, TextInputIsOff) {
  // Text input is switched on first; otherwise the check could pass without DisableInputMethod
  // doing anything.
  SDL_StartTextInput();
  DisableInputMethod(window_);
  EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(SdlWindowTest, FullScreenSwitchesAndComesBack) {
  if (!ChangeToFullScreen(DisplayMode{32, 1024, 768, 0})) GTEST_SKIP() << "no full screen here";
  // Either kind of SDL full screen will do, since one flag in the mask is enough.
  EXPECT_TRUE(SDL_GetWindowFlags(sdl_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP));
  RestoreDisplayMode();
  EXPECT_FALSE(SDL_GetWindowFlags(sdl_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP));
  RestoreDisplayMode();  // harmless when already in a window
}

TEST_F(SdlWindowTest, ScreenToClientTakesTheWindowPosition) {
  SDL_SetWindowPosition(sdl_, 100, 50);
  int x = 0, y = 0;
  // The window system may not honour the requested position, so the points are built from the one
  // SDL reports.
  SDL_GetWindowPosition(sdl_, &x, &y);
  Point p{x + 30, y + 40};
  ASSERT_TRUE(ScreenToClient(window_, &p));
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.y, 40);
  // Points outside the window are converted too and not clamped: -5 lies left of it and 800 below
  // its 768 rows.
  Point outside{x - 5, y + 800};
  ASSERT_TRUE(ScreenToClient(window_, &outside));
  EXPECT_EQ(outside.x, -5);
  EXPECT_EQ(outside.y, 800);
}

TEST_F(SdlWindowTest, PostsFromAnotherThreadWakeTheWait) {
  SDL_Thread* t = SDL_CreateThread(
      [](void* w) -> int {
        // Gives the main thread time to enter GetMessage, so the post has a real wait to
        // interrupt.
        SDL_Delay(20);
        return PostMessage(static_cast<Window*>(w), kWmApp + 1, 1, 2) ? 0 : 1;
      },
      "poster", window_);
  // The fake clock never ticks and no timer is armed: only the post can end
  // the wait (window-system chatter aside).
  Message m;
  // Unrelated window messages may come first; they are dispatched and the wait goes on.
  do {
    ASSERT_EQ(GetMessage(&m), 1);
    DispatchMessage(m);
  } while (m.message != kWmApp + 1);
  EXPECT_EQ(m.wparam, 1u);
  int result = -1;
  // Joins the thread and fetches its return value, where 0 means PostMessage accepted the message.
  SDL_WaitThread(t, &result);
  EXPECT_EQ(result, 0);
}

}  // namespace

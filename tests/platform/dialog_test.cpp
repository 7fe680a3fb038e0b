// Dialog windows beside the game window: what the fake records, their input
// reaching their own procedure through the game's one queue (never the game
// window's), closing one ending only it; on SDL (the offscreen driver) a
// second top-level window whose events come out addressed to the dialog.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/fake/fake_dialog.h"
#include "platform/fake/fake_display.h"
#include "platform/fake/fake_window.h"
#include "platform/sdl/display_sdl.h"
#include "platform/window.h"
#include "tests/support/scoped_install.h"

namespace {

using namespace plat;

// One message as a procedure received it. The window is not kept: which of the two lists holds the
// entry tells whose procedure ran.
struct Seen {
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};
// Global because the procedures are plain functions with no fixture at hand. The fixtures clear
// what they use in SetUp, so counts start from zero in each test.
std::vector<Seen> g_game;
std::vector<Seen> g_dialog;

intptr_t GameProc(Window* w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  // Paint and timer messages would upset the exact counts, so they are left out of the record but
  // still get the default handling.
  if (msg != kWmPaint && msg != kWmTimer) g_game.push_back({msg, wp, lp});
  return DefWindowProc(w, msg, wp, lp);
}

// Closes itself on WM_CLOSE, as the debug dialogs do.
intptr_t DialogProcOf(DialogWindow* d, void* user, uint32_t msg, uintptr_t wp, intptr_t lp) {
  // Recorded before the close, so kWmClose is the dialog's last entry.
  g_dialog.push_back({msg, wp, lp});
  if (msg == kWmClose) CloseDialogWindow(d);
  // The answer lives in the test, not in the dialog, so it can still be read after
  // CloseDialogWindow. It comes back as the result of DispatchMessage.
  return *static_cast<int*>(user);
}

class DialogServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_game.clear();
    g_dialog.clear();
    ASSERT_TRUE(RegisterWindowClass("game", &GameProc));
  }
  // Tests that open only dialogs have no live window here, hence the check.
  void TearDown() override {
    if (Window* w = LiveWindow()) DestroyMainWindow(w);
  }

  fake::FakeDisplay display_;
  fake::FakeWindowSystem windows_;
  fake::FakeDialogs dialogs_;
  // The scopes are declared after the fakes, so they are destroyed first, while the fakes they
  // were given still exist.
  ScopedInstall<DisplayBackend*> display_scope_{&SetDisplay, &display_};
  ScopedInstall<WindowBackend*> windows_scope_{&SetWindowBackend, &windows_};
  ScopedInstall<DialogBackend*> dialogs_scope_{&SetDialogBackend, &dialogs_};
  // Not zero, so a result from the dialog's procedure differs from the 0 seen for other messages.
  int answer_ = 5;
};

TEST_F(DialogServiceTest, OpensWhereAskedAndShowsTheClientPicture) {
  const std::string caption = ToCp932("実行中のシナリオ表示");
  DialogWindow* d = OpenDialogWindow(caption.c_str(), 800, 10, 4, 3, &DialogProcOf, &answer_);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(dialogs_.opened.size(), 1u);
  const auto& o = dialogs_.opened[0];
  EXPECT_EQ(o.caption, "実行中のシナリオ表示");
  EXPECT_EQ(o.x, 800);
  EXPECT_EQ(o.y, 10);
  EXPECT_EQ(o.width, 4);
  EXPECT_EQ(o.height, 3);

  // Rows 5 words apart, 3 x 2 of them shown.
  const uint32_t pixels[] = {1, 2, 3, 90, 91, 4, 5, 6, 92, 93};
  // The arguments are 5 words per row, width 3, height 2. Row 0 is read from index 0 and row 1
  // from index 5, so the fillers 90 to 93 must not reach the picture.
  PresentDialogWindow(d, pixels, 5, 3, 2);
  const fake::FakeDialogs::Presented* p = dialogs_.LastPicture(o.id);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 3);
  EXPECT_EQ(p->height, 2);
  EXPECT_EQ(p->pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
  PresentDialogWindow(d, pixels, 2, 3, 2);  // rows shorter than the picture
  EXPECT_EQ(dialogs_.presents.size(), 1u);

  CloseDialogWindow(d);
  EXPECT_EQ(dialogs_.closed, (std::vector<int>{o.id}));
  // A closed dialog is never worked on again.
  PresentDialogWindow(d, pixels, 5, 3, 2);
  CloseDialogWindow(d);
  EXPECT_EQ(dialogs_.presents.size(), 1u);
  EXPECT_EQ(dialogs_.closed.size(), 1u);

  // A missing procedure, a zero width and a refusing backend each give null, and none of them adds
  // an entry to the opened list.
  EXPECT_EQ(OpenDialogWindow("x", 0, 0, 4, 3, nullptr, nullptr), nullptr);
  EXPECT_EQ(OpenDialogWindow("x", 0, 0, 0, 3, &DialogProcOf, &answer_), nullptr);
  dialogs_.refuse = true;  // headless
  EXPECT_EQ(OpenDialogWindow("x", 0, 0, 4, 3, &DialogProcOf, &answer_), nullptr);
  EXPECT_EQ(dialogs_.opened.size(), 1u);
}

TEST_F(DialogServiceTest, ItsInputGoesThroughTheGameQueueToItsOwnProcedure) {
  Window* game = CreateMainWindow("game", "caption", 1024, 768);
  ASSERT_NE(game, nullptr);
  DialogWindow* d = OpenDialogWindow("FLAG WINDOW", 0, 0, 626, 211, &DialogProcOf, &answer_);
  ASSERT_NE(d, nullptr);
  const int id = dialogs_.opened.back().id;
  windows_.close_when_done = false;
  windows_.DialogClick(id, 160, 50);
  windows_.KeyDown('A');
  // Dialog and game input are interleaved on purpose: the order of results below then shows that
  // both pass through one queue.
  windows_.DialogType(id, "7");
  windows_.DialogClose(id, 10);
  windows_.DialogClick(id, 1, 1);  // after it closed
  windows_.KeyDown('B');

  std::vector<intptr_t> results;
  Message m;
  // Six inputs were scripted, so six results are awaited. Paint messages can come in between and
  // are dispatched without being counted. The assertion on GetMessage ends the test if the queue
  // stops early.
  while (results.size() < 6) {
    ASSERT_EQ(GetMessage(&m), 1);
    const intptr_t result = DispatchMessage(m);
    if (m.message != kWmPaint) results.push_back(result);
  }
  // Click, character and close. The click made after the close is absent, since its dialog no
  // longer exists.
  ASSERT_EQ(g_dialog.size(), 3u);
  EXPECT_EQ(g_dialog[0].message, kWmLButtonDown);
  // A mouse position travels in one value, x in the low word and y in the high word.
  EXPECT_EQ(LowWordSigned(uintptr_t(g_dialog[0].lparam)), 160);
  EXPECT_EQ(HighWordSigned(uintptr_t(g_dialog[0].lparam)), 50);
  EXPECT_EQ(g_dialog[1].message, kWmChar);
  EXPECT_EQ(g_dialog[1].wparam, uintptr_t('7'));
  EXPECT_EQ(g_dialog[2].message, kWmClose);
  EXPECT_EQ(dialogs_.closed, (std::vector<int>{id}));
  // The game saw its keys only; its window lives on.
  ASSERT_EQ(g_game.size(), 2u);
  EXPECT_EQ(g_game[0].message, kWmKeyDown);
  EXPECT_EQ(g_game[1].wparam, uintptr_t('B'));
  EXPECT_EQ(LiveWindow(), game);
  // The procedure's answer, and nothing for the dialog that was gone.
  EXPECT_EQ(results, (std::vector<intptr_t>{5, 0, 5, 5, 0, 0}));
}

TEST_F(DialogServiceTest, TheWindowSystemsEndClosesEveryDialog) {
  ASSERT_NE(OpenDialogWindow("a", 0, 0, 4, 3, &DialogProcOf, &answer_), nullptr);
  ASSERT_NE(OpenDialogWindow("b", 0, 0, 4, 3, &DialogProcOf, &answer_), nullptr);
  // The test keeps no pointer to either dialog, so both must be closed without the caller naming
  // them.
  ShutdownWindowSystem();
  EXPECT_EQ(dialogs_.closed.size(), 2u);
}

TEST(DialogHeadlessTest, WithoutTheGamesSdlWindowNothingOpens) {
  SetDialogBackend(nullptr);
  // The precondition of the test: an SDL main window left by an earlier test would change what is
  // being checked.
  ASSERT_EQ(sdl::MainSdlWindow(), nullptr);
  int answer = 0;
  EXPECT_EQ(OpenDialogWindow("FLAG WINDOW", 0, 0, 626, 211, &DialogProcOf, &answer), nullptr);
}

// ---- SDL -------------------------------------------------------------------------------

intptr_t DefaultProc(Window* w, uint32_t msg, uintptr_t wp, intptr_t lp) {
  return DefWindowProc(w, msg, wp, lp);
}

// Runs on real SDL windows: a game window, then a dialog beside it. Null backends replace the
// fakes. SetUp also looks up the dialog's SDL window, because tests must put its id into the
// events they push.
class SdlDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before any window is made, because SDL reads these hints when it creates a renderer or a
    // window surface.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SetWindowBackend(nullptr);
    SetDialogBackend(nullptr);
    g_dialog.clear();
    ASSERT_TRUE(RegisterWindowClass("sdl dialog test", &DefaultProc));
    game_ = CreateMainWindow("sdl dialog test", "game", 1024, 768);
    // A skip in SetUp leaves out the test body, but TearDown still runs, so it has to cope with a
    // game window that was never made.
    if (!game_) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    dialog_ = OpenDialogWindow("FLAG WINDOW", 20, 30, 626, 211, &DialogProcOf, &answer_);
    ASSERT_NE(dialog_, nullptr);
    // The dialog's SDL window, found by its title.
    for (Uint32 id = 1; id < 256 && !sdl_; ++id) {
      // SDL gives null for an id not in use, so gaps are passed over. The search ends at the first
      // matching title.
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w && std::string(SDL_GetWindowTitle(w)) == "FLAG WINDOW") sdl_ = w;
    }
    ASSERT_NE(sdl_, nullptr);
    // Messages caused by opening the windows are used up here and then forgotten, so a test sees
    // only what its own events produce.
    Message m;
    while (PeekMessage(&m)) DispatchMessage(m);
    g_dialog.clear();
  }
  void TearDown() override {
    ShutdownWindowSystem();
    SetWindowBackend(nullptr);
  }
  // SDL copies the event, so the caller may reuse its variable. A result other than 1 means the
  // event was filtered out or failed.
  void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
  // What reached the dialog's procedure; everything else is dispatched too.
  std::vector<Seen> Drain() {
    Message m;
    while (PeekMessage(&m)) DispatchMessage(m);
    // A copy of everything since SetUp, not just of this call's messages.
    return g_dialog;
  }

  Window* game_ = nullptr;
  DialogWindow* dialog_ = nullptr;
  SDL_Window* sdl_ = nullptr;
  int answer_ = 1;
};

TEST_F(SdlDialogTest, IsASecondWindowThatTakesThePicturesSize) {
  EXPECT_NE(sdl_, sdl::MainSdlWindow());
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl_, &w, &h);
  EXPECT_EQ(w, 626);
  EXPECT_EQ(h, 211);
  // Twice the opening height of 211 at the same width, so only the height has to change when the
  // picture is shown.
  std::vector<uint32_t> pixels(626 * 422, 0x00C8D0D4);
  PresentDialogWindow(dialog_, pixels.data(), 626, 626, 422);
  SDL_GetWindowSize(sdl_, &w, &h);
  EXPECT_EQ(h, 422);
}

TEST_F(SdlDialogTest, ItsEventsComeAddressedToIt) {
  const Uint32 id = SDL_GetWindowID(sdl_);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = id;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = 160;
  e.button.y = 50;
  Push(e);
  // SDL_Event is a union, so it is zeroed between events to keep fields of the last kind from
  // leaking into the next.
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;  // the right button means nothing here
  e.button.windowID = id;
  e.button.button = SDL_BUTTON_RIGHT;
  Push(e);
  e = SDL_Event{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = id;
  std::snprintf(e.text.text, sizeof e.text.text, "7");
  Push(e);
  e = SDL_Event{};
  // Backspace produces no text event, so it has to arrive as a key message, unlike the digit
  // above.
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.keysym.sym = SDLK_BACKSPACE;
  Push(e);
  e = SDL_Event{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(e);

  const std::vector<Seen> seen = Drain();
  // Five events went in and four messages came out; the right button accounts for the difference.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].message, kWmLButtonDown);
  EXPECT_EQ(seen[0].lparam, MakeLParam(160, 50));
  EXPECT_EQ(seen[1].message, kWmChar);
  EXPECT_EQ(seen[1].wparam, uintptr_t('7'));
  EXPECT_EQ(seen[2].message, kWmKeyDown);
  EXPECT_EQ(seen[2].wparam, uintptr_t(kVkBack));
  EXPECT_EQ(seen[3].message, kWmClose);
  // Closing it ended only the dialog.
  EXPECT_EQ(LiveWindow(), game_);
  // The SDL window is gone, so sdl_ must not be used from here on.
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

}  // namespace

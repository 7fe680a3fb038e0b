// The window system on SDL: events become Win32 messages, cursor and focus
// come from SDL, full screen is SDL's (a real mode switch when the display
// has the mode, else the desktop's mode with the picture letterboxed).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display.h"
#include "platform/sdl/dialog_sdl.h"
#include "platform/sdl/display_sdl.h"
#include "platform/window.h"

namespace plat {
namespace {

// Virtual-key code of an SDL key; 0 for keys the game never sees.
int VirtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return kVkF1 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return kVkNumpad0 + 1 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_KP_0: return kVkNumpad0;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kVkReturn;
    case SDLK_ESCAPE: return kVkEscape;
    case SDLK_SPACE: return kVkSpace;
    case SDLK_BACKSPACE: return kVkBack;
    case SDLK_TAB: return kVkTab;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return kVkControl;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return kVkShift;
    case SDLK_LALT:
    case SDLK_RALT: return kVkMenu;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_UP: return kVkUp;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_DOWN: return kVkDown;
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_HOME: return kVkHome;
    case SDLK_END: return kVkEnd;
    case SDLK_INSERT: return kVkInsert;
    case SDLK_DELETE: return kVkDelete;
    case SDLK_KP_MULTIPLY: return 106;
    case SDLK_KP_PLUS: return 107;
    case SDLK_KP_MINUS: return 109;
    case SDLK_KP_PERIOD: return 110;
    case SDLK_KP_DIVIDE: return 111;
    default: return 0;
  }
}

uintptr_t ButtonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return kMkLButton;
    case SDL_BUTTON_RIGHT: return kMkRButton;
    case SDL_BUTTON_MIDDLE: return kMkMButton;
    default: return 0;
  }
}

uintptr_t ButtonsOfState(uint32_t state) {
  uintptr_t mk = 0;
  if (state & SDL_BUTTON_LMASK) mk |= kMkLButton;
  if (state & SDL_BUTTON_RMASK) mk |= kMkRButton;
  if (state & SDL_BUTTON_MMASK) mk |= kMkMButton;
  return mk;
}

uintptr_t ModifierBits() {
  const SDL_Keymod mod = SDL_GetModState();
  uintptr_t mk = 0;
  if (mod & KMOD_SHIFT) mk |= kMkShift;
  if (mod & KMOD_CTRL) mk |= kMkControl;
  return mk;
}

class SdlWindowBackend : public WindowBackend {
 public:
  bool NextEvent(Window* window, uint32_t timeout_ms, Message* out) override;
  void Opened(Window*) override;
  void Wake() override;
  void Show(Window*, bool show) override;
  void Focus(Window*) override;
  void DisableTextInput(Window*) override { SDL_StopTextInput(); }
  bool IsActive(Window*) override;
  bool CursorPos(Point* out) override;
  bool ToClient(Window*, Point* point) override;
  int SystemMetric(int index) override;
  bool MoveWindow(Window*, int x, int y, int width, int height) override;
  DisplayMode DesktopMode() override;
  bool FullScreen(Window*, const DisplayMode& mode) override;
  void LeaveFullScreen(Window*) override;
  bool ClaimInstance(const std::string& utf8_caption) override {
    return lock_.Claim(InstanceLockPath(utf8_caption));
  }
  void ReleaseInstance() override { lock_.Release(); }
  void Shutdown() override;

 private:
  bool Translate(const SDL_Event& e, Window* window, Message* out);
  static int DisplayIndex() {
    SDL_Window* w = sdl::MainSdlWindow();
    const int i = w ? SDL_GetWindowDisplayIndex(w) : 0;
    return i < 0 ? 0 : i;
  }

  uintptr_t held_ = 0;  // buttons down, as the events told them
  InstanceLock lock_;
};

SdlWindowBackend g_sdl_windows;

bool SdlWindowBackend::NextEvent(Window* window, uint32_t timeout_ms, Message* out) {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  const uint32_t start = SDL_GetTicks();
  for (;;) {
    const uint32_t spent = SDL_GetTicks() - start;
    const uint32_t left = spent < timeout_ms ? timeout_ms - spent : 0;
    SDL_Event e;
    const int got = left ? SDL_WaitEventTimeout(&e, int(left)) : SDL_PollEvent(&e);
    if (!got) return false;
    if (e.type == SDL_USEREVENT) return false;  // a post woke us: look at the queue
    // The dialog windows' events first: they are addressed to the dialog.
    if (sdl::TranslateDialogEvent(e, out) || Translate(e, window, out)) return true;
  }
}

void SdlWindowBackend::Opened(Window*) {
  held_ = 0;
  const char* report = std::getenv(kWindowReportVariable);
  SDL_Window* w = sdl::MainSdlWindow();
  if (!report || !*report || !w) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(w, &width, &height);
  // Written aside and renamed, so a reader never sees half a line.
  const std::string part = std::string(report) + ".part";
  if (FILE* f = std::fopen(part.c_str(), "w")) {
    std::fprintf(f, "%dx%d %s\n", width, height, SDL_GetWindowTitle(w));
    if (std::fclose(f) == 0) std::rename(part.c_str(), report);
  }
}

void SdlWindowBackend::Wake() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
  SDL_Event e{};
  e.type = SDL_USEREVENT;
  SDL_PushEvent(&e);
}

// Hidden only over a playing video; shown again as soon as the mouse moves
// anywhere else, or moves at all once no video is left.
static void ShowCursorAt(int x, int y) {
  const CursorHider hider = CurrentCursorHider();
  const bool hide = hider && hider(x, y);
  if (hide != (SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE)) SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
}

bool SdlWindowBackend::Translate(const SDL_Event& e, Window* window, Message* out) {
  SDL_Window* sw = sdl::MainSdlWindow();
  if (!window || !sw) return false;
  const Uint32 id = SDL_GetWindowID(sw);
  *out = Message{window, 0, 0, 0};
  switch (e.type) {
    case SDL_QUIT:
      out->message = kWmClose;
      return true;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != id) return false;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out->message = kWmClose;
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
          sdl::RedrawWindow();
          out->message = kWmPaint;
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          out->message = kWmActivate;
          out->wparam = 1;
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          out->message = kWmActivate;
          out->wparam = 0;
          held_ = 0;
          return true;
        default:
          return false;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.windowID != id) return false;
      const int vk = VirtualKeyOf(e.key.keysym.sym);
      if (!vk) return false;
      const bool down = e.type == SDL_KEYDOWN;
      // Alt (and F10) make system keys, which the game leaves to the default.
      const bool sys = (e.key.keysym.mod & KMOD_ALT) || vk == kVkMenu || vk == kVkF10;
      out->message = down ? (sys ? kWmSysKeyDown : kWmKeyDown) : (sys ? kWmSysKeyUp : kWmKeyUp);
      out->wparam = uintptr_t(vk);
      uint32_t lp = 1;  // repeat count
      if (!down || e.key.repeat) lp |= 1u << 30;  // the key was down before
      if (!down) lp |= 1u << 31;
      out->lparam = intptr_t(lp);
      return true;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.windowID != id) return false;
      out->message = kWmMouseMove;
      out->wparam = ButtonsOfState(e.motion.state) | ModifierBits();
      out->lparam = MakeLParam(e.motion.x, e.motion.y);
      ShowCursorAt(e.motion.x, e.motion.y);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.windowID != id) return false;
      const uintptr_t bit = ButtonBit(e.button.button);
      if (!bit) return false;
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (down) {
        held_ |= bit;
      } else {
        held_ &= ~bit;  // the up message names what is still held
      }
      if (bit == kMkLButton) out->message = down ? kWmLButtonDown : kWmLButtonUp;
      if (bit == kMkRButton) out->message = down ? kWmRButtonDown : kWmRButtonUp;
      if (bit == kMkMButton) out->message = down ? kWmMButtonDown : kWmMButtonUp;
      out->wparam = held_ | ModifierBits();
      out->lparam = MakeLParam(e.button.x, e.button.y);
      return true;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.windowID != id || e.wheel.y == 0) return false;
      const int delta = std::clamp(e.wheel.y * kWheelDelta, -32768, 32767);
      out->message = kWmMouseWheel;
      out->wparam = uintptr_t(uint16_t(delta)) << 16 | held_ | ModifierBits();
      Point p;
      CursorPos(&p);  // the wheel reports desktop coordinates
      out->lparam = MakeLParam(p.x, p.y);
      return true;
    }
    default:
      return false;
  }
}

void SdlWindowBackend::Show(Window*, bool show) {
  SDL_Window* w = sdl::MainSdlWindow();
  if (!w) return;
  if (show) {
    SDL_ShowWindow(w);
  } else {
    SDL_HideWindow(w);
  }
}

void SdlWindowBackend::Focus(Window*) {
  if (SDL_Window* w = sdl::MainSdlWindow()) SDL_RaiseWindow(w);
}

bool SdlWindowBackend::IsActive(Window*) {
  SDL_Window* w = sdl::MainSdlWindow();
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool SdlWindowBackend::CursorPos(Point* out) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  int x = 0, y = 0;
  // X11 caches the global position until it sees a raw motion event, which
  // not every server sends (a bare server driven by XTEST never does); over
  // our own window the event-fed position is always current.
  SDL_Window* w = sdl::MainSdlWindow();
  if (w && SDL_GetMouseFocus() == w) {
    int wx = 0, wy = 0;
    SDL_GetMouseState(&x, &y);
    SDL_GetWindowPosition(w, &wx, &wy);
    *out = Point{x + wx, y + wy};
    return true;
  }
  SDL_GetGlobalMouseState(&x, &y);
  *out = Point{x, y};
  return true;
}

bool SdlWindowBackend::ToClient(Window*, Point* point) {
  SDL_Window* w = sdl::MainSdlWindow();
  if (!w) return false;
  int wx = 0, wy = 0;
  SDL_GetWindowPosition(w, &wx, &wy);
  const int x = point->x - wx, y = point->y - wy;
  SDL_Renderer* r = sdl::MainSdlRenderer();
  if (!r) {
    *point = Point{x, y};
    return true;
  }
  // Undo the scale and letterbox of a full-screen picture.
  float lx = 0, ly = 0;
  SDL_RenderWindowToLogical(r, x, y, &lx, &ly);
  *point = Point{int(std::floor(lx)), int(std::floor(ly))};
  return true;
}

int SdlWindowBackend::SystemMetric(int index) {
  if (index == kSmCxScreen || index == kSmCyScreen) {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(DisplayIndex(), &mode) != 0) return 0;
    return index == kSmCxScreen ? mode.w : mode.h;
  }
  SDL_Window* w = sdl::MainSdlWindow();
  int top = 0, left = 0, bottom = 0, right = 0;
  if (!w || SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right) != 0) return 0;
  switch (index) {
    case kSmCxDlgFrame: return left;
    case kSmCyDlgFrame: return bottom;
    case kSmCyCaption: return std::max(0, top - bottom);
    default: return 0;
  }
}

bool SdlWindowBackend::MoveWindow(Window*, int x, int y, int, int) {
  SDL_Window* w = sdl::MainSdlWindow();
  if (!w) return false;
  if (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) return true;
  // The client area is fixed; place it inside the frame the caller measured.
  const int frame_x = SystemMetric(kSmCxDlgFrame);
  const int frame_y = SystemMetric(kSmCyDlgFrame);
  const int caption = SystemMetric(kSmCyCaption);
  SDL_SetWindowPosition(w, x + frame_x, y + caption + frame_y);
  return true;
}

DisplayMode SdlWindowBackend::DesktopMode() {
  DisplayMode m;
  SDL_DisplayMode mode;
  if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(DisplayIndex(), &mode) != 0) {
    return m;
  }
  m.bits_per_pixel = int(SDL_BITSPERPIXEL(mode.format));
  m.width = mode.w;
  m.height = mode.h;
  m.refresh_hz = mode.refresh_rate;
  return m;
}

bool SdlWindowBackend::FullScreen(Window*, const DisplayMode& mode) {
  SDL_Window* w = sdl::MainSdlWindow();
  if (!w) return false;
  const int display = DisplayIndex();
  SDL_DisplayMode desktop{};
  SDL_GetDesktopDisplayMode(display, &desktop);
  // Depth and refresh stay the desktop's; only the size changes.
  SDL_DisplayMode want{desktop.format, mode.width, mode.height, desktop.refresh_rate, nullptr};
  SDL_DisplayMode got{};
  bool ok = false;
  if (SDL_GetClosestDisplayMode(display, &want, &got) && got.w == mode.width &&
      got.h == mode.height && SDL_SetWindowDisplayMode(w, &got) == 0 &&
      SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) == 0) {
    ok = true;
  } else if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
    ok = true;
  } else {
    SDL_SetWindowFullscreen(w, 0);
  }
  sdl::RedrawWindow();
  return ok;
}

void SdlWindowBackend::LeaveFullScreen(Window*) {
  SDL_Window* w = sdl::MainSdlWindow();
  if (!w) return;
  if (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) {
    SDL_SetWindowFullscreen(w, 0);
    sdl::RedrawWindow();
  }
}

void SdlWindowBackend::Shutdown() {
  held_ = 0;
  SDL_Quit();
}

}  // namespace

WindowBackend& SdlWindowSystem() { return g_sdl_windows; }

}  // namespace plat

// The game window's messages, input, cursor and focus, window timers, full
// screen and the one-instance lock (RegisterClass, CreateWindow, GetMessage,
// PeekMessage, DispatchMessage, SetTimer, ChangeDisplaySettings, FindWindow
// and friends).
//
// Window-system events become Win32-style messages {window, id, wParam,
// lParam} with the Win32 numeric codes and are handed to the window
// procedure of the window's class. Everything here runs on the main thread
// except PostMessage, which any thread may call.
#pragma once
#include <cstdint>
#include <string>

#include "platform/mmtimer.h"  // kWmApp

namespace plat {

class Window;  // platform/display.h

// ---- Message codes (Win32 values) ------------------------------------------

constexpr uint32_t kWmNull = 0x0000;
constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmActivate = 0x0006;
constexpr uint32_t kWmPaint = 0x000F;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmQuit = 0x0012;
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmKeyUp = 0x0101;
constexpr uint32_t kWmSysKeyDown = 0x0104;
constexpr uint32_t kWmSysKeyUp = 0x0105;
constexpr uint32_t kWmTimer = 0x0113;
constexpr uint32_t kWmMouseMove = 0x0200;
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uint32_t kWmRButtonDown = 0x0204;
constexpr uint32_t kWmRButtonUp = 0x0205;
constexpr uint32_t kWmMButtonDown = 0x0207;
constexpr uint32_t kWmMButtonUp = 0x0208;
constexpr uint32_t kWmMouseWheel = 0x020A;
constexpr uint32_t kMmMciNotify = 0x03B9;

// wParam bits of the mouse messages: the buttons and keys held.
constexpr uintptr_t kMkLButton = 0x0001;
constexpr uintptr_t kMkRButton = 0x0002;
constexpr uintptr_t kMkShift = 0x0004;
constexpr uintptr_t kMkControl = 0x0008;
constexpr uintptr_t kMkMButton = 0x0010;

constexpr int kWheelDelta = 120;

// Virtual-key codes the game tests (letters and digits are their capital
// ASCII codes).
constexpr int kVkBack = 8;
constexpr int kVkTab = 9;
constexpr int kVkReturn = 13;
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkMenu = 18;  // Alt
constexpr int kVkEscape = 27;
constexpr int kVkSpace = 32;
constexpr int kVkPrior = 33;  // Page Up
constexpr int kVkNext = 34;   // Page Down
constexpr int kVkEnd = 35;
constexpr int kVkHome = 36;
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;
constexpr int kVkInsert = 45;
constexpr int kVkDelete = 46;
constexpr int kVkNumpad0 = 96;  // keypad 0..9 are 96..105
constexpr int kVkF1 = 112;      // F1..F12 are 112..123
constexpr int kVkF10 = 121;

// Message parameter helpers.
constexpr intptr_t MakeLParam(int low, int high) {
  return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                               static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}
constexpr int LowWordSigned(uintptr_t v) { return static_cast<int16_t>(v & 0xFFFF); }
constexpr int HighWordSigned(uintptr_t v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }

struct Message {
  Window* window = nullptr;  // null for a message to the thread (WM_QUIT)
  uint32_t message = 0;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
  int dialog = 0;  // a dialog window's id (platform/dialog.h); 0 for none
};

struct Point {
  int x = 0;
  int y = 0;
};

using WindowProc = intptr_t (*)(Window* window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);

// ---- Window class and window -----------------------------------------------

// RegisterClassA: false for a null procedure or a name already registered.
bool RegisterWindowClass(const char* sjis_class_name, WindowProc proc);
bool UnregisterWindowClass(const char* sjis_class_name);

// CreateWindowExA for the game window: opens the window (platform/display.h)
// with a client area of width x height, bound to the class's procedure.
// Null when the class is unknown or no window can be made. While the window
// lives, SIGINT and SIGTERM close it as its close button does, and the
// multimedia timer's posts reach it.
Window* CreateMainWindow(const char* sjis_class_name, const char* sjis_caption, int width,
                         int height);
// DestroyWindow: sends WM_DESTROY to the procedure, kills the window's
// timers, drops its queued messages and closes it. False when window is not
// the live one.
bool DestroyMainWindow(Window* window);
// The window while it lives, else null.
Window* LiveWindow();

// ShowWindow: command 0 hides, anything else shows.
void ShowWindow(Window* window, int show_command);
// UpdateWindow: sends WM_PAINT at once when part of the window is invalid.
void UpdateWindow(Window* window);
// SetFocus.
void SetFocus(Window* window);
// ImmAssociateContext(window, null): no input method, no text input.
void DisableInputMethod(Window* window);
// GetActiveWindow: the live window while it has the input focus, else null.
Window* GetActiveWindow();

// ---- Messages --------------------------------------------------------------

// GetMessageA for all windows: waits until a message is there. 1 for a
// message, 0 for WM_QUIT (also filled in), -1 when out is null or no window
// lives and nothing is queued (so nothing could ever arrive).
int GetMessage(Message* out);
// PeekMessageA with PM_REMOVE: never waits.
bool PeekMessage(Message* out);
// DispatchMessageA: the procedure's result, 0 for a message to no live window.
// A message for a dialog goes to the dialog's procedure.
intptr_t DispatchMessage(const Message& message);
// One pending message, if any, handed to its procedure (the scenario's
// machine pumps this between instructions). False when none was pending.
bool DispatchOnePending();
// PostMessageA from any thread; false when window is neither null (the
// thread's queue) nor the live window.
bool PostMessage(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void PostQuitMessage(int exit_code);
// DefWindowProcA: WM_CLOSE destroys the window, WM_PAINT validates it,
// everything else answers 0.
intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// InvalidateRect / BeginPaint / EndPaint. BeginPaint fills the invalid
// rectangle (left, top, right, bottom) and validates the window.
void InvalidateWindow(Window* window);
struct PaintRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
bool BeginPaint(Window* window, PaintRect* paint);
void EndPaint(Window* window);

// ---- Window timers ---------------------------------------------------------

// SetTimer without a procedure: WM_TIMER (wParam = id) every ms milliseconds
// (at least 10) once the queue is empty; arming an id again replaces it.
// False when window is not the live one.
bool SetTimer(Window* window, uintptr_t id, uint32_t ms);
bool KillTimer(Window* window, uintptr_t id);

// ---- Cursor and placement --------------------------------------------------

// GetCursorPos in desktop coordinates, at the moment of the call.
bool GetCursorPos(Point* out);
// ScreenToClient into the window's client space (1024 x 768 for the game),
// also outside the window and when full screen scales the picture.
bool ScreenToClient(Window* window, Point* point);

// Asked at every mouse move with the client position: true hides the mouse
// cursor there (a video window playing under it). Installed by the movie
// service, which this service does not depend on; nullptr shows it always.
using CursorHider = bool (*)(int x, int y);
void SetCursorHider(CursorHider hider);
CursorHider CurrentCursorHider();

constexpr int kSmCxScreen = 0;
constexpr int kSmCyScreen = 1;
constexpr int kSmCyCaption = 4;
constexpr int kSmCxDlgFrame = 7;
constexpr int kSmCyDlgFrame = 8;
// GetSystemMetrics for the values above; 0 for others.
int GetSystemMetrics(int index);
// SetWindowPos(window, null, x, y, width, height, SWP_NOZORDER): x, y, width
// and height are the outer frame's, as the metrics above describe it.
bool SetWindowPos(Window* window, int x, int y, int width, int height);

// ---- Full screen -----------------------------------------------------------

struct DisplayMode {
  int bits_per_pixel = 0;
  int width = 0;
  int height = 0;
  int refresh_hz = 0;
};

// The desktop's mode (GetDeviceCaps BITSPIXEL, HORZRES, VERTRES, VREFRESH).
DisplayMode GetDesktopMode();
// ChangeDisplaySettingsA(CDS_FULLSCREEN): shows the live window full screen
// at mode's size, switching the display to it when it has such a mode, else
// full screen on the desktop's mode with the picture letterboxed. False when
// neither works (nothing changes then).
bool ChangeToFullScreen(const DisplayMode& mode);
// ChangeDisplaySettingsA(desktop, 0): back to the desktop mode and a window.
// Safe to call at any time.
void RestoreDisplayMode();

// ---- One instance ----------------------------------------------------------

// FindWindowA(caption, caption) turned around: claims the lock for this
// caption, held until the process ends. False when another process holds it.
bool ClaimSingleInstance(const char* sjis_caption);
void ReleaseSingleInstance();

// The lock file behind ClaimSingleInstance: "<caption>.lock" in
// $XDG_RUNTIME_DIR, else "<caption>-<uid>.lock" in /tmp (UTF-8 names).
std::string InstanceLockPath(const std::string& utf8_caption);
// flock'd lock on one file; the SDL backend's ClaimInstance.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock() { Release(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  // False only when another holder has the lock; a file that cannot be made
  // proves nothing and lets the start go on.
  bool Claim(const std::string& path);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Names a file to which the SDL backend writes "<width>x<height> <title>"
// (UTF-8, one line) once the window is open, so a test driving the real
// program knows its window is up and what it is.
constexpr const char* kWindowReportVariable = "SEIRAN_WINDOW_REPORT";

// ---- Shut-down -------------------------------------------------------------

// Closes the dialogs, destroys the window if it still lives and ends the
// window system (SDL). The sound service must be shut down first.
void ShutdownWindowSystem();

// ---- Backend ---------------------------------------------------------------

// What the window system provides: SDL in the program, a script in tests.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // Next input from the window system for window (the live window), waiting
  // at most timeout_ms; false when none came. Messages carry client
  // coordinates and Win32 parameters.
  virtual bool NextEvent(Window* window, uint32_t timeout_ms, Message* out) = 0;
  // The window has just been made.
  virtual void Opened(Window* window) {}
  // Makes a waiting NextEvent return early; called from any thread.
  virtual void Wake() = 0;

  virtual void Show(Window* window, bool show) = 0;
  virtual void Focus(Window* window) = 0;
  virtual void DisableTextInput(Window* window) = 0;
  virtual bool IsActive(Window* window) = 0;

  virtual bool CursorPos(Point* out) = 0;
  virtual bool ToClient(Window* window, Point* point) = 0;
  virtual int SystemMetric(int index) = 0;
  virtual bool MoveWindow(Window* window, int x, int y, int width, int height) = 0;

  virtual DisplayMode DesktopMode() = 0;
  virtual bool FullScreen(Window* window, const DisplayMode& mode) = 0;
  virtual void LeaveFullScreen(Window* window) = 0;

  virtual bool ClaimInstance(const std::string& utf8_caption) = 0;
  virtual void ReleaseInstance() = 0;

  virtual void Shutdown() = 0;
};

// SDL unless a test installed another backend. Installing (or restoring)
// starts a fresh window service: no classes, no queue, no timers.
WindowBackend& WindowSystem();
void SetWindowBackend(WindowBackend* backend);  // nullptr restores SDL

}  // namespace plat

// The message queue, window procedure binding, paint state, window timers and
// close signals shared by every window backend.
#include "platform/window.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/encoding.h"
#include "platform/mmtimer.h"

namespace plat {

WindowBackend& SdlWindowSystem();  // sdl/window_sdl.cpp

namespace {

// Longest single wait, so a close signal is noticed even with no timer armed.
constexpr uint32_t kWaitSlice = 50;
constexpr uint32_t kMinTimerMs = 10;

struct Timer {
  uintptr_t id = 0;
  uint32_t period = 0;
  uint32_t due = 0;
};

// Used without a lock, so it belongs to the main thread alone; what posting threads need sits
// apart under g_queue_mutex.
struct State {
  std::map<std::string, WindowProc> classes;
  WindowProc proc = nullptr;
  bool invalid = false;
  std::vector<Timer> timers;
  bool signals_installed = false;
  struct sigaction old_int {};
  struct sigaction old_term {};
};

WindowBackend* g_backend = nullptr;
State g_state;

// The queue and the live window are shared with posting threads.
std::mutex g_queue_mutex;
std::deque<Message> g_queue;
Window* g_live = nullptr;

volatile std::sig_atomic_t g_close_signal = 0;

// A handler can interrupt a thread that holds the queue mutex, so it sets a flag and leaves the
// queueing to TakeSignal.
extern "C" void OnCloseSignal(int) { g_close_signal = 1; }

void InstallSignals() {
  // A second pass would save OnCloseSignal as the old handler, and RestoreSignals could then not
  // bring back the real one.
  if (g_state.signals_installed) return;
  struct sigaction sa {};
  sa.sa_handler = &OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &g_state.old_int);
  sigaction(SIGTERM, &sa, &g_state.old_term);
  g_state.signals_installed = true;
}

void RestoreSignals() {
  if (!g_state.signals_installed) return;
  sigaction(SIGINT, &g_state.old_int, nullptr);
  sigaction(SIGTERM, &g_state.old_term, nullptr);
  g_state.signals_installed = false;
}

// Fits PostMessage to the hook's void* signature. The pointer is only compared there, so a late
// tick for a closed window is refused.
bool PostHook(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return PostMessage(static_cast<Window*>(window), message, wparam, lparam);
}

// Must not be called with g_queue_mutex held: the mutex is not recursive.
Window* Live() {
  std::lock_guard<std::mutex> g(g_queue_mutex);
  return g_live;
}

void Enqueue(const Message& m) {
  // The window system's expose is an invalid region, not a queued message.
  if (m.message == kWmPaint) {
    if (m.window && m.window == Live()) g_state.invalid = true;
    return;
  }
  std::lock_guard<std::mutex> g(g_queue_mutex);
  g_queue.push_back(m);
}

bool TakeQueued(Message* out) {
  std::lock_guard<std::mutex> g(g_queue_mutex);
  if (g_queue.empty()) return false;
  *out = g_queue.front();
  g_queue.pop_front();
  return true;
}

void TakeSignal() {
  if (!g_close_signal) return;
  // Cleared before queueing, so a signal landing in between counts again. Several signals before
  // this point make one close.
  g_close_signal = 0;
  if (Window* w = Live()) Enqueue(Message{w, kWmClose, 0, 0});
}

// Moves what the window system has into the queue, waiting up to timeout_ms
// for the first of it.
void Pump(uint32_t timeout_ms) {
  Window* w = Live();
  Message m;
  while (WindowSystem().NextEvent(w, timeout_ms, &m)) {
    Enqueue(m);
    timeout_ms = 0;
  }
}

// Leaves the invalid flag set. Until BeginPaint clears it, each call yields another kWmPaint, and
// timers get no turn because NextPending asks for paint first.
bool TakePaint(Message* out) {
  Window* w = Live();
  if (!w || !g_state.invalid) return false;
  *out = Message{w, kWmPaint, 0, 0};
  return true;
}

// Picks the most overdue timer: with dues 70 and 90 at time 100, TimeUntil(70, 90) is negative and
// 70 wins. With period 50 it is next due at 150, counted from now and not from 70.
bool TakeTimer(Message* out) {
  Window* w = Live();
  if (!w) return false;
  const uint32_t now = TimeMs();
  Timer* next = nullptr;
  for (Timer& t : g_state.timers) {
    if (!DeadlinePassed(t.due, now)) continue;
    if (!next || TimeUntil(t.due, next->due) < 0) next = &t;
  }
  if (!next) return false;
  // Like WM_TIMER, ticks missed while busy collapse into one.
  next->due = now + next->period;
  *out = Message{w, kWmTimer, next->id, 0};
  return true;
}

uint32_t WaitBeforeNextTimer() {
  const uint32_t now = TimeMs();
  uint32_t wait = kWaitSlice;
  for (const Timer& t : g_state.timers) {
    const int32_t left = TimeUntil(t.due, now);
    // An overdue timer counts as 0; cast straight to unsigned, its negative remainder would turn
    // into a huge wait. Timers 30 and 120 ms away give 30, and one 120 ms away alone gives the 50
    // ms slice.
    wait = std::min<uint32_t>(wait, left > 0 ? uint32_t(left) : 0);
  }
  return wait;
}

// Order of service: queued messages, fresh window-system events, paint, timers. The second
// TakeSignal picks up a signal that came in during the pump.
bool NextPending(Message* out) {
  TakeSignal();
  if (TakeQueued(out)) return true;
  Pump(0);
  TakeSignal();
  if (TakeQueued(out)) return true;
  return TakePaint(out) || TakeTimer(out);
}

// Forgets the live window without sending kWmDestroy or closing it.
void ResetState() {
  RestoreSignals();
  g_state.classes.clear();
  g_state.proc = nullptr;
  g_state.invalid = false;
  g_state.timers.clear();
  g_close_signal = 0;
  std::lock_guard<std::mutex> g(g_queue_mutex);
  g_queue.clear();
  g_live = nullptr;
}

}  // namespace

WindowBackend& WindowSystem() { return g_backend ? *g_backend : SdlWindowSystem(); }

void SetWindowBackend(WindowBackend* backend) {
  ResetState();
  g_backend = backend;
}

// ---- Window class and window -----------------------------------------------

bool RegisterWindowClass(const char* sjis_class_name, WindowProc proc) {
  if (!proc || !sjis_class_name) return false;
  return g_state.classes.emplace(sjis_class_name, proc).second;
}

bool UnregisterWindowClass(const char* sjis_class_name) {
  return sjis_class_name && g_state.classes.erase(sjis_class_name) > 0;
}

Window* CreateMainWindow(const char* sjis_class_name, const char* sjis_caption, int width,
                         int height) {
  if (!sjis_class_name || Live()) return nullptr;
  auto it = g_state.classes.find(sjis_class_name);
  if (it == g_state.classes.end()) return nullptr;
  Window* window = OpenWindow(sjis_caption, width, height);
  if (!window) return nullptr;
  // Copied out of the map, so unregistering the class later leaves the live window's procedure in
  // place.
  g_state.proc = it->second;
  g_state.invalid = true;
  g_state.timers.clear();
  {
    std::lock_guard<std::mutex> g(g_queue_mutex);
    g_live = window;
  }
  // Comes after g_live is set, since PostMessage turns away posts for a window that is not yet
  // live.
  SetPostMessageHook(&PostHook);
  // Drops a signal left over from an earlier window, which would close this one at once. Done
  // before the handlers go in, so a new signal is not lost.
  g_close_signal = 0;
  InstallSignals();
  WindowSystem().Opened(window);
  return window;
}

bool DestroyMainWindow(Window* window) {
  if (!window || window != Live()) return false;
  // Sent while the window is still live, so the procedure can still use calls that check for that.
  // What it posts to this window is erased below, but a kWmQuit from PostQuitMessage has a null
  // window and survives.
  if (g_state.proc) g_state.proc(window, kWmDestroy, 0, 0);
  {
    // Both changes share one lock; otherwise a thread could post to the dying window after the
    // queue was purged.
    std::lock_guard<std::mutex> g(g_queue_mutex);
    g_live = nullptr;
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(),
                                 [window](const Message& m) { return m.window == window; }),
                  g_queue.end());
  }
  g_state.proc = nullptr;
  g_state.invalid = false;
  g_state.timers.clear();
  RestoreSignals();
  // Closed last, when neither g_live nor the queue leads to the pointer any more.
  CloseWindow();
  return true;
}

Window* LiveWindow() { return Live(); }

void ShowWindow(Window* window, int show_command) {
  if (window && window == Live()) WindowSystem().Show(window, show_command != 0);
}

// Calls the procedure directly, ahead of anything queued.
void UpdateWindow(Window* window) {
  if (window && window == Live() && g_state.invalid && g_state.proc) {
    g_state.proc(window, kWmPaint, 0, 0);
  }
}

void SetFocus(Window* window) {
  if (window && window == Live()) WindowSystem().Focus(window);
}

void DisableInputMethod(Window* window) {
  if (window && window == Live()) WindowSystem().DisableTextInput(window);
}

Window* GetActiveWindow() {
  Window* w = Live();
  return w && WindowSystem().IsActive(w) ? w : nullptr;
}

// ---- Messages --------------------------------------------------------------

int GetMessage(Message* out) {
  if (!out) return -1;
  for (;;) {
    if (NextPending(out)) return out->message == kWmQuit ? 0 : 1;
    // Tested only after the queue came up empty, so a quit message posted during destruction is
    // still delivered.
    if (!Live()) return -1;
    // Events go into the queue and the next round fetches them. A timer coming due just ends the
    // wait early.
    Pump(WaitBeforeNextTimer());
  }
}

bool PeekMessage(Message* out) { return out && NextPending(out); }

intptr_t DispatchMessage(const Message& message) {
  // Tested first, so a dialog's message does not depend on the game window being alive.
  if (message.dialog) return DispatchDialogMessage(message);
  if (!message.window || message.window != Live() || !g_state.proc) return 0;
  return g_state.proc(message.window, message.message, message.wparam, message.lparam);
}

bool DispatchOnePending() {
  Message m;
  if (!PeekMessage(&m)) return false;
  DispatchMessage(m);
  return true;
}

bool PostMessage(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  {
    std::lock_guard<std::mutex> g(g_queue_mutex);
    if (window && window != g_live) return false;
    g_queue.push_back(Message{window, message, wparam, lparam});
  }
  // Outside the lock, so the woken thread does not run straight into a held mutex.
  WindowSystem().Wake();
  return true;
}

// Joins the back of the queue, so messages already there are handled first. The exit code travels
// in wparam.
void PostQuitMessage(int exit_code) {
  PostMessage(nullptr, kWmQuit, static_cast<uintptr_t>(exit_code), 0);
}

intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t, intptr_t) {
  switch (message) {
    case kWmClose:
      // Re-enters the window's procedure with kWmDestroy before returning; the window is gone
      // afterwards.
      DestroyMainWindow(window);
      return 0;
    case kWmPaint: {
      PaintRect r;
      BeginPaint(window, &r);
      EndPaint(window);
      return 0;
    }
    default:
      return 0;
  }
}

// Repeated calls before the next paint collapse into one kWmPaint.
void InvalidateWindow(Window* window) {
  if (window && window == Live()) g_state.invalid = true;
}

// The rectangle is the whole picture, 0, 0, 1024, 768 for one of that size, or all zeros when
// nothing was invalid. Validation happens here and not in EndPaint, so an InvalidateWindow during
// drawing brings another paint.
bool BeginPaint(Window* window, PaintRect* paint) {
  if (!window || window != Live()) return false;
  PaintRect r;
  if (g_state.invalid) {
    const PictureView v = WindowPicture();
    r = PaintRect{0, 0, v.width, v.height};
  }
  if (paint) *paint = r;
  g_state.invalid = false;
  return true;
}

void EndPaint(Window*) {}

// ---- Window timers ---------------------------------------------------------

bool SetTimer(Window* window, uintptr_t id, uint32_t ms) {
  if (!window || window != Live()) return false;
  const uint32_t period = std::max(ms, kMinTimerMs);
  const uint32_t due = TimeMs() + period;
  for (Timer& t : g_state.timers) {
    if (t.id == id) {
      t.period = period;
      // Re-arming restarts the countdown from now.
      t.due = due;
      return true;
    }
  }
  g_state.timers.push_back(Timer{id, period, due});
  return true;
}

// Ticks are made on demand in TakeTimer and not queued ahead, so a killed timer leaves no stale
// tick behind.
bool KillTimer(Window* window, uintptr_t id) {
  if (!window || window != Live()) return false;
  auto& ts = g_state.timers;
  auto it = std::find_if(ts.begin(), ts.end(), [id](const Timer& t) { return t.id == id; });
  if (it == ts.end()) return false;
  ts.erase(it);
  return true;
}

// ---- Cursor and placement --------------------------------------------------

namespace {
// Kept out of g_state, so it outlasts both the window and a change of backend.
CursorHider g_cursor_hider = nullptr;
}  // namespace

void SetCursorHider(CursorHider hider) { g_cursor_hider = hider; }
CursorHider CurrentCursorHider() { return g_cursor_hider; }

bool GetCursorPos(Point* out) { return out && WindowSystem().CursorPos(out); }

bool ScreenToClient(Window* window, Point* point) {
  if (!point || !window || window != Live()) return false;
  return WindowSystem().ToClient(window, point);
}

int GetSystemMetrics(int index) {
  switch (index) {
    case kSmCxScreen:
    case kSmCyScreen:
    case kSmCyCaption:
    case kSmCxDlgFrame:
    case kSmCyDlgFrame:
      return WindowSystem().SystemMetric(index);
    default:
      return 0;
  }
}

bool SetWindowPos(Window* window, int x, int y, int width, int height) {
  if (!window || window != Live()) return false;
  return WindowSystem().MoveWindow(window, x, y, width, height);
}

// ---- Full screen -----------------------------------------------------------

DisplayMode GetDesktopMode() {
  // The depth follows the display service, which may be told to report 16;
  // asking it first also brings the window system up.
  const int bits = DesktopBitsPerPixel();
  DisplayMode m = WindowSystem().DesktopMode();
  m.bits_per_pixel = bits;
  return m;
}

bool ChangeToFullScreen(const DisplayMode& mode) {
  Window* w = Live();
  if (!w || mode.width <= 0 || mode.height <= 0) return false;
  return WindowSystem().FullScreen(w, mode);
}

void RestoreDisplayMode() {
  if (Window* w = Live()) WindowSystem().LeaveFullScreen(w);
}

// ---- One instance ----------------------------------------------------------

bool ClaimSingleInstance(const char* sjis_caption) {
  return WindowSystem().ClaimInstance(ToUtf8(sjis_caption ? sjis_caption : ""));
}

void ReleaseSingleInstance() { WindowSystem().ReleaseInstance(); }

std::string InstanceLockPath(const std::string& utf8_caption) {
  std::string name = utf8_caption.empty() ? std::string("window") : utf8_caption;
  // A slash would name a subdirectory: "a/b" becomes "a_b.lock" in the runtime directory, or
  // "/tmp/a_b-1000.lock" for user 1000.
  std::replace(name.begin(), name.end(), '/', '_');
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime_dir && *runtime_dir && stat(runtime_dir, &st) == 0 && S_ISDIR(st.st_mode)) {
    std::string dir = runtime_dir;
    if (dir.back() != '/') dir += '/';
    return dir + name + ".lock";
  }
  // /tmp is shared between users: one lock per user.
  return "/tmp/" + name + "-" + std::to_string(getuid()) + ".lock";
}

bool InstanceLock::Claim(const std::string& path) {
  // flock conflicts between two opens of one file even within a process, so our own earlier lock
  // has to go first.
  Release();
  // Without O_CLOEXEC a program started from here would inherit the descriptor and keep the lock
  // after we exit. A symbolic link at this path makes the open fail.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) break;
    if (errno == EINTR) continue;
    // Read before close, which may overwrite errno. Any other error answers true with fd_ still
    // -1, so Held() stays false.
    const bool held_elsewhere = errno == EWOULDBLOCK;
    close(fd);
    return !held_elsewhere;
  }
  fd_ = fd;
  return true;
}

// The file stays on disk. A leftover one does not block the next start, since only the flock
// counts and the kernel drops it when the process ends.
void InstanceLock::Release() {
  if (fd_ < 0) return;
  close(fd_);  // drops the flock
  fd_ = -1;
}

// ---- Shut-down -------------------------------------------------------------

void ShutdownWindowSystem() {
  // Dialogs and window go before the backend's Shutdown, as closing them still needs the window
  // system.
  CloseAllDialogWindows();
  if (Window* w = Live()) DestroyMainWindow(w);
  WindowSystem().Shutdown();
}

}  // namespace plat

// Window system for tests: input comes from a script on the virtual clock,
// and every call on the window system is recorded.
//
// Each scripted event waits its delay (virtual milliseconds after the one
// before it) and then arrives. A wait of the message loop sleeps the virtual
// clock, so window timers fall due in between. When the script has run out,
// the next wait closes the window, as a user would, so a loop under test
// always ends.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/window.h"

namespace plat::fake {

class FakeWindowSystem : public WindowBackend {
 public:
  struct Scripted {
    uint32_t after_ms = 0;
    Message message;          // window filled in on arrival
    bool to_window = true;    // false: a message to the thread
    bool moves_cursor = false;
  };

  // Script. Coordinates are client coordinates; buttons are 1 left, 2 right,
  // 4 middle (the MK_ bits of the mouse messages follow from what is held).
  void Add(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0, uint32_t after_ms = 0);
  void KeyDown(int vk, uint32_t after_ms = 0, bool repeat = false);
  void KeyUp(int vk, uint32_t after_ms = 0);
  void ButtonDown(int button, int x, int y, uint32_t after_ms = 0);
  void ButtonUp(int button, int x, int y, uint32_t after_ms = 0);
  void MouseMove(int x, int y, uint32_t after_ms = 0);
  void Wheel(int delta, uint32_t after_ms = 0);
  void Close(uint32_t after_ms = 0);  // the close button
  void Expose(uint32_t after_ms = 0);
  // Input of the dialog window with this id (platform/dialog.h): a message
  // for it, a left click at client (x, y), typed characters, its close box.
  void ToDialog(int dialog, uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0,
                uint32_t after_ms = 0);
  void DialogClick(int dialog, int x, int y, uint32_t after_ms = 0);
  void DialogType(int dialog, const std::string& text, uint32_t after_ms = 0);
  void DialogClose(int dialog, uint32_t after_ms = 0);
  size_t Pending() const { return script_.size(); }

  // WindowBackend.
  bool NextEvent(Window* window, uint32_t timeout_ms, Message* out) override;
  void Wake() override { wakes++; }
  void Show(Window* window, bool show) override;
  void Focus(Window*) override { focus_calls++; }
  void DisableTextInput(Window*) override { text_input_off++; }
  bool IsActive(Window*) override { return active; }
  bool CursorPos(Point* out) override;
  bool ToClient(Window*, Point* point) override;
  int SystemMetric(int index) override;
  bool MoveWindow(Window*, int x, int y, int width, int height) override;
  DisplayMode DesktopMode() override { return desktop; }
  bool FullScreen(Window*, const DisplayMode& mode) override;
  void LeaveFullScreen(Window*) override;
  bool ClaimInstance(const std::string& utf8_caption) override;
  void ReleaseInstance() override { releases++; }
  void Shutdown() override { shutdowns++; }

  // Settings.
  // Called whenever the loop asks for an event and the script is empty, so a
  // test can answer what the program shows with the next input.
  std::function<void()> on_idle;
  bool close_when_done = true;
  bool active = true;
  Point cursor{};         // desktop coordinates
  Point client_origin{};  // where the client area lies on the desktop
  std::map<int, int> metrics{{kSmCxScreen, 1920}, {kSmCyScreen, 1080}, {kSmCyCaption, 19},
                             {kSmCxDlgFrame, 3},  {kSmCyDlgFrame, 3}};
  DisplayMode desktop{32, 1920, 1080, 60};
  bool refuse_full_screen = false;
  bool other_instance = false;

  // Records.
  struct Move {
    int x, y, width, height;
    bool full_screen;  // the display was switched when the move came
  };
  std::vector<bool> shows;
  int focus_calls = 0;
  int text_input_off = 0;
  std::vector<DisplayMode> full_screen_requests;
  bool full_screen = false;  // the display is switched right now
  int leave_calls = 0;
  std::vector<Move> moves;
  std::vector<std::string> claims;  // UTF-8 captions
  int releases = 0;
  int shutdowns = 0;
  std::atomic<int> wakes{0};
  uint64_t waited_ms = 0;  // virtual time spent waiting for events
  bool auto_closed = false;

 private:
  void Push(Scripted s) { script_.push_back(s); }
  std::deque<Scripted> script_;
  uintptr_t held_ = 0;  // buttons held as the script stands so far
};

}  // namespace plat::fake

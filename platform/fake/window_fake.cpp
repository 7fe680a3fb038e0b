/*
 * Plays back a script of window messages in place of a real window system and logs the requests
 * made of it. The scripting methods hand timed events to Push, and NextEvent takes them from the
 * front of script_, sleeping through each delay and adding it to waited_ms. Button state is fixed
 * when an event is scripted, while the cursor moves only when the event is delivered.
 */
#include <algorithm>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/fake/fake_window.h"

namespace plat::fake {

namespace {

uintptr_t BitOf(int button) {
  switch (button) {
    case 1: return kMkLButton;
    case 2: return kMkRButton;
    case 4: return kMkMButton;
    default: return 0;
  }
}

uint32_t DownMessage(int button) {
  return button == 2 ? kWmRButtonDown : button == 4 ? kWmMButtonDown : kWmLButtonDown;
}

uint32_t UpMessage(int button) {
  return button == 2 ? kWmRButtonUp : button == 4 ? kWmMButtonUp : kWmLButtonUp;
}

}  // namespace

void FakeWindowSystem::Add(uint32_t message, uintptr_t wparam, intptr_t lparam,
                           uint32_t after_ms) {
  Scripted s;
  s.after_ms = after_ms;
  s.message = Message{nullptr, message, wparam, lparam};
  // A quit message is delivered with a null window; the others scripted here get the window passed
  // to NextEvent.
  s.to_window = message != kWmQuit;
  Push(s);
}

void FakeWindowSystem::KeyDown(int vk, uint32_t after_ms, bool repeat) {
  // As in Win32 key messages, bit 0 is a repeat count of 1 and bit 30 says the key was already
  // down.
  Add(kWmKeyDown, uintptr_t(vk), intptr_t(1u | (repeat ? 1u << 30 : 0u)), after_ms);
}

void FakeWindowSystem::KeyUp(int vk, uint32_t after_ms) {
  Add(kWmKeyUp, uintptr_t(vk), intptr_t(1u | 1u << 30 | 1u << 31), after_ms);
}

void FakeWindowSystem::ButtonDown(int button, int x, int y, uint32_t after_ms) {
  // Updated before the message is built, so a press carries its own bit; ButtonUp clears the bit
  // first, so a release does not.
  held_ |= BitOf(button);
  Scripted s{after_ms, Message{nullptr, DownMessage(button), held_, MakeLParam(x, y)}, true, true};
  Push(s);
}

void FakeWindowSystem::ButtonUp(int button, int x, int y, uint32_t after_ms) {
  held_ &= ~BitOf(button);
  Scripted s{after_ms, Message{nullptr, UpMessage(button), held_, MakeLParam(x, y)}, true, true};
  Push(s);
}

void FakeWindowSystem::MouseMove(int x, int y, uint32_t after_ms) {
  Scripted s{after_ms, Message{nullptr, kWmMouseMove, held_, MakeLParam(x, y)}, true, true};
  Push(s);
}

void FakeWindowSystem::Wheel(int delta, uint32_t after_ms) {
  // The signed delta fills the high word and the held buttons the low one: -120 becomes 0xFF88,
  // giving 0xFF880000 with no button held.
  const uintptr_t w = uintptr_t(uint16_t(int16_t(std::clamp(delta, -32768, 32767)))) << 16 | held_;
  Add(kWmMouseWheel, w, 0, after_ms);
}

void FakeWindowSystem::Close(uint32_t after_ms) { Add(kWmClose, 0, 0, after_ms); }

void FakeWindowSystem::Expose(uint32_t after_ms) { Add(kWmPaint, 0, 0, after_ms); }

void FakeWindowSystem::ToDialog(int dialog, uint32_t message, uintptr_t wparam, intptr_t lparam,
                                uint32_t after_ms) {
  Scripted s;
  s.after_ms = after_ms;
  s.message = Message{nullptr, message, wparam, lparam, dialog};
  s.to_window = false;
  Push(s);
}

void FakeWindowSystem::DialogClick(int dialog, int x, int y, uint32_t after_ms) {
  ToDialog(dialog, kWmLButtonDown, kMkLButton, MakeLParam(x, y), after_ms);
}

void FakeWindowSystem::DialogType(int dialog, const std::string& text, uint32_t after_ms) {
  for (char c : text) {
    // The unsigned cast keeps byte 0x82 as 0x82 instead of sign-extending it. Only the first byte
    // waits; the rest follow without delay.
    ToDialog(dialog, kWmChar, static_cast<unsigned char>(c), 0, after_ms);
    after_ms = 0;
  }
}

void FakeWindowSystem::DialogClose(int dialog, uint32_t after_ms) {
  ToDialog(dialog, kWmClose, 0, 0, after_ms);
}

bool FakeWindowSystem::NextEvent(Window* window, uint32_t timeout_ms, Message* out) {
  // The callback may script more events, so emptiness is tested again afterwards.
  if (script_.empty() && on_idle) on_idle();
  if (script_.empty()) {
    if (timeout_ms == 0) return false;
    if (close_when_done && window && !auto_closed) {
      auto_closed = true;
      *out = Message{window, kWmClose, 0, 0};
      return true;
    }
    SleepMs(timeout_ms);
    waited_ms += timeout_ms;
    return false;
  }
  Scripted& next = script_.front();
  // An event due in 50 ms, polled with a 20 ms timeout, gives false twice, leaving 30 and then 10;
  // the third call sleeps 10 ms and delivers it.
  if (next.after_ms > timeout_ms) {
    SleepMs(timeout_ms);
    waited_ms += timeout_ms;
    next.after_ms -= timeout_ms;
    return false;
  }
  if (next.after_ms) {
    SleepMs(next.after_ms);
    waited_ms += next.after_ms;
  }
  *out = next.message;
  out->window = next.to_window ? window : nullptr;
  if (next.moves_cursor) {
    cursor = Point{client_origin.x + LowWordSigned(uintptr_t(out->lparam)),
                   client_origin.y + HighWordSigned(uintptr_t(out->lparam))};
  }
  // Wheel messages carry screen coordinates, unlike the client ones of the mouse buttons, and the
  // position is known only once earlier moves have played.
  if (out->message == kWmMouseWheel) out->lparam = MakeLParam(cursor.x, cursor.y);
  // Popped last, because next refers to the front element.
  script_.pop_front();
  return true;
}

void FakeWindowSystem::Show(Window*, bool show) { shows.push_back(show); }

bool FakeWindowSystem::CursorPos(Point* out) {
  *out = cursor;
  return true;
}

bool FakeWindowSystem::ToClient(Window*, Point* point) {
  point->x -= client_origin.x;
  point->y -= client_origin.y;
  return true;
}

int FakeWindowSystem::SystemMetric(int index) {
  auto it = metrics.find(index);
  return it == metrics.end() ? 0 : it->second;
}

bool FakeWindowSystem::MoveWindow(Window*, int x, int y, int width, int height) {
  moves.push_back(Move{x, y, width, height, full_screen});
  return true;
}

bool FakeWindowSystem::FullScreen(Window*, const DisplayMode& mode) {
  full_screen_requests.push_back(mode);
  // A refused request is still logged, but full_screen keeps its value.
  if (refuse_full_screen) return false;
  full_screen = true;
  return true;
}

void FakeWindowSystem::LeaveFullScreen(Window*) {
  leave_calls++;
  full_screen = false;
}

bool FakeWindowSystem::ClaimInstance(const std::string& utf8_caption) {
  claims.push_back(utf8_caption);
  return !other_instance;
}

}  // namespace plat::fake

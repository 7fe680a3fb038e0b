// Multimedia timers (timeSetEvent and friends): periodic callbacks on a
// timer thread, and the one thing such a callback may do: post a message to
// the window, which is then handled on the main thread.
#pragma once
#include <cstdint>

namespace plat {

constexpr uint32_t kWmApp = 0x8000;

// Thread-safe PostMessageA to a window. The window service installs it;
// until then posts go nowhere and report false.
using PostMessageHook = bool (*)(void* window, uint32_t message, uintptr_t wparam,
                                 intptr_t lparam);
void SetPostMessageHook(PostMessageHook hook);
bool PostWindowMessage(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam);

struct TimerCaps {
  uint32_t period_min = 0;
  uint32_t period_max = 0;
};

// Runs on the timer's own thread.
using TimerProc = void (*)(uint32_t timer_id, void* user);

class MultimediaTimerService {
 public:
  virtual ~MultimediaTimerService() = default;
  virtual TimerCaps GetDevCaps() = 0;
  virtual void BeginPeriod(uint32_t ms) = 0;
  virtual void EndPeriod(uint32_t ms) = 0;
  // A periodic timer; its identifier, never 0, or 0 when refused (period
  // outside the caps, no procedure).
  virtual uint32_t SetEvent(uint32_t period_ms, uint32_t resolution_ms, TimerProc proc,
                            void* user) = 0;
  // Once this returns the procedure no longer runs (unless called from the
  // procedure itself, which only stops further calls). False for an unknown
  // identifier.
  virtual bool KillEvent(uint32_t timer_id) = 0;
};

// The service in force: real threads unless a test installed another.
MultimediaTimerService& MultimediaTimers();
void SetMultimediaTimers(MultimediaTimerService* service);  // nullptr restores the real one

}  // namespace plat

// Multimedia timers for tests: nothing runs by itself; a test fires the
// running timers when it wants a tick. Also a recorder for posted messages.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/mmtimer.h"

namespace plat::fake {

class FakeMultimediaTimers : public MultimediaTimerService {
 public:
  struct Event {
    uint32_t period_ms = 0;
    uint32_t resolution_ms = 0;
    TimerProc proc = nullptr;
    void* user = nullptr;
  };

  TimerCaps GetDevCaps() override { return caps; }
  void BeginPeriod(uint32_t ms) override;
  void EndPeriod(uint32_t ms) override;
  uint32_t SetEvent(uint32_t period_ms, uint32_t resolution_ms, TimerProc proc,
                    void* user) override;
  bool KillEvent(uint32_t timer_id) override;

  // Calls every running timer's procedure once, as one period would.
  void FireAll();
  int Running() const { return static_cast<int>(events.size()); }

  TimerCaps caps{1, 1000000};
  std::map<uint32_t, Event> events;  // the running timers by identifier
  int period_balance = 0;            // BeginPeriod minus EndPeriod calls
  std::vector<uint32_t> begun;       // every BeginPeriod argument
  uint32_t started = 0;              // SetEvent calls that started a timer

 private:
  uint32_t next_id_ = 0;
};

struct PostedMessage {
  void* window;
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

// Installs a post hook that records every message (from any thread) while
// the recorder lives.
class PostRecorder {
 public:
  PostRecorder();
  ~PostRecorder();
  std::vector<PostedMessage> Messages() const;
  void Clear();
};

}  // namespace plat::fake

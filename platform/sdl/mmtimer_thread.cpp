// Real multimedia timers: one thread per timer, woken on a steady clock.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/mmtimer.h"

namespace plat {

namespace {

constexpr uint32_t kPeriodMin = 1;
constexpr uint32_t kPeriodMax = 1000000;

struct Timer {
  uint32_t id = 0;
  std::chrono::milliseconds period{0};
  TimerProc proc = nullptr;
  void* user = nullptr;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;

  void Run() {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now() + period;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (wake.wait_until(lock, next, [this] { return stop; })) return;
      lock.unlock();
      proc(id, user);
      lock.lock();
      next += period;
      // After a stall, resume the beat instead of firing a burst.
      const auto now = Clock::now();
      if (next < now) next = now + period;
    }
  }
};

class ThreadTimerService : public MultimediaTimerService {
 public:
  ~ThreadTimerService() override {
    std::map<uint32_t, std::shared_ptr<Timer>> timers;
    {
      std::lock_guard<std::mutex> g(mutex_);
      timers.swap(timers_);
    }
    for (auto& [id, t] : timers) Finish(*t);
  }

  TimerCaps GetDevCaps() override { return {kPeriodMin, kPeriodMax}; }
  // The Linux timers are already fine-grained.
  void BeginPeriod(uint32_t) override {}
  void EndPeriod(uint32_t) override {}

  uint32_t SetEvent(uint32_t period_ms, uint32_t, TimerProc proc, void* user) override {
    if (!proc || period_ms < kPeriodMin || period_ms > kPeriodMax) return 0;
    auto timer = std::make_shared<Timer>();
    timer->period = std::chrono::milliseconds(period_ms);
    timer->proc = proc;
    timer->user = user;
    std::lock_guard<std::mutex> g(mutex_);
    if (++next_id_ == 0) next_id_ = 1;
    timer->id = next_id_;
    // The thread shares the record: a timer killed from its own procedure
    // ends after the service has let go of it.
    timer->thread = std::thread([timer] { timer->Run(); });
    timers_[timer->id] = timer;
    return timer->id;
  }

  bool KillEvent(uint32_t timer_id) override {
    std::shared_ptr<Timer> timer;
    {
      std::lock_guard<std::mutex> g(mutex_);
      auto it = timers_.find(timer_id);
      if (it == timers_.end()) return false;
      timer = std::move(it->second);
      timers_.erase(it);
    }
    Finish(*timer);
    return true;
  }

 private:
  static void Finish(Timer& t) {
    {
      std::lock_guard<std::mutex> g(t.mutex);
      t.stop = true;
    }
    t.wake.notify_all();
    if (!t.thread.joinable()) return;
    if (t.thread.get_id() == std::this_thread::get_id()) {
      // Killed from its own procedure: the thread ends by itself.
      t.thread.detach();
      return;
    }
    t.thread.join();
  }

  std::mutex mutex_;
  std::map<uint32_t, std::shared_ptr<Timer>> timers_;
  uint32_t next_id_ = 0;
};

}  // namespace

MultimediaTimerService& ThreadTimers() {
  static ThreadTimerService service;
  return service;
}

}  // namespace plat

// Test timers fired by hand, and the recording post hook.
#include "platform/fake/fake_mmtimer.h"

namespace plat::fake {

void FakeMultimediaTimers::BeginPeriod(uint32_t ms) {
  ++period_balance;
  begun.push_back(ms);
}

void FakeMultimediaTimers::EndPeriod(uint32_t) { --period_balance; }

uint32_t FakeMultimediaTimers::SetEvent(uint32_t period_ms, uint32_t resolution_ms,
                                        TimerProc proc, void* user) {
  if (!proc || period_ms < caps.period_min || period_ms > caps.period_max) return 0;
  // Identifiers skip 0 when the counter wraps, because 0 is the failure answer.
  if (++next_id_ == 0) next_id_ = 1;
  events[next_id_] = Event{period_ms, resolution_ms, proc, user};
  ++started;
  return next_id_;
}

bool FakeMultimediaTimers::KillEvent(uint32_t timer_id) { return events.erase(timer_id) > 0; }

void FakeMultimediaTimers::FireAll() {
  // A procedure may kill timers: walk a copy.
  const auto snapshot = events;
  for (const auto& [id, e] : snapshot) {
    // An earlier procedure in this round may have killed this timer, so the live map decides.
    // Timers started during the round are not in the copy and first fire at the next FireAll.
    if (events.count(id)) e.proc(id, e.user);
  }
}

namespace {
// The hook is a plain function with no recorder to point to, so the messages live here, shared by
// every PostRecorder.
std::mutex g_posted_mutex;
std::vector<PostedMessage> g_posted;

bool RecordPost(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  std::lock_guard<std::mutex> g(g_posted_mutex);
  g_posted.push_back({window, message, wparam, lparam});
  return true;
}
}  // namespace

PostRecorder::PostRecorder() {
  // Emptied before the hook goes in, so messages from an earlier recorder don't show up in this
  // one.
  Clear();
  SetPostMessageHook(&RecordPost);
}

PostRecorder::~PostRecorder() { SetPostMessageHook(nullptr); }

std::vector<PostedMessage> PostRecorder::Messages() const {
  std::lock_guard<std::mutex> g(g_posted_mutex);
  return g_posted;
}

void PostRecorder::Clear() {
  std::lock_guard<std::mutex> g(g_posted_mutex);
  g_posted.clear();
}

}  // namespace plat::fake

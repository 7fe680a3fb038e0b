// Multimedia timers: real timer threads (real time, short periods) and the
// post hook the window service installs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/fake/fake_mmtimer.h"
#include "platform/mmtimer.h"
#include "tests/support/scoped_install.h"

namespace {

using namespace plat;
using namespace std::chrono_literals;

// Runs timer callbacks that post window messages and checks what a recorder receives. The real
// timers work on their own threads, so those tests poll against a five-second limit and ask for a
// minimum number of posts, not an exact one. The fake timers fire only on request, which makes
// exact counts possible.
int g_window;  // stands for the window handle

void PostToWindow(uint32_t, void* user) { PostWindowMessage(user, kWmApp + 1, 0, 0); }

// Returns the count actually reached, so a timeout shows up as a failed comparison in the caller.
size_t WaitForPosts(const fake::PostRecorder& rec, size_t n) {
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (rec.Messages().size() < n && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(1ms);
  }
  return rec.Messages().size();
}

TEST(MultimediaTimer, PostsThroughTheHookUntilKilled) {
  fake::PostRecorder rec;
  MultimediaTimerService& timers = MultimediaTimers();
  const TimerCaps caps = timers.GetDevCaps();
  EXPECT_EQ(caps.period_min, 1u);
  const uint32_t id = timers.SetEvent(5, caps.period_min, &PostToWindow, &g_window);
  ASSERT_NE(id, 0u);
  EXPECT_GE(WaitForPosts(rec, 3), 3u);
  EXPECT_TRUE(timers.KillEvent(id));
  // Counted right after KillEvent returns: no late post may arrive in the next 30 ms, six periods
  // of this timer.
  const size_t after_kill = rec.Messages().size();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(rec.Messages().size(), after_kill);
  for (const auto& m : rec.Messages()) {
    EXPECT_EQ(m.window, &g_window);
    EXPECT_EQ(m.message, 0x8001u);
    EXPECT_EQ(m.wparam, 0u);
    EXPECT_EQ(m.lparam, 0);
  }
  EXPECT_FALSE(timers.KillEvent(id));
}

TEST(MultimediaTimer, RefusesBadRequests) {
  MultimediaTimerService& timers = MultimediaTimers();
  EXPECT_EQ(timers.SetEvent(0, 1, &PostToWindow, nullptr), 0u);
  EXPECT_EQ(timers.SetEvent(10, 1, nullptr, nullptr), 0u);
  EXPECT_FALSE(timers.KillEvent(123456));
}

std::atomic<uint32_t> g_self_id{0};
std::atomic<int> g_self_calls{0};

// Kills the timer from inside its own callback. A KillEvent that waited for the running callback
// to finish would hang here.
void KillSelf(uint32_t id, void*) {
  ++g_self_calls;
  MultimediaTimers().KillEvent(id);
}

TEST(MultimediaTimer, KilledFromItsOwnProcedure) {
  g_self_calls = 0;
  const uint32_t id = MultimediaTimers().SetEvent(2, 1, &KillSelf, nullptr);
  ASSERT_NE(id, 0u);
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (g_self_calls == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(1ms);
  }
  // Leaves time for ten more periods of 2 ms, so a timer that survived its kill would be counted
  // again.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(g_self_calls.load(), 1);
  EXPECT_FALSE(MultimediaTimers().KillEvent(id));
}

TEST(MultimediaTimer, PostWithoutHookGoesNowhere) {
  SetPostMessageHook(nullptr);
  EXPECT_FALSE(PostWindowMessage(&g_window, kWmApp + 1, 0, 0));
}

TEST(MultimediaTimer, ManyTimersRunTogether) {
  fake::PostRecorder rec;
  uint32_t ids[4];
  for (uint32_t& id : ids) id = MultimediaTimers().SetEvent(3, 1, &PostToWindow, &g_window);
  // Twelve is the total over four timers, three rounds on average; it does not show that each one
  // fired.
  EXPECT_GE(WaitForPosts(rec, 12), 12u);
  for (uint32_t id : ids) EXPECT_TRUE(MultimediaTimers().KillEvent(id));
}

TEST(FakeMultimediaTimer, FiresOnlyWhenAsked) {
  fake::FakeMultimediaTimers fake;
  ScopedInstall timers_scope(&SetMultimediaTimers, &fake);
  fake::PostRecorder rec;
  const uint32_t id = MultimediaTimers().SetEvent(60, 1, &PostToWindow, &g_window);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(fake.Running(), 1);
  EXPECT_TRUE(rec.Messages().empty());
  // The 60 ms period plays no part: each FireAll calls the one running timer once.
  fake.FireAll();
  fake.FireAll();
  EXPECT_EQ(rec.Messages().size(), 2u);
  EXPECT_TRUE(MultimediaTimers().KillEvent(id));
  fake.FireAll();
  EXPECT_EQ(rec.Messages().size(), 2u);
  EXPECT_EQ(fake.Running(), 0);
}

}  // namespace

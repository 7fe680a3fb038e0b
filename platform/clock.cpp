/*
 * Reads the monotonic system clock for milliseconds and lets another clock be put in its place.
 * The pointer in force is never null, so Clock() needs no check.
 */
#include "platform/clock.h"

#include <ctime>

namespace plat {
namespace {

class RealClock : public ClockService {
 public:
  uint32_t Now() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
  }
  void Sleep(uint32_t ms) override {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted nanosleep writes the time left into ts, so the next round sleeps only that
    // remainder.
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
};

RealClock g_real_clock;
ClockService* g_clock = &g_real_clock;

}  // namespace

LocalTime ClockService::Local() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

ClockService& Clock() { return *g_clock; }
void SetClock(ClockService* clock) { g_clock = clock ? clock : &g_real_clock; }

}  // namespace plat

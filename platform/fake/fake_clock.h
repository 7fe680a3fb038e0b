// Virtual clock for tests: starts away from 0 and advances only on sleep or
// when the test advances it; its wall clock says what the test sets.
#pragma once
#include <cstdint>

#include "platform/clock.h"

namespace plat::fake {

class FakeClock : public ClockService {
 public:
  explicit FakeClock(uint32_t start = 1000000) : now_(start) {}
  uint32_t Now() override { return now_; }
  void Sleep(uint32_t ms) override {
    now_ += ms;
    slept_ += ms;
  }
  LocalTime Local() override { return local; }
  void Set(uint32_t now) { now_ = now; }
  void Advance(uint32_t ms) { now_ += ms; }
  // Total of every sleep so far.
  uint64_t Slept() const { return slept_; }

  // The wall clock's answer, set by the test.
  LocalTime local{2008, 10, 3, 14, 5};

 private:
  uint32_t now_;
  uint64_t slept_ = 0;
};

}  // namespace plat::fake

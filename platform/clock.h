// Millisecond clock and sleeping (the system's one time base).
#pragma once
#include <cstdint>

namespace plat {

// The clock wraps after 2^32 ms: compare deadlines with DeadlinePassed or by
// signed difference, never with '<'.
class ClockService {
 public:
  virtual ~ClockService() = default;
  virtual uint32_t Now() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// The clock in force: the real one unless a test installed another.
ClockService& Clock();
// Installs a clock (not owned); nullptr restores the real clock.
void SetClock(ClockService* clock);

inline uint32_t TimeMs() { return Clock().Now(); }
inline void SleepMs(uint32_t ms) { Clock().Sleep(ms); }

// Milliseconds left until deadline; zero or negative once it has passed.
inline int32_t TimeUntil(uint32_t deadline, uint32_t now) {
  return static_cast<int32_t>(deadline - now);
}
inline bool DeadlinePassed(uint32_t deadline, uint32_t now) {
  return TimeUntil(deadline, now) <= 0;
}

}  // namespace plat

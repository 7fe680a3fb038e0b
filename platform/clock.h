// Millisecond clock and sleeping (the system's one time base).
#pragma once
#include <cstdint>

namespace plat {

// The clock wraps after 2^32 ms: compare deadlines with DeadlinePassed or by
// signed difference, never with '<'.
// A local date and time of the wall clock (saves are dated with it).
struct LocalTime {
  int year = 0;    // the whole year
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
};

class ClockService {
 public:
  virtual ~ClockService() = default;
  virtual uint32_t Now() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // The system's local time unless a clock answers for itself.
  virtual LocalTime Local();
};

// The clock in force: the real one unless a test installed another.
ClockService& Clock();
// Installs a clock (not owned); nullptr restores the real clock.
void SetClock(ClockService* clock);

inline uint32_t TimeMs() { return Clock().Now(); }
inline void SleepMs(uint32_t ms) { Clock().Sleep(ms); }
inline LocalTime LocalNow() { return Clock().Local(); }

// Milliseconds left until deadline; zero or negative once it has passed.
inline int32_t TimeUntil(uint32_t deadline, uint32_t now) {
  return static_cast<int32_t>(deadline - now);
}
inline bool DeadlinePassed(uint32_t deadline, uint32_t now) {
  return TimeUntil(deadline, now) <= 0;
}

}  // namespace plat

/*
 * Checks that deadlines compare correctly across the 32-bit wrap, that fake and real clocks
 * advance when slept on, and that the random generator repeats a known sequence within 15 bits.
 * TimeMs and SleepMs go through the one installed clock, so the tests that swap it save the old
 * one first and put it back at the end.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/fake/fake_clock.h"
#include "platform/random.h"

TEST(Clock, DeadlinesCompareBySignedDifferenceAcrossTheWrap) {
  struct Case {
    uint32_t deadline, now;
    bool passed;
  } cases[] = {
      {100, 99, false},
      {100, 100, true},
      {100, 101, true},
      {5, 0xFFFFFFF0u, false},  // deadline just after the wrap
      {0xFFFFFFF0u, 5, true},   // now just after the wrap
  };
  for (const auto& c : cases)
    EXPECT_EQ(plat::DeadlinePassed(c.deadline, c.now), c.passed) << c.deadline << " " << c.now;
  // From 0xFFFFFFFB, five steps reach 0 and five more reach 5, so the wrapped difference is 10.
  EXPECT_EQ(plat::TimeUntil(5, 0xFFFFFFFBu), 10);
}

TEST(Clock, FakeClockStartsAwayFromZeroAndAdvancesOnSleep) {
  plat::fake::FakeClock clock;
  plat::ClockService& old = plat::Clock();
  plat::SetClock(&clock);
  uint32_t t0 = plat::TimeMs();
  EXPECT_NE(t0, 0u);
  plat::SleepMs(250);
  EXPECT_EQ(plat::TimeMs() - t0, 250u);
  EXPECT_EQ(clock.Slept(), 250u);
  plat::SetClock(&old);
}

TEST(Clock, RealClockMoves) {
  plat::ClockService& old = plat::Clock();
  plat::SetClock(nullptr);
  uint32_t t0 = plat::TimeMs();
  plat::SleepMs(20);
  EXPECT_GE(plat::TimeMs() - t0, 19u);
  plat::SetClock(&old);
}

TEST(Random, ClassicSequenceFromSeed) {
  // The classic generator: state * 214013 + 2531011, bits 16..30.
  plat::Srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int e : expected) EXPECT_EQ(plat::Rand(), e);
}

TEST(Random, ResultsStayIn15Bits) {
  plat::Srand(0xDEADBEEF);
  for (int i = 0; i < 100000; ++i) {
    int r = plat::Rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

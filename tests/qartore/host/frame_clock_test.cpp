// The frame clock stands still while suspended and leaves the suspended time
// out; frame periods and second conversions of the host contract.
#include <gtest/gtest.h>

#include "qartore/host/frame_clock.hpp"

namespace {

using namespace std::chrono_literals;
using qartore::host::Clock;
using qartore::host::frame_clock::FrameClock;

TEST(FrameClock, SamplesWhileSuspendedStandStill) {
  const Clock::time_point t0{};
  FrameClock clock(t0);
  EXPECT_EQ(clock.sample(t0 + 100ms), std::make_pair(Clock::duration(100ms), 0.1f));
  clock.suspend(t0 + 250ms);
  // The first sample while suspended reaches up to the suspension, later ones stay.
  EXPECT_EQ(clock.sample(t0 + 400ms), std::make_pair(Clock::duration(250ms), 0.15f));
  EXPECT_EQ(clock.sample(t0 + 900ms), std::make_pair(Clock::duration(250ms), 0.0f));
  clock.resume(t0 + 1000ms);
  EXPECT_EQ(clock.paused(), 750ms);
  EXPECT_EQ(clock.sample(t0 + 1050ms), std::make_pair(Clock::duration(300ms), 0.05f));
}

TEST(FrameClock, FirstSuspensionStaysAndResumeOnARunningClockIsNothing) {
  const Clock::time_point t0{};
  FrameClock clock(t0);
  clock.resume(t0 + 10ms);
  EXPECT_FALSE(clock.suspended());
  EXPECT_EQ(clock.paused(), 0ms);
  clock.suspend(t0 + 100ms);
  clock.suspend(t0 + 300ms);
  clock.resume(t0 + 500ms);
  EXPECT_EQ(clock.paused(), 400ms);
  EXPECT_EQ(clock.sample(t0 + 600ms).first, 200ms);
}

TEST(FrameClock, NeverGoesBelowZero) {
  const Clock::time_point t0 = Clock::time_point{} + 10s;
  FrameClock clock(t0);
  // An instant before the origin, and a later sample earlier than the last.
  EXPECT_EQ(clock.sample(t0 - 1s), std::make_pair(Clock::duration::zero(), 0.0f));
  EXPECT_EQ(clock.sample(t0 + 2s).first, 2s);
  EXPECT_EQ(clock.sample(t0 + 1s), std::make_pair(Clock::duration(1s), 0.0f));
  // Created already suspended at its origin, as the window host does: it
  // counts from the first resume.
  FrameClock window(t0);
  window.suspend(t0);
  window.resume(t0 + 5s);
  EXPECT_EQ(window.sample(t0 + 6s).first, 1s);
}

TEST(HostContract, PeriodsAndSeconds) {
  // The period is worked out in 32-bit float, as both loops count it.
  EXPECT_EQ(qartore::host::frame_time(0), 1s);
  EXPECT_EQ(qartore::host::frame_time(1), 1s);
  EXPECT_EQ(qartore::host::frame_time(60), 16'666'668ns);
  EXPECT_EQ(qartore::host::frame_time(10), 100'000'001ns);
  EXPECT_EQ(qartore::host::seconds(1500ms), 1.5f);
  EXPECT_EQ(qartore::host::seconds(Clock::duration(3'000'000'001ns)), 3.0f + 1.0f / 1e9f);
  EXPECT_EQ(qartore::host::FrameControl{}.quit, false);
}

}  // namespace

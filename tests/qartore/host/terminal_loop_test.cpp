// The terminal loop's deadlines, and the loop run with a clock and an input
// it is handed.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "qartore/host/terminal_loop.hpp"

namespace {

using namespace std::chrono_literals;
using qartore::host::Clock;
using qartore::host::FrameControl;
using qartore::host::FrameInput;
using qartore::host::FrameSchedule;
using qartore::host::LoopServices;
using qartore::host::frame_time;
using qartore::host::run_terminal_loop;
using qartore::input::InputPacket;
using qartore::render::OutputColorMode;

// The loop only hands the display on to the frames.
class SilentDisplay final : public qartore::presentation::Display {
 public:
  qartore::core::IoResult<void> present(const qartore::render::Buffer&) override { return {}; }
  qartore::core::IoResult<qartore::presentation::DisplaySize> size() override {
    return qartore::presentation::DisplaySize{80, 24};
  }
  OutputColorMode color_capability() const override { return OutputColorMode::Truecolor; }
  OutputColorMode color_mode() const override { return OutputColorMode::Truecolor; }
  void set_color_mode(OutputColorMode) override {}
  void invalidate() override {}
  qartore::core::IoResult<void> restore() override { return {}; }
};

TEST(FrameSchedule, NeverCatchesUp) {
  const Clock::time_point t0{};
  FrameSchedule schedule(t0, 10);
  EXPECT_EQ(schedule.wait(t0), 0ns);
  schedule.frame_ran(t0);
  EXPECT_EQ(schedule.deadline(), t0 + frame_time(10));
  // Input before the deadline leaves it where it is.
  schedule.frame_ran(t0 + 30ms);
  EXPECT_EQ(schedule.deadline(), t0 + frame_time(10));
  EXPECT_EQ(schedule.wait(t0 + 30ms), frame_time(10) - 30ms);
  // A little late: one period on from the old deadline.
  schedule.frame_ran(t0 + 120ms);
  EXPECT_EQ(schedule.deadline(), t0 + 2 * frame_time(10));
  // Stalled for several periods: one period after now.
  schedule.frame_ran(t0 + 1s);
  EXPECT_EQ(schedule.deadline(), t0 + 1s + frame_time(10));
  // A new rate restarts from now; the same rate changes nothing.
  schedule.rate_asked(t0 + 1010ms, 20);
  EXPECT_EQ(schedule.deadline(), t0 + 1010ms + frame_time(20));
  schedule.rate_asked(t0 + 1020ms, 20);
  EXPECT_EQ(schedule.deadline(), t0 + 1010ms + frame_time(20));
  FrameSchedule zero(t0, 0);
  zero.frame_ran(t0);
  EXPECT_EQ(zero.deadline(), t0 + 1s);
}

// Time passes only in polls: a poll sleeps its whole timeout unless a
// scripted input arrives first, at its instant.
struct FakeWorld final : qartore::input::InputDevice {
  Clock::time_point now{};
  struct Arrival {
    Clock::time_point at;
    std::vector<InputPacket> packets;
  };
  std::deque<Arrival> arrivals;

  qartore::core::IoResult<std::vector<InputPacket>> poll(std::chrono::nanoseconds timeout) override {
    if (!arrivals.empty() && arrivals.front().at <= now + timeout) {
      now = std::max(now, arrivals.front().at);
      auto packets = std::move(arrivals.front().packets);
      arrivals.pop_front();
      return packets;
    }
    now += timeout;
    return std::vector<InputPacket>{};
  }
};

struct ScriptedHandler final : qartore::host::FrameHandler {
  std::deque<FrameControl> answers;
  std::vector<Clock::time_point> frames;
  std::vector<float> dts;
  std::vector<std::size_t> packet_counts;

  qartore::core::IoResult<FrameControl> frame(const FrameInput& input) override {
    frames.push_back(input.now);
    dts.push_back(input.dt);
    packet_counts.push_back(input.input.size());
    if (answers.empty()) return std::unexpected(qartore::core::IoError::other("script ran out"));
    FrameControl answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

FrameControl at(std::uint32_t fps, bool quit = false) {
  FrameControl control;
  control.target_fps = fps;
  control.quit = quit;
  return control;
}

TEST(TerminalLoopTest, RunsAtTheDeadlineOrAtInputAndRestartsOnANewRate) {
  const Clock::time_point t0{};
  FakeWorld world;
  // A key 30 ms after the second frame, which the deadline ran.
  world.arrivals.push_back({t0 + frame_time(10) + 30ms, {InputPacket{InputPacket::Close{}}}});
  ScriptedHandler handler;
  handler.answers = {at(10), at(10), at(20), at(20), at(20, true)};
  SilentDisplay display;
  LoopServices services{.now = [&] { return world.now; }, .input = world};
  ASSERT_TRUE(run_terminal_loop(handler, display, services, 10).has_value());

  ASSERT_EQ(handler.frames.size(), 5u);
  EXPECT_EQ(handler.frames[0], t0);
  EXPECT_EQ(handler.frames[1], t0 + frame_time(10));
  EXPECT_EQ(handler.frames[2], t0 + frame_time(10) + 30ms);
  EXPECT_EQ(handler.packet_counts[2], 1u);
  // Frame 3 asked for 20 fps: the next deadline is one new period after it.
  EXPECT_EQ(handler.frames[3], handler.frames[2] + frame_time(20));
  EXPECT_EQ(handler.frames[4], handler.frames[3] + frame_time(20));
  EXPECT_FLOAT_EQ(handler.dts[2], 0.03f);
}

// A frame that names the next one's moment is answered then, later or
// sooner than its rate's period; input still comes at once, and an answer
// without a moment goes back to the period.
TEST(TerminalLoopTest, ANamedMomentReplacesThePeriodButNotInput) {
  const Clock::time_point t0{};
  FakeWorld world;
  world.arrivals.push_back({t0 + 400ms, {InputPacket{InputPacket::Close{}}}});
  ScriptedHandler handler;
  auto until = [](Clock::time_point moment) {
    FrameControl control = at(15);
    control.next_frame_at = moment;
    return control;
  };
  handler.answers = {until(t0 + 300ms), until(t0 + 320ms), until(t0 + 900ms), at(15), at(15, true)};
  SilentDisplay display;
  LoopServices services{.now = [&] { return world.now; }, .input = world};
  ASSERT_TRUE(run_terminal_loop(handler, display, services, 60).has_value());

  ASSERT_EQ(handler.frames.size(), 5u);
  EXPECT_EQ(handler.frames[1], t0 + 300ms);  // later than 1/15 s
  EXPECT_EQ(handler.frames[2], t0 + 320ms);  // sooner than 1/15 s
  EXPECT_EQ(handler.frames[3], t0 + 400ms);  // the key, before 900 ms
  EXPECT_EQ(handler.packet_counts[3], 1u);
  EXPECT_EQ(handler.frames[4], t0 + 400ms + frame_time(15));
}

TEST(TerminalLoopTest, AFrameErrorEndsTheLoopWithIt) {
  FakeWorld world;
  ScriptedHandler handler;  // no answers: the first frame fails
  SilentDisplay display;
  auto ran = run_terminal_loop(handler, display, {.now = [&] { return world.now; }, .input = world}, 60);
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().message(), "script ran out");
}

}  // namespace

// The terminal hosts' frame loop: it sleeps in the input poll until the
// next deadline or the first input, runs one frame of the handler, and
// repeats until a frame asks to quit or something fails. The game and the
// editor both run their terminal frames through it.
//
//   FrameSchedule      the loop's deadline: no catch-up, a new rate restarts it,
//                      a frame may name the next one's moment
//   LoopServices       the clock and the input the loop reads (tests give their own)
//   run_terminal_loop  poll, frame, repeat
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "qartore/core/io_error.hpp"
#include "qartore/host/frame.hpp"
#include "qartore/input/device.hpp"
#include "qartore/presentation/display.hpp"

namespace qartore::host {

// When the next frame is due.
class FrameSchedule {
 public:
  FrameSchedule(Clock::time_point start, std::uint32_t rate) : deadline_(start), rate_(rate) {}

  Clock::time_point deadline() const { return deadline_; }
  std::uint32_t rate() const { return rate_; }
  // How long the poll may wait at `now`: zero once the deadline has passed.
  std::chrono::nanoseconds wait(Clock::time_point now) const;
  // A frame runs at `now`: a passed deadline moves one period on, or to one
  // period after `now` when that is still not later than `now`.
  void frame_ran(Clock::time_point now);
  // The frame asked for `rate`: a different one, or any after a named
  // moment, restarts the deadline from `now`.
  void rate_asked(Clock::time_point now, std::uint32_t rate);
  // The frame named the moment the next one is due: the deadline is `at`.
  void due_at(Clock::time_point at) {
    deadline_ = at;
    named_ = true;
  }

 private:
  Clock::time_point deadline_;
  std::uint32_t rate_;
  bool named_ = false;
};

struct LoopServices {
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  input::InputDevice& input;
};

// Frames until one answers `quit` (success) or a poll or frame fails (that
// error). `rate` is the starting target frame rate.
core::IoResult<void> run_terminal_loop(FrameHandler& handler, presentation::Display& display, LoopServices services,
                                       std::uint32_t rate);

}  // namespace qartore::host

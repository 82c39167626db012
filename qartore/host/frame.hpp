// The contract between a host (the loop and the output surface) and the
// application (the game): once per frame the host calls the one
// `FrameHandler` with a `FrameInput` and acts on the `FrameControl` it
// answers: `quit` stops the loop, a new `target_fps` becomes the rate,
// `next_frame_at` names the moment the next frame is due, and
// `input_method` goes to the window host's input-method bridge.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "qartore/core/io_error.hpp"
#include "qartore/input/method.hpp"
#include "qartore/input/packet.hpp"
#include "qartore/presentation/display.hpp"

namespace qartore::host {

using Clock = std::chrono::steady_clock;

// What one frame is handed; built by the host on its stack, borrowing all.
struct FrameInput {
  Clock::time_point now;                      // when this frame starts
  Clock::duration elapsed{};                  // run time up to `now` (the window's leaves out hidden time)
  presentation::Display& display;             // the surface to present to
  std::span<const input::InputPacket> input;  // the packets since the previous frame, in arrival order
  float dt = 0.0f;                            // seconds since the previous frame
};

struct FrameControl {
  input::method::InputMethodRequest input_method;  // the text input wanted now, or none
  std::uint32_t target_fps = 60;                   // 0 counts as 1
  bool quit = false;                               // stop the loop after this frame
  bool back_consumed = false;                      // Back would do something on the current page
  // When the next frame is due, instead of one period of `target_fps` on
  // (a still picture needs no frame before it can change); input that wakes
  // the loop still brings a frame at once. None: one period on.
  std::optional<Clock::time_point> next_frame_at;
};

class FrameHandler {
 public:
  virtual ~FrameHandler() = default;
  // One whole frame: consume the input, advance, render, present. An error
  // ends the host's run with it.
  virtual core::IoResult<FrameControl> frame(const FrameInput& input) = 0;
};

// A duration in seconds: the whole seconds and the nanoseconds, each as a
// 32-bit float, added.
float seconds(Clock::duration d);

// One frame's period at a rate, as both loops count it: 1 / max(rate, 1)
// seconds worked out in 32-bit float and rounded to the nearest nanosecond,
// ties to even (60 gives 16 666 668 ns).
std::chrono::nanoseconds frame_time(std::uint32_t rate);

}  // namespace qartore::host

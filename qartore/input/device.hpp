// A source of input packets a host polls once per loop turn.
#pragma once

#include <chrono>
#include <vector>

#include "qartore/core/io_error.hpp"
#include "qartore/input/packet.hpp"

namespace qartore::input {

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  // Waits up to `timeout` for input; returns at the first packet together
  // with everything already queued behind it, or empty at the timeout.
  virtual core::IoResult<std::vector<InputPacket>> poll(std::chrono::nanoseconds timeout) = 0;
};

}  // namespace qartore::input

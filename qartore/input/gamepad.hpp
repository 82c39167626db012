// The logical gamepad buttons every pad is reduced to, and one press or
// release of one of them as it travels inside a `Gamepad` input packet.
#pragma once

#include <cstdint>

#include "qartore/core/debug.hpp"

namespace qartore::input {

// Numbered 0 to 11 in this order. Stick and d-pad axes press the direction buttons.
enum class GamepadButton : std::uint8_t {
  South,
  East,
  West,
  North,
  DPadUp,
  DPadDown,
  DPadLeft,
  DPadRight,
  Start,
  Select,
  LeftTrigger,   // the left upper trigger (shoulder)
  RightTrigger,  // the right upper trigger (shoulder)
};

struct GamepadInput {
  bool released = false;  // false for a press
  GamepadButton button = GamepadButton::South;
  friend bool operator==(const GamepadInput&, const GamepadInput&) = default;
};

// South, DPadUp; GamepadInput { released: false, button: South }
core::DebugRepr debug_repr(GamepadButton button);
core::DebugRepr debug_repr(const GamepadInput& input);

}  // namespace qartore::input

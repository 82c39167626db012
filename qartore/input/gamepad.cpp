/*
 * Turns buttons and inputs into debug forms, the input's form taking in the button's own.
 */
#include "qartore/input/gamepad.hpp"

#include <array>
#include <string>
#include <string_view>

namespace qartore::input {
namespace {

// Indexed by the button's number, so the order must follow the enum.
constexpr std::array<std::string_view, 12> button_names{
    "South",   "East",      "West",  "North",  "DPadUp",      "DPadDown",
    "DPadLeft", "DPadRight", "Start", "Select", "LeftTrigger", "RightTrigger",
};

}  // namespace

core::DebugRepr debug_repr(GamepadButton button) {
  const auto index = static_cast<std::size_t>(button);
  // A number of 12 or more has no name and is shown as a number.
  if (index < button_names.size()) return core::DebugRepr::leaf(std::string(button_names[index]));
  return core::debug_repr(static_cast<std::uint8_t>(button));
}

core::DebugRepr debug_repr(const GamepadInput& input) {
  return core::DebugRepr::record("GamepadInput", {core::debug_field("released", input.released),
                                                  {"button", debug_repr(input.button)}});
}

}  // namespace qartore::input

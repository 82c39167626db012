// Raw per-pad gamepad events reduced to clean presses and releases of the
// logical buttons, merged over every connected pad. Pure: no platform here;
// the game's gamepad source feeds it.
//
//   holders      a logical button is pressed when its first holder takes it
//                and released when its last lets go, whoever holds it: any
//                pad's button, its left stick or its d-pad axes
//   hysteresis   a stick or d-pad axis pair presses a direction at 0.5 on its
//                larger component (ties go horizontal) and lets go at 0.35
//                on the held one
//   disconnect   releases the pad's buttons (in button order), then its
//                stick's direction, then its d-pad's
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "qartore/input/gamepad.hpp"

namespace qartore::input::gamepad {

// Positive Y is up, positive X is right.
enum class GamepadAxis : std::uint8_t { LeftStickX, LeftStickY, DPadX, DPadY };

using PadId = std::uintptr_t;

struct RawGamepadEvent {
  enum class Kind : std::uint8_t { Button, Axis, Disconnect };
  Kind kind = Kind::Button;
  PadId pad = 0;
  GamepadButton button = GamepadButton::South;  // Button
  bool pressed = false;                         // Button
  GamepadAxis axis = GamepadAxis::LeftStickX;   // Axis
  float value = 0.0f;                           // Axis, -1 to 1

  static RawGamepadEvent press(PadId pad, GamepadButton button) { return {Kind::Button, pad, button, true}; }
  static RawGamepadEvent release(PadId pad, GamepadButton button) { return {Kind::Button, pad, button, false}; }
  static RawGamepadEvent move(PadId pad, GamepadAxis axis, float value) {
    return {Kind::Axis, pad, GamepadButton::South, false, axis, value};
  }
  static RawGamepadEvent disconnect(PadId pad) { return {Kind::Disconnect, pad}; }
};

inline constexpr float PRESS_THRESHOLD = 0.5f;
inline constexpr float RELEASE_THRESHOLD = 0.35f;

struct PadState {
  std::array<bool, 12> buttons{};  // held by this pad's button events, by button number
  float left_x = 0.0f;
  float left_y = 0.0f;
  float dpad_x = 0.0f;
  float dpad_y = 0.0f;
  std::optional<GamepadButton> stick_direction;
  std::optional<GamepadButton> dpad_direction;
};

class GamepadNormalizer {
 public:
  // The inputs this event causes, in the order they happen; often none.
  std::vector<GamepadInput> handle(const RawGamepadEvent& event);

  // Holders of a logical button across all pads.
  std::uint32_t holders(GamepadButton button) const { return held_[static_cast<std::size_t>(button)]; }

 private:
  void press(GamepadButton button, std::vector<GamepadInput>& out);
  void release(GamepadButton button, std::vector<GamepadInput>& out);
  void move(PadState& pad, GamepadAxis axis, float value, std::vector<GamepadInput>& out);

  std::unordered_map<PadId, PadState> pads_;
  std::array<std::uint32_t, 12> held_{};
};

}  // namespace qartore::input::gamepad

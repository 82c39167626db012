/*
 * Turns raw pad events into logical presses and releases by counting holders. An event first
 * updates what its own pad holds, which filters out repeats, and then takes or gives up a hold in
 * counts shared by all pads. An input is put out only when a count leaves zero or comes back to
 * it. Within one pad, a button, the stick's direction and the d-pad's direction are separate
 * holders.
 */
#include "qartore/input/gamepad/normalizer.hpp"

#include <cmath>

namespace qartore::input::gamepad {
namespace {

bool is_vertical(GamepadButton button) { return button == GamepadButton::DPadUp || button == GamepadButton::DPadDown; }
bool is_horizontal(GamepadButton button) {
  return button == GamepadButton::DPadLeft || button == GamepadButton::DPadRight;
}

}  // namespace

std::vector<GamepadInput> GamepadNormalizer::handle(const RawGamepadEvent& event) {
  std::vector<GamepadInput> out;
  switch (event.kind) {
    case RawGamepadEvent::Kind::Button: {
      const auto index = static_cast<std::size_t>(event.button);
      // Checked before the lookup below, which would create an entry for the pad.
      if (index >= held_.size()) break;
      bool& holds = pads_[event.pad].buttons[index];
      // A repeated press must not count twice, or one release would leave the button held.
      if (holds == event.pressed) break;
      holds = event.pressed;
      if (event.pressed) {
        press(event.button, out);
      } else {
        release(event.button, out);
      }
      break;
    }
    case RawGamepadEvent::Kind::Axis:
      move(pads_[event.pad], event.axis, event.value, out);
      break;
    case RawGamepadEvent::Kind::Disconnect: {
      auto found = pads_.find(event.pad);
      if (found == pads_.end()) break;
      // Copied because erasing destroys the entry that the releases below still read.
      const PadState pad = found->second;
      pads_.erase(found);
      for (std::size_t i = 0; i < pad.buttons.size(); ++i) {
        if (pad.buttons[i]) release(static_cast<GamepadButton>(i), out);
      }
      if (pad.stick_direction) release(*pad.stick_direction, out);
      if (pad.dpad_direction) release(*pad.dpad_direction, out);
      break;
    }
  }
  return out;
}

void GamepadNormalizer::press(GamepadButton button, std::vector<GamepadInput>& out) {
  // South pressed on two pads takes the count from 0 to 2 and puts out one press; the release
  // comes when the second pad lets go.
  if (held_[static_cast<std::size_t>(button)]++ == 0) out.push_back({false, button});
}

void GamepadNormalizer::release(GamepadButton button, std::vector<GamepadInput>& out) {
  auto& count = held_[static_cast<std::size_t>(button)];
  // The count is unsigned and would wrap below zero.
  if (count == 0) return;
  if (--count == 0) out.push_back({true, button});
}

void GamepadNormalizer::move(PadState& pad, GamepadAxis axis, float value, std::vector<GamepadInput>& out) {
  const bool stick = axis == GamepadAxis::LeftStickX || axis == GamepadAxis::LeftStickY;
  switch (axis) {
    case GamepadAxis::LeftStickX: pad.left_x = value; break;
    case GamepadAxis::LeftStickY: pad.left_y = value; break;
    case GamepadAxis::DPadX: pad.dpad_x = value; break;
    case GamepadAxis::DPadY: pad.dpad_y = value; break;
  }
  const float x = stick ? pad.left_x : pad.dpad_x;
  const float y = stick ? pad.left_y : pad.dpad_y;
  std::optional<GamepadButton>& held = stick ? pad.stick_direction : pad.dpad_direction;
  const float ax = std::fabs(x);
  const float ay = std::fabs(y);

  float h = 0.0f;
  if (held && is_vertical(*held)) h = ay;
  if (held && is_horizontal(*held)) h = ax;
  // With right held, x 0.4 and y 0.1 keep it, x 0.35 lets go, and x 0.4 with y 0.6 switches to up.
  if (h > RELEASE_THRESHOLD && std::fmax(ax, ay) < PRESS_THRESHOLD) return;

  std::optional<GamepadButton> candidate;
  if (ax >= ay) {
    if (ax >= PRESS_THRESHOLD) candidate = x < 0.0f ? GamepadButton::DPadLeft : GamepadButton::DPadRight;
  } else if (ay >= PRESS_THRESHOLD) {
    candidate = y < 0.0f ? GamepadButton::DPadDown : GamepadButton::DPadUp;
  }

  if (candidate) {
    if (candidate == held) return;
    const std::optional<GamepadButton> old = held;
    held = candidate;
    // The old direction goes first, so the stick's release is put out before its new press.
    if (old) release(*old, out);
    press(*candidate, out);
    return;
  }
  if (!held) return;
  const GamepadButton old = *held;
  held.reset();
  release(old, out);
}

}  // namespace qartore::input::gamepad

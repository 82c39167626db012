/*
 * Turns SDL controller events into input packets. The listener appends events to a vector it
 * shares with the source; poll() drains SDL first and then walks that vector in order, opening and
 * closing pads on the way and passing whatever map_controller_event accepts through the
 * normalizer. The pads are keyed by SDL's instance id, which is also the pad id in the raw events.
 */
#include "qarto/input/gamepad/source.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "qartore/core/diagnostics.hpp"

namespace qarto::input::gamepad {
namespace {

using qartore::input::GamepadButton;
using qartore::input::gamepad::GamepadAxis;

std::optional<GamepadButton> map_button(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return GamepadButton::South;
    case SDL_CONTROLLER_BUTTON_B: return GamepadButton::East;
    case SDL_CONTROLLER_BUTTON_X: return GamepadButton::West;
    case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::North;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::DPadRight;
    case SDL_CONTROLLER_BUTTON_START: return GamepadButton::Start;
    case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::Select;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::LeftTrigger;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::RightTrigger;
    // Buttons without a case, such as the guide button and the stick presses, give no event.
    default: return std::nullopt;
  }
}

// SDL's axis runs from -32768 to 32767, so the lowest value divides to about -1.00003 and is
// clamped to -1.
float axis_value(Sint16 value) { return std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f); }

}  // namespace

std::optional<RawGamepadEvent> map_controller_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const auto button = map_button(event.cbutton.button);
      if (!button) return std::nullopt;
      const auto pad = static_cast<qartore::input::gamepad::PadId>(event.cbutton.which);
      return event.type == SDL_CONTROLLERBUTTONDOWN ? RawGamepadEvent::press(pad, *button)
                                                    : RawGamepadEvent::release(pad, *button);
    }
    case SDL_CONTROLLERAXISMOTION: {
      const auto pad = static_cast<qartore::input::gamepad::PadId>(event.caxis.which);
      const float value = axis_value(event.caxis.value);
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) return RawGamepadEvent::move(pad, GamepadAxis::LeftStickX, value);
      // SDL's Y grows downwards; ours grows upwards.
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) return RawGamepadEvent::move(pad, GamepadAxis::LeftStickY, -value);
      return std::nullopt;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      return RawGamepadEvent::disconnect(static_cast<qartore::input::gamepad::PadId>(event.cdevice.which));
    default: return std::nullopt;
  }
}

GamepadSource::GamepadSource(GamepadClock clock)
    : pending_(std::make_shared<std::vector<SDL_Event>>()),
      clock_(clock ? std::move(clock) : GamepadClock([] { return std::chrono::steady_clock::now(); })) {
  // Face buttons by position: a Nintendo pad's "A" is the east button.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  auto started = qartore::sdl::Subsystems::start(SDL_INIT_GAMECONTROLLER);
  if (!started) {
    // Returning here leaves subsystems_ empty and no listener in place; poll() tests for that
    // first and gives no packets.
    qartore::core::report("", fmt::format("gamepad input unavailable: {}", started.error()));
    return;
  }
  subsystems_ = std::move(*started);
  // SDL numbers these events in a row: axis motion, button down, button up, device added, device
  // removed. The two bounds therefore span all five. The lambda holds its own share of the vector
  // and not `this`, so it still fills the right one after the source is moved.
  listener_.emplace(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERDEVICEREMOVED,
                    [pending = pending_](const SDL_Event& event) { pending->push_back(event); });
}

GamepadSource::~GamepadSource() {
  // Runs before the members are destroyed, so the pads are closed while subsystems_ still holds
  // SDL's controller support.
  for (auto& [id, controller] : pads_) SDL_GameControllerClose(controller);
}

std::vector<qartore::input::InputPacket> GamepadSource::poll() {
  std::vector<qartore::input::InputPacket> packets;
  if (!subsystems_) return packets;
  // Pumping SDL asks the system for devices every time, which cost a resting
  // frame more than anything else the input does. Without a pad SDL looks
  // for new pads now and then, and between those looks nothing a pad does
  // can be queued: reading SDL's queue at every frame only took its locks.
  if (!pads_.empty()) {
    qartore::sdl::drain_events();
    // Forgetting the time lets the first poll after the last pad has gone pump at once.
    next_idle_pump_.reset();
  } else if (const auto now = clock_(); !next_idle_pump_ || now >= *next_idle_pump_) {
    qartore::sdl::drain_events();
    // Counted from this pump: after one at 1000 ms, polls before 1250 ms return empty while no pad
    // is open.
    next_idle_pump_ = now + idle_pump_interval;
  } else {
    return packets;
  }
  for (const SDL_Event& event : *pending_) {
    if (event.type == SDL_CONTROLLERDEVICEADDED) {
      if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
        // For an added device `which` is a device index, but later events carry the instance id,
        // so the map needs that id as its key.
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        // SDL counts repeated opens of one controller, so for a pad already in the map this close
        // only takes back the open just made.
        if (!pads_.emplace(id, controller).second) SDL_GameControllerClose(controller);
      }
      continue;
    }
    // Unlike an added pad, a removed one goes on to the mapping below, so the normalizer also
    // hears of the disconnect.
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
      if (auto found = pads_.find(event.cdevice.which); found != pads_.end()) {
        SDL_GameControllerClose(found->second);
        pads_.erase(found);
      }
    }
    if (auto raw = map_controller_event(event)) {
      for (const auto& input : normalizer_.handle(*raw)) {
        packets.push_back({qartore::input::InputPacket::Gamepad{input}});
      }
    }
  }
  // Without this the next poll would handle the same events again.
  pending_->clear();
  return packets;
}

}  // namespace qarto::input::gamepad

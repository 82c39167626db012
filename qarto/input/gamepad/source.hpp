// Gamepads for the game: SDL's game controllers, opened as SDL reports them
// (those present at start and any plugged in later), their events mapped to
// raw gamepad events and normalised into `Gamepad` input packets once per
// frame. Face buttons go by position (south, east, west, north, whatever
// their labels say), back is Select, the shoulders are the triggers, and
// the left stick's Y axis is turned so that up is positive. SDL honours
// SDL_GAMECONTROLLERCONFIG for a player's own mappings.
//
// While no pad is open SDL is pumped (asked to look for devices) only every
// `idle_pump_interval`, and its queue is read only then: what other parts
// of SDL queue meanwhile (an audio device's removal) waits for that pump.
// A pad plugged in is thus opened within that interval.
#pragma once

#include <SDL2/SDL.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "qartore/input/gamepad/normalizer.hpp"
#include "qartore/input/packet.hpp"
#include "qartore/sdl/sdl.hpp"

namespace qarto::input::gamepad {

using qartore::input::gamepad::RawGamepadEvent;

// The raw event an SDL controller event stands for; none for what the game
// does not use (other buttons and axes, connections, remaps, sensors).
std::optional<RawGamepadEvent> map_controller_event(const SDL_Event& event);

// How often SDL is pumped while no pad is open.
inline constexpr std::chrono::milliseconds idle_pump_interval{250};

// The source's clock for that interval; tests give their own.
using GamepadClock = std::function<std::chrono::steady_clock::time_point()>;

class GamepadSource {
 public:
  // Starts SDL's game controllers; when they cannot start, writes "gamepad
  // input unavailable: {}" once and gives no gamepad input from then on.
  // No clock: the steady clock.
  explicit GamepadSource(GamepadClock clock = {});
  ~GamepadSource();
  GamepadSource(GamepadSource&&) noexcept = default;
  GamepadSource& operator=(GamepadSource&&) = delete;

  bool available() const { return subsystems_.has_value(); }
  // Whether a pad is open: its input is read only when a frame polls.
  bool has_pads() const { return !pads_.empty(); }
  // Everything that happened since the last poll, without waiting.
  std::vector<qartore::input::InputPacket> poll();

 private:
  std::optional<qartore::sdl::Subsystems> subsystems_;
  std::shared_ptr<std::vector<SDL_Event>> pending_;
  std::optional<qartore::sdl::Listener> listener_;
  std::unordered_map<SDL_JoystickID, SDL_GameController*> pads_;
  qartore::input::gamepad::GamepadNormalizer normalizer_;
  GamepadClock clock_;
  // While no pad is open, SDL is not pumped before then.
  std::optional<std::chrono::steady_clock::time_point> next_idle_pump_;
};

}  // namespace qarto::input::gamepad

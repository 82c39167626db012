// SDL's key events as the window-key mapping's `WindowKey`: the key's
// logical value is what it types (the text SDL reports after the press), or
// else the character of its unshifted key; named keys by SDL's key code,
// the keypad's digits as arrows and page keys while NumLock is off.
#pragma once

#include <SDL2/SDL.h>

#include <optional>
#include <string_view>

#include "qartore/input/packet.hpp"
#include "qartore/input/window/map.hpp"

namespace qartore::host::window {

// The key of a press with the text it typed ("" when none followed).
input::window::WindowKey window_key(const SDL_Keysym& key, std::string_view text);

// Shift, Ctrl and Alt, either side, from SDL's modifier state.
input::Modifiers modifiers_of(Uint16 mod);

// Whether the key is a modifier alone (Shift, Ctrl, Alt, GUI, AltGr): it
// changes the modifier state and makes no key packet.
bool is_modifier_key(SDL_Keycode key);

// The zoom step of Ctrl with "=", "+" or "-" (main keys or keypad): +1, +1
// or −1; none for another key.
std::optional<int> zoom_step_of(SDL_Keycode key, std::string_view text);

}  // namespace qartore::host::window

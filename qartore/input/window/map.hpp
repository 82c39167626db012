// Window keys as input packets. The window host fills a `WindowKey` from its
// facility's logical key (this module knows no window library); the host
// builds the `Key` packet around the code with the modifiers and state it
// last saw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qartore/input/key.hpp"
#include "qartore/input/packet.hpp"

namespace qartore::input::window {

// The named keys the mapping tells apart; every other named key is `Other`
// under the facility's name for it ("Space", "CapsLock", "F13").
enum class WindowNamedKey : std::uint8_t {
  Enter,
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  End,
  Home,
  PageDown,
  PageUp,
  Backspace,
  Delete,
  Insert,
  Escape,
  Tab,
  F,            // with its number
  BrowserBack,  // the platform's Back key
  Other,
};

struct WindowKey {
  enum class Kind : std::uint8_t { Character, Named, Unidentified, Dead };
  Kind kind = Kind::Unidentified;
  WindowNamedKey named = WindowNamedKey::Other;
  std::uint8_t number = 0;  // F
  std::string text;         // Character: what the key types; Other: the facility's name

  static WindowKey character(std::string text) { return {Kind::Character, WindowNamedKey::Other, 0, std::move(text)}; }
  static WindowKey of(WindowNamedKey named) { return {Kind::Named, named, 0, {}}; }
  static WindowKey function(std::uint8_t n) { return {Kind::Named, WindowNamedKey::F, n, {}}; }
  static WindowKey other(std::string name) { return {Kind::Named, WindowNamedKey::Other, 0, std::move(name)}; }
  static WindowKey unidentified() { return {}; }
  static WindowKey dead() { return {Kind::Dead, WindowNamedKey::Other, 0, {}}; }
};

// None for an unidentified or dead key, or a character key with no text.
std::optional<KeyCode> map_window_key_code(const WindowKey& key, const Modifiers& modifiers);
// `Back` for the browser-back key when `repeat` is false; none otherwise.
std::optional<InputPacket> map_window_semantic_key_packet(const WindowKey& key, bool repeat);

}  // namespace qartore::input::window

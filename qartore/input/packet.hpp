// The input packet: one normalised record for everything a host reports.
// Terminal, window and gamepad input all become packets; a frame receives
// the packets since the previous frame, in arrival order. A packet owns its
// texts.
//
//   PointerKind, PointerButton, Modifiers     parts of key and pointer packets
//   InputPacket                               the ten variants
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "qartore/core/debug.hpp"
#include "qartore/input/gamepad.hpp"
#include "qartore/input/key.hpp"
#include "qartore/input/method.hpp"

namespace qartore::input {

// Numbered 0 to 3. Move carries the held button while dragging, none otherwise;
// Scroll is one wheel step.
enum class PointerKind : std::uint8_t { Down = 0, Move = 1, Up = 2, Scroll = 3 };
enum class PointerButton : std::uint8_t { Left = 0, Right = 1, Middle = 2, None = 255 };

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct InputPacket {
  struct Key {
    KeyCode code;
    Modifiers modifiers;
    KeyState state = KeyState::Press;
    friend bool operator==(const Key&, const Key&) = default;
  };
  // Typed or pasted text.
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct InputMethod {
    method::InputMethodEvent event;
    friend bool operator==(const InputMethod&, const InputMethod&) = default;
  };
  struct Pointer {
    std::uint32_t column = 0;  // the cell, 0-based
    std::uint32_t row = 0;
    std::int32_t scroll_x = 0;  // a scroll step: (0, 1) is one step down
    std::int32_t scroll_y = 0;
    PointerKind kind = PointerKind::Move;
    PointerButton button = PointerButton::None;
    Modifiers modifiers;
    friend bool operator==(const Pointer&, const Pointer&) = default;
  };
  // Each count at least 1.
  struct Resize {
    std::uint32_t columns = 1;
    std::uint32_t rows = 1;
    friend bool operator==(const Resize&, const Resize&) = default;
  };
  struct Focus {
    bool gained = false;
    friend bool operator==(const Focus&, const Focus&) = default;
  };
  // False when the window is hidden or minimised, true when it shows again.
  struct Visibility {
    bool visible = false;
    friend bool operator==(const Visibility&, const Visibility&) = default;
  };
  struct Gamepad {
    GamepadInput input;
    friend bool operator==(const Gamepad&, const Gamepad&) = default;
  };
  // The platform's Back key.
  struct Back {
    friend bool operator==(const Back&, const Back&) = default;
  };
  // The user asked to close the program (window close button, close signal).
  struct Close {
    friend bool operator==(const Close&, const Close&) = default;
  };

  std::variant<Key, Text, InputMethod, Pointer, Resize, Focus, Visibility, Gamepad, Back, Close> value;

  friend bool operator==(const InputPacket&, const InputPacket&) = default;
};

// Key { code: Char("a"), ctrl: false, shift: false, alt: false, state: Press },
// Text("a"), Pointer { column: 3, row: 1, scroll: (0, 0), kind: Down, button: Left, ... },
// Resize { columns: 80, rows: 24 }, Focus(true), Close.
core::DebugRepr debug_repr(PointerKind kind);
core::DebugRepr debug_repr(PointerButton button);
core::DebugRepr debug_repr(const InputPacket& packet);

}  // namespace qartore::input

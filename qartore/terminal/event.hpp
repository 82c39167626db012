// The terminal's input events, as the decoder reads them from the bytes a
// terminal sends: keys, mouse reports, bracketed pastes and focus reports,
// and the resizes the reader learns of through SIGWINCH.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "qartore/core/debug.hpp"

namespace qartore::terminal {

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

struct TerminalKey {
  enum class Kind : std::uint8_t {
    Char,
    Backspace,
    Enter,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Tab,
    BackTab,
    Delete,
    Insert,
    Escape,
    Function,  // F1 to F35
    Other,     // lock, media, modifier and keypad-begin keys, by name
  };

  Kind kind = Kind::Char;
  char32_t character = 0;    // Char
  std::uint8_t number = 0;   // Function
  std::string_view name;     // Other: a static name ("CapsLock", "MediaPlay", "LeftShift")

  static TerminalKey of(Kind kind) { return TerminalKey{kind, 0, 0, {}}; }
  static TerminalKey of_char(char32_t c) { return TerminalKey{Kind::Char, c, 0, {}}; }
  static TerminalKey function(std::uint8_t n) { return TerminalKey{Kind::Function, 0, n, {}}; }
  static TerminalKey other(std::string_view name) { return TerminalKey{Kind::Other, 0, 0, name}; }

  friend bool operator==(const TerminalKey&, const TerminalKey&) = default;
};

// Only terminals that report event types (kitty's keyboard protocol) send
// repeats and releases.
enum class KeyEventKind : std::uint8_t { Press, Repeat, Release };

struct KeyEvent {
  TerminalKey key;
  KeyModifiers modifiers;
  KeyEventKind kind = KeyEventKind::Press;
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class MouseKind : std::uint8_t { Down, Up, Drag, Moved, ScrollUp, ScrollDown, ScrollLeft, ScrollRight };
enum class MouseButton : std::uint8_t { Left, Right, Middle, None };

struct MouseEvent {
  MouseKind kind = MouseKind::Moved;
  MouseButton button = MouseButton::None;  // Down, Up and Drag; None when a release does not say
  std::uint32_t column = 0;                // 0-based cell
  std::uint32_t row = 0;
  KeyModifiers modifiers;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

struct PasteEvent {
  std::string text;  // valid UTF-8, at most InputDecoder::max_paste_bytes
  friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

struct FocusEvent {
  bool gained = false;
  friend bool operator==(const FocusEvent&, const FocusEvent&) = default;
};

struct ResizeEvent {
  std::uint16_t columns = 0;  // as the terminal reports them: may be 0
  std::uint16_t rows = 0;
  friend bool operator==(const ResizeEvent&, const ResizeEvent&) = default;
};

using TerminalEvent = std::variant<KeyEvent, MouseEvent, PasteEvent, FocusEvent, ResizeEvent>;

// The name a key goes by in diagnostics: "Up", "F5", "CapsLock", "a".
std::string key_name(const TerminalKey& key);

// Key(Up, ctrl), Key(Char("a"), Release), Mouse(Down Left at 3,1 shift),
// Paste("text"), Focus(true), Resize(80, 24): short, for test tables.
core::DebugRepr debug_repr(const TerminalEvent& event);

}  // namespace qartore::terminal

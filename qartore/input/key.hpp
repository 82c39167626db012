// Keys as the input model names them: a character, or a named key whose
// scene name is what scene events carry ("enter", "page_up", "f10").
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "qartore/core/debug.hpp"

namespace qartore::input {

class KeyName {
 public:
  enum class Code : std::uint8_t {
    Escape,
    Enter,
    Tab,
    BackTab,
    Backspace,
    Delete,
    Insert,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    F,      // a function key with its number
    Other,  // a key the model has no name for, under the facility's own name
  };

  KeyName(Code code) : code_(code) {}  // NOLINT: the plain names convert
  static KeyName function(std::uint8_t number) { return KeyName(Code::F, number, {}); }
  static KeyName other(std::string name) { return KeyName(Code::Other, 0, std::move(name)); }

  Code code() const { return code_; }
  std::uint8_t number() const { return number_; }
  const std::string& other_name() const { return other_; }

  // "escape", "page_up", "f10"; an `Other` key gives its name unchanged.
  std::string as_scene_name() const;

  friend bool operator==(const KeyName&, const KeyName&) = default;

 private:
  KeyName(Code code, std::uint8_t number, std::string other)
      : code_(code), number_(number), other_(std::move(other)) {}

  Code code_;
  std::uint8_t number_ = 0;
  std::string other_;
};

// The UTF-8 form of one character: 1 byte below 128, 2 below 2048, 3 up to
// 65535, else 4. A value that is no Unicode scalar (a surrogate, or beyond
// U+10FFFF) is written as U+FFFD.
std::string utf8_text(char32_t c);

// How a key event came about; the numbering is fixed.
enum class KeyState : std::uint8_t { Press = 0, Release = 1, Repeat = 2 };

// A character key (one Unicode scalar value) or a named key.
struct KeyCode {
  std::variant<char32_t, KeyName> value;

  static KeyCode character(char32_t c) { return {c}; }
  static KeyCode named(KeyName name) { return {std::move(name)}; }

  friend bool operator==(const KeyCode&, const KeyCode&) = default;
};

// Enter, F(10), Other("CapsLock"); Char('a') as Char("a"); Press.
core::DebugRepr debug_repr(const KeyName& name);
core::DebugRepr debug_repr(const KeyCode& code);
core::DebugRepr debug_repr(KeyState state);

}  // namespace qartore::input

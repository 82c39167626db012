// A console input record as the game reads it: a key, a mouse report, a
// new buffer size or a focus change. On Windows the console's own records
// are copied into this form, field for field and with the console's flag
// values, so that what they mean is decided (and tested) on both sides.
#pragma once

#include <cstdint>

namespace qartore::console {

struct ConsoleInputRecord {
  enum class Kind : std::uint8_t { Key, Mouse, Resize, Focus, Other };

  // Which modifier keys were held (key and mouse records).
  static constexpr std::uint32_t right_alt = 0x0001;
  static constexpr std::uint32_t left_alt = 0x0002;
  static constexpr std::uint32_t right_ctrl = 0x0004;
  static constexpr std::uint32_t left_ctrl = 0x0008;
  static constexpr std::uint32_t shift = 0x0010;
  static constexpr std::uint32_t enhanced_key = 0x0100;
  // The mouse buttons held down.
  static constexpr std::uint32_t left_button = 0x0001;
  static constexpr std::uint32_t right_button = 0x0002;
  static constexpr std::uint32_t middle_button = 0x0004;
  // What a mouse record reports besides a change of buttons.
  static constexpr std::uint32_t mouse_moved = 0x0001;
  static constexpr std::uint32_t double_click = 0x0002;
  static constexpr std::uint32_t wheeled = 0x0004;
  static constexpr std::uint32_t wheeled_sideways = 0x0008;

  Kind kind = Kind::Other;
  // Key
  bool key_down = false;
  std::uint16_t repeat = 1;       // how many presses the record stands for
  std::uint16_t virtual_key = 0;  // the console's key code
  char16_t character = 0;         // one UTF-16 unit; 0 for keys without one
  std::uint32_t control_keys = 0;
  // Mouse: the cell, the buttons held, the flags above; the wheel's
  // direction is the sign of the upper half of `buttons`.
  std::int16_t column = 0;
  std::int16_t row = 0;
  std::uint32_t buttons = 0;
  std::uint32_t mouse_flags = 0;
  // Resize: the buffer's new size
  std::int16_t columns = 0;
  std::int16_t rows = 0;
  // Focus
  bool focus_gained = false;
};

}  // namespace qartore::console

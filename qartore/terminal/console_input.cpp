/*
 * Translates console input records, one at a time, into terminal events appended to the caller's
 * list. decode hands key and mouse records to their own functions and converts resize and focus
 * records directly. The held key, the held buttons and the first half of a surrogate pair carry
 * over from record to record, so one decoder has to see a console's records in the order they
 * arrived.
 */
#include "qartore/terminal/console_input.hpp"

#include <algorithm>
#include <optional>

namespace qartore::terminal {
namespace {

using console::ConsoleInputRecord;
using Kind = TerminalKey::Kind;

// The console's key codes for keys that have a name rather than a character.
std::optional<TerminalKey> named_key(std::uint16_t code) {
  switch (code) {
    case 0x08: return TerminalKey::of(Kind::Backspace);
    case 0x09: return TerminalKey::of(Kind::Tab);
    case 0x0D: return TerminalKey::of(Kind::Enter);
    case 0x1B: return TerminalKey::of(Kind::Escape);
    case 0x21: return TerminalKey::of(Kind::PageUp);
    case 0x22: return TerminalKey::of(Kind::PageDown);
    case 0x23: return TerminalKey::of(Kind::End);
    case 0x24: return TerminalKey::of(Kind::Home);
    case 0x25: return TerminalKey::of(Kind::Left);
    case 0x26: return TerminalKey::of(Kind::Up);
    case 0x27: return TerminalKey::of(Kind::Right);
    case 0x28: return TerminalKey::of(Kind::Down);
    case 0x2D: return TerminalKey::of(Kind::Insert);
    case 0x2E: return TerminalKey::of(Kind::Delete);
    default: break;
  }
  // The codes 0x70 to 0x87 are F1 to F24: 0x87 - 0x70 + 1 = 24.
  if (code >= 0x70 && code <= 0x87) return TerminalKey::function(static_cast<std::uint8_t>(code - 0x70 + 1));
  return std::nullopt;
}

// Shift, Control, Alt, Caps Lock, Num Lock, Scroll Lock and the Windows
// keys: a terminal reports none of them alone.
bool modifier_key(std::uint16_t code) {
  return (code >= 0x10 && code <= 0x12) || code == 0x14 || code == 0x90 || code == 0x91 || code == 0x5B ||
         code == 0x5C || (code >= 0xA0 && code <= 0xA5);
}

KeyModifiers modifiers_of(std::uint32_t state) {
  KeyModifiers m;
  m.shift = (state & ConsoleInputRecord::shift) != 0;
  m.ctrl = (state & (ConsoleInputRecord::left_ctrl | ConsoleInputRecord::right_ctrl)) != 0;
  m.alt = (state & (ConsoleInputRecord::left_alt | ConsoleInputRecord::right_alt)) != 0;
  return m;
}

bool high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool upper_letter(char32_t c) { return c >= 'A' && c <= 'Z'; }

// The button a mouse record's held buttons name first: left, right, middle.
MouseButton first_button(std::uint32_t buttons) {
  if (buttons & ConsoleInputRecord::left_button) return MouseButton::Left;
  if (buttons & ConsoleInputRecord::right_button) return MouseButton::Right;
  if (buttons & ConsoleInputRecord::middle_button) return MouseButton::Middle;
  return MouseButton::None;
}

// Negative positions become 0; converted directly, -1 would turn into 4294967295.
std::uint32_t cell(std::int16_t at) { return static_cast<std::uint32_t>(std::max<std::int16_t>(at, 0)); }
std::uint16_t side(std::int16_t n) { return static_cast<std::uint16_t>(std::max<std::int16_t>(n, 0)); }

}  // namespace

void ConsoleInputDecoder::decode(const ConsoleInputRecord& record, std::vector<TerminalEvent>& out) {
  switch (record.kind) {
    case ConsoleInputRecord::Kind::Key: key(record, out); return;
    case ConsoleInputRecord::Kind::Mouse: mouse(record, out); return;
    case ConsoleInputRecord::Kind::Resize:
      out.emplace_back(std::in_place_type<ResizeEvent>, side(record.columns), side(record.rows));
      return;
    case ConsoleInputRecord::Kind::Focus:
      out.emplace_back(std::in_place_type<FocusEvent>, record.focus_gained);
      return;
    case ConsoleInputRecord::Kind::Other: return;
  }
}

void ConsoleInputDecoder::key(const ConsoleInputRecord& record, std::vector<TerminalEvent>& out) {
  // Returning before held_key_ is touched lets a held key go on repeating while a modifier is
  // pressed.
  if (modifier_key(record.virtual_key)) return;
  KeyModifiers m = modifiers_of(record.control_keys);
  std::optional<TerminalKey> key = named_key(record.virtual_key);
  if (!key) {
    char32_t c = record.character;
    if (high_surrogate(record.character)) {
      // The character is whole with the next record's low half.
      if (record.key_down) high_surrogate_ = record.character;
      return;
    }
    if (low_surrogate(record.character)) {
      if (high_surrogate_ == 0) return;
      // For example, 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((static_cast<char32_t>(high_surrogate_) - 0xD800) << 10) + (c - 0xDC00);
      // The high half is kept past the low half's press, because the release needs it to form the
      // same character.
      if (!record.key_down) high_surrogate_ = 0;
    }
    if (c == 0) return;  // a dead key, or a key the console has no character for
    // AltGr arrives as Ctrl and Alt held together; its character is the key.
    const bool alt_gr = (record.control_keys & ConsoleInputRecord::right_alt) &&
                        (record.control_keys & ConsoleInputRecord::left_ctrl) && c >= 0x20;
    // With both flags cleared, a character typed with AltGr reads as plain text. Control codes do
    // not pass the 0x20 test and keep Ctrl and Alt.
    if (alt_gr) m.ctrl = m.alt = false;
    if (c >= 1 && c <= 26) {
      c = 'a' + c - 1;  // Ctrl and a letter: the console gives its control code
      m.ctrl = true;
    } else if (c == ' ' || c > 0x20) {
      // As a terminal tells it: Shift shows in the letter's case only.
      m.shift = upper_letter(c);
    } else {
      // Codes 27 to 31 end here without an event when the key has no name.
      return;
    }
    key = TerminalKey::of_char(c);
  } else if (key->kind == Kind::Tab && m.shift) {
    key = TerminalKey::of(Kind::BackTab);
  }

  if (!record.key_down) {
    // Releasing another key leaves held_key_ alone: after A down, B down, A up, a further B down
    // is still a repeat.
    if (held_key_ == record.virtual_key) held_key_ = 0;
    out.emplace_back(std::in_place_type<KeyEvent>, *key, m, KeyEventKind::Release);
    return;
  }
  // A record with key code 0 starts as a press, since 0 in held_key_ also means that no key is
  // held.
  KeyEventKind kind = held_key_ == record.virtual_key && record.virtual_key != 0 ? KeyEventKind::Repeat
                                                                                 : KeyEventKind::Press;
  held_key_ = record.virtual_key;
  // A count of 3 on a first press gives Press, Repeat, Repeat; a count of 0 is taken as 1.
  for (std::uint16_t n = 0; n < std::max<std::uint16_t>(record.repeat, 1); ++n) {
    out.emplace_back(std::in_place_type<KeyEvent>, *key, m, kind);
    kind = KeyEventKind::Repeat;
  }
}

void ConsoleInputDecoder::mouse(const ConsoleInputRecord& record, std::vector<TerminalEvent>& out) {
  const KeyModifiers m = modifiers_of(record.control_keys);
  const std::uint32_t column = cell(record.column), row = cell(record.row);
  auto emit = [&](MouseKind kind, MouseButton button) {
    out.emplace_back(std::in_place_type<MouseEvent>, kind, button, column, row, m);
  };
  const std::uint32_t flags = record.mouse_flags;
  if (flags & (ConsoleInputRecord::wheeled | ConsoleInputRecord::wheeled_sideways)) {
    // The wheel's travel is the signed upper half of the buttons field, and just its sign is used:
    // 0x0078 (120) is up, 0xFF88 (-120) is down.
    const bool positive = static_cast<std::int16_t>(record.buttons >> 16) > 0;
    if (flags & ConsoleInputRecord::wheeled) {
      emit(positive ? MouseKind::ScrollUp : MouseKind::ScrollDown, MouseButton::None);
    } else {
      emit(positive ? MouseKind::ScrollRight : MouseKind::ScrollLeft, MouseButton::None);
    }
    // Leaving before buttons_ is updated keeps the held buttons for comparison with the next
    // record.
    return;
  }
  constexpr std::uint32_t known = ConsoleInputRecord::left_button | ConsoleInputRecord::right_button |
                                  ConsoleInputRecord::middle_button;
  const std::uint32_t held = record.buttons & known;
  // If left was held and now right is, one record gives both a release of left and a press of
  // right. Buttons outside `known` are masked off and cause no event.
  const std::uint32_t released = buttons_ & ~held;
  const std::uint32_t pressed = held & ~buttons_;
  buttons_ = held;
  // Releases go out before presses. Each bit is passed on its own, so first_button names exactly
  // that button.
  for (std::uint32_t bit : {ConsoleInputRecord::left_button, ConsoleInputRecord::right_button,
                            ConsoleInputRecord::middle_button}) {
    if (released & bit) emit(MouseKind::Up, first_button(bit));
  }
  for (std::uint32_t bit : {ConsoleInputRecord::left_button, ConsoleInputRecord::right_button,
                            ConsoleInputRecord::middle_button}) {
    if (pressed & bit) emit(MouseKind::Down, first_button(bit));
  }
  // Movement is reported when no button changed in the same record; with several buttons held, the
  // drag names the first in first_button's order.
  if (released == 0 && pressed == 0 && (flags & ConsoleInputRecord::mouse_moved)) {
    emit(held != 0 ? MouseKind::Drag : MouseKind::Moved, first_button(held));
  }
}

}  // namespace qartore::terminal

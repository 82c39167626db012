// Console input records as terminal events: the same keys, mouse reports,
// resizes and focus changes that the escape-sequence decoder gives, so that
// everything above the reader sees one kind of input on both sides.
//
// What the records leave implicit is kept here: a key held down repeats
// (a second press of a key not yet released), a mouse button's press and
// release are the difference from the buttons held before, and a character
// beyond the 16-bit range comes in two records (a surrogate pair).
// Modifier keys pressed alone give no event, as on a terminal.
#pragma once

#include <cstdint>
#include <vector>

#include "qartore/console/input_record.hpp"
#include "qartore/terminal/event.hpp"

namespace qartore::terminal {

class ConsoleInputDecoder {
 public:
  // Appends the events the record stands for (none, or several for a
  // record that counts repeats).
  void decode(const console::ConsoleInputRecord& record, std::vector<TerminalEvent>& out);

 private:
  void key(const console::ConsoleInputRecord& record, std::vector<TerminalEvent>& out);
  void mouse(const console::ConsoleInputRecord& record, std::vector<TerminalEvent>& out);

  std::uint16_t held_key_ = 0;  // the key last pressed and not yet released
  std::uint32_t buttons_ = 0;   // the mouse buttons held after the last record
  char16_t high_surrogate_ = 0;
};

}  // namespace qartore::terminal

// The terminal input decoder: a pure function of the bytes a terminal sends.
//
// It reads UTF-8 text; C0 controls as Ctrl+letter (Tab, Enter, Backspace and
// Escape excepted); an ESC before a key as Alt. Escape sequences: CSI and SS3
// keys with xterm modifiers, `CSI n ~` keys, F1 to F20, `CSI Z` (Shift+Tab),
// kitty's `CSI code;mods:event u` and xterm's `CSI 27;mods;code ~` forms;
// SGR (1006) and X10 mouse reports (a wheel's release is no event);
// bracketed pastes (2004), their line ends made LF; focus reports (1004). An unknown sequence is skipped whole, and what follows it decodes
// as usual; bytes that are no UTF-8 are skipped.
//
// Bytes that may be the start of a longer sequence (a lone ESC, an unfinished
// sequence or character) are held back: the reader waits a little for the
// rest and then `flush`es them, so that they count as keys as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/terminal/event.hpp"

namespace qartore::terminal {

class InputDecoder {
 public:
  // One pasted text keeps at most this many bytes; the rest is dropped and
  // the paste still ends where the terminal ends it.
  static constexpr std::size_t max_paste_bytes = std::size_t{1} << 20;

  enum class Waiting : std::uint8_t {
    Nothing,   // every byte fed has been decoded
    Sequence,  // bytes held back that may start a longer sequence
    Paste,     // inside a bracketed paste, its end not yet seen
  };

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // Appends the events the bytes fed so far complete, in order.
  void decode(std::vector<TerminalEvent>& out) { run(out, false); }
  // Decodes what is held back as it stands: a lone ESC is Escape, an
  // unfinished sequence is keys (ESC [ is Alt+[), an unfinished paste ends.
  void flush(std::vector<TerminalEvent>& out) { run(out, true); }
  Waiting waiting() const;

 private:
  void run(std::vector<TerminalEvent>& out, bool final);
  // Collects paste text from `pos`; returns where decoding goes on.
  std::size_t paste_step(std::vector<TerminalEvent>& out, std::size_t pos, bool final);
  void append_paste(std::string_view bytes);
  void end_paste(std::vector<TerminalEvent>& out);

  std::string buffer_;
  bool in_paste_ = false;
  bool paste_truncated_ = false;
  std::string paste_;
};

// Every event of a whole byte string, held-back bytes flushed at the end.
std::vector<TerminalEvent> decode_all(std::string_view bytes);

}  // namespace qartore::terminal

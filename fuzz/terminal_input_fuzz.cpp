// The terminal input decoder over any bytes: where the bytes are split into
// reads never changes the events (fed whole, in two parts, or byte by byte);
// pasted texts are valid UTF-8 within the bound, with LF line ends;
// characters are scalar values.
#include <string>
#include <vector>

#include "fuzz/fuzz_check.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/terminal/decoder.hpp"

namespace term = qartore::terminal;

namespace {

std::string describe(const std::vector<term::TerminalEvent>& events) {
  std::string out;
  for (const auto& e : events) out += qartore::core::debug(e) + "\n";
  return out;
}

std::vector<term::TerminalEvent> decode_in_parts(std::string_view bytes, std::size_t part) {
  term::InputDecoder decoder;
  std::vector<term::TerminalEvent> events;
  for (std::size_t i = 0; i < bytes.size(); i += part) {
    decoder.feed(bytes.substr(i, part));
    decoder.decode(events);
  }
  decoder.flush(events);
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::vector<term::TerminalEvent> whole = term::decode_all(bytes);
  const std::string expected = describe(whole);
  fuzz::check(describe(decode_in_parts(bytes, 1)) == expected, "byte by byte decodes the same", expected);
  if (size > 1)
    fuzz::check(describe(decode_in_parts(bytes, (size + 1) / 2)) == expected, "two halves decode the same", expected);
  for (const auto& e : whole) {
    if (const auto* paste = std::get_if<term::PasteEvent>(&e)) {
      fuzz::check(qartore::core::is_valid_utf8(paste->text), "a paste is valid UTF-8", paste->text);
      fuzz::check(paste->text.size() <= term::InputDecoder::max_paste_bytes, "a paste keeps within its bound");
      fuzz::check(paste->text.find('\r') == std::string::npos, "a paste's line ends are LF", paste->text);
    }
    if (const auto* key = std::get_if<term::KeyEvent>(&e)) {
      const char32_t c = key->key.character;
      fuzz::check(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF), "a character is a scalar value", expected);
    }
  }
  return 0;
}

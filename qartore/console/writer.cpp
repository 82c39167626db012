/*
 * Translates a stream of text and escape sequences into calls on a console API. write puts back a
 * sequence that the previous call cut off, consume splits the bytes, and sequence hands each
 * finished sequence to the matching action. Plain text gathers in text_ until flush, which the
 * actions run before their own console call so that output keeps its order; text after the last
 * such action waits for a later flush. colors_ holds the colours last set with success.
 */
#include <charconv>
#include <limits>
#include <utility>
#include <vector>

#include "qartore/console/console.hpp"

namespace qartore::console {
namespace {

constexpr char escape = '\x1b';

// The numbers of a parameter string ("1;31" → 1, 31); an empty one is 0.
std::vector<std::uint32_t> parameters_of(std::string_view text) {
  // The result has at least one number, so at[0] in sequence is valid. A part that is empty, not
  // all digits or too large for 32 bits counts as 0: "5;" gives 5, 0.
  std::vector<std::uint32_t> numbers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    std::uint32_t n = 0;
    const auto [ptr, error] = std::from_chars(text.data() + start, text.data() + end, n);
    if (error != std::errc{} || ptr != text.data() + end) n = 0;
    numbers.push_back(n);
    if (end == text.size()) break;
    start = end + 1;
  }
  return numbers;
}

// Clamped before the narrowing cast: 300 becomes 255 instead of wrapping to 44.
std::uint8_t channel(std::uint32_t n) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(n, 255)); }

// A parameter that makes a sequence's final byte: 0x40 to 0x7e.
bool final_byte(char c) { return c >= 0x40 && c <= 0x7e; }

}  // namespace

std::uint8_t nearest_console_color(Rgb color) {
  std::uint8_t best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < console_palette.size(); ++i) {
    const Rgb& p = console_palette[i];
    const int dr = int{color.r} - p.r, dg = int{color.g} - p.g, db = int{color.b} - p.b;
    const int distance = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lowest index when two palette entries are equally near.
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<std::uint8_t>(i);
    }
  }
  return best;
}

std::uint8_t console_color_of_index(std::uint8_t index) {
  if (index < 16) return index;
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return nearest_console_color({grey, grey, grey});
  }
  static constexpr std::uint8_t steps[6] = {0, 95, 135, 175, 215, 255};
  // Indexes 16 to 231 are a 6x6x6 cube with blue changing fastest: 208 gives cube 192 and steps 5,
  // 2, 0, so the colour is 255, 135, 0.
  const int cube = index - 16;
  return nearest_console_color({steps[cube / 36], steps[cube / 6 % 6], steps[cube % 6]});
}

std::error_code ConsoleWriter::write(std::string_view bytes) {
  if (partial_.empty()) return consume(bytes);
  // A sequence that the last write cut off goes on here.
  const std::string joined = std::exchange(partial_, {}) + std::string(bytes);
  return consume(joined);
}

std::error_code ConsoleWriter::consume(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c != escape) {
      // A cancel ends a sequence in progress on a terminal; here there is none.
      if (c != '\x18') text_ += c;
      ++i;
      continue;
    }
    if (i + 1 >= bytes.size()) {
      partial_.assign(bytes.substr(i));
      return {};
    }
    if (bytes[i + 1] != '[') {  // a two-byte sequence: nothing a console does
      i += 2;
      continue;
    }
    // The scan starts past '[' because that byte (0x5b) lies in the final-byte range itself.
    std::size_t end = i + 2;
    while (end < bytes.size() && !final_byte(bytes[end])) ++end;
    if (end >= bytes.size()) {
      partial_.assign(bytes.substr(i));
      return {};
    }
    if (auto error = sequence(bytes.substr(i + 2, end - i - 2), bytes[end])) return error;
    i = end + 1;
  }
  return {};
}

std::error_code ConsoleWriter::flush() {
  if (text_.empty()) return {};
  std::error_code error = api_.write_text(text_);
  // Cleared after a failed write too, so a later flush does not send the same text again.
  text_.clear();
  return error;
}

std::error_code ConsoleWriter::sequence(std::string_view parameters, char final) {
  switch (final) {
    case 'H': {
      const std::vector<std::uint32_t> at = parameters_of(parameters);
      // Parameters count from 1, row first; the console call counts from 0, column first: "5;10"
      // becomes move_cursor(9, 4). Raising 0 to 1 first keeps the unsigned subtraction from
      // wrapping.
      const std::uint32_t row = std::max<std::uint32_t>(at[0], 1) - 1;
      const std::uint32_t column = std::max<std::uint32_t>(at.size() > 1 ? at[1] : 1, 1) - 1;
      if (auto error = flush()) return error;
      return api_.move_cursor(static_cast<std::uint16_t>(std::min<std::uint32_t>(column, 0xffff)),
                              static_cast<std::uint16_t>(std::min<std::uint32_t>(row, 0xffff)));
    }
    case 'J':
      if (parameters != "2") return {};
      if (auto error = flush()) return error;
      return api_.clear();
    case 'm': return select_graphics(parameters);
    case 'h':
    case 'l': return private_mode(parameters, final == 'h');
    default: return {};  // scroll regions and the rest: the console keeps its own
  }
}

std::error_code ConsoleWriter::private_mode(std::string_view parameters, bool set) {
  // Only the screen and the cursor have console calls; mouse, paste and
  // focus reports are the console's input mode, not its output.
  if (parameters != "?1049" && parameters != "?25") return {};
  if (auto error = flush()) return error;
  return parameters == "?1049" ? api_.use_alternate_screen(set) : api_.show_cursor(set);
}

std::error_code ConsoleWriter::select_graphics(std::string_view parameters) {
  const std::vector<std::uint32_t> p = parameters_of(parameters);
  ConsoleColors next = colors_;
  for (std::size_t k = 0; k < p.size(); ++k) {
    const std::uint32_t n = p[k];
    std::optional<std::uint8_t>* side = nullptr;
    // An empty parameter string arrives here as a single 0 and so resets the colours as well.
    if (n == 0) {
      next = {};
    } else if (n >= 30 && n <= 37) {
      next.fg = static_cast<std::uint8_t>(n - 30);
    } else if (n >= 90 && n <= 97) {
      next.fg = static_cast<std::uint8_t>(n - 90 + 8);
    } else if (n >= 40 && n <= 47) {
      next.bg = static_cast<std::uint8_t>(n - 40);
    } else if (n >= 100 && n <= 107) {
      next.bg = static_cast<std::uint8_t>(n - 100 + 8);
    } else if (n == 39) {
      next.fg.reset();
    } else if (n == 49) {
      next.bg.reset();
    } else if (n == 38 || n == 48) {
      side = n == 38 ? &next.fg : &next.bg;
    }
    if (side == nullptr) continue;  // bold, dim, reverse and the rest: no effect here
    // 38;5;208 uses two further parameters and 38;2;r;g;b four; k skips them so that they are not
    // read as codes of their own.
    if (k + 2 < p.size() && p[k + 1] == 5) {
      *side = console_color_of_index(channel(p[k + 2]));
      k += 2;
    } else if (k + 4 < p.size() && p[k + 1] == 2) {
      *side = nearest_console_color({channel(p[k + 2]), channel(p[k + 3]), channel(p[k + 4])});
      k += 4;
    } else {
      break;  // a colour cut short: the rest of the sequence means nothing
    }
  }
  // Pending text was written under the old colours and must go out before they change.
  if (auto error = flush()) return error;
  if (next == colors_) return {};
  if (auto error = api_.set_colors(next)) return error;
  // Stored only after success: after a failure the same colours still differ from colors_ and are
  // tried again.
  colors_ = next;
  return {};
}

}  // namespace qartore::console

// Sections: output handle; colours and symbols; the two walks; the draw.
#include "qartore/render/terminal.hpp"

#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qartore::render {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

bool plain_ascii(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

// Controls and ill-formed bytes (each maximal ill-formed part) become U+FFFD.
// A carriage return and line feed form one cluster one column wide, so they
// become one mark: two would push the rest of the row one column right.
void append_sanitized(std::string& out, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());  // a glyph's cluster: short
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c == '\r' && i < length && bytes[i] == '\n') ++i;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) out += replacement;  // c < 0: ill-formed
    else out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
}

void append_symbol(std::string& out, const Cell& cell) {
  if (!cell.glyph.has_text()) {
    out += ' ';
    return;
  }
  const std::string_view text = *cell.glyph.text();
  if (plain_ascii(text)) out.append(text);
  else append_sanitized(out, text);
}

// Whether the cell's symbol is exactly one space.
bool shows_space(const Cell& cell) {
  if (!cell.glyph.has_text()) return true;
  return *cell.glyph.text() == " ";
}

void append_uint(std::string& out, std::uint32_t v) {
  char digits[10];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  out.append(p, static_cast<std::size_t>(end - p));
}

void append_sgr(std::string& out, std::uint32_t n) {
  out += "\x1b[";
  append_uint(out, n);
  out += 'm';
}

void append_move(std::string& out, std::uint32_t x, std::uint32_t y) {
  // Rows and columns travel as 16-bit numbers; buffers are far smaller.
  out += "\x1b[";
  append_uint(out, std::uint32_t{static_cast<std::uint16_t>(y)} + 1);
  out += ';';
  append_uint(out, std::uint32_t{static_cast<std::uint16_t>(x)} + 1);
  out += 'H';
}

// "39" / "38;5;n" / "38;2;r;g;b" with base 30 (foreground) or 40 (background).
void append_color(std::string& out, TerminalColor c, std::uint32_t base) {
  switch (c.kind) {
    case TerminalColor::Kind::Reset: append_uint(out, base + 9); return;
    case TerminalColor::Kind::Indexed:
      append_uint(out, base + 8);
      out += ";5;";
      append_uint(out, c.index);
      return;
    case TerminalColor::Kind::Rgb:
      append_uint(out, base + 8);
      out += ";2;";
      append_uint(out, c.rgb.r);
      out += ';';
      append_uint(out, c.rgb.g);
      out += ';';
      append_uint(out, c.rgb.b);
      return;
  }
}

void append_colors(std::string& out, TerminalColor fg, TerminalColor bg) {
  out += "\x1b[";
  append_color(out, fg, 30);
  out += ';';
  append_color(out, bg, 40);
  out += 'm';
}

// Attribute changes from `from` to `to`: intensity and reverse are switched
// off first where they end, then every flag of `to` is set.
void append_modifier_change(std::string& out, Modifier from, Modifier to) {
  const bool intensity_ends = (from.contains(Modifier::BOLD) && !to.contains(Modifier::BOLD)) ||
                              (from.contains(Modifier::DIM) && !to.contains(Modifier::DIM));
  if (intensity_ends) append_sgr(out, 22);
  if (from.contains(Modifier::REVERSE) && !to.contains(Modifier::REVERSE)) append_sgr(out, 27);
  if (to.contains(Modifier::BOLD)) append_sgr(out, 1);
  if (to.contains(Modifier::DIM)) append_sgr(out, 2);
  if (to.contains(Modifier::REVERSE)) append_sgr(out, 7);
}

// map_output_color behind a one-entry memo: neighbouring cells mostly share
// their colours, and the memo spares them the cache lookup.
class Reducer {
 public:
  Reducer(OutputColorMode mode, bool foreground) : mode_(mode), foreground_(foreground) {}
  std::optional<Color> operator()(std::optional<Color> c) {
    if (!c || mode_ == OutputColorMode::Truecolor) return c;
    if (!(have_ && *c == last_in_)) {
      last_in_ = *c;
      last_out_ = *map_output_color(c, mode_, foreground_);
      have_ = true;
    }
    return last_out_;
  }

 private:
  OutputColorMode mode_;
  bool foreground_;
  bool have_ = false;
  Color last_in_;
  Color last_out_;
};

}  // namespace

std::error_code FdTerminalOutput::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, std::system_category()};
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

TerminalColor to_terminal_color(std::optional<Color> color, OutputColorMode mode) {
  if (!color) return TerminalColor::reset();
  if (mode == OutputColorMode::Indexed256) {
    if (auto index = xterm256_index(*color)) return TerminalColor::indexed(*index);
    return TerminalColor::rgb_color(*color);
  }
  // The standard colours use only the channel values 0, 128, 192 and 255:
  // most colours are ruled out before the palette is searched.
  auto standard_channel = [](std::uint8_t v) { return v == 0 || v == 128 || v == 192 || v == 255; };
  if (standard_channel(color->r) && standard_channel(color->g) && standard_channel(color->b)) {
    for (std::size_t i = 0; i < ansi16_palette.size(); ++i)
      if (ansi16_palette[i] == *color) return TerminalColor::indexed(static_cast<std::uint8_t>(i));
  }
  return TerminalColor::rgb_color(*color);
}

std::string output_symbol(const Cell& cell) {
  std::string out;
  append_symbol(out, cell);
  return out;
}

std::optional<FrameItem> FullBufferCells::next() {
  while (next_ < cells_.size()) {
    const std::size_t i = next_++;
    const Cell& c = cells_[i];
    if (c.glyph.is_continuation()) continue;
    if (!c.bg && c.modifier.empty() && shows_space(c)) continue;
    const auto w = static_cast<std::size_t>(width_);
    return FrameItem{&c, static_cast<std::uint32_t>(i % w), static_cast<std::uint32_t>(i / w)};
  }
  return std::nullopt;
}

BufferDiff::BufferDiff(const Buffer& next, const Buffer& previous)
    : cells_(next.cells()), previous_(previous.cells()), width_(next.width()), height_(next.height()) {}

FrameItem BufferDiff::item(std::size_t i) const {
  const auto w = static_cast<std::size_t>(width_);
  return FrameItem{&cells_[i], static_cast<std::uint32_t>(i % w), static_cast<std::uint32_t>(i / w)};
}

std::optional<FrameItem> BufferDiff::next() {
  const std::size_t n = std::min(cells_.size(), previous_.size());
  if (symbol_check_) {
    while (next_ < check_end_) {
      const std::size_t i = next_++;
      if (output_symbol(cells_[i]) != output_symbol(previous_[i])) return item(i);
    }
    symbol_check_ = false;
  }
  while (next_ < n) {
    const std::size_t i = next_;
    const Cell& c = cells_[i];
    if (c.visual_eq(previous_[i])) {
      ++next_;
      continue;
    }
    if (c.glyph.is_wide()) {
      const std::size_t end = std::min(i + 2, n);
      if (c.glyph.text()->find("\xEF\xB8\x8F") != std::string_view::npos) {  // U+FE0F
        symbol_check_ = true;
        check_begin_ = i + 1;
        check_end_ = end;
        next_ = check_begin_;
        // The range is looked at before anything else on the next call.
        return item(i);
      }
      next_ = end;
    } else {
      next_ = i + 1;
    }
    return item(i);
  }
  return std::nullopt;
}

TerminalRenderer::TerminalRenderer() : color_mode_(detect_terminal_color_mode()) {}

void TerminalRenderer::set_color_mode(OutputColorMode mode) {
  if (mode == color_mode_) return;
  color_mode_ = mode;
  previous_.reset();
}

std::expected<void, std::error_code> TerminalRenderer::draw(TerminalOutput& out, const Buffer& buffer) {
  std::string& bytes = bytes_;
  bytes.clear();
  const bool diff = previous_ && previous_->width() == buffer.width() && previous_->height() == buffer.height();
  FrameUpdates updates = diff ? FrameUpdates(BufferDiff(buffer, *previous_)) : FrameUpdates(FullBufferCells(buffer));
  // After a failed draw the terminal may be left in any colour or attribute:
  // start from its defaults before the clear paints the screen.
  if (reset_first_) bytes += "\x1b[0m";
  if (!diff) bytes += "\x1b[2J";

  const OutputColorMode mode = color_mode_;
  std::visit(
      [&](auto& walk) {
        Reducer reduce_fg(mode, true);
        Reducer reduce_bg(mode, false);
        bool first = true;
        std::uint32_t px = 0, py = 0;
        Modifier modifier;
        std::optional<Color> fg, bg;
        while (auto item = walk.next()) {
          const Cell& cell = *item->cell;
          if (first || item->x != px + 1 || item->y != py) append_move(bytes, item->x, item->y);
          if (cell.modifier != modifier) {
            append_modifier_change(bytes, modifier, cell.modifier);
            modifier = cell.modifier;
          }
          const std::optional<Color> cell_fg = reduce_fg(cell.fg);
          const std::optional<Color> cell_bg = reduce_bg(cell.bg);
          if (cell_fg != fg || cell_bg != bg) {
            append_colors(bytes, to_terminal_color(cell_fg, mode), to_terminal_color(cell_bg, mode));
            fg = cell_fg;
            bg = cell_bg;
          }
          append_symbol(bytes, cell);
          first = false;
          px = item->x;
          py = item->y;
        }
      },
      updates);
  bytes += "\x1b[39;49m\x1b[0m";

  std::error_code error = out.write(bytes);
  if (!error) error = out.flush();
  if (error) {
    previous_.reset();
    reset_first_ = true;
    return std::unexpected(error);
  }
  reset_first_ = false;
  if (previous_) *previous_ = buffer;
  else previous_.emplace(buffer);
  return {};
}

}  // namespace qartore::render

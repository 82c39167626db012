// Sections: symbols; escape sequences; output handle; colours; cell keys and
// the drawn frame; the two walks; the draw.
#include "qartore/render/terminal.hpp"

#include <unicode/utf8.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <type_traits>

#include "qartore/core/hash.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/unicode/graphemes.hpp"
#include "qartore/unicode/width.hpp"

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

// Whether the text holds a control character (C0, DEL, C1) or bytes that are
// not well-formed UTF-8.
bool has_control_or_invalid(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());  // a glyph's cluster: short
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // c < 0: ill-formed
  }
  return false;
}

void pad(std::string& out, std::int32_t columns) {
  for (; columns > 0; --columns) out += ' ';
}

// The symbol of a glyph text in a slot of `slot` columns, exactly that wide:
// its clusters in order as long as they fit (zero-width ones left out, since
// a terminal would join them to the cell before), then spaces.
void append_fitted(std::string& out, std::string_view text, std::int32_t slot) {
  if (plain_ascii(text)) {  // one column per byte
    const auto n = std::min(text.size(), static_cast<std::size_t>(slot));
    out.append(text.substr(0, n));
    pad(out, slot - static_cast<std::int32_t>(n));
    return;
  }
  if (has_control_or_invalid(text)) {
    out += replacement;
    pad(out, slot - 1);
    return;
  }
  std::size_t pos = 0;
  if (const auto c = core::next_code_point(text, pos); c && pos == text.size()) {
    // One character: no segmentation needed.
    const std::int32_t w = unicode::code_point_width(*c);
    if (w > 0 && w <= slot) out.append(text);
    pad(out, slot - (w <= slot ? w : 0));
    return;
  }
  std::int32_t used = 0;
  unicode::Graphemes clusters(text);
  while (auto c = clusters.next()) {
    if (c->width == 0) continue;
    if (used + c->width > slot) break;
    out.append(c->text);
    used += c->width;
  }
  pad(out, slot - used);
}

void append_symbol(std::string& out, const Cell& cell) {
  if (!cell.glyph.has_text()) {
    out += ' ';
    return;
  }
  const std::string_view text = *cell.glyph.text();
  if (text.size() == 1 && cell.glyph.is_narrow() && plain_ascii(text)) out += text[0];
  else append_fitted(out, text, cell.glyph.is_wide() ? 2 : 1);
}

// Whether the cell's symbol is exactly one space.
bool shows_space(const Cell& cell) {
  if (!cell.glyph.has_text()) return true;
  const std::string_view text = *cell.glyph.text();
  if (cell.glyph.is_wide()) return false;  // two columns
  if (plain_ascii(text)) return text.empty() || text[0] == ' ';
  std::string symbol;
  append_fitted(symbol, text, 1);
  return symbol == " ";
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

// "39" / "38;5;n" / "38;2;r;g;b" with base 30 (foreground) or 40 (background);
// in ansi16 mode a standard colour n is "3n" or "9(n-8)" ("4n", "10(n-8)").
void append_color(std::string& out, TerminalColor c, std::uint32_t base, OutputColorMode mode) {
  switch (c.kind) {
    case TerminalColor::Kind::Reset: append_uint(out, base + 9); return;
    case TerminalColor::Kind::Indexed:
      if (mode == OutputColorMode::Ansi16 && c.index < 16) {
        append_uint(out, c.index < 8 ? base + c.index : base + 60 + c.index - 8);
        return;
      }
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

void append_colors(std::string& out, TerminalColor fg, TerminalColor bg, OutputColorMode mode) {
  out += "\x1b[";
  append_color(out, fg, 30, mode);
  out += ';';
  append_color(out, bg, 40, mode);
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

namespace {
constexpr std::size_t kKeyTextBytes = 8;

// A colour as one word, read in one load: its object representation when
// present (three channels and the presence flag, with no padding), else 0.
static_assert(sizeof(std::optional<Color>) == 4 && std::is_trivially_copyable_v<std::optional<Color>>);
inline std::uint64_t color_word(const std::optional<Color>& c) {
  std::uint32_t raw;
  std::memcpy(&raw, &c, sizeof raw);
  return c.has_value() ? raw : 0;
}

std::uint64_t long_text_hash(std::string_view text) {
  core::FnvHasher h;
  h.write_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return h.finish();
}

// Runs for every cell of every frame: few instructions, and no branch but
// on the rare long text.
inline CellKey key_of(const Cell& cell) {
  const std::size_t size = cell.glyph.text_size();
  CellKey key;
  key.text = size <= kKeyTextBytes ? cell.glyph.text_head_word() : long_text_hash(*cell.glyph.text());
  key.colors = color_word(cell.fg) | (color_word(cell.bg) << 32);
  key.shape = std::uint64_t{static_cast<std::uint8_t>(cell.glyph.kind())} |
              (std::uint64_t{cell.modifier.bits()} << 8) | (std::uint64_t{size} << 16);
  return key;
}

// The drawn frame marks the key of a long text, so that it never equals a
// fresh key: the diff's hot loop then stops there and compares the texts.
constexpr std::uint64_t kLongTextMark = std::uint64_t{1} << 63;

inline CellKey drawn_key(const Cell& cell) {
  CellKey key = key_of(cell);
  if (key.long_text()) key.shape |= kLongTextMark;
  return key;
}
}  // namespace

bool CellKey::long_text() const { return ((shape & ~kLongTextMark) >> 16) > kKeyTextBytes; }

CellKey cell_key(const Cell& cell) { return key_of(cell); }

void DrawnFrame::assign(const Buffer& buffer) {
  width = buffer.width();
  height = buffer.height();
  const auto source = buffer.cells();
  cells.assign(source.begin(), source.end());
  keys.resize(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) keys[i] = drawn_key(source[i]);
}

std::optional<FrameItem> FullBufferCells::next() {
  while (next_ < cells_.size()) {
    const std::size_t i = next_++;
    const Cell& c = cells_[i];
    if (c.glyph.is_continuation()) continue;
    if (!with_blanks_ && !c.bg && c.modifier.empty() && shows_space(c)) continue;
    const auto w = static_cast<std::size_t>(width_);
    return FrameItem{&c, static_cast<std::uint32_t>(i % w), static_cast<std::uint32_t>(i / w)};
  }
  return std::nullopt;
}

BufferDiff::BufferDiff(const Buffer& next, DrawnFrame& previous)
    : cells_(next.cells()), previous_(previous), width_(static_cast<std::size_t>(next.width())) {}

FrameItem BufferDiff::item(std::size_t i) const {
  return FrameItem{&cells_[i], static_cast<std::uint32_t>(i % width_), static_cast<std::uint32_t>(i / width_)};
}

void BufferDiff::take(std::size_t i) {
  previous_.keys[i] = drawn_key(cells_[i]);
  previous_.cells[i] = cells_[i];
}

std::optional<FrameItem> BufferDiff::next() {
  if (pending_) {
    const std::size_t i = *pending_;
    pending_.reset();
    return item(i);
  }
  const std::size_t n = std::min(cells_.size(), previous_.cells.size());
  const Cell* cells = cells_.data();
  const CellKey* keys = previous_.keys.data();
  std::size_t i = next_;
  while (true) {
    // The hot loop: most cells of most frames are passed over here.
    CellKey key;
    for (; i < n; ++i) {
      key = key_of(cells[i]);
      if (!(key == keys[i])) break;
    }
    if (i == n) {
      next_ = n;
      return std::nullopt;
    }
    if (key.long_text()) {
      CellKey drawn = keys[i];
      drawn.shape &= ~kLongTextMark;
      if (drawn == key && cells[i].glyph == previous_.cells[i].glyph) {
        ++i;
        continue;
      }
    }
    break;
  }
  // A wide glyph and its right half change together, and the glyph is
  // written from its first column: the terminal erases a wide glyph when
  // either of its columns is written over.
  std::size_t first = i;
  if (cells[i].glyph.is_continuation() && i % width_ > 0 && cells[i - 1].glyph.is_wide()) first = i - 1;
  const Cell& c = cells[first];
  if (c.glyph.is_wide() && first % width_ + 1 < width_ && first + 1 < n && cells[first + 1].glyph.is_continuation()) {
    if (c.glyph.text()->find("\xEF\xB8\x8F") != std::string_view::npos &&  // U+FE0F
        output_symbol(cells[first + 1]) != output_symbol(previous_.cells[first + 1]))
      pending_ = first + 1;
    take(first);
    take(first + 1);
    next_ = first + 2;
    return item(first);
  }
  // Any other cell; a Continuation here has lost its wide glyph: a space.
  take(i);
  next_ = i + 1;
  return item(i);
}

TerminalRenderer::TerminalRenderer() : color_mode_(detect_terminal_color_mode()) {}

void TerminalRenderer::set_color_mode(OutputColorMode mode) {
  if (mode == color_mode_) return;
  color_mode_ = mode;
  previous_.reset();
}

void TerminalRenderer::set_fill(CellFill fill) {
  if (fill == fill_) return;
  fill_ = fill;
  previous_.reset();
}

std::expected<void, std::error_code> TerminalRenderer::draw(TerminalOutput& out, const Buffer& buffer) {
  std::string& bytes = bytes_;
  bytes.clear();
  const bool diff = previous_ && previous_->width == buffer.width() && previous_->height == buffer.height();
  FrameUpdates updates = diff ? FrameUpdates(BufferDiff(buffer, *previous_))
                              : FrameUpdates(FullBufferCells(buffer, fill_.bg.has_value()));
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
          const std::optional<Color> cell_fg = reduce_fg(cell.fg ? cell.fg : fill_.fg);
          const std::optional<Color> cell_bg = reduce_bg(cell.bg ? cell.bg : fill_.bg);
          if (cell_fg != fg || cell_bg != bg) {
            append_colors(bytes, to_terminal_color(cell_fg, mode), to_terminal_color(cell_bg, mode), mode);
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
  // An unchanged frame leaves the terminal as it is: nothing to write.
  if (bytes.empty()) return {};
  bytes += "\x1b[39;49m\x1b[0m";

  std::error_code error = out.write(bytes);
  if (!error) error = out.flush();
  if (error) {
    previous_.reset();
    reset_first_ = true;
    return std::unexpected(error);
  }
  reset_first_ = false;
  // The diff brought the drawn frame up to date as it went.
  if (!diff) {
    if (!previous_) previous_.emplace();
    previous_->assign(buffer);
  }
  return {};
}

}  // namespace qartore::render

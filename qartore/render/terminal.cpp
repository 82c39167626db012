// Sections: symbols; escape sequences; output handle; colours; cell keys and
// the drawn frame; the two walks; the draw.
#include "qartore/render/terminal.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "qartore/core/hash.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/core/version.hpp"
#include "qartore/unicode/graphemes.hpp"
#include "qartore/unicode/properties.hpp"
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
  std::size_t pos = 0;
  while (auto c = core::next_code_point(text, pos)) {
    if (*c < 0x20 || (*c >= 0x7F && *c <= 0x9F)) return true;
  }
  return pos < text.size();  // stopped at an ill-formed sequence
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

void append_move(std::string& out, std::uint32_t x, std::uint32_t y) {
  // Rows and columns travel as 16-bit numbers; buffers are far smaller.
  out += "\x1b[";
  append_uint(out, std::uint32_t{static_cast<std::uint16_t>(y)} + 1);
  out += ';';
  append_uint(out, std::uint32_t{static_cast<std::uint16_t>(x)} + 1);
  out += 'H';
}

std::size_t decimal_digits(std::uint32_t v) {
  std::size_t n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

std::size_t move_size(std::uint32_t x, std::uint32_t y) {
  return 4 + decimal_digits(std::uint32_t{static_cast<std::uint16_t>(y)} + 1) +
         decimal_digits(std::uint32_t{static_cast<std::uint16_t>(x)} + 1);
}

// Cursor forward n columns ("ESC[C" for one).
void append_forward(std::string& out, std::uint32_t n) {
  out += "\x1b[";
  if (n != 1) append_uint(out, n);
  out += 'C';
}
std::size_t forward_size(std::uint32_t n) { return n == 1 ? 3 : 3 + decimal_digits(n); }

// Cursor to column x of its row ("ESC[G" for the first).
void append_column(std::string& out, std::uint32_t x) {
  out += "\x1b[";
  if (x != 0) append_uint(out, x + 1);
  out += 'G';
}
std::size_t column_size(std::uint32_t x) { return x == 0 ? 3 : 3 + decimal_digits(x + 1); }

// Whether every terminal in use agrees on the columns a glyph's symbol
// takes, so that the cursor's column after it is known. An emoji with
// U+FE0F is drawn one column wide by some, and characters newer than the
// terminals' width tables (Unicode 14 came with Debian 12) are anybody's
// guess (tmux 3.3 drops them and does not move): after those the writer
// moves the cursor explicitly.
bool agreed_width(std::string_view text) {
  if (plain_ascii(text)) return true;
  std::size_t pos = 0;
  while (auto c = core::next_code_point(text, pos)) {
    if (*c == 0xFE0F) return false;
    if (!unicode::properties(*c).assigned_by_unicode_13) return false;
  }
  return true;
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

// The parameters of one SGR sequence, joined by ';' as they come: modifier
// and colour changes of a cell go out as one sequence, or none.
class Sgr {
 public:
  explicit Sgr(std::string& out) : out_(out), mark_(out.size()) {}
  // The output, ready for the next parameter.
  std::string& next() {
    out_ += out_.size() == mark_ ? "\x1b[" : ";";
    return out_;
  }
  void finish() {
    if (out_.size() != mark_) out_ += 'm';
  }

 private:
  std::string& out_;
  std::size_t mark_;
};

// Whether the cell shows nothing of its foreground colour: a plain space
// (or an empty cell) that is not reversed. The pen's colour can stay.
bool foreground_unseen(const Cell& cell) {
  return !cell.modifier.contains(Modifier::REVERSE) && shows_space(cell);
}

// Attribute changes from `from` to `to`: intensity and reverse are switched
// off where they end (which ends bold and dim together), then the flags of
// `to` that are not on yet are set.
void append_modifier_change(Sgr& sgr, Modifier from, Modifier to) {
  const bool intensity_ends = (from.contains(Modifier::BOLD) && !to.contains(Modifier::BOLD)) ||
                              (from.contains(Modifier::DIM) && !to.contains(Modifier::DIM));
  if (intensity_ends) append_uint(sgr.next(), 22);
  if (from.contains(Modifier::REVERSE) && !to.contains(Modifier::REVERSE)) append_uint(sgr.next(), 27);
  if (to.contains(Modifier::BOLD) && (intensity_ends || !from.contains(Modifier::BOLD))) append_uint(sgr.next(), 1);
  if (to.contains(Modifier::DIM) && (intensity_ends || !from.contains(Modifier::DIM))) append_uint(sgr.next(), 2);
  if (to.contains(Modifier::REVERSE) && !from.contains(Modifier::REVERSE)) append_uint(sgr.next(), 7);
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
  marks.clear();
  width = buffer.width();
  height = buffer.height();
  const auto source = buffer.cells();
  cells.assign(source.begin(), source.end());
  keys.resize(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) keys[i] = drawn_key(source[i]);
  row_changes.assign(static_cast<std::size_t>(std::max(height, 0)), 0);
  epoch = core::ContentVersion::fresh().identity;
}

namespace {
// A key that no cell has: fresh keys never set the top bits of `shape`.
constexpr CellKey kNeverShown{~std::uint64_t{0}, ~std::uint64_t{0}, ~std::uint64_t{0}};
}  // namespace

void DrawnFrame::scroll_rows(std::int32_t top, std::int32_t bottom, std::int32_t by, bool opened_blank) {
  if (by == 0 || top < 0 || bottom >= height || top > bottom) return;
  marks.clear();
  const auto w = static_cast<std::ptrdiff_t>(width);
  const auto first = cells.begin() + top * w;
  const auto end = cells.begin() + (bottom + 1) * w;
  const auto kfirst = keys.begin() + top * w;
  const auto kend = keys.begin() + (bottom + 1) * w;
  const std::int32_t shift = std::min(std::abs(by), bottom - top + 1);
  if (by > 0) {
    std::rotate(first, first + shift * w, end);
    std::rotate(kfirst, kfirst + shift * w, kend);
  } else {
    std::rotate(first, end - shift * w, end);
    std::rotate(kfirst, kend - shift * w, kend);
  }
  if (row_changes.size() == static_cast<std::size_t>(height)) {
    for (std::int32_t r = top; r <= bottom; ++r) ++row_changes[static_cast<std::size_t>(r)];
  }
  const std::int32_t opened_top = by > 0 ? bottom - shift + 1 : top;
  const CellKey opened = opened_blank ? drawn_key(Cell{}) : kNeverShown;
  for (std::ptrdiff_t i = opened_top * w; i < (opened_top + shift) * w; ++i) {
    cells[static_cast<std::size_t>(i)] = Cell{};
    keys[static_cast<std::size_t>(i)] = opened;
  }
}

std::optional<RowScroll> find_row_scroll(const Buffer& next, const DrawnFrame& drawn, bool opened_blank,
                                         std::vector<std::uint64_t>& scratch,
                                         std::span<const std::uint8_t> same_spans, DrawnRowHashes* kept) {
  const std::int32_t w = next.width();
  const std::int32_t h = next.height();
  if (drawn.width != w || drawn.height != h || h < 3 || w < 1) return std::nullopt;
  const Cell* cells = next.cells().data();
  const CellKey* keys = drawn.keys.data();
  const auto uw = static_cast<std::size_t>(w);
  const auto spans = static_cast<std::size_t>(next.mark_spans());
  const bool flagged = same_spans.size() == static_cast<std::size_t>(h) * spans;
  // The first column of row r whose cell the screen does not show, or -1.
  auto first_change = [&](std::int32_t r) -> std::int64_t {
    const std::size_t base = static_cast<std::size_t>(r) * uw;
    for (std::size_t s = 0; s < spans; ++s) {
      if (flagged && same_spans[static_cast<std::size_t>(r) * spans + s]) continue;
      const std::size_t end = std::min(uw, (s + 1) * static_cast<std::size_t>(Buffer::kMarkSpan));
      for (std::size_t x = s * static_cast<std::size_t>(Buffer::kMarkSpan); x < end; ++x)
        if (!(key_of(cells[base + x]) == keys[base + x])) return static_cast<std::int64_t>(x);
    }
    return -1;
  };
  // Per row, 0 when unchanged, else one more than its first changed column.
  const auto uh = static_cast<std::size_t>(h);
  scratch.assign(uh, 0);
  std::int32_t top = -1, bottom = -1, changed = 0;
  for (std::int32_t r = 0; r < h; ++r) {
    const std::int64_t x = first_change(r);
    if (x < 0) continue;
    scratch[static_cast<std::size_t>(r)] = static_cast<std::uint64_t>(x) + 1;
    if (top < 0) top = r;
    bottom = r;
    ++changed;
  }
  // A scroll costs about a short row: a few changed rows never pay for it.
  if (changed < 3) return std::nullopt;

  // A changed row that lands on another row's place matches it in every
  // column, its first changed one included: one key compared there turns
  // away almost every pair, and only the pairs left are told apart by row
  // hashes, each hashed when first asked for. Hashing every row of the band
  // cost more than the whole search besides.
  const auto band = static_cast<std::size_t>(bottom - top + 1);
  const auto n = static_cast<std::int32_t>(band);
  // After the rows' words: fresh hashes, old hashes, whether each is known
  // (bit 0 fresh, bit 1 old), and the matches of each shift from −(n − 1) to n − 1.
  scratch.resize(uh + 5 * band - 1);
  std::fill(scratch.begin() + static_cast<std::ptrdiff_t>(uh + 2 * band), scratch.end(), 0);
  const std::uint64_t* first_changed = scratch.data();
  std::uint64_t* fresh = scratch.data() + uh;
  std::uint64_t* old = fresh + band;
  std::uint64_t* known = old + band;
  std::uint64_t* matches = known + band;
  // One multiply a word: equal hashes are only a hint, which the count of
  // cells to write with the scroll, from the keys themselves, checks.
  const auto row_hash = [&](std::int32_t row, auto key_at) {
    constexpr std::uint64_t odd = 0x9E3779B97F4A7C15ull;
    const std::size_t base = static_cast<std::size_t>(row) * uw;
    std::uint64_t hash = 0;
    for (std::size_t x = 0; x < uw; ++x) {
      const CellKey k = key_at(base + x);
      hash = std::rotl((hash ^ k.text) * odd, 27);
      hash = std::rotl((hash ^ k.colors) * odd, 27);
      hash = std::rotl((hash ^ k.shape) * odd, 27);
    }
    return hash;
  };
  const auto fresh_hash = [&](std::int32_t r) {
    if ((known[r] & 1) == 0) {
      fresh[r] = row_hash(top + r, [&](std::size_t i) { return key_of(cells[i]); });
      known[r] |= 1;
    }
    return fresh[r];
  };
  // Kept hashes serve only the drawn frame whose rows they were counted in.
  if (kept != nullptr && drawn.row_changes.size() != uh) kept = nullptr;
  if (kept != nullptr && (kept->epoch != drawn.epoch || kept->hash.size() != uh)) {
    kept->epoch = drawn.epoch;
    kept->hash.assign(uh, 0);
    kept->changes.assign(uh, 0);
    kept->known.assign(uh, 0);
  }
  const auto old_hash = [&](std::int32_t r) {
    if ((known[r] & 2) == 0) {
      const auto row = static_cast<std::size_t>(top + r);
      if (kept != nullptr && kept->known[row] != 0 && kept->changes[row] == drawn.row_changes[row]) {
        old[r] = kept->hash[row];
      } else {
        old[r] = row_hash(top + r, [&](std::size_t i) { return keys[i]; });
        if (kept != nullptr) {
          kept->hash[row] = old[r];
          kept->changes[row] = drawn.row_changes[row];
          kept->known[row] = 1;
        }
      }
      known[r] |= 2;
    }
    return old[r];
  };
  for (std::int32_t a = 0; a < n; ++a) {
    const std::uint64_t at = first_changed[static_cast<std::size_t>(top + a)];
    if (at == 0) continue;
    const std::size_t x = static_cast<std::size_t>(at - 1);
    const CellKey k = key_of(cells[static_cast<std::size_t>(top + a) * uw + x]);
    for (std::int32_t b = 0; b < n; ++b) {
      if (b == a || !(keys[static_cast<std::size_t>(top + b) * uw + x] == k)) continue;
      // A changed row hashes otherwise than it did.
      const std::uint64_t f = fresh_hash(a);
      if (f == old_hash(a) || f != old_hash(b)) continue;
      ++matches[static_cast<std::size_t>(b - a + n - 1)];
    }
  }
  // The shift that lines up the most rows that differ where they are
  // (the smallest, up before down, among equals).
  std::int32_t best_by = 0;
  std::uint64_t best_matches = 0;
  for (std::int32_t by = 1; by < n; ++by) {
    const std::uint64_t up = matches[static_cast<std::size_t>(n - 1 + by)];
    const std::uint64_t down = matches[static_cast<std::size_t>(n - 1 - by)];
    if (up > best_matches) best_matches = up, best_by = by;
    if (down > best_matches) best_matches = down, best_by = -by;
  }
  if (best_matches < 2) return std::nullopt;

  // Cells still to write with the scroll and without it; the scroll's own
  // bytes count as some thirty cells.
  const CellKey blank = drawn_key(Cell{});
  std::size_t without = 0, with = 0;
  for (std::int32_t r = top; r <= bottom; ++r) {
    const std::int32_t from = r + best_by;
    const bool opened = from < top || from > bottom;
    const std::size_t base = static_cast<std::size_t>(r) * uw;
    const std::size_t from_base = static_cast<std::size_t>(from) * uw;
    for (std::size_t x = 0; x < uw; ++x) {
      const CellKey k = key_of(cells[base + x]);
      if (!(k == keys[base + x])) ++without;
      if (opened ? !(opened_blank && k == blank) : !(k == keys[from_base + x])) ++with;
    }
  }
  if (with + 32 >= without) return std::nullopt;
  return RowScroll{top, bottom, best_by};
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

BufferDiff::BufferDiff(const Buffer& next, DrawnFrame& previous, std::span<const std::uint8_t> same_spans)
    : cells_(next.cells()), previous_(previous), width_(static_cast<std::size_t>(next.width())) {
  const auto spans = static_cast<std::size_t>(next.mark_spans());
  if (same_spans.size() == static_cast<std::size_t>(next.height()) * spans) same_spans_ = same_spans;
}

namespace {
// Whether two cells that differ show the same on a terminal: one-column
// spaces on the same background with the same attributes, reverse off, so
// that only their unseen foregrounds differ (a textured floor's blanks
// change colour under the picture). Continuations and wide glyphs are left
// to the diff, whose writes around them also erase.
bool shows_alike(const Cell& next, const Cell& drawn) {
  if (next.bg != drawn.bg || next.modifier != drawn.modifier) return false;
  if (next.glyph.is_continuation() || drawn.glyph.is_continuation()) return false;
  return foreground_unseen(next) && foreground_unseen(drawn);
}
}  // namespace

FrameItem BufferDiff::item(std::size_t i) const {
  return FrameItem{&cells_[i], static_cast<std::uint32_t>(i % width_), static_cast<std::uint32_t>(i / width_)};
}

void BufferDiff::take(std::size_t i) {
  previous_.keys[i] = drawn_key(cells_[i]);
  previous_.cells[i] = cells_[i];
  if (const std::size_t row = i / width_; row < previous_.row_changes.size()) ++previous_.row_changes[row];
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
  constexpr auto span_width = static_cast<std::size_t>(Buffer::kMarkSpan);
  const std::size_t spans = (width_ + span_width - 1) / span_width;
  while (true) {
    // The hot loop: most cells of most frames are passed over here, and
    // where marks are known, whole spans at a time.
    CellKey key;
    if (same_spans_.empty()) {
      for (; i < n; ++i) {
        key = key_of(cells[i]);
        if (!(key == keys[i])) break;
      }
    } else if (i < n) {
      // Span by span from the one holding cell i: the flags of a frame that
      // changed in a few places are nearly all set, and the first one clear
      // is found by a search through them rather than a step per span.
      const std::uint8_t* flags = same_spans_.data();
      const std::size_t flag_count = same_spans_.size();
      std::size_t row = i / width_;
      std::size_t flag = row * spans + (i - row * width_) / span_width;
      while (true) {
        if (flags[flag] != 0) {
          const void* clear = std::memchr(flags + flag, 0, flag_count - flag);
          if (clear == nullptr) {
            i = n;
            break;
          }
          flag = static_cast<std::size_t>(static_cast<const std::uint8_t*>(clear) - flags);
          row = flag / spans;
          i = row * width_ + (flag - row * spans) * span_width;
          if (i >= n) {
            i = n;
            break;
          }
        }
        const std::size_t end = std::min(n, row * width_ + std::min(width_, (flag - row * spans + 1) * span_width));
        for (; i < end; ++i) {
          key = key_of(cells[i]);
          if (!(key == keys[i])) break;
        }
        if (i < end || end == n) break;
        // The next span, on this row or the next.
        if (++flag - row * spans == spans) ++row;
      }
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
    if (!(keys[i] == kNeverShown) && shows_alike(cells[i], previous_.cells[i])) {
      take(i);
      ++i;
      continue;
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
    // The space goes first: a terminal that draws the emoji two columns wide
    // then covers it, and one that draws it one column wide keeps it, while
    // the emoji's own width is known to neither.
    const bool space_first = c.glyph.text()->find("\xEF\xB8\x8F") != std::string_view::npos &&  // U+FE0F
                             output_symbol(cells[first + 1]) != output_symbol(previous_.cells[first + 1]);
    take(first);
    take(first + 1);
    next_ = first + 2;
    if (space_first) {
      pending_ = first;
      return item(first + 1);
    }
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

namespace {
void append_scroll(std::string& out, const RowScroll& s) {
  // The region set, the cursor on its edge, one line feed (reverse index)
  // per row, the region reset: every VT100 descendant knows these, unlike
  // the scroll commands of later terminals.
  out += "\x1b[";
  append_uint(out, static_cast<std::uint32_t>(s.top) + 1);
  out += ';';
  append_uint(out, static_cast<std::uint32_t>(s.bottom) + 1);
  out += 'r';
  if (s.by > 0) {
    append_move(out, 0, static_cast<std::uint32_t>(s.bottom));
    out.append(static_cast<std::size_t>(s.by), '\n');
  } else {
    append_move(out, 0, static_cast<std::uint32_t>(s.top));
    for (std::int32_t k = 0; k < -s.by; ++k) out += "\x1bM";
  }
  out += "\x1b[r";
}
}  // namespace

std::expected<void, std::error_code> TerminalRenderer::draw(TerminalOutput& out, const Buffer& buffer) {
  return draw(out, buffer, buffer.span_marks());
}

std::expected<void, std::error_code> TerminalRenderer::draw(TerminalOutput& out, const Buffer& buffer,
                                                            std::span<const std::uint64_t> marks) {
  std::string& bytes = bytes_;
  bytes.clear();
  const bool diff = previous_ && previous_->width == buffer.width() && previous_->height == buffer.height();
  // Marks of another count than the buffer's spans tell nothing.
  if (marks.size() != static_cast<std::size_t>(buffer.height()) * static_cast<std::size_t>(buffer.mark_spans()))
    marks = {};
  same_spans_.clear();
  if (diff && !marks.empty() && previous_->marks.size() == marks.size()) {
    same_spans_.resize(marks.size());
    // Through local pointers: a byte store may alias anything, and would
    // make the loop load the drawn marks' place again for every span.
    const std::uint64_t* now = marks.data();
    const std::uint64_t* drawn = previous_->marks.data();
    std::uint8_t* same = same_spans_.data();
    for (std::size_t m = 0; m < marks.size(); ++m) same[m] = now[m] == drawn[m] ? 1 : 0;
  }
  // After a failed draw the terminal may be left in any colour or attribute,
  // and in a scroll region: start from its defaults before the clear paints
  // the screen.
  if (reset_first_) bytes += "\x1b[0m\x1b[r";
  if (!diff) bytes += "\x1b[2J";
  // The search for moved rows passes over the keys once more: only worth it
  // while frames change many rows, as scrolling ones do from their first.
  if (diff && rows_written_ >= 3 && !absolute_moves_) {
    // The previous frame ended on the default colours, which the opened rows take.
    const bool opened_blank = !fill_.bg;
    if (auto scroll =
            find_row_scroll(buffer, *previous_, opened_blank, row_hashes_, same_spans_, &drawn_row_hashes_)) {
      append_scroll(bytes, *scroll);
      previous_->scroll_rows(scroll->top, scroll->bottom, scroll->by, opened_blank);
      // The rows moved: the marks no longer say which spans the screen holds.
      same_spans_.clear();
    }
  }
  FrameUpdates updates = diff ? FrameUpdates(BufferDiff(buffer, *previous_, same_spans_))
                              : FrameUpdates(FullBufferCells(buffer, fill_.bg.has_value()));

  const OutputColorMode mode = color_mode_;
  const std::span<const Cell> cells = buffer.cells();
  const auto width = static_cast<std::uint32_t>(buffer.width());
  bool pen_default = true;  // whether the frame ends in the terminal's default colours and attributes
  std::uint32_t rows = 0;
  std::visit(
      [&](auto& walk) {
        Reducer reduce_fg(mode, true);
        Reducer reduce_bg(mode, false);
        // Where the terminal's cursor is, when the writer knows it.
        bool known = false;
        std::uint32_t cx = 0, cy = 0;
        Modifier modifier;
        std::optional<Color> fg, bg;

        // Prints the unchanged cells from the cursor up to column x again, in
        // the pen they need being the pen in use; false when one cannot be.
        auto reprint_gap = [&](std::uint32_t x, std::size_t limit) {
          gap_.clear();
          const std::size_t row = static_cast<std::size_t>(cy) * width;
          for (std::uint32_t g = cx; g < x; ++g) {
            const Cell& c = cells[row + g];
            if (!c.glyph.is_narrow() && !c.glyph.is_empty()) return false;
            if (c.glyph.has_text() && !agreed_width(*c.glyph.text())) return false;
            if (c.modifier != modifier) return false;
            if (reduce_bg(c.bg ? c.bg : fill_.bg) != bg) return false;
            if (!foreground_unseen(c) && reduce_fg(c.fg ? c.fg : fill_.fg) != fg) return false;
            append_symbol(gap_, c);
            if (gap_.size() >= limit) return false;
          }
          return true;
        };
        // The shortest way from the cursor to (x, y).
        auto move_to = [&](std::uint32_t x, std::uint32_t y) {
          if (known && cy == y && cx == x) return;
          std::size_t best = move_size(x, y);
          enum class Way { Absolute, Forward, Reprint, Column, Return, ReturnForward, NextLine } way = Way::Absolute;
          auto consider = [&](std::size_t size, Way w) {
            if (size < best) best = size, way = w;
          };
          if (!absolute_moves_) {
            if (known && cy == y && x > cx) {
              consider(forward_size(x - cx), Way::Forward);
              if (x - cx < best && reprint_gap(x, best)) consider(gap_.size(), Way::Reprint);
            } else if (known && cy == y) {
              consider(column_size(x), Way::Column);
              consider(x == 0 ? 1 : 1 + forward_size(x), x == 0 ? Way::Return : Way::ReturnForward);
            } else if (known && y == cy + 1) {
              consider(x == 0 ? 2 : 2 + forward_size(x), Way::NextLine);
            }
          }
          switch (way) {
            case Way::Absolute: append_move(bytes, x, y); break;
            case Way::Forward: append_forward(bytes, x - cx); break;
            case Way::Reprint: bytes += gap_; break;
            case Way::Column: append_column(bytes, x); break;
            case Way::Return: bytes += '\r'; break;
            case Way::ReturnForward:
              bytes += '\r';
              append_forward(bytes, x);
              break;
            case Way::NextLine:
              bytes += "\r\n";
              if (x > 0) append_forward(bytes, x);
              break;
          }
        };

        while (auto item = walk.next()) {
          const Cell& cell = *item->cell;
          const std::optional<Color> cell_fg =
              foreground_unseen(cell) ? fg : reduce_fg(cell.fg ? cell.fg : fill_.fg);
          const std::optional<Color> cell_bg = reduce_bg(cell.bg ? cell.bg : fill_.bg);
          if (rows == 0 || item->y != cy) ++rows;
          move_to(item->x, item->y);
          Sgr sgr(bytes);
          if (cell.modifier != modifier) {
            append_modifier_change(sgr, modifier, cell.modifier);
            modifier = cell.modifier;
          }
          if (cell_fg != fg) append_color(sgr.next(), to_terminal_color(cell_fg, mode), 30, mode);
          if (cell_bg != bg) append_color(sgr.next(), to_terminal_color(cell_bg, mode), 40, mode);
          sgr.finish();
          fg = cell_fg;
          bg = cell_bg;
          append_symbol(bytes, cell);
          known = !cell.glyph.has_text() || agreed_width(*cell.glyph.text());
          cx = item->x + (cell.glyph.is_wide() ? 2 : 1);
          cy = item->y;
        }
        pen_default = modifier.empty() && !fg && !bg;
      },
      updates);
  rows_written_ = rows;
  // An unchanged frame leaves the terminal as it is: nothing to write.
  if (bytes.empty()) {
    previous_->marks.assign(marks.begin(), marks.end());
    return {};
  }
  // Whatever else writes to the terminal between frames finds its defaults.
  if (!pen_default) bytes += "\x1b[0m";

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
  previous_->marks.assign(marks.begin(), marks.end());
  return {};
}

}  // namespace qartore::render

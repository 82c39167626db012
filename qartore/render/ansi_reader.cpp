// Reading ANSI-art text into a sprite: SGR parameters, the row builder, and
// the one pass over the text.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/render/ansi_sprite.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/unicode/graphemes.hpp"
#include "qartore/unicode/width.hpp"

namespace qartore::render {

namespace {

constexpr char kEscape = '\x1b';

std::unexpected<SpriteParseError> fail(std::string message) { return std::unexpected(SpriteParseError{std::move(message)}); }

std::unexpected<SpriteParseError> too_large(std::int64_t width, std::int64_t height) {
  const auto side = [](std::int64_t v) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
  };
  return fail(BufferError::too_large(side(width), side(height)).message());
}

// The numbers of one SGR sequence: a short list, kept inline for the usual
// few and on the heap only for long sequences.
class SgrNumbers {
 public:
  // The parts of the text, each an optional "+" and decimal digits up to
  // 65535, or the first part that is not.
  static std::expected<SgrNumbers, std::string_view> read(std::string_view params) {
    SgrNumbers numbers;
    std::size_t start = 0;
    for (;;) {
      std::size_t end = start;
      if (end < params.size() && params[end] == '+') ++end;
      const std::size_t digits = end;
      std::uint32_t value = 0;
      while (end < params.size() && params[end] >= '0' && params[end] <= '9' && value <= 65535) {
        value = value * 10 + static_cast<std::uint32_t>(params[end] - '0');
        ++end;
      }
      const bool ends_part = end == params.size() || params[end] == ';';
      if (end == digits || !ends_part || value > 65535) {
        const std::size_t part_end = std::min(params.find(';', start), params.size());
        return std::unexpected(params.substr(start, part_end - start));
      }
      numbers.push(static_cast<std::uint16_t>(value));
      if (end == params.size()) return numbers;
      start = end + 1;
    }
  }

  // The next number, or none after the last.
  std::optional<std::uint16_t> next() {
    if (next_ == size_) return std::nullopt;
    const std::size_t i = next_++;
    return i < inline_.size() ? inline_[i] : spill_[i - inline_.size()];
  }

 private:
  void push(std::uint16_t value) {
    if (size_ < inline_.size()) inline_[size_] = value;
    else spill_.push_back(value);
    ++size_;
  }

  std::array<std::uint16_t, 16> inline_{};
  std::vector<std::uint16_t> spill_;
  std::size_t size_ = 0;
  std::size_t next_ = 0;
};

// The colour after 38 or 48: "5;n" or "2;r;g;b"; channels and indices keep
// their low eight bits.
std::expected<Color, SpriteParseError> extended_color(SgrNumbers& numbers) {
  const auto mode = numbers.next();
  if (!mode) return fail("missing extended color mode");
  if (*mode == 5) {
    const auto index = numbers.next();
    if (!index) return fail("missing indexed color");
    return indexed_to_color(static_cast<std::uint8_t>(*index));
  }
  if (*mode == 2) {
    const auto r = numbers.next();
    const auto g = numbers.next();
    const auto b = numbers.next();
    if (!r || !g || !b) return fail("missing RGB color");
    return Color{static_cast<std::uint8_t>(*r), static_cast<std::uint8_t>(*g), static_cast<std::uint8_t>(*b)};
  }
  return fail("unsupported extended color mode " + std::to_string(*mode));
}

// The escape sequence at the start of `text` (just after ESC). Gives how many
// bytes it took.
std::expected<std::size_t, SpriteParseError> read_escape(std::string_view text, SgrStyle& style) {
  if (text.empty() || text.front() != '[') return fail("unsupported ANSI escape sequence");
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const auto final = std::find_if(text.begin() + 1, text.end(), is_letter);
  if (final == text.end()) return fail("unterminated ANSI escape sequence");
  const std::string_view params(text.begin() + 1, final);
  const char letter = *final;
  const std::size_t taken = static_cast<std::size_t>(final - text.begin()) + 1;
  if (letter == 'm') {
    if (auto applied = apply_sgr(params, style); !applied) return std::unexpected(std::move(applied.error()));
    return taken;
  }
  if ((letter == 'h' || letter == 'l') && params.starts_with('?')) return taken;
  return fail(std::string("unsupported ANSI CSI command ") + letter);
}

}  // namespace

// --- SGR ------------------------------------------------------------------------

std::expected<void, SpriteParseError> apply_sgr(std::string_view params, SgrStyle& style) {
  auto read = SgrNumbers::read(params.empty() ? std::string_view("0") : params);
  if (!read) return fail("invalid ANSI SGR parameter " + core::debug_quote(read.error()));
  SgrNumbers& numbers = *read;
  while (const auto code = numbers.next()) {
    const std::uint16_t c = *code;
    if (c == 0) style = SgrStyle{};
    else if (c == 1) style.modifier |= Modifier::BOLD;
    else if (c == 2) style.modifier |= Modifier::DIM;
    else if (c == 7) style.modifier |= Modifier::REVERSE;
    else if (c == 22) style.modifier = style.modifier.without(Modifier::BOLD | Modifier::DIM);
    else if (c == 27) style.modifier = style.modifier.without(Modifier::REVERSE);
    else if (c >= 30 && c <= 37) style.fg = ansi16_palette[c - 30];
    else if (c == 39) style.fg.reset();
    else if (c >= 40 && c <= 47) style.bg = ansi16_palette[c - 40];
    else if (c == 49) style.bg.reset();
    else if (c >= 90 && c <= 97) style.fg = ansi16_palette[c - 82];
    else if (c >= 100 && c <= 107) style.bg = ansi16_palette[c - 92];
    else if (c == 38 || c == 48) {
      auto color = extended_color(numbers);
      if (!color) return std::unexpected(std::move(color.error()));
      (c == 38 ? style.fg : style.bg) = *color;
    } else {
      return fail("unsupported ANSI SGR parameter " + std::to_string(c));
    }
  }
  return {};
}

// --- the builder ------------------------------------------------------------------

void SpriteBuilder::line_feed() {
  width_ = std::max(width_, column_);
  column_ = 0;
  // Appends a row. Before any text that row is the first one, so a text that
  // starts with one line feed has no empty row above its first line.
  ++row_count_;
}

std::expected<void, SpriteParseError> SpriteBuilder::write_text(std::string_view run, const SgrStyle& style) {
  if (run.empty()) return {};
  // Art files change style before nearly every cell, so most runs are a
  // single character: one cluster, of which only the width is asked for.
  std::size_t after_first = 0;
  (void)core::next_code_point_lossy(run, after_first);
  if (after_first == run.size()) return write_cluster(run, unicode::cluster_width(run), style);
  unicode::Graphemes clusters(run);
  while (const auto cluster = clusters.next()) {
    if (auto written = write_cluster(cluster->text, cluster->width, style); !written) return written;
  }
  return {};
}

std::expected<void, SpriteParseError> SpriteBuilder::write_cluster(std::string_view text, std::int32_t width,
                                                                   const SgrStyle& style) {
  if (width <= 0) return {};
  // A cell shows at most two columns; a wider cluster is one wide glyph, so
  // that the text the writer makes of it takes the same columns again.
  const std::uint32_t columns = width == 1 ? 1 : 2;
  // This cluster makes the sprite at least this large: refuse before
  // anything grows past what a sprite may be.
  const std::uint64_t rows = std::max<std::uint64_t>(row_count_, 1);
  const std::uint64_t sprite_width = std::max<std::uint64_t>(width_, std::uint64_t{column_} + columns);
  if (sprite_width > kMaxSide || rows > kMaxSide ||
      sprite_width * rows > static_cast<std::uint64_t>(Buffer::kMaxCells)) {
    return too_large(static_cast<std::int64_t>(sprite_width), static_cast<std::int64_t>(rows));
  }
  row_count_ = rows;
  if (rows_.size() < rows) rows_.resize(static_cast<std::size_t>(rows));
  auto& row = rows_.back();
  if (row.empty()) row.reserve(sprite_width);
  if (row.size() <= column_) row.resize(std::size_t{column_} + 1);
  const bool transparent = text == " " && !style.bg && !style.modifier.contains(Modifier::REVERSE);
  if (!transparent) {
    row[column_] =
        ParsedCell{columns == 1 ? Glyph::narrow(text) : Glyph::wide(text), style.fg, style.bg, style.modifier};
  }
  column_ += columns;
  width_ = static_cast<std::uint32_t>(sprite_width);
  return {};
}

std::expected<Sprite, SpriteParseError> SpriteBuilder::build() && {
  // Rows exist only up to the last one written to, so no empty row trails.
  const std::size_t height = std::max<std::size_t>(rows_.size(), 1);
  if (width_ == 0) return fail("empty sprite");
  auto made = Sprite::make(static_cast<std::int32_t>(width_), static_cast<std::int32_t>(height));
  if (!made) return fail(made.error().message());
  Sprite sprite = std::move(*made);
  for (std::size_t y = 0; y < rows_.size(); ++y) {
    auto& row = rows_[y];
    for (std::size_t x = 0; x < row.size(); ++x) {
      if (!row[x]) continue;
      ParsedCell& parsed = *row[x];
      if (parsed.modifier.contains(Modifier::REVERSE)) {
        const std::optional<Color> fg = parsed.fg;
        parsed.fg = parsed.bg.value_or(Color{0, 0, 0});
        parsed.bg = fg.value_or(Color{255, 255, 255});
        parsed.modifier = parsed.modifier.without(Modifier::REVERSE);
      }
      Cell cell{std::move(parsed.glyph), parsed.fg, parsed.bg, 0, parsed.modifier};
      (void)sprite.buffer().apply_write(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                        CellWrite::from_cell(std::move(cell), 0));
    }
  }
  return sprite;
}

// --- reading ----------------------------------------------------------------------

std::expected<Sprite, SpriteParseError> Sprite::from_ansi(std::string_view text) {
  SpriteBuilder builder;
  SgrStyle style;
  std::size_t run_start = 0;
  // The pending run is the text since the last special character: ESC, CR and
  // LF never occur inside a multi-byte character.
  const auto flush = [&](std::size_t end) { return builder.write_text(text.substr(run_start, end - run_start), style); };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\n' && c != '\r' && c != kEscape) {
      ++i;
      continue;
    }
    if (auto flushed = flush(i); !flushed) return std::unexpected(std::move(flushed.error()));
    ++i;
    if (c == '\n') {
      builder.line_feed();
    } else if (c == '\r') {
      builder.carriage_return();
    } else {
      auto taken = read_escape(text.substr(i), style);
      if (!taken) return std::unexpected(std::move(taken.error()));
      i += *taken;
    }
    run_start = i;
  }
  if (auto flushed = flush(text.size()); !flushed) return std::unexpected(std::move(flushed.error()));
  return std::move(builder).build();
}

}  // namespace qartore::render

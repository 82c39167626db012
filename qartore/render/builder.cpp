#include "qartore/render/builder.hpp"

#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/unicode/graphemes.hpp"
#include "qartore/unicode/properties.hpp"
#include "qartore/unicode/width.hpp"

namespace qartore::render {

namespace {

// Whether no character of the text can share a cluster with its neighbour:
// every one breaks as Other, Control or a lone line feed and starts no
// conjunct, and the bytes are well-formed. Such a text is one cluster per
// character, so the break iterator has nothing to find. Hooks draw a cell or
// two at a time, mostly ASCII, block and legacy-computing pieces and single
// emoji, and asking ICU for each piece cost more than drawing it.
bool one_cluster_per_character(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (byte == '\r') return false;  // it may pair with a line feed
      ++pos;
      continue;
    }
    const std::optional<char32_t> c = core::next_code_point(text, pos);
    if (!c) return false;
    const unicode::Properties p = unicode::properties(*c);
    const bool breaks = p.grapheme_break == unicode::GraphemeBreak::Other ||
                        p.grapheme_break == unicode::GraphemeBreak::Control ||
                        p.grapheme_break == unicode::GraphemeBreak::LF;
    if (!breaks || p.conjunct != unicode::Conjunct::None) return false;
  }
  return true;
}

}  // namespace

std::expected<BufferBuilder, BufferError> BufferBuilder::make(std::int32_t width, std::int32_t height) {
  auto buffer = Buffer::make(width, height);
  if (!buffer) return std::unexpected(buffer.error());
  return BufferBuilder(std::move(*buffer));
}

std::expected<BufferBuilder, BufferError> BufferBuilder::filled(std::int32_t width, std::int32_t height,
                                                                Cell cell) {
  auto buffer = Buffer::make_filled(width, height, cell);
  if (!buffer) return std::unexpected(buffer.error());
  return BufferBuilder(std::move(*buffer));
}

core::Vec2i BufferBuilder::write_text(std::int32_t x, std::int32_t y, std::string_view text,
                                      const TextStyle& style) {
  const bool row_visible = y >= 0 && y < buffer_.height();
  const std::int64_t width = buffer_.width();
  std::int64_t column = x;
  const auto put = [&](std::string_view cluster, std::int32_t cluster_width) {
    if (cluster_width == 0) return;
    const std::int64_t end = column + std::max(cluster_width, std::int32_t{1});
    if (row_visible && column >= 0 && end <= width) {
      CellWrite write;
      write.glyph = cluster_width <= 1 ? Glyph::narrow(cluster) : Glyph::wide(cluster);
      write.fg = ColorWrite::set_or_keep(style.fg);
      write.bg = ColorWrite::set_or_keep(style.bg);
      write.depth = style.depth;
      write.modifier = style.modifier;
      // The bounds were tested, so the write cannot fail.
      (void)buffer_.apply_write(static_cast<std::int32_t>(column), y, std::move(write));
    }
    column = end;
  };
  if (one_cluster_per_character(text)) {
    // A cluster of one character is as wide as that character.
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t start = pos;
      const char32_t c = core::next_code_point_lossy(text, pos);
      put(text.substr(start, pos - start), unicode::code_point_width(c));
    }
  } else {
    unicode::Graphemes clusters(text);
    while (auto cluster = clusters.next()) put(cluster->text, cluster->width);
  }
  return {core::clamp_cast<std::int32_t>(column), y};
}

}  // namespace qartore::render

// Writing a sprite as ANSI-art text. Every change of style is one complete
// sequence starting with the reset code; colours are always 24-bit.
//
// The file must read back with the same grid whatever text a cell holds
// (editors put any text in a cell), so the writer never lets a cell's text
// act on the reader's grid:
//   - ESC, CR and LF inside a glyph's text are written as U+FFFD;
//   - a text that would not read back as the glyph's own one or two columns
//     (several clusters, none of non-zero width, or too wide) is written as
//     U+FFFD, once per column;
//   - where two neighbouring texts would join into one grapheme cluster (a
//     combining mark after a letter, two regional indicators), the pen's
//     sequence is written again between them, which ends the reader's run.
#include <string>

#include "qartore/render/ansi_sprite.hpp"
#include "qartore/unicode/graphemes.hpp"

namespace qartore::render {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kReset = "\x1b[0m";

bool pen_is_set(const SgrStyle& pen) { return pen.fg || pen.bg || !pen.modifier.empty(); }

void append_number(std::string& out, std::uint8_t value) { out += std::to_string(value); }

void write_style(std::string& out, const SgrStyle& style) {
  out += "\x1b[0";
  if (style.modifier.contains(Modifier::BOLD)) out += ";1";
  if (style.modifier.contains(Modifier::DIM)) out += ";2";
  if (style.modifier.contains(Modifier::REVERSE)) out += ";7";
  for (const auto& [color, lead] : {std::pair{style.fg, ";38;2;"}, std::pair{style.bg, ";48;2;"}}) {
    if (!color) continue;
    out += lead;
    append_number(out, color->r);
    out += ';';
    append_number(out, color->g);
    out += ';';
    append_number(out, color->b);
  }
  out += 'm';
}

// The columns the reader gives a text: each cluster of non-zero width one or
// two, none when the text holds a character that the reader acts on.
std::int64_t columns_when_read(std::string_view text) {
  if (text.find_first_of("\x1b\r\n") != std::string_view::npos) return -1;
  if (text.size() == 1) return 1;
  std::int64_t columns = 0;
  unicode::for_each_cluster(text, [&](const unicode::Cluster& c) { columns += c.width <= 0 ? 0 : c.width == 1 ? 1 : 2; });
  return columns;
}

// What the file holds for a glyph: its text when that reads back as the
// glyph's columns, else U+FFFD per column; a space for a cell of colours only.
std::string_view file_text(const Glyph& glyph, std::string& scratch) {
  if (!glyph.has_text()) return " ";
  const std::string_view text = *glyph.text();
  const std::int64_t columns = glyph.is_wide() ? 2 : 1;
  if (columns_when_read(text) == columns) return text;
  scratch.clear();
  for (std::int64_t i = 0; i < columns; ++i) scratch += kReplacement;
  return scratch;
}

// True when the reader would find no cluster boundary between the two texts.
bool joins(std::string_view before, std::string_view after, std::string& scratch) {
  if (before.empty()) return false;
  if (static_cast<unsigned char>(before.back()) < 0x80 && static_cast<unsigned char>(after.front()) < 0x80) return false;
  scratch.assign(before);
  scratch += after;
  std::size_t length = 0;
  unicode::Graphemes clusters(scratch);
  while (length < before.size()) {
    const auto cluster = clusters.next();
    if (!cluster) break;
    length += cluster->text.size();
  }
  return length != before.size();
}

}  // namespace

std::string Sprite::to_ansi() const {
  std::string out;
  std::string replaced;
  std::string joined;
  std::string previous;  // the last text written since the last sequence
  for (std::int32_t y = 0; y < height(); ++y) {
    if (y > 0) out += '\n';
    const auto row = buffer_.row(y);
    SgrStyle pen;
    previous.clear();
    const auto put = [&](std::string_view text) {
      if (joins(previous, text, joined)) write_style(out, pen);
      out += text;
      previous.assign(text);
    };
    for (std::int32_t x = 0; x < width();) {
      const Cell& cell = row[static_cast<std::size_t>(x)];
      if (!cell.glyph.has_text() && !cell.fg && !cell.bg) {
        if (pen_is_set(pen)) {
          out += kReset;
          pen = SgrStyle{};
          previous.clear();
        }
        put(" ");
        ++x;
        continue;
      }
      const SgrStyle style{cell.fg, cell.bg, cell.modifier};
      if (style != pen) {
        write_style(out, style);
        pen = style;
        previous.clear();
      }
      put(file_text(cell.glyph, replaced));
      x += cell.glyph.is_wide() ? 2 : 1;
    }
    if (pen_is_set(pen)) out += kReset;
  }
  return out;
}

}  // namespace qartore::render

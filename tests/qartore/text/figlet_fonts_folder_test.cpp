// Extra data on a developer's machine: every ".flf" and ".tlf" file of the
// folder named by QARTO_FIGLET_FONTS_DIR (Debian's figlet package installs
// them under /usr/share/figlet). Each file parses, or is refused for the fault
// a plain reading of its lines finds; each parsed font lays a sample out as
// a brute-force reference of the layout rules does. Skipped without the
// variable; no such font is part of the repository.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/text/figlet_font.hpp"

namespace {

using namespace qartore::text;
using Kind = FigletError::Kind;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The fault of a file whose header reads, found by walking its lines: the
// required glyphs come after the comments, `height` lines each, none empty.
std::optional<Kind> required_glyph_fault(const std::vector<std::string>& lines, std::uint64_t height,
                                         std::uint64_t comments) {
  std::uint64_t at = 1 + comments;
  if (at > lines.size()) return Kind::UnexpectedEnd;
  for (int glyph = 0; glyph < 102; ++glyph) {
    for (std::uint64_t row = 0; row < height; ++row, ++at) {
      if (at >= lines.size()) return Kind::UnexpectedEnd;
      if (lines[at].empty()) return Kind::MissingEndmark;
    }
  }
  return std::nullopt;
}

std::u32string decode(std::string_view text) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(qartore::core::next_code_point_lossy(text, pos));
  return out;
}

// The layout of one line by the rules, overlaps tried from none upwards.
std::vector<std::u32string> reference_layout(const FigletFont& font, std::u32string_view line, bool fitting) {
  std::vector<std::u32string> rows(font.height());
  for (const char32_t c : line) {
    if (c == 0xFE0F) continue;
    const FigletGlyph* glyph = font.glyph(c) ? font.glyph(c) : font.glyph(U'?');
    // Every overlap the rows allow is tried; the largest that fits in all rows wins.
    std::size_t limit = fitting ? std::u32string::npos : 0;
    for (std::size_t r = 0; r < rows.size(); ++r) limit = std::min({limit, rows[r].size(), glyph->rows[r].size()});
    std::size_t best = 0;
    for (std::size_t k = 1; k <= limit; ++k) {
      bool fits = true;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t i = 0; i < k; ++i) {
          fits = fits && (rows[r][rows[r].size() - k + i] == U' ' || glyph->rows[r][i] == U' ');
        }
      }
      if (fits) best = k;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::u32string merged = rows[r].substr(0, rows[r].size() - best);
      for (std::size_t i = 0; i < glyph->rows[r].size(); ++i) {
        if (i < best) {
          const char32_t under = rows[r][rows[r].size() - best + i];
          merged.push_back(under == U' ' ? glyph->rows[r][i] : under);
        } else {
          merged.push_back(glyph->rows[r][i]);
        }
      }
      rows[r] = merged;
    }
  }
  for (std::u32string& row : rows) {
    for (char32_t& c : row) {
      if (c == font.hardblank()) c = U' ';
    }
  }
  return rows;
}

TEST(FigletFontsFolder, EveryFontParsesOrIsRefusedForItsFaultAndLaysOutByTheRules) {
  const char* folder = std::getenv("QARTO_FIGLET_FONTS_DIR");
  if (!folder || !*folder) GTEST_SKIP() << "QARTO_FIGLET_FONTS_DIR names no folder of figlet fonts";
  int parsed_fonts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".flf" && extension != ".tlf") continue;
    SCOPED_TRACE(entry.path().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto font = FigletFont::parse(text);
    const std::vector<std::string> lines = split_lines(text);
    if (!font) {
      // The header of a packaged font reads; only the glyphs can be at fault.
      std::istringstream header(lines.at(0));
      std::string signature;
      std::uint64_t height = 0, comments = 0;
      std::int64_t baseline = 0, max_length = 0, old_layout = 0;
      header >> signature >> height >> baseline >> max_length >> old_layout >> comments;
      EXPECT_EQ(font.error().kind(), required_glyph_fault(lines, height, comments)) << font.error().message();
      continue;
    }
    ++parsed_fonts;
    const std::u32string sample = U"Hello, World! 0123 {[(~)]} ÄÖÜ";
    for (const bool fitting : {false, true}) {
      const FigletRender layout = font->render_with_layout(
          std::string_view(reinterpret_cast<const char*>(u8"Hello, World! 0123 {[(~)]} ÄÖÜ")), fitting);
      const auto expected = reference_layout(*font, sample, fitting);
      ASSERT_EQ(layout.rows.size(), expected.size());
      std::uint64_t width = 0;
      for (std::size_t r = 0; r < expected.size(); ++r) {
        EXPECT_EQ(decode(layout.rows[r]), expected[r]) << "row " << r << (fitting ? " fitted" : " full width");
        std::uint64_t columns = 0;
        for (const char32_t c : expected[r]) columns += static_cast<std::uint64_t>(figlet_char_width(c));
        width = std::max(width, columns);
      }
      EXPECT_EQ(layout.width, width);
    }
  }
  EXPECT_GT(parsed_fonts, 0);
}

}  // namespace

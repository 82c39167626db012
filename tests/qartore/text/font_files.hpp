// Font texts for the font tests: files of the source tree, the layout
// fixture with a header of the test's choice, and sub-cell fonts built from
// a few glyphs with every other required glyph blank.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace font_files {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string read_source_file(const std::string& relative) {
  return read_file(std::string(QARTO_SOURCE_DIR) + "/" + relative);
}

// The layout fixture (hardblank "$", height 2, two comment lines), its
// header replaced by `header` when one is given.
inline std::string fixture(const std::string& header = {}) {
  std::string text = read_source_file("tests/qartore/text/fonts/fixture.flf");
  if (header.empty()) return text;
  return header + text.substr(text.find('\n'));
}

// The fixture with old layout `old_layout` and, when given, full layout `full`.
inline std::string fixture_with_layout(int old_layout, const std::string& full = {}) {
  std::string header = "flf2a$ 2 2 6 " + std::to_string(old_layout) + " 2";
  if (!full.empty()) header += " 0 " + full;
  return fixture(header);
}

// A font text: the header line, the comment lines, then the 102 required
// glyphs in order: each from `glyphs` (rows without endmarks; "@" is added)
// or `height` blank rows, then the code-tagged glyphs.
inline std::string font_text(const std::string& header, const std::vector<std::string>& comments,
                             const std::map<char32_t, std::vector<std::string>>& glyphs, int height,
                             const std::string& tagged = {}) {
  std::string out = header + "\n";
  for (const std::string& line : comments) out += line + "\n";
  std::vector<char32_t> required;
  for (char32_t c = 0x20; c <= 0x7E; ++c) required.push_back(c);
  for (char32_t c : {0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC, 0xDF}) required.push_back(c);
  for (const char32_t c : required) {
    const auto it = glyphs.find(c);
    for (int r = 0; r < height; ++r) {
      out += (it != glyphs.end() && r < static_cast<int>(it->second.size()) ? it->second[r] : std::string()) + "@\n";
    }
  }
  return out + tagged;
}

}  // namespace font_files

// The game's own fonts: their sources rebuild the committed files byte for
// byte, and each committed file holds what the font reader and the text
// renderer expect of it (header, directives, the required glyphs, the kind of
// cell its art decodes as). The files are read here with a small reader of
// their layout, apart from the tool that wrote them.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qartore/glyph/subcell.hpp"
#include "qartore/unicode/width.hpp"
#include "tools/font_build_source.hpp"

namespace {

namespace fs = std::filesystem;
using qartore::glyph::SubcellFamily;

const fs::path kSources = fs::path(QARTO_SOURCE_DIR) / "art" / "fonts";
const fs::path kFonts = fs::path(QARTO_SOURCE_DIR) / "assets" / "fonts";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u32string decode(std::string_view text) {
  const std::vector<char32_t> cps = font_build::code_points(text);
  return {cps.begin(), cps.end()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A font file as laid out on disk: the header's words, its comment lines,
// and per required glyph its rows with the endmarks taken off.
struct FontFile {
  std::vector<std::string> header;
  char32_t hardblank = 0;
  std::vector<std::string> comments;
  std::map<char32_t, std::vector<std::u32string>> glyphs;
  std::vector<std::string> errors;
  std::size_t lines_left = 0;
};

FontFile read_font(const std::string& text) {
  FontFile font;
  const std::vector<std::string> lines = lines_of(text);
  std::istringstream words(lines.at(0));
  font.header = {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
  font.hardblank = decode(font.header.at(0).substr(5)).at(0);
  const std::size_t height = std::stoul(font.header.at(1));
  const std::size_t max_length = std::stoul(font.header.at(3));
  const std::size_t comments = std::stoul(font.header.at(5));
  font.comments.assign(lines.begin() + 1, lines.begin() + 1 + static_cast<std::ptrdiff_t>(comments));
  std::size_t next = 1 + comments;
  for (char32_t c : font_build::required_characters()) {
    std::vector<std::u32string>& rows = font.glyphs[c];
    for (std::size_t r = 0; r < height; ++r) {
      if (next >= lines.size()) {
        font.errors.push_back("the file ends inside the glyphs");
        return font;
      }
      const std::u32string line = decode(lines[next++]);
      const std::size_t marks = r + 1 == height ? 2 : 1;
      if (line.size() > max_length) font.errors.push_back("a row longer than the max length");
      if (line.size() < marks || line.substr(line.size() - marks) != std::u32string(marks, U'@') ||
          (line.size() > marks && line[line.size() - marks - 1] == U'@')) {
        font.errors.push_back("a row without its endmarks");
        continue;
      }
      rows.push_back(line.substr(0, line.size() - marks));
    }
  }
  font.lines_left = lines.size() - next;
  return font;
}

// A directive as the font reader takes it: the first comment line that
// begins with the key once trimmed; its value trimmed too.
std::optional<std::string> directive(const FontFile& font, std::string_view key) {
  auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t") + 1);
    return s;
  };
  for (const std::string& line : font.comments) {
    const std::string t = trim(line);
    if (t.starts_with(key)) return trim(t.substr(key.size()));
  }
  return std::nullopt;
}

// Whether every glyph decodes as cells of this kind, as the sub-cell font
// reader decodes them (the hardblank as a space).
bool decodes_as(const FontFile& font, SubcellFamily family) {
  for (const auto& [c, rows] : font.glyphs) {
    for (const std::u32string& row : rows) {
      for (char32_t ch : row) {
        if (ch == font.hardblank || ch == U' ') continue;
        if (family == SubcellFamily::Quadrant && ch != U'▀' && ch != U'▄' && ch != U'█') return false;
        if (family != SubcellFamily::Quadrant && !qartore::glyph::mask(family, ch)) return false;
      }
    }
  }
  return true;
}

struct Expected {
  std::string file;
  std::vector<std::string> header;
  std::size_t comments;
  std::vector<std::pair<std::string, std::string>> directives;  // kern, gap, shade, linegap
};

const std::vector<Expected> kFiles = {
    {"rozuzozar.tlf",
     {"tlf2a$", "7", "7", "8", "-1", "6"},
     6,
     {{"kern:", "fixed"}, {"gap:", "2"}, {"shade:", "gradient"}, {"linegap:", "1"}}},
    {"doviduz.tlf", {"tlf2a$", "3", "3", "5", "-1", "4"}, 4, {{"kern:", "auto"}, {"gap:", "1"}}},
    {"qart5050.tlf", {"tlf2a$", "2", "2", "4", "-1", "4"}, 4, {{"kern:", "fixed"}, {"gap:", "0"}}},
    {"vorla.tlf", {"tlf2a$", "3", "3", "8", "0", "15", "0", "64", "0"}, 15, {}},
    {"vevidur.flf", {"flf2a$", "1", "1", "8", "-1", "5", "0", "0", "0"}, 5, {}},
};

// The first line where the built text and the committed one differ, or "".
std::string first_difference(const std::string& built, const std::string& on_disk) {
  const std::vector<std::string> a = lines_of(built), b = lines_of(on_disk);
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(no line)", y = i < b.size() ? b[i] : "(no line)";
    if (x != y) return fmt::format("line {}: built \"{}\", committed \"{}\"", i + 1, x, y);
  }
  return built == on_disk ? "" : "the last line's end";
}

FontFile committed(const std::string& file) { return read_font(read_file(kFonts / file)); }

TEST(FontBuild, EverySourceRebuildsItsCommittedFileExactly) {
  std::set<std::string> built;
  for (const auto& entry : fs::directory_iterator(kSources)) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().string());
    const auto source = font_build::read_source(read_file(entry.path()));
    ASSERT_TRUE(source) << source.error();
    const auto bytes = font_build::build_font(*source);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(first_difference(*bytes, read_file(kFonts / source->file)), "")
        << "run `make content` after changing the source";
    built.insert(source->file);
  }
  EXPECT_EQ(built, (std::set<std::string>{"doviduz.tlf", "qart5050.tlf", "rozuzozar.tlf", "vevidur.flf", "vorla.tlf"}));
}

TEST(FontBuild, FilesHoldTheirHeaderDirectivesAndEveryRequiredGlyph) {
  for (const Expected& e : kFiles) {
    SCOPED_TRACE(e.file);
    const FontFile font = committed(e.file);
    EXPECT_EQ(font.header, e.header);
    EXPECT_EQ(font.comments.size(), e.comments);
    EXPECT_TRUE(font.errors.empty()) << font.errors.front();
    // Nothing after the required glyphs: no code-tagged extras to misread.
    EXPECT_EQ(font.lines_left, 0u);
    EXPECT_EQ(font.glyphs.size(), 102u);
    for (const char* key : {"kern:", "gap:", "shade:", "linegap:"}) {
      const auto wanted = std::ranges::find(e.directives, std::string(key), &std::pair<std::string, std::string>::first);
      const auto found = directive(font, key);
      if (wanted == e.directives.end()) {
        EXPECT_FALSE(found) << key;
      } else {
        EXPECT_EQ(found, wanted->second) << key;
      }
    }
    for (const auto& [c, rows] : font.glyphs) {
      ASSERT_EQ(rows.size(), std::stoul(e.header[1])) << static_cast<std::uint32_t>(c);
      // Rows of one width, so glyphs set side by side stay in line.
      for (const std::u32string& row : rows) EXPECT_EQ(row.size(), rows.front().size()) << static_cast<std::uint32_t>(c);
      EXPECT_FALSE(rows.front().empty()) << static_cast<std::uint32_t>(c);
    }
  }
}

TEST(FontBuild, EveryCharacterIsOneColumnWide) {
  for (const Expected& e : kFiles) {
    SCOPED_TRACE(e.file);
    for (char32_t c : decode(read_file(kFonts / e.file))) {
      if (c != U'\n') {
        EXPECT_EQ(qartore::unicode::code_point_width(c), 1) << static_cast<std::uint32_t>(c);
      }
    }
  }
}

// The kind the reader gives each font: half blocks are tried first, then
// sextants; a font neither decodes is an ordinary figlet font.
TEST(FontBuild, EachSubcellFontDecodesAsItsKind) {
  const FontFile rozuzozar = committed("rozuzozar.tlf");
  EXPECT_TRUE(decodes_as(rozuzozar, SubcellFamily::Quadrant));

  const FontFile doviduz = committed("doviduz.tlf");
  EXPECT_FALSE(decodes_as(doviduz, SubcellFamily::Quadrant));
  EXPECT_TRUE(decodes_as(doviduz, SubcellFamily::Sextant));

  const FontFile qart5050 = committed("qart5050.tlf");
  EXPECT_FALSE(decodes_as(qart5050, SubcellFamily::Quadrant));
  EXPECT_FALSE(decodes_as(qart5050, SubcellFamily::Sextant));
  EXPECT_TRUE(decodes_as(qart5050, SubcellFamily::Octant));
  bool octant_proper = false;
  for (const auto& [c, rows] : qart5050.glyphs) {
    for (const std::u32string& row : rows) {
      octant_proper = octant_proper || std::ranges::any_of(row, [](char32_t ch) { return ch >= 0x1CD00 && ch <= 0x1CDE5; });
    }
  }
  EXPECT_TRUE(octant_proper);
}

// Fixed kerning and full-width layout add nothing between glyphs, and fitting
// closes up to a hardblank: so each glyph carries its own spacing.
TEST(FontBuild, GlyphsCarryTheirSpacing) {
  for (const std::string file : {"rozuzozar.tlf", "vorla.tlf"}) {
    SCOPED_TRACE(file);
    const FontFile font = committed(file);
    for (const auto& [c, rows] : font.glyphs) {
      for (const std::u32string& row : rows) {
        EXPECT_EQ(row.back(), font.hardblank) << static_cast<std::uint32_t>(c);
        EXPECT_LE(row.size(), 6u);
      }
    }
  }
  // The octant face's spacing is its glyphs' last pixel column, left empty:
  // no glyph inks the right column of its last cell.
  const FontFile qart5050 = committed("qart5050.tlf");
  for (const auto& [c, rows] : qart5050.glyphs) {
    for (const std::u32string& row : rows) {
      const char32_t last = row.back() == qart5050.hardblank ? U' ' : row.back();
      const auto mask = qartore::glyph::mask(SubcellFamily::Octant, last);
      ASSERT_TRUE(mask) << static_cast<std::uint32_t>(c);
      EXPECT_EQ(*mask & 0b10101010, 0) << static_cast<std::uint32_t>(c);
    }
  }
  // A space of hardblanks, which fitting cannot take away.
  const FontFile vorla = committed("vorla.tlf");
  for (const std::u32string& row : vorla.glyphs.at(U' ')) {
    EXPECT_EQ(row, std::u32string(row.size(), vorla.hardblank));
  }
}

TEST(FontBuild, VevidurIsSegmentedDigitsAndBlanks) {
  const FontFile font = committed("vevidur.flf");
  for (const auto& [c, rows] : font.glyphs) {
    const std::u32string expected = c >= U'0' && c <= U'9' ? std::u32string(1, 0x1FBF0 + (c - U'0'))
                                                           : std::u32string(1, font.hardblank);
    EXPECT_EQ(rows, std::vector<std::u32string>{expected}) << static_cast<std::uint32_t>(c);
  }
}

// A source that is wrong names the line or the glyph.
TEST(FontBuild, SourceMistakesAreReported) {
  const std::string head = "file: x.tlf\nheader: tlf2a$ 1 1 4 -1 1\ncomment: kern: auto\ncells: half-block\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {head + "glyph A\n#\n#.\n", "line 5: rows of different widths"},
      {head + "glyph A\n#\n", "line 5: 1 rows, the font needs 2"},
      {head + "glyph A\n#\nx\n", "line 5: pixel rows hold only # and ."},
      {head + "glyph A\n#\n#\n\nglyph A\n", "line 9: this glyph is drawn twice"},
      {head + "glyph AB\n", "line 5: a glyph is named by its character or as U+XXXX"},
      {"file: x.tlf\nheader: tlf2a$ 1 1 4 -1 2\ncomment: one\ncells: text\n", "promises 2 comment lines, the source has 1"},
      {"file: x.tlf\nglyph A\n", "line 2: the cells line comes before the glyphs"},
      {"file: x.tlf\nheader: tlf2a$ 1 1 4 -1 0\ncells: text\nglyph A\nＡ|\n", "line 4: U+FF21 is not one column wide"},
      {"file: x.tlf\nheader: tlf2a$ 1 1 4 -1 0\ncells: text\nglyph A\nA\n", "line 5: a text row ends with |"},
      {"file: x.tlf\nheader: tlf2a$ 1 1 4 -1 0\ncells: text\nglyph A\nA@|\n", "a text row cannot end with the endmark"},
      {"colour: red\n", "line 1: not a line a font source knows"},
  };
  for (const Case& c : cases) {
    const auto font = font_build::read_source(c.text);
    ASSERT_FALSE(font) << c.message;
    EXPECT_NE(font.error().find(c.message), std::string::npos) << font.error();
  }
}

TEST(FontBuild, BuildingNeedsEveryGlyphWithinTheMaxLength) {
  std::string text = "file: x.tlf\nheader: tlf2a$ 1 1 4 -1 0\ncells: text\n";
  for (char32_t c : font_build::required_characters()) {
    text += fmt::format("glyph U+{:04X}\n{}|\n\n", static_cast<std::uint32_t>(c), c == U'W' ? "WWW" : "x");
  }
  auto font = font_build::read_source(text);
  ASSERT_TRUE(font) << font.error();
  const auto too_wide = font_build::build_font(*font);
  ASSERT_FALSE(too_wide);
  EXPECT_EQ(too_wide.error(), "x.tlf: the glyph U+0057 is 5 characters wide with its endmarks, the header allows 4");

  font->glyphs.at(U'W').rows = {"W"};
  font->glyphs.erase(U'ß');
  EXPECT_EQ(font_build::build_font(*font).error(), "x.tlf: the glyph U+00DF is not drawn");
  font->undrawn_blank = true;
  const auto built = font_build::build_font(*font);
  ASSERT_TRUE(built);
  EXPECT_TRUE(built->ends_with("x@@\n$@@\n"));
}

}  // namespace

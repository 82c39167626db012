// The game's own fonts: their sources rebuild the committed files byte for
// byte, and each committed file is what the engine's font reader makes of it
// (header fields, directives, the required glyphs, the kind of font its art
// decodes as). The layout on disk that the reader forgives (one endmark, two
// on a glyph's last row, rows within the max length, nothing after the
// glyphs) is checked with a small reader of its own, apart from the tool that
// wrote the files.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qartore/glyph/subcell.hpp"
#include "qartore/text/figlet_font.hpp"
#include "qartore/text/subpixel.hpp"
#include "qartore/unicode/width.hpp"
#include "tools/font_build_source.hpp"

namespace {

namespace fs = std::filesystem;
using qartore::glyph::SubcellFamily;
using qartore::text::FigletError;
using qartore::text::FigletFont;
using qartore::text::FigletGlyph;
using qartore::text::Kern;
using qartore::text::SubpixelCellKind;
using qartore::text::SubpixelDirectives;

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

// A font file as laid out on disk: the header's words, its comment lines, and
// what is wrong with the layout of its glyph rows. The reader forgives more
// (any number of endmarks, any row length), so this is checked apart.
struct FontLayout {
  std::vector<std::string> header;
  std::vector<std::string> comments;
  std::vector<std::string> errors;
  std::size_t lines_left = 0;
};

FontLayout read_layout(const std::string& text) {
  FontLayout font;
  const std::vector<std::string> lines = lines_of(text);
  std::istringstream words(lines.at(0));
  font.header = {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
  const std::size_t height = std::stoul(font.header.at(1));
  const std::size_t max_length = std::stoul(font.header.at(3));
  const std::size_t comments = std::stoul(font.header.at(5));
  font.comments.assign(lines.begin() + 1, lines.begin() + 1 + static_cast<std::ptrdiff_t>(comments));
  std::size_t next = 1 + comments;
  for (std::size_t glyph = 0; glyph < font_build::required_characters().size(); ++glyph) {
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
      }
    }
  }
  font.lines_left = lines.size() - next;
  return font;
}

// What the reader makes of a font: a sub-cell font of one cell kind, or a
// figlet font laid out at full width or by fitting.
enum class FontKind { HalfBlock, Sextant, FullWidth, Fitting };

FontKind kind_of(const FigletFont& font) {
  if (font.subpixel()) {
    return font.subpixel()->cell_kind() == SubpixelCellKind::HalfBlock ? FontKind::HalfBlock : FontKind::Sextant;
  }
  return font.fitting() ? FontKind::Fitting : FontKind::FullWidth;
}

struct Expected {
  std::string file;
  std::vector<std::string> header;  // the words of the header line
  char32_t hardblank;
  std::uint64_t height;
  std::int32_t baseline;
  std::int32_t max_length;
  std::int32_t old_layout;
  std::optional<std::int32_t> full_layout;
  std::optional<std::int32_t> codetag_count;
  std::optional<SubpixelDirectives> directives;
  FontKind kind;
};

const std::vector<Expected> kFiles = {
    {"rozuzozar.tlf", {"tlf2a$", "7", "7", "8", "-1", "6"}, U'$', 7, 7, 8, -1, std::nullopt, std::nullopt,
     SubpixelDirectives{Kern::Fixed, 2, true, 1}, FontKind::HalfBlock},
    {"doviduz.tlf", {"tlf2a$", "3", "3", "5", "-1", "4"}, U'$', 3, 3, 5, -1, std::nullopt, std::nullopt,
     SubpixelDirectives{Kern::Auto, 1, false, 0}, FontKind::Sextant},
    // Its directives are read, then dropped: octants decode as neither cell kind.
    {"qart5050.tlf", {"tlf2a$", "2", "2", "4", "-1", "4"}, U'$', 2, 2, 4, -1, std::nullopt, std::nullopt,
     SubpixelDirectives{Kern::Fixed, 0, false, 0}, FontKind::FullWidth},
    {"vorla.tlf", {"tlf2a$", "3", "3", "8", "0", "15", "0", "64", "0"}, U'$', 3, 3, 8, 0, 64, 0, std::nullopt,
     FontKind::Fitting},
    {"vevidur.flf", {"flf2a$", "1", "1", "8", "-1", "5", "0", "0", "0"}, U'$', 1, 1, 8, -1, 0, 0, std::nullopt,
     FontKind::FullWidth},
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

std::string committed_text(const std::string& file) { return read_file(kFonts / file); }

std::expected<FigletFont, FigletError> parsed(const std::string& file) {
  return FigletFont::parse(committed_text(file));
}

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

TEST(FontBuild, EachFileParsesWithItsHeaderDirectivesKindAndEveryRequiredGlyph) {
  for (const Expected& e : kFiles) {
    SCOPED_TRACE(e.file);
    const auto font = parsed(e.file);
    ASSERT_TRUE(font) << font.error().message();
    EXPECT_EQ(font->hardblank(), e.hardblank);
    EXPECT_EQ(font->height(), e.height);
    EXPECT_EQ(font->baseline(), e.baseline);
    EXPECT_EQ(font->max_length(), e.max_length);
    EXPECT_EQ(font->old_layout(), e.old_layout);
    EXPECT_EQ(font->full_layout(), e.full_layout);
    EXPECT_EQ(font->codetag_count(), e.codetag_count);
    EXPECT_EQ(kind_of(*font), e.kind);

    // The directives as the reader takes them from the comment lines; a
    // sub-cell font keeps them.
    const FontLayout layout = read_layout(committed_text(e.file));
    EXPECT_EQ(layout.header, e.header);
    const std::vector<std::string_view> comments(layout.comments.begin(), layout.comments.end());
    EXPECT_EQ(qartore::text::parse_directives(comments), e.directives);
    if (font->subpixel()) {
      EXPECT_EQ(font->subpixel()->directives(), e.directives);
    }

    // Exactly the required glyphs, each of the font's height in rows of one
    // width, so that glyphs set side by side stay in line.
    EXPECT_EQ(font->glyphs().size(), font_build::required_characters().size());
    for (const char32_t c : font_build::required_characters()) {
      const FigletGlyph* glyph = font->glyph(c);
      ASSERT_TRUE(glyph) << static_cast<std::uint32_t>(c);
      ASSERT_EQ(glyph->rows.size(), e.height) << static_cast<std::uint32_t>(c);
      for (const std::u32string& row : glyph->rows) {
        EXPECT_EQ(row.size(), glyph->rows.front().size()) << static_cast<std::uint32_t>(c);
      }
      EXPECT_FALSE(glyph->rows.front().empty()) << static_cast<std::uint32_t>(c);
    }
  }
}

// As the other font files are written: one endmark, two on a glyph's last
// row, rows within the max length with them, and nothing after the glyphs
// (no code-tagged extras to misread).
TEST(FontBuild, FilesKeepTheFigletLayoutOnDisk) {
  for (const Expected& e : kFiles) {
    SCOPED_TRACE(e.file);
    const FontLayout layout = read_layout(committed_text(e.file));
    EXPECT_TRUE(layout.errors.empty()) << layout.errors.front();
    EXPECT_EQ(layout.lines_left, 0u);
  }
}

TEST(FontBuild, EveryCharacterIsOneColumnWide) {
  for (const Expected& e : kFiles) {
    SCOPED_TRACE(e.file);
    for (char32_t c : decode(committed_text(e.file))) {
      if (c != U'\n') {
        EXPECT_EQ(qartore::unicode::code_point_width(c), 1) << static_cast<std::uint32_t>(c);
      }
    }
  }
}

// Fixed kerning and full-width layout add nothing between glyphs, and fitting
// closes up to a hardblank: so each glyph carries its own spacing.
TEST(FontBuild, GlyphsCarryTheirSpacing) {
  for (const std::string file : {"rozuzozar.tlf", "vorla.tlf"}) {
    SCOPED_TRACE(file);
    const auto font = parsed(file);
    ASSERT_TRUE(font);
    for (const auto& [c, glyph] : font->glyphs()) {
      for (const std::u32string& row : glyph.rows) {
        EXPECT_EQ(row.back(), font->hardblank()) << static_cast<std::uint32_t>(c);
        EXPECT_LE(row.size(), 6u);
      }
    }
  }
  // A space of hardblanks, which fitting cannot take away.
  const auto vorla = parsed("vorla.tlf");
  ASSERT_TRUE(vorla);
  for (const std::u32string& row : vorla->glyph(U' ')->rows) {
    EXPECT_EQ(row, std::u32string(row.size(), vorla->hardblank()));
  }
}

// The octant face is octant art through and through (which is why it is not a
// sub-cell font), and its spacing is its glyphs' last pixel column, left
// empty: no glyph inks the right column of its last cell.
TEST(FontBuild, Qart5050IsOctantArtWithItsOwnSpacing) {
  const auto font = parsed("qart5050.tlf");
  ASSERT_TRUE(font);
  bool octant_proper = false;
  for (const auto& [c, glyph] : font->glyphs()) {
    for (const std::u32string& row : glyph.rows) {
      for (const char32_t ch : row) {
        const char32_t art = ch == font->hardblank() ? U' ' : ch;
        EXPECT_TRUE(qartore::glyph::mask(SubcellFamily::Octant, art)) << static_cast<std::uint32_t>(c);
        octant_proper = octant_proper || (ch >= 0x1CD00 && ch <= 0x1CDE5);
      }
      const char32_t last = row.back() == font->hardblank() ? U' ' : row.back();
      EXPECT_EQ(qartore::glyph::mask(SubcellFamily::Octant, last).value_or(0) & 0b10101010, 0)
          << static_cast<std::uint32_t>(c);
    }
  }
  EXPECT_TRUE(octant_proper);
}

TEST(FontBuild, VevidurIsSegmentedDigitsAndBlanks) {
  const auto font = parsed("vevidur.flf");
  ASSERT_TRUE(font);
  for (const auto& [c, glyph] : font->glyphs()) {
    const std::u32string expected = c >= U'0' && c <= U'9' ? std::u32string(1, 0x1FBF0 + (c - U'0'))
                                                           : std::u32string(1, font->hardblank());
    EXPECT_EQ(glyph.rows, std::vector<std::u32string>{expected}) << static_cast<std::uint32_t>(c);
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

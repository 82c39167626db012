// The output stage that brings mosaic characters down to the families a
// terminal shows, and the families chosen from the terminal's identity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/glyph_families.hpp"
#include "qartore/render/output_color.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace qartore::render {
namespace {

using glyph::SubcellFamily;

// How much of each of the cell's two columns a mosaic character inks, as
// intervals of the column's height in 24ths; measured from the family's rows
// here, independently of the stage's own picture of a cell.
struct Ink {
  std::vector<std::pair<int, int>> spans[2];
};

Ink ink_of(SubcellFamily family, std::uint8_t mask) {
  Ink ink;
  const int rows = glyph::rows(family);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 2; ++c) {
      if (mask & (1u << (r * 2 + c))) ink.spans[c].push_back({24 * r / rows, 24 * (r + 1) / rows});
    }
  }
  return ink;
}

// The character's ink, from whichever family knows it; the quadrant family
// first, so that "▌" reads as the quadrant it is.
std::optional<Ink> ink_of_char(char32_t c) {
  for (const SubcellFamily family : {SubcellFamily::Quadrant, SubcellFamily::Sextant, SubcellFamily::Octant}) {
    if (const auto mask = glyph::mask(family, c)) return ink_of(family, *mask);
  }
  return std::nullopt;
}

int inked(const std::vector<std::pair<int, int>>& spans, int at) {
  for (const auto& [from, to] : spans)
    if (at >= from && at < to) return 1;
  return 0;
}

// The area (in 24ths of a column) where two characters differ.
int differing_area(const Ink& a, const Ink& b) {
  int area = 0;
  for (int c = 0; c < 2; ++c)
    for (int at = 0; at < 24; ++at) area += inked(a.spans[c], at) != inked(b.spans[c], at);
  return area;
}

bool shows_everywhere(char32_t c) { return c == U' ' || (c >= 0x2580 && c <= 0x259F); }
bool is_sextant_level(char32_t c) { return shows_everywhere(c) || (c >= 0x1FB00 && c <= 0x1FBFF); }

// Every character a terminal of the families can show, as mosaic ink.
std::vector<char32_t> shown_mosaics(GlyphFamilies families) {
  std::vector<char32_t> out;
  for (const SubcellFamily family : {SubcellFamily::Quadrant, SubcellFamily::Sextant, SubcellFamily::Octant}) {
    for (unsigned m = 0; m < 256; ++m) {
      const char32_t c = glyph::from_mask(family, static_cast<std::uint8_t>(m));
      const bool shown = families == GlyphFamilies::Blocks ? shows_everywhere(c) : is_sextant_level(c);
      if (shown) out.push_back(c);
    }
  }
  return out;
}

// Every octant (the quarter blocks of Unicode 16 included) and every legacy
// sextant, at both reduced levels: the replacement is a character the level
// shows, and no character it shows covers the cell more nearly alike, blanks
// and full blocks aside: a cell that shows both its colours keeps both.
TEST(GlyphFamilyReplacement, EveryOctantAndSextantBecomesTheClosestShownCharacter) {
  std::vector<char32_t> mosaics;
  for (char32_t c = 0x1CD00; c <= 0x1CDE5; ++c) mosaics.push_back(c);
  for (const char32_t c : {0x1CEA0, 0x1CEA3, 0x1CEA8, 0x1CEAB}) mosaics.push_back(c);
  for (char32_t c = 0x1FB00; c <= 0x1FB3B; ++c) mosaics.push_back(c);
  for (const GlyphFamilies level : {GlyphFamilies::Blocks, GlyphFamilies::Sextants}) {
    const std::vector<char32_t> shown = shown_mosaics(level);
    for (const char32_t c : mosaics) {
      const bool octant = c < 0x1FB00;
      const char32_t replaced = replacement_glyph(c, level);
      const std::string name = std::to_string(static_cast<unsigned>(c)) + " at " + std::string(key(level));
      if (!octant && level == GlyphFamilies::Sextants) {
        EXPECT_EQ(replaced, c) << name << ": a sextant stays where sextants show";
        continue;
      }
      EXPECT_TRUE(level == GlyphFamilies::Blocks ? shows_everywhere(replaced) : is_sextant_level(replaced)) << name;
      const Ink want = *ink_of_char(c);
      const auto got = ink_of_char(replaced);
      ASSERT_TRUE(got) << name;
      const int area = differing_area(want, *got);
      for (const char32_t other : shown) {
        if (other == U' ' || other == U'█') continue;
        EXPECT_LE(area, differing_area(want, *ink_of_char(other))) << name << " is nearer to " << static_cast<unsigned>(other);
      }
      EXPECT_NE(replaced, U' ') << name;
      EXPECT_NE(replaced, U'█') << name;
    }
  }
}

TEST(GlyphFamilyReplacement, ChosenCharactersAndTies) {
  const struct {
    char32_t from;
    GlyphFamilies level;
    char32_t to;
  } cases[] = {
      // The top left octant lies as far from ▘ as from a blank: the tie keeps the ink.
      {0x1CEA8, GlyphFamilies::Blocks, U'▘'},
      // The upper quarter (octant row 0) lies as far from ▀ as from a blank:
      // the tie keeps the ink.
      {0x1FB82, GlyphFamilies::Blocks, U'▀'},
      {0x1FB82, GlyphFamilies::Sextants, 0x1FB82},
      // The top left sextant third is nearer the top left quadrant than a blank.
      {0x1FB00, GlyphFamilies::Blocks, U'▘'},
      // Three octant rows on the left: two sextant rows on the left.
      {glyph::from_mask(SubcellFamily::Octant, 0b0001'0101), GlyphFamilies::Sextants,
       glyph::from_mask(SubcellFamily::Sextant, 0b0101)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replacement_glyph(c.from, c.level), c.to) << static_cast<unsigned>(c.from) << " at " << key(c.level);
  }
  // Octants stay where octants show; everything else stays everywhere.
  EXPECT_EQ(replacement_glyph(0x1CD00, GlyphFamilies::Octants), U'\U0001CD00');
  for (const char32_t c : {U'a', U'█', U'▀', U'▂', U'⣿', U'中', U'🐍', U'•'}) {
    EXPECT_EQ(replacement_glyph(c, GlyphFamilies::Blocks), c) << static_cast<unsigned>(c);
  }
}

std::string utf8(char32_t c) { return std::string(core::encode_utf8(c).view()); }

// Teletext's separated mosaics (U+1CE51 onwards, one per sextant mask) are as
// new as the octants: tmux 3.3 dropped them and left the previous page's text
// showing in their cells. Below octants each becomes what the contiguous
// sextant of the same parts becomes, and a page's row of them goes out as such.
TEST(GlyphFamilyReplacement, SeparatedSextantsShowAsTheirContiguousSextants) {
  for (unsigned m = 1; m < 64; ++m) {
    const char32_t separated = 0x1CE50 + m;
    const char32_t contiguous = glyph::from_mask(SubcellFamily::Sextant, static_cast<std::uint8_t>(m));
    for (const GlyphFamilies level : {GlyphFamilies::Blocks, GlyphFamilies::Sextants}) {
      EXPECT_EQ(utf8(replacement_glyph(separated, level)), utf8(replacement_glyph(contiguous, level)))
          << m << " at " << key(level);
    }
    EXPECT_EQ(replacement_glyph(separated, GlyphFamilies::Octants), separated) << m;
  }
  Buffer row = *Buffer::make(4, 1);
  const Color green{0, 200, 0};
  for (std::int32_t x = 0; x < 4; ++x) {
    (void)row.write_cell(x, 0, Cell::narrow(utf8(x % 2 == 0 ? 0x1CE53 : 0x1CE8F), green, std::nullopt, 0));
  }
  const auto reduced = reduce_glyph_families(row, GlyphFamilies::Blocks);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(frame_rows(*reduced), std::vector<std::string>{"▀█▀█"});
  EXPECT_EQ(reduced->get(3, 0)->fg, green);
}

// Every diagonal mosaic, where only blocks show, by the area its cut covers:
// a small corner triangle becomes the quadrant holding it, a cut across the
// middle a half block, a quarter triangle to the centre the half or quarter
// block along its edge, and three quarters without one triangle the
// three-quadrant block that differs least (ties to the lower code point).
// Where sextants show, they all stay.
TEST(GlyphFamilyReplacement, EveryDiagonalMosaicBecomesTheBlockCoveringMostNearlyTheSameArea) {
  const std::u32string blocks =
      U"▖▂▖▖▖▟▆▟▟▟▄"   // U+1FB3C–U+1FB46
      U"▗▂▗▗▗▙▆▙▙▙▄"   // U+1FB47–U+1FB51
      U"▜▜▜▜▜▘▘▘▘▘▀"   // U+1FB52–U+1FB5C, the other sides of U+1FB3C–U+1FB46
      U"▛▛▛▛▛▝▝▝▝▝▀"   // U+1FB5D–U+1FB67
      U"▜▆▙▛▌▀▐▂";     // U+1FB68–U+1FB6F
  ASSERT_EQ(blocks.size(), 0x1FB6Fu - 0x1FB3Cu + 1);
  for (char32_t c = 0x1FB3C; c <= 0x1FB6F; ++c) {
    const std::string name = std::to_string(static_cast<unsigned>(c));
    EXPECT_EQ(utf8(replacement_glyph(c, GlyphFamilies::Blocks)), utf8(blocks[c - 0x1FB3C])) << name;
    EXPECT_EQ(replacement_glyph(c, GlyphFamilies::Sextants), c) << name;
    EXPECT_EQ(replacement_glyph(c, GlyphFamilies::Octants), c) << name;
  }
  // The hen's body, as a frame goes out to a terminal of blocks; colours stay.
  Buffer hen = *Buffer::make(3, 1);
  const Color brown{184, 112, 48};
  (void)hen.write_cell(0, 0, Cell::narrow("🭒", brown, std::nullopt, 0));
  (void)hen.write_cell(1, 0, Cell::narrow("🭌", brown, std::nullopt, 0));
  (void)hen.write_cell(2, 0, Cell::narrow("🭝", brown, std::nullopt, 0));
  const auto reduced = reduce_glyph_families(hen, GlyphFamilies::Blocks);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(frame_rows(*reduced), std::vector<std::string>{"▜▙▛"});
  EXPECT_EQ(reduced->get(1, 0)->fg, brown);
  EXPECT_FALSE(reduce_glyph_families(hen, GlyphFamilies::Sextants));
}

// A frame of octants, sextants, text and a wide glyph, each with its colours.
Buffer mosaic_frame() {
  Buffer frame = *Buffer::make(6, 1);
  const Color red{200, 0, 0};
  const Color blue{0, 0, 200};
  (void)frame.write_cell(0, 0, Cell::narrow(utf8(0x1CD00), red, blue, 3));
  (void)frame.write_cell(1, 0, Cell::narrow(utf8(0x1FB00), blue, red, 0));
  (void)frame.write_cell(2, 0, Cell::narrow("x", red, std::nullopt, 0));
  (void)frame.write_cell(3, 0, Cell::wide("中", std::nullopt, blue, 0));
  (void)frame.write_cell(5, 0, Cell::narrow(utf8(0x1CDE5), std::nullopt, std::nullopt, 0));
  return frame;
}

TEST(GlyphFamilyReplacement, AFrameKeepsEverythingButTheCharactersItCannotShow) {
  const Buffer frame = mosaic_frame();
  EXPECT_FALSE(reduce_glyph_families(frame, GlyphFamilies::Octants)) << "nothing changes when every family stays";
  Buffer plain = *Buffer::make(3, 1);
  (void)plain.write_cell(0, 0, Cell::narrow("▀", std::nullopt, std::nullopt, 0));
  EXPECT_FALSE(reduce_glyph_families(plain, GlyphFamilies::Blocks)) << "a frame without mosaics goes out as it is";

  const auto reduced = reduce_glyph_families(frame, GlyphFamilies::Blocks);
  ASSERT_TRUE(reduced);
  for (std::int32_t x = 0; x < frame.width(); ++x) {
    const Cell& before = *frame.get(x, 0);
    const Cell& after = *reduced->get(x, 0);
    EXPECT_EQ(after.fg, before.fg) << x;
    EXPECT_EQ(after.bg, before.bg) << x;
    EXPECT_EQ(after.depth, before.depth) << x;
    if (const auto c = before.glyph.single_char(); c && before.glyph.is_narrow()) {
      EXPECT_EQ(after.glyph, Glyph::narrow(utf8(replacement_glyph(*c, GlyphFamilies::Blocks)))) << x;
    }
  }
  const std::string row = utf8(replacement_glyph(0x1CD00, GlyphFamilies::Blocks)) + "▘x中+" +
                          utf8(replacement_glyph(0x1CDE5, GlyphFamilies::Blocks));
  EXPECT_EQ(frame_rows(*reduced), std::vector<std::string>{row});
  const auto sextants = reduce_glyph_families(frame, GlyphFamilies::Sextants);
  ASSERT_TRUE(sextants);
  EXPECT_EQ(*sextants->get(1, 0), *frame.get(1, 0));
}

TEST(GlyphFamilyReplacement, KeysReadBack) {
  for (const GlyphFamilies families : {GlyphFamilies::Blocks, GlyphFamilies::Sextants, GlyphFamilies::Octants}) {
    EXPECT_EQ(glyph_families_from_key(key(families)), families);
  }
  EXPECT_FALSE(glyph_families_from_key("auto"));
  EXPECT_FALSE(glyph_families_from_key("Blocks"));
}

// What the game picks from the terminal's identity: the mosaic families and,
// from the same variables, the colour mode.
TEST(TerminalIdentityChoice, FamiliesAndColourModeFromTheEnvironment) {
  const struct {
    const char* what;
    TerminalIdentity identity;
    const char* colorterm;
    GlyphFamilies families;
    OutputColorMode mode;
  } cases[] = {
      {"nothing set", {}, "", GlyphFamilies::Blocks, OutputColorMode::Ansi16},
      {"xterm", {.term = "xterm"}, "", GlyphFamilies::Blocks, OutputColorMode::Ansi16},
      {"xterm-256color", {.term = "xterm-256color"}, "", GlyphFamilies::Blocks, OutputColorMode::Indexed256},
      {"linux console", {.term = "linux"}, "", GlyphFamilies::Blocks, OutputColorMode::Ansi16},
      {"kitty", {.term = "xterm-kitty", .kitty_window_id = "1"}, "truecolor", GlyphFamilies::Sextants,
       OutputColorMode::Truecolor},
      {"kitty over ssh (TERM only)", {.term = "xterm-kitty"}, "", GlyphFamilies::Sextants, OutputColorMode::Ansi16},
      {"tmux in xterm", {.term = "tmux-256color", .term_program = "tmux", .tmux = "/tmp/tmux-0/default,1,0"}, "",
       GlyphFamilies::Blocks, OutputColorMode::Indexed256},
      {"tmux in kitty",
       {.term = "tmux-256color", .term_program = "tmux", .kitty_window_id = "3", .tmux = "/tmp/tmux-0/default,1,0"},
       "truecolor", GlyphFamilies::Sextants, OutputColorMode::Truecolor},
      {"screen", {.term = "screen"}, "", GlyphFamilies::Blocks, OutputColorMode::Ansi16},
      {"GNOME Terminal (VTE 0.70)", {.term = "xterm-256color", .vte_version = "7006"}, "truecolor",
       GlyphFamilies::Sextants, OutputColorMode::Truecolor},
      {"old VTE 0.52", {.term = "xterm-256color", .vte_version = "5202"}, "", GlyphFamilies::Blocks,
       OutputColorMode::Indexed256},
      {"VTE_VERSION not a number", {.term = "xterm", .vte_version = "7x"}, "", GlyphFamilies::Blocks,
       OutputColorMode::Ansi16},
      {"WezTerm", {.term = "xterm-256color", .term_program = "WezTerm"}, "truecolor", GlyphFamilies::Sextants,
       OutputColorMode::Truecolor},
      {"foot", {.term = "foot"}, "", GlyphFamilies::Sextants, OutputColorMode::Ansi16},
      {"Windows Terminal", {.term = "xterm-256color", .wt_session = "a1b2"}, "", GlyphFamilies::Sextants,
       OutputColorMode::Indexed256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glyph_families_for(c.identity), c.families) << c.what;
    EXPECT_EQ(output_color_mode_from_environment(c.identity.term, c.colorterm), c.mode) << c.what;
  }
}

}  // namespace
}  // namespace qartore::render

/*
 * Checks how characters and strings are mirrored left to right, top to bottom, or both at once.
 * Characters built from sub-cells are compared with a separate mask calculation, while the rest
 * are compared with the mirror tables or with lists written out here. Strings go through the same
 * character mapping, and transform_line additionally reverses the order when the mirror swaps left
 * and right. Results are compared as U+ text, so a failure names the code points even when a font
 * cannot show them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "qartore/glyph/mirror_tables.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/glyph/transform.hpp"

using namespace qartore::glyph;

namespace {

std::string transform_name(GlyphTransform t) {
  switch (t) {
    case GlyphTransform::None: return "None";
    case GlyphTransform::FlipX: return "FlipX";
    case GlyphTransform::FlipY: return "FlipY";
    case GlyphTransform::Both: return "Both";
  }
  return "?";
}

std::string hex(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// None is left out because the mask tests need an actual mirror; the example tables cover it.
constexpr GlyphTransform kMirrors[] = {GlyphTransform::FlipX, GlyphTransform::FlipY, GlyphTransform::Both};

// The mask with every inked sub-cell moved to its mirrored place.
std::uint8_t mirrored(std::uint8_t mask, std::int32_t rows, GlyphTransform t) {
  // Both sets both flags, which makes it a half turn of the grid.
  const bool flip_x = t == GlyphTransform::FlipX || t == GlyphTransform::Both;
  const bool flip_y = t == GlyphTransform::FlipY || t == GlyphTransform::Both;
  unsigned out = 0;
  // Bit numbers split into row bit / 2 and column bit % 2. With four rows, mask 1 under Both moves
  // from row 0, column 0 to row 3, column 1, which is bit 7 or mask 128. Bits past the family's
  // rows are dropped.
  for (std::int32_t bit = 0; bit < 2 * rows; ++bit) {
    if (!(mask & (1u << bit))) continue;
    const std::int32_t row = flip_y ? rows - 1 - bit / 2 : bit / 2;
    const std::int32_t column = flip_x ? 1 - bit % 2 : bit % 2;
    out |= 1u << (row * 2 + column);
  }
  return static_cast<std::uint8_t>(out);
}

}  // namespace

TEST(GlyphTransform, MirrorExamples) {
  struct Case {
    char32_t c;
    GlyphTransform t;
    char32_t expected;
  };
  // A mapping need not be reversible: G becomes Ↄ under FlipX, but Ↄ stays as it is. Nor is Both
  // the same as one flip after the other: 0x1FB3C is unchanged by FlipX and becomes 0x1FB57 under
  // FlipY, yet Both leaves it alone. A character with no mirror image, such as 中, is returned
  // unchanged.
  const Case cases[] = {
      {U'G', GlyphTransform::FlipX, U'Ↄ'},        {U'Ↄ', GlyphTransform::FlipX, U'Ↄ'},
      {U'G', GlyphTransform::Both, U'Ↄ'},         {U'Ↄ', GlyphTransform::Both, U'G'},
      {U'▁', GlyphTransform::FlipY, U' '},        {U'▔', GlyphTransform::FlipY, U'▁'},
      {U'▁', GlyphTransform::Both, U'▔'},         {U'▔', GlyphTransform::Both, U'▁'},
      {U'▌', GlyphTransform::FlipX, U'▐'},        {U'▘', GlyphTransform::Both, U'▗'},
      {0x2801, GlyphTransform::FlipX, 0x2808},    {0x2801, GlyphTransform::FlipY, 0x2840},
      {0x2801, GlyphTransform::Both, 0x2880},     {U'┬', GlyphTransform::FlipX, U'┬'},
      {U'┬', GlyphTransform::FlipY, U'┴'},        {U'┬', GlyphTransform::Both, U'┴'},
      {U'╱', GlyphTransform::FlipX, U'╲'},        {U'╱', GlyphTransform::FlipY, U'╲'},
      {U'╱', GlyphTransform::Both, U'╱'},         {U'/', GlyphTransform::Both, U'\\'},
      {U'\\', GlyphTransform::Both, U'\\'},       {U'┌', GlyphTransform::FlipX, U'┐'},
      {U'┌', GlyphTransform::FlipY, U'└'},        {U'┌', GlyphTransform::Both, U'┘'},
      {U'─', GlyphTransform::Both, U'─'},         {U'(', GlyphTransform::None, U'('},
      {U'a', GlyphTransform::FlipX, U'a'},        {U'T', GlyphTransform::Both, U'┴'},
      {U'▅', GlyphTransform::FlipY, 0x1FB0E},     {0x1FB3C, GlyphTransform::FlipX, 0x1FB3C},
      {0x1FB3C, GlyphTransform::FlipY, 0x1FB57},  {0x1FB3C, GlyphTransform::Both, 0x1FB3C},
      {0x1FB00, GlyphTransform::FlipX, 0x1FB01},  {0x1FB00, GlyphTransform::FlipY, 0x1FB0F},
      {0x1CEA8, GlyphTransform::FlipX, 0x1CEAB},  {0x1CEA8, GlyphTransform::Both, 0x1CEA0},
      {U'▂', GlyphTransform::FlipY, 0x1FB82},     {U' ', GlyphTransform::Both, U' '},
      {U'中', GlyphTransform::Both, U'中'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(transform_char(c.c, c.t)), hex(c.expected)) << hex(c.c) << " under " << transform_name(c.t);
  }
}

TEST(GlyphTransform, SubcellGlyphsMirrorThroughTheirMasks) {
  struct Family {
    SubcellFamily family;
    unsigned masks;
  };
  // Quadrants are part of the octant family; sextants here are the legacy ones.
  for (const Family f : {Family{SubcellFamily::Octant, 256}, Family{SubcellFamily::Braille, 256},
                         Family{SubcellFamily::Sextant, 64}}) {
    // The local named mask hides the function of that name inside this loop. The quadrant loop
    // further down does without such a local because it calls the function.
    for (unsigned m = 0; m < f.masks; ++m) {
      const auto mask = static_cast<std::uint8_t>(m);
      // Masks 0, 21, 42 and 63 belong to characters outside the legacy sextant block.
      if (f.family == SubcellFamily::Sextant && !legacy_sextant_from_mask(mask)) continue;
      const char32_t c = from_mask(f.family, mask);
      for (const auto t : kMirrors) {
        const char32_t turned = transform_char(c, t);
        // The expected character is found by moving the bits first and converting afterwards. For
        // example ▂ is octant mask 192, FlipY moves it to mask 3, and that is 0x1FB82.
        EXPECT_EQ(hex(turned), hex(from_mask(f.family, mirrored(mask, rows(f.family), t))))
            << hex(c) << " under " << transform_name(t);
        // Unlike some table entries, sub-cell glyphs return to themselves when the same mirror is
        // applied twice.
        EXPECT_EQ(hex(transform_char(turned, t)), hex(c)) << hex(c) << " twice under " << transform_name(t);
      }
    }
  }
  for (unsigned m = 0; m < 16; ++m) {
    const char32_t c = from_mask(SubcellFamily::Quadrant, static_cast<std::uint8_t>(m));
    for (const auto t : kMirrors) {
      // Compares masks instead of characters, which also shows that the mirrored character still
      // belongs to the quadrant family. The mask must be known to exist before it is dereferenced.
      const auto turned = mask(SubcellFamily::Quadrant, transform_char(c, t));
      ASSERT_TRUE(turned) << "a quadrant stays a quadrant: " << hex(c) << " under " << transform_name(t);
      EXPECT_EQ(*turned, mirrored(static_cast<std::uint8_t>(m), 2, t)) << hex(c) << " under " << transform_name(t);
    }
  }
}

TEST(GlyphTransform, EveryTableEntryMapsAsWritten) {
  struct Table {
    GlyphTransform t;
    std::span<const mirror_tables::Entry> entries;
  };
  for (const Table table : {Table{GlyphTransform::FlipX, mirror_tables::kFlipX},
                            Table{GlyphTransform::FlipY, mirror_tables::kFlipY},
                            Table{GlyphTransform::Both, mirror_tables::kBoth}}) {
    // Goes through transform_char and not the table itself, so an entry that another rule answers
    // differently is caught.
    for (const auto& e : table.entries) {
      EXPECT_EQ(hex(transform_char(e.from, table.t)), hex(e.to)) << hex(e.from) << " under " << transform_name(table.t);
      // Entries without swap go one way; for them the reverse direction is not tested here.
      if (e.swap) {
        EXPECT_EQ(hex(transform_char(e.to, table.t)), hex(e.from)) << hex(e.to) << " under " << transform_name(table.t);
      }
    }
  }
  struct BoxTable {
    GlyphTransform t;
    std::u32string_view pairs;
  };
  for (const BoxTable table : {BoxTable{GlyphTransform::FlipY, mirror_tables::kBoxTopBottom},
                               BoxTable{GlyphTransform::Both, mirror_tables::kBoxHalfTurn}}) {
    // The strings hold two characters and a separator per pair, hence the step of 3. The bound i +
    // 1 < size lets the last pair stand without a separator after it.
    for (std::size_t i = 0; i + 1 < table.pairs.size(); i += 3) {
      EXPECT_EQ(hex(transform_char(table.pairs[i], table.t)), hex(table.pairs[i + 1])) << transform_name(table.t);
      EXPECT_EQ(hex(transform_char(table.pairs[i + 1], table.t)), hex(table.pairs[i])) << transform_name(table.t);
    }
  }
}

TEST(GlyphTransform, LeftRightBoxDrawingIsExactlyTheseSwaps) {
  // The first literal ends in a space, so the step of three stays aligned across the join with the
  // second.
  const std::u32string_view expected_pairs =
      U"┌┐ ┍┑ ┎┒ ┏┓ └┘ ┕┙ ┖┚ ┗┛ ├┤ ┝┥ ┞┦ ┟┧ ┠┨ ┡┩ ┢┪ ┣┫ ┭┮ ┱┲ ┵┶ ┹┺ ┽┾ ╃╄ ╅╆ ╉╊ ╒╕ ╓╖ ╔╗ ╘╛ ╙╜ ╚╝ ╞╡ ╟╢ ╠╣ ╭╮ "
      U"╯╰ ╱╲ ╴╶ ╸╺ ╼╾";
  std::map<std::string, std::string> expected;
  for (std::size_t i = 0; i + 1 < expected_pairs.size(); i += 3) {
    expected[hex(expected_pairs[i])] = hex(expected_pairs[i + 1]);
    expected[hex(expected_pairs[i + 1])] = hex(expected_pairs[i]);
  }
  // There are 39 pairs, two entries each. A character listed twice would overwrite its earlier
  // entry and lower the count.
  ASSERT_EQ(expected.size(), 78u);
  std::map<std::string, std::string> actual;
  // Records just the characters that FlipX changes. Comparing whole maps then fails on an
  // unexpected swap as well as on a missing one.
  for (char32_t c = 0x2500; c <= 0x257F; ++c) {
    if (transform_char(c, GlyphTransform::FlipX) != c) actual[hex(c)] = hex(transform_char(c, GlyphTransform::FlipX));
  }
  EXPECT_EQ(actual, expected);
}

TEST(GlyphTransform, StringsAndLines) {
  struct Case {
    std::string_view text;
    GlyphTransform t;
    std::string_view str;
    std::string_view line;
  };
  // The str column keeps the order and the line column reverses it under FlipX and Both, but not
  // under FlipY: (ab] turns into )ad[ and then, reversed, into [da). An invalid byte becomes
  // U+FFFD. The literal after \xff is split because a hex escape would otherwise take in the b as
  // another digit.
  const Case cases[] = {
      {"(ab]", GlyphTransform::FlipX, ")ad[", "[da)"},
      {"bd", GlyphTransform::FlipY, "pq", "pq"},
      {"bd", GlyphTransform::Both, "qp", "pq"},
      {"(ab]", GlyphTransform::None, "(ab]", "(ab]"},
      {"", GlyphTransform::Both, "", ""},
      // Reversal is per code point: the combining acute accent moves before its base.
      {"e\u0301x", GlyphTransform::FlipX, "e\u0301x", "x\u0301e"},
      {"┌─┐", GlyphTransform::FlipY, "└─┘", "└─┘"},
      {"a\xff" "b", GlyphTransform::FlipX, "a\uFFFD" "d", "d\uFFFD" "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(transform_str(c.text, c.t), c.str) << c.text << " under " << transform_name(c.t);
    EXPECT_EQ(transform_line(c.text, c.t), c.line) << c.text << " under " << transform_name(c.t);
  }
}

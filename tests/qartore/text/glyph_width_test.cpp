// Mirrored pictures keep their shape only if every character the mirror and
// sub-cell tables produce takes one column, as the character it replaces does.
// Many are newer than the installed ICU: the width module's override table
// must know them.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/glyph/transform.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/unicode/width.hpp"

namespace {

using namespace qartore::glyph;

std::string hex(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// Every character a table can give: all sub-cell glyphs of every family, and
// every mirror that differs from its character, over all of Unicode.
std::set<char32_t> produced_characters() {
  std::set<char32_t> produced;
  for (const auto family : all_subcell_families) {
    for (unsigned m = 0; m < 256; ++m) produced.insert(from_mask(family, static_cast<std::uint8_t>(m)));
  }
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    for (const auto t : {GlyphTransform::FlipX, GlyphTransform::FlipY, GlyphTransform::Both}) {
      if (const char32_t turned = transform_char(c, t); turned != c) produced.insert(turned);
    }
  }
  return produced;
}

}  // namespace

TEST(GlyphWidth, EveryCharacterTheTablesProduceIsOneColumn) {
  const std::set<char32_t> produced = produced_characters();
  // The groups that need the override table are among them.
  for (char32_t c : {char32_t{0x1CD00}, char32_t{0x1CDE5}, char32_t{0x1CEA0}, char32_t{0x1CEAB}, char32_t{0x1FBE6},
                     char32_t{0x1FB00}, char32_t{0x1FB3C}, char32_t{0x1FBDA}, U'Ↄ', U'ᗡ', U'Ʞ'}) {
    EXPECT_TRUE(produced.contains(c)) << hex(c);
  }
  for (const char32_t c : produced) {
    std::string text;
    qartore::core::append_utf8(text, c);
    EXPECT_EQ(qartore::unicode::code_point_width(c), 1) << hex(c);
    EXPECT_EQ(qartore::render::Glyph::from_text(text), qartore::render::Glyph::narrow(text)) << hex(c);
  }
}

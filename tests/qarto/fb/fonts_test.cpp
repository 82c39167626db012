/*
 * Checks the font stack that load_fonts builds: the metrics of its faces, the face chosen for a
 * piece of text, the ranges shown as emoji by default, and the emoji images. One test loads a
 * stack itself so that a failure can be reported with its message; the others read one shared
 * stack. Faces are asked for at different levels: resolve_text takes a whole string with its
 * variation selector, while resolve and resolve_presentation take a single code point. Emoji
 * entries give an offset and a length, which are checked against the size of the image data.
 */
#include "qarto/fb/fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fmt/format.h>
#include <string>

#include "qartore/image/image.hpp"
#include "qartore/unicode/width.hpp"

namespace {

using qartore::fb::fonts::FaceId;
using qartore::fb::fonts::FontStack;

// The stack is loaded on the first call and kept until the process ends. It is handed out as
// const, so the tests that share it cannot disturb each other.
const FontStack& builtin() {
  static const FontStack stack = *qarto::fb::fonts::load_fonts();
  return stack;
}

TEST(BuiltinFonts, LoadWithTheirNamesAndMetrics) {
  const auto loaded = qarto::fb::fonts::load_fonts();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  for (const FaceId id : {FaceId::MonoRegular, FaceId::MonoBold}) {
    const auto& face = loaded->face(id);
    EXPECT_EQ(face.units_per_em(), 1000.0);
    ASSERT_TRUE(face.line_metrics().has_value());
    EXPECT_EQ(face.line_metrics()->ascent, 940.0);
    // The descent is negative because it lies below the baseline: 940 above and 260 below make a
    // line of 1200 units, or 1.2 em.
    EXPECT_EQ(face.line_metrics()->descent, -260.0);
    // Asking at size 1000, the same as the units per em, gives the advance unscaled. A digit and a
    // wide capital share the 560 units, as a fixed-width face needs.
    EXPECT_DOUBLE_EQ(face.advance(face.glyph_index(U'0'), 1000.0), 560.0);
    EXPECT_DOUBLE_EQ(face.advance(face.glyph_index(U'W'), 1000.0), 560.0);
  }
  // Equal counts do not prove that both faces map the same code points. The next test therefore
  // looks for one that only the regular face has.
  EXPECT_EQ(loaded->face(FaceId::MonoRegular).code_point_count(), loaded->face(FaceId::MonoBold).code_point_count());
  EXPECT_EQ(loaded->face(FaceId::Extras).code_point_count(), 1u);
}

TEST(BuiltinFonts, ResolveTheirCases) {
  const FontStack& stack = builtin();
  struct Case {
    const char* name;
    std::string text;
    bool bold;
    // An empty value means that no face can draw the text.
    std::optional<FaceId> face;
  };
  // U+FE0F asks for the emoji form and U+FE0E for the text form. The watch, for example, resolves
  // to Emoji alone and to Symbols when U+FE0E follows directly.
  const Case cases[] = {
      {"a letter", "A", false, FaceId::MonoRegular},
      {"a bold letter", "A", true, FaceId::MonoBold},
      {"a smile, not in the ranges, alone", "\u263A", false, FaceId::Fallback},
      {"a smile asking for emoji (it has an image)", "\u263A\uFE0F", false, FaceId::Emoji},
      {"a watch, in the ranges", "\u231A", false, FaceId::Emoji},
      {"a watch asking for text", "\u231A\uFE0E", false, FaceId::Symbols},
      {"only the second code point is looked at", "\u231A\u0301\uFE0E", false, FaceId::Emoji},
      {"a face", "\U0001F600", false, FaceId::Emoji},
      {"a face asking for text: its outline", "\U0001F600\uFE0E", false, FaceId::Fallback},
      {"a sextant", "\U0001FB00", false, FaceId::Symbols},
      {"a turned K", "\uA7B0", false, FaceId::Extras},
      {"katakana", "\u30AB", false, FaceId::Cjk},
      {"fullwidth", "\uFF21", false, FaceId::Cjk},
      {"private use", "\uE000", false, std::nullopt},
      {"nothing", "", false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(stack.resolve_text(c.text, c.bold), c.face) << c.name;

  // A bold request whose code point only the regular face maps falls through
  // to the later faces, never to the regular one.
  std::optional<char32_t> regular_only;
  // The search ends at the first code point found below U+3000. If there is none, the check after
  // it is skipped.
  for (char32_t c = 0x20; c < 0x3000 && !regular_only; ++c) {
    const auto& regular = stack.face(FaceId::MonoRegular);
    if (regular.maps(c) && !stack.face(FaceId::MonoBold).maps(c)) regular_only = c;
  }
  if (regular_only) {
    // Any later face will do here, and so will no face; only the regular one is ruled out.
    EXPECT_NE(stack.resolve(*regular_only, true), FaceId::MonoRegular);
  }
  // The same holds when both map it: bold never takes the regular face.
  for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_EQ(stack.resolve(c, true), FaceId::MonoBold) << static_cast<int>(c);

  // A code point no face maps but with an image is an emoji without emoji presentation.
  for (const auto& [c, entry] : stack.emoji_entries()) {
    bool mapped = false;
    // The faces are visited by casting 0 up to face_count - 1 to FaceId, so the enumerators must
    // stay consecutive from zero.
    for (std::size_t f = 0; f < qartore::fb::fonts::face_count; ++f) mapped |= stack.face(FaceId(f)).maps(c);
    if (!mapped) {
      EXPECT_EQ(stack.resolve_presentation(c, false, false), FaceId::Emoji);
    }
  }
}

TEST(BuiltinFonts, PresentationListIsTheEnginesProperty) {
  const FontStack& stack = builtin();
  EXPECT_EQ(stack.emoji_presentation().size(), 80u);
  // In hexadecimal the first range is U+231A to U+231B, and the last one below is U+1FAF0 to
  // U+1FAF8.
  EXPECT_EQ(stack.emoji_presentation().front(), (std::pair<char32_t, char32_t>{8986, 8987}));
  EXPECT_EQ(stack.emoji_presentation().back(), (std::pair<char32_t, char32_t>{129776, 129784}));
  // All 1114112 code points are compared, so a range that is too long fails as surely as one that
  // is too short. ASSERT stops at the first difference and avoids a flood of messages.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(stack.defaults_to_emoji(c), qartore::unicode::has_emoji_presentation(c)) << static_cast<std::uint32_t>(c);
  }
}

TEST(BuiltinFonts, EmojiImagesFillTheDataAndDecode) {
  const FontStack& stack = builtin();
  // Laid out in the manifest's order, by name, with nothing between them.
  std::vector<std::pair<std::string, qartore::fb::fonts::EmojiEntry>> by_name;
  for (const auto& [c, entry] : stack.emoji_entries()) {
    // The order is that of the text, not of the number: "U+1F600" comes before "U+231A" because 1
    // sorts before 2. Sorting by code point would make the offset check below fail.
    by_name.emplace_back(fmt::format("U+{:04X}", static_cast<std::uint32_t>(c)), entry);
  }
  std::sort(by_name.begin(), by_name.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::uint64_t next = 0;
  for (const auto& [name, entry] : by_name) {
    // Each image must begin where the one before it ended, starting at 0, which rules out both
    // gaps and overlaps. One wrong entry would shift the rest, so the test stops there.
    ASSERT_EQ(entry.offset, next) << name;
    next += entry.len;
  }
  // The end of the last image is the end of the data, so no stray bytes follow it.
  EXPECT_EQ(next, stack.emoji_images().size());
  // The hash sign and the digits are plain ASCII, yet they need images as well.
  for (const char32_t c : {U'#', U'0', U'9', U'\u00A9', U'\u00AE', U'\U0001F600'}) {
    EXPECT_TRUE(stack.emoji_entries().contains(c)) << static_cast<std::uint32_t>(c);
  }

  for (const auto& [c, entry] : stack.emoji_entries()) {
    const auto bytes = stack.emoji(c);
    ASSERT_TRUE(bytes.has_value());
    const auto image = qartore::image::decode_png({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    ASSERT_TRUE(image.has_value()) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(image->width, 136u) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(image->height, 128u) << static_cast<std::uint32_t>(c);
  }
}

}  // namespace

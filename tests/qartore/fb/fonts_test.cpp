/*
 * Fixes how a font stack is built from its sources and how emoji are looked up in it. The tests
 * work outwards: a single key such as U+0041, then a whole JSON manifest, then a complete stack
 * made from the faces that window_faces() supplies. Failures are compared by their message, so the
 * wording and the line and column numbers count as behaviour. The stack tests copy the good
 * sources and alter a few members, so a failure can be put down to what was changed.
 */
#include "qartore/fb/fonts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/qartore/fb/window_faces.hpp"

namespace {

using qartore::fb::fonts::EmojiEntry;
using qartore::fb::fonts::FaceId;
using qartore::fb::fonts::FontError;
using qartore::fb::fonts::FontSources;
using qartore::fb::fonts::FontStack;
using qartore::fb::fonts::KeyErrorKind;
using qartore::fb::fonts::parse_emoji_key;
using qartore::fb::fonts::read_emoji_manifest;
using qartore::fb::testing::window_faces;

// These bytes must not be empty: the tests below expect "invalid stream operation" for them but
// "invalid argument" for an empty face.
const std::vector<std::uint8_t> not_a_face = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};

// Success becomes the marker "(built)", so one string comparison covers both outcomes and an
// unexpected success shows up as a mismatch.
std::string make_error(const FontSources& sources) {
  auto stack = FontStack::make(sources);
  if (stack) return "(built)";
  return stack.error().message();
}

TEST(FontStackKeys, NamesConvertOrFailWithTheirTexts) {
  struct Case {
    const char* name;
    char32_t code_point;
    const char* error;  // null: converts
  };
  // The prefix is optional and may repeat, and a plus sign may stand before the digits: "U++41"
  // loses "U+" and leaves "+41". The value is limited, not the digit count, so nine digits with
  // leading zeros convert while 123456789 needs more than 32 bits. FFFFFFFF converts although it
  // lies far above the last Unicode code point, so the parser gives callers no such range check.
  const Case cases[] = {
      {"U+0041", 0x41, nullptr},
      {"U+41", 0x41, nullptr},
      {"U+U+41", 0x41, nullptr},
      {"U++41", 0x41, nullptr},
      {"41", 0x41, nullptr},
      {"U+1f600", 0x1F600, nullptr},
      {"U+000000041", 0x41, nullptr},
      {"U+FFFFFFFF", 0xFFFFFFFF, nullptr},
      {"U+", 0, "cannot parse integer from empty string"},
      {"", 0, "cannot parse integer from empty string"},
      {"U+12G4", 0, "invalid digit found in string"},
      {"U+-41", 0, "invalid digit found in string"},
      {"U++", 0, "invalid digit found in string"},
      {"U+ 41", 0, "invalid digit found in string"},
      {"U+123456789", 0, "number too large to fit in target type"},
  };
  for (const Case& c : cases) {
    const auto got = parse_emoji_key(c.name);
    if (c.error == nullptr) {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(*got, c.code_point) << c.name;
    } else {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(qartore::fb::fonts::key_error_text(got.error()), c.error) << c.name;
    }
  }
}

TEST(FontStackManifest, ReadsEntriesAndRefusesBadMembers) {
  // Extra members ("char" or any other) are ignored; the array form is a record too.
  const auto read = read_emoji_manifest(
      R"({"U+0023": {"offset": 0, "len": 5, "char": "#", "note": 1}, "U+1F600": [5, 7]})");
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->size(), 2u);
  EXPECT_EQ(read->at(0x23), (EmojiEntry{0, 5}));
  EXPECT_EQ(read->at(0x1F600), (EmojiEntry{5, 7}));

  // Of two names for one code point, the one that sorts later wins: "U+41" after "U+0041".
  const auto twice = read_emoji_manifest(R"({"U+41": {"offset": 9, "len": 1}, "U+0041": {"offset": 1, "len": 1}})");
  ASSERT_TRUE(twice.has_value());
  // "U+41" stands first in the text and still wins, since '0' sorts before '4': the order of the
  // names decides, not their order in the text.
  EXPECT_EQ(twice->at(0x41), (EmojiEntry{9, 1}));

  struct Bad {
    const char* text;
    const char* message;
  };
  // Columns count from 1: 40 is the closing quote of the second "len", and 4 is the x after "{} ".
  // A bad key is reported by its name instead of a position.
  const Bad bad[] = {
      {R"({"U+0041": {"offset": 0}})", "failed to parse emoji manifest: missing field `len` at line 1 column 23"},
      {R"({"U+0041": {"offset": 0, "len": 1, "len": 2}})",
       "failed to parse emoji manifest: duplicate field `len` at line 1 column 40"},
      {R"([])", "failed to parse emoji manifest: invalid type: sequence, expected a map at line 1 column 1"},
      {R"({} x)", "failed to parse emoji manifest: trailing characters at line 1 column 4"},
      {R"({"U+12G4": [0, 1]})", "invalid emoji key U+12G4: invalid digit found in string"},
      {R"({"U+": [0, 1]})", "invalid emoji key U+: cannot parse integer from empty string"},
  };
  for (const Bad& b : bad) {
    const auto got = read_emoji_manifest(b.text);
    ASSERT_FALSE(got.has_value()) << b.text;
    EXPECT_EQ(got.error().message(), b.message) << b.text;
  }
}

TEST(FontStackMake, FailuresComeInTheirOrderWithTheirTexts) {
  const auto& faces = window_faces();
  // The unaltered sources have to build first; otherwise the failures below could come from the
  // fixture.
  ASSERT_EQ(make_error(faces.sources()), "(built)");

  FontSources bad_cjk = faces.sources();
  bad_cjk.cjk = not_a_face;
  EXPECT_EQ(make_error(bad_cjk), "failed to parse resources.cjk: invalid stream operation");

  FontSources bad_symbols = faces.sources();
  bad_symbols.symbols = {};
  // With two faces broken at once, the message naming Symbols shows that it is parsed before cjk.
  bad_symbols.cjk = not_a_face;
  EXPECT_EQ(make_error(bad_symbols), "failed to parse Symbols: invalid argument");

  // The manifest is read before any face…
  FontSources bad_manifest = bad_cjk;
  bad_manifest.emoji_manifest = "{";
  // With position 0, rfind can match only at the start, which makes this a prefix test and leaves
  // the wording after it open.
  EXPECT_EQ(make_error(bad_manifest).rfind("failed to parse emoji manifest: ", 0), 0u) << make_error(bad_manifest);

  // …and the presentation list only after all six.
  FontSources bad_presentation = faces.sources();
  bad_presentation.emoji_presentation = "[[1, 2, 3]]";
  EXPECT_EQ(make_error(bad_presentation),
            "failed to parse emoji presentation data: invalid length 3, expected a tuple of size 2 at line 1 column 2");
  bad_presentation.mono_bold = not_a_face;
  EXPECT_EQ(make_error(bad_presentation), "failed to parse Mono Bold: invalid stream operation");

  FontSources negative = faces.sources();
  negative.emoji_presentation = "[[-1, 2]]";
  EXPECT_EQ(make_error(negative).rfind("failed to parse emoji presentation data: invalid value: integer `-1`", 0), 0u)
      << make_error(negative);

  EXPECT_EQ(FontError{FontError::ZeroCellSize{}}.message(), "framebuffer cell size must be non-zero");
}

TEST(FontStackMake, KeepsThePresentationListAsReadAndOwnedImages) {
  FontSources sources = window_faces().sources();
  // Unsorted and overlapping ranges are stored as they are.
  sources.emoji_presentation = "[[30, 40], [1, 2], [35, 50]]";
  sources.emoji_images = std::vector<std::uint8_t>{1, 2, 3};
  const auto stack = FontStack::make(sources);
  ASSERT_TRUE(stack.has_value());
  // Sorting or merging would turn [30, 40] and [35, 50] into [30, 50]. All three ranges stay in
  // the order read, so code that searches them cannot assume a sorted list.
  const std::vector<std::pair<char32_t, char32_t>> expected = {{30, 40}, {1, 2}, {35, 50}};
  EXPECT_EQ(std::vector(stack->emoji_presentation().begin(), stack->emoji_presentation().end()), expected);
  EXPECT_EQ(stack->emoji_images().size(), 3u);
}

TEST(FontStackEmoji, ImagesOutsideTheDataAreNone) {
  FontSources sources = window_faces().sources();
  const std::vector<std::uint8_t> images = {10, 11, 12, 13, 14};
  sources.emoji_images = std::span<const std::uint8_t>(images);
  // With five bytes of images, offset 5 fits only an empty image. U+0045 has the largest 64-bit
  // offset: adding its length 2 would wrap round to 1, which looks in range, so the bounds check
  // cannot rely on the plain sum.
  sources.emoji_manifest = R"({"U+0041": [1, 3], "U+0042": [3, 3], "U+0043": [5, 0], "U+0044": [6, 0],
                               "U+0045": [18446744073709551615, 2]})";
  const auto stack = FontStack::make(sources);
  ASSERT_TRUE(stack.has_value());
  const auto a = stack->emoji(U'A');
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(std::vector(a->begin(), a->end()), (std::vector<std::uint8_t>{11, 12, 13}));
  EXPECT_FALSE(stack->emoji(U'B').has_value());   // runs one byte past the end
  EXPECT_TRUE(stack->emoji(U'C').has_value());    // empty, at the very end
  EXPECT_FALSE(stack->emoji(U'D').has_value());   // starts past the end
  EXPECT_FALSE(stack->emoji(U'E').has_value());   // offset plus length overflows
  EXPECT_FALSE(stack->emoji(U'F').has_value());   // no entry
  // An image the data does not hold still decides resolution: the entry is there.
  EXPECT_EQ(stack->resolve_presentation(U'B', false, true), FaceId::Emoji);
}

}  // namespace

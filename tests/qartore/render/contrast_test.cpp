#include "qartore/render/contrast.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "qartore/render/output_color.hpp"

namespace qartore::render {
namespace {

// Whether `made` still leans the way `text` does: the channel that leads in
// `text` leads (or ties) in `made`. Lightness moves in OKLab, whose lines of
// one hue are not those of RGB's hue angle, so this is the check that holds.
bool same_lead(Color text, Color made) {
  const std::uint8_t channels[] = {text.r, text.g, text.b};
  const std::uint8_t after[] = {made.r, made.g, made.b};
  const auto lead = std::max_element(std::begin(channels), std::end(channels)) - std::begin(channels);
  return after[lead] == *std::max_element(std::begin(after), std::end(after));
}

bool reads_everywhere(Color text, Color back) {
  if (contrast_ratio(text, back) < readable_contrast) return false;
  for (const OutputColorMode mode : {OutputColorMode::Indexed256, OutputColorMode::Ansi16}) {
    if (map_output_color(text, mode, true) == map_output_color(back, mode, false)) return false;
  }
  return true;
}

TEST(Contrast, RatiosFollowWcag) {
  EXPECT_DOUBLE_EQ(contrast_ratio({0, 0, 0}, {255, 255, 255}), 21.0);
  EXPECT_DOUBLE_EQ(contrast_ratio({90, 40, 200}, {90, 40, 200}), 1.0);
  EXPECT_DOUBLE_EQ(contrast_ratio({255, 0, 0}, {0, 0, 0}), contrast_ratio({0, 0, 0}, {255, 0, 0}));
  // Pure red is about 5.25:1 on black, pure blue about 2.44:1.
  EXPECT_NEAR(contrast_ratio({255, 0, 0}, {0, 0, 0}), 5.25, 0.01);
  EXPECT_NEAR(contrast_ratio({0, 0, 255}, {0, 0, 0}), 2.44, 0.01);
}

TEST(Contrast, AReadableColourIsKept) {
  const struct {
    Color text, back;
  } cases[] = {{{255, 255, 255}, {0, 0, 0}}, {{0, 0, 0}, {255, 255, 0}}, {{255, 221, 87}, {0, 0, 128}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(core::debug(c.text)));
    EXPECT_EQ(readable_text_color(c.text, c.back), c.text);
  }
}

// Text that does not read moves in lightness only as far as it must: it then
// reads in every output mode, and a colour keeps its hue.
TEST(Contrast, AnUnreadableColourKeepsItsHueAndReads) {
  const struct {
    const char* what;
    Color text, back;
    bool lighter;  // which way it has to go
  } cases[] = {
      {"dark blue on wood", {0, 0, 255}, {158, 104, 56}, true},
      {"navy on wood", {0, 0, 128}, {158, 104, 56}, true},
      {"dark grey on wood", {41, 41, 41}, {158, 104, 56}, true},
      {"gold on wood", {255, 221, 87}, {158, 104, 56}, true},
      {"yellow on yellow", {255, 255, 0}, {255, 255, 0}, false},
      {"green on light grey", {0, 200, 0}, {220, 220, 220}, false},
      {"red on dark slate", {128, 0, 0}, {48, 48, 64}, true},
      {"blue on black", {0, 0, 255}, {0, 0, 0}, true},
      {"the sign's tan in 256 colours", {0, 0, 255}, {175, 135, 95}, false},
      {"one grey on itself", {128, 128, 128}, {128, 128, 128}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Color made = readable_text_color(c.text, c.back);
    EXPECT_TRUE(reads_everywhere(made, c.back)) << core::debug(made);
    EXPECT_EQ(relative_luminance(made) > relative_luminance(c.text), c.lighter) << core::debug(made);
    const bool grey = c.text.r == c.text.g && c.text.g == c.text.b;
    if (grey) {
      EXPECT_LE(std::max({made.r, made.g, made.b}) - std::min({made.r, made.g, made.b}), 1) << core::debug(made);
    } else {
      EXPECT_TRUE(same_lead(c.text, made)) << core::debug(made);
      EXPECT_FALSE(made.r == made.g && made.g == made.b) << core::debug(made);
    }
    // The least change: a little less lightness would not read.
    const Color halfway{static_cast<std::uint8_t>((made.r + c.text.r) / 2), static_cast<std::uint8_t>((made.g + c.text.g) / 2),
                        static_cast<std::uint8_t>((made.b + c.text.b) / 2)};
    EXPECT_LT(contrast_ratio(halfway, c.back), readable_contrast + 0.5) << core::debug(made);
  }
}

// A middling background leaves little room at either end: text still reads,
// lighter or darker, and keeps what chroma fits there.
TEST(Contrast, ColourSurvivesWhereRoomAllows) {
  const Color made = readable_text_color({0, 0, 255}, {40, 24, 10});
  EXPECT_TRUE(reads_everywhere(made, {40, 24, 10}));
  EXPECT_GT(made.b, made.r + 40) << core::debug(made);
}

}  // namespace
}  // namespace qartore::render

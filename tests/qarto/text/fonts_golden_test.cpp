// Golden frames of every built-in font: one sample text drawn through the
// game's text entry for each font name, compared as whole frames with the
// texts under fonts_golden/ (one row a line, "." an empty cell, "+" the right
// half of a wide glyph), so that any change to a glyph shows in review.
//
// To write the golden texts again after a deliberate change to a font (or to
// the renderer), run the tests with QARTO_UPDATE_GOLDEN=1 in the environment:
//   QARTO_UPDATE_GOLDEN=1 build/tests/qarto_text_tests --gtest_filter='FontGolden*'
// and review the difference of fonts_golden/ before committing it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qarto/text/text.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

namespace fs = std::filesystem;
using qartore::render::Color;
using qartore::text::Font;

const fs::path kGolden = fs::path(QARTO_SOURCE_DIR) / "tests" / "qarto" / "text" / "fonts_golden";
const qartore::text::TextStyle kStyle{std::nullopt, std::nullopt, std::nullopt, Color{230, 200, 60}};
constexpr const char* kSample = "QARTO 0123 Ää?";

void expect_golden(const std::string& name, const qartore::render::Buffer& buffer) {
  qartore::render::expect_golden_frame(kGolden, name, buffer);
}

struct Case {
  const char* name;
  int width;
  int height;
};

// Every name of the built-in table finds its file: none draws nothing.
TEST(FontGolden, EveryFontNameDrawsTheSample) {
  const Case cases[] = {
      {"plain", 14, 1},     {"block", 78, 6},    {"rozuzozar", 78, 6}, {"doviduz", 39, 3},
      {"qart5050", 28, 2},  {"smblock", 0, 4},   {"smbraille", 0, 2},  {"wideterm", 0, 1},
      {"emboss2", 0, 3},    {"future", 0, 3},    {"vorla", 56, 3},     {"letter", 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto buffer = qarto::text::render_text_buffer(qarto::text::font_from_name(c.name), kSample, kStyle);
    ASSERT_TRUE(buffer);
    if (c.width > 0) {
      EXPECT_EQ(buffer->width(), c.width);
    }
    EXPECT_EQ(buffer->height(), c.height);
    expect_golden(c.name, *buffer);
  }
}

// No font name reaches the segmented digits; their file is drawn by path.
TEST(FontGolden, VevidurDrawsTheTenDigits) {
  const Font vevidur = Font::asset(qartore::assets::AssetPath::unchecked("fonts/vevidur.flf"));
  const auto buffer = qarto::text::render_text_buffer(vevidur, "0123456789", kStyle);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->width(), 10);
  EXPECT_EQ(buffer->height(), 1);
  expect_golden("vevidur", *buffer);
}

}  // namespace

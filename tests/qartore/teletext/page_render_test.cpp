/*
 * Renders one small hand-made page into a cell buffer and compares whole rows of text, then single
 * cells for colour and glyph width. The same page serves the plain, revealed and flashing cases,
 * so a change to sample_page alters the expected strings in each of them.
 */
#include "qartore/teletext/page_render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/teletext/fixture.hpp"

namespace qartore::teletext {
namespace {

using render::frame_rows;
using teletext_test::row_of;

PageRecord sample_page() {
  PageRecord page;
  page.code = 0x120;
  // Each control code takes up a column of its own, so H is at column 3 and appears at cell 6.
  // 0x7F fills both cells of its column, 0x35 only the left one, and 0x6A, after the code for
  // separated mosaics, only the right one.
  page.rows[1] = row_of("\x01\x1D\x07Hi \x1C\x13\x7F\x35\x1A\x6A");
  page.rows[2] = row_of("\x08" "Go\x09" "!");
  // The colour code 0x07 ends the concealment begun by 0x18, so the question mark shows even
  // without reveal.
  page.rows[3] = row_of("\x18" "sh\x07" "?");
  return page;
}

TEST(RenderPage, PresentedGoldenFrame) {
  const auto buffer = render_page(sample_page(), false, 0.0F);
  ASSERT_EQ(buffer.width(), 80);
  ASSERT_EQ(buffer.height(), 25);
  const auto rows = frame_rows(buffer);
  const std::string blank(80, ' ');
  EXPECT_EQ(rows[0], blank);
  EXPECT_EQ(rows[1], "      Ｈ+ｉ+      ███    \U0001CE8F" + std::string(56, ' '));
  EXPECT_EQ(rows[2], "  Ｇ+ｏ+  ！+" + std::string(70, ' '));
  EXPECT_EQ(rows[3], "        ？+" + std::string(70, ' '));
  for (int r = 4; r < 25; ++r) EXPECT_EQ(rows[r], blank) << r;

  // Colours: red background from the new-background code, white text on it,
  // black again after the black-background code, yellow mosaics.
  const auto at = [&](int x, int y) { return *buffer.get(x, y); };
  // Cell x is twice the column. Both background codes already act in their own column: 0x1D at
  // column 1 turns cell 2 red, and 0x1C at column 6 turns cell 12 black.
  EXPECT_EQ(at(0, 1).bg, (render::Color{0, 0, 0}));
  EXPECT_EQ(at(2, 1).bg, (render::Color{254, 0, 0}));
  EXPECT_EQ(at(6, 1).fg, (render::Color{254, 254, 254}));
  EXPECT_EQ(at(6, 1).bg, (render::Color{254, 0, 0}));
  EXPECT_EQ(at(12, 1).bg, (render::Color{0, 0, 0}));
  EXPECT_EQ(at(16, 1).fg, (render::Color{254, 254, 0}));
  EXPECT_TRUE(at(16, 1).glyph.is_narrow());
  EXPECT_EQ(at(6, 1).depth, 0);
  EXPECT_TRUE(at(6, 1).glyph.is_wide());
}

TEST(RenderPage, RevealShowsConcealedText) {
  const auto rows = frame_rows(render_page(sample_page(), true, 0.0F));
  EXPECT_EQ(rows[3], "  ｓ+ｈ+  ？+" + std::string(70, ' '));
}

TEST(RenderPage, FlashShowsForHalfASecond) {
  const std::string shown = "  Ｇ+ｏ+  ！+" + std::string(70, ' ');
  const std::string hidden = "        ！+" + std::string(70, ' ');
  // Text shows while the fraction of the second is below 0.5. A negative time wraps, so -0.2
  // counts as 0.8 and hides it; a time that is not a number shows it.
  const std::vector<std::pair<float, bool>> cases{
      {0.0F, true}, {0.4F, true}, {0.5F, false}, {0.6F, false}, {1.2F, true}, {1.7F, false},
      {-0.2F, false}, {NAN, true}};
  for (const auto& [time, visible] : cases) {
    EXPECT_EQ(frame_rows(render_page(sample_page(), false, time))[2], visible ? shown : hidden) << time;
  }
}

TEST(RenderPage, Palette) {
  EXPECT_EQ(palette_color(0), (render::Color{0, 0, 0}));
  EXPECT_EQ(palette_color(5), (render::Color{254, 0, 254}));
  EXPECT_EQ(palette_color(6), (render::Color{0, 254, 254}));
  // An index past 7 gives white; it does not wrap round to 1, which is red.
  EXPECT_EQ(palette_color(9), (render::Color{254, 254, 254}));
}

}  // namespace
}  // namespace qartore::teletext

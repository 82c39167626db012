// Sub-cell fonts: which fonts get a sub-cell part, their bitmaps, and text
// drawn at pixel level (kerning, line gap, crop, gradient, shadow, cells).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/render/cell.hpp"
#include "qartore/text/figlet_font.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/text/font_files.hpp"

namespace {

using namespace qartore::text;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::frame_rows;
using Rows = std::vector<std::string>;
using Glyphs = std::map<char32_t, std::vector<std::string>>;

const Color subpixel_ink{100, 100, 100};
const Color dark{10, 20, 30};

// Half blocks, two cells high: four pixel rows.
const Glyphs half_blocks = {
    {U'I', {"█", "█"}},   {U'J', {" █", " █"}}, {U'L', {"█ ", "█▄"}}, {U'.', {"", "▄"}},
    {U'T', {"▀", ""}},    {U'?', {"▀▀", " ▄"}}, {U' ', {" ", " "}},   {U'H', {"$", "█"}},
};

// Sextants, one cell high: three pixel rows.
const Glyphs sextants = {
    {U'l', {"▌"}}, {U'F', {"█"}}, {U'r', {"\U0001FB15"}}, {U' ', {" "}},
};

FigletFont glyph_font(const Glyphs& glyphs, int height, const std::vector<std::string>& comments,
                const std::string& tagged = {}) {
  const std::string header = "tlf2a$ " + std::to_string(height) + " 1 8 -1 " + std::to_string(comments.size());
  auto parsed = FigletFont::parse(font_files::font_text(header, comments, glyphs, height, tagged));
  if (!parsed) ADD_FAILURE() << parsed.error().message();
  return std::move(*parsed);
}

qartore::render::Buffer draw(const FigletFont& f, std::string_view text, std::optional<Color> shadow = std::nullopt,
                             std::optional<Kern> kern = std::nullopt) {
  auto buffer = f.subpixel()->render(text, subpixel_ink, shadow, kern);
  if (!buffer) ADD_FAILURE() << "no buffer for " << text;
  return std::move(*buffer);
}

TEST(SubpixelFontBuild, TheFirstCellKindThatDecodesEveryGlyphWins) {
  const FigletFont half = glyph_font(half_blocks, 2, {"kern: fixed"});
  ASSERT_TRUE(half.subpixel());
  EXPECT_EQ(half.subpixel()->cell_kind(), SubpixelCellKind::HalfBlock);
  EXPECT_EQ(half.subpixel()->pixel_height(), 4u);
  EXPECT_EQ(half.subpixel()->bitmaps().size(), half.glyphs().size());
  // The hardblank reads as a space; rows differ in length.
  const Bitmap& h = *half.subpixel()->bitmap(U'H');
  EXPECT_EQ(h.width, 1);
  EXPECT_EQ(h.rows, (std::vector<std::vector<bool>>{{false}, {false}, {true}, {true}}));
  const Bitmap& l = *half.subpixel()->bitmap(U'L');
  EXPECT_EQ(l.width, 2);
  using Edge = std::optional<std::pair<std::int32_t, std::int32_t>>;
  EXPECT_EQ(l.edges(), (std::vector<Edge>{Edge{{0, 0}}, Edge{{0, 0}}, Edge{{0, 0}}, Edge{{0, 1}}}));
  EXPECT_EQ(half.subpixel()->bitmap(U'T')->edges()[1], std::nullopt);

  const FigletFont sextant = glyph_font(sextants, 1, {"kern: auto"});
  ASSERT_TRUE(sextant.subpixel());
  EXPECT_EQ(sextant.subpixel()->cell_kind(), SubpixelCellKind::Sextant);
  EXPECT_EQ(sextant.subpixel()->pixel_height(), 3u);
  // U+1FB15 is the sextant of mask 1 + 2 + 4 + 16: top row, middle left, bottom left.
  EXPECT_EQ(sextant.subpixel()->bitmap(U'r')->rows,
            (std::vector<std::vector<bool>>{{true, true}, {true, false}, {true, false}}));
}

TEST(SubpixelFontBuild, FontsWithoutDirectivesOrDecodableArtStayFiglet) {
  EXPECT_FALSE(glyph_font(half_blocks, 2, {"no directives here"}).subpixel());
  EXPECT_FALSE(glyph_font(half_blocks, 2, {"kern: loose"}).subpixel());
  // Octants and quadrants are neither kind: the directives are dropped.
  Glyphs octants = half_blocks;
  octants[U'O'] = {"\U0001CD00", ""};
  EXPECT_FALSE(glyph_font(octants, 2, {"kern: fixed"}).subpixel());
  Glyphs quadrants = half_blocks;
  quadrants[U'Q'] = {"▚", ""};
  EXPECT_FALSE(glyph_font(quadrants, 2, {"kern: fixed"}).subpixel());
  // A code-tagged glyph counts too.
  EXPECT_FALSE(glyph_font(half_blocks, 2, {"kern: fixed"}, "0x263A\nx@\nx@\n").subpixel());
}

TEST(SubpixelRender, KerningCropAndLines) {
  const FigletFont fixed = glyph_font(half_blocks, 2, {"kern: fixed", "gap: 1", "linegap: 1"});
  const FigletFont gapped = glyph_font(half_blocks, 2, {"kern: auto", "gap: 2"});
  struct Case {
    const FigletFont* font;
    const char* text;
    std::optional<Kern> kern;
    Rows frame;
  } cases[] = {
      // Fixed kerning sets glyphs side by side at their widths, whatever the gap.
      {&fixed, "LI", std::nullopt, {"█.█", "█▄█"}},
      // Auto kerning keeps one empty column (gap 1) in every row from the subpixel_ink before.
      {&fixed, "LI", Kern::Auto, {"█..█", "█▄.█"}},
      {&gapped, "LI", std::nullopt, {"█...█", "█▄..█"}},
      {&gapped, "LI", Kern::Fixed, {"█.█", "█▄█"}},
      // A glyph that already leaves the room stays at the pen.
      {&fixed, "IJ", Kern::Auto, {"█.█", "█.█"}},
      // Spaces around the text are cropped away; the rows above the subpixel_ink stay.
      {&fixed, "  .  ", std::nullopt, {".", "▄"}},
      {&fixed, "I I", std::nullopt, {"█.█", "█.█"}},
      // Missing characters draw as "?"; U+FE0F is skipped.
      {&fixed, "é\uFE0F", std::nullopt, {"▀▀", ".▄"}},
      // Lines 4 pixel rows high with a gap of 1 between them.
      {&fixed, "I\nI", std::nullopt, {"█", "█", "▄", "█", "▀"}},
      // An empty last line is cropped.
      {&fixed, "I\n", std::nullopt, {"█", "█"}},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_rows(draw(*c.font, c.text, std::nullopt, c.kern)), c.frame) << c.text;
}

TEST(SubpixelRender, EmptyTextIsOneEmptyPixelPlusTheShadow) {
  const FigletFont half = glyph_font(half_blocks, 2, {"kern: fixed"});
  const FigletFont sextant = glyph_font(sextants, 1, {"kern: fixed"});
  EXPECT_EQ(frame_rows(draw(half, "")), (Rows{"."}));
  EXPECT_EQ(frame_rows(draw(half, "", dark)), (Rows{".."}));
  EXPECT_EQ(frame_rows(draw(sextant, "", dark)), (Rows{"."}));
  EXPECT_EQ(frame_rows(draw(sextant, "   ", dark)), (Rows{"."}));
}

TEST(SubpixelRender, GradientShadesEachPixelRow) {
  const FigletFont shaded = glyph_font(half_blocks, 2, {"kern: fixed", "shade: gradient"});
  // Four inked rows: 1.22, 1.0367, 0.8533 and 0.67 times the subpixel_ink. Both pixels
  // of each cell are filled with two colours: the top one is the foreground.
  const auto column = draw(shaded, "I");
  EXPECT_EQ(*column.get(0, 0), Cell::narrow("▀", Color{122, 122, 122}, Color{104, 104, 104}, 0));
  EXPECT_EQ(*column.get(0, 1), Cell::narrow("▀", Color{85, 85, 85}, Color{67, 67, 67}, 0));
  // One inked row: 1.22 times, clamped.
  auto bright = shaded.subpixel()->render("T", Color{100, 200, 250}, std::nullopt, std::nullopt);
  EXPECT_EQ(*bright->get(0, 0), Cell::narrow("▀", Color{122, 244, 255}, std::nullopt, 0));
  // Without the directive the kern override changes nothing about colours.
  const auto plain = draw(glyph_font(half_blocks, 2, {"kern: fixed"}), "I", std::nullopt, Kern::Auto);
  EXPECT_EQ(*plain.get(0, 1), Cell::narrow("█", subpixel_ink, std::nullopt, 0));
}

TEST(SubpixelRender, ShadowCells) {
  const FigletFont half = glyph_font(half_blocks, 2, {"kern: fixed"});
  const auto shadowed = draw(half, "L", dark);
  EXPECT_EQ(frame_rows(shadowed), (Rows{"█▄.", "█▀.", ".▀▀"}));
  // A cell of shadow only, at depth -1; a full cell mixing subpixel_ink and shadow:
  // the first pixel's colour in front, the other behind, at depth -1.
  EXPECT_EQ(*shadowed.get(1, 0), Cell::narrow("▄", dark, std::nullopt, -1));
  EXPECT_EQ(*shadowed.get(1, 1), Cell::narrow("▀", dark, subpixel_ink, -1));
  EXPECT_EQ(*shadowed.get(0, 1), Cell::narrow("█", subpixel_ink, std::nullopt, 0));
  // A shadow of the subpixel_ink's own colour is one colour with it.
  const auto same = draw(half, "L", subpixel_ink);
  EXPECT_EQ(*same.get(1, 1), Cell::narrow("█", subpixel_ink, std::nullopt, -1));

  const FigletFont sextant = glyph_font(sextants, 1, {"kern: fixed"});
  // Six pixels, two colours: a sextant in front, the shadow behind.
  const auto full = draw(sextant, "r", dark);
  EXPECT_EQ(*full.get(0, 0), Cell::narrow("\U0001FB15", subpixel_ink, dark, -1));
  // Five pixels, two colours: all five in the first colour, no background.
  const auto five = draw(sextant, "l", dark);
  EXPECT_EQ(*five.get(0, 0), Cell::narrow("\U0001FB3A", subpixel_ink, std::nullopt, -1));
  EXPECT_EQ(frame_rows(draw(sextant, "F", dark)), (Rows{"█\U0001FB13", "\U0001FB01\U0001FB00"}));
}

TEST(SubpixelRender, APictureNoBufferHoldsDrawsNothing) {
  const FigletFont far = glyph_font(half_blocks, 2, {"kern: auto", "gap: 4294967295", "linegap: 4294967295"});
  EXPECT_FALSE(far.subpixel()->render("I\nI", subpixel_ink, std::nullopt, std::nullopt));
  EXPECT_FALSE(far.subpixel()->render("II", subpixel_ink, dark, std::nullopt));
  // Gaps that the subpixel_ink does not cross cost nothing.
  EXPECT_EQ(frame_rows(*far.subpixel()->render("I\n", subpixel_ink, std::nullopt, std::nullopt)), (Rows{"█", "█"}));
  EXPECT_EQ(frame_rows(*far.subpixel()->render("II", subpixel_ink, std::nullopt, Kern::Fixed)), (Rows{"██", "██"}));
}

}  // namespace

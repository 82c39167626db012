#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "pixel_printing.hpp"
#include "qartore/core/ribbon.hpp"
#include "qartore/render/raster_disc.hpp"
#include "qartore/render/raster_ribbon.hpp"
#include "qartore/render/raster_tube.hpp"

using namespace qartore::render;
using namespace qartore::render::pixel_printing;
using qartore::core::RibbonParams;
using qartore::core::RibbonSample;
using qartore::core::RibbonShape;
using qartore::core::RibbonStyle;
using qartore::core::Vec2f;

namespace {

using Rows = std::vector<std::string>;
constexpr float kRasterNaN = std::numeric_limits<float>::quiet_NaN();

// A colour function that keeps every sample it is given and colours the
// pixel with the sample's number, so the sample of a pixel reads back from it.
template <typename Sample>
struct Recorder {
  std::vector<Sample> samples;
  std::optional<Color> operator()(const Sample& sample) {
    const auto n = static_cast<std::uint32_t>(samples.size());
    samples.push_back(sample);
    return Color{static_cast<std::uint8_t>(n & 0xff), static_cast<std::uint8_t>(n >> 8), 7};
  }
  std::optional<Sample> at(const PixelGrid& grid, std::int32_t x, std::int32_t y) const {
    const std::optional<Color> c = grid.get(x, y);
    if (!c) return std::nullopt;
    return samples.at(std::size_t{c->r} + 256 * std::size_t{c->g});
  }
};

// A tube drawn on a fresh grid with its samples recorded.
struct DrawnTube {
  PixelGrid grid;
  Recorder<TubeSample> rec;
  std::optional<TubeSample> at(std::int32_t x, std::int32_t y) const { return rec.at(grid, x, y); }
};

DrawnTube draw_tube(const std::vector<Vec2f>& points, const TubeStyle& style, std::int32_t width,
                    std::int32_t height) {
  DrawnTube drawn{make_grid(width, height), {}};
  rasterize_tube(drawn.grid, points, style, drawn.rec);
  return drawn;
}

// --- disc --------------------------------------------------------------------

TEST(RasterizeDisc, SetsThePixelsWhoseCentresLieInside) {
  PixelGrid grid = make_grid(3, 3);
  rasterize_disc(grid, 0.5f, 0.5f, 0.5f, 1.0f, kRed);
  EXPECT_EQ(pixel_rows(grid), (Rows{"R..", "...", "..."}));

  grid.clear();
  rasterize_disc(grid, 0.5f, 0.5f, 0.5f, 2.0f, kRed);
  EXPECT_EQ(pixel_rows(grid), (Rows{"RR.", "RR.", "..."}));
}

TEST(RasterizeDisc, ClipsAtTheGridEdges) {
  PixelGrid grid = make_grid(4, 4);
  rasterize_disc(grid, 0.0f, 0.0f, 2.0f, 1.0f, kRed);
  rasterize_disc(grid, 4.0f, 4.0f, 2.0f, 1.0f, kBlue);
  rasterize_disc(grid, -10.0f, 2.0f, 3.0f, 1.0f, kGreen);
  EXPECT_EQ(pixel_rows(grid), (Rows{"RR..", "R...", "...B", "..BB"}));

  // The window saturates instead of overflowing: a huge disc covers all.
  rasterize_disc(grid, 2.0f, 2.0f, 1e30f, 1.0f, kYellow);
  EXPECT_EQ(pixel_rows(grid), (Rows{"YYYY", "YYYY", "YYYY", "YYYY"}));
}

TEST(RasterizeDisc, DrawsNothingWithoutAPositiveRadiusAndScale) {
  const float settings[][2] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {-1.0f, 1.0f}, {1.0f, -2.0f}, {kRasterNaN, 1.0f}, {1.0f, kRasterNaN}};
  for (const auto& s : settings) {
    SCOPED_TRACE(std::to_string(s[0]) + " at scale " + std::to_string(s[1]));
    PixelGrid grid = make_grid(3, 3);
    rasterize_disc(grid, 1.5f, 1.5f, s[0], s[1], kRed);
    EXPECT_EQ(pixel_rows(grid), (Rows{"...", "...", "..."}));
  }
}

// --- tube --------------------------------------------------------------------

TEST(RasterizeTube, ATubeThinnerThanAPixelIsDrawnWithRadius055) {
  const DrawnTube tube = draw_tube({{0, 2}, {6, 2}}, {.width = 0.1f, .scale = 1.0f}, 8, 4);
  EXPECT_EQ(tube.rec.samples.size(), 12u);
  // The centres half a pixel off the centreline, above and below, are within
  // r = 0.55; so are the ends' half-pixel caps, but not the corners beyond.
  const Rows drawn = {"........", "??????..", "??????..", "........"};
  EXPECT_EQ(pixel_rows(tube.grid), drawn);

  // across = offset / r: negative above a left-to-right tube, positive below.
  const TubeSample above = *tube.at(3, 1);
  const TubeSample below = *tube.at(3, 2);
  EXPECT_FLOAT_EQ(above.across, -0.5f / 0.55f);
  EXPECT_FLOAT_EQ(below.across, 0.5f / 0.55f);
  EXPECT_EQ(below, (TubeSample{3.5f, below.across, 0.1f, 6.0f, false}));
}

TEST(RasterizeTube, AcrossSpansTheTubeFromRimToRim) {
  // Left to right along y = 1.125, radius 1 at scale 4: rows 0 … 8.
  const DrawnTube tube = draw_tube({{0.5f, 1.125f}, {2.5f, 1.125f}}, {.width = 2.0f, .scale = 4.0f}, 12, 9);
  std::vector<float> column;
  for (std::int32_t y = 0; y < 9; ++y) {
    const std::optional<TubeSample> s = tube.at(6, y);
    column.push_back(s ? s->across : 9.0f);
  }
  // Centres at 0.125, 0.375 … lie 1.0, 0.75 … from the centreline.
  EXPECT_EQ(column, (std::vector<float>{-1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST(RasterizeTube, AJoinPixelEquallyNearTwoPiecesTakesTheEarlier) {
  const DrawnTube tube = draw_tube({{0, 1}, {2, 1}, {2, 3}}, {.width = 2.0f, .scale = 2.0f}, 8, 8);

  // (1.75, 1.25) is 0.25 from both pieces: 1.75 along the first, 2.25 along
  // the tube on the second.
  const TubeSample inner = *tube.at(3, 2);
  EXPECT_EQ(inner.distance, 1.75f);
  EXPECT_FALSE(inner.at_end);
  // (2.25, 0.75) lies nearest the join itself.
  const TubeSample outer = *tube.at(4, 1);
  EXPECT_EQ(outer.distance, 2.0f);
  EXPECT_TRUE(outer.at_end);
  // Beyond the tube's end the nearest point is that end.
  const TubeSample beyond = *tube.at(4, 6);
  EXPECT_EQ(beyond.distance, 4.0f);
  EXPECT_TRUE(beyond.at_end);
  EXPECT_EQ(beyond.length, 4.0f);
}

// Left to right along y = 1, starting 1/16 unit left of the grid.
const std::vector<Vec2f> kShiftedLine = {{-0.0625f, 1.0f}, {4.0f, 1.0f}};

// Local width at distance s, read back through `across` at a pixel whose
// centre lies 0.1875 below the centreline (scale 8 keeps r at the half-width).
float local_width(const DrawnTube& tube, std::int32_t x) {
  const std::optional<TubeSample> s = tube.at(x, 9);
  if (!s) return 0.0f;
  return 2.0f * 0.1875f / s->across;
}

TEST(RasterizeTube, TaperOpensFromTheTipWidth) {
  // The start lies 1/16 left of pixel 0's centre, so pixel 7's centre is at
  // distance 1 and pixel 15's at distance 2.
  const TubeStyle style{.taper = Taper{.start = 0.0f, .tip_width = 0.0f, .length = 2.0f}, .width = 1.0f, .scale = 8.0f};
  const DrawnTube tube = draw_tube(kShiftedLine, style, 40, 20);
  ASSERT_EQ(tube.at(7, 9)->distance, 1.0f);
  ASSERT_EQ(tube.at(15, 9)->distance, 2.0f);
  EXPECT_EQ(local_width(tube, 7), 0.5f);
  EXPECT_EQ(local_width(tube, 15), 1.0f);
  EXPECT_EQ(local_width(tube, 23), 1.0f);
  // Row 10 lies 0.3125 off the centreline: outside at distance 1, inside at 2.
  EXPECT_FALSE(tube.grid.get(7, 10));
  EXPECT_TRUE(tube.grid.get(15, 10));
  EXPECT_EQ(tube.at(7, 9)->width, 1.0f);
}

TEST(RasterizeTube, PointLengthNarrowsTheStart) {
  const DrawnTube tube = draw_tube(kShiftedLine, {.width = 1.0f, .scale = 8.0f, .point_length = 2.0f}, 40, 20);
  // At distance 1 the half-width is 0.5 × (0.5 × 0.85 + 0.15).
  EXPECT_FLOAT_EQ(local_width(tube, 7), 1.0f * (0.5f * 0.85f + 0.15f));
  EXPECT_EQ(local_width(tube, 15), 1.0f);
}

// Repeated points and pieces of NaN length leave the tube as it is without
// them: the same pixels get the same samples, arc lengths included.
TEST(RasterizeTube, DropsRepeatedPointsAndNaNPieces) {
  struct Case {
    std::string name;
    std::vector<Vec2f> clean;
    std::vector<Vec2f> given;
  };
  const std::vector<Case> cases = {
      {"repeated points", {{0, 1}, {2, 1}, {4, 1}}, {{0, 1}, {2, 1}, {2, 1}, {2, 1}, {4, 1}}},
      {"a NaN point", {{2, 1}, {4, 1}}, {{0, 1}, {kRasterNaN, 1}, {2, 1}, {4, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TubeStyle style{.width = 1.0f, .scale = 2.0f};
    const DrawnTube clean = draw_tube(c.clean, style, 12, 5);
    const DrawnTube given = draw_tube(c.given, style, 12, 5);
    EXPECT_FALSE(clean.rec.samples.empty());
    EXPECT_EQ(given.rec.samples, clean.rec.samples);
  }
  const DrawnTube repeated = draw_tube({{0, 1}, {2, 1}, {2, 1}, {4, 1}}, {.width = 1.0f, .scale = 2.0f}, 12, 5);
  EXPECT_EQ(repeated.at(5, 2)->distance, 2.75f);
  EXPECT_EQ(repeated.at(5, 2)->length, 4.0f);
}

TEST(RasterizeTube, DrawsNothingWithoutPiecesOrPositiveSettings) {
  const std::vector<Vec2f> line = {{0, 1}, {3, 1}};
  struct Case {
    std::string name;
    std::vector<Vec2f> points;
    TubeStyle style;
  };
  const std::vector<Case> cases = {
      {"one point", {{1, 1}}, {}},
      {"two identical points", {{1, 1}, {1, 1}}, {}},
      {"pieces shorter than 2^-23", {{1, 1}, {1, 1.0000001f}}, {}},
      {"width 0", line, {.width = 0.0f}},
      {"NaN width", line, {.width = kRasterNaN}},
      {"scale 0", line, {.scale = 0.0f}},
      {"negative scale", line, {.scale = -1.0f}},
      {"only NaN pieces", {{1, 1}, {kRasterNaN, 1}, {2, 1}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(draw_tube(c.points, c.style, 6, 4).rec.samples.empty());
  }
}

// The bucket grid numbers pieces in 16 bits: 65,536 pieces are drawn, one
// more draws nothing rather than indexing past the grid.
TEST(RasterizeTube, DrawsAtMost65536Pieces) {
  for (const std::size_t pieces : {std::size_t{65536}, std::size_t{65537}}) {
    SCOPED_TRACE(std::to_string(pieces) + " pieces");
    std::vector<Vec2f> points;
    for (std::size_t i = 0; i <= pieces; ++i) points.push_back({static_cast<float>(i) / 16384.0f, 1.0f});
    const DrawnTube tube = draw_tube(points, {.width = 1.0f, .scale = 2.0f}, 4, 4);
    EXPECT_EQ(tube.rec.samples.empty(), pieces > 65536);
  }
}

// Colours by position across the direction of travel: left third red,
// middle green, right third blue.
template <typename Sample>
std::optional<Color> by_across(const Sample& s) {
  if (s.across < -1.0f / 3.0f) return kRed;
  if (s.across > 1.0f / 3.0f) return kBlue;
  return kGreen;
}

TEST(RasterizeTube, DrawsABentTubeWithRoundOrSquareCaps) {
  // Right along y = 1.5, then down along x = 4.5; radius 1 at scale 2, so
  // the centreline runs between pixel rows 2 and 3, then columns 8 and 9.
  // Going down, the right of travel is the screen's left: blue.
  const std::vector<Vec2f> points = {{1.5f, 1.5f}, {4.5f, 1.5f}, {4.5f, 4.5f}};
  PixelGrid round = make_grid(14, 14);
  rasterize_tube(round, points, TubeStyle{.width = 2.0f, .scale = 2.0f}, by_across<TubeSample>);
  EXPECT_EQ(pixel_rows(round), (Rows{
                                   "..............",
                                   "..RRRRRRRR....",
                                   ".GGGGGGGGGG...",
                                   ".GGGGGGGGGR...",
                                   "..BBBBBBGGR...",
                                   ".......BGGR...",
                                   ".......BGGR...",
                                   ".......BGGR...",
                                   ".......BGGR...",
                                   ".......BGGR...",
                                   "........GG....",
                                   "..............",
                                   "..............",
                                   "..............",
                               }));

  PixelGrid square = make_grid(14, 14);
  rasterize_tube(square, points, TubeStyle{.width = 2.0f, .scale = 2.0f, .square_caps = true},
                 by_across<TubeSample>);
  EXPECT_EQ(pixel_rows(square), (Rows{
                                    "..............",
                                    ".RRRRRRRRRR...",
                                    ".GGGGGGGGGG...",
                                    ".GGGGGGGGGG...",
                                    ".BBBBBBBGGB...",
                                    ".......BGGR...",
                                    ".......BGGR...",
                                    ".......BGGR...",
                                    ".......BGGR...",
                                    ".......BGGR...",
                                    ".......BGGR...",
                                    "..............",
                                    "..............",
                                    "..............",
                                }));
}

// --- ribbon ------------------------------------------------------------------

constexpr RibbonStyle kPlainRibbon{.width_scale = 1.0f, .min_pixels = 1.0f};

// Every pixel the shape covers, found by sampling the whole grid, in row
// order: the rasteriser must visit exactly these, in this order.
std::vector<RibbonSample> brute_force(const PixelGrid& grid, const RibbonShape& shape, float scale) {
  std::vector<RibbonSample> inside;
  for (std::int32_t y = 0; y < grid.height(); ++y) {
    for (std::int32_t x = 0; x < grid.width(); ++x) {
      if (auto s = shape.sample(pixel_centre(x, y, scale))) inside.push_back(*s);
    }
  }
  return inside;
}

TEST(RasterizeRibbon, VisitsEveryCoveredPixelOfTheGridInRowOrder) {
  // One shape inside the grid, one crossing its top-left corner and one its
  // bottom-right edge.
  const std::vector<std::vector<Vec2f>> centrelines = {
      {{2, 2}, {5, 2}, {5, 4}},
      {{-1, -1}, {1.5f, 0.5f}},
      {{6, 5}, {9, 6.5f}},
  };
  const RibbonParams params{.base_width = 1.5f, .pixel_scale = 2.0f};
  for (const auto& centreline : centrelines) {
    const RibbonShape shape = *RibbonShape::build(centreline, params, kPlainRibbon);
    PixelGrid grid = make_grid(14, 12);
    Recorder<RibbonSample> rec;
    rasterize_ribbon_shape(grid, shape, 2.0f, rec);
    EXPECT_FALSE(rec.samples.empty());
    EXPECT_EQ(rec.samples, brute_force(grid, shape, 2.0f));
  }
}

TEST(RasterizeRibbon, DrawsNothingWithoutPositiveSettings) {
  const std::vector<Vec2f> line = {{1, 1}, {4, 1}};
  struct Case {
    std::string name;
    RibbonParams params;
    RibbonStyle style;
  };
  const std::vector<Case> cases = {
      {"width 0", {.base_width = 0.0f, .pixel_scale = 2.0f}, kPlainRibbon},
      {"scale 0", {.base_width = 1.0f, .pixel_scale = 0.0f}, kPlainRibbon},
      {"NaN scale", {.base_width = 1.0f, .pixel_scale = kRasterNaN}, kPlainRibbon},
      {"width factor 0", {.base_width = 1.0f, .pixel_scale = 2.0f}, {.width_scale = 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelGrid grid = make_grid(10, 4);
    Recorder<RibbonSample> rec;
    rasterize_ribbon(grid, line, c.params, c.style, rec);
    EXPECT_TRUE(rec.samples.empty());
  }
}

TEST(RasterizeRibbon, DrawsAShortRibbonOfTwoWidths) {
  // Width 3 for the first units, narrowing to 1 over the last ones (the
  // width list counts back from the end), left to right along y = 2; the
  // band's round start reaches past the first point.
  const std::vector<Vec2f> centreline = {{1, 2}, {7, 2}};
  const std::vector<std::int32_t> widths = {1, 1, 1, 3, 3, 3, 3};
  const RibbonParams params{.widths = widths, .base_width = 1.0f, .pixel_scale = 2.0f};
  PixelGrid grid = make_grid(16, 8);
  rasterize_ribbon(grid, centreline, params, kPlainRibbon, by_across<RibbonSample>);
  EXPECT_EQ(pixel_rows(grid), (Rows{
                                  "................",
                                  "RRRRRRRRR.......",
                                  "RRRRRRRRR.......",
                                  "GGGGGGGGGRRRRRR.",
                                  "GGGGGGGGGBBBBBB.",
                                  "BBBBBBBBB.......",
                                  "BBBBBBBBB.......",
                                  "................",
                              }));
}

}  // namespace

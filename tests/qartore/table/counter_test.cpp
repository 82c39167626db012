// The counter: the stack's sizes, thickness and count fallbacks, the
// taller buffer moved up, and stacks too tall for a buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qartore/attributes/spec.hpp"
#include "qartore/table/counter.hpp"
#include "tests/qartore/render/golden_frames.hpp"
#include "tests/qartore/table/piece_scene.hpp"

namespace {

using namespace qartore;
using attributes::AttributeValue;
using table_test::Piece;
namespace counter = table::counter;

// Tests the counter first as numbers, through counter_geometry, and then as drawn layers. The same
// two inputs, stack count and thickness, feed both, so a fallback seen in the numbers can be
// recognised in the pictures. Fallbacks are checked by drawing the odd value and the value it
// should equal and comparing the buffers. The default thickness here is the one that non-finite
// values fall back to, which lets a test leave it out.
Piece counter_of(std::int32_t w, std::int32_t h, std::int32_t stack, float thickness = 0.16f) {
  Piece piece(counter::counter_type(), w, h);
  piece.with(counter::attr_counter_stack(), stack).with(counter::attr_counter_thickness(), AttributeValue(thickness));
  return piece;
}

TEST(Counter, StackSizes) {
  struct Case {
    std::int32_t w, h, stack;
    float thickness;
    float d, u, k;
    std::int32_t extra;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The values fit D = min(2w, P / (0.6 + thickness)) with P = 4h, U = round(thickness × D) but at
  // least 1, k = min(0.3 D, (P − U) / 2), and extra = ceil((stack − 1) × U / 4). For 40 x 3: P =
  // 12, D = 12 / 0.76 = 15.79, U = round(2.53) = 3, and k is 4.5 because 0.3 D = 4.74 is larger.
  const Case cases[] = {
      {10, 5, 1, 0.16f, 20.0f, 3.0f, 6.0f, 0},
      {10, 5, 32, 0.16f, 20.0f, 3.0f, 6.0f, 24},  // ceil(31 × 3 / 4)
      {10, 5, 0, 0.16f, 20.0f, 3.0f, 6.0f, 0},    // counts below 1 are one counter
      {10, 5, 100, 0.16f, 20.0f, 3.0f, 6.0f, 24},  // above 32, 32
      {10, 5, 1, nan, 20.0f, 3.0f, 6.0f, 0},      // not finite: the default
      {10, 5, 2, inf, 20.0f, 3.0f, 6.0f, 1},
      {10, 5, 2, 0.01f, 20.0f, 1.0f, 6.0f, 1},    // 0.04: U = max(round(0.8), 1)
      {10, 5, 2, 2.0f, 18.181818f, 9.0f, 5.4545455f, 3},  // 0.5: D = 20 / 1.1, k = 0.3 D
      {40, 3, 1, 0.16f, 15.789474f, 3.0f, 4.5f, 0},  // k = (P − U) / 2
  };
  for (const Case& c : cases) {
    const auto g = counter::counter_geometry(c.w, c.h, c.thickness, c.stack);
    const std::string name = std::to_string(c.w) + " x " + std::to_string(c.h) + " stack " + std::to_string(c.stack);
    EXPECT_FLOAT_EQ(g.d, c.d) << name;
    EXPECT_FLOAT_EQ(g.u, c.u) << name;
    EXPECT_FLOAT_EQ(g.k, c.k) << name;
    EXPECT_EQ(g.extra, c.extra) << name;
  }
}

TEST(Counter, AStackRisesAboveTheNode) {
  const auto layer = counter_of(10, 5, 32).layer();
  ASSERT_TRUE(layer);
  // The height is the node's 5 rows plus 24 extra ones. The offset of −24 moves the buffer up by
  // the same amount, so its last 5 rows cover the node. The two numbers must change together, or
  // the stack leaves its place.
  EXPECT_EQ(layer->buffer->size(), (core::Size2i{10, 29}));
  EXPECT_EQ(layer->offset, (core::Vec2i{0, -24}));
  EXPECT_EQ(counter_of(10, 5, 1).layer()->offset, (core::Vec2i{0, 0}));
  // Out-of-range counts draw as the nearest count.
  EXPECT_EQ(*counter_of(10, 5, -5).draw(), *counter_of(10, 5, 1).draw());
  EXPECT_EQ(*counter_of(10, 5, 100).draw(), *counter_of(10, 5, 32).draw());
}

TEST(Counter, ThicknessFallbacks) {
  EXPECT_EQ(*counter_of(10, 5, 3, 0.01f).draw(), *counter_of(10, 5, 3, 0.04f).draw());
  EXPECT_EQ(*counter_of(10, 5, 3, 2.0f).draw(), *counter_of(10, 5, 3, 0.5f).draw());
  EXPECT_EQ(*counter_of(10, 5, 3, std::numeric_limits<float>::quiet_NaN()).draw(), *counter_of(10, 5, 3).draw());
  // An Int is read as a float; another kind is the default.
  Piece whole(counter::counter_type(), 10, 5,
              {attributes::spec::int_attr(counter::attr_counter_thickness(), "thickness", 1),
               attributes::spec::int_attr(counter::attr_counter_stack(), "stack", 3)});
  // The whole number 1 is read as 1.0 and then limited to 0.5, the largest thickness.
  EXPECT_EQ(*whole.draw(), *counter_of(10, 5, 3, 0.5f).draw());
  Piece text(counter::counter_type(), 10, 5,
             {attributes::spec::string_attr(counter::attr_counter_thickness(), "thickness", "thick")});
  // No stack is given here, so this also shows that a missing count draws as one counter.
  EXPECT_EQ(*text.draw(), *counter_of(10, 5, 1).draw());
}

TEST(Counter, ThinCountersHaveNoDarkLine) {
  const render::Color colour{165, 55, 46};
  const render::Color dark = table::shade(colour, 0.43f);
  // A cell carries two colours, so both have to be searched.
  const auto has = [](const render::Buffer& buffer, render::Color c) {
    for (const render::Cell& cell : buffer.cells()) {
      if (cell.fg == c || cell.bg == c) return true;
    }
    return false;
  };
  // This positive check gives the next one its meaning: if the default colour or the factor 0.43
  // changed, the dark colour would be missing from both drawings, and only this line would notice.
  EXPECT_TRUE(has(*counter_of(10, 5, 4).draw(), dark));
  EXPECT_FALSE(has(*counter_of(10, 5, 4, 0.04f).draw(), dark));  // U = 1
}

TEST(Counter, AStackTooTallForABufferDrawsNothing) {
  // The node alone fits a buffer (4096 × 4000 cells); 31 counters of 4096
  // sub-pixels add 31744 rows, which no buffer holds.
  EXPECT_EQ(counter::counter_geometry(4096, 4000, 0.5f, 32).extra, 31744);
  EXPECT_FALSE(counter_of(4096, 4000, 32, 0.5f).layer());
  EXPECT_FALSE(counter_of(0, 5, 1).layer());
  EXPECT_FALSE(counter_of(5, 0, 1).layer());
}

TEST(Counter, GoldenFrames) {
  struct Case {
    const char* name;
    std::int32_t w, h, stack;
    float thickness;
  };
  const Case cases[] = {
      {"counter_10x5", 10, 5, 1, 0.16f},      // cells beside the ellipse stay blank
      {"counter_10x5_stack5", 10, 5, 5, 0.16f},
      {"counter_16x4_thin", 16, 4, 3, 0.04f},
      {"counter_6x6_thick", 6, 6, 2, 0.5f},
  };
  for (const Case& c : cases) {
    const auto buffer = counter_of(c.w, c.h, c.stack, c.thickness).draw();
    ASSERT_TRUE(buffer) << c.name;
    render::expect_golden_coloured_frame(table_test::golden_folder, c.name, *buffer);
  }
}

}  // namespace

#include "qartore/render/color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace qartore::render {
namespace {

TEST(Color, ScaledRoundsHalfAwayAndSaturatesEachChannel) {
  struct Case {
    Color in;
    float factor;
    Color out;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {{200, 100, 1}, 0.5f, {100, 50, 1}},  // 0.5 rounds up to 1
      {{5, 3, 7}, 0.5f, {3, 2, 4}},         // 2.5 -> 3, 1.5 -> 2, 3.5 -> 4
      {{200, 100, 0}, 2.0f, {255, 200, 0}},
      {{200, 100, 0}, 0.0f, {0, 0, 0}},
      {{200, 100, 0}, -1.0f, {0, 0, 0}},
      {{200, 100, 9}, nan, {0, 0, 0}},
      {{200, 100, 9}, inf, {255, 255, 255}},
      {{200, 100, 9}, -inf, {0, 0, 0}},
      {{10, 20, 30}, 1.0f, {10, 20, 30}},
      {{255, 128, 0}, 0.6f, {153, 77, 0}},  // 76.8 -> 77
      {{1, 1, 1}, 1e30f, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.in.scaled(c.factor), c.out) << core::debug(c.in) << " * " << c.factor;
  }
}

TEST(Color, ValueSemanticsDebugFormAndHashing) {
  EXPECT_EQ(core::debug(Color{255, 0, 128}), "Color { r: 255, g: 0, b: 128 }");
  EXPECT_EQ(core::debug(OptionalColor{}), "None");
  EXPECT_EQ(core::debug(OptionalColor{Color{1, 2, 3}}), "Some(Color { r: 1, g: 2, b: 3 })");
  EXPECT_NE((Color{1, 2, 3}), (Color{1, 2, 4}));
  std::unordered_set<Color> set{{1, 2, 3}, {1, 2, 3}, {3, 2, 1}};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_EQ(Color{}, (Color{0, 0, 0}));
}

}  // namespace
}  // namespace qartore::render

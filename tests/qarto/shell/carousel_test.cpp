// The carousel's arithmetic over small strips: card extents and the target
// that centres a card, the integer offset and its write, the easing of one
// frame, Left and Right at the ends, and the cards under the pointer and
// nearest to a dragged offset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qarto/shell/carousel.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/scroll_pane.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/shell/shell_scene.hpp"

namespace shell_test {
namespace {

using qartore::core::Direction2;
using namespace qarto::shell;
namespace layout = qartore::scene;

// A strip (no scrollbars) `visible` wide at (x, y) with cards of the given
// extents laid end to end, and the content width their sum.
struct Strip {
  ShellScene s;
  NodeId strip;
  std::vector<NodeId> cards;

  Strip(std::int32_t visible, std::vector<std::int32_t> extents, std::int32_t x = 0, std::int32_t y = 0) {
    strip = s.add(qartore::gui::scroll_pane_type(), "modes.strip", box(x, y, visible, 6));
    s.set(strip, layout::attr_layout_scrollbars_visible(), AttributeValue(false));
    std::int32_t total = 0;
    for (const std::int32_t e : extents) {
      cards.push_back(s.add(qartore::gui::carousel_card_type(), "", box(total, 0, e, 6), strip));
      total += e;
    }
    s.set(strip, layout::attr_layout_content_cross(), AttributeValue(total));
  }
  std::optional<float> target(std::uint64_t focused) const {
    return carousel_target_offset(s.scene, strip, cards, focused);
  }
};

TEST(Carousel, TargetCentresTheFocusedCardWithinTheStrip) {
  Strip c(40, {20, 30, 50});
  EXPECT_EQ(card_extent(c.s.scene, c.cards[1]), 30);
  EXPECT_EQ(carousel_geometry(c.s.scene, c.strip), (CarouselGeometry{40, 60}));
  const struct {
    const char* name;
    std::uint64_t focused;
    std::optional<float> target;
  } cases[] = {
      {"first card clamps at 0", 0, 0.0f},
      {"middle card", 1, 15.0f},  // 20 + 15 − 20
      {"last card", 2, 55.0f},    // 50 + 25 − 20, below M = 60
      {"past the cards", 3, std::nullopt},
  };
  for (const auto& k : cases) EXPECT_EQ(c.target(k.focused), k.target) << k.name;

  // A fixed main size wider than the laid-out width counts.
  c.s.set(c.cards[0], layout::attr_layout_fixed_main(), AttributeValue(36));
  EXPECT_EQ(card_extent(c.s.scene, c.cards[0]), 36);
  EXPECT_EQ(c.target(1), 31.0f);
  EXPECT_EQ(carousel_target_offset(c.s.scene, std::nullopt, c.cards, 1), std::nullopt);
  EXPECT_EQ(card_extent(c.s.scene, NodeId{9999}), 0);

  // The end of the content clamps.
  Strip narrow(40, {30, 30});
  EXPECT_EQ(narrow.target(1), 20.0f);  // 30 + 15 − 20 = 25, M = 20

  // A single card of extent 0, or a strip without width: no target.
  Strip empty(40, {0});
  EXPECT_EQ(empty.target(0), std::nullopt);
  EXPECT_EQ(nearest_carousel_card(empty.s.scene, empty.strip, empty.cards, 3.0f), std::nullopt);
  Strip flat(0, {10});
  EXPECT_EQ(flat.target(0), std::nullopt);
}

TEST(Carousel, IntegerOffsetsAndTheirWrite) {
  const struct {
    float offset;
    std::int32_t written;
  } cases[] = {{2.5f, 3},   {-2.5f, -3}, {2.49f, 2}, {std::numeric_limits<float>::quiet_NaN(), 0},
               {3e9f, std::numeric_limits<std::int32_t>::max()}};
  for (const auto& k : cases) EXPECT_EQ(carousel_offset_int(k.offset), k.written) << k.offset;

  Strip c(40, {20, 30});
  EXPECT_TRUE(write_carousel_offset(c.s.scene, c.strip, 7));
  const std::uint64_t version = c.s.scene.content_version();
  EXPECT_FALSE(write_carousel_offset(c.s.scene, c.strip, 7));
  EXPECT_EQ(c.s.scene.content_version(), version);
  EXPECT_EQ(c.s.node(c.strip).attr_int(layout::attr_layout_scroll_offset_cross(), -1), 7);
  EXPECT_FALSE(write_carousel_offset(c.s.scene, std::nullopt, 8));
  EXPECT_FALSE(write_carousel_offset(c.s.scene, NodeId{9999}, 8));
}

TEST(Carousel, EasingMovesAtMostThreeColumnsAFrameAndLandsOnTheTarget) {
  constexpr float dt = 1.0f / 60.0f;
  float offset = 0.0f;
  int frames = 0;
  // 180 columns a second at 60 frames is 3 a frame while 22 % of the
  // distance is more than that.
  while (0.22f * (100.0f - offset) > 3.0f) {
    const float next = ease_carousel_offset(offset, 100.0f, dt);
    EXPECT_NEAR(next - offset, 3.0f, 1e-4f) << "frame " << frames;
    offset = next;
    ++frames;
  }
  EXPECT_EQ(frames, 29);
  while (offset != 100.0f && frames < 200) {
    const float next = ease_carousel_offset(offset, 100.0f, dt);
    EXPECT_GT(next, offset);
    EXPECT_LE(next, 100.0f);
    offset = next;
    ++frames;
  }
  EXPECT_EQ(offset, 100.0f);
  EXPECT_LT(frames, 80);

  EXPECT_EQ(ease_carousel_offset(std::nullopt, 12.0f, dt), 12.0f);  // starts on the target
  EXPECT_EQ(ease_carousel_offset(11.995f, 12.0f, dt), 12.0f);       // within 0.01
  EXPECT_EQ(ease_carousel_offset(0.0f, 10.0f, 0.0f), 2.2f);         // no frame time: no limit
  EXPECT_EQ(ease_carousel_offset(0.0f, 10.0f, -1.0f), 2.2f);
  EXPECT_NEAR(ease_carousel_offset(100.0f, 0.0f, dt), 97.0f, 1e-4f);  // leftwards too
}

// The window widened by the widest card (50) on each side: a card counts
// when any of its columns fall inside.
TEST(Carousel, CardsNearTheWindowAreThoseWithinACardOfIt) {
  Strip c(40, {20, 30, 50, 20, 20, 20});
  const struct {
    std::int32_t offset;
    std::vector<bool> near;
  } cases[] = {
      {0, {true, true, true, false, false, false}},
      {50, {true, true, true, true, true, false}},
      {120, {false, false, true, true, true, true}},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(carousel_cards_near_view(c.s.scene, c.strip, c.cards, k.offset), k.near) << k.offset;
  }
  EXPECT_EQ(carousel_cards_near_view(c.s.scene, std::nullopt, c.cards, 0), std::vector<bool>(6, true));
}

TEST(Carousel, LeftAndRightStopAtTheEnds) {
  const struct {
    const char* name;
    std::uint64_t focused;
    std::size_t count;
    Direction2 direction;
    std::optional<std::uint64_t> result;
  } cases[] = {
      {"left on the first", 0, 3, Direction2::Left, std::nullopt},
      {"right on the last", 2, 3, Direction2::Right, std::nullopt},
      {"left", 1, 3, Direction2::Left, 0u},
      {"right", 1, 3, Direction2::Right, 2u},
      {"focus taken modulo the count", 5, 3, Direction2::Left, 1u},
      {"up", 1, 3, Direction2::Up, std::nullopt},
      {"down", 1, 3, Direction2::Down, std::nullopt},
      {"no cards", 0, 0, Direction2::Right, std::nullopt},
  };
  for (const auto& k : cases) EXPECT_EQ(carousel_focus_after(k.focused, k.count, k.direction), k.result) << k.name;
}

TEST(Carousel, CardsUnderThePointerAndNearestToADrag) {
  Strip c(20, {10, 10, 10}, 5, 2);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    std::int32_t x, y;
    std::optional<float> offset;
    std::optional<std::size_t> card;
  } cases[] = {
      {"left edge", 5, 2, std::nullopt, 0u},
      {"second card", 16, 7, 0.0f, 1u},
      {"scrolled by 9.9 counts 9", 5, 3, 9.9f, 0u},
      {"scrolled by 10", 5, 3, 10.0f, 1u},
      {"NaN offset as 0", 15, 3, nan, 1u},
      {"past the last card", 24, 3, 11.0f, std::nullopt},
      {"left of the strip", 4, 3, 0.0f, std::nullopt},
      {"right of the strip", 25, 3, 0.0f, std::nullopt},
      {"below the strip", 6, 8, 0.0f, std::nullopt},
  };
  for (const auto& k : cases) EXPECT_EQ(carousel_card_at(c.s.scene, c.strip, c.cards, k.x, k.y, k.offset), k.card) << k.name;

  // Targets 0, 5 and 10 (V 20, M 10): halfway between two goes to the earlier.
  EXPECT_EQ(c.target(1), 5.0f);
  EXPECT_EQ(nearest_carousel_card(c.s.scene, c.strip, c.cards, 2.5f), 0u);
  EXPECT_EQ(nearest_carousel_card(c.s.scene, c.strip, c.cards, 2.6f), 1u);
  EXPECT_EQ(nearest_carousel_card(c.s.scene, c.strip, c.cards, 99.0f), 2u);
  EXPECT_EQ(nearest_carousel_card(c.s.scene, std::nullopt, c.cards, 1.0f), std::nullopt);
}

}  // namespace
}  // namespace shell_test

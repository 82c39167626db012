/*
 * Works out where cards in a scrolled row lie, and which card a focus, a frame cell or an offset
 * refers to. Card positions are running sums of `card_extent`, so centring, hit testing and the
 * near-view test agree on where a card begins. `carousel_geometry` adds the window,
 * `carousel_target_offset` joins the two, and `nearest_carousel_card` reverses it by trying each
 * card. No state is held here: the caller passes the fractional offset in, eases it, and turns it
 * into an integer before `write_carousel_offset`, the one function that changes the scene.
 */
#include "qarto/shell/carousel.hpp"

#include <algorithm>
#include <cmath>

#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/layout_pass.hpp"

namespace qarto::shell {

using qartore::attributes::stored_int;
using qartore::core::NodeId;
using qartore::scene::Scene;
using qartore::scene::SceneNode;
namespace attributes = qartore::attributes;
namespace scene = qartore::scene;

namespace {

// Saturated, so that absurd authored extents cannot wrap the running sums.
std::int64_t extents_before(const Scene& scene, std::span<const NodeId> cards, std::size_t index) {
  // Two extents of 2,000,000,000 already exceed 32 bits, hence the wider sum. An index past the
  // end adds up all the cards.
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < index && i < cards.size(); ++i) sum += card_extent(scene, cards[i]);
  return sum;
}

}  // namespace

std::int32_t card_extent(const Scene& scene, NodeId card) {
  const SceneNode* node = scene.node(card);
  if (node == nullptr) return 0;
  // The floor of 0 keeps the running sums from ever going backwards, which the interval tests
  // below depend on.
  return std::max({stored_int(*node, scene::attr_layout_fixed_main()), node->effective_bounds().size.width, 0});
}

std::optional<CarouselGeometry> carousel_geometry(const Scene& scene, NodeId strip) {
  const SceneNode* node = scene.node(strip);
  if (node == nullptr) return std::nullopt;
  const qartore::core::Size3i size = node->effective_bounds().size;
  // A strip that does not say whether its scrollbars show is measured as if they do.
  const bool bars = attributes::bool_or(node->stored_attribute(scene::attr_layout_scrollbars_visible()), true);
  const scene::ScrollGeometry g = scene::scroll_geometry_with_scrollbars(
      size.width, size.height, stored_int(*node, scene::attr_layout_content_main()),
      stored_int(*node, scene::attr_layout_content_cross()), bars);
  return CarouselGeometry{g.viewport_width, g.max_offset_x};
}

std::vector<bool> carousel_cards_near_view(const Scene& scene, std::optional<NodeId> strip,
                                           std::span<const NodeId> cards, std::int32_t offset) {
  // Starting from all true means that an early return leaves no card out.
  std::vector<bool> near(cards.size(), true);
  const auto geometry = strip ? carousel_geometry(scene, *strip) : std::nullopt;
  if (!geometry || geometry->visible <= 0) return near;
  std::int64_t margin = 0;
  for (const NodeId card : cards) margin = std::max<std::int64_t>(margin, card_extent(scene, card));
  // With cards 30 wide, a window of 60 and offset 60, the widened span is 30 to 150: cards 1 to 4
  // are near, while card 0 ends exactly at 30 and card 5 starts exactly at 150, so both are out.
  const std::int64_t left = std::int64_t{offset} - margin;
  const std::int64_t right = std::int64_t{offset} + geometry->visible + margin;
  std::int64_t start = 0;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const std::int64_t end = start + card_extent(scene, cards[i]);
    near[i] = start < right && end > left;
    start = end;
  }
  return near;
}

std::optional<float> carousel_target_offset(const Scene& scene, std::optional<NodeId> strip,
                                            std::span<const NodeId> cards, std::uint64_t focused) {
  if (!strip || focused >= cards.size()) return std::nullopt;
  const auto geometry = carousel_geometry(scene, *strip);
  if (!geometry || geometry->visible <= 0) return std::nullopt;
  // Narrowed only after the comparison with the card count, so a huge focus cannot wrap to a valid
  // index.
  const auto index = static_cast<std::size_t>(focused);
  const std::int32_t extent = card_extent(scene, cards[index]);
  if (extent <= 0) return std::nullopt;
  const float start = static_cast<float>(extents_before(scene, cards, index));
  // For cards 30 wide and a window of 80, card 2 gives 60 + 15 − 40 = 35, while card 0 gives −25,
  // which the clamp turns into 0: cards near the ends sit off centre.
  const float target = start + 0.5f * static_cast<float>(extent) - 0.5f * static_cast<float>(geometry->visible);
  return std::clamp(target, 0.0f, static_cast<float>(geometry->max_offset));
}

std::int32_t carousel_offset_int(float offset) {
  return qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(offset));
}

bool write_carousel_offset(Scene& scene, std::optional<NodeId> strip, std::int32_t offset) {
  if (!strip) return false;
  SceneNode* node = scene.node_mut(*strip);
  if (node == nullptr || stored_int(*node, scene::attr_layout_scroll_offset_cross()) == offset) return false;
  (void)node->set_attribute(scene::attr_layout_scroll_offset_cross(), attributes::AttributeValue(offset));
  return true;
}

float ease_carousel_offset(std::optional<float> current, float target, float dt) {
  const float from = current.value_or(target);
  // Closing a share of the distance would never quite arrive, so the last 0.01 is skipped. An
  // absent `current` also ends here, and the strip appears in place without sliding.
  if (std::fabs(target - from) <= 0.01f) return target;
  const float delta = (target - from) * 0.22f;
  const float step = std::max(dt, 0.0f) * 180.0f;
  // The share is taken per call, and `dt` sets only the cap. At 1/60 s the cap is 3 columns: 100
  // away moves 3, 10 away moves 2.2. A `dt` of zero or less lifts the cap, and the full share is
  // taken.
  if (step > 0.0f && std::fabs(delta) > step) return from + std::copysign(step, delta);
  return from + delta;
}

std::optional<std::uint64_t> carousel_focus_after(std::uint64_t focused, std::size_t count,
                                                  qartore::core::Direction2 direction) {
  if (count == 0) return std::nullopt;
  // A focus of 7 on 5 cards counts as 2, so Right gives 3.
  const std::uint64_t current = focused % count;
  if (direction == qartore::core::Direction2::Left && current > 0) return current - 1;
  if (direction == qartore::core::Direction2::Right && current + 1 < count) return current + 1;
  return std::nullopt;
}

std::optional<std::size_t> carousel_card_at(const Scene& scene, NodeId strip, std::span<const NodeId> cards,
                                            std::int32_t x, std::int32_t y, std::optional<float> offset) {
  const auto bounds = scene.global_bounds(strip);
  if (!bounds) return std::nullopt;
  const qartore::core::Vec3i origin = bounds->origin;
  const qartore::core::Size3i size = bounds->size;
  if (size.width < 1 || size.height < 1) return std::nullopt;
  // Held in 64 bits so that adding the size cannot overflow.
  const std::int64_t left = origin.x, top = origin.y;
  if (x < left || x >= left + size.width || y < top || y >= top + size.height) return std::nullopt;
  const float scrolled = offset.value_or(0.0f);
  // Column within the whole row: x 25 on a strip starting at 10, scrolled by 40.7, gives 15 + 40 =
  // 55, which is card 1 when cards are 30 wide.
  const std::int64_t position =
      std::int64_t{x} - left + qartore::core::saturating_cast<std::int32_t>(std::trunc(scrolled));
  std::int64_t start = 0;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const std::int64_t end = start + card_extent(scene, cards[i]);
    // The end is exclusive, so a border column belongs to the card on its right and a card of
    // width 0 is never hit.
    if (start <= position && position < end) return i;
    start = end;
  }
  return std::nullopt;
}

std::optional<std::size_t> nearest_carousel_card(const Scene& scene, std::optional<NodeId> strip,
                                                 std::span<const NodeId> cards, float offset) {
  std::optional<std::size_t> best;
  float best_distance = 0.0f;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const auto target = carousel_target_offset(scene, strip, cards, i);
    if (!target) continue;
    const float distance = std::fabs(*target - offset);
    // Ties are common because of the clamp: with cards 30 wide and a window of 100, cards 0 and 1
    // both have target 0, and the strict comparison keeps card 0.
    if (!best || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace qarto::shell

// The carousel arithmetic of the shell's carousel pages ("shell.modes",
// "shell.compendium"): the rows are cards laid end to end along a
// horizontal strip (a scroll pane) whose cross offset the shell drives so
// that the focused card sits in the middle. These functions work on the
// scene and the cards alone; the Director keeps the displayed offset, the
// snap flag and the drag, and calls them.
//
//   card_extent, carousel_geometry    the sizes everything below is made of
//   carousel_target_offset            the offset that centres a card
//   carousel_offset_int, write_carousel_offset   the written (integer) offset
//   ease_carousel_offset              one frame of the slide towards a target
//   carousel_focus_after              Left and Right, without wrap-around
//   carousel_card_at, nearest_carousel_card      the pointer's drag and release
//   carousel_cards_near_view          the cards a frame may show soon
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::shell {

// A card's length along the strip: the larger of its "layout.fixed_main" (an
// int, else 0) and its laid-out width, at least 0; 0 for a missing node.
std::int32_t card_extent(const qartore::scene::Scene& scene, qartore::core::NodeId card);

// The strip's visible extent V and largest offset M along its scrolled
// (horizontal) axis, from its laid-out size and its scroll attributes.
// For each card, whether any of its columns lie within the strip's window at
// `offset`, widened on each side by the widest card, so that a card sliding
// in is ready before its first column shows. All true without a strip or a
// window.
std::vector<bool> carousel_cards_near_view(const qartore::scene::Scene& scene, std::optional<qartore::core::NodeId> strip,
                                           std::span<const qartore::core::NodeId> cards, std::int32_t offset);

struct CarouselGeometry {
  std::int32_t visible = 0;
  std::int32_t max_offset = 0;
  friend bool operator==(const CarouselGeometry&, const CarouselGeometry&) = default;
};
std::optional<CarouselGeometry> carousel_geometry(const qartore::scene::Scene& scene, qartore::core::NodeId strip);

// S + E/2 − V/2 clamped to 0 … M, where S sums the extents of the cards
// before `focused` and E is its own. None without a strip, for a focus not
// below the card count, when V <= 0 or when E <= 0.
std::optional<float> carousel_target_offset(const qartore::scene::Scene& scene,
                                            std::optional<qartore::core::NodeId> strip,
                                            std::span<const qartore::core::NodeId> cards, std::uint64_t focused);

// Rounded half away from zero, saturated to 32 bits, NaN as 0.
std::int32_t carousel_offset_int(float offset);

// Sets the strip's "layout.scroll_offset_cross" when it differs; true when it did.
bool write_carousel_offset(qartore::scene::Scene& scene, std::optional<qartore::core::NodeId> strip,
                           std::int32_t offset);

// One frame of `dt` seconds from `current` (the target when absent): lands
// on the target within 0.01, else closes 22 % of the distance but at most
// 180 columns a second.
float ease_carousel_offset(std::optional<float> current, float target, float dt);

// The focus after Left or Right on `count` cards (the current focus taken
// modulo the count); none when it would leave the ends, for Up and Down, or
// without cards.
std::optional<std::uint64_t> carousel_focus_after(std::uint64_t focused, std::size_t count,
                                                  qartore::core::Direction2 direction);

// The index of the card under frame cell (x, y), the strip scrolled by
// `offset` (truncated towards zero; absent or NaN as 0); none outside the
// strip's global bounds or past the last card.
std::optional<std::size_t> carousel_card_at(const qartore::scene::Scene& scene, qartore::core::NodeId strip,
                                            std::span<const qartore::core::NodeId> cards, std::int32_t x,
                                            std::int32_t y, std::optional<float> offset);

// The card whose target offset is nearest to `offset`, the first of equally
// near ones; none when no card has a target.
std::optional<std::size_t> nearest_carousel_card(const qartore::scene::Scene& scene,
                                                 std::optional<qartore::core::NodeId> strip,
                                                 std::span<const qartore::core::NodeId> cards, float offset);

}  // namespace qarto::shell

// The snake readers: a snake node's attributes as the values the rest of the
// world works with (head cell, trail, trail length, widths, directions), with
// fixed fallbacks and clamps, and the forms in which widths and directions
// are written back. Every rule reads snakes through these, so they answer
// alike everywhere. None of them fails; each allocates only its result.
//
// Cells are on the two-column lattice: one horizontal step is two columns.
// A snake without a stored trail is a straight line of `snake.length` cells
// behind its head, at most `max_drawn_trail` of them, so that a document
// asking for a huge length cannot exhaust memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qartore/attributes/value.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

// The most cells a trail drawn from `snake.length` has.
inline constexpr std::size_t max_drawn_trail = 65536;

// The items of a stored `snake.trail` (a list of Vec2i items), or none. An
// empty stored trail counts only when `snake.length` is 0 or less.
std::optional<std::span<const qartore::attributes::AttributeValue>> stored_trail_items(
    const qartore::scene::SceneNode& node);
// The first Vec2i of the stored trail; without one, `sim.position` (else the
// local position) rounded to a cell, x made even towards minus infinity.
std::optional<qartore::core::Vec2i> snake_head(const qartore::scene::SceneNode& node);
// Head first: the stored trail's Vec2i items, else the straight line.
std::vector<qartore::core::Vec2i> snake_trail(const qartore::scene::SceneNode& node);
// Always the length of `snake_trail`.
std::size_t snake_trail_len(const qartore::scene::SceneNode& node);
// `snake.max_width` in 1..8 (8 when unreadable), capped by `snake.growth_limit`.
std::int32_t snake_max_width(const qartore::scene::SceneNode& node);
// `snake.width` in 1..`snake_max_width`.
std::int32_t snake_width(const qartore::scene::SceneNode& node);
// One width per trail cell from `snake.segment_widths`, each in 1..max width
// (non-Int items read as the snake's width), padded with the snake's width;
// the head is always the snake's width.
std::vector<std::int32_t> snake_segment_widths(const qartore::scene::SceneNode& node);
// The widths of a piece of the snake's body: found forwards or backwards in
// the trail, each capped at `limit` and at least 1; else all
// max(min(limit, width), 1).
std::vector<std::int32_t> widths_for_fragment(const qartore::scene::SceneNode& node,
                                              std::span<const qartore::core::Vec2i> fragment, std::int32_t limit);
// `count` directions from the comma-separated `snake.segment_directions`
// (trimmed words; other pieces skipped), padded with `node.direction`.
std::vector<qartore::core::Direction2> snake_segment_directions(const qartore::scene::SceneNode& node,
                                                                std::size_t count);

// The first of those directions, without the list (the head's heading).
qartore::core::Direction2 snake_lead_direction(const qartore::scene::SceneNode& node);
// The written forms: a List of Int, and "up,left,..." (empty for no directions).
qartore::attributes::AttributeValue widths_value(std::span<const std::int32_t> widths);
std::string encode_segment_directions(std::span<const qartore::core::Direction2> directions);

// The world node and all its descendants, ascending; only the world's id when it is missing.
std::vector<qartore::core::NodeId> world_node_ids(const qartore::scene::Scene& scene, qartore::core::NodeId world);
// The same list, shared: kept while the scene's structure stands, so the
// several askers of a step share one list instead of copying it each.
std::shared_ptr<const std::vector<qartore::core::NodeId>> shared_world_node_ids(const qartore::scene::Scene& scene,
                                                                                qartore::core::NodeId world);

}  // namespace qarto::simulation

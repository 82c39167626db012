// The move tests: a snake's body with its head moved, tested against the
// step's world index. A move is a snake, a new head cell and a head width, as
// `SnakeShapeState::preview` takes them; the body comes from the index's
// prepared move for it. These ask the index (index.hpp) about the shapes
// (shape.hpp), so that neither of those needs the other.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qarto/simulation/index.hpp"
#include "qarto/simulation/move_preview.hpp"
#include "qarto/simulation/region.hpp"
#include "qartore/core/rect.hpp"

namespace qarto::simulation {

// The region that blocks the move, or none. The new head (or, for a move in
// place, each segment) may overlap the stretch of its own body it touches
// continuously from where it stands, and the tail the move vacates. Other
// owners block by `region_blocks`, except the index's moved nodes, a snake's
// head that steps this batch, and a body that steps away from the move.
std::optional<RegionHit> shape_move_blocked(const WorldIndex& index, NodeId snake, std::int32_t x, std::int32_t y,
                                            std::int32_t width, const SnakeMovePreviews& previews);
// Every blocker of that move, in the order `shape_move_blocked` meets them
// (its answer is the first): a wall behind an edible body still blocks.
std::vector<RegionHit> shape_move_blockers(const WorldIndex& index, NodeId snake, std::int32_t x, std::int32_t y,
                                           std::int32_t width, const SnakeMovePreviews& previews);
// Every run the move newly covers lies within the world box (edges may
// touch); true without a box, false for a snake the index does not hold.
bool snake_shape_inside_world(const WorldIndex& index, NodeId snake, std::optional<qartore::core::Box3i> world,
                              std::int32_t x, std::int32_t y, std::int32_t width);

}  // namespace qarto::simulation

// The rules that tie a snake's length, width and trail together, and the
// exact lists of set-attribute commands that place or replace its body state.
// Movement, meals, bites, damage, unwinding and the game call these; nothing
// here changes the scene. Commands are listed in a fixed order, and appliers
// rely on it only in that later commands win.
//
//   width classes       snake_width_for_length, snake_length_for_width,
//                       snake_target_width, next_snake_width, snake_head_blocked
//   body geometry       segment_directions_for_trail, snake_visual_bounds_for_width,
//                       snake_state_attrs
//   command builders    snake_state_commands(_with_widths), snake_set_width_commands,
//                       snake_adjust_length_commands, snake_replacement_state_commands
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qarto/simulation/move_preview.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

class WorldIndex;
struct RegionHit;

using SceneCommands = std::vector<qartore::scene::SceneCommand>;
using AttributePairs = std::vector<std::pair<qartore::attributes::AttributeId, qartore::attributes::AttributeValue>>;

// The widest any snake can be.
inline constexpr std::int32_t widest_snake = 8;

// Length 0 gives 1, 15 gives 2, 30 gives 4, 45 gives 6, 60 and more 8.
std::int32_t snake_width_for_length(std::int32_t length);
// The starting length of the width's class: below 2 gives 0, 2 gives 15,
// 3 or 4 give 30, 5 or 6 give 45, 7 and more give 60.
std::int32_t snake_length_for_width(std::int32_t width);
// The length's width, capped by the snake's maximum width.
std::int32_t snake_target_width(const qartore::scene::SceneNode& snake, std::int32_t length);
// The next width class above `current` that `limit` allows; else the limit
// when current is below it; else none.
std::optional<std::int32_t> next_snake_width(std::int32_t current, std::int32_t limit);

// `shape_move_blocked` for the same move, unchanged.
std::optional<RegionHit> snake_head_blocked(const WorldIndex& index, qartore::core::NodeId snake, std::int32_t x,
                                            std::int32_t y, std::int32_t width, const SnakeMovePreviews& previews);

// One direction per trail cell: each cell faces the step from the cell behind
// it, the tail the step to the cell before it; where no lattice step decides
// (a gap, a diagonal) the head direction.
std::vector<qartore::core::Direction2> segment_directions_for_trail(std::span<const qartore::core::Vec2i> trail,
                                                                     qartore::core::Direction2 head_direction);
// The rectangle the snake draws in: the trail plus the cell ahead of the
// head, one column wider (a cell is two columns), widened for width 2 or more.
qartore::core::Rect2i snake_visual_bounds_for_width(std::span<const qartore::core::Vec2i> trail,
                                                    qartore::core::Direction2 head_direction, std::int32_t width);
// Optionally `sim.position` = (sim x, sim y, 0), then `node.local_position`
// and `node.bounds` (origin 0, the visual size, depth 1).
AttributePairs snake_state_attrs(std::int32_t sim_x, std::int32_t sim_y, std::int32_t local_x, std::int32_t local_y,
                                 std::int32_t visual_width, std::int32_t visual_height, std::int32_t local_z,
                                 bool with_sim_position);

// Writes widths, width, trail, directions and placement (and a length of 0
// for an empty trail). Empty for a missing node.
SceneCommands snake_state_commands_with_widths(const qartore::scene::Scene& scene, qartore::core::NodeId snake,
                                               std::span<const qartore::core::Vec2i> trail,
                                               std::span<const qartore::core::Direction2> directions,
                                               std::span<const std::int32_t> widths);
// The same with widths taken from the snake: a living snake whose head moves
// keeps its widths shifted behind the new head, anything else takes the
// widths of the trail found in its body. The snake must exist ("snake exists").
SceneCommands snake_state_commands(const qartore::scene::Scene& scene, qartore::core::NodeId snake,
                                   std::span<const qartore::core::Vec2i> trail,
                                   std::span<const qartore::core::Direction2> directions);
// Every segment at `width` (1 to the maximum width), growth state reset.
SceneCommands snake_set_width_commands(const qartore::scene::Scene& scene, qartore::core::NodeId snake,
                                       std::int32_t width, bool set_growth_tail, float growth_tail_width);
// `snake.length` moved by delta (saturating, at least 0); a shrink narrows
// segments wider than the new length's class.
SceneCommands snake_adjust_length_commands(const qartore::scene::Scene& scene, qartore::core::NodeId snake,
                                           std::int32_t delta);
// The whole trail-derived state of a snake made anew on this trail.
SceneCommands snake_replacement_state_commands(const qartore::scene::Scene& scene, qartore::core::NodeId snake,
                                               std::span<const qartore::core::Vec2i> trail, std::int32_t width,
                                               qartore::core::Direction2 head_direction);

}  // namespace qarto::simulation

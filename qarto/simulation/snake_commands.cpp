/*
 * Turns a change to a snake's body into a list of attribute writes for the caller to apply. The
 * builders read the current trail, widths and limits from the node through the snake readers,
 * derive directions and bounds with functions that depend on their arguments alone, and collect
 * the results through set and append_placement. snake_state_commands picks the widths and
 * snake_adjust_length_commands narrows them, and both then hand over to
 * snake_state_commands_with_widths; setting one width and replacing a body write their own lists.
 * In trails, directions and widths alike, index 0 is the head.
 */
#include "qarto/simulation/snake_commands.hpp"

#include <algorithm>
#include <limits>

#include "qarto/simulation/geometry.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/shape_moves.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Rect2i;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;

namespace {

constexpr std::int32_t no_limit = std::numeric_limits<std::int32_t>::max();

SceneCommand set(NodeId node, const AttributeId& id, AttributeValue value) {
  return SceneCommand::SetAttribute{node, id, std::move(value)};
}

AttributeValue word(Direction2 d) { return AttributeValue::string(std::string(qartore::core::direction_text(d))); }

// One lattice step: two columns across, one row up or down.
Vec2i lattice_step(Direction2 d) {
  const Vec2i s = qartore::core::step(d);
  return {s.x * 2, s.y};
}

// Takes the pairs by value so that each attribute value can be moved into its command.
void append_attrs(SceneCommands& out, NodeId node, AttributePairs attrs) {
  for (auto& [id, value] : attrs) out.push_back(set(node, id, std::move(value)));
}

// The widest segment decides the margin of the bounds. An empty list counts as width 1, since
// taking the maximum of an empty range is undefined.
std::int32_t widest_of(std::span<const std::int32_t> widths) {
  return widths.empty() ? 1 : std::ranges::max(widths);
}

// Placement from the visual bounds: the head cell (0, 0 for no trail) as the
// simulation position when asked, the bounds' origin at layer z.
void append_placement(SceneCommands& out, NodeId node, std::span<const Vec2i> trail, Direction2 direction,
                      std::int32_t width, std::int32_t z, bool with_sim_position) {
  // The direction matters here because the bounds also take in the cell the head is about to
  // enter.
  const Rect2i visual = snake_visual_bounds_for_width(trail, direction, width);
  const Vec2i head = trail.empty() ? Vec2i{} : trail.front();
  append_attrs(out, node,
               snake_state_attrs(head.x, head.y, visual.origin.x, visual.origin.y, visual.size.width,
                                 visual.size.height, z, with_sim_position));
}

// Covers a missing node and a node of another type in one test, so callers may pass the lookup
// result unchecked.
bool is_snake(const SceneNode* node) { return node && node->node_type() == snake_type(); }

}  // namespace

// Tests from the longest class down, so the first match is the widest one reached: 44 fails 60 and
// 45 and gives 4. Negative lengths fall through to 1. The snake's own maximum is not applied here.
std::int32_t snake_width_for_length(std::int32_t length) {
  if (length >= 60) return 8;
  if (length >= 45) return 6;
  if (length >= 30) return 4;
  if (length >= 15) return 2;
  return 1;
}

// In-between widths round up to the next class: 3 gives 30, and snake_width_for_length turns 30
// back into 4.
std::int32_t snake_length_for_width(std::int32_t width) {
  if (width < 2) return 0;
  if (width == 2) return 15;
  if (width <= 4) return 30;
  if (width <= 6) return 45;
  return 60;
}

// With length 50 the class is 6; a snake whose maximum is 4 gets 4.
std::int32_t snake_target_width(const SceneNode& snake, std::int32_t length) {
  return std::min(snake_width_for_length(length), snake_max_width(snake));
}

// The tests run from the narrowest class up, so a snake widens by one class at a time even under a
// high limit: 1 with limit 8 gives 2. A limit between classes is reached last: 2 with limit 3
// fails the class tests and gives 3, and 3 with limit 3 gives none.
std::optional<std::int32_t> next_snake_width(std::int32_t current, std::int32_t limit) {
  if (current <= 0 && limit >= 1) return 1;
  if (current < 2 && limit >= 2) return 2;
  if (current < 4 && limit >= 4) return 4;
  if (current < 6 && limit >= 6) return 6;
  if (current < 8 && limit >= 8) return 8;
  if (current < limit) return limit;
  return std::nullopt;
}

std::optional<RegionHit> snake_head_blocked(const WorldIndex& index, NodeId snake, std::int32_t x, std::int32_t y,
                                            std::int32_t width, const SnakeMovePreviews& previews) {
  return shape_move_blocked(index, snake, x, y, width, previews);
}

// For the trail (4, 0), (2, 0), (2, 1) the head faces right, as the step from (2, 0) to (4, 0)
// does, and the middle cell faces up, from (2, 1) to (2, 0). The tail repeats up, so the result is
// as long as the trail.
std::vector<Direction2> segment_directions_for_trail(std::span<const Vec2i> trail, Direction2 head_direction) {
  const auto step_between = [&](Vec2i from, Vec2i to) {
    return geometry::snake_direction(from.x, from.y, to.x, to.y).value_or(head_direction);
  };
  std::vector<Direction2> out;
  if (trail.empty()) return out;
  // A single cell has no neighbour to take a step from, and the tail line below needs at least two
  // cells.
  if (trail.size() == 1) return {head_direction};
  out.reserve(trail.size());
  for (std::size_t i = 0; i + 1 < trail.size(); ++i) out.push_back(step_between(trail[i + 1], trail[i]));
  // The loop stops one short because the tail has nothing behind it; this fills its place with the
  // step towards the cell before it.
  out.push_back(step_between(trail.back(), trail[trail.size() - 2]));
  return out;
}

// Trail (4, 0), (2, 0) heading right reaches ahead to (6, 0), so x runs from 2 to 6 and the size
// is 5 by 1, then 6 by 1 with the extra column. Width 2 moves the origin by (-4, -2) to (-2, -2)
// and grows the size to 14 by 5.
Rect2i snake_visual_bounds_for_width(std::span<const Vec2i> trail, Direction2 head_direction, std::int32_t width) {
  // The sums are done in 64 bits because a step, a margin or a span between far cells can leave
  // the 32-bit range; the results are clamped only at the end.
  std::int64_t x = 0, y = 0, w = 0, h = 0;
  if (!trail.empty()) {
    const Vec2i step = lattice_step(head_direction);
    // Starting from the cell ahead of the head puts it in the bounds before the loop adds the
    // trail.
    std::int64_t min_x = std::int64_t{trail.front().x} + step.x, max_x = min_x;
    std::int64_t min_y = std::int64_t{trail.front().y} + step.y, max_y = min_y;
    for (const Vec2i c : trail) {
      min_x = std::min<std::int64_t>(min_x, c.x), max_x = std::max<std::int64_t>(max_x, c.x);
      min_y = std::min<std::int64_t>(min_y, c.y), max_y = std::max<std::int64_t>(max_y, c.y);
    }
    x = min_x, y = min_y, w = max_x - min_x + 1, h = max_y - min_y + 1;
    if (w > 0 && h > 0) ++w;
  }
  // The margin is width rows above and below and twice as many columns left and right, as a cell
  // is two columns wide. It applies to an empty trail too: width 2 then gives origin (-4, -2) and
  // size 8 by 4.
  if (width >= 2) {
    x -= 2 * std::int64_t{width}, y -= width, w += 4 * std::int64_t{width}, h += 2 * std::int64_t{width};
  }
  using qartore::core::clamp_cast;
  return {{clamp_cast<std::int32_t>(x), clamp_cast<std::int32_t>(y)},
          {clamp_cast<std::int32_t>(w), clamp_cast<std::int32_t>(h)}};
}

AttributePairs snake_state_attrs(std::int32_t sim_x, std::int32_t sim_y, std::int32_t local_x, std::int32_t local_y,
                                 std::int32_t visual_width, std::int32_t visual_height, std::int32_t local_z,
                                 bool with_sim_position) {
  AttributePairs out;
  if (with_sim_position) {
    // The position is stored as floats, which hold whole numbers exactly up to 16777216;
    // snake_head rounds it back to a cell when no trail is stored.
    out.emplace_back(attr_sim_position(),
                     AttributeValue(Vec3f{static_cast<float>(sim_x), static_cast<float>(sim_y), 0.0f}));
  }
  out.emplace_back(qartore::scene::attr_local_position(), AttributeValue(Vec3i{local_x, local_y, local_z}));
  out.emplace_back(qartore::scene::attr_bounds(),
                   AttributeValue(Box3i{{0, 0, 0}, {visual_width, visual_height, 1}}));
  return out;
}

// Writes the widths as given, without clamping or matching their count to the trail. The node's
// direction attribute is not written, so a caller that turns the snake must set it separately.
SceneCommands snake_state_commands_with_widths(const Scene& scene, NodeId snake, std::span<const Vec2i> trail,
                                               std::span<const Direction2> directions,
                                               std::span<const std::int32_t> widths) {
  SceneCommands out;
  if (!scene.node(snake)) return out;
  out.push_back(set(snake, attr_snake_segment_widths(), widths_value(widths)));
  // The snake's width is that of its head segment, which agrees with snake_segment_widths, where
  // the snake's width replaces the first stored entry.
  out.push_back(set(snake, attr_snake_width(), AttributeValue(widths.empty() ? 1 : widths.front())));
  out.push_back(set(snake, attr_snake_trail(), vec2i_list(trail)));
  out.push_back(set(snake, attr_snake_segment_directions(), AttributeValue::string(encode_segment_directions(directions))));
  // The widest segment, not the head, sets the margin, so a narrow head in front of a wide body
  // still gets bounds that hold the body.
  append_placement(out, snake, trail, directions.empty() ? Direction2::Right : directions.front(), widest_of(widths), 0,
                   true);
  // An empty trail counts as stored only when the length is not positive. Without this write the
  // readers would take the list as missing and lay out a straight body from the position.
  if (trail.empty()) out.push_back(set(snake, attr_snake_length(), AttributeValue(std::int32_t{0})));
  return out;
}

// Widths 4, 4, 2, 2 on a snake of width 4 that moves one cell become 4, 4, 4, 2, 2 and are cut to
// 4, 4, 4, 2 for a trail of four cells. If the trail grew to five, all five stay.
SceneCommands snake_state_commands(const Scene& scene, NodeId snake, std::span<const Vec2i> trail,
                                   std::span<const Direction2> directions) {
  const SceneNode* node = scene.node(snake);
  if (!node) qartore::core::fatal("snake exists");
  std::vector<std::int32_t> widths;
  const bool alive = node->attr_str(attr_actor_state(), "alive") == "alive";
  const std::optional<Vec2i> held = snake_head(*node);
  // Comparing head cells tells a move from a cut: a trail that only lost its tail has the same
  // head and takes the other branch.
  const bool head_moves = !trail.empty() && (!held || *held != trail.front());
  if (alive && head_moves) {
    widths.push_back(snake_width(*node));
    const std::vector<std::int32_t> current = snake_segment_widths(*node);
    widths.insert(widths.end(), current.begin(), current.end());
    if (widths.size() > trail.size()) widths.resize(trail.size());
  } else {
    // No limit is applied, so a piece found in the body keeps the widths it had there, in either
    // direction.
    widths = widths_for_fragment(*node, trail, no_limit);
  }
  return snake_state_commands_with_widths(scene, snake, trail, directions, widths);
}

// Returns no commands for a missing node or one that is not a snake. The trail is read only to
// count the segments and find the bounds; it is not written back.
SceneCommands snake_set_width_commands(const Scene& scene, NodeId snake, std::int32_t width, bool set_growth_tail,
                                       float growth_tail_width) {
  SceneCommands out;
  const SceneNode* node = scene.node(snake);
  if (!is_snake(node)) return out;
  // The maximum is at least 1, so the result lies between 1 and that maximum: 0 gives 1, and 8 on
  // a snake limited to 6 gives 6.
  const std::int32_t w = width < 1 ? 1 : std::min(width, snake_max_width(*node));
  const std::vector<Vec2i> trail = snake_trail(*node);
  const Direction2 direction = node->attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
  const std::vector<std::int32_t> widths(trail.size(), w);
  out.push_back(set(snake, attr_snake_segment_widths(), widths_value(widths)));
  out.push_back(set(snake, attr_snake_width(), AttributeValue(w)));
  out.push_back(set(snake, attr_snake_growth_tail_width(), AttributeValue(set_growth_tail ? growth_tail_width : 0.0f)));
  out.push_back(set(snake, attr_snake_growth_from_head(), AttributeValue(0.0f)));
  // Only the margin changes, so the node keeps its layer and the simulation position is left
  // alone.
  append_placement(out, snake, trail, direction, w, node->local_position().z, false);
  return out;
}

// Changes the length attribute but does not cut or extend the trail; cells are the caller's
// concern.
SceneCommands snake_adjust_length_commands(const Scene& scene, NodeId snake, std::int32_t delta) {
  SceneCommands out;
  const SceneNode* node = scene.node(snake);
  if (!is_snake(node)) return out;
  const std::int32_t current = std::max(node->attr_int(attr_snake_length(), 1), 0);
  // May be negative, as with 3 and -5; the stored value is then raised to 0, while the width class
  // for -2 is 1 anyway.
  const std::int32_t length = qartore::core::saturating_add(current, delta);
  out.push_back(set(snake, attr_snake_length(), AttributeValue(std::max(length, 0))));
  // Growth stops here: a longer snake is not widened by this function.
  if (delta >= 0) return out;
  // From 32 with delta -5 the length is 27, whose class is 2, so segments of width 4 drop to 2 and
  // those of width 1 stay.
  const std::int32_t cap = std::min(snake_width_for_length(length), snake_max_width(*node));
  std::vector<std::int32_t> widths = snake_segment_widths(*node);
  // When nothing is too wide the length alone is written. This also covers an empty trail, which
  // has no widths, so the rewrite below cannot overwrite the length with 0.
  if (std::ranges::none_of(widths, [&](std::int32_t w) { return w > cap; })) return out;
  for (std::int32_t& w : widths) w = std::min(w, cap);
  const std::vector<Vec2i> trail = snake_trail(*node);
  const std::vector<Direction2> directions = snake_segment_directions(*node, trail.size());
  SceneCommands rewrite = snake_state_commands_with_widths(scene, snake, trail, directions, widths);
  out.insert(out.end(), std::make_move_iterator(rewrite.begin()), std::make_move_iterator(rewrite.end()));
  return out;
}

// Unlike snake_state_commands, this accepts a node that is not in the scene and then uses the
// given width for every segment. For an existing snake, cells found in its body keep their widths
// up to that width.
SceneCommands snake_replacement_state_commands(const Scene& scene, NodeId snake, std::span<const Vec2i> trail,
                                               std::int32_t width, Direction2 head_direction) {
  const SceneNode* node = scene.node(snake);
  const std::vector<std::int32_t> widths =
      node ? widths_for_fragment(*node, trail, width) : std::vector<std::int32_t>(trail.size(), width);
  const std::int32_t first = widths.empty() ? 1 : widths.front();
  const std::vector<Direction2> directions = segment_directions_for_trail(trail, head_direction);
  // The trail's first step wins over the direction passed in, which decides only where the trail
  // gives none.
  const Direction2 heading = directions.empty() ? head_direction : directions.front();
  const std::int32_t length = qartore::core::clamp_cast<std::int32_t>(std::max<std::size_t>(trail.size(), 1));

  SceneCommands out;
  out.push_back(set(snake, attr_snake_segment_widths(), widths_value(widths)));
  out.push_back(set(snake, attr_snake_trail(), vec2i_list(trail)));
  out.push_back(set(snake, attr_snake_segment_directions(), AttributeValue::string(encode_segment_directions(directions))));
  out.push_back(set(snake, attr_snake_length(), AttributeValue(length)));
  // Without a node the width is passed through unchecked, so this keeps the stored width at 1 or
  // more.
  out.push_back(set(snake, attr_snake_width(), AttributeValue(std::max(first, 1))));
  out.push_back(set(snake, attr_snake_growth_tail_width(), AttributeValue(0.0f)));
  append_placement(out, snake, trail, heading, widest_of(widths), 0, true);
  out.push_back(set(snake, attr_snake_growth_from_head(), AttributeValue(0.0f)));
  out.push_back(set(snake, qartore::scene::attr_node_direction(), word(heading)));
  // The pending direction gets the same heading, so a value stored for the former body does not
  // carry over.
  out.push_back(set(snake, attr_snake_pending_direction(), word(heading)));
  out.push_back(set(snake, attr_snake_step_accumulator(), AttributeValue(0.0f)));
  return out;
}

}  // namespace qarto::simulation

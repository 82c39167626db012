/*
 * Works out what becomes of a snake when cells of its body are crushed or bitten, and returns the
 * changes as commands; the scene itself is only read. Both cases cut the trail at the first struck
 * run. A long enough front part stays on the old node and a long enough rest becomes a second
 * snake; with too short a front the snake dies. A crush also marks the survivors as protected,
 * which blocks further crushes until the recovery step finds no crushing region on them.
 */
#include "qarto/simulation/body_damage.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/eating.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::Direction2;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;
using qartore::scene::SerializedNode;
namespace event = qarto::scene::game_event;

namespace {

// A piece of a trail shorter than this does not live on as a snake.
constexpr std::size_t smallest_snake = 3;

// The trail cut at its first cell that is among the cells; none when no cell is.
std::optional<SnakeSplit> split_at_first_hit(std::span<const Vec2i> trail, std::span<const Vec2i> cells) {
  // A plain bool array: a vector of bool has no span.
  const auto hit = std::make_unique<bool[]>(trail.size());
  std::optional<std::size_t> first;
  // Runs on past the first hit, because the split needs the mask behind it to find where the
  // struck run ends.
  for (std::size_t i = 0; i < trail.size(); ++i) {
    hit[i] = std::ranges::find(cells, trail[i]) != cells.end();
    if (hit[i] && !first) first = i;
  }
  if (!first) return std::nullopt;
  return snake_split_at_mask(trail, {hit.get(), trail.size()}, *first);
}

// The snake on the cells before the cut, at the width class of its length.
SceneCommands keep_head_commands(const Scene& scene, NodeId victim, const SceneNode& node,
                                 std::span<const Vec2i> head) {
  // The cut leaves the front of the trail untouched, so the victim keeps its facing.
  const auto length = qartore::core::clamp_cast<std::int32_t>(head.size());
  return snake_replacement_state_commands(
      scene, victim, head, snake_target_width(node, length),
      node.attr_direction(qartore::scene::attr_node_direction(), Direction2::Right));
}

// The heading of a trail's first step on the two-column lattice.
std::optional<Direction2> lattice_heading(Vec2i head, Vec2i next) {
  // The shift maps x to its column and rounds down for negative x too: -1 gives -1, where a
  // division by 2 would give 0. A head at x 4 and a next cell at x 6 in the same row are columns 2
  // and 3, so the heading is left.
  const std::int32_t column = head.x >> 1, next_column = next.x >> 1;
  if (head.y == next.y && column == next_column - 1) return Direction2::Left;
  if (head.y == next.y && column == next_column + 1) return Direction2::Right;
  if (column == next_column && head.y == next.y - 1) return Direction2::Up;
  if (column == next_column && head.y == next.y + 1) return Direction2::Down;
  return std::nullopt;
}

}  // namespace

// Widens the cut from index both ways over neighbouring struck cells. With ten cells, the mask set
// at 4, 5, 6 and 8, and index 4, the head gets cells 0 to 3, the tail 7 to 9, and removed is 3;
// the hit at 8 stays in the tail. The cell at index goes whatever its mask says.
SnakeSplit snake_split_at_mask(std::span<const Vec2i> trail, std::span<const bool> mask, std::size_t index) {
  std::size_t h = index;
  while (h > 0 && mask[h - 1]) --h;
  std::size_t t = index + 1;
  while (t < mask.size() && mask[t]) ++t;
  if (t >= mask.size()) t = std::max(mask.size(), index + 1);
  SnakeSplit split;
  split.head.assign(trail.begin(), trail.begin() + static_cast<std::ptrdiff_t>(std::min(h, trail.size())));
  if (t < trail.size()) split.tail.assign(trail.begin() + static_cast<std::ptrdiff_t>(t), trail.end());
  split.removed = t - h;
  return split;
}

SceneCommands snake_crush_commands(const Scene& scene, NodeId victim, std::optional<NodeId> crusher,
                                   std::string_view sound, std::span<const Vec2i> cells) {
  const SceneNode* node = scene.node(victim);
  if (!node || node->node_type() != snake_type() || !actor_is_alive(*node)) return {};
  // Without this, a contact that lasts would cut the snake again at the next step.
  if (node->attr_bool(attr_snake_crush_protected(), false)) return {};
  const std::vector<Vec2i> trail = snake_trail(*node);
  const std::optional<SnakeSplit> split = split_at_first_hit(trail, cells);
  if (!split) return {};

  SceneCommands out;
  out.push_back(emit_game(victim, event::SnakeCrushed{crusher, std::string(sound), {cells.begin(), cells.end()}}));
  // Ten cells with hits at 6 and 7 leave a head of 6 and a tail of 2, too short to live, so the
  // squashed piece has 2 + 2 = 4 cells. A hit at 4 alone leaves a head of 4, a piece of 1 and a
  // new snake of 5.
  if (split->head.size() >= smallest_snake) {
    append(out, keep_head_commands(scene, victim, *node, split->head));
    out.push_back(set_attribute(victim, attr_snake_crush_protected(), AttributeValue(true)));
    if (const std::optional<NodeId> world = world_for_node(scene, victim)) {
      const bool tail_lives = split->tail.size() >= smallest_snake;
      // A tail too short to live is squashed with the cut-out cells.
      const auto squashed = std::span(trail).subspan(
          split->head.size(), split->removed + (tail_lives ? 0 : split->tail.size()));
      if (auto fragment = squashed_fragment_node(scene, victim, squashed)) {
        out.push_back(SceneCommand::AddSerializedChild{*world, std::move(*fragment)});
      }
      if (tail_lives) {
        if (auto tail = split_tail_snake_node(scene, victim, split->tail)) {
          // The new snake may lie under the same crusher, so it starts protected as well.
          tail->set(attr_snake_crush_protected(), AttributeValue(true));
          out.push_back(SceneCommand::AddSerializedChild{*world, std::move(*tail)});
        }
      }
    }
  } else {
    // A head too short to live takes the whole snake with it, however long the tail is.
    append(out, snake_death_commands(scene, victim, "crush"));
    if (crusher) {
      out.push_back(emit_game(*crusher, event::ScoreRequest{snake_score_origin(scene, victim), *crusher, kill_points}));
    }
  }
  if (!sound.empty()) out.push_back(sound_request(victim, sound));
  return out;
}

SceneCommands snake_bite_cells_commands(const Scene& scene, NodeId eater, NodeId victim,
                                        std::span<const Vec2i> cells) {
  const SceneNode* node = scene.node(victim);
  if (!node) return {};
  const std::optional<SnakeSplit> split = split_at_first_hit(snake_trail(*node), cells);
  if (!split) return {};

  const std::vector<std::int32_t> widths = snake_segment_widths(*node);
  const std::size_t first = split->head.size();
  // Guards against a width list shorter than the trail. With 4 head cells, 2 removed and 3 widths
  // the range is empty, so the snake's own width is used, as an empty range has no maximum to
  // read.
  const std::size_t end = std::min(first + split->removed, widths.size());
  std::int32_t bite_width = snake_width(*node);
  if (first < end) bite_width = *std::max_element(widths.begin() + static_cast<std::ptrdiff_t>(first),
                                                  widths.begin() + static_cast<std::ptrdiff_t>(end));

  SceneCommands out;
  if (split->head.size() >= smallest_snake) {
    out = keep_head_commands(scene, victim, *node, split->head);
    const std::optional<NodeId> world = world_for_node(scene, victim);
    if (split->tail.size() >= smallest_snake && world) {
      if (auto tail = split_tail_snake_node(scene, victim, split->tail)) {
        out.push_back(SceneCommand::AddSerializedChild{*world, std::move(*tail)});
      }
    }
  } else {
    out = snake_death_commands(scene, victim, "");
  }
  // The meal is reckoned from the cut-out cells alone, without a short tail that vanishes or the
  // rest of a victim that dies.
  const auto removed = qartore::core::clamp_cast<std::int32_t>(split->removed);
  append(out, meal_commands(scene, eater, victim, bite_width, removed, removed));
  return out;
}

std::optional<SerializedNode> split_tail_snake_node(const Scene& scene, NodeId source, std::span<const Vec2i> cells) {
  const SceneNode* node = scene.node(source);
  if (!node || cells.empty()) return std::nullopt;
  const std::string name(node->attr_str(qartore::scene::attr_node_name(), ""));
  // The old tail tip becomes the new head, so the snake faces away from the cut: cells A, B, C
  // become C, B, A.
  std::vector<Vec2i> reversed(cells.rbegin(), cells.rend());

  const Direction2 facing = node->attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
  Direction2 heading =
      reversed.size() >= 2 ? lattice_heading(reversed[0], reversed[1]).value_or(facing) : facing;
  const std::vector<Direction2> directions = segment_directions_for_trail(reversed, heading);
  // Keeps the node's heading equal to that of its first segment.
  if (!directions.empty()) heading = directions.front();

  const auto length = qartore::core::clamp_cast<std::int32_t>(reversed.size());
  const std::int32_t cap = std::min(snake_width_for_length(length), snake_max_width(*node));
  const std::vector<std::int32_t> widths = widths_for_fragment(*node, reversed, cap);
  const std::int32_t head_width = widths.empty() ? 1 : widths.front();
  const std::int32_t body_width = widths.empty() ? 1 : std::ranges::max(widths);
  const qartore::core::Rect2i bounds = snake_visual_bounds_for_width(reversed, heading, body_width);

  auto copy = qartore::scene::serialize_subtree(scene, source);
  if (!copy) return std::nullopt;
  // What is not set below comes over from the source, such as skin and colours, so a new attribute
  // that belongs to the source alone must be reset here.
  SerializedNode snake = std::move(*copy);
  const AttributeValue heading_text = text_value(qartore::core::direction_text(heading));
  snake.set(attr_spawn_source(), text_value(node->attr_str(attr_spawn_source(), "")));
  snake.set(attr_actor_player(), AttributeValue(false));
  snake.set(attr_actor_spotlight(), AttributeValue(false));
  snake.set(attr_actor_state(), text_value("alive"));
  snake.set(attr_snake_split_from(), text_value(name));
  snake.set(attr_snake_trail(), vec2i_list(reversed));
  snake.set(attr_snake_segment_directions(), text_value(encode_segment_directions(directions)));
  snake.set(attr_snake_length(), AttributeValue(length));
  snake.set(attr_snake_segment_widths(), widths_value(widths));
  snake.set(attr_snake_width(), AttributeValue(head_width));
  snake.set(attr_snake_growth_tail_width(), AttributeValue(0.0f));
  snake.set(attr_snake_growth_from_head(), AttributeValue(0.0f));
  snake.set(attr_snake_step_accumulator(), AttributeValue(0.0f));
  // Both get the new heading, or a turn the source had pending would carry over.
  snake.set(qartore::scene::attr_node_direction(), heading_text);
  snake.set(attr_snake_pending_direction(), heading_text);
  for (auto& [id, value] : snake_state_attrs(reversed[0].x, reversed[0].y, bounds.origin.x, bounds.origin.y,
                                             bounds.size.width, bounds.size.height, 0, true)) {
    snake.set(std::move(id), std::move(value));
  }
  return snake;
}

std::optional<SerializedNode> squashed_fragment_node(const Scene& scene, NodeId source, std::span<const Vec2i> cells) {
  if (cells.empty()) return std::nullopt;
  std::optional<SerializedNode> fragment = split_tail_snake_node(scene, source, cells);
  if (!fragment) return std::nullopt;
  // The fragment carries the squash death the source would die.
  for (const SceneCommand& command : snake_death_commands(scene, source, "crush")) {
    // The death commands serve as a pattern and are not returned. Attributes they set on the
    // source go onto the fragment, over the values from split_tail_snake_node; other commands are
    // passed over.
    const auto* set = command.get_if<SceneCommand::SetAttribute>();
    if (set && set->node == source) fragment->set(set->id, set->value);
  }
  fragment->set(attr_lifecycle_remove_on_finished(), AttributeValue(true));
  fragment->set(attr_snake_split_from(), text_value(""));
  return fragment;
}

SceneCommands crush_recovery_commands(const Scene& scene, const WorldIndex& index,
                                      std::span<const TouchingPair> touching) {
  std::set<NodeId> protected_snakes;
  // Read for every snake at every step.
  thread_local const AttributeSlot protection(attr_snake_crush_protected());
  for (const auto& [id, shape] : index.snake_shapes()) {
    const SceneNode* node = scene.node(id);
    const AttributeValue* value = node ? protection.find(*node) : nullptr;
    const bool* on = value ? value->get_if<bool>() : nullptr;
    if (on && *on) protected_snakes.insert(id);
  }
  if (protected_snakes.empty()) return {};

  std::set<NodeId> still_crushed;
  // True when a region with crush damage meets a body segment of a protected snake. The geometry
  // is compared last, for pairs that pass the other tests.
  const auto crushes = [&](const RegionSnapshot& a, const RegionSnapshot& b) {
    return protected_snakes.contains(b.owner) && b.segment && a.damage && a.damage->damage == "crush" &&
           region_damage_geometry_matches(scene, a, b);
  };
  // Either side may be the crusher, so each pair is tested both ways. The numbers are places in
  // this index, so the pairs must have been made from it.
  for (const auto& [i, j] : touching) {
    const RegionSnapshot& first = index.region(i);
    const RegionSnapshot& second = index.region(j);
    if (crushes(first, second)) still_crushed.insert(second.owner);
    if (crushes(second, first)) still_crushed.insert(first.owner);
  }

  SceneCommands out;
  for (const NodeId snake : protected_snakes) {
    // One crushed segment keeps the whole snake protected; once none is left the flag goes off and
    // the snake can be cut again.
    if (!still_crushed.contains(snake)) {
      out.push_back(set_attribute(snake, attr_snake_crush_protected(), AttributeValue(false)));
    }
  }
  return out;
}

}  // namespace qarto::simulation

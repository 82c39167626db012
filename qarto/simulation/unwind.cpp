/*
 * Shortens dying snakes from the head end and turns the loss into scene commands. unwind_commands
 * picks the snakes that are unwinding and hands each to unwind_one, which turns elapsed time into
 * whole cells, cuts the trail and its direction list alike, carries the leftover fraction to the
 * next step and adds splash nodes for some of the lost cells. The scene is only read, so nothing
 * changes until the returned commands are applied.
 */
#include "qarto/simulation/unwind.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/splashes.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;

namespace {

// An Int or a Float; anything else is 0.
float number_or_zero(const SceneNode& node, const qartore::attributes::AttributeId& id) {
  return node.attr_float(id, 0.0f);
}

// Every third cell lost since the unwinding began leaves a chunk.
constexpr std::int64_t chunk_every = 3;

void unwind_one(const Scene& scene, NodeId world, NodeId id, const SceneNode& node, float dt, SceneCommands& out) {
  std::vector<Vec2i> trail = snake_trail(node);
  if (trail.empty()) return;
  const float speed = std::max(number_or_zero(node, attr_snake_unwind_speed()), 0.0f);
  if (!(speed > 0.0f)) return;
  // At 12 cells a second a dt of 0.05 adds 0.6; with 0.5 carried over, progress is 1.1, so one
  // cell goes and 0.1 is stored.
  const float progress = speed * qartore::core::max_f(dt, 0.0f) + number_or_zero(node, attr_snake_step_accumulator());
  // Negative and not-a-number progress remove nothing; the cast saturates.
  const auto whole = progress > 0.0f ? qartore::core::saturating_cast<std::uint64_t>(std::floor(progress)) : 0;
  // Compared in 64 bits before narrowing, and capped at the trail so that the iterator arithmetic
  // below stays inside it.
  const std::size_t removed = static_cast<std::size_t>(std::min<std::uint64_t>(whole, trail.size()));
  if (removed == 0) {
    out.push_back(set_attribute(id, attr_snake_step_accumulator(), AttributeValue(progress)));
    return;
  }

  const std::size_t before = trail.size();
  // Without a stored length the current trail counts as the whole snake, so the number of cells
  // already gone starts at 0.
  const std::int64_t length =
      std::max(node.attr_int(attr_snake_length(), qartore::core::clamp_cast<std::int32_t>(before)), 0);
  const std::vector<Vec2i> lost(trail.begin(), trail.begin() + static_cast<std::ptrdiff_t>(removed));
  trail.erase(trail.begin(), trail.begin() + static_cast<std::ptrdiff_t>(removed));

  // The stored list cut to the trail; a list shorter than the trail is
  // continued with its own last direction, not the node's.
  std::vector<Direction2> directions =
      qartore::core::parse_direction_list(node.attr_str(attr_snake_segment_directions(), ""));
  if (directions.size() > before) directions.resize(before);
  // With 5 cells, 3 stored directions and 2 cells lost, one direction is left and is repeated for
  // the 3 remaining cells.
  directions.erase(directions.begin(), directions.begin() + static_cast<std::ptrdiff_t>(std::min(removed, directions.size())));
  const Direction2 fill = directions.empty()
                              ? node.attr_direction(qartore::scene::attr_node_direction(), Direction2::Right)
                              : directions.back();
  directions.resize(std::max(directions.size(), trail.size()), fill);

  append(out, snake_state_commands(scene, id, trail, directions));
  out.push_back(set_attribute(id, attr_snake_step_accumulator(), AttributeValue(progress - static_cast<float>(removed))));

  const std::int64_t gone_before = std::max<std::int64_t>(length - static_cast<std::int64_t>(before), 0);
  std::optional<SplashPreset> chunk;
  // A length of 12 with 10 cells before this step means 2 are gone, so the first cell lost now is
  // the third and leaves a chunk. Counting from the length keeps the rhythm across steps.
  for (std::size_t k = 0; k < lost.size(); ++k) {
    if ((gone_before + static_cast<std::int64_t>(k) + 1) % chunk_every != 0) continue;
    if (!chunk) chunk = snake_chunk_splash_preset(node);
    out.push_back(SceneCommand::AddSerializedChild{world, splash_node(lost[k].x, lost[k].y, *chunk)});
  }
}

}  // namespace

SceneCommands unwind_commands(const Scene& scene, NodeId world, std::span<const NodeId> nodes, float dt) {
  SceneCommands out;
  for (const NodeId id : nodes) {
    const SceneNode* node = scene.node(id);
    if (node && is_unwind_dying(*node)) unwind_one(scene, world, id, *node, dt, out);
  }
  return out;
}

}  // namespace qarto::simulation

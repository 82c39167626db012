/*
 * Turns scene nodes and attributes into the plain values the simulation works with. The descendant
 * lists rest on a per-thread cached listing, redone when the scene identity, its structure
 * revision or the requested node changes; it holds ids only, so attribute changes do not make it
 * stale. Positions pass from sim_position through sim_point to sim_cell, which keeps rounding and
 * the fallback in one place.
 */
#include "qarto/simulation/world_readers.hpp"

#include <algorithm>
#include <cmath>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;

namespace {

// 2.5 becomes 3 and -2.5 becomes -3.
std::int32_t cell_of(float v) {
  return qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(v));
}

// NaN and negatives give 0.
float at_least_zero(float v) { return v > 0.0f ? v : 0.0f; }

}  // namespace

namespace {

// The last subtree listed on this thread and what it was listed from. A
// world's nodes are asked for several times a step while its structure
// stays put (any add, removal or reparenting moves the revision).
struct SubtreeList {
  bool filled = false;
  qartore::core::ContentVersion scene;
  std::uint64_t revision = 0;
  NodeId node;
  std::vector<NodeId> ids;  // ascending
};

// The reference points into this thread's cache, and a later call for another node, scene or
// revision overwrites the list behind it. Callers must copy what they need before asking again.
const std::vector<NodeId>& sorted_descendants(const Scene& scene, NodeId node) {
  thread_local SubtreeList last;
  if (last.filled && last.scene == scene.identity() && last.revision == scene.structure_revision() &&
      last.node == node) {
    return last.ids;
  }
  // Cleared first, so that an exception while listing or sorting cannot leave a half-replaced list
  // that passes for a valid one.
  last.filled = false;
  last.ids = scene.descendants(node);
  std::ranges::sort(last.ids);
  last.scene = scene.identity();
  last.revision = scene.structure_revision();
  last.node = node;
  last.filled = true;
  return last.ids;
}

}  // namespace

std::vector<NodeId> world_nodes(const Scene& scene, NodeId node) { return sorted_descendants(scene, node); }

// The ids of world_node_ids without a copy for each caller: while scene, structure and world stay
// the same, repeated calls on a thread return the same list.
std::shared_ptr<const std::vector<NodeId>> shared_world_node_ids(const Scene& scene, NodeId world) {
  // The last list made on this thread; holders keep theirs when it is replaced.
  struct Kept {
    qartore::core::ContentVersion scene;
    std::uint64_t revision = 0;
    NodeId world;
    std::shared_ptr<const std::vector<NodeId>> ids;
  };
  thread_local Kept kept;
  if (!kept.ids || kept.scene != scene.identity() || kept.revision != scene.structure_revision() ||
      kept.world != world) {
    kept = {scene.identity(), scene.structure_revision(), world,
            std::make_shared<const std::vector<NodeId>>(world_node_ids(scene, world))};
  }
  return kept.ids;
}

std::vector<NodeId> world_node_ids(const Scene& scene, NodeId world) {
  // A missing world still yields its own id, so the result is never empty.
  if (!scene.node(world)) return {world};
  const std::vector<NodeId>& below = sorted_descendants(scene, world);
  std::vector<NodeId> ids;
  ids.reserve(below.size() + 1);
  // The world is not among its own descendants, so this is the place where it fits: 5 put into 3,
  // 9 gives 3, 5, 9 without a second sort.
  const auto at = std::ranges::lower_bound(below, world);
  ids.insert(ids.end(), below.begin(), at);
  ids.push_back(world);
  ids.insert(ids.end(), at, below.end());
  return ids;
}

std::optional<NodeId> world_for_node(const Scene& scene, NodeId node) {
  std::optional<NodeId> at = node;
  // A parent chain is finite in a well-formed scene; the guard keeps a broken one from looping.
  for (std::size_t walked = 0; at && walked <= scene.nodes().size(); ++walked) {
    const SceneNode* current = scene.node(*at);
    if (!current) return std::nullopt;
    if (current->node_type() == world_type()) return *at;
    at = current->parent();
  }
  return std::nullopt;
}

std::optional<Box3i> world_bounds_for_node(const Scene& scene, NodeId node) {
  const std::optional<NodeId> world = world_for_node(scene, node);
  if (!world) return std::nullopt;
  // world_for_node has just found this node in the same scene, so the lookup cannot give null
  // here.
  return scene.node(*world)->effective_bounds();
}

float world_snake_speed_cap(const Scene& scene, NodeId world) {
  // Read for every snake that may step, at every step.
  thread_local const AttributeSlot cap(attr_world_snake_speed_cap());
  const SceneNode* node = scene.node(world);
  return node ? at_least_zero(cap.read_float(*node, 0.0f)) : 0.0f;
}

bool cell_in_box(const Box3i& box, Vec2i cell) {
  // Worked in 64 bits because origin + size may pass the 32-bit limit. Origin 2 with size 3 holds
  // 2, 3 and 4.
  const auto within = [](std::int64_t v, std::int32_t origin, std::int32_t size) {
    return v >= origin && v < std::int64_t{origin} + size;
  };
  return within(cell.x, box.origin.x, box.size.width) && within(cell.y, box.origin.y, box.size.height);
}

std::optional<Vec3f> sim_position(const SceneNode& node) {
  thread_local const AttributeSlot slot(attr_sim_position());
  const AttributeValue* value = slot.find(node);
  const Vec3f* position = value ? value->get_if<Vec3f>() : nullptr;
  return position ? std::optional<Vec3f>(*position) : std::nullopt;
}

Vec2i sim_cell(const SceneNode& node) {
  const Vec3i point = sim_point(node);
  return {point.x, point.y};
}

Vec3i sim_point(const SceneNode& node) {
  if (const auto position = sim_position(node)) return {cell_of(position->x), cell_of(position->y), cell_of(position->z)};
  return node.local_position();
}

std::optional<SceneCommand> tick_countdown(const SceneNode& node, NodeId id,
                                           const qartore::attributes::AttributeId& attribute, float dt) {
  const float left = node.attr_float(attribute, 0.0f) - qartore::core::max_f(dt, 0.0f);
  // The negated comparison makes NaN count as run out. 0.5 less 0.2 writes 0.3; 0.1 less 0.2
  // returns none and leaves 0.1 stored unless the caller replaces it.
  if (!(left > 0.0f)) return std::nullopt;
  return SceneCommand::SetAttribute{id, attribute, AttributeValue(left)};
}

float attr_range_f32(const SceneNode& node, const qartore::attributes::AttributeId& min_id,
                     const qartore::attributes::AttributeId& max_id, float default_min, SimpleRng& rng) {
  const float low = at_least_zero(node.attr_float(min_id, default_min));
  // With 2 and 5 and a draw of 0.5 the result is 3.5. A maximum of 1 under a minimum of 2 is
  // raised to 2, which returns 2 and leaves the random sequence where it was.
  const float high = std::max(node.attr_float(max_id, low), low);
  const float span = high - low;
  if (std::fabs(span) <= 1.1920929e-7f) return low;
  return low + span * rng.unit_float();
}

std::array<std::int32_t, 4> splash_geometry(std::int32_t width) {
  // Widths from data are at most a few cells; saturate rather than wrap on absurd ones.
  const std::int64_t b = std::max<std::int64_t>(width, 1);
  const auto fit = [](std::int64_t v) { return qartore::core::clamp_cast<std::int32_t>(v); };
  // Width 2 gives 12, 8, 26 and 11; widths of 0 or less count as 1 and give 6, 4, 14 and 6.
  return {fit(6 * b), fit(4 * b), fit(12 * b + 2), fit(5 * b + 1)};
}

AttributeValue vec2i_list(std::span<const Vec2i> cells) {
  std::vector<AttributeValue> items;
  items.reserve(cells.size());
  for (const Vec2i cell : cells) items.emplace_back(cell);
  return AttributeValue::list(qartore::attributes::KindIndex::Vec2i, std::move(items));
}

}  // namespace qarto::simulation

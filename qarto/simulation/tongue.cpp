#include "qarto/simulation/tongue.hpp"

#include <utility>
#include <vector>

#include "qarto/simulation/geometry.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/render.hpp"
#include "qarto/simulation/scene_stamp.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::scene::Scene;
using qartore::scene::SceneError;
using qartore::scene::SceneNode;
using qartore::scene::SceneResult;

namespace {

// The cell in front of the head, in columns and rows: one lattice step, a
// snake cell being two columns wide.
Vec2i mouth_offset(Direction2 heading) {
  const Vec2i step = qartore::core::step(heading);
  return {2 * step.x, step.y};
}

// What a snake's tongue follows from the snake's own attributes.
struct TongueLook {
  std::optional<Vec2i> head;  // none exactly when the trail is empty
  Direction2 heading = Direction2::Right;
  bool shows = false;
};

TongueLook read_look(const SceneNode& snake) {
  // The head alone: copying the trail of every snake every frame cost more
  // than the tongues.
  TongueLook look{snake_head(snake)};
  if (!look.head) return look;
  look.heading = snake_heading(snake);
  look.shows = snake_width(snake) <= 1 && tongue_phase(snake).has_value();
  return look;
}

std::optional<TongueUpdate> plan_tongue(const SceneNode& snake, const TongueLook& look) {
  if (!look.head) return std::nullopt;
  const qartore::core::Vec3i origin = snake.effective_position();
  const Vec2i offset = mouth_offset(look.heading);
  const Vec2i local = *look.head - Vec2i{origin.x, origin.y} + offset;
  return TongueUpdate{look.shows ? tongue_sprite_path : std::string_view{}, snake.id(), {local.x, local.y, 0},
                      look.heading};
}

std::optional<NodeId> find_tongue(const Scene& scene, const SceneNode& snake) {
  // Looked for under every snake at every step.
  static const qartore::attributes::AttributeKey name_key(qartore::scene::attr_node_name());
  for (const NodeId child : snake.children()) {
    const SceneNode* node = scene.node(child);
    if (!node || node->node_type() != qartore::sprite_node::sprite_node_type()) continue;
    const AttributeValue* name = node->stored_attribute(name_key);
    const std::string* text = name ? name->get_if<std::string>() : nullptr;
    if (text && *text == "tongue") return child;
  }
  return std::nullopt;
}

SceneResult<NodeId> add_tongue(Scene& scene, const qartore::scene::TypeRegistry& registry, NodeId snake) {
  const qartore::attributes::NodeTypeId type = qartore::sprite_node::sprite_node_type();
  const qartore::scene::NodeTypeRegistration* registration = registry.node_type(type);
  if (!registration) return std::unexpected(SceneError{SceneError::MissingNodeType{type}});
  auto added = scene.add_typed_node(snake, type, {}, {}, registration->specs);
  if (!added) return added;
  SceneNode* tongue = scene.node_mut(*added);
  if (!tongue) qartore::core::fatal("just created");
  if (auto named = tongue->set_attribute(qartore::scene::attr_node_name(), AttributeValue::string("tongue")); !named) {
    return std::unexpected(SceneError::attribute(named.error()));
  }
  return added;
}

SceneResult<void> write_tongue(SceneNode& tongue, const TongueUpdate& update) {
  const std::pair<qartore::attributes::AttributeId, AttributeValue> writes[] = {
      {qartore::scene::attr_node_direction(),
       AttributeValue::string(std::string(qartore::core::direction_text(update.heading)))},
      {qartore::scene::attr_local_position(), AttributeValue(update.local_position)},
      {qartore::sprite_node::attr_sprite_path(), AttributeValue::string(std::string(update.sprite_path))},
  };
  for (const auto& [id, value] : writes) {
    if (auto written = tongue.set_attribute(id, value); !written) {
      return std::unexpected(SceneError::attribute(written.error()));
    }
  }
  return {};
}

// One snake below the world, with what was last read of it and written to
// its tongue. The snake's look changes only with a change of the node other
// than the step's bookkeeping (its progress toward the next cell and the
// heading asked for, written at every step and read by no tongue), or with
// its authored position, which its version does not count. Its tongue, once
// found, stays the one found while the scene's structure, types and names
// stand; writing what it was last given, while it is unchanged since,
// changes nothing.
struct KeptTongue {
  NodeId snake;
  const void* specs = nullptr;  // the snake's spec list when read
  std::size_t accumulator_at = undeclared_spec, pending_at = undeclared_spec;  // its spec indices
  std::uint64_t read_at = 0;  // 1 + the snake's counted changes when read; 0: never read
  qartore::core::Vec3i read_position;
  TongueLook look;
  bool looked_for_tongue = false;
  std::optional<NodeId> tongue;
  std::optional<TongueUpdate> written;
  std::uint64_t written_version = 0;  // the tongue's version just after

  const TongueLook& look_of(const SceneNode& node) {
    if (specs != &node.specs()) {
      specs = &node.specs();
      accumulator_at = spec_index(node, attr_snake_step_accumulator());
      pending_at = spec_index(node, attr_snake_pending_direction());
      read_at = 0;
    }
    const std::uint64_t now = 1 + node.version() - node.writes_of(accumulator_at) - node.writes_of(pending_at);
    if (read_at != now || read_position != node.local_position()) {
      look = read_look(node);
      read_at = now;
      read_position = node.local_position();
    }
    return look;
  }
};

// The snakes below the world in the scene's order, while the stamp holds.
// What is kept of a snake outlives a change of structure: its id is its own
// in this scene, and its tongue is looked for again.
struct KeptTongues {
  SceneStamp stamp;
  NodeId world;
  std::vector<KeptTongue> snakes;
  std::vector<KeptTongue> spare;

  void find(const Scene& scene, NodeId world_id) {
    stamp.keep(scene);
    world = world_id;
    std::swap(snakes, spare);
    snakes.clear();
    for (const NodeId id : scene.nodes_of_type(snake_type())) {
      if (id == world_id || !scene.is_descendant_of(id, world_id) || !scene.node(id)) continue;
      const auto before = std::ranges::find(spare, id, &KeptTongue::snake);
      if (before != spare.end()) {
        snakes.push_back(std::move(*before));
      } else {
        snakes.emplace_back().snake = id;
      }
      snakes.back().looked_for_tongue = false;
    }
    spare.clear();
  }
};

// `added` counts the lookup counter's moves made by adding the tongue.
SceneResult<void> apply_tongue(Scene& scene, const qartore::scene::TypeRegistry& registry, KeptTongue& kept,
                               const TongueUpdate& update, std::uint64_t& added) {
  const SceneNode* snake = scene.node(update.snake);
  if (!snake) return {};
  if (!kept.looked_for_tongue) {
    const std::optional<NodeId> found = find_tongue(scene, *snake);
    if (found != kept.tongue) kept.written.reset();
    kept.tongue = found;
    kept.looked_for_tongue = true;
  }
  if (kept.written && *kept.written == update && kept.tongue) {
    const SceneNode* tongue = scene.node(*kept.tongue);
    if (tongue && tongue->version() == kept.written_version && tongue->local_position() == update.local_position) {
      return {};
    }
  }
  kept.written.reset();
  if (!kept.tongue) {
    const std::uint64_t before = scene.lookup_version();
    auto made = add_tongue(scene, registry, update.snake);
    added += scene.lookup_version() - before;
    if (!made) return std::unexpected(made.error());
    kept.tongue = *made;
  }
  SceneNode* tongue = scene.node_mut(*kept.tongue);
  if (!tongue) qartore::core::fatal("tongue exists");
  if (auto written = write_tongue(*tongue, update); !written) return written;
  kept.written = update;
  kept.written_version = tongue->version();
  return {};
}

}  // namespace

SceneResult<void> sync_snake_tongues(Scene& scene, const qartore::scene::TypeRegistry& registry, NodeId world) {
  // Snakes are few and their tongues mostly stand: finding them and writing
  // the same values step after step cost more than the rest of the rule.
  thread_local SceneMemos<KeptTongues> memos;
  KeptTongues& kept = memos.of(scene);
  if (!kept.stamp.holds(scene) || kept.world != world) kept.find(scene, world);
  thread_local std::vector<std::pair<std::size_t, TongueUpdate>> updates;
  updates.clear();
  for (std::size_t i = 0; i < kept.snakes.size(); ++i) {
    const SceneNode* snake = scene.node(kept.snakes[i].snake);
    if (!snake) continue;
    if (std::optional<TongueUpdate> update = plan_tongue(*snake, kept.snakes[i].look_of(*snake))) {
      updates.emplace_back(i, *update);
    }
  }
  // Adding a tongue changes no snake's place or tongue but its own: the
  // memo still holds when nothing else moved the lookup counter.
  const std::uint64_t lookup = scene.lookup_version();
  std::uint64_t added = 0;
  for (const auto& [at, update] : updates) {
    if (auto applied = apply_tongue(scene, registry, kept.snakes[at], update, added); !applied) {
      kept.stamp.forget();
      return applied;
    }
  }
  if (added != 0 && scene.lookup_version() == lookup + added) kept.stamp.keep(scene);
  return {};
}

std::optional<qartore::core::Vec2f> snake_mouth_anchor(const SceneNode& node) {
  std::vector<Vec2i> trail = snake_trail(node);
  if (trail.empty()) return std::nullopt;
  const Direction2 heading = snake_heading(node);
  const Vec2i head = trail.front();
  if (snake_width(node) <= 1) {
    const Vec2i offset = mouth_offset(heading);
    return qartore::core::Vec2f{static_cast<float>(head.x + offset.x), static_cast<float>(head.y + offset.y)};
  }
  for (Vec2i& cell : trail) cell.x = geometry::snake_lattice_point(cell.x);
  const std::vector<std::int32_t> widths = snake_segment_widths(node);
  const skins::Chonker chonker = snake_chonker(node, trail, widths);
  const std::optional<skins::HeadPose> mouth = chonker.mouth_pose();
  if (!mouth) return std::nullopt;
  return qartore::core::Vec2f{2.0f * mouth->point.x, mouth->point.y};
}

}  // namespace qarto::simulation

#include "qarto/simulation/tongue.hpp"

#include <vector>

#include "qarto/simulation/geometry.hpp"
#include "qarto/simulation/render.hpp"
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

std::optional<TongueUpdate> plan_tongue(const SceneNode& snake) {
  // The head alone (none exactly when the trail is empty): copying the trail
  // of every snake every frame cost more than the tongues.
  const std::optional<Vec2i> found = snake_head(snake);
  if (!found) return std::nullopt;
  const Vec2i head = *found;
  const Direction2 heading = snake_heading(snake);
  const bool shows = snake_width(snake) <= 1 && tongue_phase(snake).has_value();
  const qartore::core::Vec3i origin = snake.effective_position();
  const Vec2i offset = mouth_offset(heading);
  const Vec2i local = head - Vec2i{origin.x, origin.y} + offset;
  return TongueUpdate{shows ? tongue_sprite_path : std::string_view{}, snake.id(), {local.x, local.y, 0}, heading};
}

std::optional<NodeId> find_tongue(const Scene& scene, const SceneNode& snake) {
  for (const NodeId child : snake.children()) {
    const SceneNode* node = scene.node(child);
    if (!node || node->node_type() != qartore::sprite_node::sprite_node_type()) continue;
    const AttributeValue* name = node->stored_attribute(qartore::scene::attr_node_name());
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

SceneResult<void> apply_tongue(Scene& scene, const qartore::scene::TypeRegistry& registry,
                               const TongueUpdate& update) {
  const SceneNode* snake = scene.node(update.snake);
  if (!snake) return {};
  std::optional<NodeId> found = find_tongue(scene, *snake);
  if (!found) {
    auto added = add_tongue(scene, registry, update.snake);
    if (!added) return std::unexpected(added.error());
    found = *added;
  }
  SceneNode* tongue = scene.node_mut(*found);
  if (!tongue) qartore::core::fatal("tongue exists");
  const std::pair<qartore::attributes::AttributeId, AttributeValue> writes[] = {
      {qartore::scene::attr_node_direction(),
       AttributeValue::string(std::string(qartore::core::direction_text(update.heading)))},
      {qartore::scene::attr_local_position(), AttributeValue(update.local_position)},
      {qartore::sprite_node::attr_sprite_path(), AttributeValue::string(std::string(update.sprite_path))},
  };
  for (const auto& [id, value] : writes) {
    if (auto written = tongue->set_attribute(id, value); !written) {
      return std::unexpected(SceneError::attribute(written.error()));
    }
  }
  return {};
}

}  // namespace

SceneResult<void> sync_snake_tongues(Scene& scene, const qartore::scene::TypeRegistry& registry, NodeId world) {
  const std::vector<NodeId> snakes = scene.nodes_of_type(snake_type());
  std::vector<TongueUpdate> updates;
  updates.reserve(snakes.size());
  for (const NodeId id : snakes) {
    if (id == world || !scene.is_descendant_of(id, world)) continue;
    const SceneNode* snake = scene.node(id);
    if (!snake) continue;
    if (std::optional<TongueUpdate> update = plan_tongue(*snake)) updates.push_back(*update);
  }
  for (const TongueUpdate& update : updates) {
    if (auto applied = apply_tongue(scene, registry, update); !applied) return applied;
  }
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

/*
 * Builds the scene commands for human-steered snakes and crossing chickens, reading the scene but
 * leaving every change to whoever applies the commands. Both builders first look for a living node
 * of the right type and return nothing without one. The snake's path ends in a pending direction;
 * the chicken's runs down a cooldown, asks the parent's nav grid whether the hop is open, and
 * returns a hop or a mere turn. The cooldown belongs to the caller, which must pass the same
 * variable at each step.
 */
#include "qarto/game/session/controllers.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "qarto/simulation/chicken.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::game::session {

namespace {

using qartore::attributes::AttributeValue;
using qartore::scene::SceneNode;

// A pause of at most this is spent.
constexpr float spent_pause = std::numeric_limits<float>::epsilon();

const SceneNode* live_node_of_type(const qartore::scene::Scene& scene, NodeId id,
                                   const qartore::attributes::NodeTypeId& type) {
  const SceneNode* node = scene.node(id);
  if (node == nullptr || node->node_type() != type || !simulation::actor_is_alive(*node)) return nullptr;
  return node;
}

simulation::SceneCommands face_command(NodeId chicken, Direction2 d) {
  simulation::SceneCommands out;
  out.push_back(qartore::scene::SceneCommand::SetAttribute{
      chicken, qartore::scene::attr_node_direction(),
      AttributeValue::string(std::string(qartore::core::direction_text(d)))});
  return out;
}

// Where a chicken without a new key goes: its facing, right when it has none,
// up when it holds a text that names no direction.
Direction2 chicken_facing(const SceneNode& node) {
  const AttributeValue* stored = node.stored_attribute(qartore::scene::attr_node_direction());
  if (stored == nullptr) return Direction2::Right;
  return qartore::attributes::direction_or(stored, Direction2::Up);
}

}  // namespace

simulation::SceneCommands human_snake_controller_commands(const qartore::scene::Scene& scene, NodeId snake,
                                                          Direction2 d) {
  const SceneNode* node = live_node_of_type(scene, snake, simulation::snake_type());
  if (node == nullptr) return {};
  const Direction2 facing = node->attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
  if (d == facing || d == qartore::core::opposite(facing)) return {};
  return pending_direction_command(snake, d);
}

simulation::SceneCommands human_chicken_crossing_commands(const qartore::scene::Scene& scene, NavCache& cache,
                                                          NodeId chicken, std::optional<Direction2> d,
                                                          float& cooldown, float dt, float hop_time,
                                                          std::optional<std::int32_t> min_row) {
  const SceneNode* node = live_node_of_type(scene, chicken, simulation::chicken_type());
  if (node == nullptr) return {};
  if (cooldown > 0.0f) cooldown -= std::max(dt, 0.0f);
  if (d) {
    // A key turns the chicken at once; the hop waits for the pause.
    if (cooldown > spent_pause) return face_command(chicken, *d);
  } else {
    d = chicken_facing(*node);
    if (cooldown > spent_pause) return {};
  }
  // The cooldown is zero or below here, or a trace above, so adding it shortens the new pause:
  // -0.03 with a hop time of 0.11 gives 0.08. The pause restarts before the check for a hop in
  // progress, so a chicken still in the air waits a further pause.
  cooldown = std::max(hop_time, min_hop_pause) + cooldown;
  if (node->attr_float(simulation::attr_chicken_hop_remaining(), 0.0f) > 0.0f) return {};

  if (!node->parent()) return {};
  const simulation::nav::NavGrid* grid = cache.grid(*node->parent());
  if (grid == nullptr) return {};
  const qartore::core::Vec2i cell = simulation::sim_cell(*node);
  // Both flags are the reverse of the computer chickens' probe, so a hop closed to them can be
  // open to a player.
  const simulation::nav::ChickenProbe probe{
      chicken,
      simulation::chicken_foot_bounds(scene, chicken).value_or(qartore::core::Box3i{{0, 0, 0}, {2, 1, 1}}),
      std::max(node->attr_int(simulation::attr_chicken_height(), 3), 1),
      /*avoid_hazards=*/false,
      /*skip_bodies=*/true,
  };
  const std::int32_t distance = *d == Direction2::Up || *d == Direction2::Down ? 1 : 2;
  if (grid->hop_open(probe, cell, *d, distance, min_row)) {
    return simulation::chicken_hop_commands(scene, chicken, static_cast<float>(cell.x), static_cast<float>(cell.y),
                                            *d, distance, std::min(hop_time, max_hop_air_time));
  }
  // Held back only by the row limit: try again at the next step.
  if (grid->hop_open(probe, cell, *d, distance, std::nullopt)) cooldown = 0.0f;
  // A refused hop still writes the direction. Without a key this stores the fallback facing, so a
  // chicken that had no direction now holds right.
  return face_command(chicken, *d);
}

std::optional<qartore::core::Vec2i> snake_head_cell(const qartore::scene::Scene& scene, NodeId snake) {
  const SceneNode* node = scene.node(snake);
  if (node == nullptr) return std::nullopt;
  // The trail's first cell, without copying out the trail: the camera asks every frame.
  return simulation::snake_head(*node);
}

}  // namespace qarto::game::session

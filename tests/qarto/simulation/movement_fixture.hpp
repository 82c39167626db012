// A small bounded world for the movement and contact tests, with the phases
// of a fixed step callable one by one in the runtime's order.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "contact_fixture.hpp"
#include "qarto/scene/event.hpp"
#include "qarto/simulation/contacts.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/interactions.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/runtime.hpp"

namespace movement_test {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using qartore::scene::SceneCommand;
using qartore::scene::SceneEvent;

inline constexpr float frame = 1.0f / 60.0f;

// A world of 60 columns by 12 rows.
struct MovementWorld : contact_test::ContactWorld {
  qartore::scene::SceneRuntime runtime;
  std::vector<SceneEvent> events;
  qarto::simulation::ContactTracker tracker;

  MovementWorld() { set(world, qartore::scene::attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, {60, 12, 1}})); }

  // A snake of these cells heading `direction` (and wanting to), as long as its trail.
  NodeId snake_at(const std::vector<Vec2i>& trail, Direction2 direction = Direction2::Right) {
    const NodeId id = snake(world, trail);
    set(id, qarto::simulation::attr_snake_length(), AttributeValue(static_cast<std::int32_t>(trail.size())));
    const AttributeValue word = AttributeValue::string(std::string(qartore::core::direction_text(direction)));
    set(id, qartore::scene::attr_node_direction(), word);
    set(id, qarto::simulation::attr_snake_pending_direction(), word);
    return id;
  }
  // Ready to step at the next move.
  void ready(NodeId snake) { set(snake, qarto::simulation::attr_snake_step_accumulator(), AttributeValue(1.0f)); }

  // A two-column body of the `sim.body` type at `position`, moving by `velocity`.
  NodeId body_at(Vec3f position, Vec3f velocity, bool solid = true) {
    const NodeId id = add(world, qarto::simulation::body_type());
    set(id, qarto::simulation::attr_sim_position(), AttributeValue(position));
    set(id, qarto::simulation::attr_sim_velocity(), AttributeValue(velocity));
    set(id, qartore::scene::attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, {2, 1, 1}}));
    set(id, qarto::simulation::attr_contact_shape(), contact_test::text("bounds"));
    set(id, qarto::simulation::attr_contact_solid(), AttributeValue(solid));
    return id;
  }

  qarto::simulation::WorldIndex index() const { return qarto::simulation::WorldIndex::build(scene, world); }

  // The movement phase without applying it.
  qarto::simulation::MovementResolution move(float dt = frame) const {
    const qarto::simulation::WorldIndex step_index = index();
    const auto nodes = qarto::simulation::world_nodes(scene, world);
    const auto proposals = qarto::simulation::movement_proposals(scene, nodes, dt);
    return qarto::simulation::resolve_world_proposals(scene, world, step_index, proposals);
  }
  void apply(std::vector<SceneCommand> commands) {
    auto applied = qartore::scene::apply_commands(scene, &registry, std::move(commands), runtime);
    ASSERT_TRUE(applied) << applied.error().message();
    for (SceneEvent& e : *applied) events.push_back(std::move(e));
  }
  qarto::simulation::MovementResolution step(float dt = frame) {
    qarto::simulation::MovementResolution resolution = move(dt);
    apply(resolution.commands);
    return resolution;
  }

  // The movement and the physical contacts of one step, as the world runtime
  // runs them: the index of the step's start, the movement applied, the index
  // rebuilt and its overlap pairs tracked, then the contacts.
  std::expected<void, qartore::scene::CommandError> step_with_contacts(float dt = frame) {
    const auto start = std::make_shared<const qarto::simulation::WorldIndex>(index());
    tracker.update(scene, world, start);
    const auto nodes = qarto::simulation::world_nodes(scene, world);
    const qarto::simulation::MovementResolution moved = qarto::simulation::resolve_world_proposals(
        scene, world, *start, qarto::simulation::movement_proposals(scene, nodes, dt));
    apply(moved.commands);
    const auto now = std::make_shared<const qarto::simulation::WorldIndex>(index());
    const qarto::simulation::ContactSnapshot snapshot = tracker.update(scene, world, now);
    return qarto::simulation::resolve_physical_contacts(scene, registry, runtime, *start, *now, *snapshot.pairs,
                                                        moved.refused, events);
  }

  // The game events of the step so far sent to `target`, in order.
  std::vector<qarto::scene::GameEvent> events_to(NodeId target) const {
    std::vector<qarto::scene::GameEvent> out;
    for (const SceneEvent& e : events) {
      const auto* game = qarto::scene::game_event_of(e.kind);
      if (game && e.target == target) out.push_back(*game);
    }
    return out;
  }
  // How many of the step's game events hold an `Event`.
  template <typename Event>
  std::size_t count_events() const {
    std::size_t n = 0;
    for (const SceneEvent& e : events) {
      const auto* game = qarto::scene::game_event_of(e.kind);
      if (game && std::holds_alternative<Event>(*game)) ++n;
    }
    return n;
  }

  std::vector<Vec2i> trail(NodeId snake) const { return qarto::simulation::snake_trail(node(snake)); }
  float accumulator(NodeId snake) const {
    return node(snake).attr_float(qarto::simulation::attr_snake_step_accumulator(), -1.0f);
  }
  std::string state(NodeId actor) const {
    return std::string(node(actor).attr_str(qarto::simulation::attr_actor_state(), "alive"));
  }
  std::int32_t length(NodeId snake) const { return node(snake).attr_int(qarto::simulation::attr_snake_length(), -1); }
  Vec3f position(NodeId body) const {
    return qarto::simulation::sim_position(node(body)).value_or(Vec3f{-1.0f, -1.0f, -1.0f});
  }
};

// The game events emitted to `target` by these commands, in order.
inline std::vector<qarto::scene::GameEvent> emitted(const std::vector<SceneCommand>& commands, NodeId target) {
  std::vector<qarto::scene::GameEvent> out;
  for (const SceneCommand& c : commands) {
    const auto* emit = c.get_if<SceneCommand::EmitEvent>();
    if (!emit || emit->target != target) continue;
    if (const auto* e = qarto::scene::game_event_of(emit->kind)) out.push_back(*e);
  }
  return out;
}

}  // namespace movement_test

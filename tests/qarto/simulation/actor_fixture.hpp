// Helpers for the actor rule tests: command lists as their debug lines (the
// golden form, since the order of commands is part of each rule), applying
// them to a world, and the few node builders the tests share.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "contact_fixture.hpp"
#include "qarto/scene/event.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/runtime.hpp"

namespace actor_test {

using qarto::simulation::SceneCommands;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;

// One short line per command: "3 snake.length = Int(1)", "3 <- Hiss",
// "1 += effect.splash", "remove 7"; any other command as its debug form.
inline std::vector<std::string> lines(const SceneCommands& commands) {
  using qartore::scene::SceneCommand;
  std::vector<std::string> out;
  for (const SceneCommand& c : commands) {
    const auto node = [](NodeId id) { return std::to_string(id.value); };
    if (const auto* set = c.get_if<SceneCommand::SetAttribute>()) {
      out.push_back(node(set->node) + " " + std::string(set->id.as_str()) + " = " +
                    qartore::attributes::debug_repr(set->value).compact());
    } else if (const auto* emit = c.get_if<SceneCommand::EmitEvent>()) {
      const qarto::scene::GameEvent* event = qarto::scene::game_event_of(emit->kind);
      out.push_back(node(emit->target) + " <- " +
                    (event ? qarto::scene::game_event::debug_repr(*event) : qartore::scene::debug_repr(emit->kind))
                        .compact());
    } else if (const auto* add = c.get_if<SceneCommand::AddSerializedChild>()) {
      out.push_back(node(add->parent) + " += " + std::string(add->node.node_type.as_str()));
    } else if (const auto* remove = c.get_if<SceneCommand::RemoveSubtree>()) {
      out.push_back("remove " + node(remove->node));
    } else {
      out.push_back(qartore::scene::debug_repr(c).compact());
    }
  }
  return out;
}

// The serialized nodes the commands add, in order.
inline std::vector<const qartore::scene::SerializedNode*> added(const SceneCommands& commands) {
  std::vector<const qartore::scene::SerializedNode*> out;
  for (const qartore::scene::SceneCommand& c : commands) {
    if (const auto* add = c.get_if<qartore::scene::SceneCommand::AddSerializedChild>()) out.push_back(&add->node);
  }
  return out;
}

// The value the commands last set for the node's attribute, or none.
inline const AttributeValue* last_set(const SceneCommands& commands, NodeId node, std::string_view id) {
  const AttributeValue* found = nullptr;
  for (const qartore::scene::SceneCommand& c : commands) {
    const auto* set = c.get_if<qartore::scene::SceneCommand::SetAttribute>();
    if (set && set->node == node && set->id.as_str() == id) found = &set->value;
  }
  return found;
}

// A stored value's debug form, "missing" for none: failures then read as text.
inline std::string repr(const AttributeValue* value) {
  return value ? qartore::attributes::debug_repr(*value).compact() : "missing";
}

struct ActorWorld : contact_test::ContactWorld {
  qartore::scene::SceneRuntime runtime;

  void apply(SceneCommands commands) {
    auto applied = qartore::scene::apply_commands(scene, &registry, std::move(commands), runtime);
    ASSERT_TRUE(applied) << qartore::scene::debug_repr(applied.error()).compact();
  }
  // The step's view: every node of the world (without it) and the index.
  qarto::simulation::StepView view() const {
    return {qarto::simulation::world_nodes(scene, world), qarto::simulation::WorldIndex::build(scene, world)};
  }
  // A node of a world type at a simulation position.
  NodeId actor(const qartore::attributes::NodeTypeId& type, qartore::core::Vec3f at, std::optional<NodeId> parent = {}) {
    const NodeId id = add(parent.value_or(world), type);
    set(id, qarto::simulation::attr_sim_position(), AttributeValue(at));
    return id;
  }
  // A region node that deals this damage.
  NodeId damaging(const char* damage, const char* sound = "") {
    const NodeId id = wall(world, {40, 40, 0});
    set(id, qarto::simulation::attr_contact_damage(), contact_test::text(damage));
    set(id, qarto::simulation::attr_contact_sound(), contact_test::text(sound));
    return id;
  }
};

}  // namespace actor_test

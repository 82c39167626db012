// The three small command builders every world rule writes with: set one
// attribute, send one game event, and append one list to another.
#pragma once

#include <iterator>
#include <utility>

#include "qarto/scene/event.hpp"
#include "qarto/simulation/snake_commands.hpp"

namespace qarto::simulation {

inline qartore::scene::SceneCommand set_attribute(qartore::core::NodeId node, const qartore::attributes::AttributeId& id,
                                                  qartore::attributes::AttributeValue value) {
  return qartore::scene::SceneCommand::SetAttribute{node, id, std::move(value)};
}

inline qartore::scene::SceneCommand emit_game(qartore::core::NodeId target, scene::GameEvent event) {
  return qartore::scene::SceneCommand::EmitEvent{scene::scene_event_kind(std::move(event)), target};
}

inline void append(SceneCommands& out, SceneCommands more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace qarto::simulation

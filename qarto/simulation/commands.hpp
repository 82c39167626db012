// The small command builders every world rule writes with: set one
// attribute, send one game event (a sound request among them), and append
// one list to another.
#pragma once

#include <iterator>
#include <string>
#include <string_view>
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

// A sound at normal volume and speed, sent to the node.
inline qartore::scene::SceneCommand sound_request(qartore::core::NodeId node, std::string_view path) {
  return emit_game(node, scene::game_event::SoundRequest{std::string(path), 1.0f, 1.0f});
}

// A String value.
inline qartore::attributes::AttributeValue text_value(std::string_view text) {
  return qartore::attributes::AttributeValue::string(std::string(text));
}

inline void append(SceneCommands& out, SceneCommands more) {
  // Taking the list over keeps its storage: a step gathers many short lists.
  if (out.empty()) {
    out = std::move(more);
    return;
  }
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace qarto::simulation

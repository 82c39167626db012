/*
 * Turns scene events into commands for bodies and snakes. The handlers get a const node and return
 * commands with a handled flag, so nothing changes until the caller runs them. Both match
 * direction keys by name, but a body takes the key as a velocity, while a snake only stores it as
 * a pending turn.
 */
#include "qarto/simulation/events.hpp"

#include <optional>
#include <string>

#include "qarto/scene/event.hpp"
#include "qarto/simulation/schema.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::Direction2;
using qartore::core::Vec3f;
using qartore::scene::EventResponse;
using qartore::scene::KeyPhase;
using qartore::scene::SceneCommand;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;
using qartore::scene::SceneNode;

namespace {

constexpr float body_speed = 8.0f;
constexpr std::string_view hiss_sound = "audio/sfx/hiss.ogg";

// The direction of a named key whose name is exactly a direction word.
std::optional<Direction2> direction_key(const SceneEventKind::Key& key) {
  const std::string* name = key.key.name();
  if (!name) return std::nullopt;
  return qartore::core::parse_direction(*name);
}

// Y grows downward, so Up gives {0, -8, 0}.
Vec3f body_velocity(Direction2 direction) {
  switch (direction) {
    case Direction2::Up: return {0.0f, -body_speed, 0.0f};
    case Direction2::Down: return {0.0f, body_speed, 0.0f};
    case Direction2::Left: return {-body_speed, 0.0f, 0.0f};
    case Direction2::Right: return {body_speed, 0.0f, 0.0f};
  }
  return {};
}

SceneCommand emit_to(const SceneNode& node, scene::GameEvent event) {
  return SceneCommand::EmitEvent{scene::scene_event_kind(std::move(event)), node.id()};
}

}  // namespace

EventResponse handle_body_event(const SceneNode& node, const SceneEvent& event) {
  const auto* key = event.kind.get_if<SceneEventKind::Key>();
  if (!key) return {};
  const auto direction = direction_key(*key);
  if (!direction) return {};
  // The velocity is replaced, not summed: Up and then Right gives {8, 0, 0}, and the release of
  // either key zeroes it.
  const Vec3f velocity = key->phase == KeyPhase::Release ? Vec3f{} : body_velocity(*direction);
  return {{SceneCommand::SetAttribute{node.id(), attr_sim_velocity(), AttributeValue(velocity)}}, true};
}

EventResponse handle_snake_event(const SceneNode& node, const SceneEvent& event) {
  if (node.attr_str(attr_actor_state(), "alive") != "alive") return {};

  if (const scene::GameEvent* game = scene::game_event_of(event.kind)) {
    if (!std::holds_alternative<scene::game_event::Hiss>(*game)) return {};
    // Neither emitted event is a Hiss, so one that reaches this handler ends at the check above
    // instead of looping.
    return {{emit_to(node, scene::game_event::SoundRequest{std::string(hiss_sound), 1.0f, 1.0f}),
             emit_to(node, scene::game_event::MouthEffect{})},
            false};
  }

  const auto* key = event.kind.get_if<SceneEventKind::Key>();
  if (!key || key->phase == KeyPhase::Release) return {};
  const auto direction = direction_key(*key);
  if (!direction) return {};
  // A refused key is still handled and leaves an earlier pending turn in place.
  if (!snake_can_queue_direction(node, *direction)) return {{}, true};
  return {{SceneCommand::SetAttribute{node.id(), attr_snake_pending_direction(),
                                      AttributeValue::string(std::string(qartore::core::direction_text(*direction)))}},
          true};
}

bool snake_can_queue_direction(const SceneNode& node, Direction2 direction) {
  // The test is against the direction in `node.direction`, not the pending one: heading Right, a
  // snake that queued Up can still replace it with Down.
  const Direction2 current = node.attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
  return direction != current && direction != qartore::core::opposite(current);
}

}  // namespace qarto::simulation

// What the world's events of one advance mean to the game: deaths that have
// played out, points with their popups and extra lives, eating reports for
// the shell, split-off snakes joining, and the versus round check.
#include <algorithm>

#include "qarto/game/session/scoring.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game/session/versus.hpp"
#include "qarto/scene/event.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"

namespace qarto::game::session {

namespace {

namespace sim = qarto::simulation;
namespace ge = qarto::scene::game_event;
using qartore::scene::SceneResult;

std::unexpected<qartore::scene::RuntimeError> runtime_fail(qartore::scene::SceneError error) {
  return std::unexpected(qartore::scene::RuntimeError{qartore::scene::RuntimeError::Scene{std::move(error)}});
}

// The first human entrant whose actor is `node`.
const EntrantState* human_entrant_of(const GameSession& session, NodeId node) {
  const auto it = std::ranges::find_if(session.entrants, [&](const EntrantState& e) {
    return e.source == ControllerSource::Human && e.node == node;
  });
  return it == session.entrants.end() ? nullptr : &*it;
}

std::optional<ScorerView> view_of_line(const GameSession& session, NodeId node) {
  const ScorerState* line = line_of_node(std::span<const ScorerState>(session.scorers), node);
  return line != nullptr ? std::optional(line->view()) : std::nullopt;
}

// Adventure: the first human earns a life for every threshold its score has
// passed. With one human (adventure) that is the player, whichever line the
// points went to.
void check_extra_lives(GameSession& session, std::vector<GameSessionEvent>& events) {
  const auto human = std::ranges::find_if(session.entrants,
                                          [](const EntrantState& e) { return e.source == ControllerSource::Human; });
  if (human == session.entrants.end()) return;
  const ScorerState& line = session.scorers[human->scorer];
  const std::uint8_t gained = extra_lives_for_score(line.score, session.extra_life_threshold);
  if (gained == 0) return;
  human->lives = qartore::core::saturating_add(human->lives, gained);
  events.emplace_back(event::EntrantChanged{human->view(line)});
}

// A death animation has finished on `node`: the entrant's death rules, then
// the removal of a dead snake that was no entrant (the world's own snakes).
SceneResult<void> death_played(GameSession& session, const qartore::scene::TypeRegistry& registry, NodeId node,
                               std::vector<GameSessionEvent>& events) {
  const auto entrant =
      std::ranges::find_if(session.entrants, [&](const EntrantState& e) { return e.node == node; });
  if (entrant != session.entrants.end()) {
    const auto index = static_cast<std::size_t>(entrant - session.entrants.begin());
    if (auto died = session.handle_entrant_death(registry, index, events); !died) return died;
  }
  const qartore::scene::SceneNode* actor = session.scene.node(node);
  if (actor != nullptr && actor->node_type() == sim::snake_type() && !sim::actor_is_alive(*actor)) {
    return session.scene.remove_node_subtree(node);
  }
  return {};
}

}  // namespace

// Walking the world for the roll call at every step cost more than the rest
// of the events.
bool GameSession::SnakeRollCall::holds(const GameSession& session) const {
  return scene.holds(session.scene) && world == session.world_node &&
         std::ranges::equal(entrants, session.entrants, {}, {}, &EntrantState::node) &&
         std::ranges::equal(controlled, session.controlled, {}, {}, &ControlledActorState::node);
}

void GameSession::SnakeRollCall::keep(const GameSession& session) {
  scene.keep(session.scene);
  world = session.world_node;
  entrants.clear();
  controlled.clear();
  for (const EntrantState& e : session.entrants) entrants.push_back(e.node);
  for (const ControlledActorState& c : session.controlled) controlled.push_back(c.node);
}

RuntimeResult GameSession::handle_runtime_events(const TypeRegistry& registry,
                                                 const qartore::resources::RenderResources& resources,
                                                 const std::vector<qartore::scene::SceneEvent>& emitted,
                                                 std::vector<GameSessionEvent>& events) {
  for (const qartore::scene::SceneEvent& happened : emitted) {
    if (const auto* lifecycle = happened.kind.get_if<qartore::scene::SceneEventKind::LifecycleState>()) {
      if (lifecycle->state != "death") continue;
      if (auto played = death_played(*this, registry, happened.target, events); !played) {
        return runtime_fail(std::move(played.error()));
      }
      continue;
    }
    const qarto::scene::GameEvent* game = qarto::scene::game_event_of(happened.kind);
    if (game == nullptr) continue;

    if (const auto* collision = std::get_if<ge::Collision>(game)) {
      // Adventure switches: a human snake touching a node that carries
      // `contact.break_unlock` reports `unlock`; the shell grants it, and the
      // world-unlock rules keep the switch broken from then on.
      if (mode != "adventure" || human_entrant_of(*this, collision->other) == nullptr) continue;
      const qartore::scene::SceneNode* touched = scene.node(happened.target);
      if (touched == nullptr) continue;
      const std::string_view unlock = touched->attr_str(sim::attr_contact_break_unlock(), "");
      if (!unlock.empty()) events.emplace_back(event::Unlock{std::string(unlock)});
    } else if (const auto* request = std::get_if<ge::ScoreRequest>(game)) {
      auto scored = apply_score_request(scene, registry, scorers, *request, events);
      if (!scored) return runtime_fail(std::move(scored.error()));
      if (*scored && mode == "adventure") check_extra_lives(*this, events);
    } else if (const auto* food = std::get_if<ge::FoodEaten>(game)) {
      // Only the players' meals are news; computers eat unreported.
      if (human_entrant_of(*this, food->eater) != nullptr) events.emplace_back(event::FoodEaten{food->glyph});
    } else if (const auto* eaten = std::get_if<ge::ActorEaten>(game)) {
      events.emplace_back(
          event::ActorEaten{view_of_line(*this, eaten->eater), view_of_line(*this, eaten->eaten), *eaten});
    }
  }

  if (!roll_call.holds(*this)) {
    if (world_node) {
      if (auto adopted = adopt_split_snakes(events); !adopted) {
        roll_call.scene.forget();
        return runtime_fail(std::move(adopted.error()));
      }
    }
    register_uncontrolled_snakes();
    roll_call.keep(*this);
  }
  if (is_versus_mode(mode)) {
    if (auto swept = versus_sweep(registry, resources, events); !swept) return runtime_fail(std::move(swept.error()));
  }
  return {};
}

SceneResult<void> GameSession::adopt_split_snakes(std::vector<GameSessionEvent>& events) {
  if (!world_node) return {};
  return session::adopt_split_snakes(scene, *world_node, entrants, scorers, controlled, events);
}

}  // namespace qarto::game::session

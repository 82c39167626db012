// Deaths, lives and respawns. Outside the versus modes a death costs a life
// and the actor comes back from its template while lives remain; the game
// ends when no human has a life left (so a demo without humans ends at its
// first death). In the versus modes there are no lives: the dead wait in the
// queue for the next round, split-offs leave, and in winner-stays-on the
// game ends with its last human.
#include <algorithm>
#include <string>

#include "qarto/game/session/operations.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game/session/versus.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/scene/document.hpp"

namespace qarto::game::session {

namespace {

using qartore::scene::SceneResult;

std::optional<std::string> human_death_cause(const GameSession& session, const EntrantState& entrant) {
  if (entrant.source != ControllerSource::Human || !entrant.node) return std::nullopt;
  const qartore::scene::SceneNode* actor = session.scene.node(*entrant.node);
  if (actor == nullptr) return std::nullopt;
  return std::string(death_cause_for_actor(*actor));
}


}  // namespace

SceneResult<void> GameSession::handle_entrant_death(const TypeRegistry& registry, std::size_t index,
                                                    std::vector<GameSessionEvent>& events) {
  if (index >= entrants.size()) qartore::core::fatal("dead entrant exists");
  const std::optional<std::string> cause = human_death_cause(*this, entrants[index]);

  if (is_versus_mode(mode)) {
    if (cause) events.emplace_back(event::Death{*cause});
    if (entrants[index].ephemeral) return remove_ephemeral_entrant(index);
    if (auto taken = take_off_actor(scene, entrants[index], scorers); !taken) return taken;
    const bool human = is_human(entrants[index]);
    if (mode == "winner_stays_on" && human && phase != SessionPhase::Over &&
        !humans_in_play()) {
      end_game(std::nullopt, events);
    }
    if (human || std::ranges::find(free_entrants, index) != free_entrants.end()) return {};
    free_entrants.push_back(index);
    return {};
  }

  EntrantState& entrant = entrants[index];
  if (auto taken = take_off_actor(scene, entrant, scorers); !taken) return taken;
  entrant.lives = entrant.lives > 0 ? static_cast<std::uint8_t>(entrant.lives - 1) : std::uint8_t{0};
  events.emplace_back(event::EntrantChanged{entrant_view(entrant)});
  if (cause) events.emplace_back(event::Death{*cause});

  if (entrant.lives > 0 && world_node) {
    auto added = qartore::scene::add_serialized_child(scene, registry, *world_node, entrant.template_node);
    if (!added) return qartore::scene::scene_fail(std::move(added.error().error));
    entrant.node = *added;
    if (entrant.scorer < scorers.size()) scorers[entrant.scorer].node = *added;
    entrant.intent.reset();
    // Crossing: the actor comes back 30 rows below the progress row with the
    // camera snapped to it.
    if (auto placed = place_crossing_respawn(*added); !placed) return placed;
    events.emplace_back(event::EntrantRespawned{entrant_view(entrant)});
  }

  const bool human_lives_left =
      std::ranges::any_of(entrants, [](const EntrantState& e) { return is_human(e) && e.lives > 0; });
  if (!human_lives_left) end_game(std::nullopt, events);
  return {};
}

SceneResult<void> GameSession::remove_ephemeral_entrant(std::size_t index) {
  return session::remove_ephemeral_entrant(scene, entrants, scorers, free_entrants, index);
}

void GameSession::end_game(std::optional<ScorerView> winner, std::vector<GameSessionEvent>& events) {
  if (phase == SessionPhase::Over) return;
  round_winner = std::move(winner);
  phase = SessionPhase::Over;
  events.emplace_back(event::GameOver{});
}

}  // namespace qarto::game::session

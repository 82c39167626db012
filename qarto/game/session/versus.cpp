#include "qarto/game/session/versus.hpp"

#include <algorithm>

#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/scene/apply.hpp"

namespace qarto::game::session {

namespace {

namespace sim = qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::scene::Scene;

bool is_human(const EntrantState& entrant) { return entrant.source == ControllerSource::Human; }

// Width commands only set attributes, so their failure is a scene or an
// attribute refusal; anything else is kept as its text.
qartore::scene::SceneError scene_error_of(qartore::scene::CommandError error) {
  using qartore::scene::CommandError;
  using qartore::scene::SceneError;
  if (auto* scene = std::get_if<CommandError::Scene>(&error.value)) return std::move(scene->error);
  if (auto* attribute = std::get_if<CommandError::Attribute>(&error.value)) {
    return SceneError::attribute(std::move(attribute->error));
  }
  return SceneError{SceneError::InvalidContent{error.message()}};
}

}  // namespace

// ---- queries ----------------------------------------------------------------

bool is_versus_mode(std::string_view mode) { return mode == "chonk" || mode == "winner_stays_on"; }

bool actor_in_play(const Scene& scene, std::optional<NodeId> node) {
  const qartore::scene::SceneNode* actor = node ? scene.node(*node) : nullptr;
  return actor != nullptr && sim::actor_is_alive(*actor);
}

std::vector<std::size_t> active_versus_competitors(const Scene& scene, std::span<const EntrantState> entrants) {
  std::vector<std::size_t> active;
  for (std::size_t i = 0; i < entrants.size(); ++i) {
    if (!entrants[i].ephemeral && actor_in_play(scene, entrants[i].node)) active.push_back(i);
  }
  return active;
}

bool versus_has_human_entrant(std::string_view mode, std::span<const EntrantState> entrants) {
  return is_versus_mode(mode) && std::ranges::any_of(entrants, is_human);
}

bool human_is_only_alive_non_ephemeral_entrant(const Scene& scene, std::span<const EntrantState> entrants) {
  const auto lasting = std::ranges::count_if(entrants, [](const EntrantState& e) { return !e.ephemeral; });
  const std::vector<std::size_t> alive = active_versus_competitors(scene, entrants);
  return lasting >= 2 && alive.size() == 1 && is_human(entrants[alive.front()]);
}

// ---- the sweep --------------------------------------------------------------

DeadSweep sweep_dead_entrants(const Scene& scene, std::span<const EntrantState> entrants) {
  DeadSweep sweep;
  for (const EntrantState& entrant : entrants) {
    const qartore::scene::SceneNode* actor = entrant.node ? scene.node(*entrant.node) : nullptr;
    if (actor == nullptr || sim::actor_is_alive(*actor)) continue;
    // A dead actor whose lifecycle still runs is playing its death.
    if (actor->attr_bool(sim::attr_lifecycle_enabled(), false)) {
      sweep.death_pending = true;
    } else {
      sweep.dead.push_back(*entrant.node);
    }
  }
  return sweep;
}

// ---- the decision -----------------------------------------------------------

RoundDecision decide_round(const RoundCheck& check) {
  using Step = RoundDecision::Step;
  if (check.winner_stays_on && check.human_entrant && !check.humans_in_play) return {Step::EndWithoutWinner};
  if (check.competitors.size() >= 2) return {Step::Reopen};
  if (check.competitors.size() == 1) {
    if (check.round_resolved) return {Step::Wait};
    const std::size_t winner = check.competitors.front();
    if (!check.human_entrant) return {Step::PayAndRestart, winner};
    return {check.winner_stays_on ? Step::PayAndNextArena : Step::PayAndEnd, winner};
  }
  if (!check.has_entrants) return {Step::Wait};
  return {check.human_entrant ? Step::EndWithoutWinner : Step::WipeAndRestart};
}

std::string next_arena(std::string_view page, std::span<const std::string> rotation) {
  const auto at = std::ranges::find(rotation, page);
  if (at == rotation.end()) return std::string(page);
  const auto next = static_cast<std::size_t>(at - rotation.begin() + 1) % rotation.size();
  return rotation[next];
}

// ---- a new round ------------------------------------------------------------

std::vector<SlotPlacement> plan_slot_refill(std::vector<std::size_t> freed, std::size_t slot_count,
                                            std::deque<std::size_t>& queue, std::vector<std::size_t>& free_slots) {
  std::ranges::sort(freed);
  std::vector<SlotPlacement> placements;
  for (std::size_t slot : freed) {
    if (queue.empty() || slot >= slot_count) {
      free_slots.push_back(slot);
      continue;
    }
    placements.push_back(SlotPlacement{slot, queue.front()});
    queue.pop_front();
  }
  return placements;
}

void wipe_versus_scores(std::span<ScorerState> scorers, std::vector<GameSessionEvent>& events) {
  for (ScorerState& line : scorers) {
    if (line.score == 0) continue;
    line.score = 0;
    events.emplace_back(event::ScorerUpdated{line.view()});
  }
}

qartore::scene::SceneResult<void> reset_chonk_entrant(Scene& scene, EntrantState& entrant) {
  entrant.template_node.set(sim::attr_snake_length(), AttributeValue(chonk_length));
  entrant.template_node.set(sim::attr_snake_width(), AttributeValue(chonk_width));
  entrant.template_node.set(sim::attr_snake_growth_tail_width(), AttributeValue(0.0f));
  entrant.template_node.set(sim::attr_snake_growth_from_head(), AttributeValue(0.0f));
  if (!entrant.node) return {};
  if (qartore::scene::SceneNode* actor = scene.node_mut(*entrant.node)) {
    if (auto set = actor->set_attribute(sim::attr_snake_length(), AttributeValue(chonk_length)); !set) {
      return qartore::scene::scene_fail(qartore::scene::SceneError::attribute(std::move(set.error())));
    }
  }
  auto commands = sim::snake_set_width_commands(scene, *entrant.node, chonk_width, false, 0.0f);
  if (commands.empty()) return {};
  // What applying the new shape emits concerns nobody: the round restarts.
  qartore::scene::SceneRuntime runtime;
  if (auto applied = qartore::scene::apply_commands(scene, nullptr, std::move(commands), runtime); !applied) {
    return qartore::scene::scene_fail(scene_error_of(std::move(applied.error().error)));
  }
  return {};
}

// ---- leaving ----------------------------------------------------------------

qartore::scene::SceneResult<void> remove_ephemeral_entrant(Scene& scene, std::vector<EntrantState>& entrants,
                                                           std::vector<ScorerState>& scorers,
                                                           std::deque<std::size_t>& free_entrants,
                                                           std::size_t index) {
  if (index >= entrants.size()) return {};
  if (const std::optional<NodeId> node = std::exchange(entrants[index].node, std::nullopt);
      node && scene.node(*node) != nullptr) {
    if (auto removed = scene.remove_node_subtree(*node); !removed) return removed;
  }
  const std::size_t line = entrants[index].scorer;
  entrants.erase(entrants.begin() + static_cast<std::ptrdiff_t>(index));

  std::deque<std::size_t> queue;
  for (std::size_t waiting : free_entrants) {
    if (waiting != index) queue.push_back(waiting > index ? waiting - 1 : waiting);
  }
  free_entrants = std::move(queue);

  if (line < scorers.size()) {
    scorers.erase(scorers.begin() + static_cast<std::ptrdiff_t>(line));
    for (EntrantState& entrant : entrants) {
      if (entrant.scorer > line) --entrant.scorer;
    }
  }
  return {};
}

}  // namespace qarto::game::session

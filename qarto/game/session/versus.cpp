/*
 * Runs the rounds of the versus modes, from noticing dead actors to placing snakes for the next
 * round. `versus_sweep` is the entry: it collects the dead, handles each death, and once no death
 * is still playing lets `decide_round` choose what follows. The survivor may be paid, and then the
 * game ends, moves to another arena or refills the spawn slots from the queue of waiting entrants.
 * Entrants, score lines and the queue refer to each other by index, so every removal has to
 * renumber them together. The free functions work on what they are handed, and the session's
 * members pass in its state.
 */
#include "qarto/game/session/versus.hpp"

#include <algorithm>

#include "qarto/game/session/operations.hpp"
#include "qarto/game/session/scoring.hpp"
#include "qarto/game/session/session.hpp"
#include "qartore/scene/document.hpp"

#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/scene/apply.hpp"

namespace qarto::game::session {

namespace {

namespace sim = qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::scene::Scene;


}  // namespace

// ---- queries ----------------------------------------------------------------

bool is_versus_mode(std::string_view mode) { return mode == "chonk" || mode == "winner_stays_on"; }

// An entrant without a node and one whose node has left the scene both count as out of play.
bool actor_in_play(const Scene& scene, std::optional<NodeId> node) {
  const qartore::scene::SceneNode* actor = node ? scene.node(*node) : nullptr;
  return actor != nullptr && sim::actor_is_alive(*actor);
}

// The result holds indices into `entrants`, so it is stale as soon as an entrant is removed.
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
  // Entrants waiting without an actor count here as well. Requiring two keeps a human who has no
  // lasting opponent from counting as the last one standing. A live ephemeral snake does not
  // change the answer.
  const auto lasting = std::ranges::count_if(entrants, [](const EntrantState& e) { return !e.ephemeral; });
  const std::vector<std::size_t> alive = active_versus_competitors(scene, entrants);
  return lasting >= 2 && alive.size() == 1 && is_human(entrants[alive.front()]);
}

// ---- the sweep --------------------------------------------------------------

DeadSweep sweep_dead_entrants(const Scene& scene, std::span<const EntrantState> entrants) {
  DeadSweep sweep;
  for (const EntrantState& entrant : entrants) {
    const qartore::scene::SceneNode* actor = entrant.node ? scene.node(*entrant.node) : nullptr;
    // An actor no longer in the scene is neither dead nor pending, so a death whose actor has been
    // removed is not reported again.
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
  // Tested before the survivors are counted. With the human dead and three computer snakes alive,
  // "winner_stays_on" ends here, while "chonk" goes on to Reopen and plays until one is left.
  if (check.winner_stays_on && check.human_entrant && !check.humans_in_play) return {Step::EndWithoutWinner};
  if (check.competitors.size() >= 2) return {Step::Reopen};
  if (check.competitors.size() == 1) {
    // The same survivor is seen at every later check, so without this flag it would be paid each
    // time.
    if (check.round_resolved) return {Step::Wait};
    const std::size_t winner = check.competitors.front();
    if (!check.human_entrant) return {Step::PayAndRestart, winner};
    return {check.winner_stays_on ? Step::PayAndNextArena : Step::PayAndEnd, winner};
  }
  // With no entrants there is no round to restart; otherwise nobody is left alive and the round
  // has no winner.
  if (!check.has_entrants) return {Step::Wait};
  return {check.human_entrant ? Step::EndWithoutWinner : Step::WipeAndRestart};
}

std::string next_arena(std::string_view page, std::span<const std::string> rotation) {
  const auto at = std::ranges::find(rotation, page);
  if (at == rotation.end()) return std::string(page);
  // The modulo wraps the last page to the first: in a rotation of three, index 2 gives 3 % 3 = 0.
  // An empty rotation has already returned above, so the divisor is not zero. A page listed twice
  // is found at its first place.
  const auto next = static_cast<std::size_t>(at - rotation.begin() + 1) % rotation.size();
  return rotation[next];
}

// ---- a new round ------------------------------------------------------------

SlotRefill::SlotRefill(std::vector<std::size_t> freed, std::size_t slot_count, std::deque<std::size_t>& queue,
                       std::vector<std::size_t>& free_slots)
    : freed_(std::move(freed)), slot_count_(slot_count), queue_(&queue), free_slots_(&free_slots) {
  // Sorting makes `next` hand out the lowest slot first. The queue and the free list are held by
  // pointer and changed in place, so both must outlive this object.
  std::ranges::sort(freed_);
}

// With freed slots 4, 0 and 9, six slots in all and only entrant 2 waiting, the first call returns
// slot 0 for entrant 2. The second finds the queue empty, moves 4 and 9 to the free list and
// returns none.
std::optional<SlotPlacement> SlotRefill::next() {
  last_.reset();
  while (at_ < freed_.size()) {
    const std::size_t slot = freed_[at_++];
    if (queue_->empty() || slot >= slot_count_) {
      free_slots_->push_back(slot);
      continue;
    }
    last_ = SlotPlacement{slot, queue_->front()};
    queue_->pop_front();
    return last_;
  }
  return std::nullopt;
}

// If that placement of entrant 2 in slot 0 fails, `stop(true)` puts 2 back at the queue's front
// and frees 0, 4 and 9. `stop(false)` leaves slot 0 taken and frees only 4 and 9.
void SlotRefill::stop(bool unplaced) {
  if (unplaced && last_) {
    queue_->push_front(last_->entrant);
    free_slots_->push_back(last_->slot);
  }
  last_.reset();
  free_slots_->insert(free_slots_->end(), freed_.begin() + static_cast<std::ptrdiff_t>(at_), freed_.end());
  // Marks every slot as dealt with, so a later `next` returns none and a second `stop` frees
  // nothing twice.
  at_ = freed_.size();
}

void wipe_versus_scores(std::span<ScorerState> scorers, std::vector<GameSessionEvent>& events) {
  for (ScorerState& line : scorers) {
    if (line.score == 0) continue;
    line.score = 0;
    events.emplace_back(event::ScorerUpdated{line.view()});
  }
}

qartore::scene::SceneResult<void> reset_chonk_entrant(Scene& scene, EntrantState& entrant) {
  // The template is reset even when the entrant has no actor, so a snake still waiting is later
  // placed from the start shape.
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
  // The width is changed through commands rather than one attribute. They are built after the
  // length is written, so they start from a scene that already has it.
  auto commands = sim::snake_set_width_commands(scene, *entrant.node, chonk_width, false, 0.0f);
  if (commands.empty()) return {};
  // What applying the new shape emits concerns nobody: the round restarts.
  qartore::scene::SceneRuntime runtime;
  if (auto applied = qartore::scene::apply_commands(scene, nullptr, std::move(commands), runtime); !applied) {
    return qartore::scene::scene_fail(scene_error_of(applied.error().error));
  }
  return {};
}

// ---- leaving ----------------------------------------------------------------

qartore::scene::SceneResult<void> take_off_actor(Scene& scene, EntrantState& entrant, std::span<ScorerState> scorers) {
  // The id is cleared first, so the entrant never points at a removed node. An actor that is
  // already gone is not an error.
  const std::optional<NodeId> node = std::exchange(entrant.node, std::nullopt);
  if (node && scene.node(*node) != nullptr) {
    if (auto removed = scene.remove_node_subtree(*node); !removed) return removed;
  }
  if (entrant.scorer < scorers.size()) scorers[entrant.scorer].node.reset();
  return {};
}

qartore::scene::SceneResult<void> remove_ephemeral_entrant(Scene& scene, std::vector<EntrantState>& entrants,
                                                           std::vector<ScorerState>& scorers,
                                                           std::deque<std::size_t>& free_entrants,
                                                           std::size_t index) {
  if (index >= entrants.size()) return {};
  if (const std::optional<NodeId> node = std::exchange(entrants[index].node, std::nullopt);
      node && scene.node(*node) != nullptr) {
    if (auto removed = scene.remove_node_subtree(*node); !removed) return removed;
  }
  // Read before the erase, which destroys the entry holding it.
  const std::size_t line = entrants[index].scorer;
  entrants.erase(entrants.begin() + static_cast<std::ptrdiff_t>(index));

  std::deque<std::size_t> queue;
  for (std::size_t waiting : free_entrants) {
    // Drops the removed entrant and shifts the later ones while keeping the waiting order:
    // removing index 2 from a queue of 4, 2, 0 leaves 3, 0.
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

// ---- the session's versus rules --------------------------------------------

bool GameSession::versus_has_human_entrant() const { return session::versus_has_human_entrant(mode, entrants); }

std::vector<std::size_t> GameSession::active_versus_competitors() const {
  return session::active_versus_competitors(scene, entrants);
}

bool GameSession::human_is_only_alive_non_ephemeral_entrant() const {
  return session::human_is_only_alive_non_ephemeral_entrant(scene, entrants);
}

void GameSession::wipe_versus_scores(std::vector<GameSessionEvent>& events) {
  session::wipe_versus_scores(scorers, events);
}

qartore::scene::SceneResult<void> GameSession::reset_chonk_entrant(std::size_t index) {
  if (index >= entrants.size()) return {};
  return session::reset_chonk_entrant(scene, entrants[index]);
}

qartore::scene::SceneResult<void> GameSession::versus_sweep(const TypeRegistry& registry,
                                                            const qartore::resources::RenderResources& resources,
                                                            std::vector<GameSessionEvent>& events) {
  if (!is_versus_mode(mode) || phase == SessionPhase::Over) return {};
  // The dead are kept as node ids because handling a death can change the entrant list and even
  // end the game, which is why the phase is checked again below.
  const DeadSweep sweep = sweep_dead_entrants(scene, entrants);
  for (NodeId dead : sweep.dead) {
    // Looked up again each time: an ephemeral death renumbers the entrants.
    const auto it = std::ranges::find_if(entrants, [&](const EntrantState& e) { return e.node == dead; });
    if (it == entrants.end()) continue;
    const auto index = static_cast<std::size_t>(it - entrants.begin());
    if (auto died = handle_entrant_death(registry, index, events); !died) return died;
  }
  // The round is decided once every death has played out.
  if (phase == SessionPhase::Over || sweep.death_pending) return {};
  return finish_versus_round_if_resolved(registry, resources, events);
}

qartore::scene::SceneResult<void> GameSession::finish_versus_round_if_resolved(
    const TypeRegistry& registry, const qartore::resources::RenderResources& resources,
    std::vector<GameSessionEvent>& events) {
  using Step = RoundDecision::Step;
  const RoundDecision decision =
      decide_round(RoundCheck{mode == "winner_stays_on", versus_has_human_entrant(), humans_in_play(),
                              active_versus_competitors(), round_resolved, !entrants.empty()});
  switch (decision.step) {
    case Step::Wait: return {};
    // Two or more are in play again, so the next sole survivor may be paid.
    case Step::Reopen: round_resolved = false; return {};
    case Step::EndWithoutWinner: end_game(std::nullopt, events); return {};
    case Step::WipeAndRestart:
      wipe_versus_scores(events);
      return reset_winner_stays_on_round(registry, false, 0, events);
    case Step::PayAndNextArena:
    case Step::PayAndEnd:
    case Step::PayAndRestart: break;
  }

  // Set before the payment and cleared by Reopen, so one round pays its winner once.
  round_resolved = true;
  const std::size_t winner = decision.winner;
  ScorerState& line = scorers[entrants[winner].scorer];
  add_points(line, round_win_bonus);
  // The score change is reported before the win, and both events show the score with the bonus
  // already added.
  report_score(line, round_win_bonus, events);
  events.emplace_back(event::RoundWon{line.view()});
  switch (decision.step) {
    case Step::PayAndNextArena:
      // The human plays on in the next arena of the rotation, entered as an
      // adventure page is entered, without naming an entrance.
      return enter_page(registry, resources, next_arena(page, arena_rotation), std::nullopt, events);
    case Step::PayAndEnd: end_game(line.view(), events); return {};
    default: return reset_winner_stays_on_round(registry, true, winner, events);
  }
}

qartore::scene::SceneResult<void> GameSession::reset_winner_stays_on_round(const TypeRegistry& registry,
                                                                           bool keep_winner, std::size_t winner,
                                                                           std::vector<GameSessionEvent>& events) {
  if (spawn_slots.empty() || !world_node) return {};
  // The index advances only past entrants that stay, as a removal slides the next one into the
  // same place. The winner's index follows: with winner 3, removing entrant 1 makes it 2. If the
  // winner itself is removed, nobody is kept.
  for (std::size_t i = 0; i < entrants.size();) {
    if (!entrants[i].ephemeral) {
      ++i;
      continue;
    }
    if (auto removed = remove_ephemeral_entrant(i); !removed) return removed;
    if (keep_winner && i == winner) {
      keep_winner = false;
    } else if (keep_winner && i < winner) {
      --winner;
    }
  }

  // Slots left free by earlier rounds join those freed now. The free list starts empty because the
  // refill returns to it whatever it cannot fill.
  std::vector<std::size_t> freed = std::exchange(free_slots, {});
  const bool chonk = mode == "chonk";
  for (std::size_t i = 0; i < entrants.size(); ++i) {
    EntrantState& entrant = entrants[i];
    // The winner keeps its actor and its spawn slot, so that slot never enters the pool. Only its
    // waiting order is dropped, and in chonk its shape is reset.
    if (keep_winner && i == winner && entrant.node) {
      entrant.intent.reset();
      if (chonk) {
        if (auto reset = reset_chonk_entrant(i); !reset) return reset;
      }
      continue;
    }
    if (auto taken = take_off_actor(scene, entrant, scorers); !taken) return taken;
    if (const std::optional<std::size_t> slot = std::exchange(entrant.spawn_slot, std::nullopt)) freed.push_back(*slot);
    // Losers join behind those already waiting, and the search keeps anyone from queueing twice.
    // With 3 waiting, winner 0 and losers 1 and 2, the queue becomes 3, 1, 2; if only the losers'
    // two slots are free, 3 and 1 play and 2 waits.
    if (!entrant.ephemeral && std::ranges::find(free_entrants, i) == free_entrants.end()) free_entrants.push_back(i);
  }

  // One entrant at a time: a placement that fails leaves it and those
  // behind it queued for a later round, and the slots not filled free.
  SlotRefill refill(std::move(freed), spawn_slots.size(), free_entrants, free_slots);
  while (const std::optional<SlotPlacement> placement = refill.next()) {
    EntrantState& entrant = entrants[placement->entrant];
    const SerializedNode placed = apply_snake_spawn_slot(entrant.template_node, spawn_slots[placement->slot]);
    auto added = qartore::scene::add_serialized_child(scene, registry, *world_node, placed);
    if (!added) {
      // No actor was added, so entrant and slot are both handed back.
      refill.stop(true);
      return qartore::scene::scene_fail(std::move(added.error().error));
    }
    entrant.node = *added;
    entrant.spawn_slot = placement->slot;
    entrant.intent.reset();
    if (chonk) {
      if (auto reset = reset_chonk_entrant(placement->entrant); !reset) {
        // Here the actor is already in the scene and holds its slot, so only the slots not yet
        // handed out are returned.
        refill.stop(false);
        return reset;
      }
    }
    ScorerState& line = scorers[entrant.scorer];
    line.node = entrant.node;
    // Sent last, so the view is built after the entrant and its score line both point to the new
    // actor.
    events.emplace_back(event::EntrantRespawned{entrant.view(line)});
  }
  return {};
}

}  // namespace qarto::game::session

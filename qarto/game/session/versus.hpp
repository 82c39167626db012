// Versus rounds ("winner_stays_on" and "chonk"): snakes play rounds instead
// of lives; the last one alive is paid the round bonus and declared winner,
// and the next round starts with the winner kept on its spot and the queue
// of waiting snakes refilling the freed spawn slots. Chonk resets every snake
// it places to a fat start shape. The pieces here are free functions over the
// scene and the session's records; the session's members run them in order.
//
//   queries          is_versus_mode, actor_in_play, active_versus_competitors,
//                    versus_has_human_entrant, human_is_only_alive_non_ephemeral_entrant
//   the sweep        DeadSweep, sweep_dead_entrants
//   the decision     RoundCheck, RoundDecision, decide_round, next_arena
//   a new round      SlotPlacement, SlotRefill, wipe_versus_scores, reset_chonk_entrant
//   leaving          take_off_actor, remove_ephemeral_entrant
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/game/session/state.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::game::session {

// ---- queries ----------------------------------------------------------------

// "chonk" or "winner_stays_on".
bool is_versus_mode(std::string_view mode);

// The actor exists and its `actor.state` reads "alive" (absent reads alive).
bool actor_in_play(const qartore::scene::Scene& scene, std::optional<NodeId> node);

// The entrants of the current round, in entrant order: not ephemeral, with a
// live actor.
std::vector<std::size_t> active_versus_competitors(const qartore::scene::Scene& scene,
                                                   std::span<const EntrantState> entrants);

// A versus mode, and some entrant is human.
bool versus_has_human_entrant(std::string_view mode, std::span<const EntrantState> entrants);

// Two or more non-ephemeral entrants, exactly one of them with a live actor,
// and that one human.
bool human_is_only_alive_non_ephemeral_entrant(const qartore::scene::Scene& scene,
                                               std::span<const EntrantState> entrants);

// ---- the sweep --------------------------------------------------------------

struct DeadSweep {
  // Actors that are dead and done dying, in entrant order.
  std::vector<NodeId> dead;
  // Some actor is dead but its death (an enabled lifecycle) still plays.
  bool death_pending = false;
  friend bool operator==(const DeadSweep&, const DeadSweep&) = default;
};

// The entrants' actors that are in the scene but not alive.
DeadSweep sweep_dead_entrants(const qartore::scene::Scene& scene, std::span<const EntrantState> entrants);

// ---- the decision -----------------------------------------------------------

// What the round decision looks at.
struct RoundCheck {
  bool winner_stays_on = false;
  // `versus_has_human_entrant`.
  bool human_entrant = false;
  // Some human has a live actor.
  bool humans_in_play = false;
  // `active_versus_competitors`.
  std::vector<std::size_t> competitors;
  bool round_resolved = false;
  bool has_entrants = false;
};

struct RoundDecision {
  enum class Step : std::uint8_t {
    // Nothing to do.
    Wait,
    // Two or more play on: the next single survivor is paid again.
    Reopen,
    // No winner and the game is over.
    EndWithoutWinner,
    // Pay `winner`, then go on to the next arena page (a human plays on).
    PayAndNextArena,
    // Pay `winner`, make it the round winner and end the game.
    PayAndEnd,
    // Pay `winner` and start the next round keeping it.
    PayAndRestart,
    // Nobody survived a computer-only round: scores to 0, everyone placed again.
    WipeAndRestart,
  };
  Step step = Step::Wait;
  std::size_t winner = 0;
  friend bool operator==(const RoundDecision&, const RoundDecision&) = default;
};

RoundDecision decide_round(const RoundCheck& check);

// The page after `page` in the rotation (wrapping); `page` itself when it is
// not in it.
std::string next_arena(std::string_view page, std::span<const std::string> rotation);

// ---- a new round ------------------------------------------------------------

struct SlotPlacement {
  std::size_t slot = 0;
  std::size_t entrant = 0;
  friend constexpr bool operator==(const SlotPlacement&, const SlotPlacement&) = default;
};

// Hands the freed slots, lowest first, to the queue's front entrants, one
// at a time, so that a placement that fails leaves the rest waiting. A slot
// with nobody left to take it, or one that is no longer a valid slot (its
// entrant then stays at the queue's front), goes to `free_slots`.
class SlotRefill {
 public:
  SlotRefill(std::vector<std::size_t> freed, std::size_t slot_count, std::deque<std::size_t>& queue,
             std::vector<std::size_t>& free_slots);
  // The next placement, its entrant taken off the queue; none once every
  // freed slot is handed out or set aside.
  std::optional<SlotPlacement> next();
  // Ends the refill early: the slots not yet handed out go to `free_slots`;
  // with `unplaced`, the last placement could not be made, so its entrant
  // goes back to the queue's front and its slot to `free_slots` too.
  void stop(bool unplaced);

 private:
  std::vector<std::size_t> freed_;
  std::size_t at_ = 0;
  std::size_t slot_count_;
  std::deque<std::size_t>* queue_;
  std::vector<std::size_t>* free_slots_;
  std::optional<SlotPlacement> last_;
};

// Sets every non-zero score to 0, each with `scorer_updated`.
void wipe_versus_scores(std::span<ScorerState> scorers, std::vector<GameSessionEvent>& events);

// Chonk's start shape, length 15 and width 2 with no growth under way, on the
// entrant's template and, when it is in the scene, on its actor.
inline constexpr std::int32_t chonk_length = 15;
inline constexpr std::int32_t chonk_width = 2;
qartore::scene::SceneResult<void> reset_chonk_entrant(qartore::scene::Scene& scene, EntrantState& entrant);

// ---- leaving ----------------------------------------------------------------

// Takes the actor off the entrant and off its score line, and out of the
// scene when it is still there.
qartore::scene::SceneResult<void> take_off_actor(qartore::scene::Scene& scene, EntrantState& entrant,
                                                 std::span<ScorerState> scorers);

// Removes entrant `index`, its actor and its score line; the later entrants,
// queue entries and line indices move down one. An index past the end does
// nothing. A failure to remove the actor leaves the entrant in the list.
qartore::scene::SceneResult<void> remove_ephemeral_entrant(qartore::scene::Scene& scene,
                                                           std::vector<EntrantState>& entrants,
                                                           std::vector<ScorerState>& scorers,
                                                           std::deque<std::size_t>& free_entrants,
                                                           std::size_t index);

}  // namespace qarto::game::session

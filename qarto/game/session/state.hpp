// The values a game session keeps and exchanges with the shell: who steers an
// actor, a pending player order, the phase, score lines and competitors with
// their read-only views, the computer-run actors that are not competitors, and
// the events a session reports, in the order they happen.
//
//   SessionPhase, ControllerSource, ControllerIntent     small enums and orders
//   ScorerState / ScorerView                             one score line
//   EntrantState / EntrantView, is_human                 one competitor
//   ChickenMemory, ControlledActorState                  computer-run non-entrants
//   GameSessionEvent                                     the fourteen reports
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "qarto/scene/event.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/serialization.hpp"

namespace qarto::game::session {

using qartore::core::Direction2;
using qartore::core::NodeId;

// The number is what `phase_changed` carries.
enum class SessionPhase : std::uint8_t { GetReady = 0, Running = 1, Over = 2 };

enum class ControllerSource : std::uint8_t { Human = 0, Ai = 1 };

// A pending order from the player: turn toward a direction (snakes) or hop
// that way (crossing chickens).
struct ControllerIntent {
  Direction2 turn = Direction2::Right;
  friend constexpr bool operator==(const ControllerIntent&, const ControllerIntent&) = default;
};

// A score line as the shell sees it: a plain copy.
struct ScorerView {
  std::optional<NodeId> node;
  // The line's key (a cast snake's: the slug of its name).
  std::string id;
  std::string name;
  // "snake", "chicken", or a world scorer's own kind ("vehicle" by default).
  std::string kind;
  // A snake's skin name or a chicken's colour name.
  std::string skin;
  std::string scheme;
  // The order lines were made in; the lower serial wins ties.
  std::uint64_t serial = 0;
  // Never below 0.
  std::int32_t variant = 0;
  // Saturates at the 32-bit limits.
  std::int32_t score = 0;
  friend bool operator==(const ScorerView&, const ScorerView&) = default;
};

// One score line of a session; the same fields as its view.
struct ScorerState : ScorerView {
  ScorerView view() const { return *this; }
};

// A competitor as the shell sees it.
struct EntrantView {
  ScorerView scorer;
  std::int32_t length = 0;
  ControllerSource source = ControllerSource::Ai;
  std::uint8_t lives = 0;
  friend bool operator==(const EntrantView&, const EntrantView&) = default;
};

// One competitor: a snake, or a chicken in the crossing mode.
struct EntrantState {
  // The actor while it exists in the scene.
  std::optional<NodeId> node;
  // Index into the session's spawn slots.
  std::optional<std::size_t> spawn_slot;
  // The actor node it is spawned and respawned from.
  qartore::scene::SerializedNode template_node;
  // Pending human input, taken by every controller pass and cleared on respawn.
  std::optional<ControllerIntent> intent;
  ControllerSource source = ControllerSource::Ai;
  // Index into the session's scorers.
  std::size_t scorer = 0;
  // Versus: leaves the session when its round ends.
  bool ephemeral = false;
  std::uint8_t lives = 0;
  // Seconds before a human crossing chicken may hop again.
  float hop_cooldown = 0.0f;

  // The view with `scorer` (this entrant's line) and the length stored on the
  // template ("snake.length" as an integer, else 0).
  EntrantView view(const ScorerState& scorer) const;
  friend bool operator==(const EntrantState&, const EntrantState&) = default;
};

// An entrant a player steers, not the computer.
inline bool is_human(const EntrantState& entrant) { return entrant.source == ControllerSource::Human; }

// What the chicken controller remembers of one chicken between decisions.
struct ChickenMemory {
  // Seconds before it may decide again.
  float cooldown = 0.0f;
  friend constexpr bool operator==(const ChickenMemory&, const ChickenMemory&) = default;
};

// An actor a computer controller steers although it is no entrant.
struct ControlledActorState {
  NodeId node;
  ChickenMemory chicken_memory;
  ControllerSource source = ControllerSource::Ai;
  friend constexpr bool operator==(const ControlledActorState&, const ControlledActorState&) = default;
};

// What a session reports to the shell, in the order it happened.
namespace event {
// A human snake broke a contact that carries an unlock key.
struct Unlock {
  std::string key;
  friend bool operator==(const Unlock&, const Unlock&) = default;
};
struct EntrantJoined {
  EntrantView entrant;
  friend bool operator==(const EntrantJoined&, const EntrantJoined&) = default;
};
struct EntrantRespawned {
  EntrantView entrant;
  friend bool operator==(const EntrantRespawned&, const EntrantRespawned&) = default;
};
// "crash", "zap" or "crush".
struct Death {
  std::string cause;
  friend bool operator==(const Death&, const Death&) = default;
};
// The glyph of the food a human entrant ate.
struct FoodEaten {
  std::string glyph;
  friend bool operator==(const FoodEaten&, const FoodEaten&) = default;
};
// The world's actor-eaten event as it came, with the two actors' lines.
struct ActorEaten {
  std::optional<ScorerView> eater_scorer;
  std::optional<ScorerView> eaten_scorer;
  qarto::scene::game_event::ActorEaten eaten;
  friend bool operator==(const ActorEaten&, const ActorEaten&) = default;
};
struct PageEntered {
  std::string page;
  friend bool operator==(const PageEntered&, const PageEntered&) = default;
};
struct SurvivorExit {
  friend constexpr bool operator==(const SurvivorExit&, const SurvivorExit&) = default;
};
struct RoundWon {
  ScorerView winner;
  friend bool operator==(const RoundWon&, const RoundWon&) = default;
};
struct Score {
  ScorerView scorer;
  std::int32_t amount = 0;
  friend bool operator==(const Score&, const Score&) = default;
};
struct ScorerUpdated {
  ScorerView scorer;
  friend bool operator==(const ScorerUpdated&, const ScorerUpdated&) = default;
};
// An entrant's lives changed.
struct EntrantChanged {
  EntrantView entrant;
  friend bool operator==(const EntrantChanged&, const EntrantChanged&) = default;
};
struct PhaseChanged {
  SessionPhase phase = SessionPhase::GetReady;
  friend constexpr bool operator==(const PhaseChanged&, const PhaseChanged&) = default;
};
struct GameOver {
  friend constexpr bool operator==(const GameOver&, const GameOver&) = default;
};
}  // namespace event

// The fourteen reports, in their fixed order.
using GameSessionEvent =
    std::variant<event::Unlock, event::EntrantJoined, event::EntrantRespawned, event::Death, event::FoodEaten,
                 event::ActorEaten, event::PageEntered, event::SurvivorExit, event::RoundWon, event::Score,
                 event::ScorerUpdated, event::EntrantChanged, event::PhaseChanged, event::GameOver>;

}  // namespace qarto::game::session

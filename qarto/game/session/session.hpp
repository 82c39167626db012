// One running game: the live scene of one page of a session document, the
// world runtime that simulates it, the competitors with their score lines and
// lives, who steers each actor, the phase, and the mode's rules. The hosting
// shell page owns a session and drives it once a frame; what happened reaches
// the shell only as `GameSessionEvent`s, in the order it happened.
//
// Sections of this header:
//   construction        the four constructors (session.cpp)
//   shared operations   small steps construction and the rules share (session.cpp)
//   views               what the shell reads (views.cpp)
//   frame               the advance, render and setters the shell calls (tick.cpp, views.cpp)
//   rules               the mode rules the frame calls, each in its own file
//   data                the session's fields
//
// The fields are public: the session's rules live in several files and read
// them, and tests check them; the shell goes through the frame operations.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qarto/game/session/asset.hpp"
#include "qarto/game/session/cast.hpp"
#include "qarto/game/session/error.hpp"
#include "qarto/game/session/exits.hpp"
#include "qarto/game/session/state.hpp"
#include "qarto/settings/settings.hpp"
#include "qarto/simulation/nav/search.hpp"
#include "qarto/simulation/runtime.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::game::session {

// A scene's content identity, content revision and lookup revision: equal
// triples mean nothing changed in between.
using SceneStamp = std::array<std::uint64_t, 3>;
SceneStamp scene_stamp(const qartore::scene::Scene& scene);

// The result of one advance: the world's merged outcome and the events in the
// order they arose (those queued before the advance first).
struct ModeAdvance {
  qartore::scene::RuntimeOutcome outcome;
  std::vector<GameSessionEvent> events;
};

// The error of an advance and of the rules it runs.
using RuntimeResult = std::expected<void, qartore::scene::RuntimeError>;

class GameSession {
 public:
  // ---- construction ----------------------------------------------------------

  // The session file at `path`, its document read through `store`, built
  // for `player` with `seed` (the shell passes 8 random bytes), then every
  // contact mask of the new world compiled.
  static std::expected<GameSession, GameSessionError> from_asset_with_player(
      const TypeRegistry& registry, const qartore::assets::AssetStore& store, const qartore::assets::AssetPath& path,
      const PlayerSettings& player, std::uint64_t seed);
  // The same for the default player (character "grassy", no name).
  static std::expected<GameSession, GameSessionError> from_asset(const TypeRegistry& registry,
                                                                 const qartore::assets::AssetStore& store,
                                                                 const qartore::assets::AssetPath& path,
                                                                 std::uint64_t seed);
  // From a document already read; masks are left to the world's first advance.
  static std::expected<GameSession, GameSessionError> from_asset_data_with_player(const TypeRegistry& registry,
                                                                                  const SerializedNode& document,
                                                                                  GameSessionAsset asset,
                                                                                  const PlayerSettings& player,
                                                                                  std::uint64_t seed);
  static std::expected<GameSession, GameSessionError> from_asset_data(const TypeRegistry& registry,
                                                                      const SerializedNode& document,
                                                                      GameSessionAsset asset, std::uint64_t seed);

  GameSession(GameSession&&) noexcept = default;
  GameSession& operator=(GameSession&&) noexcept = default;

  // ---- shared operations -----------------------------------------------------

  // Hands every snake of the world that no entrant is and nobody steers to the computer.
  void register_uncontrolled_snakes();
  // Chonk: the world's snake speed cap at 15 and every entrant reset for chonk.
  qartore::scene::SceneResult<void> configure_mode_world();
  // Sets `actor.spotlight` on the human entrants' actors; refusals are ignored.
  void set_human_spotlight(bool on);

  // ---- views -----------------------------------------------------------------

  // The entrant's view with the length of its live actor.
  EntrantView entrant_view(const EntrantState& entrant) const;
  // Every entrant's `entrant_view`, in entrant order.
  std::vector<EntrantView> entrant_views() const;
  // Every score line, in line order.
  std::vector<ScorerView> scorer_views() const;

  // ---- data ------------------------------------------------------------------

  qartore::scene::Scene scene;
  simulation::WorldRuntime world;
  // The current page's `world.node`; every actor lies below it.
  std::optional<NodeId> world_node;
  // The session document's root, kept to build pages and read page settings.
  SerializedNode document;
  std::string mode;
  // The current page's name.
  std::string page;
  std::vector<std::string> arena_rotation;
  std::int32_t round_win_bonus = 10;
  std::uint8_t starting_lives = 0;
  PlayerSettings player;
  std::uint64_t seed = 0;
  // The computer controllers' random state: the "ai" stream of the page
  // visit, advanced by every draw.
  std::uint64_t ai_seed = 0;
  // How many times each page has been entered.
  std::map<std::string, std::uint64_t, std::less<>> page_visits;
  // Adventure pages left behind.
  std::map<std::string, DormantArea, std::less<>> dormant_areas;
  std::vector<ScorerState> scorers;
  // The competitors, in cast order.
  std::vector<EntrantState> entrants;
  // Computer-run actors that are no entrants.
  std::vector<ControlledActorState> controlled;
  std::vector<SpawnSlot> spawn_slots;
  // Versus: slots with nobody to place, and entrants waiting for a slot.
  std::vector<std::size_t> free_slots;
  std::deque<std::size_t> free_entrants;
  // Made outside an advance; handed out at the start of the next one.
  std::vector<GameSessionEvent> pending_events;
  simulation::nav::SearchWorkspace nav_workspace;
  // World unlocks last applied, and the scene as it was then.
  std::vector<std::string> unlocks;
  std::optional<SceneStamp> unlock_stamp;
  // Versus: the winner of the current round; the shell reads a copy.
  std::optional<ScorerView> round_winner;
  SessionPhase phase = SessionPhase::Over;
  // Seconds left of the get-ready phase.
  float countdown = 0.0f;
  // Adventure: the width cap of the player's snake, and the scene as it was
  // when the cap was last applied.
  std::uint32_t adventure_max_width = 1;
  std::optional<SceneStamp> max_width_stamp;
  // Rows of the shell's viewport on the game.
  std::optional<std::int32_t> view_rows;
  // Score at which the next extra life is given.
  std::int32_t extra_life_threshold = 10000;
  // Versus: the current round has paid its winner.
  bool round_resolved = false;
  // The crossing mode's endless road: all absent or 0 until it is configured.
  std::optional<std::int32_t> crossing_best_row;
  std::optional<float> crossing_progress;
  std::optional<std::int32_t> crossing_dealt_row;
  std::optional<float> crossing_respawn_timer;
  std::optional<float> crossing_camera_row;
  std::uint32_t crossing_segment_count = 0;
  std::int32_t crossing_rows_climbed = 0;

  // ---- rules: mode rules built in their own files ---------------------------

  // Chonk (versus.cpp): puts entrant `index` back to the chonk start.
  qartore::scene::SceneResult<void> reset_chonk_entrant(std::size_t index);
  // Crossing (crossing.cpp): sets up the crossing state for the current page.
  qartore::scene::SceneResult<void> configure_crossing_runtime(const TypeRegistry& registry);

 private:
  GameSession() = default;
};

}  // namespace qarto::game::session

// The cast: the nine playable snake characters and the eight chickens, the
// templates (childless actor documents, not yet placed) built from them, and
// populating a page: reading its `game.snake_spawn` markers into spawn slots,
// removing the markers, placing the human, computer snakes and chickens, and
// making the session's records for them.
//
// Sections:
//   the tables                 CastMember, ChickenCastMember, cast_member, scheme_for_character
//   templates                  snake_template_from_cast, player_snake_template, chicken_template_from_cast
//   records                    entrant_from_template, chicken_scorer_from_template
//   population                 SpawnSlot, CastRequest, PopulatedCast, populate_cast,
//                              apply_snake_spawn_slot, spawn_chicken_actor, register_world_scorers
//
// An adventure page's authored computer snakes become residents: each gets a
// template outside the world and a spawner that brings it back when it is gone.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/game/session/state.hpp"
#include "qarto/settings/settings.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/serialization.hpp"

namespace qarto::game::session {

using qartore::scene::Scene;
using qartore::scene::SceneResult;
using qartore::scene::SerializedNode;
using qartore::scene::TypeRegistry;
using settings::PlayerSettings;

// ---- the tables -------------------------------------------------------------

// One playable snake character.
struct CastMember {
  // What the player's `character` setting stores.
  std::string_view id;
  // The snake's `node.name`.
  std::string_view display_name;
  std::string_view skin;
  // The profile unlock that makes it choosable; none: always choosable.
  std::optional<std::string_view> unlock_key;
  std::uint32_t variant = 0;
  float bravery = 0.0f;
  float wander_chance = 0.0f;
  // Written only when above 1.
  std::int32_t width = 1;
  // Its own base speed in cells per second; none: the simulation's default.
  std::optional<float> speed;
  friend constexpr bool operator==(const CastMember&, const CastMember&) = default;
};

struct ChickenCastMember {
  std::string_view name;
  std::string_view color;
  float cockiness = 0.0f;
  float speed = 0.0f;
  std::int32_t height = 0;
  float hesitation = 0.0f;
  float wander_chance = 0.0f;
  bool male = false;
  friend constexpr bool operator==(const ChickenCastMember&, const ChickenCastMember&) = default;
};

// The nine characters, in the order computer snakes are made.
std::span<const CastMember> cast_members();
// The eight chickens, in the order computer chickens are made; the first,
// "Henrietta", is also the human's chicken in the crossing mode.
std::span<const ChickenCastMember> chicken_cast_members();

// The character whose id is exactly `id`.
std::optional<CastMember> cast_member(std::string_view id);
// Adds `id` to `taken`; true when it was there already (that snake then
// wears the inverted scheme).
bool scheme_for_character(std::set<std::string, std::less<>>& taken, std::string_view id);

// ---- templates --------------------------------------------------------------

// A computer snake of the character. A speed factor other than 1 scales the
// character's own speed, or the default 8 cells per second.
SerializedNode snake_template_from_cast(const CastMember& member, float speed_factor, bool inverted);
// The human's snake: the computer template, named after the player, marked `actor.player`.
SerializedNode player_snake_template(const PlayerSettings& player, const CastMember& member, float speed_factor);
SerializedNode chicken_template_from_cast(const ChickenCastMember& member);

// ---- records ----------------------------------------------------------------

// A competitor's records from its template and, when placed, its node;
// `scorer_index` is where the returned line will stand in the session's list.
std::pair<EntrantState, ScorerState> entrant_from_template(const Scene& scene, std::optional<NodeId> node,
                                                           const SerializedNode& template_node, std::uint8_t lives,
                                                           ControllerSource source, std::uint64_t serial,
                                                           std::size_t scorer_index);
// A computer chicken's score line.
ScorerState chicken_scorer_from_template(const Scene& scene, std::optional<NodeId> node,
                                         const SerializedNode& template_node, std::uint64_t serial);

// ---- population -------------------------------------------------------------

enum class SpawnSpecies : std::uint8_t { Snake, Chicken };

// The most cells a marker's `spawn.length` may ask for: the trail and its
// direction text are made that long, and the value comes from scene data.
inline constexpr std::int32_t max_spawn_length = 4096;

// One `game.snake_spawn` marker, read once when the cast is populated.
struct SpawnSlot {
  // The marker (removed from the scene afterwards).
  NodeId node;
  // The marker's global position minus the world node's.
  qartore::core::Vec3i offset;
  // 1 ..= max_spawn_length.
  std::int32_t length = 4;
  // Seconds, at least 0.
  float ready_delay = 2.0f;
  // 1 ..= 8.
  std::int32_t max_width = 8;
  Direction2 direction = Direction2::Right;
  bool player_slot = true;
  SpawnSpecies species = SpawnSpecies::Snake;
  friend bool operator==(const SpawnSlot&, const SpawnSlot&) = default;
};

struct CastRequest {
  // The session mode.
  std::string_view mode;
  std::optional<NodeId> world_node;
  // Changed in place.
  Scene& scene;
  const TypeRegistry& registry;
  const PlayerSettings& player;
  // 1.5 in the chonk mode, 1.0 otherwise.
  float speed_factor = 1.0f;
  std::uint8_t starting_lives = 0;
  // The computer-only cast policy; page changes always pass false.
  bool ai_only = false;
};

struct PopulatedCast {
  std::vector<EntrantState> entrants;
  std::vector<ScorerState> scorers;
  // Computer chickens and adventure residents.
  std::vector<ControlledActorState> controlled;
  // Kept for the versus modes and computer-only casts; empty otherwise.
  std::vector<SpawnSlot> spawn_slots;
  // Entrants that got no slot (computer-only casts), in queue order.
  std::deque<std::size_t> free_entrants;
  // How many scorer serials were handed out.
  std::uint64_t next_serial = 0;
  // The longest get-ready pause among the slots a human was placed in.
  float ready_delay = 0.0f;
};

// Populates the page in `request.scene`. The first scene failure is returned
// as it is; the scene may then hold part of the cast.
SceneResult<PopulatedCast> populate_cast(const CastRequest& request);

// The snake template placed and shaped for the slot: its head on an even
// column, a straight trail of `length` cells behind it, its width fitted.
SerializedNode apply_snake_spawn_slot(SerializedNode template_node, const SpawnSlot& slot);

// The chicken template placed at the slot and, with a world node, added under
// it: the template as placed and the new node.
SceneResult<std::pair<SerializedNode, std::optional<NodeId>>> spawn_chicken_actor(const CastRequest& request,
                                                                                  SerializedNode template_node,
                                                                                  const SpawnSlot& slot);

// Gives every actor of the world that asks for a score line (`actor.scorer`)
// one, or rebinds the line of the same id to it; new lines take serials from
// `serial_counter`.
void register_world_scorers(const Scene& scene, std::optional<NodeId> world_node, std::vector<ScorerState>& scorers,
                            std::uint64_t& serial_counter);

}  // namespace qarto::game::session

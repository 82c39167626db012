/*
 * Builds a running game from a session asset, or from a document already read, and holds a few
 * small steps that the rules share. The public constructors all lead to from_shared_document,
 * which fills a local session in a fixed order: level, cast and score lines, phase, random
 * streams, then the mode's settings, animators and traffic. Later steps read what earlier ones
 * stored, so the order matters. A failing step returns its error wrapped as a GameSessionError,
 * and the half-built session is dropped.
 */
#include "qarto/game/session/session.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "qarto/game/node_types.hpp"
#include "qarto/game/session/operations.hpp"
#include "qarto/game/session/setup.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/scene/serialization.hpp"

namespace qarto::game::session {

namespace {

using qartore::attributes::AttributeValue;
using qartore::scene::RuntimeError;

GameSessionError scene_error(qartore::scene::SceneError error) { return GameSessionError::scene(std::move(error)); }

// Some marker of the adventure page can take the arriving player: a
// `spawn.player_slot` that is anything but the boolean false (unset counts).
bool has_player_entrance(const Scene& scene, NodeId world_node) {
  for (NodeId id : scene.descendants(world_node)) {
    const qartore::scene::SceneNode* node = scene.node(id);
    if (node == nullptr || node->node_type() != snake_spawn_type()) continue;
    const AttributeValue* slot = node->stored_attribute(attr_spawn_player_slot());
    if (slot == nullptr || *slot != AttributeValue(false)) return true;
  }
  return false;
}

}  // namespace

// The identity is part of the stamp because two different scenes can have reached the same version
// numbers; a scene put in another's place then still compares unequal.
SceneStamp scene_stamp(const Scene& scene) {
  return {scene.identity().identity, scene.content_version(), scene.lookup_version()};
}

std::expected<GameSession, GameSessionError> GameSession::from_asset_with_player(
    const TypeRegistry& registry, const qartore::assets::AssetStore& store, const qartore::assets::AssetPath& path,
    const PlayerSettings& player, std::uint64_t seed) {
  auto asset = GameSessionAsset::load(store, path);
  if (!asset) return std::unexpected(GameSessionError::asset(std::move(asset.error())));
  auto document_path = qartore::assets::AssetPath::make(asset->document);
  if (!document_path) return std::unexpected(GameSessionError::asset(std::move(document_path.error())));
  // Every game a host starts reads the same page document (built-in ones are
  // parsed once per thread).
  auto document = qartore::scene::SerializedScene::load_shared(store, *document_path);
  if (!document) return std::unexpected(GameSessionError::asset(std::move(document.error())));
  // The session shares the kept document's root rather than copying it.
  std::shared_ptr<const SerializedNode> root(*document, &(*document)->root);
  auto session = from_shared_document(registry, std::move(root), std::move(*asset), player, seed);
  if (!session) return session;
  if (session->world_node) {
    // Compiled here because the store is at hand; from_shared_document is not given one. A session
    // without a world skips the step.
    auto compiled = simulation::compile_contact_masks(session->scene, *session->world_node, store);
    if (!compiled) return std::unexpected(scene_error(std::move(compiled.error())));
  }
  return session;
}

std::expected<GameSession, GameSessionError> GameSession::from_asset(const TypeRegistry& registry,
                                                                     const qartore::assets::AssetStore& store,
                                                                     const qartore::assets::AssetPath& path,
                                                                     std::uint64_t seed) {
  return from_asset_with_player(registry, store, path, PlayerSettings{}, seed);
}

std::expected<GameSession, GameSessionError> GameSession::from_asset_data(const TypeRegistry& registry,
                                                                          const SerializedNode& document,
                                                                          GameSessionAsset asset, std::uint64_t seed) {
  return from_asset_data_with_player(registry, document, std::move(asset), PlayerSettings{}, seed);
}

std::expected<GameSession, GameSessionError> GameSession::from_asset_data_with_player(const TypeRegistry& registry,
                                                                                      const SerializedNode& document,
                                                                                      GameSessionAsset asset,
                                                                                      const PlayerSettings& player,
                                                                                      std::uint64_t seed) {
  // The document is copied once into shared ownership, so the caller may change or free its own
  // after the call.
  return from_shared_document(registry, std::make_shared<const SerializedNode>(document), std::move(asset), player,
                              seed);
}

std::expected<GameSession, GameSessionError> GameSession::from_shared_document(
    const TypeRegistry& registry, std::shared_ptr<const SerializedNode> shared, GameSessionAsset asset,
    const PlayerSettings& player, std::uint64_t seed) {
  // The reference outlives the move of shared into the session further down, which hands over
  // ownership without moving the node.
  const SerializedNode& document = *shared;
  GameSession s;
  s.mode = std::move(asset.mode);
  s.page = std::move(asset.start_page);
  s.arena_rotation = std::move(asset.arena_rotation);
  s.round_win_bonus = asset.round_win_bonus;
  s.starting_lives = asset.starting_lives;
  s.seed = seed;

  auto world_node = populate_level(s.scene, registry, document, s.page);
  if (!world_node) return std::unexpected(scene_error(std::move(world_node.error())));
  s.world_node = *world_node;

  // Works on the level just built, before the cast is populated. An adventure page without a
  // usable marker goes straight on to the cast.
  if (s.mode == "adventure" && s.world_node && has_player_entrance(s.scene, *s.world_node)) {
    if (auto ready = prepare_entrance(s.scene, s.world_node, ""); !ready) {
      return std::unexpected(scene_error(std::move(ready.error())));
    }
  }

  const float speed_factor = s.mode == "chonk" ? 1.5f : 1.0f;
  auto cast = populate_cast(CastRequest{s.mode, s.world_node, s.scene, registry, player, speed_factor,
                                        s.starting_lives, asset.cast_policy == CastPolicy::AiOnlyExcludePlayers});
  if (!cast) return std::unexpected(scene_error(std::move(cast.error())));
  s.entrants = std::move(cast->entrants);
  s.scorers = std::move(cast->scorers);
  s.controlled = std::move(cast->controlled);
  s.spawn_slots = std::move(cast->spawn_slots);
  s.free_entrants = std::move(cast->free_entrants);
  // Numbering goes on from where the cast stopped, so that lines made for the world do not repeat
  // a competitor's serial.
  std::uint64_t serial = cast->next_serial;
  register_world_scorers(s.scene, s.world_node, s.scorers, serial);

  // entrant.scorer is an index into s.scorers, so the lines must be in place first. The reports
  // wait in pending_events until the first advance hands them out.
  for (const EntrantState& entrant : s.entrants) {
    s.pending_events.emplace_back(event::EntrantJoined{entrant.view(s.scorers[entrant.scorer])});
  }
  const StartingPhase start = starting_phase(s.entrants, cast->ready_delay);
  s.phase = start.phase;
  s.countdown = start.countdown;

  // Both streams come from the same seed and page and differ in their label alone, so draws by the
  // computer players do not shift those of the world. The assignment replaces the whole runtime
  // and must come before initialize_traffic, whose work would otherwise be lost.
  s.world = simulation::WorldRuntime::with_seed(stream_seed(seed, s.page, 0, "world"));
  s.ai_seed = stream_seed(seed, s.page, 0, "ai");
  s.page_visits.emplace(s.page, 1);
  s.document = std::move(shared);
  s.player = player;

  // Needs the entrants in place, since chonk resets each of them by index.
  if (auto configured = s.configure_mode_world(); !configured) {
    return std::unexpected(scene_error(std::move(configured.error())));
  }
  if (auto posed = initialize_animators(s.scene, s.world_node); !posed) {
    return std::unexpected(GameSessionError::runtime(std::move(posed.error())));
  }
  // Comes after the cast so that the players' snakes are known as entrants; earlier they would
  // look unsteered and go to the computer.
  s.register_uncontrolled_snakes();
  if (s.mode == "crossing") {
    if (auto crossing = s.configure_crossing_runtime(registry); !crossing) {
      return std::unexpected(scene_error(std::move(crossing.error())));
    }
  }
  if (s.world_node) {
    if (auto traffic = s.world.initialize_traffic(s.scene, registry, *s.world_node); !traffic) {
      return std::unexpected(GameSessionError::runtime(std::move(traffic.error())));
    }
  }
  if (s.phase == SessionPhase::GetReady) s.set_human_spotlight(true);
  return s;
}

void GameSession::register_uncontrolled_snakes() {
  // The session:: qualifier is needed: inside the class the plain name finds this member, which
  // hides the free function of the same name.
  session::register_uncontrolled_snakes(scene, world_node, entrants, controlled);
}

qartore::scene::SceneResult<void> GameSession::configure_mode_world() {
  if (mode != "chonk") return {};
  // Without a world only the speed cap is skipped and the entrants are still reset. A world id
  // whose node is gone is an error instead.
  if (world_node) {
    qartore::scene::SceneNode* world = scene.node_mut(*world_node);
    if (world == nullptr) return qartore::scene::scene_fail(qartore::scene::SceneError::missing_node(*world_node));
    auto set = world->set_attribute(simulation::attr_world_snake_speed_cap(), AttributeValue(15.0f));
    if (!set) return qartore::scene::scene_fail(qartore::scene::SceneError::attribute(std::move(set.error())));
  }
  for (std::size_t i = 0; i < entrants.size(); ++i) {
    // The first failing reset ends the loop, and the entrants before it stay reset.
    if (auto reset = reset_chonk_entrant(i); !reset) return reset;
  }
  return {};
}

void GameSession::set_human_spotlight(bool on) { session::set_human_spotlight(scene, entrants, on); }

}  // namespace qarto::game::session

// The world runtime: runs the simulation of one world (the subtree under a
// `world.node`). A game owns one and calls `advance_with_assets` once a frame
// with the frame time; the runtime turns that time into whole fixed steps and
// runs every world system in a fixed order in each. The systems return scene
// commands, which the runtime applies at defined points of the step; the
// events this produces are drained at the end of the step through the world
// resolver, which turns them into deaths, hatching, mouth effects,
// lightning, spawns and removals.
//
// A world is a function of its seed, its scene and the controllers' commands:
// nothing here depends on the clock, addresses or hash-map order.
//
// The runtime keeps only what is not node state: the contact tracker, the
// animator-input bindings, the tongue cycles, the live contacts, the world
// generator, the step count, the event-id counter and the time accumulator
// (and, for their storage only, the step's reusable lists).
//
// Timing scopes "sim.controllers", "sim.movement", "sim.apply",
// "sim.effects", "sim.contacts", "sim.drain_events"; counters
// "sim.catch_up_clamps" and "sim.dropped_us".
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "qarto/simulation/animator_inputs.hpp"
#include "qarto/simulation/contacts.hpp"
#include "qarto/simulation/node_traits.hpp"
#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qarto/simulation/step_filters.hpp"
#include "qarto/simulation/tongue_cycles.hpp"
#include "qarto/simulation/world_config.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/version.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/runtime.hpp"

namespace qarto::simulation {

// What one advance did.
struct WorldAdvanceOutcome {
  // The merged outcome of every step's drain; each step's controller events
  // come first, ahead of its drained events.
  qartore::scene::RuntimeOutcome outcome;
  std::uint64_t steps = 0;
  float simulated_seconds = 0.0f;  // the sum of the steps' lengths
  float dropped_seconds = 0.0f;    // frame time the catch-up limit discarded
  friend bool operator==(const WorldAdvanceOutcome&, const WorldAdvanceOutcome&) = default;
};

// The game's steering: called once per fixed step with the scene and the
// step length; its commands are applied before the world moves.
using WorldControllers = std::function<SceneCommands(const qartore::scene::Scene&, float)>;

class WorldRuntime {
 public:
  static constexpr std::uint64_t default_seed = 0x5eed5eedcafebabeull;
  // At most this many events are dispatched per drain.
  static constexpr std::uint64_t max_events_per_drain = 1024;

  // `with_seed(default_seed)`.
  WorldRuntime();
  static WorldRuntime with_seed(std::uint64_t seed);

  // Synchronises the world's contact masks and starts new road bands, then
  // runs as many fixed steps as the scaled frame time (plus what was left
  // over) holds, at most the catch-up limit's worth; the rest of a longer
  // frame is dropped. Errors of the scene, the configuration, the traffic
  // start-up or a command end the advance; what earlier steps and phases
  // applied stays. Problems of the contact masks are reported on standard
  // error by the sync and do not end it.
  std::expected<WorldAdvanceOutcome, qartore::scene::RuntimeError> advance_with_assets(
      qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry, qartore::core::NodeId world,
      float dt, const WorldControllers& controllers, const qartore::resources::RenderResources& resources);
  // The same with the registry's own render resources; without them, the
  // invalid-content error "world runtime requires asset resources".
  std::expected<WorldAdvanceOutcome, qartore::scene::RuntimeError> advance_with_pre_step(
      qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry, qartore::core::NodeId world,
      float dt, const WorldControllers& controllers);
  // Without controllers.
  std::expected<WorldAdvanceOutcome, qartore::scene::RuntimeError> advance(qartore::scene::Scene& scene,
                                                                           const qartore::scene::TypeRegistry& registry,
                                                                           qartore::core::NodeId world, float dt);

  // Prefills the world's new road bands with the runtime's generator.
  std::expected<void, qartore::scene::RuntimeError> initialize_traffic(qartore::scene::Scene& scene,
                                                                       const qartore::scene::TypeRegistry& registry,
                                                                       qartore::core::NodeId world);

  // Contact begin and end events of the snapshot against the live contacts,
  // with ids from this runtime, and the sensor commands; the snapshot's
  // pairs become the live contacts.
  ContactEvents contact_events(const qartore::scene::Scene& scene, const ContactSnapshot& snapshot);

  // State, for saving digests and for tests.
  const SimpleRng& rng() const { return rng_; }
  std::uint64_t ticks() const { return ticks_; }
  float accumulator() const { return accumulator_; }
  // The contacts that held after the last step.
  const ContactPairs& live_pairs() const { return live_pairs_; }
  const TongueCycles& tongues() const { return tongues_; }
  const qartore::scene::SceneRuntime& scene_runtime() const { return scene_runtime_; }

 private:
  explicit WorldRuntime(std::uint64_t seed);

  struct Step;
  std::expected<qartore::scene::RuntimeOutcome, qartore::scene::RuntimeError> step(
      qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry, qartore::core::NodeId world,
      const WorldConfig& config, const WorldControllers& controllers,
      const qartore::resources::RenderResources& resources);

  ContactTracker contacts_;
  AnimatorInputs animator_inputs_;
  TongueCycles tongues_;
  qartore::scene::SceneRuntime scene_runtime_;
  std::uint64_t ticks_ = 0;
  ContactPairs live_pairs_;
  // Empty between steps; kept for its storage.
  MovedNodes moved_nodes_;
  // The last step's node list, kept for its storage.
  std::vector<qartore::core::NodeId> step_ids_;
  DescentWatch descents_;
  NodeTraitWatch traits_;
  SimpleRng rng_;
  float accumulator_ = 0.0f;
  // The scene, world and structure whose road bands are all prefilled: a
  // band only arrives as a new node, so until the structure changes there
  // is nothing to prefill and the bands are not walked again.
  struct TrafficReady {
    qartore::core::ContentVersion scene;
    qartore::core::NodeId world;
    std::uint64_t structure = 0;
    friend bool operator==(const TrafficReady&, const TrafficReady&) = default;
  };
  std::optional<TrafficReady> traffic_ready_;
};

}  // namespace qarto::simulation

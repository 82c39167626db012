#include "qarto/simulation/runtime.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qarto/simulation/body_damage.hpp"
#include "qarto/simulation/chick.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/chicken.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/interactions.hpp"
#include "qarto/simulation/lifecycle.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snapshots.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/spawners.hpp"
#include "qarto/simulation/step_filters.hpp"
#include "qarto/simulation/tongue.hpp"
#include "qarto/simulation/traffic.hpp"
#include "qarto/simulation/unwind.hpp"
#include "qarto/simulation/world_resolver.hpp"
#include "qartore/animator/evaluation.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/perf/perf.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::RuntimeError;
using qartore::scene::RuntimeOutcome;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneEvent;
using qartore::scene::SceneError;
using qartore::scene::TypeRegistry;

namespace {

constexpr float step_tolerance = 1.1920929e-7f;

using Events = std::vector<SceneEvent>;
template <typename T>
using Result = std::expected<T, RuntimeError>;

RuntimeError scene_error(SceneError error) { return RuntimeError{RuntimeError::Scene{std::move(error)}}; }

// Applies the list with the registry; a refused command ends the step.
Result<Events> apply(Scene& scene, const TypeRegistry& registry, SceneCommands commands,
                     qartore::scene::SceneRuntime& runtime) {
  if (commands.empty()) return Events{};
  auto applied = qartore::scene::apply_commands(scene, &registry, std::move(commands), runtime);
  if (!applied) return std::unexpected(RuntimeError{RuntimeError::Command{applied.error().error, applied.error().index}});
  return std::move(*applied);
}

void append_events(Events& to, Events more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Compiles the world's contact masks. A problem in the data has been
// reported by the sync and only leaves that contact without its mask; play
// goes on. Failures of the scene itself end the advance.
Result<void> sync_world_masks(Scene& scene, NodeId world, const qartore::resources::RenderResources& resources) {
  auto synced = sync_contact_masks(scene, world, resources.assets());
  if (synced || synced.error().get_if<SceneError::InvalidContent>()) return {};
  return std::unexpected(scene_error(std::move(synced.error())));
}

// An index of the world's current regions, published on the world node.
std::shared_ptr<const WorldIndex> published_index(Scene& scene, NodeId world) {
  auto index = std::make_shared<const WorldIndex>(WorldIndex::build(scene, world));
  index->publish(scene, world);
  return index;
}

// Seconds as whole microseconds, rounded half away from zero and saturating.
std::uint64_t microseconds(float seconds) {
  const double us = std::round(static_cast<double>(seconds) * 1'000'000.0);
  return us > 0.0 ? qartore::core::saturating_cast<std::uint64_t>(us) : 0;
}

// The nodes a traffic command moves to another cell.
void mark_moved_vehicles(const Scene& scene, const SceneCommands& traffic, WorldIndex& index) {
  for (const SceneCommand& command : traffic) {
    const auto* set = command.get_if<SceneCommand::SetAttribute>();
    if (!set || set->id != qartore::scene::attr_local_position()) continue;
    const auto* to = set->value.get_if<qartore::core::Vec3i>();
    const qartore::scene::SceneNode* node = scene.node(set->node);
    if (to && node && *to != node->local_position()) index.moved_nodes().insert(set->node);
  }
}

// Each stepped snake's shape after its move, as the index it moved against
// prepared it, goes to the next index build, which would otherwise read the
// body it has just worked out. Only moves made with the snake's contact
// settings, of a snake still at the height they were made at.
void hand_over_steps(const Scene& scene, NodeId world, const WorldIndex& index, std::span<const SteppedSnake> stepped) {
  for (const SteppedSnake& s : stepped) {
    const qartore::scene::SceneNode* node = scene.node(s.node);
    if (!node) continue;
    std::shared_ptr<const PreparedSnakeMove> move = index.prepared_snake_move(s.node, s.head.x, s.head.y, s.width);
    if (!move || !move->with_contact || move->regions.empty()) continue;
    const auto global = scene.global_position(s.node);
    const float z = static_cast<float>(global ? global->z : 0);
    if (move->regions.front().base_z != z) continue;
    snapshots::hand_over(scene, world, s.node, node->version(), std::move(move));
  }
}

}  // namespace

WorldRuntime::WorldRuntime() : WorldRuntime(default_seed) {}

WorldRuntime::WorldRuntime(std::uint64_t seed) : tongues_(seed), rng_{seed} {
  scene_runtime_.set_max_events_per_drain(max_events_per_drain);
}

WorldRuntime WorldRuntime::with_seed(std::uint64_t seed) { return WorldRuntime(seed); }

std::expected<void, RuntimeError> WorldRuntime::initialize_traffic(Scene& scene, const TypeRegistry& registry,
                                                                   NodeId world) {
  const auto ready = [&] { return TrafficReady{scene.identity(), world, scene.structure_revision()}; };
  if (traffic_ready_ == ready()) return {};
  auto initialized = qarto::simulation::initialize_traffic(scene, registry, world, rng_);
  if (initialized) traffic_ready_ = ready();
  return initialized;
}

ContactEvents WorldRuntime::contact_events(const Scene& scene, const ContactSnapshot& snapshot) {
  return qarto::simulation::contact_events(live_pairs_, scene, snapshot, scene_runtime_);
}

std::expected<WorldAdvanceOutcome, RuntimeError> WorldRuntime::advance(Scene& scene, const TypeRegistry& registry,
                                                                       NodeId world, float dt) {
  return advance_with_pre_step(scene, registry, world, dt, WorldControllers{});
}

std::expected<WorldAdvanceOutcome, RuntimeError> WorldRuntime::advance_with_pre_step(
    Scene& scene, const TypeRegistry& registry, NodeId world, float dt, const WorldControllers& controllers) {
  const auto& resources = registry.resources();
  if (!resources) {
    return std::unexpected(scene_error(SceneError{SceneError::InvalidContent{"world runtime requires asset resources"}}));
  }
  return advance_with_assets(scene, registry, world, dt, controllers, *resources);
}

std::expected<WorldAdvanceOutcome, RuntimeError> WorldRuntime::advance_with_assets(
    Scene& scene, const TypeRegistry& registry, NodeId world, float dt, const WorldControllers& controllers,
    const qartore::resources::RenderResources& resources) {
  if (auto synced = sync_world_masks(scene, world, resources); !synced) return std::unexpected(synced.error());
  if (auto started = initialize_traffic(scene, registry, world); !started) return std::unexpected(started.error());
  const auto config = WorldConfig::read(scene, world);
  if (!config) return std::unexpected(config.error());

  const float frame = std::isnan(dt) ? 0.0f : qartore::core::max_f(dt, 0.0f);
  const float raw = accumulator_ + frame * config->time_scale;
  const float cap = qartore::core::max_f(config->max_catch_up, config->fixed_step);
  accumulator_ = qartore::core::min_f(raw, cap);
  WorldAdvanceOutcome outcome;
  outcome.dropped_seconds = qartore::core::max_f(raw - accumulator_, 0.0f);
  if (outcome.dropped_seconds > 0.0f) {
    qartore::perf::count("sim.catch_up_clamps", 1);
    qartore::perf::count("sim.dropped_us", microseconds(outcome.dropped_seconds));
  }

  while (accumulator_ + step_tolerance >= config->fixed_step) {
    accumulator_ -= config->fixed_step;
    ++outcome.steps;
    outcome.simulated_seconds += config->fixed_step;
    auto stepped = step(scene, registry, world, *config, controllers, resources);
    if (!stepped) return std::unexpected(stepped.error());
    outcome.outcome.merge(std::move(*stepped));
  }

  if (auto tongues = sync_snake_tongues(scene, registry, world); !tongues) {
    return std::unexpected(scene_error(std::move(tongues.error())));
  }
  return outcome;
}

std::expected<RuntimeOutcome, RuntimeError> WorldRuntime::step(Scene& scene, const TypeRegistry& registry,
                                                               NodeId world, const WorldConfig& config,
                                                               const WorldControllers& controllers,
                                                               const qartore::resources::RenderResources& resources) {
  const float h = config.fixed_step;
  const auto run = [&](SceneCommands commands) { return apply(scene, registry, std::move(commands), scene_runtime_); };
  const auto sync = [&] { return sync_world_masks(scene, world, resources); };

  // 1-2. The start snapshot: the tracker's while the scene is the one it saw.
  if (auto synced = sync(); !synced) return std::unexpected(synced.error());
  std::optional<ContactSnapshot> start = contacts_.previous(scene, world);
  if (!start) {
    live_pairs_.clear();
    start = contacts_.update(scene, world, published_index(scene, world));
  }
  const std::uint64_t start_version = scene.content_version();

  // 3-5. Descent: what this step's animation lowers damages while it falls.
  const std::shared_ptr<const std::vector<NodeId>> shared_ids = shared_world_node_ids(scene, world);
  const std::vector<NodeId>& world_ids = *shared_ids;
  const std::vector<DescentProbe> probes = descents_.probes(scene, world_ids);
  const auto now = static_cast<float>(static_cast<double>(ticks_) * static_cast<double>(h));
  if (auto animated = run(qartore::animator::animator_commands(scene, world, now, false)); !animated) {
    return std::unexpected(animated.error());
  }
  for (const DescentProbe& probe : probes) {
    const auto bounds = scene.global_bounds(probe.source);
    if (!bounds) return std::unexpected(scene_error(bounds.error()));
    qartore::scene::SceneNode* node = scene.node_mut(probe.node);
    if (!node) qartore::core::fatal("descent marker node exists");
    auto written = node->set_attribute(attr_contact_descending(), AttributeValue(bounds->origin.z < probe.z));
    if (!written) return std::unexpected(scene_error(SceneError::attribute(written.error())));
  }

  // 6-8. The controllers steer against a published index: the start
  // snapshot's own while the animation changed nothing, as a build would
  // find it (it reuses a published spatial part whose scene is unchanged).
  if (auto synced = sync(); !synced) return std::unexpected(synced.error());
  WorldIndex controller_index =
      scene.content_version() == start_version ? WorldIndex(*start->index) : WorldIndex::build(scene, world);
  controller_index.moved_nodes().clear();
  controller_index.publish(scene, world);
  const std::uint64_t controller_version = scene.content_version();
  Events controller_events;
  {
    const qartore::perf::Scope scope("sim.controllers");
    SceneCommands steering = controllers ? controllers(scene, h) : SceneCommands{};
    if (!steering.empty()) {
      auto applied = run(std::move(steering));
      if (!applied) return std::unexpected(applied.error());
      controller_events = std::move(*applied);
    }
  }

  // 9-10. The movement index and the step's view, its list in the last one's storage.
  step_node_list_into(world_ids, world, step_ids_);
  StepView view{std::move(step_ids_),
                scene.content_version() == controller_version ? std::move(controller_index)
                                                              : WorldIndex::build(scene, world)};
  view.index->publish(scene, world);
  const ContactSnapshot moving = contacts_.update(scene, world, view.index);

  // 11-12. Traffic, then every mover's proposal, resolved together.
  SceneCommands traffic = traffic_commands_in(scene, view.ids, h, rng_);
  view.index->moved_nodes() = std::exchange(moved_nodes_, {});
  mark_moved_vehicles(scene, traffic, *view.index);
  MovementResolution movement;
  {
    const qartore::perf::Scope scope("sim.movement");
    // Nothing below writes the scene until the step's commands are applied.
    traits_.sort(scene, view.ids);
    const std::span<const NodeId> movers = traits_.having(NodeTrait::Mover);
    const std::vector<WorldProposal> proposals = movement_proposals(scene, movers, h);
    for (const WorldProposal& proposal : proposals) {
      const auto* command = std::get_if<SceneCommand>(&proposal.value);
      const auto* move = command ? command->get_if<SceneCommand::Move>() : nullptr;
      if (move) view.index->moved_nodes().insert(move->node);
    }
    movement = resolve_world_proposals(scene, world, *view.index, proposals);
  }

  // 13-15. The actors' commands, lifecycles not touched by them, and the
  // removals held back until the physical contacts have seen their nodes.
  // Gathered first, in this order (the generator is drawn in it), then
  // joined into one list sized once rather than grown list by list.
  SceneCommands parts[] = {
      std::move(movement.commands),
      chick_commands(scene, world, view, rng_),
      chicken_commands(scene, world, view, h, rng_),
      crush_recovery_commands(scene, *moving.index, *moving.pairs),
      unwind_commands(scene, world, traits_.having(NodeTrait::Unwinding), h),
      spawner_commands(scene, traits_.having(NodeTrait::Spawner), traits_.having(NodeTrait::Source), h, rng_),
      std::move(traffic),
  };
  std::size_t total = 0;
  for (const SceneCommands& part : parts) total += part.size();
  const std::size_t movement_commands = parts[0].size();
  SceneCommands commands = std::move(parts[0]);
  commands.reserve(total);
  for (SceneCommands& part : std::span(parts).subspan(1)) {
    commands.insert(commands.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  const std::span<const NodeId> timed = traits_.having(NodeTrait::Timed);
  append(commands, lifecycle_commands(scene, lifecycle_candidates(timed, lifecycle_touched(commands)), h));
  // A snake some later command writes too is not as its move alone leaves it.
  std::erase_if(movement.stepped, [&](const SteppedSnake& s) {
    return std::any_of(commands.begin() + static_cast<std::ptrdiff_t>(movement_commands), commands.end(),
                       [&](const SceneCommand& c) { return writes_node(c, s.node); });
  });
  const NodeSet removals = take_removals(commands);

  // 16. Apply; the events start the step's list.
  Events events;
  {
    const qartore::perf::Scope scope("sim.apply");
    auto applied = run(std::move(commands));
    if (!applied) return std::unexpected(applied.error());
    events = std::move(*applied);
  }
  hand_over_steps(scene, world, *view.index, movement.stepped);

  // 17-18. After the moves: bites, meals, crushes, breaks and damage.
  if (auto synced = sync(); !synced) return std::unexpected(synced.error());
  ContactSnapshot settled = contacts_.update(scene, world, published_index(scene, world));
  const std::uint64_t settled_version = scene.content_version();
  if (auto contacts = resolve_physical_contacts(scene, registry, scene_runtime_, *view.index, *settled.index,
                                                *settled.pairs, movement.refused, events);
      !contacts) {
    return std::unexpected(RuntimeError{RuntimeError::Command{std::move(contacts.error()), std::nullopt}});
  }

  // 19. The held-back removals, in id order; a node gone with an earlier subtree is skipped.
  for (const NodeId id : removals) {
    if (!scene.node(id)) continue;
    if (auto removed = run({SceneCommand::RemoveSubtree{id}}); !removed) return std::unexpected(removed.error());
  }

  // 20-21. Contact begin and end, and splashes where effects newly touch.
  if (auto synced = sync(); !synced) return std::unexpected(synced.error());
  SceneCommands sensor_commands;
  {
    const qartore::perf::Scope scope("sim.effects");
    const ContactSnapshot final_snapshot = scene.content_version() == settled_version
                                               ? settled
                                               : contacts_.update(scene, world, published_index(scene, world));
    ContactEvents contact = contact_events(scene, final_snapshot);
    append_events(events, std::move(contact.events));
    sensor_commands = std::move(contact.commands);
    SceneCommands disturbances = disturbance_commands(world, *start, final_snapshot);
    if (!disturbances.empty()) {
      auto applied = run(std::move(disturbances));
      if (!applied) return std::unexpected(applied.error());
      append_events(events, std::move(*applied));
    }
  }

  // 22. Sensors, then the animator inputs that follow them.
  {
    const qartore::perf::Scope scope("sim.contacts");
    auto sensed = run(std::move(sensor_commands));
    if (!sensed) return std::unexpected(sensed.error());
    append_events(events, std::move(*sensed));
    if (auto inputs = run(animator_inputs_.commands(scene, world)); !inputs) return std::unexpected(inputs.error());
  }

  // 23-24. Stale lifecycle signals go; tongues flick.
  drop_stale_lifecycle_signals(scene, events);
  auto flicked = run(tongues_.commands(scene, world, h));
  if (!flicked) return std::unexpected(flicked.error());
  append_events(events, std::move(*flicked));

  // 25-26. The drain; the controllers' events lead the step's outcome.
  RuntimeOutcome outcome;
  {
    const qartore::perf::Scope scope("sim.drain_events");
    WorldResolver resolver(rng_);
    auto drained = qartore::scene::drain_events(scene_runtime_, scene, registry, std::move(events), resolver);
    if (!drained) return std::unexpected(drained.error());
    outcome = std::move(*drained);
  }
  outcome.events.insert(outcome.events.begin(), std::make_move_iterator(controller_events.begin()),
                        std::make_move_iterator(controller_events.end()));
  moved_nodes_ = std::move(view.index->moved_nodes());
  moved_nodes_.clear();
  step_ids_ = std::move(view.ids);
  ++ticks_;
  return outcome;
}

}  // namespace qarto::simulation

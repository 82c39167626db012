/*
 * Free functions that work on the scene and cast records handed to them and keep no state of their
 * own between calls. Records refer to actors by node id, so an id is looked up in the scene at
 * each use and a null result means the actor is gone. Choosing the phase needs no scene; failure
 * is reported to the caller just by the animator step.
 */
#include "qarto/game/session/setup.hpp"

#include <algorithm>

#include "qarto/simulation/schema.hpp"
#include "qartore/animator/evaluation.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::game::session {

StartingPhase starting_phase(std::span<const EntrantState> entrants, float ready_delay) {
  if (entrants.empty()) return {SessionPhase::Over, 0.0f};
  // True for an empty range too, so the empty cast has to be handled first or it would start
  // Running.
  const bool all_computer =
      std::ranges::all_of(entrants, [](const EntrantState& e) { return e.source == ControllerSource::Ai; });
  // The negated comparison also sends a NaN delay to Running. One human with delay 3 gets GetReady
  // and 3; with 0, Running.
  if (all_computer || !(ready_delay > 0.0f)) return {SessionPhase::Running, 0.0f};
  return {SessionPhase::GetReady, ready_delay};
}

void register_uncontrolled_snakes(const qartore::scene::Scene& scene, std::optional<NodeId> world_node,
                                  std::span<const EntrantState> entrants,
                                  std::vector<ControlledActorState>& controlled) {
  // Comes before the world check, so stale entries go even when there is no world.
  std::erase_if(controlled, [&](const ControlledActorState& entry) { return scene.node(entry.node) == nullptr; });
  if (!world_node) return;
  std::vector<NodeId> below = scene.descendants(*world_node);
  std::ranges::sort(below);
  for (NodeId id : below) {
    const qartore::scene::SceneNode* node = scene.node(id);
    if (node == nullptr || node->node_type() != simulation::snake_type()) continue;
    if (std::ranges::any_of(entrants, [&](const EntrantState& e) { return e.node == id; })) continue;
    // Also sees entries pushed by this loop or an earlier call, so repeated calls add no
    // duplicates.
    if (std::ranges::any_of(controlled, [&](const ControlledActorState& c) { return c.node == id; })) continue;
    controlled.push_back(ControlledActorState{id, {}, ControllerSource::Ai});
  }
}

void set_human_spotlight(qartore::scene::Scene& scene, std::span<const EntrantState> entrants, bool on) {
  for (const EntrantState& entrant : entrants) {
    if (entrant.source != ControllerSource::Human || !entrant.node) continue;
    if (qartore::scene::SceneNode* node = scene.node_mut(*entrant.node)) {
      // A refusal (an actor type without the attribute) is no reason to stop a game.
      (void)node->set_attribute(simulation::attr_actor_spotlight(), qartore::attributes::AttributeValue(on));
    }
  }
}

std::expected<void, qartore::scene::RuntimeError> initialize_animators(qartore::scene::Scene& scene,
                                                                       std::optional<NodeId> world_node) {
  auto commands = qartore::animator::animator_commands(scene, world_node.value_or(scene.root()), 0.0f, false);
  if (commands.empty()) return {};
  qartore::scene::SceneRuntime runtime;
  auto applied = qartore::scene::apply_commands(scene, nullptr, std::move(commands), runtime);
  // The error keeps the index of the command that failed.
  if (!applied) {
    return std::unexpected(qartore::scene::RuntimeError{
        qartore::scene::RuntimeError::Command{std::move(applied.error().error), applied.error().index}});
  }
  return {};
}

EntrantView entrant_view(const qartore::scene::Scene& scene, const EntrantState& entrant, const ScorerState& line) {
  // An unset id and a vanished node both end as null, giving length 0.
  const qartore::scene::SceneNode* node = entrant.node ? scene.node(*entrant.node) : nullptr;
  const std::int32_t length = node != nullptr ? node->attr_int(simulation::attr_snake_length(), 0) : 0;
  return EntrantView{line.view(), length, entrant.source, entrant.lives};
}

}  // namespace qarto::game::session

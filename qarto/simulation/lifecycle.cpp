/*
 * Turns one step of ageing into commands and leaves the scene itself unchanged.
 * `lifecycle_entries` reads the timers into plain values; `lifecycle_commands` then gathers all
 * nodes about to be removed before it builds any command, so an ancestor counts wherever it stands
 * in `ids`.
 */
#include "qarto/simulation/lifecycle.hpp"

#include <algorithm>
#include <set>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::core::max_f;

std::vector<LifecycleEntry> lifecycle_entries(const qartore::scene::Scene& scene, std::span<const NodeId> ids,
                                              float dt) {
  // Built on a thread's first call and reused by its later ones.
  thread_local const AttributeSlot enabled(attr_lifecycle_enabled()), age_slot(attr_lifecycle_age()),
      duration_slot(attr_lifecycle_duration()), state(attr_lifecycle_state()),
      remove(attr_lifecycle_remove_on_finished());
  std::vector<LifecycleEntry> entries;
  for (const NodeId id : ids) {
    const qartore::scene::SceneNode* node = scene.node(id);
    if (!node) continue;
    if (!enabled.read_bool(*node, false)) continue;
    // A stored age of -2 with dt 0.5 gives 0.5, not -1.5.
    const float age = max_f(age_slot.read_float(*node, 0.0f), 0.0f) + max_f(dt, 0.0f);
    // A duration of 0 or below finishes the timer on its first step, even with dt 0.
    const float duration = max_f(duration_slot.read_float(*node, 1.0f), 0.0f);
    entries.push_back({std::string(state.read_str(*node, "default")), id, age, age >= duration,
                       remove.read_bool(*node, false)});
  }
  return entries;
}

SceneCommands lifecycle_commands(const qartore::scene::Scene& scene, std::span<const NodeId> ids, float dt) {
  const std::vector<LifecycleEntry> entries = lifecycle_entries(scene, ids, dt);
  std::set<NodeId> removing;
  for (const LifecycleEntry& entry : entries) {
    if (entry.finished && entry.remove_on_finished) removing.insert(entry.node);
  }
  const auto goes_with_ancestor = [&](NodeId id) {
    if (removing.empty()) return false;
    auto chain = scene.parent_chain(id);
    if (!chain) return false;
    // The chain's first entry is skipped so that a node being removed does not match itself and
    // lose its own commands.
    return std::any_of(chain->begin() + 1, chain->end(), [&](NodeId up) { return removing.contains(up); });
  };

  SceneCommands out;
  for (const LifecycleEntry& entry : entries) {
    if (goes_with_ancestor(entry.node)) continue;
    out.push_back(set_attribute(entry.node, attr_lifecycle_age(), AttributeValue(entry.age)));
    if (!entry.finished) continue;
    // Once applied, later steps pass over this node, so its finish is announced once.
    out.push_back(set_attribute(entry.node, attr_lifecycle_enabled(), AttributeValue(false)));
    out.push_back(qartore::scene::SceneCommand::EmitEvent{
        qartore::scene::SceneEventKind::LifecycleState{entry.state}, entry.node});
    // Comes after the state event, so the finish is announced before destruction is requested.
    if (entry.remove_on_finished) out.push_back(emit_game(entry.node, scene::game_event::DestroyRequest{entry.node}));
  }
  return out;
}

}  // namespace qarto::simulation

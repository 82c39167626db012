// Lifecycle timers: any node that opts in with "lifecycle.enabled" ages by
// each fixed step; when its age reaches "lifecycle.duration" the timer turns
// itself off, announces the finished state to the node (a `LifecycleState`
// event with the "lifecycle.state" text) and, with
// "lifecycle.remove_on_finished", asks for the node's destruction. The world
// resolver decides what a finished state means.
#pragma once

#include <span>
#include <string>

#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// One timed node in one step.
struct LifecycleEntry {
  std::string state;  // "lifecycle.state", "default" when absent
  qartore::core::NodeId node;
  float age = 0.0f;  // after this step
  bool finished = false;
  bool remove_on_finished = false;
  friend bool operator==(const LifecycleEntry&, const LifecycleEntry&) = default;
};

// The timed nodes among `ids` (existing, "lifecycle.enabled" the bool true),
// in order: age = max(stored, 0) + max(dt, 0), finished once it reaches
// max(duration, 0).
std::vector<LifecycleEntry> lifecycle_entries(const qartore::scene::Scene& scene,
                                              std::span<const qartore::core::NodeId> ids, float dt);

// Per entry: the new age; when finished also the timer switched off, the
// `LifecycleState` event and, when asked, a `DestroyRequest`. An entry below
// a node that finishes and is removed in the same step gets nothing: it goes
// with its ancestor.
SceneCommands lifecycle_commands(const qartore::scene::Scene& scene, std::span<const qartore::core::NodeId> ids,
                                 float dt);

}  // namespace qarto::simulation

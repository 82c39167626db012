// Changing a scene through commands, and the scene operations that work
// through the node-type registry:
//   apply_commands, apply_command_inner   apply a list in order / one command
//   dispatch_registered_event             hand one event to the hooks of its
//                                         target and then its ancestors
//   sync_composites                       let composite types bring their
//                                         internal children up to date
//   internal_child                        how those hooks find their parts again
//
// Free functions over `Scene`, so that the graph does not depend on the
// registry or on commands.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/runtime.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qartore::scene {

class TypeRegistry;

// Where a command list stopped: the commands before `index` stay applied
// (nothing is rolled back), the failing one and those after it were not
// applied, and the events emitted so far are dropped.
struct CommandListError {
  std::size_t index = 0;
  CommandError error;

  // The command error's own text.
  std::string message() const { return error.message(); }
  friend bool operator==(const CommandListError&, const CommandListError&) = default;
};

// CommandListError { index: 2, error: ... }
core::DebugRepr debug_repr(const CommandListError& error);

// Applies `commands` in order and returns the events they emitted, with ids
// taken from `runtime` in list order. `registry` may be null; commands that
// need node types then fail with `RequiresTypeRegistry`.
std::expected<std::vector<SceneEvent>, CommandListError> apply_commands(Scene& scene, const TypeRegistry* registry,
                                                                        std::vector<SceneCommand> commands,
                                                                        SceneRuntime& runtime);

// One command. Moving the authored position of a node whose parent lays out
// its children sets the scene's `layout_requested`.
CommandResult<CommandOutcome> apply_command_inner(Scene& scene, const TypeRegistry* registry, SceneCommand command,
                                                  SceneRuntime& runtime);

// Walks from the event's target up to the root, skipping hidden and
// deck-hidden nodes and nodes whose type is unregistered or has no event hook,
// and collects the hooks' commands until one answers handled. Nothing is
// applied. Fails only when the parent chain cannot be built.
SceneResult<DispatchOutcome> dispatch_registered_event(const Scene& scene, const TypeRegistry& registry,
                                                       const SceneEvent& event);

// Calls the composite-sync hook of every node, in ascending id order, over a
// snapshot of the ids: nodes a hook adds wait for the next pass, nodes a hook
// removes are skipped. Fails on the first node of an unregistered type and on
// the first hook error. The nodes with a hook are found once per registry
// version and lookup counter, so a call costs what the composites cost; a
// node a hook turns into a composite waits for the next pass too.
SceneResult<void> sync_composites(Scene& scene, const TypeRegistry& registry);

// The first existing internal child of `parent`, in child order, that passes
// `test`; none when the parent is absent or has no such child.
template <typename Test>
std::optional<core::NodeId> internal_child(const Scene& scene, core::NodeId parent, Test&& test) {
  const SceneNode* node = scene.node(parent);
  if (!node) return std::nullopt;
  for (const core::NodeId id : node->children()) {
    const SceneNode* child = scene.node(id);
    if (child && child->internal() && test(*child)) return id;
  }
  return std::nullopt;
}

}  // namespace qartore::scene

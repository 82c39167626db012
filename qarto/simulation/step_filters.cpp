/*
 * Decides, from the scene and the lists of a fixed step, which nodes, commands and events a phase
 * should deal with. Nothing here writes to the scene: results are returned, or the caller's own
 * list is trimmed in place. The touched set gathered from a command list is what the lifecycle
 * candidates are filtered by. Descent probing alone keeps state between calls, remembering per
 * node whether the rule applies while reading the height afresh.
 */
#include "qarto/simulation/step_filters.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <variant>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::core::NodeId;
using qartore::scene::SceneCommand;

std::vector<NodeId> step_node_list(std::span<const NodeId> ids, NodeId world) {
  std::vector<NodeId> out;
  step_node_list_into(ids, world, out);
  return out;
}

// The ids must not view the storage of the output list, which is cleared before they are read.
void step_node_list_into(std::span<const NodeId> ids, NodeId world, std::vector<NodeId>& out) {
  out.clear();
  out.reserve(ids.size());
  std::ranges::copy_if(ids, std::back_inserter(out), [world](NodeId id) { return id != world; });
}

std::optional<DescentProbe> descent_probe(const qartore::scene::Scene& scene, NodeId node) {
  const qartore::scene::SceneNode* found = scene.node(node);
  // A node without the attribute counts as "always" and gets no probe.
  if (!found || found->attr_str(attr_contact_damage_when(), "always") != "descending") return std::nullopt;
  const auto compiled = found->runtime_cache<CompiledContact>();
  const NodeId source = compiled ? compiled->source : node;
  const auto bounds = scene.global_bounds(source);
  if (!bounds) return std::nullopt;
  return DescentProbe{node, source, bounds->origin.z};
}

std::vector<DescentProbe> DescentWatch::probes(const qartore::scene::Scene& scene, std::span<const NodeId> ids) {
  // Entries are indexed by id number alone, so those of another scene would be taken for this
  // scene's nodes.
  if (scene_ != scene.identity()) {
    scene_ = scene.identity();
    seen_.clear();
  }
  std::vector<DescentProbe> out;
  for (const NodeId id : ids) {
    const qartore::scene::SceneNode* node = scene.node(id);
    if (!node) continue;
    // Id 7 needs eight entries; new ones start at version 0, meaning unread. The reference is
    // taken after the resize, which may move the storage.
    if (id.value >= seen_.size()) seen_.resize(id.value + 1);
    Seen& seen = seen_[id.value];
    // The stored number is one above the node's version, so a node at version 0 still differs from
    // an unread entry.
    if (seen.version != node->version() + 1) {
      // Vehicles, snakes and hens change at every step, their damage rule
      // hardly ever: it is read again only once it may have been written.
      if (seen.version == 0 || !seen.damage_when.holds(scene, *node)) {
        thread_local const AttributeSlot damage_when(attr_contact_damage_when());
        seen.descending = damage_when.read_str(*node, "always") == "descending";
        seen.damage_when.renew(scene, *node, attr_contact_damage_when());
      }
      // Stored even when the stamp held and nothing was read again, so the stamp is not asked once
      // more until the next change. A node read at version 4 holds 5; at version 6 the stamp is
      // checked and 7 is stored.
      seen.version = node->version() + 1;
    }
    if (!seen.descending) continue;
    // Built anew at each call because the source's height may move without the rule changing.
    if (auto probe = descent_probe(scene, id)) out.push_back(*probe);
  }
  return out;
}

// Commands without a branch of their own must have a node field, or this does not compile; a new
// kind that lacks one needs its own case.
bool writes_node(const SceneCommand& command, NodeId node) {
  return std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, SceneCommand::EmitEvent>) {
          return false;
        } else if constexpr (std::is_same_v<C, SceneCommand::AddTypedNode> ||
                             std::is_same_v<C, SceneCommand::AddSerializedChild>) {
          return c.parent == node;
        } else if constexpr (std::is_same_v<C, SceneCommand::Reparent>) {
          return c.node == node || c.parent == node;
        } else {
          return c.node == node;
        }
      },
      command.value);
}

NodeSet lifecycle_touched(std::span<const SceneCommand> commands) {
  // Pointers to the ids spare copying them for each call.
  const std::array lifecycle_ids{&attr_lifecycle_enabled(), &attr_lifecycle_age(), &attr_lifecycle_state(),
                                 &attr_lifecycle_duration(), &attr_lifecycle_remove_on_finished()};
  NodeSet touched;
  for (const SceneCommand& command : commands) {
    const auto* set = command.get_if<SceneCommand::SetAttribute>();
    if (set && std::ranges::any_of(lifecycle_ids, [&](const AttributeId* id) { return *id == set->id; })) {
      touched.insert(set->node);
    }
  }
  return touched;
}

// An id that occurs twice and is untouched is kept twice.
std::vector<NodeId> lifecycle_candidates(std::span<const NodeId> ids, const NodeSet& touched) {
  std::vector<NodeId> out;
  out.reserve(ids.size());
  std::ranges::copy_if(ids, std::back_inserter(out), [&](NodeId id) { return !touched.contains(id); });
  return out;
}

NodeSet take_removals(SceneCommands& commands) {
  NodeSet removals;
  std::erase_if(commands, [&](const SceneCommand& command) {
    const auto* remove = command.get_if<SceneCommand::RemoveSubtree>();
    // The node is recorded before its command is erased, since the pointer leads into that
    // command. Two removals of one node leave a single entry.
    if (remove) removals.insert(remove->node);
    return remove != nullptr;
  });
  return removals;
}

void drop_stale_lifecycle_signals(const qartore::scene::Scene& scene,
                                  std::vector<qartore::scene::SceneEvent>& events) {
  std::erase_if(events, [&](const qartore::scene::SceneEvent& event) {
    const auto* signal = event.kind.get_if<qartore::scene::SceneEventKind::LifecycleState>();
    if (!signal) return false;
    const qartore::scene::SceneNode* node = scene.node(event.target);
    // An event saying "lightning" is dropped once its node's state reads otherwise. A missing
    // attribute reads as empty, so it matches only an event whose state is empty.
    return node && node->attr_str(attr_lifecycle_state(), "") != signal->state;
  });
}

}  // namespace qarto::simulation

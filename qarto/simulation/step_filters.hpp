// The small filters of the world's fixed step: which nodes a phase walks,
// which nodes are probed for descent, which lifecycles an earlier phase of
// the same step touched, which removals wait until the physical contacts
// have seen their nodes, and which lifecycle signals went stale before the
// drain. Each is a pure function of the scene and the step's lists, but for
// `DescentWatch`, which keeps what it read.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/version.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

using NodeSet = std::set<qartore::core::NodeId>;

// The command may change the node itself, or its place among its children:
// every command but an event that names it (an added child by its parent).
bool writes_node(const qartore::scene::SceneCommand& command, qartore::core::NodeId node);

// The world's ids without the world node itself (every occurrence), in order.
std::vector<qartore::core::NodeId> step_node_list(std::span<const qartore::core::NodeId> ids,
                                                  qartore::core::NodeId world);
// The same into `out`, replacing what it held and keeping its storage.
void step_node_list_into(std::span<const qartore::core::NodeId> ids, qartore::core::NodeId world,
                         std::vector<qartore::core::NodeId>& out);

// A node whose contact damages only while it descends, the node whose bounds
// it follows (its compiled mask's source, else itself) and that node's z
// before the step's animation.
struct DescentProbe {
  qartore::core::NodeId node;
  qartore::core::NodeId source;
  std::int32_t z = 0;
  friend constexpr bool operator==(const DescentProbe&, const DescentProbe&) = default;
};

// A probe for a node whose "contact.damage_when" is exactly "descending" and
// whose source's global bounds can be read; none otherwise.
std::optional<DescentProbe> descent_probe(const qartore::scene::Scene& scene, qartore::core::NodeId node);

// `descent_probe` of each of `ids` in order, the probes found. Every world
// node is asked at every step and almost none changes between steps, so
// whether a node damages only while descending is kept with the version it
// was read at, and read again only when the node has changed and its
// "contact.damage_when" may have been written since.
class DescentWatch {
 public:
  std::vector<DescentProbe> probes(const qartore::scene::Scene& scene, std::span<const qartore::core::NodeId> ids);

 private:
  struct Seen {
    // The node's version + 1 when last seen; 0: never.
    std::uint64_t version = 0;
    bool descending = false;
    // What the node held of "contact.damage_when" when it was read.
    WrittenStamp damage_when;
  };
  qartore::core::ContentVersion scene_;
  // By id number (ids are never reused within a scene).
  std::vector<Seen> seen_;
};

// The nodes on which a `SetAttribute` of the list sets one of the five
// lifecycle attributes.
NodeSet lifecycle_touched(std::span<const qartore::scene::SceneCommand> commands);

// The ids not in `touched`, in order.
std::vector<qartore::core::NodeId> lifecycle_candidates(std::span<const qartore::core::NodeId> ids,
                                                        const NodeSet& touched);

// Takes every `RemoveSubtree` out of `commands` (the rest keep their order)
// and returns their nodes.
NodeSet take_removals(SceneCommands& commands);

// Drops every `LifecycleState` event whose target exists and whose current
// "lifecycle.state" (empty when none) is no longer the event's state. Events
// of removed nodes stay.
void drop_stale_lifecycle_signals(const qartore::scene::Scene& scene, std::vector<qartore::scene::SceneEvent>& events);

}  // namespace qarto::simulation

// Which of the world step's per-node passes a node can take part in, kept
// per node with the version it was read at. Every pass asks every world node
// at every step and almost none changes between steps, so each answer is read
// again only when its node has changed other than in its bookkeeping
// (`rule_revision`); the passes still ask the nodes they
// are given in full, so a node kept here only spares the others the asking.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qartore/core/ids.hpp"
#include "qartore/core/version.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

enum class NodeTrait : std::uint8_t {
  Mover = 1,        // `may_propose_movement`
  Unwinding = 2,    // `is_unwind_dying`
  Timed = 4,        // "lifecycle.enabled" read as the bool true
  Spawner = 8,      // a spawner node
  Source = 16,      // a "spawn.source" text not empty, "actor.state" "alive"
};

// The traits of a node asked afresh (none for a missing node).
std::uint8_t node_traits(const qartore::scene::Scene& scene, qartore::core::NodeId id);
std::uint8_t node_traits(const qartore::scene::SceneNode& node);

class NodeTraitWatch {
 public:
  // Sorts the existing nodes of `ids`, in order, by trait; the scene is read
  // here, so each pass must see it as it was then.
  void sort(const qartore::scene::Scene& scene, std::span<const qartore::core::NodeId> ids);
  // Those of the last sort that have `trait`, in order; valid until the next.
  std::span<const qartore::core::NodeId> having(NodeTrait trait) const;

 private:
  struct Seen {
    // The node's version + 1 when last seen; 0: never.
    std::uint64_t version = 0;
    std::uint64_t revision = 0;  // its `rule_revision` then
    std::uint8_t traits = 0;
  };
  qartore::core::ContentVersion scene_;
  // By id number (ids are never reused within a scene).
  std::vector<Seen> seen_;
  // The last answer per trait, kept for its room.
  std::array<std::vector<qartore::core::NodeId>, 5> found_;
};

}  // namespace qarto::simulation

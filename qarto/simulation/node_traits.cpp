/*
 * Boils each scene node down to a bit set of traits and sorts lists of ids by those bits. One
 * function reads the traits afresh, for single queries and for the watch alike. The watch keeps
 * its last reading per id and calls that function again only when the node's rule revision has
 * moved. A sort must come before asking for a trait's list, and the next sort overwrites that
 * list.
 */
#include "qarto/simulation/node_traits.hpp"

#include <bit>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qarto/simulation/rule_revision.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::core::NodeId;

namespace {

// Read again for every node that changed, at every step.
struct TraitSlots {
  AttributeSlot lifecycle{attr_lifecycle_enabled()};
  AttributeSlot source{attr_spawn_source()};
  AttributeSlot state{attr_actor_state()};
};

std::uint8_t traits_of(const qartore::scene::SceneNode& node) {
  thread_local const TraitSlots slots;
  std::uint8_t traits = 0;
  if (may_propose_movement(node)) traits |= static_cast<std::uint8_t>(NodeTrait::Mover);
  if (is_unwind_dying(node)) traits |= static_cast<std::uint8_t>(NodeTrait::Unwinding);
  if (slots.lifecycle.read_bool(node, false)) traits |= static_cast<std::uint8_t>(NodeTrait::Timed);
  if (node.node_type() == spawner_type()) traits |= static_cast<std::uint8_t>(NodeTrait::Spawner);
  const qartore::attributes::AttributeValue* stored = slots.source.find(node);
  const std::string* source = stored ? stored->get_if<std::string>() : nullptr;
  // A node with no stored state reads as "alive", so a source text alone is enough.
  if (source && !source->empty() && slots.state.read_str(node, "alive") == "alive") {
    traits |= static_cast<std::uint8_t>(NodeTrait::Source);
  }
  return traits;
}

}  // namespace

std::uint8_t node_traits(const qartore::scene::Scene& scene, NodeId id) {
  const qartore::scene::SceneNode* node = scene.node(id);
  return node ? traits_of(*node) : 0;
}

std::uint8_t node_traits(const qartore::scene::SceneNode& node) { return traits_of(node); }

void NodeTraitWatch::sort(const qartore::scene::Scene& scene, std::span<const NodeId> ids) {
  start_revision_pass();
  if (scene_ != scene.identity()) {
    scene_ = scene.identity();
    seen_.clear();
  }
  for (std::vector<NodeId>& list : found_) list.clear();
  for (const NodeId id : ids) {
    const qartore::scene::SceneNode* node = scene.node(id);
    if (!node) continue;
    // New entries have version 0, which no node's version + 1 matches short of wrapping, so each
    // is read once.
    if (id.value >= seen_.size()) seen_.resize(id.value + 1);
    Seen& seen = seen_[id.value];
    // A vehicle or a hen writes its bookkeeping every step; no trait reads it.
    if (seen.version != node->version() + 1) {
      const std::uint64_t revision = rule_revision(*node);
      // A fresh entry's revision of 0 could equal a real one, hence the separate test for version
      // 0.
      if (seen.version == 0 || seen.revision != revision) seen.traits = traits_of(*node);
      seen.version = node->version() + 1;
      seen.revision = revision;
    }
    // Each round clears the lowest set bit: traits 20 (Timed and Source) file the id in list 2,
    // leave 16, then file it in list 4.
    for (std::uint8_t rest = seen.traits; rest != 0; rest &= static_cast<std::uint8_t>(rest - 1)) {
      found_[static_cast<std::size_t>(std::countr_zero(rest))].push_back(id);
    }
  }
}

std::span<const NodeId> NodeTraitWatch::having(NodeTrait trait) const {
  // Needs exactly one bit: Source, 16, gives index 4, the last list.
  return found_[static_cast<std::size_t>(std::countr_zero(static_cast<std::uint8_t>(trait)))];
}

}  // namespace qarto::simulation

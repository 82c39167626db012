// Contact masks: a contact whose `contact.shape` is "sprite-mask" collides
// only where the hits layer of its sprite has marked cells. The sync walks
// the nodes below a root, compiles each sprite-mask contact's marked cells
// into rectangles in its owner's cells and keeps them, a `CompiledContact`,
// in the contact node's runtime cache, where the region reader finds them.
// It also checks the other shapes' node types. It changes no attribute.
//
// Four stamps keep an unchanged pass cheap: `MaskSyncRevision` on the root
// skips a whole pass, `SelfMaskRevision` skips a self-contained contact node
// without reading it, `LinkedMaskRevision` skips one whose mask reads its
// owner or a named sprite while none of them changed, and each compiled
// contact's `ContactStamp` spares the asset store when nothing that shapes
// the mask changed. A linked contact found unchanged is also kept per thread
// with its own and its source's change counters, so that while neither
// changed at all the next pass only checks where the source lies. A node
// whose shape needs no mask (and suits its type) is settled by reading that
// shape, before any stamp is looked for: snakes, chickens and vehicles
// change at every step.
//
// A problem in the data ("contact NodeId(7): missing owned sprite \"hat\"")
// does not end play: that node gets no mask regions, its text is reported
// once on standard error, and the pass goes on and stores its stamps. The
// first problem is still returned, for callers that compile at load.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qarto/simulation/contact.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/core/version.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qarto::simulation {

// The inputs a compiled contact was built from; equal stamps need no rebuild.
struct ContactStamp {
  std::optional<qartore::core::ContentVersion> asset_version;
  std::string sprite_path;
  std::string zone;
  std::uint64_t frame = 0;
  Vec2i anchor;  // as read, before mirroring
  Vec2i offset;  // the mask source's top-left cell relative to the owner
  Direction2 direction = Direction2::Right;
  friend bool operator==(const ContactStamp&, const ContactStamp&) = default;
};

// A sprite mask compiled into rectangles in its owner's cells.
struct CompiledContact {
  ContactStamp stamp;
  std::shared_ptr<const std::vector<MaskRectangle>> rectangles;  // never null once stored
  NodeId source;  // the node whose sprite the mask is taken from
};

// In the runtime cache of a contact that is its own owner and mask source.
struct SelfMaskRevision {
  qartore::core::ContentVersion asset_version;
  NodeId node;
  std::uint64_t node_revision = 0;  // the node's own change counter
  friend bool operator==(const SelfMaskRevision&, const SelfMaskRevision&) = default;
};

// In the runtime cache of a contact whose mask reads other nodes, after a
// sound visit: the names, types and structure it was found among (the scene's
// lookup counter), the contact's and the mask source's change counters less
// the world's bookkeeping, and where the source lay from the owner.
struct LinkedMaskRevision {
  qartore::core::ContentVersion asset_version;
  std::uint64_t lookup_version = 0;
  NodeId node;  // none after a failed visit
  std::uint64_t node_revision = 0;
  NodeId source;
  std::uint64_t source_revision = 0;
  Vec2i offset;
  friend bool operator==(const LinkedMaskRevision&, const LinkedMaskRevision&) = default;
};

// In the runtime cache of the root of the last whole pass.
struct MaskSyncRevision {
  qartore::core::ContentVersion scene_version;
  qartore::core::ContentVersion asset_version;
  std::uint64_t content_revision = 0;  // the scene's content counter at the pass's start
  friend bool operator==(const MaskSyncRevision&, const MaskSyncRevision&) = default;
};

// The pass over `root`'s descendants (not the root) in ascending id order,
// timed as "masks.sync"; counter "masks.linked_visits" (linked contacts read). `force` ignores every stamp; a store without a
// version acts as forced and no revision stamps are stored. The scene is
// changed only in node runtime caches. Returns the first problem, as the
// invalid-content error "contact NodeId(n): <problem>", or a failure of the
// scene's position queries, which ends the pass.
qartore::scene::SceneResult<void> sync_masks(qartore::scene::Scene& scene, NodeId root,
                                             const qartore::assets::AssetStore& assets, bool force);
// Without forcing: what the world runs at each advance and step.
qartore::scene::SceneResult<void> sync_contact_masks(qartore::scene::Scene& scene, NodeId root,
                                                     const qartore::assets::AssetStore& assets);
// Forced: what a game runs when it loads a world.
qartore::scene::SceneResult<void> compile_contact_masks(qartore::scene::Scene& scene, NodeId root,
                                                        const qartore::assets::AssetStore& assets);

}  // namespace qarto::simulation

// The per-thread snapshot cache: one entry per node with its decoded regions,
// reused from step to step while nothing it was read from has changed (the
// node, its ancestors, the world node's chain and a sprite mask's source
// chain: their change counters, parents, positions and bounds, and the
// compiled mask itself). The change counters leave out the attributes the
// world writes every step that regions are not read from (a vehicle's
// motion, countdowns), so a node that only wrote those keeps its entry. An unchanged world is read again at the cost of
// those checks, and its regions are copied only when they differ from the
// ones the caller already holds. An entry read again keeps its lists'
// storage.
//
// Most entries need no such checks at all. An entry of a node in the world,
// whose mask (if any) is its own or an ancestor's, depends on its chain up to
// the world and the world's chain alone: while no node of that chain below
// the world has a subtree version past the one the scene had when the entry
// was last found valid, the node's cached values' revision stands, and the
// world's chain is as the previous pass found it, the entry is still valid,
// and a pass costs a few compares per node that did not change (the subtree
// versions are one table, not the nodes). An entry of a node without a
// contact shape (and no snake) depends on that node alone: it has no
// regions wherever it lies, so its ancestors' moves do not read it again.
//
// A thread keeps one cache per scene (identity) and world (or none), up to
// `Caches::kept` of them, the least recently used going first: the attract
// loop steps the game it shows and the one warming up in turn, and a single
// cache was emptied and read again in full at every switch. A cache starts
// empty and drops the entries of nodes no longer listed. Counters "index.snapshot_reused" and
// "index.snapshot_decoded". Entering `collect` again while it runs stops the
// program.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qarto/simulation/index.hpp"
#include "qartore/core/version.hpp"

namespace qarto::simulation::snapshots {

// One node whose state an entry was read from.
struct Dependency {
  std::optional<NodeId> parent;
  NodeId node;
  std::uint64_t version = 0;  // the node's change counter
  // The same less the writes of attributes the world writes every step and
  // no region is read from.
  std::uint64_t revision = 0;
  qartore::core::Box3i bounds;    // `node.bounds`
  qartore::core::Vec3i position;  // `node.local_position`
  friend constexpr bool operator==(const Dependency&, const Dependency&) = default;
};

// The compiled sprite mask a node carried when it was read.
struct CompiledMask {
  std::shared_ptr<const std::vector<MaskRectangle>> parts;
  NodeId source;
};

struct Entry {
  std::vector<Dependency> dependencies;
  std::vector<RegionSnapshot> regions;  // enabled regions only
  std::optional<SnakeShapeState> snake_state;
  std::optional<CompiledMask> compiled;
  // The cache's pass that last listed the node: entries a pass did not list go.
  std::uint64_t listed = 0;
  // The pass that last read the node, and how many regions it held before.
  std::uint64_t read_pass = 0;
  std::size_t regions_before = 0;
  // The scene's content version and the node's cached values' revision
  // when the entry was last read or found valid.
  std::uint64_t stamp = 0;
  std::uint64_t cached_revision = 0;
  // The node lies in the world and carries no mask of a node off its own
  // chain: its chain up to the world (`dependencies` before `chain_first`)
  // and the world's chain are all it depends on.
  bool in_world_chain = false;
  // Its regions may read a compiled mask: a cached value stored on the node
  // can change them.
  bool reads_mask = false;
  // A node with no contact shape that is no snake: it has no regions
  // wherever it and its ancestors lie, and it keeps none while its own
  // counter (or revision, `dependencies.front()`) stands. Such nodes hang
  // below ones that move every step (a snake's sprites and markers), and
  // were read again at each of their moves.
  bool shapeless = false;
  // Where the world's chain stands in `dependencies`: [first, end).
  std::uint32_t chain_first = 0;
  std::uint32_t chain_end = 0;

  static Entry read(const qartore::scene::Scene& scene, std::optional<NodeId> world, NodeId node);
  // The same read into this entry, which keeps its lists' storage: nodes that
  // change every step are read again every step. With `handed`, a snake's
  // shape and segments are taken from that move, as `hand_over` allows,
  // instead of being read from the body.
  void reread(const qartore::scene::Scene& scene, std::optional<NodeId> world, NodeId node,
              const PreparedSnakeMove* handed = nullptr);
  // The same compiled mask (the same shared list and source) and every
  // dependency unchanged.
  bool valid(const qartore::scene::Scene& scene, NodeId node) const;
};

struct Cache {
  std::unordered_map<NodeId, Entry, NodeIdFnvHash> entries;
  qartore::core::ContentVersion scene;
  // Unset in a new cache; then the world of the calls it was filled for.
  std::optional<std::optional<NodeId>> world;
  std::uint64_t pass = 0;  // counts `collect` calls, to mark the entries each lists
  // The places in `listing` of one `collect`'s snakes, kept for its storage.
  std::vector<std::uint32_t> snakes;
  // What a pass reads of one listed node's entry, kept in list order so that
  // a node that did not change is passed over without reading its entry or
  // the node: the entry's stamps, its chain below the world and its regions'
  // count.
  struct Listed {
    NodeId id;
    Entry* entry = nullptr;
    std::uint64_t stamp = 0;
    std::uint64_t cached_revision = 0;
    std::uint64_t read_pass = 0;
    std::array<NodeId, 3> chain{};  // the node, then its ancestors below the world
    std::uint32_t regions = 0;
    std::uint8_t chain_size = 0;
    // In the world, with a chain short enough to be held here.
    bool quick = false;
    bool reads_mask = false;
    bool snake = false;
    bool shapeless = false;
    // A shapeless entry's node's change counter when last found valid.
    std::uint64_t version = 0;
  };
  // The last pass's listed nodes and their entries, in list order: a list
  // that did not change finds each entry here without a hash search.
  std::vector<Listed> listing;
  // The world's chain as recorded when a pass last found it changed (or
  // first read it); a pass that finds it unchanged keeps the record.
  std::vector<Dependency> chain;
  // The published index whose regions the last pass found its own equal to,
  // or that was bucketed from the regions the last pass handed over. While a
  // pass lists the same nodes and is compared with that index once more, the
  // regions of every entry it did not read again are still equal and are
  // not compared.
  std::shared_ptr<const SpatialIndex> confirmed;
  // The pass that last handed its regions over.
  std::uint64_t handed = 0;
  // Snakes whose next reading a step's move has already worked out, each
  // with the change counter the node had once the move was written: see
  // `hand_over`. The next pass drops them.
  struct HandedMove {
    NodeId node;
    std::uint64_t version = 0;
    std::shared_ptr<const PreparedSnakeMove> move;
  };
  std::vector<HandedMove> handed_moves;
};

// The caches of one thread, the most recently used first. Each is held by
// pointer: a listing points into its own cache's entries.
struct Caches {
  static constexpr std::size_t kept = 4;
  std::vector<std::unique_ptr<Cache>> caches;

  // The cache of that scene and world, made the most recently used; a new
  // one (or the least recently used, emptied) when none is kept.
  Cache& of(qartore::core::ContentVersion scene, std::optional<NodeId> world);
  // The most recently used, if any: the one the last pass filled.
  Cache* latest() { return caches.empty() ? nullptr : caches.front().get(); }
  const Cache* latest() const { return caches.empty() ? nullptr : caches.front().get(); }
};

// The regions of the listed nodes (ascending ids): all other nodes' in list
// order, then all snakes' in list order. Snake shapes go into `shapes`.
std::vector<RegionSnapshot> collect(const qartore::scene::Scene& scene, std::optional<NodeId> world,
                                    std::span<const NodeId> nodes, ShapeMap& shapes);
// The same, but none, with nothing copied, when the regions equal those of
// `same` item by item and every snake's shape equals its entry in
// `same_shapes` (which lists no other snake): an unchanged world costs no
// copies.
std::optional<std::vector<RegionSnapshot>> collect_unless_same(const qartore::scene::Scene& scene,
                                                               std::optional<NodeId> world,
                                                               std::span<const NodeId> nodes, ShapeMap& shapes,
                                                               const std::shared_ptr<const SpatialIndex>& same,
                                                               const ShapeMap& same_shapes);

// `collect_unless_same` when given `same_shapes`, else `collect`, into `out`:
// the regions replace what `out` held, in its storage, and true says they
// were handed over; false (`out` untouched) says they equal `same`'s.
bool collect_into(const qartore::scene::Scene& scene, std::optional<NodeId> world, std::span<const NodeId> nodes,
                  ShapeMap& shapes, const std::shared_ptr<const SpatialIndex>& same, const ShapeMap* same_shapes,
                  std::vector<RegionSnapshot>& out);

// Hands a snake's next reading to the calling thread's cache of that scene
// and world (none kept, nothing happens): its next pass, finding the node
// changed while its change counter is still `version`, takes the shape and
// segments of `move` instead of reading the body. For a snake that nothing
// but that move (prepared with its head region's contact settings) wrote
// since the index that prepared it was built, at the height it had then,
// which makes them what a read gives. A pass drops what was handed to it,
// taken or not. Counter "index.snapshot_handed".
void hand_over(const qartore::scene::Scene& scene, std::optional<NodeId> world, NodeId snake, std::uint64_t version,
               std::shared_ptr<const PreparedSnakeMove> move);

// Tells the calling thread's cache that `spatial` holds exactly the regions
// its last pass handed over (when no pass came between), so that the next
// pass compared with it compares only what it reads again.
void note_bucketed(const std::shared_ptr<const SpatialIndex>& spatial);

// The snake's shape as `SnakeShapeState::read` gives it, taken from the
// node's cache entry while that is still valid (an unchanged node reads the
// same): the rules after an index build ask for shapes it has just read.
SnakeShapeState snake_shape(const qartore::scene::Scene& scene, const qartore::scene::SceneNode& node);

// The number of entries in the calling thread's most recently used cache,
// and the number of caches it keeps.
std::size_t cached_entries();
std::size_t cached_worlds();

}  // namespace qarto::simulation::snapshots

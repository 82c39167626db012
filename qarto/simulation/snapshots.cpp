#include "qarto/simulation/snapshots.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "qarto/perf/game_perf.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/rule_revision.hpp"
#include "qartore/resources/borrow.hpp"

namespace qarto::simulation::snapshots {

using qartore::scene::Scene;
using qartore::scene::SceneNode;

namespace {

qartore::resources::BorrowCell<Caches>& thread_cache() {
  thread_local qartore::resources::BorrowCell<Caches> caches("snapshot cache", Caches{});
  return caches;
}

std::optional<CompiledMask> compiled_mask(const SceneNode& node) {
  const auto compiled = node.runtime_cache<CompiledContact>();
  if (!compiled) return std::nullopt;
  return CompiledMask{compiled->rectangles, compiled->source};
}

// Records `start` and its ancestors up to the root, stopping at a node
// already recorded or missing.
void record_chain(const Scene& scene, NodeId start, std::vector<Dependency>& out) {
  std::optional<NodeId> at = start;
  for (std::size_t walked = 0; at && walked < qartore::scene::max_parent_walk; ++walked) {
    if (std::ranges::any_of(out, [&](const Dependency& d) { return d.node == *at; })) return;
    const SceneNode* node = scene.node(*at);
    if (!node) return;
    out.push_back({node->parent(), *at, node->version(), rule_revision(*node), node->bounds(), node->local_position()});
    at = node->parent();
  }
}

bool unchanged(const SceneNode* node, const Dependency& d) {
  // Most nodes did not change at all: their counts are not worked out.
  return node && node->parent() == d.parent && node->local_position() == d.position && node->bounds() == d.bounds &&
         (node->version() == d.version || rule_revision(*node) == d.revision);
}

// The nodes the entries depend on, found through the scene's slot table:
// a lookup costs an index, less than searching a list of those found.
class AncestorLookups {
 public:
  explicit AncestorLookups(const Scene& scene) : scene_(scene) {}
  const SceneNode* find(NodeId id) const { return scene_.node(id); }

 private:
  const Scene& scene_;
};

// `Entry::valid`, with the entry's own node found by the caller.
// With `chain_same` (the world's chain unchanged since the previous pass,
// at which every kept entry was valid), the entry's part of that chain is
// not looked at again. With `refresh`, each dependency found unchanged
// takes its node's change counter of now: its revision stands (that is what
// was checked), so the next pass finds an unchanged counter at once instead
// of working the revision out again. A node that writes its bookkeeping
// every step, and the contact nodes under it, are then worked out once a
// step rather than at every index build.
template <typename EntryRef>
bool check_valid(EntryRef& entry, const SceneNode* node, NodeId id, const AncestorLookups& ancestors,
                 bool chain_same) {
  // Cached values stored since the entry was last found valid may hold
  // another mask; none stored, the mask is the one it was.
  if (!node || node->runtime_cache_entries().revision() != entry.cached_revision) {
    const std::optional<CompiledMask> now = node ? compiled_mask(*node) : std::nullopt;
    if (now.has_value() != entry.compiled.has_value()) return false;
    if (now && (now->parts != entry.compiled->parts || now->source != entry.compiled->source)) return false;
  }
  const std::size_t size = entry.dependencies.size();
  const bool skip_chain = chain_same && entry.chain_end <= size && entry.chain_first <= entry.chain_end;
  for (std::size_t i = 0; i < size; ++i) {
    if (skip_chain && i == entry.chain_first) {
      i = entry.chain_end - 1;
      continue;
    }
    auto& d = entry.dependencies[i];
    const SceneNode* at = d.node == id ? node : ancestors.find(d.node);
    if (!unchanged(at, d)) return false;
    if constexpr (!std::is_const_v<EntryRef>) d.version = at->version();
  }
  return true;
}

bool still_valid(const Entry& entry, const SceneNode* node, NodeId id, const AncestorLookups& ancestors,
                 bool chain_same = false) {
  return check_valid(entry, node, id, ancestors, chain_same);
}

// Marks the entry as valid for the node as it stands now.
void confirm(Entry& entry, const Scene& scene, const SceneNode* node) {
  entry.stamp = scene.content_version();
  entry.cached_revision = node ? node->runtime_cache_entries().revision() : 0;
}

// Still valid without looking at its dependencies: the entry was valid at
// the previous pass (every pass checks every entry it keeps), neither its
// node nor an ancestor below the world has changed since (a change stamps
// the subtree versions up from the node changed with the content version
// of then, past the entry's), nor has the world's chain, and nothing else
// is read. A node's subtree version also moves with its descendants, which
// only sends the entry to the full check.
bool kept_as_is(const Entry& entry, const Scene& scene, const SceneNode* node, bool chain_same) {
  if (!chain_same || !entry.in_world_chain || !node || entry.stamp == 0 ||
      node->runtime_cache_entries().revision() != entry.cached_revision) {
    return false;
  }
  for (std::uint32_t i = 0; i < entry.chain_first; ++i) {
    if (scene.subtree_version(entry.dependencies[i].node) > entry.stamp) return false;
  }
  return true;
}

}  // namespace

Entry Entry::read(const Scene& scene, std::optional<NodeId> world, NodeId id) {
  Entry entry;
  entry.reread(scene, world, id);
  return entry;
}

void Entry::reread(const Scene& scene, std::optional<NodeId> world, NodeId id, const PreparedSnakeMove* handed) {
  start_revision_pass();
  // A node, its world and their ancestors: a few, so one allocation holds them.
  dependencies.clear();
  dependencies.reserve(8);
  regions.clear();
  snake_state.reset();
  compiled.reset();
  const SceneNode* node = scene.node(id);
  if (node) compiled = compiled_mask(*node);
  record_chain(scene, id, dependencies);
  // The world's chain: the tail of the node's own for a node in the world,
  // else recorded after it.
  chain_first = chain_end = static_cast<std::uint32_t>(dependencies.size());
  bool within = false;
  if (world) {
    const auto at = std::ranges::find(dependencies, *world, &Dependency::node);
    if (at != dependencies.end()) {
      chain_first = static_cast<std::uint32_t>(at - dependencies.begin());
      within = true;
    } else {
      record_chain(scene, *world, dependencies);
      chain_end = static_cast<std::uint32_t>(dependencies.size());
    }
  }
  if (compiled) record_chain(scene, compiled->source, dependencies);
  // A mask's source off the node's own chain is recorded after the world's.
  in_world_chain = node && within && chain_end == dependencies.size();
  // Only a sprite mask reads a compiled mask; a change of the shape is a change of the node.
  const std::string_view shape = node ? contact_shape(*node) : std::string_view("none");
  reads_mask = compiled.has_value() || shape == "sprite-mask";
  shapeless = node && shape == "none" && node->node_type() != snake_type();
  if (node) confirm(*this, scene, node);
  if (node && node->node_type() == snake_type()) {
    if (handed) {
      regions.assign(handed->regions.begin(), handed->regions.end());
      snake_state = handed->after;
    } else {
      snake_state = append_snake_segments(scene, id, regions);
    }
  } else {
    append_all_with_world(scene, id, world, regions);
    std::erase_if(regions, [](const RegionSnapshot& r) { return !r.enabled; });
  }
}

bool Entry::valid(const Scene& scene, NodeId id) const {
  start_revision_pass();
  AncestorLookups ancestors(scene);
  return still_valid(*this, scene.node(id), id, ancestors);
}

namespace {

// A shapeless entry still valid: its node is there and has not changed
// beyond the writes no region reads (then the counter is taken as now, as
// `check_valid` does). Its type and its contact shape are all that decided
// it has no regions, and a change of either moves the revision.
bool shapeless_stands(Entry& entry, const SceneNode* node, NodeId id) {
  if (!entry.shapeless || !node || entry.dependencies.empty()) return false;
  Dependency& own = entry.dependencies.front();
  if (own.node != id) return false;
  if (node->version() == own.version) return true;
  if (rule_revision(*node) != own.revision) return false;
  own.version = node->version();
  return true;
}

// What the pass reads of the entry from now on.
void describe(Cache::Listed& at, NodeId id, Entry& entry) {
  at.id = id;
  at.entry = &entry;
  at.stamp = entry.stamp;
  at.cached_revision = entry.cached_revision;
  at.read_pass = entry.read_pass;
  at.regions = static_cast<std::uint32_t>(entry.regions.size());
  at.reads_mask = entry.reads_mask;
  at.snake = entry.snake_state.has_value();
  at.shapeless = entry.shapeless && !entry.dependencies.empty();
  at.version = at.shapeless ? entry.dependencies.front().version : 0;
  at.quick = entry.in_world_chain && entry.chain_first <= at.chain.size();
  at.chain_size = at.quick ? static_cast<std::uint8_t>(entry.chain_first) : 0;
  for (std::size_t i = 0; i < at.chain_size; ++i) at.chain[i] = entry.dependencies[i].node;
}

// `kept_as_is` from what the listing holds: neither the entry nor (unless
// its regions may read a compiled mask) the node is read.
bool kept_as_listed(const Cache::Listed& at, const Scene& scene, const SceneNode* node, bool chain_same) {
  if (!chain_same || !at.quick || !node || at.stamp == 0) return false;
  for (std::size_t i = 0; i < at.chain_size; ++i) {
    if (scene.subtree_version(at.chain[i]) > at.stamp) return false;
  }
  return !at.reads_mask || node->runtime_cache_entries().revision() == at.cached_revision;
}

// Brings the cache up to date for the listed nodes and lists their entries in
// output order; hands the regions over (replacing what `out` held, in its
// storage) only when they differ from `same` (or always, without it), and
// says whether it did.
bool gather(const Scene& scene, std::optional<NodeId> world, std::span<const NodeId> nodes, ShapeMap& shapes,
            const std::shared_ptr<const SpatialIndex>& same_index, const ShapeMap* same_shapes,
            std::vector<RegionSnapshot>& out) {
  const std::span<const RegionSnapshot> same = same_index ? std::span(same_index->regions)
                                                          : std::span<const RegionSnapshot>();
  return thread_cache().write([&](Caches& caches) -> bool {
    Cache& cache = caches.of(scene.identity(), world);
    std::vector<Cache::Listed>& listing = cache.listing;
    // Whether every listed node finds the entry it found last pass, in its
    // place. Then the pass lists exactly the entries the cache holds (the
    // last pass dropped the others), and none need marking as listed.
    const bool listing_same = listing.size() == nodes.size() &&
                              std::ranges::equal(listing, nodes, {}, &Cache::Listed::id);
    const bool none_to_drop = listing_same && cache.entries.size() == nodes.size();
    const std::uint64_t pass = ++cache.pass;
    start_revision_pass();
    std::size_t listed = 0;

    // The other nodes' entries are those of the listing that are not
    // snakes', in its order.
    std::vector<std::uint32_t>& snakes = cache.snakes;
    snakes.clear();
    std::size_t reused = 0, decoded = 0, taken = 0, other_regions = 0, snake_regions = 0;
    bool shapes_same = same_shapes != nullptr;
    AncestorLookups ancestors(scene);
    // The world's chain, checked once for every entry that reads no other node.
    bool chain_same = false;
    if (world) {
      chain_same = !cache.chain.empty() && std::ranges::all_of(cache.chain, [&](const Dependency& d) {
        return unchanged(ancestors.find(d.node), d);
      });
      if (!chain_same) {
        cache.chain.clear();
        record_chain(scene, *world, cache.chain);
      }
    }
    // Entries stay where they are in the map until erased, and only entries
    // of nodes this pass does not list are erased below.
    if (!listing_same) listing.resize(nodes.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      const NodeId id = nodes[k];
      Cache::Listed& at = listing[k];
      const SceneNode* node = scene.node(id);
      if (listing_same && at.shapeless && node && node->version() == at.version) {
        ++reused;
      } else if (listing_same && kept_as_listed(at, scene, node, chain_same)) {
        ++reused;
      } else {
        Entry* found = listing_same ? at.entry : nullptr;
        if (!found) {
          const auto it = cache.entries.find(id);
          if (it != cache.entries.end()) found = &it->second;
        }
        if (found && shapeless_stands(*found, node, id)) {
          ++reused;
        } else if (found && kept_as_is(*found, scene, node, chain_same)) {
          ++reused;
        } else if (found && check_valid(*found, node, id, ancestors, chain_same)) {
          confirm(*found, scene, node);
          ++reused;
        } else {
          if (!found) found = &cache.entries.try_emplace(id).first->second;
          const std::size_t before = found->regions.size();
          const PreparedSnakeMove* handed = nullptr;
          if (node && !cache.handed_moves.empty()) {
            const auto it = std::ranges::find(cache.handed_moves, id, &Cache::HandedMove::node);
            if (it != cache.handed_moves.end() && it->version == node->version()) handed = it->move.get();
          }
          if (handed) ++taken;
          found->reread(scene, world, id, handed);
          found->read_pass = pass;
          found->regions_before = before;
          ++decoded;
        }
        describe(at, id, *found);
      }
      if (!none_to_drop) {
        if (at.entry->listed != pass) ++listed;
        at.entry->listed = pass;
      }
      if (at.snake) {
        if (shapes_same) {
          const auto kept = same_shapes->find(id);
          shapes_same = kept != same_shapes->end() && kept->second == *at.entry->snake_state;
        }
        snakes.push_back(static_cast<std::uint32_t>(k));
        snake_regions += at.regions;
      } else {
        other_regions += at.regions;
      }
    }
    // A cache of more entries than this pass listed holds nodes no longer listed.
    if (!none_to_drop && cache.entries.size() > listed) {
      std::erase_if(cache.entries, [&](const auto& item) { return item.second.listed != pass; });
    }
    qarto::perf::count("index.snapshot_reused", reused);
    qarto::perf::count("index.snapshot_decoded", decoded);
    if (taken > 0) qarto::perf::count("index.snapshot_handed", taken);
    // Handed over for this pass alone: no move is held past its step.
    cache.handed_moves.clear();

    // Calls `visit(item)` for each listed entry in output order, the other
    // nodes' and then the snakes', until one returns false; false then.
    const auto in_output_order = [&](auto&& visit) {
      for (const Cache::Listed& item : listing) {
        if (!item.snake && !visit(item)) return false;
      }
      for (const std::uint32_t k : snakes) {
        if (!visit(listing[k])) return false;
      }
      return true;
    };
    // With `only_read`, the entries this pass did not read again are known
    // to equal theirs in `same`, in their places: only those read again, at
    // as many regions as before, are compared.
    const auto equal_to_same = [&](bool only_read) {
      std::size_t at = 0;
      return in_output_order([&](const Cache::Listed& item) {
        if (only_read && item.read_pass != pass) {
          at += item.regions;
          return true;
        }
        const Entry& entry = *item.entry;
        if (only_read && entry.regions.size() != entry.regions_before) return false;
        for (const RegionSnapshot& region : entry.regions) {
          if (!(region == same[at++])) return false;
        }
        return true;
      });
    };
    const bool known_but_read = listing_same && same_index && cache.confirmed == same_index;
    const bool regions_same = shapes_same && same_shapes->size() == snakes.size() &&
                              same.size() == other_regions + snake_regions &&
                              ((known_but_read && decoded == 0) || equal_to_same(known_but_read));
    cache.confirmed = regions_same ? same_index : nullptr;
    if (regions_same) return false;
    // Written over what `out` held: most regions stand where they stood in
    // an earlier index, with the same shared mask and effect, so that an
    // assignment copies their values without touching a reference count,
    // where clearing and copying anew released and took each again.
    out.reserve(other_regions + snake_regions);
    std::size_t written = 0;
    in_output_order([&](const Cache::Listed& item) {
      for (const RegionSnapshot& region : item.entry->regions) {
        if (written < out.size()) out[written] = region;
        else out.push_back(region);
        ++written;
      }
      return true;
    });
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(written), out.end());
    shapes.reserve(shapes.size() + snakes.size());
    for (const std::uint32_t k : snakes) shapes.insert_or_assign(listing[k].id, *listing[k].entry->snake_state);
    cache.handed = pass;
    return true;
  });
}

}  // namespace

Cache& Caches::of(qartore::core::ContentVersion scene, std::optional<NodeId> world) {
  const auto same = [&](const std::unique_ptr<Cache>& c) { return c->world && c->scene == scene && *c->world == world; };
  auto at = std::ranges::find_if(caches, same);
  if (at == caches.end()) {
    if (caches.size() < kept) {
      caches.push_back(std::make_unique<Cache>());
    } else {
      // The least recently used, emptied; its lists keep their storage.
      Cache& old = *caches.back();
      old.entries = {};
      old.listing.clear();
      old.confirmed.reset();
      old.chain.clear();
      old.handed = 0;
      old.handed_moves.clear();
    }
    caches.back()->scene = scene;
    caches.back()->world = world;
    at = caches.end() - 1;
  }
  // Most recently used first: a thread that steps one world finds it at once.
  std::rotate(caches.begin(), at, at + 1);
  return *caches.front();
}

std::vector<RegionSnapshot> collect(const Scene& scene, std::optional<NodeId> world, std::span<const NodeId> nodes,
                                    ShapeMap& shapes) {
  std::vector<RegionSnapshot> out;
  gather(scene, world, nodes, shapes, nullptr, nullptr, out);
  return out;
}

std::optional<std::vector<RegionSnapshot>> collect_unless_same(const Scene& scene, std::optional<NodeId> world,
                                                               std::span<const NodeId> nodes, ShapeMap& shapes,
                                                               const std::shared_ptr<const SpatialIndex>& same,
                                                               const ShapeMap& same_shapes) {
  std::vector<RegionSnapshot> out;
  if (!gather(scene, world, nodes, shapes, same, &same_shapes, out)) return std::nullopt;
  return out;
}

bool collect_into(const Scene& scene, std::optional<NodeId> world, std::span<const NodeId> nodes, ShapeMap& shapes,
                  const std::shared_ptr<const SpatialIndex>& same, const ShapeMap* same_shapes,
                  std::vector<RegionSnapshot>& out) {
  return gather(scene, world, nodes, shapes, same_shapes ? same : nullptr, same_shapes, out);
}

void hand_over(const Scene& scene, std::optional<NodeId> world, NodeId snake, std::uint64_t version,
               std::shared_ptr<const PreparedSnakeMove> move) {
  if (!move) return;
  thread_cache().write([&](Caches& caches) {
    // Found without making it the most recently used: the pass that takes
    // the move does that.
    for (const std::unique_ptr<Cache>& cache : caches.caches) {
      if (!cache->world || cache->scene != scene.identity() || *cache->world != world) continue;
      const auto it = std::ranges::find(cache->handed_moves, snake, &Cache::HandedMove::node);
      if (it != cache->handed_moves.end()) *it = {snake, version, std::move(move)};
      else cache->handed_moves.push_back({snake, version, std::move(move)});
      return;
    }
  });
}

void note_bucketed(const std::shared_ptr<const SpatialIndex>& spatial) {
  thread_cache().write([&](Caches& caches) {
    Cache* cache = caches.latest();
    if (cache && cache->handed == cache->pass && spatial) cache->confirmed = spatial;
  });
}

SnakeShapeState snake_shape(const Scene& scene, const SceneNode& node) {
  std::optional<SnakeShapeState> kept = thread_cache().read([&](const Caches& caches) -> std::optional<SnakeShapeState> {
    for (const std::unique_ptr<Cache>& cache : caches.caches) {
      if (!cache->world || cache->scene != scene.identity()) continue;
      const auto it = cache->entries.find(node.id());
      if (it == cache->entries.end() || !it->second.snake_state) continue;
      start_revision_pass();
      AncestorLookups ancestors(scene);
      if (still_valid(it->second, &node, node.id(), ancestors)) return it->second.snake_state;
    }
    return std::nullopt;
  });
  return kept ? *std::move(kept) : SnakeShapeState::read(node);
}

std::size_t cached_entries() {
  return thread_cache().read([](const Caches& c) { return c.latest() ? c.latest()->entries.size() : 0; });
}

std::size_t cached_worlds() {
  return thread_cache().read([](const Caches& c) { return c.caches.size(); });
}

}  // namespace qarto::simulation::snapshots

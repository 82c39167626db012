// The renderer's state between renders: four caches that let a frame reuse
// the render-hook results, composed surfaces, tiles and surface-version folds
// of the frames before it, the frame number that dates every entry, this
// frame's counts, and an armed render capture. Every owner keeps a renderer
// of its own for as long as it lives; owners that render every frame call
// `begin_frame` before and `end_frame` after.
//
// This module sits above the scene (the renderer reads scenes and writes
// captures), while the records that render hooks return live below it, in
// qartore/renderer, header-only; both are namespace qartore::renderer.
//
//   scene rendering   render_scene, render_scene_with_overrides, render_object
//   layer collection  collect_layers, node_request, resolve_request, compose_surface
//   surface versions  surface_version, fold_surface_version (surface_version.hpp)
//   frame lifecycle   begin_frame, end_frame (ages the caches), clear_cache
//   render cache      find_render, count_render_hook, store_render
//   surface cache     find_surface, store_surface (misses while capturing)
//   fold cache        find_fold, store_fold, folded_sites
//   tile cache        sample_tiled (pictures.cpp)
//   capture           arm_capture, capture_composed
//   node facts        node_facts (per scene and registry, by node id)
//
// An entry stored or found in frame f survives the ends of frames f, f + 1
// and f + 2 and goes at the end of frame f + 3 unless it was used again. A
// surface found counts as a use of every entry it was composed from (its
// nodes' requests, the pictures, folds, tiles and samples nested in it, its
// kept surface), so a frame that stands still for a while and then changes
// in a few cells finds the rest where it left it.
// Cached pictures are shared handles: nothing here copies a buffer.
//
// The caching contract of a scene render:
//   - An unchanged scene renders by one fold replay, the per-site mix and one
//     surface-cache hit, and returns the same shared picture. Unchanged means
//     the same scene identity and content version, registry stamp, resource
//     version, the same values in every context field a node's sensitivity
//     selects, and the same overrides. Then no render, scene-render,
//     frame-dependency, render-sources or child hook is called, nothing is
//     composed, and the render allocates nothing.
//   - Every change that can alter the picture gives a new surface version: a
//     node write (its look version: a type that names the attributes its
//     pictures show leaves the writes of the others out), placement, flags, insets, children,
//     the registry or the resources, a selected context field (time in
//     sixtieths of a second), an override picture's id or revision, and a
//     non-cacheable override (every frame). On the recomposition a changed
//     node calls its own hook; unchanged nodes hit the render cache, except
//     copies made by child hooks and types with frame dependencies.
//
// A picture that shows a node's picture (a viewport, tiler or transition)
// gets no layer when that node is the viewer itself or a node whose picture
// is being composed further out, or when pictures nest `max_picture_nesting`
// deep; each such case is reported once per renderer and node. Pictures
// composed while such a layer was refused are not kept in the surface cache:
// composed elsewhere they would show more, so a scene with a cycle of views
// is composed afresh on every render, and draws the same from any cache.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qartore/render/buffer.hpp"
#include "qartore/render/composition.hpp"
#include "qartore/render/transition_plan.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/capture.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/cache.hpp"
#include "qartore/scene_renderer/damage.hpp"
#include "qartore/scene_renderer/node_space.hpp"
#include "qartore/scene_renderer/surface_version.hpp"

namespace qartore::renderer {

// What the renderer did in the current frame; reset by `begin_frame`.
struct RenderCounts {
  std::uint64_t render_cache_hits = 0;
  // Render-hook calls, whether the node was looked up or not.
  std::uint64_t render_cache_misses = 0;
  std::uint64_t surface_cache_hits = 0;
  // Each followed by a composition of the surface.
  std::uint64_t surface_cache_misses = 0;
  // Layers pushed into compositions.
  std::uint64_t layers_composited = 0;
  friend constexpr bool operator==(const RenderCounts&, const RenderCounts&) = default;
};

// How many entries each cache holds.
struct CacheSizes {
  std::size_t render = 0;
  std::size_t surface = 0;
  std::size_t tile = 0;
  std::size_t fold = 0;
  friend constexpr bool operator==(const CacheSizes&, const CacheSizes&) = default;
};

using SharedBuffer = std::shared_ptr<const render::Buffer>;

// The most node pictures composed inside one another at once.
inline constexpr std::size_t max_picture_nesting = 16;

// A mark span that a repaint reached or that changed from the slot's newest
// picture: whether its cells changed from what this surface held, and the
// mark this surface gave it then.
struct TouchedSpan {
  std::uint32_t index = 0;
  bool differs = true;
  std::uint64_t own = 0;
};

// The walk state a node hands its children while layers are collected.
struct CollectState {
  // Added to a node's position to give its walk-space position.
  core::Vec3i origin_offset;
  // Added to a node's layer.
  std::int32_t layer_offset = 0;
  // In surface cells; none is unclipped.
  std::optional<core::Rect2i> clip;
  // False for the node the walk starts at: only children are asked of their
  // parent's child hooks, and only children stop at a render boundary.
  bool as_child = false;
  ContextFunction context;
  OverrideFunction overrides;
  // Whether node pictures go through the surface and fold caches.
  bool nested_cache = true;
  // The mirroring of the flipped ancestors.
  FlipTransform transform;
};

class Renderer {
 public:
  // No capture, empty caches, frame 0, every count 0.
  Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  Renderer(Renderer&&) noexcept = default;
  Renderer& operator=(Renderer&&) noexcept = default;

  // --- scene rendering ---
  // The picture of `root`'s subtree at width × height (each raised to at
  // least 1): the surface cache's picture when the surface version is
  // unchanged, else composed and stored. Null when the root is not in the
  // scene. `overrides` gives requests drawn instead of nodes' own.
  SharedBuffer render_scene_with_overrides(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                           core::NodeId root, std::int32_t width, std::int32_t height,
                                           ContextFunction context, OverrideFunction overrides);
  // The same without overrides.
  SharedBuffer render_scene(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId root,
                            std::int32_t width, std::int32_t height, ContextFunction context);
  // A node's subtree in a buffer just large enough for its layers, with the
  // cell of the node's origin (its mirrored place when flipped). No caches
  // for nested pictures. None for a missing node or one that draws nothing.
  std::optional<std::pair<render::Buffer, core::Vec2i>> render_object(const scene::Scene& scene,
                                                                      const scene::TypeRegistry& registry,
                                                                      core::NodeId node,
                                                                      const RenderContext& context);

  // --- layer collection ---
  // Appends the layers of `start`'s subtree, in walk order (a node before its
  // children, children in child order), placed on the surface.
  void collect_layers(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId start,
                      const CollectState& state, std::vector<ResolvedLayer>& layers);
  // The node's request: the override, else its type's hook through the
  // render cache (which a `copy` and a type with frame dependencies bypass).
  // A hook that gave nothing is kept as well, and gives nothing on a hit.
  std::optional<LayerRequest> node_request(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                           const scene::SceneNode& node, bool copy, const RenderContext& context,
                                           OverrideFunction overrides);
  // The picture of `source`'s subtree at its own size, for a layer of
  // `viewer`; null when it cannot be made or would show itself.
  SharedBuffer resolve_request(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId viewer,
                               core::NodeId source, ContextFunction context, OverrideFunction overrides,
                               bool nested_cache);
  // Collects, sorts and composes `root`'s subtree onto a width × height
  // surface (root's origin at cell 0, 0). Null when the size is refused or
  // the root is not in the scene. A renderer that runs frames keeps its
  // surfaces: a surface nobody else holds any more is repainted in the spans
  // whose layers changed since it was painted, and its revision moves on;
  // a mark span takes a fresh mark only where its cells changed.
  SharedBuffer compose_surface(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId root,
                               std::int32_t width, std::int32_t height, ContextFunction context,
                               OverrideFunction overrides, bool nested_cache);

  // --- surface versions ---
  // The version of `root`'s subtree for this call: the fold (replayed while
  // the scene's content version stands), then the mix of resources and sites.
  std::uint64_t surface_version(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId root,
                                ContextFunction context, OverrideFunction overrides);
  // Folds `node`'s subtree into h, appending a site per folded node. Render
  // sources are folded once each (`folded` holds those already folded).
  static void fold_surface_version(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                   core::NodeId node, bool as_child, core::FnvHasher& h,
                                   std::vector<FoldSite>& sites, std::unordered_set<std::uint64_t>& folded);
  // The same, reading node facts through `facts` when given.
  static void fold_surface_version(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                   core::NodeId node, bool as_child, core::FnvHasher& h,
                                   std::vector<FoldSite>& sites, std::unordered_set<std::uint64_t>& folded,
                                   Renderer* facts);
  // The same, appending to `reads` (when given) the subtree of every render
  // source folded and of every frame dependency, at its subtree version.
  static void fold_surface_version(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                   core::NodeId node, bool as_child, core::FnvHasher& h,
                                   std::vector<FoldSite>& sites, std::unordered_set<std::uint64_t>& folded,
                                   Renderer* facts, std::vector<FoldRead>* reads);

  // --- frame lifecycle ---
  // The next frame: `frame` + 1, every count 0.
  void begin_frame();
  // Drops an armed capture, then every entry last used before frame − 2.
  void end_frame();
  // Empties the four caches and drops the kept surfaces; the frame, the
  // counts and a capture stay.
  void clear_cache();
  // 0 until the first frame begins; renderers made for a single render stay at 0.
  std::uint64_t frame() const { return frame_; }
  const RenderCounts& counts() const { return counts_; }
  CacheSizes cache_sizes() const;

  // --- render cache: render-hook results of single nodes ---
  // On a hit: a copy of the cached request (sharing its picture), dated and counted.
  std::optional<LayerRequest> find_render(const RenderKey& key);
  // One call of a node's render hook (a miss, whether looked up or not).
  void count_render_hook() { ++counts_.render_cache_misses; }
  // Keeps a copy of a Plain, cacheable request; false for any other.
  bool store_render(const RenderKey& key, const LayerRequest& request);
  // Gives a node's freshly drawn Plain request the picture the node drew
  // last, when the cells are the same; otherwise remembers the new one.
  void keep_same_picture(const RenderKey& key, LayerRequest& request);

  // --- surface cache: composed surfaces of subtrees ---
  // On a hit the shared surface, dated and counted; null on a miss, which is
  // counted too. Always a miss while a capture is armed, so that every
  // surface is composed, and captured, afresh.
  // A hit also dates every entry the surface was composed from.
  SharedBuffer find_surface(const SurfaceKey& key);
  // `uses`: the entries its composition drew on (see CacheUse).
  void store_surface(const SurfaceKey& key, SharedBuffer surface, std::vector<CacheUse> uses = {});

  // --- fold cache: surface-version folds ---
  // The probe when it was made at `content_version` (then dated); null
  // otherwise. Valid until the next store, clear or end of frame.
  const FoldProbe* find_fold(const FoldKey& key, std::uint64_t content_version);
  // The probe when it was made at `scene`'s content version, or when none
  // of the subtrees it read changed since and the scene's lookup version
  // stands (then dated, and good at this content version); null otherwise.
  const FoldProbe* find_fold(const FoldKey& key, const scene::Scene& scene);
  const FoldProbe& store_fold(const FoldKey& key, FoldProbe probe);
  // The nodes the picture of `root`'s subtree is drawn from, with what of
  // its context each selects, while the fold of it holds at `scene`'s
  // content version (a render of that root leaves it so); null otherwise.
  // Nothing is dated.
  const std::vector<FoldSite>* folded_sites(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                            core::NodeId root) const;

  // --- tile cache ---
  // The source repeated over a width × height picture (each at least 1)
  // whose top-left cell shows source cell `scroll`, wrapping both ways; a
  // wide glyph is never cut at the right edge. Built once per source
  // version, size and scroll while they recur. Null when the source has no
  // cells or the size is one no buffer may have.
  SharedBuffer sample_tiled(const render::Buffer& source, std::int32_t width, std::int32_t height,
                            std::int32_t scroll_x, std::int32_t scroll_y);

  // --- composition and capture ---
  void count_layers_composited(std::uint64_t layers) { counts_.layers_composited += layers; }
  // Replaces any armed capture with one into `folder` named `label`, pass 0.
  void arm_capture(std::filesystem::path folder, std::string label);
  const std::optional<scene::CaptureState>& capture() const { return capture_; }
  // After composing a surface: while a capture is armed, writes the pass and
  // moves to the next pass number; nothing otherwise.
  void capture_composed(const scene::Scene& scene, core::NodeId root, std::span<const ResolvedLayer> layers,
                        const render::Buffer& composed);

  // --- node facts ---
  // `node`'s facts (see NodeFacts), kept by node id for the last few scenes
  // and registries drawn; made afresh, and not kept, for a node that is not
  // `scene`'s own (a copy).
  NodeFacts node_facts(const scene::Scene& scene, const scene::TypeRegistry& registry, const scene::SceneNode& node);

 private:
  template <typename Key, typename Value>
  using Cache = std::unordered_map<Key, CacheEntry<Value>, CacheKeyHash>;
  // A composed surface and every cache entry its composition drew on.
  struct CachedSurface {
    SharedBuffer picture;
    std::vector<CacheUse> uses;
    // The frame in which `uses` were last dated.
    std::uint64_t uses_dated = 0;
    // Where each use's date lives (null for an entry that was missing, and
    // for a kept slot, whose newest surface is looked up each time), found
    // while the caches held `dates_entries` entries after `dates_drops`
    // drops: entries stay where they are until one is added or dropped.
    std::vector<std::uint64_t*> dates;
    // The renderer whose caches they are in (a copied or moved renderer's
    // surfaces look theirs up again).
    const void* dates_owner = nullptr;
    std::uint64_t dates_drops = 0;
    std::size_t dates_entries = SIZE_MAX;
  };

  // Opens a list in `using_` (a spare one when there is one).
  void open_uses();
  // What a node's render key holds of its context: its context version,
  // then the registry's resources when they are not the context's own.
  static std::uint64_t context_key(const scene::TypeRegistry& registry, const RenderContext& context,
                                   const scene::RenderContextSensitivity& sensitivity);
  // `node_request` with the node's facts as the walk looked them up
  // (ignored for a copy), handing back the request where it lies: in the
  // render cache or the kept tiles on a hit (valid until an entry is
  // dropped, or the same key is stored again), else in `made`. Null for none.
  const LayerRequest* node_request_in_place(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                            const scene::SceneNode& node, bool copy, const RenderContext& context,
                                            OverrideFunction overrides, const NodeFacts& facts,
                                            std::optional<LayerRequest>& made);
  // `find_render` without the copy: the cached request in place.
  const LayerRequest* find_render_in_place(const RenderKey& key);
  // The same, telling `drawn` (when given) how the request was come by.
  const LayerRequest* node_request_in_place(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                            const scene::SceneNode& node, bool copy, const RenderContext& context,
                                            OverrideFunction overrides, const NodeFacts& facts,
                                            std::optional<LayerRequest>& made, KeptNode* drawn);
  // The layers of subtrees walked as children, kept for the last few scenes
  // and registries drawn (collect.cpp), and the table of `scene` under
  // `registry`, made when missing, its unused collections dropped now and then.
  std::vector<KeptCollections> kept_collections_;
  KeptCollections& kept_collections(const scene::Scene& scene, const scene::TypeRegistry& registry);
  // Whether `kept` stands for a walk of its subtree now (see KeptCollection);
  // if so, dates and notes every entry it drew on and counts its hits, as
  // the walk would.
  bool replay_collection(KeptCollection& kept, const scene::TypeRegistry& registry, const CollectState& state);

  std::optional<scene::CaptureState> capture_;
  Cache<RenderKey, LayerRequest> render_cache_;
  Cache<SurfaceKey, CachedSurface> surface_cache_;
  Cache<TileKey, SharedBuffer> tile_cache_;
  // Each node's last drawn plain picture, by scene, registry and node (no
  // versions): a node drawn again because its version or context moved on,
  // into the same cells, shows the picture it showed before, so that nothing
  // composed from it counts as changed.
  Cache<RenderKey, SharedBuffer> last_pictures_;
  std::unordered_map<FoldKey, FoldProbe, CacheKeyHash> fold_cache_;
  // Surface versions: the segments of the last folds, for the last few
  // scenes and registries folded, so that a fold after a change walks only
  // what changed (surface_version.cpp); and the table of `scene` under
  // `registry`, made when missing, its unused segments dropped now and then.
  std::vector<FoldSegments> fold_segments_;
  FoldSegments& fold_segments(const scene::Scene& scene, const scene::TypeRegistry& registry);
  // Surfaces kept for repainting, a few per root and size: callers and the
  // surface cache hold the newest ones for some frames.
  std::unordered_map<SurfaceSlot, std::vector<RetainedSurface>, CacheKeyHash> retained_;
  // Buffers of viewport samples and tiles, handed out again, blank, once
  // nobody holds them, so that a steady frame allocates no picture.
  struct Spare {
    std::shared_ptr<render::Buffer> buffer;
    std::uint64_t last_used = 0;
  };
  std::vector<Spare> spares_;
  // Each viewer's last viewport sample with what it was sampled from, handed
  // out again while the source picture, the placement and the size stand: a
  // still picture behind a viewport is sampled once. The source's size and
  // marks let the next sample of a changed picture be painted over this one
  // where the picture changed.
  struct ViewportSample {
    core::ContentVersion source;
    core::Size2i source_size;
    std::vector<std::uint64_t> source_marks;
    core::Size2i size;
    SampleWindow at;
    std::optional<render::Color> background;
    std::shared_ptr<render::Buffer> buffer;
    std::uint64_t last_used = 0;
  };
  std::unordered_map<std::uint64_t, ViewportSample> samples_;
  // Each tiling node's last request and tile, by the node's key with both
  // versions 0 (see KeptTile); dated and swept as the caches' entries are.
  std::unordered_map<RenderKey, KeptTile, CacheKeyHash> kept_tiles_;
  // The kept request of `key`'s node when its key and the scene's names
  // stand (in place); null otherwise.
  const LayerRequest* find_kept_tiling(const scene::Scene& scene, const RenderKey& key);
  // Keeps a tiling request the hook just gave under `key`; any other is left alone.
  void keep_tiling(const scene::Scene& scene, const RenderKey& key, const LayerRequest& request);
  // The tile of `view` for a layer of `viewer`: the kept one while the
  // window and the source picture stand, else sampled.
  SharedBuffer tiled_picture(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId viewer,
                             const LayerSource::TiledViewport& view, const CollectState& state);
  // Scratch of the damage computation, kept to spare allocations: the spans
  // to repaint and their rectangles, the spans changed from the slot's
  // newest picture, the mark spans those changes reach, and the stamps of
  // the surface being painted.
  std::vector<DamageSpan> damage_;
  std::vector<core::Rect2i> damage_rects_;
  std::vector<std::size_t> open_rects_;
  std::vector<DamageSpan> newest_damage_;
  // The spans to repaint cut into those to compose and those to copy from
  // the slot's newest picture.
  std::vector<DamageSpan> composed_damage_;
  std::vector<DamageSpan> copied_damage_;
  std::vector<TouchedSpan> touched_spans_;
  // The cells a kept surface held where it is being repainted, span by
  // damage span, and the mark spans in which the repaint changed a cell.
  std::vector<render::Cell> kept_cells_;
  std::vector<std::uint8_t> repainted_differs_;
  // Scratch of a viewport sample's repainting: its spans and rectangles.
  std::vector<DamageSpan> sample_damage_;
  std::vector<core::Rect2i> sample_rects_;
  StampList next_stamps_;
  // The plan of the transition frame being made.
  render::TransitionPlan transition_plan_ = *render::TransitionPlan::make(0, 0, render::SampleSource::To);
  // The span marks of a tile being made.
  std::vector<std::uint64_t> marks_scratch_;
  // The source cells of one tile row being made.
  std::vector<const render::Cell*> row_scratch_;
  // Kept surfaces painted so far: dates which picture of a slot is newest.
  std::uint64_t paints_ = 0;
  std::vector<std::uint8_t> stamp_used_;
  // The stamps of the picture painted before, chained by hash: per place
  // its hash and the next place in its chain, and per table slot the first
  // place of its chain.
  std::vector<std::pair<std::size_t, std::uint32_t>> stamp_order_;
  std::vector<std::uint32_t> stamp_heads_;
  std::uint64_t frame_ = 0;
  // No entry was last used before this frame, unless `sweep_due_`: entries
  // are dated with the current frame, so until the threshold passes it the
  // sweep at a frame's end would drop nothing. An entry made undated (a
  // sample or a kept surface being made) makes the sweep due.
  std::uint64_t oldest_use_ = 0;
  bool sweep_due_ = true;
  // Counts the sweeps that dropped entries, and cache clears.
  std::uint64_t drops_ = 0;
  // Entries in the caches a use can name (kept slots aside).
  std::size_t dated_entries() const;
  // How many of those entries have been dated with the current frame. When
  // that is all of them, the frame's end has nothing of theirs to drop and
  // need not walk them: a still picture's uses are all dated at once.
  std::size_t dated_now_ = 0;
  // Dates an entry of those caches with the current frame, counting it once.
  void date(std::uint64_t& last_used) {
    if (last_used == frame_) return;
    last_used = frame_;
    ++dated_now_;
  }
  // Dates every use of a surface found outside any composition.
  void date_uses(CachedSurface& found);
  RenderCounts counts_;
  // A picture being composed; `cut` when a layer was refused while it was
  // being composed (a view of a picture being composed, or nested too deep).
  struct Composing {
    core::NodeId root;
    bool cut = false;
  };
  // Outermost first.
  std::vector<Composing> composing_;
  // Whether the last compose_surface was cut short (see Composing).
  bool last_cut_ = false;
  // Set by resolve_request around a nested picture whose consumer copies
  // only the cells that show something (a viewport's sample): such a
  // picture made of one whole picture at the origin may be that picture
  // itself. Taken, and cleared, by the next compose_surface.
  bool shown_cells_only_ = false;
  // Whether the last compose_surface handed back a layer's own picture: it
  // differs from a composed one in cells that show nothing, so it is not
  // kept in the surface cache, where any consumer may find it.
  bool last_lone_ = false;
  // Whether every right half of a wide pair in `picture` holds what its left
  // half holds, as composing the picture would leave it; spans whose marks
  // stand since the last picture looked at keep their answer.
  bool pairs_as_composed(const render::Buffer& picture);
  core::Size2i pair_check_size_{};
  std::vector<std::uint64_t> pair_check_marks_;
  std::vector<std::uint8_t> pair_check_bad_;  // by mark span: a right half that differs
  // What each surface being composed has drawn on so far, outermost first:
  // a use counts for every composition open around it, so a surface's list
  // holds the uses of the pictures nested in it too.
  std::vector<std::vector<CacheUse>> using_;
  // Emptied lists for `using_`, their storage kept.
  std::vector<std::vector<CacheUse>> spare_uses_;
  // The layer list every composition of this renderer is painted from.
  render::Composition composition_;
  // (problem, node) pairs already reported.
  std::set<std::pair<int, std::uint64_t>> reported_;
  // What of a node's facts stands while its type and specs do: its type's
  // registration and whether the attributes that type's pictures do not show
  // are in place in its specs. A node that moves every frame has its facts
  // made again every frame; this spares each of those a lookup of its type
  // and a comparison of attribute ids. Retyping a node moves the scene's
  // lookup version, so a check is kept while that and the node's specs stand.
  struct FactsCheck {
    bool made = false;
    std::uint64_t lookup_version = 0;
    const std::vector<attributes::AttributeSpec>* specs = nullptr;
    const scene::NodeTypeRegistration* registration = nullptr;
    bool unshown_in_place = false;
  };
  // Node facts of one scene and registry, and their checks, indexed by node id.
  struct FactsTable {
    core::ContentVersion scene;
    core::ContentVersion registry;
    std::vector<NodeFacts> facts;
    std::vector<FactsCheck> checks;
    std::uint64_t last_used = 0;
  };
  std::vector<FactsTable> facts_;
  std::uint64_t facts_uses_ = 0;

  void report_once(int problem, core::NodeId node);
  // Notes a cache entry found or stored for every composition open now.
  void note_use(const CacheUse& use);
  // Dates the entry (when it is still there) as used in this frame, and notes it.
  void touch(const CacheUse& use);
  // A blank width × height buffer (fresh identity) for a picture: a spare
  // nobody holds any more, or a new one. Null for a size no buffer may have.
  std::shared_ptr<render::Buffer> spare_buffer(std::int32_t width, std::int32_t height);
  // `viewer`'s viewport picture of `source`: the one sampled last while the
  // source, placement and size are unchanged (renderers that run frames);
  // that one painted again where a marked source changed, while nobody else
  // holds it; else a fresh sample.
  SharedBuffer viewport_sample(core::NodeId viewer, const render::Buffer& source, const LayerSource::Viewport& view);
  // An active transition layer's frame of its two pictures, painted into a
  // spare picture and planned in the kept plan, so that a transition
  // running every frame allocates neither.
  SharedBuffer transition_frame(const TransitionLayer& layer, const render::Buffer& from, const render::Buffer& to);
  // A kept surface of that root and size that nobody else holds, or a new
  // one; null for renderers that run no frames and while capturing.
  RetainedSurface* retained_surface(core::NodeId root, core::Size2i size);
  // The spans of the surface where `now` paints differently from `before`
  // (every cell without `before`), unsettled.
  void mark_damage(const StampList* before, const StampList& now, core::Size2i size, std::vector<DamageSpan>& spans);
  // Keeps the cells of the kept surface that the damage spans cover.
  void keep_repainted_cells(const render::Buffer& surface);
  // Sets `differs` (one per mark span) where a repainted cell no longer
  // holds what it held; a span the repaint did not reach holds what it held.
  void repainted_changes(const render::Buffer& surface, std::size_t per_row, std::vector<std::uint8_t>& differs) const;
  // The most recently painted kept surface of that root and size, if any.
  const RetainedSurface* newest_retained(core::NodeId root, core::Size2i size) const;
  // What a request of `viewer` shows: its picture, or the resolved viewport,
  // tile or transition picture; null when that is nothing.
  SharedBuffer request_picture(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId viewer,
                               const LayerRequest& request, const CollectState& state);
  // Collects `start` as the root of a picture being composed; true when it
  // was cut (see Composing).
  bool collect_picture(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId start,
                       const CollectState& state, std::vector<ResolvedLayer>& layers);
};

}  // namespace qartore::renderer

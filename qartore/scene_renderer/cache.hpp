// The keys and entries of the renderer's four caches. Keys hold only versions
// and ids, are compared field by field and hashed with the engine's FNV
// hasher, so a lookup costs one hash and a comparison of a few words.
//
//   CacheEntry      a cached value and the frame it was last stored or found in
//   RenderKey       one node's render-hook result
//   SurfaceKey      one composed surface of a subtree
//   TileKey         one tiled picture
//   FoldKey, FoldProbe   one memoised surface-version fold
//   SurfaceSlot, LayerStamp, RetainedSurface   a surface kept for repainting
//   SampleWindow    where a viewport sample shows its source
//   KeptTile        a tiling node's last request and tiled picture
//   CacheUse        an entry a composed surface drew on
//   NodeFacts       what a render reads of a node while its version stands
//   KeptNode, KeptCollection, KeptCollections   the layers of a subtree, kept
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "qartore/core/hash.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/version.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/material.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/node_space.hpp"

namespace qartore::renderer {

template <typename T>
struct CacheEntry {
  T value;
  // The renderer's frame in which the entry was stored or last found.
  std::uint64_t last_used = 0;
};

struct RenderKey {
  // The scene's identity stamp.
  core::ContentVersion scene;
  // The registry's identity and revision.
  core::ContentVersion registry;
  core::NodeId node;
  // The node's own change counter.
  std::uint64_t node_version = 0;
  // What of its render context the node depends on, mixed with the render
  // resources' version.
  std::uint64_t context = 0;
  friend constexpr bool operator==(const RenderKey&, const RenderKey&) = default;
};

struct SurfaceKey {
  // The root node of the surface.
  core::NodeId node;
  core::Size2i size;
  // The folded surface version of the subtree.
  std::uint64_t version = 0;
  friend constexpr bool operator==(const SurfaceKey&, const SurfaceKey&) = default;
};

struct TileKey {
  // The source picture's identity and revision.
  std::uint64_t buffer_id = 0;
  std::uint64_t buffer_revision = 0;
  // As requested, before raising to at least 1.
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The source cell shown at the tile's top-left corner.
  core::Vec2i scroll;
  friend constexpr bool operator==(const TileKey&, const TileKey&) = default;
};

struct FoldKey {
  // The scene's identity stamp and the registry's stamp.
  core::ContentVersion scene;
  core::ContentVersion registry;
  // The root of the folded subtree.
  core::NodeId root;
  friend constexpr bool operator==(const FoldKey&, const FoldKey&) = default;
};

// One node the fold folded, with what of its render context its picture depends on.
struct FoldSite {
  core::NodeId node;
  scene::RenderContextSensitivity sensitivity;
  friend bool operator==(const FoldSite&, const FoldSite&) = default;
};

// A subtree a fold read, at the subtree version it read it at.
struct FoldRead {
  core::NodeId node;
  std::uint64_t subtree_version = 0;
  friend constexpr bool operator==(const FoldRead&, const FoldRead&) = default;
};

// The memo of one surface-version fold: replayed while the scene's content
// version is unchanged, and also after changes elsewhere in the scene while
// every subtree it read (`reads`) and the scene's names and structure stand.
struct FoldProbe {
  // In walk order.
  std::vector<FoldSite> sites;
  // The renderer's frame in which the probe was made or last replayed.
  std::uint64_t last_used = 0;
  // The scene's content version when the fold ran (or was last found good).
  std::uint64_t content_version = 0;
  // The subtree's structure and attributes, before resources and sites are mixed in.
  std::uint64_t version = 0;
  // The root's subtree first, then each render source folded as a picture's
  // root and each frame dependency. Empty: good at `content_version` alone.
  std::vector<FoldRead> reads;
  // The scene's lookup version when the fold ran: render sources are found by name.
  std::uint64_t lookup_version = 0;
  friend bool operator==(const FoldProbe&, const FoldProbe&) = default;
};

// A surface kept from frame to frame so that the next composition of the same
// root at the same size repaints only the rows whose layers changed.
struct SurfaceSlot {
  core::NodeId node;
  core::Size2i size;
  friend constexpr bool operator==(const SurfaceSlot&, const SurfaceSlot&) = default;
};

// What one layer painted onto a kept surface: its picture's identity and
// revision (not the picture itself), window, place, key, material and clip,
// and the surface rows first_row ... end_row − 1 and columns first_column
// ... end_column − 1 it can reach. A picture with span marks is told apart
// by its marks instead: its identity and revision are left 0 and `marked`
// is set, so that a layer showing a newer picture of the same kind still
// matches, and only its spans whose marks changed are repainted.
//
// A frame compares every stamp of a surface with the one painted before,
// so what is compared lies in one block of plain words with no padding
// (the material and the clip spelt out, an absent displacement or clip all
// zeros beside a flag), and two stamps compare as bytes.
struct LayerStamp {
  std::uint64_t picture_id = 0;
  std::uint64_t picture_revision = 0;
  core::Size2i picture_size;
  core::Rect2i src;
  core::Vec2i dest;
  std::int32_t key = 0;
  // The material: its kind and depth mode, whether it writes depth
  // (`material_flags` bit 0) and is displaced (bit 1), and its
  // displacement's settings.
  std::int32_t displace_scale = 0;
  std::uint8_t material_kind = 0;
  std::uint8_t depth_mode = 0;
  std::uint8_t material_flags = 0;
  std::uint8_t displace_mid = 0;
  std::uint8_t wrap_x = 0;
  std::uint8_t wrap_y = 0;
  bool marked = false;
  bool clipped = false;
  core::Rect2i clip;
  std::int32_t first_row = 0;
  std::int32_t end_row = 0;
  std::int32_t first_column = 0;
  std::int32_t end_column = 0;
  // Where the picture's marks start in the marks kept beside the stamps (one
  // per picture row and span); not part of what the layer paints.
  std::uint32_t marks_at = 0;

  void set_material(const render::Material& m) {
    // Every field of a material is spelt out below: one it grows must be too.
    static_assert(sizeof(render::Material) == 20 && sizeof(render::Displace) == 12);
    material_kind = static_cast<std::uint8_t>(m.kind);
    depth_mode = static_cast<std::uint8_t>(m.depth_mode);
    material_flags = static_cast<std::uint8_t>((m.write_depth ? 1u : 0u) | (m.displace ? 2u : 0u));
    const render::Displace d = m.displace.value_or(render::Displace{0, 0, {}, {}});
    displace_mid = d.mid;
    displace_scale = d.scale;
    wrap_x = static_cast<std::uint8_t>(d.wrap_x);
    wrap_y = static_cast<std::uint8_t>(d.wrap_y);
  }
  void set_clip(const std::optional<core::Rect2i>& c) {
    clipped = c.has_value();
    clip = c.value_or(core::Rect2i{});
  }
  friend bool operator==(const LayerStamp& a, const LayerStamp& b) {
    return std::memcmp(&a, &b, offsetof(LayerStamp, marks_at)) == 0;
  }
};
// The compared block holds its fields and nothing between them.
static_assert(std::has_unique_object_representations_v<core::Size2i> &&
              std::has_unique_object_representations_v<core::Vec2i> &&
              std::has_unique_object_representations_v<core::Rect2i>);
static_assert(offsetof(LayerStamp, marks_at) == 2 * sizeof(std::uint64_t) + sizeof(core::Size2i) +
                                                    2 * sizeof(core::Rect2i) + sizeof(core::Vec2i) +
                                                    6 * sizeof(std::int32_t) + 6 * sizeof(std::uint8_t) +
                                                    2 * sizeof(bool));

// The layers a kept surface shows, in paint order, with the span marks of
// their marked pictures.
struct StampList {
  std::vector<LayerStamp> layers;
  std::vector<std::uint64_t> marks;
  void clear() {
    layers.clear();
    marks.clear();
  }
};

struct RetainedSurface {
  // Shared with the callers and caches that took it; repainted only while
  // the renderer holds the one reference.
  std::shared_ptr<render::Buffer> surface;
  // What it shows; empty with `valid` false for a surface that must be
  // painted whole.
  StampList shown;
  bool valid = false;
  // Its span marks as last painted.
  std::vector<std::uint64_t> marks;
  // The renderer's paint count when it was last painted: the highest in a
  // slot is the slot's newest picture.
  std::uint64_t painted = 0;
  std::uint64_t last_used = 0;
};

// Where a viewport sample shows its source: the source's cells in `window`
// land with their top-left cell on `dest`. A sample is a function of the
// source's cells in the window, this placement, its size and the camera's
// background alone.
struct SampleWindow {
  core::Rect2i window;
  core::Vec2i dest;
  friend constexpr bool operator==(const SampleWindow&, const SampleWindow&) = default;
};

// What a node whose request tiles another node's picture showed last: the
// request its hook gave under `key` while the scene's names stood at
// `lookup_version`, and the tile it made of its source's picture. A tiling
// request shows other nodes, so the render cache never keeps it; but its
// hook reads only its own node, its context and the names, and its tile is
// a function of the tiled window and the source picture's cells alone,
// which the picture's identity and revision settle. While they stand a
// frame neither asks the hook nor samples the source again.
struct KeptTile {
  RenderKey key;
  std::uint64_t lookup_version = 0;
  LayerRequest request;
  // What `tile` shows: the window it tiles, and the identity and revision
  // of the source picture it tiles.
  LayerSource::TiledViewport shown;
  core::ContentVersion picture;
  std::shared_ptr<const render::Buffer> tile;
  // The renderer's frame in which it was last given out or made (dated with
  // the other caches' entries, and swept with them).
  std::uint64_t last_used = 0;
};

// An entry of the renderer's caches that a composition drew on: the render
// and last-picture entries of its nodes, the surfaces, folds, tiles, kept
// tiles and viewport samples of the pictures it showed, and its kept surface. A
// surface found in the cache keeps what it was composed from: when it
// misses again (a beat later, say) its unchanged parts are still there, so
// it repaints what changed rather than everything.
struct LastPictureUse {
  // The node's key with both versions 0, as the last-picture cache keys it.
  RenderKey key;
  friend constexpr bool operator==(const LastPictureUse&, const LastPictureUse&) = default;
};
struct SampleUse {
  // The viewing node's id.
  std::uint64_t viewer = 0;
  friend constexpr bool operator==(const SampleUse&, const SampleUse&) = default;
};
struct KeptTileUse {
  // The node's key with both versions 0, as the kept tiles are keyed.
  RenderKey key;
  friend constexpr bool operator==(const KeptTileUse&, const KeptTileUse&) = default;
};
using CacheUse =
    std::variant<RenderKey, LastPictureUse, SurfaceKey, FoldKey, TileKey, SurfaceSlot, SampleUse, KeptTileUse>;

// What a render reads of a scene node that changes only with the node's
// version: its type's registration, its render-context sensitivity, its look
// version and its layer. A frame walks a scene twice (the surface-version
// fold, then the layer collection), and most nodes stand still for many
// frames: each is looked up by type and attribute text once per change.
struct NodeFacts {
  // The node's version plus one when filled; 0 for none.
  std::uint64_t version = 0;
  const scene::NodeTypeRegistration* registration = nullptr;
  scene::RenderContextSensitivity sensitivity;
  std::uint64_t look_version = 0;
  std::int32_t layer = 0;
};

// How a node of a kept collection was drawn: with no registered type, by a
// type that draws nothing, from the render cache, or otherwise (an
// override, a copy, a picture of other nodes, an uncached hook), which
// keeps nothing.
enum class KeptDraw : std::uint8_t { Other, NoType, Hookless, Cached };

// One node a kept collection asked for its request: before a replay each is
// asked for an override again (none) and, when drawn from the render cache,
// its context key is worked out again and its entry must still be there.
struct KeptNode {
  core::NodeId id;
  KeptDraw draw = KeptDraw::Other;
  scene::RenderContextSensitivity sensitivity;
  RenderKey key;
  // The entry's date in the render cache, found again after any drop.
  std::uint64_t* date = nullptr;
};

// The layers one subtree gave when it was walked as a child, with what they
// came from. A game world keeps most of its subtrees unchanged from frame to
// frame while a few actors move: while a subtree's version, the walk state
// its parent hands it, its nodes' overrides (none) and context keys stand,
// and the render cache holds every request it drew, walking it again would
// give the same layers from the same entries, so they are replayed instead.
// Only subtrees drawn wholly from the render cache, unflipped, with no
// copies, are kept.
struct KeptCollection {
  std::uint64_t subtree_version = 0;
  // The walk state it was handed.
  core::Vec3i origin_offset;
  std::int32_t layer_offset = 0;
  std::optional<core::Rect2i> clip;
  FlipTransform transform;
  const scene::NodeTypeRegistration* parent_type = nullptr;
  bool parent_known = false;
  // In walk order.
  std::vector<ResolvedLayer> layers;
  std::vector<KeptNode> nodes;
  // Nodes whose type draws nothing: each counts a render-hook call.
  std::uint64_t hookless = 0;
  // Whether `nodes`' dates were found since it was made: they are found
  // again only when it was left unused long enough for an entry to go.
  bool dates_found = false;
  std::uint64_t last_used = 0;
  bool valid = false;
};

// What a renderer keeps of one scene under one registry, by node id.
template <typename Entry>
struct KeptByScene {
  core::ContentVersion scene;
  core::ContentVersion registry;
  std::unordered_map<std::uint64_t, Entry> by_node;
  std::uint64_t last_used = 0;
  // The frame that last dropped entries unused for a while.
  std::uint64_t swept = 0;
};

// The table of `scene` under `registry` among `tables`, made when there is
// none. A renderer draws a few scenes in turn (the shell's, a game's, a page
// in a transition): the tables of the last four are kept, and the one used
// longest ago makes way. Entries (each dated by its `last_used`) unused for
// 16 frames are dropped, looked at once in that many frames; a renderer that
// runs no frames keeps at most 2^16 of them before it starts again. Tables
// are never moved: a walk may hold one while pictures nested in it are drawn.
template <typename Entry>
KeptByScene<Entry>& kept_by_scene(std::vector<KeptByScene<Entry>>& tables, core::ContentVersion scene,
                                  core::ContentVersion registry, std::uint64_t frame) {
  constexpr std::size_t kept_tables = 4;
  constexpr std::uint64_t unused_frames = 16;
  constexpr std::size_t most_unswept = std::size_t{1} << 16;
  tables.reserve(kept_tables);
  KeptByScene<Entry>* table = nullptr;
  for (KeptByScene<Entry>& known : tables)
    if (known.scene == scene && known.registry == registry) table = &known;
  if (table == nullptr) {
    if (tables.size() < kept_tables) {
      table = &tables.emplace_back();
    } else {
      table = &*std::ranges::min_element(tables, {}, &KeptByScene<Entry>::last_used);
      table->by_node.clear();
    }
    table->scene = scene;
    table->registry = registry;
    table->swept = frame;
  }
  table->last_used = frame;
  if (frame >= table->swept + unused_frames) {
    std::erase_if(table->by_node, [frame](const auto& entry) { return entry.second.last_used + unused_frames < frame; });
    table->swept = frame;
  } else if (frame == 0 && table->by_node.size() > most_unswept) {
    table->by_node.clear();
  }
  return *table;
}

// The kept collections of one scene under one registry, by node id.
using KeptCollections = KeptByScene<KeptCollection>;

// Hash functors for the caches' maps: one FNV step a word, as a frame looks
// up a few hundred keys.
struct CacheKeyHash {
  static void write(core::FnvHasher& h, const core::ContentVersion& v) {
    h.write_word(v.identity);
    h.write_word(v.revision);
  }
  std::size_t operator()(const RenderKey& k) const noexcept {
    core::FnvHasher h;
    write(h, k.scene);
    write(h, k.registry);
    h.write_word(k.node.value);
    h.write_word(k.node_version);
    h.write_word(k.context);
    return static_cast<std::size_t>(h.finish());
  }
  std::size_t operator()(const SurfaceKey& k) const noexcept {
    core::FnvHasher h;
    h.write_word(k.node.value);
    h.write_i32(k.size.width);
    h.write_i32(k.size.height);
    h.write_word(k.version);
    return static_cast<std::size_t>(h.finish());
  }
  std::size_t operator()(const TileKey& k) const noexcept {
    core::FnvHasher h;
    h.write_word(k.buffer_id);
    h.write_word(k.buffer_revision);
    h.write_i32(k.width);
    h.write_i32(k.height);
    h.write_i32(k.scroll.x);
    h.write_i32(k.scroll.y);
    return static_cast<std::size_t>(h.finish());
  }
  std::size_t operator()(const LastPictureUse& k) const noexcept { return (*this)(k.key); }
  std::size_t operator()(const KeptTileUse& k) const noexcept { return (*this)(k.key); }
  std::size_t operator()(const SampleUse& k) const noexcept {
    core::FnvHasher h;
    h.write_word(k.viewer);
    return static_cast<std::size_t>(h.finish());
  }
  std::size_t operator()(const CacheUse& k) const noexcept {
    return std::visit([this](const auto& key) { return (*this)(key); }, k) ^ k.index();
  }
  std::size_t operator()(const SurfaceSlot& k) const noexcept {
    core::FnvHasher h;
    h.write_word(k.node.value);
    h.write_i32(k.size.width);
    h.write_i32(k.size.height);
    return static_cast<std::size_t>(h.finish());
  }
  std::size_t operator()(const LayerStamp& k) const noexcept {
    core::FnvHasher h;
    h.write_word(k.picture_id);
    h.write_word(k.picture_revision);
    h.write_i32(k.src.origin.x);
    h.write_i32(k.src.origin.y);
    h.write_i32(k.dest.x);
    h.write_i32(k.dest.y);
    h.write_i32(k.key);
    return static_cast<std::size_t>(h.finish());
  }
  std::size_t operator()(const FoldKey& k) const noexcept {
    core::FnvHasher h;
    write(h, k.scene);
    write(h, k.registry);
    h.write_word(k.root.value);
    return static_cast<std::size_t>(h.finish());
  }
};

}  // namespace qartore::renderer

// The retained scene graph: every page, game world and editor document is a
// `Scene`, a tree of `SceneNode`s keyed by `NodeId` under one root. Two
// scene-wide counters tell caches cheaply whether anything changed: the content
// counter moves on every node change, the lookup counter on changes that can
// alter the name and type index (structure, node types, names). Per node, the
// subtree version tells whether anything at or below it changed.
//
// Sections:
//   construction and access   new scene, clone, node look-up, counters
//   structure                 add, remove, reparent (each fails as a SceneError)
//   queries                   parent chains, descendants, name and type index
//   geometry and picking      scene positions, projected boxes, clips, picks
//   layout support            the state the layout pass keeps on the scene
//
// Ids start at 1 (the root) and are never reused. Upward walks stop after
// 10000 nodes so that a corrupt parent cycle cannot hang the program.
//
// Look-ups by id go through a table indexed by the id's number (a pointer
// per id ever handed out, 8 bytes each) rather than the ordered map: the
// simulation looks nodes up tens of thousands of times a step.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/core/version.hpp"
#include "qartore/scene/geometry.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qartore::scene {

class TypeRegistry;

// The most nodes an upward walk visits.
inline constexpr std::size_t max_parent_walk = 10000;

// Nodes by name (lowest id wins) and by type, built at one lookup-counter value.
struct SceneIndex {
  std::unordered_map<attributes::NodeTypeId, std::vector<core::NodeId>> types;
  std::uint64_t version = 0;
  // Sorted by name, one entry per name: a flat ordered map, rebuilt in one
  // pass and one sort instead of one allocation per name.
  std::vector<std::pair<std::string, core::NodeId>> names;
};

// The nodes `sync_composites` (apply.hpp) has to visit, found once per
// registry version and lookup-counter value (a node's type changes only with
// the lookup counter).
struct CompositeNodes {
  core::ContentVersion registry_version;
  std::uint64_t lookup_version = 0;
  // In ascending id order: nodes whose type has a composite-sync hook or is
  // not registered.
  std::vector<core::NodeId> ids;
};

class Scene {
 public:
  // A scene whose root (id 1) is a `scene.root` with no specs of its own.
  Scene();
  // A scene whose root has the given type and specs.
  static Scene new_with_root(attributes::NodeTypeId root_type, std::vector<attributes::AttributeSpec> root_specs);

  // Copying makes an independent scene: its own counters (content continues
  // from the source's value, lookup restarts at 0), a fresh identity, no index,
  // no layout records (its next layout run, when one is due, is a whole one).
  Scene(const Scene& other);
  Scene& operator=(const Scene& other);
  Scene(Scene&&) noexcept = default;
  Scene& operator=(Scene&&) noexcept = default;

  // --- construction and access ---
  const SceneNode* node(core::NodeId id) const { return slot(id); }
  SceneNode* node_mut(core::NodeId id) { return slot(id); }
  std::vector<core::NodeId> node_ids() const;
  // Every node in ascending id order.
  const std::map<core::NodeId, SceneNode>& nodes() const { return nodes_; }

  std::uint64_t content_version() const { return content_version_.get(); }
  std::uint64_t lookup_version() const { return lookup_version_.get(); }
  // Drawn fresh when the scene is made or copied; renderers key caches by it.
  core::ContentVersion identity() const { return identity_; }
  core::NodeId root() const { return root_; }
  core::NodeId next_id() const { return next_id_; }
  // +1 on every add, remove and reparent.
  std::uint64_t structure_revision() const { return structure_revision_; }
  // The content version after the latest change of the node or anything
  // below it, its children list included; unchanged while none was made.
  // 0 for a node never in the scene (and for a new scene's root).
  std::uint64_t subtree_version(core::NodeId id) const { return subtree_stamps_ ? subtree_stamps_->of(id) : 0; }

  // --- structure ---
  // The new node starts with every attribute its specs declare at the default.
  SceneResult<core::NodeId> add_typed_node(core::NodeId parent, attributes::NodeTypeId node_type,
                                           core::Vec3i local_position, core::Box3i bounds,
                                           const std::vector<attributes::AttributeSpec>& specs);
  // A `scene.node` without specs of its own.
  SceneResult<core::NodeId> add_node(core::NodeId parent, core::Vec3i local_position, core::Box3i bounds);
  // A composite's own part, marked internal.
  SceneResult<core::NodeId> add_internal_typed_node(core::NodeId parent, attributes::NodeTypeId node_type,
                                                    core::Vec3i local_position, core::Box3i bounds,
                                                    const std::vector<attributes::AttributeSpec>& specs);
  // Removes the node and all its descendants; never the root.
  SceneResult<void> remove_node_subtree(core::NodeId id);
  // Moves `id` under `new_parent` at `index` (clamped), keeping its scene
  // position and scene layer. Refuses the root and moves under itself or a
  // descendant; a failure changes nothing.
  SceneResult<void> reparent_node(core::NodeId id, core::NodeId new_parent, std::size_t index);

  // --- queries ---
  // The node, its parent, and so on up to a node without a parent.
  SceneResult<std::vector<core::NodeId>> parent_chain(core::NodeId id) const;
  // A node counts as its own descendant; false when the chain cannot be built.
  bool is_descendant_of(core::NodeId id, core::NodeId ancestor) const;
  // Every node below `id` (not itself), depth first with later children first.
  std::vector<core::NodeId> descendants(core::NodeId id) const;
  std::optional<core::NodeId> find_by_name(std::string_view name) const;
  std::map<std::string, core::NodeId, std::less<>> named_nodes() const;
  // In ascending id order; empty for a type without nodes.
  std::vector<core::NodeId> nodes_of_type(const attributes::NodeTypeId& node_type) const;
  // The node named `name`, unless it is `target`, above it or below it.
  std::optional<core::NodeId> resolve_named_source(core::NodeId target, std::string_view name) const;

  // --- geometry and picking (positions wrap in 32 bits) ---
  // Sum of the effective positions of the node and all its ancestors.
  SceneResult<core::Vec3i> global_position(core::NodeId id) const;
  // The effective box moved by the scene position.
  SceneResult<core::Box3i> global_bounds(core::NodeId id) const;
  // `global_bounds` drawn on screen: origin.y becomes y - z.
  SceneResult<core::Box3i> projected_bounds(core::NodeId id) const;
  // Sum of the Int node.layer values over the parent chain; higher is in front.
  SceneResult<std::int32_t> global_layer(core::NodeId id) const;
  // A screen point relative to the top-left corner of the node's projected box.
  SceneResult<core::Vec2i> local_point_for(core::NodeId id, std::int32_t x, std::int32_t y) const;
  // The node's box placed relative to `ancestor` and projected; negative
  // width or height come out as 0.
  SceneResult<core::Box3i> rendered_rect_within(core::NodeId ancestor, core::NodeId id) const;
  // The size covered by the node's visible subtree from its own origin; at least 1 x 1.
  SceneResult<core::Size2i> rendered_extent_within(core::NodeId id) const;

  SceneResult<void> set_clip_offset(core::NodeId id, std::int32_t x, std::int32_t y);
  SceneResult<void> set_clip_inset(core::NodeId id, std::int32_t x, std::int32_t y);
  SceneResult<void> set_clip_children(core::NodeId id, bool clip);

  // The frontmost visible node under a screen point: the highest scene layer,
  // and on equal layers the one reached later (a child over its parent, a
  // later sibling over an earlier one).
  std::optional<core::NodeId> pick_at(std::int32_t x, std::int32_t y) const;
  std::optional<core::NodeId> pick_at_within(core::NodeId subtree_root, std::int32_t x, std::int32_t y) const;

  // --- layout support ---
  const std::optional<LayoutStamp>& layout_stamp() const { return layout_stamp_; }
  const std::map<core::NodeId, LayoutKind>& layout_kinds() const { return layout_kinds_; }
  // The structure revision `layout_kinds` was built at; the largest value: never built.
  std::uint64_t layout_kinds_revision() const { return layout_kinds_revision_; }
  const std::map<core::NodeId, IntrinsicBoundsEntry>& intrinsic_bounds() const { return intrinsic_bounds_; }
  // Marks `layout_kinds` as never built, so that the next run rebuilds it
  // (after a node changes type).
  void invalidate_layout_kinds() { layout_kinds_revision_ = UINT64_MAX; }
  // Places every node for `viewport` (layout_pass.hpp); skipped when nothing
  // it depends on changed since the last complete run.
  SceneResult<void> apply_layout(const TypeRegistry& registry, core::Box3i viewport);
  // Forces the next layout run; the run clears it.
  bool layout_requested() const { return layout_requested_; }
  void set_layout_requested(bool requested) { layout_requested_ = requested; }
  // What the last layout run did: the whole scene or only what changed.
  const LayoutRunStats& last_layout_run() const { return last_layout_run_; }
  // Drops cached intrinsic boxes of nodes that no longer exist.
  void prune_intrinsic_bounds_cache();
  // True when moving the node to `position` changes it and its parent lays
  // out its children (a known layout kind other than None).
  bool authored_position_change_needs_layout(core::NodeId id, core::Vec3i position) const;

 private:
  // The layout pass (layout_pass.cpp) alone writes its records and placements.
  friend struct LayoutPassAccess;
  // `sync_composites` alone keeps its list of nodes.
  friend struct CompositeSyncAccess;

  struct RootSpec {};
  Scene(RootSpec, attributes::NodeTypeId root_type, std::vector<attributes::AttributeSpec> root_specs);
  // Walks up from `id` calling `visit` on each node, at most `max_parent_walk` nodes.
  template <typename Visit>
  SceneResult<void> walk_up(core::NodeId id, Visit&& visit) const;
  SceneResult<core::NodeId> insert_node(core::NodeId parent, attributes::NodeTypeId node_type,
                                        core::Vec3i local_position, core::Box3i bounds,
                                        const std::vector<attributes::AttributeSpec>& specs);
  const SceneIndex& current_index() const;
  // The node with that id, or null; through `slots_`.
  SceneNode* slot(core::NodeId id) const { return id.value < slots_.size() ? slots_[id.value] : nullptr; }
  // Points every slot at its node in `nodes_` (after a copy).
  void rebuild_slots();
  void count_structure_change();
  // Stamps the node and its ancestors with the current content version.
  void stamp_subtree(core::NodeId id);
  // A table of the nodes' parents, every node stamped now.
  void rebuild_subtree_stamps();
  struct PickHit;
  struct PickStart;
  void pick_node_at(core::NodeId subtree_root, const PickStart& start, std::int32_t x, std::int32_t y,
                    std::optional<PickHit>& best) const;

  std::optional<LayoutStamp> layout_stamp_;
  SharedCounter content_version_;
  SharedCounter lookup_version_;
  // Shared with the nodes, as the counters are (see SubtreeStamps).
  std::shared_ptr<SubtreeStamps> subtree_stamps_ = std::make_shared<SubtreeStamps>();
  core::ContentVersion identity_;
  core::NodeId root_{1};
  core::NodeId next_id_{2};
  std::map<core::NodeId, SceneNode> nodes_;
  // Indexed by id: the node in `nodes_` (map nodes never move, also not when
  // the scene is moved), null for ids removed or never used.
  std::vector<SceneNode*> slots_;
  std::uint64_t structure_revision_ = 0;
  std::map<core::NodeId, LayoutKind> layout_kinds_;
  std::uint64_t layout_kinds_revision_ = UINT64_MAX;
  std::map<core::NodeId, IntrinsicBoundsEntry> intrinsic_bounds_;
  // Not copied with the scene: a copy's next run lays out everything.
  LayoutRecords layout_records_;
  LayoutRunStats last_layout_run_;
  // Not copied either: a copy's lookup counter starts again.
  std::optional<CompositeNodes> composite_nodes_;
  // The structure revision `intrinsic_bounds_` was last pruned at: only a
  // structural change removes nodes.
  std::uint64_t intrinsic_pruned_revision_ = UINT64_MAX;
  mutable std::optional<SceneIndex> index_;
  // Sources resolved by name since the lookup counter last moved: every
  // viewport and tiler asks for its own at every frame, and names and the
  // tree's shape change only with that counter. Not copied with the scene.
  struct NamedSource {
    core::NodeId target;
    std::string name;
    std::optional<core::NodeId> source;
  };
  mutable std::vector<NamedSource> named_sources_;
  mutable std::uint64_t named_sources_version_ = UINT64_MAX;
  bool layout_requested_ = false;
};

template <typename Visit>
SceneResult<void> Scene::walk_up(core::NodeId id, Visit&& visit) const {
  core::NodeId current = id;
  for (std::size_t visited = 1;; ++visited) {
    const SceneNode* node = slot(current);
    if (!node) return scene_fail(SceneError::missing_node(current));
    visit(*node);
    const auto parent = node->parent();
    if (!parent) return {};
    if (visited == max_parent_walk) return scene_fail(SceneError::invalid_reparent(*parent));
    current = *parent;
  }
}

}  // namespace qartore::scene

// One node of a scene: its place in the tree, its type with the attribute
// specifications it was created with, its typed attributes, the authored and
// laid-out geometry, its flags, a per-node change counter and a cache of other
// subsystems' values.
//
// Sections:
//   SharedCounter          the scene-wide atomic counters every node shares
//   SubtreeStamps          per node, the content count of the last change at
//                          or below it
//   RuntimeCache           values cached on a node, keyed by their type
//   core ids and lists     node.*, animator.base*, scene.root/node/page
//   SceneNode              the node: structure (read-only here), attributes,
//                          geometry, flags and counters
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <typeindex>
#include <vector>

#include "qartore/attributes/access.hpp"
#include "qartore/attributes/attribute_map.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"

namespace qartore::scene {

// A handle to an atomic 64-bit counter. Copies share the counter, so a change
// made through a node alone is still counted by its scene.
class SharedCounter {
 public:
  SharedCounter() : cell_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}
  explicit SharedCounter(std::uint64_t start) : cell_(std::make_shared<std::atomic<std::uint64_t>>(start)) {}
  // No move: a moved-from scene or node keeps a usable counter.
  SharedCounter(const SharedCounter&) = default;
  SharedCounter& operator=(const SharedCounter&) = default;

  std::uint64_t get() const { return cell_->load(); }
  void bump() const { cell_->fetch_add(1); }
  bool shares_with(const SharedCounter& other) const { return cell_ == other.cell_; }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> cell_;
};

// Per node id: its parent and the content counter's value after the latest
// change of the node or of anything below it (a child added, removed or
// moved counts for the parent). A cache of a subtree kept at one stamp is
// still good while the stamp stands, without walking the subtree.
//
// The nodes keep a handle to their scene's table, as they do to its
// counters, because a node is changed through itself: a change walks up the
// table's parent links (a few steps; the table, not the scene, so no node
// needs a pointer to its scene), and a copy of a node still stamps the
// scene it came from, as it still counts into its content counter.
class SubtreeStamps {
 public:
  // 0 for an id never stamped.
  std::uint64_t of(core::NodeId id) const { return id.value < entries_.size() ? entries_[id.value].stamp : 0; }
  // Stamps `id` and each ancestor with `stamp`.
  void touch(core::NodeId id, std::uint64_t stamp) {
    std::uint64_t at = id.value;
    // A parent link never points down (ids are never reused and a node
    // cannot move under itself), but the walk is bounded all the same.
    for (std::size_t steps = 0; at != 0 && at < entries_.size() && steps < max_walk; ++steps) {
      entries_[at].stamp = stamp;
      at = entries_[at].parent;
    }
  }
  void set_parent(core::NodeId id, std::optional<core::NodeId> parent) {
    if (id.value >= entries_.size()) entries_.resize(id.value + 1);
    entries_[id.value].parent = parent ? parent->value : 0;
  }

 private:
  static constexpr std::size_t max_walk = 10000;
  struct Entry {
    std::uint64_t parent = 0;
    std::uint64_t stamp = 0;
  };
  std::vector<Entry> entries_;
};

// Values of other subsystems cached on a node, one per type. Stored values are
// immutable and shared (not copied) by node clones and render copies.
class RuntimeCache {
 public:
  template <typename T>
  std::shared_ptr<const T> get() const {
    const auto it = entries_.find(std::type_index(typeid(T)));
    if (it == entries_.end()) return nullptr;
    return std::static_pointer_cast<const T>(it->second);
  }
  template <typename T>
  void set(T value) {
    entries_[std::type_index(typeid(T))] = std::make_shared<const T>(std::move(value));
    revision_ = next_revision();
  }
  std::size_t size() const { return entries_.size(); }
  // Drawn afresh from one process-wide count by every `set`: a reader that
  // kept the revision knows, without finding a value by its type, that no
  // value was stored since. Copies share the values, so they share it too.
  std::uint64_t revision() const { return revision_; }

 private:
  static std::uint64_t next_revision() {
    static std::atomic<std::uint64_t> count{0};
    return count.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  std::map<std::type_index, std::shared_ptr<const void>> entries_;
  std::uint64_t revision_ = 0;
};

// RuntimeCache { entries: 2 }
core::DebugRepr debug_repr(const RuntimeCache& cache);

// The nine core attributes every node has; each id is made once.
const attributes::AttributeId& attr_node_type();
const attributes::AttributeId& attr_node_name();
const attributes::AttributeId& attr_node_direction();
const attributes::AttributeId& attr_layer();
const attributes::AttributeId& attr_local_position();
const attributes::AttributeId& attr_bounds();
const attributes::AttributeId& attr_clip_children();
const attributes::AttributeId& attr_render_flip_x();
const attributes::AttributeId& attr_render_flip_y();
// A bool a type may declare; the layout pass resolves it into `render_boundary()`.
const attributes::AttributeId& attr_render_boundary();
// The pre-animation position saved by animators, and whether it is valid.
const attributes::AttributeId& attr_animator_base();
const attributes::AttributeId& attr_animator_base_valid();

attributes::NodeTypeId root_node_type();     // scene.root
attributes::NodeTypeId default_node_type();  // scene.node
attributes::NodeTypeId page_node_type();     // scene.page

// The specifications of the nine core attributes, built once and shared.
const std::vector<attributes::AttributeSpec>& core_node_attributes();
// A node's own attribute spec list for a type: the layout child attributes,
// animator.base, animator.base_valid, then `type_specs`.
std::vector<attributes::AttributeSpec> common_property_attributes(std::vector<attributes::AttributeSpec> type_specs);

// Ordered by id; looks up by plain text too.
using AttributeMap = attributes::AttributeMap;

class Scene;

class SceneNode final : public attributes::AttrRead {
 public:
  // A free-standing node with counters of its own; every attribute its specs
  // declare starts at the spec's default (a later spec wins on a shared id).
  static SceneNode base(core::NodeId id, std::optional<core::NodeId> parent, attributes::NodeTypeId node_type,
                        core::Vec3i local_position, core::Box3i bounds,
                        const std::vector<attributes::AttributeSpec>& type_specs);

  // A copy keeps the counter handles (it still counts into the same scene).
  SceneNode(const SceneNode&) = default;
  SceneNode(SceneNode&&) noexcept = default;
  SceneNode& operator=(const SceneNode&) = default;
  SceneNode& operator=(SceneNode&&) noexcept = default;
  ~SceneNode() override = default;

  // An owned copy for drawing: layout placement folded into the authored
  // position and box, fresh counters so its changes never reach the scene.
  SceneNode render_copy() const;

  // Structure (changed only by the scene).
  core::NodeId id() const { return id_; }
  std::optional<core::NodeId> parent() const { return parent_; }
  const std::vector<core::NodeId>& children() const { return children_; }

  // Type and attributes.
  const attributes::NodeTypeId& node_type() const { return node_type_; }
  // The node's own specs (without the core ones).
  const std::vector<attributes::AttributeSpec>& specs() const { return specs_ ? *specs_ : no_specs(); }
  const AttributeMap& attributes() const { return attributes_; }

  std::expected<attributes::AttributeValue, attributes::AttributeError> get_attribute(
      const attributes::AttributeId& id) const override;
  // A stored value in place; the core fields kept outside the map are made in `scratch`.
  const attributes::AttributeValue* peek_attribute(const attributes::AttributeId& id,
                                                   attributes::AttributeValue& scratch) const override;
  // Writing a value equal to the stored one changes nothing and counts nothing.
  std::expected<void, attributes::AttributeError> set_attribute(const attributes::AttributeId& id,
                                                                attributes::AttributeValue value) override;
  // The nine core specs, then `specs()`.
  std::vector<attributes::AttributeSpec> attribute_specs() const override;

  // Retypes the node: values the new type declares with the same kind are
  // kept, name and direction survive, everything else starts at its default.
  // Always counts, even when the type stays the same.
  void set_node_type(attributes::NodeTypeId node_type, const std::vector<attributes::AttributeSpec>& type_specs);
  // The value in the attribute map, without defaults or core fields.
  const attributes::AttributeValue* stored_attribute(const attributes::AttributeId& id) const;
  // The same answers by a key, its remembered place first: the road for
  // readers that visit node after node.
  const attributes::AttributeValue* stored_attribute(const attributes::AttributeKey& key) const {
    const auto it = attributes_.find(key);
    return it == attributes_.end() ? nullptr : &it->second;
  }
  const attributes::AttributeValue* peek_attribute(const attributes::AttributeKey& key,
                                                   attributes::AttributeValue& scratch) const;
  std::string_view attr_str(const attributes::AttributeKey& key, std::string_view fallback) const;
  // A stored String's text; else the default (node.name: "", node.direction: "right"
  // when nothing is stored).
  std::string_view attr_str(const attributes::AttributeId& id, std::string_view fallback) const;
  // The Int stored under node.layer; 0 when absent or of another kind.
  std::int32_t layer() const;
  void set_layer(std::int32_t layer);

  // Geometry. The layout fields, when present, replace the authored ones in
  // every geometric computation.
  core::Vec3i local_position() const { return local_position_; }
  const std::optional<core::Vec3i>& layout_position() const { return layout_position_; }
  core::Box3i bounds() const { return bounds_; }
  const std::optional<core::Box3i>& layout_bounds() const { return layout_bounds_; }
  core::Vec3i effective_position() const { return layout_position_.value_or(local_position_); }
  core::Box3i effective_bounds() const { return layout_bounds_.value_or(bounds_); }
  // Stores a different box, drops the laid-out one and counts.
  void set_bounds(core::Box3i bounds);
  // Written by the layout pass without counting; it counts afterwards with
  // `bump_version_if_layout_changed`.
  void set_layout_position(std::optional<core::Vec3i> position) { layout_position_ = position; }
  void set_layout_bounds(std::optional<core::Box3i> bounds) { layout_bounds_ = bounds; }
  // Counts once when the layout fields differ (in presence or value) from the pair given.
  void bump_version_if_layout_changed(const std::optional<core::Vec3i>& previous_position,
                                      const std::optional<core::Box3i>& previous_bounds);

  // Clipping of descendants: offset trims left and top, inset right and bottom.
  core::Vec2i clip_offset() const { return clip_offset_; }
  core::Vec2i clip_inset() const { return clip_inset_; }
  bool clip_children() const { return clip_children_; }
  void set_clip_offset(core::Vec2i offset);
  void set_clip_inset(core::Vec2i inset);
  void set_clip_children(bool clip);

  // Flags. Each setter counts only when the value changes.
  bool render_flip_x() const { return render_flip_x_; }
  bool render_flip_y() const { return render_flip_y_; }
  bool render_boundary() const { return render_boundary_; }
  bool row_column_member() const { return row_column_member_; }
  bool hidden() const { return hidden_; }
  bool deck_hidden() const { return deck_hidden_; }
  bool internal() const { return internal_; }
  void set_render_flip_x(bool on) { set_flag(render_flip_x_, on); }
  void set_render_flip_y(bool on) { set_flag(render_flip_y_, on); }
  void set_render_boundary(bool on) { set_flag(render_boundary_, on); }
  void set_row_column_member(bool on) { set_flag(row_column_member_, on); }
  void set_hidden(bool on) { set_flag(hidden_, on); }
  void set_deck_hidden(bool on) { set_flag(deck_hidden_, on); }
  void set_internal(bool on) { set_flag(internal_, on); }

  // Counters: the node's own, and the current values of the shared ones.
  std::uint64_t version() const { return version_; }
  // How many of `version()`'s counts were changes of the attribute that
  // `specs()[index]` declares (0 for an index past the end). A picture that
  // does not show that attribute leaves them out of its version: a counter
  // the simulation moves every step then does not draw the node again.
  std::uint64_t writes_of(std::size_t index) const { return index < writes_.size() ? writes_[index] : 0; }
  std::uint64_t content_version() const { return content_version_.get(); }
  std::uint64_t lookup_version() const { return lookup_version_.get(); }

  // Cached values of other subsystems; storing counts nothing.
  template <typename T>
  std::shared_ptr<const T> runtime_cache() const {
    return runtime_cache_.template get<T>();
  }
  template <typename T>
  void set_runtime_cache(T value) {
    runtime_cache_.set(std::move(value));
  }
  const RuntimeCache& runtime_cache_entries() const { return runtime_cache_; }

 private:
  friend class Scene;

  SceneNode() = default;
  static const std::vector<attributes::AttributeSpec>& no_specs();

  // The node's version and the content counter, once.
  void count_change() {
    ++version_;
    count_content();
  }
  // The content counter, and the subtree stamps up from this node.
  void count_content() {
    content_version_.bump();
    if (subtree_stamps_) subtree_stamps_->touch(id_, content_version_.get());
  }
  void set_flag(bool& field, bool on) {
    if (field == on) return;
    field = on;
    count_change();
  }
  // A map value written: the change counted, and the write for its spec
  // (past any spec: none).
  void count_map_write(std::size_t spec_index);
  std::expected<void, attributes::AttributeError> set_map_attribute(const attributes::AttributeId& id,
                                                                    attributes::AttributeValue value,
                                                                    const attributes::AttributeKind& kind,
                                                                    bool is_name, std::size_t spec_index);
  void attach_counters(const SharedCounter& content, const SharedCounter& lookup,
                       std::shared_ptr<SubtreeStamps> stamps) {
    content_version_ = content;
    lookup_version_ = lookup;
    subtree_stamps_ = std::move(stamps);
  }

  core::NodeId id_;
  std::optional<core::NodeId> parent_;
  std::vector<core::NodeId> children_;
  attributes::NodeTypeId node_type_;
  // Shared by the nodes made from one spec list, and by copies (none only
  // in a moved-from node).
  std::shared_ptr<const std::vector<attributes::AttributeSpec>> specs_;
  AttributeMap attributes_;
  core::Vec3i local_position_;
  std::optional<core::Vec3i> layout_position_;
  core::Box3i bounds_;
  std::optional<core::Box3i> layout_bounds_;
  core::Vec2i clip_offset_;
  core::Vec2i clip_inset_;
  std::uint64_t version_ = 0;
  // Per spec, the changes counted (see `writes_of`); sized at the first.
  std::vector<std::uint32_t> writes_;
  RuntimeCache runtime_cache_;
  SharedCounter content_version_;
  SharedCounter lookup_version_;
  // The scene's; none for a free-standing node or a render copy.
  std::shared_ptr<SubtreeStamps> subtree_stamps_;
  bool clip_children_ = false;
  bool render_flip_x_ = false;
  bool render_flip_y_ = false;
  bool render_boundary_ = false;
  bool row_column_member_ = false;
  bool hidden_ = false;
  bool deck_hidden_ = false;
  bool internal_ = false;
};

}  // namespace qartore::scene

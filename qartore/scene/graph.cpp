// Scene construction, copying, structural changes, parent walks and the
// lazily rebuilt name and type index. Geometry and picking: geometry.cpp.
#include "qartore/scene/graph.hpp"

#include <algorithm>

#include "qartore/core/fatal.hpp"

namespace qartore::scene {

using attributes::AttributeSpec;
using attributes::NodeTypeId;
using core::Box3i;
using core::NodeId;
using core::Vec3i;

Scene::Scene() : Scene(RootSpec{}, root_node_type(), {}) {}

// The in-class defaults hold here: the root takes id 1 and next_id_ starts at 2, so the first node
// added gets id 2. The delegating constructor and new_with_root both end up in this one, which
// bumps no counter. Slots are filled only after the root sits in nodes_, because they point at the
// map's own element.
Scene::Scene(RootSpec, NodeTypeId root_type, std::vector<AttributeSpec> root_specs)
    : identity_(core::ContentVersion::fresh()) {
  SceneNode root = SceneNode::base(root_, std::nullopt, std::move(root_type), Vec3i{}, Box3i{}, root_specs);
  root.attach_counters(content_version_, lookup_version_, subtree_stamps_);
  nodes_.emplace(root_, std::move(root));
  rebuild_slots();
  rebuild_subtree_stamps();
}

Scene Scene::new_with_root(NodeTypeId root_type, std::vector<AttributeSpec> root_specs) {
  return Scene(RootSpec{}, std::move(root_type), std::move(root_specs));
}

// Members missing from this list (index_, named_sources_, layout_records_, composite_nodes_,
// subtree_stamps_, slots_) start from their in-class defaults, so a new member is copied only if
// it is added here. The content counter is made from the source's value, which gives this scene a
// counter of its own.
Scene::Scene(const Scene& other)
    : layout_stamp_(other.layout_stamp_),
      content_version_(other.content_version_.get()),
      lookup_version_(0),
      identity_(core::ContentVersion::fresh()),
      root_(other.root_),
      next_id_(other.next_id_),
      nodes_(other.nodes_),
      structure_revision_(other.structure_revision_),
      layout_kinds_(other.layout_kinds_),
      layout_kinds_revision_(other.layout_kinds_revision_),
      intrinsic_bounds_(other.intrinsic_bounds_),
      layout_requested_(other.layout_requested_) {
  // Binds the copied nodes to this scene's counters and stamp table, so that a change made through
  // one of them is counted here.
  for (auto& [id, node] : nodes_) node.attach_counters(content_version_, lookup_version_, subtree_stamps_);
  // Slots hold raw pointers, so they must be filled from this scene's own map; the source's would
  // point into the source.
  rebuild_slots();
  rebuild_subtree_stamps();
}

Scene& Scene::operator=(const Scene& other) {
  // Builds the whole copy first and then moves it in, so a copy that throws leaves this scene as
  // it was. The slots stay right because moving a std::map keeps its elements in place.
  // Self-assignment keeps the current identity and caches.
  if (this != &other) *this = Scene(other);
  return *this;
}

void Scene::rebuild_slots() {
  // One slot for each id handed out so far, plus the unused 0: with next_id_ at 5 the table has
  // slots 0 to 4, and ids already removed stay null.
  slots_.assign(next_id_.value, nullptr);
  for (auto& [id, node] : nodes_) {
    if (id.value >= slots_.size()) slots_.resize(id.value + 1, nullptr);
    slots_[id.value] = &node;
  }
}

std::vector<NodeId> Scene::node_ids() const {
  std::vector<NodeId> ids;
  ids.reserve(nodes_.size());
  for (const auto& entry : nodes_) ids.push_back(entry.first);
  return ids;
}

// Call this before stamp_subtree, which records the content version as it stands; stamping first
// would leave the old number, and a cache would see no change. Moving the lookup counter is also
// what makes the name and type index and the resolved sources stale.
void Scene::count_structure_change() {
  ++structure_revision_;
  content_version_.bump();
  lookup_version_.bump();
}

void Scene::stamp_subtree(NodeId id) { subtree_stamps_->touch(id, content_version_.get()); }

void Scene::rebuild_subtree_stamps() {
  for (const auto& [id, node] : nodes_) {
    subtree_stamps_->set_parent(id, node.parent());
    // Every node is new to a table made now.
    subtree_stamps_->touch(id, content_version_.get());
  }
}

// The one way nodes are added after the root; the public add methods differ only in type, specs
// and the internal mark.
SceneResult<NodeId> Scene::insert_node(NodeId parent, NodeTypeId node_type, Vec3i local_position, Box3i bounds,
                                       const std::vector<AttributeSpec>& specs) {
  // Checked before an id is taken, so a failed insert uses up no id and changes nothing.
  if (!nodes_.contains(parent)) return scene_fail(SceneError::missing_node(parent));
  const NodeId id = next_id_;
  next_id_.value += 1;
  SceneNode node = SceneNode::base(id, parent, std::move(node_type), local_position, bounds, specs);
  node.attach_counters(content_version_, lookup_version_, subtree_stamps_);
  // The parent link must be in the table before stamp_subtree runs below, since the stamp climbs
  // from the new node to its ancestors. That single climb also covers the parent, whose children
  // list grew.
  subtree_stamps_->set_parent(id, parent);
  SceneNode& placed = nodes_.insert_or_assign(id, std::move(node)).first->second;
  if (id.value >= slots_.size()) slots_.resize(id.value + 1, nullptr);
  slots_[id.value] = &placed;
  const auto parent_it = nodes_.find(parent);
  if (parent_it == nodes_.end()) core::fatal("parent existence checked");
  parent_it->second.children_.push_back(id);
  count_structure_change();
  stamp_subtree(id);
  return id;
}

SceneResult<NodeId> Scene::add_typed_node(NodeId parent, NodeTypeId node_type, Vec3i local_position, Box3i bounds,
                                          const std::vector<AttributeSpec>& specs) {
  return insert_node(parent, std::move(node_type), local_position, bounds, specs);
}

SceneResult<NodeId> Scene::add_node(NodeId parent, Vec3i local_position, Box3i bounds) {
  return insert_node(parent, default_node_type(), local_position, bounds, {});
}

SceneResult<NodeId> Scene::add_internal_typed_node(NodeId parent, NodeTypeId node_type, Vec3i local_position,
                                                   Box3i bounds, const std::vector<AttributeSpec>& specs) {
  auto id = insert_node(parent, std::move(node_type), local_position, bounds, specs);
  // Marks the node only once the insert has succeeded; otherwise id holds the error, which is
  // returned as it is.
  if (id) nodes_.at(*id).set_internal(true);
  return id;
}

SceneResult<void> Scene::remove_node_subtree(NodeId id) {
  if (id == root_) return scene_fail(SceneError::cannot_remove_root());
  const auto it = nodes_.find(id);
  if (it == nodes_.end()) return scene_fail(SceneError::missing_node(id));
  const auto parent = it->second.parent();
  if (!parent) return scene_fail(SceneError::cannot_remove_root());

  // Collect first, so that a broken child list fails before anything changes.
  std::vector<NodeId> collected;
  // Walks the subtree with an explicit stack rather than recursion, so a deep tree cannot exhaust
  // the call stack.
  std::vector<NodeId> stack{id};
  while (!stack.empty()) {
    const NodeId current = stack.back();
    stack.pop_back();
    const auto found = nodes_.find(current);
    if (found == nodes_.end()) return scene_fail(SceneError::missing_node(current));
    stack.insert(stack.end(), found->second.children_.begin(), found->second.children_.end());
    collected.push_back(current);
  }

  if (const auto parent_it = nodes_.find(*parent); parent_it != nodes_.end()) std::erase(parent_it->second.children_, id);
  for (const NodeId removed : collected) {
    nodes_.erase(removed);
    // Clears the slot along with the map entry, as its pointer would otherwise dangle. A cached
    // intrinsic box for the id stays until prune_intrinsic_bounds_cache next runs.
    slots_[removed.value] = nullptr;
  }
  count_structure_change();
  // Stamps the parent because the removed node is gone; its ancestors are stamped with it.
  stamp_subtree(*parent);
  return {};
}

SceneResult<void> Scene::reparent_node(NodeId id, NodeId new_parent, std::size_t index) {
  if (!nodes_.contains(id)) return scene_fail(SceneError::missing_node(id));
  if (!nodes_.contains(new_parent)) return scene_fail(SceneError::missing_node(new_parent));
  // The chain starts with new_parent itself, so this one search refuses both a move under the node
  // itself and a move under one of its descendants.
  if (const auto chain = parent_chain(new_parent); chain && std::ranges::find(*chain, id) != chain->end()) {
    return scene_fail(SceneError::invalid_reparent(id));
  }
  SceneNode& node = nodes_.at(id);
  const auto old_parent = node.parent();
  if (!old_parent) return scene_fail(SceneError::invalid_reparent(id));

  // All four sums are read before anything is written: once the parent link changes they would run
  // through the new ancestors, and an error here can still return with the scene untouched.
  const auto position = global_position(id);
  if (!position) return scene_fail(position.error());
  const auto parent_position = global_position(new_parent);
  if (!parent_position) return scene_fail(parent_position.error());
  const auto layer = global_layer(id);
  if (!layer) return scene_fail(layer.error());
  const auto parent_layer = global_layer(new_parent);
  if (!parent_layer) return scene_fail(parent_layer.error());

  if (const auto old_it = nodes_.find(*old_parent); old_it != nodes_.end()) std::erase(old_it->second.children_, id);
  node.parent_ = new_parent;
  subtree_stamps_->set_parent(id, new_parent);
  // For example, a node at scene x 15 moved under a parent at scene x 12 gets local x 3.
  const Vec3i local = *position - *parent_position;
  if (local != node.local_position_) {
    node.local_position_ = local;
    node.layout_position_.reset();
    // The position was written straight into the field, so the change is counted by hand.
    node.count_content();
  }
  // Same idea as for the position: scene layer 5 under a parent at layer 2 becomes 3. The
  // subtraction wraps, as plain signed overflow would be undefined.
  node.set_layer(core::wrapping_sub(*layer, *parent_layer));

  auto& siblings = nodes_.at(new_parent).children_;
  // The index counts the siblings after the node has left its old list. Within one parent holding
  // a, b, c, moving a to index 1 gives b, a, c; an index of 9 is clamped to 2 and puts it last.
  const std::size_t at = std::min(index, siblings.size());
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), id);
  count_structure_change();
  // Both parents' children lists changed.
  stamp_subtree(*old_parent);
  // Climbs through the new parent, as set_parent has already moved the link; the old parent needed
  // its own stamp for that reason.
  stamp_subtree(id);
  return {};
}

SceneResult<std::vector<NodeId>> Scene::parent_chain(NodeId id) const {
  std::vector<NodeId> chain;
  auto walked = walk_up(id, [&](const SceneNode& node) { chain.push_back(node.id()); });
  if (!walked) return scene_fail(walked.error());
  return chain;
}

bool Scene::is_descendant_of(NodeId id, NodeId ancestor) const {
  bool found = false;
  // The walk goes on to the top even after a match, so a chain that breaks above the ancestor
  // still gives false.
  auto walked = walk_up(id, [&](const SceneNode& node) { found = found || node.id() == ancestor; });
  return walked && found;
}

std::vector<NodeId> Scene::descendants(NodeId id) const {
  std::vector<NodeId> result;
  const SceneNode* start = slot(id);
  if (!start) return result;
  // Taking from the back yields later children first, each followed by its own subtree: with
  // children 2 and 3, and 4 under 3, the result is 3, 4, 2.
  std::vector<NodeId> stack = start->children_;
  while (!stack.empty()) {
    const NodeId current = stack.back();
    stack.pop_back();
    result.push_back(current);
    if (const SceneNode* found = slot(current)) stack.insert(stack.end(), found->children_.begin(), found->children_.end());
  }
  return result;
}

// Rebuilds at most once per lookup-counter value, on the first query that needs it. The reference
// holds until the next rebuild. Although const, it writes mutable members, so look-ups on one
// scene must not run on several threads at once.
const SceneIndex& Scene::current_index() const {
  const std::uint64_t version = lookup_version_.get();
  if (index_ && index_->version == version) return *index_;
  // Rebuilt in the old index's storage: a world adds and removes nodes most
  // steps, and each rebuild would otherwise allocate every list again. A
  // type left without nodes keeps an empty list, which reads as no list.
  SceneIndex index = index_ ? std::move(*index_) : SceneIndex{};
  for (auto& [type, ids] : index.types) ids.clear();
  index.names.clear();
  index.version = version;
  static const attributes::AttributeKey name_key(attr_node_name());
  for (const auto& [id, node] : nodes_) {
    index.types[node.node_type()].push_back(id);
    // A name stored with another kind reads as "" here and is not indexed.
    const attributes::AttributeValue* stored = node.stored_attribute(name_key);
    const std::string* text = stored ? stored->get_if<std::string>() : nullptr;
    const std::string_view name = text ? std::string_view(*text) : std::string_view();
    if (!name.empty()) index.names.emplace_back(std::string(name), id);
  }
  // Nodes were visited in ascending id order and the sort is stable, so the
  // first entry of each name carries its lowest id.
  std::ranges::stable_sort(index.names, {}, &std::pair<std::string, NodeId>::first);
  // Keeps the first of each run of equal names: of two nodes called "door" with ids 4 and 9, only
  // 4 stays.
  const auto duplicates = std::ranges::unique(index.names, {}, &std::pair<std::string, NodeId>::first);
  index.names.erase(duplicates.begin(), duplicates.end());
  index_ = std::move(index);
  return *index_;
}

std::optional<NodeId> Scene::find_by_name(std::string_view name) const {
  const auto& names = current_index().names;
  // The projection compares string views, so no std::string is built for the search. The result is
  // the first name not less than the one asked for, which may be a different name, hence the
  // equality check that follows. An empty name is never found, as none is indexed.
  const auto it = std::ranges::lower_bound(names, name, {}, [](const auto& entry) { return std::string_view(entry.first); });
  if (it == names.end() || it->first != name) return std::nullopt;
  return it->second;
}

std::map<std::string, NodeId, std::less<>> Scene::named_nodes() const {
  const auto& names = current_index().names;
  return {names.begin(), names.end()};
}

std::vector<NodeId> Scene::nodes_of_type(const NodeTypeId& node_type) const {
  const auto& types = current_index().types;
  const auto it = types.find(node_type);
  if (it == types.end()) return {};
  // Returns a copy, so a caller may add or remove nodes while looping over it.
  return it->second;
}

std::optional<NodeId> Scene::resolve_named_source(NodeId target, std::string_view name) const {
  if (name.empty()) return std::nullopt;
  const std::uint64_t version = lookup_version_.get();
  if (named_sources_version_ != version) {
    named_sources_.clear();
    named_sources_version_ = version;
  }
  for (const NamedSource& known : named_sources_) {
    // May be empty: a name that resolved to nothing is remembered too and is not searched again
    // until the lookup counter moves.
    if (known.target == target && known.name == name) return known.source;
  }
  std::optional<NodeId> source = find_by_name(name);
  // The two descendant tests refuse a source below the target and one above it.
  if (source && (*source == target || is_descendant_of(*source, target) || is_descendant_of(target, *source)))
    source.reset();
  // A scene names a few dozen sources at most; one that names more starts over.
  constexpr std::size_t most_kept = 64;
  // Keeps the linear search above short: with 64 entries held, the next new one empties the list
  // and becomes its only entry.
  if (named_sources_.size() >= most_kept) named_sources_.clear();
  named_sources_.push_back({target, std::string(name), source});
  return source;
}

void Scene::prune_intrinsic_bounds_cache() {
  // Every layout run asks; walking the cache each time cost a tenth of a
  // run on large scenes.
  if (intrinsic_pruned_revision_ == structure_revision_) return;
  std::erase_if(intrinsic_bounds_, [&](const auto& entry) { return !nodes_.contains(entry.first); });
  intrinsic_pruned_revision_ = structure_revision_;
}

bool Scene::authored_position_change_needs_layout(NodeId id, Vec3i position) const {
  const auto it = nodes_.find(id);
  if (it == nodes_.end() || it->second.local_position() == position) return false;
  const auto parent = it->second.parent();
  if (!parent) return false;
  // Goes by the kinds the layout pass last recorded; a parent without an entry counts as not
  // laying out its children.
  const auto kind = layout_kinds_.find(*parent);
  return kind != layout_kinds_.end() && kind->second != LayoutKind::None;
}

}  // namespace qartore::scene

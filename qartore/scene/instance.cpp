// Instance expansion.
#include "qartore/scene/instance.hpp"

#include <algorithm>

#include "qartore/scene/document.hpp"
#include "qartore/scene/report.hpp"

namespace qartore::scene {

using attributes::AttributeValue;
using core::NodeId;

namespace {

// The node itself counts, so a leaf gives 1 and a node with two leaves gives 3. An instance inside
// a template counts as one node; what it expands to is charged in its own turn.
std::size_t count_nodes(const SerializedNode& node) {
  std::size_t count = 1;
  for (const SerializedNode& child : node.children) count += count_nodes(child);
  return count;
}

SceneError invalid_content(std::string text) { return SceneError{SceneError::InvalidContent{std::move(text)}}; }

// Every expansion searches the whole document, so names are compared where
// they are stored, without copies.
const SerializedNode* find_named(const SerializedNode& node, const attributes::AttributeId& name_id,
                                 std::string_view name) {
  const AttributeValue* value = node.stored_attribute(name_id);
  const std::string* text = value ? value->get_if<std::string>() : nullptr;
  if (text && *text == name) return &node;
  for (const SerializedNode& child : node.children) {
    if (const SerializedNode* found = find_named(child, name_id, name)) return found;
  }
  return nullptr;
}

}  // namespace

SceneResult<void> expand_instances(Scene& scene, const TypeRegistry& registry, const SerializedNode& document_root) {
  ExpansionPath path;
  for (const NodeId id : scene.nodes_of_type(instance_node_type())) {
    // Rebuilding an earlier instance removes its old copy, and with it any instance of this
    // snapshot that sat inside that copy.
    if (!scene.node(id)) continue;
    // Each top-level instance starts a new chain; the size budget is shared.
    path.sources.clear();
    if (auto expanded = expand_instance(scene, registry, document_root, id, path); !expanded) return expanded;
  }
  return {};
}

SceneResult<void> expand_instance(Scene& scene, const TypeRegistry& registry, const SerializedNode& document_root,
                                  NodeId instance, ExpansionPath& path) {
  // Clearing comes before the checks below, so an instance whose source was emptied or no longer
  // names a template also loses its old copy.
  clear_expansion(scene, instance);
  const SceneNode* node = scene.node(instance);
  if (!node) return {};
  const std::string name = node_name(*node);
  const std::string source = instance_source(*node);
  if (name.empty() || source.empty()) return {};
  // Only the current chain counts: template a holding an instance of b, which holds an instance of
  // a, fails on the second a, while two sibling instances of b are fine.
  if (std::ranges::find(path.sources, source) != path.sources.end()) {
    return scene_fail(SceneError{SceneError::InstanceCycle{source}});
  }
  const SerializedNode* found = find_serialized_named(document_root, source);
  if (!found) {
    report_scene_problem("missing instance template: " + source);
    return {};
  }
  // With 256 sources already on the chain the next one fails, which bounds the recursion below.
  if (path.sources.size() >= max_instance_nesting) {
    return scene_fail(invalid_content("scene instance nesting exceeds " + std::to_string(max_instance_nesting) +
                                      " levels: " + source));
  }
  const std::size_t size = count_nodes(*found);
  // Checked before copying, so nothing of an oversized template reaches the scene and the
  // subtraction cannot wrap. With 10 nodes left, a template of 10 passes and leaves 0; one of 11
  // fails.
  if (size > path.nodes_left) {
    return scene_fail(invalid_content("scene instance expansion exceeds " +
                                      std::to_string(max_instance_expansion_nodes) + " nodes: " + source));
  }
  path.nodes_left -= size;
  path.sources.push_back(source);

  SerializedNode copy = *found;
  rewrite_clone(copy, source, name, true);
  auto added = add_serialized_child(scene, registry, instance, copy);
  if (!added) {
    // A partial copy is still a copy: marked internal, it is never written to
    // a document and goes with the next expansion.
    if (added.error().added) (void)mark_internal_subtree(scene, *added.error().added);
    return scene_fail(std::move(added.error().error));
  }
  if (auto marked = mark_internal_subtree(scene, *added); !marked) return marked;
  // The list is taken before any nested expansion adds nodes; each nested call deals with the
  // instances in its own copy.
  for (const NodeId nested : subtree_instance_nodes(scene, *added)) {
    if (auto expanded = expand_instance(scene, registry, document_root, nested, path); !expanded) return expanded;
  }
  // Lets the next sibling use the same source again. The nodes spent are not given back, and an
  // error return skips this step.
  path.sources.pop_back();
  return {};
}

void clear_expansion(Scene& scene, NodeId instance) {
  const SceneNode* node = scene.node(instance);
  if (!node) return;
  // Ids are gathered first because removing a child inside the walk would change the list being
  // walked.
  std::vector<NodeId> internal;
  for (const NodeId child : node->children()) {
    const SceneNode* found = scene.node(child);
    if (found && found->internal()) internal.push_back(child);
  }
  // A child that is already gone has nothing left to clear.
  for (const NodeId child : internal) (void)scene.remove_node_subtree(child);
}

std::string node_name(const SceneNode& node) {
  const AttributeValue* value = node.stored_attribute(attr_node_name());
  const std::string* text = value ? value->get_if<std::string>() : nullptr;
  return text ? *text : std::string();
}

std::string instance_source(const SceneNode& node) {
  const AttributeValue* value = node.stored_attribute(attr_instance_source());
  const attributes::NodeName* name = value ? value->get_if<attributes::NodeName>() : nullptr;
  return name ? name->text : std::string();
}

const SerializedNode* find_serialized_named(const SerializedNode& node, std::string_view name) {
  return find_named(node, attr_node_name(), name);
}

std::string rewrite_template_ref(std::string_view name, std::string_view source, std::string_view instance) {
  if (name == source) return std::string(instance);
  // The dot keeps mere prefixes apart: with source "door" and instance "left_door", "door.frame"
  // becomes "left_door.frame" but "doorway" stays. The length test comes first so that the index
  // is in range.
  if (name.size() > source.size() && name.starts_with(source) && name[source.size()] == '.') {
    std::string renamed(instance);
    renamed += name.substr(source.size());
    return renamed;
  }
  return std::string(name);
}

AttributeValue rewrite_node_name_value(AttributeValue value, std::string_view source, std::string_view instance) {
  if (auto* name = value.get_if<attributes::NodeName>()) {
    name->text = rewrite_template_ref(name->text, source, instance);
  } else if (auto* list = value.get_if<attributes::AttributeList>()) {
    for (AttributeValue& item : list->items) item = rewrite_node_name_value(std::move(item), source, instance);
  }
  return value;
}

void rewrite_clone(SerializedNode& node, std::string_view source, std::string_view instance, bool is_root) {
  const attributes::AttributeId source_id = attr_instance_source();
  const attributes::AttributeId name_id = attr_node_name();
  for (auto& [id, value] : node.attributes) {
    // A nested instance must keep its source as written, because it is looked up in the document,
    // where templates keep their authored names.
    if (id == source_id) continue;
    if (id == name_id) {
      // The name is a plain string, which rewrite_node_name_value would pass through unchanged, so
      // it is renamed here.
      if (auto* text = value.get_if<std::string>()) *text = rewrite_template_ref(*text, source, instance);
      continue;
    }
    value = rewrite_node_name_value(std::move(value), source, instance);
  }
  if (is_root) {
    // A template authored at 12, 5, 3 is copied to 0, 0, 3; nodes below the root keep their
    // positions. Where no position is stored, none is added.
    const auto position = node.attributes.find(attr_local_position());
    if (position != node.attributes.end()) {
      if (auto* at = position->second.get_if<core::Vec3i>()) {
        at->x = 0;
        at->y = 0;
      }
    }
  }
  for (SerializedNode& child : node.children) rewrite_clone(child, source, instance, false);
}

SceneResult<void> mark_internal_subtree(Scene& scene, NodeId id) {
  // An explicit stack keeps deep trees off the call stack. A missing id ends the walk, and nodes
  // marked before it stay marked.
  std::vector<NodeId> stack{id};
  while (!stack.empty()) {
    const NodeId current = stack.back();
    stack.pop_back();
    SceneNode* node = scene.node_mut(current);
    if (!node) return scene_fail(SceneError::missing_node(current));
    stack.insert(stack.end(), node->children().begin(), node->children().end());
    node->set_internal(true);
  }
  return {};
}

std::vector<NodeId> subtree_instance_nodes(const Scene& scene, NodeId id) {
  // The node itself is a candidate because a template can be an instance node too.
  std::vector<NodeId> candidates{id};
  const std::vector<NodeId> below = scene.descendants(id);
  candidates.insert(candidates.end(), below.begin(), below.end());
  const attributes::NodeTypeId instance_type = instance_node_type();
  std::vector<NodeId> instances;
  for (const NodeId candidate : candidates) {
    const SceneNode* node = scene.node(candidate);
    if (node && node->node_type() == instance_type) instances.push_back(candidate);
  }
  return instances;
}

}  // namespace qartore::scene

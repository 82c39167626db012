// Instances: a `scene.instance` node stands for a copy of a named node of the
// same scene document (its template, named by `instance.source`). Expanding
// puts a fresh copy of the template under the instance node, renames the
// copied nodes after the instance ("door" and "door.frame" copied for
// "left_door" become "left_door" and "left_door.frame") and marks the copy
// internal, so it is drawn and laid out but never written back to a document
// and can be rebuilt at any time. Templates may contain instances; an instance
// that would contain itself is refused, and so is an expansion that would grow
// beyond a fixed size (templates instancing each other many times over).
//
//   expand_instances, expand_instance     whole scene / one instance node
//   ExpansionPath                         the chain of nested expansions and the size left
//   rewrite_*                             the renaming of copied names
//   the rest                              the steps, for callers and tests
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/attributes/value.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/instance_attributes.hpp"
#include "qartore/scene/scene_error.hpp"
#include "qartore/scene/serialization.hpp"

namespace qartore::scene {

class TypeRegistry;

// The most nodes one `expand_instances` call may add, and the deepest chain of
// nested expansions. Either limit fails the expansion with `InvalidContent`.
// Twenty thousand nodes is far beyond any authored use and still a few tens of
// megabytes.
inline constexpr std::size_t max_instance_expansion_nodes = 20000;
inline constexpr std::size_t max_instance_nesting = 256;

struct ExpansionPath {
  // The sources being expanded along the current chain of nested expansions.
  std::vector<std::string> sources;
  // How many more nodes this expansion may add.
  std::size_t nodes_left = max_instance_expansion_nodes;
};

// Expands every instance node of the scene against the document it was built
// from. A snapshot of the instance nodes is taken first: instances inside
// copies are expanded with their copy. Expansions done before an error stay.
SceneResult<void> expand_instances(Scene& scene, const TypeRegistry& registry, const SerializedNode& document_root);

// Replaces the expansion of one instance node with a fresh copy of its
// template, then expands the instances inside the copy. An instance without a
// name, or whose source is empty, gets no copy; a source that names no
// template is reported on standard error and gets no copy.
SceneResult<void> expand_instance(Scene& scene, const TypeRegistry& registry, const SerializedNode& document_root,
                                  core::NodeId instance, ExpansionPath& path);

// Removes the instance node's internal children with their subtrees; authored
// children stay.
void clear_expansion(Scene& scene, core::NodeId instance);

// `node.name` as a string, `instance.source` as a node name; empty when absent
// or of another kind.
std::string node_name(const SceneNode& node);
std::string instance_source(const SceneNode& node);

// The node's own name first, then its children in order, depth first.
const SerializedNode* find_serialized_named(const SerializedNode& node, std::string_view name);

// `source` becomes `instance`, "source.rest" becomes "instance.rest", any
// other name stays.
std::string rewrite_template_ref(std::string_view name, std::string_view source, std::string_view instance);
// Node names, and node names inside lists at any depth, renamed as above.
attributes::AttributeValue rewrite_node_name_value(attributes::AttributeValue value, std::string_view source,
                                                   std::string_view instance);
// Renames the copy's names and node-name references (but not a nested
// instance's own source); the copy's root moves to x 0, y 0, keeping its z.
void rewrite_clone(SerializedNode& node, std::string_view source, std::string_view instance, bool is_root);

// Sets the internal flag on the node and everything below it.
SceneResult<void> mark_internal_subtree(Scene& scene, core::NodeId id);
// The node and its descendants (later children first) that are instance nodes.
std::vector<core::NodeId> subtree_instance_nodes(const Scene& scene, core::NodeId id);

}  // namespace qartore::scene

// The bridge between scene documents and live scenes: building a scene from a
// document, adding a document subtree under a live node, writing a node's
// document attributes into it, and writing a live subtree back as a document.
//
// Building needs the node-type registry, because every node is created with
// its type's attribute specifications; writing back uses the specifications to
// leave out every value equal to its default, so documents hold only what an
// author changed. Running-state attributes and internal nodes (instance copies,
// composite parts) are never written: they are rebuilt, not stored.
//
// These are free functions over `Scene` so that the graph stays independent of
// the registry and of documents.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/scene_error.hpp"
#include "qartore/scene/serialization.hpp"

namespace qartore::scene {

class TypeRegistry;

// A document subtree that did not load completely. Nothing is rolled back:
// `added` names the top node of what stayed in the scene (none when nothing
// was added), so a caller can remove the partial subtree; `failed_at` is the
// failing document node's place, as child indexes from the given node (empty
// for the given node itself).
struct SubtreeLoadError {
  SceneError error;
  std::optional<core::NodeId> added;
  std::vector<std::size_t> failed_at;

  // The carried scene error's own text.
  std::string message() const { return error.message(); }
  friend bool operator==(const SubtreeLoadError&, const SubtreeLoadError&) = default;
};

// SubtreeLoadError { error: ..., added: Some(NodeId(4)), failed_at: [2] }
core::DebugRepr debug_repr(const SubtreeLoadError& error);

// A new scene whose root has the document root's type; the root's attributes
// and children follow. Any failure drops the half-built scene.
SceneResult<Scene> from_serialized(const TypeRegistry& registry, const SerializedScene& document);

// Adds `node` with its whole subtree under `parent` and returns the new node's
// id. An unregistered type fails before its node is added; the nodes added
// before a failure stay.
std::expected<core::NodeId, SubtreeLoadError> add_serialized_child(Scene& scene, const TypeRegistry& registry,
                                                                   core::NodeId parent, const SerializedNode& node);

// Writes the document node's attributes into the live node in ascending id
// order; the node's type and children are not looked at. Attributes written
// before a failing one stay written.
SceneResult<void> apply_serialized_node(Scene& scene, core::NodeId id, const SerializedNode& node);

// The node and its non-internal descendants as a document, holding only the
// values that differ from their defaults and no running state.
SceneResult<SerializedNode> serialize_subtree(const Scene& scene, core::NodeId id);

// `serialize_subtree` of the root, as a document.
SceneResult<SerializedScene> to_serialized(const Scene& scene);

}  // namespace qartore::scene

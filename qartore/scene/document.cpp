// Scenes from and to scene documents.
#include "qartore/scene/document.hpp"

#include "qartore/scene/registry.hpp"

namespace qartore::scene {

using attributes::AttributeSpec;
using core::Box3i;
using core::NodeId;
using core::Vec3i;

namespace {

// Adds a document subtree depth first, keeping the place of the node being
// added so that a failure can say which one it was.
class SubtreeLoader {
 public:
  SubtreeLoader(Scene& scene, const TypeRegistry& registry) : scene_(scene), registry_(registry) {}

  // Pre-order with an explicit stack. Each step is one document node: the
  // stack holds, per level, the document node whose children are being added,
  // its new id and the next child to add; `path_` mirrors the child indexes.
  SceneResult<NodeId> add(NodeId parent, const SerializedNode& node) {
    const auto top = add_one(parent, node);
    if (!top) return top;
    struct Level {
      const SerializedNode* node;
      NodeId id;
      std::size_t next = 0;
    };
    std::vector<Level> stack{{&node, *top}};
    while (!stack.empty()) {
      Level& level = stack.back();
      if (level.next == level.node->children.size()) {
        stack.pop_back();
        if (!path_.empty()) path_.pop_back();
        continue;
      }
      const std::size_t index = level.next++;
      const SerializedNode& child = level.node->children[index];
      path_.push_back(index);
      const auto id = add_one(level.id, child);
      if (!id) return id;
      stack.push_back({&child, *id});
    }
    return top;
  }

  SubtreeLoadError failure(SceneError error) && { return {std::move(error), added_, std::move(path_)}; }

 private:
  // Adds one document node with its attributes, not its children.
  SceneResult<NodeId> add_one(NodeId parent, const SerializedNode& node) {
    const auto registration = registry_.node_type_or_err(node.node_type);
    if (!registration) return scene_fail(registration.error());
    const auto id = scene_.add_typed_node(parent, node.node_type, Vec3i{}, Box3i{}, (*registration)->specs);
    if (!id) return id;
    if (!added_) added_ = *id;
    if (auto applied = apply_serialized_node(scene_, *id, node); !applied) return scene_fail(applied.error());
    return id;
  }

  Scene& scene_;
  const TypeRegistry& registry_;
  std::optional<NodeId> added_;
  std::vector<std::size_t> path_;
};

// The node's full attribute list as it reports it (core specs, then its own),
// walked without copying the specs.
template <typename Visit>
SceneResult<void> for_each_spec(const SceneNode& node, Visit&& visit) {
  for (const AttributeSpec& spec : core_node_attributes()) {
    if (auto result = visit(spec); !result) return result;
  }
  for (const AttributeSpec& spec : node.specs()) {
    if (auto result = visit(spec); !result) return result;
  }
  return {};
}

// The node's type and its document attributes: every value that differs from
// its default, except the type itself and running state.
SceneResult<void> write_node_attributes(const SceneNode& node, SerializedNode& out) {
  out.node_type = node.node_type();
  const auto type_id = attr_node_type();
  return for_each_spec(node, [&](const AttributeSpec& spec) -> SceneResult<void> {
    if (spec.id == type_id || spec.runtime_state != 0) return {};
    auto value = node.get_attribute(spec.id);
    if (!value) return scene_fail(SceneError::attribute(std::move(value.error())));
    if (*value != spec.default_value) out.attributes.insert_or_assign(spec.id, std::move(*value));
    return {};
  });
}

}  // namespace

core::DebugRepr debug_repr(const SubtreeLoadError& error) {
  return core::DebugRepr::record("SubtreeLoadError", {core::debug_field("error", error.error),
                                                      core::debug_field("added", error.added),
                                                      core::debug_field("failed_at", error.failed_at)});
}

SceneResult<Scene> from_serialized(const TypeRegistry& registry, const SerializedScene& document) {
  const SerializedNode& root = document.root;
  const auto registration = registry.node_type_or_err(root.node_type);
  if (!registration) return scene_fail(registration.error());
  Scene scene = Scene::new_with_root(root.node_type, (*registration)->specs);
  if (auto applied = apply_serialized_node(scene, scene.root(), root); !applied) return scene_fail(applied.error());
  for (const SerializedNode& child : root.children) {
    if (auto added = add_serialized_child(scene, registry, scene.root(), child); !added) {
      return scene_fail(std::move(added.error().error));
    }
  }
  return scene;
}

std::expected<NodeId, SubtreeLoadError> add_serialized_child(Scene& scene, const TypeRegistry& registry,
                                                             NodeId parent, const SerializedNode& node) {
  SubtreeLoader loader(scene, registry);
  auto id = loader.add(parent, node);
  if (!id) return std::unexpected(std::move(loader).failure(std::move(id.error())));
  return *id;
}

SceneResult<void> apply_serialized_node(Scene& scene, NodeId id, const SerializedNode& node) {
  SceneNode* target = scene.node_mut(id);
  if (!target) return scene_fail(SceneError::missing_node(id));
  for (const auto& [attribute, value] : node.attributes) {
    if (auto written = target->set_attribute(attribute, value); !written) {
      return scene_fail(SceneError::attribute(std::move(written.error())));
    }
  }
  return {};
}

SceneResult<SerializedNode> serialize_subtree(const Scene& scene, NodeId id) {
  const SceneNode* node = scene.node(id);
  if (!node) return scene_fail(SceneError::missing_node(id));

  SerializedNode out;
  std::vector<std::pair<const SceneNode*, SerializedNode*>> pending{{node, &out}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    if (auto written = write_node_attributes(*from, *to); !written) return scene_fail(std::move(written.error()));
    // Children in order, leaving out absent and internal ones; they are
    // filled once the list holds them all, so the pointers stay valid.
    for (const NodeId child_id : from->children()) {
      const SceneNode* child = scene.node(child_id);
      if (child && !child->internal()) to->children.emplace_back();
    }
    std::size_t slot = to->children.size();
    for (auto child_id = from->children().rbegin(); child_id != from->children().rend(); ++child_id) {
      const SceneNode* child = scene.node(*child_id);
      if (child && !child->internal()) pending.emplace_back(child, &to->children[--slot]);
    }
  }
  return out;
}

SceneResult<SerializedScene> to_serialized(const Scene& scene) {
  auto root = serialize_subtree(scene, scene.root());
  if (!root) return scene_fail(std::move(root.error()));
  return SerializedScene{std::move(*root)};
}

}  // namespace qartore::scene

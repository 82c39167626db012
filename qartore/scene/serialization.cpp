#include "qartore/scene/serialization.hpp"

#include "qartore/attributes/value_json.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"

namespace qartore::scene {

using attributes::AttributeId;
using attributes::AttributeValue;
using attributes::NodeTypeId;

namespace {

constexpr json::FieldSpec scene_fields[] = {{"root"}};
constexpr json::FieldSpec node_fields[] = {{"node_type"}, {"attributes", false}, {"children", false}};

template <typename T>
json::Result<void> assign(json::Result<T> read, T& slot) {
  if (!read) return std::unexpected(std::move(read.error()));
  slot = std::move(*read);
  return {};
}

}  // namespace

SerializedNode::SerializedNode(NodeTypeId type, std::span<const AttributePair> pairs,
                               std::vector<SerializedNode> children_)
    : node_type(std::move(type)), children(std::move(children_)) {
  for (const auto& [id, value] : pairs) set(id, value);
}

SerializedNode::SerializedNode(NodeTypeId type, std::initializer_list<AttributePair> pairs,
                               std::vector<SerializedNode> children_)
    : SerializedNode(std::move(type), std::span<const AttributePair>(pairs.begin(), pairs.size()),
                     std::move(children_)) {}

void SerializedNode::set(AttributeId id, AttributeValue value) { attributes.insert_or_assign(std::move(id), std::move(value)); }

const AttributeValue* SerializedNode::stored_attribute(const AttributeId& id) const {
  const auto it = attributes.find(id);
  return it == attributes.end() ? nullptr : &it->second;
}

bool operator==(const SerializedNode& a, const SerializedNode& b) {
  return a.node_type == b.node_type && a.attributes == b.attributes && a.children == b.children;
}

std::vector<SerializedNode> to_vec(std::span<const SerializedNode> nodes) { return {nodes.begin(), nodes.end()}; }

json::Result<SerializedAttributeMap> read_attribute_map(const json::Node& node) {
  auto entries = node.read_map("a map");
  if (!entries) return std::unexpected(std::move(entries.error()));
  SerializedAttributeMap out;
  for (const json::MapEntry& entry : *entries) {
    auto value = attributes::read_attribute_value(entry.value);
    if (!value) return std::unexpected(std::move(value.error()));
    // A repeated id: the later value replaces the earlier.
    out.insert_or_assign(AttributeId(entry.key), std::move(*value));
  }
  return out;
}

json::Value write_attribute_map(const SerializedAttributeMap& attributes) {
  json::Value out = json::Value::object();
  for (const auto& [id, value] : attributes) out.insert(std::string(id.as_str()), attributes::write_attribute_value(value));
  return out;
}

json::Result<std::vector<SerializedNode>> read_node_list(const json::Node& node) {
  auto items = node.read_seq("a sequence");
  if (!items) return std::unexpected(std::move(items.error()));
  std::vector<SerializedNode> out;
  out.reserve(items->size());
  for (const json::Node& item : *items) {
    auto child = json::read<SerializedNode>(item);
    if (!child) return std::unexpected(std::move(child.error()));
    out.push_back(std::move(*child));
  }
  return out;
}

json::Value write_node_list(std::span<const SerializedNode> nodes) {
  json::Value out = json::Value::array();
  for (const SerializedNode& node : nodes) out.push(json::write(node));
  return out;
}

json::Result<TemplateMap> read_template_map(const json::Node& node) {
  auto entries = node.read_map("a map");
  if (!entries) return std::unexpected(std::move(entries.error()));
  TemplateMap out;
  for (const json::MapEntry& entry : *entries) {
    auto templ = json::read<SerializedNode>(entry.value);
    if (!templ) return std::unexpected(std::move(templ.error()));
    out.insert_or_assign(std::string(entry.key), std::move(*templ));
  }
  return out;
}

json::Value write_template_map(const TemplateMap& templates) {
  json::Value out = json::Value::object();
  for (const auto& [name, templ] : templates) out.insert(name, json::write(templ));
  return out;
}

std::expected<SerializedScene, assets::AssetError> SerializedScene::load(const assets::AssetStore& store,
                                                                       const assets::AssetPath& path) {
  return assets::read_json<SerializedScene>(store, path);
}

json::Result<SerializedScene> SerializedScene::from_json_text(std::string_view text) {
  return json::read_text<SerializedScene>(text, [](const json::Node& node) { return json::read<SerializedScene>(node); });
}

std::string SerializedScene::to_json_text() const { return json::write_pretty(json::write(*this)); }

std::string SceneLoadError::message() const {
  return std::visit([](const auto& carried) { return carried.error.message(); }, value);
}

std::string SceneLoadError::debug() const { return debug_repr(*this).compact(); }

core::DebugRepr debug_repr(const SceneLoadError& error) {
  if (const auto* scene = std::get_if<SceneLoadError::Scene>(&error.value)) {
    return core::DebugRepr::tuple("Scene", {debug_repr(scene->error)});
  }
  return core::DebugRepr::tuple("Asset", {debug_repr(std::get<SceneLoadError::Asset>(error.value).error)});
}

}  // namespace qartore::scene

namespace qartore::json {

using scene::SerializedNode;
using scene::SerializedScene;

Result<SerializedNode> Codec<SerializedNode>::read(const Node& node) {
  SerializedNode out;
  auto done = read_record(node, RecordShape{"struct SerializedNode", scene::node_fields},
                          [&](std::size_t field, const Node& v) -> Result<void> {
                            switch (field) {
                              case 0: return scene::assign(attributes::read_node_type_id(v), out.node_type);
                              case 1: return scene::assign(scene::read_attribute_map(v), out.attributes);
                              default: return scene::assign(scene::read_node_list(v), out.children);
                            }
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

Value Codec<SerializedNode>::write(const SerializedNode& node) {
  Value out = Value::object();
  out.insert("node_type", attributes::write_id(node.node_type));
  if (!node.attributes.empty()) out.insert("attributes", scene::write_attribute_map(node.attributes));
  if (!node.children.empty()) out.insert("children", scene::write_node_list(node.children));
  return out;
}

Result<SerializedScene> Codec<SerializedScene>::read(const Node& node) {
  SerializedScene out;
  auto done = read_record(node, RecordShape{"struct SerializedScene", scene::scene_fields},
                          [&](std::size_t, const Node& v) { return scene::assign(json::read<SerializedNode>(v), out.root); });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

Value Codec<SerializedScene>::write(const SerializedScene& scene) {
  Value out = Value::object();
  out.insert("root", json::write(scene.root));
  return out;
}

}  // namespace qartore::json

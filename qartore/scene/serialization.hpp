// Scene documents: the JSON form every scene, page and accessory is stored in.
//   {"root": {"node_type": "scene.root", "attributes": {...}, "children": [...]}}
// A node is its type, a map of typed attribute values ordered by id, and its
// children in order. The reader also takes the array forms: a document
// [root] and a node [type, attributes?, children?]. The writer writes the
// object forms, indented, leaving out empty "attributes" and "children".
//
//   SerializedNode, SerializedScene   the records, with JSON codecs
//   TemplateMap                       named node templates (teletext manifests)
//   SceneLoadError                    what loading a document and building a scene can fail with
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qartore/assets/store.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/attributes/attribute_map.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/json/codec.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qartore::scene {

using SerializedAttributeMap = attributes::AttributeMap;

class SerializedNode final : public attributes::SerializedAttrRead {
 public:
  using AttributePair = std::pair<attributes::AttributeId, attributes::AttributeValue>;

  ::qartore::attributes::NodeTypeId node_type;
  // Kept in byte-wise order of the ids, one value per id.
  SerializedAttributeMap attributes;
  std::vector<SerializedNode> children;

  SerializedNode() = default;
  // Copying, comparing and dropping walk the subtree with explicit stacks:
  // documents built from data can be far deeper than the call stack allows.
  SerializedNode(const SerializedNode& other);
  SerializedNode(SerializedNode&&) noexcept = default;
  SerializedNode& operator=(const SerializedNode& other);
  SerializedNode& operator=(SerializedNode&&) noexcept = default;
  ~SerializedNode() override;
  // Of two pairs with the same id the later one stays.
  explicit SerializedNode(::qartore::attributes::NodeTypeId type, std::span<const AttributePair> pairs = {},
                          std::vector<SerializedNode> children = {});
  SerializedNode(::qartore::attributes::NodeTypeId type, std::initializer_list<AttributePair> pairs,
                 std::vector<SerializedNode> children = {});

  // Stores `value` under `id`, replacing what was there.
  void set(::qartore::attributes::AttributeId id, ::qartore::attributes::AttributeValue value);

  const ::qartore::attributes::AttributeValue* stored_attribute(
      const ::qartore::attributes::AttributeId& id) const override;

  // Same type, same attributes, and equal children in the same order.
  friend bool operator==(const SerializedNode& a, const SerializedNode& b);
};

struct SerializedScene {
  SerializedNode root;

  // Reads the document at `path` through `store`. A document that does not
  // read gives `Json` with the reader's message and its line and column.
  // A built-in document (bytes borrowed from the program's own tables, which
  // never change) is parsed once per thread and a copy of it is given.
  static std::expected<SerializedScene, assets::AssetError> load(const assets::AssetStore& store,
                                                                 const assets::AssetPath& path);
  // The same document, shared: a built-in one is the copy kept for this
  // thread (the few last used are kept), a document from a file is parsed
  // every time. The shell and every game a host starts read the same page
  // document, about a megabyte of JSON; parsing it is most of their start.
  static std::expected<std::shared_ptr<const SerializedScene>, assets::AssetError> load_shared(
      const assets::AssetStore& store, const assets::AssetPath& path);
  // The whole text must be one document; only white space may follow it.
  static json::Result<SerializedScene> from_json_text(std::string_view text);
  // How `to_json_text` lays the text out. Documents people edit are indented;
  // built-in documents are compact, since the whole text is read at start-up
  // and indentation is most of its bytes.
  enum class Layout : std::uint8_t { Indented, Compact };
  // Indented: two spaces per level, no line break after the last "}"; compact:
  // one line without spaces. A document that no reader could take back is
  // refused, before any text is made: a node more than `max_node_depth` levels
  // below the root, or nested attribute values that reach past the reader's
  // nesting limit.
  json::Result<std::string> to_json_text(Layout layout = Layout::Indented) const;

  // The document object and the root's object, then an object and a children
  // array per level: level 62 puts a node's object at JSON nesting 126.
  static constexpr std::size_t max_node_depth = 62;

  friend bool operator==(const SerializedScene&, const SerializedScene&) = default;
};

// A deep copy of a list of nodes, in order.
std::vector<SerializedNode> to_vec(std::span<const SerializedNode> nodes);

// Node templates by name, in byte-wise order of the names.
using TemplateMap = std::map<std::string, SerializedNode, std::less<>>;

// Readers and writers of the parts of a document, for documents that embed them.
json::Result<SerializedAttributeMap> read_attribute_map(const json::Node& node);
json::Value write_attribute_map(const SerializedAttributeMap& attributes);
json::Result<std::vector<SerializedNode>> read_node_list(const json::Node& node);
json::Value write_node_list(std::span<const SerializedNode> nodes);
// Of two templates with the same name the later one stays.
json::Result<TemplateMap> read_template_map(const json::Node& node);
json::Value write_template_map(const TemplateMap& templates);

// Loading a scene document and building a scene from it. Shows the carried
// error's text unchanged.
struct SceneLoadError {
  struct Scene {
    SceneError error;
    friend bool operator==(const Scene&, const Scene&) = default;
  };
  struct Asset {
    assets::AssetError error;
    friend bool operator==(const Asset&, const Asset&) = default;
  };

  std::variant<Scene, Asset> value;

  static SceneLoadError scene(SceneError error) { return {Scene{std::move(error)}}; }
  static SceneLoadError asset(assets::AssetError error) { return {Asset{std::move(error)}}; }

  std::string message() const;
  // Scene(...) or Asset(...) around the carried error's debug form.
  std::string debug() const;
  friend bool operator==(const SceneLoadError&, const SceneLoadError&) = default;
};

core::DebugRepr debug_repr(const SceneLoadError& error);

}  // namespace qartore::scene

template <>
struct qartore::json::Codec<qartore::scene::SerializedNode> {
  static Result<qartore::scene::SerializedNode> read(const Node& node);
  static Value write(const qartore::scene::SerializedNode& node);
};

template <>
struct qartore::json::Codec<qartore::scene::SerializedScene> {
  static Result<qartore::scene::SerializedScene> read(const Node& node);
  static Value write(const qartore::scene::SerializedScene& scene);
};

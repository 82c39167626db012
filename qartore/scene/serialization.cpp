/*
 * Turns scene documents into JSON and back, and loads them from the asset store. Loading reads the
 * bytes, looks for a kept parse, and otherwise parses in pieces or as a whole; the codecs at the
 * end map each record to its JSON object and use the list and map helpers for the parts. Copying,
 * comparing, destroying and writing a node tree use an explicit stack in place of recursion, so a
 * deep tree does not use up the call stack. Writing refuses a document that would be too deep to
 * read back.
 */
#include "qartore/scene/serialization.hpp"

#include "qartore/assets/kept_parses.hpp"
#include "qartore/attributes/value_json.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"
#include "qartore/scene/split_read.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

namespace qartore::scene {

using attributes::AttributeId;
using attributes::AttributeValue;
using attributes::NodeTypeId;

namespace {

// The positions in these lists are the field numbers the codecs receive, so a reordering must be
// matched in the switch of the node codec.
constexpr json::FieldSpec scene_fields[] = {{"root"}};
// `false` marks a field that may be absent; the writer leaves out empty attributes and children to
// match.
constexpr json::FieldSpec node_fields[] = {{"node_type"}, {"attributes", false}, {"children", false}};

// Moves a read value into its slot, or passes the error on and leaves the slot as it was. It lets
// each field of a record be read in one line.
template <typename T>
json::Result<void> assign(json::Result<T> read, T& slot) {
  if (!read) return std::unexpected(std::move(read.error()));
  slot = std::move(*read);
  return {};
}

}  // namespace

// Pairs go through set() in order, so when an id is given twice the later value stays.
SerializedNode::SerializedNode(NodeTypeId type, std::span<const AttributePair> pairs,
                               std::vector<SerializedNode> children_)
    : node_type(std::move(type)), children(std::move(children_)) {
  for (const auto& [id, value] : pairs) set(id, value);
}

SerializedNode::SerializedNode(NodeTypeId type, std::initializer_list<AttributePair> pairs,
                               std::vector<SerializedNode> children_)
    : SerializedNode(std::move(type), std::span<const AttributePair>(pairs.begin(), pairs.size()),
                     std::move(children_)) {}

SerializedNode::SerializedNode(const SerializedNode& other) : node_type(other.node_type), attributes(other.attributes) {
  // Each step copies one node's children without theirs, then queues them.
  std::vector<std::pair<const SerializedNode*, SerializedNode*>> pending{{&other, this}};
  // The last pair queued is handled first, yet the order of children is kept, because a node's
  // children are all placed before any of them is descended into.
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    to->children.reserve(from->children.size());
    for (const SerializedNode& child : from->children) {
      SerializedNode& copy = to->children.emplace_back();
      copy.node_type = child.node_type;
      copy.attributes = child.attributes;
    }
    // The addresses are taken only after the list is complete. Taken while it was still being
    // filled, they would dangle if the vector moved its elements.
    for (std::size_t i = 0; i < from->children.size(); ++i) pending.emplace_back(&from->children[i], &to->children[i]);
  }
}

// The copy is finished before the old content goes, so a node may be assigned from one of its own
// descendants. The inner assignment must resolve to the move assignment; otherwise this line would
// call itself without end.
SerializedNode& SerializedNode::operator=(const SerializedNode& other) {
  if (this != &other) *this = SerializedNode(other);
  return *this;
}

SerializedNode::~SerializedNode() {
  // Children are dropped one level at a time, each after its own children
  // were taken over, so no destructor below this one has anything to recurse into.
  if (children.empty()) return;
  std::vector<SerializedNode> pending = std::move(children);
  while (!pending.empty()) {
    // Moved out before the pop, since pop_back destroys the element in place.
    SerializedNode last = std::move(pending.back());
    pending.pop_back();
    for (SerializedNode& child : last.children) pending.push_back(std::move(child));
    // What remains in the list has been moved from. Clearing it lets `last` reach its own
    // destructor without children, where the first test returns at once.
    last.children.clear();
  }
}

void SerializedNode::set(AttributeId id, AttributeValue value) { attributes.insert_or_assign(std::move(id), std::move(value)); }

// Looks only at what this node stores: null means the id was not written here, and no default of
// the node type is consulted. The pointer leads into the node's own map.
const AttributeValue* SerializedNode::stored_attribute(const AttributeId& id) const {
  const auto it = attributes.find(id);
  return it == attributes.end() ? nullptr : &it->second;
}

bool operator==(const SerializedNode& a, const SerializedNode& b) {
  std::vector<std::pair<const SerializedNode*, const SerializedNode*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    // The sizes must agree before children are paired by index below; without that test the loop
    // could read past the end of the shorter list. Children are compared in order, so the same
    // children in another order make unequal trees.
    if (x->node_type != y->node_type || x->attributes != y->attributes || x->children.size() != y->children.size()) {
      return false;
    }
    for (std::size_t i = 0; i < x->children.size(); ++i) pending.emplace_back(&x->children[i], &y->children[i]);
  }
  return true;
}

// Each element goes through the copy constructor, so whole subtrees are copied.
std::vector<SerializedNode> to_vec(std::span<const SerializedNode> nodes) { return {nodes.begin(), nodes.end()}; }

// The first value that fails to read ends the work, and the entries read so far are dropped with
// it.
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

// Reading does recurse: this calls the node codec, which calls back here for the children, one
// round per level of the tree. Order is kept, and the first bad child fails the whole list.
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
  out.items().reserve(nodes.size());
  for (const SerializedNode& node : nodes) out.push(json::write(node));
  return out;
}

// As with attributes, a name that appears twice keeps its later template.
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

// Gives the caller a tree of its own to change; load_shared hands out a const one that others may
// hold too.
std::expected<SerializedScene, assets::AssetError> SerializedScene::load(const assets::AssetStore& store,
                                                                       const assets::AssetPath& path) {
  auto shared = load_shared(store, path);
  if (!shared) return std::unexpected(std::move(shared.error()));
  // Copying the tree costs a small part of parsing it.
  return **shared;
}

// The kept parses belong to the calling thread, so no lock is needed, and another thread parses
// the same document for itself.
std::expected<std::shared_ptr<const SerializedScene>, assets::AssetError> SerializedScene::load_shared(
    const assets::AssetStore& store, const assets::AssetPath& path) {
  using Loaded = std::expected<std::shared_ptr<const SerializedScene>, assets::AssetError>;
  // The page document is read over and over; the few others once.
  thread_local assets::KeptParses<Loaded> kept(8);
  // The store is read on every call, even when a parse is kept, because the lookup goes by the
  // bytes and not by the path. A failed read returns before anything is kept.
  auto bytes = store.read(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The lambda parses the text when no kept result serves. At most four threads are asked for;
  // hardware_concurrency may return 0 when the count is unknown, and that is passed on unchanged.
  return kept.get(*bytes, [&](std::string_view text) -> Loaded {
    // A large document is read on a few threads: at the game's start the
    // first frame waits for the shell's pages.
    if (auto split = read_split(text, std::min(4u, std::thread::hardware_concurrency()))) {
      return std::make_shared<const SerializedScene>(std::move(*split));
    }
    // The bytes already read: the store is not asked again (a file could
    // have changed in between, and reading it costs as much again).
    if (auto checked = assets::checked_text(path, text); !checked) return std::unexpected(std::move(checked.error()));
    // Reached when the split read gave no result, so the errors for malformed documents come from
    // this whole read.
    auto document = from_json_text(text);
    if (!document) return std::unexpected(assets::json_error(path, document.error()));
    return std::make_shared<const SerializedScene>(std::move(*document));
  });
}

json::Result<SerializedScene> SerializedScene::from_json_text(std::string_view text) {
  return json::read_text<SerializedScene>(text, [](const json::Node& node) { return json::read<SerializedScene>(node); });
}

// Measures the tree before building any JSON. The root counts as depth 0, so a root with a child
// and a grandchild gives a deepest of 2.
json::Result<std::string> SerializedScene::to_json_text(Layout layout) const {
  std::size_t deepest = 0;
  std::vector<std::pair<const SerializedNode*, std::size_t>> pending{{&root, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const SerializedNode& child : node->children) pending.emplace_back(&child, depth + 1);
  }
  // A node exactly at the limit is still written.
  if (deepest > max_node_depth) {
    return json::fail(fmt::format("scene document too deep to read back: a node {} levels below the root (at most {})",
                                  deepest, max_node_depth));
  }
  const json::Value document = json::write(*this);
  // A second limit, measured on the finished value: each level of nodes adds both an object and
  // its "children" array, and attribute values may nest further, so the node depth alone does not
  // settle it.
  if (const std::size_t nesting = json::nesting_depth(document); nesting > json::max_nesting) {
    return json::fail(fmt::format("scene document too deep to read back: {} levels of nesting (at most {})", nesting,
                                  json::max_nesting));
  }
  return layout == Layout::Compact ? json::write_compact(document) : json::write_pretty(document);
}

// One generic lambda serves because every alternative names its payload `error`.
std::string SceneLoadError::message() const {
  return std::visit([](const auto& carried) { return carried.error.message(); }, value);
}

std::string SceneLoadError::debug() const { return debug_repr(*this).compact(); }

core::DebugRepr debug_repr(const SceneLoadError& error) {
  if (const auto* scene = std::get_if<SceneLoadError::Scene>(&error.value)) {
    return core::DebugRepr::tuple("Scene", {debug_repr(scene->error)});
  }
  // std::get throws if the value is neither of the two, so a further alternative needs its own
  // branch.
  return core::DebugRepr::tuple("Asset", {debug_repr(std::get<SceneLoadError::Asset>(error.value).error)});
}

}  // namespace qartore::scene

namespace qartore::json {

using scene::SerializedNode;
using scene::SerializedScene;

// Starts from an empty node, so absent attributes or children stay empty. Fields may come in
// whatever order the document has them; the number tells which slot to fill.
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
  // Each node's object is made with an empty "children" array, which is then
  // filled by the later steps: an explicit stack instead of one call per level.
  const auto shallow = [](const SerializedNode& n) {
    Value out = Value::object();
    out.insert("node_type", attributes::write_id(n.node_type));
    if (!n.attributes.empty()) out.insert("attributes", scene::write_attribute_map(n.attributes));
    return out;
  };
  Value root = shallow(node);
  std::vector<std::pair<const SerializedNode*, Value*>> pending{{&node, &root}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    // A leaf gets no "children" key at all.
    if (from->children.empty()) continue;
    Value& list = to->insert("children", Value::array());
    list.items().reserve(from->children.size());
    for (const SerializedNode& child : from->children) list.push(shallow(child));
    // Taken once the list is full, as in the copy constructor: the stack holds pointers into it,
    // and it must not grow afterwards.
    for (std::size_t i = 0; i < from->children.size(); ++i) pending.emplace_back(&from->children[i], &list.items()[i]);
  }
  return root;
}

// The record has a single field, so its number is ignored.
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

/*
 * Maps attribute kinds to their debug and JSON forms. Plain kinds are looked up by index in one of
 * two parallel tables, while list kinds recurse through their item kind, one level per nested
 * list, until a plain kind ends the recursion.
 */
#include "qartore/attributes/kind.hpp"

#include <string>

#include "qartore/json/read.hpp"

namespace qartore::attributes {
namespace {

// Indexed by KindIndex, so the order must follow the enum. The array size rejects extra entries
// but not missing ones, which would be left as empty texts.
constexpr std::array<std::string_view, kind_count> kind_names{
    "Bool",          "Float",    "Int",       "String",   "List",   "Vec2i",   "Vec3i",
    "Vec2f",         "Vec3f",    "Size2i",    "Rect2i",   "Box3i",  "Depth",   "Color",
    "OptionalColor", "Material", "DepthMode", "NodeName", "NodeId", "AssetId", "NodeTypeId"};

}  // namespace

// Same order as kind_names, and also the table the reader matches tags against: the position found
// there is cast straight back to KindIndex.
const std::array<std::string_view, kind_count> kind_texts{
    "bool",           "float",    "int",        "string",    "list",    "vec2i",    "vec3i",
    "vec2f",          "vec3f",    "size2i",     "rect2i",    "box3i",   "depth",    "color",
    "optional_color", "material", "depth_mode", "node_name", "node_id", "asset_id", "node_type_id"};

std::string_view kind_text(KindIndex index) { return kind_texts[static_cast<std::size_t>(index)]; }

core::DebugRepr debug_repr(const AttributeKind& kind) {
  if (kind.is_list()) return core::DebugRepr::tuple("List", {debug_repr(kind.item())});
  return core::DebugRepr::leaf(std::string(kind_names[static_cast<std::size_t>(kind.index())]));
}

// List(List(Int)) becomes {"list": {"list": "int"}}.
json::Value write_attribute_kind(const AttributeKind& kind) {
  if (!kind.is_list()) return json::Value::string(std::string(kind_text(kind.index())));
  json::Value v = json::Value::object();
  v.insert("list", write_attribute_kind(kind.item()));
  return v;
}

// For {"list": "int"} the tag is List and its content "int" is read by a second call, giving
// List(Int). An error at any depth is returned as it is.
json::Result<AttributeKind> read_attribute_kind(const json::Node& node) {
  auto tag = json::read_variant_tag(node, kind_texts, "enum AttributeKind");
  if (!tag) return std::unexpected(tag.error());
  const auto index = static_cast<KindIndex>(tag->index);
  if (index == KindIndex::List) {
    // A list names its item kind, so it has no bare-text form.
    if (!tag->content) return std::unexpected(node.error("invalid type: unit variant, expected newtype variant"));
    auto item = read_attribute_kind(*tag->content);
    if (!item) return std::unexpected(item.error());
    return AttributeKind::list_of(*item);
  }
  // "int" and {"int": null} both read as Int; {"int": 3} is an error.
  if (tag->content && !tag->content->value().is_null())
    return std::unexpected(tag->content->invalid_type("unit variant"));
  // List has returned above, which matters because this constructor is fatal for a bare List.
  return AttributeKind(index);
}

}  // namespace qartore::attributes

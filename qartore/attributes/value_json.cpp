/*
 * Turns attribute values into JSON and back, and shapes its errors to suit the route a node came
 * by. Reading accepts the object or the array form, settles the kind before it reads the payload,
 * and hands the payload to one switch over the kinds. Writing visits the stored payload and puts
 * it beside its kind text. Lists call back into the public reader and writer for their items, so
 * nesting needs no code of its own. The first failure ends a read and travels up as an unexpected
 * result.
 */
#include "qartore/attributes/value_json.hpp"

#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "qartore/json/codec.hpp"
#include "qartore/json/read.hpp"

namespace qartore::attributes {
namespace {

using json::Node;
using json::Result;
using json::Route;
using json::Value;

// This text also goes into the array form's length message, so a change here changes that error.
constexpr std::string_view value_expected = "adjacently tagged enum AttributeValue";
constexpr std::string_view list_expected = "struct variant AttributeValue::List";

// An error about a member of an object: at the member's key on the text route.
json::Error member_error(const Node& object, const json::MapEntry& entry, std::string text) {
  // Only on the text route is the key's position read and attached.
  if (object.route() == Route::Text) return json::Error{std::move(text), entry.member->key_end};
  return json::Error{std::move(text), std::nullopt};
}

// An error about an object as a whole, found at its end.
json::Error end_error(const Node& object, std::string text) {
  if (object.route() != Route::Text) return json::Error{std::move(text), std::nullopt};
  // The column steps back by one from the object's end, so 12 is reported as 11; a column of 0
  // stays 0.
  json::Position p = object.value().end();
  if (p.column > 0) --p.column;
  return json::Error{std::move(text), p};
}

// A held payload is read as a buffered fragment, whose errors carry no
// position; on the text route they stand where the kind was read, which is
// where the reader took the payload up.
json::Error held_error(const Node& object, const json::MapEntry& kind_entry, json::Error error) {
  // A position that the payload's reader has already set is kept.
  if (object.route() == Route::Text && !error.position) error.position = kind_entry.value.value().end();
  return error;
}

std::string missing(std::string_view field) { return fmt::format("missing field `{}`", field); }
std::string duplicate(std::string_view field) { return fmt::format("duplicate field `{}`", field); }

// For payloads whose read type is not the stored type, such as the number that becomes an AssetId;
// an error passes through unchanged.
template <typename T, typename F>
Result<AttributeValue> wrap(const Result<T>& r, F&& make) {
  if (!r) return std::unexpected(r.error());
  return make(*r);
}
// T must be exactly a payload type, since the value's constructor takes no conversions.
template <typename T>
Result<AttributeValue> wrap(const Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return AttributeValue(*r);
}

// The position found in `kind_texts` becomes the KindIndex by a plain cast, so that table must
// stay in the enum's order.
Result<KindIndex> read_kind_text(const Node& node) {
  auto index = json::read_unit_variant(node, kind_texts, "variant identifier");
  if (!index) return std::unexpected(index.error());
  return static_cast<KindIndex>(*index);
}

// Both keys are required, once each and in either order; other keys are skipped. Each item names
// its own kind, so items can be read before the list's kind is known, and they are not compared
// with it here.
Result<AttributeValue> read_list_payload(const Node& node) {
  // A list payload has only the object form: an array is refused here, though a whole value may be
  // one.
  if (!node.value().is_object()) return std::unexpected(node.invalid_type(list_expected));
  auto entries = node.read_map(list_expected);
  if (!entries) return std::unexpected(entries.error());
  std::optional<AttributeKind> kind;
  std::optional<std::vector<AttributeValue>> items;
  for (const auto& entry : *entries) {
    if (entry.key == "kind") {
      if (kind) return std::unexpected(member_error(node, entry, duplicate("kind")));
      auto k = read_attribute_kind(entry.value);
      if (!k) return std::unexpected(k.error());
      kind = *k;
    } else if (entry.key == "items") {
      if (items) return std::unexpected(member_error(node, entry, duplicate("items")));
      auto seq = entry.value.read_seq("a sequence");
      if (!seq) return std::unexpected(seq.error());
      // Set even for an empty array, so `[]` gives an empty list while a lacking key is an error
      // below.
      items.emplace();
      items->reserve(seq->size());
      for (const auto& element : *seq) {
        auto item = read_attribute_value(element);
        if (!item) return std::unexpected(item.error());
        items->push_back(std::move(*item));
      }
    }
  }
  // Tested after the loop because either key may come last; if both are missing, `kind` is the one
  // reported.
  if (!kind) return std::unexpected(end_error(node, missing("kind")));
  if (!items) return std::unexpected(end_error(node, missing("items")));
  return AttributeValue::list(*kind, std::move(*items));
}

// Each case must yield the payload type at that kind's place in the variant, because the variant
// index is taken as the kind. A new kind needs a case here and an overload in PayloadWriter.
Result<AttributeValue> read_payload(KindIndex kind, const Node& node) {
  switch (kind) {
    case KindIndex::Bool: return wrap(node.read_bool());
    case KindIndex::Float: return wrap(node.read_f32());
    case KindIndex::Int: return wrap(node.read_i32());
    case KindIndex::String: return wrap(node.read_string());
    case KindIndex::List: return read_list_payload(node);
    case KindIndex::Vec2i: return wrap(json::read<core::Vec2i>(node));
    case KindIndex::Vec3i: return wrap(json::read<core::Vec3i>(node));
    case KindIndex::Vec2f: return wrap(json::read<core::Vec2f>(node));
    case KindIndex::Vec3f: return wrap(json::read<core::Vec3f>(node));
    case KindIndex::Size2i: return wrap(json::read<core::Size2i>(node));
    case KindIndex::Rect2i: return wrap(json::read<core::Rect2i>(node));
    case KindIndex::Box3i: return wrap(json::read<core::Box3i>(node));
    case KindIndex::Depth: return wrap(json::read<core::Depth>(node));
    case KindIndex::Color: return wrap(render::read_color(node));
    case KindIndex::OptionalColor: return wrap(render::read_optional_color(node));
    case KindIndex::Material: return wrap(render::read_material_kind(node));
    case KindIndex::DepthMode: return wrap(render::read_depth_mode(node));
    case KindIndex::NodeName:
      // A bare string would be stored as kind string, so the text is wrapped as a NodeName.
      return wrap(node.read_string(), [](const std::string& s) { return AttributeValue::node_name(s); });
    case KindIndex::NodeId: return wrap(json::read<core::NodeId>(node));
    case KindIndex::AssetId: return wrap(node.read_u64(), AttributeValue::asset_id);
    case KindIndex::NodeTypeId: return wrap(read_node_type_id(node));
  }
  core::fatal("attribute kind out of range");
}

// Takes the members in the order they stand. For {"value": 3, "type": "int"} the 3 is held in
// `pending` and read as an int once the second member gives the kind; with the type first, the
// payload is read at once.
Result<AttributeValue> read_object_form(const Node& node) {
  auto entries = node.read_map(value_expected);
  if (!entries) return std::unexpected(entries.error());
  std::optional<KindIndex> kind;
  std::optional<AttributeValue> value;
  // A payload that came before its kind, held until the kind is known.
  std::optional<Node> pending;
  for (const auto& entry : *entries) {
    if (entry.key == "type") {
      if (kind) return std::unexpected(member_error(node, entry, duplicate("type")));
      auto k = read_kind_text(entry.value);
      if (!k) return std::unexpected(k.error());
      kind = *k;
      if (pending) {
        // Rewrapped even when the object came as text, so for a list payload member_error and
        // end_error take their branch without positions.
        auto v = read_payload(*kind, Node(pending->value(), Route::Buffered));
        if (!v) return std::unexpected(held_error(node, entry, std::move(v.error())));
        value = std::move(*v);
        pending.reset();
      }
    } else if (entry.key == "value") {
      // A payload counts as seen whether it has been read or is still held.
      if (value || pending) return std::unexpected(member_error(node, entry, duplicate("value")));
      if (kind) {
        auto v = read_payload(*kind, entry.value);
        if (!v) return std::unexpected(v.error());
        value = std::move(*v);
      } else {
        pending = entry.value;
      }
    }
  }
  if (!kind) return std::unexpected(end_error(node, missing("type")));
  if (!value) {
    // This is the one kind whose payload may be left out; it then reads as no color.
    if (*kind == KindIndex::OptionalColor) return AttributeValue(render::OptionalColor{});
    return std::unexpected(end_error(node, missing("value")));
  }
  return std::move(*value);
}

// The order of checks decides which error wins: the kind's before the length's, and the payload's
// before that of surplus items. So ["int"] fails with invalid length 1, but a single unknown kind
// text fails as a kind.
Result<AttributeValue> read_array_form(const Node& node) {
  const auto& items = node.value().items();
  const auto too_short = [&] {
    return end_error(node, fmt::format("invalid length {}, expected {}", items.size(), value_expected));
  };
  if (items.empty()) return std::unexpected(too_short());
  auto kind = read_kind_text(node.child(items[0]));
  if (!kind) return std::unexpected(kind.error());
  if (items.size() < 2) return std::unexpected(too_short());
  auto value = read_payload(*kind, node.child(items[1]));
  if (!value) return value;
  if (items.size() > 2) {
    switch (node.route()) {
      case Route::Text: return json::fail("trailing characters", items[2].start());
      case Route::Value:
        return json::fail(fmt::format("invalid length {}, expected fewer elements in array", items.size()));
      case Route::Buffered:
        return json::fail(fmt::format("invalid length {}, expected 2 elements in sequence", items.size()));
    }
  }
  return value;
}

// A float as a number that reads back: infinities as a magnitude beyond the
// 32-bit range (which reads as the same infinity), NaN as 0.0.
Value f32(float v) {
  if (std::isnan(v)) return Value::number_f32(0.0f);
  // The largest 32-bit float is about 3.4e38, so 1e39 lies beyond it and has to be passed as a
  // double.
  if (std::isinf(v)) return Value::number(v > 0 ? 1e39 : -1e39);
  return Value::number_f32(v);
}

// `members` is only the room to reserve; Vec3f passes 3 because it adds z afterwards.
Value xy(float x, float y, std::size_t members = 2) {
  Value v = Value::object();
  v.members().reserve(members);
  v.insert("x", f32(x));
  v.insert("y", f32(y));
  return v;
}

// Gives the payload alone; write_attribute_value adds the kind text. std::visit needs a match for
// each alternative of Storage.
struct PayloadWriter {
  Value operator()(bool v) const { return Value::boolean(v); }
  Value operator()(float v) const { return f32(v); }
  Value operator()(std::int32_t v) const { return Value::integer(v); }
  Value operator()(const std::string& v) const { return Value::string(v); }
  Value operator()(const AttributeList& v) const {
    Value items = Value::array();
    items.items().reserve(v.items.size());
    // Each item is written with its own type, as read_list_payload expects, so an item that
    // differs from the list's kind keeps its own.
    for (const auto& item : v.items) items.push(write_attribute_value(item));
    Value out = Value::object();
    out.members().reserve(2);
    out.insert("kind", write_attribute_kind(v.kind));
    out.insert("items", std::move(items));
    return out;
  }
  Value operator()(const core::Vec2i& v) const { return json::write(v); }
  Value operator()(const core::Vec3i& v) const { return json::write(v); }
  // Float vectors go through f32 member by member, so infinities and NaN come out as numbers here
  // too.
  Value operator()(const core::Vec2f& v) const { return xy(v.x, v.y); }
  Value operator()(const core::Vec3f& v) const {
    Value out = xy(v.x, v.y, 3);
    out.insert("z", f32(v.z));
    return out;
  }
  Value operator()(const core::Size2i& v) const { return json::write(v); }
  Value operator()(const core::Rect2i& v) const { return json::write(v); }
  Value operator()(const core::Box3i& v) const { return json::write(v); }
  Value operator()(const core::Depth& v) const { return json::write(v); }
  Value operator()(const render::Color& v) const { return render::write_color(v); }
  Value operator()(const render::OptionalColor& v) const { return render::write_optional_color(v); }
  Value operator()(render::MaterialKind v) const { return render::write_material_kind(v); }
  Value operator()(render::DepthMode v) const { return render::write_depth_mode(v); }
  Value operator()(const NodeName& v) const { return Value::string(v.text); }
  Value operator()(const core::NodeId& v) const { return json::write(v); }
  Value operator()(const AssetId& v) const { return Value::unsigned_integer(v.value); }
  Value operator()(const NodeTypeId& v) const { return write_id(v); }
};

}  // namespace

json::Result<AttributeValue> read_attribute_value(const json::Node& node) {
  if (node.value().is_object()) return read_object_form(node);
  if (node.value().is_array()) return read_array_form(node);
  return std::unexpected(node.invalid_type(value_expected));
}

json::Value write_attribute_value(const AttributeValue& value) {
  Value out = Value::object();
  out.members().reserve(2);
  // With the type in front, read_object_form can read the payload straight away instead of holding
  // it.
  out.insert("type", Value::string(std::string(kind_text(value.index()))));
  out.insert("value", std::visit(PayloadWriter{}, value.storage()));
  return out;
}

}  // namespace qartore::attributes

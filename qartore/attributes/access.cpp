/*
 * Converts attribute values to plain C++ types, giving a default instead of an error when a value
 * is missing or of the wrong kind. The value-level readers work on a pointer that may be null.
 * AttrRead fetches that pointer through peek_attribute, while SerializedAttrRead takes it straight
 * from the stored map, so both follow the same conversion rules.
 */
#include "qartore/attributes/access.hpp"

namespace qartore::attributes {
namespace {

// Null stands for both a missing value and one of another kind, so callers need a single test. The
// pointer leads into `v` and lives no longer than it.
template <typename T>
const T* payload(const AttributeValue* v) {
  return v ? v->get_if<T>() : nullptr;
}

// Accepts exactly the payload type T; readers that also take another kind, such as float_or, test
// each kind themselves.
template <typename T>
T payload_or(const AttributeValue* v, T fallback) {
  const T* p = payload<T>(v);
  return p ? *p : fallback;
}

// The items of a list declared with item kind `item`, of that payload type.
template <typename T>
std::vector<T> list_items(const AttributeValue* v, KindIndex item) {
  std::vector<T> out;
  const auto* list = payload<AttributeList>(v);
  // A list declared with another item kind reads as empty, whatever its items hold.
  if (!list || list->kind != AttributeKind(item)) return out;
  out.reserve(list->items.size());
  // Items with another payload are skipped, so the result can be shorter than the list and its
  // indices need not match.
  for (const auto& value : list->items)
    if (const T* p = value.get_if<T>()) out.push_back(*p);
  return out;
}

// Runs a value-level reader on the holder's current value (none on error).
template <typename F>
auto with_value(const AttributeAccess& holder, const AttributeId& id, F&& reader) {
  // Holds the value when peek_attribute has to make one, so it must outlive the reader's call. The
  // reader has to return a value of its own, not a pointer or view into its argument, because
  // scratch ends with this function.
  AttributeValue scratch;
  return reader(holder.peek_attribute(id, scratch));
}

}  // namespace

// Any error becomes null, which the readers turn into their fallback. The result points at the
// caller's scratch, so a second peek with the same scratch overwrites the first.
const AttributeValue* AttributeAccess::peek_attribute(const AttributeId& id, AttributeValue& scratch) const {
  auto value = get_attribute(id);
  if (!value) return nullptr;
  scratch = std::move(*value);
  return &scratch;
}

bool bool_or(const AttributeValue* v, bool fallback) { return payload_or(v, fallback); }
// A float payload is not rounded to an int; it gives the fallback.
std::int32_t int_or(const AttributeValue* v, std::int32_t fallback) { return payload_or(v, fallback); }
float float_or(const AttributeValue* v, float fallback) {
  if (const auto* f = payload<float>(v)) return *f;
  // Ints beyond 2^24 may lose precision: 16777217 becomes 16777216.
  if (const auto* i = payload<std::int32_t>(v)) return static_cast<float>(*i);
  return fallback;
}
std::string string_or(const AttributeValue* v, std::string_view fallback) {
  if (const auto* s = payload<std::string>(v)) return *s;
  return std::string(fallback);
}
// A missing value, another kind and an empty name all read as empty text, so callers cannot tell
// them apart.
std::string name_or_empty(const AttributeValue* v) {
  if (const auto* n = payload<NodeName>(v)) return n->text;
  if (const auto* s = payload<std::string>(v)) return *s;
  return {};
}
core::Direction2 direction_or(const AttributeValue* v, core::Direction2 fallback) {
  const auto* s = payload<std::string>(v);
  if (!s) return fallback;
  // Text that names no direction gives the fallback, just as a missing value does.
  return core::parse_direction(*s).value_or(fallback);
}
render::Color color_or(const AttributeValue* v, render::Color fallback) { return payload_or(v, fallback); }
render::OptionalColor optional_color_or_none(const AttributeValue* v) {
  // An OptionalColor that holds no color returns none, the same answer as a missing value.
  if (const auto* o = payload<render::OptionalColor>(v)) return *o;
  if (const auto* c = payload<render::Color>(v)) return *c;
  return std::nullopt;
}
std::vector<render::Color> color_list_or_empty(const AttributeValue* v) {
  return list_items<render::Color>(v, KindIndex::Color);
}
std::vector<std::string> string_list_or_empty(const AttributeValue* v) {
  return list_items<std::string>(v, KindIndex::String);
}
core::Vec2i vec2i_or(const AttributeValue* v, core::Vec2i fallback) { return payload_or(v, fallback); }
core::Vec2f vec2f_or(const AttributeValue* v, core::Vec2f fallback) {
  if (const auto* f = payload<core::Vec2f>(v)) return *f;
  // A stored Vec2i of (3, -2) reads as (3.0, -2.0).
  if (const auto* i = payload<core::Vec2i>(v)) return {static_cast<float>(i->x), static_cast<float>(i->y)};
  return fallback;
}
core::Vec3i vec3i_or(const AttributeValue* v, core::Vec3i fallback) { return payload_or(v, fallback); }
core::Size2i size2i_or(const AttributeValue* v, core::Size2i fallback) { return payload_or(v, fallback); }
render::MaterialKind material_or(const AttributeValue* v, render::MaterialKind fallback) {
  return payload_or(v, fallback);
}
render::DepthMode depth_mode_or(const AttributeValue* v, render::DepthMode fallback) { return payload_or(v, fallback); }

// The lambda carries the fallback into with_value; it can capture by reference because it runs
// before this call returns. The other readers with a fallback follow the same pattern.
bool AttrRead::attr_bool(const AttributeId& id, bool fallback) const {
  return with_value(*this, id, [&](const AttributeValue* v) { return bool_or(v, fallback); });
}
std::int32_t AttrRead::attr_int(const AttributeId& id, std::int32_t fallback) const {
  return with_value(*this, id, [&](const AttributeValue* v) { return int_or(v, fallback); });
}
float AttrRead::attr_float(const AttributeId& id, float fallback) const {
  return with_value(*this, id, [&](const AttributeValue* v) { return float_or(v, fallback); });
}
std::string AttrRead::attr_string(const AttributeId& id, std::string_view fallback) const {
  // string_or copies the text, so the result depends on neither the scratch value nor the
  // fallback's storage.
  return with_value(*this, id, [&](const AttributeValue* v) { return string_or(v, fallback); });
}
// With no fallback to carry, the value-level reader is passed directly.
std::string AttrRead::attr_name(const AttributeId& id) const { return with_value(*this, id, name_or_empty); }
core::Direction2 AttrRead::attr_direction(const AttributeId& id, core::Direction2 fallback) const {
  return with_value(*this, id, [&](const AttributeValue* v) { return direction_or(v, fallback); });
}
render::Color AttrRead::attr_color(const AttributeId& id, render::Color fallback) const {
  return with_value(*this, id, [&](const AttributeValue* v) { return color_or(v, fallback); });
}
render::OptionalColor AttrRead::attr_optional_color(const AttributeId& id) const {
  return with_value(*this, id, optional_color_or_none);
}
std::vector<render::Color> AttrRead::attr_color_list(const AttributeId& id) const {
  return with_value(*this, id, color_list_or_empty);
}
std::vector<std::string> AttrRead::attr_string_list(const AttributeId& id) const {
  return with_value(*this, id, string_list_or_empty);
}
core::Vec2i AttrRead::attr_vec2i(const AttributeId& id, core::Vec2i fallback) const {
  return with_value(*this, id, [&](const AttributeValue* v) { return vec2i_or(v, fallback); });
}
core::Vec2f AttrRead::attr_vec2f(const AttributeId& id, core::Vec2f fallback) const {
  return with_value(*this, id, [&](const AttributeValue* v) { return vec2f_or(v, fallback); });
}
core::Vec3i AttrRead::attr_vec3i(const AttributeId& id, core::Vec3i fallback) const {
  return with_value(*this, id, [&](const AttributeValue* v) { return vec3i_or(v, fallback); });
}
core::Size2i AttrRead::attr_size2i(const AttributeId& id, core::Size2i fallback) const {
  return with_value(*this, id, [&](const AttributeValue* v) { return size2i_or(v, fallback); });
}
render::MaterialKind AttrRead::attr_material(const AttributeId& id, render::MaterialKind fallback) const {
  return with_value(*this, id, [&](const AttributeValue* v) { return material_or(v, fallback); });
}
render::DepthMode AttrRead::attr_depth_mode(const AttributeId& id, render::DepthMode fallback) const {
  return with_value(*this, id, [&](const AttributeValue* v) { return depth_mode_or(v, fallback); });
}

// Needs no scratch value: int_or copies the number out through the stored pointer.
std::int32_t SerializedAttrRead::serialized_int(const AttributeId& id, std::int32_t fallback) const {
  return int_or(stored_attribute(id), fallback);
}
std::string SerializedAttrRead::serialized_string(const AttributeId& id, std::string_view fallback) const {
  return string_or(stored_attribute(id), fallback);
}
// Tells an absent or non-string value, which gives none, from a stored empty string, which
// serialized_string with an empty fallback cannot do.
std::optional<std::string> SerializedAttrRead::serialized_string_opt(const AttributeId& id) const {
  if (const auto* s = payload<std::string>(stored_attribute(id))) return *s;
  return std::nullopt;
}

}  // namespace qartore::attributes

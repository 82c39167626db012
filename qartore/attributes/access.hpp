// How the rest of the system reads and writes attributes by id:
//   AttributeAccess      get, peek (the value in place, no copy), set
//                        (checked against the declared kind), specs
//   AttrRead             typed readers over peek_attribute: a missing or
//                        ill-typed attribute reads as the caller's default
//   stored_int           the Int in a holder's stored map, or a fallback
//   SerializedAttrRead   the same few readers over a stored map alone
// The value-level readers (`bool_or`, `int_or`, ...) are the conversions both
// use, for callers that already hold a value.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/attributes/error.hpp"
#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/material.hpp"

namespace qartore::attributes {

template <typename T>
using AttributeResult = std::expected<T, AttributeError>;

class AttributeAccess {
 public:
  virtual ~AttributeAccess() = default;

  // A copy of the current value, or UnknownAttribute.
  virtual AttributeResult<AttributeValue> get_attribute(const AttributeId& id) const = 0;
  // The current value without copying it: the holder's own where it keeps
  // one, else one it makes on demand, written into `scratch`; null where
  // `get_attribute` fails. Valid until the holder or `scratch` changes.
  // Readers called many times a step take this road. The default copies
  // through `get_attribute`; holders that keep their values override it.
  virtual const AttributeValue* peek_attribute(const AttributeId& id, AttributeValue& scratch) const;
  // UnknownAttribute for an undeclared id, ReadOnly for one that cannot be
  // written, WrongKind (declared kind, value's kind) for a mismatch.
  virtual AttributeResult<void> set_attribute(const AttributeId& id, AttributeValue value) = 0;
  // Every attribute the holder accepts.
  virtual std::vector<AttributeSpec> attribute_specs() const = 0;
};

// Conversions of one (possibly missing) value; each gives the fallback for a
// value of a kind it does not accept.
bool bool_or(const AttributeValue* v, bool fallback);
std::int32_t int_or(const AttributeValue* v, std::int32_t fallback);
float float_or(const AttributeValue* v, float fallback);  // Int converts
std::string string_or(const AttributeValue* v, std::string_view fallback);
std::string name_or_empty(const AttributeValue* v);                                 // NodeName or String
core::Direction2 direction_or(const AttributeValue* v, core::Direction2 fallback);  // "up", "down", ...
render::Color color_or(const AttributeValue* v, render::Color fallback);
render::OptionalColor optional_color_or_none(const AttributeValue* v);  // a Color counts
std::vector<render::Color> color_list_or_empty(const AttributeValue* v);
std::vector<std::string> string_list_or_empty(const AttributeValue* v);
core::Vec2i vec2i_or(const AttributeValue* v, core::Vec2i fallback);
core::Vec2f vec2f_or(const AttributeValue* v, core::Vec2f fallback);  // Vec2i converts
core::Vec3i vec3i_or(const AttributeValue* v, core::Vec3i fallback);
core::Size2i size2i_or(const AttributeValue* v, core::Size2i fallback);
render::MaterialKind material_or(const AttributeValue* v, render::MaterialKind fallback);
render::DepthMode depth_mode_or(const AttributeValue* v, render::DepthMode fallback);

// Typed readers for holders that take them on. They never fail.
class AttrRead : public AttributeAccess {
 public:
  bool attr_bool(const AttributeId& id, bool fallback) const;
  std::int32_t attr_int(const AttributeId& id, std::int32_t fallback) const;
  float attr_float(const AttributeId& id, float fallback) const;
  std::string attr_string(const AttributeId& id, std::string_view fallback) const;
  std::string attr_name(const AttributeId& id) const;
  core::Direction2 attr_direction(const AttributeId& id, core::Direction2 fallback) const;
  render::Color attr_color(const AttributeId& id, render::Color fallback) const;
  render::OptionalColor attr_optional_color(const AttributeId& id) const;
  std::vector<render::Color> attr_color_list(const AttributeId& id) const;
  std::vector<std::string> attr_string_list(const AttributeId& id) const;
  core::Vec2i attr_vec2i(const AttributeId& id, core::Vec2i fallback) const;
  core::Vec2f attr_vec2f(const AttributeId& id, core::Vec2f fallback) const;
  core::Vec3i attr_vec3i(const AttributeId& id, core::Vec3i fallback) const;
  core::Size2i attr_size2i(const AttributeId& id, core::Size2i fallback) const;
  render::MaterialKind attr_material(const AttributeId& id, render::MaterialKind fallback) const;
  render::DepthMode attr_depth_mode(const AttributeId& id, render::DepthMode fallback) const;
};

// The Int stored in a holder's own attribute map (a scene node, a document
// node), else `fallback`: for attributes whose stored value is all there is
// to read, with no core field or default to stand in and no value copied.
template <typename Holder>
std::int32_t stored_int(const Holder& holder, const AttributeId& id, std::int32_t fallback = 0) {
  return int_or(holder.stored_attribute(id), fallback);
}

// Readers over a stored attribute map only: no specs, no defaults but the argument.
class SerializedAttrRead {
 public:
  virtual ~SerializedAttrRead() = default;
  // The stored value, or null.
  virtual const AttributeValue* stored_attribute(const AttributeId& id) const = 0;

  std::int32_t serialized_int(const AttributeId& id, std::int32_t fallback) const;
  std::string serialized_string(const AttributeId& id, std::string_view fallback) const;
  std::optional<std::string> serialized_string_opt(const AttributeId& id) const;
};

}  // namespace qartore::attributes

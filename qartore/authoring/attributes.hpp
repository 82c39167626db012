// Attribute values as the short lines of text an editor lets a user type
// (edit buffers): the text of each of the 21 kinds, the parser that reads
// typed text back with exact refusal messages, the integer components of
// compound values that are edited one at a time, and list editing (the whole
// list as one text of lines, and one item replaced, removed or appended).
// Pure functions: no state, nothing logged.
//
// Sections:
//   EditBufferError           the refusal, a lower-case message
//   whole values              edit_buffer_from_value, parse_edit_buffer
//   fields and formatting     parse_i32_fields, parse_f32_fields, colours, floats, choices
//   components                component_labels_and_values, set_component_value
//   lists                     edit_buffer_from_list, parse_list_edit_buffer, item operations
//   defaults                  default_value_for
//
// Floats are written to three decimals and read back rounded so; "nan" is
// refused (a saved document cannot keep it), infinities are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qartore/attributes/kind.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/render/color.hpp"

namespace qartore::authoring {

using attributes::AttributeKind;
using attributes::AttributeValue;

// ---- EditBufferError ---------------------------------------------------------------------

struct EditBufferError {
  std::string text;

  std::string message() const { return text; }
  friend bool operator==(const EditBufferError&, const EditBufferError&) = default;
};

template <typename T>
using EditBufferResult = std::expected<T, EditBufferError>;

// ---- whole values ------------------------------------------------------------------------

// The text of one component (its integer) when `component` names one the
// value has; otherwise the whole value's text.
std::string edit_buffer_from_value(const AttributeValue& value, std::optional<std::size_t> component = std::nullopt);

// Without a component: the text read as a whole value of `kind`. With one:
// the text is one integer that replaces that component of `current` (whose
// kind the result has; `kind` is not consulted).
EditBufferResult<AttributeValue> parse_edit_buffer(const AttributeKind& kind, std::optional<std::size_t> component,
                                                   const std::optional<AttributeValue>& current, std::string_view text);

// ---- fields and formatting ---------------------------------------------------------------

// Exactly `count` fields between runs of white space, each a 32-bit signed
// integer ("+" allowed); "{kind} needs {count} whole numbers" or "{kind}
// values must be whole numbers".
EditBufferResult<std::vector<std::int32_t>> parse_i32_fields(std::string_view text, std::size_t count,
                                                             std::string_view kind_name);
// The same for floats; "{kind} needs {count} numbers", "{kind} values must be numbers".
EditBufferResult<std::vector<float>> parse_f32_fields(std::string_view text, std::size_t count,
                                                      std::string_view kind_name);

// Three integer fields, each 0 to 255.
EditBufferResult<render::Color> parse_color(std::string_view text);
// "r g b" in decimal.
std::string format_color(render::Color color);
// Three decimals (exact ties to even), then trailing zeros and a bare point
// dropped: 1.0 -> "1", 1.23456 -> "1.235", -0.0004 -> "-0"; "NaN", "inf", "-inf".
std::string format_float(float value);
// "color values must be between 0 and 255" outside 0 to 255.
EditBufferResult<std::uint8_t> color_channel(std::int32_t value);
// "{kind} must be {a}, {b} or {c}".
EditBufferError choice_error(std::string_view kind_name, std::span<const std::string_view> allowed);

// ---- components --------------------------------------------------------------------------

// vec2i x y · vec3i x y z · size2i w h · rect2i x y w h · box3i x y z w h d;
// none for every other kind.
std::optional<std::vector<std::pair<std::string_view, std::int32_t>>> component_labels_and_values(
    const AttributeValue& value);
// A copy with the component at `position` replaced; none without such a component.
std::optional<AttributeValue> set_component_value(const AttributeValue& value, std::size_t position,
                                                  std::int32_t component);

// ---- lists -------------------------------------------------------------------------------

// One line per item of the item kind (string, vec2i and color items only;
// other items are skipped), joined by line feeds; empty for other item kinds.
std::string edit_buffer_from_list(const AttributeKind& item_kind, std::span<const AttributeValue> items);
// Non-blank lines, trimmed, one item each; the first failing line refuses the
// whole text. "list editing is not supported for {Kind}" for item kinds other
// than string, vec2i and color.
EditBufferResult<AttributeValue> parse_list_edit_buffer(const AttributeKind& item_kind, std::string_view text);

// Copies of a list value with one item replaced (any kind), removed, or the
// item kind's default appended; none when the value is not a list or has no
// item at the index.
std::optional<AttributeValue> set_list_item(const AttributeValue& value, std::size_t index, AttributeValue item);
std::optional<AttributeValue> remove_list_item(const AttributeValue& value, std::size_t index);
std::optional<AttributeValue> push_default_list_item(const AttributeValue& value);

// ---- defaults ----------------------------------------------------------------------------

// Zero, false or empty, but colours white, material normal, depth mode
// always and node type "scene.node"; an empty list of the same item kind.
AttributeValue default_value_for(const AttributeKind& kind);

}  // namespace qartore::authoring

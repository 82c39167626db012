// Attribute specifications: what a node type declares for each attribute it
// accepts (id, label, kind, default, editor hint, running-state flag), the
// builders node types use for the common shapes, and the pair makers that fill
// scene-document attribute lists in code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/kind.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/render/color.hpp"

namespace qartore::attributes {

// How an editor presents an attribute. Only `Choice` on a String attribute
// changes anything (a list of the given texts, in order).
struct EditorHint {
  enum class Kind : std::uint8_t { Plain, NodeType, Position, Bounds, Color, AccessoryList, Choice };

  Kind kind = Kind::Plain;
  std::span<const std::string_view> choices;  // program-lifetime texts; Choice only

  static constexpr EditorHint plain() { return {}; }
  static constexpr EditorHint of(Kind kind) { return {kind, {}}; }
  static constexpr EditorHint choice(std::span<const std::string_view> choices) { return {Kind::Choice, choices}; }

  friend bool operator==(const EditorHint& a, const EditorHint& b) {
    return a.kind == b.kind && std::ranges::equal(a.choices, b.choices);
  }
};

struct AttributeSpec {
  AttributeId id;
  std::string_view label;  // program-lifetime text
  AttributeKind kind = KindIndex::Bool;
  AttributeValue default_value;
  EditorHint editor_hint;
  // 1 for running state (countdowns, phases, saved bases): never written to documents.
  std::uint8_t runtime_state = 0;

  friend bool operator==(const AttributeSpec&, const AttributeSpec&) = default;
};

core::DebugRepr debug_repr(const EditorHint& hint);
core::DebugRepr debug_repr(const AttributeSpec& spec);

// Builders: every spec they make is Plain (but string_choice_attr) and not
// running state; `running_state` marks one that is.
namespace spec {

AttributeSpec bool_attr(AttributeId id, std::string_view label, bool default_value);
AttributeSpec int_attr(AttributeId id, std::string_view label, std::int32_t default_value);
AttributeSpec float_attr(AttributeId id, std::string_view label, float default_value);
AttributeSpec string_attr(AttributeId id, std::string_view label, std::string_view default_text);
AttributeSpec node_name_attr(AttributeId id, std::string_view label, std::string_view default_text);
AttributeSpec color_list_attr(AttributeId id, std::string_view label, std::span<const render::Color> colors);
AttributeSpec string_list_attr(AttributeId id, std::string_view label, std::span<const std::string_view> texts);
// The default need not be one of the choices; it is kept as given.
AttributeSpec string_choice_attr(AttributeId id, std::string_view label, std::string_view default_text,
                                 std::span<const std::string_view> choices);
// The spec marked as running state: written by the running program, never saved.
AttributeSpec running_state(AttributeSpec spec);

}  // namespace spec

// (id, String value) and (id, List of String value) for attribute lists built in code.
std::pair<AttributeId, AttributeValue> string_value(AttributeId id, std::string_view text);
std::pair<AttributeId, AttributeValue> string_list_value(AttributeId id, std::span<const std::string_view> texts);

}  // namespace qartore::attributes

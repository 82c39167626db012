/*
 * Builds attribute specs and id-value pairs, and gives specs and hints their debug form. Each
 * typed builder pairs a kind with a default value of that same kind and hands both to one shared
 * helper, which fills in the remaining fields. Running state is not a builder argument but a mark
 * put on a finished spec.
 */
#include "qartore/attributes/spec.hpp"

namespace qartore::attributes {
namespace {

// Indexed by EditorHint::Kind, so the order must follow that enum.
constexpr std::string_view hint_names[] = {"Plain", "NodeType",      "Position", "Bounds",
                                           "Color", "AccessoryList", "Choice"};

// Shared by the spec builder and the pair maker, so both produce the same list shape. The item
// kind is stated explicitly, so an empty span still gives a list of String.
AttributeValue string_list(std::span<const std::string_view> texts) {
  std::vector<AttributeValue> items;
  items.reserve(texts.size());
  for (auto text : texts) items.push_back(AttributeValue::string(std::string(text)));
  return AttributeValue::list(KindIndex::String, std::move(items));
}

// The caller must pass a kind that the value matches, since nothing is compared here. The label is
// kept as a view, so its text has to outlive the spec.
AttributeSpec make(AttributeId id, std::string_view label, AttributeKind kind, AttributeValue value,
                   EditorHint hint = EditorHint::plain()) {
  return AttributeSpec{std::move(id), label, kind, std::move(value), hint, 0};
}

}  // namespace

// Only Choice shows its texts, as in Choice(["a", "b"]); other hints print as a bare name.
core::DebugRepr debug_repr(const EditorHint& hint) {
  const std::string name(hint_names[static_cast<std::size_t>(hint.kind)]);
  if (hint.kind != EditorHint::Kind::Choice) return core::DebugRepr::leaf(name);
  std::vector<core::DebugRepr> choices;
  for (auto c : hint.choices) choices.push_back(core::debug_repr(c));
  return core::DebugRepr::tuple(name, {core::DebugRepr::list(std::move(choices))});
}

core::DebugRepr debug_repr(const AttributeSpec& s) {
  return core::DebugRepr::record(
      "AttributeSpec",
      {core::debug_field("id", s.id), core::debug_field("label", s.label), core::debug_field("kind", s.kind),
       core::debug_field("default_value", s.default_value), core::debug_field("editor_hint", s.editor_hint),
       core::debug_field("runtime_state", s.runtime_state)});
}

namespace spec {

// In this and the next two builders the parameter's C++ type selects the value's alternative, so
// it must stay in step with the KindIndex beside it.
AttributeSpec bool_attr(AttributeId id, std::string_view label, bool default_value) {
  return make(std::move(id), label, KindIndex::Bool, AttributeValue(default_value));
}

AttributeSpec int_attr(AttributeId id, std::string_view label, std::int32_t default_value) {
  return make(std::move(id), label, KindIndex::Int, AttributeValue(default_value));
}

AttributeSpec float_attr(AttributeId id, std::string_view label, float default_value) {
  return make(std::move(id), label, KindIndex::Float, AttributeValue(default_value));
}

AttributeSpec string_attr(AttributeId id, std::string_view label, std::string_view default_text) {
  return make(std::move(id), label, KindIndex::String, AttributeValue::string(std::string(default_text)));
}

// Differs from string_attr only in kind: the text is wrapped as a NodeName, which does not match
// String.
AttributeSpec node_name_attr(AttributeId id, std::string_view label, std::string_view default_text) {
  return make(std::move(id), label, KindIndex::NodeName, AttributeValue::node_name(std::string(default_text)));
}

// The spec's kind is the whole List(Color), while the list value takes just its item kind, Color.
// Swapping the two would make the default fail to match its own spec.
AttributeSpec color_list_attr(AttributeId id, std::string_view label, std::span<const render::Color> colors) {
  std::vector<AttributeValue> items;
  items.reserve(colors.size());
  for (auto c : colors) items.emplace_back(c);
  return make(std::move(id), label, AttributeKind::list_of(KindIndex::Color),
              AttributeValue::list(KindIndex::Color, std::move(items)));
}

AttributeSpec string_list_attr(AttributeId id, std::string_view label, std::span<const std::string_view> texts) {
  return make(std::move(id), label, AttributeKind::list_of(KindIndex::String), string_list(texts));
}

// The default text is copied, but the hint only views the choices, so the array behind the span
// must live as long as the spec.
AttributeSpec string_choice_attr(AttributeId id, std::string_view label, std::string_view default_text,
                                 std::span<const std::string_view> choices) {
  return make(std::move(id), label, KindIndex::String, AttributeValue::string(std::string(default_text)),
              EditorHint::choice(choices));
}

// Takes the spec by value and returns the changed copy, so it can wrap any builder call:
// running_state(int_attr(...)).
AttributeSpec running_state(AttributeSpec spec) {
  spec.runtime_state = 1;
  return spec;
}

}  // namespace spec

std::pair<AttributeId, AttributeValue> string_value(AttributeId id, std::string_view text) {
  return {std::move(id), AttributeValue::string(std::string(text))};
}

std::pair<AttributeId, AttributeValue> string_list_value(AttributeId id, std::span<const std::string_view> texts) {
  return {std::move(id), string_list(texts)};
}

}  // namespace qartore::attributes

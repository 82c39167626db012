/*
 * Derives a value's kind, checks a value against an expected kind, and renders it for debugging.
 * All three start from the variant's active alternative; lists need extra care because they carry
 * a declared item kind next to their items.
 */
#include "qartore/attributes/value.hpp"

namespace qartore::attributes {

// The list case must come first: building an AttributeKind from the bare List index is fatal. The
// result uses the declared item kind and does not look at the items.
AttributeKind AttributeValue::kind() const {
  if (const auto* list = get_if<AttributeList>()) return AttributeKind::list_of(list->kind);
  return AttributeKind(index());
}

// Stricter than comparing kind() for lists. A list declared Int that holds an Int and a Float
// reports List(Int) as its kind, yet fails here against List(Int).
bool AttributeValue::matches_kind(const AttributeKind& kind) const {
  const auto* list = get_if<AttributeList>();
  if (!list) return !kind.is_list() && kind.index() == index();
  // Item kinds are compared whole, nesting included, so an empty list declared Int still does not
  // match List(Float).
  if (!kind.is_list() || list->kind != kind.item()) return false;
  // Nested lists are checked to the bottom, as each item that is a list runs this same test on its
  // own items.
  for (const auto& item : list->items)
    if (!item.matches_kind(list->kind)) return false;
  return true;
}

namespace {

using core::DebugRepr;

// One overload per value alternative, each wrapping the content in its kind's name, as in Int(3).
struct DebugVisitor {
  static DebugRepr wrap(std::string_view name, DebugRepr inner) { return DebugRepr::tuple(std::string(name), {inner}); }

  DebugRepr operator()(bool v) const { return wrap("Bool", core::debug_repr(v)); }
  DebugRepr operator()(float v) const { return wrap("Float", core::debug_repr(v)); }
  DebugRepr operator()(std::int32_t v) const { return wrap("Int", core::debug_repr(v)); }
  DebugRepr operator()(const std::string& v) const { return wrap("String", core::debug_repr(v)); }
  // A record rather than a wrapper, so the declared item kind shows even when the list is empty.
  DebugRepr operator()(const AttributeList& v) const {
    return DebugRepr::record("List", {{"kind", debug_repr(v.kind)}, {"items", core::debug_repr(v.items)}});
  }
  DebugRepr operator()(const core::Vec2i& v) const { return wrap("Vec2i", debug_repr(v)); }
  DebugRepr operator()(const core::Vec3i& v) const { return wrap("Vec3i", debug_repr(v)); }
  DebugRepr operator()(const core::Vec2f& v) const { return wrap("Vec2f", debug_repr(v)); }
  DebugRepr operator()(const core::Vec3f& v) const { return wrap("Vec3f", debug_repr(v)); }
  DebugRepr operator()(const core::Size2i& v) const { return wrap("Size2i", debug_repr(v)); }
  DebugRepr operator()(const core::Rect2i& v) const { return wrap("Rect2i", debug_repr(v)); }
  DebugRepr operator()(const core::Box3i& v) const { return wrap("Box3i", debug_repr(v)); }
  DebugRepr operator()(const core::Depth& v) const { return wrap("Depth", debug_repr(v)); }
  DebugRepr operator()(const render::Color& v) const { return wrap("Color", debug_repr(v)); }
  DebugRepr operator()(const render::OptionalColor& v) const { return wrap("OptionalColor", core::debug_repr(v)); }
  DebugRepr operator()(render::MaterialKind v) const { return wrap("Material", debug_repr(v)); }
  DebugRepr operator()(render::DepthMode v) const { return wrap("DepthMode", debug_repr(v)); }
  // Passes the inner text, giving NodeName("x") with a single wrapper. NodeTypeId below passes the
  // id itself and so prints its name twice: NodeTypeId(NodeTypeId("gui.button")).
  DebugRepr operator()(const NodeName& v) const { return wrap("NodeName", core::debug_repr(v.text)); }
  DebugRepr operator()(const core::NodeId& v) const { return wrap("NodeId", debug_repr(v)); }
  DebugRepr operator()(const AssetId& v) const { return wrap("AssetId", core::debug_repr(v.value)); }
  DebugRepr operator()(const NodeTypeId& v) const { return wrap("NodeTypeId", debug_repr(v)); }
};

}  // namespace

DebugRepr debug_repr(const AttributeValue& value) { return std::visit(DebugVisitor{}, value.storage()); }

}  // namespace qartore::attributes

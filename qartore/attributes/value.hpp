// Typed attribute values: one variant per kind, in kind order. A value owns
// everything in it; copies are deep. Equality compares floats as IEEE values
// (NaN differs from itself, -0.0 equals 0.0) and never equates values of two
// kinds, even when their payloads look alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/kind.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/material.hpp"

namespace qartore::attributes {

class AttributeValue;

// The name of a node (kind node_name), distinct from a plain string.
struct NodeName {
  std::string text;
  friend bool operator==(const NodeName&, const NodeName&) = default;
};

// An asset number (kind asset_id), distinct from a node id.
struct AssetId {
  std::uint64_t value = 0;
  friend constexpr bool operator==(AssetId, AssetId) = default;
};

// A list value: its declared item kind and its items, which need not agree
// with it (`matches_kind` checks them).
struct AttributeList {
  AttributeKind kind;
  std::vector<AttributeValue> items;
  friend bool operator==(const AttributeList&, const AttributeList&);
};

class AttributeValue {
 public:
  // Alternatives in kind order: the variant index is the kind index.
  using Storage = std::variant<bool, float, std::int32_t, std::string, AttributeList, core::Vec2i, core::Vec3i,
                               core::Vec2f, core::Vec3f, core::Size2i, core::Rect2i, core::Box3i, core::Depth,
                               render::Color, render::OptionalColor, render::MaterialKind, render::DepthMode, NodeName,
                               core::NodeId, AssetId, NodeTypeId>;

  template <typename T>
  static constexpr bool is_payload = []<std::size_t... I>(std::index_sequence<I...>) {
    return (std::is_same_v<T, std::variant_alternative_t<I, Storage>> || ...);
  }
  (std::make_index_sequence<kind_count>{});

  AttributeValue() : storage_(false) {}
  // From exactly one payload type (no conversions, so a text never becomes a bool).
  template <typename T>
  requires is_payload<std::remove_cvref_t<T>>
  explicit AttributeValue(T&& payload) : storage_(std::forward<T>(payload)) {}

  static AttributeValue string(std::string text) { return AttributeValue(std::move(text)); }
  static AttributeValue node_name(std::string text) { return AttributeValue(NodeName{std::move(text)}); }
  static AttributeValue list(AttributeKind item_kind, std::vector<AttributeValue> items = {}) {
    return AttributeValue(AttributeList{item_kind, std::move(items)});
  }
  static AttributeValue asset_id(std::uint64_t value) { return AttributeValue(AssetId{value}); }

  KindIndex index() const { return static_cast<KindIndex>(storage_.index()); }
  // The value's kind; a list reports its declared item kind.
  AttributeKind kind() const;
  // May this value be stored under an attribute of `kind`? Lists are checked
  // to every depth and every item.
  bool matches_kind(const AttributeKind& kind) const;

  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&storage_);
  }
  template <typename T>
  T* get_if() {
    return std::get_if<T>(&storage_);
  }
  const Storage& storage() const { return storage_; }
  Storage& storage() { return storage_; }

  friend bool operator==(const AttributeValue& a, const AttributeValue& b) { return a.storage_ == b.storage_; }

 private:
  Storage storage_;
};

inline bool operator==(const AttributeList& a, const AttributeList& b) {
  return a.kind == b.kind && a.items == b.items;
}

// Int(3), String("a"), List { kind: Int, items: [Int(1)] }, OptionalColor(None)
core::DebugRepr debug_repr(const AttributeValue& value);

}  // namespace qartore::attributes

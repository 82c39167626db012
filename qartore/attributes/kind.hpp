// The 21 kinds of attribute values. `List` is the one kind with a parameter,
// its item kind, which may be a list again to any depth; since every list has
// exactly one item kind, a kind is a plain kind wrapped in some number of
// lists and is held as that pair (cheap to copy and compare).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "qartore/core/debug.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/json/error.hpp"
#include "qartore/json/value.hpp"

namespace qartore::json {
class Node;
}

namespace qartore::attributes {

// The kind's position in every list of kinds, and the variant index of values.
enum class KindIndex : std::uint8_t {
  Bool,
  Float,
  Int,
  String,
  List,
  Vec2i,
  Vec3i,
  Vec2f,
  Vec3f,
  Size2i,
  Rect2i,
  Box3i,
  Depth,
  Color,
  OptionalColor,
  Material,
  DepthMode,
  NodeName,
  NodeId,
  AssetId,
  NodeTypeId,
};
inline constexpr std::size_t kind_count = 21;

// "bool", "float", ..., "node_type_id" in index order.
extern const std::array<std::string_view, kind_count> kind_texts;
std::string_view kind_text(KindIndex index);

class AttributeKind {
 public:
  // A plain kind; `List` needs its item kind (use list_of).
  constexpr AttributeKind(KindIndex index) : leaf_(index) {  // NOLINT: kinds convert from their index
    if (index == KindIndex::List) core::fatal("a list kind needs its item kind");
  }
  static constexpr AttributeKind list_of(AttributeKind item) {
    AttributeKind k = item;
    ++k.lists_;
    return k;
  }

  constexpr KindIndex index() const { return lists_ > 0 ? KindIndex::List : leaf_; }
  constexpr bool is_list() const { return lists_ > 0; }
  // The item kind of a list kind (the kind itself for other kinds).
  constexpr AttributeKind item() const {
    AttributeKind k = *this;
    if (k.lists_ > 0) --k.lists_;
    return k;
  }

  friend constexpr bool operator==(const AttributeKind&, const AttributeKind&) = default;

 private:
  KindIndex leaf_ = KindIndex::Bool;  // never List
  std::uint32_t lists_ = 0;           // how many lists wrap the leaf kind
};

// Bool, Int, List(Color), List(List(Int))
core::DebugRepr debug_repr(const AttributeKind& kind);

// JSON: a plain kind's text, or {"list": item kind}; reading also takes
// {"<text>": null} for a plain kind.
json::Value write_attribute_kind(const AttributeKind& kind);
json::Result<AttributeKind> read_attribute_kind(const json::Node& node);

}  // namespace qartore::attributes

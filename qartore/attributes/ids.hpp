// Names of node state: `AttributeId` names one attribute ("snake.length"),
// `NodeTypeId` one node type ("gui.button"). Two distinct types over the same
// small string, so neither is accepted where the other is expected. Equality,
// order and hash are those of the bytes: the order of every attribute map and
// so the order in which documents are written.
#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "qartore/core/debug.hpp"
#include "qartore/core/small_string.hpp"
#include "qartore/json/error.hpp"
#include "qartore/json/value.hpp"

namespace qartore::json {
class Node;
}

namespace qartore::attributes {

// One id type per tag; the tag only names the type in debug forms.
template <typename Tag>
class BasicId {
 public:
  BasicId() = default;
  explicit BasicId(std::string_view text) : text_(text) {}
  explicit BasicId(const char* text) : text_(text) {}
  explicit BasicId(const std::string& text) : text_(text) {}
  explicit BasicId(core::SmallString text) : text_(std::move(text)) {}

  std::string_view as_str() const noexcept { return text_.view(); }
  const core::SmallString& text() const noexcept { return text_; }

  friend bool operator==(const BasicId&, const BasicId&) = default;
  friend std::strong_ordering operator<=>(const BasicId& a, const BasicId& b) noexcept { return a.text_ <=> b.text_; }
  // Against plain text, for lookups in maps ordered by std::less<>.
  friend bool operator==(const BasicId& a, std::string_view b) noexcept { return a.as_str() == b; }
  friend std::strong_ordering operator<=>(const BasicId& a, std::string_view b) noexcept { return a.as_str() <=> b; }

 private:
  core::SmallString text_;
};

struct AttributeIdTag {
  static constexpr std::string_view name = "AttributeId";
};
struct NodeTypeIdTag {
  static constexpr std::string_view name = "NodeTypeId";
};

using AttributeId = BasicId<AttributeIdTag>;
using NodeTypeId = BasicId<NodeTypeIdTag>;

// AttributeId("node.name"), NodeTypeId("scene.page")
template <typename Tag>
core::DebugRepr debug_repr(const BasicId<Tag>& id) {
  return core::DebugRepr::tuple(std::string(Tag::name), {core::debug_repr(id.as_str())});
}

// Display: the text as it stands, without quotes.
inline std::string display(const AttributeId& id) { return std::string(id.as_str()); }

// JSON: both are written as strings. A node type is read from a string; an
// attribute id comes from an object key, so it has no reader of its own.
json::Value write_id(const AttributeId& id);
json::Value write_id(const NodeTypeId& id);
json::Result<NodeTypeId> read_node_type_id(const json::Node& node);

}  // namespace qartore::attributes

template <typename Tag>
struct std::hash<qartore::attributes::BasicId<Tag>> {
  std::size_t operator()(const qartore::attributes::BasicId<Tag>& id) const noexcept {
    return std::hash<std::string_view>{}(id.as_str());
  }
};

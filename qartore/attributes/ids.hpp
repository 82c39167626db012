// Names of node state: `AttributeId` names one attribute ("snake.length"),
// `NodeTypeId` one node type ("gui.button"). Two distinct types over the same
// small string, so neither is accepted where the other is expected. Equality,
// order and hash are those of the bytes: the order of every attribute map and
// so the order in which documents are written.
#pragma once

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
  // Byte order, decided for most ids by two word comparisons: attribute maps
  // compare keys on every read, and ids sharing a prefix ("snake.") would
  // otherwise each cost a memcmp call.
  friend std::strong_ordering operator<=>(const BasicId& a, const BasicId& b) noexcept {
    for (std::size_t offset = 0; offset < 16; offset += 8) {
      const std::uint64_t wa = a.order_word(offset);
      const std::uint64_t wb = b.order_word(offset);
      if (wa != wb) return wa <=> wb;
    }
    // Equal up to 16 bytes, zero-padded: of two texts no longer than that,
    // the shorter is a prefix of the other.
    if (a.text_.size() <= 16 && b.text_.size() <= 16) return a.text_.size() <=> b.text_.size();
    return a.text_ <=> b.text_;
  }
  // Against plain text, for lookups in maps ordered by std::less<>.
  friend bool operator==(const BasicId& a, std::string_view b) noexcept { return a.as_str() == b; }
  friend std::strong_ordering operator<=>(const BasicId& a, std::string_view b) noexcept { return a.as_str() <=> b; }

 private:
  // Bytes [offset, offset + 8) as a big-endian word, zero past the end, so
  // that words order as the bytes do. The load stays inside the value: an
  // inline text has 24 bytes of room, a text on the heap more than 24.
  static_assert(core::SmallString::inline_capacity >= 16);
  std::uint64_t order_word(std::size_t offset) const noexcept {
    const std::size_t size = text_.size();
    if (size <= offset) return 0;
    std::uint64_t word;
    std::memcpy(&word, text_.data() + offset, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = std::byteswap(word);
    const std::size_t left = size - offset;
    if (left < sizeof word) word &= ~std::uint64_t{0} << (8 * (sizeof word - left));
    return word;
  }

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

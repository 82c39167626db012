// Debug forms: the one grammar every diagnostic text of the system follows.
//   records  Name { field: value, other: value }     unit variants  Name
//   tuples   Name(value)                             lists          [a, b]
//   strings  "quoted \"escaped\""                    options        None / Some(value)
//   floats   with ".0" when whole
// A value describes itself as a `DebugRepr` tree (an ADL-found `debug_repr`
// overload); the tree prints compact (`debug`) or expanded, four spaces per
// level (`debug_pretty`).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qartore::core {

class DebugRepr {
 public:
  enum class Shape : std::uint8_t { Leaf, Record, Tuple, List, Map };

  // A text printed as it stands (a number, a unit variant name).
  static DebugRepr leaf(std::string text);
  // Name { field: value, ... }; a record without fields prints as its bare name.
  static DebugRepr record(std::string name, std::vector<std::pair<std::string, DebugRepr>> fields);
  // Name(a, b); an empty name gives a plain tuple (a, b).
  static DebugRepr tuple(std::string name, std::vector<DebugRepr> items);
  static DebugRepr list(std::vector<DebugRepr> items);
  // {key: value, ...}
  static DebugRepr map(std::vector<std::pair<DebugRepr, DebugRepr>> entries);

  std::string compact() const;
  std::string pretty() const;

  Shape shape() const { return shape_; }

 private:
  void write_compact(std::string& out) const;
  void write_pretty(std::string& out, int indent) const;

  Shape shape_ = Shape::Leaf;
  std::string text_;  // leaf text or name
  std::vector<std::pair<std::string, DebugRepr>> fields_;
  std::vector<DebugRepr> items_;
  std::vector<std::pair<DebugRepr, DebugRepr>> entries_;
};

// The quoted, escaped form of a text: "a\"b".
std::string debug_quote(std::string_view text);
// The quoted form of one character: 'a', '\'', '\\'.
std::string debug_quote_char(char32_t c);

// Building blocks for common values.
DebugRepr debug_repr(bool v);
DebugRepr debug_repr(std::int8_t v);
DebugRepr debug_repr(std::uint8_t v);
DebugRepr debug_repr(std::int16_t v);
DebugRepr debug_repr(std::uint16_t v);
DebugRepr debug_repr(std::int32_t v);
DebugRepr debug_repr(std::uint32_t v);
DebugRepr debug_repr(std::int64_t v);
DebugRepr debug_repr(std::uint64_t v);
DebugRepr debug_repr(long long v);
DebugRepr debug_repr(unsigned long long v);
DebugRepr debug_repr(float v);
DebugRepr debug_repr(double v);
DebugRepr debug_repr(std::string_view v);
DebugRepr debug_repr(const std::string& v);
DebugRepr debug_repr(const char* v);
inline DebugRepr debug_repr(const DebugRepr& v) { return v; }

template <typename T>
DebugRepr debug_repr(const std::optional<T>& v) {
  if (!v) return DebugRepr::leaf("None");
  return DebugRepr::tuple("Some", {debug_repr(*v)});
}
template <typename T>
DebugRepr debug_repr(const std::vector<T>& v) {
  std::vector<DebugRepr> items;
  items.reserve(v.size());
  for (const auto& x : v) items.push_back(debug_repr(x));
  return DebugRepr::list(std::move(items));
}
template <typename K, typename V, typename C>
DebugRepr debug_repr(const std::map<K, V, C>& m) {
  std::vector<std::pair<DebugRepr, DebugRepr>> entries;
  for (const auto& [k, v] : m) entries.emplace_back(debug_repr(k), debug_repr(v));
  return DebugRepr::map(std::move(entries));
}
template <typename T>
DebugRepr debug_repr(const std::shared_ptr<T>& v) {
  return debug_repr(*v);
}

// Field helper for records: debug_field("x", value).
template <typename T>
std::pair<std::string, DebugRepr> debug_field(std::string name, const T& value) {
  return {std::move(name), debug_repr(value)};
}

template <typename T>
std::string debug(const T& value) {
  return debug_repr(value).compact();
}
template <typename T>
std::string debug_pretty(const T& value) {
  return debug_repr(value).pretty();
}

}  // namespace qartore::core

// Record mapping: reading the system's records out of parsed JSON with the
// messages every reader shares:
//   missing field `x`            duplicate field `x`
//   unknown variant `x`, expected one of `a`, `b`
//   invalid type: {found}, expected {what}
//   invalid value: {found}, expected {what}
//   invalid length {n}, expected {what}
//
// A value is read through one of three routes, which accept the same shapes
// and differ only in details of their errors:
//   Route::Text      straight from document text: members in document order,
//                    repeated keys refused, errors carry the position;
//   Route::Value     from an already parsed value: one entry per key (the last
//                    of repeated keys), sorted by key, no positions;
//   Route::Buffered  from a buffered fragment of the document: document order,
//                    repeated keys refused, no positions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/json/error.hpp"
#include "qartore/json/value.hpp"

namespace qartore::json {

enum class Route : std::uint8_t { Text, Value, Buffered };

struct MapEntry;

// A JSON value seen through one route.
class Node {
 public:
  Node(const Value& value, Route route) : value_(&value), route_(route) {}

  const Value& value() const { return *value_; }
  Route route() const { return route_; }
  Node child(const Value& v) const { return Node(v, route_); }

  // An error about this value, at the value's own place: a scalar's last
  // character, a container's opening bracket.
  Error error(std::string text) const;
  // invalid type: {describe(value)}, expected {expected}
  Error invalid_type(std::string_view expected) const;
  // invalid value: {describe(value)}, expected {expected}
  Error invalid_value(std::string_view expected) const;

  // Scalars. Integers refuse numbers with a fraction or exponent; floats take
  // any number (beyond the 32-bit range an f32 becomes an infinity).
  Result<bool> read_bool() const;                       // expected "a boolean"
  Result<std::int32_t> read_i32() const;                // "i32"
  Result<std::int64_t> read_i64() const;                // "i64"
  Result<std::uint8_t> read_u8() const;                 // "u8"
  Result<std::uint16_t> read_u16() const;               // "u16"
  Result<std::uint32_t> read_u32() const;               // "u32"
  Result<std::uint64_t> read_u64() const;               // "u64"
  Result<float> read_f32() const;                       // "f32"
  Result<double> read_f64() const;                      // "f64"
  Result<std::string> read_string() const;              // "a string"
  // A unit variant given as a string: its index in `variants`, or
  // unknown variant `x`, expected one of `a`, `b`.
  Result<std::size_t> read_variant(std::span<const std::string_view> variants,
                                   std::string_view expected_type = "a string") const;

  // A sequence of any length.
  Result<std::vector<Node>> read_seq(std::string_view expected) const;

  // The members of an object as this route sees them (Value route: sorted,
  // last of repeated keys), with the position of each key's end. Refuses a
  // non-object with invalid type, expected `expected`.
  Result<std::vector<MapEntry>> read_map(std::string_view expected) const;

 private:
  const Value* value_;
  Route route_;
};

// One member of an object as a route sees it.
struct MapEntry {
  std::string_view key;
  Node value;
  const Value::Member* member;  // where the key ended, for positions
};

// The shape of a record: its name in messages ("struct Vec2i") and its fields
// in order. A field that is not required may be absent.
struct FieldSpec {
  std::string_view name;
  bool required = true;
};
struct RecordShape {
  std::string_view expected;       // "struct Vec2i"
  std::span<const FieldSpec> fields;
  bool allow_array = true;         // records also read from [a, b] by field order
};

// Reads a record given as an object (by member name; unknown members skipped)
// or, when allowed, as an array (by field order). `on_field(index, node)` is
// called for each field present, in document order. Repeated members, missing
// required fields and arrays of the wrong length give the shared messages.
Result<void> read_record(const Node& node, const RecordShape& shape,
                         const std::function<Result<void>(std::size_t, const Node&)>& on_field);

// An enum variant given as its name, either as a string or as an object whose
// one member is keyed by the name: the variant's index and, for the object
// form, the member's value (the variant's content). Unknown names give
// unknown variant `x`, expected one of `a`, `b`; an object with no member or
// several gives invalid value: map, expected map with a single key; any other
// shape gives invalid type: ..., expected `expected`.
struct VariantTag {
  std::size_t index = 0;
  std::optional<Node> content;
};
Result<VariantTag> read_variant_tag(const Node& node, std::span<const std::string_view> variants,
                                    std::string_view expected);
// The same for a variant without content: the object form must hold null
// (else invalid type: ..., expected unit variant).
Result<std::size_t> read_unit_variant(const Node& node, std::span<const std::string_view> variants,
                                      std::string_view expected);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`": how a list of names is expected.
std::string expected_one_of(std::span<const std::string_view> names);

// Reads a whole document's text with a record reader, on the text route
// unless another is asked for (tests compare the routes this way).
template <typename T, typename F>
Result<T> read_text(std::string_view text, F&& reader, Route route = Route::Text);

}  // namespace qartore::json

#include "qartore/json/reader.hpp"

namespace qartore::json {

template <typename T, typename F>
Result<T> read_text(std::string_view text, F&& reader, Route route) {
  auto doc = parse(text);
  if (!doc) return std::unexpected(doc.error());
  return reader(Node(*doc, route));
}

}  // namespace qartore::json

/*
 * Turns parsed JSON values into scalars, variant indices and records, answering a wrong shape with
 * an error instead of a result. A Node pairs a value with a route; the route decides whether an
 * error carries a position and, through read_map, how repeated keys and member order look.
 * read_record and read_variant_tag build on the Node readers and pass children on under the same
 * route. The first error ends a read and is handed up unchanged. Nodes and map entries point into
 * the parsed value, which must outlive them.
 */
#include "qartore/json/read.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace qartore::json {
namespace {

bool is_container(const Value& v) { return v.is_array() || v.is_object(); }

// Where the text route reports an error about the end of a container: just
// before its closing bracket, which the reader had not consumed yet.
Position before_close(const Value& v) {
  // A container ends at its closing bracket, so one column back is the place before it: `{}` at
  // the start of a document ends at column 2 and gives 1. The test keeps a column of 0 from being
  // lowered.
  Position p = v.end();
  if (p.column > 0) --p.column;
  return p;
}

// "1 element", "2 elements"
std::string elements_text(std::size_t n) { return fmt::format("{} element{}", n, n == 1 ? "" : "s"); }

template <typename Int>
Result<Int> read_integer(const Node& node, std::string_view expected) {
  const Value& v = node.value();
  // Not being an integer is an error of type, not fitting Int an error of value: read as u8, 1.5
  // is an invalid type, while 300 and -1 are invalid values.
  if (!v.is_integer()) return std::unexpected(node.invalid_type(expected));
  if (v.is_negative_integer()) {
    const std::int64_t i = v.as_i64();
    // A negative number needs only the lower bound, and no unsigned type takes one. Comparing in
    // 64 bits before the cast refuses -2147483649 for i32 instead of wrapping it.
    if (std::is_signed_v<Int> && i >= static_cast<std::int64_t>(std::numeric_limits<Int>::min()))
      return static_cast<Int>(i);
    return std::unexpected(node.invalid_value(expected));
  }
  const std::uint64_t u = v.as_u64();
  // Compared unsigned, so a number above the signed 64-bit maximum is not mistaken for a negative
  // one.
  if (u <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(u);
  return std::unexpected(node.invalid_value(expected));
}

}  // namespace

Error Node::error(std::string text) const {
  // A value can carry its span on any route, since read_text parses alike for all three; the
  // position is dropped here.
  if (route_ != Route::Text) return Error{std::move(text), std::nullopt};
  const Value& v = *value_;
  return Error{std::move(text), is_container(v) ? v.start() : v.end()};
}

Error Node::invalid_type(std::string_view expected) const {
  return error(fmt::format("invalid type: {}, expected {}", describe(*value_), expected));
}

Error Node::invalid_value(std::string_view expected) const {
  return error(fmt::format("invalid value: {}, expected {}", describe(*value_), expected));
}

Result<bool> Node::read_bool() const {
  if (!value_->is_bool()) return std::unexpected(invalid_type("a boolean"));
  return value_->as_bool();
}

Result<std::int32_t> Node::read_i32() const { return read_integer<std::int32_t>(*this, "i32"); }
Result<std::int64_t> Node::read_i64() const { return read_integer<std::int64_t>(*this, "i64"); }
Result<std::uint8_t> Node::read_u8() const { return read_integer<std::uint8_t>(*this, "u8"); }
Result<std::uint16_t> Node::read_u16() const { return read_integer<std::uint16_t>(*this, "u16"); }
Result<std::uint32_t> Node::read_u32() const { return read_integer<std::uint32_t>(*this, "u32"); }
Result<std::uint64_t> Node::read_u64() const { return read_integer<std::uint64_t>(*this, "u64"); }

Result<float> Node::read_f32() const {
  if (!value_->is_number()) return std::unexpected(invalid_type("f32"));
  // The parser rounds each float to 32 bits separately; narrowing the 64-bit value here would
  // round twice and could miss the nearest f32.
  return value_->as_f32();
}

Result<double> Node::read_f64() const {
  if (!value_->is_number()) return std::unexpected(invalid_type("f64"));
  return value_->as_f64();
}

Result<std::string> Node::read_string() const {
  if (!value_->is_string()) return std::unexpected(invalid_type("a string"));
  return std::string(value_->as_string());
}

Result<std::size_t> Node::read_variant(std::span<const std::string_view> variants,
                                       std::string_view expected_type) const {
  if (!value_->is_string()) return std::unexpected(invalid_type(expected_type));
  const std::string_view s = value_->as_string();
  // The result is a place in `variants`, so the caller's list order gives the index its meaning.
  // If a name is listed twice, the first wins.
  for (std::size_t i = 0; i < variants.size(); ++i)
    if (variants[i] == s) return i;
  return std::unexpected(error(fmt::format("unknown variant `{}`, expected {}", s, expected_one_of(variants))));
}

Result<std::vector<Node>> Node::read_seq(std::string_view expected) const {
  if (!value_->is_array()) return std::unexpected(invalid_type(expected));
  std::vector<Node> out;
  out.reserve(value_->items().size());
  for (const Value& item : value_->items()) out.push_back(child(item));
  return out;
}

Result<std::vector<MapEntry>> Node::read_map(std::string_view expected) const {
  if (!value_->is_object()) return std::unexpected(invalid_type(expected));
  std::vector<MapEntry> out;
  out.reserve(value_->members().size());
  for (const auto& m : value_->members()) out.push_back(MapEntry{m.key, child(m.value), &m});
  if (route_ == Route::Value) {
    // A parsed value holds one entry per key, the last of repeated keys, in key order.
    std::stable_sort(out.begin(), out.end(), [](const MapEntry& a, const MapEntry& b) { return a.key < b.key; });
    std::vector<MapEntry> unique;
    unique.reserve(out.size());
    for (auto& e : out) {
      // The stable sort left equal keys in document order, so overwriting the kept entry leaves
      // the last: b:1, a:2, b:3 sorts to a:2, b:1, b:3 and ends as a:2, b:3.
      if (!unique.empty() && unique.back().key == e.key) unique.back() = e;
      else unique.push_back(e);
    }
    out = std::move(unique);
  }
  return out;
}

// Fields delivered before an error have already reached `on_field`, so the caller must discard a
// half-filled record. An absent optional field gets no call; its default has to come from the
// caller. On the Value route object fields arrive in key order.
Result<void> read_record(const Node& node, const RecordShape& shape,
                         const std::function<Result<void>(std::size_t, const Node&)>& on_field) {
  const Value& v = node.value();
  const std::size_t field_count = shape.fields.size();
  if (v.is_object()) {
    auto entries = node.read_map(shape.expected);
    if (!entries) return std::unexpected(entries.error());
    std::vector<bool> seen(field_count, false);
    for (const auto& entry : *entries) {
      // One past the last field stands for "no match".
      std::size_t index = field_count;
      for (std::size_t i = 0; i < field_count; ++i) {
        if (shape.fields[i].name == entry.key) {
          index = i;
          break;
        }
      }
      if (index == field_count) continue;  // members of other names are skipped
      // Only the Text and Buffered routes can get here with a repeat, as read_map has already
      // merged them on the Value route.
      if (seen[index]) {
        std::string text = fmt::format("duplicate field `{}`", entry.key);
        if (node.route() == Route::Text) return fail(std::move(text), entry.member->key_end);
        return fail(std::move(text));
      }
      seen[index] = true;
      auto r = on_field(index, entry.value);
      if (!r) return r;
    }
    // Runs after all members, so a bad value in a present field is reported before a missing
    // field. Of several missing, the first in shape order is named.
    for (std::size_t i = 0; i < field_count; ++i) {
      if (!seen[i] && shape.fields[i].required) {
        std::string text = fmt::format("missing field `{}`", shape.fields[i].name);
        if (node.route() == Route::Text) return fail(std::move(text), before_close(v));
        return fail(std::move(text));
      }
    }
    return {};
  }
  if (v.is_array() && shape.allow_array) {
    const auto& items = v.items();
    // Elements pair with fields by place. Only the overlap is delivered, and an error inside an
    // element comes before any length error.
    const std::size_t present = std::min(items.size(), field_count);
    for (std::size_t i = 0; i < present; ++i) {
      auto r = on_field(i, node.child(items[i]));
      if (!r) return r;
    }
    if (items.size() < field_count) {
      // A short array is fine while the fields it leaves out are optional. With a and b required
      // and c optional, two elements pass; one fails with "invalid length 1" and "with 3
      // elements", as optional fields count too.
      for (std::size_t i = items.size(); i < field_count; ++i) {
        if (!shape.fields[i].required) continue;
        std::string text = fmt::format("invalid length {}, expected {} with {}", items.size(), shape.expected,
                                       elements_text(field_count));
        if (node.route() == Route::Text) return fail(std::move(text), before_close(v));
        return fail(std::move(text));
      }
    }
    if (items.size() > field_count) {
      switch (node.route()) {
        case Route::Text: return fail("trailing characters", items[field_count].start());
        case Route::Value:
          return fail(fmt::format("invalid length {}, expected fewer elements in array", items.size()));
        case Route::Buffered:
          return fail(fmt::format("invalid length {}, expected {}", items.size(),
                                  elements_text(field_count) + " in sequence"));
      }
    }
    return {};
  }
  // Reached by scalars, and by arrays when the shape does not allow them.
  return std::unexpected(node.invalid_type(shape.expected));
}

Result<VariantTag> read_variant_tag(const Node& node, std::span<const std::string_view> variants,
                                    std::string_view expected) {
  const Value& v = node.value();
  if (v.is_string()) {
    auto index = node.read_variant(variants, expected);
    if (!index) return std::unexpected(index.error());
    return VariantTag{*index, std::nullopt};
  }
  if (!v.is_object()) return std::unexpected(node.invalid_type(expected));
  auto entries = node.read_map(expected);
  if (!entries) return std::unexpected(entries.error());
  // Counted after read_map, so {"a":1,"a":2} is one entry on the Value route and passes, while the
  // other routes see two and refuse it.
  if (entries->size() != 1) return std::unexpected(node.invalid_value("map with a single key"));
  const MapEntry& entry = entries->front();
  for (std::size_t i = 0; i < variants.size(); ++i)
    if (variants[i] == entry.key) return VariantTag{i, entry.value};
  std::string text = fmt::format("unknown variant `{}`, expected {}", entry.key, expected_one_of(variants));
  if (node.route() == Route::Text) return fail(std::move(text), entry.member->key_end);
  return fail(std::move(text));
}

Result<std::size_t> read_unit_variant(const Node& node, std::span<const std::string_view> variants,
                                      std::string_view expected) {
  auto tag = read_variant_tag(node, variants, expected);
  if (!tag) return std::unexpected(tag.error());
  // `"a"` and `{"a":null}` read the same; other content is reported at its own place, not the
  // variant's.
  if (tag->content && !tag->content->value().is_null())
    return std::unexpected(tag->content->invalid_type("unit variant"));
  return tag->index;
}

// Ends the unknown-name message of both variant readers. An empty list has its own phrase, so no
// case indexes a name that is not there.
std::string expected_one_of(std::span<const std::string_view> names) {
  switch (names.size()) {
    case 0: return "there are no variants";
    case 1: return fmt::format("`{}`", names[0]);
    case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: {
      std::string out = "one of ";
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
      }
      return out;
    }
  }
}

}  // namespace qartore::json

/*
 * Converts attribute values to text for an edit buffer and parses edited text back into values of
 * a given kind. One visitor writes and one switch over the kinds reads; the list functions work
 * line by line and call these again for each item. Compound integer values can also be edited one
 * component at a time, through pointers into a copy. Parsers report a refusal as text, while the
 * component and list setters return an empty optional when they cannot apply. The setters hand
 * back changed copies and leave their argument as it was.
 */
#include "qartore/authoring/attributes.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "qartore/core/debug.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/render/material.hpp"

namespace qartore::authoring {

using attributes::AssetId;
using attributes::AttributeList;
using attributes::KindIndex;
using attributes::NodeName;
using attributes::NodeTypeId;

namespace {

// ---- reading numbers -----------------------------------------------------------------------

EditBufferError refuse(std::string text) { return EditBufferError{std::move(text)}; }

// Independent of the locale, and free of the rule that std::isdigit must not be given a negative
// char.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only A to Z are folded; other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The whole text as an integer of type T: an optional sign ("-" only where
// `negative_allowed`), then one or more ASCII digits, within T's range.
template <typename T>
std::optional<T> read_integer(std::string_view text, bool negative_allowed) {
  std::string_view digits = text;
  bool negative = false;
  // At most one sign is removed. Where "-" is not allowed it stays in `digits` and fails the digit
  // check below, as does the second sign of "+-5".
  if (!digits.empty() && (digits[0] == '+' || (negative_allowed && digits[0] == '-'))) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // An empty text or a lone sign ends here.
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (!is_digit(c)) return std::nullopt;
  }
  // from_chars takes the minus sign itself, so the most negative value reads.
  const char* first = negative ? digits.data() - 1 : digits.data();
  // For "-7", `first` points back at the sign in the same text; for "+7" the sign stays out, since
  // from_chars does not take a plus.
  const char* last = digits.data() + digits.size();
  T value{};
  const auto [end, error] = std::from_chars(first, last, value);
  // The digits have been checked, so what fails here is the range: as an int32, 2147483648 is
  // refused and -2147483648 reads.
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

std::optional<std::int32_t> read_i32(std::string_view text) { return read_integer<std::int32_t>(text, true); }
std::optional<std::uint64_t> read_u64(std::string_view text) { return read_integer<std::uint64_t>(text, false); }

// A decimal number out of float range: an overflow unless its exponent is negative.
float out_of_range_float(std::string_view unsigned_text) {
  // A wider type tells the two cases apart: 1e39 and 1e-50 are both out of range as floats, yet
  // read here as values above and below 1.
  long double wide = 0;
  const auto [end, error] = std::from_chars(unsigned_text.data(), unsigned_text.data() + unsigned_text.size(), wide);
  if (error == std::errc() && end == unsigned_text.data() + unsigned_text.size()) {
    return std::fabs(wide) > 1 ? std::numeric_limits<float>::infinity() : 0.0f;
  }
  // Numbers beyond even the wider type are judged by their exponent: 1e-99999 becomes zero and
  // 1e99999 infinity.
  const auto exponent = unsigned_text.find_first_of("eE");
  const bool negative_exponent = exponent != std::string_view::npos && exponent + 1 < unsigned_text.size() &&
                                 unsigned_text[exponent + 1] == '-';
  return negative_exponent ? 0.0f : std::numeric_limits<float>::infinity();
}

// A decimal float: optional sign, digits with an optional fraction and an
// optional exponent, or inf / infinity in any case. Too large reads as an
// infinity, too small as zero. "nan" does not read: a document cannot keep it.
std::optional<float> read_f32(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  // The number is read without its sign, which is put back at the end; "-0" therefore gives -0.0.
  const auto sign = [negative](float v) { return negative ? -v : v; };
  if (equals_ignoring_ascii_case(body, "inf") || equals_ignoring_ascii_case(body, "infinity")) {
    return sign(std::numeric_limits<float>::infinity());
  }
  // The shape is checked here: from_chars would also take "nan(...)" and stop
  // early on "1e", and knows no "+".
  std::size_t i = 0;
  // Counts the digits on both sides of the point together, so "5." and ".5" pass and "." does not.
  std::size_t digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t start = i;
    while (i < body.size() && is_digit(body[i])) ++i;
    // An exponent mark needs at least one digit: "1e" and "1e+" are refused.
    if (i == start) return std::nullopt;
  }
  // Anything the scan did not consume, such as a trailing space, refuses the whole text.
  if (i != body.size()) return std::nullopt;
  float value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  // `body` carries no sign, so the helper deals in magnitudes: "-1e39" comes back as infinity and
  // leaves as minus infinity.
  if (error == std::errc::result_out_of_range) return sign(out_of_range_float(body));
  if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return sign(value);
}

// Shared by the integer and float readers. The number of fields must match exactly and is checked
// before a field is read, so "1 x 3" for a vec2 is refused for its count, not for the x.
template <typename T, typename Read>
EditBufferResult<std::vector<T>> parse_fields(std::string_view text, std::size_t count, std::string_view kind_name,
                                              Read read, std::string_view count_noun, std::string_view values_noun) {
  const auto fields = core::split_white_space(text);
  if (fields.size() != count) return std::unexpected(refuse(fmt::format("{} needs {} {}", kind_name, count, count_noun)));
  std::vector<T> values;
  values.reserve(count);
  for (const std::string_view field : fields) {
    const auto value = read(field);
    if (!value) return std::unexpected(refuse(fmt::format("{} values must be {}", kind_name, values_noun)));
    values.push_back(*value);
  }
  return values;
}

// ---- writing ---------------------------------------------------------------------------------

std::string join_ints(std::initializer_list<std::int32_t> values) { return fmt::format("{}", fmt::join(values, " ")); }

// A list goes through edit_buffer_from_list, which comes back here for its items. Floats keep at
// most three decimals, so 0.12345 turns into "0.123".
std::string whole_text(const AttributeValue& value) {
  return std::visit(
      core::Overloaded{
          [](bool v) -> std::string { return v ? "true" : "false"; },
          [](float v) { return format_float(v); },
          [](std::int32_t v) { return std::to_string(v); },
          [](const std::string& v) { return v; },
          [](const AttributeList& v) { return edit_buffer_from_list(v.kind, v.items); },
          [](core::Vec2i v) { return join_ints({v.x, v.y}); },
          [](core::Vec3i v) { return join_ints({v.x, v.y, v.z}); },
          [](core::Vec2f v) { return format_float(v.x) + " " + format_float(v.y); },
          [](core::Vec3f v) { return format_float(v.x) + " " + format_float(v.y) + " " + format_float(v.z); },
          [](core::Size2i v) { return join_ints({v.width, v.height}); },
          [](const core::Rect2i& v) { return join_ints({v.origin.x, v.origin.y, v.size.width, v.size.height}); },
          [](const core::Box3i& v) {
            // Position first, then size: the order that component_fields and parse_whole use as
            // well.
            return join_ints({v.origin.x, v.origin.y, v.origin.z, v.size.width, v.size.height, v.size.depth});
          },
          [](core::Depth v) { return std::to_string(v.value); },
          [](render::Color v) { return format_color(v); },
          [](const render::OptionalColor& v) -> std::string { return v ? format_color(*v) : "none"; },
          [](render::MaterialKind v) { return std::string(render::key(v)); },
          [](render::DepthMode v) { return std::string(render::key(v)); },
          [](const NodeName& v) { return v.text; },
          [](core::NodeId v) { return std::to_string(v.value); },
          [](AssetId v) { return std::to_string(v.value); },
          [](const NodeTypeId& v) { return std::string(v.as_str()); },
      },
      value.storage());
}

// ---- reading whole values ---------------------------------------------------------------------

constexpr std::array<std::string_view, 5> material_keys{"normal", "desaturate", "brightness", "invert", "distort"};
// This table and the one above only fill the refusal texts. The matching is done by the `from_key`
// functions, so a new key has to be added in both places.
constexpr std::array<std::string_view, 4> depth_mode_keys{"always", "less_or_equal", "equal", "greater_or_equal"};

// `make` of the read fields, or the refusal (std::expected has no
// `transform` in this standard library).
template <typename T, typename Make>
EditBufferResult<AttributeValue> value_from(EditBufferResult<T> read, Make make) {
  // `make` runs only on success, so the lambdas passed in can index their fields freely:
  // parse_fields has already checked the count.
  if (!read) return std::unexpected(std::move(read.error()));
  return make(*read);
}

// T decides the stored kind, so the reader must yield that kind's own payload type.
template <typename T>
EditBufferResult<AttributeValue> one_field(std::optional<T> read, std::string_view message) {
  if (!read) return std::unexpected(refuse(std::string(message)));
  return AttributeValue(*read);
}

// Bools and single numbers are taken as they stand, so " 5" is refused as an int, while vector
// fields are split at white space first. Strings and node names keep the text unchanged, even when
// it is empty.
EditBufferResult<AttributeValue> parse_whole(const AttributeKind& kind, std::string_view text) {
  const auto ints = [&](std::size_t count, std::string_view name) { return parse_i32_fields(text, count, name); };
  const auto floats = [&](std::size_t count, std::string_view name) { return parse_f32_fields(text, count, name); };
  switch (kind.index()) {
    case KindIndex::Bool:
      if (text == "true") return AttributeValue(true);
      if (text == "false") return AttributeValue(false);
      return std::unexpected(refuse("bool must be true or false"));
    case KindIndex::Float:
      return one_field(read_f32(text), "float must be a number");
    case KindIndex::Int:
      return one_field(read_i32(text), "int must be a whole number");
    case KindIndex::String:
      return AttributeValue::string(std::string(text));
    case KindIndex::List:
      // The item kind comes from the declared kind, not from the text. A list of lists is refused
      // there, so this recursion goes one level deep.
      return parse_list_edit_buffer(kind.item(), text);
    case KindIndex::Vec2i:
      return value_from(ints(2, "vec2"), [](const auto& v) { return AttributeValue(core::Vec2i{v[0], v[1]}); });
    case KindIndex::Vec3i:
      return value_from(ints(3, "vec3"), [](const auto& v) { return AttributeValue(core::Vec3i{v[0], v[1], v[2]}); });
    case KindIndex::Vec2f:
      return value_from(floats(2, "vec2f"), [](const auto& v) { return AttributeValue(core::Vec2f{v[0], v[1]}); });
    case KindIndex::Vec3f:
      return value_from(floats(3, "vec3f"), [](const auto& v) { return AttributeValue(core::Vec3f{v[0], v[1], v[2]}); });
    case KindIndex::Size2i:
      return value_from(ints(2, "size"), [](const auto& v) { return AttributeValue(core::Size2i{v[0], v[1]}); });
    case KindIndex::Rect2i:
      // The fields are x, y, width and height; the inner braces group them into origin and size.
      return value_from(ints(4, "rect"), 
          [](const auto& v) { return AttributeValue(core::Rect2i{{v[0], v[1]}, {v[2], v[3]}}); });
    case KindIndex::Box3i:
      return value_from(ints(6, "box"), 
          [](const auto& v) { return AttributeValue(core::Box3i{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}}); });
    case KindIndex::Depth: {
      // Built by hand, because one_field would turn the int32_t into a value of kind int.
      const auto depth = read_i32(text);
      if (!depth) return std::unexpected(refuse("depth must be a whole number"));
      return AttributeValue(core::Depth{*depth});
    }
    case KindIndex::Color:
      return value_from(parse_color(text), [](render::Color c) { return AttributeValue(c); });
    case KindIndex::OptionalColor:
      // "none" is accepted in any letter case and with white space around it; other text has to be
      // a full color.
      if (equals_ignoring_ascii_case(core::trim_white_space(text), "none")) {
        return AttributeValue(render::OptionalColor{});
      }
      // Wrapped again, since a bare Color would be stored under kind color.
      return value_from(parse_color(text), [](render::Color c) { return AttributeValue(render::OptionalColor{c}); });
    case KindIndex::Material: {
      const auto material = render::material_kind_from_key(text);
      if (!material) return std::unexpected(choice_error("material", material_keys));
      return AttributeValue(*material);
    }
    case KindIndex::DepthMode: {
      const auto mode = render::depth_mode_from_key(text);
      if (!mode) return std::unexpected(choice_error("depth mode", depth_mode_keys));
      return AttributeValue(*mode);
    }
    case KindIndex::NodeName:
      return AttributeValue::node_name(std::string(text));
    case KindIndex::NodeId: {
      const auto id = read_u64(text);
      if (!id) return std::unexpected(refuse("node id must be a positive integer"));
      return AttributeValue(core::NodeId{*id});
    }
    case KindIndex::AssetId: {
      const auto id = read_u64(text);
      if (!id) return std::unexpected(refuse("asset id must be a positive integer"));
      return AttributeValue::asset_id(*id);
    }
    case KindIndex::NodeTypeId:
      return AttributeValue(NodeTypeId(text));
  }
  // The cases above all return, so only an index outside them is refused here.
  return std::unexpected(refuse("unknown attribute kind"));
}

// The component fields of a compound integer value, in component order.
std::vector<std::int32_t*> component_fields(AttributeValue& value) {
  // The pointers lead into `value` itself: writing through them changes it, and they hold only
  // while it lives and keeps its kind. Other kinds, float vectors among them, give an empty
  // vector, which the callers take to mean that there are no components.
  if (auto* v = value.get_if<core::Vec2i>()) return {&v->x, &v->y};
  if (auto* v = value.get_if<core::Vec3i>()) return {&v->x, &v->y, &v->z};
  if (auto* v = value.get_if<core::Size2i>()) return {&v->width, &v->height};
  if (auto* v = value.get_if<core::Rect2i>()) return {&v->origin.x, &v->origin.y, &v->size.width, &v->size.height};
  if (auto* v = value.get_if<core::Box3i>()) {
    return {&v->origin.x, &v->origin.y, &v->origin.z, &v->size.width, &v->size.height, &v->size.depth};
  }
  return {};
}

// Must agree with component_fields in kinds, count and order, because component_labels_and_values
// pairs the two by index. The arrays are static so that the returned spans stay valid after the
// call.
std::span<const std::string_view> component_labels(KindIndex kind) {
  static constexpr std::array<std::string_view, 3> xyz{"x", "y", "z"};
  static constexpr std::array<std::string_view, 2> wh{"w", "h"};
  static constexpr std::array<std::string_view, 4> xywh{"x", "y", "w", "h"};
  static constexpr std::array<std::string_view, 6> xyzwhd{"x", "y", "z", "w", "h", "d"};
  switch (kind) {
    // A vec2 borrows the first two of the three labels.
    case KindIndex::Vec2i: return std::span(xyz).first(2);
    case KindIndex::Vec3i: return xyz;
    case KindIndex::Size2i: return wh;
    case KindIndex::Rect2i: return xywh;
    case KindIndex::Box3i: return xyzwhd;
    default: return {};
  }
}

// The item kinds whose lists have a text form, one item to a line. Both directions ask here: for
// other kinds, writing gives an empty text and parsing refuses.
bool has_list_text(const AttributeKind& item_kind) {
  const KindIndex index = item_kind.index();
  return index == KindIndex::String || index == KindIndex::Vec2i || index == KindIndex::Color;
}

}  // namespace

// ---- whole values ------------------------------------------------------------------------

std::string edit_buffer_from_value(const AttributeValue& value, std::optional<std::size_t> component) {
  // A position past the last component, or a value without components, falls through to the whole
  // text. For a rect of 5, 6, 7, 8, component 2 gives "7".
  if (component) {
    if (const auto components = component_labels_and_values(value); components && *component < components->size()) {
      return std::to_string((*components)[*component].second);
    }
  }
  return whole_text(value);
}

// Without a component the whole text is read as `kind`. With one, the text is a single integer put
// into a copy of `current`, so the result keeps the kind and the other components of `current`.
// The text is checked first, then the presence of `current`, then the position.
EditBufferResult<AttributeValue> parse_edit_buffer(const AttributeKind& kind, std::optional<std::size_t> component,
                                                   const std::optional<AttributeValue>& current,
                                                   std::string_view text) {
  if (!component) return parse_whole(kind, text);
  const auto number = read_i32(text);
  if (!number) return std::unexpected(refuse("component must be a whole number"));
  if (!current) return std::unexpected(refuse("missing current value"));
  auto changed = set_component_value(*current, *component, *number);
  // An empty result covers both a position past the last component and a kind that has none.
  if (!changed) return std::unexpected(refuse("selected component is not editable"));
  return std::move(*changed);
}

// ---- fields and formatting ---------------------------------------------------------------

EditBufferResult<std::vector<std::int32_t>> parse_i32_fields(std::string_view text, std::size_t count,
                                                             std::string_view kind_name) {
  // The two nouns go into different messages: "color needs 3 whole numbers" for a wrong count,
  // "color values must be whole numbers" for a bad field.
  return parse_fields<std::int32_t>(text, count, kind_name, read_i32, "whole numbers", "whole numbers");
}

EditBufferResult<std::vector<float>> parse_f32_fields(std::string_view text, std::size_t count,
                                                      std::string_view kind_name) {
  // Fields follow read_f32, so "inf" is a valid component and "nan" is not.
  return parse_fields<float>(text, count, kind_name, read_f32, "numbers", "numbers");
}

EditBufferResult<render::Color> parse_color(std::string_view text) {
  auto fields = parse_i32_fields(text, 3, "color");
  if (!fields) return std::unexpected(std::move(fields.error()));
  render::Color color;
  // Pairs the address of each channel with its field. The first value out of range refuses the
  // whole color: "10 300 20" stops at 300.
  for (auto [channel, value] : {std::pair{&color.r, (*fields)[0]}, {&color.g, (*fields)[1]}, {&color.b, (*fields)[2]}}) {
    const auto checked = color_channel(value);
    if (!checked) return std::unexpected(checked.error());
    *channel = *checked;
  }
  return color;
}

// fmt prints 8-bit unsigned values as numbers, not characters, so white gives "255 255 255", which
// parse_color reads back.
std::string format_color(render::Color color) { return fmt::format("{} {} {}", color.r, color.g, color.b); }

std::string format_float(float value) {
  if (std::isnan(value)) return "NaN";
  // Both spellings are ones that read_f32 accepts.
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // A float widens to double exactly, so this rounds the float's own value;
  // fixed notation with a precision rounds exact ties to even.
  std::array<char, 64> buffer{};
  // The largest float has 39 digits before the point, so with a sign, the point and three decimals
  // the text needs at most 44 of the 64 characters.
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), static_cast<double>(value), std::chars_format::fixed, 3);
  // The loop below cuts "1.500" to "1.5" and "100.000" to "100."; it stops at the point, so zeros
  // in the whole part stay.
  std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
  while (text.find('.') != std::string::npos && text.back() == '0') text.pop_back();
  // Drops the point left over when the fraction was all zeros, so "100." ends as "100".
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

EditBufferResult<std::uint8_t> color_channel(std::int32_t value) {
  // The range has to be checked before the cast, which would wrap 256 to 0.
  if (value < 0 || value > 255) return std::unexpected(refuse("color values must be between 0 and 255"));
  return static_cast<std::uint8_t>(value);
}

EditBufferError choice_error(std::string_view kind_name, std::span<const std::string_view> allowed) {
  // Fewer than two entries need no "or", and an empty span must not reach back() below.
  if (allowed.size() < 2) return refuse(fmt::format("{} must be {}", kind_name, fmt::join(allowed, ", ")));
  // The last entry is split off from the rest: "a", "b" and "c" come out as "a, b or c".
  return refuse(fmt::format("{} must be {} or {}", kind_name, fmt::join(allowed.first(allowed.size() - 1), ", "),
                            allowed.back()));
}

// ---- components --------------------------------------------------------------------------

std::optional<std::vector<std::pair<std::string_view, std::int32_t>>> component_labels_and_values(
    const AttributeValue& value) {
  // component_fields needs a value it may change, so the const argument is copied. The numbers are
  // read out before the copy goes, and the labels are static text that outlives it.
  AttributeValue copy = value;
  const auto fields = component_fields(copy);
  if (fields.empty()) return std::nullopt;
  const auto labels = component_labels(value.index());
  std::vector<std::pair<std::string_view, std::int32_t>> components;
  components.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) components.emplace_back(labels[i], *fields[i]);
  return components;
}

std::optional<AttributeValue> set_component_value(const AttributeValue& value, std::size_t position,
                                                  std::int32_t component) {
  AttributeValue copy = value;
  const auto fields = component_fields(copy);
  // Kinds without components have zero fields, so this one test refuses them at any position.
  if (position >= fields.size()) return std::nullopt;
  *fields[position] = component;
  return copy;
}

// ---- lists -------------------------------------------------------------------------------

std::string edit_buffer_from_list(const AttributeKind& item_kind, std::span<const AttributeValue> items) {
  if (!has_list_text(item_kind)) return {};
  std::string text;
  // Marks the first item written, not the first in the list, so skipped items leave no empty line
  // at the front.
  bool first = true;
  for (const AttributeValue& item : items) {
    // Each line is later read as the declared kind, so only items of that kind are written.
    if (item.kind() != item_kind) continue;
    if (!first) text += '\n';
    first = false;
    text += whole_text(item);
  }
  return text;
}

EditBufferResult<AttributeValue> parse_list_edit_buffer(const AttributeKind& item_kind, std::string_view text) {
  if (!has_list_text(item_kind)) {
    return std::unexpected(refuse(fmt::format("list editing is not supported for {}", core::debug(item_kind))));
  }
  std::vector<AttributeValue> items;
  std::size_t start = 0;
  // For "a\nb" the first pass cuts "a" and sets `start` to 2; the second cuts "b" and sets it to
  // 4, past the size of 3, which ends the loop. An empty text makes one pass over an empty line
  // and gives an empty list.
  while (start <= text.size()) {
    // With no newline left, find returns npos, which min brings down to the end of the text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = core::trim_white_space(text.substr(start, end - start));
    start = end + 1;
    // Blank lines make no item, so a trailing newline adds nothing.
    if (line.empty()) continue;
    // One bad line refuses the whole list, with the message of the item's kind.
    auto item = parse_whole(item_kind, line);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return AttributeValue::list(item_kind, std::move(items));
}

// Gives nothing if the value is not a list or the index is past its end. The item's kind is not
// compared with the list's, so passing a fitting one is up to the caller.
std::optional<AttributeValue> set_list_item(const AttributeValue& value, std::size_t index, AttributeValue item) {
  const auto* list = value.get_if<AttributeList>();
  if (!list || index >= list->items.size()) return std::nullopt;
  AttributeValue copy = value;
  // The copy holds the same alternative as `value`, tested above, so get_if cannot return null
  // here.
  copy.get_if<AttributeList>()->items[index] = std::move(item);
  return copy;
}

std::optional<AttributeValue> remove_list_item(const AttributeValue& value, std::size_t index) {
  const auto* list = value.get_if<AttributeList>();
  if (!list || index >= list->items.size()) return std::nullopt;
  AttributeValue copy = value;
  auto& items = copy.get_if<AttributeList>()->items;
  // Later items move down by one, so an index kept from before the call may now name another item.
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
  return copy;
}

// The new item takes the default of the declared item kind, not of the items present: a list of
// colors grows by white, even when it was empty.
std::optional<AttributeValue> push_default_list_item(const AttributeValue& value) {
  const auto* list = value.get_if<AttributeList>();
  if (!list) return std::nullopt;
  AttributeValue copy = value;
  copy.get_if<AttributeList>()->items.push_back(default_value_for(list->kind));
  return copy;
}

// ---- defaults ----------------------------------------------------------------------------

AttributeValue default_value_for(const AttributeKind& kind) {
  // Each case must build the payload type of its own kind; push_default_list_item relies on this
  // to keep new items in line with their list.
  switch (kind.index()) {
    case KindIndex::Bool: return AttributeValue(false);
    // The literal has to be a float, since a double is no payload type and would not compile.
    case KindIndex::Float: return AttributeValue(0.0f);
    case KindIndex::Int: return AttributeValue(std::int32_t{0});
    case KindIndex::String: return AttributeValue::string("");
    // Has no items but keeps its item kind, so that items pushed later get the right default.
    case KindIndex::List: return AttributeValue::list(kind.item());
    case KindIndex::Vec2i: return AttributeValue(core::Vec2i{});
    case KindIndex::Vec3i: return AttributeValue(core::Vec3i{});
    case KindIndex::Vec2f: return AttributeValue(core::Vec2f{});
    case KindIndex::Vec3f: return AttributeValue(core::Vec3f{});
    case KindIndex::Size2i: return AttributeValue(core::Size2i{});
    case KindIndex::Rect2i: return AttributeValue(core::Rect2i{});
    case KindIndex::Box3i: return AttributeValue(core::Box3i{});
    case KindIndex::Depth: return AttributeValue(core::Depth{});
    case KindIndex::Color: return AttributeValue(render::Color{255, 255, 255});
    // No color at all, unlike the white of a plain color.
    case KindIndex::OptionalColor: return AttributeValue(render::OptionalColor{});
    case KindIndex::Material: return AttributeValue(render::MaterialKind::Normal);
    case KindIndex::DepthMode: return AttributeValue(render::DepthMode::Always);
    case KindIndex::NodeName: return AttributeValue::node_name("");
    case KindIndex::NodeId: return AttributeValue(core::NodeId{0});
    case KindIndex::AssetId: return AttributeValue::asset_id(0);
    case KindIndex::NodeTypeId: return AttributeValue(NodeTypeId("scene.node"));
  }
  // Only an index outside the listed kinds gets here; it is answered with a false bool rather than
  // a failure.
  return AttributeValue(false);
}

}  // namespace qartore::authoring

/*
 * Implements the codecs for the scalars and the core value types. Scalars hand over directly to
 * the matching `Node` reader and `Value` maker. Vectors and sizes are read through `read_fields`,
 * which stores each field through a pointer, and rectangles and boxes through `read_origin_size`,
 * which calls the codecs of their two parts. `then` joins the outcome of a record read with a
 * value, and `object` builds what the record types write. Errors travel back as results at every
 * level.
 */
#include "qartore/json/codec.hpp"

#include <array>

namespace qartore::json {
namespace {

// Reads a record of same-typed fields: `fields` names them in order, `slots`
// receive the values.
template <typename Field, std::size_t N>
Result<void> read_fields(const Node& node, std::string_view expected, const std::array<FieldSpec, N>& fields,
                         const std::array<Field*, N>& slots) {
  // The index passed to the callback selects the slot, so `fields` and `slots` must have the same
  // order. `N` is taken from `fields`; a braced slot list that is too short still compiles and
  // leaves null pointers at its end, which the store below would follow.
  return read_record(node, RecordShape{expected, fields},
                     [&](std::size_t i, const Node& field) -> Result<void> {
                       auto v = json::read<Field>(field);
                       // Slots stored before the failing field keep their new values, so the
                       // target may be half filled after an error.
                       if (!v) return std::unexpected(v.error());
                       *slots[i] = *v;
                       return {};
                     });
}

// The field tables are shared by types with the same member names, such as `Vec2i` and `Vec2f`.
// The position in a table is the index the callbacks receive: in `xyz`, "z" is 2. Reordering a
// table means reordering the slots of each reader that uses it.
constexpr std::array<FieldSpec, 2> xy{{{"x"}, {"y"}}};
constexpr std::array<FieldSpec, 3> xyz{{{"x"}, {"y"}, {"z"}}};
constexpr std::array<FieldSpec, 2> wh{{{"width"}, {"height"}}};
constexpr std::array<FieldSpec, 3> whd{{{"width"}, {"height"}, {"depth"}}};
// `read_origin_size` relies on "origin" being index 0.
constexpr std::array<FieldSpec, 2> origin_size{{{"origin"}, {"size"}}};

// Gives the error if the read failed and drops `value`, so a partly filled record does not get
// out; otherwise gives `value`. It takes `value` by copy.
template <typename T>
Result<T> then(Result<void> r, T value) {
  if (!r) return std::unexpected(r.error());
  return value;
}

// Inserts the members in the order listed, which is how the writers below fix their field order.
// Elements of an initializer list are const, so each `Value` is passed on as a const reference and
// cannot be moved.
Value object(std::initializer_list<std::pair<const char*, Value>> members) {
  Value v = Value::object();
  for (const auto& [k, m] : members) v.insert(k, m);
  return v;
}

}  // namespace

// The width in the reader's name matches the type, so the codec itself adds no range check or
// conversion.
Result<bool> Codec<bool>::read(const Node& n) { return n.read_bool(); }
Value Codec<bool>::write(const bool& v) { return Value::boolean(v); }
Result<std::int32_t> Codec<std::int32_t>::read(const Node& n) { return n.read_i32(); }
Value Codec<std::int32_t>::write(const std::int32_t& v) { return Value::integer(v); }
Result<std::int64_t> Codec<std::int64_t>::read(const Node& n) { return n.read_i64(); }
Value Codec<std::int64_t>::write(const std::int64_t& v) { return Value::integer(v); }
Result<std::uint8_t> Codec<std::uint8_t>::read(const Node& n) { return n.read_u8(); }
// Unsigned types use a maker of their own. The largest 64-bit value, 18446744073709551615, does
// not fit a signed 64-bit integer.
Value Codec<std::uint8_t>::write(const std::uint8_t& v) { return Value::unsigned_integer(v); }
Result<std::uint16_t> Codec<std::uint16_t>::read(const Node& n) { return n.read_u16(); }
Value Codec<std::uint16_t>::write(const std::uint16_t& v) { return Value::unsigned_integer(v); }
Result<std::uint32_t> Codec<std::uint32_t>::read(const Node& n) { return n.read_u32(); }
Value Codec<std::uint32_t>::write(const std::uint32_t& v) { return Value::unsigned_integer(v); }
Result<std::uint64_t> Codec<std::uint64_t>::read(const Node& n) { return n.read_u64(); }
Value Codec<std::uint64_t>::write(const std::uint64_t& v) { return Value::unsigned_integer(v); }
Result<float> Codec<float>::read(const Node& n) { return n.read_f32(); }
// A float has its own maker as well: widened to double, 0.1f becomes 0.10000000149011612.
Value Codec<float>::write(const float& v) { return Value::number_f32(v); }
Result<double> Codec<double>::read(const Node& n) { return n.read_f64(); }
Value Codec<double>::write(const double& v) { return Value::number(v); }
Result<std::string> Codec<std::string>::read(const Node& n) { return n.read_string(); }
Value Codec<std::string>::write(const std::string& v) { return Value::string(v); }

Result<core::Vec2i> Codec<core::Vec2i>::read(const Node& n) {
  core::Vec2i v;
  return then(read_fields<std::int32_t>(n, "struct Vec2i", xy, {&v.x, &v.y}), v);
}
Value Codec<core::Vec2i>::write(const core::Vec2i& v) {
  return object({{"x", Value::integer(v.x)}, {"y", Value::integer(v.y)}});
}

Result<core::Vec3i> Codec<core::Vec3i>::read(const Node& n) {
  core::Vec3i v;
  return then(read_fields<std::int32_t>(n, "struct Vec3i", xyz, {&v.x, &v.y, &v.z}), v);
}
Value Codec<core::Vec3i>::write(const core::Vec3i& v) {
  return object({{"x", Value::integer(v.x)}, {"y", Value::integer(v.y)}, {"z", Value::integer(v.z)}});
}

Result<core::Vec2f> Codec<core::Vec2f>::read(const Node& n) {
  core::Vec2f v;
  return then(read_fields<float>(n, "struct Vec2f", xy, {&v.x, &v.y}), v);
}
Value Codec<core::Vec2f>::write(const core::Vec2f& v) {
  // Uses the single-precision maker, as the float codec does, so a component is written the same
  // way alone or inside a vector.
  return object({{"x", Value::number_f32(v.x)}, {"y", Value::number_f32(v.y)}});
}

Result<core::Vec3f> Codec<core::Vec3f>::read(const Node& n) {
  core::Vec3f v;
  return then(read_fields<float>(n, "struct Vec3f", xyz, {&v.x, &v.y, &v.z}), v);
}
Value Codec<core::Vec3f>::write(const core::Vec3f& v) {
  return object({{"x", Value::number_f32(v.x)}, {"y", Value::number_f32(v.y)}, {"z", Value::number_f32(v.z)}});
}

Result<core::Size2i> Codec<core::Size2i>::read(const Node& n) {
  core::Size2i v;
  return then(read_fields<std::int32_t>(n, "struct Size2i", wh, {&v.width, &v.height}), v);
}
Value Codec<core::Size2i>::write(const core::Size2i& v) {
  return object({{"width", Value::integer(v.width)}, {"height", Value::integer(v.height)}});
}

Result<core::Size3i> Codec<core::Size3i>::read(const Node& n) {
  core::Size3i v;
  return then(read_fields<std::int32_t>(n, "struct Size3i", whd, {&v.width, &v.height, &v.depth}), v);
}
Value Codec<core::Size3i>::write(const core::Size3i& v) {
  return object(
      {{"width", Value::integer(v.width)}, {"height", Value::integer(v.height)}, {"depth", Value::integer(v.depth)}});
}

namespace {
// Rectangles and boxes need this reader because their two members differ in type, while
// `read_fields` handles one type for all slots.
template <typename Box, typename Origin, typename Size>
Result<Box> read_origin_size(const Node& n, std::string_view expected) {
  Box b;
  // Index 0 is the origin, and the other index is the size. An error inside either part, such as a
  // bad "x" in the origin, is passed on as the error of the whole box.
  auto r = read_record(n, RecordShape{expected, origin_size}, [&](std::size_t i, const Node& field) -> Result<void> {
    if (i == 0) {
      auto o = json::read<Origin>(field);
      if (!o) return std::unexpected(o.error());
      b.origin = *o;
    } else {
      auto s = json::read<Size>(field);
      if (!s) return std::unexpected(s.error());
      b.size = *s;
    }
    return {};
  });
  // `b` is copied into the call, so the read has to be finished and its outcome held in `r` before
  // this line.
  return then(std::move(r), b);
}
}  // namespace

Result<core::Rect2i> Codec<core::Rect2i>::read(const Node& n) {
  return read_origin_size<core::Rect2i, core::Vec2i, core::Size2i>(n, "struct Rect2i");
}
Value Codec<core::Rect2i>::write(const core::Rect2i& v) {
  // The `json::` is needed: inside a codec, a plain `write` means the codec's own member. Origin
  // (2, 1) with size 10 by 3 is written as {"origin": {"x": 2, "y": 1}, "size": {"width": 10,
  // "height": 3}}.
  return object({{"origin", json::write(v.origin)}, {"size", json::write(v.size)}});
}

Result<core::Box3i> Codec<core::Box3i>::read(const Node& n) {
  return read_origin_size<core::Box3i, core::Vec3i, core::Size3i>(n, "struct Box3i");
}
Value Codec<core::Box3i>::write(const core::Box3i& v) {
  return object({{"origin", json::write(v.origin)}, {"size", json::write(v.size)}});
}

Result<core::Depth> Codec<core::Depth>::read(const Node& n) {
  auto v = n.read_i32();
  // The error is wrapped again because the number's result and the depth's result are different
  // types.
  if (!v) return std::unexpected(v.error());
  return core::Depth{*v};
}
Value Codec<core::Depth>::write(const core::Depth& v) { return Value::integer(v.value); }

// Reads and writes ids as unsigned 64-bit numbers, so an id above 9223372036854775807 does not
// pass through a signed type here.
Result<core::NodeId> Codec<core::NodeId>::read(const Node& n) {
  auto v = n.read_u64();
  if (!v) return std::unexpected(v.error());
  return core::NodeId{*v};
}
Value Codec<core::NodeId>::write(const core::NodeId& v) { return Value::unsigned_integer(v.value); }

}  // namespace qartore::json

// Debug forms, rectangle operations and version stamps of the core value types.
#include <algorithm>
#include <atomic>
#include <string>

#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/core/version.hpp"

namespace qartore::core {

DebugRepr debug_repr(Vec2i v) { return DebugRepr::record("Vec2i", {debug_field("x", v.x), debug_field("y", v.y)}); }
DebugRepr debug_repr(Vec3i v) {
  return DebugRepr::record("Vec3i", {debug_field("x", v.x), debug_field("y", v.y), debug_field("z", v.z)});
}
DebugRepr debug_repr(Vec2f v) { return DebugRepr::record("Vec2f", {debug_field("x", v.x), debug_field("y", v.y)}); }
DebugRepr debug_repr(Vec3f v) {
  return DebugRepr::record("Vec3f", {debug_field("x", v.x), debug_field("y", v.y), debug_field("z", v.z)});
}
DebugRepr debug_repr(Size2i v) {
  return DebugRepr::record("Size2i", {debug_field("width", v.width), debug_field("height", v.height)});
}
DebugRepr debug_repr(Size3i v) {
  return DebugRepr::record("Size3i",
                           {debug_field("width", v.width), debug_field("height", v.height), debug_field("depth", v.depth)});
}
// Types that wrap a single number show as tuples without a field name, unlike the records above.
DebugRepr debug_repr(Depth v) { return DebugRepr::tuple("Depth", {debug_repr(v.value)}); }
DebugRepr debug_repr(const Rect2i& r) {
  return DebugRepr::record("Rect2i", {debug_field("origin", r.origin), debug_field("size", r.size)});
}
DebugRepr debug_repr(const Box3i& b) {
  return DebugRepr::record("Box3i", {debug_field("origin", b.origin), debug_field("size", b.size)});
}
DebugRepr debug_repr(NodeId id) { return DebugRepr::tuple("NodeId", {debug_repr(id.value)}); }
DebugRepr debug_repr(EventId id) { return DebugRepr::tuple("EventId", {debug_repr(id.value)}); }
DebugRepr debug_repr(ContentVersion v) {
  return DebugRepr::record("ContentVersion", {debug_field("identity", v.identity), debug_field("revision", v.revision)});
}

// The larger origin and the smaller far edge on each axis bound the overlap. {0,0} sized 10x10 and
// {6,4} sized 10x10 give {6,4} sized 4x6.
std::optional<Rect2i> Rect2i::intersection(const Rect2i& o) const {
  const std::int32_t x = std::max(origin.x, o.origin.x);
  const std::int32_t y = std::max(origin.y, o.origin.y);
  const std::int32_t r = std::min(right(), o.right());
  const std::int32_t b = std::min(bottom(), o.bottom());
  Rect2i out{{x, y}, {wrapping_sub(r, x), wrapping_sub(b, y)}};
  // Without an overlap the difference is zero or negative: x spans 0..2 and 5..8 give 2 - 5 = -3.
  // Rectangles that merely touch get 0 and also count as not meeting.
  if (out.size.width > 0 && out.size.height > 0) return out;
  return std::nullopt;
}

Rect2i Rect2i::union_with(const Rect2i& o) const {
  const std::int32_t x = std::min(origin.x, o.origin.x);
  const std::int32_t y = std::min(origin.y, o.origin.y);
  const std::int32_t r = std::max(right(), o.right());
  const std::int32_t b = std::max(bottom(), o.bottom());
  return {{x, y}, {wrapping_sub(r, x), wrapping_sub(b, y)}};
}

namespace {
// The far corner of a box, one past its last cell on each axis.
struct Far3 {
  std::int32_t x, y, z;
};
// Origin 2 with width 3 gives 5, while the last cell covered is 4. Both box operations below rely
// on this exclusive edge.
Far3 far_of(const Box3i& b) {
  return {wrapping_add(b.origin.x, b.size.width), wrapping_add(b.origin.y, b.size.height),
          wrapping_add(b.origin.z, b.size.depth)};
}
}  // namespace

// Works as Rect2i::intersection does, with depth as a third axis. One axis without overlap is
// enough for none, even when the other two overlap.
std::optional<Box3i> Box3i::intersection(const Box3i& o) const {
  const Far3 fa = far_of(*this), fb = far_of(o);
  const Vec3i org{std::max(origin.x, o.origin.x), std::max(origin.y, o.origin.y), std::max(origin.z, o.origin.z)};
  const Size3i sz{wrapping_sub(std::min(fa.x, fb.x), org.x), wrapping_sub(std::min(fa.y, fb.y), org.y),
                  wrapping_sub(std::min(fa.z, fb.z), org.z)};
  if (sz.width > 0 && sz.height > 0 && sz.depth > 0) return Box3i{org, sz};
  return std::nullopt;
}

// Covers both boxes and the space between them; like the rectangle form it gives an empty box no
// special treatment.
Box3i Box3i::union_with(const Box3i& o) const {
  const Far3 fa = far_of(*this), fb = far_of(o);
  const Vec3i org{std::min(origin.x, o.origin.x), std::min(origin.y, o.origin.y), std::min(origin.z, o.origin.z)};
  return {org,
          {wrapping_sub(std::max(fa.x, fb.x), org.x), wrapping_sub(std::max(fa.y, fb.y), org.y),
           wrapping_sub(std::max(fa.z, fb.z), org.z)}};
}

ContentVersion ContentVersion::fresh() {
  // Counting starts at 1 because 0 is the identity of a default-made stamp. The atomic add hands
  // concurrent callers different numbers, so two fresh stamps do not compare equal.
  static std::atomic<std::uint64_t> counter{1};
  return {counter.fetch_add(1, std::memory_order_seq_cst), 0};
}

// These words are also what parse_direction compares with, so changing one here changes the
// accepted input too.
std::string_view direction_text(Direction2 d) {
  switch (d) {
    case Direction2::Up: return "up";
    case Direction2::Down: return "down";
    case Direction2::Left: return "left";
    case Direction2::Right: return "right";
  }
  // Reached only by a value that matches none of the cases, such as one cast from another number.
  return "up";
}

// The match is exact: "up" is found, while "Up" and " up" give none. Trimming is left to the
// caller, as parse_direction_list does.
std::optional<Direction2> parse_direction(std::string_view text) {
  for (Direction2 d : all_directions)
    if (direction_text(d) == text) return d;
  return std::nullopt;
}

// Unknown and empty entries are dropped without notice, while order and repeats are kept: "up,
// left,,x,up" gives up, left, up.
std::vector<Direction2> parse_direction_list(std::string_view text) {
  std::vector<Direction2> out;
  // One more than the commas is the most entries there can be, so the pushes below never
  // reallocate.
  if (!text.empty()) out.reserve(static_cast<std::size_t>(std::ranges::count(text, ',')) + 1);
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  size_t start = 0;
  // The last entry sets start to size + 1, which ends the loop. A start equal to size is still let
  // in: it is the empty entry after a final comma.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view entry = text.substr(start, comma - start);
    while (!entry.empty() && is_space(entry.front())) entry.remove_prefix(1);
    while (!entry.empty() && is_space(entry.back())) entry.remove_suffix(1);
    if (auto d = parse_direction(entry)) out.push_back(*d);
    start = comma + 1;
  }
  return out;
}

// The debug form is capitalised, so parse_direction does not read it back.
DebugRepr debug_repr(Direction2 d) {
  switch (d) {
    case Direction2::Up: return DebugRepr::leaf("Up");
    case Direction2::Down: return DebugRepr::leaf("Down");
    case Direction2::Left: return DebugRepr::leaf("Left");
    case Direction2::Right: return DebugRepr::leaf("Right");
  }
  return DebugRepr::leaf("Up");
}

}  // namespace qartore::core

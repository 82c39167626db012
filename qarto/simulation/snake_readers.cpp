/*
 * Reads a snake's trail, head, widths and directions from its node and fills in what is missing or
 * of the wrong type. The trail comes from the stored list if stored_trail_items accepts it, and
 * otherwise from a straight body laid out behind the position. The widths are sized by the trail's
 * cell count, so snake_trail and snake_trail_len must count alike. The last two functions do the
 * reverse and encode widths and directions as attribute values and text.
 */
#include "qarto/simulation/snake_readers.hpp"

#include <algorithm>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeList;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::scene::SceneNode;

namespace {

constexpr std::int32_t widest = 8;

// The stored trail, when it is a list declared of Vec2i items.
const AttributeList* stored_trail(const SceneNode& node) {
  thread_local const AttributeSlot slot(attr_snake_trail());
  const AttributeValue* value = slot.find(node);
  const AttributeList* list = value ? value->get_if<AttributeList>() : nullptr;
  if (!list || list->kind != qartore::attributes::AttributeKind(KindIndex::Vec2i)) return nullptr;
  return list;
}

// The stored segment directions' text, "" when there is none.
std::string_view stored_segment_directions(const SceneNode& node) {
  thread_local const AttributeSlot slot(attr_snake_segment_directions());
  return slot.read_str(node, "");
}

// Halves round away from zero, 2.5 to 3 and -2.5 to -3, and values beyond the 32-bit range stop at
// its ends.
std::int32_t rounded_coord(float value) {
  return qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(value));
}

// The head cell of a snake without a stored trail.
Vec2i position_head(const SceneNode& node) {
  Vec2i cell;
  const AttributeValue* stored = node.stored_attribute(attr_sim_position());
  // The node's local position stands in only when no simulation position of the right type is
  // stored.
  if (const Vec3f* position = stored ? stored->get_if<Vec3f>() : nullptr) {
    cell = {rounded_coord(position->x), rounded_coord(position->y)};
  } else {
    cell = {node.local_position().x, node.local_position().y};
  }
  // Even columns, rounding towards minus infinity: 5 gives 4, -3 gives -4.
  cell.x = static_cast<std::int32_t>(static_cast<std::uint32_t>(cell.x) & ~std::uint32_t{1});
  return cell;
}

// A missing length counts as 6. The result is at least 1, and the cap keeps a huge stored length
// from producing a huge made-up trail.
std::size_t drawn_length(const SceneNode& node) {
  const std::int32_t length = node.attr_int(attr_snake_length(), 6);
  return std::min(static_cast<std::size_t>(std::max(length, 1)), max_drawn_trail);
}

// One lattice step away from the travel direction: the way the body trails.
Vec2i trailing_step(Direction2 heading) {
  // Rows grow downwards, so a body heading up trails at larger y. Heading right from (4, 0) gives
  // (4, 0), (2, 0), (0, 0).
  switch (heading) {
    case Direction2::Up: return {0, 1};
    case Direction2::Down: return {0, -1};
    case Direction2::Left: return {2, 0};
    case Direction2::Right: return {-2, 0};
  }
  return {};
}

// Items that are not cells are skipped, not replaced, so the visited cells can be fewer than the
// items.
template <typename Visit>
void for_each_trail_cell(std::span<const AttributeValue> items, Visit&& visit) {
  for (const AttributeValue& item : items) {
    if (const Vec2i* cell = item.get_if<Vec2i>()) visit(*cell);
  }
}

// Whether fragment[k] == trail[j + k * step] for every k, inside the trail.
bool follows(std::span<const Vec2i> trail, std::span<const Vec2i> fragment, std::size_t j, int step) {
  for (std::size_t k = 0; k < fragment.size(); ++k) {
    // Signed arithmetic is needed because a backward walk from index 0 gives -1, which the range
    // test must catch before the trail is indexed.
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(j) + step * static_cast<std::ptrdiff_t>(k);
    if (at < 0 || at >= static_cast<std::ptrdiff_t>(trail.size()) || trail[at] != fragment[k]) return false;
  }
  return true;
}

}  // namespace

// Tells no usable trail (none) from a body that is really empty (an empty span). The span refers
// to the stored list and copies nothing, so it must not be used after that attribute changes.
std::optional<std::span<const AttributeValue>> stored_trail_items(const SceneNode& node) {
  const AttributeList* list = stored_trail(node);
  if (!list) return std::nullopt;
  thread_local const AttributeSlot length(attr_snake_length());
  // An empty list beside a positive length, or beside no length, which reads as 6, is taken as not
  // yet filled in. Only a length of 0 or less makes the empty trail count.
  if (list->items.empty() && length.read_int(node, 6) > 0) return std::nullopt;
  return std::span<const AttributeValue>(list->items);
}

std::optional<Vec2i> snake_head(const SceneNode& node) {
  if (const auto items = stored_trail_items(node)) {
    for (const AttributeValue& item : *items) {
      if (const Vec2i* cell = item.get_if<Vec2i>()) return *cell;
    }
    // A stored list without any cell means no head; the position is not used as a substitute.
    return std::nullopt;
  }
  return position_head(node);
}

std::vector<Vec2i> snake_trail(const SceneNode& node) {
  std::vector<Vec2i> trail;
  if (const auto items = stored_trail_items(node)) {
    trail.reserve(items->size());
    for_each_trail_cell(*items, [&](Vec2i cell) { trail.push_back(cell); });
    return trail;
  }
  // Without a stored trail the body is made up: a straight line from the position, away from the
  // node's direction.
  const std::size_t length = drawn_length(node);
  const Vec2i step =
      trailing_step(node.attr_direction(qartore::scene::attr_node_direction(), Direction2::Right));
  trail.reserve(length);
  Vec2i cell = position_head(node);
  for (std::size_t i = 0; i < length; ++i, cell += step) trail.push_back(cell);
  return trail;
}

// Gives the size of snake_trail without building it. Both must skip the same items and use the
// same made-up length, or widths and cells would no longer pair up.
std::size_t snake_trail_len(const SceneNode& node) {
  if (const auto items = stored_trail_items(node)) {
    std::size_t count = 0;
    for_each_trail_cell(*items, [&](Vec2i) { ++count; });
    return count;
  }
  return drawn_length(node);
}

// The result lies between 1 and 8. A growth limit can only lower it: maximum 6 with limit 4 gives
// 4, and limit 0 gives 1 because it is raised first.
std::int32_t snake_max_width(const SceneNode& node) {
  thread_local const AttributeSlot max_width(attr_snake_max_width()), growth_limit(attr_snake_growth_limit());
  std::int32_t width = std::clamp(max_width.read_int(node, widest), 1, widest);
  const AttributeValue* limit = growth_limit.find(node);
  if (const std::int32_t* growth_limit = limit ? limit->get_if<std::int32_t>() : nullptr) {
    width = std::min(width, std::max(*growth_limit, 1));
  }
  return width;
}

std::int32_t snake_width(const SceneNode& node) {
  thread_local const AttributeSlot width(attr_snake_width());
  return std::clamp(width.read_int(node, 1), 1, snake_max_width(node));
}

// Gives one width per trail cell. With four cells, snake width 4 and maximum 6, a stored 2, 9 is
// clamped to 2, 6, filled up to 2, 6, 4, 4, and ends as 4, 6, 4, 4.
std::vector<std::int32_t> snake_segment_widths(const SceneNode& node) {
  const std::size_t length = snake_trail_len(node);
  const std::int32_t width = snake_width(node);
  const std::int32_t widest_here = snake_max_width(node);
  std::vector<std::int32_t> widths;
  widths.reserve(length);
  thread_local const AttributeSlot slot(attr_snake_segment_widths());
  const AttributeValue* stored = slot.find(node);
  if (const AttributeList* list = stored ? stored->get_if<AttributeList>() : nullptr) {
    for (const AttributeValue& item : list->items) {
      if (widths.size() == length) break;
      const std::int32_t* segment = item.get_if<std::int32_t>();
      // An item of another type takes the snake's width but keeps its place, so later widths stay
      // with their cells.
      widths.push_back(segment ? std::clamp(*segment, 1, widest_here) : width);
    }
  }
  widths.resize(length, width);
  // The snake's own width overrides the stored head segment, so the two cannot disagree for
  // readers.
  if (!widths.empty()) widths.front() = width;
  return widths;
}

// Finds the fragment as an unbroken run of the body, forwards or reversed. In the trail (6, 0),
// (4, 0), (2, 0) with widths 4, 4, 2, the fragment (2, 0), (4, 0) matches backwards from index 2
// and gives 2, 4, or 2, 3 under limit 3.
std::vector<std::int32_t> widths_for_fragment(const SceneNode& node, std::span<const Vec2i> fragment,
                                              std::int32_t limit) {
  if (fragment.empty()) return {};
  const std::vector<Vec2i> trail = snake_trail(node);
  const std::vector<std::int32_t> widths = snake_segment_widths(node);
  // The widths from trail index j on, one per fragment cell, stepping by `step` (widths match the trail).
  const auto piece = [&](std::size_t j, int step) {
    std::vector<std::int32_t> out;
    out.reserve(fragment.size());
    for (std::size_t k = 0; k < fragment.size(); ++k) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(j) + step * static_cast<std::ptrdiff_t>(k);
      // The index needs no check: a piece is built only after follows has matched the whole run
      // inside the trail.
      out.push_back(std::max(std::min(widths[static_cast<std::size_t>(at)], limit), 1));
    }
    return out;
  };
  for (std::size_t j = 0; j < trail.size(); ++j) {
    // A cell may occur more than once in the trail, so a failed match goes on to the next
    // occurrence. Forward is tried first, which also settles a one-cell fragment.
    if (trail[j] != fragment.front()) continue;
    if (follows(trail, fragment, j, 1)) return piece(j, 1);
    if (follows(trail, fragment, j, -1)) return piece(j, -1);
  }
  // A fragment that is not part of the body gets one even width, the snake's own within the limit
  // and at least 1.
  return std::vector<std::int32_t>(fragment.size(), std::max(std::min(limit, snake_width(node)), 1));
}

// Makes the list fit the count: surplus directions are cut from the tail end, and missing ones
// take the node's direction.
std::vector<Direction2> snake_segment_directions(const SceneNode& node, std::size_t count) {
  std::vector<Direction2> directions = qartore::core::parse_direction_list(stored_segment_directions(node));
  directions.resize(count, node.attr_direction(qartore::scene::attr_node_direction(), Direction2::Right));
  return directions;
}

Direction2 snake_lead_direction(const SceneNode& node) {
  // The list's pieces and trimming, stopping at the first direction.
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::string_view rest = stored_segment_directions(node);
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without a comma the search gives npos, and substr then takes all that is left.
    std::string_view piece = rest.substr(0, comma);
    while (!piece.empty() && space(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && space(piece.back())) piece.remove_suffix(1);
    if (const std::optional<Direction2> direction = qartore::core::parse_direction(piece)) return *direction;
    // Must come before the prefix is removed: npos + 1 wraps to 0, which would remove nothing and
    // repeat the last piece forever.
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return node.attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
}

// The list is declared as Int even when empty, so its kind does not depend on having items.
AttributeValue widths_value(std::span<const std::int32_t> widths) {
  std::vector<AttributeValue> items;
  items.reserve(widths.size());
  for (const std::int32_t width : widths) items.emplace_back(width);
  return AttributeValue::list(KindIndex::Int, std::move(items));
}

// Joins with bare commas, the separator that snake_lead_direction splits on; no directions give an
// empty text.
std::string encode_segment_directions(std::span<const Direction2> directions) {
  std::string text;
  for (const Direction2 direction : directions) {
    if (!text.empty()) text += ',';
    text += qartore::core::direction_text(direction);
  }
  return text;
}

}  // namespace qarto::simulation

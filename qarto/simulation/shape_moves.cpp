#include "qarto/simulation/shape_moves.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "qarto/simulation/region_tests.hpp"

namespace qarto::simulation {

namespace {

Vec2f plane_xy(Vec3f v) { return {v.x, v.y}; }

bool is_head_region(const RegionSnapshot& r) { return r.segment && r.segment->index == 0; }

// The window [lo, hi) of current regions that segment s may overlap: the
// stretch it touches continuously around the region it stands on.
std::pair<std::size_t, std::size_t> own_window(const RegionSnapshot& s, const CoverageList& current, std::size_t moved) {
  const std::size_t n = current.size();
  if (n == 0) return {0, 0};
  const std::size_t i = s.segment->index;
  const std::size_t a = std::min(i > moved ? i - moved : 0, n - 1);
  const std::size_t b = i == 0 ? 0 : a + 1;
  const Vec2f at = plane_xy(s.position);
  const auto touches = [&](const Coverage& c) { return s.mask->intersects(at, c, {}); };
  std::size_t lo = 0;
  for (std::size_t k = a; k-- > 0;) {
    if (current[k].runs.empty()) continue;
    if (!touches(current[k])) {
      lo = k + 1;
      break;
    }
  }
  std::size_t hi = n;
  for (std::size_t k = b; k < n; ++k) {
    if (current[k].runs.empty() || touches(current[k])) continue;
    hi = k;
    break;
  }
  return {lo, hi};
}

// Whether a region r of another owner that blocks q stops the move, given
// what that owner does this batch.
bool other_blocks(const WorldIndex& index, const RegionSnapshot& q, const RegionSnapshot& r,
                  const SnakeMovePreviews& previews) {
  const auto preview = previews.find(r.owner);
  const auto shape = index.snake_shapes().find(r.owner);
  if (preview == previews.end() || shape == index.snake_shapes().end() || preview->second.next == preview->second.head)
    return true;
  if (is_head_region(r)) return false;  // a moving head never blocks
  const SnakeShapeState& owner = shape->second;
  const std::int32_t head_width = owner.widths.empty() ? 1 : owner.widths[0];
  const std::vector<RegionSnapshot> ahead = owner.preview(preview->second.next, head_width).regions(r.owner);
  return std::ranges::any_of(ahead, [&](const RegionSnapshot& p) { return intersects(q, p); });
}

}  // namespace

namespace {

// Calls each(r) for the regions of `WorldIndex::contacts(query)` that `wanted`
// accepts, in that order, until one answers true; whether one did. `wanted`
// is asked first: it is far cheaper than the overlap, and most candidates
// fail it. `candidates` is scratch kept between calls.
template <typename Wanted, typename Each>
bool any_contact(const WorldIndex& index, const RegionSnapshot& query, std::vector<std::size_t>& candidates,
                 Wanted&& wanted, Each&& each) {
  index.candidate_indices_for_bounds(world_bounds(query), candidates);
  for (const std::size_t i : candidates) {
    const RegionSnapshot& r = index.region(i);
    if (wanted(r) && intersects(query, r) && each(r)) return true;
  }
  return false;
}

// Calls visit(hit) for each blocker of the move in order until it answers true.
template <typename Visit>
void visit_move_blockers(const WorldIndex& index, NodeId snake, std::int32_t x, std::int32_t y, std::int32_t width,
                         const SnakeMovePreviews& previews, Visit&& visit) {
  const auto move = index.prepared_snake_move(snake, x, y, width);
  if (!move) return;
  const std::size_t moved = move->moved ? 1 : 0;
  // The candidate list the thread keeps, borrowed for this call and handed
  // back on every way out, so a step's many move tests allocate it once.
  thread_local std::vector<std::size_t> kept;
  struct Borrowed {
    std::vector<std::size_t> list;
    explicit Borrowed(std::vector<std::size_t>& from) : list(std::move(from)) {}
    ~Borrowed() { kept = std::move(list); }
  } borrowed(kept);
  std::vector<std::size_t>& candidates = borrowed.list;

  for (const RegionSnapshot& s : move->regions) {
    if ((move->jump || moved == 1) && !is_head_region(s)) continue;
    const auto [lo, hi] = own_window(s, *move->old_coverage, moved);
    const auto outside_window = [&](const RegionSnapshot& r) {
      if (r.owner != snake || !r.segment) return false;
      const std::size_t j = r.segment->index;
      return (j < lo || j >= hi) && j + moved < move->length;
    };
    if (any_contact(index, s, candidates, outside_window,
                    [&](const RegionSnapshot& r) { return visit(RegionHit{r.key.node, snake}); }))
      return;
  }

  for (const RegionSnapshot& q : move->fresh_regions) {
    if (move->jump && !is_head_region(q)) continue;
    if (q.mask && q.mask->runs.empty()) continue;  // nothing newly claimed
    const auto other = [&](const RegionSnapshot& r) {
      return r.owner != snake && !index.moved_nodes().contains(r.owner);
    };
    if (any_contact(index, q, candidates, other, [&](const RegionSnapshot& r) {
          return region_blocks(r, q) && other_blocks(index, q, r, previews) && visit(RegionHit{r.key.node, r.owner});
        }))
      return;
  }
}

}  // namespace

std::optional<RegionHit> shape_move_blocked(const WorldIndex& index, NodeId snake, std::int32_t x, std::int32_t y,
                                            std::int32_t width, const SnakeMovePreviews& previews) {
  std::optional<RegionHit> first;
  visit_move_blockers(index, snake, x, y, width, previews, [&](const RegionHit& hit) {
    first = hit;
    return true;
  });
  return first;
}

std::vector<RegionHit> shape_move_blockers(const WorldIndex& index, NodeId snake, std::int32_t x, std::int32_t y,
                                           std::int32_t width, const SnakeMovePreviews& previews) {
  std::vector<RegionHit> all;
  visit_move_blockers(index, snake, x, y, width, previews, [&](const RegionHit& hit) {
    if (std::ranges::find(all, hit) == all.end()) all.push_back(hit);
    return false;
  });
  return all;
}

bool snake_shape_inside_world(const WorldIndex& index, NodeId snake, std::optional<qartore::core::Box3i> world,
                              std::int32_t x, std::int32_t y, std::int32_t width) {
  if (!world) return true;
  const auto move = index.prepared_snake_move(snake, x, y, width);
  if (!move) return false;
  const float left = static_cast<float>(world->origin.x), top = static_cast<float>(world->origin.y);
  const float right = static_cast<float>(std::int64_t{world->origin.x} + world->size.width);
  const float bottom = static_cast<float>(std::int64_t{world->origin.y} + world->size.height);
  const auto inside = [&](const BodyBounds& r) {
    return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
  };
  const CoverageList& fresh = move->fresh_coverage;
  const std::size_t count = move->jump ? std::min<std::size_t>(fresh.size(), 1) : fresh.size();
  for (std::size_t k = 0; k < count; ++k) {
    if (!std::ranges::all_of(fresh[k].runs, inside)) return false;
  }
  return true;
}

}  // namespace qarto::simulation

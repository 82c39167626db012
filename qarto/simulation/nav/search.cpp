/*
 * Holds the state that the search templates run on: stamped cells, two frontiers and per-call
 * marks. A search calls `prepare` first, then seeds cells and takes them back through `pop`, which
 * serves either the ordered heap or the plain queue. The marks carry a stamp of their own because
 * `per_candidate` prepares once per candidate, while the target set and the memoised answers must
 * outlast all those searches.
 */
#include "qarto/simulation/nav/search.hpp"

namespace qarto::simulation::nav {

SearchGrid::SearchGrid(Rect2i bounds, Size2i pitch, Size2i costs) : bounds_(bounds), pitch_(pitch), costs_(costs) {
  if (bounds.size.width < 0 || bounds.size.height < 0) qartore::core::fatal("search grid size is negative");
  // A pitch of 0 would divide by zero in `span_cost` and make a cell its own neighbour.
  if (pitch.width < 1 || pitch.height < 1) qartore::core::fatal("search grid pitch is below 1");
  const auto cost_ok = [](std::int32_t c) { return c >= 1 && c <= max_search_distance; };
  if (!cost_ok(costs.width) || !cost_ok(costs.height)) qartore::core::fatal("search grid cost outside 1 to 65534");
  weighted_ = costs.width != 1 || costs.height != 1;
}

std::optional<std::uint16_t> TargetDistances::get(Vec2i position) const {
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i] == position) return distances[i];
  }
  return std::nullopt;
}

bool TargetDistances::any_reached() const {
  return std::ranges::any_of(distances, [](const auto& d) { return d.has_value(); });
}

void SearchWorkspace::prepare(const SearchGrid& grid) {
  // Only grows, so a smaller grid reuses the front; cells left by another grid carry older stamps
  // and read as untouched.
  if (cells_.size() < grid.cell_count()) cells_.resize(grid.cell_count());
  // Stamp 0 marks a cell never used, so on wrap-around the cells are wiped and counting resumes at
  // 1; otherwise untouched or very old cells would pass for current ones.
  if (++generation_ == 0) {
    std::ranges::fill(cells_, SearchCell{});
    generation_ = 1;
  }
  queue_.clear();
  guided_.clear();
  head_ = 0;
}

SearchCell& SearchWorkspace::fresh(std::size_t index) {
  SearchCell& cell = cells_[index];
  if (cell.stamp != generation_) cell = {generation_, 0, 0};
  return cell;
}

SearchCell& SearchWorkspace::seed(const SearchGrid& grid, Vec2i at) {
  SearchCell& cell = fresh(grid.index(at));
  // Or-ed in, so that a target which is also a candidate keeps its goal flag and is answered when
  // popped.
  cell.flags |= SearchCell::reached | SearchCell::probed | SearchCell::passable;
  cell.distance = 0;
  return cell;
}

namespace {

// Least estimate first; among equal estimates the entry farther along, then
// by (y, x). A function object, not a function: handed to the heap
// algorithms as a pointer it was called at every comparison, never inlined.
struct Later {
  // The heap algorithms put the greatest on top, so true means `a` leaves after `b`: at estimate
  // 7, distance 5 leaves before distance 3.
  template <typename Entry>
  bool operator()(const Entry& a, const Entry& b) const {
    if (a.estimate != b.estimate) return a.estimate > b.estimate;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.y != b.y ? a.y > b.y : a.x > b.x;
  }
};

}  // namespace

void SearchWorkspace::push_guided(Vec2i cell, std::uint16_t distance, std::uint32_t left) {
  guided_.push_back({std::uint32_t{distance} + left, distance, cell.y, cell.x});
  std::push_heap(guided_.begin(), guided_.end(), Later{});
}

std::optional<Popped> SearchWorkspace::pop(const SearchGrid& grid, bool ordered) {
  Vec2i cell;
  std::optional<std::uint16_t> distance;
  if (ordered) {
    if (guided_.empty()) return std::nullopt;
    std::pop_heap(guided_.begin(), guided_.end(), Later{});
    const GuidedEntry entry = guided_.back();
    guided_.pop_back();
    cell = {entry.x, entry.y};
    distance = entry.distance;
  } else {
    if (head_ >= queue_.size()) return std::nullopt;
    cell = queue_[head_++];
  }
  if (!grid.contains(cell)) qartore::core::fatal("queued cell");
  const std::size_t index = grid.index(cell);
  // The heap entry's own distance is returned so the caller can spot a stale one: a cell pushed at
  // 9 and later at 6 comes out twice, and the 9 no longer matches the cell.
  return Popped{index, cell, distance ? *distance : cells_[index].distance};
}

// With pitch 2 by 1 and unit costs, from (4, 5) to (10, 5), (4, 7) and (0, 9): the first costs 3,
// the second 2, and the third's four rows end the loop.
std::uint32_t SearchWorkspace::least_cost_to_nearest(const SearchGrid& grid, std::span<const Vec2i> sorted,
                                                     Vec2i from) {
  // Outward from the cell's row both ways; a row whose distance alone costs
  // the best found so far ends that way.
  const auto first = std::ranges::lower_bound(sorted, from.y, {}, &Vec2i::y);
  std::uint32_t best = UINT32_MAX;
  for (auto it = first; it != sorted.end(); ++it) {
    const std::uint32_t rows = grid.along(from.y, it->y);
    if (rows >= best) break;
    best = std::min(best, rows + grid.across(from.x, it->x));
  }
  for (auto it = first; it != sorted.begin();) {
    --it;
    const std::uint32_t rows = grid.along(from.y, it->y);
    if (rows >= best) break;
    best = std::min(best, rows + grid.across(from.x, it->x));
  }
  return best;
}

void SearchWorkspace::begin_call(const SearchGrid& grid) {
  if (marks_.size() < grid.cell_count()) marks_.resize(grid.cell_count());
  if (++call_ == 0) {
    std::ranges::fill(marks_, CallMark{});
    call_ = 1;
  }
}

SearchWorkspace::CallMark& SearchWorkspace::mark(const SearchGrid& grid, Vec2i cell) {
  CallMark& m = marks_[grid.index(cell)];
  if (m.stamp != call_) m = {call_, 0};
  return m;
}

bool SearchWorkspace::in_target_set(const SearchGrid& grid, Vec2i cell) {
  return grid.contains(cell) && (mark(grid, cell).flags & CallMark::target) != 0;
}

bool SearchWorkspace::reached(const SearchGrid& grid, Vec2i cell) const {
  // May be asked before a search has sized the cells for this grid, hence the size check.
  if (!grid.contains(cell) || grid.index(cell) >= cells_.size()) return false;
  const SearchCell& c = cells_[grid.index(cell)];
  return c.stamp == generation_ && (c.flags & SearchCell::reached) != 0;
}

std::optional<std::uint16_t> SearchWorkspace::settled(const SearchGrid& grid, Vec2i cell) const {
  if (!grid.contains(cell)) return std::nullopt;
  const SearchCell& c = cells_[grid.index(cell)];
  // A goal flag still set means the cell has not been settled, so its distance might yet fall.
  if (c.stamp != generation_ || !(c.flags & SearchCell::reached) || (c.flags & SearchCell::goal)) return std::nullopt;
  return c.distance;
}

}  // namespace qarto::simulation::nav

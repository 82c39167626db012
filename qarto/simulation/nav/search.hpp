// The path searches behind the computer players: how far a few candidate
// cells are from the nearest of a set of target cells, and how much room lies
// behind a cell. The distance searches settle cells in the order of their
// cost plus the least cost left to the nearest wanted cell (a bound no path
// beats, and one that falls by at most a step's cost per step), so every
// answer is the cheapest path's cost while the cells no cheapest path needs
// are left alone; a bounded flood fill counts the room. Every
// search runs over a `SearchGrid` lattice, asks passability of a predicate
// the caller supplies (at most once per cell and search; the distance
// searches only of the cells they take from the frontier), and works inside
// one reusable `SearchWorkspace` whose cells carry a generation stamp, so
// that starting a search clears no memory. Knows nothing of snakes or
// chickens.
//
//   SearchGrid        bounds, pitch and step costs (checked on construction)
//   SearchCell        8 bytes: stamp, distance, flags
//   SearchWorkspace   cells, queue, ordered frontier; distances_to, reachable_count, reached, pop
//   TargetDistances   one optional distance per candidate
//
// Scopes "nav.distances", "nav.reverse", "nav.reachable"; counters
// "nav.distance_cells", "nav.unreached_targets".
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qarto/perf/game_perf.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"

namespace qarto::simulation::nav {

using qartore::core::Rect2i;
using qartore::core::Size2i;
using qartore::core::Vec2i;

// The largest distance a search records; a path that would reach 65535 is not followed.
inline constexpr std::uint16_t max_search_distance = 65534;

class SearchGrid {
 public:
  // Stops the program unless the size is not negative, both pitches are at
  // least 1 and both costs lie in 1 to 65534 (checked in that order).
  SearchGrid(Rect2i bounds, Size2i pitch, Size2i costs);

  const Rect2i& bounds() const { return bounds_; }
  Size2i pitch() const { return pitch_; }
  Size2i costs() const { return costs_; }
  // Unless both costs are exactly 1.
  bool weighted() const { return weighted_; }
  std::size_t cell_count() const {
    return static_cast<std::size_t>(bounds_.size.width) * static_cast<std::size_t>(bounds_.size.height);
  }
  bool contains(Vec2i p) const {
    const std::int64_t dx = std::int64_t{p.x} - bounds_.origin.x, dy = std::int64_t{p.y} - bounds_.origin.y;
    return dx >= 0 && dy >= 0 && dx < bounds_.size.width && dy < bounds_.size.height;
  }
  // The least cost of any path between two positions: the whole pitches
  // between them each way, at that way's step cost.
  std::uint32_t least_cost(Vec2i a, Vec2i b) const { return across(a.x, b.x) + along(a.y, b.y); }
  std::uint32_t across(std::int32_t x0, std::int32_t x1) const { return span_cost(x0, x1, pitch_.width, costs_.width); }
  std::uint32_t along(std::int32_t y0, std::int32_t y1) const { return span_cost(y0, y1, pitch_.height, costs_.height); }
  // Only for positions inside.
  std::size_t index(Vec2i p) const {
    return static_cast<std::size_t>(std::int64_t{p.y} - bounds_.origin.y) * static_cast<std::size_t>(bounds_.size.width) +
           static_cast<std::size_t>(std::int64_t{p.x} - bounds_.origin.x);
  }

 private:
  Rect2i bounds_;
  Size2i pitch_;
  Size2i costs_;
  bool weighted_ = false;

  // At most 2^30: the sum of two stays inside 32 bits.
  static std::uint32_t span_cost(std::int32_t a, std::int32_t b, std::int32_t pitch, std::int32_t cost) {
    const std::int64_t d = a < b ? std::int64_t{b} - a : std::int64_t{a} - b;
    return static_cast<std::uint32_t>(std::min<std::int64_t>((d + pitch - 1) / pitch * cost, std::int64_t{1} << 30));
  }
};

struct SearchCell {
  // Holds a distance, was put on the frontier; a distance search's cell
  // loses it again when it leaves the frontier closed.
  static constexpr std::uint8_t reached = 1;
  static constexpr std::uint8_t goal = 2;      // wanted and not yet settled
  static constexpr std::uint8_t probed = 4;    // passability asked this generation
  static constexpr std::uint8_t passable = 8;  // and allowed
  static constexpr std::uint8_t deferred = 16;  // a fill's cell held back to be asked last

  std::uint32_t stamp = 0;
  std::uint16_t distance = 0;
  std::uint8_t flags = 0;
};
static_assert(sizeof(SearchCell) == 8);

// The answer of `distances_to`: the caller's candidates and its buffer.
struct TargetDistances {
  std::span<const Vec2i> candidates;
  std::span<const std::optional<std::uint16_t>> distances;

  // The first candidate equal to the position; none when absent or unreached.
  std::optional<std::uint16_t> get(Vec2i position) const;
  bool any_reached() const;
};

// One frontier entry taken by `pop`.
struct Popped {
  std::size_t index = 0;
  Vec2i cell;
  std::uint16_t distance = 0;
};

class SearchWorkspace {
 public:
  // Fills `out` (exactly one slot per candidate, else the program stops) with
  // each candidate's cost to its nearest target. Few candidates among many
  // targets search from each candidate and stop at the nearest target;
  // otherwise one search runs from all targets.
  template <typename Passable>
  TargetDistances distances_to(const SearchGrid& grid, std::span<const Vec2i> targets, std::span<const Vec2i> candidates,
                               std::span<std::optional<std::uint16_t>> out, Passable&& passable);

  // The cells reachable from `start`, counting the start itself whatever its
  // passability, stopping as soon as the count reaches `limit`. Breadth-first
  // by pitch; costs are not used.
  template <typename Passable>
  std::size_t reachable_count(const SearchGrid& grid, Vec2i start, std::size_t limit, Passable&& passable);
  // The same count, asking about the cells `last` names only once no other
  // cell in reach is left: their question costs far more, and a fill that
  // reaches its limit first never asks it. What is counted is the same
  // whatever the order; which cells are `reached` is not.
  template <typename Passable, typename Last>
  std::size_t reachable_count(const SearchGrid& grid, Vec2i start, std::size_t limit, Passable&& passable,
                              Last&& last);
  // The last search reached the cell: for a flood fill, it is one of the
  // cells counted. From a passable start those lie in the start's room, and a
  // fill from any of them counts what the start's did.
  bool reached(const SearchGrid& grid, Vec2i cell) const;

  // The next frontier entry: with `ordered`, the distance searches' entry of
  // least estimate, else the flood fill's queue; an entry outside the grid
  // stops the program ("queued cell").
  std::optional<Popped> pop(const SearchGrid& grid, bool ordered);

  std::uint32_t generation() const { return generation_; }
  std::span<const SearchCell> cells() const { return cells_; }
  // Test hook: the next search starts from this generation plus one.
  void set_generation_for_tests(std::uint32_t generation) { generation_ = generation; }

 private:
  // A frontier entry of the distance searches: the cost so far plus the least
  // cost left; among equal estimates the one farther along goes first.
  struct GuidedEntry {
    std::uint32_t estimate = 0;
    std::uint16_t distance = 0;
    std::int32_t y = 0;
    std::int32_t x = 0;
  };

  void prepare(const SearchGrid& grid);
  SearchCell& fresh(std::size_t index);
  void push_guided(Vec2i cell, std::uint16_t distance, std::uint32_t left);
  // The least cost from the cell to the nearest of `sorted` (by y, then x; not empty).
  static std::uint32_t least_cost_to_nearest(const SearchGrid& grid, std::span<const Vec2i> sorted, Vec2i from);
  // Relaxes the four neighbours of a settled cell through `push(cell,
  // distance)`, leaving their passability to `admit`: most cells a guided
  // search puts on its frontier never leave it, and the question costs far
  // more than a heap entry (it projects a body or a chicken's feet). A
  // neighbour already found closed is not put back.
  template <typename Push>
  void relax(const SearchGrid& grid, Vec2i from, std::uint16_t distance, Push&& push);
  // The cell, just taken from the frontier with its recorded distance, may
  // be settled: asks its passability the first time; a closed cell loses its
  // distance (and its wish to be settled) for the rest of the search. True
  // when `newly` admitted it, that is asked now and was allowed.
  template <typename Passable>
  static bool admit(SearchCell& cell, Vec2i at, Passable& passable, bool& newly);
  // A search's seed: reached at distance 0 and open without asking.
  SearchCell& seed(const SearchGrid& grid, Vec2i at);
  // The cell's distance when the current search settled it.
  std::optional<std::uint16_t> settled(const SearchGrid& grid, Vec2i cell) const;

  template <typename Passable>
  void one_search(const SearchGrid& grid, std::span<const Vec2i> targets, std::span<const Vec2i> candidates,
                  std::span<std::optional<std::uint16_t>> out, Passable& passable);
  template <typename Passable>
  void per_candidate(const SearchGrid& grid, std::span<const Vec2i> candidates,
                     std::span<std::optional<std::uint16_t>> out, Passable& passable);

  std::vector<SearchCell> cells_;
  std::vector<Vec2i> queue_;
  std::vector<Vec2i> deferred_;  // a fill's cells held back, in the order met
  std::vector<GuidedEntry> guided_;
  std::size_t head_ = 0;
  std::uint32_t generation_ = 0;
  // Per cell and `distances_to` call: in the target set, and the memoised
  // passability of the per-candidate road. Stamped like the search cells, so
  // a call clears nothing.
  struct CallMark {
    static constexpr std::uint8_t target = 1;
    static constexpr std::uint8_t known = 2;
    static constexpr std::uint8_t open = 4;
    std::uint32_t stamp = 0;
    std::uint8_t flags = 0;
  };
  void begin_call(const SearchGrid& grid);
  CallMark& mark(const SearchGrid& grid, Vec2i cell);  // only for cells inside
  bool in_target_set(const SearchGrid& grid, Vec2i cell);

  // Scratch of `distances_to`, kept for its capacity.
  std::vector<Vec2i> targets_;
  std::vector<Vec2i> goals_;  // the one search's distinct candidates inside
  std::vector<CallMark> marks_;
  std::uint32_t call_ = 0;
};

// ---- Templates ----

template <typename Push>
void SearchWorkspace::relax(const SearchGrid& grid, Vec2i from, std::uint16_t distance, Push&& push) {
  const Size2i pitch = grid.pitch(), costs = grid.costs();
  const Vec2i around[4] = {{from.x, from.y - pitch.height},
                           {from.x, from.y + pitch.height},
                           {from.x - pitch.width, from.y},
                           {from.x + pitch.width, from.y}};
  for (int k = 0; k < 4; ++k) {
    const Vec2i n = around[k];
    if (!grid.contains(n)) continue;
    const std::uint32_t cost = static_cast<std::uint32_t>(k < 2 ? costs.height : costs.width);
    const std::uint32_t next = std::min<std::uint32_t>(std::uint32_t{distance} + cost, 65535);
    if (next > max_search_distance) continue;
    SearchCell& cell = fresh(grid.index(n));
    if ((cell.flags & SearchCell::probed) && !(cell.flags & SearchCell::passable)) continue;
    if ((cell.flags & SearchCell::reached) && cell.distance <= next) continue;
    cell.flags |= SearchCell::reached;
    cell.distance = static_cast<std::uint16_t>(next);
    push(n, cell.distance);
  }
}

template <typename Passable>
bool SearchWorkspace::admit(SearchCell& cell, Vec2i at, Passable& passable, bool& newly) {
  newly = false;
  if (!(cell.flags & SearchCell::probed)) {
    cell.flags |= SearchCell::probed;
    if (passable(at)) {
      cell.flags |= SearchCell::passable;
      newly = true;
    }
  }
  if (cell.flags & SearchCell::passable) return true;
  cell.flags &= static_cast<std::uint8_t>(~(SearchCell::reached | SearchCell::goal));
  return false;
}

template <typename Passable>
void SearchWorkspace::one_search(const SearchGrid& grid, std::span<const Vec2i> targets,
                                 std::span<const Vec2i> candidates, std::span<std::optional<std::uint16_t>> out,
                                 Passable& passable) {
  const auto scope = qarto::perf::scope("nav.distances");
  prepare(grid);
  goals_.clear();
  std::size_t waiting = 0;
  for (const Vec2i c : candidates) {
    if (!grid.contains(c)) continue;
    SearchCell& cell = fresh(grid.index(c));
    if (!(cell.flags & SearchCell::goal)) {
      cell.flags |= SearchCell::goal;
      goals_.push_back(c);
      ++waiting;
    }
  }
  std::ranges::sort(goals_, [](Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  const auto push = [&](Vec2i cell, std::uint16_t distance) {
    push_guided(cell, distance, goals_.empty() ? 0 : least_cost_to_nearest(grid, goals_, cell));
  };
  // The seeds and the cells admitted after them.
  std::size_t reached = 0;
  for (const Vec2i t : targets) {
    if (!grid.contains(t) || (fresh(grid.index(t)).flags & SearchCell::reached)) continue;
    seed(grid, t);
    push(t, 0);
    ++reached;
  }
  while (waiting > 0) {
    const std::optional<Popped> next = pop(grid, true);
    if (!next) break;
    SearchCell& cell = cells_[next->index];
    if (!(cell.flags & SearchCell::reached) || cell.distance != next->distance) continue;
    const bool wanted = cell.flags & SearchCell::goal;
    bool newly = false;
    const bool open = admit(cell, next->cell, passable, newly);
    if (newly) ++reached;
    // A closed candidate is answered too: it has no distance.
    if (wanted) {
      cell.flags &= static_cast<std::uint8_t>(~SearchCell::goal);
      if (--waiting == 0) break;
    }
    if (open) relax(grid, next->cell, next->distance, push);
  }
  qarto::perf::count("nav.distance_cells", reached);
  for (std::size_t i = 0; i < candidates.size(); ++i) out[i] = settled(grid, candidates[i]);
}

template <typename Passable>
void SearchWorkspace::per_candidate(const SearchGrid& grid, std::span<const Vec2i> candidates,
                                    std::span<std::optional<std::uint16_t>> out, Passable& passable) {
  const auto scope = qarto::perf::scope("nav.reverse");
  const auto memoised = [&](Vec2i cell) {
    CallMark& m = mark(grid, cell);
    if (!(m.flags & CallMark::known)) {
      m.flags |= CallMark::known;
      if (passable(cell)) m.flags |= CallMark::open;
    }
    return (m.flags & CallMark::open) != 0;
  };
  const auto through = [&](Vec2i cell) { return in_target_set(grid, cell) || memoised(cell); };
  // Target head cells come sorted already; a check costs one pass.
  const auto row_major = [](Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
  if (!std::ranges::is_sorted(targets_, row_major)) std::ranges::sort(targets_, row_major);
  const auto push = [&](Vec2i cell, std::uint16_t distance) {
    push_guided(cell, distance, least_cost_to_nearest(grid, targets_, cell));
  };
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Vec2i c = candidates[i];
    out[i] = std::nullopt;
    if (!grid.contains(c)) continue;
    if (in_target_set(grid, c)) {
      out[i] = 0;
      continue;
    }
    if (!memoised(c)) continue;
    {
      const auto scope_one = qarto::perf::scope("nav.distances");
      prepare(grid);
      std::size_t waiting = 0;
      for (const Vec2i t : targets_) {
        SearchCell& cell = fresh(grid.index(t));
        if (!(cell.flags & SearchCell::goal)) {
          cell.flags |= SearchCell::goal;
          ++waiting;
        }
      }
      seed(grid, c);
      push(c, 0);
      std::size_t reached = 1;
      // The first target settled is the nearest: every entry left estimates
      // at least its cost, and no estimate exceeds a cost still to be found.
      while (waiting > 0) {
        const std::optional<Popped> next = pop(grid, true);
        if (!next) break;
        SearchCell& cell = cells_[next->index];
        if (!(cell.flags & SearchCell::reached) || cell.distance != next->distance) continue;
        bool newly = false;
        // Targets always pass here, so no target closes.
        const bool open = admit(cell, next->cell, through, newly);
        if (newly) ++reached;
        if (!open) continue;
        if (cell.flags & SearchCell::goal) {
          // The only target settled: the candidate's answer.
          cell.flags &= static_cast<std::uint8_t>(~SearchCell::goal);
          out[i] = cell.distance;
          break;
        }
        relax(grid, next->cell, next->distance, push);
      }
      qarto::perf::count("nav.distance_cells", reached);
    }
  }
}

template <typename Passable>
TargetDistances SearchWorkspace::distances_to(const SearchGrid& grid, std::span<const Vec2i> targets,
                                              std::span<const Vec2i> candidates,
                                              std::span<std::optional<std::uint16_t>> out, Passable&& passable) {
  if (out.size() != candidates.size()) qartore::core::fatal("distance buffer length differs from the candidates");
  targets_.assign(targets.begin(), targets.end());
  const std::size_t m = candidates.size();
  bool reverse = false;
  if (m >= 1 && m <= 4 && targets_.size() > 4 * m) {
    begin_call(grid);
    std::erase_if(targets_, [&](Vec2i t) {
      if (!grid.contains(t)) return true;
      CallMark& seen = mark(grid, t);
      if (seen.flags & CallMark::target) return true;
      seen.flags |= CallMark::target;
      return false;
    });
    reverse = targets_.size() > 4 * m;
  }
  if (reverse) per_candidate(grid, candidates, out, passable);
  else one_search(grid, targets_, candidates, out, passable);
  const auto unreached = std::ranges::count_if(out, [](const auto& d) { return !d; });
  if (unreached > 0) qarto::perf::count("nav.unreached_targets", static_cast<std::uint64_t>(unreached));
  return {candidates, out};
}

template <typename Passable>
std::size_t SearchWorkspace::reachable_count(const SearchGrid& grid, Vec2i start, std::size_t limit,
                                             Passable&& passable) {
  return reachable_count(grid, start, limit, passable, [](Vec2i) { return false; });
}

template <typename Passable, typename Last>
std::size_t SearchWorkspace::reachable_count(const SearchGrid& grid, Vec2i start, std::size_t limit,
                                             Passable&& passable, Last&& last) {
  const auto scope = qarto::perf::scope("nav.reachable");
  prepare(grid);
  deferred_.clear();
  if (limit == 0 || !grid.contains(start)) return 0;
  SearchCell& first = fresh(grid.index(start));
  first.flags |= SearchCell::reached;
  queue_.push_back(start);
  std::size_t count = 1;
  if (limit == 1) return count;
  const Size2i pitch = grid.pitch();
  // Asks about a cell met beside a counted one; true when it is counted now
  // and the limit is reached.
  const auto take = [&](SearchCell& cell, Vec2i n) {
    if (!(cell.flags & SearchCell::probed)) {
      cell.flags |= SearchCell::probed;
      if (passable(n)) cell.flags |= SearchCell::passable;
    }
    if (!(cell.flags & SearchCell::passable)) return false;
    cell.flags |= SearchCell::reached;
    queue_.push_back(n);
    return ++count >= limit;
  };
  std::size_t next_deferred = 0;
  for (;;) {
    while (head_ < queue_.size()) {
      const Vec2i at = queue_[head_++];
      const Vec2i around[4] = {{at.x, at.y - pitch.height},
                               {at.x, at.y + pitch.height},
                               {at.x - pitch.width, at.y},
                               {at.x + pitch.width, at.y}};
      for (const Vec2i n : around) {
        if (!grid.contains(n)) continue;
        SearchCell& cell = fresh(grid.index(n));
        if (cell.flags & (SearchCell::reached | SearchCell::deferred)) continue;
        if (!(cell.flags & SearchCell::probed) && last(n)) {
          cell.flags |= SearchCell::deferred;
          deferred_.push_back(n);
          continue;
        }
        if (take(cell, n)) return count;
      }
    }
    // Every cheaper cell in reach is counted: the held-back ones, each met
    // beside a counted cell, are asked now, and the fill goes on from them.
    if (next_deferred == deferred_.size()) return count;
    const Vec2i n = deferred_[next_deferred++];
    if (take(cells_[grid.index(n)], n)) return count;
  }
}

}  // namespace qarto::simulation::nav

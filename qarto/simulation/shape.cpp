#include "qarto/simulation/shape.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qarto/perf/game_perf.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/skins/body.hpp"
#include "qartore/core/diagnostics.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/resources/borrow.hpp"

namespace qarto::simulation {

using qartore::core::DebugRepr;
using qartore::core::saturating_cast;
using qartore::scene::SceneNode;
using skins::SnakeSkin;

namespace {

// Lattice column of a trail cell: x halved towards minus infinity.
constexpr std::int32_t lattice_x(std::int32_t x) { return x >> 1; }
constexpr Vec2i lattice(Vec2i cell) { return {lattice_x(cell.x), cell.y}; }

std::int32_t floor_i32(float v) { return saturating_cast<std::int32_t>(std::floor(v)); }
std::int32_t ceil_i32(float v) { return saturating_cast<std::int32_t>(std::ceil(v)); }

BodyBounds pixel_run(std::int32_t px, std::int32_t py) {
  return {static_cast<float>(px), static_cast<float>(py) * 0.5f, static_cast<float>(px) + 1.0f,
          static_cast<float>(py + 1) * 0.5f};
}

// Takes pixel (px, py) into `run` when the run ends just left of it on the
// same row; whether it did.
bool extend_run(BodyBounds& run, std::int32_t px, std::int32_t py) {
  if (run.top != static_cast<float>(py) * 0.5f || run.right != static_cast<float>(px)) return false;
  run.right += 1.0f;
  return true;
}

// Appends pixel (px, py) to runs built in (row, column) order: it extends the
// last run when it can.
void append_pixel(std::vector<BodyBounds>& runs, std::int32_t px, std::int32_t py) {
  if (!runs.empty() && extend_run(runs.back(), px, py)) return;
  runs.push_back(pixel_run(px, py));
}

bool row_major_less(Vec2i a, Vec2i b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

// Pixels in any order to runs: sorted by (row, column), repeats dropped.
Coverage coverage_of(std::vector<Vec2i>& pixels) {
  std::ranges::sort(pixels, row_major_less);
  const auto repeated = std::ranges::unique(pixels);
  pixels.erase(repeated.begin(), repeated.end());
  Coverage coverage;
  for (const Vec2i p : pixels) append_pixel(coverage.runs, p.x, p.y);
  return coverage;
}

void whole_cell(std::vector<Vec2i>& pixels, Vec2i cell) {
  const std::int32_t top = qartore::core::wrapping_mul(cell.y, 2);
  const std::int32_t right = qartore::core::wrapping_add(cell.x, 1);
  pixels.insert(pixels.end(), {{cell.x, top}, {cell.x, top + 1}, {right, top}, {right, top + 1}});
}

bool thin_glyph_skin(SnakeSkin skin) {
  return skin == SnakeSkin::Skinny || skin == SnakeSkin::Noodle || skin == SnakeSkin::Sausage;
}

bool covers_upper(char32_t c) { return c != U' ' && c != U'▄' && c != U'▖' && c != U'▗'; }
bool covers_lower(char32_t c) { return c != U' ' && c != U'▀' && c != U'▘' && c != U'▝'; }

// How trail cell `i` of a thin body is drawn: its glyph text, or none for a
// whole cell (the head, and every cell of a skin without thin glyphs). The
// cell's pixels follow from the cell and this alone.
// The same for a body of that look heading that way, whose state need not be made.
std::optional<std::string_view> glyph_drawing(const skins::SnakeAppearance& appearance, Direction2 heading,
                                              std::span<const Vec2i> trail, std::size_t i) {
  if (i == 0 || !thin_glyph_skin(appearance.skin)) return std::nullopt;
  const Vec2i cell = trail[i];
  skins::SnakeCellContext context;
  context.index = i;
  context.toward_head = skins::neighbour_side(lattice(cell), lattice(trail[i - 1]));
  if (i + 1 < trail.size()) context.toward_tail = skins::neighbour_side(lattice(cell), lattice(trail[i + 1]));
  context.heading = heading;
  return appearance.cell(context).text;
}

std::optional<std::string_view> glyph_drawing(const SnakeShapeState& state, std::span<const Vec2i> trail,
                                              std::size_t i) {
  return glyph_drawing(state.appearance, state.direction, trail, i);
}

Coverage glyph_cell_coverage(Vec2i cell, std::optional<std::string_view> drawing, std::vector<Vec2i>& pixels) {
  pixels.clear();
  if (!drawing) {
    whole_cell(pixels, cell);
  } else {
    const std::string_view text = *drawing;
    std::size_t pos = 0;
    for (std::int32_t column = 0; column < 2 && pos < text.size(); ++column) {
      const char32_t c = qartore::core::next_code_point_lossy(text, pos);
      const std::int32_t x = qartore::core::wrapping_add(cell.x, column);
      if (covers_upper(c)) pixels.push_back({x, qartore::core::wrapping_mul(cell.y, 2)});
      if (covers_lower(c)) pixels.push_back({x, qartore::core::wrapping_mul(cell.y, 2) + 1});
    }
  }
  return coverage_of(pixels);
}

CoverageList glyph_coverage(const SnakeShapeState& state) {
  const std::span<const Vec2i> trail = state.trail.span();
  CoverageList out(trail.size());
  std::vector<Vec2i> pixels;
  for (std::size_t i = 0; i < trail.size(); ++i) out[i] = glyph_cell_coverage(trail[i], glyph_drawing(state, trail, i), pixels);
  return out;
}

// The glyph coverage of `next`, given `now`, the glyph coverage of `current`:
// a cell of `next` that stands where cell k of `current` stood and is drawn
// as that cell is drawn covers what it covered, so only the cells whose
// drawing changed (next to the head, at the tail) are sampled. Cells are
// matched by position in the trail, one place on for a step and the same
// place for a move in place or a jump.
CoverageList stepped_glyph_coverage(const SnakeShapeState& current, const CoverageList& now,
                                    const SnakeShapeState& next) {
  const std::span<const Vec2i> before = current.trail.span();
  const std::span<const Vec2i> after = next.trail.span();
  const std::size_t shift = !before.empty() && !after.empty() && after.size() > 1 && before[0] != after[0] &&
                                    after[1] == before[0]
                                ? 1
                                : 0;
  CoverageList out(after.size());
  std::vector<Vec2i> pixels;
  for (std::size_t k = 0; k < after.size(); ++k) {
    const std::optional<std::string_view> drawing = glyph_drawing(next, after, k);
    if (k >= shift) {
      const std::size_t j = k - shift;
      if (j < before.size() && j < now.size() && before[j] == after[k] && glyph_drawing(current, before, j) == drawing) {
        out[k] = now[j];
        continue;
      }
    }
    out[k] = glyph_cell_coverage(after[k], drawing, pixels);
  }
  return out;
}

// Said once per process: a data problem, not worth a line every step.
void report_once(std::atomic<bool>& said, std::string_view message) {
  if (!said.exchange(true)) qartore::core::report("qarto world: ", message);
}
std::atomic<bool> said_box_too_large{false};
std::atomic<bool> said_shape_refused{false};

CoverageList whole_cell_coverage(const SnakeShapeState& state) {
  const std::span<const Vec2i> trail = state.trail.span();
  CoverageList out(trail.size());
  std::vector<Vec2i> pixels;
  for (std::size_t i = 0; i < trail.size(); ++i) {
    pixels.clear();
    whole_cell(pixels, trail[i]);
    out[i] = coverage_of(pixels);
  }
  return out;
}

// Runs of many regions built side by side in (row, column) order, in one
// list until the end, so that each region's list is allocated once at its
// final size rather than grown run by run.
class RegionRuns {
 public:
  // The lists are the thread's, kept with their capacity from one shape to
  // the next.
  explicit RegionRuns(std::size_t regions) {
    Lists& lists = kept();
    runs_ = std::move(lists.runs);
    last_ = std::move(lists.last);
    counts_ = std::move(lists.counts);
    runs_.clear();
    last_.assign(regions, kNone);
    counts_.assign(regions, 0);
  }
  ~RegionRuns() {
    Lists& lists = kept();
    lists.runs = std::move(runs_);
    lists.last = std::move(last_);
    lists.counts = std::move(counts_);
  }
  RegionRuns(const RegionRuns&) = delete;
  RegionRuns& operator=(const RegionRuns&) = delete;

  // As `append_pixel` on the region's own list.
  void append(std::size_t region, std::int32_t px, std::int32_t py) {
    if (const std::size_t at = last_[region]; at != kNone && extend_run(runs_[at].second, px, py)) return;
    last_[region] = runs_.size();
    ++counts_[region];
    runs_.emplace_back(region, pixel_run(px, py));
  }

  CoverageList coverage() const {
    CoverageList out(counts_.size());
    for (std::size_t i = 0; i < counts_.size(); ++i) out[i].runs.reserve(counts_[i]);
    for (const auto& [region, run] : runs_) out[region].runs.push_back(run);
    return out;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Lists {
    std::vector<std::pair<std::size_t, BodyBounds>> runs;
    std::vector<std::size_t> last;
    std::vector<std::size_t> counts;
  };
  static Lists& kept() {
    thread_local Lists lists;
    return lists;
  }
  std::vector<std::pair<std::size_t, BodyBounds>> runs_;
  std::vector<std::size_t> last_;
  std::vector<std::size_t> counts_;
};

CoverageList ribbon_coverage(const SnakeShapeState& state) {
  const std::span<const Vec2i> trail = state.trail.span();
  std::vector<Vec2i> cells(trail.size());
  std::ranges::transform(trail, cells.begin(), lattice);
  skins::SnakeBodySpec spec;
  spec.segment_widths = state.widths.span();
  spec.cells = cells;
  spec.nose = 0.0f;
  spec.width = static_cast<float>(state.widths[0]);
  spec.length = static_cast<float>(trail.size() - 1);
  spec.scale = 2.0f;
  spec.taper = false;
  spec.skin = state.appearance.skin;
  spec.heading = state.direction;
  spec.cell_aligned = true;
  const auto shape = spec.shape();
  if (!shape) {
    report_once(said_shape_refused, "snake body too large to sample as a ribbon, sampled as whole cells: " +
                                        shape.error().message());
    return whole_cell_coverage(state);
  }
  float min_x = shape->ribbon.bounds().min.x, min_y = shape->ribbon.bounds().min.y;
  float max_x = shape->ribbon.bounds().max.x, max_y = shape->ribbon.bounds().max.y;
  if (const auto& disc = shape->head_disc) {
    min_x = std::fmin(min_x, disc->center.x - disc->radius);
    min_y = std::fmin(min_y, disc->center.y - disc->radius);
    max_x = std::fmax(max_x, disc->center.x + disc->radius);
    max_y = std::fmax(max_y, disc->center.y + disc->radius);
  }
  const std::int32_t x0 = floor_i32(2.0f * min_x), x1 = ceil_i32(2.0f * max_x);
  const std::int32_t y0 = floor_i32(2.0f * min_y), y1 = ceil_i32(2.0f * max_y);
  const std::int64_t columns = std::int64_t{x1} - x0, rows = std::int64_t{y1} - y0;
  if (columns > max_sampling_side || rows > max_sampling_side) {
    report_once(said_box_too_large, "snake body spans more than 4096 x 4096 pixels, sampled as whole cells");
    return whole_cell_coverage(state);
  }
  const float area = static_cast<float>(x1 - x0) * static_cast<float>(y1 - y0);
  qarto::perf::count("shape.sampled_pixels", area > 0.0f ? static_cast<std::uint64_t>(area) : 0);

  RegionRuns runs(trail.size());
  const std::uint64_t last = trail.size() - 1;
  const qartore::core::RibbonShape& ribbon = shape->ribbon;
  const auto& disc = shape->head_disc;
  const auto centre_x = [](std::int32_t px) { return (static_cast<float>(px) + 0.5f) * 0.5f; };
  // The first column from `px` on whose centre passes `bound`; centres never
  // fall as px rises, even where floats round them together.
  const auto first_past = [&](std::int32_t px, const auto& past) {
    std::int32_t stop = x1;
    while (px < stop) {
      const std::int32_t mid = px + (stop - px) / 2;
      if (past(centre_x(mid))) stop = mid;
      else px = mid + 1;
    }
    return stop;
  };
  // Every column's grid part, worked out once for all rows.
  thread_local std::vector<std::int32_t> kept_part_columns;
  std::vector<std::int32_t>& part_columns = kept_part_columns;
  part_columns.resize(static_cast<std::size_t>(columns > 0 ? columns : 0));
  for (std::int32_t q = x0; q < x1; ++q) part_columns[static_cast<std::size_t>(q - x0)] = ribbon.part_column(centre_x(q));
  const auto part_column = [&](std::int32_t q) { return part_columns[static_cast<std::size_t>(q - x0)]; };
  thread_local std::vector<qartore::core::RowStretch> kept_stretches;
  std::vector<qartore::core::RowStretch>& stretches = kept_stretches;
  for (std::int32_t py = y0; py < y1; ++py) {
    const float sy = (static_cast<float>(py) + 0.5f) * 0.5f;
    const std::int32_t part_row = ribbon.part_row(sy);
    // A row whose squared gap to the disc centre already exceeds the squared
    // radius misses the disc at every column: adding dx² cannot lower it.
    const float disc_dy = disc ? sy - disc->center.y : 0.0f;
    const bool disc_row = disc && disc_dy * disc_dy <= disc->radius * disc->radius;
    // Columns the ribbon cannot reach still meet the disc, as `sample` would
    // find it first.
    const auto disc_only = [&](std::int32_t from, std::int32_t to) {
      if (!disc_row) return;
      for (std::int32_t q = from; q < to; ++q) {
        const float dx = centre_x(q) - disc->center.x;
        if (dx * dx + disc_dy * disc_dy <= disc->radius * disc->radius) runs.append(0, q, py);
      }
    };
    ribbon.row_stretches(sy, stretches);
    std::int32_t px = x0;
    for (const qartore::core::RowStretch& stretch : stretches) {
      if (px >= x1) break;
      const std::int32_t start = first_past(px, [&](float c) { return double(c) >= stretch.from; });
      const std::int32_t end = first_past(start, [&](float c) { return double(c) > stretch.to; });
      disc_only(px, start);
      px = start;
      while (px < end) {
        const std::int32_t column = part_column(px);
        const std::int32_t listed = ribbon.next_listed_part(part_row, column);
        if (listed == column) {
          // Every column of a listed part is sampled.
          do {
            const skins::BodySample sample = shape->locate_in_part({centre_x(px), sy}, part_row, column);
            if (sample.kind != skins::BodySample::Kind::Outside) {
              const std::uint64_t region =
                  sample.kind == skins::BodySample::Kind::HeadDisc ? 0 : std::min(sample.cells_from_head, last);
              runs.append(region, px, py);
            }
            ++px;
          } while (px < end && part_column(px) == column);
          continue;
        }
        // Columns up to the next listed part are outside the ribbon; part
        // columns never fall as px rises, so the first column in a listed
        // part is found by bisection.
        std::int32_t stop = end;
        if (listed < ribbon.part_columns()) {
          std::int32_t lo = px + 1;
          while (lo < stop) {
            const std::int32_t mid = lo + (stop - lo) / 2;
            if (part_column(mid) >= listed) stop = mid;
            else lo = mid + 1;
          }
        }
        disc_only(px, stop);
        px = stop;
      }
    }
    disc_only(px, x1);
  }
  return runs.coverage();
}

bool all_thin(std::span<const std::int32_t> widths) {
  return std::ranges::all_of(widths, [](std::int32_t w) { return w == 1; });
}

std::size_t run_count(const CoverageList& list) {
  std::size_t n = 0;
  for (const Coverage& c : list) n += c.runs.size();
  return n;
}

qartore::resources::BorrowCell<CoverageCache>& thread_cache() {
  thread_local qartore::resources::BorrowCell<CoverageCache> cache("coverage cache", CoverageCache{});
  return cache;
}

std::int32_t row_of(float top) {
  // Runs start on half rows, so the doubled top is nearly always whole
  // already and needs no rounding.
  const float doubled = top * 2.0f;
  if (doubled > -1e9f && doubled < 1e9f) {
    const auto whole = static_cast<std::int32_t>(doubled);
    if (static_cast<float>(whole) == doubled) return whole;
  }
  return saturating_cast<std::int32_t>(qartore::core::round_half_away(doubled));
}

}  // namespace

DebugRepr debug_repr(const BodyBounds& b) {
  return DebugRepr::record("BodyBounds", {{"left", qartore::core::debug_repr(b.left)},
                                          {"top", qartore::core::debug_repr(b.top)},
                                          {"right", qartore::core::debug_repr(b.right)},
                                          {"bottom", qartore::core::debug_repr(b.bottom)}});
}

// ---- Coverage ----

namespace {

// Calls `visit(x, row)` for each pixel of the runs, in `Coverage::pixels` order.
template <typename Visit>
void for_each_pixel(std::span<const BodyBounds> runs, Visit&& visit) {
  for (const BodyBounds& run : runs) {
    const std::int32_t row = row_of(run.top);
    const std::int32_t from = saturating_cast<std::int32_t>(run.left);
    const std::int32_t to = saturating_cast<std::int32_t>(run.right);
    for (std::int64_t x = from; x < to; ++x) visit(static_cast<std::int32_t>(x), row);
  }
}

template <typename Excluded>
Coverage without(const Coverage& coverage, Excluded&& excluded) {
  Coverage out;
  for_each_pixel(coverage.runs, [&](std::int32_t x, std::int32_t row) {
    if (!excluded(Vec2i{x, row})) out.runs.push_back(pixel_run(x, row));
  });
  return out;
}

}  // namespace

std::vector<Vec2i> Coverage::pixels() const {
  std::vector<Vec2i> out;
  for_each_pixel(runs, [&](std::int32_t x, std::int32_t row) { out.push_back({x, row}); });
  return out;
}

std::vector<Vec2i> Coverage::cells() const {
  std::vector<Vec2i> out;
  for (const BodyBounds& run : runs) {
    const std::int32_t x0 = floor_i32(run.left), x1 = ceil_i32(run.right);
    const std::int32_t y0 = floor_i32(run.top), y1 = ceil_i32(run.bottom);
    for (std::int64_t y = y0; y < y1; ++y) {
      for (std::int64_t x = x0; x < x1; ++x) out.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    }
  }
  return out;
}

std::optional<BodyBounds> Coverage::bounds() const {
  if (runs.empty()) return std::nullopt;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  BodyBounds b{nan, nan, nan, nan};
  for (const BodyBounds& run : runs) {
    b.left = std::fmin(b.left, run.left);
    b.top = std::fmin(b.top, run.top);
    b.right = std::fmax(b.right, run.right);
    b.bottom = std::fmax(b.bottom, run.bottom);
  }
  return b;
}

bool Coverage::intersects(Vec2f offset, const Coverage& other, Vec2f other_offset) const {
  for (const BodyBounds& a : runs) {
    for (const BodyBounds& b : other.runs) {
      if (a.right + offset.x > b.left + other_offset.x && a.left + offset.x < b.right + other_offset.x &&
          a.top + offset.y < b.bottom + other_offset.y && a.bottom + offset.y > b.top + other_offset.y)
        return true;
    }
  }
  return false;
}

bool Coverage::intersects_bounds(Vec2f offset, const BodyBounds& bounds) const {
  return std::ranges::any_of(runs, [&](const BodyBounds& r) {
    return r.left + offset.x < bounds.right && r.top + offset.y < bounds.bottom && r.right + offset.x > bounds.left &&
           r.bottom + offset.y > bounds.top;
  });
}

Coverage Coverage::without_pixels(const PixelSet& excluded) const {
  return without(*this, [&](Vec2i p) { return excluded.contains(p); });
}

PixelRows::PixelRows(const SortedPixels& pixels) : pixels_(&pixels) {
  if (pixels.empty()) return;
  first_row_ = pixels.front().y;
  const std::int64_t rows = std::int64_t{pixels.back().y} - first_row_ + 1;
  // A trail that jumped leaves rows far apart: those are searched instead.
  if (rows > 4 * static_cast<std::int64_t>(pixels.size()) + 64) return;
  starts_.resize(static_cast<std::size_t>(rows) + 1);
  std::size_t at = 0;
  for (std::int64_t r = 0; r <= rows; ++r) {
    while (at < pixels.size() && pixels[at].y < first_row_ + r) ++at;
    starts_[static_cast<std::size_t>(r)] = static_cast<std::uint32_t>(at);
  }
}

std::span<const Vec2i> PixelRows::row(std::int32_t y) const {
  const SortedPixels& pixels = *pixels_;
  if (starts_.empty()) {
    const auto found = std::ranges::equal_range(pixels, y, {}, &Vec2i::y);
    return {found.begin(), found.end()};
  }
  const std::int64_t r = std::int64_t{y} - first_row_;
  if (r < 0 || r + 1 >= static_cast<std::int64_t>(starts_.size())) return {};
  return {pixels.data() + starts_[static_cast<std::size_t>(r)], pixels.data() + starts_[static_cast<std::size_t>(r + 1)]};
}

Coverage Coverage::without_sorted_pixels(const SortedPixels& excluded) const {
  return without_pixel_rows(PixelRows(excluded));
}

Coverage Coverage::without_pixel_rows(const PixelRows& excluded) const {
  // A run's pixels rise along one row, so one search of that row finds where
  // it starts and a cursor walks on from there. The runs gather in a list the
  // thread keeps, so the answer is allocated once at its size.
  thread_local std::vector<BodyBounds> kept;
  std::vector<BodyBounds>& found = kept;
  found.clear();
  for (const BodyBounds& run : runs) {
    const std::int32_t row = row_of(run.top);
    const std::int32_t from = saturating_cast<std::int32_t>(run.left);
    const std::int32_t to = saturating_cast<std::int32_t>(run.right);
    const std::span<const Vec2i> pixels = excluded.row(row);
    auto at = std::ranges::lower_bound(pixels, from, {}, &Vec2i::x);
    // A row's pixels are distinct and rising, so when the run's first and
    // last pixels lie that many places apart every pixel between is there too:
    // most of a stepping body is covered already, run after run.
    const std::int64_t count = std::int64_t{to} - from;
    if (count > 0 && pixels.end() - at >= count && at->x == from &&
        at[static_cast<std::ptrdiff_t>(count - 1)].x == to - 1)
      continue;
    for (std::int64_t x = from; x < to; ++x) {
      while (at != pixels.end() && at->x < x) ++at;
      if (at == pixels.end() || at->x != x) found.push_back(pixel_run(static_cast<std::int32_t>(x), row));
    }
  }
  Coverage out;
  out.runs.assign(found.begin(), found.end());
  return out;
}

SortedPixels Coverage::sorted_pixels(std::span<const Coverage> coverages) {
  thread_local std::vector<Vec2i> kept;
  std::vector<Vec2i>& gathered = kept;
  gathered.clear();
  std::int32_t low = INT32_MAX, high = INT32_MIN;
  for (const Coverage& c : coverages) {
    for_each_pixel(c.runs, [&](std::int32_t x, std::int32_t row) {
      gathered.push_back({x, row});
      low = std::min(low, row);
      high = std::max(high, row);
    });
  }
  SortedPixels out;
  if (gathered.empty()) return out;
  const std::int64_t rows = std::int64_t{high} - low + 1;
  // A body's pixels fill a few dozen rows many times over: they are dealt
  // into their rows first and each short row sorted alone, rather than all
  // sorted as one list. Rows far apart (a trail that jumped) sort as one.
  if (rows > 4 * static_cast<std::int64_t>(gathered.size()) + 64) {
    out = gathered;
    std::ranges::sort(out, row_major_less);
  } else {
    thread_local std::vector<std::uint32_t> kept_starts;
    std::vector<std::uint32_t>& starts = kept_starts;
    starts.assign(static_cast<std::size_t>(rows) + 1, 0);
    for (const Vec2i p : gathered) ++starts[static_cast<std::size_t>(std::int64_t{p.y} - low) + 1];
    for (std::size_t r = 1; r < starts.size(); ++r) starts[r] += starts[r - 1];
    out.resize(gathered.size());
    for (const Vec2i p : gathered) out[starts[static_cast<std::size_t>(std::int64_t{p.y} - low)]++] = p;
    // `starts` now holds where each row ends.
    std::size_t from = 0;
    for (std::size_t r = 0; r + 1 < starts.size(); ++r) {
      std::ranges::sort(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(starts[r]), {},
                        &Vec2i::x);
      from = starts[r];
    }
  }
  out.erase(std::ranges::unique(out).begin(), out.end());
  return out;
}

std::vector<BodyBounds> Coverage::union_with(std::span<const Coverage> coverages) {
  std::vector<BodyBounds> out;
  for (const Coverage& c : coverages) out.insert(out.end(), c.runs.begin(), c.runs.end());
  return out;
}

// ---- SnakeShapeState ----

SnakeShapeState SnakeShapeState::read(const SceneNode& node) {
  SnakeShapeState state;
  std::vector<Vec2i> trail = snake_trail(node);
  // The first listed direction, else the node's; without a trail, the node's.
  state.direction = trail.empty() ? node.attr_direction(qartore::scene::attr_node_direction(), Direction2::Right)
                                  : snake_lead_direction(node);
  state.trail = SharedList<Vec2i>(std::move(trail));
  state.widths = SharedList<std::int32_t>(snake_segment_widths(node));
  thread_local const AttributeSlot length(attr_snake_length());
  state.length = static_cast<std::size_t>(std::max(length.read_int(node, 1), 1));
  state.appearance = snake_appearance(node);
  if (is_squash_dying(node)) state.appearance.skin = SnakeSkin::Noodle;
  return state;
}

SnakeShapeState SnakeShapeState::preview(Vec2i head, std::int32_t head_width) const {
  SnakeShapeState out = *this;
  const std::span<const Vec2i> cells_now = trail.span();
  const std::span<const std::int32_t> sizes_now = widths.span();
  if (!cells_now.empty()) {
    const Vec2i current = cells_now.front();
    const std::int64_t dx = std::int64_t{head.x} - current.x, dy = std::int64_t{head.y} - current.y;
    if (std::abs(dy) + (std::abs(dx) + 1) / 2 >= 2) {
      std::vector<Vec2i> cells = trail.to_vector();
      std::vector<std::int32_t> sizes = widths.to_vector();
      for (Vec2i& cell : cells) cell += head - current;
      if (!sizes.empty()) sizes.front() = head_width;
      out.trail = SharedList<Vec2i>(std::move(cells));
      out.widths = SharedList<std::int32_t>(std::move(sizes));
      return out;
    }
    if (head == current) {
      if (sizes_now.empty() || sizes_now.front() == head_width) return out;
      std::vector<std::int32_t> sizes = widths.to_vector();
      sizes.front() = head_width;
      out.widths = SharedList<std::int32_t>(std::move(sizes));
      return out;
    }
    const std::int64_t k = std::int64_t{lattice_x(head.x)} - lattice_x(current.x);
    if (k == 1 && dy == 0) out.direction = Direction2::Right;
    else if (k == -1 && dy == 0) out.direction = Direction2::Left;
    else if (k == 0 && dy == 1) out.direction = Direction2::Down;
    else if (k == 0 && dy == -1) out.direction = Direction2::Up;
  }
  // A step: the new head in front, the trail cut to the cells kept and the
  // widths to the trail, each list made once at its size.
  const std::size_t kept_cells = std::min(cells_now.size() + 1, length);
  const std::size_t kept_sizes = std::min(sizes_now.size() + 1, kept_cells);
  std::vector<Vec2i> cells;
  cells.reserve(kept_cells);
  if (kept_cells > 0) {
    cells.push_back(head);
    cells.insert(cells.end(), cells_now.begin(), cells_now.begin() + static_cast<std::ptrdiff_t>(kept_cells - 1));
  }
  std::vector<std::int32_t> sizes;
  sizes.reserve(kept_sizes);
  if (kept_sizes > 0) {
    sizes.push_back(head_width);
    sizes.insert(sizes.end(), sizes_now.begin(), sizes_now.begin() + static_cast<std::ptrdiff_t>(kept_sizes - 1));
  }
  out.trail = SharedList<Vec2i>(std::move(cells));
  out.widths = SharedList<std::int32_t>(std::move(sizes));
  return out;
}

bool operator==(const SnakeShapeState& a, const SnakeShapeState& b) {
  // The cheap fields first: a cache search mostly fails on them.
  return a.length == b.length && a.direction == b.direction && a.appearance == b.appearance &&
         a.trail.size() == b.trail.size() && a.trail == b.trail && a.widths == b.widths;
}

CoverageList sample_coverage(const SnakeShapeState& state) {
  if (state.trail.empty()) return {};
  if (all_thin(state.widths.span())) return glyph_coverage(state);
  return ribbon_coverage(state);
}

std::uint64_t CoverageCache::key_of(const SnakeShapeState& state) {
  qartore::core::FnvHasher h;
  h.write_word(state.length);
  h.write_word(static_cast<std::uint64_t>(state.direction));
  h.write_word(state.trail.size());
  if (!state.trail.empty()) {
    const Vec2i head = state.trail[0], tail = state.trail[state.trail.size() - 1];
    h.write_i32(head.x);
    h.write_i32(head.y);
    h.write_i32(tail.x);
    h.write_i32(tail.y);
  }
  h.write_word(state.widths.size());
  if (!state.widths.empty()) h.write_i32(state.widths[0]);
  return h.finish();
}

void CoverageCache::unlink(std::uint32_t at) {
  Entry& e = entries[at];
  if (e.newer != none) entries[e.newer].older = e.older;
  else newest = e.older;
  if (e.older != none) entries[e.older].newer = e.newer;
  else oldest = e.newer;
  e.newer = e.older = none;
}

void CoverageCache::make_newest(std::uint32_t at) {
  Entry& e = entries[at];
  e.newer = none;
  e.older = newest;
  if (newest != none) entries[newest].newer = at;
  newest = at;
  if (oldest == none) oldest = at;
}

void CoverageCache::remove(std::uint32_t at) {
  unlink(at);
  const auto last = static_cast<std::uint32_t>(entries.size() - 1);
  if (at != last) {
    Entry& moved = entries[at];
    moved = std::move(entries[last]);
    if (moved.newer != none) entries[moved.newer].older = at;
    else newest = at;
    if (moved.older != none) entries[moved.older].newer = at;
    else oldest = at;
  }
  entries.pop_back();
}

CoverageCache::Entry* CoverageCache::holding(const SharedCoverage& coverage) {
  for (std::uint32_t at = newest; at != none; at = entries[at].older) {
    if (entries[at].coverage == coverage) return &entries[at];
  }
  return nullptr;
}

SharedCoverage CoverageCache::find(const SnakeShapeState& state) {
  const std::uint64_t key = key_of(state);
  const auto it = std::ranges::find_if(entries, [&](const Entry& e) { return e.key == key && e.state == state; });
  if (it == entries.end()) return nullptr;
  it->used = ++clock;
  const auto at = static_cast<std::uint32_t>(it - entries.begin());
  if (newest != at) {
    unlink(at);
    make_newest(at);
  }
  return entries[at].coverage;
}

bool CoverageCache::insert(const SnakeShapeState& state, SharedCoverage coverage) {
  const std::size_t n = run_count(*coverage);
  if (n > max_runs || state.trail.size() > max_cached_trail) return false;
  while (entries.size() > max_entries - 1 || (!entries.empty() && held_runs + n > max_runs)) {
    held_runs -= entries[oldest].runs;
    remove(oldest);
  }
  if (entries.capacity() < max_entries) entries.reserve(max_entries);
  held_runs += n;
  entries.push_back({state, std::move(coverage), n, nullptr, nullptr, key_of(state), ++clock});
  make_newest(static_cast<std::uint32_t>(entries.size() - 1));
  return true;
}

namespace {

// The state's coverage through the thread's cache, `make` building it on a miss.
template <typename Make>
SharedCoverage cached_coverage(const SnakeShapeState& state, Make&& make) {
  auto& cell = thread_cache();
  // The cache is held while it is searched and while an entry goes in, not
  // while sampling.
  if (SharedCoverage hit = cell.write([&](CoverageCache& cache) { return cache.find(state); })) {
    qarto::perf::count("shape.cache_hits", 1);
    return hit;
  }
  qarto::perf::count("shape.cache_misses", 1);
  SharedCoverage built;
  {
    const auto scope = qarto::perf::scope("shape.build");
    built = std::make_shared<const CoverageList>(make());
  }
  cell.write([&](CoverageCache& cache) { cache.insert(state, built); });
  return built;
}

// The coverage of `next`, a preview of `current` whose coverage is `now`. A
// thin body before and after reuses the cells the move leaves drawn as they
// were; any other is sampled whole.
SharedCoverage coverage_after(const SnakeShapeState& current, const SharedCoverage& now, const SnakeShapeState& next) {
  return cached_coverage(next, [&] {
    if (next.trail.empty() || !all_thin(next.widths.span()) || current.trail.empty() ||
        !all_thin(current.widths.span()))
      return sample_coverage(next);
    return stepped_glyph_coverage(current, *now, next);
  });
}

}  // namespace

SharedCoverage SnakeShapeState::coverage() const {
  return cached_coverage(*this, [&] { return sample_coverage(*this); });
}

namespace {

// What `make` works out from a coverage, kept in the coverage's cache entry
// (`slot`) so that the next caller with the same coverage shares it. `make`
// runs outside the cache's borrow; a coverage the cache does not hold (too
// large, or evicted) gets a fresh answer each time.
template <typename Shared, typename Make>
Shared kept_with(const SharedCoverage& coverage, Shared CoverageCache::Entry::*slot, Make&& make) {
  auto& cell = thread_cache();
  const auto entry = [&](CoverageCache& cache) { return cache.holding(coverage); };
  if (Shared kept = cell.write([&](CoverageCache& cache) {
        const CoverageCache::Entry* e = entry(cache);
        return e ? e->*slot : Shared{};
      })) {
    return kept;
  }
  Shared made = make();
  cell.write([&](CoverageCache& cache) {
    if (CoverageCache::Entry* e = entry(cache)) e->*slot = made;
  });
  return made;
}

// `pixels` and `regions` of a state whose coverage is `list`, for callers
// that hold it already and need not search the cache for it again.
SharedPixels pixels_of(const SharedCoverage& list) {
  return kept_with(list, &CoverageCache::Entry::pixels,
                   [&] { return std::make_shared<const SortedPixels>(Coverage::sorted_pixels(*list)); });
}

// The region of segment `i` of `count`, standing on `cell` with width `w`,
// whose world coverage is `region` (not empty), for no owner.
RegionSnapshot segment_region(const Coverage& region, Vec2i cell, std::int32_t w, std::size_t i, std::size_t count) {
  const float cx = static_cast<float>(cell.x), cy = static_cast<float>(cell.y);
  auto mask = std::make_shared<Coverage>();
  mask->runs.reserve(region.runs.size());
  for (const BodyBounds& run : region.runs) mask->runs.push_back({run.left - cx, run.top - cy, run.right - cx, run.bottom - cy});
  const BodyBounds local = *mask->bounds();
  const std::int32_t ox = floor_i32(local.left), oy = floor_i32(local.top);
  RegionSnapshot snapshot;
  snapshot.key = RegionKey::part_key(NodeId{}, i);
  snapshot.segment = SegmentInfo{i, count, w};
  snapshot.categories = "body|snake";
  snapshot.filter = "body";
  snapshot.bounds = {{ox, oy, 0},
                     {qartore::core::clamp_cast<std::int32_t>(std::int64_t{ceil_i32(local.right)} - ox),
                      qartore::core::clamp_cast<std::int32_t>(std::int64_t{ceil_i32(local.bottom)} - oy), 1}};
  snapshot.mask = std::move(mask);
  snapshot.position = {cx, cy, 0.0f};
  snapshot.base_z = 0.0f;
  if (w > 0) snapshot.top_z = static_cast<float>(w);
  snapshot.enabled = true;
  snapshot.solid = true;
  return snapshot;
}

// The regions of `regions_of` for no owner, shared.
SharedRegions kept_regions(const SnakeShapeState& state, const SharedCoverage& list) {
  const SharedList<Vec2i>& trail = state.trail;
  const SharedList<std::int32_t>& widths = state.widths;
  // The regions depend on the coverage and the trail alone, both fixed by the
  // state the coverage is cached under; only the owner differs between users.
  return kept_with(list, &CoverageCache::Entry::regions, [&] {
    auto made = std::make_shared<std::vector<RegionSnapshot>>();
    made->reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Coverage& region = (*list)[i];
      if (region.runs.empty()) continue;
      made->push_back(segment_region(region, trail[i], widths[i], i, trail.size()));
    }
    return SharedRegions(std::move(made));
  });
}

// `kept_regions` of `next`, a preview of `current`: a segment whose coverage,
// cell and width are those of a segment of `current` takes that segment's
// region (its mask shared) under its own place in the body; the rest are
// made afresh.
SharedRegions kept_regions_after(const SnakeShapeState& current, const SharedCoverage& now,
                                 const SnakeShapeState& next, const SharedCoverage& list) {
  return kept_with(list, &CoverageCache::Entry::regions, [&] {
    const SharedRegions before = kept_regions(current, now);
    const std::span<const Vec2i> cells_before = current.trail.span(), cells = next.trail.span();
    const std::span<const std::int32_t> widths_before = current.widths.span(), widths = next.widths.span();
    const std::size_t shift = cells.size() > 1 && !cells_before.empty() && cells[0] != cells_before[0] &&
                                      cells[1] == cells_before[0]
                                  ? 1
                                  : 0;
    auto made = std::make_shared<std::vector<RegionSnapshot>>();
    made->reserve(list->size());
    std::size_t at = 0;  // the first region of `before` whose segment may still match
    for (std::size_t k = 0; k < list->size(); ++k) {
      const Coverage& region = (*list)[k];
      if (region.runs.empty()) continue;
      if (k >= shift) {
        const std::size_t j = k - shift;
        while (at < before->size() && (*before)[at].segment->index < j) ++at;
        if (at < before->size() && (*before)[at].segment->index == j && j < now->size() &&
            k < widths.size() && j < widths_before.size() && cells_before[j] == cells[k] &&
            widths_before[j] == widths[k] && (*now)[j].runs == region.runs) {
          RegionSnapshot& copied = made->emplace_back((*before)[at]);
          copied.key = RegionKey::part_key(NodeId{}, k);
          copied.segment = SegmentInfo{k, cells.size(), widths[k]};
          continue;
        }
      }
      made->push_back(segment_region(region, next.trail[k], next.widths[k], k, cells.size()));
    }
    return SharedRegions(std::move(made));
  });
}

// A copy of kept regions for one owner.
std::vector<RegionSnapshot> owned_copy(const std::vector<RegionSnapshot>& kept, NodeId owner) {
  std::vector<RegionSnapshot> out = kept;
  for (RegionSnapshot& r : out) {
    r.key.node = owner;
    r.owner = owner;
  }
  return out;
}

std::vector<RegionSnapshot> regions_of(const SnakeShapeState& state, const SharedCoverage& list, NodeId owner) {
  return owned_copy(*kept_regions(state, list), owner);
}

}  // namespace

SharedPixels SnakeShapeState::pixels() const { return pixels_of(coverage()); }

std::vector<RegionSnapshot> SnakeShapeState::regions(NodeId owner) const { return regions_of(*this, coverage(), owner); }

CoverageList snake_coverage(const SceneNode& node) { return *SnakeShapeState::read(node).coverage(); }

bool coverage_cached(const SnakeShapeState& state) {
  return thread_cache().read([&](const CoverageCache& c) {
    return std::ranges::any_of(c.entries, [&](const CoverageCache::Entry& e) { return e.state == state; });
  });
}

// ---- Prepared moves ----

namespace {

// The one mask of every segment a move claims nothing new with.
const std::shared_ptr<const Coverage>& no_runs() {
  static const auto empty = std::make_shared<const Coverage>();
  return empty;
}

// The region's mask moved back to world cells is `world` to the bit.
bool placed_mask_is(const RegionSnapshot& r, const Coverage& world) {
  const float x = r.position.x, y = r.position.y;
  return std::ranges::equal(r.mask->runs, world.runs, [&](const BodyBounds& m, const BodyBounds& w) {
    return m.left + x == w.left && m.top + y == w.top && m.right + x == w.right && m.bottom + y == w.bottom;
  });
}

// The row index of the pixels a body covers now, made once for all the
// moves prepared from one stand (a decision prepares them one after
// another) and kept with those pixels.
const PixelRows& rows_of(const SharedPixels& pixels) {
  struct Kept {
    SharedPixels pixels;
    std::optional<PixelRows> rows;
  };
  thread_local Kept kept;
  if (kept.pixels != pixels || !kept.rows) {
    kept.rows.emplace(*pixels);
    kept.pixels = pixels;
  }
  return *kept.rows;
}

}  // namespace

std::shared_ptr<const PreparedSnakeMove> SnakeShapeState::prepare_move(NodeId snake, Vec2i to, std::int32_t width,
                                                                       const RegionSnapshot* head) const {
  const SnakeShapeState& current = *this;
  auto move = std::make_shared<PreparedSnakeMove>();
  const SnakeShapeState preview = current.preview(to, width);
  move->old_coverage = current.coverage();
  move->new_coverage = coverage_after(current, move->old_coverage, preview);
  const SharedRegions kept = kept_regions_after(current, move->old_coverage, preview, move->new_coverage);
  move->regions = owned_copy(*kept, snake);
  if (head) {
    for (RegionSnapshot& r : move->regions) {
      if (!r.segment) qartore::core::fatal("prepared snake move region without segment");
      r.categories = head->categories;
      r.filter = head->filter;
      r.enabled = head->enabled;
      r.solid = head->solid;
      r.sensor = head->sensor;
      r.pass_width = head->pass_width;
      r.break_width = head->break_width;
      r.break_any_part = head->break_any_part;
      r.broken = head->broken;
      r.damage = head->damage;
      r.base_z = head->base_z;
      const std::int32_t w = r.segment->width;
      r.top_z = w > 0 ? std::optional<float>(static_cast<float>(w) + head->base_z) : std::nullopt;
    }
  }
  move->old_cells = pixels_of(move->old_coverage);
  const PixelRows& old_cells = rows_of(move->old_cells);
  const CoverageList& fresh_world = move->fresh_coverage;
  move->fresh_coverage.reserve(move->new_coverage->size());
  const CoverageList& old_list = *move->old_coverage;
  // A segment drawn exactly as the one it follows is now (or as itself, for
  // a move in place) claims nothing new: most of a stepping body is.
  const auto drawn_now = [&](std::size_t k, const Coverage& c) {
    return (k - 1 < old_list.size() && c.runs == old_list[k - 1].runs) ||
           (k < old_list.size() && c.runs == old_list[k].runs);
  };
  for (std::size_t k = 0; k < move->new_coverage->size(); ++k) {
    const Coverage& c = (*move->new_coverage)[k];
    if (k == 0) move->fresh_coverage.push_back(c);
    else if (drawn_now(k, c)) move->fresh_coverage.emplace_back();
    else move->fresh_coverage.push_back(c.without_pixel_rows(old_cells));
  }
  move->fresh_regions.reserve(move->regions.size());
  // The fresh masks share one block, each mask holding it: one allocation
  // for all of them besides their runs. Reserved whole, so none moves; made
  // at the first mask, as a stepping body mostly claims nothing new past its head.
  std::shared_ptr<std::vector<Coverage>> masks;
  for (std::size_t i = 0; i < move->regions.size(); ++i) {
    RegionSnapshot& r = move->fresh_regions.emplace_back(move->regions[i]);
    if (r.segment->index == 0 || !r.mask) continue;
    const float x = r.position.x, y = r.position.y;
    const std::size_t k = r.segment->index;
    // The mask placed back at its position is normally the segment's world
    // coverage to the bit, and then its fresh pixels are those just found;
    // far out, where float sums round, the placed runs are measured afresh.
    Coverage placed_fresh;
    const Coverage* fresh = &placed_fresh;
    if (k < fresh_world.size() && k < move->new_coverage->size() && placed_mask_is(r, (*move->new_coverage)[k])) {
      fresh = &fresh_world[k];
    } else {
      Coverage placed;
      placed.runs.reserve(r.mask->runs.size());
      for (const BodyBounds& run : r.mask->runs) placed.runs.push_back({run.left + x, run.top + y, run.right + x, run.bottom + y});
      placed_fresh = placed.without_pixel_rows(old_cells);
    }
    if (fresh->runs.empty()) {
      r.mask = no_runs();
      continue;
    }
    if (!masks) {
      masks = std::make_shared<std::vector<Coverage>>();
      masks->reserve(move->regions.size());
    }
    Coverage& mask = masks->emplace_back();
    mask.runs.reserve(fresh->runs.size());
    for (const BodyBounds& run : fresh->runs) mask.runs.push_back({run.left - x, run.top - y, run.right - x, run.bottom - y});
    r.mask = std::shared_ptr<const Coverage>(masks, &mask);
  }
  move->length = preview.trail.size();
  move->with_contact = head != nullptr;
  move->after = preview;
  if (current.trail.empty()) {
    move->moved = true;
  } else {
    const Vec2i h = current.trail[0];
    move->moved = to != h;
    const std::int64_t dx = std::abs(std::int64_t{to.x} - h.x), dy = std::abs(std::int64_t{to.y} - h.y);
    move->jump = dy + (dx + 1) / 2 > 1;
  }
  return move;
}

bool thin_step_cells(const SnakeShapeState& current, Vec2i to, std::int32_t width, std::vector<Vec2i>& cells,
                     std::vector<Vec2i>& redrawn) {
  cells.clear();
  redrawn.clear();
  const std::span<const Vec2i> before = current.trail.span();
  if (width != 1 || before.empty() || current.length < 1 || !all_thin(current.widths.span())) return false;
  const Vec2i head = before.front();
  const std::int64_t dx = std::int64_t{to.x} - head.x, dy = std::int64_t{to.y} - head.y;
  if (!((dy == 0 && (dx == 2 || dx == -2)) || (dx == 0 && (dy == 1 || dy == -1)))) return false;
  // The stepped body as `preview` makes it, without making it: the new head
  // in front of the cells kept, heading the way of the step, every width 1.
  const Direction2 heading = dy == 0 ? (dx > 0 ? Direction2::Right : Direction2::Left)
                                     : (dy > 0 ? Direction2::Down : Direction2::Up);
  const std::size_t kept = std::min(before.size() + 1, current.length);
  cells.push_back(to);
  cells.insert(cells.end(), before.begin(), before.begin() + static_cast<std::ptrdiff_t>(kept - 1));
  const std::span<const Vec2i> after = cells;
  // Cells are matched as `stepped_glyph_coverage` matches them (one place
  // on), which is how the stepped body's coverage is made from the coverage now.
  redrawn.push_back(to);
  for (std::size_t k = 1; k < after.size(); ++k) {
    const std::size_t j = k - 1;
    const bool same = before[j] == after[k] && glyph_drawing(current, before, j) ==
                                                   glyph_drawing(current.appearance, heading, after, k);
    if (!same) redrawn.push_back(after[k]);
  }
  return true;
}

std::optional<std::pair<std::vector<BodyBounds>, std::vector<BodyBounds>>> snake_motion_coverage(
    const ShapeMap& shapes, NodeId snake, std::int32_t x, std::int32_t y, std::int32_t width) {
  const auto shape = shapes.find(snake);
  if (shape == shapes.end()) return std::nullopt;
  const SharedCoverage current = shape->second.coverage();
  const SharedPixels covered = shape->second.pixels();
  const SharedCoverage previewed = shape->second.preview({x, y}, width).coverage();
  if (current->empty()) return std::nullopt;
  const PixelRows covered_rows(*covered);
  std::vector<Coverage> swept;
  swept.reserve(previewed->size());
  for (std::size_t k = 0; k < previewed->size(); ++k) {
    swept.push_back(k == 0 ? (*previewed)[k] : (*previewed)[k].without_pixel_rows(covered_rows));
  }
  return std::pair{current->front().runs, Coverage::union_with(swept)};
}

}  // namespace qarto::simulation

/*
 * Turns a list of straight pieces into a flat, row-major table of per-cell piece lists, and words
 * the error returned when the input is too large. Building runs in order: measure the extent, size
 * the grid, find each piece's cell range, then count and fill. Each limit is checked before the
 * storage it governs is allocated, so a refusal returns no partial grid. The ranges found once
 * serve both the count and the fill, which must visit the same cells for the lists to fit.
 */
#include "qartore/core/segment_buckets.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"

namespace qartore::core {

using geometry_detail::floor_to_i32;
using geometry_detail::nan_max;
using geometry_detail::nan_min;

std::string GeometryLimitError::message() const {
  const char* what = "";
  switch (kind) {
    case Kind::Pieces: what = "too many segment pieces: "; break;
    case Kind::Spans: what = "too many ribbon spans: "; break;
    case Kind::Cells: what = "too many segment grid cells: "; break;
    case Kind::Entries: what = "too many segment grid entries: "; break;
    case Kind::LinePoints: what = "too many grid line points: "; break;
  }
  return what + std::to_string(count) + " (at most " + std::to_string(limit) + ")";
}

DebugRepr debug_repr(const GeometryLimitError& error) {
  const char* kind = "";
  switch (error.kind) {
    case GeometryLimitError::Kind::Pieces: kind = "Pieces"; break;
    case GeometryLimitError::Kind::Spans: kind = "Spans"; break;
    case GeometryLimitError::Kind::Cells: kind = "Cells"; break;
    case GeometryLimitError::Kind::Entries: kind = "Entries"; break;
    case GeometryLimitError::Kind::LinePoints: kind = "LinePoints"; break;
  }
  return DebugRepr::record("GeometryLimitError", {debug_field("kind", DebugRepr::leaf(kind)),
                                                  debug_field("count", error.count), debug_field("limit", error.limit)});
}

namespace {

// The inclusive cell range a piece's padded box covers; empty when the
// clamped first cell lies past the last.
struct CellRange {
  std::int32_t col0, row0, col1, row1;
  // A negative pad can turn a box inside out and leave the first index above the last.
  bool empty() const { return col0 > col1 || row0 > row1; }
  std::uint64_t count() const {
    // Both ends are inclusive, so columns 2 to 4 and rows 1 to 2 give 3 × 2 = 6. Emptiness is
    // tested first because a negative difference would wrap when made unsigned.
    return empty() ? 0 : std::uint64_t(col1 - col0 + 1) * std::uint64_t(row1 - row0 + 1);
  }
};

std::int32_t clamp_index(std::int32_t v, std::int32_t size) { return v < 0 ? 0 : (v >= size ? size - 1 : v); }

}  // namespace

std::expected<SegmentBuckets, GeometryLimitError> SegmentBuckets::build(std::span<const SegmentPiece> pieces,
                                                                         float pad) {
  if (pieces.size() > max_pieces) {
    return std::unexpected(GeometryLimitError{GeometryLimitError::Kind::Pieces, pieces.size(), max_pieces});
  }

  // The box starts inside out so that the first finite coordinate replaces it; a NaN coordinate
  // leaves it unchanged.
  Vec2f lo{FLT_MAX, FLT_MAX};
  Vec2f hi{-FLT_MAX, -FLT_MAX};
  for (const auto& piece : pieces) {
    lo = nan_min(nan_min(lo, piece.start), piece.end);
    hi = nan_max(nan_max(hi, piece.start), piece.end);
  }
  // Without pieces the box would stay inside out; a point at zero yields a small grid with empty
  // lists.
  if (pieces.empty()) lo = hi = Vec2f{};

  SegmentBuckets grid;
  // At least 1, even for a zero or NaN pad, so the divisions below have a usable divisor.
  grid.cell_ = nan_max(pad, 1.0f);
  grid.origin_ = {(lo.x - pad) - 1.0f, (lo.y - pad) - 1.0f};
  const Vec2f far{(hi.x + pad) + 1.0f, (hi.y + pad) + 1.0f};
  // With x from 0 to 10 and pad 2, the cell is 2, the origin -3 and the far edge 13, giving 16 / 2
  // = 8 columns.
  grid.cols_ = std::max(saturating_cast<std::int32_t>(std::ceil((far.x - grid.origin_.x) / grid.cell_)), 1);
  grid.rows_ = std::max(saturating_cast<std::int32_t>(std::ceil((far.y - grid.origin_.y) / grid.cell_)), 1);

  // Widened before multiplying, since two large 32-bit counts would overflow.
  const std::uint64_t cells = std::uint64_t(grid.cols_) * std::uint64_t(grid.rows_);
  if (cells > max_cells) return std::unexpected(GeometryLimitError{GeometryLimitError::Kind::Cells, cells, max_cells});

  std::vector<CellRange> ranges;
  ranges.reserve(pieces.size());
  std::uint64_t entries = 0;
  for (const auto& piece : pieces) {
    const Vec2f box_min = nan_min(piece.start, piece.end) - Vec2f{pad, pad};
    const Vec2f box_max = nan_max(piece.start, piece.end) + Vec2f{pad, pad};
    // The same subtraction, division and floor as in `candidates`, so a finite point inside a
    // padded box looks up a cell that lists its piece.
    CellRange r{
        clamp_index(floor_to_i32((box_min.x - grid.origin_.x) / grid.cell_), grid.cols_),
        clamp_index(floor_to_i32((box_min.y - grid.origin_.y) / grid.cell_), grid.rows_),
        clamp_index(floor_to_i32((box_max.x - grid.origin_.x) / grid.cell_), grid.cols_),
        clamp_index(floor_to_i32((box_max.y - grid.origin_.y) / grid.cell_), grid.rows_),
    };
    entries += r.count();
    ranges.push_back(r);
  }
  if (entries > max_entries) {
    return std::unexpected(GeometryLimitError{GeometryLimitError::Kind::Entries, entries, max_entries});
  }

  // Count per cell, turn the counts into list starts, then fill in piece
  // order so that every list rises.
  const auto cols = static_cast<std::size_t>(grid.cols_);
  // Each count goes one slot late: counts 2, 0, 3 are stored as 0, 2, 0, 3 and sum to starts 0, 2,
  // 2, 5.
  grid.starts_.assign(cells + 1, 0);
  for (const auto& r : ranges) {
    if (r.empty()) continue;
    for (std::int32_t row = r.row0; row <= r.row1; ++row) {
      for (std::int32_t col = r.col0; col <= r.col1; ++col) ++grid.starts_[std::size_t(row) * cols + std::size_t(col) + 1];
    }
  }
  for (std::size_t i = 1; i <= cells; ++i) grid.starts_[i] += grid.starts_[i - 1];
  grid.ids_.resize(entries);
  // Write positions per cell, copied so that `starts_` keeps the list boundaries while these
  // advance.
  std::vector<std::uint32_t> next(grid.starts_.begin(), grid.starts_.end() - 1);
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    const auto& r = ranges[k];
    if (r.empty()) continue;
    for (std::int32_t row = r.row0; row <= r.row1; ++row) {
      for (std::int32_t col = r.col0; col <= r.col1; ++col) {
        grid.ids_[next[std::size_t(row) * cols + std::size_t(col)]++] = static_cast<std::uint16_t>(k);
      }
    }
  }
  return grid;
}

std::span<const std::uint16_t> SegmentBuckets::bucket(std::int32_t col, std::int32_t row) const {
  // Column and row are checked separately, because a column equal to `cols_` could otherwise index
  // the next row's first cell.
  if (col < 0 || row < 0 || col >= cols_ || row >= rows_) fatal("segment bucket cell out of range");
  return bucket_at(std::size_t(row) * std::size_t(cols_) + std::size_t(col));
}

}  // namespace qartore::core

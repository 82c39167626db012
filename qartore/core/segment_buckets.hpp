// A uniform square grid over straight pieces: every cell lists the pieces whose
// padded box touches it, so the pieces near a point come from one cell lookup
// instead of a scan. Ribbon shapes and the tube rasteriser test pixels with it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/core/vec.hpp"

namespace qartore::core {

// Geometry too large for the 16-bit piece numbers, or a grid or a grid line so
// large that building it would exhaust memory: refused instead of wrapping or
// crashing.
struct GeometryLimitError {
  enum class Kind : std::uint8_t { Pieces, Spans, Cells, Entries, LinePoints };
  Kind kind = Kind::Pieces;
  std::uint64_t count = 0;  // what the data asked for
  std::uint64_t limit = 0;  // the most that is accepted
  friend bool operator==(const GeometryLimitError&, const GeometryLimitError&) = default;
  std::string message() const;
};
DebugRepr debug_repr(const GeometryLimitError& error);

// One straight piece by its two end points.
struct SegmentPiece {
  Vec2f start;
  Vec2f end;
};

// Per-pixel helpers shared with the ribbon shape. They are inline because the
// library versions (fminf, floorf) are out-of-line calls in the hottest loops.
namespace geometry_detail {

// Minimum and maximum that ignore a NaN operand.
inline float nan_min(float a, float b) { return (b < a || a != a) ? b : a; }
inline float nan_max(float a, float b) { return (b > a || a != a) ? b : a; }
inline Vec2f nan_min(Vec2f a, Vec2f b) { return {nan_min(a.x, b.x), nan_min(a.y, b.y)}; }
inline Vec2f nan_max(Vec2f a, Vec2f b) { return {nan_max(a.x, b.x), nan_max(a.y, b.y)}; }
// min(max(v, lo), hi) with NaN-ignoring operands.
inline float nan_clamp(float v, float lo, float hi) { return nan_min(nan_max(v, lo), hi); }

// floor(v) as a 32-bit integer, saturated at the range; NaN gives 0.
inline std::int32_t floor_to_i32(float v) {
  if (v != v) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  auto i = static_cast<std::int32_t>(v);  // truncates toward zero
  if (static_cast<float>(i) > v) --i;
  return i;
}

}  // namespace geometry_detail

class SegmentBuckets {
 public:
  // Piece numbers are 16-bit.
  static constexpr std::uint64_t max_pieces = 65536;
  // A grid larger than 4096 × 4096 cells (or with more listings than below)
  // means pieces spread far beyond any drawn shape.
  static constexpr std::uint64_t max_cells = std::uint64_t{1} << 24;
  static constexpr std::uint64_t max_entries = std::uint64_t{1} << 26;

  // A grid over `pieces` (numbered by position) whose boxes are widened by
  // `pad`; the cell side is max(pad, 1).
  static std::expected<SegmentBuckets, GeometryLimitError> build(std::span<const SegmentPiece> pieces, float pad);

  // The rising piece numbers listed in the cell holding `point`; a point off
  // the grid uses the nearest border cell. Borrows the grid.
  std::span<const std::uint16_t> candidates(Vec2f point) const {
    using geometry_detail::floor_to_i32;
    std::int32_t col = floor_to_i32((point.x - origin_.x) / cell_);
    std::int32_t row = floor_to_i32((point.y - origin_.y) / cell_);
    col = col < 0 ? 0 : (col >= cols_ ? cols_ - 1 : col);
    row = row < 0 ? 0 : (row >= rows_ ? rows_ - 1 : row);
    return bucket_at(static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(col));
  }

  // The list of cell (col, row); both must lie inside the grid.
  std::span<const std::uint16_t> bucket(std::int32_t col, std::int32_t row) const;

  Vec2f origin() const { return origin_; }
  float cell() const { return cell_; }
  std::int32_t cols() const { return cols_; }
  std::int32_t rows() const { return rows_; }

 private:
  SegmentBuckets() = default;
  std::span<const std::uint16_t> bucket_at(std::size_t index) const {
    return {ids_.data() + starts_[index], ids_.data() + starts_[index + 1]};
  }

  // The lists of all cells back to back, row-major: cell i holds
  // ids_[starts_[i] .. starts_[i + 1]).
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint16_t> ids_;
  Vec2f origin_;
  float cell_ = 1.0f;
  std::int32_t cols_ = 1;
  std::int32_t rows_ = 1;
};

}  // namespace qartore::core

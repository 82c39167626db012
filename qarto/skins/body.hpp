// The body of a wide snake: its grid cells, width and length turned into a
// float centreline (tail first, head last) and a ribbon with an optional head
// disc. The wide snake renderer draws the shape; the snake coverage samples it
// to find the pixels and cells each body cell covers.
//   SnakeBodySpec     cells, sizes, taper and skin of one body
//   body_profile      the ribbon style of a skin
//   SnakeBodyShape    the ribbon and head disc; `sample` tells where a point lies
//   HeadPose          a head point with its unit heading
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "qartore/core/direction.hpp"
#include "qartore/core/ribbon.hpp"
#include "qartore/core/segment_buckets.hpp"
#include "qartore/core/vec.hpp"
#include "qarto/skins/skin.hpp"

namespace qarto::skins {

using qartore::core::Vec2f;
using qartore::core::Vec2i;

struct HeadPose {
  Vec2f point;
  Vec2f direction;  // unit length
  friend constexpr bool operator==(const HeadPose&, const HeadPose&) = default;
};

struct HeadDisc {
  Vec2f center;          // cell units
  float radius = 0.0f;   // cell units
  friend constexpr bool operator==(const HeadDisc&, const HeadDisc&) = default;
};

// Where a point lies on a body.
struct BodySample {
  enum class Kind : std::uint8_t { Outside, HeadDisc, Body };
  Kind kind = Kind::Outside;
  qartore::core::RibbonSample ribbon;  // Body only
  std::uint64_t cells_from_head = 0;   // Body only: whole cells back from the head end
  friend bool operator==(const BodySample&, const BodySample&) = default;
};

struct SnakeBodyShape {
  qartore::core::RibbonShape ribbon;
  std::optional<HeadDisc> head_disc;

  // In the head disc (its rim included) before anything else; else inside the
  // ribbon, with the distance from the head end rounded half away from zero
  // and at least 0; else outside.
  BodySample sample(Vec2f point) const;
  // `sample` for a point whose ribbon grid part the caller has found (see
  // `RibbonShape::locate_in_part`), with `ribbon.across` left 0: for callers
  // that ask only where a point lies.
  BodySample locate_in_part(Vec2f point, std::int32_t row, std::int32_t column) const;
};

// The ribbon style of a skin: rounded, pinched links for the sausage only,
// thinner bands for skinny and noodle.
qartore::core::RibbonStyle body_profile(SnakeSkin skin);

// A value the caller fills for one body; it borrows the cells and widths.
struct SnakeBodySpec {
  // One width per segment, head first; none or empty for one width.
  std::optional<std::span<const std::int32_t>> segment_widths;
  std::span<const Vec2i> cells;  // head first
  float nose = 0.0f;     // how far the centreline runs on past the head (not cell aligned)
  float width = 1.0f;    // cells
  float length = 0.0f;   // cells
  float scale = 2.0f;    // pixels per cell unit
  bool taper = false;    // narrows towards the tail
  float tail_width = 0.0f;
  float taper_trim = 0.0f;  // subtracted from the centreline length where the taper starts
  SnakeSkin skin = SnakeSkin::Stripes;
  Direction2 heading = Direction2::Right;
  // The centreline runs through the first cells only (every caller sets it);
  // otherwise through all cells and the nose, trimmed to the target length.
  bool cell_aligned = true;

  // Tail first, head last. Without cells: empty.
  std::vector<Vec2f> centerline() const;
  // The ribbon's width settings for this centreline; they borrow the segment
  // widths.
  qartore::core::RibbonParams body_params(std::span<const Vec2f> centerline) const;
  // Refused only when the centreline needs more ribbon spans than a shape can
  // hold.
  std::expected<SnakeBodyShape, qartore::core::GeometryLimitError> shape() const;
  // The last centreline point and the direction of its last step (the
  // heading's for a single point, (1, 0) for a step of no length); none
  // without a centreline.
  std::optional<HeadPose> head_pose() const;
};

// The head pose of a centreline, as `SnakeBodySpec::head_pose` finds it.
std::optional<HeadPose> centerline_head_pose(std::span<const Vec2f> centerline, Direction2 heading);

// The unit vector of a direction (y grows downwards).
Vec2f unit_vector(Direction2 direction);

}  // namespace qarto::skins

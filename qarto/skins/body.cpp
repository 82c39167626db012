/*
 * Turns a snake's cells, width and length into a centreline, builds a ribbon along it with an
 * optional head disc, and answers where a point lies on the result. shape() computes the
 * centreline once and gives it to both body_params() and the ribbon, so the taper is measured on
 * the line that is drawn. Both sampling methods go through one routine that asks the disc before
 * the ribbon. Cells and segment widths come head first while points run tail first, so indexes
 * flip between the two.
 */
#include "qarto/skins/body.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "qartore/core/numbers.hpp"
#include "qartore/core/polyline.hpp"

namespace qarto::skins {

namespace {

using qartore::core::max_f;
using qartore::core::min_f;
using qartore::core::round_half_away;
using qartore::core::saturating_cast;
using qartore::core::to_vec2f;

// A last step shorter than this gives no heading of its own.
constexpr float shortest_head_step = std::numeric_limits<float>::epsilon();

// T = max(length + 1 − 0.55 · width, 4): how long the centreline aims to be.
float target_length(const SnakeBodySpec& spec) { return max_f(spec.length + 1.0f - 0.55f * spec.width, 4.0f); }

}  // namespace

Vec2f unit_vector(Direction2 direction) {
  const Vec2i step = qartore::core::step(direction);
  return to_vec2f(step);
}

qartore::core::RibbonStyle body_profile(SnakeSkin skin) {
  qartore::core::RibbonStyle style;
  style.segmented = skin == SnakeSkin::Sausage;
  style.segment_period = 2.0f;
  style.pinch_floor = 0.12f;
  style.pinch_length = 0.25f;
  style.end_length = 0.65f;
  style.width_scale = skin == SnakeSkin::Skinny ? 0.5f : skin == SnakeSkin::Noodle ? 0.24f : 1.0f;
  style.min_pixels = skin == SnakeSkin::Noodle ? 1.2f : 1.1f;
  return style;
}

std::vector<Vec2f> SnakeBodySpec::centerline() const {
  const float target = target_length(*this);
  std::vector<Vec2f> points;
  if (cell_aligned) {
    // One point more than the rounded target, because n points span n − 1 steps. Width 3 and
    // length 10 give a target of 9.35, so 9 steps and 10 points, or fewer when there are not
    // enough cells.
    const std::uint64_t wanted =
        qartore::core::saturating_add(saturating_cast<std::uint64_t>(round_half_away(target)), std::uint64_t{1});
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(cells.size(), wanted));
    // An odd width centres the line in its cells; an even one runs it along
    // their corners.
    const std::int64_t whole = saturating_cast<std::int64_t>(round_half_away(width));
    const float offset = whole > 0 && whole % 2 == 1 ? 0.5f : 0.0f;
    points.reserve(n);
    // Cells come head first, so counting down from n drops cells beyond the wanted ones at the
    // tail and leaves the head as the last point.
    for (std::size_t i = n; i-- > 0;) points.push_back(to_vec2f(cells[i]) + Vec2f{offset, offset});
    return points;
  }
  if (cells.empty()) return points;
  points.reserve(cells.size() + 1);
  for (std::size_t i = cells.size(); i-- > 0;) points.push_back(to_vec2f(cells[i]));
  points.push_back(to_vec2f(cells.front()) + unit_vector(heading) * nose);
  return qartore::core::trim_polyline_to_length(points, target);
}

qartore::core::RibbonParams SnakeBodySpec::body_params(std::span<const Vec2f> centerline) const {
  qartore::core::RibbonParams params;
  if (taper) {
    // A trim longer than the line would give a negative start, so it stops at 0. The third taper
    // value is the width difference but at least 1.5: widths 4 and 2 give 2, widths 3 and 2.5 give
    // 1.5.
    const float start = max_f(qartore::core::polyline_length(centerline) - taper_trim, 0.0f);
    params.taper = qartore::core::RibbonTaper{start, tail_width, max_f(std::fabs(width - tail_width), 1.5f)};
  }
  params.widths = segment_widths;
  params.base_width = width;
  params.pixel_scale = scale;
  // The tail opens over about its own width; noodles and sausages close
  // their own ends.
  float end_width = 0.0f;
  if (skin != SnakeSkin::Noodle && skin != SnakeSkin::Sausage) {
    float m = width;
    // Widths are head first, so the last one is the tail's; it wins over the taper. Without
    // segment widths, width 5 tapering to 1 gives 1, which the floor below lifts to 2.
    if (segment_widths && !segment_widths->empty()) m = static_cast<float>(segment_widths->back());
    else if (taper) m = min_f(width, tail_width);
    end_width = max_f(m, 2.0f);
  }
  params.start_length = end_width;
  return params;
}

std::expected<SnakeBodyShape, qartore::core::GeometryLimitError> SnakeBodySpec::shape() const {
  const std::vector<Vec2f> line = centerline();
  auto ribbon = qartore::core::RibbonShape::build(line, body_params(line), body_profile(skin));
  if (!ribbon) return std::unexpected(ribbon.error());
  SnakeBodyShape out{*std::move(ribbon), std::nullopt};
  // The disc needs a body at least 4 pixels wide, which is width 2 at scale 2. The empty check
  // must come before line.back().
  if (skin != SnakeSkin::Sausage && scale * width >= 4.0f && !line.empty())
    out.head_disc = HeadDisc{line.back(), width / 2.0f};
  return out;
}

std::optional<HeadPose> centerline_head_pose(std::span<const Vec2f> centerline, Direction2 heading) {
  if (centerline.empty()) return std::nullopt;
  const Vec2f head = centerline.back();
  if (centerline.size() == 1) return HeadPose{head, unit_vector(heading)};
  const Vec2f step = head - centerline[centerline.size() - 2];
  const float length = std::sqrt(step.x * step.x + step.y * step.y);
  // Guards the division below. Written as a negated comparison, it also sends a NaN length to the
  // fixed direction.
  if (!(length > shortest_head_step)) return HeadPose{head, {1.0f, 0.0f}};
  return HeadPose{head, {step.x / length, step.y / length}};
}

std::optional<HeadPose> SnakeBodySpec::head_pose() const { return centerline_head_pose(centerline(), heading); }

namespace {

// `from_head` rounded half away from zero, at least 0. Below 2^23 a
// non-negative float's whole part is exact and so is what is left, so the
// rounding is a comparison; the library rounds the rest.
std::uint64_t cells_back(float from_head) {
  // Negative values and NaN fail this test and take the library path, where the unsigned cast
  // saturates. On the short path 3.5 splits into 3 and 0.5 and gives 4, while 3.4 gives 3.
  if (from_head >= 0.0f && from_head < 8388608.0f) {
    const auto whole = static_cast<std::uint64_t>(from_head);
    return whole + (from_head - static_cast<float>(whole) >= 0.5f ? 1 : 0);
  }
  return saturating_cast<std::uint64_t>(round_half_away(from_head));
}

// The head disc first, its rim included; then the ribbon's answer.
template <typename Ribbon>
BodySample sample_body(const std::optional<HeadDisc>& head_disc, Vec2f point, Ribbon&& ribbon) {
  if (head_disc) {
    const float dx = point.x - head_disc->center.x;
    const float dy = point.y - head_disc->center.y;
    if (dx * dx + dy * dy <= head_disc->radius * head_disc->radius) return {BodySample::Kind::HeadDisc, {}, 0};
  }
  // The ribbon comes in as a callable, so its lookup is skipped when the disc has already
  // answered.
  const std::optional<qartore::core::RibbonSample> s = ribbon();
  if (!s) return {};
  // Distance along the ribbon starts at the tail, so it is subtracted from the length: 7.6 along a
  // ribbon of 10 is 2.4 from the head, giving 2.
  return {BodySample::Kind::Body, *s, cells_back(s->length - s->along)};
}

}  // namespace

BodySample SnakeBodyShape::sample(Vec2f point) const {
  return sample_body(head_disc, point, [&] { return ribbon.sample(point); });
}

BodySample SnakeBodyShape::locate_in_part(Vec2f point, std::int32_t row, std::int32_t column) const {
  return sample_body(head_disc, point, [&] { return ribbon.locate_in_part(point, row, column); });
}

}  // namespace qarto::skins

// Sections: shared geometry · glyph fallback · skeleton · living body and
// eyes · tongue · face and mounts · fitted canvas.
#include "qarto/skins/chonker.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

#include "qartore/core/numbers.hpp"
#include "qartore/render/raster_disc.hpp"
#include "qartore/render/raster_ribbon.hpp"
#include "qartore/render/raster_tube.hpp"
#include "qartore/unicode/graphemes.hpp"
#include "qarto/skins/templates.hpp"

namespace qarto::skins {

namespace {

using qartore::core::clamp_cast;
using qartore::core::max_f;
using qartore::core::RibbonSample;
using qartore::core::round_half_away;
using qartore::core::saturating_cast;
using qartore::core::to_vec2f;
using qartore::render::Buffer;
using qartore::render::Cell;
using qartore::render::Glyph;
using qartore::render::PixelGrid;

constexpr Color eye_black{0, 0, 0};
// Widths within this of 2 count as the two-cell body.
constexpr float width_tolerance = std::numeric_limits<float>::epsilon();

// --- shared geometry ------------------------------------------------------------

// rnd: to the nearest integer, halves away from zero, saturated (NaN gives 0).
std::int64_t rnd(float x) { return saturating_cast<std::int64_t>(round_half_away(x)); }
std::int64_t floor_i64(float x) { return saturating_cast<std::int64_t>(std::floor(x)); }

// These skins give their head cell a glyph in the fallback, and they get no drawn eyes, tongue or
// face overlay.
bool own_head_rule(SnakeSkin skin) { return skin == SnakeSkin::Classic || skin == SnakeSkin::Sausage; }
// Skins whose glyph fallback leaves the cell background to what lies below.
bool transparent(SnakeSkin skin) {
  return skin == SnakeSkin::Skinny || skin == SnakeSkin::Noodle || skin == SnakeSkin::Sausage;
}

// Sets the pixels of a block that `keep` accepts, clipped to the grid; the
// block's corner and sides come from data, so they are 64-bit.
template <typename Keep>
void fill_block(PixelGrid& grid, std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h, Color color,
                Keep&& keep) {
  const std::int64_t left = std::max<std::int64_t>(x0, 0);
  const std::int64_t top = std::max<std::int64_t>(y0, 0);
  // The saturating sum keeps a huge corner plus side from wrapping round to a negative edge. After
  // clipping, the coordinates fit the 32-bit casts in the loop, and a block wholly off the grid
  // runs no iteration.
  const std::int64_t right = std::min<std::int64_t>(qartore::core::saturating_add(x0, w), grid.width());
  const std::int64_t bottom = std::min<std::int64_t>(qartore::core::saturating_add(y0, h), grid.height());
  for (std::int64_t y = top; y < bottom; ++y) {
    for (std::int64_t x = left; x < right; ++x) {
      const auto px = static_cast<std::int32_t>(x);
      const auto py = static_cast<std::int32_t>(y);
      if (keep(grid.get(px, py))) grid.set(px, py, color);
    }
  }
}
void fill_block(PixelGrid& grid, std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h, Color color) {
  fill_block(grid, x0, y0, w, h, color, [](const std::optional<Color>&) { return true; });
}

// The eyes' measures for a body S = width · scale pixels wide.
struct EyeMeasures {
  std::int64_t n;  // eye size
  std::int64_t l;  // distance from the centre line
  std::int64_t g;  // gap between the eyes
};
// Each measure is at least 1 pixel, so tiny bodies still get two separate eyes. For s = 20 this
// gives n = 4, l = 2, g = 3; for s = 12 it gives n = 2, l = 1, g = 2.
EyeMeasures eye_measures(float s) {
  std::int64_t l = rnd(0.1f * s);
  if (l < 2) l = 1;
  return {std::max<std::int64_t>(rnd(0.2f * s), 1), l, std::max<std::int64_t>(rnd(0.15f * s), 1)};
}

// The point between the eyes: a little ahead of the head point, pulled back
// by a pixel on narrow bodies.
struct EyePoint {
  Vec2f eye;
  Vec2f direction;
};
std::optional<EyePoint> eye_point(const Chonker& c, std::span<const Vec2f> line) {
  const std::optional<HeadPose> pose = centerline_head_pose(line, c.heading);
  if (!pose) return std::nullopt;
  // At width 3 and scale 2 the body is 6 pixels wide: the point goes 0.3 cells ahead, then one
  // pixel, 0.5 cells, back, and ends 0.2 cells behind the head point.
  Vec2f eye = pose->point + pose->direction * (0.1f * c.width);
  if (c.width * c.scale < 8.0f) eye = eye - pose->direction * (1.0f / c.scale);
  return EyePoint{eye, pose->direction};
}

// A cell is two text columns wide. The 64-bit parameter lets the doubling happen before the clamp,
// so far-off cells do not overflow.
std::int32_t column_of(std::int64_t x) { return clamp_cast<std::int32_t>(2 * x); }

// --- glyph fallback -------------------------------------------------------------

bool glyph_fallback(const Chonker& c) {
  // At scale 2 a cell is exactly two text columns by one text row, which is what lets one glyph
  // pair stand for it. The negated comparison keeps a NaN width out, and a single segment of width
  // 2 or more also rules glyphs out.
  if (!(c.width < 2.0f) || c.scale != 2.0f) return false;
  if (c.segment_widths)
    for (const std::int32_t w : *c.segment_widths)
      if (w >= 2) return false;
  return true;
}

// How many cells the glyphs cover: the length in cells and the head.
std::size_t fallback_cells(const Chonker& c) {
  const float length = max_f(c.length, 0.0f);  // negative and NaN count as 0
  // A length of 4.2 rounds up to 5 and gives 6 cells with the head, capped at the cells there are.
  const std::uint64_t n =
      qartore::core::saturating_add(saturating_cast<std::uint64_t>(std::ceil(length)), std::uint64_t{1});
  return static_cast<std::size_t>(std::min<std::uint64_t>(c.cells.size(), n));
}

void stamp_bones(const Chonker& c, PixelGrid& grid, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2i cell = c.cells[i];
    const std::int32_t x = column_of(cell.x);
    grid.stamp_texture(x, cell.y, Cell::wide(i == 0 ? "💀" : "🦴", std::nullopt, bone_shadow, 0));
    // The wide glyph fills two columns, so the second needs its continuation cell. The sum is
    // widened to 64 bits because x may already be clamped to the largest 32-bit value.
    grid.stamp_texture(clamp_cast<std::int32_t>(std::int64_t{x} + 1), cell.y,
                       Cell{Glyph::continuation(), std::nullopt, bone_shadow, 0, {}});
  }
}

void stamp_glyphs(const Chonker& c, PixelGrid& grid, std::size_t n) {
  const SnakeSkin skin = c.appearance.skin;
  const bool clear_background = transparent(skin);
  // Index 0 is the head. For skins without a head glyph of their own it is skipped here, and
  // overlay_face() later writes the eyes into the finished buffer.
  for (std::size_t i = own_head_rule(skin) ? 0 : 1; i < n; ++i) {
    const Vec2i cell = c.cells[i];
    const SnakeCellLook look = c.appearance.cell(trail_cell_context(c.cells, i, n, c.heading));
    const Color fg = c.flash ? flash_color : look.fg;
    const std::optional<Color> bg =
        clear_background ? std::nullopt : std::optional<Color>(c.flash ? flash_color : look.bg);
    // One character per column; on a clear background a space is left out.
    std::int64_t x = 2 * std::int64_t{cell.x};
    std::int64_t end = x + 2;
    qartore::unicode::for_each_cluster(look.text, [&](const qartore::unicode::Cluster& character) {
      if (x < end && !(clear_background && character.text == " "))
        grid.stamp_texture(clamp_cast<std::int32_t>(x), cell.y, Cell::narrow(character.text, fg, bg, 0));
      // The column advances even when a space was left out, so the next character keeps its place;
      // characters past the second column are dropped.
      ++x;
    });
  }
}

// --- skeleton --------------------------------------------------------------------

void render_skeleton(const Chonker& c, PixelGrid& grid, std::span<const Vec2f> line) {
  const SnakeBodySpec spec = c.body_spec();
  const float rib_period = max_f(0.5f * c.width, 1.5f);
  // One edge strip is bright and the opposite one dark, which shades the spine; between them each
  // rib period starts with half a cell of bright bone. At width 4 the period is 2, so a quarter of
  // it is bright.
  qartore::render::rasterize_ribbon(grid, line, spec.body_params(line), body_profile(spec.skin),
                                    [&](const RibbonSample& s) -> std::optional<Color> {
                                      if (s.across <= -0.55f) return bone_color;
                                      if (s.across > 0.65f) return bone_shadow;
                                      float along = std::fmod(s.along, rib_period);
                                      // fmod keeps the sign of its first argument, so a negative
                                      // position is moved into the period before the comparison.
                                      if (along < 0.0f) along += rib_period;
                                      return along < 0.5f ? bone_color : bone_shadow;
                                    });
  if (line.empty()) return;
  qartore::render::rasterize_disc(grid, line.back().x, line.back().y, 0.5f * c.width, c.scale, bone_color);

  // eye_point() gives none only for an empty centreline, and that case has returned above, so the
  // result is dereferenced without a check.
  const std::optional<EyePoint> at = eye_point(c, line);
  const float s = c.width * c.scale;
  const auto [n, l, g] = eye_measures(s);
  const std::int64_t e = s < 8.0f ? 1 : n + 1;
  const std::int64_t ey = rnd(at->eye.y * c.scale);
  // Sockets lie above the eye point, or lower when a body of 8 pixels or more heads left. With n =
  // 4, l = 2 and e = 5 the top is ey − 4, or ey − 1 heading left.
  const std::int64_t top = s >= 8.0f && at->direction.x < -0.5f ? ey + e / 2 + l - e : ey - (e / 2 + l);
  // Centres both sockets and their gap on the eye point: with n = 4 and g = 3 they span 11 pixels,
  // from 5 left of it to 5 right.
  const std::int64_t first = rnd(at->eye.x * c.scale) - (g + 2 * n) / 2;
  // Sockets replace bright bone pixels only, so they neither spill past the skull nor cover
  // shadowed ones.
  const auto on_bone = [](const std::optional<Color>& pixel) { return pixel == bone_color; };
  fill_block(grid, first, top, n, e, bone_shadow, on_bone);
  fill_block(grid, first + g + n, top, n, e, bone_shadow, on_bone);
}

// --- living body and eyes -----------------------------------------------------------

void render_body(const Chonker& c, PixelGrid& grid) {
  const auto shape = c.body_spec().shape();
  if (!shape) return;  // more spans than a ribbon holds: no body to draw
  const SkinTemplate texture = SkinTemplate::for_skin(c.appearance.skin);
  const Color bright = c.bright();
  const Color dim = c.dim();
  // While flashing, bright() and dim() are the same colour, so the skin's pattern disappears into
  // a solid body.
  qartore::render::rasterize_ribbon_shape(grid, shape->ribbon, c.scale, [&](const RibbonSample& s) -> std::optional<Color> {
    return texture.dim_at(s) ? dim : bright;
  });
  // Drawn after the ribbon, so the head covers the skin's pattern where the two overlap.
  if (const std::optional<HeadDisc>& disc = shape->head_disc)
    qartore::render::rasterize_disc(grid, disc->center.x, disc->center.y, disc->radius, c.scale, bright);
}

void render_eyes(const Chonker& c, PixelGrid& grid, std::span<const Vec2f> line) {
  const float s = c.width * c.scale;
  // At scale 2 eyes are drawn as pixels from width 4 up; below that overlay_face() writes them as
  // text. The two limits must stay matched, or a head gets both kinds or neither. At other scales
  // 4 pixels are enough.
  if (!(s >= 4.0f) || own_head_rule(c.appearance.skin) || (c.scale == 2.0f && s < 8.0f)) return;
  const std::optional<EyePoint> at = eye_point(c, line);
  if (!at) return;
  const auto [n, l, g] = eye_measures(s);
  const std::int64_t p = (n + 1) / 2;  // pupil size
  const std::int64_t ey = rnd(at->eye.y * c.scale);
  const std::int64_t ex = rnd(at->eye.x * c.scale);
  // With n = 4, l = 2 and p = 2 the eye, 5 pixels high, starts at ey − 4, or at ey − 1 when
  // heading left.
  const std::int64_t top = at->direction.x < -0.5f ? ey + l + p - n - 1 : ey - l - p;
  const std::int64_t first = ex - (g + 2 * n) / 2;
  for (const std::int64_t left : {first, first + n + g}) {
    if (c.eyes_closed) {
      fill_block(grid, left, top + p, n, 1, c.dim().scaled(closed_eye_factor));
      continue;
    }
    fill_block(grid, left, top, n, n + 1, eye_white);
    // The pupil sits at the eye's right edge when heading right and at its left edge otherwise.
    // Vertically it is centred: a 2-pixel pupil in a 5-pixel eye starts one row down.
    const std::int64_t pupil_left = at->direction.x > 0.5f ? left + (n - p) : left;
    fill_block(grid, pupil_left, top + (n + 1 - p) / 2, p, p, pupil_color);
  }
}

// --- tongue -------------------------------------------------------------------------

void render_tongue(const Chonker& c, PixelGrid& grid) {
  if (!c.tongue_out || !(c.width * c.scale >= 4.0f) || own_head_rule(c.appearance.skin)) return;
  const std::optional<HeadPose> mouth = c.mouth_pose();
  if (!mouth) return;
  // A phase from 0 to 1 sends the tongue out and back, longest at 0.5. Where the sine is 0.15 or
  // less nothing is drawn, so no stub shows at either end.
  const float s = std::sin(c.tongue_phase * std::numbers::pi_v<float>);
  if (!(s > 0.15f)) return;
  const float length = 0.45f * c.width * s;
  const qartore::render::TubeStyle style{.width = max_f(0.1f * c.width, 0.5f / c.scale), .scale = c.scale};
  const auto tube = [&](Vec2f from, Vec2f to) {
    const Vec2f points[] = {from, to};
    qartore::render::rasterize_tube(grid, points, style,
                                    [](const qartore::render::TubeSample&) { return std::optional(tongue_color); });
  };
  const Vec2f m = mouth->point;
  const Vec2f d = mouth->direction;
  // Under 8 pixels a fork would not be readable, so the tongue is one straight tube. Wider ones
  // fork at 60% of the length: width 4 at full reach gives a length of 1.8, a stem of 1.08 and
  // prongs reaching 0.72 further ahead and about 0.5 to each side.
  if (c.width * c.scale < 8.0f) {
    tube(m, m + d * length);
    return;
  }
  const Vec2f fork = m + d * (0.6f * length);
  const Vec2f ahead = fork + d * (0.4f * length);
  const Vec2f spread = Vec2f{d.y, -d.x} * (0.28f * length);
  tube(m, fork);
  tube(fork, ahead + spread);
  tube(fork, ahead - spread);
}

}  // namespace

// The spec borrows this object's cells and segment widths, so it must not outlive them or be used
// after they are resized.
SnakeBodySpec Chonker::body_spec() const& {
  SnakeBodySpec spec;
  if (segment_widths) spec.segment_widths = std::span<const std::int32_t>(*segment_widths);
  spec.cells = cells;
  spec.nose = nose;
  spec.width = width;
  spec.length = length;
  spec.scale = scale;
  spec.taper = taper;
  spec.tail_width = tail_width;
  spec.taper_trim = taper_trim;
  spec.skin = appearance.skin;
  spec.heading = heading;
  spec.cell_aligned = cell_aligned;
  return spec;
}

void Chonker::render_into(PixelGrid& grid) const {
  if (cells.empty()) return;
  // The glyph path returns early, so a body drawn as text gets no pixel eyes or tongue.
  if (glyph_fallback(*this)) {
    const std::size_t n = fallback_cells(*this);
    if (skeleton) stamp_bones(*this, grid, n);
    else stamp_glyphs(*this, grid, n);
    return;
  }
  // Shared by the skeleton and the eyes; render_body() builds its own line from the same spec, so
  // the two agree.
  const std::vector<Vec2f> line = body_spec().centerline();
  if (skeleton) {
    render_skeleton(*this, grid, line);
  } else {
    render_body(*this, grid);
    render_eyes(*this, grid, line);
  }
  render_tongue(*this, grid);
}

// Draws the ribbon and head disc alone: no glyph fallback, skeleton, eyes or tongue.
void Chonker::render_body_into(PixelGrid& grid) const { render_body(*this, grid); }

// --- face and mounts -------------------------------------------------------------------

std::optional<HeadPose> Chonker::head_pose() const { return body_spec().head_pose(); }

std::optional<HeadPose> Chonker::mouth_pose() const {
  const std::optional<HeadPose> head = head_pose();
  if (!head) return std::nullopt;
  const Vec2f h = head->point;
  const Vec2f d = head->direction;
  const bool sideways = std::fabs(d.x) > 0.5f;
  // Heading sideways, the mouth drops 0.18 widths below the centre, and t shortens the forward
  // reach so that it stays on the head's circle. Width 4 gives o = 0.72 and t = √(4 − 0.5184),
  // about 1.87.
  const float o = sideways ? 0.18f * width : 0.0f;
  const float half = 0.5f * width;
  const float t = std::sqrt(max_f(half * half - o * o, 0.0f));
  Vec2f mouth{h.x + d.x * t, h.y + d.y * t + o};
  if (width * scale < 8.0f) {
    // Narrow mouths sit on a pixel centre across the direction of travel.
    const auto snap = [&](float v) {
      // Pixel i has its centre at (i + 0.5) / scale. At scale 2, 3.1 becomes 5.7, rounds to 6 and
      // gives 3.25.
      return (round_half_away(v * scale - 0.5f) + 0.5f) / scale;
    };
    if (sideways) mouth.y = snap(mouth.y);
    else mouth.x = snap(mouth.x);
  }
  return HeadPose{mouth, d};
}

std::optional<Vec2f> Chonker::head_mount_with_setback(float setback) const {
  const std::optional<HeadPose> head = head_pose();
  if (!head) return std::nullopt;
  const Vec2f d = unit_vector(heading);
  Vec2f offset;
  if (width < 2.0f) {
    switch (heading) {
      case Direction2::Up: offset = {-1.0f, -0.5f}; break;
      case Direction2::Down: offset = {1.0f, -0.5f}; break;
      case Direction2::Left: offset = {0.0f, 0.0f}; break;
      case Direction2::Right: offset = {0.0f, -1.0f}; break;
    }
  } else {
    // The offset points to the snake's own left: screen left heading up, below heading left. It is
    // half the body width in pixel columns, halved again for rows, since a text row is two pixels
    // high: width 4 at scale 2 gives 4 columns or 2 rows.
    const float h = width * scale / 2.0f;
    switch (heading) {
      case Direction2::Up: offset = {-h, 0.0f}; break;
      case Direction2::Down: offset = {h, 0.0f}; break;
      case Direction2::Left: offset = {0.0f, h / 2.0f}; break;
      case Direction2::Right: offset = {0.0f, -h / 2.0f}; break;
    }
  }
  const Vec2f p = head->point;
  // A wide head centred between two rows (an odd width heading sideways)
  // rounds down, away from a right-heading snake's mount above it; heading
  // left the mount lies below, so the row rounds up, or the crown would sit a
  // row further out than on the same snake turned half round.
  const float row = (p.y - d.y * setback) * scale * 0.5f;
  const bool below = heading == Direction2::Left && width >= 2.0f;
  // The two roundings differ only at halves for rows that are not negative: 3.5 becomes 4 by
  // rounding away, but ceil(3.0) = 3 when heading left. The setback moves the mount against the
  // heading before rounding.
  return Vec2f{round_half_away((p.x - d.x * setback) * scale) + offset.x,
               (below ? std::ceil(row - 0.5f) : round_half_away(row)) + offset.y};
}

std::optional<Vec2f> Chonker::head_mount() const {
  return head_mount_with_setback(appearance.skin == SnakeSkin::Sausage ? width : 0.0f);
}

Color Chonker::bright() const { return flash ? flash_color : appearance.body_colors().body; }
Color Chonker::dim() const { return flash ? flash_color : appearance.body_colors().shade; }

void Chonker::overlay_face(Buffer& buffer) const {
  // Must run on the finished text buffer, as it replaces whole cells. It covers widths from 1 up
  // to but not including 4 at scale 2, where render_eyes() draws nothing.
  if (scale != 2.0f || own_head_rule(appearance.skin) || cells.empty() || !(width >= 1.0f && width < 4.0f)) return;
  std::int64_t column = 0;
  std::int64_t row = 0;
  if (width < 2.0f) {
    Vec2f head = to_vec2f(cells.front());
    if (!cell_aligned) head = head + unit_vector(heading) * nose;
    const float offset = rnd(width) % 2 != 0 ? 0.5f : 0.0f;
    column = 2 * floor_i64(head.x + offset);
    row = floor_i64(head.y + offset);
  } else {
    const std::vector<Vec2f> line = body_spec().centerline();
    if (line.empty()) return;
    // The eyes take two columns, so starting one before the centre puts the pair astride the line.
    // The 0.51 below picks the row above a line that runs on a row boundary: y = 5 gives row 4.
    column = rnd(2.0f * line.back().x) - 1;
    row = floor_i64(line.back().y - 0.51f);
  }
  // A two-cell body on y = 5 covers rows 4 and 5; heading left, the eyes move to the lower one.
  if (heading == Direction2::Left && std::fabs(width - 2.0f) <= width_tolerance) row += 1;
  // The last start column leaves room for both halves of the eyes. For buffers under 3 columns the
  // bound is 0, since std::clamp needs an upper limit no lower than the lower one.
  column = std::clamp<std::int64_t>(column, 0, buffer.width() < 3 ? 0 : buffer.width() - 2);
  row = std::clamp<std::int64_t>(row, 0, buffer.height() - 1);
  const auto x = static_cast<std::int32_t>(column);
  const auto y = static_cast<std::int32_t>(row);
  const Color background = bright();
  if (eyes_closed) {
    (void)buffer.write_cell(x, y, Cell::narrow("-", eye_black, background, 0));
    (void)buffer.write_cell(x + 1, y, Cell::narrow("-", eye_black, background, 0));
  } else {
    // The wide write gives its continuation cell the same background.
    (void)buffer.write_cell(x, y, Cell::wide("👀", eye_black, background, 0));
  }
}

// --- fitted canvas ----------------------------------------------------------------------

std::optional<ChonkerBuffer> Chonker::render_to_buffer() const {
  if (cells.empty() || !(scale > 0.0f)) return std::nullopt;
  float widest = width;
  if (taper) widest = max_f(widest, tail_width);
  if (segment_widths)
    for (const std::int32_t w : *segment_widths) widest = max_f(widest, static_cast<float>(w));
  // Room around the cells for the body's half width, nose and tongue, taken from the widest part:
  // a widest part of 2 gives 3 cells. Saturating to 32 bits keeps the 64-bit sums below from
  // overflowing.
  const std::int64_t margin = saturating_cast<std::int32_t>(std::ceil(1.5f * widest));

  std::int64_t min_x = cells.front().x, max_x = min_x, min_y = cells.front().y, max_y = min_y;
  for (const Vec2i cell : cells) {
    min_x = std::min<std::int64_t>(min_x, cell.x);
    max_x = std::max<std::int64_t>(max_x, cell.x);
    min_y = std::min<std::int64_t>(min_y, cell.y);
    max_y = std::max<std::int64_t>(max_y, cell.y);
  }
  const auto side = [&](std::int64_t span) {
    // The margin on both sides plus 5 cells of slack: margin 3 and a span of 9 make 20 cells, or
    // 40 pixels at scale 2.
    return saturating_cast<std::int32_t>(std::ceil(static_cast<float>(2 * margin + span + 5) * scale));
  };
  std::optional<PixelGrid> grid = PixelGrid::make(side(max_x - min_x), side(max_y - min_y));
  if (!grid) return std::nullopt;
  const std::int64_t origin_x = min_x - margin - 2;
  const std::int64_t origin_y = min_y - margin - 2;
  // The origin is returned to the caller in 32 bits; a clamped one would place the picture
  // wrongly, so the result is none instead.
  if (clamp_cast<std::int32_t>(origin_x) != origin_x || clamp_cast<std::int32_t>(origin_y) != origin_y)
    return std::nullopt;
  const Vec2i origin{static_cast<std::int32_t>(origin_x), static_cast<std::int32_t>(origin_y)};

  // Works on a copy moved by the origin, so the smallest cell lands margin + 2 cells inside the
  // canvas and this object keeps its own coordinates.
  Chonker local = *this;
  for (Vec2i& cell : local.cells)
    cell = {clamp_cast<std::int32_t>(cell.x - origin_x), clamp_cast<std::int32_t>(cell.y - origin_y)};
  local.render_into(*grid);
  Buffer buffer = grid->to_buffer();
  local.overlay_face(buffer);
  return ChonkerBuffer{std::move(buffer), origin};
}

}  // namespace qarto::skins

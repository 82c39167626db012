/*
 * Draws a die by picking a mode from the size and painting the surface to match. Cube and Flat
 * prepare their pips in the constructor and offer classify, which gives the class of a point;
 * compose works with either and reduces eight samples per cell to one glyph and at most two
 * colours. Classes 0 to 2 are body shades and 3 is the pip, matching the order of the colour
 * array. Small faces get their pips from braille_pips, which has to run after compose because it
 * overwrites cells.
 */
#include "qartore/table/die.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "qartore/attributes/spec.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/table/pips.hpp"
#include "qartore/table/table.hpp"

namespace qartore::table::die {

using core::Vec2f;
using render::Color;
using scene::SceneNode;

namespace {

constexpr Color default_body = pips::ivory;
constexpr Color default_pips = pips::black;
constexpr float cube_c = 0.57735026f;  // 1/√3
constexpr float cube_d = 1.1547005f;   // 2/√3
// 0.085 squared, in units of the face's edge, so a pip spans 17% of it.
constexpr float pip_radius_squared = 0.0072250003f;

// A sample outside the die.
constexpr std::int8_t outside = -1;
constexpr std::int8_t pip_class = 3;

Vec2f divided(Vec2f p, float m) { return {p.x / m, p.y / m}; }

// A parallelogram o + α·u + β·v, 0 ≤ α, β ≤ 1, and its pips.
struct Face {
  Vec2f o, u, v;
  std::int8_t shade = 0;
  std::array<Vec2f, 6> pips{};
  std::size_t pip_count = 0;

  // (α, β) of a point relative to the face's origin.
  Vec2f solve(Vec2f p) const {
    // Cramer's rule, which needs u and v not to be parallel; for the three cube faces the
    // determinant is 2/√3.
    const float det = u.x * v.y - u.y * v.x;
    return {(p.x * v.y - p.y * v.x) / det, (u.x * p.y - u.y * p.x) / det};
  }
};

// Faces showing 1 … 6 on top: the left and right faces' values.
constexpr std::array<std::int32_t, 6> left_values{2, 6, 2, 2, 1, 5};
// Read with left_values at the same index, value - 1. No two of the three visible values add up to
// 7, as opposite sides of a die do, and each triple turns in the same sense, so the six views
// belong to one die. With 4 on top, 2 is left and 1 right.
constexpr std::array<std::int32_t, 6> right_values{3, 3, 6, 1, 3, 3};

struct Cube {
  std::array<Face, 3> faces;
  Vec2f centre;
  float m = 0.0f;

  Cube(std::int32_t value, std::int32_t w, std::int32_t h, float scale) : m(scale) {
    centre = {static_cast<float>(w), static_cast<float>(2 * std::int64_t{h})};
    // Top, left and right faces meet at the centre, in units where the cube is 2 wide and 4/√3
    // high; m scales this to sub-pixels.
    faces[0] = {{0, -cube_d}, {1, cube_c}, {-1, cube_c}, 0};
    faces[1] = {{-1, -cube_c}, {1, cube_c}, {0, cube_d}, 1};
    faces[2] = {{0, 0}, {1, -cube_c}, {0, cube_d}, 2};
    const std::array<std::int32_t, 3> shown{value, left_values[value - 1], right_values[value - 1]};
    for (std::size_t f = 0; f < faces.size(); ++f) {
      Face& face = faces[f];
      for (const Vec2f pip : pips::pip_positions(shown[f])) {
        // Pip positions are relative to the middle of a face, hence the 0.5. Rounding the centre
        // to a whole sub-pixel gives the pips of one face the same pattern of samples.
        const Vec2f at = (face.o + face.u * (pip.x + 0.5f) + face.v * (pip.y + 0.5f)) * m + centre;
        face.pips[face.pip_count++] = {std::round(at.x), std::round(at.y)};
      }
    }
  }

  std::int8_t classify(Vec2f p) const {
    const Vec2f q = divided(p - centre, m);
    for (const Face& face : faces) {
      const Vec2f ab = face.solve(q - face.o);
      // The bounds are inclusive, so a sample on a shared edge goes to the earlier face.
      if (ab.x < 0.0f || ab.x > 1.0f || ab.y < 0.0f || ab.y > 1.0f) continue;
      for (std::size_t i = 0; i < face.pip_count; ++i) {
        // Measured in face coordinates, so the circle is slanted with the face.
        const Vec2f e = face.solve(divided(p - face.pips[i], m));
        if (e.x * e.x + e.y * e.y <= pip_radius_squared) return pip_class;
      }
      return face.shade;
    }
    return outside;
  }
};

struct Flat {
  Vec2f c;
  float h = 0.0f;
  float r = 0.0f;
  bool drawn_pips = false;
  // Pip discs: centre and squared radius.
  std::array<Vec2f, 6> pips{};
  std::size_t pip_count = 0;
  float pip_r2 = 0.0f;

  Flat(std::int32_t value, std::int32_t w, std::int32_t height, std::int32_t s, bool with_pips) : drawn_pips(with_pips) {
    // Snaps the face to whole cells: x0 to a multiple of 2, y0 to a multiple of 4. With W = 11 and
    // s = 16, 11 - 8 = 3 becomes 2.
    const std::int64_t x0 = (std::int64_t{w} - s / 2) / 2 * 2;
    const std::int64_t y0 = (2 * std::int64_t{height} - s / 2) / 4 * 4;
    const float half = static_cast<float>(s / 2);
    c = {static_cast<float>(x0) + half, static_cast<float>(y0) + half};
    h = static_cast<float>(s) / 2.0f;
    const float side = static_cast<float>(s);
    r = std::max(0.12f * side, 0.5f);
    if (!with_pips) return;
    const float delta = std::max(std::round(0.15f * side), 1.0f);
    const float rho = delta / 2.0f;
    pip_r2 = delta * delta / 4.0f;
    for (const Vec2f pip : pips::pip_positions(value)) {
      // The corner is rounded and the half diameter added back, so a disc of whole diameter lines
      // up with the sub-pixel grid.
      const Vec2f corner{std::round(pip.x * side + c.x - rho), std::round(pip.y * side + c.y - rho)};
      pips[pip_count++] = corner + Vec2f{rho, rho};
    }
  }

  std::int8_t classify(Vec2f p) const {
    const float dx = std::fabs(p.x - c.x);
    const float dy = std::fabs(p.y - c.y);
    if (dx > h || dy > h) return outside;
    // Distances past the start of the corner arc. With one of them 0 the test below reduces to the
    // straight side, so it cuts off the corners alone.
    const float ex = std::max(dx - h + r, 0.0f);
    const float ey = std::max(dy - h + r, 0.0f);
    if (ex * ex + ey * ey > r * r) return outside;
    for (std::size_t i = 0; i < pip_count; ++i) {
      const Vec2f d = p - pips[i];
      if (d.x * d.x + d.y * d.y <= pip_r2) return pip_class;
    }
    return 0;
  }
};

// The class among `among` with the largest count, ties to the higher class.
std::int8_t leading(const std::array<std::int32_t, 4>& counts, std::initializer_list<std::int8_t> among) {
  // The list must not be empty and must ascend, since a tie goes to the later entry: 4 against 4
  // among {0, 1} gives 1.
  std::int8_t best = *among.begin();
  for (const std::int8_t c : among) {
    if (counts[c] >= counts[best]) best = c;
  }
  return best;
}

// Every cell from its eight samples: the silhouette in the dominant face
// colour at the edges, the two leading colours (pips first) inside.
template <typename Shape>
void compose(render::BufferBuilder& builder, const Shape& shape, const std::array<Color, 4>& colours) {
  for (std::int32_t row = 0; row < builder.height(); ++row) {
    for (std::int32_t column = 0; column < builder.width(); ++column) {
      std::array<std::int8_t, 8> classes{};
      std::array<std::int32_t, 4> counts{};
      std::int32_t inside = 0;
      for (std::int32_t i = 0; i < 8; ++i) {
        classes[i] = shape.classify(sample_centre(column, row, i));
        if (classes[i] == outside) continue;
        ++counts[classes[i]];
        ++inside;
      }
      if (inside == 0) continue;
      const bool full = inside == 8;
      const bool pips = counts[pip_class] > 0;
      const std::int8_t best = leading(counts, {0, 1, 2});
      // Pips are drawn in fully covered cells alone; a cell on the edge takes one body colour for
      // all its covered samples.
      const std::int8_t primary = full && pips ? pip_class : best;
      std::int8_t secondary = best;
      // Without pips the background is the runner-up among the other two shades: counts of 5, 3
      // and 0 give primary 0 and secondary 1. A third shade in the cell falls into the background.
      if (!pips) secondary = best == 0 ? leading(counts, {1, 2}) : best == 1 ? leading(counts, {0, 2}) : leading(counts, {0, 1});
      std::uint8_t mask = 0;
      for (std::int32_t i = 0; i < 8; ++i) {
        if (classes[i] != outside && (classes[i] == primary || !full)) mask |= static_cast<std::uint8_t>(1u << i);
      }
      const std::optional<Color> bg = full ? std::optional(colours[secondary]) : std::nullopt;
      (void)builder.write_cell(column, row, render::Cell::narrow(octant_text(mask), colours[primary], bg, 0));
    }
  }
}

// One dot per pip, each cell holding dots rewritten as braille.
void braille_pips(render::BufferBuilder& builder, std::int32_t value, const Flat& face, std::int32_t s, Color body,
                  Color pip) {
  const float side = static_cast<float>(s);
  // Keyed by row, then column. The dots are merged first because each write replaces the cell, and
  // a second pip in it would erase the first.
  std::map<std::pair<std::int64_t, std::int64_t>, std::uint8_t> cells;
  const std::int64_t columns = 2 * std::int64_t{builder.width()};
  const std::int64_t rows = 4 * std::int64_t{builder.height()};
  for (const Vec2f p : pips::pip_positions(value)) {
    const std::int64_t x = core::saturating_cast<std::int32_t>(std::round(p.x * side + face.c.x - 0.5f));
    const std::int64_t y = core::saturating_cast<std::int32_t>(std::round(p.y * side + face.c.y - 0.5f));
    if (x < 0 || y < 0 || x >= columns || y >= rows) continue;
    cells[{y / 4, x / 2}] |= sample_bit(static_cast<std::int32_t>(x % 2), static_cast<std::int32_t>(y % 4));
  }
  for (const auto& [cell, mask] : cells) {
    (void)builder.write_cell(static_cast<std::int32_t>(cell.second), static_cast<std::int32_t>(cell.first),
                             render::Cell::narrow(braille_text(mask), pip, body, 0));
  }
}

}  // namespace

attributes::NodeTypeId die_type() { return attributes::NodeTypeId("table.die"); }
attributes::AttributeId attr_die_value() { return attributes::AttributeId("die.value"); }
attributes::AttributeId attr_die_body() { return attributes::AttributeId("die.body"); }
attributes::AttributeId attr_die_pips() { return attributes::AttributeId("die.pips"); }

DieMode die_mode(std::int32_t width, std::int32_t height) {
  const std::int64_t a = std::min(2 * std::int64_t{width}, 4 * std::int64_t{height});
  const float m = std::min(static_cast<float>(height) / cube_c, static_cast<float>(width));
  // The cube is tried first: 20 × 10 cells give m = 17.3 and a cube, 20 × 9 give 15.6 and a flat
  // face with a = 36. 4 × 2 give a = 8 and braille, 3 × 2 a digit.
  if (m >= 16.0f) return DieMode::Cube;
  if (a >= 16) return DieMode::FlatPips;
  if (a >= 8) return DieMode::FlatBraille;
  return DieMode::Digit;
}

std::optional<renderer::LayerRequest> render_die(const SceneNode& node, const renderer::RenderContext&) {
  const core::Size2i size = piece_size(node);
  auto builder = piece_surface(size);
  if (!builder) return std::nullopt;
  const std::int32_t w = size.width;
  const std::int32_t h = size.height;
  const std::int32_t value = std::clamp(int_attr_or(node, attr_die_value(), 6), 1, 6);
  const Color body = color_attr_or(node, attr_die_body(), default_body);
  const Color pip = color_attr_or(node, attr_die_pips(), default_pips);
  const std::array<Color, 4> colours{body, shade(body, 0.72f), shade(body, 0.88f), pip};

  // The surface exists, so 2W and 4H fit in 32 bits.
  const std::int32_t a = std::min(2 * w, 4 * h);
  // A multiple of 4 covers whole cells both ways: 18 becomes 16, which is 8 columns by 4 rows.
  const std::int32_t s = a / 4 * 4;
  switch (die_mode(w, h)) {
    case DieMode::Cube:
      compose(*builder, Cube(value, w, h, std::min(static_cast<float>(h) / cube_c, static_cast<float>(w))), colours);
      break;
    case DieMode::FlatPips: compose(*builder, Flat(value, w, h, s, true), colours); break;
    case DieMode::FlatBraille: {
      const Flat face(value, w, h, s, false);
      compose(*builder, face, colours);
      braille_pips(*builder, value, face, s, body, pip);
      break;
    }
    case DieMode::Digit:
      (void)builder->write_cell((w - 1) / 2, (h - 1) / 2, render::Cell::narrow(std::to_string(value), pip, body, 0));
      break;
  }
  return piece_layer(std::move(*builder).into_buffer());
}

scene::SceneResult<void> register_type(scene::TypeRegistry& registry) {
  // The 6 repeats the fallback in render_die; the two have to change together.
  auto registration = scene::NodeTypeRegistration(die_type(), "die")
                          .with_attributes({
                              attributes::spec::int_attr(attr_die_value(), "value (1-6)", 6),
                              color_spec(attr_die_body(), "body colour", default_body),
                              color_spec(attr_die_pips(), "pip colour", default_pips),
                          });
  registration.render = render_die;
  return registry.register_type(std::move(registration));
}

}  // namespace qartore::table::die

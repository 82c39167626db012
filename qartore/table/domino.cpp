/*
 * Draws a tile in the frame of an upright domino and turns it to one of four directions. geometry
 * derives the sizes from the node and the turn; render_domino then stamps the pips of both halves
 * into a PipMask before its cell loop, which tests eight samples per cell against the rounded
 * outline, the mask and the divider. Pips are rotated forwards onto the surface, samples backwards
 * into the tile, so both must use the same Turn.
 */
#include "qartore/table/domino.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/table/pips.hpp"
#include "qartore/table/table.hpp"

namespace qartore::table::domino {

using core::Vec2f;
using render::Color;
using scene::SceneNode;

namespace {

constexpr Color default_body = pips::ivory;
constexpr Color default_pips = pips::black;

// (sine, cosine) of the turn from the upright tile, y pointing down.
struct Turn {
  // The defaults are the quarter turn clockwise, which turn returns for text it does not know.
  float sin = 1.0f;
  float cos = 0.0f;
};

Turn turn(std::string_view direction) {
  if (direction == "up") return {0.0f, 1.0f};
  if (direction == "down") return {0.0f, -1.0f};
  if (direction == "left") return {-1.0f, 0.0f};
  return {};
}

DominoGeometry geometry(std::int32_t w, std::int32_t h, Turn t) {
  DominoGeometry g;
  // The tile is s by 2s, and its extent along each axis must fit 2W and 4H sub-pixels. Lying on
  // its side in 10 × 3 cells it gets min(20 / 2, 12 / 1) = 10.
  g.s = std::min(2.0f * static_cast<float>(w) / (std::fabs(t.cos) + 2.0f * std::fabs(t.sin)),
                 4.0f * static_cast<float>(h) / (std::fabs(t.sin) + 2.0f * std::fabs(t.cos)));
  if (g.s >= 12.0f) g.pip = std::max(std::round(2.0f * std::min(std::max(0.07f * g.s, 0.65f), 0.14f * g.s)), 1.0f);
  // The small addition lets samples exactly half a sub-pixel from the middle pass the ≤ test; at s
  // = 16 the divider is two sub-pixels thick.
  g.divider = std::max(0.025f * g.s, 0.5f) + 0.00001f;
  return g;
}

// Pip discs stamped once into a byte grid of 2W × 4H sub-pixels, so that a
// sample asks one lookup instead of a distance to every pip.
class PipMask {
 public:
  PipMask(std::int32_t w, std::int32_t h) : columns_(2 * std::int64_t{w}), rows_(4 * std::int64_t{h}) {
    marks_.assign(static_cast<std::size_t>(columns_ * rows_), 0);
  }

  void stamp(Vec2f corner, const std::vector<std::pair<std::int32_t, std::int32_t>>& offsets) {
    const std::int64_t cx = core::saturating_cast<std::int32_t>(std::round(corner.x));
    const std::int64_t cy = core::saturating_cast<std::int32_t>(std::round(corner.y));
    for (const auto& [k, j] : offsets) {
      // The sums are 64-bit because the corner may be saturated at the 32-bit limit; dots off the
      // grid are dropped.
      const std::int64_t x = cx + k;
      const std::int64_t y = cy + j;
      if (x >= 0 && y >= 0 && x < columns_ && y < rows_) marks_[static_cast<std::size_t>(y * columns_ + x)] = 1;
    }
  }
  // The coordinates must lie within 2W × 4H, as those of the cell loop do.
  bool marked(std::int32_t x, std::int32_t y) const {
    return marks_[static_cast<std::size_t>(std::int64_t{y} * columns_ + x)] != 0;
  }

 private:
  std::int64_t columns_;
  std::int64_t rows_;
  std::vector<std::uint8_t> marks_;
};

// The offsets of a filled disc of diameter δ, row by row.
std::vector<std::pair<std::int32_t, std::int32_t>> pip_stamp(float delta) {
  // delta is a whole number, as geometry rounds it. A diameter of 2 fills 4 dots, 3 fills 9, and 4
  // leaves out its corners (1.5² + 1.5² = 4.5 > 4), giving 12.
  const auto d = static_cast<std::int32_t>(delta);
  const float rho = delta / 2.0f;
  std::vector<std::pair<std::int32_t, std::int32_t>> offsets;
  for (std::int32_t j = 0; j < d; ++j) {
    for (std::int32_t k = 0; k < d; ++k) {
      const float dx = static_cast<float>(k) + 0.5f - rho;
      const float dy = static_cast<float>(j) + 0.5f - rho;
      if (dx * dx + dy * dy <= rho * rho) offsets.emplace_back(k, j);
    }
  }
  return offsets;
}

}  // namespace

attributes::NodeTypeId domino_type() { return attributes::NodeTypeId("table.domino"); }
attributes::AttributeId attr_domino_first() { return attributes::AttributeId("domino.first"); }
attributes::AttributeId attr_domino_second() { return attributes::AttributeId("domino.second"); }
attributes::AttributeId attr_domino_body() { return attributes::AttributeId("domino.body"); }
attributes::AttributeId attr_domino_pips() { return attributes::AttributeId("domino.pips"); }

DominoGeometry domino_geometry(std::int32_t width, std::int32_t height, std::string_view direction) {
  return geometry(width, height, turn(direction));
}

std::optional<renderer::LayerRequest> render_domino(const SceneNode& node, const renderer::RenderContext&) {
  const core::Size2i size = piece_size(node);
  auto builder = piece_surface(size);
  if (!builder) return std::nullopt;
  const std::int32_t w = size.width;
  const std::int32_t h = size.height;
  const Turn t = turn(node.attr_str(scene::attr_node_direction(), "right"));
  const std::int32_t first = std::clamp(int_attr_or(node, attr_domino_first(), 6), 0, 6);
  const std::int32_t second = std::clamp(int_attr_or(node, attr_domino_second(), 3), 0, 6);
  const Color body = color_attr_or(node, attr_domino_body(), default_body);
  const Color ink = color_attr_or(node, attr_domino_pips(), default_pips);

  const DominoGeometry g = geometry(w, h, t);
  const float s = g.s;
  const float r = 0.12f * s;
  const float rho = g.pip / 2.0f;
  const Vec2f c{static_cast<float>(w), 2.0f * static_cast<float>(h)};

  PipMask mask(w, h);
  const auto stamp = pip_stamp(g.pip);
  // In the upright frame the first half is centred s/2 above the middle, y pointing down; turned
  // to "right" it lands on the right.
  for (const auto& [count, half] : {std::pair{first, -s / 2.0f}, std::pair{second, s / 2.0f}}) {
    for (const Vec2f p : pips::pip_positions(count)) {
      const float x = p.x * s;
      const float y = p.y * s + half;
      mask.stamp({c.x + x * t.cos - y * t.sin - rho, c.y + x * t.sin + y * t.cos - rho}, stamp);
    }
  }

  // Below 12 the pip is a single sub-pixel and is shown as a braille dot; the same limit stands in
  // geometry and must change with it.
  const bool fine = s >= 12.0f;
  const bool divided = s >= 16.0f;
  for (std::int32_t row = 0; row < h; ++row) {
    for (std::int32_t column = 0; column < w; ++column) {
      std::uint8_t cover = 0;
      std::uint8_t dark = 0;
      for (std::int32_t i = 0; i < 8; ++i) {
        const Vec2f d = sample_centre(column, row, i) - c;
        // The inverse turn. Signs are dropped because the outline and the divider are symmetric
        // about both axes.
        const float across = std::fabs(t.cos * d.x + t.sin * d.y);
        const float along = std::fabs(t.cos * d.y - t.sin * d.x);
        const float ex = std::max(across - (s / 2.0f - r), 0.0f);
        const float ey = std::max(along - (s - r), 0.0f);
        if (ex * ex + ey * ey > r * r) continue;
        const auto bit = static_cast<std::uint8_t>(1u << i);
        cover |= bit;
        const bool pip = mask.marked(2 * column + i % 2, 4 * row + i / 2);
        if (pip || (divided && across < 0.38f * s && along <= g.divider)) dark |= bit;
      }
      if (cover == 0) continue;
      // Ink needs the foreground, so a cell with any has the body as background over its whole
      // area. Without ink the body is the foreground, cut to the covered samples when fine and a
      // full block otherwise.
      const render::Cell cell = dark == 0
                                    ? render::Cell::narrow(fine ? octant_text(cover) : "█", body, std::nullopt, 0)
                                    : render::Cell::narrow(fine ? octant_text(dark) : braille_text(dark), ink, body, 0);
      (void)builder->write_cell(column, row, cell);
    }
  }
  return piece_layer(std::move(*builder).into_buffer());
}

scene::SceneResult<void> register_type(scene::TypeRegistry& registry) {
  // The direction comes from the scene's own attribute and is not declared here.
  auto registration = scene::NodeTypeRegistration(domino_type(), "domino")
                          .with_attributes({
                              attributes::spec::int_attr(attr_domino_first(), "first pips (0-6)", 6),
                              attributes::spec::int_attr(attr_domino_second(), "second pips (0-6)", 3),
                              color_spec(attr_domino_body(), "body colour", default_body),
                              color_spec(attr_domino_pips(), "pip colour", default_pips),
                          });
  registration.render = render_domino;
  return registry.register_type(std::move(registration));
}

}  // namespace qartore::table::domino

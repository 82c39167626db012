/*
 * Draws a backgammon board by sampling it at 2 × 4 sub-pixels per cell. The geometry is worked out
 * once per drawing from the size and direction; each sub-pixel is then turned into the board's own
 * along and across coordinates and classed as field, red, white or wood. The eight classes of a
 * cell become one octant glyph with a text and a background colour.
 */
#include "qartore/table/backgammon_board.hpp"

#include <algorithm>
#include <array>

#include "qartore/table/table.hpp"

namespace qartore::table::backgammon_board {

using render::Color;
using scene::SceneNode;

namespace {

constexpr Color default_field{39, 91, 66};
constexpr Color default_red{165, 55, 46};
constexpr Color default_white{241, 232, 210};
constexpr Color default_wood{105, 66, 42};

// The values index the colour array in render_board, so both must keep the same order.
enum : std::uint8_t { field = 0, red = 1, white = 2, wood = 3 };

enum class Facing : std::uint8_t { Right, Left, Up, Down };

// board_geometry tests the same "up" and "down" texts itself to swap the extents; the two must
// agree, or the turned coordinates would not fit the board.
Facing facing(std::string_view direction) {
  if (direction == "left") return Facing::Left;
  if (direction == "up") return Facing::Up;
  if (direction == "down") return Facing::Down;
  return Facing::Right;
}

struct Board {
  BoardGeometry g;
  Facing facing = Facing::Right;

  // Turns the sub-pixel into the board's frame first, so that one set of tests serves all four
  // facings. Wood is tested before the rest, so the code below never sees a position on the bar.
  std::uint8_t classify(std::int32_t x, std::int32_t y) const {
    std::int32_t along = x;
    std::int32_t across = y;
    switch (facing) {
      case Facing::Right: break;
      case Facing::Left: along = g.f - 1 - x, across = g.e - 1 - y; break;
      case Facing::Up: along = g.f - 1 - y, across = x; break;
      case Facing::Down: along = y, across = g.e - 1 - x; break;
    }
    if (along < g.t || along >= g.f - g.t || across < g.a || across >= g.e - g.a || (g.x1 <= along && along < g.x2)) {
      return wood;
    }
    if (g.plain) return field;
    std::int32_t d = across - g.a;
    const bool near = d < g.point_length;
    if (!near) {
      // Not in the near row, so the depth is measured again from the opposite side. Each row takes
      // at most two fifths of the field, so the two never meet.
      d = (g.e - g.a) - 1 - across;
      if (d >= g.point_length) return field;
    }
    std::int32_t a = along - g.x0;
    // Taking out the bar's width makes the twelve points one unbroken run, and `j` counts straight
    // across the bar.
    if (along >= g.x2) a -= g.b;
    if (a < 0 || a >= 12 * g.point_width) return field;
    const std::int32_t j = a / g.point_width;
    const std::int32_t o = a % g.point_width;
    const std::int32_t l = g.point_length;
    // The width at depth `d`, rounded up so that the tip never vanishes. With a point 10 wide and
    // 25 long it is 10 at the base and 1 at d = 24, where v = 4 centres it.
    const std::int32_t w = ((l - d) * g.point_width + l - 1) / l;
    const std::int32_t v = (g.point_width - w) / 2;
    if (o < v || o >= v + w) return field;
    // Even points are red in the near row and white in the far one, so points facing each other
    // differ in colour.
    return near == (j % 2 == 0) ? red : white;
  }
};

}  // namespace

attributes::NodeTypeId backgammon_board_type() { return attributes::NodeTypeId("table.backgammon_board"); }
attributes::AttributeId attr_backgammon_field() { return attributes::AttributeId("backgammon.field"); }
attributes::AttributeId attr_backgammon_red() { return attributes::AttributeId("backgammon.red"); }
attributes::AttributeId attr_backgammon_white() { return attributes::AttributeId("backgammon.white"); }
attributes::AttributeId attr_backgammon_wood() { return attributes::AttributeId("backgammon.wood"); }

BoardGeometry board_geometry(std::int32_t width, std::int32_t height, std::string_view direction) {
  BoardGeometry g;
  const bool upright = direction == "up" || direction == "down";
  g.f = upright ? 4 * height : 2 * width;
  g.e = upright ? 2 * width : 4 * height;
  g.g = upright ? 4 : 2;
  g.q = upright ? 2 : 4;
  // For 80 × 24 cells lying along the node: f = 160, e = 96, c = 3, t = 2, a = 4, b = 4, points 12
  // wide and 35 long, x0 = 6 and the bar at [78, 82). Frame, bar and point widths are whole cells,
  // as a cell has only two colours to show.
  const std::int32_t c = std::max(std::min(2 * width, 4 * height) / 32, 1);
  g.t = g.g * std::max(c / g.g, 1);
  g.a = g.q * std::max(c / g.q, 1);
  g.b = g.g * std::max((g.f / 28) / g.g, 1);
  g.point_width = g.g * std::max(((g.f - 2 * g.t - g.b) / 12) / g.g, 0);
  g.point_length = std::max((2 * (g.e - 2 * g.a)) / 5, 0);
  // classify divides by both point sizes, so it relies on this flag to stop it before either can
  // be 0; past this test the length is at least 2.
  g.plain = g.point_width == 0 || 2 * (g.e - 2 * g.a) < 10;
  // The halving rounds down, also below zero.
  const std::int32_t span = g.f - g.b - 12 * g.point_width;
  const std::int32_t m = span >= 0 ? span / 2 : (span - 1) / 2;
  // Rounds down to a cell border. The double remainder keeps that true below zero: m = -3 with g =
  // 4 gives -4.
  g.x0 = m - (m % g.g + g.g) % g.g;
  g.x1 = g.x0 + 6 * g.point_width;
  g.x2 = g.x1 + g.b;
  return g;
}

std::optional<renderer::LayerRequest> render_board(const SceneNode& node, const renderer::RenderContext&) {
  const core::Size2i size = piece_size(node);
  // The surface bounds W × H, so every extent below fits in 32 bits.
  auto builder = piece_surface(size);
  if (!builder) return std::nullopt;
  const std::string_view direction = node.attr_str(scene::attr_node_direction(), "right");
  const Board board{board_geometry(size.width, size.height, direction), facing(direction)};
  const std::array<Color, 4> colours{color_attr_or(node, attr_backgammon_field(), default_field),
                                     color_attr_or(node, attr_backgammon_red(), default_red),
                                     color_attr_or(node, attr_backgammon_white(), default_white),
                                     color_attr_or(node, attr_backgammon_wood(), default_wood)};
  for (std::int32_t row = 0; row < size.height; ++row) {
    for (std::int32_t column = 0; column < size.width; ++column) {
      std::array<std::uint8_t, 8> classes{};
      // Samples run left to right, then down: in column 3, row 2, sample 5 lies at x = 7, y = 10.
      for (std::int32_t i = 0; i < 8; ++i) classes[i] = board.classify(2 * column + i % 2, 4 * row + i / 2);
      std::uint8_t mask = 0;
      std::optional<Color> fg;
      for (std::int32_t i = 1; i < 8; ++i) {
        // The top left sample sets the background, so bit 0 is never set. Samples of another class
        // set their bit and take the colour of the first such class; a cell of one class keeps
        // mask 0 and no text colour.
        if (classes[i] == classes[0]) continue;
        mask |= static_cast<std::uint8_t>(1u << i);
        if (!fg) fg = colours[classes[i]];
      }
      (void)builder->write_cell(column, row, render::Cell::narrow(octant_text(mask), fg, colours[classes[0]], 0));
    }
  }
  return piece_layer(std::move(*builder).into_buffer());
}

scene::SceneResult<void> register_type(scene::TypeRegistry& registry) {
  auto registration = scene::NodeTypeRegistration(backgammon_board_type(), "backgammon board")
                          .with_attributes({
                              color_spec(attr_backgammon_field(), "playing field", default_field),
                              color_spec(attr_backgammon_red(), "red points", default_red),
                              color_spec(attr_backgammon_white(), "white points", default_white),
                              color_spec(attr_backgammon_wood(), "frame and bar", default_wood),
                          });
  registration.render = render_board;
  return registry.register_type(std::move(registration));
}

}  // namespace qartore::table::backgammon_board

// The backgammon board `table.backgammon_board`: a wooden frame, a central
// bar and 24 triangular points, 12 along each long side, in alternating red
// and white, drawn in integer sub-pixels. "right" (the default and any other
// text) lays the board along the node, "left" turns it half round, "up" and
// "down" stand it upright. Counters are separate nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "qartore/attributes/ids.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::table::backgammon_board {

attributes::NodeTypeId backgammon_board_type();  // table.backgammon_board
attributes::AttributeId attr_backgammon_field();  // backgammon.field
attributes::AttributeId attr_backgammon_red();    // backgammon.red
attributes::AttributeId attr_backgammon_white();  // backgammon.white
attributes::AttributeId attr_backgammon_wood();   // backgammon.wood

// The board's proportions in sub-pixels: long extent F, short extent E, end
// and side frames T and A, bar width B, point width and length, where the
// points start (x0) and the bar's span [X1, X2).
struct BoardGeometry {
  std::int32_t f = 0, e = 0;
  std::int32_t g = 2, q = 4;  // sub-pixels per cell along and across
  std::int32_t t = 0, a = 0, b = 0;
  std::int32_t point_width = 0, point_length = 0;
  std::int32_t x0 = 0, x1 = 0, x2 = 0;
  bool plain = false;  // no points: too short or too narrow for them
};
// For a node of W × H cells that a buffer can hold.
BoardGeometry board_geometry(std::int32_t width, std::int32_t height, std::string_view direction);

// W × H cells, every one written. None below one cell.
std::optional<renderer::LayerRequest> render_board(const scene::SceneNode& node,
                                                   const renderer::RenderContext& context);

scene::SceneResult<void> register_type(scene::TypeRegistry& registry);

}  // namespace qartore::table::backgammon_board

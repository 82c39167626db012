// The chequered grid board `table.grid_board`: up to 128 × 128 squares in
// whole cells, optionally framed by file letters and rank numbers
// ("coordinates") or with every square numbered back and forth ("numbers").
// "up" and "down" stand the board on its side; "left" shows it from the
// other side. Square (file 0, rank 0) is dark.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::table::grid_board {

attributes::NodeTypeId grid_board_type();            // table.grid_board
attributes::AttributeId attr_grid_board_markings();  // grid_board.markings
attributes::AttributeId attr_grid_board_rows();      // grid_board.rows
attributes::AttributeId attr_grid_board_columns();   // grid_board.columns
attributes::AttributeId attr_grid_board_light();     // grid_board.light
attributes::AttributeId attr_grid_board_dark();      // grid_board.dark

// markings "none" (or "coordinates", "numbers"), 8 rows, 8 columns, white
// light and black dark squares.
std::vector<attributes::AttributeSpec> board_attributes();

// A file in bijective base 26: 0 "a", 25 "z", 26 "aa".
std::string file_label(std::int32_t file);

// W × H cells, every one written; none below one cell.
std::optional<renderer::LayerRequest> render_board(const scene::SceneNode& node,
                                                   const renderer::RenderContext& context);

scene::SceneResult<void> register_type(scene::TypeRegistry& registry);

}  // namespace qartore::table::grid_board

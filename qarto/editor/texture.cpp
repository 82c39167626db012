/*
 * Turns the brush's glyph text and optional colours into a cell.
 */
#include "qarto/editor/texture.hpp"

namespace qarto::editor {

qartore::render::Cell Brush::cell() const {
  return qartore::render::Cell{qartore::render::Glyph::from_text(glyph), fg, bg, 0, {}};
}

}  // namespace qarto::editor

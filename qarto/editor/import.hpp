// The sprite import sheet ("cellarize" in the editor's texts): the form over
// the asset preview that turns a source image into a set of sprites, with the
// nodes of its inputs and the last preview that converted; and the three
// pure pieces of the form: reading the width, proposing a stem, and the cell
// size a width gives. Mounting, validating, previewing and committing the
// sheet are `EditorApp` operations (app.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qartore/core/ids.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/sprite_import/import.hpp"

namespace qarto::editor {

// Width and height in pixels.
using ImageSizePx = std::pair<std::uint32_t, std::uint32_t>;
// Columns and rows.
using CellSize = std::pair<std::int32_t, std::int32_t>;

struct ImportSheet {
  // The source image's asset path.
  std::string source;
  // The last preview that converted.
  std::optional<qartore::render::Sprite> preview;
  // The validation or conversion error the sheet shows.
  std::optional<std::string> error;
  // The sheet's column in the shell scene, and its widgets.
  qartore::core::NodeId frame;
  qartore::core::NodeId stem_input;
  qartore::core::NodeId width_input;
  // "chafa" at 0, "ascii" at 1.
  qartore::core::NodeId mode_tabs;
  qartore::core::NodeId import_button;
  qartore::core::NodeId cancel_button;
  // The source's width and height in pixels, probed when the sheet opens.
  std::optional<ImageSizePx> source_size;
};

// What the sheet's inputs say now.
struct ImportSheetValues {
  // Trimmed, without leading or trailing "/".
  std::string stem;
  // None while the width is no positive number.
  std::optional<CellSize> size;
  qartore::sprite_import::ImportConverter converter = qartore::sprite_import::ImportConverter::Chafa;
  friend bool operator==(const ImportSheetValues&, const ImportSheetValues&) = default;
};

// A positive signed 32-bit decimal number, white space around it allowed.
std::optional<std::int32_t> parse_import_width(std::string_view text);
// "sprites/{name}/idle/right/0" for "images/{name}.png";
// "sprites/imported/idle/right/0" when the file name has no name before its
// last ".".
std::string default_import_stem(std::string_view source);
// The width and the rows that keep the image's proportions, a cell being
// twice as tall as wide (an unknown size counts as square); at least one row.
CellSize computed_import_size(std::int32_t width, std::optional<ImageSizePx> source_size);

}  // namespace qarto::editor

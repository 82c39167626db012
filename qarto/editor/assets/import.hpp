// The sprite import sheet ("cellarize" in the editor's texts): the form over
// the asset preview that turns a source image into a set of sprites, with the
// nodes of its inputs and the last preview that converted; the conversion
// running off the frame thread; and the three pure pieces of the form:
// reading the width, proposing a stem, and the cell size a width gives.
// Mounting, validating, previewing and committing the sheet are
// `AssetsWorkspace` operations (assets.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "qarto/editor/background_job.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/work_control.hpp"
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

// A conversion of the sheet's source on a thread of its own: an image of
// hundreds of megabytes takes seconds to decode, and the frames go on
// meanwhile. Its stage and progress are read from `work`'s control; dropping
// the job stops the work and waits for the worker, which cleans up after
// itself (decoded pixels, the converter's folder and process), so nothing of
// it is left behind. Whatever it made is applied by the frame that finds it
// done.
struct ImportJob {
  enum class Kind : std::uint8_t { Preview, Import };
  using Converted = std::variant<qartore::render::Sprite, qartore::sprite_import::SpriteSet>;
  using Result = std::expected<Converted, qartore::sprite_import::SpriteImportError>;

  // Runs the preview or the full set of `request` on a new thread; none when
  // no thread could be started.
  static std::optional<ImportJob> start(Kind kind, ImportSheetValues values,
                                        qartore::sprite_import::SpriteImportRequest request);

  Kind kind = Kind::Preview;
  // The inputs it converts: an import saves under this stem.
  ImportSheetValues values;
  BackgroundJob<Result> work;
};

// "reading", "decoding" or "converting": the word the status line says for a stage.
std::string_view import_stage_word(std::uint32_t stage);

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

// The sprite import sheet: the form over the asset preview that turns a
// source image into a set of sprites, with the nodes of its inputs and the
// last preview that converted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "qartore/core/ids.hpp"
#include "qartore/render/sprite.hpp"

namespace qarto::editor {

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
  std::optional<std::pair<std::uint32_t, std::uint32_t>> source_size;
};

}  // namespace qarto::editor

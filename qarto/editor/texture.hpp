// The Texture workspace's state: the open layered texture with its undo
// history, the brush, the cursor, selection and floating paste, the glyph
// composer, the palette scope and the layers shown, and the frame preview.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qartore/authoring/history.hpp"
#include "qartore/authoring/texture.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/cell.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/render/texture_stack.hpp"

namespace qarto::editor {

// How many steps the texture and the teletext editors can undo.
inline constexpr std::size_t workspace_history_limit = 256;

// What the Paint tool stamps.
struct Brush {
  std::string glyph = "█";
  // None leaves the shown colour as it is.
  std::optional<qartore::render::Color> fg;
  std::optional<qartore::render::Color> bg;

  // The glyph (empty, narrow or wide by its width) with the two colours, depth 0, no modifiers.
  qartore::render::Cell cell() const;
  friend bool operator==(const Brush&, const Brush&) = default;
};

struct TextureEditorState {
  qartore::authoring::History<qartore::render::TextureStack> history{workspace_history_limit};
  // What hit stamps write into the hits layer.
  std::string hit_marker = "2";
  Brush brush;
  // The open texture.
  std::optional<qartore::render::TextureStack> stack;
  // The base layers as last loaded or saved: saving writes only the bases that differ.
  qartore::render::PerMode<std::optional<qartore::render::Sprite>> saved_base;
  // Outlives the texture it came from.
  std::optional<qartore::authoring::TextureClipboard> clipboard;
  // Every frame's picture while the frame preview plays.
  std::optional<std::vector<qartore::render::Sprite>> playback;
  // Seconds; NaN until the canvas first shows the playing preview.
  float playback_start = 0.0f;
  qartore::core::Vec2i cursor;
  // Anchor and head, both included.
  std::optional<std::pair<qartore::core::Vec2i, qartore::core::Vec2i>> selection;
  // The previous cell of a pointer stroke.
  std::optional<qartore::core::Vec2i> last_pointer_cell;
  // While the floating paste is dragged: the pointer's offset from its corner.
  std::optional<qartore::core::Vec2i> paste_grab;
  // The clipboard floating over the canvas, not yet committed.
  std::optional<qartore::core::Vec2i> floating_paste;
  // The size shown while the resize handle is dragged.
  std::optional<qartore::core::Size2i> pending_resize;
  // The composer's highlighted sub-cell (column, row).
  qartore::core::Vec2i composer_cell;
  // 0 "Char", 1 "2x2", 2 "2x3", 3 "2x4", 4 "Braille".
  std::uint8_t glyph_family = 0;
  // Bit (row × 2 + column) per set sub-cell.
  std::optional<std::uint8_t> composer_mask;
  // 0 "Select", 1 "Paint", 2 "Erase".
  std::uint8_t tool = 0;
  bool base_hidden = false;
  bool mask_hidden = false;
  bool hits_hidden = false;
  bool overlay_hidden = false;
  // Editing the hits layer instead of the texture.
  bool hits_mode = false;
  bool resize_drag = false;
  // None counts as All for edits, and as truecolour where one mode is needed.
  std::optional<qartore::authoring::PaletteScope> palette;
};

}  // namespace qarto::editor

// The Texture workspace's state: the open layered texture with its undo
// history, the brush, the cursor, selection and floating paste, the glyph
// composer, the palette scope and the layers shown, and the frame preview;
// and the pure pieces around it.
//
//   Brush, TextureEditorState     the state and its size, frame and rectangle queries
//   frame_parts                   "walk/right/3" is frame 3 of "walk/right"
//   compose_view                  the picture the texture canvas shows
//   is_hits_glyph, write_hit_cell the hits layer
//   reverse_rect_border           the canvas's outlines
//   ListedAssets, frame_count_from_assets
//   save_texture_stack_to_root    the layer files under a folder
//
// The editing itself (stamping, strokes, paste, resize, frames, saving) is
// done by `TextureWorkspace` methods (texture_commands.cpp, texture_input.cpp,
// texture_view.cpp) over this state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qartore/assets/path.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/authoring/history.hpp"
#include "qartore/authoring/texture.hpp"
#include "qartore/core/io_error.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/cell.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/render/texture_stack.hpp"
#include "qarto/editor/workspace.hpp"

namespace qarto::editor {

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
  // The texture cell under the pointer, as the last canvas pointer event left it.
  std::optional<qartore::core::Vec2i> hovered;

  // The texture size plus one column and row for the resize handle (each
  // side the larger of the texture's and the pending one while resizing);
  // none without a texture.
  std::optional<qartore::core::Size2i> canvas_size() const;
  // The frames of the open texture's frame set; 0 without a texture or when
  // its stem is no frame.
  std::uint32_t frame_count(const qartore::assets::AssetStore& store) const;
  // The selection with both corners clamped into the texture, corners included.
  std::optional<qartore::core::Rect2i> selection_rect() const;
  // The selection, else the 1 × 1 rectangle at the cursor; none without a texture.
  std::optional<qartore::core::Rect2i> selection_or_cursor_rect() const;

  // What edits reach: none is All.
  qartore::authoring::PaletteScope scope() const;
  // The one mode shown and sampled: a set single mode, else truecolour.
  qartore::render::OutputColorMode view_mode() const;
  // Ends a run of coalesced edits, so the next pointer stroke is a step of its own.
  void end_coalescing() { history.last_coalesce_key.reset(); }
};

// The "Char" family's glyph choices, three rows of four.
inline constexpr std::string_view char_glyph_grid[3][4] = {
    {"▘", "▀", "▝", "░"},
    {"▌", "█", "▐", "▒"},
    {"▖", "▄", "▗", "▓"},
};

// The sub-cell family of a glyph family tab (1 "2x2" to 4 "Braille"); none for "Char".
std::optional<qartore::glyph::SubcellFamily> composer_family(std::uint8_t tab);
// The family's character for the mask, as text.
std::string subcell_glyph(qartore::glyph::SubcellFamily family, std::uint8_t mask);
// The mask of the glyph's first character (a space for the empty glyph) in
// the tab's family; none for "Char" and for characters of other families.
std::optional<std::uint8_t> composer_mask_of(std::uint8_t tab, std::string_view glyph);

// A frame's stem split into its folder and number: "walk/right/3" gives
// ("walk/right", 3); none when there is no "/", the folder is empty, or the
// rest is not all ASCII digits that fit.
std::optional<std::pair<std::string, std::uint32_t>> frame_parts(std::string_view path);

// The canvas picture in `mode`: the base (or, with the base hidden and the
// mask shown, a grey backdrop with the mask's holes in it), the overlay
// above, then the hits marks dimmed and reversed on their own background.
qartore::render::Sprite compose_view(const qartore::render::TextureStack& stack, qartore::render::OutputColorMode mode,
                                     bool base_shown, bool mask_shown, bool hits_shown, bool overlay_shown);

// One byte: a digit 0 to 8 or an ASCII letter.
bool is_hits_glyph(std::string_view text);

// A hit mark in the colour of what it sits on in `mode` (its glyph's
// colour, a blank cell's background, a pale default over nothing); the hits
// layer is made when missing. Nothing outside the stack.
void write_hit_cell(qartore::render::TextureStack& stack, qartore::render::OutputColorMode mode, std::int32_t x,
                    std::int32_t y, std::string_view text);

// Flips the reverse flag of every cell on the rectangle's border inside the buffer.
void reverse_rect_border(qartore::render::Buffer& buffer, const qartore::core::Rect2i& rect);

// A store that knows only a list of paths: no contents, no version.
class ListedAssets final : public qartore::assets::AssetStore {
 public:
  explicit ListedAssets(const std::vector<qartore::assets::AssetPath>& paths) : paths_(paths) {}
  std::expected<qartore::assets::AssetBytes, qartore::assets::AssetError> read(
      const qartore::assets::AssetPath& path) const override;
  bool exists(const qartore::assets::AssetPath& path) const override;
  std::expected<qartore::assets::AssetList, qartore::assets::AssetError> list_all() const override;
  std::expected<qartore::assets::AssetList, qartore::assets::AssetError> list_prefix(
      const qartore::assets::AssetPath& prefix) const override;

 private:
  const std::vector<qartore::assets::AssetPath>& paths_;
};

// The consecutive frames folder/0.ans, folder/1.ans, ... among the paths, at most 64.
std::uint32_t frame_count_from_assets(const std::vector<qartore::assets::AssetPath>& paths, std::string_view folder);

// Writes the stack's present layers under `root`, each file replaced whole:
// the bases (only with `write_base`), the mask, the hits layer, then the
// overlays, each kind in mode order. The number of files written, or the
// first failure (the files written before it stay). No file is removed.
qartore::core::IoResult<std::size_t> save_texture_stack_to_root(const std::filesystem::path& root,
                                                                const qartore::render::TextureStack& stack,
                                                                bool write_base);

}  // namespace qarto::editor

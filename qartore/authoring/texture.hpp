// The texture editor's operations on a layered texture, cell by cell, and the
// clipboard that carries cells between textures. Plain functions over a stack
// its caller owns; no files, no state of their own.
//
// One editing model holds for all of them:
//   - the bases (one per colour mode, as loaded) are never changed;
//   - every visible change goes into the overlay of a mode, whose visible
//     cells cover everything beneath;
//   - a cell that must become transparent is hidden by a mark in the mask,
//     which hides the base in all three modes at once; the modes that must
//     stay visible get their shown cell written into their overlay again;
//   - colours written into a mode's overlay are reduced to its palette, and a
//     channel a written cell lacks is taken from what the mode shows there.
//
// Positions outside the stack are skipped without a report; no operation
// fails. A missing overlay or mask is created at the stack's size, which every
// loaded stack has; a stack without a valid size is a broken invariant.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qartore/authoring/history.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/render/cell.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/render/texture_stack.hpp"

namespace qartore::authoring {

// The colour modes an edit reaches: one mode (its number) or all three.
enum class PaletteScope : std::uint8_t { Truecolor = 0, Indexed256 = 1, Ansi16 = 2, All = 255 };

PaletteScope palette_scope_for(render::OutputColorMode mode);
// The editor's palette segment of the scope: All 0, truecolour 1, indexed256 2, ansi16 3.
std::uint8_t segment_index(PaletteScope scope);
// The modes the scope visits, in the order truecolour, indexed256, ansi16.
std::span<const render::OutputColorMode> scope_modes(PaletteScope scope);

// Copied cells: per mode, width × height entries row by row (none for a
// transparent cell or a position outside the texture), and the hits cells of
// the same rectangle. A plain value: it outlives the texture it came from.
struct TextureClipboard {
  render::PerMode<std::vector<std::optional<render::Cell>>> cells;
  std::vector<std::optional<render::Cell>> hits;
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const TextureClipboard&, const TextureClipboard&) = default;
};

// The visible cells of the rectangle as each mode shows them, and its hits;
// the clipboard keeps the rectangle's size even where it reaches outside.
TextureClipboard copy_texture(const render::TextureStack& stack, const core::Rect2i& rect);
// The visible hits-layer cells of the rectangle, row by row.
std::vector<std::optional<render::Cell>> copy_hits_cells(const render::TextureStack& stack, const core::Rect2i& rect);
// The mode's overlay, created blank first when absent.
render::Sprite& ensure_overlay(render::TextureStack& stack, render::OutputColorMode mode);

// One mode: its overlay cell goes, so its base shows again. All: the cell
// becomes transparent in every mode (mask mark, overlay cells cleared).
void erase_texture_cell(render::TextureStack& stack, PaletteScope scope, std::int32_t x, std::int32_t y);
// Stamps the cell into the scope's overlays, reduced to each mode; channels
// it lacks keep what each mode showed there (the glyph is never taken over).
void write_overlay_cell(render::TextureStack& stack, PaletteScope scope, std::int32_t x, std::int32_t y,
                        const render::Cell& cell);
// Swaps foreground and background, presence included, of every visible cell
// of the rectangle; every decision reads the texture as it was before.
void invert_texture_rect(render::TextureStack& stack, PaletteScope scope, const core::Rect2i& rect);
// The clipboard's cells of the scope's modes written with its top-left corner
// at (x, y); its hits cells are the caller's to paste.
void paste_texture_cells(render::TextureStack& stack, PaletteScope scope, std::int32_t x, std::int32_t y,
                         const TextureClipboard& clipboard);
// Removes one colour channel (the foreground when `clear_foreground`, else
// the background) from every visible cell of the rectangle; a cell left with
// no colour and no visible glyph becomes transparent in the scope's modes
// while the other modes keep showing what they showed.
void clear_texture_channel_rect(render::TextureStack& stack, PaletteScope scope, const core::Rect2i& rect,
                                bool clear_foreground);

// A texture step for the history without a copy of the texture: the rows of
// every layer as they were before the step first wrote into them, and the
// layers that did not exist then. Swapping it with the texture puts those
// back and keeps what the step made, so the next swap redoes the step.
class TexturePatch {
 public:
  // Row y of every layer is kept, once, before an edit writes into it; a
  // layer missing now is kept as missing, whatever is written into it later.
  // A row outside the texture keeps nothing.
  void keep_row(const render::TextureStack& stack, std::int32_t y);
  // Exchanges what is kept with the texture's; the texture must be the one
  // the rows were kept from, as the history guarantees.
  void swap_with(render::TextureStack& stack);

 private:
  // Bases of the three modes, overlays of the three modes, the mask, the hits.
  static constexpr std::size_t layer_count = 8;
  struct KeptRow {
    std::uint8_t layer = 0;
    std::int32_t y = 0;
    std::vector<render::Cell> cells;
  };
  std::vector<KeptRow> rows_;
  // Per layer: whether it was missing when first kept, and then what stands in its place.
  std::array<bool, layer_count> kept_whole_{};
  std::array<std::optional<render::Sprite>, layer_count> whole_;
  // Per layer and row of the texture: whether the row is kept.
  std::vector<bool> row_kept_;
};

}  // namespace qartore::authoring

template <>
struct qartore::authoring::PatchOf<qartore::render::TextureStack> {
  using type = TexturePatch;
};

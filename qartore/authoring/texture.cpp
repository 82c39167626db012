/*
 * Edits a layered texture in a read, decide, write cycle. What a mode shows comes from the stack's
 * collapse calls, and the new look goes through write_layer_cell into overlays or the mask, which
 * overlay_of and mask_of create at the first write. The colour modes' numbers tie everything
 * together, since they index the mode list, the snapshots and the patch's layers. For history,
 * TexturePatch::keep_row must see a row before an edit writes into it; swap_with then exchanges
 * old and new content, so calling it again reverses the exchange.
 */
#include "qartore/authoring/texture.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "qartore/core/fatal.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/render/texture.hpp"

namespace qartore::authoring {
namespace {

using render::Cell;
using render::OutputColorMode;
using render::Sprite;
using render::TextureStack;

// A mode's position here has to equal its numeric value: index_of indexes arrays filled in this
// order, and scope_modes picks an entry by the scope's number.
constexpr std::array<OutputColorMode, 3> kModes = {OutputColorMode::Truecolor, OutputColorMode::Indexed256,
                                                   OutputColorMode::Ansi16};

constexpr const char* kOverlayInvariant = "stack size comes from a loaded base";
constexpr const char* kMaskInvariant = "stack size is valid";

std::size_t index_of(OutputColorMode mode) { return static_cast<std::size_t>(mode); }

// All is 255 and equals no mode's number, so it needs its own test; a scope of 1 matches just the
// mode numbered 1.
bool in_scope(PaletteScope scope, OutputColorMode mode) {
  return scope == PaletteScope::All || static_cast<std::uint8_t>(scope) == static_cast<std::uint8_t>(mode);
}

// Creates the overlay as a side effect, so code that only clears cells tests the slot itself and
// leaves a missing overlay missing.
Sprite& overlay_of(TextureStack& stack, OutputColorMode mode) {
  auto& slot = stack.overlay[mode];
  if (!slot) slot = render::blank_sprite(stack.size.width, stack.size.height, kOverlayInvariant);
  return *slot;
}

Sprite& mask_of(TextureStack& stack, const char* invariant) {
  if (!stack.mask) stack.mask = render::blank_sprite(stack.size.width, stack.size.height, invariant);
  return *stack.mask;
}

// A layer write: a glyph with text replaces the glyph there, a cell without
// one keeps it; each colour is set when present and cleared when absent, so a
// written cell shows exactly its own colours; depth and flags go with a glyph
// or a colour. Outside the layer (or a wide glyph at the edge) nothing changes.
void write_layer_cell(Sprite& layer, std::int32_t x, std::int32_t y, const Cell& cell) {
  render::CellWrite write;
  if (cell.glyph.has_text()) write.glyph = cell.glyph;
  write.fg = cell.fg ? render::ColorWrite::set(*cell.fg) : render::ColorWrite::clear();
  write.bg = cell.bg ? render::ColorWrite::set(*cell.bg) : render::ColorWrite::clear();
  if (render::is_visible(cell)) {
    write.depth = cell.depth;
    write.modifier = cell.modifier;
  }
  (void)layer.buffer().apply_write(x, y, write);
}

// Takes 64-bit positions so that a sum can be tested before it is narrowed: column 2147483647 plus
// 1 is rejected here instead of overflowing.
bool inside(const TextureStack& stack, std::int64_t x, std::int64_t y) {
  return x >= 0 && y >= 0 && x < stack.size.width && y < stack.size.height;
}

// Calls visit(x, y) for every position of the rectangle, row by row; with
// `clip`, only those inside the stack (the order stays the same).
template <typename Visit>
void walk(const core::Rect2i& rect, const TextureStack* clip, Visit&& visit) {
  // The corners are 64-bit because origin plus size can exceed 32 bits. A negative size counts as
  // 0 and visits nothing. With a clip, origin -2 and width 5 give the range -2 to 3, cut to
  // columns 0, 1 and 2 on a stack at least 3 wide.
  std::int64_t x0 = rect.origin.x;
  std::int64_t y0 = rect.origin.y;
  std::int64_t x1 = x0 + std::max(rect.size.width, 0);
  std::int64_t y1 = y0 + std::max(rect.size.height, 0);
  if (clip) {
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, clip->size.width);
    y1 = std::min<std::int64_t>(y1, clip->size.height);
  }
  for (std::int64_t y = y0; y < y1; ++y) {
    for (std::int64_t x = x0; x < x1; ++x) visit(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
  }
}

// A null cell and an invisible one both come back as none. The result is a copy, so callers can
// change it without touching the sprite.
std::optional<Cell> visible_cell(const Sprite& sprite, std::int32_t x, std::int32_t y) {
  const Cell* cell = sprite.cell(x, y);
  if (!cell || !render::is_visible(*cell)) return std::nullopt;
  return *cell;
}

// Reads all three modes, whatever the scope, so that index_of can address the result directly.
// Callers take it before writing, because a write to an overlay changes what its mode shows.
std::array<std::optional<Cell>, 3> shown_cells(const TextureStack& stack, std::int32_t x, std::int32_t y) {
  return {stack.collapsed_cell(kModes[0], x, y), stack.collapsed_cell(kModes[1], x, y),
          stack.collapsed_cell(kModes[2], x, y)};
}

// No glyph to see: empty, the right half of a wide one, or only white space.
bool glyph_blank(const render::Glyph& glyph) {
  const auto text = glyph.text();
  return !text || core::trim_white_space(*text).empty();
}

}  // namespace

PaletteScope palette_scope_for(OutputColorMode mode) { return static_cast<PaletteScope>(index_of(mode)); }

// The sum is 256 for All, and narrowing it to 8 bits wraps it to 0; Ansi16, numbered 2, gives 3.
std::uint8_t segment_index(PaletteScope scope) { return static_cast<std::uint8_t>(static_cast<std::uint8_t>(scope) + 1); }

std::span<const OutputColorMode> scope_modes(PaletteScope scope) {
  if (scope == PaletteScope::All) return kModes;
  // The span points into the static mode list, so it stays valid after the return. The remainder
  // keeps the index inside the three entries for any scope value.
  return std::span<const OutputColorMode>(&kModes[static_cast<std::uint8_t>(scope) % 3], 1);
}

TextureClipboard copy_texture(const TextureStack& stack, const core::Rect2i& rect) {
  TextureClipboard clipboard;
  clipboard.width = rect.size.width;
  clipboard.height = rect.size.height;
  for (const OutputColorMode mode : kModes) {
    const Sprite collapsed = stack.collapse(mode);
    auto& cells = clipboard.cells[mode];
    // Walks without a clip so that outside positions also add an entry. Pasting depends on this,
    // as it finds column c of row r at r * width + c: in a 3 by 2 copy, column 1 of row 1 is entry
    // 4.
    walk(rect, nullptr, [&](std::int32_t x, std::int32_t y) { cells.push_back(visible_cell(collapsed, x, y)); });
  }
  clipboard.hits = copy_hits_cells(stack, rect);
  return clipboard;
}

std::vector<std::optional<Cell>> copy_hits_cells(const TextureStack& stack, const core::Rect2i& rect) {
  std::vector<std::optional<Cell>> hits;
  walk(rect, nullptr, [&](std::int32_t x, std::int32_t y) {
    // Without a hits layer each position still adds an empty entry, so the list keeps the
    // rectangle's shape.
    hits.push_back(stack.hits ? visible_cell(*stack.hits, x, y) : std::nullopt);
  });
  return hits;
}

Sprite& ensure_overlay(TextureStack& stack, OutputColorMode mode) { return overlay_of(stack, mode); }

void erase_texture_cell(TextureStack& stack, PaletteScope scope, std::int32_t x, std::int32_t y) {
  if (!inside(stack, x, y)) return;
  if (scope == PaletteScope::All) {
    write_layer_cell(mask_of(stack, kMaskInvariant), x, y, render::mask_hole_cell());
  }
  // Needed for All as well: visible overlay cells cover the mask, so the mark alone would leave
  // them showing. A single mode leaves the mask as it is, so a cell marked earlier does not get
  // its base back.
  for (const OutputColorMode mode : scope_modes(scope)) {
    if (auto& overlay = stack.overlay[mode]) overlay->clear_cell(x, y);
  }
}

void write_overlay_cell(TextureStack& stack, PaletteScope scope, std::int32_t x, std::int32_t y, const Cell& cell) {
  if (!inside(stack, x, y)) return;
  const auto shown = shown_cells(stack, x, y);
  for (const OutputColorMode mode : scope_modes(scope)) {
    Cell written = render::reduce_cell(cell, mode);
    // write_layer_cell clears a colour that is absent, so gaps are filled first. If the mode shows
    // red on blue and the cell brings only a green foreground, green on blue is written. Where the
    // mode shows nothing, the gap stays.
    if (const auto& under = shown[index_of(mode)]; under && (!written.fg || !written.bg)) {
      if (!written.fg) written.fg = under->fg;
      if (!written.bg) written.bg = under->bg;
    }
    write_layer_cell(overlay_of(stack, mode), x, y, written);
  }
}

void invert_texture_rect(TextureStack& stack, PaletteScope scope, const core::Rect2i& rect) {
  // All snapshots are taken before the first write, so a write that also affects a neighbour, as a
  // wide glyph can, does not change what is read later.
  const std::array<Sprite, 3> collapsed = {stack.collapse(kModes[0]), stack.collapse(kModes[1]),
                                           stack.collapse(kModes[2])};
  for (const OutputColorMode mode : scope_modes(scope)) {
    walk(rect, &stack, [&](std::int32_t x, std::int32_t y) {
      auto cell = visible_cell(collapsed[index_of(mode)], x, y);
      if (!cell) return;
      std::swap(cell->fg, cell->bg);
      write_layer_cell(overlay_of(stack, mode), x, y, *cell);
    });
  }
}

void paste_texture_cells(TextureStack& stack, PaletteScope scope, std::int32_t x, std::int32_t y,
                         const TextureClipboard& clipboard) {
  // Must come before the cast below, where a negative width would turn into a huge unsigned one.
  if (clipboard.width < 1 || clipboard.height < 1) return;
  const auto width = static_cast<std::size_t>(clipboard.width);
  for (const OutputColorMode mode : scope_modes(scope)) {
    const auto& cells = clipboard.cells[mode];
    for (std::int32_t r = 0; r < clipboard.height; ++r) {
      for (std::int32_t c = 0; c < clipboard.width; ++c) {
        const std::size_t index = static_cast<std::size_t>(r) * width + static_cast<std::size_t>(c);
        // An empty entry leaves the target as it is, so transparent parts of the copy do not
        // erase. The size test covers a clipboard whose list is shorter than its width and height
        // promise.
        if (index >= cells.size() || !cells[index]) continue;
        const std::int64_t tx = std::int64_t{x} + c;
        const std::int64_t ty = std::int64_t{y} + r;
        // Each cell is tested by itself, so a paste at x = -1 drops the clipboard's column 0 and
        // puts column 1 at 0.
        if (!inside(stack, tx, ty)) continue;
        write_layer_cell(overlay_of(stack, mode), static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty),
                         *cells[index]);
      }
    }
  }
}

void clear_texture_channel_rect(TextureStack& stack, PaletteScope scope, const core::Rect2i& rect,
                                bool clear_foreground) {
  // The return type must be spelled out as a reference; a deduced one would be a copy, and the
  // reset below would leave the cell unchanged.
  const auto channel = [clear_foreground](Cell& cell) -> std::optional<render::Color>& {
    return clear_foreground ? cell.fg : cell.bg;
  };
  walk(rect, &stack, [&](std::int32_t x, std::int32_t y) {
    auto shown = shown_cells(stack, x, y);
    std::array<std::optional<Cell>, 3> modified;
    std::array<bool, 3> emptied{};
    bool any_emptied = false;
    bool any_modified = false;
    for (const OutputColorMode mode : scope_modes(scope)) {
      const std::size_t i = index_of(mode);
      // A mode that shows nothing here, or lacks this channel, gets no modified cell, which the
      // later loops read as "keep what it shows".
      if (!shown[i] || !channel(*shown[i])) continue;
      modified[i] = shown[i];
      channel(*modified[i]).reset();
      // A space with only a background is emptied when the background goes; a letter, or a space
      // that still has a foreground, is not.
      emptied[i] = !modified[i]->fg && !modified[i]->bg && glyph_blank(modified[i]->glyph);
      any_emptied = any_emptied || emptied[i];
      any_modified = true;
    }
    if (!any_modified) return;
    // An emptied cell cannot be stored in an overlay, because an invisible overlay cell lets the
    // base show through. The mask is used only for that case; otherwise the overlays in scope are
    // enough.
    if (!any_emptied) {
      for (const OutputColorMode mode : scope_modes(scope)) {
        const std::size_t i = index_of(mode);
        if (!modified[i]) continue;
        Sprite& overlay = overlay_of(stack, mode);
        // Clearing comes first because write_layer_cell keeps the glyph already in the layer when
        // the new cell has no text.
        overlay.clear_cell(x, y);
        write_layer_cell(overlay, x, y, *modified[i]);
      }
      return;
    }
    // The mask hides every base here, so each mode's overlay must carry what
    // that mode is to show: the modified cell, or the old one.
    write_layer_cell(mask_of(stack, kOverlayInvariant), x, y, render::mask_hole_cell());
    // Visits all modes, not just the scope's. If scope Indexed256 empties a cell, its overlay cell
    // is cleared and nothing is written, while the other two modes get their shown cells. A mode
    // in scope without a modified cell is also rewritten as shown.
    for (const OutputColorMode mode : kModes) {
      const std::size_t i = index_of(mode);
      if (auto& overlay = stack.overlay[mode]) overlay->clear_cell(x, y);
      if (in_scope(scope, mode) && modified[i]) {
        if (!emptied[i]) write_layer_cell(overlay_of(stack, mode), x, y, *modified[i]);
      } else if (shown[i]) {
        write_layer_cell(overlay_of(stack, mode), x, y, *shown[i]);
      }
    }
  });
}

namespace {

// The layers in the patch's order; `Stack` is the stack, const or not.
template <typename Stack>
auto& layer_slot(Stack& stack, std::size_t layer) {
  // Layers 0 to 2 are bases, 3 to 5 overlays, 6 the mask and 7 the hits; layer 4 is thus the
  // overlay of kModes[1]. Patches store these numbers, so keep_row and swap_with must both go
  // through this mapping.
  if (layer < 3) return stack.base[kModes[layer]];
  if (layer < 6) return stack.overlay[kModes[layer - 3]];
  return layer == 6 ? stack.mask : stack.hits;
}

}  // namespace

void TexturePatch::keep_row(const TextureStack& stack, std::int32_t y) {
  if (y < 0 || y >= stack.size.height) return;
  const auto height = static_cast<std::size_t>(stack.size.height);
  // Flags lie layer by layer: with height 25, row 2 of layer 3 is flag 77. The height is part of
  // the position, so it must not change while a patch is collecting rows.
  if (row_kept_.size() < layer_count * height) row_kept_.resize(layer_count * height, false);
  for (std::size_t layer = 0; layer < layer_count; ++layer) {
    if (kept_whole_[layer]) continue;
    const std::optional<Sprite>& sprite = layer_slot(stack, layer);
    const std::size_t at = layer * height + static_cast<std::size_t>(y);
    if (!sprite) {
      // Created later, if at all: it then goes away whole on undo, and no
      // row of it needs keeping.
      const bool any_row = std::any_of(row_kept_.begin() + static_cast<std::ptrdiff_t>(layer * height),
                                       row_kept_.begin() + static_cast<std::ptrdiff_t>((layer + 1) * height),
                                       [](bool kept) { return kept; });
      // A kept row proves that the layer existed earlier in this step, so only a layer without one
      // is recorded as missing from the start.
      if (!any_row) kept_whole_[layer] = true;
      continue;
    }
    // The first copy wins, since a later one would hold the step's own changes. The height test
    // allows for a layer shorter than the stack.
    if (row_kept_[at] || y >= sprite->height()) continue;
    row_kept_[at] = true;
    const auto row = sprite->buffer().row(y);
    rows_.push_back(KeptRow{static_cast<std::uint8_t>(layer), y, std::vector<Cell>(row.begin(), row.end())});
  }
}

namespace {

// Writes `cells` over row y as they are: glyph, both colours, depth and
// flags. Left to right, a wide glyph lays its right half down before that
// half's own colours are put back, and a narrow write over half of a pair
// clears only cells that are written again later in the row.
void put_row(render::Buffer& buffer, std::int32_t y, std::span<const Cell> cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    render::CellWrite write;
    // A right half is left to the wide glyph written just before it. Unlike write_layer_cell, this
    // also writes an empty glyph, so a cell that was blank becomes blank again.
    if (cell.glyph.kind() != render::Glyph::Kind::Continuation) write.glyph = cell.glyph;
    write.fg = cell.fg ? render::ColorWrite::set(*cell.fg) : render::ColorWrite::clear();
    write.bg = cell.bg ? render::ColorWrite::set(*cell.bg) : render::ColorWrite::clear();
    write.depth = cell.depth;
    write.modifier = cell.modifier;
    (void)buffer.apply_write(static_cast<std::int32_t>(i), y, std::move(write));
  }
}

}  // namespace

void TexturePatch::swap_with(TextureStack& stack) {
  for (KeptRow& row : rows_) {
    std::optional<Sprite>& sprite = layer_slot(stack, row.layer);
    // Checked before each row is written, because cells from a texture of another shape would land
    // in the wrong places; a mismatch is fatal.
    if (!sprite || row.y >= sprite->height() || row.cells.size() != static_cast<std::size_t>(sprite->width())) {
      core::fatal("a texture patch goes back onto the texture it was kept from");
    }
    const auto now = sprite->buffer().row(row.y);
    // The present row is copied before put_row overwrites it; this copy is what the next swap puts
    // back.
    std::vector<Cell> current(now.begin(), now.end());
    put_row(sprite->buffer(), row.y, row.cells);
    row.cells = std::move(current);
  }
  for (std::size_t layer = 0; layer < layer_count; ++layer) {
    // The first swap moves a layer created by the step into the patch and leaves the slot empty;
    // the next one returns it. Such a layer has no kept rows, so the two loops do not touch the
    // same layer.
    if (kept_whole_[layer]) std::swap(layer_slot(stack, layer), whole_[layer]);
  }
}

}  // namespace qartore::authoring

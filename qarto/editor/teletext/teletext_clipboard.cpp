// Copying, cutting and pasting rectangles of page bytes, control codes
// included, so a pasted block brings its colours and mosaics along. A paste
// floats over the page until it is placed as one undo step; the selection
// and the floating paste are outlined in reverse video on the preview.
//
//   rectangles   teletext_selected_rect
//   clipboard    teletext_copy, teletext_cut, teletext_paste
//   the paste    move_teletext_paste, commit_teletext_paste, teletext_preview_page
//   outlines     mark_teletext_selection
#include <fmt/core.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "qarto/editor/teletext/teletext.hpp"
#include "qartore/authoring/teletext.hpp"

namespace qarto::editor {

using qartore::core::Rect2i;
using qartore::teletext::PageRecord;

namespace {

// Moves rectangles of raw page bytes between the current page and the clipboard, both reached
// through the shared `teletext` state. Copy reads the selected cells and cut goes on to blank
// them, but a paste at first only records a floating position. Moving changes that position, and
// committing turns the clipboard into operations for `teletext_commit`, so the document stays
// untouched until then. The preview page and the outline are derived from the same state without
// changing it.
std::pair<std::int32_t, std::int32_t> clipboard_size(const qartore::authoring::ByteRows& rows) {
  return {static_cast<std::int32_t>(rows.front().size()), static_cast<std::int32_t>(rows.size())};
}

// Must hold before `clipboard_size` is called, because that reads the first row for the width. The
// tests run in this order so that `front()` is never taken of an empty list.
bool holds_rows(const std::optional<qartore::authoring::ByteRows>& clipboard) {
  return clipboard && !clipboard->empty() && !clipboard->front().empty();
}

}  // namespace

Rect2i TeletextWorkspace::teletext_selected_rect() const {
  // With no selection the cell under the cursor counts as a 1x1 rectangle, so copy and cut still
  // have something to work on.
  if (!teletext.selection) return Rect2i{{teletext.cursor.first, teletext.cursor.second}, {1, 1}};
  const auto [ax, ay, bx, by] = *teletext.selection;
  // The two corners may come in any order and both belong to the selection, hence the + 1. Corners
  // (5, 3) and (2, 4) give origin (2, 3) and size 4x2.
  return Rect2i{{std::min(ax, bx), std::min(ay, by)}, {std::abs(ax - bx) + 1, std::abs(ay - by) + 1}};
}

void TeletextWorkspace::teletext_copy() {
  // A floating paste is drawn from the clipboard, so the clipboard must not be replaced while one
  // is up.
  if (teletext.paste || !teletext.model) return;
  if (teletext.page_index >= teletext.model->service.pages.size()) return;
  const Rect2i rect = teletext_selected_rect();
  auto copied = qartore::authoring::copy_region(teletext.model->service.pages[teletext.page_index], rect);
  // A refused copy leaves the earlier clipboard as it was and puts the reason in the status line.
  if (!copied) {
    status = copied.error().message();
    return;
  }
  teletext.clipboard = std::move(*copied);
  status = fmt::format("copied {}x{} teletext cells (including control bytes)", rect.size.width, rect.size.height);
}

void TeletextWorkspace::teletext_cut() {
  if (teletext.paste) return;
  teletext_copy();
  if (!teletext.model) return;
  const Rect2i rect = teletext_selected_rect();
  std::vector<qartore::authoring::TeletextOperation> blanks;
  for (std::int32_t y = rect.origin.y; y < rect.origin.y + rect.size.height; ++y) {
    for (std::int32_t x = rect.origin.x; x < rect.origin.x + rect.size.width; ++x) {
      // One raw write of a space (0x20) per cell, which clears control codes as well as text; a
      // 4x2 rectangle gives 8 operations.
      blanks.push_back({qartore::authoring::TeletextOperation::Raw{static_cast<std::size_t>(x),
                                                                   static_cast<std::size_t>(y), 0x20}});
    }
  }
  teletext.stroke_active = false;
  teletext.history.last_coalesce_key.reset();
  if (auto committed = teletext_commit(blanks, "cut teletext cells", false); !committed) {
    status = committed.error();
    return;
  }
  status = "cut teletext cells; Ctrl+Z restores them";
}

void TeletextWorkspace::teletext_paste() {
  if (!teletext.model) return;
  if (!holds_rows(teletext.clipboard)) {
    status = "teletext clipboard empty: drag a selection, then Copy";
    return;
  }
  const auto [w, h] = clipboard_size(*teletext.clipboard);
  const Rect2i rect = teletext_selected_rect();
  // Pulls the block back so that its right and bottom edges stay on the page: with 40 columns, a
  // block 10 wide pasted at column 35 starts at column 30.
  teletext.paste = {std::min(rect.origin.x, qartore::teletext::kColumns - w),
                    std::min(rect.origin.y, qartore::teletext::kRows - h)};
  teletext.selection_drag = false;
  teletext.stroke_active = false;
  teletext.history.last_coalesce_key.reset();
  // The keys that move and place the paste go to the page.
  pending_focus = shell.find_by_name("editor.teletext_preview");
  status = "paste preview: move pointer/arrows; click or Enter places; Escape cancels";
}

void TeletextWorkspace::move_teletext_paste(std::int32_t x, std::int32_t y) {
  if (!holds_rows(teletext.clipboard)) return;
  const auto [w, h] = clipboard_size(*teletext.clipboard);
  // `std::clamp` needs its upper bound to be at least 0, so the block may be no wider or taller
  // than the page. The position is assigned whether or not a paste was floating, so this call can
  // also start one.
  teletext.paste = {std::clamp(x, 0, qartore::teletext::kColumns - w), std::clamp(y, 0, qartore::teletext::kRows - h)};
}

void TeletextWorkspace::commit_teletext_paste() {
  if (!teletext.paste || !holds_rows(teletext.clipboard)) return;
  // These are copies, which is why x and y can still be used after the paste is reset below.
  const auto [x, y] = *teletext.paste;
  const auto [w, h] = clipboard_size(*teletext.clipboard);
  auto operations = qartore::authoring::region_operations(x, y, *teletext.clipboard);
  if (!operations) {
    status = operations.error().message();
    return;
  }
  // On failure the paste keeps floating, so it can be moved and placed again.
  if (auto committed = teletext_commit(*operations, "paste teletext cells", false); !committed) {
    status = committed.error();
    return;
  }
  teletext.paste.reset();
  // The selection stores inclusive corners: a block 10 wide at column 30 ends at column 39, and
  // `teletext_selected_rect` turns that back into a width of 10.
  teletext.selection = std::array<std::int32_t, 4>{x, y, x + w - 1, y + h - 1};
  teletext.cursor = {x, y};
  status = "pasted teletext cells; Ctrl+Z undoes placement";
}

PageRecord TeletextWorkspace::teletext_preview_page(const PageRecord& page) const {
  if (teletext.paste && holds_rows(teletext.clipboard)) {
    // The paste is applied to a copy of the page; if it is refused, the page is shown without it.
    if (auto pasted = qartore::authoring::paste_region(page, teletext.paste->first, teletext.paste->second,
                                                       *teletext.clipboard)) {
      return std::move(*pasted);
    }
  }
  return page;
}

void TeletextWorkspace::mark_teletext_selection(qartore::render::Buffer& buffer, bool mosaic) const {
  std::optional<Rect2i> cells;
  // A floating paste takes precedence over the selection, so one rectangle at most is outlined.
  if (teletext.paste && holds_rows(teletext.clipboard)) {
    const auto [w, h] = clipboard_size(*teletext.clipboard);
    cells = Rect2i{{teletext.paste->first, teletext.paste->second}, {w, h}};
  } else if (teletext.selection) {
    cells = teletext_selected_rect();
  }
  if (!cells) return;
  // A page cell is two screen columns wide and one row high.
  Rect2i screen{{2 * cells->origin.x, cells->origin.y}, {2 * cells->size.width, cells->size.height}};
  if (mosaic) {
    const auto [px, py] = teletext.pan;
    const std::int32_t z = static_cast<std::int32_t>(teletext.zoom);
    // In the mosaic view a cell is 2x3 pixels, and zoom stretches pixels across but not down. Cell
    // (5, 4) of a 3x2 block with pan (4, 6) and zoom 2 starts at screen (12, 6) and covers 12x6.
    screen = Rect2i{{(2 * cells->origin.x - px) * z, 3 * cells->origin.y - py},
                    {2 * cells->size.width * z, 3 * cells->size.height}};
  }
  const std::int32_t left = screen.origin.x;
  const std::int32_t top = screen.origin.y;
  const std::int32_t right = left + screen.size.width - 1;
  const std::int32_t bottom = top + screen.size.height - 1;
  const std::int32_t x0 = std::max(left, 0);
  const std::int32_t y0 = std::max(top, 0);
  const std::int32_t x1 = std::min(right, 2 * qartore::teletext::kColumns - 1);
  const std::int32_t y1 = std::min(bottom, qartore::teletext::kRows - 1);
  for (std::int32_t y = y0; y <= y1; ++y) {
    for (std::int32_t x = x0; x <= x1; ++x) {
      // Compares with the unclipped edges, so a side that lies outside the view is not drawn along
      // the view's border instead.
      if (x != left && x != right && y != top && y != bottom) continue;
      const auto* cell = buffer.get(x, y);
      if (cell == nullptr) continue;
      auto outlined = *cell;
      // Assigned rather than combined, so the cell's other modifiers give way to reverse video in
      // the outline; its remaining fields are kept.
      outlined.modifier = qartore::render::Modifier::REVERSE;
      (void)buffer.write_cell(x, y, std::move(outlined));
    }
  }
}

}  // namespace qarto::editor

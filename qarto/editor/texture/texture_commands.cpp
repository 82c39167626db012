// The Texture workspace's editing commands: opening and saving a texture, its
// frames and their preview, cell, stroke and rectangle edits, paste, resize,
// the cursor and the glyph composer. Each change is one step of the texture
// history; the cell work is the engine's texture operations.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "qarto/editor/texture/texture.hpp"
#include "qarto/render/resources.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/render/texture.hpp"

namespace qarto::editor {

using qartore::core::Rect2i;
using qartore::core::Vec2i;
using qartore::render::OutputColorMode;
using qartore::render::TextureStack;

namespace {

constexpr std::string_view kUnsaved = "unsaved changes — save (ctrl+s) or undo first";
constexpr std::string_view kReadOnly = "texture is read-only (no writable asset root)";
// Each segment of a pointer stroke passes this same key, by which the history joins a drag into
// one step.
constexpr const char* kPointerKey = "pointer";

// Cell bounds are half-open: a 10-wide texture accepts x from 0 to 9.
bool inside(const TextureStack& stack, std::int32_t x, std::int32_t y) {
  return x >= 0 && y >= 0 && x < stack.size.width && y < stack.size.height;
}

// Without a hits layer there is nothing to clear, and none is created.
void clear_hit(TextureStack& stack, std::int32_t x, std::int32_t y) {
  if (stack.hits) stack.hits->clear_cell(x, y);
}

std::string size_text(const Rect2i& rect) { return fmt::format("{}x{}", rect.size.width, rect.size.height); }

// A 2x2 mask drawn on the 2x4 grid: each row doubled.
std::uint8_t quadrant_to_octant(std::uint8_t mask) {
  std::uint8_t doubled = 0;
  for (int bit = 0; bit < 4; ++bit) {
    if (!(mask & (1u << bit))) continue;
    const int column = bit % 2;
    const int row = bit / 2;
    // Mask 6 sets the top right and bottom left. Bit 1 (column 1, row 0) becomes bits 1 and 3, and
    // bit 2 (column 0, row 1) becomes bits 4 and 6, which gives 2 + 8 + 16 + 64 = 90.
    doubled |= static_cast<std::uint8_t>(1u << ((row * 2) * 2 + column));
    doubled |= static_cast<std::uint8_t>(1u << ((row * 2 + 1) * 2 + column));
  }
  return doubled;
}

}  // namespace

// Loads before it changes anything, so a failed load leaves the open texture and its history as
// they were. Unsaved edits are not checked here; the frame commands do that before they call. The
// brush, tool, palette and clipboard carry over to the new texture.
void TextureWorkspace::open_texture(const qartore::assets::AssetStore& store, std::string_view stem) {
  auto loaded = TextureStack::load(store, stem);
  if (!loaded) {
    status = fmt::format("no truecolour base for {}", stem);
    return;
  }
  TextureEditorState& t = texture;
  // Must be copied before the stack is moved out of loaded below. save_texture compares against it
  // to decide whether the bases need writing.
  t.saved_base = loaded->base;
  t.pending_resize.reset();
  t.resize_drag = false;
  t.stack = std::move(*loaded);
  // The old steps belong to another texture; undoing one here would put its layers into this
  // stack.
  t.history = qartore::authoring::History<TextureStack>(workspace_history_limit);
  t.cursor = {};
  t.selection.reset();
  t.last_pointer_cell.reset();
  t.paste_grab.reset();
  t.floating_paste.reset();
  t.base_hidden = t.mask_hidden = t.hits_hidden = t.overlay_hidden = false;
  t.hits_mode = false;
  t.playback.reset();
  t.hovered.reset();
  select_workspace(static_cast<std::int32_t>(Workspace::Texture));
}

void TextureWorkspace::open_texture_asset(const qartore::assets::AssetStore& store, std::string_view path) {
  const auto stem = qartore::render::texture_stem(path);
  if (!stem) {
    status = fmt::format("not a texture: {}", path);
    return;
  }
  open_texture(store, *stem);
}

// The saved marks, saved_base and the history's, move only after every write succeeded. After a
// failure the texture still counts as dirty and changed bases are written again on the next try.
void TextureWorkspace::save_texture(const qartore::assets::AssetStore& store) {
  TextureEditorState& t = texture;
  if (!t.stack) {
    status = "no texture open";
    return;
  }
  if (!writable_root) {
    status = kReadOnly;
    return;
  }
  if (!t.history.is_dirty()) {
    status = "texture unchanged";
    return;
  }
  // Absent equals only absent; a resize is what changes the bases.
  const bool write_base = t.stack->base != t.saved_base;
  auto written = save_texture_stack_to_root(*writable_root, *t.stack, write_base);
  if (!written) {
    status = fmt::format("texture save failed: {}", written.error().message());
    return;
  }
  // Zero means that the bases were left out and the stack has no mask, hits or overlay.
  if (*written == 0) {
    status = "texture unchanged";
    return;
  }
  // Pictures loaded from the old files may still be cached, so the caches are dropped before the
  // asset list is read again.
  if (const auto resources = qarto::render::resources()) resources->invalidate();
  canvas_renderer.clear_cache();
  rescan_assets(store);
  // The bases just written become the new reference; otherwise each later save would write them
  // again.
  t.saved_base = t.stack->base;
  t.history.mark_saved();
  status = fmt::format("saved texture ({} layer files)", *written);
}

// Looks at the history alone, so callers test separately whether a texture is open.
bool TextureWorkspace::texture_clean_for_frame_switch() {
  if (!texture.history.is_dirty()) return true;
  status = kUnsaved;
  return false;
}

// Does nothing for a texture outside a frame set or a set of at most one frame. The target is
// loaded through open_texture, which resets the cursor, selection and history.
void TextureWorkspace::texture_frame_nav(const qartore::assets::AssetStore& store, std::int32_t step) {
  if (!texture_clean_for_frame_switch() || !texture.stack) return;
  const auto parts = frame_parts(texture.stack->stem);
  if (!parts) return;
  const std::int64_t count = qartore::render::probe_frame_count(store, parts->first);
  if (count <= 1) return;
  // The remainder keeps the sign of its left side, hence the correction below. With 4 frames,
  // stepping back from 0 gives -1, then 3; stepping on from 3 gives 0. The 64-bit type lets an
  // unsigned frame number go below zero.
  std::int64_t target = (static_cast<std::int64_t>(parts->second) + step) % count;
  if (target < 0) target += count;
  open_texture(store, fmt::format("{}/{}", parts->first, target));
}

// A second call stops the preview. Frames are read from the store, so unsaved edits do not appear.
// They are flattened up front with the current palette and layer switches, and the hits are left
// out.
void TextureWorkspace::texture_frame_play(const qartore::assets::AssetStore& store) {
  TextureEditorState& t = texture;
  if (t.playback) {
    t.playback.reset();
    status = "texture preview stopped";
    return;
  }
  if (!t.stack) return;
  const auto parts = frame_parts(t.stack->stem);
  if (!parts) return;
  const std::uint32_t count = qartore::render::probe_frame_count(store, parts->first);
  std::vector<qartore::render::Sprite> frames;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto frame = TextureStack::load(store, fmt::format("{}/{}", parts->first, i));
    // A frame that fails to load is skipped, so the preview may hold fewer pictures than the probe
    // counted.
    if (!frame) continue;
    frames.push_back(compose_view(*frame, t.view_mode(), !t.base_hidden, !t.mask_hidden, false, !t.overlay_hidden));
  }
  // Checked before any state is touched: with nothing to play, the selection and floating paste
  // survive.
  if (frames.empty()) return;
  t.floating_paste.reset();
  t.selection.reset();
  t.resize_drag = false;
  t.playback = std::move(frames);
  // No frame time is known here. NaN marks the start as not yet taken, which 0 could not do, being
  // a possible time.
  t.playback_start = std::numeric_limits<float>::quiet_NaN();
  status = "texture preview playing";
}

void TextureWorkspace::texture_frame_add(const qartore::assets::AssetStore& store) {
  if (!texture_clean_for_frame_switch() || !texture.stack) return;
  const auto parts = frame_parts(texture.stack->stem);
  if (!parts) return;
  // Numbering starts at 0, so the count is the next free number: frames 0 to 2 give 3.
  const std::uint32_t number = texture.frame_count(store);
  const std::string stem = fmt::format("{}/{}", parts->first, number);
  if (!writable_root) {
    status = kReadOnly;
    return;
  }
  // The stem is changed on a copy, so a failed write leaves the open texture under its own name.
  TextureStack copy = *texture.stack;
  copy.stem = stem;
  // Nothing is stored under the new stem yet, so the bases are written even though they are
  // unchanged.
  if (auto written = save_texture_stack_to_root(*writable_root, copy, true); !written) {
    status = fmt::format("texture save failed: {}", written.error().message());
    return;
  }
  if (const auto resources = qarto::render::resources()) resources->invalidate();
  canvas_renderer.clear_cache();
  rescan_assets(store);
  open_texture(store, stem);
  status = fmt::format("added frame {}", number);
}

void TextureWorkspace::texture_copy() {
  const auto rect = texture.selection_or_cursor_rect();
  if (!rect) {
    status = "texture: nothing selected";
    return;
  }
  // A rectangle exists only while a texture is open, so the stack can be dereferenced without a
  // test of its own.
  texture.clipboard = qartore::authoring::copy_texture(*texture.stack, *rect);
  status = fmt::format("copied {}", size_text(*rect));
}

// A position outside the texture still stops the preview but adds no history step. The palette
// scope decides which overlays receive the cell.
void TextureWorkspace::texture_stamp_cell(std::int32_t x, std::int32_t y) {
  TextureEditorState& t = texture;
  t.playback.reset();
  if (!t.stack || !inside(*t.stack, x, y)) return;
  const qartore::render::Cell cell = t.brush.cell();
  t.history.edit("stamp", *t.stack, [&](TextureStack& stack) {
    qartore::authoring::write_overlay_cell(stack, t.scope(), x, y, cell);
  });
}

void TextureWorkspace::texture_erase_cell(std::int32_t x, std::int32_t y) {
  TextureEditorState& t = texture;
  if (t.hits_mode) {
    // The other method records its own step, so returning here avoids a second one.
    texture_erase_hit(x, y);
    return;
  }
  t.playback.reset();
  if (!t.stack || !inside(*t.stack, x, y)) return;
  t.history.edit("erase", *t.stack, [&](TextureStack& stack) {
    clear_hit(stack, x, y);
    qartore::authoring::erase_texture_cell(stack, t.scope(), x, y);
  });
}

// A valid marker becomes the current one before the position is tested, so it is kept even if the
// stamp misses the texture. An invalid marker changes neither the current one nor the texture.
void TextureWorkspace::texture_stamp_hit(std::int32_t x, std::int32_t y, std::optional<std::string_view> marker) {
  TextureEditorState& t = texture;
  t.playback.reset();
  // An owned copy, because without an argument the view points into hit_marker, which is assigned
  // below.
  const std::string mark(marker.value_or(t.hit_marker));
  if (!is_hits_glyph(mark)) {
    status = fmt::format("invalid hit marker '{}'", mark);
    return;
  }
  t.hit_marker = mark;
  if (!t.stack || !inside(*t.stack, x, y)) return;
  t.history.edit("hit stamp", *t.stack,
                 [&](TextureStack& stack) { write_hit_cell(stack, t.view_mode(), x, y, mark); });
  status = fmt::format("hit '{}'", mark);
}

void TextureWorkspace::texture_erase_hit(std::int32_t x, std::int32_t y) {
  TextureEditorState& t = texture;
  t.playback.reset();
  if (!t.stack || !inside(*t.stack, x, y)) return;
  t.history.edit("hit erase", *t.stack, [&](TextureStack& stack) { clear_hit(stack, x, y); });
  status = "hit removed";
}

// The whole rectangle is one history step. It is not clipped here; the cut command passes a
// rectangle already clamped to the texture.
void TextureWorkspace::texture_erase_rect(const Rect2i& rect) {
  TextureEditorState& t = texture;
  t.playback.reset();
  if (!t.stack) return;
  t.history.edit("delete selection", *t.stack, [&](TextureStack& stack) {
    for (std::int32_t y = rect.origin.y; y < rect.origin.y + rect.size.height; ++y) {
      for (std::int32_t x = rect.origin.x; x < rect.origin.x + rect.size.width; ++x) {
        clear_hit(stack, x, y);
        // In hits mode the picture's own cells stay and only the marks go.
        if (!t.hits_mode) qartore::authoring::erase_texture_cell(stack, t.scope(), x, y);
      }
    }
  });
  status = t.hits_mode ? "deleted hits in selection" : "deleted selection";
}

// Draws the line from the previous pointer cell, or a single cell if there is none. The method
// reads last_pointer_cell without advancing it; that is left to the caller.
void TextureWorkspace::paint_texture_pointer(std::int32_t x, std::int32_t y) {
  TextureEditorState& t = texture;
  if (!t.stack) return;
  const Vec2i from = t.last_pointer_cell.value_or(Vec2i{x, y});
  // The longer axis sets the step count, so fast movement leaves no gaps. From (2,1) to (6,3)
  // takes 4 steps through (3,1), (4,2) and (5,2). The minimum of 1 avoids a division by zero for a
  // click, which then visits its cell twice with the same write.
  const std::int32_t steps = std::max({std::abs(x - from.x), std::abs(y - from.y), 1});
  const bool erasing = t.tool == 2;
  const qartore::render::Cell brush = t.brush.cell();
  // A stroke touches a few rows of a texture that may be large: the step
  // keeps those rows rather than a copy of every layer.
  const auto stroke = [&](TextureStack& stack, qartore::authoring::TexturePatch& patch) {
    for (std::int32_t i = 0; i <= steps; ++i) {
      const std::int32_t cx = from.x + (x - from.x) * i / steps;
      const std::int32_t cy = from.y + (y - from.y) * i / steps;
      // Tested per cell, so a stroke that runs off the texture still paints the part inside.
      if (!inside(stack, cx, cy)) continue;
      // The row is kept before the cell changes, since undo needs it as it was.
      patch.keep_row(stack, cy);
      if (t.hits_mode) {
        if (erasing) clear_hit(stack, cx, cy);
        else write_hit_cell(stack, t.view_mode(), cx, cy, t.hit_marker);
      } else if (erasing) {
        clear_hit(stack, cx, cy);
        qartore::authoring::erase_texture_cell(stack, t.scope(), cx, cy);
      } else {
        qartore::authoring::write_overlay_cell(stack, t.scope(), cx, cy, brush);
      }
    }
  };
  t.history.edit_patched(kPointerKey, erasing ? "erase stroke" : "paint stroke", *t.stack, stroke);
  // The pointer may lie outside the texture; selection_or_cursor_rect clamps the cursor when it
  // reads it.
  t.cursor = {x, y};
}

void TextureWorkspace::texture_clear_channel_rect(const Rect2i& rect, bool clear_foreground) {
  TextureEditorState& t = texture;
  if (!t.stack) return;
  const std::string_view label = clear_foreground ? "clear fg" : "clear bg";
  t.history.edit(std::string(label), *t.stack, [&](TextureStack& stack) {
    qartore::authoring::clear_texture_channel_rect(stack, t.scope(), rect, clear_foreground);
  });
  const std::string what = clear_foreground ? "cleared fg" : "cleared bg";
  // The size is reported only for more than one cell.
  status = rect.size.width == 1 && rect.size.height == 1 ? what : fmt::format("{} {}", what, size_text(rect));
}

void TextureWorkspace::texture_invert_selection() {
  TextureEditorState& t = texture;
  const auto rect = t.selection_or_cursor_rect();
  if (!rect) return;
  t.playback.reset();
  t.history.edit("invert", *t.stack, [&](TextureStack& stack) {
    qartore::authoring::invert_texture_rect(stack, t.scope(), *rect);
  });
  status = rect->size.width == 1 && rect->size.height == 1 ? std::string("inverted cell")
                                                           : fmt::format("inverted {}", size_text(*rect));
}

// The floating position is consumed first, so the paste stops floating even when there is no
// clipboard or texture to commit. Cells and hit marks go into one step and are undone together.
void TextureWorkspace::commit_floating_paste() {
  TextureEditorState& t = texture;
  t.playback.reset();
  const auto at = std::exchange(t.floating_paste, std::nullopt);
  t.paste_grab.reset();
  if (!at || !t.clipboard || !t.stack) return;
  const qartore::authoring::TextureClipboard clip = *t.clipboard;
  t.history.edit("paste", *t.stack, [&](TextureStack& stack) {
    qartore::authoring::paste_texture_cells(stack, t.scope(), at->x, at->y, clip);
    // Hit marks come after the cells, so each takes the colour pasted beneath it.
    for (std::int32_t i = 0; i < clip.height; ++i) {
      for (std::int32_t j = 0; j < clip.width; ++j) {
        // The clipboard stores its marks row by row: with width 3, row 1 and column 2 is index 5.
        const std::size_t index = static_cast<std::size_t>(i) * static_cast<std::size_t>(clip.width) +
                                  static_cast<std::size_t>(j);
        // The list of marks may be shorter than width times height, so the index is tested before
        // use.
        if (index >= clip.hits.size() || !clip.hits[index]) continue;
        const auto text = clip.hits[index]->glyph.text();
        if (!text || !inside(stack, at->x + j, at->y + i)) continue;
        write_hit_cell(stack, t.view_mode(), at->x + j, at->y + i, *text);
      }
    }
  });
  status = "pasted";
}

// An unchanged size returns early and leaves no empty step in the history.
void TextureWorkspace::apply_texture_resize(std::int32_t width, std::int32_t height) {
  TextureEditorState& t = texture;
  t.playback.reset();
  if (!t.stack) return;
  if (t.stack->size == qartore::core::Size2i{width, height}) {
    status = "resize: unchanged";
    return;
  }
  t.history.edit("resize", *t.stack, [&](TextureStack& stack) { stack.resize(width, height); });
  // The texture may have shrunk: a cursor at x 15 moves to 9 when the new width is 10. The
  // selection and floating paste, placed for the old size, are dropped.
  t.cursor = {std::max(0, std::min(t.cursor.x, width - 1)), std::max(0, std::min(t.cursor.y, height - 1))};
  t.selection.reset();
  t.floating_paste.reset();
  status = fmt::format("resized to {}x{}; Ctrl+Z undoes", width, height);
}

void TextureWorkspace::move_texture_cursor(std::int32_t dx, std::int32_t dy) {
  TextureEditorState& t = texture;
  if (!t.stack) return;
  // While a resize is pending its size sets the limits, so the cursor can enter cells the texture
  // does not have yet.
  const qartore::core::Size2i bounds = t.pending_resize.value_or(t.stack->size);
  t.cursor = {std::max(0, std::min(t.cursor.x + dx, bounds.width - 1)),
              std::max(0, std::min(t.cursor.y + dy, bounds.height - 1))};
  t.selection.reset();
  // Has to follow the move, because it reads the cell at the new cursor position.
  sync_glyph_composer_from_cursor();
}

// Copies the brush glyph to the text input, if that widget exists. Code that changes the glyph
// calls this afterwards, or the input would show the old one.
void TextureWorkspace::sync_texture_glyph_input() {
  if (const auto input = shell.find_by_name("editor.texture_glyph")) {
    set_node_string(*input, qartore::gui::attr_gui_text(), texture.brush.glyph);
  }
}

void TextureWorkspace::toggle_glyph_composer_cell() {
  TextureEditorState& t = texture;
  const auto family = composer_family(t.glyph_family);
  if (!family) return;
  // Two columns per row: column 1, row 2 is bit 5, value 32. The exclusive or below turns mask 5
  // into 37, and a second toggle turns it back into 5. A missing mask starts from 0.
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << (t.composer_cell.y * 2 + t.composer_cell.x));
  t.composer_mask = static_cast<std::uint8_t>(t.composer_mask.value_or(0) ^ bit);
  t.brush.glyph = subcell_glyph(*family, *t.composer_mask);
  sync_texture_glyph_input();
  status = fmt::format("brush glyph {}", t.brush.glyph);
}

// An index outside 0 to 4 selects tab 0. The brush glyph is kept if it already belongs to the new
// family; otherwise the mask is carried over where the two grids allow it, and dropped where they
// do not.
void TextureWorkspace::set_glyph_composer_family(std::int32_t index) {
  TextureEditorState& t = texture;
  // Read before the tab is overwritten, because the conversions below depend on where the mask
  // came from.
  const std::uint8_t previous = t.glyph_family;
  const std::uint8_t tab = index < 0 || index >= 5 ? 0 : static_cast<std::uint8_t>(index);
  t.glyph_family = tab;
  t.composer_cell = {};
  if (const auto family = composer_family(tab)) {
    if (const auto own = composer_mask_of(tab, t.brush.glyph)) {
      t.composer_mask = own;
    } else if (t.composer_mask && previous == 1 && tab == 3) {
      // Each 2x2 row covers two rows of the 2x4 grid: mask 3, the upper half, becomes 15.
      t.composer_mask = quadrant_to_octant(*t.composer_mask);
      t.brush.glyph = subcell_glyph(*family, *t.composer_mask);
    } else if (t.composer_mask && ((previous == 3 && tab == 4) || (previous == 4 && tab == 3))) {
      // Both families have 2 columns and 4 rows with the same bit order, so the mask stays and
      // only the glyph is drawn anew.
      t.brush.glyph = subcell_glyph(*family, *t.composer_mask);
    } else {
      t.composer_mask.reset();
    }
  } else {
    t.composer_mask.reset();
  }
  sync_texture_glyph_input();
  pending_focus = shell.find_by_name("editor.texture_glyph_picker");
}

// Shows the shape under the cursor in the composer and leaves the brush alone. The mask is cleared
// first, so a missing cell or a glyph of several code points ends with none.
void TextureWorkspace::sync_glyph_composer_from_cursor() {
  TextureEditorState& t = texture;
  const auto family = composer_family(t.glyph_family);
  if (!family) return;
  t.composer_mask.reset();
  if (!t.stack) return;
  const auto cell = t.stack->collapsed_cell(t.view_mode(), t.cursor.x, t.cursor.y);
  if (!cell) return;
  if (const auto c = cell->glyph.single_char()) t.composer_mask = qartore::glyph::mask(*family, *c);
}

void TextureWorkspace::apply_texture_command(const qartore::assets::AssetStore& store, EditorCommand command) {
  TextureEditorState& t = texture;
  const auto step_history = [&](bool forward) {
    t.playback.reset();
    // Otherwise the next stroke segment could draw a line from a cell touched before the undo or
    // redo.
    t.last_pointer_cell.reset();
    if (!t.stack) return;
    const auto label = forward ? t.history.redo(*t.stack) : t.history.undo(*t.stack);
    if (label) status = fmt::format("{} {}", forward ? "redo" : "undo", *label);
    else status = forward ? "nothing to redo" : "nothing to undo";
  };
  switch (command) {
    case EditorCommand::Save:
      save_texture(store);
      return;
    case EditorCommand::Undo:
      step_history(false);
      return;
    case EditorCommand::Redo:
      step_history(true);
      return;
    case EditorCommand::Copy:
      texture_copy();
      return;
    case EditorCommand::Cut: {
      t.playback.reset();
      const auto rect = t.selection_or_cursor_rect();
      if (!rect) {
        status = "texture: nothing selected";
        return;
      }
      // The copy must come before the erase, which empties the same cells. Only the erase enters
      // the history, so one undo restores the texture and the clipboard keeps its content.
      texture_copy();
      texture_erase_rect(*rect);
      status = fmt::format("cut {}", size_text(*rect));
      return;
    }
    case EditorCommand::Paste: {
      t.playback.reset();
      if (!t.clipboard) {
        status = "texture clipboard empty";
        return;
      }
      const auto selected = t.selection_rect();
      // Only the position is set; the texture does not change until commit_floating_paste. A
      // selection places the paste at its top left corner, whichever end was the anchor.
      t.floating_paste = selected ? selected->origin : t.cursor;
      status = "floating paste: enter commits, escape cancels";
      return;
    }
    case EditorCommand::TextureFramePrev:
    case EditorCommand::TextureFrameNext:
      t.playback.reset();
      texture_frame_nav(store, command == EditorCommand::TextureFrameNext ? 1 : -1);
      return;
    case EditorCommand::TextureFrameAdd:
      texture_frame_add(store);
      return;
    case EditorCommand::TextureFramePlay:
      texture_frame_play(store);
      return;
    // Other editor commands are not the texture's concern and pass without a status.
    default:
      return;
  }
}

}  // namespace qarto::editor

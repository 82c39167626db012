// Input of the Texture workspace: pointer gestures on the texture canvas (the
// tools, the floating paste, the resize handle, the eyedropper), its keys and
// typed shortcuts, the glyph picker and glyph input, and the toolbar. The
// dispatch calls these with positions already in texture (or picker) cells.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "qarto/editor/texture/texture.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/unicode/graphemes.hpp"

namespace qarto::editor {

using qartore::core::Vec2i;
using qartore::scene::PointerButton;
using qartore::scene::PointerPhase;

namespace {

// Turns pointer, key and text input into changes of the shared `texture` state and calls to the
// editing methods. Modes are tested in a fixed order: the canvas pointer looks at a running resize
// first, then the eyedropper, the floating paste and last the tool. A gesture lives in the state
// between calls: a press sets `resize_drag`, `paste_grab` or `last_pointer_cell`, moves read it
// and the release clears it. The brush glyph and `composer_mask` are updated together, so the
// picker and the brush agree. Calls to `end_coalescing` keep separate strokes and mode changes
// apart in the undo history.
constexpr std::array<std::string_view, 3> kToolHints{"Select: drag a region; Space stamps",
                                                     "Paint: drag to draw; right-click picks",
                                                     "Erase: drag to remove cells"};

// Rows grow downward, so "up" is y - 1. An empty result also tells the key handlers that the key
// is no arrow.
std::optional<Vec2i> direction_of(std::string_view key) {
  if (key == "up") return Vec2i{0, -1};
  if (key == "down") return Vec2i{0, 1};
  if (key == "left") return Vec2i{-1, 0};
  if (key == "right") return Vec2i{1, 0};
  return std::nullopt;
}

// The filter at a palette tab: "All" is no filter.
std::optional<qartore::authoring::PaletteScope> palette_at(std::int32_t tab) {
  // The tabs after "All" are shifted by one against the enum: tab 1 is value 0 and tab 3 is value
  // 2.
  if (tab <= 0) return std::nullopt;
  return static_cast<qartore::authoring::PaletteScope>(tab - 1);
}

// Reads through `scope()`, so an unset palette still yields a tab.
std::int32_t palette_tab(const TextureEditorState& t) { return qartore::authoring::segment_index(t.scope()); }

// Also the guard to pass before `edit_bounds`, which reads the stack without testing it.
bool has_cells(const TextureEditorState& t) { return t.stack && t.stack->size.width > 0 && t.stack->size.height > 0; }

// The size the canvas edits against: the pending one while the handle is dragged.
qartore::core::Size2i edit_bounds(const TextureEditorState& t) { return t.pending_resize.value_or(t.stack->size); }

Vec2i clamp_cell(Vec2i p, qartore::core::Size2i bounds) {
  // The upper limit is applied first and the zero last, so an empty side gives 0 and not -1. With
  // a width of 5, x = 9 becomes 4 and x = -3 becomes 0.
  return {std::max(0, std::min(p.x, bounds.width - 1)), std::max(0, std::min(p.y, bounds.height - 1))};
}

}  // namespace

void TextureWorkspace::handle_texture_canvas_pointer(PointerButton button, PointerPhase phase, std::int32_t x,
                                              std::int32_t y) {
  TextureEditorState& t = texture;
  // A texture without cells has nothing to clamp a position to.
  if (!has_cells(t)) return;
  // Kept unclamped, so it can lie on the extra column or row that holds the resize handle.
  t.hovered = Vec2i{x, y};
  const bool left = button == PointerButton::Primary;
  if (left || button == PointerButton::Secondary) t.playback.reset();
  if (left && t.resize_drag) {
    // The handle sits at (width, height), so the pointer's cell is itself the new size: dragging
    // to (12, 5) asks for 12x5. Neither side goes below 1.
    const qartore::core::Size2i size{std::max(x, 1), std::max(y, 1)};
    if (phase == PointerPhase::Move) t.pending_resize = size;
    if (phase == PointerPhase::Release) {
      t.resize_drag = false;
      // The pending size is dropped before the resize is applied, so `edit_bounds` is back to the
      // stack's own size by then. The size applied comes from the release position, not from the
      // last move.
      t.pending_resize.reset();
      apply_texture_resize(size.width, size.height);
    }
    return;
  }
  const qartore::core::Size2i bounds = edit_bounds(t);
  // Tested on the raw position, before clamping: for an 8x4 texture the handle is the cell (8, 4),
  // which is outside the texture and would otherwise become (7, 3).
  const bool on_handle = x == bounds.width && y == bounds.height;
  if (left && phase == PointerPhase::Press && on_handle) {
    t.resize_drag = true;
    return;
  }
  if (button == PointerButton::None) {
    if (phase == PointerPhase::Move && on_handle) {
      status = fmt::format(
          "resize handle: drag to change the {}x{} texture size (release applies; Esc cancels)", bounds.width,
          bounds.height);
    }
    return;
  }
  // From here on a position outside the texture acts on the nearest edge cell, so a stroke that
  // leaves the canvas goes on along its border. In an 8x4 texture (8, 2) becomes (7, 2).
  const Vec2i cell = clamp_cell({x, y}, bounds);
  if (button == PointerButton::Middle) return;
  if (button == PointerButton::Secondary) {
    // The eyedropper acts once per click, on release. It comes before the floating paste is looked
    // at, so sampling neither moves nor commits a paste.
    if (phase != PointerPhase::Release) return;
    if (t.hits_mode) {
      const qartore::render::Cell* hit = t.stack->hits ? t.stack->hits->cell(cell.x, cell.y) : nullptr;
      if (hit && hit->has_content()) {
        t.hit_marker = std::string(hit->glyph.text().value_or("2"));
        status = fmt::format("eyedropped hit '{}'", t.hit_marker);
      } else {
        status = "eyedrop: no hit cell";
      }
      return;
    }
    // Samples the cell in the one mode being shown, so the brush takes what that view holds there.
    const auto shown = t.stack->collapsed_cell(t.view_mode(), cell.x, cell.y);
    if (!shown || !shown->has_content()) {
      status = "eyedrop: transparent cell";
      return;
    }
    t.brush.glyph = std::string(shown->glyph.text().value_or("█"));
    t.brush.fg = shown->fg;
    t.brush.bg = shown->bg;
    // Derived again from the new glyph; it ends up empty when the glyph does not belong to the
    // current family.
    t.composer_mask = composer_mask_of(t.glyph_family, t.brush.glyph);
    sync_texture_glyph_input();
    status = "eyedropped brush";
    return;
  }
  if (t.floating_paste) {
    if (phase == PointerPhase::Scroll) return;
    if (phase == PointerPhase::Press) {
      const Vec2i at = *t.floating_paste;
      const bool grabbed = t.clipboard && t.clipboard->width > 0 && t.clipboard->height > 0 && x >= at.x &&
                           x < at.x + t.clipboard->width && y >= at.y && y < at.y + t.clipboard->height;
      if (grabbed) {
        // Remembers where inside the paste it was taken, so the paste does not jump to the
        // pointer. With the corner at (4, 2), a press at (6, 3) stores (2, 1), and a move to (9,
        // 5) puts the corner at (7, 4). The raw position is used, so the paste may hang over the
        // edge.
        t.paste_grab = Vec2i{x - at.x, y - at.y};
        return;
      }
      // A press outside places the paste and goes on to act as a press of the tool.
      commit_floating_paste();
    } else {
      if (phase == PointerPhase::Move && t.paste_grab) t.floating_paste = Vec2i{x, y} - *t.paste_grab;
      if (phase == PointerPhase::Release) t.paste_grab.reset();
      return;
    }
  }
  if (t.tool == 1 || t.tool == 2) {
    if (phase == PointerPhase::Press) {
      // Ending the run here and again on release makes the whole stroke one undo step, joined
      // neither to the edit before nor to the one after.
      t.end_coalescing();
      t.last_pointer_cell = cell;
      t.selection.reset();
      paint_texture_pointer(cell.x, cell.y);
    } else if (phase == PointerPhase::Move && t.last_pointer_cell) {
      // Painted before `last_pointer_cell` moves on, so the call still sees the previous cell of
      // the stroke. Without a press first there is no such cell and the move does nothing.
      paint_texture_pointer(cell.x, cell.y);
      t.last_pointer_cell = cell;
    } else if (phase == PointerPhase::Release) {
      t.last_pointer_cell.reset();
      t.end_coalescing();
    }
    return;
  }
  if (phase == PointerPhase::Press) {
    t.cursor = cell;
    t.selection.reset();
    t.last_pointer_cell = cell;
    sync_glyph_composer_from_cursor();
  } else if (phase == PointerPhase::Move && t.last_pointer_cell) {
    t.cursor = cell;
    // In this branch `last_pointer_cell` stays at the pressed cell for the whole drag and serves
    // as the anchor. Moves within that cell select nothing, so a plain click only places the
    // cursor.
    if (cell != *t.last_pointer_cell) t.selection = std::pair{*t.last_pointer_cell, cell};
    sync_glyph_composer_from_cursor();
  } else if (phase == PointerPhase::Release) {
    t.last_pointer_cell.reset();
  }
}

void TextureWorkspace::handle_texture_key(std::string_view key, bool shift) {
  TextureEditorState& t = texture;
  const auto direction = direction_of(key);
  // A floating paste takes every key until it is committed or cancelled; arrows move the paste,
  // not the cursor.
  if (t.floating_paste) {
    if (direction) {
      *t.floating_paste += *direction;
    } else if (key == "enter") {
      commit_floating_paste();
    } else if (key == "escape") {
      t.floating_paste.reset();
      t.paste_grab.reset();
      status = "paste cancelled";
    }
    return;
  }
  if (key == "escape") {
    // One escape undoes one thing: hits mode goes first, and a running preview needs a second
    // press.
    if (t.hits_mode) {
      t.hits_mode = false;
      status = "paint mode";
    } else if (t.playback) {
      t.playback.reset();
      status = "texture preview stopped";
    }
  } else if (direction && !shift) {
    move_texture_cursor(direction->x, direction->y);
  } else if (direction) {
    if (!has_cells(t)) return;
    // The anchor stays while the head moves: from a cursor at (3, 2), shift+right twice selects
    // (3, 2) to (5, 2).
    const Vec2i anchor = t.selection ? t.selection->first : t.cursor;
    t.cursor = clamp_cell(t.cursor + *direction, edit_bounds(t));
    t.selection = std::pair{anchor, t.cursor};
    sync_glyph_composer_from_cursor();
  } else if (key == "delete") {
    t.playback.reset();
    if (const auto rect = t.selection_rect()) {
      texture_erase_rect(*rect);
      t.selection.reset();
    } else {
      texture_erase_cell(t.cursor.x, t.cursor.y);
    }
  } else if (key == "backspace") {
    t.playback.reset();
    texture_erase_cell(t.cursor.x, t.cursor.y);
    move_texture_cursor(-1, 0);
  }
}

void TextureWorkspace::handle_texture_typed(const qartore::assets::AssetStore& store, std::string_view text) {
  // Counts bytes, so a character outside ASCII is ignored here.
  if (text.size() != 1) return;
  TextureEditorState& t = texture;
  const char c = text[0];
  const bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const auto step_palette = [&](std::int32_t step) {
    // The second `+ 4) % 4` is needed because `%` keeps the sign in C++: from tab 0, a step of -1
    // gives -1, then 3. From tab 3, a step of 1 gives 0.
    const std::int32_t tab = ((palette_tab(t) + step) % 4 + 4) % 4;
    if (tab == palette_tab(t)) return;
    t.palette = palette_at(tab);
    t.end_coalescing();
  };
  const auto clear_channel = [&](bool foreground) {
    t.playback.reset();
    if (const auto rect = t.selection_or_cursor_rect()) texture_clear_channel_rect(*rect, foreground);
  };
  // These keys work in both modes and are tested first, so in hits mode 'p' still plays and is not
  // stamped. The letters of the second switch become hit marks there.
  switch (c) {
    case 'p':
      return texture_frame_play(store);
    case '.':
    case ',':
      t.playback.reset();
      return texture_frame_nav(store, c == '.' ? 1 : -1);
    case ' ':
      t.playback.reset();
      if (t.hits_mode) return texture_stamp_hit(t.cursor.x, t.cursor.y, std::nullopt);
      return texture_stamp_cell(t.cursor.x, t.cursor.y);
    case '[':
      return step_palette(-1);
    case ']':
      return step_palette(1);
    case '-':
      if (t.hits_mode) texture_erase_hit(t.cursor.x, t.cursor.y);
      return;
    default:
      break;
  }
  if (t.hits_mode) {
    if (alphanumeric) texture_stamp_hit(t.cursor.x, t.cursor.y, text);
    return;
  }
  switch (c) {
    case 'h':
      t.hits_mode = true;
      t.end_coalescing();
      status = fmt::format("hits mode '{}'", t.hit_marker);
      return;
    case 'T':
      return clear_channel(true);
    case 't':
      return clear_channel(false);
    case 'i':
      return texture_invert_selection();
    default:
      return;
  }
}

void TextureWorkspace::handle_glyph_picker_key(std::string_view key, bool shift) {
  TextureEditorState& t = texture;
  const auto family = composer_family(t.glyph_family);
  if (!family) return;
  if (const auto direction = direction_of(key)) {
    if (shift) {
      // Shift with an arrow moves the whole pattern, a missing mask counting as blank; a plain
      // arrow only moves the highlighted sub-cell.
      t.composer_mask = qartore::glyph::shift_mask(*family, t.composer_mask.value_or(0), direction->x, direction->y);
      t.brush.glyph = subcell_glyph(*family, *t.composer_mask);
      sync_texture_glyph_input();
      status = fmt::format("brush glyph {}", t.brush.glyph);
    } else {
      // There are two columns in each family, so this holds the column at 0 or 1.
      t.composer_cell.x = t.composer_cell.x + direction->x >= 1 ? 1 : 0;
      t.composer_cell.y = std::clamp(t.composer_cell.y + direction->y, 0, qartore::glyph::rows(*family) - 1);
    }
  } else if (key == "space") {
    toggle_glyph_composer_cell();
  } else if (key == "enter" || key == "return") {
    // Copied before the stamp, so the message names the glyph the brush had when the key came.
    const std::string stamped = t.brush.glyph;
    texture_stamp_cell(t.cursor.x, t.cursor.y);
    pending_focus = shell.find_by_name("editor.texture_canvas");
    status = fmt::format("stamped glyph {}", stamped);
  } else if (key == "escape") {
    pending_focus = shell.find_by_name("editor.texture_canvas");
  }
}

void TextureWorkspace::handle_glyph_picker_click(std::int32_t x, std::int32_t y) {
  TextureEditorState& t = texture;
  const auto family = composer_family(t.glyph_family);
  if (!family) {
    // The glyphs stand on the even columns 0 to 6 with gaps between them. A click at (4, 1) picks
    // column 2 of row 1, "▐"; one at (5, 1) hits a gap and does nothing.
    if (y < 0 || y >= 3 || x < 0 || x % 2 != 0 || x / 2 >= 4) return;
    t.brush.glyph = std::string(char_glyph_grid[y][x / 2]);
    t.composer_mask.reset();
    sync_texture_glyph_input();
    pending_focus = shell.find_by_name("editor.texture_canvas");
    status = fmt::format("brush glyph {}", t.brush.glyph);
    return;
  }
  if (x < 1 || x > 4 || y < 0 || y >= qartore::glyph::rows(*family)) return;
  // Each sub-cell is drawn two columns wide after a margin of one: x of 1 or 2 is the left one, 3
  // or 4 the right one.
  t.composer_cell = {x <= 2 ? 0 : 1, y};
  toggle_glyph_composer_cell();
  pending_focus = shell.find_by_name("editor.texture_glyph_picker");
}

void TextureWorkspace::handle_texture_glyph_input(std::string_view text) {
  TextureEditorState& t = texture;
  t.playback.reset();
  qartore::unicode::Graphemes clusters(text);
  // Takes a whole grapheme cluster, so a letter keeps its combining marks. Further text is
  // ignored, and empty text gives "#".
  const auto first = clusters.next();
  t.brush.glyph = first ? std::string(first->text) : std::string("#");
  t.composer_mask = composer_mask_of(t.glyph_family, t.brush.glyph);
}

void TextureWorkspace::texture_open_prompt() {
  // The sprites, where a texture is chosen.
  browse_assets_of_kind(2);
  status = "Choose a sprite, then Enter opens it in Texture";
}

void TextureWorkspace::choose_texture_tool(std::int32_t index) {
  TextureEditorState& t = texture;
  // The clamp also keeps the index into `kToolHints` in range.
  t.tool = static_cast<std::uint8_t>(std::clamp(index, 0, 2));
  // Drops a stroke in progress, so the new tool does not carry it on before its own press.
  t.last_pointer_cell.reset();
  t.end_coalescing();
  status = kToolHints[t.tool];
}

void TextureWorkspace::choose_texture_palette(std::int32_t index) {
  TextureEditorState& t = texture;
  const std::int32_t tab = std::clamp(index, 0, 3);
  // Choosing the current tab again must not split a run of coalesced edits.
  if (tab == palette_tab(t)) return;
  t.palette = palette_at(tab);
  t.end_coalescing();
}

void TextureWorkspace::toggle_texture_layer(std::string_view button) {
  TextureEditorState& t = texture;
  if (button == "editor.texture_layer_base") t.base_hidden = !t.base_hidden;
  if (button == "editor.texture_layer_mask") t.mask_hidden = !t.mask_hidden;
  if (button == "editor.texture_layer_overlay") t.overlay_hidden = !t.overlay_hidden;
  if (button != "editor.texture_layer_hits") return;
  // This button switches between editing the hits and hiding them, whereas escape on the canvas
  // leaves hits mode with the layer still shown.
  if (t.hits_mode) {
    t.hits_mode = false;
    t.hits_hidden = true;
    // The hint for hits mode must not outlive it.
    status = "paint mode";
    return;
  }
  t.hits_hidden = false;
  t.hits_mode = true;
  t.end_coalescing();
  pending_focus = shell.find_by_name("editor.texture_canvas");
  status = fmt::format("hits mode '{}' — 0-8 stamp headroom, esc exits", t.hit_marker);
}

// Cancels at most one thing per call and tells whether it did. A floating paste is cancelled from
// whichever workspace is active; the resize and the selection only while Texture is.
bool TextureWorkspace::cancel_texture_step() {
  TextureEditorState& t = texture;
  const bool on_texture = active_workspace == static_cast<std::uint32_t>(Workspace::Texture);
  if (t.floating_paste) {
    t.floating_paste.reset();
    t.paste_grab.reset();
    status = "paste cancelled";
    return true;
  }
  // A press on the handle sets only `resize_drag`, and the pending size follows with the first
  // move, so both are tested. Clearing both keeps the later release from applying the resize.
  if (on_texture && (t.pending_resize || t.resize_drag)) {
    t.pending_resize.reset();
    t.resize_drag = false;
    status = "resize cancelled";
    return true;
  }
  if (on_texture && t.selection) {
    t.selection.reset();
    return true;
  }
  return false;
}

}  // namespace qarto::editor

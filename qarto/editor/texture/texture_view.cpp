// What the Texture workspace shows: the texture canvas and the glyph picker
// drawn each frame, and its tabs, buttons and labels written from the state.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "qarto/editor/texture/texture.hpp"
#include "qarto/editor/draw.hpp"
#include "qarto/editor/node_types.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/contrast.hpp"
#include "qartore/scene/layout.hpp"

namespace qarto::editor {

using qartore::core::Rect2i;
using qartore::core::Size2i;
using qartore::render::Buffer;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::Modifier;

namespace {

constexpr Color kHandleYellow{255, 255, 0};
constexpr Color kButtonText{220, 220, 230};
// Seconds each frame of the preview stays.
constexpr float kFrameSeconds = 0.3f;

EditorError invalid_size(std::int32_t width, std::int32_t height) {
  return EditorError{EditorError::InvalidRenderSize{Size2i{width, height}}};
}

// Each channel is two lowercase hex digits, padded with zero, so yellow (255, 255, 0) becomes
// "#ffff00".
std::string hex(Color c) { return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b); }

// "◼ fg  #rrggbb" on the colour in black or white, whichever reads better; "◼ fg  none" without.
void sync_brush_button(EditorCore& app, std::string_view name, std::string_view swatch, std::string_view label,
                       const std::optional<Color>& color) {
  // A button that is not in the shell is skipped without an error, so the sync can run whether or
  // not the panel is there.
  const auto node = app.shell.find_by_name(name);
  if (!node) return;
  auto* widget = app.shell.node_mut(*node);
  if (widget == nullptr) return;
  using qartore::attributes::AttributeValue;
  const std::string text =
      color ? fmt::format("{} {}  {}", swatch, label, hex(*color)) : fmt::format("{} {}  none", swatch, label);
  // Without a colour the text falls back to the plain button shade, and the background attribute
  // below is still written, as an empty colour, so the previous brush colour does not stay on the
  // button.
  std::optional<Color> fg = kButtonText;
  if (color) {
    const Color white = panel_white;
    const Color black = panel_black;
    // The comparison is strict, so a tie goes to black.
    fg = qartore::render::contrast_ratio(*color, white) > qartore::render::contrast_ratio(*color, black) ? white : black;
  }
  (void)widget->set_attribute(qartore::gui::attr_gui_text(), AttributeValue::string(text));
  (void)widget->set_attribute(qartore::gui::attr_gui_bg(), AttributeValue(qartore::render::OptionalColor(color)));
  (void)widget->set_attribute(qartore::gui::attr_gui_fg(), AttributeValue(qartore::render::OptionalColor(fg)));
}

std::string colour_or_dash(const std::optional<Color>& c) { return c ? hex(*c) : std::string("—"); }

}  // namespace

// Paints in layers, each over the last: backdrop, then preview frame or composed view, then dimmed
// cells, resize handle, paste or selection border, and hover border. Moving a step changes what
// covers what. It is not const because the first preview frame stamps playback_start.
EditorResult<Buffer> TextureWorkspace::render_texture_canvas(float time) {
  TextureEditorState& t = texture;
  if (!t.stack) {
    // The message buffer is 44 by 8, the same extent sync_texture_widgets gives the pane when no
    // texture is open; change both together.
    auto builder = qartore::render::BufferBuilder::make(44, 8);
    if (!builder) return std::unexpected(invalid_size(44, 8));
    const std::array<std::string, 6> lines{"Open a texture to start editing.", "Click Open texture, choose a sprite,",
                                           "then press Enter.", "", "Select regions, paint or erase cells.",
                                           "Right-click a cell to pick its brush."};
    write_panel_lines(*builder, lines);
    return std::move(*builder).into_buffer();
  }
  const Size2i size = t.stack->size;
  // The size the texture would have if the drag ended now. A drag that has not yet produced a size
  // counts as the current one.
  const Size2i region = t.resize_drag ? t.pending_resize.value_or(size) : size;
  // The larger of both sizes keeps the old cells in view while the drag shrinks the texture, and
  // the extra column and row hold the handle. A 10x4 texture dragged to 6x5 gives an 11x6 canvas
  // with the handle at (6, 5).
  const std::int32_t width = std::max(size.width, region.width) + 1;
  const std::int32_t height = std::max(size.height, region.height) + 1;
  auto made = Buffer::make(width, height);
  if (!made) return std::unexpected(invalid_size(width, height));
  Buffer canvas = std::move(*made);
  // The backdrop covers the pending region, not the whole canvas, so the spare edge and anything a
  // shrinking drag leaves out get none.
  canvas.fill_rect(Rect2i{{0, 0}, region}, pulsing_backdrop(time));

  // An empty frame list counts as not playing, which also keeps the modulo below from dividing by
  // zero.
  const bool playing = t.playback && !t.playback->empty();
  if (playing) {
    // NaN marks a preview that has not been drawn yet. The first drawn frame sets the start to its
    // own time, so the preview opens on frame 0.
    if (std::isnan(t.playback_start)) t.playback_start = time;
    // A time before the start counts as zero, so the frame number is not negative.
    const float elapsed = std::max(time - t.playback_start, 0.0f);
    // At 0.3 seconds a frame, 1.0 seconds gives floor(3.33) = 3, and with three frames 3 % 3 shows
    // frame 0 again. The saturating cast keeps a very long run within the integer range.
    const auto index = static_cast<std::size_t>(qartore::core::saturating_cast<std::uint32_t>(std::floor(elapsed / kFrameSeconds))) %
                       t.playback->size();
    (*t.playback)[index].compose_into(canvas, {0, 0});
  } else {
    // The state records which layers are hidden while compose_view is told which to show, hence
    // the negations.
    compose_view(*t.stack, t.view_mode(), !t.base_hidden, !t.mask_hidden, !t.hits_hidden, !t.overlay_hidden)
        .compose_into(canvas, {0, 0});
  }
  if (t.resize_drag) {
    // The cells the drag would cut off.
    for (std::int32_t y = 0; y < size.height; ++y) {
      for (std::int32_t x = 0; x < size.width; ++x) {
        // Cells inside both sizes stay as they are. With 10x4 dragged to 6x5, columns 6 to 9 of
        // all four rows are dimmed.
        if (x < region.width && y < region.height) continue;
        // The dereference relies on the canvas being at least one cell larger than the texture in
        // both directions.
        Cell dimmed = *canvas.get(x, y);
        dimmed.modifier |= Modifier::DIM;
        (void)canvas.write_cell(x, y, std::move(dimmed));
      }
    }
  }
  // The preview ends here, without handle, paste, selection or hover marks over the frames.
  if (playing) return canvas;
  (void)canvas.write_cell(region.width, region.height, Cell::narrow("▟", kHandleYellow, std::nullopt, 0));
  // A floating paste takes the place of the selection border, so the two are not outlined
  // together.
  if (t.floating_paste && t.clipboard) {
    const auto& clip = *t.clipboard;
    // The clipboard keeps separate cells for each view mode, and the paste shows those of the mode
    // in view.
    const auto& cells = clip.cells[t.view_mode()];
    for (std::int32_t r = 0; r < clip.height; ++r) {
      for (std::int32_t c = 0; c < clip.width; ++c) {
        // Cells are stored row by row: in a clip 3 wide, row 1, column 2 is index 5.
        const std::size_t index = static_cast<std::size_t>(r) * static_cast<std::size_t>(clip.width) +
                                  static_cast<std::size_t>(c);
        // An empty clipboard cell leaves the texture beneath it visible, and a list shorter than
        // width times height ends early instead of being read past its end.
        if (index >= cells.size() || !cells[index]) continue;
        (void)canvas.write_cell(t.floating_paste->x + c, t.floating_paste->y + r, *cells[index]);
      }
    }
    // Drawn after the pasted cells, since it reverses what is already on the canvas.
    reverse_rect_border(canvas, Rect2i{*t.floating_paste, {clip.width, clip.height}});
  } else if (const auto selected = t.selection_rect()) {
    reverse_rect_border(canvas, *selected);
  }
  // The hover test uses the texture's size, not the canvas's, so the spare column and row with the
  // handle get no hover border.
  if (!t.floating_paste && t.hovered && t.hovered->x >= 0 && t.hovered->y >= 0 && t.hovered->x < size.width &&
      t.hovered->y < size.height) {
    reverse_rect_border(canvas, Rect2i{*t.hovered, {1, 1}});
  }
  return canvas;
}

// Draws one of two pickers: a grid of ready glyphs, or for families 1 to 4 a composer whose
// subcells are switched on and off, with the brush as it stands beside it.
EditorResult<Buffer> TextureWorkspace::render_glyph_picker(std::int32_t width, std::int32_t height) const {
  const TextureEditorState& t = texture;
  const Color white = panel_white;
  const Color black = panel_black;
  auto made = qartore::render::BufferBuilder::filled(width, height, Cell::narrow(" ", white, black, 0));
  if (!made) return std::unexpected(invalid_size(width, height));
  qartore::render::BufferBuilder& picker = *made;
  // Families count from 1 in the state and from 0 in the table used below, so every other value
  // goes to the grid and the index stays in range.
  if (t.glyph_family < 1 || t.glyph_family > 4) {
    for (std::int32_t row = 0; row < 3; ++row) {
      for (std::int32_t column = 0; column < 4; ++column) {
        const std::string_view glyph = char_glyph_grid[row][column];
        // The brush's glyph is shown black on cyan. Glyphs sit in every second column, which
        // leaves a blank between neighbours.
        const bool chosen = glyph == t.brush.glyph;
        (void)picker.write_cell(column * 2, row,
                                Cell::narrow(glyph, chosen ? black : white, chosen ? focus_cyan : black, 0));
      }
    }
    return std::move(picker).into_buffer();
  }
  const auto family = qartore::glyph::all_subcell_families[t.glyph_family - 1];
  // With nothing composed yet, the mask is zero and each subcell is drawn as unset.
  const std::uint8_t mask = t.composer_mask.value_or(0);
  const bool braille = family == qartore::glyph::SubcellFamily::Braille;
  for (std::int32_t row = 0; row < qartore::glyph::rows(family); ++row) {
    for (std::int32_t column = 0; column < 2; ++column) {
      // Bits run left to right, then down, two to a row: row 1, column 1 is bit 3. Eight bits are
      // enough for four rows.
      const bool set = (mask >> (row * 2 + column)) & 1u;
      const bool under_cursor = t.composer_cell == qartore::core::Vec2i{column, row};
      const Color back = set ? white : hint_grey;
      // The cursor mark replaces the braille dot, but the background still tells whether the
      // subcell is set. Each text is two columns wide, so the subcell columns start at 1 and 3.
      const std::string_view text = under_cursor ? "▏▕" : braille ? (set ? "● " : "· ") : "  ";
      picker.write_text(1 + column * 2, row, text, qartore::render::TextStyle{under_cursor ? focus_cyan : black, back, 0, {}});
    }
  }
  (void)picker.write_cell(8, 1, Cell{qartore::render::Glyph::from_text(t.brush.glyph), t.brush.fg.value_or(white),
                                     t.brush.bg.value_or(black), 0, {}});
  return std::move(picker).into_buffer();
}

// Hands over finished pictures keyed by widget, replacing an earlier one for the same widget. A
// widget that is not drawable at present is left out, and the first failure ends the pass.
EditorResult<> TextureWorkspace::render_texture_widgets(const qartore::scene::TypeRegistry&,
                                                const qartore::renderer::RenderContext& frame, OverrideMap& drawn) {
  if (const auto canvas = drawable_widget("editor.texture_canvas")) {
    auto picture = render_texture_canvas(frame.time);
    if (!picture) return std::unexpected(std::move(picture.error()));
    drawn.insert_or_assign(*canvas, std::move(*picture));
  }
  if (const auto picker = drawable_widget("editor.texture_glyph_picker")) {
    // The picker fills the size layout gave its widget, whereas the canvas takes its size from the
    // texture.
    const auto size = shell.node(*picker)->effective_bounds().size;
    auto picture = render_glyph_picker(size.width, size.height);
    if (!picture) return std::unexpected(std::move(picture.error()));
    drawn.insert_or_assign(*picker, std::move(*picture));
  }
  return {};
}

// Writes the state into the widgets by name and skips names the shell does not have. Texts that no
// longer apply are written as empty strings, so an old one does not linger. Only the last part,
// which sizes the canvas pane, needs the panel.
EditorResult<> TextureWorkspace::sync_texture_widgets(const qartore::scene::TypeRegistry& registry) {
  const TextureEditorState& t = texture;
  const auto set_int = [&](std::string_view name, std::int32_t value) {
    if (const auto node = shell.find_by_name(name)) set_node_int(*node, qartore::gui::attr_gui_selected(), value);
  };
  const auto set_text = [&](std::string_view name, std::string_view text) {
    if (const auto node = shell.find_by_name(name)) set_node_string(*node, qartore::gui::attr_gui_text(), text);
  };
  set_int("editor.texture_palette", qartore::authoring::segment_index(t.scope()));
  set_int("editor.texture_glyph_family", t.glyph_family);
  set_int("editor.texture_tool", t.tool);
  const auto shown = [](bool hidden) { return hidden ? "hidden" : "shown"; };
  set_text("editor.texture_layer_base", fmt::format("base: {}", shown(t.base_hidden)));
  set_text("editor.texture_layer_mask", fmt::format("mask: {}", shown(t.mask_hidden)));
  // Editing is tested before hidden, so the label names the edit mode even when the hidden flag is
  // set as well.
  set_text("editor.texture_layer_hits",
           fmt::format("collision: {}", t.hits_mode     ? "editing; click to hide"
                                        : t.hits_hidden ? "hidden"
                                                        : "shown (click to edit)"));
  set_text("editor.texture_layer_overlay", fmt::format("overlay: {}", shown(t.overlay_hidden)));
  sync_brush_button(*this, "editor.texture_fg", "◼", "fg", t.brush.fg);
  sync_brush_button(*this, "editor.texture_bg", "◻", "bg", t.brush.bg);

  // Stays empty when no texture is open or its stem does not name a frame.
  std::string frame_info;
  if (t.stack) {
    if (const auto parts = frame_parts(t.stack->stem)) {
      const std::uint32_t count = frame_count_from_assets(assets, parts->first);
      // Frame numbers are stored from 0 and shown from 1: index 2 of 5 reads "frame 3/5". Without
      // a known count the total is left off.
      frame_info = count == 0 ? fmt::format("frame {}", parts->second + 1)
                              : fmt::format("frame {}/{}", parts->second + 1, count);
      if (t.playback) frame_info += " · ▶ playing";
    }
  }
  set_text("editor.texture_frame_info", frame_info);

  std::string info;
  if (t.stack && t.hovered && t.hovered->x >= 0 && t.hovered->y >= 0 && t.hovered->x < t.stack->size.width &&
      t.hovered->y < t.stack->size.height) {
    const auto [x, y] = *t.hovered;
    const auto cell = t.stack->collapsed_cell(t.view_mode(), x, y);
    if (!cell || !cell->has_content()) {
      info = fmt::format("{},{} (transparent)", x, y);
    } else {
      const auto glyph = cell->glyph.text();
      // A missing or empty glyph is shown as a space between the quotes, and a missing colour as a
      // dash, for example "3,1 ' ' #ffff00/—".
      info = fmt::format("{},{} '{}' {}/{}", x, y, glyph && !glyph->empty() ? *glyph : std::string_view(" "),
                         colour_or_dash(cell->fg), colour_or_dash(cell->bg));
    }
  }
  set_text("editor.texture_info", info);
  std::string info2;
  std::string info3 = "t/T clear bg/fg · drag ▟ resizes";
  // Collision editing comes before the tool, so its hints replace the tool's whichever tool is
  // chosen.
  if (t.hits_mode) {
    info2 = fmt::format("hits '{}' · 0-8 headroom", t.hit_marker);
    info3 = "- erase · esc exit";
  } else if (t.tool == 1) {
    info2 = "Paint: drag draws; right-click picks";
  } else if (t.tool == 2) {
    info2 = "Erase: drag removes cells";
  } else {
    info2 = "Drag selects; Space stamp; Del";
  }
  // Comes last so that the size of a running drag replaces the key hints, in collision editing
  // too.
  if (t.stack && t.resize_drag) {
    const Size2i dragged = t.pending_resize.value_or(t.stack->size);
    info3 = fmt::format("{}x{} · release applies; Esc cancels", dragged.width, dragged.height);
  }
  set_text("editor.texture_info2", info2);
  set_text("editor.texture_info3", info3);

  const auto panel = shell.find_by_name("editor.texture_panel");
  if (!panel) return {};
  set_node_string(*panel, attr_editor_title(), t.stack ? fmt::format("texture: {}", t.stack->stem) : "texture");
  auto content = ensure_panel_content(registry, *panel, canvas_type(), "editor.texture_canvas");
  if (!content) return std::unexpected(std::move(content.error()));
  const auto* node = shell.node(*content);
  // The canvas's parent is the pane that gets the content extent, so the canvas must be in place
  // before the sizes are written.
  const auto pane = node ? node->parent() : std::nullopt;
  if (!pane) return {};
  // This extent has to agree with the buffer render_texture_canvas makes: 44x8 without a texture,
  // else the larger of current and pending size plus one for the handle.
  Size2i extent{44, 8};
  if (t.stack) {
    Size2i shown_size = t.stack->size;
    if (t.resize_drag && t.pending_resize) {
      shown_size = {std::max(shown_size.width, t.pending_resize->width),
                    std::max(shown_size.height, t.pending_resize->height)};
    }
    extent = {shown_size.width + 1, shown_size.height + 1};
  }
  // The main axis is the vertical one here, so it takes the height and the cross axis the width.
  set_node_int(*pane, qartore::scene::attr_layout_content_main(), extent.height);
  set_node_int(*pane, qartore::scene::attr_layout_content_cross(), extent.width);
  return {};
}

}  // namespace qarto::editor

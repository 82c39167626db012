// What the Teletext workspace shows of the page being edited: the page as a
// receiver draws it (with the floating paste, the clock's fields, the header
// and, in the Overlay view, the manifest's live widgets), the page's bytes
// as the Raw view, the cut to the preview widget, and the preview widget's
// picture in each view: the message without a service, the cell views with
// their cursor and marks, and the zoomed pixel grid of the Draw view.
//
//   sizes        teletext_preview_size, crop_to_teletext_preview
//   page views   teletext_page_preview, render_raw_page
//   the widget   render_teletext_widgets, teletext_pixel_grid
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "qarto/editor/teletext/teletext.hpp"
#include "qarto/editor/draw.hpp"
#include "qarto/teletext/page.hpp"
#include "qartore/authoring/teletext.hpp"
#include "qartore/render/composition.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/teletext/decode.hpp"
#include "qartore/teletext/page_numbers.hpp"
#include "qartore/teletext/page_render.hpp"
#include "qartore/teletext/viewer/templates.hpp"

namespace qarto::editor {

using qartore::core::NodeId;
using qartore::core::Size2i;
using qartore::render::Buffer;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::teletext::PageRecord;

namespace {

// Turns the page being edited into the picture the preview widget shows. `render_teletext_widgets`
// picks a view by `teletext.layer`, has it drawn at full page size, adds the selection and,
// outside Draw, the cursor, then cuts the result to the widget and stores it in the override map.
// `teletext_page_preview` serves the Visual and Overlay views and also the picture beside the
// zoomed pixels. Marks are placed in page coordinates, so they have to go on before the cut shifts
// the rows.
constexpr Color raw_control_fg{128, 128, 0};
constexpr Color cursor_orange{255, 140, 0};
// Pixels outside the drawable mosaics, and the grid's marks over them.
constexpr Color pixel_grey{40, 40, 40};
constexpr Color grid_grey{80, 80, 80};

// Whole seconds of the wall clock; a clock set before 1970 reads as 0.
std::uint64_t clock_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // Tested while still signed, since a negative count cast to unsigned would become a huge time.
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

}  // namespace

Size2i TeletextWorkspace::teletext_preview_size() const {
  if (const auto preview = shell.find_by_name("editor.teletext_preview")) {
    const auto size = shell.node(*preview)->effective_bounds().size;
    return {size.width, size.height};
  }
  // Without the widget, the size is that of a whole page, each page column being two cells wide.
  return {2 * qartore::teletext::kColumns, qartore::teletext::kRows};
}

// Cuts by copying the picture, moved up by `top_row`, into a buffer of the widget's size. With
// `top_row` 5, page row 5 lands on row 0. A picture that already fits and is not scrolled comes
// back as it is, not padded to the widget; if the new buffer cannot be made, the uncut picture is
// returned.
Buffer TeletextWorkspace::crop_to_teletext_preview(Buffer buffer, std::int32_t top_row) const {
  const Size2i size = teletext_preview_size();
  if (top_row == 0 && size.width >= buffer.width() && size.height >= buffer.height()) return buffer;
  auto cropped = Buffer::make(size.width, size.height);
  if (!cropped) return buffer;
  cropped->blit(buffer, {0, -top_row});
  return std::move(*cropped);
}

// Scrolls by the least that brings the cursor's row into view. With 10 rows shown, top 0 and the
// cursor on row 12, the top becomes 12 - 10 + 1 = 3, showing rows 3 to 12. `shown` is at least 1
// so that a widget of no height still gives a usable top, and `last_top` is never negative, which
// keeps the bounds of the clamp in order.
void TeletextWorkspace::follow_teletext_cursor() {
  const std::int32_t shown = std::max(teletext_preview_size().height, 1);
  const std::int32_t last_top = std::max(qartore::teletext::kRows - shown, 0);
  std::int32_t top = teletext.top_row;
  const std::int32_t row = teletext.cursor.second;
  if (row < top) top = row;
  if (row >= top + shown) top = row - shown + 1;
  teletext.top_row = std::clamp(top, 0, last_top);
}

// Draws the page in stages: template fields filled in, decoder header applied, page rendered,
// then, if `overlay` is set, the manifest's widgets laid on top. `focus` names the widget to draw
// as focused, and `flash_time` drives both the page and the widgets, so they show the same moment.
// Fails with a message rather than returning a partial picture.
std::expected<Buffer, std::string> TeletextWorkspace::teletext_page_preview(bool overlay,
                                                                    const qartore::scene::TypeRegistry& registry,
                                                                    std::optional<std::string_view> focus,
                                                                    float flash_time) const {
  if (!teletext.model) return std::unexpected("no teletext document open");
  const PageRecord& current = teletext.model->service.pages[teletext.page_index];
  // Besides the page this yields the markers that `add_template_widgets` needs below, so both must
  // come from the same call.
  auto prepared = qarto::teletext::prepare_template_page(teletext_preview_page(current), teletext.model->manifest,
                                                         clock_seconds());
  qartore::teletext::apply_decoder_header(prepared.page, current.code.value_or(0));
  Buffer page = qartore::teletext::render_page(prepared.page, teletext.reveal, flash_time);
  if (page.width() == 0 || page.height() == 0) return std::unexpected("render failed");
  if (!overlay) return page;

  // The live widgets are built afresh on a throw-away scene: they follow
  // the page being edited, not the file the viewer would load.
  qartore::scene::Scene widgets;
  if (auto added = qartore::teletext::viewer::add_template_widgets(widgets, widgets.root(), registry,
                                                                   teletext.model->manifest.templates, prepared.markers);
      !added) {
    return std::unexpected(qartore::core::debug(added.error()));
  }
  // With no widgets on this page the plain page is already the answer, and the renderer is not
  // needed.
  if (widgets.node(widgets.root())->children().empty()) return page;
  qartore::renderer::Renderer renderer;
  const auto context_of = [&](NodeId id) {
    qartore::renderer::RenderContext context = registry.render_context();
    context.time = flash_time;
    const auto* node = widgets.node(id);
    const auto* name = node != nullptr ? node->stored_attribute(qartore::scene::attr_node_name()) : nullptr;
    const auto* text = name != nullptr ? name->get_if<std::string>() : nullptr;
    // Focus goes by node name; a node with no name, or one that is not a string, is never focused.
    context.focused = focus && text != nullptr && *text == *focus;
    return context;
  };
  // An empty answer for each node: no replacement pictures are supplied for this scene.
  const auto own_drawing = [](NodeId) -> std::optional<qartore::renderer::LayerRequest> { return std::nullopt; };
  const auto drawn = renderer.render_scene_with_overrides(widgets, registry, widgets.root(),
                                                          2 * qartore::teletext::kColumns, qartore::teletext::kRows,
                                                          context_of, own_drawing);
  if (!drawn) return std::unexpected("overlay render failed");
  qartore::render::Composition composition;
  // The layer holds a reference to `drawn`, not a copy, so `drawn` must outlive the `resolve`
  // call.
  composition.push(qartore::render::CompositionLayer{
      {{0, 0}, drawn->size()}, {0, 0}, std::cref(*drawn), qartore::core::Depth{0}, {}, std::nullopt});
  composition.resolve(page);
  return page;
}

std::optional<Buffer> render_raw_page(const PageRecord& page) {
  auto buffer = Buffer::make(2 * qartore::teletext::kColumns, qartore::teletext::kRows);
  if (!buffer) return std::nullopt;
  for (std::int32_t y = 0; y < qartore::teletext::kRows; ++y) {
    for (std::int32_t x = 0; x < qartore::teletext::kColumns; ++x) {
      const std::uint8_t b = page.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      std::string first;
      // Only control codes use the second cell; byte 0x41 gives "A" followed by a blank.
      std::string second = " ";
      Color fg = panel_white;
      if (b < 0x20) {
        const auto mnemonic = control_mnemonic(b);
        first = mnemonic.substr(0, 1);
        second = mnemonic.substr(1, 1);
        fg = raw_control_fg;
      } else if (b < 0x7F) {
        first = std::string(1, static_cast<char>(b));
      } else {
        first = "█";
      }
      (void)buffer->write_cell(2 * x, y, Cell::narrow(first, fg, panel_black, 0));
      (void)buffer->write_cell(2 * x + 1, y, Cell::narrow(second, fg, panel_black, 0));
    }
  }
  return std::move(*buffer);
}

// --- the preview widget ----------------------------------------------------------

namespace {

Buffer no_service_picture(Size2i size) {
  auto builder = qartore::render::BufferBuilder::filled(size.width, size.height, Cell::narrow(" ", panel_white, panel_black, 0));
  constexpr std::string_view title = "no teletext service open";
  constexpr std::string_view hint = "open a .tti or .t42 file from the Assets tab";
  // Puts the two lines around the middle: height 25 gives rows 11 and 12. Below height 4 the title
  // would come too close to the top edge, so rows 0 and 1 are used.
  const std::int32_t middle = size.height / 2;
  const std::int32_t title_row = middle < 2 ? 0 : middle - 1;
  const std::int32_t hint_row = middle < 2 ? 1 : middle;
  const auto centred = [&](std::string_view text) {
    // The 24-column title in a width of 80 starts at column 28; a widget narrower than the text
    // starts at 0 instead of a negative column.
    return std::max(0, (size.width - qartore::render::text_columns(text)) / 2);
  };
  builder->write_text(centred(title), title_row, title, qartore::render::TextStyle{panel_white, panel_black, 0, {}});
  builder->write_text(centred(hint), hint_row, hint, qartore::render::TextStyle{hint_grey, panel_black, 0, {}});
  return std::move(*builder).into_buffer();
}

}  // namespace

// Works backwards from each screen cell to the mosaic pixel it shows, then to the page cell
// holding that pixel. Zoom stretches pixels across only; down the screen, one row is one pixel
// row. The page is passed in, so the caller can include a floating paste.
std::optional<Buffer> TeletextWorkspace::teletext_pixel_grid(const PageRecord& page, std::int32_t width,
                                                     const qartore::scene::TypeRegistry& registry,
                                                     float time) const {
  // At least 1, as the zoom is a divisor below.
  const std::int32_t zoom = static_cast<std::int32_t>(std::max<std::uint32_t>(teletext.zoom, 1));
  const auto [pan_x, pan_y] = teletext.pan;
  // A pan left of or above the page has no picture; the widget keeps its own.
  if (pan_x < 0 || pan_y < 0) return std::nullopt;
  // Never narrower than the page's 2 cells per column; the caller cuts it to a smaller widget.
  auto grid = Buffer::make(std::max(width, 2 * qartore::teletext::kColumns), qartore::teletext::kRows);
  if (!grid) return std::nullopt;
  const auto decoded = qartore::teletext::decode_page(page.rows, false);
  const auto editable = qartore::authoring::editable_mosaic_cells(page);
  constexpr std::int32_t pixel_columns = static_cast<std::int32_t>(qartore::authoring::kPixelColumns);
  constexpr std::int32_t pixel_rows = static_cast<std::int32_t>(qartore::authoring::kPixelRows);
  for (std::int32_t r = 0; r < qartore::teletext::kRows; ++r) {
    for (std::int32_t c = 0; c < 2 * qartore::teletext::kColumns; ++c) {
      // With zoom 2 and pan (10, 3), screen cell (7, 4) shows pixel (13, 7). That is page column
      // 6, row 2, and within the cell the bit is (7 % 3) * 2 + 13 % 2 = 3, the right pixel of the
      // middle row.
      const std::int32_t px = c / zoom + pan_x;
      const std::int32_t py = r + pan_y;
      // Past the right or bottom of the page, the cell keeps what the new buffer held.
      if (px >= pixel_columns || py >= pixel_rows) continue;
      const auto column = static_cast<std::size_t>(px / 2);
      const auto row = static_cast<std::size_t>(py / 3);
      Color colour = pixel_grey;
      if (editable[row][column]) {
        const auto& cell = decoded[row][column];
        const std::uint8_t bit = static_cast<std::uint8_t>((py % 3) * 2 + px % 2);
        // The top bit is masked off first, so 0xA1 is read as the mosaic 0x21; unmasked it would
        // show no pixels.
        const bool set = (sixel_pixels(page.rows[row][column] & 0x7F) >> bit) & 1;
        const std::uint8_t index = set ? cell.foreground : cell.background;
        colour = index > 7 ? pixel_grey : teletext_colour(index);
      }
      // The grid marks a cell's left edge, and failing that its top.
      std::string_view mark = " ";
      // Both tests are needed: `px` must be the left pixel of its cell and `c` the first screen
      // column of that pixel. With zoom 2 and no pan, columns 0, 4 and 8 are marked.
      if (teletext.grid && px % 2 == 0 && c % zoom == 0) {
        mark = "▏";
      } else if (teletext.grid && py % 3 == 0) {
        mark = "▔";
      }
      (void)grid->write_cell(c, r, Cell::narrow(mark, grid_grey, colour, 0));
    }
  }
  // Wide enough, the receiver's picture sits beside the pixels.
  if (grid->width() >= 2 * (2 * qartore::teletext::kColumns) + 1) {
    // One blank column separates the two pictures. If this preview fails, the pixel grid is still
    // returned alone.
    if (auto beside = teletext_page_preview(true, registry, std::nullopt, time)) {
      grid->blit(*beside, {2 * qartore::teletext::kColumns + 1, 0});
    }
  }
  return std::move(*grid);
}

// Each return before an insert leaves `drawn` without a new picture for the preview; a view that
// cannot be drawn is therefore no error.
EditorResult<> TeletextWorkspace::render_teletext_widgets(const qartore::scene::TypeRegistry& registry,
                                                  const qartore::renderer::RenderContext& frame, OverrideMap& drawn) {
  const auto preview = drawable_widget("editor.teletext_preview");
  if (!preview) return {};
  const Size2i size = teletext_preview_size();
  if (!teletext.model) {
    drawn.insert_or_assign(*preview, no_service_picture(size));
    return {};
  }
  // The views below index the pages without checking, so an index past the end stops here.
  if (teletext.page_index >= teletext.model->service.pages.size()) return {};
  const PageRecord& page = teletext.model->service.pages[teletext.page_index];

  if (teletext.layer == TeletextLayer::Draw) {
    auto grid = teletext_pixel_grid(teletext_preview_page(page), size.width, registry, frame.time);
    if (!grid) return {};
    mark_teletext_selection(*grid, true);
    // No scroll row is passed, because the pan has already chosen which rows the grid shows.
    drawn.insert_or_assign(*preview, crop_to_teletext_preview(std::move(*grid)));
    return {};
  }

  std::optional<Buffer> picture;
  if (teletext.layer == TeletextLayer::Raw) {
    // The Visual and Overlay views share the next branch and differ only in whether the widgets
    // are drawn.
    picture = render_raw_page(teletext_preview_page(page));
  } else if (auto rendered = teletext_page_preview(teletext.layer == TeletextLayer::Overlay, registry, std::nullopt,
                                                   frame.time)) {
    picture = std::move(*rendered);
  }
  if (!picture) return {};
  // Selection first, cursor second, so the cursor's colours win where they meet.
  mark_teletext_selection(*picture, false);
  const auto [x, y] = teletext.cursor;
  // Page column 5 covers screen columns 10 and 11; a cell outside the picture gives null and is
  // skipped.
  for (const std::int32_t column : {2 * x, 2 * x + 1}) {
    if (const Cell* cell = picture->get(column, y)) {
      // Changes a copy, so the character under the cursor stays and only its colours differ.
      Cell marked = *cell;
      marked.fg = panel_black;
      marked.bg = cursor_orange;
      (void)picture->write_cell(column, y, std::move(marked));
    }
  }
  // Must come before the cut, which uses the `top_row` this call updates.
  follow_teletext_cursor();
  drawn.insert_or_assign(*preview, crop_to_teletext_preview(std::move(*picture), teletext.top_row));
  return {};
}

}  // namespace qarto::editor

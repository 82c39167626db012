// The Teletext workspace's widgets kept in step with the document every
// frame: the pages list, the control-code, colour and mosaic chips marked
// from the cell under the cursor, the toolbar's labels and widths (wide or
// compact with the screen), the hint, the panel's title and size, and the
// pan of the zoomed Draw view; and the toolbar's focus groups.
//
//   pan          teletext_pan_limit
//   chips        style_teletext_chip, the cursor analysis
//   the frame    sync_teletext_drawing
//   focus        teletext_toolbar_groups
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "qarto/editor/teletext/teletext.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/authoring/teletext.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/render/contrast.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/teletext/decode.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::render::Color;
using qartore::render::OptionalColor;

// Brings the workspace's widgets into line with the document, the cursor and the window size.
// `sync_teletext_drawing` drives the work: it refreshes the pages list, analyses the cell under
// the cursor, marks chips and tools from the result, sizes the panel and finally limits the pan.
// Widgets are found by name, and a missing one is skipped. The focus groups and stops are worked
// out on request from a fixed table of those same names.
std::pair<std::int32_t, std::int32_t> TeletextWorkspace::teletext_pan_limit(std::int32_t zoom) const {
  // Zoom is a divisor below, so zero must not get past this point.
  if (zoom <= 0) qartore::core::fatal("teletext zoom must be positive");
  // Without a preview widget the full page size stands in; with one, its size is held to at least
  // 1 and at most the full page.
  std::int32_t w = 2 * qartore::teletext::kColumns;
  std::int32_t h = qartore::teletext::kRows;
  if (const auto preview = shell.find_by_name("editor.teletext_preview")) {
    const auto size = shell.node(*preview)->effective_bounds().size;
    w = std::clamp(size.width, 1, 2 * qartore::teletext::kColumns);
    h = std::clamp(size.height, 1, qartore::teletext::kRows);
  }
  constexpr auto pixel_columns = static_cast<std::int32_t>(qartore::authoring::kPixelColumns);
  constexpr auto pixel_rows = static_cast<std::int32_t>(qartore::authoring::kPixelRows);
  // The columns shown are rounded up, so a pixel cut off at the right edge counts as visible. With
  // 80 pixel columns, a width of 80 and zoom 3, 27 are shown and the pan may reach 53. Rows are
  // not divided, because zoom does not stretch them.
  return {pixel_columns - (w + zoom - 1) / zoom, pixel_rows - h};
}

void TeletextWorkspace::style_teletext_chip(NodeId chip, std::uint8_t colour) {
  const Color back = teletext_colour(colour);
  set_node_value(chip, qartore::gui::attr_gui_bg(), AttributeValue(OptionalColor(back)));
  // The text colour follows from the background, so the label stands out on dark and light colours
  // alike.
  set_node_value(chip, qartore::gui::attr_gui_fg(), AttributeValue(qartore::render::black_or_white_on(back)));
}

namespace {

constexpr std::array<std::string_view, 8> wide_colours{"Black", "Red",     "Green", "Yellow",
                                                       "Blue",  "Magenta", "Cyan",  "White"};
constexpr std::array<std::string_view, 8> compact_colours{"Black", "Red", "Green", "Yell",
                                                          "Blue",  "Mag", "Cyan",  "White"};

// A chip's width is computed from the text chosen here, so a longer label widens its chip.
struct ChipLabel {
  std::string_view full;
  std::string_view compact;
};
// 0x08-0x0F, then 0x18-0x1F.
constexpr std::array<ChipLabel, 16> chip_labels{{{"Flash", "Flash"},
                                                 {"Steady", "Steady"},
                                                 {"End box", "End box"},
                                                 {"Start box", "Box"},
                                                 {"Normal height", "Normal"},
                                                 {"Double height", "Tall"},
                                                 {"Double width", "Wide"},
                                                 {"Double size", "Large"},
                                                 {"Conceal", "Hide"},
                                                 {"Joined", "Joined"},
                                                 {"Separated", "Split"},
                                                 {"Escape", "Esc"},
                                                 {"Black BG", "BlackBG"},
                                                 {"BG = FG", "BG=FG"},
                                                 {"Hold mosaic", "Hold"},
                                                 {"Release", "Release"}}};

// The name is what follows "editor.teletext." in the widget's name; both widths are in screen
// columns.
struct ToolWidth {
  std::string_view name;
  std::int32_t compact;
  std::int32_t wide;
};
// Widths must leave room for the label set each frame, marker included: "* Pencil" takes 8 of the
// 9 compact columns. Tools that are not in this table, such as "left" and "right", get no width
// here.
constexpr std::array<ToolWidth, 10> tool_widths{{{"select", 9, 12},
                                                 {"copy", 5, 6},
                                                 {"cut", 4, 5},
                                                 {"paste", 6, 7},
                                                 {"draw", 9, 12},
                                                 {"erase", 8, 12},
                                                 {"zoom", 8, 12},
                                                 {"grid", 9, 12},
                                                 {"up", 4, 5},
                                                 {"down", 6, 6}}};

// Text colours are 0x00-0x07 and mosaic colours 0x10-0x17. In both ranges the low three bits are
// the colour number, so 0x03 and 0x13 are both yellow.
bool is_colour_code(std::uint8_t code) { return code < 0x08 || (code >= 0x10 && code < 0x18); }

// What the chips mark: the codes in force at the cursor, the background,
// and the byte under it. The mode is absent where the cell cannot be probed.
struct CursorCell {
  std::optional<bool> mosaic;
  // Indexed by control code. The codes 0x0A, 0x0B, 0x0E, 0x0F, 0x1B and 0x1D are never set here,
  // so their chips can show "+" but not "*".
  std::array<bool, 32> active{};
  // Zero is also black, so this means something only when `mosaic` has a value.
  std::uint8_t background = 0;
  std::optional<std::uint8_t> byte;
};

// Fills the result in stages: nothing when there is no page or the cursor is off it, the byte
// alone when the mode cannot be told, and otherwise all fields.
CursorCell analyse_cursor(const TeletextState& teletext) {
  CursorCell found;
  if (!teletext.model || teletext.page_index >= teletext.model->service.pages.size()) return found;
  const auto& page = teletext.model->service.pages[teletext.page_index];
  const auto [x, y] = teletext.cursor;
  if (x < 0 || y < 0 || x >= qartore::teletext::kColumns || y >= qartore::teletext::kRows) return found;
  const auto column = static_cast<std::size_t>(x);
  const auto row = static_cast<std::size_t>(y);
  found.byte = page.rows[row][column];
  const auto decoded = qartore::teletext::decode_page(page.rows, false);
  // The lower half of double height takes its codes from the row above.
  std::size_t source = row;
  // One upper-half cell anywhere in the row above is enough to switch the source row; row 0 has no
  // row above and is left out. With double height in row 5 and the cursor in row 6, codes are read
  // from row 5 while colours still come from the decoded row 6.
  if (row > 0 && std::ranges::any_of(decoded[row - 1], [](const auto& cell) {
        return cell.size == qartore::teletext::CharSize::UpperHalf;
      })) {
    source = row - 1;
  }
  found.mosaic = qartore::authoring::mosaic_mode_at(page, source, column);
  bool hold = false;
  for (std::size_t c = 0; c <= column; ++c) {
    // The top bit is dropped so that only the seven-bit code is compared.
    const std::uint8_t b = page.rows[source][c] & 0x7F;
    if (b == 0x1E) hold = true;
    // Hold takes effect at its own cell, but release only from the next one. With 0x1E in column 3
    // and 0x1F in column 9, columns 3 to 9 count as held and column 10 does not.
    if (b == 0x1F && c < column) hold = false;
  }
  if (!found.mosaic) return found;
  const auto& cell = decoded[row][column];
  found.background = cell.background;
  // Colour 2 marks code 0x02 in text mode and 0x12 in mosaic mode.
  found.active[(cell.foreground & 7) + (*found.mosaic ? 16 : 0)] = true;
  found.active[cell.flash ? 0x08 : 0x09] = true;
  found.active[cell.size == qartore::teletext::CharSize::UpperHalf ? 0x0D : 0x0C] = true;
  if (cell.concealed) found.active[0x18] = true;
  found.active[cell.separated ? 0x1A : 0x19] = true;
  // A black background marks 0x1C; a coloured one is shown by the background chips instead.
  if (cell.background == 0) found.active[0x1C] = true;
  found.active[hold ? 0x1E : 0x1F] = true;
  return found;
}

}  // namespace

void TeletextWorkspace::sync_teletext_pages_list() {
  const auto list = shell.find_by_name("editor.teletext.pages");
  if (!list) return;
  const auto order = teletext_page_order();
  const auto found = std::ranges::find(order, teletext.page_index);
  // The list selects by position in `order`, not by page index; a page that is not in the order
  // falls back to the first entry.
  const std::int32_t position = found == order.end() ? 0 : static_cast<std::int32_t>(found - order.begin());
  std::vector<AttributeValue> items;
  items.reserve(order.size());
  for (const std::size_t index : order) {
    // The model is used without a test, so `teletext_page_order` must give an empty order when no
    // service is open.
    const auto& page = teletext.model->service.pages[index];
    items.push_back(AttributeValue::string(teletext_page_label(page.code.value_or(0), page.subpage.value_or(0))));
  }
  auto* node = shell.node_mut(*list);
  if (const auto panel = shell.find_by_name("editor.teletext.pages_panel")) {
    const auto size = shell.node(*panel)->effective_bounds().size;
    auto bounds = node->bounds();
    // Leaves one cell on each side of the panel, and never less than one cell for the list.
    bounds.size.width = std::max(size.width - 2, 1);
    bounds.size.height = std::max(size.height - 2, 1);
    node->set_bounds(bounds);
  }
  const std::int32_t rows = std::max(node->effective_bounds().size.height, 1);
  const auto* stored = node->stored_attribute(qartore::gui::attr_gui_offset());
  const auto* offset = stored != nullptr ? stored->get_if<std::int32_t>() : nullptr;
  const std::int32_t kept = std::min(position, offset != nullptr ? *offset : 0);
  // Scrolls only as far as needed to show the selected page. With 10 rows, position 12 moves
  // offset 0 to 3, position 2 moves offset 5 to 2, and position 7 leaves offset 5 alone. A missing
  // offset counts as 0.
  const std::int32_t scrolled = std::max({0, position - rows + 1, kept});
  set_node_value(*list, qartore::gui::attr_gui_items(),
                 AttributeValue::list(qartore::attributes::KindIndex::String, std::move(items)));
  set_node_int(*list, qartore::gui::attr_gui_selected(), position);
  set_node_int(*list, qartore::gui::attr_gui_offset(), scrolled);
}

EditorResult<> TeletextWorkspace::sync_teletext_drawing(const qartore::scene::TypeRegistry&) {
  const auto fixed_main = qartore::scene::attr_layout_fixed_main();
  const auto text = qartore::gui::attr_gui_text();
  // A name that is not in the shell is passed over, so a layout may leave out tools without
  // causing an error.
  const auto set_width = [&](std::string_view name, std::int32_t width) {
    if (const auto node = shell.find_by_name(name)) set_node_int(*node, fixed_main, width);
  };
  const auto set_text = [&](std::string_view name, std::string_view value) {
    if (const auto node = shell.find_by_name(name)) set_node_string(*node, text, value);
  };
  const auto root = shell.node(shell.root());
  // 100 columns or more select the wide labels; a missing root counts as narrow.
  const bool wide = root != nullptr && root->effective_bounds().size.width >= 100;
  const auto& colours = wide ? wide_colours : compact_colours;
  // Fits the longest colour name plus its one-column marker: "Magenta" needs 8, and the compact
  // names, at most five letters long, need 6.
  const std::int32_t chip_width = wide ? 8 : 6;

  sync_teletext_pages_list();

  const CursorCell cursor = analyse_cursor(teletext);
  for (std::uint8_t code = 0; code < 32; ++code) {
    // The code is formatted in decimal, so the chip for 0x1C is "editor.teletext.control.28"; the
    // focus table uses the same numbers.
    const auto chip = shell.find_by_name(fmt::format("editor.teletext.control.{}", code));
    if (!chip) continue;
    const bool active = cursor.mosaic && cursor.active[code];
    // The code stored in the cell itself outranks one that is merely in force. An absent byte
    // equals no code, so nothing gets "+" then, and the blank marker keeps labels from shifting.
    const std::string_view marker = cursor.byte == code ? "+" : active ? "*" : " ";
    if (is_colour_code(code)) {
      set_node_int(*chip, fixed_main, chip_width);
      set_node_string(*chip, text, fmt::format("{}{}", marker, colours[code & 7]));
      style_teletext_chip(*chip, code & 7);
      continue;
    }
    // Maps the two code ranges onto one table: 0x0D gives entry 5 and 0x1A gives entry 10. Colour
    // codes must have left the loop before this, since they have no entry.
    const ChipLabel& label = chip_labels[code < 0x10 ? code - 0x08 : code - 0x10];
    const std::string_view shown = wide ? label.full : label.compact;
    // Two columns more than the text: one for the marker and one blank after it.
    set_node_int(*chip, fixed_main, static_cast<std::int32_t>(shown.size()) + 2);
    set_node_string(*chip, text, fmt::format("{}{}", marker, shown));
    // Codes in force are shown black on white. The others are white with no background of their
    // own, even when marked "+".
    set_node_value(*chip, qartore::gui::attr_gui_fg(), AttributeValue(active ? Color{0, 0, 0} : Color{255, 255, 255}));
    set_node_value(*chip, qartore::gui::attr_gui_bg(),
                   AttributeValue(active ? OptionalColor(Color{255, 255, 255}) : OptionalColor(std::nullopt)));
  }
  for (std::uint8_t i = 0; i < 8; ++i) {
    const auto chip = shell.find_by_name(fmt::format("editor.teletext.background.{}", i));
    if (!chip) continue;
    // The mode is tested first because the default background is 0, which would otherwise mark the
    // black chip with no cell to read.
    const bool here = cursor.mosaic && i == cursor.background;
    // "+" means that the cell under the cursor holds a background code itself; a background that
    // is only in force gets "*".
    const bool by_code = cursor.byte == 0x1C || cursor.byte == 0x1D;
    const std::string_view marker = here && by_code ? "+" : here ? "*" : " ";
    set_node_int(*chip, fixed_main, chip_width);
    set_node_string(*chip, text, fmt::format("{}{}", marker, colours[i]));
    style_teletext_chip(*chip, i);
  }
  for (int i = 0; i < 3; ++i) {
    set_width(fmt::format("editor.teletext.palette.label.{}", i), wide ? 10 : 7);
    set_width(fmt::format("editor.teletext.mosaic.label.{}", i), wide ? 13 : 11);
  }
  set_text("editor.teletext.mosaic.label.0", wide ? "  Mosaic" : " Mosaic");

  for (const ToolWidth& tool : tool_widths) {
    set_width(fmt::format("editor.teletext.{}", tool.name), wide ? tool.wide : tool.compact);
  }
  // Pencil and Erase share the one `paint` flag, so exactly one of them is starred while drawing,
  // and neither is while the select tool is on or another layer is shown.
  const bool drawing = teletext.layer == TeletextLayer::Draw && !teletext.select_tool;
  set_text("editor.teletext.draw", fmt::format("{} Pencil", drawing && teletext.paint ? "*" : " "));
  set_text("editor.teletext.erase", fmt::format("{} Erase", drawing && !teletext.paint ? "*" : " "));
  set_text("editor.teletext.select", fmt::format("{} Select", teletext.select_tool ? "*" : " "));
  set_text("editor.teletext.zoom", fmt::format("Zoom {}x", teletext.zoom));
  set_text("editor.teletext.grid", fmt::format("Grid {}", teletext.grid ? "on" : "off"));

  // Bit n of the mask fills box n, so a mask of 5 fills boxes 0 and 2. Without a byte under the
  // cursor all six boxes are empty.
  const std::uint8_t mask = cursor.byte ? sixel_pixels(*cursor.byte) : 0;
  for (int bit = 0; bit < 6; ++bit) {
    const std::string name = fmt::format("editor.teletext.mosaic.{}", bit);
    set_width(name, wide ? 4 : 3);
    set_text(name, (mask >> bit) & 1 ? "[#]" : "[ ]");
  }

  set_text("editor.teletext.control_hint",
           !teletext.model ? "open a .tti or .t42 file from the Assets tab to edit a teletext service"
           : teletext.layer == TeletextLayer::Draw
               ? "Drag: paint. Right drag: erase. Arrows: pan. Grey cells: text/controls."
               : "+ code here; * active. Colours replace cells. Background: 3 cells (black: 1).");

  // Must come before the pan limit, which is worked out from the size of the preview that this
  // call resizes.
  sync_teletext_panel();
  // The pan is only ever lowered here: a smaller window must not lose the
  // place a larger one had reached by more than it has to.
  const auto [limit_x, limit_y] = teletext_pan_limit(static_cast<std::int32_t>(std::max<std::uint32_t>(teletext.zoom, 1)));
  teletext.pan.first = std::min(teletext.pan.first, limit_x);
  teletext.pan.second = std::min(teletext.pan.second, limit_y);
  return {};
}

void TeletextWorkspace::sync_teletext_panel() {
  const auto panel = shell.find_by_name("editor.teletext_panel");
  // The size used when the panel has no parent to measure: a full page plus the 4 columns and 4
  // rows that the preview leaves free.
  std::int32_t width = 84;
  std::int32_t height = 29;
  if (panel) {
    if (const auto parent = shell.node(*panel)->parent()) {
      const auto size = shell.node(*parent)->effective_bounds().size;
      width = size.width;
      height = size.height;
    }
  }
  const std::int32_t rows = std::clamp(height, 4, 29);
  // The panel has two maximum widths and nothing between them: in the Draw layer a parent 120 wide
  // still gives 84, and one 165 wide gives 165.
  const std::int32_t widest = teletext.layer == TeletextLayer::Draw && width >= 165 ? 165 : 84;
  const std::int32_t panel_width = std::min(std::max(width, 4), widest);
  if (!panel) return;
  std::string title = "teletext";
  if (teletext.source_path) {
    // The plain title needs both the full width and all 29 rows; if either falls short, the title
    // says that the view is cropped.
    title = width >= widest && rows == 29 ? fmt::format("teletext: {}", *teletext.source_path)
                                          : fmt::format("teletext (cropped, enlarge the window): {}", *teletext.source_path);
  }
  set_node_string(*panel, attr_editor_title(), title);
  const auto resize = [&](NodeId id, std::int32_t w, std::int32_t h) {
    auto* node = shell.node_mut(id);
    auto bounds = node->bounds();
    // An unchanged size returns early, so the bounds are written only when the window or the layer
    // has changed them.
    if (bounds.size.width == w && bounds.size.height == h) return;
    bounds.size.width = w;
    bounds.size.height = h;
    node->set_bounds(bounds);
  };
  // A full panel of 84x29 leaves 80x25 for the preview, two columns for each of the 40 page
  // columns. At the smallest panel, 4x4, the preview shrinks to nothing, which is why
  // `teletext_pan_limit` raises its size to 1.
  if (const auto preview = shell.find_by_name("editor.teletext_preview")) resize(*preview, panel_width - 4, rows - 4);
  resize(*panel, panel_width, rows);
}

namespace {

struct ToolbarGroup {
  std::string_view label;
  std::vector<std::string> names;
};

// Built on the first call and shared by reference afterwards. The labels view string literals, so
// they stay valid in the lists handed to callers.
const std::vector<ToolbarGroup>& toolbar_table() {
  const auto named = [](std::string_view prefix, std::initializer_list<int> numbers) {
    std::vector<std::string> names;
    for (const int n : numbers) names.push_back(fmt::format("{}{}", prefix, n));
    return names;
  };
  const auto tools = [](std::initializer_list<std::string_view> words) {
    std::vector<std::string> names;
    for (const auto word : words) names.push_back(fmt::format("editor.teletext.{}", word));
    return names;
  };
  // Order matters within a group and between groups: it becomes the focus order, and the first
  // widget found stands for its group. The control numbers are decimal, and the four control
  // groups together cover all 32 codes once.
  static const std::vector<ToolbarGroup> table{
      {"page actions", tools({"prev", "next", "add", "delete", "reveal"})},
      {"text foreground", named("editor.teletext.control.", {0, 1, 2, 3, 4, 5, 6, 7})},
      {"graphics foreground", named("editor.teletext.control.", {16, 17, 18, 19, 20, 21, 22, 23})},
      {"background", named("editor.teletext.background.", {0, 1, 2, 3, 4, 5, 6, 7})},
      {"mosaic pixels", named("editor.teletext.mosaic.", {0, 1, 2, 3, 4, 5})},
      {"text attributes", named("editor.teletext.control.", {8, 9, 12, 13, 14, 15})},
      {"graphics attributes", named("editor.teletext.control.", {24, 25, 26, 30, 31, 28, 29, 10, 11, 27})},
      {"drawing tools",
       tools({"select", "copy", "cut", "paste", "draw", "erase", "zoom", "grid", "left", "right", "up", "down"})},
  };
  return table;
}

}  // namespace

std::vector<std::pair<std::vector<NodeId>, std::string_view>> TeletextWorkspace::teletext_toolbar_groups() const {
  std::vector<std::pair<std::vector<NodeId>, std::string_view>> groups;
  for (const ToolbarGroup& group : toolbar_table()) {
    std::vector<NodeId> found;
    for (const auto& name : group.names) {
      if (const auto id = shell.find_by_name(name)) found.push_back(*id);
    }
    // Groups with no widget present are dropped, so callers may take the first node of a group
    // without testing for it.
    if (!found.empty()) groups.emplace_back(std::move(found), group.label);
  }
  return groups;
}

std::vector<std::pair<NodeId, std::string_view>> TeletextWorkspace::teletext_focus_stops() const {
  std::vector<std::pair<NodeId, std::string_view>> stops;
  if (const auto tabs = shell.find_by_name("editor.teletext_layers")) stops.emplace_back(*tabs, "view");
  // Each toolbar group is one stop, placed on its first widget that exists: without "prev", the
  // page actions stop is "next". The groups come after the view tabs and before the pages list and
  // the preview.
  for (const auto& [nodes, label] : teletext_toolbar_groups()) stops.emplace_back(nodes.front(), label);
  if (const auto pages = shell.find_by_name("editor.teletext.pages")) stops.emplace_back(*pages, "pages");
  if (const auto preview = shell.find_by_name("editor.teletext_preview")) stops.emplace_back(*preview, "teletext");
  return stops;
}

}  // namespace qarto::editor

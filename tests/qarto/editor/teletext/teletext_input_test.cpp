// A person editing in the Teletext workspace: the clipboard and the floating
// paste, strokes in the Draw view, the colour, control and mosaic chips,
// typed text, the page list, and the toolbar's keys and focus groups.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/editor/teletext/teletext_fixture.hpp"

namespace {

using namespace editor_teletext_test;
using Bytes = std::vector<std::uint8_t>;

// Without a selection, copy takes the one cell under the cursor: {1,1} is column 1 of row 1, the
// 'e' of Hello. With a selection, cut takes the whole rectangle, fills it with spaces and records
// one undo step. Undo gives the page its bytes back but leaves the clipboard filled, so the paste
// further down still has a block to float.
TEST(TeletextClipboard, CopyCutAndUndo) {
  TeletextWorld world;
  world.app.teletext.cursor = {1, 1};
  world.app.teletext_copy();
  EXPECT_EQ(world.app.status, "copied 1x1 teletext cells (including control bytes)");
  EXPECT_EQ(world.app.teletext.clipboard, (qartore::authoring::ByteRows{{'e'}}));

  // The corners come in reverse, (2,2) and then (0,1). They still mean columns 0 to 2 of rows 1
  // and 2, so the clipboard gets "Hel" and three spaces from the empty row 2.
  world.app.teletext.selection = std::array<std::int32_t, 4>{2, 2, 0, 1};
  world.app.teletext_cut();
  EXPECT_EQ(world.app.status, "cut teletext cells; Ctrl+Z restores them");
  EXPECT_EQ(world.app.teletext.clipboard, (qartore::authoring::ByteRows{{'H', 'e', 'l'}, {' ', ' ', ' '}}));
  EXPECT_EQ(world.bytes(1, 0, 5), (Bytes{' ', ' ', ' ', 'l', 'o'}));
  EXPECT_EQ(world.undo_steps(), 1u);
  world.app.teletext_undo();
  EXPECT_EQ(world.bytes(1, 0, 5), (Bytes{'H', 'e', 'l', 'l', 'o'}));

  // While a paste floats the clipboard stays as it is.
  world.app.teletext_paste();
  // The selection is one cell, so a copy that went through would leave a single row. Two rows show
  // that the cut's block was kept.
  world.app.teletext.selection = std::array<std::int32_t, 4>{0, 0, 0, 0};
  world.app.teletext_copy();
  EXPECT_EQ(world.app.teletext.clipboard->size(), 2u);
}

// A paste starts at the cursor, but its origin is held back so that the whole block stays on the
// page of 40 columns and 25 rows. For 10 columns by 4 rows the last origin is column 40 - 10 = 30,
// row 25 - 4 = 21.
TEST(TeletextClipboard, PastePlacementAndMoves) {
  struct Case {
    std::pair<std::int32_t, std::int32_t> cursor;
    std::optional<std::pair<std::int32_t, std::int32_t>> move;
    std::pair<std::int32_t, std::int32_t> origin;
  };
  const qartore::authoring::ByteRows block(4, Bytes(10, 'z'));
  // Cursor (35,23) is past both limits and gives (30,21), while (3,4) fits and stays. A move to
  // (-5,100) is held at both ends and gives (0,21); (31,22), one beyond each limit, gives (30,21).
  for (const Case& c : {Case{{35, 23}, std::nullopt, {30, 21}}, Case{{0, 0}, std::pair{-5, 100}, {0, 21}},
                        Case{{3, 4}, std::nullopt, {3, 4}}, Case{{0, 0}, std::pair{31, 22}, {30, 21}}}) {
    SCOPED_TRACE(testing::Message() << c.cursor.first << "," << c.cursor.second);
    TeletextWorld world;
    world.app.teletext.clipboard = block;
    world.app.teletext.cursor = c.cursor;
    world.app.teletext_paste();
    EXPECT_EQ(world.app.status, "paste preview: move pointer/arrows; click or Enter places; Escape cancels");
    // Starting a paste asks for the focus on the preview, because the arrows, Enter and Escape
    // that steer the paste are events of that widget.
    EXPECT_EQ(world.app.pending_focus, world.shell("editor.teletext_preview"));
    if (c.move) world.app.move_teletext_paste(c.move->first, c.move->second);
    EXPECT_EQ(world.app.teletext.paste, c.origin);
  }
}

TEST(TeletextClipboard, PlacingSelectsTheBlockAndIsOneStep) {
  TeletextWorld world;
  world.app.teletext.clipboard = qartore::authoring::ByteRows{{'H', 'e'}};
  // No teletext_paste() comes first: the move itself floats the clipboard, at column 0 of row 1,
  // where Hello already begins with these two bytes.
  world.app.move_teletext_paste(0, 1);
  world.app.commit_teletext_paste();
  // The same bytes: nothing recorded, yet the paste ends on its block.
  EXPECT_EQ(world.undo_steps(), 0u);
  EXPECT_FALSE(world.app.teletext.paste);
  EXPECT_EQ(world.app.teletext.selection, (std::array<std::int32_t, 4>{0, 1, 1, 1}));
  EXPECT_EQ(world.app.status, "pasted teletext cells; Ctrl+Z undoes placement");

  // Arrows move the paste; Enter places it.
  world.app.teletext_paste();
  // The new paste starts on the block just placed, at (0,1). One step right and one down bring it
  // to (1,2), so the bytes land in row 2 from column 1.
  EXPECT_TRUE(world.on_page(named_key("right")));
  EXPECT_TRUE(world.on_page(named_key("down")));
  EXPECT_TRUE(world.on_page(named_key("enter")));
  EXPECT_EQ(world.bytes(2, 1, 2), (Bytes{'H', 'e'}));
  EXPECT_EQ(world.undo_steps(), 1u);
  // A click places a paste where it points.
  world.app.teletext_paste();
  // Outside the Draw view a cell is two view columns wide, so view column 20 is page column 20 / 2
  // = 10. Rows map one to one.
  EXPECT_TRUE(world.on_page(pointer(PointerPhase::Press, PointerButton::Primary, {20, 5})));
  EXPECT_EQ(world.bytes(5, 10, 2), (Bytes{'H', 'e'}));
}

// A stroke lasts from press to release, and each move draws a line from the last position. All its
// writes share one undo step, so a single undo takes back the whole line and not just its last
// pixel.
TEST(TeletextDraw, StrokePixelsCoalesceIntoOneStep) {
  TeletextWorld world;
  // Graphics white from column 0: the rest of rows 1 and 2 draw mosaics.
  world.set_bytes(1, 0, Bytes(40, 0x20));
  world.set_bytes(1, 0, {0x17});
  EXPECT_TRUE(world.press("editor.teletext.draw"));
  world.app.teletext.zoom = 1;
  // The pan is the page pixel at the view's top left corner. A cell is 2 pixels wide and 3 high,
  // so (2,3) is the first pixel of column 1 in row 1, and the press turns 0x20 into 0x21.
  world.app.teletext.pan = {2, 3};
  EXPECT_TRUE(world.on_page(pointer(PointerPhase::Press, PointerButton::Primary, {0, 0})));
  EXPECT_TRUE(world.app.teletext.stroke_active);
  EXPECT_EQ(world.bytes(1, 1, 1), (Bytes{0x21}));
  EXPECT_TRUE(world.on_page(pointer(PointerPhase::Move, PointerButton::Primary, {5, 2})));
  // Pixels (2,3) (3,3) (4,3) (5,4) (6,4) (7,5): the line from the press.
  EXPECT_EQ(world.bytes(1, 1, 3), (Bytes{0x23, 0x29, 0x64}));
  EXPECT_EQ(world.undo_steps(), 1u);
  EXPECT_EQ(world.app.teletext.history.undo_stack.back().label, "mosaic stroke");
  EXPECT_TRUE(world.on_page(pointer(PointerPhase::Release, PointerButton::Primary, {5, 2})));
  EXPECT_FALSE(world.app.teletext.stroke_active);

  // The right button erases whatever the tool.
  EXPECT_TRUE(world.on_page(pointer(PointerPhase::Press, PointerButton::Secondary, {0, 0})));
  // Only pixel (2,3) is cleared: 0x23 - 0x01 = 0x22. The release closed the first stroke, so this
  // press opens a second step, and it takes two undos to get the blank cells back.
  EXPECT_EQ(world.bytes(1, 1, 1), (Bytes{0x22}));
  EXPECT_EQ(world.undo_steps(), 2u);
  world.app.teletext_undo();
  world.app.teletext_undo();
  EXPECT_EQ(world.bytes(1, 1, 3), (Bytes{0x20, 0x20, 0x20}));
}

TEST(TeletextDraw, ViewCellsMapThroughZoomAndPan) {
  TeletextWorld world;
  world.app.teletext.layer = TeletextLayer::Draw;
  world.app.teletext.pan = {10, 6};
  // A text cell refuses the stroke; the cursor still follows the pointer.
  EXPECT_TRUE(world.on_page(pointer(PointerPhase::Press, PointerButton::Primary, {7, 4})));
  EXPECT_EQ(world.app.teletext.cursor, (std::pair<std::int32_t, std::int32_t>{6, 3}));
  EXPECT_EQ(world.app.status,
            "operation 0, pixel 13,10: text cell, not a mosaic; insert graphics controls explicitly");

  // Zoom cycles 2, 4, 1 into the Draw view; panning stops at the limit.
  world.app.teletext.layer = TeletextLayer::Visual;
  world.app.teletext.zoom = 4;
  EXPECT_TRUE(world.press("editor.teletext.zoom"));
  EXPECT_EQ(world.app.teletext.zoom, 1u);
  EXPECT_EQ(world.app.teletext.layer, TeletextLayer::Draw);
  EXPECT_TRUE(world.press("editor.teletext.zoom"));
  // A row has 40 * 2 = 80 pixels. Twenty presses are enough to take the pan from 10 to its limit
  // of 40, and presses beyond that change nothing. The vertical pan keeps its 6.
  for (int i = 0; i < 20; ++i) world.press("editor.teletext.right");
  EXPECT_EQ(world.app.teletext.pan.first, 40);
  EXPECT_EQ(world.app.status, "pencil: zoom 2 mosaic origin 40,6; arrows pan; grey cells need Raw editing");
}

// A coloured background takes three codes: the wanted colour, then 0x1D, which makes the current
// foreground the background, then the old foreground again so that the cells behind keep their
// text colour. Black has a code of its own, 0x1C, and needs one cell.
TEST(TeletextChips, BackgroundColours) {
  struct Case {
    Bytes row;
    std::int32_t column;
    std::int32_t colour;
    Bytes written;
    std::string status;
  };
  // In the first row 0x11 has put graphics red in force, so the colours come from the graphics
  // codes: 0x12, 0x1D, 0x11. An empty row starts as white text, hence 0x02, 0x1D, 0x07. From
  // column 38 three cells would reach column 40, one past the last, so nothing is written.
  const std::vector<Case> cases{
      {{0x11, 0x20}, 3, 2, {0x12, 0x1D, 0x11},
       "green background replaced 3 cells at 3,5; affects the rest of the row"},
      {{}, 0, 2, {0x02, 0x1D, 0x07}, "green background replaced 3 cells at 0,5; affects the rest of the row"},
      {{}, 4, 0, {0x1C}, "black background replaced 1 cells at 4,5; affects the rest of the row"},
      {{}, 38, 4, {0x20, 0x20}, "Background needs 3 cells; move the cursor to column 37 or earlier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    TeletextWorld world;
    world.set_bytes(5, 0, c.row);
    world.app.teletext.cursor = {c.column, 5};
    EXPECT_TRUE(world.press(fmt::format("editor.teletext.background.{}", c.colour)));
    EXPECT_EQ(world.bytes(5, static_cast<std::size_t>(c.column), c.written.size()), c.written);
    EXPECT_EQ(world.app.status, c.status);
  }
}

// A control code fills a cell of its own, so placing one over a character loses that character.
// The first press therefore changes no byte and only asks; the same chip pressed again writes the
// code. The chip's number is the code: control.3 writes 0x03.
TEST(TeletextChips, ControlCodeAsksBeforeReplacingText) {
  TeletextWorld world;
  world.app.teletext.cursor = {0, 1};
  EXPECT_TRUE(world.press("editor.teletext.control.3"));
  EXPECT_EQ(world.app.status, "cell 0,1 holds 'H'; click text yellow again to replace it (affects the rest of the row)");
  EXPECT_EQ(world.bytes(1, 0, 1), (Bytes{'H'}));
  EXPECT_TRUE(world.press("editor.teletext.control.3"));
  EXPECT_EQ(world.bytes(1, 0, 1), (Bytes{0x03}));
  EXPECT_EQ(world.app.status, "AY (text yellow) replaced cell at column 0; affects the rest of the row");
}

// A chip flips one pixel of the cell under the cursor. Pixel 5 is bit 0x40, so 0x20 becomes 0x60
// and 0x7F becomes 0x3F. Pixel 0 is bit 0x01, so 0x20 and 0x21 turn into each other.
TEST(TeletextChips, MosaicToggles) {
  struct Case {
    std::uint8_t before;
    std::int32_t pixel;
    std::uint8_t after;
  };
  for (const Case& c : {Case{0x20, 5, 0x60}, Case{0x7F, 5, 0x3F}, Case{0x20, 0, 0x21}, Case{0x21, 0, 0x20}}) {
    SCOPED_TRACE(c.before);
    TeletextWorld world;
    // The 0x17 in column 0 switches the row to graphics; without it the byte in column 1 would be
    // text and the edit refused.
    world.set_bytes(3, 0, {0x17, c.before});
    world.app.teletext.cursor = {1, 3};
    EXPECT_TRUE(world.press(fmt::format("editor.teletext.mosaic.{}", c.pixel)));
    EXPECT_EQ(world.bytes(3, 1, 1), (Bytes{c.after}));
  }
  // A letter asks to set the pixel, which the edit rules refuse.
  TeletextWorld world;
  // Bytes 0x40 to 0x5F stay letters even behind a graphics code, so 0x41 has no pixels to flip.
  world.set_bytes(3, 0, {0x17, 0x41});
  world.app.teletext.cursor = {1, 3};
  // Pixel 9 is out of range and acts as the last one, 5, at the bottom right of the cell: 1 * 2 +
  // 1 = 3 across and 3 * 3 + 2 = 11 down, the place the message names.
  world.app.teletext_toggle_mosaic(9);
  EXPECT_EQ(world.app.status, "operation 0, pixel 3,11: text cell, not a mosaic; insert graphics controls explicitly");
}

TEST(TeletextTyping, CharactersKeysAndCursor) {
  TeletextWorld world;
  world.app.teletext.cursor = {0, 3};
  // The literal is split because the hex escape would otherwise take in the b. The accented e,
  // 0xE9, keeps its low seven bits, 0x69. U+0085 and 0x1F are control characters and are dropped
  // without using up a cell, so five characters fill three cells.
  EXPECT_TRUE(world.on_page(typed("a\u00e9\u0085\x1f" "b")));
  EXPECT_EQ(world.bytes(3, 0, 4), (Bytes{'a', 0x69, 'b', 0x20}));
  EXPECT_EQ(world.app.teletext.cursor.first, 3);

  // Typing in the last column must not carry the cursor off the row: one backspace later it stands
  // in column 38, and column 39 is blank again.
  world.app.teletext.cursor = {39, 3};
  EXPECT_TRUE(world.on_page(typed("q")));
  EXPECT_TRUE(world.on_page(named_key("backspace")));
  EXPECT_EQ(world.app.teletext.cursor.first, 38);
  EXPECT_EQ(world.bytes(3, 39, 1), (Bytes{0x20}));

  // View column 11 is the right half of cell 5. Row 30 lies below the page and is held to the last
  // row, 24.
  EXPECT_TRUE(world.on_page(pointer(PointerPhase::Press, PointerButton::Primary, {11, 30})));
  EXPECT_EQ(world.app.teletext.cursor, (std::pair<std::int32_t, std::int32_t>{5, 24}));
  // A shifted arrow grows a selection from the cursor.
  world.app.teletext.cursor = {5, 5};
  EXPECT_TRUE(world.on_page(named_key("right", KeyPhase::Press, {false, true, false})));
  EXPECT_EQ(world.app.teletext.selection, (std::array<std::int32_t, 4>{5, 5, 6, 5}));
  EXPECT_TRUE(world.on_page(named_key("escape")));
  EXPECT_FALSE(world.app.teletext.selection);
  EXPECT_EQ(world.app.status, "selection/paste cancelled");
}

// A stroke must not stay open once another workspace is shown. The event is refused, yet the call
// still clears stroke_active, and the page keeps its bytes.
TEST(TeletextTyping, OutsideTheWorkspaceNothingIsTaken) {
  TeletextWorld world;
  world.app.teletext.stroke_active = true;
  world.app.active_workspace = 0;
  EXPECT_FALSE(world.on_page(typed("x")));
  EXPECT_FALSE(world.app.teletext.stroke_active);
  EXPECT_EQ(world.bytes(1, 0, 1), (Bytes{'H'}));
}

// The selected page is just an index that keys and clicks change. The list scrolls separately, in
// sync_teletext_pages_list(), which moves the offset only as far as it must to show that page.
TEST(TeletextPages, ListKeysAndScrolling) {
  TeletextWorld world;
  auto& pages = world.app.teletext.model->service.pages;
  // The codes count on in hexadecimal, 0x102 to 0x11D. With the two pages from the file that makes
  // 30, so the last index is 29.
  for (std::uint16_t code = 0x102; pages.size() < 30; ++code) {
    qartore::teletext::PageRecord page;
    page.code = code;
    pages.push_back(page);
  }
  const NodeId list = world.shell("editor.teletext.pages");
  const auto offset = [&] {
    return *world.app.shell.node(list)->stored_attribute(qartore::gui::attr_gui_offset())->get_if<std::int32_t>();
  };
  const auto* panel = world.app.shell.node(world.shell("editor.teletext.pages_panel"));
  auto bounds = panel->bounds();
  bounds.size = {11, 12, 1};
  // No layout has run for this size, so the panel gets it by hand. Of its 12 rows 10 are left for
  // pages, which the offsets below rest on.
  world.app.shell.node_mut(world.shell("editor.teletext.pages_panel"))->set_bounds(bounds);

  world.app.teletext.page_index = 25;
  world.app.sync_teletext_pages_list();
  // Page 25 becomes the lowest visible row: 25 - 10 + 1 = 16.
  EXPECT_EQ(offset(), 16);
  world.app.set_node_int(list, qartore::gui::attr_gui_offset(), 5);
  world.app.teletext.page_index = 3;
  world.app.sync_teletext_pages_list();
  // Page 3 lies above the offset of 5, so it becomes the top row.
  EXPECT_EQ(offset(), 3);

  EXPECT_TRUE(world.send("editor.teletext.pages", named_key("end")));
  EXPECT_EQ(world.app.teletext.page_index, 29u);
  world.app.teletext.page_index = 2;
  EXPECT_TRUE(world.send("editor.teletext.pages", named_key("page_up")));
  // A whole page up from index 2 would pass the start; it stops at 0.
  EXPECT_EQ(world.app.teletext.page_index, 0u);
  EXPECT_TRUE(world.send("editor.teletext.pages", action("select", 4)));
  EXPECT_EQ(world.app.teletext.page_index, 4u);
  EXPECT_EQ(world.app.teletext.cursor, (std::pair<std::int32_t, std::int32_t>{0, 0}));
}

// The chips' texts as the frame leaves them.
std::string chip_text(TeletextWorld& world, std::string_view name) {
  // The name must belong to a widget that has a text attribute, as both lookups are used
  // unchecked.
  const auto* value = world.app.shell.node(world.shell(name))->stored_attribute(qartore::gui::attr_gui_text());
  return *value->get_if<std::string>();
}

std::int32_t chip_width(TeletextWorld& world, std::string_view name) {
  // This is the width asked of the layout, not the widget's bounds, so a sync shows in it before
  // the next layout.
  const auto* value =
      world.app.shell.node(world.shell(name))->stored_attribute(qartore::scene::attr_layout_fixed_main());
  return *value->get_if<std::int32_t>();
}

// A chip's text starts with + when its code sits in the cursor cell, with * when its effect is in
// force there, and with a space otherwise. The texts are brought up to date by
// sync_teletext_drawing(), so call it after each cursor move before reading them.
TEST(TeletextWidgets, ChipMarkersFromTheCursorCell) {
  TeletextWorld world;
  world.set_bytes(6, 0, {0x03, 'Y', 0x11, 0x7F});
  // The yellow code colours only the cells behind it. In its own cell the row is still in its
  // starting state: white, steady, on black.
  world.app.teletext.cursor = {0, 6};
  ASSERT_TRUE(world.app.sync_teletext_drawing(world.types));
  // The code under the cursor, and what is in force there.
  EXPECT_EQ(chip_text(world, "editor.teletext.control.3"), "+Yellow");
  EXPECT_EQ(chip_text(world, "editor.teletext.control.7"), "*White");
  EXPECT_EQ(chip_text(world, "editor.teletext.control.9"), "*Steady");
  EXPECT_EQ(chip_text(world, "editor.teletext.control.28"), "*Black BG");
  EXPECT_EQ(chip_text(world, "editor.teletext.control.30"), " Hold mosaic");
  EXPECT_EQ(chip_text(world, "editor.teletext.background.0"), "*Black");
  EXPECT_EQ(chip_text(world, "editor.teletext.mosaic.0"), "[ ]");
  const auto* fg = world.app.shell.node(world.shell("editor.teletext.control.9"))
                       ->stored_attribute(qartore::gui::attr_gui_fg());
  EXPECT_EQ(*fg->get_if<qartore::render::Color>(), (qartore::render::Color{0, 0, 0}));

  // On a full mosaic block in graphics red: every pixel chip set.
  world.app.teletext.cursor = {3, 6};
  ASSERT_TRUE(world.app.sync_teletext_drawing(world.types));
  EXPECT_EQ(chip_text(world, "editor.teletext.control.17"), "*Red");
  EXPECT_EQ(chip_text(world, "editor.teletext.control.3"), " Yellow");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(chip_text(world, fmt::format("editor.teletext.mosaic.{}", i)), "[#]");

  // Blue gets white text, cyan black.
  const auto chip_fg = [&](std::string_view name) {
    return *world.app.shell.node(world.shell(name))
                ->stored_attribute(qartore::gui::attr_gui_fg())
                ->get_if<qartore::render::Color>();
  };
  EXPECT_EQ(chip_fg("editor.teletext.background.4"), (qartore::render::Color{255, 255, 255}));
  EXPECT_EQ(chip_fg("editor.teletext.background.6"), (qartore::render::Color{0, 0, 0}));

  // An empty state has no service and so no cursor cell to read. The sync must still succeed:
  // White goes unmarked, although an empty row would mark it, and the title names no file.
  world.app.teletext = {};
  ASSERT_TRUE(world.app.sync_teletext_drawing(world.types));
  EXPECT_EQ(chip_text(world, "editor.teletext.control.7"), " White");
  EXPECT_EQ(chip_text(world, "editor.teletext.control_hint"),
            "open a .tti or .t42 file from the Assets tab to edit a teletext service");
  EXPECT_EQ(*world.app.shell.node(world.shell("editor.teletext_panel"))
                 ->stored_attribute(qarto::editor::attr_editor_title())
                 ->get_if<std::string>(),
            "teletext");
}

// The toolbar chooses its texts and widths by the columns of the frame: 99 still gives the short
// form, 100 the full one.
TEST(TeletextWidgets, CompactBelowOneHundredColumns) {
  struct Case {
    std::int32_t columns;
    std::string red;
    std::int32_t colour_width;
    std::string hold;
    std::int32_t hold_width;
    std::int32_t select_width;
    std::string mosaic_label;
  };
  for (const Case& c : {Case{99, " Red", 6, " Hold", 6, 9, " Mosaic"}, Case{100, " Red", 8, " Hold mosaic", 13, 12, "  Mosaic"}}) {
    SCOPED_TRACE(c.columns);
    TeletextWorld world;
    world.app.teletext.cursor = {0, 5};
    // The render has to come before the sync, since it is what tells the app how many columns the
    // frame has.
    ASSERT_TRUE(world.app.sync_and_render(world.types, c.columns, 40));
    ASSERT_TRUE(world.app.sync_teletext_drawing(world.types));
    EXPECT_EQ(chip_text(world, "editor.teletext.control.1"), c.red);
    EXPECT_EQ(chip_width(world, "editor.teletext.control.1"), c.colour_width);
    // Hold is one column wider than its text: 5 + 1 = 6 in the short form and 12 + 1 = 13 in the
    // full one. The colour width does not follow Red's own text, which has 4 characters in both.
    EXPECT_EQ(chip_text(world, "editor.teletext.control.30"), c.hold);
    EXPECT_EQ(chip_width(world, "editor.teletext.control.30"), c.hold_width);
    EXPECT_EQ(chip_width(world, "editor.teletext.select"), c.select_width);
    EXPECT_EQ(chip_text(world, "editor.teletext.mosaic.label.0"), c.mosaic_label);
  }
}

// In both layers the panel is 4 columns wider than its preview. The page view takes 40 cells of
// two columns, 80, and Draw about twice as much; the height stays at the page's 25 rows.
TEST(TeletextWidgets, PanelSizeFollowsTheLayer) {
  struct Case {
    TeletextLayer layer;
    std::int32_t panel;
    std::int32_t preview;
  };
  for (const Case& c : {Case{TeletextLayer::Draw, 165, 161}, Case{TeletextLayer::Visual, 84, 80}}) {
    TeletextWorld world;
    world.app.teletext.layer = c.layer;
    const NodeId panel = world.shell("editor.teletext_panel");
    auto* parent = world.app.shell.node_mut(*world.app.shell.node(panel)->parent());
    auto bounds = parent->bounds();
    // 200 columns leave room for the wider of the two panels, 165, so the parent does not limit
    // the result.
    bounds.size = {200, 40, 1};
    parent->set_bounds(bounds);
    ASSERT_TRUE(world.app.sync_teletext_drawing(world.types));
    EXPECT_EQ(world.app.shell.node(panel)->bounds().size.width, c.panel);
    EXPECT_EQ(world.app.teletext_preview_size(), (qartore::core::Size2i{c.preview, 25}));
    EXPECT_EQ(*world.app.shell.node(panel)->stored_attribute(qarto::editor::attr_editor_title())->get_if<std::string>(),
              "teletext: t/news.tti");
  }
}

// Left from a group's first widget wraps to its last, and up from the first group wraps to the
// last group. The mosaic chips form a grid of 2 columns by 3 rows instead, where an arrow against
// the edge stays put: down from 4, up from 0.
TEST(TeletextToolbar, GroupsAndKeys) {
  TeletextWorld world;
  std::vector<std::string_view> labels;
  for (const auto& [nodes, label] : world.app.teletext_toolbar_groups()) labels.push_back(label);
  EXPECT_EQ(labels, (std::vector<std::string_view>{"page actions", "text foreground", "graphics foreground",
                                                   "background", "mosaic pixels", "text attributes",
                                                   "graphics attributes", "drawing tools"}));

  qartore::gui::GuiState gui;
  struct Case {
    std::string_view from;
    std::string key;
    std::string_view to;
    std::string status;
  };
  const std::vector<Case> cases{
      {"editor.teletext.prev", "up", "editor.teletext.select", "drawing tools: Select | arrows move; enter applies; tab next"},
      {"editor.teletext.control.0", "left", "editor.teletext.control.7", "text foreground: text white | arrows move; enter applies; tab next"},
      {"editor.teletext.mosaic.3", "left", "editor.teletext.mosaic.2", "mosaic pixels: [ ] | arrows move; enter applies; tab next"},
      {"editor.teletext.mosaic.4", "down", "editor.teletext.mosaic.4", "mosaic pixels: [ ] | arrows move; enter applies; tab next"},
      {"editor.teletext.mosaic.0", "up", "editor.teletext.mosaic.0", "mosaic pixels: [ ] | arrows move; enter applies; tab next"},
      {"editor.teletext.control.8", "end", "editor.teletext.control.15", "text attributes: double size | arrows move; enter applies; tab next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // The move starts from the event's target, not from gui.focused, which still names the widget
    // of the case before. That is why one GuiState can serve all the cases.
    EXPECT_TRUE(world.app.handle_teletext_toolbar_key(gui, event_at(world.shell(c.from), named_key(c.key))));
    EXPECT_EQ(gui.focused, world.shell(c.to));
    EXPECT_EQ(world.app.status, c.status);
  }
  // Enter is no move, so the handler returns false and leaves the key untaken.
  EXPECT_FALSE(world.app.handle_teletext_toolbar_key(gui, event_at(world.shell("editor.teletext.prev"), named_key("enter"))));

  // A group none of whose widgets exists is left out.
  for (const std::string_view name : {"editor.teletext.prev", "editor.teletext.next", "editor.teletext.add",
                                      "editor.teletext.delete", "editor.teletext.reveal"}) {
    ASSERT_TRUE(world.app.shell.remove_node_subtree(world.shell(name)));
  }
  EXPECT_EQ(world.app.teletext_toolbar_groups().front().second, "text foreground");
}

}  // namespace

namespace {

// The Teletext rows of the editor's shared tables: the batch's stages, the
// commands and Escape.
TEST(TeletextInTheEditor, BatchesCommandsAndEscape) {
  TeletextWorld world;
  qartore::gui::GuiState gui;
  qartore::scene::RuntimeOutcome outcome;
  // Both events travel in one batch. Each moves the focus, so where it ends shows that they were
  // handled in this order.
  outcome.events = {event_at(world.shell("editor.teletext.control.0"), named_key("right")),
                    event_at(world.shell("editor.teletext.select"), action(""))};
  ASSERT_TRUE(world.app.handle_runtime_outcome(world.types, world.store, gui, outcome));
  // The chip took the arrow; the Select tool then sent the keys to the page.
  EXPECT_EQ(gui.focused, world.shell("editor.teletext_preview"));
  EXPECT_TRUE(world.app.teletext.select_tool);

  world.app.teletext.selection = std::array<std::int32_t, 4>{0, 1, 1, 1};
  ASSERT_TRUE(world.app.apply_editor_command(world.types, world.store, qarto::editor::EditorCommand::Copy));
  EXPECT_EQ(world.app.status, "copied 2x1 teletext cells (including control bytes)");
  ASSERT_TRUE(world.app.apply_editor_command(world.types, world.store, qarto::editor::EditorCommand::Paste));
  EXPECT_TRUE(world.app.teletext.paste);
  // Going back once ends the floating paste and the selection together.
  ASSERT_TRUE(world.app.handle_back(world.types, gui));
  EXPECT_FALSE(world.app.teletext.paste);
  EXPECT_FALSE(world.app.teletext.selection);
  EXPECT_EQ(world.app.status, "selection/paste cancelled");
  // Going back cleared the selection, so it is set again for the cut. The 'l' left in column 2
  // shows that just the two selected cells were blanked.
  world.app.teletext.selection = std::array<std::int32_t, 4>{0, 1, 1, 1};
  ASSERT_TRUE(world.app.apply_editor_command(world.types, world.store, qarto::editor::EditorCommand::Cut));
  EXPECT_EQ(world.bytes(1, 0, 3), (Bytes{' ', ' ', 'l'}));
}

}  // namespace

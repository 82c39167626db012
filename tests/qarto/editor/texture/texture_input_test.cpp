// The Texture workspace's input: canvas gestures for the tools, the resize
// handle, the floating paste and the eyedropper; keys and typed shortcuts;
// the glyph picker and glyph input; the toolbar; Escape's texture steps.
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "tests/qarto/editor/texture/texture_fixture.hpp"

namespace texture_test {
namespace {

using qartore::authoring::PaletteScope;
using qartore::scene::PointerButton;
using qartore::scene::PointerPhase;

// The wrappers fix what these tests share: `left` sends the primary button in texture cell
// coordinates, and `type` passes the store along with the text. Neither opens a texture, so a test
// that needs cells calls `open_box` first.
class TextureInputTest : public TextureTest {
 protected:
  void left(PointerPhase phase, std::int32_t x, std::int32_t y) {
    app.handle_texture_canvas_pointer(PointerButton::Primary, phase, x, y);
  }
  void type(std::string_view text) { app.handle_texture_typed(store, text); }
};

TEST_F(TextureInputTest, TheHandleBeyondTheCornerResizesOnRelease) {
  open_box();
  // The box fills columns 0 to 3 and rows 0 to 2, so the handle is the single cell (4, 3),
  // diagonally past the last corner.
  app.handle_texture_canvas_pointer(PointerButton::None, PointerPhase::Move, 4, 3);
  EXPECT_EQ(app.status,
            "resize handle: drag to change the 4x3 texture size (release applies; Esc cancels)");
  // A sentinel: cell (3, 3) lies below the texture but beside the handle, so hovering there must
  // write no status at all.
  app.status = "kept";
  app.handle_texture_canvas_pointer(PointerButton::None, PointerPhase::Move, 3, 3);
  EXPECT_EQ(app.status, "kept");

  left(PointerPhase::Press, 4, 3);
  EXPECT_TRUE(app.texture.resize_drag);
  EXPECT_EQ(app.texture.cursor, (Vec2i{0, 0})) << "the press does not move the cursor";
  // The pointer's position is read as the new size, with each side held to at least 1: x = 2 gives
  // width 2, and y = -5 gives height 1.
  left(PointerPhase::Move, 2, -5);
  EXPECT_EQ(app.texture.pending_resize, (Size2i{2, 1}));
  // The release takes its own position, not the 2x1 left pending by the last move: (0, 0) is
  // raised to 1x1.
  left(PointerPhase::Release, 0, 0);
  EXPECT_FALSE(app.texture.resize_drag);
  EXPECT_FALSE(app.texture.pending_resize);
  EXPECT_EQ(app.texture.stack->size, (Size2i{1, 1}));
  EXPECT_EQ(app.status, "resized to 1x1; Ctrl+Z undoes");
}

TEST_F(TextureInputTest, APressOutsideAFloatingPastePlacesItAndStartsAStroke) {
  open_box();
  app.texture.clipboard = qartore::authoring::copy_texture(*app.texture.stack, Rect2i{{0, 0}, {1, 1}});
  // The copied cell is a "#" like the rest of the box. Changing it to "P" makes the pasted cell
  // recognisable in the result.
  app.texture.clipboard->cells[OutputColorMode::Truecolor][0]->glyph = qartore::render::Glyph::narrow("P");
  app.texture.floating_paste = Vec2i{0, 0};
  app.texture.tool = 1;
  app.texture.brush = {"*", red, std::nullopt};

  left(PointerPhase::Press, 0, 0);
  EXPECT_EQ(app.texture.paste_grab, (Vec2i{0, 0})) << "a press inside grabs the paste";
  // The paste was grabbed at its own origin, so it follows the pointer exactly and its corner
  // lands on (1, 2).
  left(PointerPhase::Move, 1, 2);
  EXPECT_EQ(app.texture.floating_paste, (Vec2i{1, 2}));
  left(PointerPhase::Release, 1, 2);
  EXPECT_FALSE(app.texture.paste_grab);

  // The 1 × 1 paste now covers only (1, 2), so this press is outside it. One press does two things
  // in order: it commits the paste, then starts painting with the chosen tool.
  left(PointerPhase::Press, 3, 0);
  EXPECT_FALSE(app.texture.floating_paste);
  // The oldest step comes first, so the paste must be recorded before the stroke. The stroke
  // already has its entry here, although the button has not been released.
  const auto labels = std::vector<std::string>{app.texture.history.undo_stack[0].label,
                                               app.texture.history.undo_stack[1].label};
  EXPECT_EQ(labels, (std::vector<std::string>{"paste", "paint stroke"}));
  EXPECT_EQ(app.texture.stack->collapsed_cell(OutputColorMode::Truecolor, 1, 2)->glyph.text(), "P");
  EXPECT_EQ(app.texture.stack->collapsed_cell(OutputColorMode::Truecolor, 3, 0)->glyph.text(), "*");
}

TEST_F(TextureInputTest, SelectDragsASelectionAndPaintDragsAStroke) {
  open_box();
  left(PointerPhase::Press, 1, 1);
  // The drag ends outside the box and is clamped to its last cell (3, 2). Both corners count, so
  // from (1, 1) the selection is 3 - 1 + 1 = 3 wide and 2 - 1 + 1 = 2 high.
  left(PointerPhase::Move, 9, 9);
  left(PointerPhase::Release, 9, 9);
  EXPECT_EQ(app.texture.cursor, (Vec2i{3, 2}));
  EXPECT_EQ(app.texture.selection_rect(), (Rect2i{{1, 1}, {3, 2}}));

  app.choose_texture_tool(2);
  EXPECT_EQ(app.status, "Erase: drag to remove cells");
  left(PointerPhase::Press, 0, 0);
  EXPECT_FALSE(app.texture.selection);
  // One move event jumps from column 0 to column 3. The loop at the end finds all four cells of
  // the row erased, so a stroke has to fill in the cells between two pointer positions.
  left(PointerPhase::Move, 3, 0);
  left(PointerPhase::Release, 3, 0);
  // A press and release without a move is still a complete stroke with its own undo step.
  left(PointerPhase::Press, 0, 2);
  left(PointerPhase::Release, 0, 2);
  EXPECT_EQ(app.texture.history.undo_stack.size(), 2u) << "each drag its own step";
  for (std::int32_t x = 0; x < 4; ++x) EXPECT_FALSE(app.texture.stack->collapsed_cell(OutputColorMode::Truecolor, x, 0));
}

TEST_F(TextureInputTest, HitsModeTurnsLettersIntoMarks) {
  open_box();
  // The same letter has two meanings: outside hits mode "h" switches the mode on, and inside it
  // "h" is stamped as a mark on the cursor's cell.
  type("h");
  EXPECT_TRUE(app.texture.hits_mode);
  EXPECT_EQ(app.status, "hits mode '2'");
  type("h");
  EXPECT_EQ(app.texture.stack->hits->cell(0, 0)->glyph.text(), "h");
  // In hits mode "-" is no mark of its own but clears the one under the cursor.
  type("-");
  EXPECT_FALSE(app.texture.stack->hits->cell(0, 0)->has_content());
  app.handle_texture_key("escape", false);
  EXPECT_FALSE(app.texture.hits_mode);
  EXPECT_EQ(app.status, "paint mode");

  // The first toggle enters hits mode, and the second leaves it and hides the layer. The status
  // names 'h' because the last stamped glyph stays current, even after its mark was cleared and
  // the mode was left.
  app.toggle_texture_layer("editor.texture_layer_hits");
  EXPECT_TRUE(app.texture.hits_mode);
  EXPECT_EQ(app.status, "hits mode 'h' — 0-8 stamp headroom, esc exits");
  app.toggle_texture_layer("editor.texture_layer_hits");
  EXPECT_FALSE(app.texture.hits_mode);
  EXPECT_TRUE(app.texture.hits_hidden);
  EXPECT_EQ(app.status, "paint mode") << "the hint for hits mode goes with it";
}

TEST_F(TextureInputTest, ThePaletteFilterCyclesThroughFourPositions) {
  const std::optional<PaletteScope> expected[] = {PaletteScope::Truecolor, PaletteScope::Indexed256,
                                                  PaletteScope::Ansi16, std::nullopt};
  // The fourth press wraps from Ansi16 to no filter, which is why the expected list ends with an
  // empty value.
  for (const auto& after : expected) {
    type("]");
    EXPECT_EQ(app.texture.palette, after);
  }
  // Stepping back from no filter wraps the other way, to the last scope.
  type("[");
  EXPECT_EQ(app.texture.palette, PaletteScope::Ansi16);
  app.choose_texture_palette(7);
  EXPECT_EQ(app.texture.palette, PaletteScope::Ansi16) << "clamped to the last tab, unchanged";
  // Tab 0 is the position without a filter, so the scopes start at tab 1.
  app.choose_texture_palette(0);
  EXPECT_EQ(app.texture.palette, std::nullopt);
}

TEST_F(TextureInputTest, TheEyedropperPicksTheBrushOrReportsATransparentCell) {
  open_box();
  app.texture_erase_cell(1, 0);
  // This brush differs from the box's cells in glyph and in both colours, so a pick that wrongly
  // changed it, or changed only part of it, would show.
  app.texture.brush = {"x", red, std::nullopt};
  // The pick happens on the release of the secondary button and needs no press before it.
  app.handle_texture_canvas_pointer(PointerButton::Secondary, PointerPhase::Release, 1, 0);
  EXPECT_EQ(app.status, "eyedrop: transparent cell");
  EXPECT_EQ(app.texture.brush, (qarto::editor::Brush{"x", red, std::nullopt}));
  app.handle_texture_canvas_pointer(PointerButton::Secondary, PointerPhase::Release, 2, 0);
  EXPECT_EQ(app.status, "eyedropped brush");
  EXPECT_EQ(app.texture.brush, (qarto::editor::Brush{"#", green, blue}));

  // In hits mode the eyedropper reads the hits layer instead: the same cell that just gave "#" now
  // has nothing to pick, and the box has no hits.
  app.texture.hits_mode = true;
  app.handle_texture_canvas_pointer(PointerButton::Secondary, PointerPhase::Release, 2, 0);
  EXPECT_EQ(app.status, "eyedrop: no hit cell");
}

TEST_F(TextureInputTest, KeysMoveSelectEraseAndCancel) {
  open_box();
  // The `true` flag extends the selection while moving. Four steps from column 0 reach column 3
  // and then stay there, so the selection spans 4 cells, not 5.
  app.handle_texture_key("right", true);
  app.handle_texture_key("right", true);
  app.handle_texture_key("right", true);
  app.handle_texture_key("right", true);
  EXPECT_EQ(app.texture.cursor, (Vec2i{3, 0})) << "stays in the last column";
  EXPECT_EQ(app.texture.selection_rect(), (Rect2i{{0, 0}, {4, 1}}));
  app.handle_texture_key("delete", false);
  EXPECT_FALSE(app.texture.selection);
  EXPECT_FALSE(app.texture.stack->collapsed_cell(OutputColorMode::Truecolor, 2, 0));
  app.handle_texture_key("backspace", false);
  EXPECT_EQ(app.texture.cursor, (Vec2i{2, 0}));

  // All three cancellable states are set at once to show their order: each call removes just one,
  // first the paste, then the resize, then the selection. The fourth call returns false because
  // nothing is left to cancel.
  app.texture.clipboard = qartore::authoring::TextureClipboard{};
  app.texture.floating_paste = Vec2i{1, 1};
  app.texture.pending_resize = Size2i{2, 2};
  app.texture.selection = std::pair{Vec2i{0, 0}, Vec2i{1, 1}};
  EXPECT_TRUE(app.cancel_texture_step());
  EXPECT_EQ(app.status, "paste cancelled");
  EXPECT_TRUE(app.cancel_texture_step());
  EXPECT_EQ(app.status, "resize cancelled");
  EXPECT_TRUE(app.cancel_texture_step());
  EXPECT_FALSE(app.texture.selection);
  EXPECT_FALSE(app.cancel_texture_step());
}

TEST_F(TextureInputTest, NothingHappensOnATextureWithoutCells) {
  // At a size of 0 × 0 the handle would fall on (0, 0), the very cell pressed below, so the press
  // could start a resize if empty textures were not excluded.
  app.texture.stack = TextureStack{};
  app.texture.stack->stem = "sprites/empty";
  left(PointerPhase::Press, 0, 0);
  app.handle_texture_key("right", true);
  EXPECT_FALSE(app.texture.resize_drag);
  EXPECT_FALSE(app.texture.selection);
  EXPECT_FALSE(app.texture.hovered);
}

TEST_F(TextureInputTest, TheGlyphInputAndPicker) {
  app.handle_texture_glyph_input("");
  EXPECT_EQ(app.texture.brush.glyph, "#");
  // "e" and the combining accent are two code points but one visible character. They must stay
  // together, and the "x" after them is dropped.
  app.handle_texture_glyph_input("e\u0301x");
  EXPECT_EQ(app.texture.brush.glyph, "e\u0301") << "the first grapheme cluster";

  app.handle_glyph_picker_click(2, 1);
  EXPECT_EQ(app.texture.brush.glyph, "█");
  EXPECT_EQ(app.status, "brush glyph █");
  app.handle_glyph_picker_click(3, 1);
  EXPECT_EQ(app.texture.brush.glyph, "█") << "odd columns pick nothing";

  app.set_glyph_composer_family(2);
  // The mask has one bit per dot of a grid 2 wide and 3 high, bit = y * 2 + x, and starts full.
  EXPECT_EQ(app.texture.composer_mask, 0b111111);
  const struct {
    std::string_view key;
    Vec2i cell;
  } moves[] = {{"down", {0, 1}}, {"down", {0, 2}}, {"down", {0, 2}}, {"left", {0, 2}}, {"right", {1, 2}}};
  for (const auto& move : moves) {
    app.handle_glyph_picker_key(move.key, false);
    EXPECT_EQ(app.texture.composer_cell, move.cell) << move.key;
  }
  // Space toggles the dot under the composer cell: (1, 2) is bit 2 * 2 + 1 = 5, the highest one.
  app.handle_glyph_picker_key("space", false);
  EXPECT_EQ(app.texture.composer_mask, 0b011111);
  // With the flag set, an arrow moves the pattern instead of the cell. One row up is a shift right
  // by two bits: 0b011111 becomes 0b000111.
  app.handle_glyph_picker_key("up", true);
  EXPECT_EQ(app.texture.composer_mask, 0b000111) << "shifted up one row, the top row dropped";
  // A click both moves the composer cell and toggles its dot: (1, 0) is bit 1, so 0b000111 becomes
  // 0b000101.
  app.handle_glyph_picker_click(4, 0);
  EXPECT_EQ(app.texture.composer_cell, (Vec2i{1, 0}));
  EXPECT_EQ(app.texture.composer_mask, 0b000101);
}

}  // namespace
}  // namespace texture_test

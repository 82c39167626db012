// The texture editing commands of the editor: each change one undo step with
// its label, the status it reports, saving only what changed, frames and
// their preview, the glyph composer, and the Texture column of the commands.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "qarto/editor/host/app.hpp"
#include "tests/qarto/editor/texture/texture_fixture.hpp"

namespace texture_test {
namespace {

using qarto::editor::EditorCommand;
using qartore::authoring::PaletteScope;

// Oldest step first, and undone steps are not listed. Comparing the whole list therefore checks
// the labels, their order and that no extra step was recorded.
std::vector<std::string> undo_labels(const qarto::editor::TextureEditorState& t) {
  std::vector<std::string> labels;
  for (const auto& step : t.history.undo_stack) labels.push_back(step.label);
  return labels;
}

class TextureCommandsTest : public TextureTest {
 protected:
  using EditorResult_t = qarto::editor::EditorResult<bool>;

  // Frames 0 to count − 1 of `folder`, each a 2 × 1 texture showing its number.
  void put_frames(std::string_view folder, int count) {
    for (int i = 0; i < count; ++i) {
      // The number is shown as one digit character, so count may be at most 10.
      put(fmt::format("{}/{}.ans", folder, i), sprite_from_rows({std::string(2, static_cast<char>('0' + i))}));
    }
  }
  // Goes through the editor's command dispatch instead of calling the texture method, so that the
  // routing to the Texture workspace is tested as well.
  EditorResult_t command(EditorCommand command) {
    return app.apply_editor_command(editor_app_test::editor_types(), store, command);
  }
};

TEST_F(TextureCommandsTest, StampingKeepsTheColoursEachModeShowedInTheScopesOverlays) {
  struct Case {
    std::optional<PaletteScope> palette;
    std::vector<OutputColorMode> changed;
  };
  // No palette and PaletteScope::All must act alike: both write the overlays of all three colour
  // modes.
  const Case cases[] = {
      {std::nullopt, {OutputColorMode::Truecolor, OutputColorMode::Indexed256, OutputColorMode::Ansi16}},
      {PaletteScope::All, {OutputColorMode::Truecolor, OutputColorMode::Indexed256, OutputColorMode::Ansi16}},
      {PaletteScope::Indexed256, {OutputColorMode::Indexed256}},
  };
  for (const Case& c : cases) {
    // Opening the box again for each case gives a fresh history, which the check for exactly one
    // "stamp" step relies on.
    open_box();
    app.texture.palette = c.palette;
    // The stamp changes the overlays, so the colours each mode showed have to be read from a copy
    // taken beforehand.
    const TextureStack before = *app.texture.stack;
    app.texture_stamp_cell(1, 2);
    EXPECT_EQ(undo_labels(app.texture), std::vector<std::string>{"stamp"});
    for (const OutputColorMode mode : all_modes) {
      const Cell* stamped = overlay_cell(mode, 1, 2);
      const bool in_scope = std::ranges::find(c.changed, mode) != c.changed.end();
      if (!in_scope) {
        // An overlay out of scope may have no cell there or an empty one; both mean that nothing
        // was stamped.
        EXPECT_TRUE(!stamped || !stamped->has_content()) << static_cast<int>(mode);
        continue;
      }
      ASSERT_TRUE(stamped) << static_cast<int>(mode);
      const auto shown = before.collapsed_cell(mode, 1, 2);
      EXPECT_EQ(stamped->glyph.text(), "█");
      // Compared mode by mode, because the same cell can show different colours in each. Copying
      // the truecolor values into the other overlays would fail here.
      EXPECT_EQ(stamped->fg, shown->fg) << static_cast<int>(mode);
      EXPECT_EQ(stamped->bg, shown->bg) << static_cast<int>(mode);
    }
  }
}

TEST_F(TextureCommandsTest, EditsOutsideTheTextureRecordNoStep) {
  open_box();
  app.texture_stamp_cell(-1, 0);
  // The box is 4 x 3, so column 4 here and row 3 below are the first ones outside, which catches a
  // bound that is off by one.
  app.texture_stamp_cell(4, 0);
  app.texture_erase_cell(0, 3);
  app.texture_erase_hit(-1, -1);
  app.texture_stamp_hit(9, 9, "a");
  EXPECT_EQ(undo_steps(), 0u);
  EXPECT_FALSE(app.texture.history.is_dirty());
  EXPECT_EQ(app.texture.hit_marker, "a") << "a valid marker outside only becomes the marker";
}

TEST_F(TextureCommandsTest, ErasingACellRemovesItsHitButErasingAHitKeepsTheCell) {
  open_box();
  app.texture_stamp_hit(0, 0, "5");
  // With no marker given, the stamp uses the current one, which the line before set to 5.
  app.texture_stamp_hit(1, 0, std::nullopt);
  EXPECT_EQ(app.status, "hit '5'");
  EXPECT_EQ(app.texture.stack->hits->cell(1, 0)->glyph.text(), "5") << "the marker stays for the next stamp";
  app.texture_erase_cell(0, 0);
  EXPECT_FALSE(app.texture.stack->hits->cell(0, 0)->has_content());
  // Erasing hides the base's cell as well as removing overlay content, so the collapsed picture
  // has no cell here at all, not a blank one.
  EXPECT_FALSE(app.texture.stack->collapsed_cell(OutputColorMode::Truecolor, 0, 0)) << "the cell is transparent";
  app.texture_erase_hit(1, 0);
  EXPECT_EQ(app.status, "hit removed");
  EXPECT_FALSE(app.texture.stack->hits->cell(1, 0)->has_content());
  // The counterpart of the erase above: removing a hit leaves the picture's # in place.
  EXPECT_EQ(app.texture.stack->collapsed_cell(OutputColorMode::Truecolor, 1, 0)->glyph.text(), "#");
  EXPECT_EQ(undo_labels(app.texture), (std::vector<std::string>{"hit stamp", "hit stamp", "erase", "hit erase"}));
}

TEST_F(TextureCommandsTest, InvalidMarkersAreRefusedAndKeepTheOldOne) {
  open_box();
  // A digit outside the accepted markers, a marker of two characters, and an empty one. Each must
  // leave the starting marker 2, or the next stamp without a marker would use a refused one.
  for (const std::string_view marker : {"9", "ab", ""}) {
    app.texture_stamp_hit(0, 0, marker);
    EXPECT_EQ(app.status, fmt::format("invalid hit marker '{}'", marker));
    EXPECT_EQ(app.texture.hit_marker, "2");
  }
  EXPECT_EQ(undo_steps(), 0u);
}

TEST_F(TextureCommandsTest, APointerStrokeWalksTheLineAsOneStep) {
  put("sprites/wide.ans", sprite_from_rows({"        ", "        ", "        ", "        "}));
  app.open_texture(store, "sprites/wide");
  app.texture.brush = {"*", red, std::nullopt};
  app.texture.tool = 1;
  // The test sets the previous pointer cell itself, and the stroke fills the line from there to
  // the new cell, so that a fast pointer leaves no gaps.
  app.texture.last_pointer_cell = Vec2i{0, 0};
  app.paint_texture_pointer(6, 3);
  // From (0, 0) to (6, 3) the line has one cell for each column, 0 to 6, and goes down a row every
  // two columns. Halfway points stay on the upper row, so column 1 is still on row 0.
  EXPECT_EQ(qartore::render::frame_rows(app.texture.stack->overlay[OutputColorMode::Truecolor]->buffer()),
            (std::vector<std::string>{"**......", "..**....", "....**..", "......*."}));
  EXPECT_EQ(app.texture.cursor, (Vec2i{6, 3}));
  app.texture.last_pointer_cell = Vec2i{6, 3};
  app.paint_texture_pointer(7, 3);
  app.paint_texture_pointer(9, 3);  // outside: skipped, still the same step
  EXPECT_EQ(undo_labels(app.texture), std::vector<std::string>{"paint stroke"});

  // Strokes merge into the open step until this call. It is what separates the painting from the
  // erasing that follows, which becomes a step of its own.
  app.texture.end_coalescing();
  app.texture.tool = 2;
  app.texture.last_pointer_cell.reset();
  app.paint_texture_pointer(0, 0);
  EXPECT_EQ(undo_labels(app.texture), (std::vector<std::string>{"paint stroke", "erase stroke"}));

  app.texture.end_coalescing();
  app.texture.tool = 1;
  // In hits mode the paint tool writes the marker into the hits layer. The * that the first stroke
  // left at (3, 1) must still be the picture's glyph afterwards.
  app.texture.hits_mode = true;
  app.texture.hit_marker = "7";
  app.paint_texture_pointer(3, 1);
  EXPECT_EQ(app.texture.stack->hits->cell(3, 1)->glyph.text(), "7");
  EXPECT_EQ(app.texture.stack->collapsed_cell(OutputColorMode::Truecolor, 3, 1)->glyph.text(), "*");
}

TEST_F(TextureCommandsTest, SavingWritesWhatChangedThenNothing) {
  app.save_texture(store);
  EXPECT_EQ(app.status, "no texture open");
  open_box();
  app.save_texture(store);
  EXPECT_EQ(app.status, "texture unchanged");

  app.texture_stamp_cell(0, 0);
  // Without a writable root the save is refused, and the history must stay dirty: the same stamp
  // is saved below once the root is back.
  app.writable_root.reset();
  app.save_texture(store);
  EXPECT_EQ(app.status, "texture is read-only (no writable asset root)");
  EXPECT_TRUE(app.texture.history.is_dirty());

  app.writable_root = root;
  app.save_texture(store);
  EXPECT_EQ(app.status, "saved texture (3 layer files)") << "the three overlays";
  EXPECT_FALSE(app.texture.history.is_dirty());
  EXPECT_TRUE(written("sprites/box.overlay.16.ans"));
  app.save_texture(store);
  EXPECT_EQ(app.status, "texture unchanged");

  // A resize reaches the base as well as the three overlays, hence four files. Loading the stack
  // from the store afterwards shows that the new size was really written.
  app.apply_texture_resize(6, 2);
  app.save_texture(store);
  EXPECT_EQ(app.status, "saved texture (4 layer files)") << "the base changed too";
  EXPECT_EQ(TextureStack::load(store, "sprites/box")->size, (Size2i{6, 2}));
}

TEST_F(TextureCommandsTest, AFailedSaveKeepsTheTextureAndItsHistory) {
  open_box();
  app.texture_stamp_cell(0, 0);
  // A directory with something in it stands where the overlay file should go. Being non-empty, it
  // cannot simply be replaced by a file, so the write fails on any user account.
  std::filesystem::create_directories(root / "sprites" / "box.overlay.ans" / "inside");
  const TextureStack before = *app.texture.stack;
  app.save_texture(store);
  EXPECT_TRUE(app.status.starts_with("texture save failed: ")) << app.status;
  // The history is marked saved only after a successful write. Otherwise the next save would
  // report the texture unchanged and the stamp would be lost.
  EXPECT_TRUE(app.texture.history.is_dirty());
  EXPECT_EQ(app.texture.stack->overlay, before.overlay);
  EXPECT_EQ(undo_labels(app.texture), std::vector<std::string>{"stamp"});
}

TEST_F(TextureCommandsTest, ResizingClampsTheCursorAndSameSizeIsNoStep) {
  open_box();
  app.texture.cursor = {3, 2};
  app.texture.selection = std::pair{Vec2i{0, 0}, Vec2i{1, 1}};
  app.apply_texture_resize(4, 3);
  EXPECT_EQ(app.status, "resize: unchanged");
  EXPECT_EQ(undo_steps(), 0u);
  // Only the width shrinks below the cursor, so (3, 2) becomes (1, 2). The selection is dropped
  // even though its cells, (0, 0) to (1, 1), would still fit in 2 x 5.
  app.apply_texture_resize(2, 5);
  EXPECT_EQ(app.status, "resized to 2x5; Ctrl+Z undoes");
  EXPECT_EQ(app.texture.cursor, (Vec2i{1, 2}));
  EXPECT_FALSE(app.texture.selection);
  EXPECT_EQ(app.texture.stack->size, (Size2i{2, 5}));
  ASSERT_TRUE(command(EditorCommand::Undo).has_value());
  EXPECT_EQ(app.status, "undo resize");
  EXPECT_EQ(app.texture.stack->size, (Size2i{4, 3}));
  EXPECT_FALSE(app.texture.history.is_dirty()) << "back at the saved state";
}

TEST_F(TextureCommandsTest, FrameNavigationWrapsAndIsRefusedWithUnsavedEdits) {
  put_frames("anim/walk", 5);
  app.open_texture(store, "anim/walk/0");
  EXPECT_EQ(app.texture.frame_count(store), 5u);
  // One step back from frame 0 of five wraps to frame 4, and one step forward returns to 0.
  app.texture_frame_nav(store, -1);
  EXPECT_EQ(app.texture.stack->stem, "anim/walk/4");
  app.texture_frame_nav(store, 1);
  EXPECT_EQ(app.texture.stack->stem, "anim/walk/0");

  // An unsaved stamp blocks the move, since going to another frame replaces the open stack and its
  // history.
  app.texture_stamp_cell(0, 0);
  app.texture_frame_nav(store, 1);
  EXPECT_EQ(app.status, "unsaved changes — save (ctrl+s) or undo first");
  EXPECT_EQ(app.texture.stack->stem, "anim/walk/0");

  put_frames("anim/still", 1);
  // Opening a texture directly does not make the check for unsaved edits that frame navigation
  // makes. With a single frame, the next one is the frame itself.
  app.open_texture(store, "anim/still/0");
  app.texture_frame_nav(store, 1);
  EXPECT_EQ(app.texture.stack->stem, "anim/still/0");
}

TEST_F(TextureCommandsTest, ThePreviewComposesTheSavedFramesAndToggles) {
  put_frames("anim/walk", 3);
  app.open_texture(store, "anim/walk/1");
  // Starting the preview drops a floating paste without committing it.
  app.texture.floating_paste = Vec2i{0, 0};
  app.texture_frame_play(store);
  EXPECT_EQ(app.status, "texture preview playing");
  ASSERT_TRUE(app.texture.playback);
  ASSERT_EQ(app.texture.playback->size(), 3u);
  // The playback holds the whole set in frame order, whichever frame was open: frame 1 is open
  // here, and index 2 is still the sprite reading 22.
  EXPECT_EQ(qartore::render::frame_rows((*app.texture.playback)[2].buffer()), std::vector<std::string>{"22"});
  // NaN stands for a clock not yet started; the first canvas drawn sets the real time. It needs
  // isnan, because NaN is not equal even to itself.
  EXPECT_TRUE(std::isnan(app.texture.playback_start));
  EXPECT_FALSE(app.texture.floating_paste);
  app.texture_frame_play(store);
  EXPECT_EQ(app.status, "texture preview stopped");
  EXPECT_FALSE(app.texture.playback);

  // The box belongs to no numbered set, so the command must leave even the status alone, which the
  // text set below makes visible.
  open_box();
  app.status = "before";
  app.texture_frame_play(store);
  EXPECT_EQ(app.status, "before") << "no frame set: nothing";
}

TEST_F(TextureCommandsTest, ComposerMasksFollowTheFamily) {
  app.texture.brush.glyph = "▘";
  app.set_glyph_composer_family(1);
  EXPECT_EQ(app.texture.composer_mask, 0b0001);
  app.set_glyph_composer_family(3);
  // An octant grid has four rows where the quadrants have two. The top left quadrant covers column
  // 0 of rows 0 and 1, which are bits 0 and 2, so 0b0001 becomes 0b0101.
  EXPECT_EQ(app.texture.composer_mask, 0b0101) << "the quadrant doubled into the upper two octant rows";

  // A letter cannot be built from the family's cells, so there is no mask, which is different from
  // a mask of 0.
  app.texture.brush.glyph = "A";
  app.set_glyph_composer_family(2);
  EXPECT_EQ(app.texture.composer_mask, std::nullopt);

  app.texture.composer_mask.reset();
  // Toggling without a mask starts from an empty one. Cell (1, 2) is bit 2 * 2 + 1 = 5, which
  // gives 0b100000, and the brush takes the composed glyph.
  app.texture.composer_cell = {1, 2};
  app.toggle_glyph_composer_cell();
  EXPECT_EQ(app.texture.composer_mask, 0b100000);
  EXPECT_EQ(app.status, fmt::format("brush glyph {}", app.texture.brush.glyph));
  app.toggle_glyph_composer_cell();
  // Clearing the last cell leaves a mask of 0, not an absent one, so composing can go on from
  // there.
  EXPECT_EQ(app.texture.composer_mask, 0);

  // A family number out of range falls back to family 0, the plain glyph list, which has no mask.
  app.set_glyph_composer_family(9);
  EXPECT_EQ(app.texture.glyph_family, 0);
  EXPECT_EQ(app.texture.composer_mask, std::nullopt);
  EXPECT_EQ(app.pending_focus, app.shell.find_by_name("editor.texture_glyph_picker"));
}

TEST_F(TextureCommandsTest, PastingCarriesHitMarksColouredLikeThePastedCells) {
  put("sprites/two.ans", sprite_from_rows({"abcd", "efgh"}, red, std::nullopt));
  app.open_texture(store, "sprites/two");
  // The hit sits on the second copied cell, so pasting the pair at (2, 1) brings it to (3, 1).
  // There it takes the red of the b pasted with it. Cells and hits go in as one undo step.
  app.texture_stamp_hit(1, 0, "3");
  app.texture.selection = std::pair{Vec2i{0, 0}, Vec2i{1, 0}};
  app.texture_copy();
  EXPECT_EQ(app.status, "copied 2x1");
  app.texture.floating_paste = Vec2i{2, 1};
  app.commit_floating_paste();
  EXPECT_EQ(app.status, "pasted");
  EXPECT_FALSE(app.texture.floating_paste);
  const Cell* hit = app.texture.stack->hits->cell(3, 1);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->glyph.text(), "3");
  EXPECT_EQ(hit->fg, red);
  EXPECT_EQ(app.texture.stack->collapsed_cell(OutputColorMode::Truecolor, 2, 1)->glyph.text(), "a");
  EXPECT_EQ(undo_labels(app.texture), (std::vector<std::string>{"hit stamp", "paste"}));
}

TEST_F(TextureCommandsTest, RectangleEditsReportTheirSize) {
  open_box();
  // With nothing selected, copying takes the single cell under the cursor.
  app.texture_copy();
  EXPECT_EQ(app.status, "copied 1x1");
  app.texture.selection = std::pair{Vec2i{0, 0}, Vec2i{2, 1}};
  app.texture_invert_selection();
  EXPECT_EQ(app.status, "inverted 3x2");
  // The inversion changes the colours of the cell itself: its fg reads blue afterwards.
  EXPECT_EQ(app.texture.stack->collapsed_cell(OutputColorMode::Truecolor, 2, 1)->fg, blue);
  app.texture_clear_channel_rect(Rect2i{{0, 0}, {3, 2}}, true);
  EXPECT_EQ(app.status, "cleared fg 3x2");
  // For a single cell the status leaves out the size.
  app.texture_clear_channel_rect(Rect2i{{3, 2}, {1, 1}}, false);
  EXPECT_EQ(app.status, "cleared bg");
  // In hits mode the same call clears the hits in the rectangle. The status says so, but the undo
  // label is "delete selection" in either mode.
  app.texture.hits_mode = true;
  app.texture_erase_rect(Rect2i{{0, 0}, {2, 2}});
  EXPECT_EQ(app.status, "deleted hits in selection");
  EXPECT_EQ(undo_labels(app.texture), (std::vector<std::string>{"invert", "clear fg", "clear bg", "delete selection"}));
}

TEST_F(TextureCommandsTest, TheTextureColumnOfTheCommands) {
  app.select_workspace(2);
  ASSERT_TRUE(command(EditorCommand::Cut).has_value());
  EXPECT_EQ(app.status, "texture: nothing selected");
  // An empty list of frames still counts as a running preview, because what matters is whether the
  // optional holds a value.
  app.texture.playback = std::vector<Sprite>{};
  ASSERT_TRUE(command(EditorCommand::Undo).has_value());
  EXPECT_FALSE(app.texture.playback) << "undo without a texture still stops the preview";

  open_box();
  ASSERT_TRUE(command(EditorCommand::Paste).has_value());
  EXPECT_EQ(app.status, "texture clipboard empty");
  app.texture.cursor = {2, 1};
  // With no selection the cut takes the cell at the cursor, (2, 1), and fills the clipboard that
  // was empty a moment ago.
  ASSERT_TRUE(command(EditorCommand::Cut).has_value());
  EXPECT_EQ(app.status, "cut 1x1");
  EXPECT_FALSE(app.texture.stack->collapsed_cell(OutputColorMode::Truecolor, 2, 1));
  app.texture.selection = std::pair{Vec2i{0, 2}, Vec2i{1, 2}};
  ASSERT_TRUE(command(EditorCommand::Paste).has_value());
  // The paste floats at the selection's first corner, not at the cursor, which is still at (2, 1).
  EXPECT_EQ(app.texture.floating_paste, (Vec2i{0, 2}));
  EXPECT_EQ(app.status, "floating paste: enter commits, escape cancels");
  ASSERT_TRUE(command(EditorCommand::Undo).has_value());
  // The floating paste has recorded no step yet, so undo reaches the cut, whose step carries the
  // label of the deletion it makes.
  EXPECT_EQ(app.status, "undo delete selection");
  ASSERT_TRUE(command(EditorCommand::Redo).has_value());
  EXPECT_EQ(app.status, "redo delete selection");
  ASSERT_TRUE(command(EditorCommand::Save).has_value());
  // Cutting a cell of the base only masks it, so the base and overlay files are not written again.
  EXPECT_EQ(app.status, "saved texture (1 layer files)") << "the mask alone";
  EXPECT_TRUE(written("sprites/box.mask.ans"));

  app.selected_asset.reset();
  ASSERT_TRUE(command(EditorCommand::EditTexture).has_value());
  EXPECT_EQ(app.status, "no asset selected");
  app.selected_asset = "scenes/doc.json";
  ASSERT_TRUE(command(EditorCommand::EditTexture).has_value());
  EXPECT_EQ(app.status, "not a texture: scenes/doc.json");
}

TEST_F(TextureCommandsTest, AddingAFrameWritesACopyAfterTheLastAndOpensIt) {
  open_box();
  app.select_workspace(2);
  // The command succeeds without doing anything, since the box is not part of a numbered set.
  ASSERT_TRUE(command(EditorCommand::TextureFrameAdd).has_value());
  EXPECT_EQ(app.texture.stack->stem, "sprites/box") << "not a frame: nothing";

  put_frames("anim/walk", 2);
  app.open_texture(store, "anim/walk/0");
  app.texture_stamp_cell(0, 0);
  ASSERT_TRUE(command(EditorCommand::TextureFrameAdd).has_value());
  EXPECT_EQ(app.status, "unsaved changes — save (ctrl+s) or undo first");
  ASSERT_TRUE(command(EditorCommand::Save).has_value());

  ASSERT_TRUE(command(EditorCommand::TextureFrameAdd).has_value());
  // Frames 0 and 1 exist, so the new one takes the next number, 2, although frame 0 was the one
  // open.
  EXPECT_EQ(app.status, "added frame 2");
  EXPECT_EQ(app.texture.stack->stem, "anim/walk/2");
  EXPECT_TRUE(written("anim/walk/2.ans"));
  EXPECT_TRUE(written("anim/walk/2.overlay.ans"));
  EXPECT_EQ(app.texture.frame_count(store), 3u);
  // The stamp lives in frame 0's overlay, so finding it here shows that the copy took the overlay
  // files and not just the base.
  EXPECT_EQ(app.texture.stack->collapsed_cell(OutputColorMode::Truecolor, 0, 0)->glyph.text(), "█");
  EXPECT_TRUE(std::ranges::any_of(app.assets, [](const auto& p) { return p.str() == "anim/walk/2.ans"; }))
      << "the asset list is rescanned";

  // The refusal comes before anything is written, so no file for frame 3 may appear.
  app.writable_root.reset();
  ASSERT_TRUE(command(EditorCommand::TextureFrameAdd).has_value());
  EXPECT_EQ(app.status, "texture is read-only (no writable asset root)");
  EXPECT_FALSE(written("anim/walk/3.ans"));
}

}  // namespace
}  // namespace texture_test

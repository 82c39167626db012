// Texture steps kept as patches: undo and redo of a stroke recorded row by
// row must give back exactly the texture a whole copy would, wide glyphs,
// created layers and all, and a patched run never absorbs an unpatched edit.
#include <gtest/gtest.h>

#include <optional>

#include "qartore/authoring/history.hpp"
#include "qartore/authoring/texture.hpp"
#include "qartore/render/texture.hpp"

namespace {

using qartore::authoring::History;
using qartore::authoring::PaletteScope;
using qartore::authoring::TexturePatch;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::OutputColorMode;
using qartore::render::Sprite;
using qartore::render::TextureStack;

// Every layer, as the history must give it back.
void expect_same_texture(const TextureStack& a, const TextureStack& b, const char* when) {
  EXPECT_EQ(a.size, b.size) << when;
  EXPECT_TRUE(a.base == b.base) << when << ": bases";
  EXPECT_TRUE(a.overlay == b.overlay) << when << ": overlays";
  EXPECT_TRUE(a.mask == b.mask) << when << ": mask";
  EXPECT_TRUE(a.hits == b.hits) << when << ": hits";
}

// 6 x 3: a base of "#", an overlay with a wide glyph at (1, 1) and a cell
// of depth 4 at (5, 2); no mask, no hits, no 256- or 16-colour layers.
TextureStack patch_stack() {
  TextureStack stack;
  stack.stem = "sprites/patched";
  stack.size = {6, 3};
  Sprite base = Sprite::make(6, 3).value();
  Sprite overlay = Sprite::make(6, 3).value();
  for (std::int32_t y = 0; y < 3; ++y) {
    for (std::int32_t x = 0; x < 6; ++x) (void)base.write_cell(x, y, Cell::narrow("#", Color{200, 0, 0}, Color{0, 0, 90}, 0));
  }
  (void)overlay.write_cell(1, 1, Cell::wide("界", Color{0, 200, 0}, std::nullopt, 0));
  (void)overlay.write_cell(5, 2, Cell::narrow("o", Color{250, 250, 250}, std::nullopt, 4));
  stack.base[OutputColorMode::Truecolor] = std::move(base);
  stack.overlay[OutputColorMode::Truecolor] = std::move(overlay);
  return stack;
}

TEST(TexturePatchHistory, UndoAndRedoOfAPatchedStrokeAreExact) {
  TextureStack stack = patch_stack();
  const TextureStack before = stack;
  History<TextureStack> history(8);
  const Cell brush = Cell::narrow("█", Color{10, 200, 10}, std::nullopt, 0);
  // Three segments of one stroke: over half of the wide glyph, an erase
  // that makes the mask, and a hit mark that makes the hits layer.
  history.edit_patched("stroke", "paint stroke", stack, [&](TextureStack& s, TexturePatch& patch) {
    patch.keep_row(s, 1);
    qartore::authoring::write_overlay_cell(s, PaletteScope::All, 2, 1, brush);
  });
  history.edit_patched("stroke", "paint stroke", stack, [&](TextureStack& s, TexturePatch& patch) {
    patch.keep_row(s, 2);
    qartore::authoring::erase_texture_cell(s, PaletteScope::All, 5, 2);
    patch.keep_row(s, 1);
    qartore::authoring::write_overlay_cell(s, PaletteScope::All, 1, 1, brush);
  });
  history.edit_patched("stroke", "paint stroke", stack, [&](TextureStack& s, TexturePatch& patch) {
    patch.keep_row(s, 0);
    patch.keep_row(s, 7);  // outside: nothing to keep
    if (!s.hits) s.hits = Sprite::make(6, 3).value();
    (void)s.hits->write_cell(0, 0, Cell::narrow("3", Color{200, 0, 0}, std::nullopt, 0));
  });
  const TextureStack after = stack;
  ASSERT_EQ(history.undo_stack.size(), 1u);
  ASSERT_TRUE(after.mask && after.hits && after.overlay[OutputColorMode::Ansi16]);

  EXPECT_EQ(history.undo(stack), "paint stroke");
  expect_same_texture(stack, before, "undone");
  EXPECT_FALSE(stack.mask || stack.hits || stack.overlay[OutputColorMode::Indexed256]);
  EXPECT_FALSE(history.is_dirty());
  EXPECT_EQ(history.redo(stack), "paint stroke");
  expect_same_texture(stack, after, "redone");
  EXPECT_TRUE(history.is_dirty());
  EXPECT_EQ(history.undo(stack), "paint stroke");
  expect_same_texture(stack, before, "undone again");
}

// A whole-copy edit under the same key after a patched run is a step of its
// own (the patch would not hold what it changes), and so is a patched edit
// after a whole-copy one; both undo exactly.
TEST(TexturePatchHistory, PatchedAndCopiedRunsStayApart) {
  TextureStack stack = patch_stack();
  const TextureStack start = stack;
  History<TextureStack> history(8);
  const Cell dot = Cell::narrow(".", Color{1, 2, 3}, std::nullopt, 0);
  history.edit_patched("stroke", "patched", stack, [&](TextureStack& s, TexturePatch& patch) {
    patch.keep_row(s, 0);
    qartore::authoring::write_overlay_cell(s, PaletteScope::Truecolor, 0, 0, dot);
  });
  const TextureStack patched = stack;
  history.edit_coalesced("stroke", "copied", stack, [&](TextureStack& s) {
    qartore::authoring::write_overlay_cell(s, PaletteScope::Truecolor, 3, 2, dot);
  });
  const TextureStack copied = stack;
  history.edit_patched("stroke", "patched again", stack, [&](TextureStack& s, TexturePatch& patch) {
    patch.keep_row(s, 2);
    qartore::authoring::write_overlay_cell(s, PaletteScope::Truecolor, 4, 2, dot);
  });
  ASSERT_EQ(history.undo_stack.size(), 3u);
  EXPECT_EQ(history.undo(stack), "patched again");
  expect_same_texture(stack, copied, "third undone");
  EXPECT_EQ(history.undo(stack), "copied");
  expect_same_texture(stack, patched, "second undone");
  EXPECT_EQ(history.undo(stack), "patched");
  expect_same_texture(stack, start, "first undone");

  // With no room for steps, a patched edit still changes the texture.
  History<TextureStack> none(0);
  none.edit_patched("stroke", "patched", stack, [&](TextureStack& s, TexturePatch& patch) {
    patch.keep_row(s, 0);
    qartore::authoring::write_overlay_cell(s, PaletteScope::Truecolor, 0, 0, dot);
  });
  EXPECT_TRUE(none.undo_stack.empty());
  EXPECT_EQ(stack.overlay[OutputColorMode::Truecolor]->cell(0, 0)->glyph.text(), ".");
}

}  // namespace

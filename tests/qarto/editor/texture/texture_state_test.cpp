// The texture editor's state queries and the pure pieces around it: sizes and
// rectangles, frame names, the canvas picture, hit marks, outlines, the
// listed store and the writing of layer files.
#include <gtest/gtest.h>

#include "qarto/editor/texture/texture_state.hpp"
#include "tests/qarto/editor/texture/texture_fixture.hpp"

namespace texture_test {
namespace {

using qarto::editor::TextureEditorState;
using qartore::render::Modifier;

TEST(TextureState, CanvasSizeLeavesRoomForTheHandleAndFollowsAPendingResize) {
  TextureEditorState state;
  EXPECT_EQ(state.canvas_size(), std::nullopt);
  state.stack = filled_stack(10, 4);
  // One column and one row are added past the 10 × 4 texture so that the resize handle has a cell
  // to be drawn in.
  EXPECT_EQ(state.canvas_size(), (Size2i{11, 5}));
  // Each axis takes the larger of the present and the pending size before the extra cell is added:
  // max(10, 14) + 1 = 15 and max(4, 3) + 1 = 5. Shrinking therefore never cuts off the texture
  // still shown.
  state.pending_resize = Size2i{14, 3};
  EXPECT_EQ(state.canvas_size(), (Size2i{15, 5}));
}

TEST(TextureState, SelectionIsClampedIntoTheTextureWithBothCornersIncluded) {
  TextureEditorState state;
  // The corners are in drag order, not sorted, and reach past the 6 × 4 texture set below. Columns
  // run from 2 to 7, clamped to 5, which makes 4; rows run from 2 to 5, clamped to 3, which makes
  // 2.
  state.selection = std::pair{Vec2i{7, 2}, Vec2i{2, 5}};
  EXPECT_EQ(state.selection_rect(), std::nullopt) << "no texture";
  EXPECT_EQ(state.selection_or_cursor_rect(), std::nullopt);
  state.stack = filled_stack(6, 4);
  EXPECT_EQ(state.selection_rect(), (Rect2i{{2, 2}, {4, 2}}));
  state.selection.reset();
  // With the selection gone, only the fallback query answers, with the one cell under the cursor:
  // x = 9 clamps to 5 and y = -3 to 0.
  state.cursor = {9, -3};
  EXPECT_EQ(state.selection_rect(), std::nullopt);
  EXPECT_EQ(state.selection_or_cursor_rect(), (Rect2i{{5, 0}, {1, 1}})) << "the cursor clamped into the texture";
}

TEST(TextureState, FramePartsSplitsOnlyANumberedLastPiece) {
  struct Case {
    std::string_view path;
    std::optional<std::pair<std::string, std::uint32_t>> parts;
  };
  // A split needs a non-empty stem, a slash, and a last piece made only of digits that fits 32
  // bits. "/3" lacks the stem, "3" the slash, and 99999999999 exceeds 4294967295, so it is refused
  // rather than wrapped.
  const Case cases[] = {
      {"walk/right/3", std::pair{std::string("walk/right"), 3u}},
      {"sprites/cat/walk/12", std::pair{std::string("sprites/cat/walk"), 12u}},
      {"walk/right", std::nullopt},
      {"/3", std::nullopt},
      {"walk/", std::nullopt},
      {"walk/3a", std::nullopt},
      {"walk/99999999999", std::nullopt},
      {"3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(qarto::editor::frame_parts(c.path), c.parts) << c.path;
}

TEST(TextureState, HitsGlyphsAreOneDigitUpToEightOrOneAsciiLetter) {
  for (const std::string_view good : {"0", "8", "a", "Z"}) EXPECT_TRUE(qarto::editor::is_hits_glyph(good)) << good;
  // "é" looks like one letter but is outside ASCII and takes more than one byte in UTF-8; "ab"
  // fails by length, and "9" is just past the highest digit.
  for (const std::string_view bad : {"9", "", "ab", "é", "-", " "}) {
    EXPECT_FALSE(qarto::editor::is_hits_glyph(bad)) << bad;
  }
}

TEST(TextureState, HitMarksTakeTheColourOfWhatTheySitOn) {
  TextureStack stack = filled_stack(3, 1);
  Sprite& base = *stack.base[OutputColorMode::Truecolor];
  // The three cells cover the three colour sources: nothing at all, a glyph with a foreground, and
  // a space with only a background.
  base.clear_cell(0, 0);
  (void)base.write_cell(1, 0, Cell::narrow("#", green, std::nullopt, 0));
  (void)base.write_cell(2, 0, Cell::narrow(" ", std::nullopt, blue, 0));
  // The stack starts without a hits layer, so the first write has to create it at the texture's
  // size.
  for (std::int32_t x = 0; x < 3; ++x) qarto::editor::write_hit_cell(stack, OutputColorMode::Truecolor, x, 0, "2");
  qarto::editor::write_hit_cell(stack, OutputColorMode::Truecolor, 3, 0, "2");  // outside: nothing
  ASSERT_TRUE(stack.hits);
  // The single row still holds three marks, so the write at x = 3 neither widened the layer nor
  // wrapped around.
  EXPECT_EQ(qartore::render::frame_rows(stack.hits->buffer()), std::vector<std::string>{"222"});
  // The mark on the empty cell falls back to a fixed light colour, the one on "#" takes its green
  // foreground, and the one on the space takes the blue background, since a space shows no
  // foreground.
  EXPECT_EQ(qartore::render::fg_rows(stack.hits->buffer()),
            std::vector<std::string>{"235,228,198 0,200,0 0,0,200"});
  EXPECT_EQ(qartore::render::bg_rows(stack.hits->buffer()), std::vector<std::string>{"- - -"});
}

TEST(TextureState, ComposeViewShowsTheBackdropWithHolesWhenTheBaseIsHidden) {
  TextureStack stack = filled_stack(3, 2);
  stack.mask = Sprite::make(3, 2).value();
  (void)stack.mask->write_cell(0, 0, qartore::render::mask_hole_cell());
  stack.overlay[OutputColorMode::Truecolor] = Sprite::make(3, 2).value();
  (void)stack.overlay[OutputColorMode::Truecolor]->write_cell(2, 1, Cell::narrow("o", red, std::nullopt, 0));
  stack.hits = Sprite::make(3, 2).value();
  (void)stack.hits->write_cell(1, 0, Cell::narrow("4", green, std::nullopt, 0));

  // Overlay and mask are on, base and hits off. A printed "." is an empty cell and a space is
  // backdrop: the hole at (0, 0) cuts through the backdrop, and the "4" at (1, 0) is missing.
  const Sprite hidden_base = qarto::editor::compose_view(stack, OutputColorMode::Truecolor, false, true, false, true);
  EXPECT_EQ(qartore::render::frame_rows(hidden_base.buffer()), (std::vector<std::string>{".  ", "  o"}));
  // The overlay's "o" has no background and replaces the whole backdrop cell, so its entry is "-"
  // and not the grey.
  EXPECT_EQ(qartore::render::bg_rows(hidden_base.buffer()),
            (std::vector<std::string>{"- 70,70,80 70,70,80", "70,70,80 70,70,80 -"}));

  const Sprite everything = qarto::editor::compose_view(stack, OutputColorMode::Truecolor, true, true, true, true);
  // The hole also removes the base at (0, 0), while the hit and the overlay glyph lie above the
  // base.
  EXPECT_EQ(qartore::render::frame_rows(everything.buffer()), (std::vector<std::string>{".4#", "##o"}));
  const Cell& hit = *everything.cell(1, 0);
  EXPECT_EQ(hit.bg, (Color{35, 30, 20})) << "a hit without background gets the dark one";
  EXPECT_TRUE(hit.modifier.contains(Modifier::DIM | Modifier::REVERSE));

  // With all four layers switched off the backdrop goes too, leaving only empty cells.
  const Sprite bare = qarto::editor::compose_view(stack, OutputColorMode::Truecolor, false, false, false, false);
  EXPECT_EQ(qartore::render::frame_rows(bare.buffer()), (std::vector<std::string>{"...", "..."}));
}

TEST(TextureState, ReverseRectBorderFlipsTheBorderOnlyInsideTheBuffer) {
  qartore::render::Buffer buffer = qartore::render::picture({"abcd", "efgh", "ijkl"});
  (void)buffer.write_cell(2, 0, Cell{qartore::render::Glyph::narrow("c"), {}, {}, 0, Modifier::REVERSE});
  // The rectangle covers -1 to 2 on both axes, so only its right side, x = 2, and its bottom side,
  // y = 2, fall inside the 4 × 3 buffer. The corner (2, 2) belongs to both sides and must be
  // flipped only once, or it would end up unreversed.
  qarto::editor::reverse_rect_border(buffer, Rect2i{{-1, -1}, {4, 4}});
  std::vector<std::string> reversed;
  for (std::int32_t y = 0; y < 3; ++y) {
    std::string row;
    for (std::int32_t x = 0; x < 4; ++x) row += buffer.get(x, y)->modifier.contains(Modifier::REVERSE) ? 'R' : '.';
    reversed.push_back(row);
  }
  EXPECT_EQ(reversed, (std::vector<std::string>{"....", "..R.", "RRR."})) << "(2, 0) was reversed and flips back";
  qartore::render::Buffer untouched = buffer;
  // A rectangle of zero width has no border, even though its height is 3.
  qarto::editor::reverse_rect_border(buffer, Rect2i{{0, 0}, {0, 3}});
  EXPECT_EQ(buffer, untouched);
}

TEST(TextureState, ListedAssetsAnswersFromItsListAlone) {
  using editor_app_test::path;
  const std::vector<qartore::assets::AssetPath> paths{path("a/0.ans"), path("a/1.ans"), path("b/0.ans")};
  const qarto::editor::ListedAssets listed(paths);
  EXPECT_TRUE(listed.exists(path("a/1.ans")));
  EXPECT_FALSE(listed.exists(path("a/2.ans")));
  EXPECT_EQ(listed.list_prefix(qartore::assets::AssetPath::unchecked("a/")).value(), (qartore::assets::AssetList{path("a/0.ans"), path("a/1.ans")}));
  EXPECT_EQ(listed.list_all().value(), paths);
  // The path is listed, yet reading it fails: the list holds names and no contents.
  EXPECT_FALSE(listed.read(path("a/0.ans")));
  EXPECT_EQ(listed.version(), std::nullopt);

  const std::vector<qartore::assets::AssetPath> gap{path("w/0.ans"), path("w/1.ans"), path("w/3.ans")};
  // Counting goes up from frame 0 and stops at the first gap, so w/3 is not counted: 0 and 1 make
  // 2.
  EXPECT_EQ(qarto::editor::frame_count_from_assets(gap, "w"), 2u);
  EXPECT_EQ(qarto::editor::frame_count_from_assets(gap, "x"), 0u);
}

class TextureSaveTest : public TextureTest {};

TEST_F(TextureSaveTest, WritesThePresentLayersInOrderAndOnlyTheBasesWhenAsked) {
  TextureStack stack = filled_stack(2, 1, "sprites/box");
  stack.overlay[OutputColorMode::Truecolor] = sprite_from_rows({"o."});
  stack.hits = sprite_from_rows({".3"});
  // The flag decides whether base layers are written. Without them the hits and the one overlay
  // remain, hence 2; the next save adds the truecolour base for 3, over the files already there.
  EXPECT_EQ(qarto::editor::save_texture_stack_to_root(root, stack, false), 2u);
  EXPECT_FALSE(written("sprites/box.ans"));
  EXPECT_TRUE(written("sprites/box.hits.ans"));
  EXPECT_TRUE(written("sprites/box.overlay.ans"));
  EXPECT_FALSE(written("sprites/box.overlay.256.ans"));

  EXPECT_EQ(qarto::editor::save_texture_stack_to_root(root, stack, true), 3u);
  // The store reads from the same folder as the save root, so this loads the files just written
  // and shows that glyphs and colours survive the round trip.
  const auto read_back = TextureStack::load(store, "sprites/box");
  ASSERT_TRUE(read_back);
  EXPECT_EQ(read_back->base[OutputColorMode::Truecolor], stack.base[OutputColorMode::Truecolor]);
  EXPECT_EQ(read_back->overlay[OutputColorMode::Truecolor], stack.overlay[OutputColorMode::Truecolor]);
}

TEST_F(TextureSaveTest, AFailedWriteStopsTheSaveAndKeepsWhatWasWritten) {
  TextureStack stack = filled_stack(2, 1, "sprites/box");
  // All three layers must be present for the overlay to come third, after mask and hits; dropping
  // one would shift the point of failure.
  stack.mask = sprite_from_rows({"x."});
  stack.hits = sprite_from_rows({".3"});
  stack.overlay[OutputColorMode::Truecolor] = sprite_from_rows({"o."});
  // The third file, the overlay, cannot replace a folder of its name.
  std::filesystem::create_directories(root / "sprites" / "box.overlay.ans" / "inside");
  const auto saved = qarto::editor::save_texture_stack_to_root(root, stack, false);
  ASSERT_FALSE(saved);
  EXPECT_FALSE(saved.error().message().empty());
  // There is no rollback: the two files written before the failure stay on disk, so a failed save
  // can leave a mix of new and old layers.
  EXPECT_TRUE(written("sprites/box.mask.ans"));
  EXPECT_TRUE(written("sprites/box.hits.ans"));
}

}  // namespace
}  // namespace texture_test

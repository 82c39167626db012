// The texture canvas and the glyph picker as whole frames: glyphs, and where
// they matter the reverse and dim marks and the colours; and a texture opened,
// edited and saved, read back through the sprite cache as the canvas showed it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/render/sprite_cache.hpp"
#include "tests/qarto/editor/texture/texture_fixture.hpp"

namespace texture_test {
namespace {

using qartore::render::Buffer;
using qartore::render::Modifier;
using qartore::render::frame_rows;

// "R" reversed, "D" dimmed, "B" both, "." neither.
std::vector<std::string> mark_rows(const Buffer& buffer) {
  std::vector<std::string> rows;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string row;
    for (const Cell& cell : buffer.row(y)) {
      const bool reversed = cell.modifier.contains(Modifier::REVERSE);
      const bool dimmed = cell.modifier.contains(Modifier::DIM);
      // The case with both marks has to be tested first, since either single test would also match
      // it and B would never appear.
      row += reversed && dimmed ? 'B' : reversed ? 'R' : dimmed ? 'D' : '.';
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Draws whole frames from the editor state a test has set up. The time goes in as a plain number,
// so the pulsing backdrop and the playback clock give the same picture on each run.
class TextureCanvasTest : public TextureTest {
 protected:
  Buffer canvas(float time = 0.0f) {
    auto drawn = app.render_texture_canvas(time);
    if (!drawn) ADD_FAILURE() << drawn.error().debug();
    return std::move(*drawn);
  }
  Buffer picker() { return app.render_glyph_picker(10, 4).value(); }
};

TEST_F(TextureCanvasTest, WithoutATextureItTellsHowToStart) {
  const Buffer drawn = canvas();
  EXPECT_EQ(drawn.size(), (Size2i{44, 8}));
  EXPECT_EQ(frame_rows(drawn), (std::vector<std::string>{
                                   "............................................",
                                   ".Open a texture to start editing............",
                                   ".Click Open texture, choose a sprite,.......",
                                   ".then press Enter...........................",
                                   "............................................",
                                   ".Select regions, paint or erase cells.......",
                                   ".Right-click a cell to pick its brush.......",
                                   "............................................",
                               }));
}

// The box is 4 x 3 cells and the canvas one larger each way, 5 x 4. The extra column and row leave
// room for the resize handle, which sits at (4, 3), diagonally past the last cell.
TEST_F(TextureCanvasTest, TheLayersOverTheBackdropWithTheHandle) {
  // The layers are set on the stack directly, with one filled cell each: the overlay's o at (1,
  // 1), the hit 2 at (2, 0) and the mask's x at (0, 2). No two of them meet, so each can be told
  // apart in the frame.
  open_box();
  app.texture.stack->overlay[OutputColorMode::Truecolor] = sprite_from_rows({"....", ".o..", "...."}, red);
  app.texture.stack->hits = sprite_from_rows({"..2.", "....", "...."}, green, std::nullopt);
  app.texture.stack->mask = sprite_from_rows({"....", "....", "x..."});
  const Buffer drawn = canvas(1.0f);
  EXPECT_EQ(frame_rows(drawn), (std::vector<std::string>{"##2#.", "#o##.", " ###.", "....▟"}));
  // Only the hit carries marks, reversed and dimmed together, which sets it apart from a digit
  // that belongs to the picture.
  EXPECT_EQ(mark_rows(drawn), (std::vector<std::string>{"..B..", ".....", ".....", "....."}));
  EXPECT_EQ(qartore::render::bg_rows(drawn)[2], "180,180,0 0,0,200 0,0,200 0,0,200 -")
      << "the backdrop at its brightest shows through the masked cell";
  EXPECT_EQ(drawn.get(4, 3)->fg, (Color{255, 255, 0}));

  // With the four layers hidden the texture's area is still drawn as blank backdrop cells, and the
  // handle stays, so the size can be seen and changed.
  app.texture.base_hidden = app.texture.hits_hidden = app.texture.overlay_hidden = true;
  app.texture.mask_hidden = true;
  EXPECT_EQ(frame_rows(canvas(1.0f)), (std::vector<std::string>{"    .", "    .", "    .", "....▟"}));
}

// The texture is 10 x 4 and the size being dragged is 6 x 4. The canvas keeps room for the current
// texture, 11 x 5, while the handle moves to the pending corner (6, 4). Columns 6 to 9 would be
// lost and are dimmed; column 10 is margin and is not.
TEST_F(TextureCanvasTest, DuringAResizeTheCellsCutOffAreDimmed) {
  put("sprites/long.ans", sprite_from_rows({"0123456789", "0123456789", "0123456789", "0123456789"}));
  app.open_texture(store, "sprites/long");
  app.texture.resize_drag = true;
  app.texture.pending_resize = Size2i{6, 4};
  const Buffer drawn = canvas();
  EXPECT_EQ(drawn.size(), (Size2i{11, 5}));
  EXPECT_EQ(frame_rows(drawn),
            (std::vector<std::string>{"0123456789.", "0123456789.", "0123456789.", "0123456789.", "......▟...."}));
  EXPECT_EQ(mark_rows(drawn),
            (std::vector<std::string>{"......DDDD.", "......DDDD.", "......DDDD.", "......DDDD.", "..........."}));
}

TEST_F(TextureCanvasTest, ASelectionAPasteAndTheHoveredCellAreOutlined) {
  open_box();
  // The two corners are both inside the selection, so (0, 0) to (2, 2) is 3 x 3 cells. Its outline
  // leaves only the middle cell (1, 1) unmarked, and the hovered cell (3, 0) adds the fourth R of
  // the first row.
  app.texture.selection = std::pair{Vec2i{0, 0}, Vec2i{2, 2}};
  app.texture.hovered = Vec2i{3, 0};
  EXPECT_EQ(mark_rows(canvas()), (std::vector<std::string>{"RRRR.", "R.R..", "RRR..", "....."}));

  app.texture.clipboard = qartore::authoring::copy_texture(*app.texture.stack, Rect2i{{0, 0}, {2, 2}});
  // The clipboard holds its cells row by row, so in this 2 x 2 copy index 0 is the top left cell
  // and index 3 the bottom right. Pasted at (2, 1) they fall on (2, 1), where the P shows, and (3,
  // 2), where the box's own # stays.
  app.texture.clipboard->cells[OutputColorMode::Truecolor][3].reset();
  app.texture.clipboard->cells[OutputColorMode::Truecolor][0]->glyph = qartore::render::Glyph::narrow("P");
  app.texture.floating_paste = Vec2i{2, 1};
  const Buffer pasted = canvas();
  EXPECT_EQ(frame_rows(pasted), (std::vector<std::string>{"####.", "##P#.", "####.", "....▟"}))
      << "the cells the clipboard leaves empty show what is beneath";
  // A 2 x 2 outline has no inside, so all four cells are reversed, the empty one included.
  EXPECT_EQ(mark_rows(pasted), (std::vector<std::string>{".....", "..RR.", "..RR.", "....."}))
      << "no selection and no hover while a paste floats";
}

TEST_F(TextureCanvasTest, ThePreviewShowsOneFrameEveryThreeTenthsOfASecond) {
  for (int i = 0; i < 3; ++i) put(fmt::format("anim/spin/{}.ans", i), sprite_from_rows({std::string(2, static_cast<char>('0' + i))}));
  app.open_texture(store, "anim/spin/0");
  app.texture_frame_play(store);
  EXPECT_EQ(frame_rows(canvas(5.0f)), (std::vector<std::string>{"00.", "..."})) << "the first shown frame starts the clock";
  // The start is the time of the first canvas drawn after playing began, not the moment of the
  // command, so playback begins at frame 0 whenever that first draw comes.
  EXPECT_EQ(app.texture.playback_start, 5.0f);
  // 0.31 / 0.3 is just over 1, which gives frame 1. The time is set a little past the boundary so
  // that float rounding does not decide the result.
  EXPECT_EQ(frame_rows(canvas(5.31f)), (std::vector<std::string>{"11.", "..."}));
  EXPECT_EQ(frame_rows(canvas(6.0f)), (std::vector<std::string>{"00.", "..."})) << "floor(1.0 / 0.3) = 3, mod 3";
  // A time before the start holds the first frame. Without that, floor(-1.0 / 0.3) = -4 would not
  // lead to frame 0.
  EXPECT_EQ(frame_rows(canvas(4.0f)), (std::vector<std::string>{"00.", "..."})) << "no handle while playing";
}

TEST_F(TextureCanvasTest, TheGlyphPickerForEachFamily) {
  app.texture.brush = {"▀", red, std::nullopt};
  const Buffer chars = picker();
  EXPECT_EQ(frame_rows(chars), (std::vector<std::string>{"▘ ▀ ▝ ░   ", "▌ █ ▐ ▒   ", "▖ ▄ ▗ ▓   ", "          "}));
  EXPECT_EQ(chars.get(2, 0)->bg, (Color{0, 255, 255})) << "the brush's glyph is marked";
  EXPECT_EQ(chars.get(0, 0)->bg, (Color{0, 0, 0}));

  app.texture.glyph_family = 1;
  // The mask counts its bits row by row from the top left, bit = 2 * y + x. Here bits 0 and 3 are
  // set, the top left and bottom right quadrants. Each quadrant is drawn two columns wide from
  // column 1, white when set and grey when not, and the ▏▕ pair marks the composer's cell (1, 0).
  app.texture.composer_mask = 0b1001;
  app.texture.composer_cell = {1, 0};
  const Buffer quadrants = picker();
  EXPECT_EQ(frame_rows(quadrants), (std::vector<std::string>{"   ▏▕     ", "        ▀ ", "          ", "          "}));
  EXPECT_EQ(qartore::render::bg_rows(quadrants)[0],
            "0,0,0 255,255,255 255,255,255 128,128,128 128,128,128 0,0,0 0,0,0 0,0,0 0,0,0 0,0,0");
  EXPECT_EQ(qartore::render::bg_rows(quadrants)[1],
            "0,0,0 128,128,128 128,128,128 255,255,255 255,255,255 0,0,0 0,0,0 0,0,0 0,0,0 0,0,0");
  // The sample at (8, 1) is the brush's own glyph in its own colour. It stays ▀ here because the
  // mask was written straight into the state, without the toggle that would update the brush.
  EXPECT_EQ(quadrants.get(8, 1)->fg, red);

  app.texture.glyph_family = 4;
  // The same row by row count holds for the grid of two by four: bit 1 is the right dot of the
  // first row and bit 2 the left dot of the second. The cursor at (0, 3) covers its dot with ▏▕.
  app.texture.composer_mask = 0b00000110;
  app.texture.composer_cell = {0, 3};
  EXPECT_EQ(frame_rows(picker()),
            (std::vector<std::string>{" · ●      ", " ● ·    ▀ ", " · ·      ", " ▏▕·      "}));
}

// Mixes edits that land in different layers, then compares two independent routes to the picture:
// the canvas drawing the stack in memory, and the sprite cache reading the files just written.
TEST_F(TextureCanvasTest, WhatIsSavedReadsBackAsTheCanvasShowedIt) {
  open_box();
  app.texture.brush = {"@", red, std::nullopt};
  app.texture_stamp_cell(1, 1);
  app.texture.selection = std::pair{Vec2i{0, 0}, Vec2i{1, 0}};
  app.texture_invert_selection();
  app.apply_texture_resize(5, 2);
  app.texture_stamp_cell(4, 0);
  // Marks that belong to the editor are turned off before the frame is taken. A hover outline
  // would reverse a cell that the files hold plain, and the comparison would fail on it.
  app.texture.hits_hidden = true;
  app.texture.hovered.reset();
  const Buffer shown = canvas();
  app.save_texture(store);
  // Three overlays from the stamps and the inversion, plus the base, which the resize changed.
  ASSERT_EQ(app.status, "saved texture (4 layer files)");

  qartore::render::SpriteCache cache(OutputColorMode::Truecolor);
  const auto read_back = cache.get(store, "sprites/box.ans");
  ASSERT_TRUE(read_back);
  // The file's picture over the same backdrop the canvas lays under it.
  Buffer expected = Buffer::make(6, 3).value();
  expected.fill_rect(Rect2i{{0, 0}, {5, 2}}, qarto::editor::pulsing_backdrop(0.0f));
  read_back->compose_into(expected, {0, 0});
  EXPECT_EQ(frame_rows(expected), (std::vector<std::string>{"####@.", "#@## .", "......"}));
  // Only the 5 x 2 cells of the texture are compared, because the margin around them holds the
  // canvas's handle, which no file has.
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 0; x < 5; ++x) {
      const Cell& drawn = *shown.get(x, y);
      const Cell& read = *expected.get(x, y);
      EXPECT_TRUE(drawn.visual_eq(read)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace texture_test

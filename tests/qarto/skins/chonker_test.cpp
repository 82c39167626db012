/*
 * Checks how a Chonker, a snake held as a list of cells with a width, a scale and state flags,
 * becomes terminal pictures. Picture tests build one with row_of and chonker_of, set a few fields
 * and compare what draw returns: one grid of glyphs, one of foreground letters and one of
 * background letters. The sizes given to draw are pixels, one to a column and two to a text row,
 * and a cell covers two by two at the default scale. Other tests skip the pictures and check the
 * mouth, the head mount, the face cells and the self-sized buffer, where nullopt marks a snake
 * that cannot be placed or drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tests/qarto/skins/chonker_picture.hpp"

using namespace qarto::skins;
using namespace qarto::skins::testing;

namespace {

using Cells = std::vector<Vec2i>;
using Widths = std::vector<std::int32_t>;
constexpr float kChonkerNaN = std::numeric_limits<float>::quiet_NaN();

// `n` cells in a row on row `y`, the head at column `head_x`, heading right.
Cells row_of(int n, int head_x, int y) {
  // Head first: row_of(4, 4, 1) gives (4, 1), (3, 1), (2, 1), (1, 1). The order matters, since the
  // first cell is taken as the head. With n = 0 the list is empty.
  Cells cells;
  for (int i = 0; i < n; ++i) cells.push_back({head_x - i, y});
  return cells;
}

// Head (3, 1) heading right; the body turns up at column 1 to the tail (0, 0).
const Cells bent{{3, 1}, {2, 1}, {1, 1}, {1, 0}, {0, 0}};

// Builds a snake in variant 0, which is red, not inverted. Heading and scale keep their defaults,
// so a test that needs another heading or scale has to set it afterwards.
Chonker chonker_of(const Cells& cells, float width, SnakeSkin skin = SnakeSkin::Solid) {
  Chonker c;
  c.cells = cells;
  c.appearance = {0, skin, false};
  c.width = width;
  // Counts the steps between cells, so five cells are 4 long. The size is unsigned and is
  // converted before the subtraction: an empty list gives -1 here, where 0 - 1 in size_t would
  // wrap to a huge length.
  c.length = static_cast<float>(cells.size()) - 1.0f;
  return c;
}

// Colour letters: R/r red and its shade, U/u blue and its shade, c the closed
// eye, W eye white, P pupil, T tongue, B bone, s bone shadow, F flash, K black,
// C classic, S sausage.

TEST(Chonker, ThinSnakeStampsItsGlyphsAndLeavesTheHeadToTheFace) {
  // At width 1 and the default scale each cell is two columns of glyphs from the skin. The tail
  // (0, 0) fills columns 0 and 1 of row 0, the head (3, 1) columns 6 and 7 of row 1, where the
  // face replaces the Flat glyphs and black replaces the shade.
  Chonker c = chonker_of(bent, 1.0f, SnakeSkin::Flat);
  c.appearance.variant = 1;
  EXPECT_EQ(draw(c, 10, 4), (Picture{
        {"▀▀▀█......",
         ".. ▀▀▀👀+.."},
        {"uuuu......",
         "..uuuuKK.."},
        {"UUUU......",
         "..UUUUUU.."}}));
}

TEST(Chonker, ThinSkeletonIsBonesWithTheFaceOnTop) {
  Chonker c = chonker_of(bent, 1.0f, SnakeSkin::Flat);
  // A bone is a double-width glyph, so a + marks the second column it covers. The bone shadow
  // fills the background of the body cells, while the head keeps the body colour behind its eyes.
  c.skeleton = true;
  EXPECT_EQ(draw(c, 10, 4), (Picture{
        {"🦴+🦴+......",
         "..🦴+🦴+👀+.."},
        {"..........",
         "......KK.."},
        {"ssss......",
         "..ssssRR.."}}));
}

TEST(Chonker, ThinFlashOnAClearSkinWithClosedEyes) {
  Chonker c = chonker_of(bent, 1.0f, SnakeSkin::Noodle);
  // The flash recolours the noodle's lines but leaves their background clear; the head cell alone
  // gets a flash background, under the face. Closed eyes are two ordinary one-column dashes, so
  // there is no + after them.
  c.flash = true;
  c.eyes_closed = true;
  EXPECT_EQ(draw(c, 10, 4), (Picture{
        {"──╮.......",
         "..╰───--.."},
        {"FFF.......",
         "..FFFFKK.."},
        {"..........",
         "......FF.."}}));
}

TEST(Chonker, ClassicAndSausageDrawTheirOwnHeads) {
  // Neither picture contains K, so no face was laid over the head. The sausage's cells have no
  // background, which lets whatever lies behind show around its rounded caps and corners.
  EXPECT_EQ(draw(chonker_of(bent, 1.0f, SnakeSkin::Classic), 10, 4), (Picture{
        {"████......",
         "..██████.."},
        {"CCCC......",
         "..CCCCCC.."},
        {"CCCC......",
         "..CCCCCC.."}}));
  EXPECT_EQ(draw(chonker_of(bent, 1.0f, SnakeSkin::Sausage), 10, 4), (Picture{
        {"🭮██◣......",
         "..◥████🭬.."},
        {"SSSS......",
         "..SSSSSS.."},
        {"..........",
         ".........."}}));

  // Wide, they get neither eyes, face nor tongue; the sausage has no head disc.
  const Cells cells = row_of(6, 8, 3);
  Chonker classic = chonker_of(cells, 3.0f, SnakeSkin::Classic);
  // The tongue is out at phase 0.5, which does show it on the Blocks skin at the same width, so
  // its absence here is due to the skin.
  classic.tongue_out = true;
  classic.tongue_phase = 0.5f;
  EXPECT_EQ(draw(classic, 26, 12), (Picture{
        {"..........................",
         "..........................",
         "...........▄▄▄     ▄......",
         ".........           ......",
         "...........▀▀▀     ▀......",
         ".........................."},
        {"..........................",
         "..........................",
         "...........CCC.....C......",
         "..........................",
         "...........CCC.....C......",
         ".........................."},
        {"..........................",
         "..........................",
         "..............CCCCC.......",
         ".........CCCCCCCCCCC......",
         "..............CCCCC.......",
         ".........................."}}));
  // The copy keeps the cells, the width and the tongue, so the two pictures differ by skin alone.
  // Without the head disc the body ends at column 15, against column 19 for Classic.
  Chonker sausage = classic;
  sausage.appearance.skin = SnakeSkin::Sausage;
  EXPECT_EQ(draw(sausage, 26, 12), (Picture{
        {"..........................",
         "..........................",
         "...........▄  ▄...........",
         "..........      ..........",
         "...........▀  ▀...........",
         ".........................."},
        {"..........................",
         "..........................",
         "...........S..S...........",
         "..........................",
         "...........S..S...........",
         ".........................."},
        {"..........................",
         "..........................",
         "............SS............",
         "..........SSSSSS..........",
         "............SS............",
         ".........................."}}));
}

TEST(Chonker, ScaleThreeTakesTheRibbonPath) {
  const Cells cells = row_of(4, 4, 1);
  Chonker c = chonker_of(cells, 1.0f);
  // Scale is pixels per cell: the head centre moves to 4.5 · 3 = 13.5 pixels, and a width of 1
  // makes the head three pixels across, columns 12 to 14. Two-column glyphs no longer fill a cell,
  // so the body is drawn in pixels, and no face is laid on it.
  c.scale = 3.0f;
  EXPECT_EQ(draw(c, 18, 9), (Picture{
        {"..................",
         "........▄▄▄▄▄▄▄...",
         "....▀▀▀▀       ...",
         "..................",
         ".................."},
        {"..................",
         "........RRRRRRR...",
         "....RRRR..........",
         "..................",
         ".................."},
        {"..................",
         "..................",
         "........RRRRRRR...",
         "..................",
         ".................."}}));
}

TEST(Chonker, ASegmentOfWidthTwoTakesTheRibbonPath) {
  const Cells cells = row_of(5, 6, 2);
  const Widths widths{1, 2};
  Chonker c = chonker_of(cells, 1.0f);
  // A single width of 2 is enough to leave the glyph path, although c.width is still 1. The list
  // runs from tail to head: the left end is two pixels high and the head on the right is four.
  c.segment_widths = widths;
  EXPECT_EQ(draw(c, 16, 8), (Picture{
        {"................",
         "........▄▄▄▄....",
         ".....       👀+..",
         "........▀▀▀▀...."},
        {"................",
         "........RRRR....",
         "............KK..",
         "........RRRR...."},
        {"................",
         "................",
         ".....RRRRRRRRR..",
         "................"}}));
}

TEST(Chonker, WidthThreeHasNoEyesAndASingleTongue) {
  const Cells cells = row_of(6, 8, 3);
  Chonker c = chonker_of(cells, 3.0f, SnakeSkin::Blocks);
  // Six pixels across get no drawn eyes, so the two-column face is laid over the ribbon. The mouth
  // lies at 3.5 + 0.18 · 3 = 4.04 and snaps to the pixel centre 4.25, so the tongue is one
  // straight line in pixel row 8, the upper half of text row 4.
  c.tongue_out = true;
  c.tongue_phase = 0.5f;
  EXPECT_EQ(draw(c, 26, 12), (Picture{
        {"..........................",
         "..........................",
         "...........▄▄▄▀ 👀+ ▄......",
         ".........           ......",
         "...........▀▀▀     ▀▀▀▀...",
         ".........................."},
        {"..........................",
         "..........................",
         "...........RRRr.KK.R......",
         "..........................",
         "...........RRR.....TTTT...",
         ".........................."},
        {"..........................",
         "..........................",
         "..............RRRRR.......",
         ".........RRRRRRRRRRR......",
         "..............RRRRR.......",
         ".........................."}}));
}

TEST(Chonker, WidthFourHasEyesAndAForkedTongue) {
  const Cells cells = row_of(7, 9, 4);
  Chonker c = chonker_of(cells, 4.0f, SnakeSkin::Flat);
  // At eight pixels the eyes have white and pupil and the tongue forks. The mouth at 4.72 cells is
  // 9.44 pixels down, so the tongue starts in pixel row 9 and splits at column 24 into rows 8 and
  // 10. Flat shades the snake's left half, which is the upper one when it heads right.
  c.tongue_out = true;
  c.tongue_phase = 0.5f;
  EXPECT_EQ(draw(c, 28, 16), (Picture{
        {"............................",
         "............................",
         "............▄▄▄▀    ▄.......",
         "........▄▄        ▀  ▀......",
         "........▀▀       ▀▀ ▀▀▄▄ ▀..",
         "............▀▀▀     ▀...▀▀..",
         "............................",
         "............................"},
        {"............................",
         "............................",
         "............rrrr....R.......",
         "........rr........W..W......",
         "........RR.......WW.WWTT.T..",
         "............RRR.....R...TT..",
         "............................",
         "............................"},
        {"............................",
         "............................",
         "...............RRRRR........",
         "..........rrrrRRRWPRWP......",
         "..........RRRRRRRRRRRT..T...",
         "...............RRRRR........",
         "............................",
         "............................"}}));
}

TEST(Chonker, ClosedEyesFacingLeft) {
  Cells cells;
  for (int i = 0; i < 7; ++i) cells.push_back({2 + i, 4});
  Chonker c = chonker_of(cells, 4.0f);
  // The heading has to be set along with the order of the cells, because chonker_of leaves it at
  // its default. Each closed eye is a bar two pixels wide, at columns 1 to 2 and 4 to 5, just
  // under the centre line.
  c.heading = Direction2::Left;
  c.eyes_closed = true;
  EXPECT_EQ(draw(c, 28, 16), (Picture{
        {"............................",
         "............................",
         ".▄     ▄▄▄..................",
         "            ▄▄..............",
         " ▀▀ ▀▀      ▀▀..............",
         ".▀     ▀▀▀..................",
         "............................",
         "............................"},
        {"............................",
         "............................",
         ".R.....RRR..................",
         "............RR..............",
         ".cc.cc......RR..............",
         ".R.....RRR..................",
         "............................",
         "............................"},
        {"............................",
         "............................",
         "..RRRRR.....................",
         "RRRRRRRRRRRR................",
         "RRRRRRRRRRRR................",
         "..RRRRR.....................",
         "............................",
         "............................"}}));
}

TEST(Chonker, WideSkeletonHasRibsAndEyeSockets) {
  const Cells cells = row_of(7, 9, 4);
  Chonker c = chonker_of(cells, 4.0f);
  // Bones replace the body but not the tongue, which covers the same pixels as on the Flat snake
  // of width 4. The eyes become sockets filled with the bone shadow, without white or pupil.
  c.skeleton = true;
  c.tongue_out = true;
  c.tongue_phase = 0.5f;
  EXPECT_EQ(draw(c, 28, 16), (Picture{
        {"............................",
         "............................",
         "............▄▄▄     ▄.......",
         "........▄▄▀▀          ......",
         "........▀▀       ▀▀ ▀▀▄▄ ▀..",
         "............▀▀▀▀    ▀...▀▀..",
         "............................",
         "............................"},
        {"............................",
         "............................",
         "............BBB.....B.......",
         "........BsBB................",
         "........Bs.......ss.ssTT.T..",
         "............sssB....B...TT..",
         "............................",
         "............................"},
        {"............................",
         "............................",
         "...............BBBBB........",
         "..........ssBsBBBssBss......",
         "..........ssBsBBBBBBBT..T...",
         "...............sBBBB........",
         "............................",
         "............................"}}));
}

TEST(Chonker, NoTongueWhileItsSineIsSmall) {
  const Cells cells = row_of(7, 9, 4);
  Chonker quiet = chonker_of(cells, 4.0f);
  // Read as sin(π · phase), these values are near zero or negative: 0.04 gives about 0.13 and 1.5
  // gives -1. NaN makes ordered comparisons false, so the condition for showing the tongue must be
  // one that NaN fails. Comparing whole pictures with the quiet snake catches even one stray
  // pixel.
  for (const float phase : {0.0f, 1.0f, 0.04f, 1.5f, kChonkerNaN}) {
    Chonker c = quiet;
    c.tongue_out = true;
    c.tongue_phase = phase;
    EXPECT_EQ(draw(c, 28, 16), draw(quiet, 28, 16)) << phase;
  }
}

TEST(Chonker, NoCellsDrawNothing) {
  // Without a head there is nothing to place: drawing leaves the canvas blank, and the other calls
  // return nullopt instead of reading a first cell. The tongue is switched on because it would
  // need a mouth to start from.
  const Cells none;
  Chonker c = chonker_of(none, 4.0f);
  c.tongue_out = true;
  c.tongue_phase = 0.5f;
  const Picture blank = draw(c, 6, 4);
  EXPECT_EQ(blank.glyphs, (std::vector<std::string>{"......", "......"}));
  EXPECT_EQ(c.mouth_pose(), std::nullopt);
  EXPECT_EQ(c.head_mount(), std::nullopt);
  EXPECT_EQ(c.render_to_buffer(), std::nullopt);
}

// One snake and its expected mouth. The point is in cells, with y growing downwards, and the
// direction is a unit vector.
struct MouthCase {
  std::string name;
  Cells cells;
  float width;
  Vec2f mouth;
  Vec2f direction;
};

TEST(Chonker, MouthPose) {
  const std::vector<MouthCase> cases = {
      // Sideways the mouth sits 0.18 width below the centre line, on the rim.
      {"wide, right", row_of(7, 9, 4), 4.0f, {9.0f + std::sqrt(4.0f - 0.72f * 0.72f), 4.72f}, {1, 0}},
      {"wide, up", {{5, 9}, {5, 10}, {5, 11}, {5, 12}, {5, 13}}, 4.0f, {5.0f, 7.0f}, {0, -1}},
      {"wide, down", {{5, 13}, {5, 12}, {5, 11}, {5, 10}, {5, 9}}, 4.0f, {5.0f, 15.0f}, {0, 1}},
      {"wide, left", {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}}, 4.0f, {2.0f - std::sqrt(4.0f - 0.72f * 0.72f), 4.72f},
       {-1, 0}},
      // Below 8 pixels it snaps to a pixel centre across the direction of travel.
      {"narrow, right", row_of(5, 9, 4), 2.0f, {9.0f + std::sqrt(1.0f - 0.36f * 0.36f), 4.25f}, {1, 0}},
      {"narrow, down", {{3, 4}, {3, 3}, {3, 2}, {3, 1}, {3, 0}}, 2.0f, {3.25f, 5.0f}, {0, 1}},
      {"narrow, left", {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}, 2.0f, {2.0f - std::sqrt(1.0f - 0.36f * 0.36f), 3.25f},
       {-1, 0}},
  };
  for (const MouthCase& m : cases) {
    // The heading field is not set, so the up, down and left cases hold only if mouth_pose takes
    // the direction from the cells. For "narrow, right", 4 + 0.18 · 2 = 4.36 snaps to 4.25, while
    // the reach forward still uses the unsnapped 0.36: 9 + sqrt(1 - 0.36²).
    const std::optional<HeadPose> pose = chonker_of(m.cells, m.width).mouth_pose();
    ASSERT_TRUE(pose) << m.name;
    // The square roots bring rounding, so the point may differ by a few units in the last place;
    // the direction has to match exactly.
    EXPECT_FLOAT_EQ(pose->point.x, m.mouth.x) << m.name;
    EXPECT_FLOAT_EQ(pose->point.y, m.mouth.y) << m.name;
    EXPECT_EQ(pose->direction, m.direction) << m.name;
  }
}

// The mount is in columns and rows, so its x is twice the cell coordinate. It lies half a width to
// the snake's left: heading right at (9, 4) with width 4 gives (18, 4 - 2) = (18, 2), and a
// setback of 4 cells takes it to column 18 - 8 = 10.
struct MountCase {
  Direction2 heading;
  float width;
  float setback;
  Vec2f mount;
};

TEST(Chonker, HeadMountsForEachHeading) {
  // Thin: head point (4.5, 2.5); wide: (9, 4) with h = 4.
  const Cells thin = row_of(5, 4, 2);
  const Cells wide = row_of(7, 9, 4);
  const std::vector<MountCase> cases = {
      {Direction2::Up, 1.0f, 0.0f, {8.0f, 2.5f}},     {Direction2::Down, 1.0f, 0.0f, {10.0f, 2.5f}},
      {Direction2::Left, 1.0f, 0.0f, {9.0f, 3.0f}},   {Direction2::Right, 1.0f, 0.0f, {9.0f, 2.0f}},
      {Direction2::Up, 1.0f, 1.0f, {8.0f, 3.5f}},     {Direction2::Down, 1.0f, 1.0f, {10.0f, 1.5f}},
      {Direction2::Left, 1.0f, 1.0f, {11.0f, 3.0f}},  {Direction2::Right, 1.0f, 1.0f, {7.0f, 2.0f}},
      {Direction2::Up, 4.0f, 0.0f, {14.0f, 4.0f}},    {Direction2::Down, 4.0f, 0.0f, {22.0f, 4.0f}},
      {Direction2::Left, 4.0f, 0.0f, {18.0f, 6.0f}},  {Direction2::Right, 4.0f, 0.0f, {18.0f, 2.0f}},
      {Direction2::Right, 4.0f, 4.0f, {10.0f, 2.0f}},
  };
  for (const MountCase& m : cases) {
    Chonker c = chonker_of(m.width < 2.0f ? thin : wide, m.width);
    // Unlike the mouth, the mount follows this field: the cells lie as for heading right in every
    // case, and the expected point still turns with the heading.
    c.heading = m.heading;
    EXPECT_EQ(c.head_mount_with_setback(m.setback), m.mount)
        << qartore::core::debug(m.heading) << " width " << m.width << " setback " << m.setback;
  }
  // The sausage's mount sits a body width back; other skins at the head.
  EXPECT_EQ(chonker_of(wide, 4.0f, SnakeSkin::Sausage).head_mount(), (Vec2f{10.0f, 2.0f}));
  EXPECT_EQ(chonker_of(wide, 4.0f, SnakeSkin::Scales).head_mount(), (Vec2f{18.0f, 2.0f}));
}

TEST(Chonker, FaceCellsAreClampedAndDropOneRowFacingLeft) {
  // Paints the face alone on an empty buffer, so a wrong row or column cannot hide in the body.
  // Width and height are columns and text rows here, not the pixels that draw takes.
  const auto face_of = [](const Chonker& c, std::int32_t width, std::int32_t height) {
    qartore::render::Buffer buffer = *qartore::render::Buffer::make(width, height);
    c.overlay_face(buffer);
    return qartore::render::frame_rows(buffer);
  };
  using Rows = std::vector<std::string>;
  const Cells left{{3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}};
  Chonker c = chonker_of(left, 2.0f);
  // At width 2 the head point is the corner (3, 2), which is column 6, and the face takes columns
  // 5 and 6. Heading left it goes in the row below that corner, heading right in the row above.
  c.heading = Direction2::Left;
  EXPECT_EQ(face_of(c, 10, 4), (Rows{"..........", "..........", ".....👀+...", ".........."}));
  c.heading = Direction2::Right;
  EXPECT_EQ(face_of(c, 10, 4), (Rows{"..........", ".....👀+...", "..........", ".........."}));
  c.eyes_closed = true;
  c.appearance.skin = SnakeSkin::Triangle;
  EXPECT_EQ(face_of(c, 10, 4), (Rows{"..........", ".....--...", "..........", ".........."}));
  // Off the buffer the face is pulled back inside.
  const Cells far{{40, 9}, {39, 9}};
  // Two columns fit no further right than column 6 - 2 = 4, and row 9 becomes the last row, 1. The
  // 2 by 1 buffer has just one place for the face.
  EXPECT_EQ(face_of(chonker_of(far, 1.0f), 6, 2), (Rows{"......", "....👀+"}));
  EXPECT_EQ(face_of(chonker_of(far, 1.0f), 2, 1), (Rows{"👀+"}));
  // Width 4 and more, classic, sausage and other scales: no face cells.
  for (const Chonker& none : {chonker_of(left, 4.0f), chonker_of(left, 0.5f), chonker_of(left, 1.0f, SnakeSkin::Classic),
                              chonker_of(left, 1.0f, SnakeSkin::Sausage)}) {
    EXPECT_EQ(face_of(none, 10, 4), (Rows{"..........", "..........", "..........", ".........."}));
  }
  Chonker scaled = chonker_of(left, 1.0f);
  scaled.scale = 3.0f;
  EXPECT_EQ(face_of(scaled, 10, 4), (Rows{"..........", "..........", "..........", ".........."}));
}

TEST(Chonker, Colours) {
  Chonker c = chonker_of(bent, 1.0f);
  // Inversion swaps the pair, so the dark blue comes out as the bright colour. Sausage then
  // ignores both variant and inversion, and the flash overrides even the sausage's brown, in both
  // colours.
  c.appearance = {1, SnakeSkin::Stripes, true};
  EXPECT_EQ(c.bright(), (Color{0, 0, 128}));
  EXPECT_EQ(c.dim(), (Color{0, 0, 255}));
  c.appearance.skin = SnakeSkin::Sausage;
  EXPECT_EQ(c.bright(), sausage_brown);
  c.flash = true;
  EXPECT_EQ(c.bright(), flash_color);
  EXPECT_EQ(c.dim(), flash_color);
}

TEST(Chonker, RenderToBufferFitsTheCanvasAroundTheSnake) {
  // World cells (21 … 24, 31): margin ceil(1.5) = 2, origin 4 cells up and left.
  const Cells world = row_of(4, 24, 31);
  const Chonker c = chonker_of(world, 1.0f);
  const std::optional<ChonkerBuffer> drawn = c.render_to_buffer();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->origin, (Vec2i{17, 27}));
  // (2 · 2 + 3 + 5) · 2 = 24 pixels wide, (2 · 2 + 0 + 5) · 2 = 18 tall.
  EXPECT_EQ(drawn->buffer.width(), 24);
  EXPECT_EQ(drawn->buffer.height(), 9);
  // The same as drawing the shifted cells by hand.
  const Cells local = row_of(4, 7, 4);
  // Taking the origin (17, 27) from the world head (24, 31) gives (7, 4), the head used here.
  // Adding the origin to a cell of the buffer therefore leads back to the world.
  EXPECT_EQ(picture(drawn->buffer), draw(chonker_of(local, 1.0f), 24, 18));

  // The widest of the width, the taper's tail and the segments sets the margin.
  const Widths widths{1, 5};
  Chonker segmented = c;
  // The margin is 1.5 times the widest width, rounded up, and the origin lies two cells further
  // out. Width 5 gives ceil(7.5) = 8 and 21 - 8 - 2 = 11; the tail width 3 below gives ceil(4.5) =
  // 5 and 21 - 5 - 2 = 14.
  segmented.segment_widths = widths;
  EXPECT_EQ(segmented.render_to_buffer()->origin, (Vec2i{11, 21}));
  Chonker tapered = c;
  tapered.taper = true;
  tapered.tail_width = 3.0f;
  EXPECT_EQ(tapered.render_to_buffer()->origin, (Vec2i{14, 24}));
}

TEST(Chonker, KeepsItsCellsAndWidthsWhenTheCallersListsChange) {
  Cells cells = row_of(5, 6, 2);
  Widths widths{1, 2};
  Chonker c = chonker_of(cells, 1.0f);
  c.segment_widths = widths;
  const Picture before = draw(c, 16, 8);
  // Assigning as many elements as before fits the storage already there, so a Chonker that only
  // viewed the lists would read the new values and draw another picture. Equality shows that it
  // holds copies.
  cells.assign(cells.size(), Vec2i{1, 1});
  widths.assign(widths.size(), 4);
  EXPECT_EQ(draw(c, 16, 8), before);
}

// A body spec views its chonker's lists: none can be taken from a temporary.
template <typename C>
concept GivesBodySpec = requires(C&& c) { std::forward<C>(c).body_spec(); };
// With const Chonker& the forwarded object is an lvalue, with plain Chonker an rvalue. A call that
// does not compile makes the concept false instead of stopping the build, so the refusal itself
// can be asserted.
static_assert(GivesBodySpec<const Chonker&> && !GivesBodySpec<Chonker>);

TEST(Chonker, RenderToBufferRefusesWhatCannotBeDrawn) {
  const Cells world = row_of(4, 24, 31);
  Chonker c = chonker_of(world, 1.0f);
  // NaN is tried beside zero and a negative scale because it slips past a check written as scale
  // <= 0.
  for (const float scale : {0.0f, -2.0f, kChonkerNaN}) {
    c.scale = scale;
    EXPECT_EQ(c.render_to_buffer(), std::nullopt) << scale;
  }
  // A width from data that no buffer could hold gives none, not an allocation failure.
  c = chonker_of(world, 1e9f);
  // The new Chonker has also replaced the NaN scale left by the loop, which on its own would have
  // made this check pass.
  EXPECT_EQ(c.render_to_buffer(), std::nullopt);
  // The origin would lie four cells left of -2147483647, below the smallest 32-bit integer.
  c = chonker_of(Cells{{-2147483647, 0}, {-2147483646, 0}}, 1.0f);
  EXPECT_EQ(c.render_to_buffer(), std::nullopt);
  // The span alone is 2147483647 cells. Adding the margins and doubling for pixels leaves the
  // 32-bit range, so the size has to be checked before it is narrowed.
  c = chonker_of(Cells{{0, 0}, {2147483647, 0}}, 1.0f);
  EXPECT_EQ(c.render_to_buffer(), std::nullopt);
}

}  // namespace

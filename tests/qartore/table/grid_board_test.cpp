// The grid board: squares, orientation, labels and numbers as whole frames,
// and the table pieces' registration.
#include <gtest/gtest.h>

#include <memory>

#include "qartore/assets/store.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/table/backgammon_board.hpp"
#include "qartore/table/grid_board.hpp"
#include "qartore/table/table.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/scene/registry_scene.hpp"

namespace {

using namespace qartore;
using attributes::AttributeValue;
using render::Color;
namespace grid = table::grid_board;

// Tests the grid board in a scene whose type registry is built here, and then that registration
// itself and the small drawing helpers shared by the table pieces. Board puts one node into such a
// scene, its setters change attributes, and draw calls render_board directly and reads the
// resulting layer. Expected boards are written as text, either the glyphs or a map of dark and
// light squares. Each Board owns a registry of its own, so attributes set in one test cannot reach
// another.
scene::TypeRegistry table_registry() {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
  // The function returns a value, and gtest's ASSERT macros only work in functions that return
  // void, so EXPECT is used.
  EXPECT_TRUE(registry);
  EXPECT_TRUE(table::register_table_types_with_options(*registry, {}));
  return std::move(*registry);
}

// One grid board at the origin, w by h cells. The setters return the board itself, so they can be
// chained, and each later draw reads the node as it stands then.
struct Board : scene_test::RegistryScene {
  core::NodeId id;
  Board(std::int32_t w, std::int32_t h) : RegistryScene(table_registry()) {
    id = add(grid::grid_board_type(), {{0, 0, 0}, {w, h, 1}});
  }
  Board& with(const attributes::AttributeId& attr, AttributeValue value) {
    set(id, attr, std::move(value));
    return *this;
  }
  Board& markings(std::string_view m) { return with(grid::attr_grid_board_markings(), AttributeValue::string(std::string(m))); }
  Board& size(std::int32_t columns, std::int32_t rows) {
    with(grid::attr_grid_board_columns(), AttributeValue(columns));
    return with(grid::attr_grid_board_rows(), AttributeValue(rows));
  }
  // The buffer is copied out because the layer ends with this function. A board without a layer
  // gives nullopt, which glyphs and squares do not check for, so tests of empty boards call draw.
  std::optional<render::Buffer> draw(const renderer::RenderContext& context = {}) const {
    const auto layer = grid::render_board(node(id), context);
    if (!layer) return std::nullopt;
    return *layer->buffer;
  }
  std::vector<std::string> glyphs() const { return render::frame_rows(*draw()); }
  // "#" for a square on the dark colour, "-" on the light one.
  std::vector<std::string> squares() const {
    std::vector<std::string> rows;
    const auto buffer = draw();
    for (std::int32_t y = 0; y < buffer->height(); ++y) {
      std::string row;
      for (const render::Cell& cell : buffer->row(y)) row += cell.bg == Color{0, 0, 0} ? '#' : '-';
      rows.push_back(row);
    }
    return rows;
  }
};

TEST(GridBoard, LabelsInBijectiveBase26) {
  // There is no zero digit, so the single letters cover 0 to 25 and the 26 × 26 = 676 pairs cover
  // 26 to 701. The third letter starts at 702.
  const std::pair<std::int32_t, std::string_view> cases[] = {{0, "a"}, {25, "z"}, {26, "aa"}, {27, "ab"}, {701, "zz"}, {702, "aaa"}};
  for (const auto& [file, label] : cases) EXPECT_EQ(grid::file_label(file), label);
}

TEST(GridBoard, DefaultBoardInSixteenByEight) {
  const Board board(16, 8);
  // Eight files on 16 columns make squares two cells wide and one high. File 0, rank 0 is at the
  // bottom left and dark, as is each square whose file and rank add up to an even number.
  EXPECT_EQ(board.squares(), (std::vector<std::string>{
                                 "--##--##--##--##", "##--##--##--##--", "--##--##--##--##", "##--##--##--##--",
                                 "--##--##--##--##", "##--##--##--##--", "--##--##--##--##", "##--##--##--##--"}));
  const auto buffer = board.draw();
  EXPECT_EQ(buffer->get(0, 7)->fg, (Color{255, 255, 255}));  // file 0, rank 0: dark, light ink
}

TEST(GridBoard, CoordinatesFrameTheBoard) {
  Board board(20, 10);
  board.markings("coordinates");
  // The margins leave 18 columns for 8 files, so the edges fall at floor(18 × i / 8): 0, 2, 4, 6,
  // 9, 11, 13, 15, 18. The fourth and last squares are three wide and centre their letters, which
  // causes the double gaps before d and h.
  EXPECT_EQ(board.glyphs(), (std::vector<std::string>{
                                " a b c  d e f g  h  ", "8                  8", "7                  7",
                                "6                  6", "5                  5", "4                  4",
                                "3                  3", "2                  2", "1                  1",
                                " a b c  d e f g  h  "}));
  // Only 9 − 2 = 7 columns remain for 8 files, and the letters are left out altogether.
  Board narrow(9, 10);
  narrow.markings("coordinates");
  EXPECT_EQ(narrow.glyphs()[0], "         ");
}

TEST(GridBoard, NumbersTurnBackOnEveryRank) {
  Board board(30, 10);
  board.markings("numbers").size(10, 10);
  const auto rows = board.glyphs();
  EXPECT_EQ(rows[9], "1  2  3  4  5  6  7  8  9  10 ");
  EXPECT_EQ(rows[8], "20 19 18 17 16 15 14 13 12 11 ");
  // The top rank runs back from right to left and ends at 100, whose three digits fill its square
  // and touch the 99.
  EXPECT_EQ(rows[0], "10099 98 97 96 95 94 93 92 91 ");
  // With 29 columns some squares are only two wide and cannot hold "100". The numbers then vanish
  // from the whole board, even from the bottom rank, where they would fit.
  Board tight(29, 10);
  tight.markings("numbers").size(10, 10);
  EXPECT_EQ(tight.glyphs()[9], std::string(29, ' '));
}

TEST(GridBoard, OrientationAndLimits) {
  Board up(4, 4);
  up.size(2, 4).with(scene::attr_node_direction(), AttributeValue::string("up"));
  // Turned: four squares across (the ranks), two down (the files); the
  // top-left square is file 1, rank 3: even sum, dark.
  EXPECT_EQ(up.squares(), (std::vector<std::string>{"#-#-", "#-#-", "-#-#", "-#-#"}));
  // Inside the margins 60 columns hold 30 files of two cells each. One-letter labels leave a gap,
  // while the two-letter ones from "aa" on run together.
  Board thirty(62, 3);
  thirty.size(30, 1).markings("coordinates");
  EXPECT_NE(thirty.glyphs()[0].find(" z aaabacad"), std::string::npos) << thirty.glyphs()[0];
  Board zero(3, 3);
  zero.size(3, 0);  // one rank fills the height
  EXPECT_EQ(zero.squares(), (std::vector<std::string>{"#-#", "#-#", "#-#"}));
  Board many(4, 1);
  // The edges of 8 files on 4 columns are floor(i / 2), so only files 1, 3, 5 and 7 get a column.
  // On rank 0 their sums are odd, which makes all four cells light.
  many.size(8, 500);  // 128 ranks, only the lowest gets a row; every other file has no width
  EXPECT_EQ(many.squares(), (std::vector<std::string>{"----"}));
  Board empty(0, 4);
  EXPECT_FALSE(empty.draw());
}

// In sixteen colours a board of two near-black colours keeps its squares
// (its light ones bright black) instead of sinking into a dark ground; any
// other pair, and every other mode, keeps the colours given.
TEST(GridBoard, SixteenColoursKeepTwoDarkSquaresApart) {
  const Color asphalt{42, 45, 48};
  const Color tar{29, 31, 34};
  const struct {
    render::OutputColorMode mode;
    Color light;
    Color want;
  } cases[] = {
      {render::OutputColorMode::Ansi16, asphalt, {128, 128, 128}},
      {render::OutputColorMode::Indexed256, asphalt, asphalt},
      {render::OutputColorMode::Truecolor, asphalt, asphalt},
      {render::OutputColorMode::Ansi16, {200, 200, 200}, {200, 200, 200}},
  };
  for (const auto& c : cases) {
    Board board(2, 1);
    // Two squares of one cell each: file 0 is dark at column 0, file 1 is light at column 1.
    board.size(2, 1).with(grid::attr_grid_board_light(), AttributeValue(c.light)).with(grid::attr_grid_board_dark(), AttributeValue(tar));
    resources::RenderResources resources(std::make_unique<assets::EmptyAssetStore>(), c.mode);
    renderer::RenderContext context;
    // The colour mode reaches the drawing through this pointer, so the resources must outlive the
    // draw call.
    context.resources = &resources;
    const auto drawn = board.draw(context);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->get(0, 0)->bg, tar) << render::key(c.mode);
    EXPECT_EQ(drawn->get(1, 0)->bg, c.want) << render::key(c.mode);
  }
}

TEST(TableRegistration, ASecondCallFailsAtTheGridBoard) {
  // The backgammon board comes first now, so the second call stops there
  // and registers nothing more.
  scene::TypeRegistry registry = table_registry();
  EXPECT_NE(registry.node_type(grid::grid_board_type()), nullptr);
  // Taken before the repeated call, this count shows afterwards that the failure left no extra
  // types behind.
  const std::size_t before = registry.types().size();
  const auto again = table::register_table_types_with_options(registry, {});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), (scene::SceneError{scene::SceneError::DuplicateNodeType{
                               table::backgammon_board::backgammon_board_type()}}));
  EXPECT_EQ(registry.types().size(), before);
}

TEST(TableHelpers, ShadesAndGlyphs) {
  // Channels are rounded, not cut: 3 × 0.5 = 1.5 becomes 2. Factors above 1 brighten, and the
  // result stops at 255.
  EXPECT_EQ(table::shade({100, 200, 3}, 0.5f), (Color{50, 100, 2}));
  EXPECT_EQ(table::shade({200, 200, 200}, 2.0f), (Color{255, 255, 255}));
  EXPECT_EQ(table::octant_text(0), " ");
  EXPECT_EQ(table::octant_text(255), "█");
  // The empty braille pattern is a character of its own, whereas the empty octant is an ordinary
  // space.
  EXPECT_EQ(table::braille_text(0), "\u2800");
  // Column 1, row 3 is the last of the 2 x 4 samples in a cell and has the highest of the eight
  // bits.
  EXPECT_EQ(table::sample_bit(1, 3), 128);
}

}  // namespace

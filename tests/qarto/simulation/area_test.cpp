/*
 * Draws areas of various sizes and directions through render_area and checks the resulting layer
 * cell by cell. Each draw adds a new area node, sets its marking, direction and colour, and
 * returns the optional layer, which is empty when nothing is to be drawn. Some tests compare whole
 * pictures as text; others turn glyphs into octant masks, eight bits for two columns by four rows,
 * so that symmetry can be checked at subpixel level. The mask helpers and the mirror functions
 * must agree on that bit layout.
 */
#include "qarto/simulation/area.hpp"

#include <gtest/gtest.h>

#include "qarto/simulation/schema.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"
#include "tests/qarto/simulation/visuals_fixture.hpp"

namespace {

using namespace visuals_test;
using qarto::simulation::area_type;
using qarto::simulation::attr_area_colour;
using qarto::simulation::attr_area_marking;
using qarto::simulation::render_area;
using qartore::glyph::SubcellFamily;
using qartore::render::frame_rows;

struct Area : Visuals {
  // Leaves the earlier areas in the scene, but render_area is given only the new node, so repeated
  // calls within a test do not mix.
  std::optional<qartore::renderer::LayerRequest> draw(std::int32_t width, std::int32_t height, const char* direction,
                                                      const char* marking = "chevrons") {
    const NodeId a = add_at(area_type(), {3, 4, 0}, box(width, height));
    set(a, attr_area_marking(), text(marking));
    set(a, qartore::scene::attr_node_direction(), text(direction));
    set(a, attr_area_colour(), AttributeValue(Color{40, 200, 90}));
    return render_area(node(a), {});
  }
};

// The octant masks of a picture, row by row (0 for a blank cell).
std::vector<std::vector<std::uint8_t>> masks(const qartore::render::Buffer& buffer) {
  std::vector<std::vector<std::uint8_t>> rows;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::vector<std::uint8_t> row;
    for (const auto& cell : buffer.row(y)) {
      const std::optional<char32_t> c = cell.glyph.single_char();
      // A character that is no octant glyph becomes 0xEE. Two such cells cannot pass as a mirrored
      // pair, because mirror_x turns 0xEE into 0xDD and mirror_y turns it into 0xBB.
      row.push_back(c ? qartore::glyph::mask(SubcellFamily::Octant, *c).value_or(0xEE) : 0);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::uint8_t mirror_x(std::uint8_t m) {
  // Each subpixel row is a pair of neighbouring bits, so a left-right flip swaps the even and odd
  // bits: 0x01 becomes 0x02, and 0x3C stays 0x3C.
  return static_cast<std::uint8_t>(((m & 0x55) << 1) | ((m & 0xAA) >> 1));
}
std::uint8_t mirror_y(std::uint8_t m) {
  std::uint8_t out = 0;
  // Moves the bit pair of row k to row 3 - k without touching the order inside the pair: 0x03, the
  // top row, becomes 0xC0, the bottom row.
  for (int k = 0; k < 4; ++k) out = static_cast<std::uint8_t>(out | (((m >> (2 * k)) & 3) << (2 * (3 - k))));
  return out;
}

TEST(Area, TwoChevronsSideBySideCentredIn20By5) {
  Area a;
  const auto right = a.draw(20, 5, "right");
  ASSERT_TRUE(right);
  EXPECT_EQ(frame_rows(*right->buffer), (std::vector<std::string>{
                                            "....................",
                                            ".....𜶜𜺣......𜶜𜺣.....",
                                            "......𜷖🯦......𜷖🯦....",
                                            ".....𜴈𜺨......𜴈𜺨.....",
                                            "....................",
                                        }));
  // Turning the direction turns each chevron but not the layout: the pair still stands side by
  // side, now starting at columns 4 and 12.
  const auto up = a.draw(20, 5, "up");
  ASSERT_TRUE(up);
  EXPECT_EQ(frame_rows(*up->buffer), (std::vector<std::string>{
                                         "....................",
                                         ".....𜺠𜺣......𜺠𜺣.....",
                                         "....𜵩𜴂𜴅𜶠....𜵩𜴂𜴅𜶠....",
                                         "....................",
                                         "....................",
                                     }));
  // A plain layer: no row stamping, no row ordering, the default material.
  EXPECT_EQ(right->offset, (qartore::core::Vec2i{0, 0}));
  EXPECT_EQ(right->depth.value, 0);
  EXPECT_FALSE(right->depth_by_row);
  EXPECT_EQ(right->material, qartore::render::Material{});
  EXPECT_EQ(row_depths(*right->buffer), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST(Area, OppositeDirectionsMirror) {
  Area a;
  // Sizes must stay positive, because the layers are dereferenced unchecked below and a zero side
  // yields none.
  for (const auto& [w, h] : {std::pair{20, 5}, std::pair{9, 7}, std::pair{1, 1}, std::pair{33, 2}}) {
    const auto right = masks(*a.draw(w, h, "right")->buffer);
    const auto left = masks(*a.draw(w, h, "left")->buffer);
    const auto down = masks(*a.draw(w, h, "down")->buffer);
    const auto up = masks(*a.draw(w, h, "up")->buffer);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Both the cell position and the mask inside the cell are mirrored: at width 20, column 5
        // is compared with column 14.
        EXPECT_EQ(left[y][w - 1 - x], mirror_x(right[y][x])) << w << "x" << h << " at " << x << "," << y;
        EXPECT_EQ(up[h - 1 - y][x], mirror_y(down[y][x])) << w << "x" << h << " at " << x << "," << y;
      }
    }
  }
}

TEST(Area, OneCellIsOneChevronWithItsTopAndBottomRowsDark) {
  Area a;
  for (const char* direction : {"up", "down", "left", "right"}) {
    const auto layer = a.draw(1, 1, direction);
    ASSERT_TRUE(layer) << direction;
    // s = 2, p = 6, oy = 1: the middle two subpixel rows, both columns.
    EXPECT_EQ(masks(*layer->buffer), (std::vector<std::vector<std::uint8_t>>{{0x3C}})) << direction;
    EXPECT_EQ(layer->buffer->get(0, 0)->bg, std::nullopt);
  }
}

TEST(Area, PartlyLitCellsShowTheColourWithNothingBehind) {
  Area a;
  // The strokes are at most about two subpixels thick, so no cell is ever
  // fully lit: every drawn cell is a partial block in the area's colour.
  for (const auto& [w, h] : {std::pair{20, 5}, std::pair{4, 3}, std::pair{60, 12}}) {
    const auto layer = a.draw(w, h, "right");
    ASSERT_TRUE(layer);
    for (const auto& cell : layer->buffer->cells()) {
      if (!cell.glyph.has_text()) continue;
      EXPECT_EQ(cell.fg, (Color{40, 200, 90}));
      EXPECT_EQ(cell.bg, std::nullopt);
    }
  }
}

TEST(Area, OnlyTheExactWordChevronsDraws) {
  Area a;
  for (const char* marking : {"none", "Chevrons", "chevron", ""}) EXPECT_FALSE(a.draw(20, 5, "right", marking)) << marking;
  // The marking is the valid default here, so the zero side alone is what prevents a layer.
  EXPECT_FALSE(a.draw(0, 5, "right"));
  EXPECT_FALSE(a.draw(5, 0, "right"));
  // Without a colour: white.
  const NodeId plain = a.add_at(area_type(), {}, box(20, 5));
  a.set(plain, attr_area_marking(), text("chevrons"));
  const auto layer = render_area(a.node(plain), {});
  ASSERT_TRUE(layer);
  // Cell (5, 1) is lit in both the "right" and "up" pictures of a 20 by 5 area shown above.
  EXPECT_EQ(layer->buffer->get(5, 1)->fg, (Color{255, 255, 255}));
}

}  // namespace

// Sprites: making, cell access, composition, and the mirrored copies with and
// without glyph mirroring.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qartore/render/sprite.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace {

using namespace qartore::render;
using qartore::glyph::GlyphTransform;

// Sprites are built from text or cell by cell, then read, drawn onto a buffer or mirrored, and the
// results are mostly compared as rows of text. In those rows a dot is an empty cell and a plus is
// the right half of a wide glyph. Equality between sprites looks at content and not at identity,
// so a copy mirrored twice equals its source although each result has an identity of its own. The
// transform tests set two families side by side: one moves cells only, the other also mirrors the
// glyphs.
constexpr Color kSpriteRed{255, 0, 0};

// Every row gets a line break, the last one too; that final break adds no empty row to the sprite.
Sprite sprite_from_rows(const std::vector<std::string>& rows) {
  auto sprite = Sprite::from_ansi([&] {
    std::string text;
    for (const std::string& row : rows) text += row + "\n";
    return text;
  }());
  // A non-fatal check, because gtest's ASSERT macros need a function that returns void.
  EXPECT_TRUE(sprite);
  return std::move(*sprite);
}

TEST(Sprite, MakingRefusesSidesBelowOneAndDrawsAFreshIdentityEachTime) {
  // Each side is tried at zero and below zero, with the other side valid, so neither check can
  // hide behind the other.
  for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-3, 2}, {2, -1}}) {
    ASSERT_FALSE(Sprite::make(w, h)) << w << "x" << h;
    EXPECT_EQ(Sprite::make(w, h).error(), BufferError::empty_size());
  }
  const Sprite a = *Sprite::make(1, 1);
  const Sprite b = *Sprite::make(1, 1);
  EXPECT_EQ(*a.cell(0, 0), Cell{});
  EXPECT_NE(a.version().identity, b.version().identity);
  EXPECT_EQ(a.version().revision, 0u);
  // Both sides are positive here, but the product is 16,781,312 cells, which is refused with a
  // different error from the one for empty sizes.
  EXPECT_EQ(Sprite::make(4097, 4096).error().kind(), BufferError::Kind::TooLarge);
}

TEST(Sprite, CellsAreReadInsideOnlyAndVisitedRowByRow) {
  Sprite sprite = *Sprite::make(3, 2);
  ASSERT_TRUE(sprite.write_cell(2, 1, Cell::narrow("z", kSpriteRed, std::nullopt, 4)));
  // The three reads lie one step outside the left, right and bottom edges; each gives a null
  // pointer rather than a neighbouring row's cell.
  EXPECT_EQ(sprite.cell(-1, 0), nullptr);
  EXPECT_EQ(sprite.cell(3, 0), nullptr);
  EXPECT_EQ(sprite.cell(0, 2), nullptr);
  ASSERT_NE(sprite.cell(2, 1), nullptr);
  EXPECT_EQ(*sprite.cell(2, 1), Cell::narrow("z", kSpriteRed, std::nullopt, 4));

  std::vector<std::pair<int, int>> places;
  for (const auto [x, y, cell] : sprite.cells()) {
    places.emplace_back(x, y);
    // Comparing addresses shows that the walk hands out the stored cells themselves and not
    // copies.
    EXPECT_EQ(&cell, sprite.cell(x, y));
  }
  EXPECT_EQ(places, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
}

TEST(Sprite, WritesAndClearsFollowTheBufferRules) {
  Sprite sprite = *Sprite::make(3, 1);
  EXPECT_EQ(sprite.write_cell(3, 0, Cell::narrow("a", {}, {}, 0)).error(), BufferError::out_of_bounds());
  const Sprite before = sprite;
  // A wide glyph at column 2 would need column 3, past the edge. The write is refused as a whole,
  // leaving no half glyph behind, which the comparison with the earlier copy confirms.
  EXPECT_FALSE(sprite.write_cell(2, 0, Cell::wide("中", {}, {}, 0)));
  EXPECT_EQ(sprite, before);
  ASSERT_TRUE(sprite.write_cell(1, 0, Cell::wide("中", {}, {}, 0)));
  EXPECT_EQ(frame_rows(sprite.buffer()), (std::vector<std::string>{".中+"}));
  // Column 2 holds the right half of the glyph written at column 1. Clearing either half alone
  // would leave a broken pair, so this empties both cells.
  sprite.clear_cell(2, 0);
  EXPECT_EQ(frame_rows(sprite.buffer()), (std::vector<std::string>{"..."}));
  sprite.clear_cell(5, 5);  // outside: nothing
}

TEST(Sprite, ComposesWithTransparencyAndAClip) {
  const Sprite sprite = sprite_from_rows({"ab", " c"});
  Buffer target = *Buffer::make(4, 3);
  target.fill(Cell::narrow("-", {}, {}, 0));
  // The sprite's cell (0, 1) is empty, so the target keeps its dash at (1, 2), while c lands at
  // (2, 2).
  sprite.compose_into(target, {1, 1});
  EXPECT_EQ(frame_rows(target), (std::vector<std::string>{"----", "-ab-", "--c-"}));

  Buffer clipped = *Buffer::make(4, 3);
  clipped.fill(Cell::narrow("-", {}, {}, 0));
  // The clip starts at column 2 and is two wide and three high, in target coordinates. The a would
  // land in column 1 and is cut; b and c fall inside.
  sprite.compose_clipped(clipped, {1, 1}, qartore::core::Rect2i{{2, 0}, {2, 3}});
  EXPECT_EQ(frame_rows(clipped), (std::vector<std::string>{"----", "--b-", "--c-"}));
}

TEST(SpriteTransform, CellsMoveToTheirMirroredPlaces) {
  // Four columns in both rows: the wide glyph takes columns 2 and 3 of the first, and the trailing
  // space of the second becomes an empty cell. Under FlipX a goes from column 0 to 3 and the wide
  // glyph to columns 0 and 1, still left half first.
  const Sprite source = sprite_from_rows({"ab中", "cde "});
  struct Case {
    GlyphTransform transform;
    std::vector<std::string> rows;
  } cases[] = {
      {GlyphTransform::None, {"ab中+", "cde."}},
      {GlyphTransform::FlipX, {"中+ba", ".edc"}},
      {GlyphTransform::FlipY, {"cde.", "ab中+"}},
      {GlyphTransform::Both, {".edc", "中+ba"}},
  };
  for (const Case& c : cases) {
    const Sprite turned = transform_sprite_data(source, c.transform);
    EXPECT_EQ(frame_rows(turned.buffer()), c.rows) << static_cast<int>(c.transform);
    EXPECT_NE(turned.version().identity, source.version().identity);
    // Mirroring twice with the same code gives the cells back.
    EXPECT_EQ(transform_sprite_data(turned, c.transform), source) << static_cast<int>(c.transform);
  }
  // Both is FlipX followed by FlipY, in cell positions.
  EXPECT_EQ(transform_sprite_data(source, GlyphTransform::Both),
            transform_sprite_data(transform_sprite_data(source, GlyphTransform::FlipX), GlyphTransform::FlipY));
}

TEST(SpriteTransform, AWideGlyphStaysOnePair) {
  Sprite sprite = *Sprite::make(3, 1);
  ASSERT_TRUE(sprite.write_cell(0, 0, Cell::wide("中", kSpriteRed, std::nullopt, 0)));
  // The pair moves as a unit: in a width of 3, a glyph starting at 0 and two wide now starts at 3
  // - 0 - 2 = 1. Mirroring the left half alone would give column 2, with no room for the right
  // half.
  EXPECT_EQ(frame_rows(flip_sprite_x(sprite).buffer()), (std::vector<std::string>{".中+"}));
  EXPECT_EQ(frame_rows(transform_sprite(sprite, GlyphTransform::FlipY).buffer()), (std::vector<std::string>{"中+."}));
}

TEST(SpriteTransform, GlyphsAreMirroredOnlyWhenAsked) {
  // With a single cell nothing can change place, so any difference in the output comes from the
  // glyph itself.
  Sprite corner = *Sprite::make(1, 1);
  ASSERT_TRUE(corner.write_cell(0, 0, Cell::narrow("┌", {}, {}, 0)));
  struct Case {
    GlyphTransform transform;
    const char* mirrored;
  } cases[] = {{GlyphTransform::None, "┌"}, {GlyphTransform::FlipX, "┐"}, {GlyphTransform::FlipY, "└"}, {GlyphTransform::Both, "┘"}};
  for (const Case& c : cases) {
    EXPECT_EQ(frame_rows(transform_sprite(corner, c.transform).buffer())[0], c.mirrored);
    EXPECT_EQ(frame_rows(transform_sprite_data(corner, c.transform).buffer())[0], "┌");
  }
  // A narrow glyph of several characters mirrors each one, in place.
  Sprite pair = *Sprite::make(1, 1);
  // The bracket has a mirrored form and the combining accent has none. The accent must stay after
  // the bracket, since reversing the characters would detach it from its base.
  ASSERT_TRUE(pair.write_cell(0, 0, Cell::narrow("(\u0301", {}, {}, 0)));
  EXPECT_EQ(*flip_sprite_x(pair).cell(0, 0)->glyph.text(), ")\u0301");
}

TEST(SpriteTransform, ColourOnlyCellsMoveAndBlankCellsDropTheirFlags) {
  Sprite sprite = *Sprite::make(2, 1);
  // No glyph, but a background: such a cell is visible, so it has to travel with its depth and
  // modifier.
  ASSERT_TRUE(sprite.write_cell(0, 0, Cell{Glyph(), std::nullopt, kSpriteRed, 3, Modifier::BOLD}));
  // A blank cell that carries a depth and a modifier.
  CellWrite flags;
  flags.depth = 9;
  flags.modifier = Modifier::DIM;
  ASSERT_TRUE(sprite.buffer().apply_write(1, 0, flags));
  // Makes sure the flags really were stored, as otherwise the last check would pass without
  // showing that anything was dropped.
  ASSERT_EQ(sprite.cell(1, 0)->depth, 9);

  // Without a transform the copy is exact, and the blank cell keeps its flags.
  const Sprite same = transform_sprite(sprite, GlyphTransform::None);
  EXPECT_EQ(same, sprite);
  const Sprite turned = flip_sprite_x(sprite);
  EXPECT_EQ(*turned.cell(1, 0), (Cell{Glyph(), std::nullopt, kSpriteRed, 3, Modifier::BOLD}));
  // The blank cell from column 1 belongs here after the flip, but it arrives as a default cell,
  // without depth 9 and DIM.
  EXPECT_EQ(*turned.cell(0, 0), Cell{});
}

}  // namespace

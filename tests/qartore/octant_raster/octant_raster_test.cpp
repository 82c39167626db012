/*
 * Checks the conversion between pixel pictures and sprites whose cells each cover two by four
 * pixels, together with turning, enlarging and PNG files. Pictures are written as rows of letters,
 * converted, and compared with expected cells or with the picture read back. Since a cell holds
 * one foreground and one background, several tests are about what that rules out: a third colour,
 * or a hole beside two colours. Going back gives the same pixels, padded to whole cells, but not
 * necessarily the same cells, because several cells can show the same picture.
 */
#include "qartore/octant_raster/octant_raster.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"

namespace {

using qartore::octant_raster::OctantError;
using qartore::octant_raster::PixelImage;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::Sprite;

constexpr Color kRed{255, 0, 0};
constexpr Color kBlue{0, 0, 255};
constexpr Color kGreen{0, 200, 0};

// Rows of keys: r, b and g are colours, "." is transparent.
PixelImage picture(const std::vector<std::string>& rows) {
  // The width comes from the first row alone, so all rows must have the same length or the pixel
  // count will not match. An empty list gives a 0 by 0 picture. Letters other than r, b and g also
  // count as transparent.
  PixelImage image{{}, static_cast<std::uint32_t>(rows.empty() ? 0 : rows[0].size()),
                   static_cast<std::uint32_t>(rows.size())};
  for (const std::string& row : rows) {
    for (const char key : row) {
      image.pixels.push_back(key == 'r'   ? std::optional(kRed)
                             : key == 'b' ? std::optional(kBlue)
                             : key == 'g' ? std::optional(kGreen)
                                          : std::nullopt);
    }
  }
  return image;
}

// Bit i of the mask is the sub-cell in column i % 2 and row i / 2, so bit 0 is top left and bit 7
// bottom right.
std::string octant_text(std::uint8_t mask) {
  return std::string(
      qartore::core::encode_utf8(qartore::glyph::from_mask(qartore::glyph::SubcellFamily::Octant, mask)).view());
}

// The error of a result, none when it succeeded.
template <typename T>
std::optional<OctantError> failure(const std::expected<T, OctantError>& result) {
  return result ? std::nullopt : std::optional(result.error());
}

// Wraps a single cell in a sprite, so that cells which no picture would produce can be passed to
// the way back.
Sprite one_cell(Cell cell) {
  Sprite sprite = *Sprite::make(1, 1);
  EXPECT_TRUE(sprite.write_cell(0, 0, std::move(cell)));
  return sprite;
}

TEST(OctantRaster, PicturesBecomeCellsAsTheirColoursSay) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    Cell cell;
  };
  // The more frequent colour becomes the background and the other is drawn as ink. In the second
  // case the blue pixels have the indices 1, 4 and 7, giving the mask 10010010. With four of each,
  // red comes first in reading order and becomes the background. A single colour is always ink,
  // which leaves the background free to stay transparent.
  const std::vector<Case> cases{
      {"all red", {"rr", "rr", "rr", "rr"}, Cell::narrow("█", kRed, std::nullopt, 0)},
      {"five red, three blue", {"rb", "rr", "br", "rb"}, Cell::narrow(octant_text(0b10010010), kBlue, kRed, 0)},
      {"a tie keeps the first seen as background", {"rb", "rb", "rb", "rb"},
       Cell::narrow(octant_text(0b10101010), kBlue, kRed, 0)},
      {"one colour with holes", {"r.", "..", "..", ".."}, Cell::narrow(octant_text(1), kRed, std::nullopt, 0)},
  };
  for (const Case& c : cases) {
    const auto sprite = picture(c.rows).to_octant_sprite();
    ASSERT_TRUE(sprite) << c.name << ": " << sprite.error().message();
    ASSERT_EQ(sprite->width(), 1) << c.name;
    EXPECT_EQ(*sprite->cell(0, 0), c.cell) << c.name;
    EXPECT_EQ(PixelImage::from_octant_sprite(*sprite), picture(c.rows)) << c.name;
  }
  // The full mask is the ordinary full block, which is why the tests may write that character
  // directly.
  EXPECT_EQ(octant_text(0xFF), "█");
}

TEST(OctantRaster, FailuresCarryTheirCellsAndTexts) {
  struct Case {
    const char* name;
    std::optional<OctantError> result;
    OctantError error;
    std::string message;
  };
  // The first picture is three pixels wide, so the right-hand cell has no second column and counts
  // as having a hole beside its blue and red. The scaling case asks for 16384 by 8192 pixels,
  // about 134 million. All conversions run while this list is built; the loop only compares their
  // errors.
  const std::vector<Case> cases{
      {"three wide, five high: the right cell has a hole", failure(picture({"rrb", "rrb", "rrr", "rrr", "rrr"}).to_octant_sprite()),
       {OctantError::TooManyColours{1, 0, 2, true}},
       "cell 1,0 needs 2 opaque colours plus transparency; octants encode one foreground and one background"},
      {"three colours", failure(picture({"rb", "gr", "rr", "rr"}).to_octant_sprite()),
       {OctantError::TooManyColours{0, 0, 3, false}},
       "cell 0,0 needs 3 opaque colours; octants encode one foreground and one background"},
      {"a letter", failure(PixelImage::from_octant_sprite(one_cell(Cell::narrow("A", kRed, std::nullopt, 0)))),
       {OctantError::NotOctant{0, 0, "A"}}, "cell 0,0 glyph \"A\" is not an octant shape"},
      {"two characters", failure(PixelImage::from_octant_sprite(one_cell(Cell::narrow("██", kRed, std::nullopt, 0)))),
       {OctantError::NotOctant{0, 0, "██"}}, "cell 0,0 glyph \"██\" is not an octant shape"},
      {"ink without foreground", failure(PixelImage::from_octant_sprite(one_cell(Cell::narrow("▌", std::nullopt, kBlue, 0)))),
       {OctantError::InkWithoutForeground{0, 0}}, "cell 0,0 has ink but no foreground"},
      {"scale 0", failure(picture({"r"}).scale_nearest(0)), {OctantError::InvalidScale{}}, "scale must be at least 1"},
      {"an empty picture scaled", failure(PixelImage{}.scale_nearest(2)), {OctantError::TooLarge{}}, "image is too large"},
      {"scaled past the pixel bound", failure(picture({"rr"}).scale_nearest(8192)), {OctantError::TooLarge{}},
       "image is too large"},
      {"an empty picture as a sprite", failure(PixelImage{}.to_octant_sprite()),
       {OctantError::BufferFailed{qartore::render::BufferError::empty_size()}}, "buffer size must be positive"},
      {"a missing file", failure(PixelImage::from_png("/nonexistent/a.png")),
       {OctantError::Read{"/nonexistent/a.png", {"No such file or directory"}}},
       "read /nonexistent/a.png: No such file or directory"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.result) << c.name;
    EXPECT_EQ(*c.result, c.error) << c.name;
    EXPECT_EQ(c.result->message(), c.message) << c.name;
  }
  // These two errors are built by hand, so only their wording is checked here.
  EXPECT_EQ((OctantError{OctantError::CellOutside{3, 4}}.message()), "cell 3,4 lies outside the sprite");
  const OctantError write{OctantError::Write{"x.png", {"boom"}}};
  EXPECT_EQ(write.message(), "write x.png: boom");
}

TEST(OctantRaster, SpacesWithBackgroundsAndBlankCellsReadBack) {
  // A space has an empty mask, so all eight pixels take the background colour. A fresh cell
  // without a background gives eight transparent pixels.
  const auto blue = PixelImage::from_octant_sprite(one_cell(Cell::narrow(" ", std::nullopt, kBlue, 0)));
  ASSERT_TRUE(blue);
  EXPECT_EQ(*blue, picture({"bb", "bb", "bb", "bb"}));
  EXPECT_EQ(PixelImage::from_octant_sprite(*Sprite::make(1, 1)), picture({"..", "..", "..", ".."}));
}

TEST(OctantRaster, PicturesGoToSpritesAndBackPaddedToWholeCells) {
  // Three by five pixels need two by two cells, which read back as four by eight: the missing
  // column and the three missing rows come back transparent.
  const PixelImage image = picture({"rrb", "rrb", "r..", "rr.", "bbg"});
  const auto sprite = image.to_octant_sprite();
  ASSERT_TRUE(sprite) << sprite.error().message();
  EXPECT_EQ(sprite->width(), 2);
  EXPECT_EQ(sprite->height(), 2);
  EXPECT_EQ(PixelImage::from_octant_sprite(*sprite),
            picture({"rrb.", "rrb.", "r...", "rr..", "bbg.", "....", "....", "...."}));
}

TEST(OctantRaster, EveryMaskGoesFromSpriteToPictureAndBack) {
  for (int mask = 0; mask < 256; ++mask) {
    // Each mask is tried without a background, where unset sub-cells are holes, and with one,
    // where they are blue.
    for (const std::optional<Color> bg : {std::optional<Color>(), std::optional(kBlue)}) {
      const Cell cell = Cell::narrow(octant_text(static_cast<std::uint8_t>(mask)), kRed, bg, 0);
      const auto image = PixelImage::from_octant_sprite(one_cell(cell));
      ASSERT_TRUE(image) << mask;
      const auto back = image->to_octant_sprite();
      ASSERT_TRUE(back) << mask << ": " << back.error().message();
      // What a cell cannot tell apart comes back in its one canonical form:
      // a mask that is all one colour has that colour as foreground.
      Cell expected = cell;
      // No ink and no background is an entirely transparent cell, which comes back as the default
      // cell.
      if (mask == 0 && !bg) expected = Cell{};
      if (mask == 0 && bg) expected = Cell::narrow("█", bg, std::nullopt, 0);
      if (mask == 255) expected = Cell::narrow("█", kRed, std::nullopt, 0);
      // With a background the larger colour is the background, a tie going to
      // the colour of the top left sub-cell.
      const int ink = __builtin_popcount(static_cast<unsigned>(mask));
      // Example: mask 00001111 has four ink pixels including the top left one, so red is seen
      // first, becomes the background, and the mask is inverted. With 11110000 blue is seen first
      // and the cell stays as it was.
      if (bg && mask != 0 && mask != 255 && (ink > 4 || (ink == 4 && (mask & 1)))) {
        expected = Cell::narrow(octant_text(static_cast<std::uint8_t>(~mask)), bg, kRed, 0);
      }
      EXPECT_EQ(*back->cell(0, 0), expected) << mask << (bg ? " with background" : "");
      // However the cell was rewritten, the pixels it shows must be unchanged.
      EXPECT_EQ(PixelImage::from_octant_sprite(*back), image) << mask;
    }
  }
}

TEST(OctantRaster, TurnsAndEnlargements) {
  const PixelImage image = picture({"rgb", "b.."});
  // A pixel at (x, y) moves to (y, width - 1 - x), and width and height change places: three by
  // two becomes two by three.
  const PixelImage turned = image.rotate_90_ccw();
  EXPECT_EQ(turned, picture({"b.", "g.", "rb"}));
  EXPECT_EQ(turned.at(0, 0), kBlue) << "(2, 0) lands at (0, 0)";
  EXPECT_EQ(turned.at(0, 2), kRed) << "(0, 0) lands at (0, 2)";
  // Each pixel becomes a three by three block, and holes grow in the same way as colours.
  EXPECT_EQ(picture({"rg", "b."}).scale_nearest(3),
            picture({"rrrggg", "rrrggg", "rrrggg", "bbb...", "bbb...", "bbb..."}));
  EXPECT_EQ(image.scale_nearest(1), image);
}

TEST(OctantRaster, PngFilesKeepColoursAndCutAlphaAtHalf) {
  // The process number in the name keeps test processes running at the same time out of each
  // other's files.
  const auto folder = std::filesystem::temp_directory_path() / ("qarto-octant-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // The alpha values 127 and 128 lie on either side of the cut: the first pixel becomes a hole,
  // the second is kept as fully opaque.
  const qartore::image::RgbaImage rgba{4, 1, {1, 2, 3, 127, 4, 5, 6, 128, 7, 8, 9, 255, 10, 11, 12, 0}};
  ASSERT_TRUE(qartore::image::write_png(rgba, folder / "in.png"));
  const auto read = PixelImage::from_png(folder / "in.png");
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(*read, (PixelImage{{std::nullopt, Color{4, 5, 6}, Color{7, 8, 9}, std::nullopt}, 4, 1}));
  ASSERT_TRUE(read->save_png(folder / "out.png"));
  // Holes are written as four zero bytes, so the colour they had in the first file is gone.
  EXPECT_EQ(qartore::image::read_png(folder / "out.png"),
            (qartore::image::RgbaImage{4, 1, {0, 0, 0, 0, 4, 5, 6, 255, 7, 8, 9, 255, 0, 0, 0, 0}}));
  // The folder "missing" was not created, so the file cannot be opened and the save must report a
  // write error.
  const auto refused = read->save_png(folder / "missing" / "out.png");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<OctantError::Write>(refused.error().kind));
  std::filesystem::remove_all(folder);
}

}  // namespace

/*
 * Checks the cache that turns a text with its wide and bold flags into a bitmap for the current
 * cell size. A first look-up draws and stores the bitmap, later ones return it as a hit, and a new
 * cell size empties the store; glyph goes through the same store as lookup but gives the bitmap
 * alone. What is drawn comes from a font face, from the box-drawing synthesiser, from an emoji
 * image or, failing these, from a crossed box that is logged. A narrow glyph gets a canvas twice
 * its cell in both directions, with the cell in the middle. Each test makes its own atlas.
 */
#include "qartore/fb/atlas.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qartore/fb/synth.hpp"
#include "qartore/image/image.hpp"
#include "tests/qartore/fb/window_faces.hpp"

namespace {

using qartore::fb::atlas::AtlasCache;
using qartore::fb::atlas::GlyphBitmap;
using qartore::fb::fonts::FaceId;
using qartore::fb::testing::window_stack;

// The result is unwrapped without a check, so both sides must be non-zero; refusals are tested on
// make itself.
AtlasCache atlas_at(std::size_t w, std::size_t h) { return *AtlasCache::make(w, h, window_stack()); }

// Copies the bytes, so a picture can still be compared after later look-ups.
std::vector<std::uint8_t> pixels_of(const GlyphBitmap& b) { return {b.pixels.begin(), b.pixels.end()}; }

// Looks at the alpha bytes only, from index 3 in steps of 4: a pixel with colour but no alpha
// still counts as blank.
bool blank(const GlyphBitmap& b) {
  for (std::size_t i = 3; i < b.pixels.size(); i += 4) {
    if (b.pixels[i] != 0) return false;
  }
  return true;
}

// Pixels are four bytes each, row by row, with alpha last. On a canvas 20 wide, (6, 11) is pixel
// 226 and its alpha is byte 907. The point has to lie on the canvas, as nothing is checked here.
std::uint8_t alpha_at(const GlyphBitmap& b, std::int32_t x, std::int32_t y) {
  return b.pixels[static_cast<std::size_t>((y * b.width + x) * 4 + 3)];
}

TEST(AtlasCacheMake, ZeroSidesAreRefused) {
  for (const auto& [w, h] : {std::pair{0, 20}, std::pair{10, 0}}) {
    const auto made = AtlasCache::make(w, h, window_stack());
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().message(), "framebuffer cell size must be non-zero");
  }
}

TEST(AtlasCacheLookup, KeysAreTextAndBothFlags) {
  AtlasCache atlas = atlas_at(10, 20);
  const auto first = atlas.lookup("A", false, false);
  EXPECT_FALSE(first.hit);
  const auto a = pixels_of(first.bitmap);
  const auto again = atlas.lookup("A", false, false);
  EXPECT_TRUE(again.hit);
  EXPECT_EQ(pixels_of(again.bitmap), a);

  // A text selector makes another key with the same picture.
  const auto selected = atlas.lookup("A\xEF\xB8\x8E", false, false);
  EXPECT_FALSE(selected.hit);
  EXPECT_EQ(pixels_of(selected.bitmap), a);

  // Bold is another key and another face; wide another key and canvas.
  const auto bold = atlas.lookup("A", false, true);
  EXPECT_FALSE(bold.hit);
  EXPECT_NE(pixels_of(bold.bitmap), a);
  const auto wide = atlas.lookup("A", true, false);
  EXPECT_FALSE(wide.hit);
  // A wide canvas is one cell high, 20, where a narrow one at this size is 40.
  EXPECT_EQ(wide.bitmap.height, 20);
  // The four are the plain, selector, bold and wide keys; the repeated look-up added none.
  EXPECT_EQ(atlas.size(), 4u);
  EXPECT_TRUE(atlas.lookup("A", false, true).hit);
}

// For a cell of 10 by 20 the canvas is 20 by 40, which leaves half a cell free on each side. The
// offsets of -5 and -10 move the bitmap back by that margin, so the cell in its middle lands on
// the cell it is drawn for.
TEST(AtlasCacheLookup, FaceGlyphsSitOnTheBaselineInTheMiddleOfTheCanvas) {
  AtlasCache atlas = atlas_at(10, 20);
  const auto fit = atlas.fit(FaceId::MonoRegular);
  const GlyphBitmap a = atlas.glyph("A", false, false);
  EXPECT_EQ(a.width, 20);
  EXPECT_EQ(a.height, 40);
  EXPECT_EQ(a.offset_x, -5);
  EXPECT_EQ(a.offset_y, -10);
  EXPECT_FALSE(a.color);
  // "A" stands on the baseline and stays inside its cell's columns.
  EXPECT_EQ(a.ink.y1, 10 + fit.baseline);
  // The cell covers columns 5 to 14 of the canvas, and x1 is one past the last inked column, so 15
  // is still inside.
  EXPECT_GE(a.ink.x0, 5);
  EXPECT_LE(a.ink.x1, 15);
  // Every drawn pixel is white with its coverage in alpha.
  for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
    if (a.pixels[i + 3] != 0) {
      // The bitwise AND of three bytes is 255 only if each of them is 255.
      ASSERT_EQ(a.pixels[i] & a.pixels[i + 1] & a.pixels[i + 2], 255);
    }
  }
}

// The size is the smaller of a height and a width limit, rounded down. A cell 20 high allows
// 16.67, so one 16 high allows 13.33; a cell 8 wide allows 14.29 whatever its height. At 8 by 20
// the width decides and gives 14, at 8 by 16 the height does and gives 13.
TEST(AtlasCacheFit, MonoFacesFillTheHeightAndFitZeroInTheWidth) {
  struct Case {
    std::size_t w, h;
    FaceId face;
    std::uint32_t size;
    std::int32_t baseline;
  };
  const Case cases[] = {
      {10, 20, FaceId::MonoRegular, 16, 15},  // min(16.67, 17.86)
      {10, 20, FaceId::MonoBold, 16, 15},     // the bold face's own "0", of the same advance
      {8, 20, FaceId::MonoRegular, 14, 15},   // the width limit wins: 8 / 11.2 × 20 = 14.29
      {8, 16, FaceId::MonoRegular, 13, 12},
      {16, 32, FaceId::MonoRegular, 26, 25},
      {2, 2, FaceId::MonoRegular, 4, 4},      // never below 4 pixels
  };
  for (const Case& c : cases) {
    AtlasCache atlas = atlas_at(c.w, c.h);
    const auto fit = atlas.fit(c.face);
    EXPECT_EQ(fit.pixel_size, c.size) << c.w << "x" << c.h;
    EXPECT_EQ(fit.baseline, c.baseline) << c.w << "x" << c.h;
  }
}

TEST(AtlasCacheLookup, SelectorFirstDrawsTheNextCodePointWithTheSelectorsFace) {
  AtlasCache atlas = atlas_at(12, 24);
  // U+FE0F itself is a fallback-face character; U+263A is drawn from that face.
  const auto led = pixels_of(atlas.glyph("\xEF\xB8\x8F\xE2\x98\xBA", false, false));
  EXPECT_EQ(led, pixels_of(atlas.glyph("\xE2\x98\xBA", false, false)));
  // Rules out that the two pictures were equal only because both were empty.
  EXPECT_FALSE(blank(atlas.glyph("\xE2\x98\xBA", false, false)));
  // A selector alone draws a space.
  EXPECT_TRUE(blank(atlas.glyph("\xEF\xB8\x8F", false, false)));
}

TEST(AtlasCacheLookup, BoxDrawingIsSynthesisedThoughAFaceMapsIt) {
  AtlasCache atlas = atlas_at(10, 20);
  // The face has to map the character, or the test would not show that synthesis goes before the
  // faces.
  ASSERT_TRUE(atlas.font_stack().face(FaceId::Fallback).maps(U'─'));
  const GlyphBitmap line = atlas.glyph("─", false, false);
  const auto synth = *qartore::fb::synth::synthesize(U'─', 10, 20);
  EXPECT_FALSE(line.color);
  for (std::int32_t y = 0; y < line.height; ++y) {
    for (std::int32_t x = 0; x < line.width; ++x) {
      const bool in_cell = x >= 5 && x < 15 && y >= 10 && y < 30;
      // The synthesised picture covers the bare cell with one byte a pixel, so the canvas margin
      // comes off first: canvas pixel (7, 20) is its byte 10 × 10 + 2 = 102. Outside the cell the
      // alpha must be 0.
      const std::uint8_t want = in_cell ? synth.pixels[static_cast<std::size_t>((y - 10) * 10 + (x - 5))] : 0;
      ASSERT_EQ(alpha_at(line, x, y), want) << x << "," << y;
    }
  }
}

// The image is stretched to the canvas whatever its shape: the same picture fills 20 by 20 when
// wide and 20 by 40 when narrow. The expected pixels come from decoding and resizing it here.
TEST(AtlasCacheLookup, EmojiFillTheirWholeCanvas) {
  AtlasCache atlas = atlas_at(10, 20);
  const auto png = *atlas.font_stack().emoji(0x1F600);
  const auto image = *qartore::image::decode_png({reinterpret_cast<const char*>(png.data()), png.size()});
  struct Case {
    bool wide;
    std::int32_t height, offset_x, offset_y;
  };
  for (const Case c : {Case{true, 20, 0, 0}, Case{false, 40, -5, -10}}) {
    const GlyphBitmap b = atlas.glyph("\xF0\x9F\x98\x80", c.wide, false);
    EXPECT_TRUE(b.color);
    EXPECT_EQ(b.width, 20);
    EXPECT_EQ(b.height, c.height);
    EXPECT_EQ(b.offset_x, c.offset_x);
    EXPECT_EQ(b.offset_y, c.offset_y);
    EXPECT_EQ(pixels_of(b), qartore::image::resize_triangle(image, 20, static_cast<std::uint32_t>(c.height)).pixels);
  }
}

TEST(AtlasCacheLookup, UndecodableEmojiAreBlank) {
  auto sources = qartore::fb::testing::window_faces().sources();
  // The sources hold only a span over these bytes, so the vector must outlive the atlas. Four
  // bytes are too few even for a PNG signature.
  const std::vector<std::uint8_t> junk = {1, 2, 3, 4};
  sources.emoji_images = std::span<const std::uint8_t>(junk);
  sources.emoji_manifest = R"({"U+1F600": [0, 4], "U+1F601": [2, 4]})";
  AtlasCache atlas = *AtlasCache::make(10, 20, *qartore::fb::fonts::FontStack::make(sources));
  for (const char* text : {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81"}) {
    const GlyphBitmap b = atlas.glyph(text, true, false);
    EXPECT_FALSE(b.color);
    EXPECT_TRUE(blank(b));
  }
}

TEST(AtlasCacheLookup, MissingGlyphsAreABoxLoggedOncePerSize) {
  AtlasCache atlas = atlas_at(10, 20);
  std::vector<std::string> log;
  // The line is copied into a string, because a string_view does not own its text.
  atlas.set_log([&](std::string_view line) { log.emplace_back(line); });
  const char* private_use = "\xEE\x80\x80";  // U+E000
  const GlyphBitmap box = atlas.glyph(private_use, false, false);
  EXPECT_FALSE(box.color);
  // The box's top edge and the diagonals' start, in the cell at (5, 10).
  EXPECT_EQ(alpha_at(box, 5 + 1, 10 + 1), 255);
  EXPECT_EQ(alpha_at(box, 5 + 8, 10 + 1), 255);
  EXPECT_EQ(alpha_at(box, 5 + 1, 10 + 18), 255);
  EXPECT_EQ(alpha_at(box, 5 + 2, 10 + 4), 255);   // ⌊2 × 20 / 10⌋
  EXPECT_EQ(alpha_at(box, 5 + 7, 10 + 4), 255);   // ⌊(10 − 1 − 7) × 20 / 10⌋
  EXPECT_EQ(alpha_at(box, 5 + 0, 10 + 0), 0);
  EXPECT_EQ(alpha_at(box, 5 + 4, 10 + 12), 0);
  (void)atlas.glyph(private_use, false, false);
  // A control character is named but not printed.
  (void)atlas.glyph("\x01", false, false);
  // The second request for U+E000 was served from the store and logged nothing. The control
  // character appears as U+FFFD, with its true number after it.
  EXPECT_EQ(log, (std::vector<std::string>{"framebuffer: uncovered glyph \xEE\x80\x80 U+E000",
                                           "framebuffer: uncovered glyph \xEF\xBF\xBD U+0001"}));

  // Too small for a box: nothing drawn, still reported and kept.
  atlas.set_cell_size(2, 20);
  const auto small = atlas.lookup(private_use, false, false);
  EXPECT_FALSE(small.hit);
  EXPECT_TRUE(blank(small.bitmap));
  EXPECT_TRUE(atlas.lookup(private_use, false, false).hit);
  // Two lines came before the new size, which emptied the store, so the same glyph is reported
  // once more; the hit that followed added none.
  EXPECT_EQ(log.size(), 3u);
}

// Setting the same size again must keep the stored bitmaps, or each repeated call would have every
// glyph drawn anew. A new size drops them at once, before any look-up, as they no longer fit the
// cell.
TEST(AtlasCacheCellSize, OnlyANewSizeEmptiesTheAtlas) {
  AtlasCache atlas = atlas_at(10, 20);
  (void)atlas.glyph("x", false, false);
  atlas.set_cell_size(10, 20);
  EXPECT_TRUE(atlas.lookup("x", false, false).hit);
  atlas.set_cell_size(12, 24);
  EXPECT_EQ(atlas.size(), 0u);
  const auto redrawn = atlas.lookup("x", false, false);
  EXPECT_FALSE(redrawn.hit);
  EXPECT_EQ(redrawn.bitmap.width, 24);
  EXPECT_EQ(redrawn.bitmap.height, 48);
  EXPECT_EQ(atlas.cell_width(), 12u);
  EXPECT_EQ(atlas.cell_height(), 24u);
}

TEST(AtlasCacheCellSizeDeathTest, ZeroStops) {
  AtlasCache atlas = atlas_at(10, 20);
  // After construction a zero side stops the program, where make returns an error. The call runs
  // in a child process, so the test itself goes on.
  EXPECT_DEATH(atlas.set_cell_size(0, 20), "cell size must be non-zero");
}

}  // namespace

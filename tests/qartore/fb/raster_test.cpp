/*
 * Checks the painter that turns a grid of text cells into RGBA pixels. Damage rectangles, colour
 * choice and single blits are tested on fixed cases first; whole frames then go through
 * rasterize_changed, which takes the new frame, the previous one or null, an atlas and the image.
 * When a previous frame is passed, the image must still hold its pixels, since cells outside the
 * repaint are left alone. The frame tests therefore paint over an earlier image and compare with a
 * fresh paint, or fill it with a marker byte and look where that is gone. Damage rectangles are
 * half-open and counted in cells.
 */
#include "qartore/fb/raster.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "qartore/perf/perf.hpp"
#include "qartore/render/buffer.hpp"
#include "tests/qartore/fb/test_atlas.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

using qartore::fb::atlas::GlyphBitmap;
using qartore::fb::raster::colors;
using qartore::fb::raster::damage_regions;
using qartore::fb::raster::DamageRect;
using qartore::fb::raster::rasterize_changed;
using qartore::fb::testing::TestAtlas;
using qartore::render::Buffer;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::Glyph;
using qartore::render::Modifier;
using qartore::render::OutputColorMode;

Buffer blank_frame(std::int32_t w, std::int32_t h) { return *Buffer::make(w, h); }

// Takes the frame by value, so calls can be nested and the caller's frame stays unchanged to serve
// as the previous one.
Buffer with_cell(Buffer frame, std::int32_t x, std::int32_t y, Cell cell) {
  EXPECT_TRUE(frame.write_cell(x, y, std::move(cell)));
  return frame;
}

Cell text_cell(std::string_view text) { return Cell::narrow(text, std::nullopt, std::nullopt, 0); }

// An RGBA image sized for `frame` at the atlas's cells, filled with `marker`.
struct Image {
  std::size_t stride;
  std::vector<std::uint8_t> pixels;
};
// Rows are packed: 9 columns of 4-pixel cells give a stride of 9 × 4 × 4 = 144 bytes. The marker
// lets a test tell pixels that were never written from painted ones.
Image image_for(const Buffer& frame, const TestAtlas& atlas, std::uint8_t marker = 0) {
  const std::size_t stride = static_cast<std::size_t>(frame.width()) * atlas.cell_width() * 4;
  return {stride, std::vector<std::uint8_t>(stride * frame.height() * atlas.cell_height(), marker)};
}

TEST(RasterDamage, CasesGiveTheirRectangles) {
  const Buffer base = blank_frame(7, 6);
  const Cell x = text_cell("x");
  Cell deeper = x;
  deeper.depth = 5;
  Cell dimmed = x;
  dimmed.modifier = Modifier::DIM;
  Cell tinted = Cell{};
  tinted.bg = Color{1, 2, 3};
  struct Case {
    const char* name;
    Buffer frame;
    const Buffer* previous;
    std::vector<DamageRect> expected;
  };
  const Buffer moved = with_cell(with_cell(base, 2, 2, x), 3, 2, x);
  const Buffer with_x = with_cell(base, 3, 3, x);
  // Each changed cell damages itself and its eight neighbours, clipped to the frame, so (3, 3)
  // gives {2, 2, 5, 5}. Damage within a row becomes one span from its first to its last column,
  // and neighbouring rows join only when their spans are equal. In the last case row 0 has [0, 3),
  // rows 1 and 2 meet both changes and take [0, 7) with the gap at column 3 included, and row 3
  // has [4, 7).
  const Case cases[] = {
      {"no previous frame", base, nullptr, {{0, 0, 7, 6}}},
      {"the same frame", base, &base, {}},
      {"one cell in the middle", with_cell(base, 3, 3, x), &base, {{2, 2, 5, 5}}},
      {"two cells two rows apart", with_cell(with_cell(base, 3, 1, x), 3, 3, x), &base, {{2, 0, 5, 5}}},
      {"column 0 and the last row", with_cell(base, 0, 5, x), &base, {{0, 4, 2, 6}}},
      {"the last column", with_cell(base, 6, 0, x), &base, {{5, 0, 7, 2}}},
      {"only the depth", with_cell(base, 3, 3, deeper), &with_x, {}},
      {"only a colour", with_cell(base, 3, 3, tinted), &base, {{2, 2, 5, 5}}},
      {"only a modifier", with_cell(base, 3, 3, dimmed), &with_x, {{2, 2, 5, 5}}},
      {"a moved text gives one rectangle", with_cell(with_cell(base, 2, 3, x), 3, 3, x), &moved, {{1, 1, 5, 5}}},
      {"changes far apart", with_cell(with_cell(base, 1, 0, x), 5, 5, x), &base, {{0, 0, 3, 2}, {4, 4, 7, 6}}},
      {"different spans on neighbouring rows", with_cell(with_cell(base, 1, 1, x), 5, 2, x), &base,
       {{0, 0, 3, 1}, {0, 1, 7, 3}, {4, 3, 7, 4}}},
  };
  const Buffer wider = blank_frame(8, 6);
  // Frames of different sizes are not compared cell by cell: the whole new frame is damaged
  // although both are blank.
  EXPECT_EQ(damage_regions(base, &wider), (std::vector<DamageRect>{{0, 0, 7, 6}})) << "a different size";
  for (const auto& c : cases) EXPECT_EQ(damage_regions(c.frame, c.previous), c.expected) << c.name;
}

TEST(RasterColors, CasesGiveTheirColors) {
  const Color white{255, 255, 255}, black{0, 0, 0};
  struct Case {
    const char* name;
    std::optional<Color> fg, bg;
    Modifier modifiers;
    OutputColorMode mode;
    Color want_fg, want_bg;
  };
  // Missing colours become white on black, then reverse swaps the pair, then dim acts on the
  // foreground alone. The dimmed values fit min(2v, 255) / 3 in whole numbers: 100 gives 66 and 90
  // gives 60, while 150 and 255 both reach the cap and give 85. In "reverse then dim" it is thus
  // the old background that is dimmed, and {1, 2, 3} passes through untouched. The palette modes
  // answer a palette entry near the colour asked for, such as {95, 135, 175} for {96, 134, 176}.
  const Case cases[] = {
      {"no colours", {}, {}, Modifier(), OutputColorMode::Truecolor, white, black},
      {"reversed without colours", {}, {}, Modifier::REVERSE, OutputColorMode::Truecolor, black, white},
      {"dimmed white", {}, {}, Modifier::DIM, OutputColorMode::Truecolor, {85, 85, 85}, black},
      {"dimmed colour", Color{100, 50, 0}, {}, Modifier::DIM, OutputColorMode::Truecolor, {66, 33, 0}, black},
      {"reverse then dim", Color{1, 2, 3}, Color{90, 150, 255}, Modifier::DIM | Modifier::REVERSE,
       OutputColorMode::Truecolor, {60, 85, 85}, {1, 2, 3}},
      {"bold changes nothing", Color{10, 20, 30}, Color{1, 2, 3}, Modifier::BOLD, OutputColorMode::Truecolor,
       {10, 20, 30}, {1, 2, 3}},
      {"ansi16", Color{250, 10, 10}, Color{10, 10, 120}, Modifier(), OutputColorMode::Ansi16, {255, 0, 0},
       {0, 0, 128}},
      {"indexed256", Color{96, 134, 176}, {}, Modifier(), OutputColorMode::Indexed256, {95, 135, 175}, black},
  };
  for (const auto& c : cases) {
    const auto [fg, bg] = colors(c.fg, c.bg, c.modifiers, c.mode);
    EXPECT_EQ(fg, c.want_fg) << c.name;
    EXPECT_EQ(bg, c.want_bg) << c.name;
  }
}

TEST(RasterBlit, BlendsEachChannel) {
  struct Case {
    std::uint8_t s, d, a, want;
  };
  // (s × a + d × (255 − a)), then (v + (v >> 8) + 1) >> 8.
  const Case cases[] = {{255, 0, 255, 255}, {0, 255, 255, 0},   {255, 0, 128, 128}, {0, 255, 128, 127},
                        {200, 100, 1, 100}, {100, 200, 254, 100}, {255, 255, 77, 255}, {0, 0, 200, 0},
                        {10, 250, 64, 189}};
  // The shifts divide v by 255 and round down. For 10 over 250 at coverage 64, v is 640 + 47750 =
  // 48390; 48390 / 255 is about 189.8, and the result is 189.
  for (const auto& c : cases) {
    std::vector<std::uint8_t> glyph_pixels = {255, 255, 255, c.a};
    // The last field is false, so the colour passed to blit must reach the image and not the white
    // of the glyph's pixels.
    const GlyphBitmap glyph{glyph_pixels, 1, 1, 0, 0, false};
    // Alpha starts at 7 to show that drawing sets it to 255.
    std::vector<std::uint8_t> image = {c.d, c.d, c.d, 7};
    qartore::fb::raster::blit(image, 4, 1, 1, 0, 0, glyph, Color{c.s, c.s, c.s}, {0, 0, 1, 1},
                              OutputColorMode::Truecolor);
    EXPECT_EQ(image, (std::vector<std::uint8_t>{c.want, c.want, c.want, 255}))
        << int(c.s) << " over " << int(c.d) << " at " << int(c.a);
  }
}

// Every (s, d, a), each channel its own value so that channels cannot mix:
// one row of 256 destinations per source value and coverage, tinted and as a
// colour image of that source. Coverage 0 leaves the pixel, alpha included.
TEST(RasterBlit, BlendsEveryTripleExactly) {
  const auto want = [](std::uint32_t s, std::uint32_t d, std::uint32_t a) {
    const std::uint32_t v = s * a + d * (255 - a);
    return static_cast<std::uint8_t>((v + (v >> 8) + 1) >> 8);
  };
  std::vector<std::uint8_t> image(256 * 4);
  std::vector<std::uint8_t> glyph_pixels(256 * 4);
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (std::uint32_t s = 0; s < 256; ++s) {
      // As s runs from 0 to 255, each channel also takes all 256 values but in its own order, so
      // one loop covers every source value per channel and a swapped channel still shows.
      const Color color{static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(255 - s),
                        static_cast<std::uint8_t>(s ^ 0xA5)};
      for (std::size_t i = 0; i < glyph_pixels.size(); i += 4) {
        glyph_pixels[i] = color.r, glyph_pixels[i + 1] = color.g, glyph_pixels[i + 2] = color.b;
        glyph_pixels[i + 3] = static_cast<std::uint8_t>(a);
      }
      for (const bool own_colours : {false, true}) {
        for (std::uint32_t d = 0; d < 256; ++d) {
          image[d * 4] = static_cast<std::uint8_t>(d);
          image[d * 4 + 1] = static_cast<std::uint8_t>(255 - d);
          image[d * 4 + 2] = static_cast<std::uint8_t>(d ^ 0x5A);
          image[d * 4 + 3] = 9;
        }
        const GlyphBitmap glyph{glyph_pixels, 256, 1, 0, 0, own_colours};
        // For a colour image the tint {1, 2, 3} has to be ignored; if it were blended in, the
        // pixels would not match the glyph's own colour.
        qartore::fb::raster::blit(image, 256 * 4, 256, 1, 0, 0, glyph, own_colours ? Color{1, 2, 3} : color,
                                  {0, 0, 256, 1}, OutputColorMode::Truecolor);
        for (std::uint32_t d = 0; d < 256; ++d) {
          const std::uint8_t expected[4] = {want(color.r, d, a), want(color.g, 255 - d, a),
                                            want(color.b, d ^ 0x5A, a), static_cast<std::uint8_t>(a ? 255 : 9)};
          ASSERT_TRUE(std::equal(expected, expected + 4, &image[d * 4]))
              << s << " over " << d << " at " << a << (own_colours ? " (colour image)" : "");
        }
      }
    }
  }
}

TEST(RasterBlit, ClipsAndReducesColourImages) {
  // A 3 × 2 colour glyph at (-1, 1) in a 3 × 3 image clipped to columns [0, 2).
  std::vector<std::uint8_t> glyph_pixels;
  for (int i = 0; i < 6; ++i) glyph_pixels.insert(glyph_pixels.end(), {250, 10, 10, 255});
  const GlyphBitmap glyph{glyph_pixels, 3, 2, 0, 0, true};
  std::vector<std::uint8_t> image(3 * 3 * 4, 9);
  // The glyph spans columns -1 to 1 and rows 1 to 2, so its first column falls off the left edge.
  // The clip's bottom of 9 lies past the image, whose own height has to bound the drawing too. The
  // green passed in must not appear: the glyph's own {250, 10, 10} becomes {255, 0, 0} in Ansi16.
  qartore::fb::raster::blit(image, 12, 3, 3, -1, 1, glyph, Color{0, 255, 0}, {0, 0, 2, 9}, OutputColorMode::Ansi16);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      const std::uint8_t* p = &image[(y * 3 + x) * 4];
      const bool drawn = y >= 1 && x < 2;
      const std::vector<std::uint8_t> want = drawn ? std::vector<std::uint8_t>{255, 0, 0, 255}
                                                   : std::vector<std::uint8_t>{9, 9, 9, 9};
      EXPECT_EQ(std::vector<std::uint8_t>(p, p + 4), want) << x << "," << y;
    }
  }
}

// Writes each pixel as eight hex digits and each image row as one line, so a golden mismatch can
// be traced to a pixel. The row length must be the image's width in pixels, or the lines break in
// the wrong places.
std::string rgba_text(const Image& image, std::size_t pixels_per_row) {
  std::string text;
  char hex[12];
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", image.pixels[i], image.pixels[i + 1], image.pixels[i + 2],
                  image.pixels[i + 3]);
    text += hex;
    text += (i / 4 + 1) % pixels_per_row == 0 ? '\n' : ' ';
  }
  return text;
}

TEST(RasterFrame, GoldenRgbaOfASmallFrame) {
  Buffer frame = blank_frame(4, 3);
  ASSERT_TRUE(frame.write_cell(0, 0, Cell::narrow("─", Color{255, 0, 0}, Color{0, 0, 64}, 0)));
  ASSERT_TRUE(frame.write_cell(1, 0, Cell::narrow("┼", Color{0, 255, 0}, std::nullopt, 0)));
  // The wide glyph takes columns 2 and 3, so nothing is written at (3, 0) afterwards.
  ASSERT_TRUE(frame.write_cell(2, 0, Cell::wide("W", std::nullopt, Color{20, 20, 20}, 0)));
  ASSERT_TRUE(frame.write_cell(0, 1, Cell::narrow("O", Color{200, 200, 0}, std::nullopt, 0)));
  ASSERT_TRUE(frame.write_cell(1, 1, Cell{Glyph::narrow("▚"), std::nullopt, Color{9, 9, 9}, 0, Modifier::REVERSE}));
  ASSERT_TRUE(frame.write_cell(2, 1, Cell{Glyph::narrow("█"), Color{255, 255, 255}, std::nullopt, 0, Modifier::DIM}));
  ASSERT_TRUE(frame.write_cell(3, 1, text_cell("E")));
  ASSERT_TRUE(frame.write_cell(1, 2, Cell::narrow(" ", std::nullopt, Color{100, 0, 100}, 0)));
  ASSERT_TRUE(frame.write_cell(3, 2, text_cell("⣿")));
  TestAtlas atlas(4, 8);
  Image image = image_for(frame, atlas);
  ASSERT_EQ(rasterize_changed(frame, nullptr, atlas, image.pixels, image.stride, OutputColorMode::Truecolor),
            (DamageRect{0, 0, 4, 3}));
  // Four columns of 4 pixels make 16 pixels per line, and three rows of 8 make 24 lines.
  const std::string text = rgba_text(image, 16);
  qartore::render::expect_golden_text(std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qartore/fb/golden/frame_4x3.txt",
                                      text);
}

// A small change repaints only its rectangle, answered as the bounding box.
TEST(RasterFrame, PartialRepaintTouchesOnlyTheAnsweredRectangle) {
  Buffer before = blank_frame(9, 7);
  for (std::int32_t y = 0; y < 7; ++y) {
    // Every other cell is an "O", which overhangs its cell, so drawing that ignored the clip would
    // spill out of the rectangle and overwrite the marker.
    for (std::int32_t x = 0; x < 9; ++x) ASSERT_TRUE(before.write_cell(x, y, text_cell((x + y) % 2 ? "O" : "┼")));
  }
  const Buffer after = with_cell(before, 4, 3, Cell::narrow("▒", Color{1, 2, 3}, std::nullopt, 0));
  TestAtlas atlas(6, 10);
  const std::uint8_t marker = 0xA5;
  Image image = image_for(after, atlas, marker);
  const auto answer = rasterize_changed(after, &before, atlas, image.pixels, image.stride, OutputColorMode::Truecolor);
  ASSERT_EQ(answer, (DamageRect{3, 2, 6, 5}));
  // One differing byte is enough, since a painted byte may happen to equal the marker.
  bool painted_inside = false;
  for (std::size_t y = 0; y < 70; ++y) {
    for (std::size_t x = 0; x < 54; ++x) {
      // This is the answered rectangle in pixels: columns 3 to 6 times 6 give 18 to 36, and rows 2
      // to 5 times 10 give 20 to 50.
      const bool inside = x >= 18 && x < 36 && y >= 20 && y < 50;
      for (std::size_t ch = 0; ch < 4; ++ch) {
        const std::uint8_t v = image.pixels[y * image.stride + x * 4 + ch];
        if (!inside) ASSERT_EQ(v, marker) << "pixel " << x << "," << y;
        else painted_inside = painted_inside || v != marker;
      }
    }
  }
  EXPECT_TRUE(painted_inside);
  // Nothing changed: nothing painted, no answer.
  EXPECT_EQ(rasterize_changed(after, &after, atlas, image.pixels, image.stride, OutputColorMode::Truecolor),
            std::nullopt);
}

// Adds up "raster.painted_cells" alone, so other counters reported during a paint cannot disturb
// the totals.
class CountingRecorder : public qartore::perf::Recorder {
 public:
  void count(std::string_view name, std::uint64_t amount) override {
    if (name == "raster.painted_cells") painted += amount;
  }
  void scope_ended(std::string_view, std::chrono::nanoseconds) override {}
  std::uint64_t painted = 0;
};

TEST(RasterFrame, CountsPaintedCells) {
  CountingRecorder recorder;
  // The recorder is a local handed over by pointer, so it has to be uninstalled before the test
  // returns. The checks in between are EXPECT, which carry on after a failure; an ASSERT would
  // return early and skip install(nullptr).
  qartore::perf::install(&recorder);
  const Buffer before = blank_frame(7, 6);
  const Buffer after = with_cell(before, 3, 3, text_cell("x"));
  TestAtlas atlas(2, 3);
  Image image = image_for(after, atlas);
  rasterize_changed(after, nullptr, atlas, image.pixels, image.stride, OutputColorMode::Truecolor);
  // The total runs on across the three paints: 7 × 6 = 42 for the whole frame, 9 more for the 3 ×
  // 3 block around (3, 3), then nothing.
  EXPECT_EQ(recorder.painted, 42u);
  rasterize_changed(after, &before, atlas, image.pixels, image.stride, OutputColorMode::Truecolor);
  EXPECT_EQ(recorder.painted, 42u + 9u);
  rasterize_changed(after, &after, atlas, image.pixels, image.stride, OutputColorMode::Truecolor);
  EXPECT_EQ(recorder.painted, 51u);
  qartore::perf::install(nullptr);
}

// Changes at both ends of a row damage the row between them (the answer
// spans it), but only the cells around each change can show anything new:
// the cells between keep their pixels and are not counted.
TEST(RasterFrame, FarApartChangesRepaintOnlyAroundThemselves) {
  CountingRecorder recorder;
  qartore::perf::install(&recorder);
  const Buffer before = blank_frame(9, 5);
  const Buffer after = with_cell(with_cell(before, 0, 2, text_cell("█")), 8, 2, text_cell("█"));
  TestAtlas atlas(2, 3);
  const std::uint8_t marker = 0xA5;
  Image image = image_for(after, atlas, marker);
  EXPECT_EQ(rasterize_changed(after, &before, atlas, image.pixels, image.stride, OutputColorMode::Truecolor),
            (DamageRect{0, 1, 9, 4}));
  // Two columns at each end over three rows make 2 × 2 × 3 = 12 cells, while the answered
  // rectangle holds 27.
  EXPECT_EQ(recorder.painted, 12u);
  qartore::perf::install(nullptr);
  for (std::size_t y = 0; y < 15; ++y) {
    for (std::size_t x = 0; x < 18; ++x) {
      const std::size_t column = x / 2;
      const std::size_t row = y / 3;
      const bool around = (column <= 1 || column >= 7) && row >= 1 && row <= 3;
      // Only the alpha byte is looked at: painting has to change it from 0xA5 whatever colour the
      // cell has.
      const std::uint8_t v = image.pixels[y * image.stride + x * 4 + 3];
      EXPECT_EQ(v != marker, around) << "pixel " << x << "," << y;
    }
  }
}

// Random frames: glyphs that overhang, wide glyphs, colour images, dim and
// reverse, in every mode. Painting B over A's image with A as the previous
// frame gives exactly the image of B painted from nothing.
struct RandomFrames {
  std::mt19937 rng;
  std::int32_t w, h;

  Cell random_cell() {
    static constexpr const char* texts[] = {"O", "E", "─", "┼", "█", "▚", "╱", "⣿", "A", " ", "🯆"};
    Cell c;
    // Picks 0 to 10 take a text, 11 the wide glyph, and 12 and 13 keep the default glyph. A
    // twelfth text would take over pick 11 and no wide glyph would come up again, so these numbers
    // have to move with the list.
    const auto pick = rng() % 14;
    if (pick < std::size(texts)) c.glyph = Glyph::narrow(texts[pick]);
    else if (pick == 11) c.glyph = Glyph::wide("W");
    // Brace initialisers are evaluated left to right, so a seed gives the same colours with every
    // compiler; parenthesised arguments would not promise that order.
    if (rng() % 2) c.fg = Color{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
    if (rng() % 2) c.bg = Color{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng())};
    c.modifier = Modifier::from_bits(static_cast<std::uint8_t>(rng() % 8));
    c.depth = static_cast<std::int32_t>(rng() % 3);
    return c;
  }
  // Expects w × h cells, row by row. A wide glyph in the last column has no room and is left out,
  // and the entry after a wide glyph is skipped so that it cannot overwrite the second half.
  // Changing a skipped entry therefore changes no pixel, while replacing the wide glyph with a
  // narrow one brings that entry into view.
  Buffer build(const std::vector<Cell>& cells) {
    Buffer frame = blank_frame(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const Cell& c = cells[static_cast<std::size_t>(y * w + x)];
        if (c.glyph.is_wide() && x + 1 >= w) continue;
        EXPECT_TRUE(frame.write_cell(x, y, c));
        if (c.glyph.is_wide()) ++x;
      }
    }
    return frame;
  }
};

TEST(RasterFrame, RepaintOverThePreviousImageEqualsAFreshPaint) {
  RandomFrames gen{std::mt19937(62), 9, 7};
  const std::int32_t sizes[][2] = {{4, 8}, {5, 9}, {8, 16}, {3, 3}};
  for (int round = 0; round < 300; ++round) {
    std::vector<Cell> a_cells(63);
    for (auto& c : a_cells) c = gen.random_cell();
    std::vector<Cell> b_cells = a_cells;
    // Zero changes can come up too, so repainting an unchanged frame is covered.
    const int changes = static_cast<int>(gen.rng() % 6);
    for (int i = 0; i < changes; ++i) b_cells[gen.rng() % b_cells.size()] = gen.random_cell();
    if (round % 10 == 0) {
      for (auto& c : b_cells) c.depth += 1;  // depth alone changes no pixel
    }
    const Buffer a = gen.build(a_cells);
    const Buffer b = gen.build(b_cells);
    // Four sizes and three mode indices share no common factor, so 300 rounds meet each of the
    // twelve pairs 25 times.
    const auto& size = sizes[round % std::size(sizes)];
    const OutputColorMode mode = qartore::render::all_output_color_modes[round % 3];
    TestAtlas atlas(size[0], size[1]);
    Image incremental = image_for(a, atlas);
    rasterize_changed(a, nullptr, atlas, incremental.pixels, incremental.stride, mode);
    rasterize_changed(b, &a, atlas, incremental.pixels, incremental.stride, mode);
    // This image starts from 0x5A and the incremental one from 0, so a pixel that no paint writes
    // makes the two differ.
    Image fresh = image_for(b, atlas, 0x5A);
    rasterize_changed(b, nullptr, atlas, fresh.pixels, fresh.stride, mode);
    ASSERT_TRUE(incremental.pixels == fresh.pixels) << "round " << round;
  }
}

// Under either rule the rectangles handed back are disjoint and hold every
// pixel that differs from the previous image; outside them nothing is
// written, and the image is that of a fresh paint.
TEST(RasterFrame, RepaintedRectanglesHoldEveryChangedPixel) {
  using qartore::fb::raster::Repaint;
  RandomFrames gen{std::mt19937(67), 9, 7};
  const std::int32_t sizes[][2] = {{4, 8}, {5, 9}, {3, 3}};
  for (int round = 0; round < 300; ++round) {
    std::vector<Cell> a_cells(63);
    for (auto& c : a_cells) c = gen.random_cell();
    std::vector<Cell> b_cells = a_cells;
    const int changes = 1 + static_cast<int>(gen.rng() % 5);
    for (int i = 0; i < changes; ++i) b_cells[gen.rng() % b_cells.size()] = gen.random_cell();
    const Buffer a = gen.build(a_cells);
    const Buffer b = gen.build(b_cells);
    const auto& size = sizes[round % std::size(sizes)];
    const OutputColorMode mode = qartore::render::all_output_color_modes[round % 3];
    // Size and mode move together on round % 3 while the rule alternates on round % 2, which gives
    // six combinations of 50 rounds each.
    const Repaint rule = round % 2 ? Repaint::Reached : Repaint::Neighbours;
    TestAtlas atlas(size[0], size[1]);
    Image before = image_for(a, atlas);
    rasterize_changed(a, nullptr, atlas, before.pixels, before.stride, mode);
    Image incremental = before;
    std::vector<DamageRect> repainted{{0, 0, 1, 1}};  // emptied first
    rasterize_changed(b, &a, atlas, incremental.pixels, incremental.stride, mode, &repainted, rule);
    Image fresh = image_for(b, atlas, 0x5A);
    rasterize_changed(b, nullptr, atlas, fresh.pixels, fresh.stride, mode);
    ASSERT_TRUE(incremental.pixels == fresh.pixels) << "round " << round;

    // Counts how many rectangles hold each cell: more than one means an overlap, and zero means
    // that the cell must look as it did before.
    std::vector<int> cover(63, 0);
    for (const DamageRect& r : repainted) {
      for (std::int32_t y = r.y0; y < r.y1; ++y) {
        for (std::int32_t x = r.x0; x < r.x1; ++x) ++cover[static_cast<std::size_t>(y * 9 + x)];
      }
    }
    for (std::size_t i = 0; i < before.pixels.size(); ++i) {
      // Goes from a byte to its cell. With 4 × 8 cells the stride is 144, so byte 1300 lies in
      // pixel row 9 at pixel 1, which is cell column 0, row 1.
      const std::size_t px = (i % before.stride) / 4 / static_cast<std::size_t>(size[0]);
      const std::size_t py = i / before.stride / static_cast<std::size_t>(size[1]);
      const int covered = cover[py * 9 + px];
      ASSERT_LE(covered, 1) << "round " << round << ": overlapping rectangles at cell " << px << "," << py;
      if (covered == 0) {
        // The incremental image was already found equal to `fresh`, so this comparison shows that
        // no changed pixel lies outside the rectangles.
        ASSERT_EQ(before.pixels[i], fresh.pixels[i]) << "round " << round << ": cell " << px << "," << py;
      }
    }
  }
}

// Which cells each rule repaints around one change in a 5 × 5 frame: the
// narrower rule takes a neighbour only where a glyph, old or new, reaches.
TEST(RasterFrame, TheReachedRuleRepaintsWhereGlyphsReach) {
  using qartore::fb::raster::Repaint;
  struct Case {
    const char* name;
    std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, Cell>> before, after;
    std::vector<DamageRect> reached;
    std::vector<DamageRect> neighbours;
  };
  const Cell o = text_cell("O");
  const Cell block = text_cell("█");
  // The cases below expect this "x" to draw no ink, so it changes a cell without reaching any
  // neighbour.
  const Cell blank = text_cell("x");
  // Taking away an overhanging "O" repaints all nine cells even under the narrower rule, because
  // its old ink lies in the neighbours and has to be cleared. The wide glyph at (1, 2) fills
  // columns 1 and 2, so the narrower rule gives {1, 2, 3, 3} and the other goes one cell further
  // on each side, to {0, 1, 4, 4}.
  const std::vector<Case> cases = {
      {"ink inside its cell", {}, {{{2, 2}, block}}, {{2, 2, 3, 3}}, {{1, 1, 4, 4}}},
      {"no ink at all", {}, {{{2, 2}, blank}}, {{2, 2, 3, 3}}, {{1, 1, 4, 4}}},
      {"a colour only", {}, {{{2, 2}, Cell::narrow(" ", std::nullopt, Color{1, 2, 3}, 0)}}, {{2, 2, 3, 3}}, {{1, 1, 4, 4}}},
      {"an overhanging glyph drawn", {}, {{{2, 2}, o}}, {{1, 1, 4, 4}}, {{1, 1, 4, 4}}},
      {"an overhanging glyph taken away", {{{2, 2}, o}}, {{{2, 2}, blank}}, {{1, 1, 4, 4}}, {{1, 1, 4, 4}}},
      {"an overhang in a corner, clipped", {}, {{{0, 0}, o}}, {{0, 0, 2, 2}}, {{0, 0, 2, 2}}},
      {"a colour image past its cell", {}, {{{2, 2}, text_cell("E")}}, {{1, 1, 4, 4}}, {{1, 1, 4, 4}}},
      {"a wide glyph reaches its second cell", {}, {{{1, 2}, Cell::wide("W", std::nullopt, std::nullopt, 0)}},
       {{1, 2, 3, 3}}, {{0, 1, 4, 4}}},
      {"far-apart changes, one rectangle each", {}, {{{0, 0}, block}, {{4, 4}, block}},
       {{0, 0, 1, 1}, {4, 4, 5, 5}}, {{0, 0, 2, 2}, {3, 3, 5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer a = blank_frame(5, 5);
    for (const auto& [at, cell] : c.before) a = with_cell(a, at.first, at.second, cell);
    // The `after` cells are laid over `before`, so a case lists only what changes.
    Buffer b = a;
    for (const auto& [at, cell] : c.after) b = with_cell(b, at.first, at.second, cell);
    for (const auto& [rule, want] : {std::pair{Repaint::Reached, c.reached}, std::pair{Repaint::Neighbours, c.neighbours}}) {
      TestAtlas atlas(4, 8);
      Image image = image_for(b, atlas);
      rasterize_changed(a, nullptr, atlas, image.pixels, image.stride, OutputColorMode::Truecolor);
      std::vector<DamageRect> repainted;
      rasterize_changed(b, &a, atlas, image.pixels, image.stride, OutputColorMode::Truecolor, &repainted, rule);
      EXPECT_EQ(repainted, want) << (rule == Repaint::Reached ? "reached" : "neighbours");
    }
  }
}

// The first frame, or one of another size, is repainted and handed back whole.
TEST(RasterFrame, AWholePaintHandsBackTheWholeFrame) {
  const Buffer small = blank_frame(3, 2);
  const Buffer frame = with_cell(blank_frame(4, 3), 1, 1, text_cell("O"));
  TestAtlas atlas(2, 3);
  Image image = image_for(frame, atlas);
  std::vector<DamageRect> repainted;
  // The cast gives both entries the same type, which the braced list needs for its element type to
  // be deduced.
  for (const Buffer* previous : {static_cast<const Buffer*>(nullptr), &small}) {
    rasterize_changed(frame, previous, atlas, image.pixels, image.stride, OutputColorMode::Truecolor, &repainted,
                      qartore::fb::raster::Repaint::Reached);
    EXPECT_EQ(repainted, (std::vector<DamageRect>{{0, 0, 4, 3}}));
  }
  // The vector still holds the whole frame from the loop, so it has to be emptied even when
  // nothing is painted.
  rasterize_changed(frame, &frame, atlas, image.pixels, image.stride, OutputColorMode::Truecolor, &repainted);
  EXPECT_TRUE(repainted.empty());
}

// A glyph's ink depends on its boldness: a bold glyph reaching into the
// repaint is drawn though the same text in plain, seen first, has no ink.
TEST(RasterFrame, BoldAndPlainGlyphsAreTheirOwnInk) {
  using qartore::fb::raster::Repaint;
  Buffer a = blank_frame(8, 4);
  const Cell plain = text_cell("B");
  Cell bold = plain;
  bold.modifier = Modifier::BOLD;
  // The change at (1, 1) has plain glyphs from row 0 around it, and they are met before the bold
  // one at (4, 2). The change at (5, 2) repaints a cell next to the bold glyph, whose overhang
  // must be drawn there again. If ink were remembered by text alone, the answer for the plain
  // glyph would hide that overhang and the repaint would lose it.
  for (std::int32_t x = 0; x < 8; ++x) a = with_cell(a, x, 0, plain);
  a = with_cell(a, 4, 2, bold);
  const Buffer b = with_cell(with_cell(a, 1, 1, text_cell("█")), 5, 2, text_cell("█"));
  for (const Repaint rule : {Repaint::Neighbours, Repaint::Reached}) {
    TestAtlas atlas(4, 8);
    Image incremental = image_for(a, atlas);
    rasterize_changed(a, nullptr, atlas, incremental.pixels, incremental.stride, OutputColorMode::Truecolor);
    rasterize_changed(b, &a, atlas, incremental.pixels, incremental.stride, OutputColorMode::Truecolor, nullptr, rule);
    Image fresh = image_for(b, atlas);
    rasterize_changed(b, nullptr, atlas, fresh.pixels, fresh.stride, OutputColorMode::Truecolor);
    EXPECT_TRUE(incremental.pixels == fresh.pixels) << (rule == Repaint::Reached ? "reached" : "neighbours");
  }
}

using RasterDeathTest = ::testing::Test;

// GoogleTest runs suites whose names end in DeathTest before the others. EXPECT_DEATH runs its
// statement in a child process, so `image` stays as it was for the next check. The frame is 12 ×
// 10 pixels, with a stride of 48 and 480 bytes in all; the first call passes a stride of 47 and
// the second 479 bytes, so each falls short by exactly one.
TEST_F(RasterDeathTest, BrokenSizesStop) {
  const Buffer frame = blank_frame(3, 2);
  TestAtlas atlas(4, 5);
  Image image = image_for(frame, atlas);
  EXPECT_DEATH(rasterize_changed(frame, nullptr, atlas, image.pixels, image.stride - 1, OutputColorMode::Truecolor),
               "frame stride is too small");
  EXPECT_DEATH(rasterize_changed(frame, nullptr, atlas, std::span(image.pixels).first(image.pixels.size() - 1),
                                 image.stride, OutputColorMode::Truecolor),
               "frame buffer is too small");
  const GlyphBitmap negative{{}, -1, 2, 0, 0, false};
  EXPECT_DEATH(qartore::fb::raster::blit(image.pixels, image.stride, 12, 10, 0, 0, negative, Color{}, {0, 0, 12, 10},
                                         OutputColorMode::Truecolor),
               "glyph size is negative");
}

}  // namespace

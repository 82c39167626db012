/*
 * Tests the path from a picture to saved sprite files: decoding and keying, downscaling, merging
 * two converter passes by transparency, reducing to each colour mode, saving under a root and
 * flattening a texture stack. The helpers at the top build inputs in memory, such as a bare PNG
 * header and a two-glyph dataset, so the first tests call one stage at a time without a converter.
 * The SpriteImportRun tests then run whole imports through a fixture that supplies a root folder,
 * swaps in a fake converter script or hides the converter, and tells whether the temporary folder
 * is empty. Tests that write files name their folder by process id or use the fixture's root.
 */
#include "qartore/sprite_import/import.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qartore/core/file_open.hpp"
#include "qartore/glyph_raster/glyph_raster.hpp"
#include "qartore/render/texture.hpp"
#include "qartore/sprite_import/merge.hpp"
#include "tests/qartore/sprite_import/converter_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qartore::image::RgbaImage;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::OutputColorMode;
using qartore::render::Sprite;
using namespace qartore::sprite_import;
using sprite_import_testing::ConverterTest;
using sprite_import_testing::disc_picture;
using sprite_import_testing::rgb_png;
using sprite_import_testing::write_file;

// Binary mode keeps line endings as they are on disk, so the parsed text is what was saved. A file
// that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts at byte 3 and steps by 4, which picks the A of each RGBA pixel in row order.
std::vector<std::uint8_t> alphas(const RgbaImage& image) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) out.push_back(image.pixels[i]);
  return out;
}

// A PNG signature and a header chunk claiming the size, and nothing after it.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
  // The chunk is built without its length because a PNG checksum covers the type and the data but
  // not the length field.
  std::string chunk = "IHDR";
  for (const std::uint32_t v : {width, height}) {
    // PNG numbers are big-endian, so the highest byte goes first: 16385 (0x4001) becomes 00 00 40
    // 01.
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>(v >> shift & 0xFF);
  }
  // The explicit length is needed: the literal holds NUL bytes, and without it the string would
  // end at the first one.
  chunk += std::string("\x08\x06\x00\x00\x00", 5);
  // The checksum has to be right, or the decoder could refuse the header as damaged before it
  // looks at the size this helper is meant to test.
  const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), chunk.size()));
  // Twelve bytes: the eight of the signature and a four-byte chunk length. That length is 13, for
  // the two 4-byte sizes and the five bytes after them; the type is not counted.
  std::string bytes("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
  bytes += chunk;
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(crc >> shift & 0xFF);
  return bytes;
}

// Two glyphs, blank and full block, sampled at six circles: enough for the
// glyph conversion to tell ink from ground.
qartore::glyph_raster::GlyphDataset two_glyph_dataset() {
  // The six circles stand in two columns and three rows: k % 2 picks x, k / 2 picks y. For k = 3
  // that gives cx 0.75 and cy 0.2 + 0.3 = 0.5.
  std::string samples;
  for (int k = 0; k < 6; ++k) {
    samples += (k ? "," : "") + std::string("{\"cx\":") + (k % 2 ? "0.75" : "0.25") + ",\"cy\":" +
               std::to_string(0.2 + 0.3 * (k / 2)) + ",\"radius\":0.2}";
  }
  // Each vector has one value for each of the six samples, and so has the normalization list, so
  // the three lengths must change together.
  const std::string text = "{\"sampler\":{\"samples\":[" + samples +
                           "],\"normalization_max\":[1,1,1,1,1,1]},\"glyphs\":["
                           "{\"ch\":\" \",\"vector\":[0,0,0,0,0,0]},{\"ch\":\"█\",\"vector\":[1,1,1,1,1,1]}]}";
  return qartore::glyph_raster::GlyphDataset::from_json(text).value();
}

// The same pixels are decoded twice, and the outcome differs only by whether the PNG has an alpha
// channel.
TEST(SpriteImportImages, AnImageWithoutAlphaIsKeyedByItsTopLeftColour) {
  // White, red, white, white: the three whites go, the top-left one too.
  const RgbaImage picture{2, 2, {255, 255, 255, 255, 200, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}};
  auto keyed = decode_bytes_and_key(rgb_png(picture));
  ASSERT_TRUE(keyed) << keyed.error().message();
  EXPECT_EQ(alphas(*keyed), (std::vector<std::uint8_t>{0, 255, 0, 0}));

  // With an alpha channel the picture's own transparency stands: nothing is keyed, though the
  // top-left pixel is the same white, and the pixels come back unchanged.
  auto with_alpha = decode_bytes_and_key(qartore::image::encode_png(picture).value());
  ASSERT_TRUE(with_alpha);
  EXPECT_EQ(*with_alpha, picture);
}

// Covers input that must end in an error: bad bytes, sizes over a bound, zero sizes and a missing
// file. The headers have no pixel data, so a large claimed size costs nothing here.
TEST(SpriteImportImages, RefusalsBeforeAnyPixelIsMade) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message_start;
  };
  // The two bounds are separate. 16385 x 1 is too wide though it has few pixels, while 9000 x 9000
  // keeps each side below that width but comes to 81 million pixels.
  const std::vector<Case> cases = {
      {"not a picture", "hello", "failed to decode image: "},
      {"wider than the bound", png_header_only(16385, 1), "failed to decode image: "},
      {"more pixels than the bound", png_header_only(9000, 9000), "failed to decode image: "},
      {"zero width", png_header_only(0, 4), "failed to decode image: "},
  };
  for (const Case& c : cases) {
    auto result = decode_bytes_and_key(c.bytes);
    ASSERT_FALSE(result) << c.name;
    // rfind with position 0 matches only at the start, so this is a prefix test; the rest of the
    // message is free to vary and is printed on failure.
    EXPECT_EQ(result.error().message().rfind(c.message_start, 0), 0u) << c.name << ": " << result.error().message();
  }
  // A zero side is refused in either direction and for both values of the flag.
  EXPECT_EQ(prepare_decoded_image(RgbaImage{0, 3, {}}, false).error().message(), "image has zero size");
  EXPECT_EQ(prepare_decoded_image(RgbaImage{3, 0, {}}, true).error().message(), "image has zero size");
  auto missing = decode_and_key("/nonexistent/picture.png");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "io error: No such file or directory");
}

// The picture must fit a box of 8 x 16 pixels for each cell asked for, keeping its proportions,
// and is never enlarged.
TEST(SpriteImportImages, DownscalingToCells) {
  const RgbaImage wide{100, 50, std::vector<std::uint8_t>(100 * 50 * 4, 9)};
  struct Case {
    const char* name;
    std::int32_t a, b;
    std::uint32_t width, height;
  };
  // Traced: 8 x 2 cells give a 64 x 32 box, so the scale is 64/100 = 0.64 and the result 64 x 32.
  // Sizes of -5 and 0 count as 1 x 1, an 8 x 16 box; the width binds at 0.08, giving 8 x 4. The
  // largest 32-bit sizes would overflow 32-bit arithmetic when multiplied by 8 or 16, yet must act
  // as no limit.
  const std::vector<Case> cases = {
      {"10 x 3 cells, doubled: 160 x 96 holds it", 20, 6, 100, 50},
      {"4 x 1 cells, doubled: 64 x 32, scale 0.64", 8, 2, 64, 32},
      {"the preview of 4 x 1: 32 x 16", 4, 1, 32, 16},
      {"sizes below 1 count as 1", -5, 0, 8, 4},
      {"no limit at all", 2147483647, 2147483647, 100, 50},
  };
  for (const Case& c : cases) {
    const RgbaImage out = downscale_to_cells(wide, c.a, c.b);
    EXPECT_EQ(out.width, c.width) << c.name;
    EXPECT_EQ(out.height, c.height) << c.name;
    EXPECT_EQ(out.pixels.size(), std::size_t{c.width} * c.height * 4) << c.name;
  }
  // Nearest neighbour: every second pixel of a 16-pixel row shrunk to 8.
  RgbaImage row{16, 1, {}};
  // Each pixel's red value is its own column, so the output tells which source pixel was picked.
  for (std::uint8_t x = 0; x < 16; ++x) row.pixels.insert(row.pixels.end(), {x, x, x, 255});
  const RgbaImage half = downscale_to_cells(row, 1, 1);
  ASSERT_EQ(half.width, 8u);
  // Output x must hold source column 2x exactly. Averaging neighbours would give values between
  // two columns instead.
  for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(half.pixels[x * 4], 2 * x);
}

// A cell takes the foreground pass when the clear share of its mask area is above the threshold
// and that pass has such a cell; otherwise it keeps the full pass.
TEST(SpriteImportMerge, CellsTakeThePassTheirTransparencyAsksFor) {
  // Two by two cells over a mask clear on the left half, opaque on the right.
  const AlphaMask mask{{0, 255, 0, 255}, 2, 2};
  Sprite full = Sprite::make(2, 2).value();
  // The foreground sprite is one row shorter than the full one, so the lower left cell is clear
  // but has nothing to take and stays F.
  Sprite fg = Sprite::make(2, 1).value();
  for (std::int32_t y = 0; y < 2; ++y) {
    for (std::int32_t x = 0; x < 2; ++x) (void)full.write_cell(x, y, Cell::narrow("F", Color{1, 1, 1}, Color{2, 2, 2}, 0));
  }
  for (std::int32_t x = 0; x < 2; ++x) (void)fg.write_cell(x, 0, Cell::narrow("g", Color{3, 3, 3}, std::nullopt, 0));
  // Flattens a sprite to one character a cell, in the order cells() yields them, with a dot where
  // a cell has no text.
  const auto glyphs = [](const Sprite& s) {
    std::string out;
    for (const auto placed : s.cells()) out += std::string(placed.cell.glyph.text().value_or("."));
    return out;
  };
  struct Case {
    float threshold;
    std::string glyphs;
  };
  // The left cells have a clear ratio of 1 and the right ones 0. At 1.0 no ratio exceeds the
  // threshold, so the full pass is kept everywhere; at 0.0 the opaque cells still do not exceed
  // it, so only the top left one changes.
  for (const Case& c : std::vector<Case>{{0.1f, "gFFF"}, {1.0f, "FFFF"}, {0.0f, "gFFF"}}) {
    auto merged = merge_sprites(full, fg, mask, c.threshold);
    ASSERT_TRUE(merged);
    EXPECT_EQ(glyphs(*merged), c.glyphs) << c.threshold;
  }
  // A ratio equal to the threshold keeps the full pass.
  const AlphaMask half{{0, 255}, 2, 1};
  Sprite one = Sprite::make(1, 1).value();
  (void)one.write_cell(0, 0, Cell::narrow("F", std::nullopt, std::nullopt, 0));
  Sprite other = Sprite::make(1, 1).value();
  (void)other.write_cell(0, 0, Cell::narrow("g", std::nullopt, std::nullopt, 0));
  EXPECT_EQ(glyphs(merge_sprites(one, other, half, 0.5f).value()), "F");
  EXPECT_EQ(glyphs(merge_sprites(one, other, half, 0.49f).value()), "g");
}

// A full block hides its background, so the merge copies the colour the block shows to both
// channels. That colour is the foreground, or the background when the cell is reversed.
TEST(SpriteImportMerge, SolidBlocksShowOneColourOnBothChannels) {
  const AlphaMask opaque{{255}, 1, 1};
  struct Case {
    const char* name;
    Cell cell;
    std::optional<Color> fg, bg;
  };
  Cell reversed = Cell::narrow("█", std::nullopt, Color{9, 8, 7}, 0);
  reversed.modifier = qartore::render::Modifier::REVERSE;
  // Without a foreground there is no shown colour to copy, so the third cell keeps its background.
  // The half block shows both colours and must not be touched.
  const std::vector<Case> cases = {
      {"reverse with a background", reversed, Color{9, 8, 7}, Color{9, 8, 7}},
      {"a foreground", Cell::narrow("█", Color{1, 2, 3}, Color{4, 5, 6}, 0), Color{1, 2, 3}, Color{1, 2, 3}},
      {"no shown colour", Cell::narrow("█", std::nullopt, Color{4, 5, 6}, 0), std::nullopt, Color{4, 5, 6}},
      {"another glyph", Cell::narrow("▀", Color{1, 2, 3}, Color{4, 5, 6}, 0), Color{1, 2, 3}, Color{4, 5, 6}},
  };
  for (const Case& c : cases) {
    // Both passes are the same sprite and the mask is opaque, so any difference in the result
    // comes from the block rule alone.
    Sprite full = Sprite::make(1, 1).value();
    (void)full.write_cell(0, 0, c.cell);
    const Sprite merged = merge_sprites(full, full, opaque, 0.1f).value();
    EXPECT_EQ(merged.cell(0, 0)->fg, c.fg) << c.name;
    EXPECT_EQ(merged.cell(0, 0)->bg, c.bg) << c.name;
    EXPECT_EQ(merged.cell(0, 0)->modifier, c.cell.modifier) << c.name;
  }
}

// A saved set gives one file for each mode, named by the stem and a suffix for the mode, and the
// paths come back in the order of the set.
TEST(SpriteImportFiles, SpriteSetsAndTheirPaths) {
  const fs::path root = fs::path(::testing::TempDir()) / ("sprite-set-" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left.
  fs::remove_all(root);
  Sprite sprite = Sprite::make(2, 1).value();
  (void)sprite.write_cell(0, 0, Cell::narrow("A", Color{255, 0, 0}, std::nullopt, 0));
  const SpriteSet set = {{OutputColorMode::Truecolor, sprite},
                         {OutputColorMode::Indexed256, qartore::render::reduce_sprite(sprite, OutputColorMode::Indexed256)},
                         {OutputColorMode::Ansi16, qartore::render::reduce_sprite(sprite, OutputColorMode::Ansi16)}};
  // The folders a and b do not exist yet; saving makes them.
  auto written = save_sprite_set(set, root, "a/b/c");
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(*written, (std::vector<fs::path>{root / "a" / "b" / "c.ans", root / "a" / "b" / "c.256.ans",
                                             root / "a" / "b" / "c.16.ans"}));
  for (std::size_t i = 0; i < 3; ++i) {
    // Each file must parse back to the very sprite of its mode, so saving loses neither glyphs nor
    // colours.
    EXPECT_EQ(Sprite::from_ansi(slurp((*written)[i])).value(), set[i].second) << i;
  }
  EXPECT_EQ(asset_relative_to_fs("/r", "x/y.ans"), fs::path("/r/x/y.ans"));

  // Stems must be plain relative paths with forward slashes. An empty stem, an absolute one, an
  // empty, dot or parent part and a backslash are refused, and the message repeats the stem as
  // given.
  for (const char* stem : {"", "../escape", "/abs/c", "a//b", "a/./b", "a\\b"}) {
    auto refused = save_sprite_set(set, root / "refused", stem);
    ASSERT_FALSE(refused) << stem;
    EXPECT_EQ(refused.error().message(), std::string("invalid asset path: ") + stem);
  }
  // The check comes before any folder is made, so a refused save leaves no trace of its root.
  EXPECT_FALSE(fs::exists(root / "refused"));
  EXPECT_FALSE(fs::exists(root.parent_path() / "escape.ans"));
  EXPECT_TRUE(save_sprite_set({}, root, "none")->empty());
  fs::remove_all(root);
}

// A folder inside the root that is a link is followed only while it stays
// inside: a save never writes where the root does not reach.
TEST(SpriteImportFiles, ALinkOutOfTheRootIsNotFollowed) {
  const fs::path base = fs::path(::testing::TempDir()) / ("sprite-links-" + std::to_string(::getpid()));
  fs::remove_all(base);
  const fs::path root = base / "root";
  fs::create_directories(root / "inside");
  fs::create_directories(base / "elsewhere");
  // The error_code overloads report a failure instead of throwing, so a system or account that
  // cannot make links skips the test. The second link is tried only if the first was made, which
  // keeps the first error.
  std::error_code linked;
  fs::create_directory_symlink(base / "elsewhere", root / "out", linked);
  if (!linked) fs::create_directory_symlink(root / "inside", root / "in", linked);
  if (linked) GTEST_SKIP() << "no links here: " << linked.message();
  using qartore::sprite_import::check_within_root;
  // The folder "new" does not exist: parts still to be made are accepted, since the check runs
  // before a save creates them.
  EXPECT_TRUE(check_within_root(root, root / "inside" / "new" / "x.ans"));
  EXPECT_TRUE(check_within_root(root, root / "in" / "x.ans")) << "a link that stays inside";
  EXPECT_TRUE(check_within_root(root, root / "x.ans"));
  const auto refused = check_within_root(root, root / "out" / "deeper" / "x.ans");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, qartore::core::IoErrorKind::PermissionDenied);
  // The message names the link itself, "out", and not the deeper path that was asked for.
  EXPECT_EQ(refused.error().message(), "out is a link leading out of " + qartore::core::path_to_utf8(root));

  Sprite sprite = Sprite::make(1, 1).value();
  const SpriteSet set = {{OutputColorMode::Truecolor, sprite}};
  EXPECT_FALSE(save_sprite_set(set, root, "out/x"));
  EXPECT_TRUE(fs::is_empty(base / "elsewhere")) << "nothing written or made through the link";
  fs::remove_all(base);
}

TEST(SpriteImportFiles, FlatteningATexture) {
  const fs::path root = fs::path(::testing::TempDir()) / ("flatten-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "t");
  // Each temporary stream closes at the end of its statement, so the files are complete on disk
  // before flattening reads them.
  std::ofstream(root / "t/box.ans") << "\x1b[31mAB\x1b[0m";
  std::ofstream(root / "t/box.overlay.ans") << " \x1b[32mC\x1b[0m";
  std::ofstream(root / "t/box.mask.ans") << "x ";
  std::ofstream(root / "t/box.hits.ans") << "hh";
  // Traced by cell: the mask's x clears the first cell, dropping the A. In the second the mask is
  // blank and the overlay's C replaces the B. Overlay and mask are then merged into the base and
  // their files removed, while the hits file stays.
  auto count = flatten_texture_stack(root, "t/box");
  ASSERT_TRUE(count) << count.error().message();
  // Every mode gets a base: the truecolour one reduced where a mode had none.
  EXPECT_EQ(*count, 3u);
  EXPECT_TRUE(fs::exists(root / "t/box.16.ans"));
  EXPECT_FALSE(fs::exists(root / "t/box.overlay.ans"));
  EXPECT_FALSE(fs::exists(root / "t/box.mask.ans"));
  EXPECT_TRUE(fs::exists(root / "t/box.hits.ans"));
  const Sprite flat = Sprite::from_ansi(slurp(root / "t/box.ans")).value();
  EXPECT_FALSE(flat.cell(0, 0)->glyph.has_text());  // masked
  EXPECT_EQ(flat.cell(1, 0)->glyph.text(), std::string_view("C"));

  auto missing = flatten_texture_stack(root, "t/none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, qartore::core::IoErrorKind::NotFound);
  EXPECT_EQ(missing.error().message(), "texture stack has no truecolour base: t/none");
  fs::remove_all(root);
}

using SpriteImportRun = ConverterTest;

// Runs the built-in conversion, which needs a dataset and no outside program.
TEST_F(SpriteImportRun, TheGlyphConversion) {
  const fs::path png = write_file(root() / "disc.png", rgb_png(disc_picture(32, 32)));
  SpriteImportRequest request{png, 16, 8, 0.1f, ImportConverter::Ascii, OutputColorMode::Truecolor};
  EXPECT_EQ(import_sprite_set(request, nullptr).error().message(), "glyph dataset error: no glyph dataset supplied");
  SpriteImportRequest unreadable = request;
  unreadable.source = root() / "missing.png";
  // There is no dataset here either, yet the read error is the one reported: the source is read
  // before the dataset is asked for.
  EXPECT_EQ(import_sprite_set(unreadable, nullptr).error().message(), "io error: No such file or directory");

  const auto dataset = two_glyph_dataset();
  auto set = import_sprite_set(request, &dataset);
  ASSERT_TRUE(set) << set.error().message();
  ASSERT_EQ(set->size(), 3u);
  EXPECT_EQ((*set)[0].first, OutputColorMode::Truecolor);
  // This converter draws once, in truecolour; the other two modes are reductions of that sprite.
  EXPECT_EQ((*set)[1].second, qartore::render::reduce_sprite((*set)[0].second, OutputColorMode::Indexed256));
  EXPECT_EQ((*set)[2].second, qartore::render::reduce_sprite((*set)[0].second, OutputColorMode::Ansi16));
  EXPECT_EQ((*set)[0].second.size(), (qartore::core::Size2i{16, 8}));
  // The keyed white ground stays empty; the disc is drawn.
  EXPECT_FALSE(qartore::render::is_visible(*(*set)[0].second.cell(0, 0)));
  EXPECT_TRUE(qartore::render::is_visible(*(*set)[0].second.cell(8, 3)));

  auto written = save_sprite_set(*set, root() / "out", "sprites/disc");
  ASSERT_TRUE(written);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(Sprite::from_ansi(slurp((*written)[i])).value(), (*set)[i].second);

  auto preview = import_sprite_preview(request, &dataset);
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->size(), (qartore::core::Size2i{16, 8}));
}

// Whatever way the converter fails, the import must report that cause and remove its working
// folder, both for a full set and for a preview.
TEST_F(SpriteImportRun, ConverterFailuresLeaveNoWorkingFolder) {
  const fs::path png = write_file(root() / "disc.png", rgb_png(disc_picture(32, 32)));
  const SpriteImportRequest request{png, 10, 4, 0.1f, ImportConverter::Chafa, OutputColorMode::Ansi16};
  const fs::path calls = root() / "calls";
  struct Case {
    const char* name;
    const char* script;  // null: no chafa
    std::string error;
    std::chrono::milliseconds limit = 30s;
  };
  // The fake tells the two passes apart by --fg-only among its arguments. In the last case the
  // foreground pass is 9 columns against 10, and passes of different widths cannot be laid over
  // each other. Only the hanging case shortens the limit, so the test need not wait 30 seconds.
  const std::vector<Case> cases = {
      {"missing", nullptr, "chafa is not installed or not on PATH"},
      {"failing", "echo 'no memory' >&2; exit 1", "chafa failed: no memory\n"},
      {"hanging", "sleep 30", "chafa failed: timed out after 0.25s", 250ms},
      {"flooding", "exec yes", "chafa failed: output larger than 16777216 bytes"},
      {"a narrower foreground pass",
       "case \"$*\" in *--fg-only*) printf 'ABCDEFGHI\\nABCDEFGHI\\nABCDEFGHI\\nABCDEFGHI\\n';; "
       "*) printf 'ABCDEFGHIJ\\nABCDEFGHIJ\\nABCDEFGHIJ\\nABCDEFGHIJ\\n';; esac",
       "chafa passes disagree on size: full=10x4, fg=9x4"},
  };
  for (const Case& c : cases) {
    if (c.script) {
      // The log line is written before the script proper, so a run counts even if it then fails or
      // is killed.
      install_fake(std::string("echo x >> '") + calls.string() + "'\n" + c.script);
    } else {
      hide_chafa();
    }
    for (const bool preview : {false, true}) {
      const std::string error = preview ? import_sprite_preview(request, nullptr, c.limit).error().message()
                                        : import_sprite_set(request, nullptr, c.limit).error().message();
      EXPECT_EQ(error, c.error) << c.name << (preview ? " (preview)" : "");
      EXPECT_TRUE(temp_is_empty()) << c.name;
    }
  }
  // The first failure ends the import: one run for each failed import above
  // (the size check runs two of them).
  std::ifstream in(calls);
  std::string line;
  int runs = 0;
  while (std::getline(in, line)) ++runs;
  // Three cases stop at their first run, and each is tried as a set and as a preview: 3 x 2 = 6.
  // The size case needs both passes each time: 2 x 2 = 4. The missing converter adds nothing, so
  // the log has 10 lines.
  EXPECT_EQ(runs, 2 * 3 + 2 * 2);

  // A picture that cannot be read runs no converter.
  std::filesystem::remove(calls);
  install_fake("echo x >> '" + calls.string() + "'");
  SpriteImportRequest broken = request;
  broken.source = write_file(root() / "broken.png", "not a picture");
  EXPECT_EQ(import_sprite_set(broken, nullptr).error().message().rfind("failed to decode image: ", 0), 0u);
  EXPECT_FALSE(fs::exists(calls));
}

// A stop asked of the import's control ends it as Cancelled wherever it is:
// before the file is read (no converter runs), or while the converter runs
// (the stop is asked once the fake converter has started, and it is killed).
// Either way no working folder is left.
TEST_F(SpriteImportRun, AStopEndsTheImportAndLeavesNothing) {
  const fs::path png = write_file(root() / "disc.png", rgb_png(disc_picture(32, 32)));
  const SpriteImportRequest request{png, 10, 4, 0.1f, ImportConverter::Chafa, OutputColorMode::Truecolor};
  const fs::path started = root() / "started";
  install_fake("touch '" + started.string() + "'; sleep 30");

  qartore::core::WorkControl before;
  before.cancel();
  EXPECT_EQ(import_sprite_set(request, nullptr, 30s, &before).error(),
            SpriteImportError{SpriteImportError::Cancelled{}});
  EXPECT_FALSE(fs::exists(started));
  // The stage stays where the stop was noticed, so it tells how far the import came.
  EXPECT_EQ(before.stage(), static_cast<std::uint32_t>(ImportStage::Reading));

  for (const bool preview : {false, true}) {
    // The marker of the round before must go first, or the stopper would cancel at once and not
    // while the converter runs.
    fs::remove(started);
    qartore::core::WorkControl during;
    // Lets the stopper leave its loop if the import returns without ever starting the converter.
    // It must be set before the join, which would otherwise wait for ever.
    std::atomic<bool> returned{false};
    std::thread stopper([&] {
      while (!fs::exists(started) && !returned) std::this_thread::yield();
      during.cancel();
    });
    const auto error = preview ? import_sprite_preview(request, nullptr, 30s, &during).error()
                               : import_sprite_set(request, nullptr, 30s, &during).error();
    returned = true;
    stopper.join();
    EXPECT_EQ(error, SpriteImportError{SpriteImportError::Cancelled{}}) << error.message();
    EXPECT_EQ(error.message(), "cancelled");
    EXPECT_EQ(during.stage(), static_cast<std::uint32_t>(ImportStage::Converting));
    EXPECT_TRUE(temp_is_empty());
  }

  // Reading, decoding and keying each look for the stop.
  qartore::core::WorkControl stopped;
  stopped.cancel();
  EXPECT_EQ(decode_and_key(png, &stopped).error(), SpriteImportError{SpriteImportError::Cancelled{}});
  EXPECT_EQ(decode_bytes_and_key(rgb_png(disc_picture(8, 8)), &stopped).error(),
            SpriteImportError{SpriteImportError::Cancelled{}});
  EXPECT_EQ(prepare_decoded_image(disc_picture(8, 8), false, &stopped).error(),
            SpriteImportError{SpriteImportError::Cancelled{}});
}

// A foreground pass may have fewer rows than the full one, unlike fewer columns, which is an
// error.
TEST_F(SpriteImportRun, AShorterForegroundPassIsTopUpFromTheFullOne) {
  install_fake(
      "case \"$*\" in *--fg-only*) printf 'gg\\n';; "
      "*) printf 'FF\\nFF\\n';; esac");
  // All bytes are 255 and the PNG has no alpha, so the white key clears the whole picture and each
  // cell's clear ratio is 1, above the threshold of 0.1.
  const fs::path png = write_file(root() / "clear.png", rgb_png(RgbaImage{2, 2, std::vector<std::uint8_t>(16, 255)}));
  const SpriteImportRequest request{png, 2, 2, 0.1f, ImportConverter::Chafa, OutputColorMode::Truecolor};
  auto set = import_sprite_set(request, nullptr);
  ASSERT_TRUE(set) << set.error().message();
  // All clear (keyed white): the first row from the foreground pass, the second from the full one.
  for (const auto& [mode, sprite] : *set) {
    // The fake prints no colours, so reducing to a smaller palette changes nothing and one
    // expected sprite serves all modes.
    EXPECT_EQ(Sprite::from_ansi("gg\nFF").value(), sprite) << static_cast<int>(mode);
  }
  EXPECT_TRUE(temp_is_empty());
}

// With the real converter: a picture becomes three sprite files that read back.
TEST_F(SpriteImportRun, TheRealConverterMakesThreeSpriteFiles) {
  const fs::path png = write_file(root() / "disc.png", rgb_png(disc_picture(32, 32)));
  const SpriteImportRequest request{png, 16, 8, 0.1f, ImportConverter::Chafa, OutputColorMode::Truecolor};
  auto set = import_sprite_set(request, nullptr);
  ASSERT_TRUE(set) << set.error().message();
  ASSERT_EQ(set->size(), 3u);
  auto written = save_sprite_set(*set, root() / "assets", "sprites/disc");
  ASSERT_TRUE(written) << written.error().message();
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*set)[i].second.size(), (qartore::core::Size2i{16, 8}));
    EXPECT_EQ(Sprite::from_ansi(slurp((*written)[i])).value(), (*set)[i].second);
  }
  // The keyed ground is clear: the corner cell has no colour behind it.
  EXPECT_FALSE((*set)[0].second.cell(0, 0)->bg.has_value());
  EXPECT_TRUE(temp_is_empty());
  auto preview = import_sprite_preview(request, nullptr);
  ASSERT_TRUE(preview) << preview.error().message();
  EXPECT_EQ(preview->width(), 16);
}

}  // namespace

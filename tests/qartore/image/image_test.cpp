/*
 * Checks PNG encoding and decoding and triangle-filter resizing against pixels that are known in
 * advance. Fixtures come from two sources outside the tested code: libpng called directly for
 * unusual layouts, and hand-built chunks for sizes that are too large to encode. Images made by
 * the gradient helper go the other way, through the encoder and back through the decoder. Failures
 * are expected as results that convert to false and carry a message, so the tests assert success
 * before they read an image. The file test works in a temporary folder of its own, which it
 * removes at the end.
 */
#include "qartore/image/image.hpp"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using qartore::image::decode_png;
using qartore::image::decode_png_size;
using qartore::image::encode_png;
using qartore::image::ImageSize;
using qartore::image::RgbaImage;

// A PNG written by libpng directly, in any colour type and depth, so the
// decoder meets the layouts other programs write.
struct FixtureSpec {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 8;
  int type = PNG_COLOR_TYPE_RGB;
  std::vector<std::vector<png_byte>> rows;  // packed as the file stores them
  std::vector<png_color> palette{};
  // One alpha per palette entry, counted from entry 0. Entries past the end of this list are
  // opaque, so {0} with two colours makes the first transparent and leaves the second at 255.
  std::vector<png_byte> palette_alpha{};
  int interlace = PNG_INTERLACE_NONE;
};

// libpng calls this for each piece of output. The io pointer is the string given to
// png_set_write_fn, so that string must outlive the write struct.
void append_fixture_bytes(png_structp png, png_bytep data, png_size_t size) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

// Each row must hold the bytes of one packed line, since libpng reads that many from the bare
// pointer: 3 pixels at 4 bits take 2 bytes, 3 pixels at 1 bit take 1.
std::string write_fixture(const FixtureSpec& spec) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The null handlers above leave libpng's default error handling, which jumps back here with a
  // non-zero value. The string is built before this point, so the jump does not skip its
  // construction or destruction.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "the fixture could not be written";
    // An empty string is no PNG, so the caller's assertion on the decoded image stops the test as
    // well.
    return {};
  }
  png_set_write_fn(png, &out, append_fixture_bytes, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.type, spec.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Palette and transparency have to be set before png_write_info, which writes the chunks that
  // precede the pixels.
  if (!spec.palette.empty()) {
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  }
  if (!spec.palette_alpha.empty()) {
    png_set_tRNS(png, info, spec.palette_alpha.data(), static_cast<int>(spec.palette_alpha.size()), nullptr);
  }
  png_write_info(png, info);
  // This gives 1 for a plain image and 7 for Adam7. Every pass is handed all the full rows and
  // libpng picks the pixels it needs, so the 3x3 interlaced case makes 21 row calls.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (const auto& row : spec.rows) png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct ColourCase {
  const char* name;
  FixtureSpec spec;
  std::vector<std::uint8_t> rgba;
};

// The expected pixels are four bytes each, row by row from the top. In the 4-bit palette case 0x10
// 0x10 splits into indices 1, 0, 1 and an unused 0. In the 1-bit case 0xA0 starts with bits 1, 0,
// 1, giving white, black, white. Of 16-bit samples 8 bits remain: 0x1234 becomes 0x12.
TEST(ImagePng, EveryColourTypeAndDepthDecodesToKnownPixels) {
  const std::vector<png_color> two_colours{{10, 20, 30}, {200, 100, 50}};
  const std::vector<ColourCase> cases{
      {"palette 8 bits with alpha",
       {2, 1, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1}}, two_colours, {0}},
       {10, 20, 30, 0, 200, 100, 50, 255}},
      {"palette 4 bits",
       {3, 1, 4, PNG_COLOR_TYPE_PALETTE, {{0x10, 0x10}}, two_colours, {}},
       {200, 100, 50, 255, 10, 20, 30, 255, 200, 100, 50, 255}},
      {"grey 8 bits", {3, 1, 8, PNG_COLOR_TYPE_GRAY, {{0, 128, 255}}}, {0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}},
      {"grey 1 bit", {3, 1, 1, PNG_COLOR_TYPE_GRAY, {{0xA0}}}, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey and alpha", {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{50, 200, 7, 0}}}, {50, 50, 50, 200, 7, 7, 7, 0}},
      {"RGB", {2, 1, 8, PNG_COLOR_TYPE_RGB, {{1, 2, 3, 250, 251, 252}}}, {1, 2, 3, 255, 250, 251, 252, 255}},
      {"RGBA", {1, 2, 8, PNG_COLOR_TYPE_RGBA, {{1, 2, 3, 4}, {5, 6, 7, 8}}}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"RGBA 16 bits",
       {1, 1, 16, PNG_COLOR_TYPE_RGBA, {{0x12, 0x34, 0xAB, 0xCD, 0x00, 0x00, 0xFF, 0xFF}}},
       {0x12, 0xAB, 0, 255}},
      {"grey 16 bits", {1, 1, 16, PNG_COLOR_TYPE_GRAY, {{0xFF, 0xFF}}}, {255, 255, 255, 255}},
      {"RGB interlaced",
       {3, 3, 8, PNG_COLOR_TYPE_RGB, {{1, 1, 1, 2, 2, 2, 3, 3, 3}, {4, 4, 4, 5, 5, 5, 6, 6, 6}, {7, 7, 7, 8, 8, 8, 9, 9, 9}},
        {}, {}, PNG_INTERLACE_ADAM7},
       {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255, 5, 5, 5, 255, 6, 6, 6, 255,
        7, 7, 7, 255, 8, 8, 8, 255, 9, 9, 9, 255}},
  };
  for (const ColourCase& c : cases) {
    const std::string bytes = write_fixture(c.spec);
    const auto image = decode_png(bytes);
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // good result.
    ASSERT_TRUE(image) << c.name << ": " << image.error().message();
    EXPECT_EQ(*image, (RgbaImage{c.spec.width, c.spec.height, c.rgba})) << c.name;
    EXPECT_EQ(decode_png_size(bytes), (ImageSize{c.spec.width, c.spec.height})) << c.name;
  }
}

// The bytes wrap at 256: byte 7 is 7 * 37 + 1 = 260, stored as 4. A row 64 pixels wide is exactly
// 256 bytes, so without the i / 7 term all its rows would be equal and a mixed-up row order would
// go unnoticed. Alpha varies too.
RgbaImage gradient(std::uint32_t width, std::uint32_t height) {
  RgbaImage image{width, height, {}};
  for (std::uint32_t i = 0; i < width * height * 4; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 37 + i / 7));
  return image;
}

TEST(ImagePng, EncodedImagesDecodeToTheSamePixelsAndTheSameBytesTwice) {
  for (const auto& [w, h] : {std::pair{1u, 1u}, {5u, 3u}, {64u, 17u}}) {
    const RgbaImage image = gradient(w, h);
    const auto bytes = encode_png(image);
    ASSERT_TRUE(bytes) << bytes.error().message();
    EXPECT_EQ(encode_png(image), bytes) << "no time stamp or other varying chunk";
    EXPECT_EQ(decode_png(*bytes), image) << w << "x" << h;
  }
}

TEST(ImagePng, ImagesThatCannotBeEncodedAreRefused) {
  // A 2x2 image needs 16 bytes, so 15 is one short. In the next line the empty pixel list does
  // match 0 * 1 * 4, and the zero width alone is the reason to refuse.
  EXPECT_FALSE(encode_png(RgbaImage{2, 2, std::vector<std::uint8_t>(15)}));
  EXPECT_FALSE(encode_png(RgbaImage{0, 1, {}}));
}

// A PNG made of a signature, an IHDR of the given size and an empty IDAT:
// enough for the decoder to judge the size before it reads any pixel.
std::string big_endian32(std::uint32_t v) {
  // Each cast keeps the low 8 bits of the shifted value: 16385 is 0x4001 and gives the bytes 00 00
  // 40 01.
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}

std::string header_only_png(std::uint32_t width, std::uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  const auto chunk = [&](const char* type, const std::string& data) {
    // A chunk's checksum covers its type and data but not its length, while the length counts the
    // data alone. That is why type and data are joined first and the length is put in front
    // afterwards.
    const std::string body = std::string(type, 4) + data;
    out += big_endian32(static_cast<std::uint32_t>(data.size())) + body;
    out += big_endian32(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  // The explicit count of 5 keeps the zero bytes, at which a plain C string would end. With the
  // two sizes they make up the 13 bytes of an IHDR.
  chunk("IHDR", big_endian32(width) + big_endian32(height) + std::string("\x08\x06\x00\x00\x00", 5));
  chunk("IDAT", "");
  return out;
}

TEST(ImagePng, BrokenAndOversizedFilesGiveErrorsNotCrashes) {
  const std::string good = *encode_png(gradient(40, 30));
  std::string corrupt = good;
  // XOR with a non-zero value is certain to change the byte.
  corrupt[corrupt.size() / 2] ^= 0x5A;
  struct Bad {
    const char* name;
    std::string bytes;
  };
  // The cut at 20 bytes falls just after the width: 8 of signature, 4 of length, 4 of type, 4 of
  // width. The 8193x8193 image keeps both sides within 16384 but has 67125249 pixels, more than
  // the 67108864 of the 16384x4096 size accepted below.
  const std::vector<Bad> cases{
      {"empty", ""},
      {"not a PNG", "hello, this is text"},
      {"truncated in the header", good.substr(0, 20)},
      {"truncated in the pixels", good.substr(0, good.size() / 2)},
      {"corrupt", corrupt},
      {"a side over the limit", header_only_png(16385, 1)},
      {"too many pixels", header_only_png(8193, 8193)},
      {"no width", header_only_png(0, 1)},
  };
  for (const Bad& b : cases) {
    const auto image = decode_png(b.bytes);
    ASSERT_FALSE(image) << b.name;
    EXPECT_FALSE(image.error().message().empty()) << b.name;
  }
  EXPECT_FALSE(decode_png_size(header_only_png(16385, 1)));
  EXPECT_FALSE(decode_png_size(header_only_png(8193, 8193)));
  EXPECT_EQ(decode_png_size(header_only_png(16384, 4096)), (ImageSize{16384, 4096})) << "at the limits";
  EXPECT_NE(decode_png(header_only_png(16385, 1)).error().message().find("IHDR"), std::string::npos)
      << "libpng's own text: " << decode_png(header_only_png(16385, 1)).error().message();
}

TEST(ImagePng, FilesAreWrittenAndReadBack) {
  // The process id keeps test runs at the same time out of each other's files.
  const auto folder = std::filesystem::temp_directory_path() / ("qarto-image-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const RgbaImage image = gradient(7, 9);
  ASSERT_TRUE(qartore::image::write_png(image, folder / "a.png"));
  EXPECT_EQ(qartore::image::read_png(folder / "a.png"), image);
  EXPECT_EQ(qartore::image::read_png_size(folder / "a.png"), (ImageSize{7, 9}));
  EXPECT_FALSE(qartore::image::read_png(folder / "missing.png"));
  EXPECT_FALSE(qartore::image::read_png_size(folder / "missing.png"));
  EXPECT_FALSE(qartore::image::write_png(image, folder / "no-folder" / "b.png"));
  // The size is read from the header alone: what follows it may be anything.
  std::string header = *encode_png(gradient(5, 3));
  // The cut comes right after the type of the first IDAT chunk, so the whole header is there but
  // not one byte of pixel data.
  header.resize(header.find("IDAT") + 4);
  std::FILE* cut = std::fopen((folder / "cut.png").c_str(), "wb");
  ASSERT_NE(cut, nullptr);
  std::fwrite(header.data(), 1, header.size(), cut);
  // Closing flushes the buffered bytes, which must be on disk before the file is read by its path.
  std::fclose(cut);
  EXPECT_EQ(qartore::image::read_png_size(folder / "cut.png"), (ImageSize{5, 3}));
  EXPECT_FALSE(qartore::image::read_png(folder / "cut.png"));
  std::filesystem::remove_all(folder);
}

// Decoding off the frame thread: the share done is told, and a stop asked
// before or between reads ends it with "cancelled" and no image.
TEST(ImagePng, ADecodeTellsItsProgressAndStopsWhenAsked) {
  const std::string bytes = *encode_png(gradient(64, 48));
  qartore::core::WorkControl watched;
  // Watching must not change the result. This decode also has to finish before the next line can
  // expect the full 1000 thousandths.
  EXPECT_EQ(decode_png(bytes, &watched), decode_png(bytes));
  EXPECT_EQ(watched.permille(), 1000u);

  qartore::core::WorkControl stopped;
  stopped.cancel();
  const auto refused = decode_png(bytes, &stopped);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "cancelled");
  EXPECT_EQ(stopped.permille(), 0u) << "stopped at its first read";
}

// Worked by hand: the vertical pass shrinks four rows to two (scale 2, weights
// 3/7, 3/7, 1/7 and 1/7, 3/7, 3/7), the horizontal pass enlarges two columns to
// four (scale 1, weights from the distance to each sample centre).
TEST(ImageResize, TriangleFilterGivesTheHandWorkedValues) {
  RgbaImage image{2, 4, {}};
  const std::uint8_t rows[4] = {0, 100, 200, 255};
  const std::uint8_t columns[2] = {0, 100};
  for (int y = 0; y < 4; ++y) {
    // Red depends on the column alone and green on the row alone, so each pass shows in its own
    // channel. Blue and alpha are constant and must stay so, which holds only if the weights are
    // normalised at the edges.
    for (int x = 0; x < 2; ++x) image.pixels.insert(image.pixels.end(), {columns[x], rows[y], 7, 255});
  }
  const RgbaImage out = qartore::image::resize_triangle(image, 4, 2);
  ASSERT_EQ(out.width, 4u);
  ASSERT_EQ(out.height, 2u);
  // The output centres fall at 0.25, 0.75, 1.25 and 1.75 in source columns, whose own centres are
  // 0.5 and 1.5. The second is 0.25 and 0.75 away, weighs them 0.75 and 0.25, and gives 25.
  const std::uint8_t want_red[4] = {0, 25, 75, 100};
  // The first sum is 0 * 0.75 + 100 * 0.75 + 200 * 0.25 = 125, the second 100 * 0.25 + 200 * 0.75
  // + 255 * 0.75 = 366.25.
  const std::uint8_t want_green[2] = {71, 209};  // 125 / 1.75 and 366.25 / 1.75
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      const std::uint8_t* p = &out.pixels[static_cast<std::size_t>((y * 4 + x) * 4)];
      EXPECT_EQ(p[0], want_red[x]) << x << "," << y;
      EXPECT_EQ(p[1], want_green[y]) << x << "," << y;
      EXPECT_EQ(p[2], 7) << x << "," << y;
      EXPECT_EQ(p[3], 255) << x << "," << y;
    }
  }
  // The same size is the same image; an empty source gives transparency.
  EXPECT_EQ(qartore::image::resize_triangle(image, 2, 4), image);
  EXPECT_EQ(qartore::image::resize_triangle(RgbaImage{}, 2, 1).pixels, std::vector<std::uint8_t>(8, 0));
}

}  // namespace

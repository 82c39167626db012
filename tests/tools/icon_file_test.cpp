// The Windows icon file: which sizes it holds, how sizes nobody drew are
// made, and the bytes of its entries read back as Windows reads them.
#include "tools/icon_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using qartore::image::RgbaImage;

// A square picture whose every pixel differs from its neighbours, with a
// transparent top-left pixel.
RgbaImage checkered(std::uint32_t side) {
  RgbaImage image{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * side + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>((x + y) % 2 == 0 ? 200 : 30);
      p[3] = x == 0 && y == 0 ? 0 : 255;
    }
  }
  return image;
}

std::uint32_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8;
}
std::uint32_t le32(const std::string& bytes, std::size_t at) { return le16(bytes, at) | le16(bytes, at + 2) << 16; }

struct IcoEntry {
  std::uint32_t side = 0;
  std::string bytes;
};

// The directory of an .ico file and each entry's bytes, checked against
// the header's counts and the file's length.
std::vector<IcoEntry> read_ico(const std::string& file) {
  std::vector<IcoEntry> out;
  EXPECT_GE(file.size(), 6u);
  EXPECT_EQ(le16(file, 0), 0u);
  EXPECT_EQ(le16(file, 2), 1u);
  const std::uint32_t count = le16(file, 4);
  std::size_t end = 6 + 16 * std::size_t{count};
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * std::size_t{i};
    const std::uint32_t width = static_cast<std::uint8_t>(file[at]);
    EXPECT_EQ(static_cast<std::uint8_t>(file[at + 1]), width);
    EXPECT_EQ(le16(file, at + 4), 1u) << "planes";
    EXPECT_EQ(le16(file, at + 6), 32u) << "bits per pixel";
    const std::uint32_t size = le32(file, at + 8);
    const std::uint32_t offset = le32(file, at + 12);
    EXPECT_EQ(offset, end) << "entry " << i << " follows the one before";
    end = std::size_t{offset} + size;
    EXPECT_LE(end, file.size());
    out.push_back({width == 0 ? 256u : width, file.substr(offset, size)});
  }
  EXPECT_EQ(end, file.size());
  return out;
}

// A bitmap entry's pixels as RGBA from the top, and its mask's bit per pixel.
struct Bitmap {
  RgbaImage image;
  std::vector<bool> transparent;
};

Bitmap read_bitmap(const std::string& entry, std::uint32_t side) {
  EXPECT_EQ(le32(entry, 0), 40u);
  EXPECT_EQ(le32(entry, 4), side);
  EXPECT_EQ(le32(entry, 8), side * 2) << "height counts colours and mask";
  EXPECT_EQ(le16(entry, 14), 32u);
  const std::uint32_t mask_row = (side + 31) / 32 * 4;
  EXPECT_EQ(entry.size(), 40 + std::size_t{side} * side * 4 + std::size_t{mask_row} * side);
  Bitmap out{{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)}, std::vector<bool>(side * side)};
  for (std::uint32_t y = 0; y < side; ++y) {
    const std::uint32_t stored = side - 1 - y;
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::size_t from = 40 + (std::size_t{stored} * side + x) * 4;
      std::uint8_t* p = &out.image.pixels[(std::size_t{y} * side + x) * 4];
      p[0] = static_cast<std::uint8_t>(entry[from + 2]);
      p[1] = static_cast<std::uint8_t>(entry[from + 1]);
      p[2] = static_cast<std::uint8_t>(entry[from]);
      p[3] = static_cast<std::uint8_t>(entry[from + 3]);
      const std::size_t mask = 40 + std::size_t{side} * side * 4 + std::size_t{stored} * mask_row + x / 8;
      out.transparent[y * side + x] = (static_cast<std::uint8_t>(entry[mask]) & (0x80 >> (x % 8))) != 0;
    }
  }
  return out;
}

std::vector<std::uint32_t> sides_of(const icon_file::Pictures& pictures) {
  std::vector<std::uint32_t> sides;
  for (const auto& [side, image] : pictures) {
    EXPECT_EQ(image.width, side);
    EXPECT_EQ(image.height, side);
    sides.push_back(side);
  }
  return sides;
}

TEST(IconPictures, EverySizeFromOnePictureEnlargingByWholeFactorsPixelByPixel) {
  const RgbaImage drawn = checkered(32);
  auto pictures = icon_file::icon_pictures({drawn});
  ASSERT_TRUE(pictures) << pictures.error();
  EXPECT_EQ(sides_of(*pictures), (std::vector<std::uint32_t>{16, 24, 32, 48, 64, 128, 256}));
  EXPECT_EQ(pictures->at(32), drawn);
  for (std::uint32_t side : {64u, 128u, 256u}) {
    const RgbaImage& big = pictures->at(side);
    const std::uint32_t factor = side / 32;
    for (std::uint32_t y = 0; y < side; y += 5) {
      for (std::uint32_t x = 0; x < side; x += 3) {
        for (int c = 0; c < 4; ++c) {
          ASSERT_EQ(big.pixels[(std::size_t{y} * side + x) * 4 + c],
                    drawn.pixels[(std::size_t{y / factor} * 32 + x / factor) * 4 + c])
              << side << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(IconPictures, DrawnSizesAreKeptAndMissingOnesComeFromTheNearestLarger) {
  const RgbaImage small = checkered(16);
  const RgbaImage odd = checkered(20);
  const RgbaImage large = checkered(256);
  auto pictures = icon_file::icon_pictures({large, small, odd});
  ASSERT_TRUE(pictures) << pictures.error();
  EXPECT_EQ(sides_of(*pictures), (std::vector<std::uint32_t>{16, 20, 24, 32, 48, 64, 128, 256}));
  EXPECT_EQ(pictures->at(16), small);
  EXPECT_EQ(pictures->at(20), odd);
  EXPECT_EQ(pictures->at(256), large);
  // 32 is shrunk from 256 rather than enlarged from 16.
  EXPECT_EQ(pictures->at(32), qartore::image::resize_triangle(large, 32, 32));
}

TEST(IconPictures, RefusesPicturesNoIconCanHold) {
  const struct {
    const char* name;
    std::vector<RgbaImage> drawn;
    const char* error;
  } cases[] = {
      {"none", {}, "no picture"},
      {"empty", {RgbaImage{}}, "a picture is empty"},
      {"not square", {RgbaImage{4, 2, std::vector<std::uint8_t>(32)}}, "a picture is 4 × 2, not square"},
      {"too large", {checkered(257)}, "a picture is 257 × 257, larger than 256"},
      {"twice one size", {checkered(16), checkered(16)}, "two pictures of size 16"},
  };
  for (const auto& c : cases) {
    auto pictures = icon_file::icon_pictures(c.drawn);
    ASSERT_FALSE(pictures) << c.name;
    EXPECT_EQ(pictures.error(), c.error) << c.name;
  }
}

TEST(EncodeIco, SmallSizesAreBitmapsWithTheirMaskAndTheLargestIsPng) {
  icon_file::Pictures pictures;
  for (std::uint32_t side : {16u, 33u, 256u}) pictures.emplace(side, checkered(side));
  auto file = icon_file::encode_ico(pictures);
  ASSERT_TRUE(file) << file.error();
  const auto entries = read_ico(*file);
  ASSERT_EQ(entries.size(), 3u);
  for (const IcoEntry& entry : entries) {
    SCOPED_TRACE(entry.side);
    if (entry.side == 256) {
      ASSERT_EQ(entry.bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
      auto decoded = qartore::image::decode_png(entry.bytes);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(*decoded, pictures.at(256));
      continue;
    }
    // 33 pixels need two words of mask per row.
    const Bitmap bitmap = read_bitmap(entry.bytes, entry.side);
    EXPECT_EQ(bitmap.image, pictures.at(entry.side));
    for (std::size_t i = 0; i < bitmap.transparent.size(); ++i) {
      ASSERT_EQ(bitmap.transparent[i], i == 0) << "mask bit " << i;
    }
  }
}

TEST(EncodeIco, RefusesAPictureFiledUnderAnotherSize) {
  icon_file::Pictures pictures;
  pictures.emplace(16, checkered(32));
  auto file = icon_file::encode_ico(pictures);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "the picture of size 16 is 32 × 32");
}

class IconFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("icon_file_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void write(const std::string& file, const RgbaImage& image) {
    ASSERT_TRUE(qartore::image::write_png(image, folder_ / file));
  }
  std::filesystem::path folder_;
};

TEST_F(IconFolder, TakesEverySizedPictureAndLeavesThePlainOneAndOtherFilesAlone) {
  write("grassy.png", checkered(32));
  write("grassy-16.png", checkered(16));
  write("grassy-256.png", checkered(256));
  write("grassy-x.png", checkered(8));
  write("grassy-8.png.orig", checkered(8));
  write("other-24.png", checkered(24));
  auto drawn = icon_file::read_pictures(folder_, "grassy");
  ASSERT_TRUE(drawn) << drawn.error();
  ASSERT_EQ(drawn->size(), 2u);
  EXPECT_EQ((*drawn)[0], checkered(16));
  EXPECT_EQ((*drawn)[1], checkered(256));
}

TEST_F(IconFolder, FallsBackToThePlainPicture) {
  write("grassy.png", checkered(32));
  auto drawn = icon_file::read_pictures(folder_, "grassy");
  ASSERT_TRUE(drawn) << drawn.error();
  ASSERT_EQ(drawn->size(), 1u);
  EXPECT_EQ((*drawn)[0], checkered(32));
}

TEST_F(IconFolder, NamesTheFileThatIsWrong) {
  write("grassy-16.png", checkered(24));
  auto mislabelled = icon_file::read_pictures(folder_, "grassy");
  ASSERT_FALSE(mislabelled);
  EXPECT_EQ(mislabelled.error(), (folder_ / "grassy-16.png").string() + ": is 24 × 24, not 16 × 16");
  std::filesystem::remove(folder_ / "grassy-16.png");
  auto none = icon_file::read_pictures(folder_, "grassy");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), folder_.string() + ": no grassy-<size>.png nor grassy.png");
}

// The game's own icon makes a whole icon file, before and after its sizes are drawn.
TEST(IconFile, TheGameIconMakesEverySize) {
  auto drawn = icon_file::read_pictures(std::filesystem::path(QARTO_SOURCE_DIR) / "assets/icons", "grassy");
  ASSERT_TRUE(drawn) << drawn.error();
  auto pictures = icon_file::icon_pictures(*drawn);
  ASSERT_TRUE(pictures) << pictures.error();
  auto file = icon_file::encode_ico(*pictures);
  ASSERT_TRUE(file) << file.error();
  std::vector<std::uint32_t> sides;
  for (const IcoEntry& entry : read_ico(*file)) sides.push_back(entry.side);
  for (std::uint32_t side : icon_file::icon_sizes) EXPECT_NE(std::ranges::find(sides, side), sides.end()) << side;
}

}  // namespace

/*
 * Turns a folder of PNG pictures into the bytes of one icon file in three stages: reading, filling
 * in the sizes nobody drew, and encoding. The stages share no state; each hands its result to the
 * next by value, or an error message in its place. Each one checks its pictures with fault_of(),
 * so the later stages also hold for pictures that did not come from the folder. Sizes are kept in
 * ordered maps, and the encoder relies on that order to match directory entries with their data.
 */
#include "tools/icon_file.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <system_error>

#include <fmt/format.h>

namespace icon_file {
namespace {

using qartore::image::RgbaImage;

// Low byte first, as the icon format wants: 0x0128 becomes 28 01. Bits above the sixteenth are
// dropped.
void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

std::string describe(const RgbaImage& image) { return fmt::format("{} × {}", image.width, image.height); }

// A picture's fault as an icon picture, if any.
std::optional<std::string> fault_of(const RgbaImage& image) {
  // The messages lack a subject, which callers put in front: a path, or "a picture". Once this
  // returns nothing, the width alone stands for the side.
  if (image.width == 0 || image.height == 0) return "is empty";
  if (image.width != image.height) return fmt::format("is {}, not square", describe(image));
  if (image.width > max_icon_side) return fmt::format("is {}, larger than {}", describe(image), max_icon_side);
  return std::nullopt;
}

// Each pixel of `image` as a block of factor × factor pixels.
RgbaImage enlarge(const RgbaImage& image, std::uint32_t factor) {
  // Takes a square picture, as only the width is used.
  const std::uint32_t side = image.width * factor;
  RgbaImage out{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      // Integer division repeats each source pixel: with factor 2, columns 4 and 5 both read
      // column 2.
      const std::size_t from = (std::size_t{y / factor} * image.width + x / factor) * 4;
      std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(from), 4,
                  out.pixels.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * side + x) * 4));
    }
  }
  return out;
}

// `drawn` must not be empty, and its keys are never 0, since icon_pictures() refuses both. With 16
// and 24 drawn, 32 is 16 doubled, because 24 does not divide it, while 48 is 24 doubled.
RgbaImage derive(const Pictures& drawn, std::uint32_t side) {
  if (auto larger = drawn.upper_bound(side); larger != drawn.end()) {
    return qartore::image::resize_triangle(larger->second, side, side);
  }
  for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
    if (side % it->first == 0) return enlarge(it->second, side / it->first);
  }
  return qartore::image::resize_triangle(drawn.rbegin()->second, side, side);
}

// A 32-bit bitmap entry: the header, the colour rows from the bottom up in
// blue, green, red, alpha, then the one-bit mask (set where the pixel is
// wholly transparent) for readers that ignore alpha, each row padded to
// four bytes. The header's height counts both.
std::string bitmap_entry(const RgbaImage& image) {
  const std::uint32_t side = image.width;
  // One bit per pixel, rounded up to whole groups of 32 bits: a side of 24 gives 4 bytes a row, 48
  // gives 8.
  const std::uint32_t mask_row = (side + 31) / 32 * 4;
  std::string out;
  put32(out, 40);
  put32(out, side);
  put32(out, side * 2);
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, 0);   // no compression
  // The bytes after the header, colour and mask together: for a side of 16, 1024 + 64 = 1088.
  put32(out, side * side * 4 + mask_row * side);
  for (int i = 0; i < 4; ++i) put32(out, 0);  // resolution and palette: none
  // The test comes before the decrement, so the unsigned row runs from side - 1 down to 0 and
  // stops there.
  for (std::uint32_t row = side; row-- > 0;) {
    for (std::uint32_t x = 0; x < side; ++x) {
      const std::uint8_t* p = &image.pixels[(std::size_t{row} * side + x) * 4];
      out.push_back(static_cast<char>(p[2]));
      out.push_back(static_cast<char>(p[1]));
      out.push_back(static_cast<char>(p[0]));
      out.push_back(static_cast<char>(p[3]));
    }
  }
  for (std::uint32_t row = side; row-- > 0;) {
    std::string bits(mask_row, '\0');
    for (std::uint32_t x = 0; x < side; ++x) {
      // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. An alpha of 1 already
      // leaves the bit clear.
      if (image.pixels[(std::size_t{row} * side + x) * 4 + 3] == 0) bits[x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
    out += bits;
  }
  return out;
}

// N from "NAME-N.png", if the file name has that form.
std::optional<std::uint32_t> sized_name(std::string_view file, std::string_view name) {
  const std::string prefix = std::string(name) + "-";
  if (!file.starts_with(prefix) || !file.ends_with(".png")) return std::nullopt;
  // The 4 is the length of ".png". The length cannot wrap below zero: the prefix ends in "-",
  // which ".png" does not contain, so the two never overlap. For "icon-32.png" it is 11 - 5 - 4 =
  // 2.
  const std::string_view digits = file.substr(prefix.size(), file.size() - prefix.size() - 4);
  // A name such as "icon-32-old.png" or "icon-.png" is passed over, not reported.
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for the field is kept too large: no picture has that size.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::numeric_limits<std::uint32_t>::max();
  return value;
}

}  // namespace

std::expected<std::vector<RgbaImage>, std::string> read_pictures(const std::filesystem::path& folder,
                                                                 std::string_view name) {
  std::map<std::uint32_t, std::filesystem::path> sized;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    const auto side = sized_name(file, name);
    if (!side) continue;
    // Different names can give one number: "icon-16.png" and "icon-016.png" both say 16.
    if (!sized.emplace(*side, entry.path()).second) {
      return std::unexpected(fmt::format("{}: two pictures of size {}", folder.string(), *side));
    }
  }
  // A folder that cannot be opened leaves the loop without entries, so this comes before the test
  // for emptiness, which would otherwise blame missing pictures.
  if (ec) return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  if (sized.empty()) {
    const std::filesystem::path plain = folder / (std::string(name) + ".png");
    if (!std::filesystem::exists(plain)) {
      return std::unexpected(fmt::format("{}: no {}-<size>.png nor {}.png", folder.string(), name, name));
    }
    // Key 0 marks a name that promises no size, so the comparison of sizes below is skipped.
    sized.emplace(0, plain);
  }
  std::vector<RgbaImage> pictures;
  for (const auto& [side, path] : sized) {
    auto image = qartore::image::read_png(path);
    if (!image) return std::unexpected(fmt::format("{}: {}", path.string(), image.error().message()));
    if (auto fault = fault_of(*image)) return std::unexpected(fmt::format("{}: {}", path.string(), *fault));
    if (side != 0 && image->width != side) {
      return std::unexpected(fmt::format("{}: is {}, not {} × {}", path.string(), describe(*image), side, side));
    }
    pictures.push_back(std::move(*image));
  }
  return pictures;
}

std::expected<Pictures, std::string> icon_pictures(const std::vector<RgbaImage>& drawn) {
  if (drawn.empty()) return std::unexpected(std::string("no picture"));
  Pictures by_side;
  for (const RgbaImage& image : drawn) {
    if (auto fault = fault_of(image)) return std::unexpected(fmt::format("a picture {}", *fault));
    if (!by_side.emplace(image.width, image).second) {
      return std::unexpected(fmt::format("two pictures of size {}", image.width));
    }
  }
  // Missing sizes are added to a copy and derived from the drawn pictures alone. With only 16
  // drawn, 24 is a smoothed picture; were it a source too, 48 would be that one doubled instead of
  // 16 tripled.
  Pictures out = by_side;
  for (std::uint32_t side : icon_sizes) {
    if (!out.contains(side)) out.emplace(side, derive(by_side, side));
  }
  return out;
}

std::expected<std::string, std::string> encode_ico(const Pictures& pictures) {
  std::vector<std::string> entries;
  for (const auto& [side, image] : pictures) {
    if (auto fault = fault_of(image)) return std::unexpected(fmt::format("a picture {}", *fault));
    // The directory is written from the key and the data from the picture, so the two must agree.
    if (image.width != side) return std::unexpected(fmt::format("the picture of size {} is {}", side, describe(image)));
    if (side < max_icon_side) {
      entries.push_back(bitmap_entry(image));
    } else {
      auto png = qartore::image::encode_png(image);
      if (!png) return std::unexpected(png.error().message());
      entries.push_back(std::move(*png));
    }
  }
  std::string out;
  put16(out, 0);
  put16(out, 1);  // an icon, not a cursor
  put16(out, static_cast<std::uint32_t>(entries.size()));
  // The data starts after the 6-byte header and 16 bytes per entry: 118 for seven entries. If the
  // first is a 16-pixel bitmap of 1128 bytes, the second starts at 1246.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(entries.size());
  // Steps along with the map, whose order the entries were built in.
  auto entry = entries.begin();
  for (const auto& [side, image] : pictures) {
    // 256 is written as 0: the field is one byte.
    out.push_back(static_cast<char>(side & 0xFF));
    out.push_back(static_cast<char>(side & 0xFF));
    out.push_back(0);  // no palette
    out.push_back(0);
    put16(out, 1);   // planes
    put16(out, 32);  // bits per pixel
    put32(out, static_cast<std::uint32_t>(entry->size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(entry->size());
    ++entry;
  }
  // The order must be that of the directory, as each offset assumes the entries before it.
  for (const std::string& bytes : entries) out += bytes;
  return out;
}

}  // namespace icon_file

/*
 * Takes a picture from bytes on disk to pixels ready for a converter. `decode_and_key` reads the
 * file and hands its bytes to `decode_bytes_and_key`, which decodes them and leaves the colour key
 * to `prepare_decoded_image`. Whether the picture has transparency of its own travels beside the
 * pixels, since keying depends on it. Downscaling and PNG writing are separate calls on a decoded
 * image and take no control.
 */
#include "qartore/sprite_import/image_prep.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>

#include "qartore/core/file_open.hpp"
#include "qartore/core/numbers.hpp"

namespace qartore::sprite_import {
namespace {

SpriteImportError decode_error(const image::ImageError& error) {
  return SpriteImportError{SpriteImportError::Decode{error.message()}};
}

SpriteImportError cancelled() { return SpriteImportError{SpriteImportError::Cancelled{}}; }

std::unexpected<SpriteImportError> io(int error) {
  return std::unexpected(SpriteImportError{SpriteImportError::Io{core::IoError::from_errno(error)}});
}

ImportResult<std::string> read_whole_file(const std::filesystem::path& path, core::WorkControl* control) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(core::open_file(path, "rb"), &std::fclose);
  if (!file) return io(errno);
  std::error_code unknown;
  const std::uint64_t expected = control != nullptr ? std::filesystem::file_size(path, unknown) : 0;
  std::string bytes;
  char chunk[65536];
  for (;;) {
    if (core::stop_requested(control)) return std::unexpected(cancelled());
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.append(chunk, got);
    // A failed `file_size` returns the largest value, so a total of 0 is told in its place.
    if (control != nullptr) control->set_progress(bytes.size(), unknown ? 0 : expected);
    // A short read means the end or an error, and `ferror` tells them apart. A file of exactly
    // 65536 bytes takes a second read that gives 0.
    if (got < sizeof chunk) {
      if (std::ferror(file.get())) return io(errno);
      return bytes;
    }
  }
}

std::uint32_t scaled_side(std::uint32_t side, float scale) {
  const float scaled = core::round_half_away(static_cast<float>(side) * scale);
  // Never 0: the height of a 1000 × 1 picture scaled by 0.08 rounds to 0 and is raised to 1.
  return std::max<std::uint32_t>(core::saturating_cast<std::uint32_t>(scaled), 1);
}

}  // namespace

ImportResult<image::RgbaImage> decode_and_key(const std::filesystem::path& path, core::WorkControl* control) {
  if (control != nullptr) control->set_stage(static_cast<std::uint32_t>(ImportStage::Reading));
  auto bytes = read_whole_file(path, control);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_bytes_and_key(*bytes, control);
}

ImportResult<image::RgbaImage> decode_bytes_and_key(std::string_view bytes, core::WorkControl* control) {
  if (control != nullptr) control->set_stage(static_cast<std::uint32_t>(ImportStage::Decoding));
  // The header first: it bounds the size before any pixel is allocated and
  // tells whether the image has transparency of its own.
  auto header = image::decode_png_header(bytes);
  if (!header) return std::unexpected(decode_error(header.error()));
  auto decoded = image::decode_png(bytes, control);
  // The control is asked before the decoder's error is used, so a failure after a stop was asked
  // for is told as Cancelled, not as a bad picture.
  if (!decoded) return std::unexpected(core::stop_requested(control) ? cancelled() : decode_error(decoded.error()));
  return prepare_decoded_image(std::move(*decoded), header->has_alpha, control);
}

ImportResult<image::RgbaImage> prepare_decoded_image(image::RgbaImage image, bool has_alpha,
                                                     const core::WorkControl* control) {
  if (image.width == 0 || image.height == 0) return std::unexpected(SpriteImportError{SpriteImportError::ZeroSize{}});
  if (has_alpha || image.pixels.size() < 4) return image;
  // The match is exact and covers the whole picture, not just the area joined to the corner. With
  // a key of 255, 255, 255 a pixel of 254, 255, 255 stays opaque.
  const std::uint8_t key[3] = {image.pixels[0], image.pixels[1], image.pixels[2]};
  const std::size_t row = std::size_t{image.width} * 4;
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    // Looked for once per row: at width 100 that is at bytes 0, 400, 800. The zero-size check
    // above keeps `row` from being 0 here.
    if (i % row == 0 && core::stop_requested(control)) return std::unexpected(cancelled());
    const bool keyed = image.pixels[i] == key[0] && image.pixels[i + 1] == key[1] && image.pixels[i + 2] == key[2];
    image.pixels[i + 3] = keyed ? 0 : 255;
  }
  return image;
}

image::RgbaImage downscale_to_cells(const image::RgbaImage& image, std::int32_t a, std::int32_t b) {
  constexpr std::uint32_t kNoLimit = std::numeric_limits<std::uint32_t>::max();
  const std::uint32_t columns = static_cast<std::uint32_t>(std::max(a, 1));
  const std::uint32_t rows = static_cast<std::uint32_t>(std::max(b, 1));
  // The guards keep the products from wrapping in 32 bits: 536870911 × 8 is 4294967288 and still
  // fits, while 268435456 × 16 is 2^32 and would become 0.
  const std::uint32_t width_limit = columns > 536870911u ? kNoLimit : columns * 8;
  const std::uint32_t height_limit = rows >= 268435456u ? kNoLimit : rows * 16;
  if (image.width <= width_limit && image.height <= height_limit) return image;

  // The tighter side decides for both: 1000 × 500 pixels into 10 × 10 cells has limits 80 and 160,
  // ratios 0.08 and 0.32, and comes out 80 × 40.
  const float scale = std::min({static_cast<float>(height_limit) / static_cast<float>(std::max(image.height, 1u)),
                                static_cast<float>(width_limit) / static_cast<float>(std::max(image.width, 1u)), 1.0f});
  image::RgbaImage out;
  out.width = scaled_side(image.width, scale);
  out.height = scaled_side(image.height, scale);
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  for (std::uint64_t y = 0; y < out.height; ++y) {
    // 64 bits hold the product of two 32-bit sides, and rounding down keeps the source inside the
    // picture: going from 1000 to 80, index 1 reads 12 and index 79 reads 987.
    const std::uint64_t sy = y * image.height / out.height;
    for (std::uint64_t x = 0; x < out.width; ++x) {
      const std::uint64_t sx = x * image.width / out.width;
      const std::size_t from = static_cast<std::size_t>((sy * image.width + sx) * 4);
      const std::size_t to = static_cast<std::size_t>((y * out.width + x) * 4);
      // Pixels missing from a short buffer keep the zeros given by `resize`, which is fully
      // transparent.
      if (from + 4 > image.pixels.size()) continue;
      std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(from), 4,
                  out.pixels.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
  return out;
}

ImportResult<void> encode_temp_png(const image::RgbaImage& image, const std::filesystem::path& path) {
  const std::size_t needed = std::size_t{image.width} * image.height * 4;
  if (image.pixels.size() < needed) {
    return std::unexpected(SpriteImportError{SpriteImportError::Decode{"invalid rgba buffer"}});
  }
  // Declared outside the branch because `source` may point to it until the write is done. A 2 × 2
  // picture with 20 bytes is written from a copy of its first 16.
  image::RgbaImage exact;
  const image::RgbaImage* source = &image;
  if (image.pixels.size() != needed) {
    exact = image::RgbaImage{image.width, image.height, {image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(needed)}};
    source = &exact;
  }
  auto written = image::write_png(*source, path);
  if (!written) return std::unexpected(decode_error(written.error()));
  return {};
}

}  // namespace qartore::sprite_import

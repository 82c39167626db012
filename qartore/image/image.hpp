// PNG images in memory and on disk: every PNG is read as 8-bit RGBA (palette,
// grey, low-depth and 16-bit images are expanded, gamma is left alone) and
// written as 8-bit RGBA with fixed settings, so the same pixels always give
// the same bytes. Images from outside are bounded before anything is
// allocated for their pixels.
//
//   RgbaImage, ImageSize, ImageError
//   decode_png, read_png               bytes or a file -> pixels
//   decode_png_size, read_png_size     the header alone
//   decode_png_header                  the header's size and whether it has its own alpha
//   encode_png, write_png              pixels -> bytes or a file
//   resize_triangle                    pixels -> pixels of another size
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/core/work_control.hpp"

namespace qartore::image {

// The largest side and the most pixels an image may have; larger images are
// refused with an error rather than an allocation of gigabytes.
inline constexpr std::uint32_t max_side = 16384;
inline constexpr std::uint64_t max_pixels = std::uint64_t{1} << 26;

// Pixels row by row from the top, four bytes each: red, green, blue, alpha.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
  bool operator==(const RgbaImage&) const = default;
};

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ImageSize&) const = default;
};

// What a PNG's header says before any pixel is read: its size, and whether
// its pixels carry their own transparency (an alpha channel, or a
// transparent-colour chunk, which decoding turns into alpha).
struct PngHeader {
  ImageSize size;
  bool has_alpha = false;
  bool operator==(const PngHeader&) const = default;
};

// A failure to read, decode, encode or write, with the library's or the
// system's own text.
struct ImageError {
  std::string text;
  std::string message() const { return text; }
  bool operator==(const ImageError&) const = default;
};

// With `control`, decoding reports how far it got (the larger of the share
// of bytes read and of rows made) and stops when asked, as the error
// "cancelled".
std::expected<RgbaImage, ImageError> decode_png(std::string_view bytes, core::WorkControl* control = nullptr);
std::expected<RgbaImage, ImageError> read_png(const std::filesystem::path& path);

// Width and height from the header, without decoding the pixels (the limits
// above are checked as for a full decode).
std::expected<ImageSize, ImageError> decode_png_size(std::string_view bytes);
std::expected<ImageSize, ImageError> read_png_size(const std::filesystem::path& path);
std::expected<PngHeader, ImageError> decode_png_header(std::string_view bytes);

// How hard the encoder squeezes: the smallest file (what committed content
// is written with, byte for byte the same every time), or the quickest to
// make (pictures made while a person waits, tens of megabytes of pixels).
enum class PngEffort : std::uint8_t { Smallest, Quickest };

// An image whose pixel buffer does not match its size is refused.
std::expected<std::string, ImageError> encode_png(const RgbaImage& image, PngEffort effort = PngEffort::Smallest);
std::expected<void, ImageError> write_png(const RgbaImage& image, const std::filesystem::path& path);

// The image resized to width × height with a triangle (linear) filter, the
// vertical pass first, then the horizontal one. Each output sample is the
// normalised weighted sum of the source samples within the filter's support
// around its centre, weight 1 − |distance| / scale, where scale is the shrink
// factor (1 when enlarging); channels are kept as floats between the passes
// and rounded and clamped to 0..255 at the end. An empty source or target
// gives a transparent image of the target size.
RgbaImage resize_triangle(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace qartore::image

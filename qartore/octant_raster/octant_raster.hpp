// Pictures that convert exactly to and from sprites of octant characters:
// every 2 × 4 block of pixels is one cell drawn in at most one foreground and
// one background colour. Also PNG reading and writing, a quarter turn and an
// integer enlargement.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qartore/image/image.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/sprite.hpp"

namespace qartore::octant_raster {

// The most pixels an enlargement or a sprite's picture may have.
inline constexpr std::uint64_t kMaxPixels = image::max_pixels;

struct OctantError {
  struct InvalidScale {
    bool operator==(const InvalidScale&) const = default;
  };
  struct TooLarge {
    bool operator==(const TooLarge&) const = default;
  };
  struct CellOutside {
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    bool operator==(const CellOutside&) const = default;
  };
  struct NotOctant {
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    std::string text;
    bool operator==(const NotOctant&) const = default;
  };
  struct InkWithoutForeground {
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    bool operator==(const InkWithoutForeground&) const = default;
  };
  struct TooManyColours {
    std::uint32_t col = 0;
    std::uint32_t row = 0;
    std::uint32_t count = 0;
    bool transparency = false;
    bool operator==(const TooManyColours&) const = default;
  };
  struct BufferFailed {
    render::BufferError error;
    bool operator==(const BufferFailed&) const = default;
  };
  struct Read {
    std::filesystem::path path;
    image::ImageError error;
    bool operator==(const Read&) const = default;
  };
  struct Write {
    std::filesystem::path path;
    image::ImageError error;
    bool operator==(const Write&) const = default;
  };
  using Kind = std::variant<InvalidScale, TooLarge, CellOutside, NotOctant, InkWithoutForeground, TooManyColours,
                            BufferFailed, Read, Write>;

  Kind kind;
  std::string message() const;
  bool operator==(const OctantError&) const = default;
};

struct PixelImage {
  std::vector<std::optional<render::Color>> pixels;  // row by row from the top; none is transparent
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // Alpha 128 and above is opaque, below is transparent.
  static std::expected<PixelImage, OctantError> from_png(const std::filesystem::path& path);
  // Opaque pixels with alpha 255, transparent ones as (0, 0, 0, 0).
  std::expected<void, OctantError> save_png(const std::filesystem::path& path) const;
  // A quarter turn counter-clockwise.
  PixelImage rotate_90_ccw() const;
  // Every pixel a factor × factor block.
  std::expected<PixelImage, OctantError> scale_nearest(std::uint32_t factor) const;
  // One octant cell per 2 × 4 block, the picture padded with transparency.
  std::expected<render::Sprite, OctantError> to_octant_sprite() const;
  static std::expected<PixelImage, OctantError> from_octant_sprite(const render::Sprite& sprite);

  // The pixel at (x, y); none outside the picture.
  std::optional<render::Color> at(std::uint32_t x, std::uint32_t y) const;

  bool operator==(const PixelImage&) const = default;
};

}  // namespace qartore::octant_raster

// Pictures made ready for conversion: decoded to 8-bit RGBA, keyed (an image
// without transparency of its own takes its top-left colour as transparent),
// shrunk into a box of pixels per cell, and written as the PNG the external
// converter reads. Images past the image module's bounds are refused by the
// decoder before their pixels are allocated.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include "qartore/core/work_control.hpp"
#include "qartore/image/image.hpp"
#include "qartore/sprite_import/sprite_import.hpp"

namespace qartore::sprite_import {

template <typename T>
using ImportResult = std::expected<T, SpriteImportError>;

// The stages an import tells its `core::WorkControl`, in the order they come.
enum class ImportStage : std::uint32_t { Reading = 0, Decoding = 1, Converting = 2 };

// With a control, each step below reports its stage and progress and stops
// with `Cancelled` soon after it is asked to, keeping nothing it made.

// The file decoded and keyed: Io when it cannot be read, Decode with the
// decoder's text, ZeroSize for an empty image.
ImportResult<image::RgbaImage> decode_and_key(const std::filesystem::path& path,
                                              core::WorkControl* control = nullptr);
// The same for bytes in memory: Decode or ZeroSize.
ImportResult<image::RgbaImage> decode_bytes_and_key(std::string_view bytes, core::WorkControl* control = nullptr);
// A decoded image keyed unless `has_alpha` (it came with its own
// transparency); ZeroSize when a side is 0. Every pixel that is not keyed
// away is opaque.
ImportResult<image::RgbaImage> prepare_decoded_image(image::RgbaImage image, bool has_alpha,
                                                     const core::WorkControl* control = nullptr);

// The image shrunk with nearest-neighbour sampling to fit 8 × a by 16 × b
// pixels (a and b below 1 count as 1), the proportions kept; an image that
// fits comes back unchanged, never enlarged.
image::RgbaImage downscale_to_cells(const image::RgbaImage& image, std::int32_t a, std::int32_t b);

// The image as an 8-bit RGBA PNG file: Decode "invalid rgba buffer" when the
// pixels are fewer than the size needs, Decode with the encoder's text when
// writing fails.
ImportResult<void> encode_temp_png(const image::RgbaImage& image, const std::filesystem::path& path);

}  // namespace qartore::sprite_import

// Whether a picture measured in 64 bits fits a buffer: font drawing sizes
// its buffer from data (gaps, long texts) and asks this before it allocates
// anything of that size.
#pragma once

#include <cstdint>
#include <optional>

#include "qartore/core/vec.hpp"
#include "qartore/render/buffer.hpp"

namespace qartore::text {

// The size when Buffer::make would take it, else none.
inline std::optional<core::Size2i> buffer_size(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1 || width > render::Buffer::kMaxCells || height > render::Buffer::kMaxCells ||
      width * height > render::Buffer::kMaxCells) {
    return std::nullopt;
  }
  return core::Size2i{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

}  // namespace qartore::text

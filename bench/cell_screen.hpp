// A busy screen of 240 × 70 cells (a full-HD window at the smallest zoom),
// shared by the window's rasteriser and display benchmarks.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>

#include "qartore/render/buffer.hpp"

namespace bench_support {

using qartore::render::Buffer;
using qartore::render::Cell;
using qartore::render::Color;

inline constexpr std::int32_t kColumns = 240;
inline constexpr std::int32_t kRows = 70;

// A busy screen: framed panels of text, block art and colours everywhere.
inline Cell screen_cell(std::int32_t x, std::int32_t y) {
  static constexpr const char* texts[] = {"a", "O", "─", "│", "┼", "█", "▀", "▚", "⣿", "🬗", " ", "E"};
  const auto c = static_cast<std::uint8_t>(x * 7 + y * 13);
  return Cell::narrow(texts[(x * 3 + y * 5) % std::size(texts)], Color{c, static_cast<std::uint8_t>(255 - c), 90},
                      Color{static_cast<std::uint8_t>(y * 3), 20, static_cast<std::uint8_t>(x)}, 0);
}

inline Buffer screen() {
  Buffer frame = *Buffer::make(kColumns, kRows);
  for (std::int32_t y = 0; y < kRows; ++y) {
    for (std::int32_t x = 0; x < kColumns; ++x) (void)frame.write_cell(x, y, screen_cell(x, y));
  }
  return frame;
}

// The screen with 1 % of its cells changed, scattered at random.
inline Buffer scattered_change(const Buffer& base) {
  Buffer frame = base;
  std::mt19937 rng(7);
  for (int i = 0; i < kColumns * kRows / 100; ++i) {
    const auto x = static_cast<std::int32_t>(rng() % kColumns);
    const auto y = static_cast<std::int32_t>(rng() % kRows);
    (void)frame.write_cell(x, y, Cell::narrow("#", Color{255, 255, 0}, Color{0, 0, 255}, 0));
  }
  return frame;
}

}  // namespace bench_support

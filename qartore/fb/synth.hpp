// Block elements, box-drawing lines, braille and the legacy-computing mosaics
// (sextants, octants, wedges, bars, triangles) drawn geometrically at exactly
// one cell's pixel size, hard-edged, so that lines and blocks join across
// neighbouring cells at every size.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qartore::fb::synth {

// A coverage bitmap of one cell: width × height bytes, row-major, top row
// first, each 0 or 255.
struct SynthBitmap {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // A blank bitmap of w × h.
  static SynthBitmap blank(std::uint32_t w, std::uint32_t h);

  // Sets columns [x0, min(x1, width)) of rows [y0, min(y1, height)); a
  // negative start counts as 0 and an empty range does nothing.
  void fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
};

// The drawing of `c` in a w × h cell, or none when `c` has none.
std::optional<SynthBitmap> synthesize(char32_t c, std::uint32_t w, std::uint32_t h);

}  // namespace qartore::fb::synth

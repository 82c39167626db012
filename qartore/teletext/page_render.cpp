/*
 * Draws a teletext page into a cell buffer. render_page decodes the rows, turns them into
 * presented cells and passes these to render_presented, which writes them row by row with their
 * palette colours. Time matters only in that last step, where it decides whether flashing cells
 * show their text.
 */
#include "qartore/teletext/page_render.hpp"

#include <cmath>

#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/teletext/decode.hpp"

namespace qartore::teletext {

namespace {

constexpr std::uint8_t kFull = 254;

bool flash_hidden(float time_seconds) {
  // NaN has no phase, so flashing text stays visible.
  if (std::isnan(time_seconds)) return false;
  const auto phase = core::saturating_cast<std::int64_t>(std::floor(time_seconds * (1000.0F / kFlashHalfPeriodMs)));
  // Odd half periods are hidden. The test is against 0, not 1, because a negative odd phase leaves
  // -1.
  return phase % 2 != 0;
}

}  // namespace

// Bits 0, 1 and 2 switch the three components in order, so index 3 sets the first two. Larger
// indices are drawn as 7.
render::Color palette_color(std::uint8_t index) {
  if (index > 7) index = 7;
  return render::Color{static_cast<std::uint8_t>(index & 1 ? kFull : 0), static_cast<std::uint8_t>(index & 2 ? kFull : 0),
                       static_cast<std::uint8_t>(index & 4 ? kFull : 0)};
}

render::Buffer render_presented(const PresentedPage& page, float time_seconds) {
  auto made = render::Buffer::make(kBufferWidth, kBufferHeight);
  if (!made) core::fatal("teletext page buffer");
  render::Buffer buffer = std::move(*made);
  const bool hide_flash = flash_hidden(time_seconds);
  for (std::int32_t y = 0; y < kRows; ++y) {
    std::int32_t x = 0;
    for (const auto& cell : page[y]) {
      const auto fg = palette_color(cell.foreground);
      const auto bg = palette_color(cell.background);
      // Two spaces, not one, keep the cell two columns wide and its background painted while the
      // text is hidden.
      const std::string_view text = hide_flash && cell.flash ? std::string_view("  ") : std::string_view(cell.text);
      if (text.empty()) continue;
      std::size_t pos = 0;
      core::next_code_point_lossy(text, pos);
      // A text of a single code point is drawn as one wide cell over two columns. Longer text is
      // split below into narrow cells, one column per code point.
      if (pos == text.size()) {
        // Dropped when it falls outside: nothing to do with the result.
        (void)buffer.write_cell(x, y, render::Cell::wide(text, fg, bg, 0));
        x += 2;
        continue;
      }
      // Decoding restarts at the front, as the test above has already consumed the first code
      // point.
      pos = 0;
      while (pos < text.size() && x < kBufferWidth) {
        const auto start = pos;
        core::next_code_point_lossy(text, pos);
        (void)buffer.write_cell(x, y, render::Cell::narrow(text.substr(start, pos - start), fg, bg, 0));
        ++x;
      }
    }
  }
  return buffer;
}

render::Buffer render_page(const PageRecord& page, bool reveal, float time_seconds) {
  return render_presented(present_page(decode_page(page.rows, reveal)), time_seconds);
}

}  // namespace qartore::teletext

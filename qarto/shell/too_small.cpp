/*
 * Checks a display size against the smallest one and draws the notice shown in place of the shell.
 * The message is wrapped to the frame's width, the current size is added as the last line, and the
 * lines are centred and written cluster by cluster. Nothing is kept between calls.
 */
#include "qarto/shell/too_small.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "qartore/core/numbers.hpp"
#include "qartore/render/composition.hpp"
#include "qartore/render/glyph.hpp"

namespace qarto::shell {

namespace {

using qartore::render::Color;

// The words of `text` gathered into lines of at most `width` columns; a word
// longer than that stands on its own line and is cut by the frame's edge.
std::vector<std::string> wrap(const std::string& text, std::int32_t width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    // After the last space find gives npos; min turns that into the text's end, and start then
    // lands past it, which ends the loop.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    const std::string joined = line.empty() ? word : line + " " + word;
    // The empty check keeps an overlong first word from pushing a blank line. At width 12,
    // "enlarge the" (11 columns) fits; adding "terminal" makes 20, so a new line begins.
    if (!line.empty() && qartore::render::text_columns(joined) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = joined;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

bool fits_smallest_size(std::uint32_t columns, std::uint32_t rows) {
  return columns >= static_cast<std::uint32_t>(smallest_columns) && rows >= static_cast<std::uint32_t>(smallest_rows);
}

qartore::render::Buffer too_small_frame(std::uint32_t columns, std::uint32_t rows, FrameHost host) {
  const auto width = std::max(qartore::core::clamp_cast<std::int32_t>(columns), 1);
  const auto height = std::max(qartore::core::clamp_cast<std::int32_t>(rows), 1);
  qartore::render::Buffer frame = qartore::render::black_buffer(width, height);
  std::vector<std::string> lines =
      wrap(fmt::format("enlarge the {} to at least {} × {}", host == FrameHost::Window ? "window" : "terminal",
                       smallest_columns, smallest_rows),
           width);
  // The window's own zoom makes the grid larger too.
  if (host == FrameHost::Window) std::ranges::move(wrap("or zoom out with Ctrl and -", width), std::back_inserter(lines));
  // Must stay last, because the loop below knows the size line by its index. It prints the sizes
  // as given, before the clamp to 1.
  lines.push_back(fmt::format("now {} × {}", columns, rows));
  const auto count = static_cast<std::int32_t>(lines.size());
  for (std::int32_t i = 0; i < count; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    const bool size_line = i == count - 1;
    const Color fg = size_line ? Color{192, 192, 192} : Color{255, 255, 255};
    // The size line sits one row below the message, when there is room.
    const std::int32_t gap = size_line && height > count ? 1 : 0;
    // At height 10 with two lines the block starts at (10 - 2 - 1) / 2 = 3: the message on row 3,
    // the size on row 5.
    const std::int32_t y = (height - count - (height > count ? 1 : 0)) / 2 + i + gap;
    // A line wider than the frame starts at column 0, so it loses its end and not its beginning.
    std::int32_t x = std::max((width - qartore::render::text_columns(line)) / 2, 0);
    for (const std::string& cluster : qartore::render::text_glyphs(line)) {
      const std::int32_t columns_used = qartore::render::text_columns(cluster);
      (void)frame.write_cell(x, y, qartore::render::Cell{qartore::render::Glyph::from_text(cluster), fg, Color{0, 0, 0}, 0, {}});
      x += columns_used;
    }
  }
  return frame;
}

}  // namespace qarto::shell

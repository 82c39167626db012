/*
 * Draws frames on a console by keeping a copy of its cells and sending rectangles that cover what
 * changed. draw passes cells to put, which converts them with console_cells, stores them in
 * screen_ and widens the row's changed span. The spans are merged into bands, the bands are copied
 * into one buffer, and a single write_cells call sends them all. screen_ carries over from draw to
 * draw while previous_ is set and the size stays the same; otherwise it is filled anew.
 */
#include "qartore/terminal/console_frames.hpp"

#include <algorithm>
#include <string>

#include "qartore/core/utf8.hpp"
#include "qartore/unicode/width.hpp"

namespace qartore::terminal {
namespace {

using console::ConsoleCell;

std::optional<std::uint8_t> console_color(std::optional<render::Color> color, render::OutputColorMode mode,
                                          bool foreground) {
  // Reduced twice: first to what the mode can show, then to the console's palette. A reset colour
  // has no palette entry and comes back as nullopt.
  const render::TerminalColor c = render::to_terminal_color(render::map_output_color(color, mode, foreground), mode);
  switch (c.kind) {
    case render::TerminalColor::Kind::Reset: return std::nullopt;
    case render::TerminalColor::Kind::Indexed: return console::console_color_of_index(c.index);
    case render::TerminalColor::Kind::Rgb: return console::nearest_console_color({c.rgb.r, c.rgb.g, c.rgb.b});
  }
  return std::nullopt;
}

}  // namespace

int console_cells(const render::Cell& cell, render::OutputColorMode mode, const render::CellFill& fill,
                  ConsoleCell (&out)[2]) {
  // The fill steps in for each colour on its own, so a cell with just a foreground still takes the
  // fill's background.
  const console::ConsoleColors colors{console_color(cell.fg ? cell.fg : fill.fg, mode, true),
                                      console_color(cell.bg ? cell.bg : fill.bg, mode, false)};
  const int columns = cell.glyph.is_wide() ? 2 : 1;
  // Blanks go in first, so that every returned column is defined even when the symbol runs out
  // early.
  for (int i = 0; i < columns; ++i) out[i] = ConsoleCell{u' ', colors, ConsoleCell::Half::Whole};
  // The writer's symbol is exactly as wide as the cell, control characters
  // and broken text already replaced.
  const std::string symbol = render::output_symbol(cell);
  std::size_t pos = 0;
  int column = 0;
  while (column < columns) {
    const std::optional<char32_t> c = core::next_code_point(symbol, pos);
    if (!c) break;
    const int width = unicode::code_point_width(*c);
    // Zero-width characters such as combining marks are dropped, as a console cell has room for
    // one UTF-16 unit.
    if (width <= 0) continue;
    if (width == 1 || column + 2 > columns) {
      out[column++].text = *c <= 0xFFFF ? static_cast<char16_t>(*c) : u'\uFFFD';
      continue;
    }
    if (*c <= 0xFFFF) {
      out[column] = {static_cast<char16_t>(*c), colors, ConsoleCell::Half::Left};
      out[column + 1] = {static_cast<char16_t>(*c), colors, ConsoleCell::Half::Right};
    } else {
      // The surrogate pair is spread over the two columns: U+1F600 gives v = 0xF600, so 0xD83D on
      // the left and 0xDE00 on the right.
      const char32_t v = *c - 0x10000;
      out[column] = {static_cast<char16_t>(0xD800 + (v >> 10)), colors, ConsoleCell::Half::Left};
      out[column + 1] = {static_cast<char16_t>(0xDC00 + (v & 0x3FF)), colors, ConsoleCell::Half::Right};
    }
    column += 2;
  }
  return columns;
}

void ConsoleFrames::put(const render::Cell& cell, std::int32_t x, std::int32_t y, render::OutputColorMode mode,
                        const render::CellFill& fill) {
  ConsoleCell cells[2];
  // A wide cell in the last column loses its right half: at x 79 of 80, n is 1.
  const int n = std::min(console_cells(cell, mode, fill, cells), width_ - x);
  const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  for (int i = 0; i < n; ++i) screen_[at + static_cast<std::size_t>(i)] = cells[i];
  // One span covers the whole row: changes in columns 3 and 70 give [3, 71), and the cells between
  // are sent again from screen_.
  auto& [first, end] = changed_[static_cast<std::size_t>(y)];
  first = std::min(first, x);
  end = std::max(end, x + n);
}

std::expected<void, std::error_code> ConsoleFrames::draw(console::ConsoleApi& console, const render::Buffer& frame,
                                                         render::OutputColorMode mode, const render::CellFill& fill) {
  const bool diff = previous_ && previous_->width == frame.width() && previous_->height == frame.height();
  if (!diff) {
    width_ = frame.width();
    height_ = frame.height();
    screen_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), ConsoleCell{});
  }
  changed_.assign(static_cast<std::size_t>(height_), {width_, 0});
  if (diff) {
    render::BufferDiff walk(frame, *previous_);
    while (auto item = walk.next()) {
      put(*item->cell, static_cast<std::int32_t>(item->x), static_cast<std::int32_t>(item->y), mode, fill);
    }
  } else {
    // Every cell, blanks too, so that nothing of the screen from before
    // shows; a Continuation is its wide glyph's right column.
    const std::span<const render::Cell> cells = frame.cells();
    for (std::int32_t y = 0; y < height_; ++y) {
      for (std::int32_t x = 0; x < width_; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
        if (cells[i].glyph.is_continuation() && x > 0 && cells[i - 1].glyph.is_wide()) continue;
        put(cells[i], x, y, mode, fill);
      }
    }
  }

  // Bands of changed rows: the next changed row joins the band when the
  // unchanged cells that come with it cost less than a call of its own.
  bands_.clear();
  for (std::int32_t y = 0; y < height_; ++y) {
    const auto [first, end] = changed_[static_cast<std::size_t>(y)];
    if (first >= end) continue;
    const Band row{y, y, first, end};
    if (!bands_.empty()) {
      Band& band = bands_.back();
      const std::int32_t left = std::min(band.left, row.left), right = std::max(band.right, row.right);
      // With an 80-column band on row 0, a full row 2 costs 240 cells together against 80 + 80 +
      // 256 = 416 apart and joins; a full row 10 would cost 880 and starts a new band.
      const std::int32_t together = (row.bottom - band.top + 1) * (right - left);
      const std::int32_t apart =
          (band.bottom - band.top + 1) * (band.right - band.left) + (row.right - row.left) + call_cells;
      if (together <= apart) {
        band = {band.top, row.bottom, left, right};
        continue;
      }
    }
    bands_.push_back(row);
  }
  if (bands_.empty()) return {};

  block_cells_.clear();
  for (Band& band : bands_) {
    // A band's edge never splits a two-column character (another row's
    // may stand there): the console would be told half of it.
    for (bool moved = true; moved;) {
      // Widening for one row can cut a character in a row already checked, so passes repeat until
      // none moves an edge. Edges move outward and stop at the screen's sides, so this ends.
      moved = false;
      for (std::int32_t y = band.top; y <= band.bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
        if (band.left > 0 && screen_[row + static_cast<std::size_t>(band.left)].half == ConsoleCell::Half::Right) {
          band.left -= 1;
          moved = true;
        }
        if (band.right < width_ &&
            screen_[row + static_cast<std::size_t>(band.right - 1)].half == ConsoleCell::Half::Left) {
          band.right += 1;
          moved = true;
        }
      }
    }
    for (std::int32_t y = band.top; y <= band.bottom; ++y) {
      const auto row = screen_.begin() + static_cast<std::ptrdiff_t>(y) * width_;
      block_cells_.insert(block_cells_.end(), row + band.left, row + band.right);
    }
  }
  blocks_.clear();
  std::size_t offset = 0;
  // The spans are taken in a second pass because block_cells_ may reallocate while it grows, which
  // would leave earlier spans dangling.
  for (const Band& band : bands_) {
    const auto width = static_cast<std::uint16_t>(band.right - band.left);
    const auto height = static_cast<std::uint16_t>(band.bottom - band.top + 1);
    const std::size_t count = std::size_t{width} * height;
    blocks_.push_back({static_cast<std::uint16_t>(band.left), static_cast<std::uint16_t>(band.top), width, height,
                       std::span<const ConsoleCell>(block_cells_).subspan(offset, count)});
    offset += count;
  }
  if (const std::error_code error = console.write_cells(blocks_)) {
    // How much the console took is unknown after an error, so the next draw starts over with every
    // cell.
    previous_.reset();
    return std::unexpected(error);
  }
  if (!diff) {
    if (!previous_) previous_.emplace();
    previous_->assign(frame);
  }
  return {};
}

}  // namespace qartore::terminal

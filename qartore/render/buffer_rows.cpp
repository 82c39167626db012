// Whole rows of a buffer written left to right in one pass: tiles and
// transition frames are pictures drawn whole from cells of other pictures,
// where going through one CellWrite per cell costs more than the drawing.
// The result, revision included, is exactly what the single-cell writes give.
#include <algorithm>

#include "qartore/core/fatal.hpp"
#include "qartore/render/buffer.hpp"

namespace qartore::render {

void Buffer::write_row(std::int32_t y, std::span<const Cell* const> cells, EdgeWide edge) {
  if (y < 0 || y >= height_) core::fatal("buffer index out of bounds");
  if (cells.size() != static_cast<std::size_t>(width_)) core::fatal("one cell per buffer column");
  Cell* const row = cells_.data() + offset(0, y);
  std::uint64_t accesses = 0;
  // Whether row[x] holds the Continuation of a wide glyph placed at x − 1.
  bool after_wide = false;
  for (std::int32_t x = 0; x < width_; ++x) {
    const Cell* source = cells[static_cast<std::size_t>(x)];
    Cell& target = row[x];
    const Glyph::Kind kind = source == nullptr ? Glyph::Kind::Empty : source->glyph.kind();
    const bool placed = kind == Glyph::Kind::Narrow || (kind == Glyph::Kind::Wide && x + 1 < width_);
    if (!placed) {
      // Nothing written: a null entry, or a wide glyph refused at the edge.
      if (source == nullptr || (kind == Glyph::Kind::Wide && edge == EdgeWide::Refuse)) {
        if (!after_wide) target = Cell{};
      } else {
        // A colour-only write (a cut wide glyph's colours too) keeps the glyph.
        const bool content = source->fg || source->bg;
        if (after_wide) {
          write_channels(target, *source, content);
        } else {
          target = Cell{Glyph(), source->fg, source->bg, content ? source->depth : 0,
                        content ? source->modifier : Modifier()};
        }
        ++accesses;
      }
      after_wide = false;
      continue;
    }
    if (after_wide) {
      // A glyph over a Continuation clears the whole pair first.
      row[x - 1].glyph = Glyph();
      ++accesses;
      target.glyph = source->glyph;
      write_channels(target, *source, true);
    } else {
      // Over a blank cell a glyph's write leaves the source cell itself.
      target = *source;
    }
    accesses += 2;  // clearing the old glyph, then the channels
    after_wide = false;
    if (kind == Glyph::Kind::Wide) {
      row[x + 1] = Cell{Glyph::continuation(), target.fg, target.bg, target.depth, target.modifier};
      accesses += 2;  // clearing the right half, then placing the Continuation
      after_wide = true;
    }
  }
  version_.revision += accesses;
}

void Buffer::copy_row(std::int32_t from, std::int32_t to) {
  if (from < 0 || from >= height_ || to < 0 || to >= height_) core::fatal("buffer index out of bounds");
  if (from == to) return;
  const auto source = cells_.begin() + static_cast<std::ptrdiff_t>(offset(0, from));
  std::copy(source, source + width_, cells_.begin() + static_cast<std::ptrdiff_t>(offset(0, to)));
  version_.revision += static_cast<std::uint64_t>(width_);
}

void Buffer::copy_cells(const Buffer& source, std::int32_t y, std::int32_t first, std::int32_t end) {
  if (source.width_ != width_ || y < 0 || y >= height_ || y >= source.height_ || first < 0 || end > width_ ||
      first > end)
    core::fatal("buffer index out of bounds");
  if (&source != this) {
    const auto from = source.cells_.begin() + static_cast<std::ptrdiff_t>(source.offset(first, y));
    std::copy(from, from + (end - first), cells_.begin() + static_cast<std::ptrdiff_t>(offset(first, y)));
  }
  version_.revision += static_cast<std::uint64_t>(end - first);
}

}  // namespace qartore::render

/*
 * Records one transition frame as a sample per output cell plus an ordered list of draws, then
 * writes it to a buffer. A plan is sized by make or reset, changed through the sample and draw
 * methods, and resolved last. Resolving writes samples first and draws second, so later draws land
 * on top. Drawn cells sit in a list of their own that the small draw records point into by index,
 * so draws_ and cells_ must be cleared together.
 */
#include "qartore/render/transition_plan.hpp"

#include <algorithm>
#include <string>

#include "qartore/core/utf8.hpp"

namespace qartore::render {
namespace {

constexpr Color blank_foreground{255, 255, 255};

// The cell output cell (x, y) shows: its sample's source at its offset, else
// `to`'s own cell there; null when that lies outside `to` too.
const Cell* sampled(const SourceSample& s, std::int32_t x, std::int32_t y, const Buffer& from, const Buffer& to) {
  const Buffer& src = s.source == SampleSource::To ? to : from;
  // Offsets are arbitrary 32-bit values: sum in 64 bits.
  const std::int64_t sx = std::int64_t{x} + s.dx;
  const std::int64_t sy = std::int64_t{y} + s.dy;
  if (sx >= 0 && sy >= 0 && sx < src.width() && sy < src.height()) {
    return src.get(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
  }
  // The fallback uses the unshifted output position, not the offset one.
  return to.get(x, y);
}

}  // namespace

std::expected<TransitionPlan, BufferError> TransitionPlan::make(std::int32_t width, std::int32_t height,
                                                                SampleSource source) {
  // Clamping before the product keeps two negative sizes from giving a positive count.
  const std::int64_t cells = std::int64_t{std::max(width, 0)} * std::int64_t{std::max(height, 0)};
  if (cells > Buffer::kMaxCells) return std::unexpected(BufferError::too_large(width, height));
  return TransitionPlan(width, height, static_cast<std::size_t>(cells), source);
}

std::expected<void, BufferError> TransitionPlan::reset(std::int32_t width, std::int32_t height, SampleSource source) {
  const std::int64_t cells = std::int64_t{std::max(width, 0)} * std::int64_t{std::max(height, 0)};
  if (cells > Buffer::kMaxCells) return std::unexpected(BufferError::too_large(width, height));
  samples_.assign(static_cast<std::size_t>(cells), SourceSample{0, 0, source});
  draws_.clear();
  cells_.clear();
  width_ = width;
  height_ = height;
  return {};
}

void TransitionPlan::sample_from(std::int32_t x, std::int32_t y, SampleSource source, std::int32_t dx,
                                 std::int32_t dy) {
  // Without this test, x equal to width_ would change the first sample of the next row.
  if (!contains(x, y)) return;
  samples_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] =
      SourceSample{dx, dy, source};
}

void TransitionPlan::draw_cell(std::int32_t x, std::int32_t y, Cell cell) {
  // The index is taken before the cell is appended, so it names the slot that push_back fills
  // next.
  draws_.push_back(Draw{x, y, Color{}, static_cast<std::uint32_t>(cells_.size())});
  cells_.push_back(std::move(cell));
}

// The sentinel fill in the last field marks a draw that has no entry in cells_.
void TransitionPlan::fill_cell(std::int32_t x, std::int32_t y, Color color) { draws_.push_back(Draw{x, y, color, fill}); }

std::vector<TransitionDraw> TransitionPlan::draws() const {
  std::vector<TransitionDraw> out;
  out.reserve(draws_.size());
  for (const Draw& d : draws_) {
    if (d.cell == fill) out.push_back(TransitionDraw{TransitionDraw::Fill{d.x, d.y, d.color}});
    else out.push_back(TransitionDraw{TransitionDraw::Cell{cells_[d.cell], d.x, d.y}});
  }
  return out;
}

void TransitionPlan::replace_char(std::int32_t x, std::int32_t y, char32_t ch, Color fg, Color bg) {
  std::string text;
  core::append_utf8(text, ch);
  draw_cell(x, y, Cell::narrow(text, fg, bg, 0));
}

std::expected<void, BufferError> TransitionPlan::resolve_remade(const Buffer& from, const Buffer& to, Buffer& out,
                                                                std::int32_t width, std::int32_t height) {
  if (auto made = out.remake(width, height); !made) return made;
  if (width_ > 0 && height_ > 0) {
    // `out` is blank, so each row is written whole from the cells its samples pick.
    const std::int32_t columns = std::min(width_, out.width());
    std::vector<const Cell*>& cells = row_cells_;
    // Sized to the output's width once; when the plan is narrower, the entries past columns stay
    // null for every row.
    cells.assign(static_cast<std::size_t>(out.width()), nullptr);
    const SourceSample* sample = samples_.data();
    // The stride is the plan's width_, not columns, so rows stay aligned when the output is
    // narrower than the plan.
    for (std::int32_t y = 0; y < std::min(height_, out.height()); ++y, sample += width_) {
      for (std::int32_t x = 0; x < columns; ++x) cells[static_cast<std::size_t>(x)] = sampled(sample[x], x, y, from, to);
      out.write_row(y, cells, Buffer::EdgeWide::Refuse);
    }
  }
  resolve_draws(out);
  return {};
}

void TransitionPlan::resolve_into(const Buffer& from, const Buffer& to, Buffer& out) const {
  if (width_ > 0 && height_ > 0) {
    const SourceSample* sample = samples_.data();
    // sample advances with every cell, including those that write nothing, which keeps it in
    // row-major step with x and y.
    for (std::int32_t y = 0; y < height_; ++y) {
      for (std::int32_t x = 0; x < width_; ++x, ++sample) {
        const Cell* cell = sampled(*sample, x, y, from, to);
        if (cell != nullptr) (void)out.apply_write(x, y, CellWrite::from_cell(*cell, cell->depth));
      }
    }
  }
  resolve_draws(out);
}

void TransitionPlan::resolve_draws(Buffer& out) const {
  // A fill writes a space, white on its colour, at depth 0 without modifiers.
  const CellWrite blank = CellWrite::from_cell(Cell::narrow(" ", blank_foreground, Color{}, 0), 0);
  for (const Draw& d : draws_) {
    // The test is against the plan's size, not the size of out.
    if (!contains(d.x, d.y)) continue;
    if (d.cell == fill) {
      // A fresh copy per fill, since apply_write is handed the write by move.
      CellWrite write = blank;
      write.bg = ColorWrite::set(d.color);
      (void)out.apply_write(d.x, d.y, std::move(write));
    } else {
      const Cell& cell = cells_[d.cell];
      (void)out.apply_write(d.x, d.y, CellWrite::from_cell(cell, cell.depth));
    }
  }
}

}  // namespace qartore::render

#include "qartore/render/transition_plan.hpp"

#include <algorithm>
#include <string>

#include "qartore/core/overloaded.hpp"
#include "qartore/core/utf8.hpp"

namespace qartore::render {
namespace {

constexpr Color white{255, 255, 255};

}  // namespace

std::expected<TransitionPlan, BufferError> TransitionPlan::make(std::int32_t width, std::int32_t height,
                                                                SampleSource source) {
  const std::int64_t cells = std::int64_t{std::max(width, 0)} * std::int64_t{std::max(height, 0)};
  if (cells > Buffer::kMaxCells) return std::unexpected(BufferError::too_large(width, height));
  return TransitionPlan(width, height, static_cast<std::size_t>(cells), source);
}

void TransitionPlan::sample_from(std::int32_t x, std::int32_t y, SampleSource source, std::int32_t dx,
                                 std::int32_t dy) {
  if (!contains(x, y)) return;
  samples_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] =
      SourceSample{dx, dy, source};
}

void TransitionPlan::draw_cell(std::int32_t x, std::int32_t y, Cell cell) {
  draws_.push_back(TransitionDraw{TransitionDraw::Cell{std::move(cell), x, y}});
}

void TransitionPlan::fill_cell(std::int32_t x, std::int32_t y, Color color) {
  draws_.push_back(TransitionDraw{TransitionDraw::Fill{x, y, color}});
}

void TransitionPlan::replace_char(std::int32_t x, std::int32_t y, char32_t ch, Color fg, Color bg) {
  std::string text;
  core::append_utf8(text, ch);
  draw_cell(x, y, Cell::narrow(text, fg, bg, 0));
}

void TransitionPlan::resolve_into(const Buffer& from, const Buffer& to, Buffer& out) const {
  if (width_ > 0 && height_ > 0) {
    const SourceSample* sample = samples_.data();
    for (std::int32_t y = 0; y < height_; ++y) {
      for (std::int32_t x = 0; x < width_; ++x, ++sample) {
        const Buffer& src = sample->source == SampleSource::To ? to : from;
        // Offsets are arbitrary 32-bit values: sum in 64 bits.
        const std::int64_t sx = std::int64_t{x} + sample->dx;
        const std::int64_t sy = std::int64_t{y} + sample->dy;
        const Cell* cell = nullptr;
        if (sx >= 0 && sy >= 0 && sx < src.width() && sy < src.height()) {
          cell = src.get(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy));
        } else {
          cell = to.get(x, y);
        }
        if (cell != nullptr) (void)out.apply_write(x, y, CellWrite::from_cell(*cell, cell->depth));
      }
    }
  }
  for (const TransitionDraw& draw : draws_) {
    std::visit(core::Overloaded{
                   [&](const TransitionDraw::Cell& d) {
                     if (contains(d.x, d.y)) (void)out.apply_write(d.x, d.y, CellWrite::from_cell(d.cell, d.cell.depth));
                   },
                   [&](const TransitionDraw::Fill& d) {
                     if (contains(d.x, d.y)) (void)out.write_cell(d.x, d.y, Cell::narrow(" ", white, d.color, 0));
                   },
               },
               draw.value);
  }
}

}  // namespace qartore::render

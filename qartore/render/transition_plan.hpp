// One transition frame in its intermediate form: for every output cell, which
// picture (`from` or `to`) it is read from and at which offset, and a list of
// extra cells drawn on top afterwards. Every transition style fills one and
// resolves it into the output; a custom style receives it ready-made and needs
// nothing but this interface.
//
//   SampleSource, SourceSample   one output cell's source and offset
//   TransitionDraw               an extra cell: a given cell, or a blank on a colour
//   TransitionPlan               the samples (row-major) and the draws, and resolve_into
//                                (resolve_remade: the same into a buffer remade blank)
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <variant>
#include <vector>

#include "qartore/render/buffer.hpp"
#include "qartore/render/cell.hpp"
#include "qartore/render/color.hpp"

namespace qartore::render {

enum class SampleSource : std::uint8_t { From = 0, To = 1 };

struct SourceSample {
  // Added to the output cell's column and row when reading the source.
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  SampleSource source = SampleSource::To;
  friend constexpr bool operator==(const SourceSample&, const SourceSample&) = default;
};

struct TransitionDraw {
  // This cell at (x, y).
  struct Cell {
    render::Cell cell;
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  // A blank cell (" ", white foreground, depth 0) on background `color` at (x, y).
  struct Fill {
    std::int32_t x = 0;
    std::int32_t y = 0;
    Color color;
    friend constexpr bool operator==(const Fill&, const Fill&) = default;
  };

  std::variant<Cell, Fill> value;
  friend bool operator==(const TransitionDraw&, const TransitionDraw&) = default;
};

// Positions are (column, row); one is inside the plan when 0 <= x < width and
// 0 <= y < height. Nothing here fails on a position outside: it is ignored.
class TransitionPlan {
 public:
  // max(0, width) × max(0, height) samples of `source` at offset (0, 0), no
  // draws; width and height are kept as given, even when not positive. A cell
  // count past Buffer::kMaxCells is refused with TooLarge (counted in 64 bits)
  // rather than attempted.
  static std::expected<TransitionPlan, BufferError> make(std::int32_t width, std::int32_t height,
                                                         SampleSource source);

  // The plan `make` gives, made in this one: its lists keep their room, so
  // a plan reused every frame allocates nothing once grown. Refused (the
  // plan unchanged) as `make` refuses.
  std::expected<void, BufferError> reset(std::int32_t width, std::int32_t height, SampleSource source);

  std::int32_t width() const { return width_; }
  std::int32_t height() const { return height_; }
  bool contains(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // Row-major: the sample of (x, y) is at y × width + x.
  std::span<const SourceSample> samples() const { return samples_; }
  // A copy of the draws, in the order they are applied.
  std::vector<TransitionDraw> draws() const;
  std::size_t draw_count() const { return draws_.size(); }
  // Room for `count` more draws, for a style that knows how many it appends.
  void reserve_draws(std::size_t count) { draws_.reserve(draws_.size() + count); }

  // The sample of (x, y) becomes `source` at offset (0, 0).
  void set_source(std::int32_t x, std::int32_t y, SampleSource source) { sample_from(x, y, source, 0, 0); }
  void sample_from(std::int32_t x, std::int32_t y, SampleSource source, std::int32_t dx, std::int32_t dy);

  // Draws are appended without a bounds test; resolving skips those outside.
  void draw_cell(std::int32_t x, std::int32_t y, Cell cell);
  void fill_cell(std::int32_t x, std::int32_t y, Color color);
  // A Narrow glyph of the one character, whatever its display width, on the
  // given colours, depth 0, no modifiers.
  void replace_char(std::int32_t x, std::int32_t y, char32_t ch, Color fg, Color bg);

  // Writes the samples, then the draws in order, into `out` with the rules of
  // Buffer::write_cell. A sample whose source position lies outside its
  // source shows `to` at the cell's own position, or leaves `out` as it was
  // when that lies outside `to` too.
  void resolve_into(const Buffer& from, const Buffer& to, Buffer& out) const;
  // `out` remade at width × height (refused as Buffer::remake refuses, `out`
  // then unchanged), then resolve_into: the same frame, drawn row by row
  // because `out` is known to be blank (with room kept in the plan).
  std::expected<void, BufferError> resolve_remade(const Buffer& from, const Buffer& to, Buffer& out,
                                                  std::int32_t width, std::int32_t height);

 private:
  TransitionPlan(std::int32_t width, std::int32_t height, std::size_t cells, SampleSource source)
      : samples_(cells, SourceSample{0, 0, source}), width_(width), height_(height) {}

  // One draw as stored: a fill of `color`, or the cell cells_[cell]. Fills
  // are most draws (a fully covered 240 × 70 frame has 16,800), so they are
  // kept small and the cells apart.
  struct Draw {
    std::int32_t x = 0;
    std::int32_t y = 0;
    Color color;
    std::uint32_t cell = fill;
  };
  static constexpr std::uint32_t fill = UINT32_MAX;

  // The draws, in order, into `out`.
  void resolve_draws(Buffer& out) const;

  std::vector<SourceSample> samples_;
  std::vector<Draw> draws_;
  std::vector<Cell> cells_;
  // The cells one output row is written from, while resolving.
  std::vector<const Cell*> row_cells_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
};

}  // namespace qartore::render

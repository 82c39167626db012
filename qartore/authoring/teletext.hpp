// Editing one teletext page without side effects: batches of mosaic-pixel and
// raw-byte operations, the rules that keep pixel drawing inside cells that
// really show sixel mosaics (with the reason in words when a pixel cannot be
// drawn), the drawable cells, the cells two versions of a page differ in, and
// copying and pasting rectangles of bytes. Every function takes the page by
// reference and returns a new page or a refusal; the page given never changes.
//
//   TeletextOperation, its JSON form   {"op":"pixel",...} / {"op":"raw",...}
//   TeletextEditError                  why a batch or a region was refused
//   edit_page                          a batch, applied whole or not at all
//   pixel_reason, cell_pixel_reasons, mosaic_mode_at, row_suppressed, held_mosaic_source
//   editable_mosaic_cells, changed_cells
//   copy_region, region_operations, paste_region
//
// Geometry: the page is 40 x 25 bytes (row 0 the header); the pixel grid is
// 80 x 75 over it, pixel (x, y) being sixel bit (y % 3) * 2 + x % 2 of the
// cell (x / 2, y / 3). Only the page's rows are read or written; the rest of
// the record passes through unchanged.
//
// Every rule decodes the page as it stands at that moment: a pixel in a batch
// sees the operations before it (a graphics colour code written by a raw
// operation makes the cells to its right drawable for the pixels after it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qartore/core/rect.hpp"
#include "qartore/json/codec.hpp"
#include "qartore/teletext/decode.hpp"
#include "qartore/teletext/service.hpp"

namespace qartore::authoring {

struct TeletextOperation {
  // Sets (or clears) one mosaic pixel; valid x 0-79, y 0-74.
  struct Pixel {
    std::size_t x = 0;
    std::size_t y = 0;
    bool set = true;
    friend bool operator==(const Pixel&, const Pixel&) = default;
  };
  // Writes one byte into a cell; valid x 0-39, y 0-24, byte below 0x80.
  struct Raw {
    std::size_t x = 0;
    std::size_t y = 0;
    std::uint8_t byte = 0x20;
    friend bool operator==(const Raw&, const Raw&) = default;
  };

  std::variant<Pixel, Raw> value;
  friend bool operator==(const TeletextOperation&, const TeletextOperation&) = default;
};

struct TeletextEditError {
  // The batch was empty or longer than 1024 operations.
  struct BatchSize {
    std::size_t count = 0;
    friend bool operator==(const BatchSize&, const BatchSize&) = default;
  };
  struct PixelRefused {
    std::size_t index = 0;
    std::size_t x = 0;
    std::size_t y = 0;
    std::string reason;
    friend bool operator==(const PixelRefused&, const PixelRefused&) = default;
  };
  struct RawOutOfRange {
    std::size_t index = 0;
    friend bool operator==(const RawOutOfRange&, const RawOutOfRange&) = default;
  };
  struct RegionOutOfBounds {
    friend bool operator==(const RegionOutOfBounds&, const RegionOutOfBounds&) = default;
  };
  struct RegionShape {
    friend bool operator==(const RegionShape&, const RegionShape&) = default;
  };

  std::variant<BatchSize, PixelRefused, RawOutOfRange, RegionOutOfBounds, RegionShape> value;

  std::string message() const;
  friend bool operator==(const TeletextEditError&, const TeletextEditError&) = default;
};

inline constexpr std::size_t kMaxBatch = 1024;
inline constexpr std::size_t kPixelColumns = 80;
inline constexpr std::size_t kPixelRows = 75;

// The page's byte grid as rows, top first: what a region copy gives and a paste takes.
using ByteRows = std::vector<std::vector<std::uint8_t>>;
// One flag per cell, [row][column].
using CellFlags = std::array<std::array<bool, teletext::kColumns>, teletext::kRows>;
// A cell as (column, row).
using CellPosition = std::pair<std::size_t, std::size_t>;

// The edited copy, or the first refused operation's error (the page given is
// never touched, so a refused batch changes nothing).
std::expected<teletext::PageRecord, TeletextEditError> edit_page(const teletext::PageRecord& page,
                                                                std::span<const TeletextOperation> operations);

// Why pixel (x, y) cannot be drawn, or none when it can.
std::optional<std::string> pixel_reason(const teletext::PageRecord& page, std::size_t x, std::size_t y);

// The reason for every cell's top-left pixel, as pixel_reason gives it,
// from two decodes of the page instead of one or two per cell.
using CellReasons = std::array<std::array<std::optional<std::string>, teletext::kColumns>, teletext::kRows>;
CellReasons cell_pixel_reasons(const teletext::PageRecord& page);

// Whether the cell is in mosaic mode (true) or text mode (false); none outside
// the page and in a row hidden by double height above.
std::optional<bool> mosaic_mode_at(const teletext::PageRecord& page, std::size_t row, std::size_t column);

// Whether the row shows the lower halves of double-height content above it.
bool row_suppressed(const teletext::DecodedPage& decoded, std::size_t row);

// For a control-code cell that shows a held mosaic: the column of the mosaic
// it repeats (the nearest one whose change changes this cell); none otherwise.
std::optional<std::size_t> held_mosaic_source(const teletext::PageRecord& page, std::size_t row, std::size_t column);

// True where pixels may be drawn: exactly the cells the pixel rule accepts.
CellFlags editable_mosaic_cells(const teletext::PageRecord& page);

// The cells whose bytes or decoded appearance differ, row by row.
std::vector<CellPosition> changed_cells(const teletext::PageRecord& a, const teletext::PageRecord& b);

// The bytes of a rectangle of cells, or RegionOutOfBounds unless it is
// nonempty and wholly inside the page.
std::expected<ByteRows, TeletextEditError> copy_region(const teletext::PageRecord& page, const core::Rect2i& rect);

// One raw operation per byte, rows placed from column x, row y; a region
// error unless the rows are nonempty, rectangular, 7-bit and inside the page.
std::expected<std::vector<TeletextOperation>, TeletextEditError> region_operations(std::int32_t x, std::int32_t y,
                                                                                   const ByteRows& rows);

// region_operations applied with edit_page.
std::expected<teletext::PageRecord, TeletextEditError> paste_region(const teletext::PageRecord& page, std::int32_t x,
                                                                   std::int32_t y, const ByteRows& rows);

}  // namespace qartore::authoring

// Compact objects, the tag first: {"op":"pixel","x":X,"y":Y,"set":true} and
// {"op":"raw","x":X,"y":Y,"byte":B}.
template <>
struct qartore::json::Codec<qartore::authoring::TeletextOperation> {
  static Result<qartore::authoring::TeletextOperation> read(const Node& node);
  static Value write(const qartore::authoring::TeletextOperation& operation);
};

/*
 * Edits teletext pages by single sixels or raw bytes, and explains why a sixel cannot be edited
 * where the cell would not show it. No control code is interpreted here: modes, held mosaics and
 * hidden rows are found by decoding the page, or a copy with some bytes replaced, and looking at
 * the result. A batch runs on a working copy, each pixel being checked against the page as the
 * earlier operations left it. Copying and pasting regions goes through raw bytes, a paste being
 * turned into a batch of raw operations. The second half reads and writes those operations as
 * JSON.
 */
#include "qartore/authoring/teletext.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "qartore/core/overloaded.hpp"

namespace qartore::authoring {
namespace {

using teletext::CharSize;
using teletext::DecodedCell;
using teletext::DecodedPage;
using teletext::PageRecord;

constexpr std::size_t kColumns = teletext::kColumns;
constexpr std::size_t kRows = teletext::kRows;
// The probe byte: a sixel in mosaic mode, "!" in text mode.
constexpr std::uint8_t kProbe = 0x21;

constexpr std::string_view kOutsidePage = "mosaic coordinate outside 80x75 page";
constexpr std::string_view kSuppressed = "row is suppressed by double-height text above; edit its source row or raw controls";
constexpr std::string_view kDoubleHeight = "double-height source cell; use raw editing for now";
constexpr std::string_view kConcealed = "concealed cell; use raw editing";
constexpr std::string_view kTextCell = "text cell, not a mosaic; insert graphics controls explicitly";
constexpr std::string_view kControlCell = "control-code cell; use an explicit raw operation";

// Bit 5 marks the bytes that carry sixels, 0x20 to 0x3F and 0x60 to 0x7F. The range between them,
// 0x40 to 0x5F, carries none.
bool is_sixel_byte(std::uint8_t byte) { return (byte & 0x20) != 0; }

// Closes the gap between the two sixel ranges: 0x20 to 0x3F become masks 0 to 31, and 0x60 to 0x7F
// become 32 to 63. So 0x35 gives 0x15 and 0x61 gives 0x21; bytes without sixels give 0.
std::uint8_t sixel_mask(std::uint8_t byte) {
  if ((byte & 0x60) == 0x20) return static_cast<std::uint8_t>((byte & 0x7F) - 0x20);
  if ((byte & 0x7F) >= 0x60) return static_cast<std::uint8_t>((byte & 0x7F) - 0x40);
  return 0;
}

// The inverse of sixel_mask for masks up to 0x3F. The sixth sixel decides the range: 0x1F becomes
// 0x3F, but 0x20 becomes 0x60, so the result is never a control code or a byte in 0x40 to 0x5F.
std::uint8_t byte_of_mask(std::uint8_t mask) {
  return static_cast<std::uint8_t>(mask < 0x20 ? mask + 0x20 : mask + 0x40);
}

// What a cell shows, as far as a held copy or the mode probe can tell: the
// character, or the mosaic and its sixels.
bool same_face(const DecodedCell& a, const DecodedCell& b) {
  return a.mosaic == b.mosaic && a.sextants == b.sextants && a.character == b.character;
}

bool shows_probe_as_text(const DecodedCell& cell) { return !cell.mosaic && cell.character == U'!'; }

DecodedPage decode(const PageRecord& page) { return teletext::decode_page(page.rows, true); }

// Puts the probe in the one cell and decodes the whole page again. None means that the cell is
// outside the page or its row is suppressed, which is a different answer from text mode.
std::optional<bool> mosaic_mode_in(const PageRecord& page, std::size_t row, std::size_t column) {
  if (row >= kRows || column >= kColumns) return std::nullopt;
  teletext::PageRows probed = page.rows;
  probed[row][column] = kProbe;
  const DecodedPage decoded = teletext::decode_page(probed, true);
  if (row_suppressed(decoded, row)) return std::nullopt;
  return !shows_probe_as_text(decoded[row][column]);
}

// Finds the cell whose mosaic a control cell repeats by experiment: each sixel byte to the left is
// altered in turn, nearest first, and the first one that changes the look of the control cell is
// the source. Each byte tried costs a full page decode, so the cheap conditions are tested before
// the search.
std::optional<std::size_t> held_source_in(const PageRecord& page, const DecodedPage& decoded, std::size_t row,
                                          std::size_t column) {
  if (row >= kRows || column >= kColumns || (page.rows[row][column] & 0x60) != 0) return std::nullopt;
  const DecodedCell& cell = decoded[row][column];
  // Flipping sixels keeps every byte a sixel byte, so no mode or hold
  // changes: a control cell that shows no held mosaic now never will.
  if (!cell.mosaic || cell.size != CharSize::Normal || cell.concealed || column == 0 || row_suppressed(decoded, row)) {
    return std::nullopt;
  }
  teletext::PageRows trial = page.rows;
  for (std::size_t c = column; c-- > 0;) {
    const std::uint8_t byte = page.rows[row][c];
    if (!is_sixel_byte(byte)) continue;
    // Flips the top left sixel, which gives a different mosaic for any mask: 0x35 has mask 0x15,
    // becomes 0x14 and is written as 0x34.
    trial[row][c] = byte_of_mask(static_cast<std::uint8_t>(sixel_mask(byte) ^ 0x01));
    const DecodedPage changed = teletext::decode_page(trial, true);
    // Put back before the next try, so that each decode differs from the page in exactly one byte
    // and a change can be blamed on that byte.
    trial[row][c] = byte;
    if (!same_face(changed[row][column], cell)) return c;
  }
  return std::nullopt;
}

// The reason for a cell of the decoded page; `mosaic_mode` tells, when it
// is asked, whether a sixel placed in the cell would show as a mosaic.
template <typename ModeProbe>
std::optional<std::string> cell_reason(const PageRecord& page, const DecodedPage& decoded, std::size_t row,
                                       std::size_t column, const ModeProbe& mosaic_mode) {
  // None means the cell can be edited. The order decides which reason is given when several apply:
  // a suppressed row comes before whatever its own cells contain. The page-wide flags in
  // editable_mosaic_cells repeat these conditions and have to be kept in step with them.
  if (row_suppressed(decoded, row)) return std::string(kSuppressed);
  const DecodedCell& cell = decoded[row][column];
  if (cell.size != CharSize::Normal) return std::string(kDoubleHeight);
  if (cell.concealed) return std::string(kConcealed);
  // Zero here means a control code. Of the others, 0x40 stands for the range without sixels, which
  // is refused as text even in mosaic mode.
  const std::uint8_t kind = page.rows[row][column] & 0x60;
  if (kind != 0) {
    // The mode probe decodes a second copy; only a sixel-bearing byte needs it.
    if (kind != 0x40 && mosaic_mode()) return std::nullopt;
    return std::string(kTextCell);
  }
  if (const auto source = held_source_in(page, decoded, row, column)) {
    return fmt::format("held copy of cell {},{}; edit that source mosaic to update its copies (coordinates start at 0)",
                       *source, row);
  }
  return std::string(kControlCell);
}

std::optional<std::string> pixel_reason_in(const PageRecord& page, std::size_t x, std::size_t y) {
  if (x >= kPixelColumns || y >= kPixelRows) return std::string(kOutsidePage);
  const std::size_t row = y / 3;
  const std::size_t column = x / 2;
  // A cell is two pixels wide and three high, so pixel 5,7 lies in column 2, row 2. Comparing with
  // true also turns a probe without an answer into "not a mosaic".
  return cell_reason(page, decode(page), row, column, [&] { return mosaic_mode_in(page, row, column) == true; });
}

// Every displayable byte replaced by the probe at once: a cell's mode comes
// from the control codes before it, never from the bytes shown.
DecodedPage decode_probed(const PageRecord& page) {
  teletext::PageRows probed = page.rows;
  for (auto& row : probed) {
    for (std::uint8_t& byte : row) {
      // Control codes stay as they are, since they set the modes being asked about. One decode
      // then answers for every cell, where mosaic_mode_in needs one per cell.
      if ((byte & 0x60) != 0) byte = kProbe;
    }
  }
  return teletext::decode_page(probed, true);
}

TeletextEditError region_error(bool out_of_bounds) {
  if (out_of_bounds) return TeletextEditError{TeletextEditError::RegionOutOfBounds{}};
  return TeletextEditError{TeletextEditError::RegionShape{}};
}

}  // namespace

// Each alternative of the error needs its own lambda here, or the visit does not compile. The
// limits 1024 and 40x25 are written into the texts and do not follow the constants.
std::string TeletextEditError::message() const {
  return std::visit(
      core::Overloaded{
          [](const BatchSize&) { return std::string("a batch needs 1..1024 operations"); },
          [](const PixelRefused& e) { return fmt::format("operation {}, pixel {},{}: {}", e.index, e.x, e.y, e.reason); },
          [](const RawOutOfRange& e) { return fmt::format("operation {}: raw byte/cell out of range", e.index); },
          [](const RegionOutOfBounds&) { return std::string("region must be nonempty and inside the 40x25 page"); },
          [](const RegionShape&) { return std::string("region must be rectangular and contain 7-bit display bytes"); },
      },
      value);
}

// All or nothing: the first refused operation returns its error and the working copy is dropped,
// leaving the caller's page untouched. An empty batch is refused as well.
std::expected<PageRecord, TeletextEditError> edit_page(const PageRecord& page,
                                                      std::span<const TeletextOperation> operations) {
  if (operations.empty() || operations.size() > kMaxBatch) {
    return std::unexpected(TeletextEditError{TeletextEditError::BatchSize{operations.size()}});
  }
  PageRecord working = page;
  for (std::size_t index = 0; index < operations.size(); ++index) {
    const auto& operation = operations[index].value;
    if (const auto* raw = std::get_if<TeletextOperation::Raw>(&operation)) {
      if (raw->x >= kColumns || raw->y >= kRows || raw->byte >= 0x80) {
        return std::unexpected(TeletextEditError{TeletextEditError::RawOutOfRange{index}});
      }
      working.rows[raw->y][raw->x] = raw->byte;
      continue;
    }
    const auto& pixel = std::get<TeletextOperation::Pixel>(operation);
    // Asked of the working copy, so a control code written by an earlier raw operation can make a
    // later pixel possible, or impossible. This is why the checks cannot be done for the whole
    // batch up front.
    if (auto reason = pixel_reason_in(working, pixel.x, pixel.y)) {
      return std::unexpected(
          TeletextEditError{TeletextEditError::PixelRefused{index, pixel.x, pixel.y, std::move(*reason)}});
    }
    // The check above has passed, so the coordinates are on the page and the byte carries sixels;
    // sixel_mask would otherwise give 0 and the byte's content would be lost.
    std::uint8_t& byte = working.rows[pixel.y / 3][pixel.x / 2];
    // Sixels are numbered left to right, then down. Pixel 5,7 has remainders 1 across and 1 down,
    // so it is bit 3, or 0x08; setting it in 0x35 turns mask 0x15 into 0x1D and the byte into
    // 0x3D.
    const auto bit = static_cast<std::uint8_t>(1u << ((pixel.y % 3) * 2 + pixel.x % 2));
    const std::uint8_t mask = sixel_mask(byte);
    byte = byte_of_mask(static_cast<std::uint8_t>(pixel.set ? mask | bit : mask & ~bit));
  }
  return working;
}

std::optional<std::string> pixel_reason(const PageRecord& page, std::size_t x, std::size_t y) {
  return pixel_reason_in(page, x, y);
}

std::optional<bool> mosaic_mode_at(const PageRecord& page, std::size_t row, std::size_t column) {
  return mosaic_mode_in(page, row, column);
}

// A single upper half anywhere in the row above hides the whole row. The answer is false for the
// first row and for rows off the page, so callers check the range themselves.
bool row_suppressed(const DecodedPage& decoded, std::size_t row) {
  if (row == 0 || row >= kRows) return false;
  for (const DecodedCell& cell : decoded[row - 1]) {
    if (cell.size == CharSize::UpperHalf) return true;
  }
  return false;
}

std::optional<std::size_t> held_mosaic_source(const PageRecord& page, std::size_t row, std::size_t column) {
  // The same test as in held_source_in, made here first so that a cell that is no control code
  // does not cost a page decode.
  if (row >= kRows || column >= kColumns || (page.rows[row][column] & 0x60) != 0) return std::nullopt;
  return held_source_in(page, decode(page), row, column);
}

// Gives the same answers as asking for a pixel of each cell, but shares one decode and one probed
// decode among them all. Only control cells that show a mosaic add further decodes, for the search
// of their source.
CellReasons cell_pixel_reasons(const PageRecord& page) {
  const DecodedPage decoded = decode(page);
  const DecodedPage probe = decode_probed(page);
  CellReasons reasons;
  for (std::size_t row = 0; row < kRows; ++row) {
    for (std::size_t column = 0; column < kColumns; ++column) {
      reasons[row][column] =
          cell_reason(page, decoded, row, column, [&] { return !shows_probe_as_text(probe[row][column]); });
    }
  }
  return reasons;
}

// True exactly where cell_reason would give none. It skips the search for held sources, so two
// decodes are enough for the whole page.
CellFlags editable_mosaic_cells(const PageRecord& page) {
  const DecodedPage decoded = decode(page);
  const DecodedPage probe = decode_probed(page);
  CellFlags flags{};
  for (std::size_t row = 0; row < kRows; ++row) {
    // The flags of a skipped row keep the false they started with.
    if (row_suppressed(decoded, row)) continue;
    for (std::size_t column = 0; column < kColumns; ++column) {
      const DecodedCell& cell = decoded[row][column];
      flags[row][column] = cell.size == CharSize::Normal && !cell.concealed &&
                           is_sixel_byte(page.rows[row][column]) && !shows_probe_as_text(probe[row][column]);
    }
  }
  return flags;
}

std::vector<CellPosition> changed_cells(const PageRecord& a, const PageRecord& b) {
  std::vector<CellPosition> changed;
  if (a.rows == b.rows) return changed;
  const DecodedPage da = decode(a);
  const DecodedPage db = decode(b);
  for (std::size_t row = 0; row < kRows; ++row) {
    for (std::size_t column = 0; column < kColumns; ++column) {
      // Both comparisons are needed: a control code can change the look of cells whose own bytes
      // are equal, and a changed byte counts even when its cell looks the same. Positions are
      // column first, in row order.
      if (a.rows[row][column] != b.rows[row][column] || da[row][column] != db[row][column]) {
        changed.emplace_back(column, row);
      }
    }
  }
  return changed;
}

std::expected<ByteRows, TeletextEditError> copy_region(const PageRecord& page, const core::Rect2i& rect) {
  const core::Vec2i origin = rect.origin;
  // Sizes compared as unsigned, so a negative one is out of bounds.
  const auto width = static_cast<std::uint32_t>(rect.size.width);
  const auto height = static_cast<std::uint32_t>(rect.size.height);
  // The origin is tested before it is cast to unsigned. The sums are in 64 bits because a width of
  // -1 has become 4294967295, and adding an origin of 1 in 32 bits would wrap to 0 and pass.
  const bool inside = origin.x >= 0 && origin.x < static_cast<std::int32_t>(kColumns) && origin.y >= 0 &&
                      origin.y < static_cast<std::int32_t>(kRows) && width >= 1 && height >= 1 &&
                      std::uint64_t{static_cast<std::uint32_t>(origin.x)} + width <= kColumns &&
                      std::uint64_t{static_cast<std::uint32_t>(origin.y)} + height <= kRows;
  if (!inside) return std::unexpected(region_error(true));
  ByteRows rows;
  rows.reserve(height);
  for (std::uint32_t r = 0; r < height; ++r) {
    const auto& source = page.rows[static_cast<std::size_t>(origin.y) + r];
    rows.emplace_back(source.begin() + origin.x, source.begin() + origin.x + width);
  }
  return rows;
}

std::expected<std::vector<TeletextOperation>, TeletextEditError> region_operations(std::int32_t x, std::int32_t y,
                                                                                   const ByteRows& rows) {
  if (rows.empty() || x < 0 || x >= static_cast<std::int32_t>(kColumns) || y < 0 ||
      y >= static_cast<std::int32_t>(kRows)) {
    return std::unexpected(region_error(true));
  }
  const std::size_t width = rows.front().size();
  // The origin is already known to be on the page, so the subtractions cannot go below zero. On 40
  // columns, x of 38 leaves room for 2, and a width of 3 is refused.
  if (width < 1 || width > kColumns - static_cast<std::size_t>(x) || rows.size() > kRows - static_cast<std::size_t>(y)) {
    return std::unexpected(region_error(true));
  }
  // The first row sets the width for the others. Shape is judged after position, so a ragged
  // region whose first row does not fit is reported as out of bounds.
  for (const auto& row : rows) {
    if (row.size() != width) return std::unexpected(region_error(false));
    for (const std::uint8_t byte : row) {
      if (byte >= 0x80) return std::unexpected(region_error(false));
    }
  }
  std::vector<TeletextOperation> operations;
  operations.reserve(rows.size() * width);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < width; ++c) {
      operations.push_back(TeletextOperation{
          TeletextOperation::Raw{static_cast<std::size_t>(x) + c, static_cast<std::size_t>(y) + r, rows[r][c]}});
    }
  }
  return operations;
}

// Pasting writes raw bytes, so control codes are carried over and no cell is refused for what it
// shows. A full 40x25 page makes 1000 operations, within the 1024 that the batch message names.
std::expected<PageRecord, TeletextEditError> paste_region(const PageRecord& page, std::int32_t x, std::int32_t y,
                                                         const ByteRows& rows) {
  auto operations = region_operations(x, y, rows);
  if (!operations) return std::unexpected(operations.error());
  return edit_page(page, *operations);
}

}  // namespace qartore::authoring

namespace qartore::json {
namespace {

using authoring::TeletextOperation;

// The order matters: the reader takes index 0 as a pixel and anything else as raw.
constexpr std::string_view kOperationKinds[] = {"pixel", "raw"};
// The readers below pick fields by position, 1 to 3, so a field moved or inserted here must be
// moved there too.
constexpr FieldSpec kPixelFields[] = {{"op", false}, {"x"}, {"y"}, {"set"}};
constexpr FieldSpec kRawFields[] = {{"op", false}, {"x"}, {"y"}, {"byte"}};

// Reads the node as T, the type expected in the document, and converts it to the type of the
// member. On an error the member keeps its old value.
template <typename T, typename Out>
Result<void> store(const Node& node, Out& into) {
  auto value = json::read<T>(node);
  if (!value) return std::unexpected(value.error());
  into = static_cast<Out>(*value);
  return {};
}

}  // namespace

Result<TeletextOperation> Codec<TeletextOperation>::read(const Node& node) {
  constexpr std::string_view expected = "internally tagged enum TeletextOperation";
  auto entries = node.read_map(expected);
  if (!entries) return std::unexpected(entries.error());
  const MapEntry* tag = nullptr;
  // The tag may stand anywhere among the entries, and has to be found before the fields can be
  // read, because it decides which fields belong there. Should it occur more than once, the last
  // one counts.
  for (const MapEntry& entry : *entries) {
    if (entry.key == "op") tag = &entry;
  }
  if (!tag) return std::unexpected(node.error("missing field `op`"));
  auto kind = tag->value.read_variant(kOperationKinds);
  if (!kind) return std::unexpected(kind.error());

  if (*kind == 0) {
    TeletextOperation::Pixel pixel;
    // The same node is read a second time, now as a full record, so the tag turns up again as
    // field 0 and is passed over.
    auto done = read_record(node, RecordShape{"struct variant TeletextOperation::Pixel", kPixelFields, false},
                            [&](std::size_t i, const Node& field) -> Result<void> {
                              if (i == 1) return store<std::uint64_t>(field, pixel.x);
                              if (i == 2) return store<std::uint64_t>(field, pixel.y);
                              if (i == 3) return store<bool>(field, pixel.set);
                              return {};
                            });
    if (!done) return std::unexpected(done.error());
    return TeletextOperation{pixel};
  }
  TeletextOperation::Raw raw;
  auto done = read_record(node, RecordShape{"struct variant TeletextOperation::Raw", kRawFields, false},
                          [&](std::size_t i, const Node& field) -> Result<void> {
                            if (i == 1) return store<std::uint64_t>(field, raw.x);
                            if (i == 2) return store<std::uint64_t>(field, raw.y);
                            if (i == 3) return store<std::uint8_t>(field, raw.byte);
                            return {};
                          });
  if (!done) return std::unexpected(done.error());
  return TeletextOperation{raw};
}

// Writes the keys that the reader expects, with the tag first. A new kind of operation needs a
// branch here, a name in the list of kinds and a branch in the reader.
Value Codec<TeletextOperation>::write(const TeletextOperation& operation) {
  Value out = Value::object();
  std::visit(core::Overloaded{
                 [&](const TeletextOperation::Pixel& p) {
                   out.insert("op", Value::string("pixel"));
                   out.insert("x", Value::unsigned_integer(p.x));
                   out.insert("y", Value::unsigned_integer(p.y));
                   out.insert("set", Value::boolean(p.set));
                 },
                 [&](const TeletextOperation::Raw& r) {
                   out.insert("op", Value::string("raw"));
                   out.insert("x", Value::unsigned_integer(r.x));
                   out.insert("y", Value::unsigned_integer(r.y));
                   out.insert("byte", Value::unsigned_integer(r.byte));
                 },
             },
             operation.value);
  return out;
}

}  // namespace qartore::json

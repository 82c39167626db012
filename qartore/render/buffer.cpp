/*
 * Builds grids of cells, copies them and draws into them, keeping the two halves of a wide glyph
 * together while it counts accesses in the revision. A size is checked before any storage is made
 * for it. Single writes run through apply, which first clears the glyphs beneath and then sets the
 * channels. Fills and blits set cells directly where no wide pair can be cut, add the accesses
 * those writes would have counted, and fall back on apply elsewhere. Span marks are tied to the
 * revision, so a path that changed cells without raising it would leave stale marks looking valid.
 */
#include "qartore/render/buffer.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include <fmt/format.h>

#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"

namespace qartore::render {

std::string BufferError::message() const {
  switch (kind_) {
    case Kind::EmptySize:
      return "buffer size must be positive";
    case Kind::OutOfBounds:
      return "cell lies outside the buffer";
    case Kind::TooLarge:
      return fmt::format("buffer size is too large: {}x{} (at most {} cells)", width_, height_, Buffer::kMaxCells);
  }
  // Reached only if kind_ holds none of the listed values; each case above returns by itself.
  return {};
}

std::string BufferError::debug() const { return debug_repr(*this).compact(); }

// The two kinds without a size become bare leaves. TooLarge leaves the switch, so that the
// function ends in a return whatever the kind is.
core::DebugRepr debug_repr(const BufferError& e) {
  switch (e.kind()) {
    case BufferError::Kind::EmptySize:
      return core::DebugRepr::leaf("EmptySize");
    case BufferError::Kind::OutOfBounds:
      return core::DebugRepr::leaf("OutOfBounds");
    case BufferError::Kind::TooLarge:
      break;
  }
  return core::DebugRepr::record("TooLarge", {core::debug_field("width", e.width()),
                                              core::debug_field("height", e.height())});
}

// --- creation, copies, equality ---------------------------------------------

Buffer::Buffer(std::int32_t width, std::int32_t height)
    : cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)),
      width_(width),
      height_(height),
      version_(core::ContentVersion::fresh()) {}

// Neither sizing constructor checks its arguments: a negative side would turn into a huge
// std::size_t in the cast. The factories therefore run check_size before they call one.
Buffer::Buffer(std::int32_t width, std::int32_t height, const Cell& cell)
    : cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), cell),
      width_(width),
      height_(height),
      version_(core::ContentVersion::fresh()) {}

namespace {

// Tests the sign before the product, since two negative sides would multiply to a positive count.
// The product is taken in 64 bits: 65536 x 65536 does not fit in 32. Exactly 4096 x 4096 passes,
// while 4097 x 4096 = 16781312 cells is refused.
BufferResult check_size(std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return std::unexpected(BufferError::empty_size());
  if (std::int64_t{width} * std::int64_t{height} > Buffer::kMaxCells) {
    return std::unexpected(BufferError::too_large(width, height));
  }
  return {};
}

}  // namespace

std::expected<Buffer, BufferError> Buffer::make(std::int32_t width, std::int32_t height) {
  if (auto checked = check_size(width, height); !checked) return std::unexpected(checked.error());
  return Buffer(width, height);
}

// Narrow and colour-only cells are constructed in their final state, and the revision is set to
// what a fill would have counted. That number must follow any change in how fill_rect counts, or
// the two ways of making the same picture differ in revision.
std::expected<Buffer, BufferError> Buffer::make_filled(std::int32_t width, std::int32_t height, const Cell& cell) {
  if (auto checked = check_size(width, height); !checked) return std::unexpected(checked.error());
  const std::uint64_t cells = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  switch (cell.glyph.kind()) {
    case Glyph::Kind::Narrow: {
      // Over a blank cell a narrow glyph's write leaves the cell itself: one
      // access clears the old glyph, one writes the channels.
      Buffer made(width, height, cell);
      // Two accesses per cell: an 80 x 24 buffer has 1920 cells and starts at revision 3840.
      made.version_.revision = 2 * cells;
      return made;
    }
    case Glyph::Kind::Empty:
    case Glyph::Kind::Continuation: {
      // A colour-only write over a blank cell: depth and modifier only with a colour.
      const bool content = cell.has_content();
      Buffer made(width, height,
                  Cell{Glyph(), cell.fg, cell.bg, content ? cell.depth : 0, content ? cell.modifier : Modifier()});
      // One access per cell, counted even when the cell is blank and paints nothing, as in
      // fill_rect.
      made.version_.revision = cells;
      return made;
    }
    case Glyph::Kind::Wide:
      break;
  }
  // Wide glyphs written column by column clear one another, so neither the cells nor the count
  // follow from a simple formula; the real fill is run instead.
  Buffer made(width, height);
  made.fill(cell);
  return made;
}

BufferResult Buffer::remake(std::int32_t width, std::int32_t height) {
  // Nothing has been touched at this point, which is what leaves the buffer as it was on an error.
  if (auto checked = check_size(width, height); !checked) return checked;
  cells_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Cell{});
  width_ = width;
  height_ = height;
  version_ = core::ContentVersion::fresh();
  span_marks_.clear();
  // The fresh version starts again at revision 0. Marks that had been set at revision 0 would
  // match it and seem valid, so the recorded revision is moved out of reach as well.
  marks_revision_ = UINT64_MAX;
  return {};
}

// A clone holds the same cells, so the original's marks hold for it too.
Buffer::Buffer(const Buffer& other)
    : cells_(other.cells_),
      width_(other.width_),
      height_(other.height_),
      version_(core::ContentVersion::fresh()) {
  // span_marks() is empty when the other buffer was written to after its marks were set, so stale
  // marks are not carried over. The marks are recorded against this buffer's own revision, not the
  // other's.
  if (const auto marks = other.span_marks(); !marks.empty()) set_span_marks(marks);
}

Buffer& Buffer::operator=(const Buffer& other) {
  if (this != &other) {
    cells_ = other.cells_;
    width_ = other.width_;
    height_ = other.height_;
    version_ = core::ContentVersion::fresh();
    span_marks_.clear();
    marks_revision_ = UINT64_MAX;
    // Must come after the size and version are assigned: set_span_marks checks the count against
    // the new size and stores the new revision.
    if (const auto marks = other.span_marks(); !marks.empty()) set_span_marks(marks);
  }
  return *this;
}

// The source keeps its version values but gets size 0 x 0, so contains() refuses every position
// and agrees with the cells being gone. Its marks revision is reset so that it reports no marks.
Buffer::Buffer(Buffer&& other) noexcept
    : cells_(std::move(other.cells_)),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      version_(other.version_),
      span_marks_(std::move(other.span_marks_)),
      marks_revision_(std::exchange(other.marks_revision_, UINT64_MAX)) {}

Buffer& Buffer::operator=(Buffer&& other) noexcept {
  if (this != &other) {
    cells_ = std::move(other.cells_);
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    version_ = other.version_;
    span_marks_ = std::move(other.span_marks_);
    marks_revision_ = std::exchange(other.marks_revision_, UINT64_MAX);
  }
  return *this;
}

bool operator==(const Buffer& a, const Buffer& b) {
  // The sides are compared too, because a 2 x 3 and a 3 x 2 buffer can hold the same sequence of
  // cells.
  return a.width_ == b.width_ && a.height_ == b.height_ && a.cells_ == b.cells_;
}

// --- reading -------------------------------------------------------------------

std::span<const Cell> Buffer::row(std::int32_t y) const {
  if (y < 0 || y >= height_) core::fatal("buffer index out of bounds");
  return std::span<const Cell>(cells_).subspan(offset(0, y), static_cast<std::size_t>(width_));
}

const Cell& Buffer::index(core::Vec2i p) const {
  if (!contains(p.x, p.y)) core::fatal("buffer index out of bounds");
  return cells_[offset(p.x, p.y)];
}

// --- single-cell writes -----------------------------------------------------------

Cell* Buffer::cell_mut_raw(std::int32_t x, std::int32_t y) {
  // A position outside counts no access. Inside, the revision rises before the caller writes
  // through the pointer, which also invalidates the span marks.
  if (!contains(x, y)) return nullptr;
  ++version_.revision;
  return &cells_[offset(x, y)];
}

// Only ever changes glyphs. Fails for a position outside, and for a pair whose
// other half is missing (possible only when the invariants were broken).
bool Buffer::clear_glyph_at(std::int32_t x, std::int32_t y) {
  if (!contains(x, y)) return false;
  switch (cells_[offset(x, y)].glyph.kind()) {
    case Glyph::Kind::Empty:
    case Glyph::Kind::Narrow:
      cell_mut_raw(x, y)->glyph = Glyph();
      return true;
    case Glyph::Kind::Wide:
      // Both halves lose their glyph but keep colours, depth and modifier; this costs two
      // accesses, against one for a narrow or empty cell.
      cell_mut_raw(x, y)->glyph = Glyph();
      if (x + 1 >= width_) return false;
      cell_mut_raw(x + 1, y)->glyph = Glyph();
      return true;
    case Glyph::Kind::Continuation:
      if (x == 0) return false;
      cell_mut_raw(x - 1, y)->glyph = Glyph();
      cell_mut_raw(x, y)->glyph = Glyph();
      return true;
  }
  return false;
}

// Sets only the channels the write carries and counts a single access for all of them. The glyph
// is moved out when the write is an rvalue and copied when it is an lvalue, so fill_rect can use
// one write for many cells.
template <typename W>
bool Buffer::apply_channels(std::int32_t x, std::int32_t y, W&& write) {
  Cell* cell = cell_mut_raw(x, y);
  if (cell == nullptr) return false;
  if (write.glyph) cell->glyph = std::forward<W>(write).glyph.value();
  write.fg.apply_to(cell->fg);
  write.bg.apply_to(cell->bg);
  if (write.modifier) cell->modifier = *write.modifier;
  if (write.depth) cell->depth = *write.depth;
  return true;
}

// Chooses the steps by the glyph being written. Without a glyph just the channels change, so a
// wide pair beneath stays whole and is tinted in this column alone.
template <typename W>
bool Buffer::apply(std::int32_t x, std::int32_t y, W&& write) {
  if (!write.glyph) return apply_channels(x, y, std::forward<W>(write));
  switch (write.glyph->kind()) {
    case Glyph::Kind::Continuation:
      // Only a Wide write places a Continuation.
      return true;
    case Glyph::Kind::Empty:
    case Glyph::Kind::Narrow:
      // A glyph of one column beneath needs no clearing first: the write
      // replaces it. The clearing's access still counts.
      if (contains(x, y) && !cells_[offset(x, y)].glyph.is_wide() && !cells_[offset(x, y)].glyph.is_continuation()) {
        ++version_.revision;
        return apply_channels(x, y, std::forward<W>(write));
      }
      return clear_glyph_at(x, y) && apply_channels(x, y, std::forward<W>(write));
    case Glyph::Kind::Wide:
      break;
  }
  // A wide glyph is never cut in half: in the last column it is refused.
  if (!contains(x, y) || x + 1 >= width_) return false;
  // Either column may belong to a neighbouring pair. With pairs at columns 2-3 and 4-5, a wide
  // write at 3 clears 2 and 3, then 4 and 5, and places its own pair at 3-4; columns 2 and 5 keep
  // their colours without a glyph.
  bool ok = clear_glyph_at(x, y);
  // The call stands to the left of && so that it runs even when the first clearing failed.
  ok = clear_glyph_at(x + 1, y) && ok;
  ok = apply_channels(x, y, std::forward<W>(write)) && ok;
  if (!ok) return false;
  // The right half copies the finished left cell rather than the write, so both halves agree even
  // in channels the write left unset.
  const Cell& left = cells_[offset(x, y)];
  Cell* right = cell_mut_raw(x + 1, y);
  right->glyph = Glyph::continuation();
  right->fg = left.fg;
  right->bg = left.bg;
  right->depth = left.depth;
  right->modifier = left.modifier;
  return true;
}

BufferResult Buffer::apply_write(std::int32_t x, std::int32_t y, CellWrite write) {
  if (!apply(x, y, std::move(write))) return std::unexpected(BufferError::out_of_bounds());
  return {};
}

BufferResult Buffer::write_cell(std::int32_t x, std::int32_t y, Cell cell) {
  // Read before the cell is moved from: the order in which call arguments are evaluated is not
  // fixed.
  const std::int32_t depth = cell.depth;
  return apply_write(x, y, CellWrite::from_cell(std::move(cell), depth));
}

void Buffer::clear_cell(std::int32_t x, std::int32_t y) {
  Cell* cell = cell_mut_raw(x, y);
  if (cell == nullptr) return;
  // The kind must be saved before the reset below, which would erase the only sign of where the
  // partner lies.
  const Glyph::Kind kind = cell->glyph.kind();
  *cell = Cell();
  std::int32_t partner = -1;
  if (kind == Glyph::Kind::Wide) partner = x + 1;  // x < width, so no overflow
  if (kind == Glyph::Kind::Continuation) partner = x - 1;
  if (partner >= 0 && partner < width_) *cell_mut_raw(partner, y) = Cell();
}

// --- many-cell drawing ---------------------------------------------------------------

void Buffer::fill(const Cell& cell) { fill_rect(core::Rect2i{{0, 0}, {width_, height_}}, cell); }

void Buffer::fill_rect(const core::Rect2i& rect, const Cell& cell) {
  // Clipping is done in 64 bits, as origin plus size may pass the 32-bit range. A rectangle from
  // column -3 with width 10 becomes columns 0 to 6; a size of zero or less leaves x0 >= x1 and
  // nothing is counted.
  const std::int64_t x0 = std::max<std::int64_t>(rect.origin.x, 0);
  const std::int64_t x1 = std::min<std::int64_t>(width_, std::int64_t{rect.origin.x} + rect.size.width);
  const std::int64_t y0 = std::max<std::int64_t>(rect.origin.y, 0);
  const std::int64_t y1 = std::min<std::int64_t>(height_, std::int64_t{rect.origin.y} + rect.size.height);
  if (x0 >= x1 || y0 >= y1) return;
  const CellWrite write = CellWrite::from_cell(cell, cell.depth);
  const auto first = static_cast<std::int32_t>(x0);
  const auto last = static_cast<std::int32_t>(x1 - 1);
  const std::uint64_t area = static_cast<std::uint64_t>((x1 - x0) * (y1 - y0));
  switch (cell.glyph.kind()) {
    case Glyph::Kind::Empty:
    case Glyph::Kind::Continuation:
      // A colour-only write touches no glyph, so no wide pair can be cut:
      // every cell takes the channels directly, one access each.
      if (cell.has_content()) {
        // Cells are set without cell_mut_raw, so the accesses are added as one sum after the
        // loops, and also for a blank cell that changes nothing.
        for (auto y = static_cast<std::int32_t>(y0); y < y1; ++y) {
          Cell* const row = cells_.data() + offset(0, y);
          for (std::int32_t x = first; x <= last; ++x) write_channels(row[x], cell, true);
        }
      }
      version_.revision += area;
      return;
    case Glyph::Kind::Narrow:
      break;
    case Glyph::Kind::Wide:
      // Each wide glyph clears the one before it: rare, so left to the writes.
      for (auto y = static_cast<std::int32_t>(y0); y < y1; ++y) {
        // In a buffer 5 columns wide, the writes at 0 to 3 each clear the pair before them and the
        // one at 4 is refused, which leaves one glyph at columns 3-4 and just the colours in 0 to
        // 2.
        for (std::int32_t x = first; x <= last; ++x) (void)apply(x, y, write);
      }
      return;
  }
  // A narrow glyph: only the edge columns can meet a wide pair crossing the
  // rectangle's edge, and they take the general write. Inside, a wide glyph
  // met is cleared with its right half, which is inside too.
  for (auto y = static_cast<std::int32_t>(y0); y < y1; ++y) {
    (void)apply(first, y, write);
    Cell* const row = cells_.data() + offset(0, y);
    std::uint64_t accesses = 0;
    for (std::int32_t x = first + 1; x < last; ++x) {
      Cell& target = row[x];
      switch (target.glyph.kind()) {
        case Glyph::Kind::Empty:
        case Glyph::Kind::Narrow:
          break;
        case Glyph::Kind::Wide:
          // x is below last, so x + 1 is still inside the rectangle. The next step then finds an
          // empty cell there. Together with the two accesses below this makes three, the same as
          // clear_glyph_at on a pair followed by apply_channels.
          row[x + 1].glyph = Glyph();
          ++accesses;
          break;
        case Glyph::Kind::Continuation:
          // Only a broken pair leaves one here: the general write decides.
          version_.revision += accesses;
          // The pending count has just been added, so it restarts at zero; otherwise the sum after
          // the loop would include it twice.
          accesses = 0;
          (void)apply(x, y, write);
          continue;
      }
      target.glyph = cell.glyph;
      write_channels(target, cell, true);
      accesses += 2;  // clearing the old glyph, then the channels
    }
    version_.revision += accesses;
    // In a rectangle one column wide the first and last column are the same cell, and a second
    // write would count its accesses again.
    if (last > first) (void)apply(last, y, write);
  }
}

void Buffer::blit(const Buffer& source, core::Vec2i dest) {
  blit_rect(source, core::Rect2i{{0, 0}, {source.width_, source.height_}}, dest, std::nullopt, std::nullopt);
}

void Buffer::blit_modified(const Buffer& source, core::Vec2i dest, Modifier modifier) {
  blit_rect(source, core::Rect2i{{0, 0}, {source.width_, source.height_}}, dest, std::nullopt, modifier);
}

void Buffer::blit_rect(const Buffer& source, const core::Rect2i& source_rect, core::Vec2i dest,
                       const std::optional<core::Rect2i>& clip, std::optional<Modifier> modifier) {
  // Reading and writing one grid at once would read cells already written.
  if (&source == this) {
    // The copy is another object, so the nested call does not take this branch again.
    const Buffer copy(source);
    blit_rect(copy, source_rect, dest, clip, modifier);
    return;
  }
  if (source_rect.size.width <= 0 || source_rect.size.height <= 0) return;
  if (clip && (clip->size.width < 1 || clip->size.height < 1)) return;

  // Source cells outside the source are skipped, so walk only the part inside it.
  const std::int64_t rx = source_rect.origin.x;
  const std::int64_t ry = source_rect.origin.y;
  const std::int64_t sx0 = std::max<std::int64_t>(rx, 0);
  const std::int64_t sx1 = std::min<std::int64_t>(rx + source_rect.size.width, source.width_);
  const std::int64_t sy0 = std::max<std::int64_t>(ry, 0);
  const std::int64_t sy1 = std::min<std::int64_t>(ry + source_rect.size.height, source.height_);

  for (std::int64_t sy = sy0; sy < sy1; ++sy) {
    // The distance is measured from the rectangle's own origin, not from the clipped start, so
    // cutting off outside parts does not shift the picture. With a source origin of -2 and a
    // destination of 5, source column 0 lands in column 7.
    const std::int64_t row = dest.y + (sy - ry);
    if (row < 0 || row >= height_) continue;  // every write of this row would fail
    if (clip && (row < clip->origin.y || row >= std::int64_t{clip->origin.y} + clip->size.height)) continue;
    for (std::int64_t sx = sx0; sx < sx1; ++sx) {
      const std::int64_t column = dest.x + (sx - rx);
      if (column < 0 || column >= width_) continue;
      if (clip && (column < clip->origin.x || column >= std::int64_t{clip->origin.x} + clip->size.width)) continue;
      const Cell& cell = source.cells_[source.offset(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy))];
      if (!cell.has_content()) {
        ++version_.revision;  // a blank cell still accesses its destination for writing
        continue;
      }
      // A colour-only cell, or a narrow glyph over a narrow or blank cell,
      // cannot meet a wide pair: its write is done in place.
      Cell& target = cells_[offset(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row))];
      const Glyph::Kind kind = cell.glyph.kind();
      const bool over_pair = target.glyph.is_wide() || target.glyph.is_continuation();
      // What is left for the general write is a wide glyph, or a narrow one landing on half of a
      // pair; both may have to clear a neighbouring cell.
      if (kind != Glyph::Kind::Wide && !(kind == Glyph::Kind::Narrow && over_pair)) {
        if (kind == Glyph::Kind::Narrow) {
          target.glyph = cell.glyph;
          ++version_.revision;  // clearing the old glyph
        }
        write_channels(target, cell, true);
        // Must follow write_channels, which has just set the source's own modifier.
        if (modifier) target.modifier = *modifier;
        ++version_.revision;
        continue;
      }
      CellWrite write = CellWrite::from_cell(cell, cell.depth);
      // The override replaces a modifier the write already has and adds none to a write without
      // one.
      if (modifier && write.modifier) write.modifier = *modifier;
      (void)apply(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row), std::move(write));
    }
  }
}

// Rewrites depth in blank cells too and leaves the other channels alone. With base 10 and step 3,
// row 2 gets depth 16. The accesses are added in one sum, one per cell.
void Buffer::stamp_row_depths(std::int32_t step, std::int32_t base) {
  for (std::int32_t y = 0; y < height_; ++y) {
    const std::int32_t depth = core::wrapping_add(base, core::wrapping_mul(step, y));
    for (std::int32_t x = 0; x < width_; ++x) cells_[offset(x, y)].depth = depth;
  }
  version_.revision += static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_);
}

void Buffer::clear_rect(const core::Rect2i& rect) {
  const std::int64_t x0 = std::max<std::int64_t>(rect.origin.x, 0);
  const std::int64_t x1 = std::min<std::int64_t>(width_, std::int64_t{rect.origin.x} + rect.size.width);
  const std::int64_t y0 = std::max<std::int64_t>(rect.origin.y, 0);
  const std::int64_t y1 = std::min<std::int64_t>(height_, std::int64_t{rect.origin.y} + rect.size.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (auto y = static_cast<std::int32_t>(y0); y < y1; ++y) {
    const auto begin = cells_.begin() + static_cast<std::ptrdiff_t>(offset(static_cast<std::int32_t>(x0), y));
    // Whole cells are replaced without looking at their glyphs, so half of a pair at the edge
    // would lose its partner here; clear_cell is the one that follows the partner.
    std::fill(begin, begin + static_cast<std::ptrdiff_t>(x1 - x0), Cell{});
  }
  version_.revision += static_cast<std::uint64_t>((x1 - x0) * (y1 - y0));
}

// --- span marks -------------------------------------------------------------------

void Buffer::set_span_marks(std::span<const std::uint64_t> marks) {
  // A buffer of 40 columns and 10 rows has (40 + 15) / 16 = 3 spans per row and needs 30 marks.
  if (marks.size() != static_cast<std::size_t>(height_) * static_cast<std::size_t>(mark_spans())) {
    core::fatal("one mark per buffer row and span");
  }
  span_marks_.assign(marks.begin(), marks.end());
  // Setting marks does not raise the revision itself. The next counted access does, and from then
  // on span_marks() returns nothing.
  marks_revision_ = version_.revision;
}

// Hands out a block of consecutive values: if the first call asks for 30 it gets 1, standing for 1
// to 30, and the next call gets 31. The atomic addition keeps blocks from different threads apart;
// relaxed order is enough because no other data is published through the counter.
std::uint64_t Buffer::fresh_marks(std::uint64_t count) {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(count, std::memory_order_relaxed);
}

}  // namespace qartore::render

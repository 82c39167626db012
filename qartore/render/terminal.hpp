// Puts finished frames on a terminal that understands escape sequences, as
// few bytes as possible: only the cells that changed since the last frame,
// no cursor move between neighbours, attributes and colours only when they
// change, one flush per frame. Colours are reduced to the output colour mode
// on the way out; the frame itself stays RGB.
//   TerminalOutput, FdTerminalOutput   where the bytes go
//   TerminalColor, to_terminal_color   a colour as the terminal gets it
//   output_symbol                      the text printed for a cell
//   CellKey, DrawnFrame                the last frame, as the diff reads it
//   FullBufferCells, BufferDiff        which cells one draw writes
//   CellFill                           colours for cells without their own
//   TerminalRenderer                   the writer with its last frame
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "qartore/render/buffer.hpp"
#include "qartore/render/cell.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/output_color.hpp"

namespace qartore::render {

// The terminal's byte stream. A write either takes all the bytes or fails.
class TerminalOutput {
 public:
  virtual ~TerminalOutput() = default;
  virtual std::error_code write(std::string_view bytes) = 0;
  virtual std::error_code flush() = 0;
};

// Writes to a file descriptor (standard output for the terminal display),
// retrying partial and interrupted writes. Nothing is buffered here: the
// writer hands over a whole frame at once.
class FdTerminalOutput final : public TerminalOutput {
 public:
  explicit FdTerminalOutput(int fd) : fd_(fd) {}
  std::error_code write(std::string_view bytes) override;
  std::error_code flush() override { return {}; }

 private:
  int fd_;
};

// A colour as the terminal is told it: its default colour, a palette index
// (the 16 standard colours, or any of the 256 in indexed256 mode), or RGB.
struct TerminalColor {
  enum class Kind : std::uint8_t { Reset, Indexed, Rgb };
  Kind kind = Kind::Reset;
  std::uint8_t index = 0;
  Color rgb;

  static constexpr TerminalColor reset() { return {}; }
  static constexpr TerminalColor indexed(std::uint8_t n) { return {Kind::Indexed, n, {}}; }
  static constexpr TerminalColor rgb_color(Color c) { return {Kind::Rgb, 0, c}; }
  friend constexpr bool operator==(const TerminalColor&, const TerminalColor&) = default;
};

// An already reduced colour as the terminal gets it: none is the default
// colour; an exact standard colour is its index in every mode; in indexed256
// mode a palette colour goes out as its 256-colour index (a terminal that
// only has 256 colours may not understand RGB); anything else as RGB. A
// standard colour is sent as SGR 30-37/90-97 (40-47/100-107) in ansi16 mode,
// which every 16-colour terminal parses, and as 38;5;n elsewhere.
TerminalColor to_terminal_color(std::optional<Color> color, OutputColorMode mode);

// The text printed for a cell, exactly as many columns wide as the cell: the
// glyph's clusters clipped to its one (Narrow) or two (Wide) columns and
// padded with spaces, or one space for an Empty glyph and a Continuation. A
// text holding control characters (C0, DEL, C1) or bytes that are not UTF-8
// prints as one U+FFFD, so no text from data can reach the terminal as an
// escape sequence, and no cell can shift the rest of its row.
std::string output_symbol(const Cell& cell);

// One cell a draw writes, at column x and row y.
struct FrameItem {
  const Cell* cell = nullptr;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// What a cell shows, in three words: a text of up to 8 bytes itself (a
// longer one by a hash, settled by comparing the texts), both colours, and
// the glyph kind, modifier and text length. Two cells that look alike have
// equal keys; the diff passes over an unchanged cell on its key alone.
struct CellKey {
  std::uint64_t text = 0;
  std::uint64_t colors = 0;
  std::uint64_t shape = 0;
  friend bool operator==(const CellKey&, const CellKey&) = default;
  // Whether equal keys still need the texts compared.
  bool long_text() const;
};
CellKey cell_key(const Cell& cell);

// The last frame drawn, as the diff reads it: its size, its cells and their
// keys. The diff brings it up to date cell by cell as it goes, so an
// unchanged frame is neither copied nor compared beyond its keys.
struct DrawnFrame {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<Cell> cells;
  std::vector<CellKey> keys;
  // The span marks of the picture these cells were last brought up to
  // whole (see Buffer::span_marks); empty when unknown. A span whose mark
  // the next picture repeats holds the same cells, and is not compared.
  std::vector<std::uint64_t> marks;
  // Per row, how many times its keys changed since `assign` (the diff's
  // writes and scrolls count), and a number drawn afresh by every `assign`:
  // what was worked out from a row holds while its count and the number do.
  std::vector<std::uint32_t> row_changes;
  std::uint64_t epoch = 0;

  // The buffer's cells; no marks.
  void assign(const Buffer& buffer);
  // Rows top..bottom moved up by `by` rows (down for a negative `by`), as a
  // terminal scrolls a region; the rows that open show the terminal's blank
  // when `opened_blank`, else something no frame shows, so that the diff
  // writes them whole. The marks no longer say what the rows hold: dropped.
  void scroll_rows(std::int32_t top, std::int32_t bottom, std::int32_t by, bool opened_blank);
};

// A scroll of rows top..bottom by `by` rows (positive: up) that brings the
// drawn frame closer to the next one by more than the scroll itself costs.
struct RowScroll {
  std::int32_t top = 0;
  std::int32_t bottom = 0;
  std::int32_t by = 0;
  friend bool operator==(const RowScroll&, const RowScroll&) = default;
};
// The hashes of drawn rows that the search for moved rows worked out, kept
// for the next searches while the rows stand (`DrawnFrame::row_changes`):
// most rows a frame leaves as they were.
struct DrawnRowHashes {
  std::uint64_t epoch = 0;
  std::vector<std::uint64_t> hash;
  std::vector<std::uint32_t> changes;  // the row's count when it was hashed
  std::vector<std::uint8_t> known;
};

// None unless several rows changed and a shift of them matches well; the
// work is a pass over the keys when few rows changed. `scratch` keeps the
// row hashes between calls. `same_spans`, when not empty, has one flag per
// row and mark span of `next`: a set flag says that span holds the drawn
// frame's cells, which are then not compared. `kept`, when given, keeps the
// drawn rows' hashes from one call to the next.
std::optional<RowScroll> find_row_scroll(const Buffer& next, const DrawnFrame& drawn, bool opened_blank,
                                         std::vector<std::uint64_t>& scratch,
                                         std::span<const std::uint8_t> same_spans = {},
                                         DrawnRowHashes* kept = nullptr);

// The full walk after a clear: every cell but Continuations and, unless
// `with_blanks`, plain blanks (a space without background or modifier,
// which the clear already shows).
class FullBufferCells {
 public:
  explicit FullBufferCells(const Buffer& buffer, bool with_blanks = false)
      : cells_(buffer.cells()), width_(buffer.width()), with_blanks_(with_blanks) {}
  std::optional<FrameItem> next();

 private:
  std::span<const Cell> cells_;
  std::int32_t width_;
  bool with_blanks_;
  std::size_t next_ = 0;
};

// The colours a cell that has none of its own is written with; none leaves
// it to the terminal's default colour.
struct CellFill {
  std::optional<Color> fg;
  std::optional<Color> bg;
  friend bool operator==(const CellFill&, const CellFill&) = default;
};

// The cells of `next` that look different from the drawn frame (depth does
// not count), which it updates as it goes. A wide glyph is written whole
// from its first column whenever either of its halves changed, and its
// Continuation is not written; when the glyph carries U+FE0F, which some
// terminals draw one column wide, the Continuation is written too, just
// before the glyph, whenever it shows a different symbol than before.
//
// `same_spans`, when not empty, has one flag per row and mark span: a set
// flag says that span of `next` holds the drawn frame's cells already (their
// marks are equal), so its cells are passed over without a comparison.
class BufferDiff {
 public:
  BufferDiff(const Buffer& next, DrawnFrame& previous, std::span<const std::uint8_t> same_spans = {});
  std::optional<FrameItem> next();

 private:
  FrameItem item(std::size_t i) const;
  // The drawn frame takes the new cell i.
  void take(std::size_t i);

  std::span<const Cell> cells_;
  DrawnFrame& previous_;
  std::size_t width_;
  std::span<const std::uint8_t> same_spans_;
  std::size_t next_ = 0;
  std::optional<std::size_t> pending_;  // the wide glyph to write after its Continuation
};

using FrameUpdates = std::variant<FullBufferCells, BufferDiff>;

class TerminalRenderer {
 public:
  // No previous frame; the mode the terminal's environment suggests.
  TerminalRenderer();
  explicit TerminalRenderer(OutputColorMode mode) : color_mode_(mode) {}

  // Writes the frame: a diff against the last frame when the size is the
  // same, else a clear and every cell that is not plain blank. A diff whose
  // rows moved up or down scrolls them in a scroll region first, which it
  // resets at once (looked for after a frame that wrote to several rows). Between cells the cursor takes the shortest way: a
  // short unchanged run is printed again where that is shorter than a move.
  // Colours and attributes change in one SGR sequence per cell, only what
  // changed, and a space keeps the pen's foreground. Ends with an attribute
  // reset unless the pen is already at the defaults, and one flush; a frame
  // in which nothing changed writes nothing at all. On an error nothing more is written and
  // the last frame is forgotten, since the screen may now show part of this
  // one: the next draw repaints everything.
  std::expected<void, std::error_code> draw(TerminalOutput& out, const Buffer& buffer);
  // The same for a buffer whose spans `marks` tell apart, as a buffer's own
  // span marks do (one per row and mark span, or none): spans whose marks
  // equal those of the last frame drawn are known unchanged and are not
  // compared cell by cell. The bytes written are the same as without them.
  std::expected<void, std::error_code> draw(TerminalOutput& out, const Buffer& buffer,
                                            std::span<const std::uint64_t> marks);

  // The next draw repaints the whole screen.
  void invalidate() { previous_.reset(); }
  // The marks of the last frame drawn no longer tell what the screen holds
  // (the cells a frame is drawn as changed under the same marks): the next
  // draw compares every cell, and writes only what differs.
  void forget_marks() {
    if (previous_) previous_->marks.clear();
  }
  // A new mode repaints everything at the next draw; the same mode changes nothing.
  void set_color_mode(OutputColorMode mode);
  OutputColorMode color_mode() const { return color_mode_; }
  // A new fill repaints everything at the next draw. With a background
  // fill, a repaint writes every cell, blanks too, so that none shows the
  // terminal's default background (a light theme's white around a page).
  void set_fill(CellFill fill);
  const CellFill& fill() const { return fill_; }
  // Cursor moves by absolute position only, and no rows scrolled: all a
  // console without escape sequences can be told through its own calls.
  void set_absolute_moves(bool on) { absolute_moves_ = on; }
  // Whether a frame is kept to diff against.
  bool has_previous() const { return previous_.has_value(); }

 private:
  std::optional<DrawnFrame> previous_;
  OutputColorMode color_mode_;
  CellFill fill_;
  std::string bytes_;         // the frame being written, kept to reuse its capacity
  std::string gap_;           // unchanged cells that may be reprinted over a cursor move
  std::vector<std::uint64_t> row_hashes_;
  DrawnRowHashes drawn_row_hashes_;
  std::vector<std::uint8_t> same_spans_;  // per row and mark span: unchanged since the last draw
  std::uint32_t rows_written_ = 0;  // rows the last draw wrote to
  bool reset_first_ = false;  // the last draw failed part way
  bool absolute_moves_ = false;
};

}  // namespace qartore::render

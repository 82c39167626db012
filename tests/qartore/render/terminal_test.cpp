#include "qartore/render/terminal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qartore::render {
namespace {

using M = OutputColorMode;

// Collects the bytes of every draw; can be told to fail.
class CaptureOutput final : public TerminalOutput {
 public:
  std::error_code write(std::string_view b) override {
    if (fail_writes) return std::make_error_code(std::errc::broken_pipe);
    bytes.append(b);
    return {};
  }
  std::error_code flush() override {
    ++flushes;
    return {};
  }
  // The bytes since the last call.
  std::string take() { return std::exchange(bytes, {}); }

  std::string bytes;
  int flushes = 0;
  bool fail_writes = false;
};

// ESC shown as "^[" so a failing comparison can be read.
std::string visible(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\x1b') out += "^[";
    else out += c;
  }
  return out;
}

#define EXPECT_BYTES(got, expected) EXPECT_EQ(visible(got), visible(expected))

// A frame that leaves the pen off its defaults resets it at the end.
constexpr const char* kReset = "\x1b[0m";

Buffer blank(int w, int h) { return Buffer::make(w, h).value(); }

Cell text(std::string_view t, std::optional<Color> fg = std::nullopt, std::optional<Color> bg = std::nullopt,
          Modifier m = {}) {
  Cell c = Cell::narrow(t, fg, bg, 0);
  c.modifier = m;
  return c;
}

// Writes `s` from (x, y) on one row, a narrow cell per byte.
void put(Buffer& b, int x, int y, std::string_view s, std::optional<Color> fg = std::nullopt,
         std::optional<Color> bg = std::nullopt) {
  for (char ch : s) ASSERT_TRUE(b.write_cell(x++, y, text(std::string(1, ch), fg, bg)));
}

std::string draw(TerminalRenderer& r, CaptureOutput& out, const Buffer& b) {
  EXPECT_TRUE(r.draw(out, b));
  return out.take();
}

TEST(TerminalWriter, FirstDrawClearsAndSkipsPlainBlanks) {
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  EXPECT_BYTES(draw(r, out, blank(4, 2)), std::string("\x1b[2J"));
  EXPECT_EQ(out.flushes, 1);

  Buffer b = blank(5, 2);
  put(b, 1, 0, "ab");
  put(b, 0, 1, "c");
  TerminalRenderer fresh(M::Truecolor);
  EXPECT_BYTES(draw(fresh, out, b), std::string("\x1b[2J\x1b[1;2Hab\r\nc"));
  // The same frame again: nothing at all, not even a flush.
  EXPECT_BYTES(draw(fresh, out, b), "");
  EXPECT_EQ(out.flushes, 2);
}

TEST(TerminalWriter, FullWalkWritesWhatTheClearDoesNotShow) {
  Buffer b = blank(6, 1);
  ASSERT_TRUE(b.write_cell(0, 0, text(" ", std::nullopt, Color{0, 0, 128})));  // space on a background: written
  ASSERT_TRUE(b.write_cell(1, 0, text(" ", Color{255, 0, 0})));              // foreground only: not written
  ASSERT_TRUE(b.write_cell(2, 0, Cell::wide("中", std::nullopt, std::nullopt, 0)));
  ASSERT_TRUE(b.write_cell(4, 0, text(" ", std::nullopt, std::nullopt, Modifier::REVERSE)));  // a modifier shows
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  EXPECT_BYTES(draw(r, out, b), std::string("\x1b[2J\x1b[1;1H\x1b[48;5;4m ") +
                                    "\x1b[C\x1b[49m中" +  // the continuation is never written
                                    "\x1b[7m " + kReset);
}

TEST(TerminalWriter, RepaintsFullyAfterResizeInvalidateAndModeChange) {
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  Buffer b = blank(3, 1);
  put(b, 0, 0, "x", Color{255, 0, 0});
  const std::string full = std::string("\x1b[2J\x1b[1;1H\x1b[38;5;9mx") + kReset;
  EXPECT_BYTES(draw(r, out, b), full);

  Buffer wider = blank(4, 1);
  put(wider, 0, 0, "x", Color{255, 0, 0});
  EXPECT_BYTES(draw(r, out, wider), full);
  EXPECT_BYTES(draw(r, out, wider), "");

  r.invalidate();
  EXPECT_BYTES(draw(r, out, wider), full);

  r.set_color_mode(M::Truecolor);  // the same mode: still a diff
  EXPECT_BYTES(draw(r, out, wider), "");
  Buffer other = blank(4, 1);
  put(other, 0, 0, "x", Color{100, 150, 200});
  r.set_color_mode(M::Ansi16);
  EXPECT_EQ(r.color_mode(), M::Ansi16);
  EXPECT_BYTES(draw(r, out, other), std::string("\x1b[2J\x1b[1;1H\x1b[90mx") + kReset);
}

// With a fill, cells without colours of their own get its colours, blanks
// are written too (none shows the terminal's default background), and a
// cell that loses its background in the diff takes the fill's.
TEST(TerminalWriter, AFillGivesEveryCellColours) {
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  Buffer b = blank(4, 1);
  put(b, 0, 0, "a");
  put(b, 2, 0, "b", Color{255, 0, 0}, Color{0, 0, 128});
  r.set_fill(CellFill{Color{192, 192, 192}, Color{0, 0, 0}});
  // The space after "b" keeps the pen's foreground: it shows none.
  EXPECT_BYTES(draw(r, out, b), std::string("\x1b[2J\x1b[1;1H\x1b[38;5;7;48;5;0ma \x1b[38;5;9;48;5;4mb\x1b[48;5;0m ") + kReset);
  EXPECT_BYTES(draw(r, out, b), "");

  Buffer plain = blank(4, 1);
  put(plain, 0, 0, "a");
  put(plain, 2, 0, "c");
  EXPECT_BYTES(draw(r, out, plain), std::string("\x1b[1;3H\x1b[38;5;7;48;5;0mc") + kReset);

  // The same fill changes nothing; another repaints everything; none is the old way.
  r.set_fill(CellFill{Color{192, 192, 192}, Color{0, 0, 0}});
  EXPECT_BYTES(draw(r, out, plain), "");
  r.set_fill(CellFill{});
  // The blank between them is printed again: shorter than a cursor move.
  EXPECT_BYTES(draw(r, out, plain), std::string("\x1b[2J\x1b[1;1Ha c"));
}

TEST(TerminalWriter, DiffWritesChangedCellsWithMinimalCursorMoves) {
  Buffer before = blank(4, 3);
  put(before, 0, 0, "abcd");
  put(before, 0, 1, "efgh");
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  draw(r, out, before);

  Buffer after = blank(4, 3);
  put(after, 0, 0, "aBCd");
  put(after, 0, 1, "efgh");
  // Only depth differs here: not a change on screen.
  Cell deep = text("X");
  deep.depth = 9;
  ASSERT_TRUE(before.write_cell(3, 2, text("X")));
  ASSERT_TRUE(after.write_cell(3, 2, deep));
  draw(r, out, before);
  EXPECT_BYTES(draw(r, out, after), std::string("\x1b[1;2HBC"));

  // The last cell of a row and the first of the next are not neighbours:
  // a carriage return and line feed lead from one to the other.
  Buffer wrap = after;
  put(wrap, 3, 0, "D");
  put(wrap, 0, 1, "E");
  EXPECT_BYTES(draw(r, out, wrap), std::string("\x1b[1;4HD\r\nE"));

  // Further moves take their shortest form: forward over a long unchanged
  // run, back to a column, down a row and along it.
  Buffer wide_row = blank(40, 3);
  TerminalRenderer r2(M::Truecolor);
  draw(r2, out, wide_row);
  Buffer moved = wide_row;
  put(moved, 1, 0, "a");
  put(moved, 30, 0, "b");
  put(moved, 1, 1, "c");
  put(moved, 3, 1, "d");
  put(moved, 12, 2, "e");
  put(moved, 10, 2, "f");
  EXPECT_BYTES(draw(r2, out, moved), std::string("\x1b[1;2Ha\x1b[28Cb\r\n\x1b[Cc d\x1b[3;11Hf e"));
}

// A blank shows only its background: a change of its foreground alone is
// nothing on screen and is not written, while anything that shows is.
TEST(TerminalWriter, ABlankWhoseForegroundAloneChangedIsNotWritten) {
  const Color red{200, 0, 0}, blue{0, 0, 200}, floor{40, 90, 30};
  struct Case {
    const char* name;
    Cell drawn;
    Cell next;
    std::string bytes;
  };
  const Case cases[] = {
      {"foreground", text(" ", red), text(" ", blue), ""},
      {"foreground on a floor", text(" ", red, floor), text(" ", blue, floor), ""},
      {"empty to coloured blank", Cell{}, text(" ", blue), ""},
      {"bold blank", text(" ", red, std::nullopt, Modifier::BOLD), text(" ", blue, std::nullopt, Modifier::BOLD), ""},
      {"reversed: the foreground shows", text(" ", red, std::nullopt, Modifier::REVERSE),
       text(" ", blue, std::nullopt, Modifier::REVERSE), "\x1b[1;2H\x1b[7;38;2;0;0;200m \x1b[0m"},
      {"background", text(" ", red, floor), text(" ", red, blue), "\x1b[1;2H\x1b[48;2;0;0;200m \x1b[0m"},
      {"a letter", text("x", red), text("x", blue), "\x1b[1;2H\x1b[38;2;0;0;200mx\x1b[0m"},
      {"blank to letter", text(" ", blue), text("x", blue), "\x1b[1;2H\x1b[38;2;0;0;200mx\x1b[0m"},
      {"attribute", text(" ", red), text(" ", red, std::nullopt, Modifier::BOLD), "\x1b[1;2H\x1b[1m \x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRenderer r(M::Truecolor);
    CaptureOutput out;
    Buffer before = blank(3, 1);
    ASSERT_TRUE(before.write_cell(1, 0, c.drawn));
    draw(r, out, before);
    Buffer after = blank(3, 1);
    ASSERT_TRUE(after.write_cell(1, 0, c.next));
    EXPECT_BYTES(draw(r, out, after), c.bytes);
    // Whatever was passed over, the next frame compares against what it shows.
    EXPECT_BYTES(draw(r, out, after), "");
  }
}

// Rows of distinct text, each in a colour of its own.
Buffer lined(int w, int h, int first_line) {
  Buffer b = blank(w, h);
  for (int y = 0; y < h; ++y) {
    const auto n = static_cast<std::uint8_t>(first_line + y);
    put(b, 0, y, "line " + std::to_string(first_line + y) + std::string(static_cast<std::size_t>(w - 8), '.'),
        Color{n, 200, 100});
  }
  return b;
}

// `frame` with rows top..bottom taken from `from` shifted by `by` (up when
// positive), as a list scrolling in a pane.
Buffer shifted(const Buffer& frame, int top, int bottom, int by, const Buffer& from) {
  Buffer b = frame;
  for (int y = top; y <= bottom; ++y)
    for (int x = 0; x < frame.width(); ++x) EXPECT_TRUE(b.write_cell(x, y, *from.get(x, y + by)));
  return b;
}

TEST(TerminalWriter, RowsThatMovedAreScrolledInARegion) {
  const Buffer page = lined(30, 10, 0);
  const Buffer next_page = lined(30, 12, 0);  // the rows below, as the list scrolls on
  std::vector<std::uint64_t> scratch;
  struct Case {
    const char* name;
    int by;
    std::string head;  // how the frame begins
  };
  const Case cases[] = {
      {"up", 2, "\x1b[3;9r\x1b[9;1H\n\n\x1b[r"},
      {"down", -1, "\x1b[4;9r\x1b[4;1H\x1bM\x1b[r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRenderer r(M::Truecolor);
    CaptureOutput out;
    draw(r, out, page);
    // Rows 2..8 move; rows 0, 1 and 9 stay. The row the scroll opens is
    // then written, and nothing else.
    const Buffer moved = shifted(page, c.by > 0 ? 2 : 3, 8, c.by, c.by > 0 ? next_page : page);
    const std::string bytes = draw(r, out, moved);
    EXPECT_EQ(visible(bytes.substr(0, c.head.size())), visible(c.head));
    EXPECT_LT(bytes.size(), 140u) << visible(bytes);
    // The drawn frame is the new one: drawing it again writes nothing.
    EXPECT_BYTES(draw(r, out, moved), "");
  }

  // A frame in which every row changed in place is not a scroll, nor are two changed rows.
  DrawnFrame drawn;
  drawn.assign(page);
  EXPECT_EQ(find_row_scroll(lined(30, 10, 50), drawn, true, scratch), std::nullopt);
  Buffer two = page;
  put(two, 0, 4, "xx");
  put(two, 0, 5, "yy");
  EXPECT_EQ(find_row_scroll(two, drawn, true, scratch), std::nullopt);
  // Rows that moved are found, with the band they moved in.
  EXPECT_EQ(find_row_scroll(shifted(page, 0, 9, 1, lined(30, 11, 0)), drawn, true, scratch),
            (RowScroll{0, 9, 1}));
  // A row that reads the same after the move stays inside the band, and
  // rows the marks say are unchanged are taken as drawn.
  Buffer repeated = page;
  for (int x = 0; x < 30; ++x) EXPECT_TRUE(repeated.write_cell(x, 4, *page.get(x, 5)));
  DrawnFrame repeated_drawn;
  repeated_drawn.assign(repeated);
  const Buffer moved_over = shifted(repeated, 1, 8, 1, repeated);
  EXPECT_EQ(find_row_scroll(moved_over, repeated_drawn, true, scratch), (RowScroll{1, 8, 1}));
  std::vector<std::uint8_t> same(static_cast<std::size_t>(10 * moved_over.mark_spans()), 0);
  for (const int row : {0, 4, 9}) {
    for (int s = 0; s < moved_over.mark_spans(); ++s) same[static_cast<std::size_t>(row * moved_over.mark_spans() + s)] = 1;
  }
  EXPECT_EQ(find_row_scroll(moved_over, repeated_drawn, true, scratch, same), (RowScroll{1, 8, 1}));

  // With a background fill the opened rows are written whole, blanks too.
  TerminalRenderer filled(M::Truecolor);
  filled.set_fill(CellFill{std::nullopt, Color{0, 0, 40}});
  CaptureOutput out;
  Buffer sparse = blank(30, 10);
  auto item = [](int n) { return "item " + std::string(20, static_cast<char>('a' + n)); };
  for (int y = 0; y < 9; ++y) put(sparse, 0, y, item(y));
  draw(filled, out, sparse);
  Buffer sparse_moved = blank(30, 10);
  for (int y = 0; y < 8; ++y) put(sparse_moved, 0, y, item(y + 1));
  const std::string bytes = draw(filled, out, sparse_moved);
  const std::string head = "\x1b[1;9r\x1b[9;1H\n\x1b[r";
  EXPECT_EQ(visible(bytes.substr(0, head.size())), visible(head));
  EXPECT_BYTES(bytes, head + "\x1b[9;1H\x1b[48;2;0;0;40m" + std::string(30, ' ') + kReset);
  EXPECT_BYTES(draw(filled, out, sparse_moved), "");
}

// Marks made from the cells themselves: one per row and span, equal exactly
// where the span's cells look the same, as the contract of marks asks.
std::vector<std::uint64_t> content_marks(const Buffer& b) {
  std::vector<std::uint64_t> marks;
  const int spans = b.mark_spans();
  for (int y = 0; y < b.height(); ++y) {
    for (int s = 0; s < spans; ++s) {
      std::uint64_t h = 1469598103934665603ull;
      for (int x = s * Buffer::kMarkSpan; x < std::min(b.width(), (s + 1) * Buffer::kMarkSpan); ++x) {
        const CellKey k = cell_key(*b.get(x, y));
        for (const std::uint64_t word : {k.text, k.colors, k.shape}) h = (h ^ word) * 1099511628211ull;
      }
      marks.push_back(h);
    }
  }
  return marks;
}

// Spans whose marks repeat the last frame's are passed over, and the bytes
// stay those of the full comparison: over a table of frame sequences, a
// writer told the marks writes exactly what a writer without them writes.
// The scroll search by its definition, comparing whole rows of keys: the
// rows that changed outside the spans flagged as shown, the band they lie
// in, the shift under which most changed rows read as another row read
// before (the smallest, up before down, among equals), kept only when the
// cells left to write with it are fewer by more than its own cost.
std::optional<RowScroll> scroll_by_definition(const Buffer& next, const DrawnFrame& drawn, bool opened_blank,
                                              std::span<const std::uint8_t> same_spans = {}) {
  const int w = next.width(), h = next.height();
  if (drawn.width != w || drawn.height != h || h < 3) return std::nullopt;
  const auto spans = static_cast<std::size_t>(next.mark_spans());
  const bool flagged = same_spans.size() == static_cast<std::size_t>(h) * spans;
  auto fresh_key = [&](int x, int y) { return cell_key(*next.get(x, y)); };
  auto old_key = [&](int x, int y) { return drawn.keys[static_cast<std::size_t>(y * w + x)]; };
  std::vector<bool> changed(static_cast<std::size_t>(h), false);
  int top = -1, bottom = -1, count = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (flagged && same_spans[static_cast<std::size_t>(y) * spans + static_cast<std::size_t>(x / Buffer::kMarkSpan)])
        continue;
      if (!(fresh_key(x, y) == old_key(x, y))) changed[static_cast<std::size_t>(y)] = true;
    }
    if (!changed[static_cast<std::size_t>(y)]) continue;
    if (top < 0) top = y;
    bottom = y;
    ++count;
  }
  if (count < 3) return std::nullopt;
  // Row a as it is now, where it changed, reads as row b read before.
  auto reads_as = [&](int a, int b) {
    for (int x = 0; x < w; ++x) {
      const CellKey now = changed[static_cast<std::size_t>(a)] ? fresh_key(x, a) : old_key(x, a);
      if (!(now == old_key(x, b))) return false;
    }
    return true;
  };
  int best_by = 0, best = 0;
  for (int by = 1; by <= bottom - top; ++by) {
    int up = 0, down = 0;
    for (int r = top; r + by <= bottom; ++r) {
      if (changed[static_cast<std::size_t>(r)] && reads_as(r, r + by) && !reads_as(r, r)) ++up;
      if (changed[static_cast<std::size_t>(r + by)] && reads_as(r + by, r) && !reads_as(r + by, r + by)) ++down;
    }
    if (up > best) best = up, best_by = by;
    if (down > best) best = down, best_by = -by;
  }
  if (best < 2) return std::nullopt;
  const CellKey blank_key = cell_key(Cell{});
  int without = 0, with = 0;
  for (int y = top; y <= bottom; ++y) {
    const int from = y + best_by;
    const bool opened = from < top || from > bottom;
    for (int x = 0; x < w; ++x) {
      const CellKey k = fresh_key(x, y);
      if (!(k == old_key(x, y))) ++without;
      if (opened ? !(opened_blank && k == blank_key) : !(k == old_key(x, from))) ++with;
    }
  }
  if (with + 32 >= without) return std::nullopt;
  return RowScroll{top, bottom, best_by};
}

// Frames whose rows mostly read alike (two symbols, a border column that
// changes on every row), so that many rows agree at the column where they
// first changed and only the rest of the row tells them apart.
TEST(TerminalWriter, TheScrollSearchFindsWhatTheDefinitionFinds) {
  const auto row_text = [](std::uint32_t pattern, int w) {
    std::string t;
    for (int x = 0; x < w; ++x) t += (pattern >> (x % 24) & 1) ? '#' : '.';
    return t;
  };
  // Row y of a page holds pattern `patterns[y]`, its first column in colour `border + y`.
  const auto page = [&](int w, const std::vector<std::uint32_t>& patterns, int border) {
    Buffer b = blank(w, static_cast<int>(patterns.size()));
    for (int y = 0; y < b.height(); ++y) {
      put(b, 0, y, row_text(patterns[static_cast<std::size_t>(y)], w));
      EXPECT_TRUE(b.write_cell(0, y, text("|", Color{static_cast<std::uint8_t>(border + y), 0, 0})));
    }
    return b;
  };
  std::vector<std::uint32_t> distinct;  // rows unlike each other in about half their columns
  for (std::uint32_t y = 1; y <= 12; ++y) distinct.push_back((y * 0x9E3779B9u) >> 8);
  std::vector<std::uint32_t> two_kinds;  // rows that repeat every other row
  for (int y = 0; y < 12; ++y) two_kinds.push_back(y % 2 == 0 ? 0x5555 : 0xAAAA);
  const auto rotated = [](std::vector<std::uint32_t> v, int by) {
    std::ranges::rotate(v, by > 0 ? v.begin() + by : v.end() + by);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<std::uint32_t> before, after;
    int border_before, border_after;
    std::optional<RowScroll> expected;
  };
  const Case cases[] = {
      {"rows moved up", distinct, rotated(distinct, 3), 0, 3, RowScroll{0, 11, 3}},
      {"rows moved down", distinct, rotated(distinct, -2), 0, -2, RowScroll{0, 11, -2}},
      // The border changes in every row and reads as the row below's did:
      // no row reads as another, so no scroll.
      {"only the border moved", distinct, distinct, 0, 1, std::nullopt},
      // Every row's first changed column (the border) matches the row
      // below's, and the rest of two rows in three as well.
      {"repeating rows, shifted", two_kinds, rotated(two_kinds, 1), 0, 1, RowScroll{0, 11, 1}},
      {"repeating rows, moved two", two_kinds, two_kinds, 0, 2, std::nullopt},
      {"nothing changed", distinct, distinct, 0, 0, std::nullopt},
  };
  std::vector<std::uint64_t> scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawnFrame drawn;
    drawn.assign(page(40, c.before, c.border_before));
    const Buffer next = page(40, c.after, c.border_after);
    for (const bool opened_blank : {true, false}) {
      const auto expected = scroll_by_definition(next, drawn, opened_blank);
      EXPECT_EQ(find_row_scroll(next, drawn, opened_blank, scratch), expected);
      if (opened_blank) {
        EXPECT_EQ(expected, c.expected);
      }
    }
  }

  // Texts longer than a key holds are compared apart from the keys: rows
  // that hold some are searched as the definition searches them.
  for (const int long_texts : {1, 2, 3}) {
    SCOPED_TRACE(long_texts);
    const auto with_long_texts = [&](Buffer b) {
      for (int y = 0; y < b.height(); ++y) {
        for (int k = 0; k < long_texts; ++k) EXPECT_TRUE(b.write_cell(5 + 7 * k, y, text("e\xCC\x81\xCC\x81\xCC\x81\xCC\x81")));
      }
      return b;
    };
    DrawnFrame drawn;
    drawn.assign(with_long_texts(page(40, distinct, 0)));
    const Buffer next = with_long_texts(page(40, rotated(distinct, 2), 2));
    EXPECT_EQ(find_row_scroll(next, drawn, true, scratch), scroll_by_definition(next, drawn, true));
  }

  // Random frames of four kinds of rows, moved in random bands, some rows
  // changed besides, and some spans flagged as shown where they are.
  std::mt19937 random(7);
  const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
  int found = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int w = 20 + pick(30), h = 6 + pick(14);
    std::vector<std::uint32_t> rows;
    for (int y = 0; y < h; ++y) rows.push_back(distinct[static_cast<std::size_t>(pick(4))]);
    const int border = pick(2);
    const Buffer before = page(w, rows, border);
    const int top = pick(h / 3), bottom = h - 1 - pick(h / 3);
    const int by = (1 + pick(3)) * (pick(2) == 0 ? 1 : -1);
    std::vector<std::uint32_t> moved = rows;
    for (int y = top; y <= bottom; ++y) {
      const int from = y + by;
      moved[static_cast<std::size_t>(y)] = from >= top && from <= bottom ? rows[static_cast<std::size_t>(from)] : distinct[static_cast<std::size_t>(pick(4))];
    }
    for (int k = pick(3); k > 0; --k) moved[static_cast<std::size_t>(pick(h))] ^= 1u << pick(24);
    // The moved rows keep their borders, unless every border changes colour.
    const int bump = pick(4) == 0 ? 1 : 0;
    Buffer next = page(w, moved, border + bump);
    for (int y = top; y <= bottom; ++y) {
      const int from = y + by >= top && y + by <= bottom ? y + by : y;
      EXPECT_TRUE(next.write_cell(0, y, text("|", Color{static_cast<std::uint8_t>(border + bump + from), 0, 0})));
    }
    DrawnFrame drawn;
    drawn.assign(before);
    // A span is flagged only where it holds what the screen shows.
    std::vector<std::uint8_t> same(static_cast<std::size_t>(h * next.mark_spans()), 0);
    for (int y = 0; y < h; ++y) {
      for (int s = 0; s < next.mark_spans(); ++s) {
        bool alike = pick(2) == 0;
        for (int x = s * Buffer::kMarkSpan; x < std::min(w, (s + 1) * Buffer::kMarkSpan); ++x)
          alike = alike && *next.get(x, y) == *before.get(x, y);
        same[static_cast<std::size_t>(y * next.mark_spans() + s)] = alike ? 1 : 0;
      }
    }
    const bool opened_blank = pick(2) == 0;
    const auto expected = scroll_by_definition(next, drawn, opened_blank, same);
    EXPECT_EQ(find_row_scroll(next, drawn, opened_blank, scratch, same), expected);
    EXPECT_EQ(find_row_scroll(next, drawn, opened_blank, scratch), scroll_by_definition(next, drawn, opened_blank));
    if (expected) ++found;
  }
  // The frames are such that scrolls are found in a good part of them.
  EXPECT_GT(found, 40) << found;
}

// The drawn rows' hashes kept from one search to the next give the search's
// own answers, and the definition's, over a list that scrolls by a few rows
// or has a few cells changed at each frame, drawn as the writer draws it
// (its moved rows scrolled, then the diff); the hashes are kept at the
// second frame and hold while rows stand.
TEST(TerminalWriter, KeptRowHashesFindWhatFreshOnesFind) {
  for (const int width : {30, 48}) {
    SCOPED_TRACE(width);
    std::mt19937 random(static_cast<std::uint32_t>(width));
    const auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
    const Buffer list = lined(width, 80, 0);
    const int h = 12;
    const auto window = [&](int from) {
      Buffer b = blank(width, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < width; ++x) EXPECT_TRUE(b.write_cell(x, y, *list.get(x, from + y)));
      return b;
    };
    int at = 30;
    Buffer frame = window(at);
    DrawnFrame drawn;
    drawn.assign(frame);
    DrawnRowHashes kept;
    std::vector<std::uint64_t> scratch;
    std::vector<std::uint64_t> fresh_scratch;
    int scrolls = 0;
    for (int f = 0; f < 60; ++f) {
      SCOPED_TRACE(f);
      if (pick(2) == 0) {
        at += (1 + pick(3)) * (pick(2) == 0 ? 1 : -1);
        frame = window(at);
      }
      for (int k = pick(4); k > 0; --k) put(frame, pick(width), pick(h), std::string(1, static_cast<char>('a' + pick(3))));
      const auto found = find_row_scroll(frame, drawn, true, scratch, {}, &kept);
      EXPECT_EQ(found, find_row_scroll(frame, drawn, true, fresh_scratch));
      EXPECT_EQ(found, scroll_by_definition(frame, drawn, true));
      if (found) {
        ++scrolls;
        drawn.scroll_rows(found->top, found->bottom, found->by, true);
      }
      BufferDiff diff(frame, drawn);
      while (diff.next()) {
      }
    }
    EXPECT_GT(scrolls, 5) << scrolls;
    EXPECT_EQ(kept.epoch, drawn.epoch);
  }
}

TEST(TerminalWriter, SpansWithUnchangedMarksWriteWhatTheFullComparisonWrites) {
  const Buffer page = lined(40, 10, 0);
  Buffer one_cell = page;
  put(one_cell, 20, 3, "#");
  Buffer edge = page;  // a wide glyph across a span's edge
  ASSERT_TRUE(edge.write_cell(15, 2, Cell::wide("中", Color{1, 2, 3}, std::nullopt, 0)));
  Buffer edge_moved = page;  // ... moved by one column, changing the span to its right only
  ASSERT_TRUE(edge_moved.write_cell(16, 2, Cell::wide("中", Color{1, 2, 3}, std::nullopt, 0)));
  const Buffer scrolled = shifted(page, 1, 8, 2, lined(40, 12, 0));
  const Buffer wider = lined(41, 10, 0);
  struct Case {
    const char* name;
    std::vector<const Buffer*> frames;
    bool fail_second = false;  // the second draw fails part way
    bool mode_change = false;  // the mode changes before the last draw
  };
  const Case cases[] = {
      {"one cell and back", {&page, &one_cell, &page, &page}},
      {"wide glyph across a span edge", {&page, &edge, &edge_moved, &edge, &page}},
      {"rows scrolled, then a change", {&page, &one_cell, &scrolled, &one_cell, &scrolled}},
      {"resized and back", {&page, &wider, &page, &one_cell}},
      {"a failed draw", {&page, &one_cell, &page}, true},
      {"a mode change", {&page, &one_cell, &page}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalRenderer plain(M::Truecolor);
    TerminalRenderer marked(M::Truecolor);
    CaptureOutput plain_out;
    CaptureOutput marked_out;
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      SCOPED_TRACE(f);
      const Buffer& frame = *c.frames[f];
      const bool fail = c.fail_second && f == 1;
      plain_out.fail_writes = marked_out.fail_writes = fail;
      if (c.mode_change && f + 1 == c.frames.size()) {
        plain.set_color_mode(M::Indexed256);
        marked.set_color_mode(M::Indexed256);
      }
      const bool plain_drawn = plain.draw(plain_out, frame, {}).has_value();
      const bool marked_drawn = marked.draw(marked_out, frame, content_marks(frame)).has_value();
      EXPECT_EQ(plain_drawn, !fail);
      EXPECT_EQ(marked_drawn, !fail);
      EXPECT_BYTES(marked_out.take(), plain_out.take());
    }
  }

  // The marks are trusted: a span whose mark claims it unchanged is not
  // compared, so the change in it is not written. (Marks are only ever
  // equal where the cells are.)
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  ASSERT_TRUE(r.draw(out, page, content_marks(page)));
  out.take();
  ASSERT_TRUE(r.draw(out, one_cell, content_marks(page)));
  EXPECT_BYTES(out.take(), "");
  // Marks of the wrong count are ignored.
  const std::vector<std::uint64_t> short_marks(3, 7);
  ASSERT_TRUE(r.draw(out, page, short_marks));
  EXPECT_BYTES(out.take(), "");
  ASSERT_TRUE(r.draw(out, one_cell, short_marks));
  EXPECT_NE(out.take(), "");
}

// The same over seeded frames, each a few cells (narrow, wide, coloured)
// changed from the last at random, on widths that end in a part span and
// in a whole one, with frames that change nothing and frames that change
// in the last span alone: the marks only let the writer pass over spans.
TEST(TerminalWriter, SeededFramesWriteTheSameWithMarksAsWithout) {
  for (const int width : {37, 48}) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", seed " << seed);
      std::mt19937 rng(seed);
      const auto below = [&rng](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
      Buffer frame = lined(width, 7, 0);
      TerminalRenderer plain(M::Truecolor);
      TerminalRenderer marked(M::Truecolor);
      CaptureOutput plain_out;
      CaptureOutput marked_out;
      for (int f = 0; f < 16; ++f) {
        SCOPED_TRACE(f);
        const int changes = f % 5 == 4 ? 0 : below(6);
        for (int c = 0; c < changes; ++c) {
          const int y = below(frame.height());
          const int x = f % 7 == 6 ? width - 1 - below(2) : below(width);
          const auto shade = static_cast<std::uint8_t>(below(3) * 100);
          switch (below(3)) {
            case 0: (void)frame.write_cell(x, y, text(std::string(1, static_cast<char>('a' + below(3))))); break;
            case 1: (void)frame.write_cell(x, y, Cell::wide("中", Color{shade, 1, 2}, std::nullopt, 0)); break;
            default: (void)frame.write_cell(x, y, text("#", Color{1, shade, 2}, Color{shade, 3, 4})); break;
          }
        }
        ASSERT_TRUE(plain.draw(plain_out, frame, {}));
        ASSERT_TRUE(marked.draw(marked_out, frame, content_marks(frame)));
        EXPECT_BYTES(marked_out.take(), plain_out.take());
      }
    }
  }
}

TEST(TerminalWriter, AttributeChangesFollowTheFlags) {
  const Modifier B = Modifier::BOLD, D = Modifier::DIM, R = Modifier::REVERSE, none{};
  struct Case {
    Modifier from;
    Modifier to;
    const char* between;  // written between the two letters
  };
  const Case cases[] = {
      {B, B | D, "\x1b[2m"},
      {B | D, D, "\x1b[22;2m"},  // 22 ends bold and dim together
      {R, none, "\x1b[27m"},
      {none, R, "\x1b[7m"},
      {B | R, B, "\x1b[27m"},
      {D, B, "\x1b[22;1m"},
      {B | D | R, none, "\x1b[22;27m"},
      {B, B, ""},
  };
  for (const auto& c : cases) {
    Buffer b = blank(2, 1);
    ASSERT_TRUE(b.write_cell(0, 0, text("a", std::nullopt, std::nullopt, c.from)));
    ASSERT_TRUE(b.write_cell(1, 0, text("b", std::nullopt, std::nullopt, c.to)));
    std::string first;  // the first cell sets each of its flags, in one sequence
    if (c.from.contains(B)) first += ";1";
    if (c.from.contains(D)) first += ";2";
    if (c.from.contains(R)) first += ";7";
    if (!first.empty()) first = "\x1b[" + first.substr(1) + "m";
    const std::string end = c.to.empty() ? "" : kReset;
    TerminalRenderer r(M::Truecolor);
    CaptureOutput out;
    EXPECT_BYTES(draw(r, out, b), "\x1b[2J\x1b[1;1H" + first + "a" + c.between + "b" + end)
        << core::debug(c.from) << " -> " << core::debug(c.to);
  }
}

TEST(TerminalWriter, ColoursAreReducedAndSentOnlyOnChange) {
  struct Case {
    M mode;
    Color fg;
    const char* sgr;
  };
  const Case cases[] = {
      {M::Truecolor, {255, 0, 0}, "38;5;9"},
      {M::Truecolor, {255, 0, 1}, "38;2;255;0;1"},
      {M::Truecolor, {95, 135, 215}, "38;2;95;135;215"},
      // 256-colour terminals get 256-colour codes.
      {M::Indexed256, {100, 150, 200}, "38;5;67"},
      {M::Indexed256, {255, 0, 0}, "38;5;9"},
      {M::Indexed256, {4, 4, 4}, "38;5;232"},
      {M::Indexed256, {237, 237, 237}, "38;5;255"},
      // 16-colour terminals get the codes they all parse.
      {M::Ansi16, {100, 150, 200}, "90"},
      {M::Ansi16, {250, 10, 10}, "91"},
      {M::Ansi16, {0, 0, 128}, "34"},
  };
  for (const auto& c : cases) {
    Buffer b = blank(3, 1);
    put(b, 0, 0, "ab", c.fg);  // one colour setting for both letters
    put(b, 2, 0, "c");         // back to the default colour
    TerminalRenderer r(c.mode);
    CaptureOutput out;
    EXPECT_BYTES(draw(r, out, b), std::string("\x1b[2J\x1b[1;1H\x1b[") + c.sgr + "mab\x1b[39mc")
        << key(c.mode) << " " << core::debug(c.fg);
  }
  // A background alone, then a foreground alone.
  Buffer b = blank(2, 1);
  put(b, 0, 0, "a", std::nullopt, Color{0, 0, 1});
  put(b, 1, 0, "b", Color{255, 255, 255}, Color{0, 0, 1});
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  EXPECT_BYTES(draw(r, out, b),
               std::string("\x1b[2J\x1b[1;1H\x1b[48;2;0;0;1ma\x1b[38;5;15mb") + kReset);
}

TEST(TerminalWriter, ToTerminalColor) {
  using TC = TerminalColor;
  EXPECT_EQ(to_terminal_color(std::nullopt, M::Truecolor), TC::reset());
  EXPECT_EQ(to_terminal_color(Color{192, 192, 192}, M::Truecolor), TC::indexed(7));
  EXPECT_EQ(to_terminal_color(Color{95, 135, 215}, M::Truecolor), TC::rgb_color({95, 135, 215}));
  EXPECT_EQ(to_terminal_color(Color{95, 135, 215}, M::Indexed256), TC::indexed(68));
  EXPECT_EQ(to_terminal_color(Color{128, 128, 128}, M::Indexed256), TC::indexed(8));  // not 244
  EXPECT_EQ(to_terminal_color(Color{1, 2, 3}, M::Indexed256), TC::rgb_color({1, 2, 3}));  // never reduced here
  EXPECT_EQ(to_terminal_color(Color{0, 0, 128}, M::Ansi16), TC::indexed(4));
}

TEST(TerminalWriter, WideGlyphsInTheDiff) {
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  Buffer before = blank(4, 1);
  ASSERT_TRUE(before.write_cell(0, 0, Cell::wide("中", std::nullopt, std::nullopt, 0)));
  put(before, 2, 0, "xy");
  draw(r, out, before);

  // A changed wide glyph is printed once; its right half is not compared.
  Buffer after = blank(4, 1);
  ASSERT_TRUE(after.write_cell(0, 0, Cell::wide("日", Color{255, 0, 0}, std::nullopt, 0)));
  put(after, 2, 0, "xz");
  EXPECT_BYTES(draw(r, out, after), std::string("\x1b[1;1H\x1b[38;5;9m日\x1b[C\x1b[39mz"));

  // An emoji with U+FE0F drawn over column 1: when the previous frame showed
  // another symbol in its right half, a space goes there first, for
  // terminals that draw the emoji one column wide; the emoji covers it on
  // the others.
  struct Case {
    const char* before;
    const char* written;
  };
  const Case cases[] = {{"abcd", "\x1b[1;3H \x1b[2G\u2764\uFE0F"},
                        {"a...", "\x1b[1;2H\u2764\uFE0F"},
                        {"ab .", "\x1b[1;2H\u2764\uFE0F"}};
  for (const auto& c : cases) {
    Buffer letters = blank(4, 1);
    for (int x = 0; x < 4; ++x)
      if (c.before[x] != '.') put(letters, x, 0, std::string(1, c.before[x]));
    draw(r, out, letters);
    Buffer emoji = letters;
    ASSERT_TRUE(emoji.write_cell(1, 0, Cell::wide("\u2764\uFE0F", std::nullopt, std::nullopt, 0)));
    EXPECT_BYTES(draw(r, out, emoji), std::string(c.written)) << c.before;
  }
}

TEST(TerminalWriter, OutputSymbolNeverLetsControlsThrough) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string glyph;
    std::string printed;
  };
  const Case cases[] = {
      {"a", "a"},
      {"é", "é"},
      {"\x1b", fffd},
      {"\t", fffd},
      {"\r\n", fffd},                                // one cluster one column wide: one mark
      {"\x7f", fffd},
      {"\xC2\x9B", fffd},                            // C1 CSI
      {"\x9B", fffd},                                // a lone byte a terminal might read as CSI
      {"\x1b[2J", fffd},                            // nothing can form an escape sequence
      {"\xE2\x80", fffd},                            // a cut-off sequence
      {"\xC0\x80\xC0\x80", fffd},                   // overlong NULs: one mark for the cell
      {"e\u0301", "e\u0301"},                      // a combining accent is no control
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_symbol(text(c.glyph)), c.printed) << visible(c.glyph);
    TerminalRenderer r(M::Truecolor);
    CaptureOutput out;
    Buffer b = blank(1, 1);
    ASSERT_TRUE(b.write_cell(0, 0, text(c.glyph)));
    EXPECT_BYTES(draw(r, out, b), "\x1b[2J\x1b[1;1H" + c.printed) << visible(c.glyph);
  }
  EXPECT_EQ(output_symbol(Cell{}), " ");
  Cell cont;
  cont.glyph = Glyph::continuation();
  EXPECT_EQ(output_symbol(cont), " ");
}

TEST(TerminalWriter, EveryCellPutsOutExactlyItsWidth) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    bool wide;
    std::string glyph;
    std::string printed;
  };
  const Case cases[] = {
      {false, "abc", "a"},
      {true, "abc", "ab"},
      {true, "a", "a "},
      {false, "中", " "},                      // does not fit: left out
      {true, "中文", "中"},
      {true, "\U0001F440", "\U0001F440"},      // an emoji without U+FE0F: two columns everywhere
      {true, "\u2764\uFE0F", "\u2764\uFE0F"},
      {false, "\u0301", " "},                  // a lone accent would join the cell before
      {false, "e\u0301x", "e\u0301"},
      {false, "\xC0\x80\xFF", fffd},
      {true, "\xC0\x80\xFF", fffd + " "},
      {true, "\x1b[2J", fffd + " "},
      {false, "", " "},
      {false, "\U0001CD00", "\U0001CD00"},  // an octant: newer than the terminals' width tables
  };
  for (const auto& c : cases) {
    Cell cell = c.wide ? Cell::wide(c.glyph, std::nullopt, std::nullopt, 0) : text(c.glyph);
    EXPECT_EQ(output_symbol(cell), c.printed) << visible(c.glyph);
    // Between two letters: the letter after it follows with no cursor move,
    // in the column the buffer puts it.
    Buffer b = blank(4, 1);
    put(b, 0, 0, "x");
    ASSERT_TRUE(b.write_cell(1, 0, cell));
    put(b, c.wide ? 3 : 2, 0, "y");
    TerminalRenderer r(M::Truecolor);
    CaptureOutput out;
    // Only after an emoji with U+FE0F or a character newer than Unicode 13
    // is the column unknown; a cell that prints as a plain blank is not
    // written after the clear, but printing it again is shorter than moving
    // over it.
    const bool unknown_width = c.glyph.find("\uFE0F") != std::string::npos || c.glyph == "\U0001CD00";
    const std::string between = c.printed + (unknown_width ? (c.wide ? "\x1b[1;4H" : "\x1b[1;3H") : "");
    EXPECT_BYTES(draw(r, out, b), "\x1b[2J\x1b[1;1Hx" + between + "y") << visible(c.glyph);
  }
}

TEST(TerminalWriter, AWideGlyphIsRepaintedWholeWhenEitherHalfChanges) {
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  Buffer before = blank(5, 1);
  put(before, 0, 0, "a");
  ASSERT_TRUE(before.write_cell(1, 0, Cell::wide("中", std::nullopt, std::nullopt, 0)));
  put(before, 3, 0, "bc");
  draw(r, out, before);

  // Only the right half takes a new background: writing a space there would
  // erase the glyph, so the glyph is written again from its first column.
  CellWrite tint;
  tint.bg = ColorWrite::set({0, 0, 128});
  Buffer right = before;
  ASSERT_TRUE(right.apply_write(2, 0, tint));
  EXPECT_BYTES(draw(r, out, right), std::string("\x1b[1;2H中"));
  EXPECT_BYTES(draw(r, out, right), "");

  // Only the left half, and both halves with the cell after them.
  Buffer left = right;
  ASSERT_TRUE(left.apply_write(1, 0, tint));
  EXPECT_BYTES(draw(r, out, left), std::string("\x1b[1;2H\x1b[48;5;4m中") + kReset);
  Buffer both = left;
  tint.bg = ColorWrite::set({128, 0, 0});
  for (int x = 1; x <= 3; ++x) ASSERT_TRUE(both.apply_write(x, 0, tint));
  EXPECT_BYTES(draw(r, out, both), std::string("\x1b[1;2H\x1b[48;5;1m中b") + kReset);
}

TEST(TerminalWriter, SixteenColourModeSendsTheStandardCodes) {
  std::string expected = "\x1b[2J\x1b[1;1H";
  Buffer b = blank(16, 1);
  for (int n = 0; n < 16; ++n) {
    put(b, n, 0, "x", ansi16_palette[static_cast<std::size_t>(n)], ansi16_palette[static_cast<std::size_t>(15 - n)]);
    const int fg = n < 8 ? 30 + n : 90 + n - 8;
    const int bg = 15 - n < 8 ? 40 + 15 - n : 100 + 15 - n - 8;
    expected += "\x1b[" + std::to_string(fg) + ";" + std::to_string(bg) + "mx";
  }
  TerminalRenderer r(M::Ansi16);
  CaptureOutput out;
  EXPECT_BYTES(draw(r, out, b), expected + kReset);
}

TEST(TerminalWriter, AnUnchangedFrameWritesNothing) {
  TerminalRenderer r(M::Indexed256);
  CaptureOutput out;
  Buffer b = blank(3, 2);
  put(b, 0, 0, "abc", Color{10, 20, 30});
  ASSERT_TRUE(b.write_cell(0, 1, Cell::wide("\U0001F468\u200D\U0001F469", std::nullopt, std::nullopt, 0)));
  draw(r, out, b);
  const int flushes = out.flushes;
  // A copy, and a copy that differs only in depth, look the same.
  Buffer deeper = b;
  deeper.stamp_row_depths(1, 7);
  for (const Buffer* frame : {&b, &deeper}) {
    EXPECT_TRUE(r.draw(out, *frame));
    EXPECT_BYTES(out.take(), "");
  }
  EXPECT_EQ(out.flushes, flushes);
  // A long text that changes in its last byte is still told apart.
  Buffer other = b;
  ASSERT_TRUE(other.write_cell(0, 1, Cell::wide("\U0001F468\u200D\U0001F466", std::nullopt, std::nullopt, 0)));
  EXPECT_BYTES(draw(r, out, other), std::string("\x1b[2;1H\U0001F468\u200D\U0001F466"));
}

TEST(TerminalWriter, AFailedDrawRepaintsEverythingNext) {
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  Buffer b = blank(2, 1);
  put(b, 0, 0, "ab");
  draw(r, out, b);
  Buffer c = b;
  put(c, 1, 0, "c");
  out.fail_writes = true;
  auto failed = r.draw(out, c);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), std::make_error_code(std::errc::broken_pipe));
  EXPECT_FALSE(r.has_previous());
  out.fail_writes = false;
  // Part of the failed frame may be on screen, in any colour and scroll
  // region: reset both, clear, repaint.
  EXPECT_BYTES(draw(r, out, c), std::string("\x1b[0m\x1b[r\x1b[2J\x1b[1;1Hac"));
  EXPECT_BYTES(draw(r, out, c), "");
}

#undef EXPECT_BYTES

}  // namespace
}  // namespace qartore::render

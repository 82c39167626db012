#include "qartore/render/terminal.hpp"

#include <gtest/gtest.h>

#include <string>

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

constexpr const char* kEnd = "\x1b[39;49m\x1b[0m";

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
  EXPECT_BYTES(draw(r, out, blank(4, 2)), std::string("\x1b[2J") + kEnd);
  EXPECT_EQ(out.flushes, 1);

  Buffer b = blank(5, 2);
  put(b, 1, 0, "ab");
  put(b, 0, 1, "c");
  TerminalRenderer fresh(M::Truecolor);
  EXPECT_BYTES(draw(fresh, out, b), std::string("\x1b[2J\x1b[1;2Hab\x1b[2;1Hc") + kEnd);
  // The same frame again: nothing but the closing reset.
  EXPECT_BYTES(draw(fresh, out, b), kEnd);
  EXPECT_EQ(out.flushes, 3);
}

TEST(TerminalWriter, FullWalkWritesWhatTheClearDoesNotShow) {
  Buffer b = blank(6, 1);
  ASSERT_TRUE(b.write_cell(0, 0, text(" ", std::nullopt, Color{0, 0, 128})));  // space on a background: written
  ASSERT_TRUE(b.write_cell(1, 0, text(" ", Color{255, 0, 0})));              // foreground only: not written
  ASSERT_TRUE(b.write_cell(2, 0, Cell::wide("中", std::nullopt, std::nullopt, 0)));
  ASSERT_TRUE(b.write_cell(4, 0, text(" ", std::nullopt, std::nullopt, Modifier::REVERSE)));  // a modifier shows
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  EXPECT_BYTES(draw(r, out, b), std::string("\x1b[2J\x1b[1;1H\x1b[39;48;5;4m ") +
                                    "\x1b[1;3H\x1b[39;49m中" +  // the continuation is never written
                                    "\x1b[1;5H\x1b[7m " + kEnd);
}

TEST(TerminalWriter, RepaintsFullyAfterResizeInvalidateAndModeChange) {
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  Buffer b = blank(3, 1);
  put(b, 0, 0, "x", Color{255, 0, 0});
  const std::string full = std::string("\x1b[2J\x1b[1;1H\x1b[38;5;9;49mx") + kEnd;
  EXPECT_BYTES(draw(r, out, b), full);

  Buffer wider = blank(4, 1);
  put(wider, 0, 0, "x", Color{255, 0, 0});
  EXPECT_BYTES(draw(r, out, wider), full);
  EXPECT_BYTES(draw(r, out, wider), kEnd);

  r.invalidate();
  EXPECT_BYTES(draw(r, out, wider), full);

  r.set_color_mode(M::Truecolor);  // the same mode: still a diff
  EXPECT_BYTES(draw(r, out, wider), kEnd);
  Buffer other = blank(4, 1);
  put(other, 0, 0, "x", Color{100, 150, 200});
  r.set_color_mode(M::Ansi16);
  EXPECT_EQ(r.color_mode(), M::Ansi16);
  EXPECT_BYTES(draw(r, out, other), std::string("\x1b[2J\x1b[1;1H\x1b[38;5;8;49mx") + kEnd);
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
  EXPECT_BYTES(draw(r, out, after), std::string("\x1b[1;2HBC") + kEnd);

  // The last cell of a row and the first of the next are not neighbours.
  Buffer wrap = after;
  put(wrap, 3, 0, "D");
  put(wrap, 0, 1, "E");
  EXPECT_BYTES(draw(r, out, wrap), std::string("\x1b[1;4HD\x1b[2;1HE") + kEnd);
}

TEST(TerminalWriter, AttributeChangesFollowTheFlags) {
  const Modifier B = Modifier::BOLD, D = Modifier::DIM, R = Modifier::REVERSE, none{};
  struct Case {
    Modifier from;
    Modifier to;
    const char* between;  // written between the two letters
  };
  const Case cases[] = {
      {B, B | D, "\x1b[1m\x1b[2m"},
      {B | D, D, "\x1b[22m\x1b[2m"},
      {R, none, "\x1b[27m"},
      {none, R, "\x1b[7m"},
      {B | R, B, "\x1b[27m\x1b[1m"},
      {D, B, "\x1b[22m\x1b[1m"},
      {B | D | R, none, "\x1b[22m\x1b[27m"},
      {B, B, ""},
  };
  for (const auto& c : cases) {
    Buffer b = blank(2, 1);
    ASSERT_TRUE(b.write_cell(0, 0, text("a", std::nullopt, std::nullopt, c.from)));
    ASSERT_TRUE(b.write_cell(1, 0, text("b", std::nullopt, std::nullopt, c.to)));
    std::string first;  // the first cell sets each of its flags
    if (c.from.contains(B)) first += "\x1b[1m";
    if (c.from.contains(D)) first += "\x1b[2m";
    if (c.from.contains(R)) first += "\x1b[7m";
    TerminalRenderer r(M::Truecolor);
    CaptureOutput out;
    EXPECT_BYTES(draw(r, out, b), "\x1b[2J\x1b[1;1H" + first + "a" + c.between + "b" + kEnd)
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
      {M::Indexed256, {100, 150, 200}, "38;5;68"},
      {M::Indexed256, {255, 0, 0}, "38;5;9"},
      {M::Indexed256, {4, 4, 4}, "38;5;0"},
      {M::Indexed256, {237, 237, 237}, "38;5;255"},
      {M::Ansi16, {100, 150, 200}, "38;5;8"},
      {M::Ansi16, {250, 10, 10}, "38;5;9"},
  };
  for (const auto& c : cases) {
    Buffer b = blank(3, 1);
    put(b, 0, 0, "ab", c.fg);  // one colour setting for both letters
    put(b, 2, 0, "c");         // back to the default colour
    TerminalRenderer r(c.mode);
    CaptureOutput out;
    EXPECT_BYTES(draw(r, out, b), std::string("\x1b[2J\x1b[1;1H\x1b[") + c.sgr + ";49mab\x1b[39;49mc" + kEnd)
        << key(c.mode) << " " << core::debug(c.fg);
  }
  // A background alone, and both colours at once.
  Buffer b = blank(2, 1);
  put(b, 0, 0, "a", std::nullopt, Color{0, 0, 1});
  put(b, 1, 0, "b", Color{255, 255, 255}, Color{0, 0, 1});
  TerminalRenderer r(M::Truecolor);
  CaptureOutput out;
  EXPECT_BYTES(draw(r, out, b),
               std::string("\x1b[2J\x1b[1;1H\x1b[39;48;2;0;0;1ma\x1b[38;5;15;48;2;0;0;1mb") + kEnd);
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
  EXPECT_BYTES(draw(r, out, after), std::string("\x1b[1;1H\x1b[38;5;9;49m日\x1b[1;4H\x1b[39;49mz") + kEnd);

  // An emoji with U+FE0F drawn over column 1: when the previous frame showed
  // another symbol in its right half, the space follows at once, for
  // terminals that draw the emoji one column wide.
  struct Case {
    const char* before;
    const char* written;
  };
  const Case cases[] = {{"abcd", "\u2764\uFE0F "}, {"a...", "\u2764\uFE0F"}, {"ab .", "\u2764\uFE0F"}};
  for (const auto& c : cases) {
    Buffer letters = blank(4, 1);
    for (int x = 0; x < 4; ++x)
      if (c.before[x] != '.') put(letters, x, 0, std::string(1, c.before[x]));
    draw(r, out, letters);
    Buffer emoji = letters;
    ASSERT_TRUE(emoji.write_cell(1, 0, Cell::wide("\u2764\uFE0F", std::nullopt, std::nullopt, 0)));
    EXPECT_BYTES(draw(r, out, emoji), std::string("\x1b[1;2H") + c.written + kEnd) << c.before;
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
      {"\x1b[2J", fffd + "[2J"},                     // nothing can form an escape sequence
      {"\xE2\x80", fffd},                            // a cut-off sequence
      {"\xC0\x80", fffd + fffd},                     // an overlong NUL
      {"\u2764\uFE0F", "\u2764\uFE0F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output_symbol(text(c.glyph)), c.printed) << visible(c.glyph);
    TerminalRenderer r(M::Truecolor);
    CaptureOutput out;
    Buffer b = blank(1, 1);
    ASSERT_TRUE(b.write_cell(0, 0, text(c.glyph)));
    EXPECT_BYTES(draw(r, out, b), "\x1b[2J\x1b[1;1H" + c.printed + kEnd) << visible(c.glyph);
  }
  EXPECT_EQ(output_symbol(Cell{}), " ");
  Cell cont;
  cont.glyph = Glyph::continuation();
  EXPECT_EQ(output_symbol(cont), " ");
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
  EXPECT_FALSE(r.previous().has_value());
  out.fail_writes = false;
  // Part of the failed frame may be on screen, in any colour: reset, clear, repaint.
  EXPECT_BYTES(draw(r, out, c), std::string("\x1b[0m\x1b[2J\x1b[1;1Hac") + kEnd);
  EXPECT_BYTES(draw(r, out, c), kEnd);
}

}  // namespace
}  // namespace qartore::render

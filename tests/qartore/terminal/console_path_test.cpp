/*
 * Checks how frames reach a console that takes calls rather than escape sequences, and how the
 * console's input records become terminal events. Output is drawn onto a recording console whose
 * list of calls is then compared: through the renderer as moves and text, through the cell writer
 * as rectangles, and through a whole display from start to restore. Input records are fed in order
 * to one decoder per table row and the events' debug forms are compared. The recorded calls are
 * cleared before a step whose calls alone matter, and a failure is arranged by giving the index of
 * the call that fails. The last test puts a byte writer behind the display to check the
 * escape-sequence path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "qartore/terminal/console_frames.hpp"
#include "qartore/terminal/console_input.hpp"
#include "qartore/terminal/console_output.hpp"
#include "qartore/terminal/display.hpp"
#include "tests/qartore/console/recording_console.hpp"
#include "tests/qartore/terminal/frame_cells.hpp"

namespace qartore::terminal {
namespace {

using console::ConsoleInputRecord;
using console::testing::RecordingConsole;
using render::Buffer;
using render::Cell;
using render::Color;
using render::Modifier;
using render::OutputColorMode;
using ConsoleCalls = std::vector<std::string>;

using frame_cells::console_cell;
using frame_cells::console_frame;

// One row of a frame table. The frames are drawn in order on one console, so the ones before the
// last only set up what is already on the screen.
struct FramesCase {
  const char* name;
  OutputColorMode mode;
  std::vector<Buffer> frames;
  ConsoleCalls calls;  // of the last frame
};

TEST(ConsolePath, FramesBecomeConsoleCalls) {
  const Color red{255, 0, 0}, navy{0, 0, 128};
  // Cells are given as column and row. Here "a" stands at column 1 and "b" at column 2 of row 0,
  // so the first draw moves once to 1,0 and writes both as one text.
  const Buffer ab = console_frame(4, 2, {{{1, 0}, console_cell("a")}, {{2, 0}, console_cell("b")}});
  // Each row names the calls in order. Colours are foreground/background with "-" for the
  // console's own: red on navy is 9/4, and the pale yellow without a background is 11/-. Setting
  // colours must be paired with "colors -/-" at the end of the frame, or later text would keep
  // them. Moves are left out where the cursor already stands in the right place: "x" and "y" side
  // by side differ in attributes, so they are two texts, but they need one move.
  const std::vector<FramesCase> cases = {
      {"a blank first frame is the clear alone", OutputColorMode::Ansi16, {console_frame(3, 2)}, {"clear"}},
      {"neighbours share one move", OutputColorMode::Ansi16, {ab}, {"clear", "move 1,0", "text \"ab\""}},
      {"the same frame again calls nothing", OutputColorMode::Ansi16, {ab, ab}, {}},
      {"a changed cell on the next row moves there by position", OutputColorMode::Ansi16,
       {ab, console_frame(4, 2, {{{1, 0}, console_cell("a")}, {{2, 0}, console_cell("c")}, {{0, 1}, console_cell("d")}})},
       {"move 2,0", "text \"c\"", "move 0,1", "text \"d\""}},
      {"a new size clears again", OutputColorMode::Ansi16, {ab, console_frame(2, 1, {{{0, 0}, console_cell("z")}})},
       {"clear", "move 0,0", "text \"z\""}},
      {"colours reach the console as its own and go back after the frame", OutputColorMode::Ansi16,
       {console_frame(2, 1, {{{0, 0}, console_cell("x", red, navy)}})},
       {"clear", "move 0,0", "colors 9/4", "text \"x\"", "colors -/-"}},
      {"truecolour frames are mapped to the sixteen too", OutputColorMode::Truecolor,
       {console_frame(2, 1, {{{0, 0}, console_cell("x", Color{250, 240, 160})}})},
       {"clear", "move 0,0", "colors 11/-", "text \"x\"", "colors -/-"}},
      {"attributes call nothing", OutputColorMode::Ansi16,
       {console_frame(2, 1, {{{0, 0}, console_cell("x", std::nullopt, std::nullopt, Modifier::BOLD)},
                             {{1, 0}, console_cell("y", std::nullopt, std::nullopt, Modifier::REVERSE)}})},
       {"clear", "move 0,0", "text \"x\"", "text \"y\""}},
  };
  for (const FramesCase& c : cases) {
    // Console and renderer are new for each case, because the renderer remembers the last frame
    // and would otherwise write only the difference from the case before.
    RecordingConsole console;
    ConsoleTerminalOutput out(console);
    render::TerminalRenderer renderer(c.mode);
    // The expected calls name a column and a row in each move, so the renderer has to be set to
    // absolute positions before its first draw.
    renderer.set_absolute_moves(true);
    for (const Buffer& frame : c.frames) {
      // Cleared before each frame, not after, so that the list still holds the last frame's calls
      // when the loop ends. Drawing the same frame twice therefore leaves an empty list.
      console.calls.clear();
      ASSERT_TRUE(renderer.draw(out, frame)) << c.name;
    }
    EXPECT_EQ(console.calls, c.calls) << c.name;
  }
}

// Each frame is the one before moved up by a row with a new letter at the bottom, which is the
// change a scroll could also produce. The expected calls hold only moves and texts, one pair for
// each of the six rows.
TEST(ConsolePath, ManyChangedRowsAreWrittenInPlaceNeverScrolled) {
  // Builds six rows with one letter each, counting on from `first`: rows(0) is a to f, rows(1) is
  // b to g and rows(2) is c to h, so every row differs from the same row of the frame before.
  auto rows = [](int first) {
    Buffer b = Buffer::make(3, 6).value();
    for (int y = 0; y < 6; ++y) EXPECT_TRUE(b.write_cell(0, y, Cell::narrow(std::string(1, char('a' + first + y)), {}, {}, 0)));
    return b;
  };
  RecordingConsole console;
  ConsoleTerminalOutput out(console);
  render::TerminalRenderer renderer(OutputColorMode::Ansi16);
  renderer.set_absolute_moves(true);
  for (int first = 0; first < 3; ++first) {
    console.calls.clear();
    ASSERT_TRUE(renderer.draw(out, rows(first)));
  }
  // The list holds the third frame only, whose rows start at "c": "move 0,0" and "c" first, "move
  // 0,5" and "h" last. There is no "clear", since the size has stayed the same.
  ConsoleCalls expected;
  for (int y = 0; y < 6; ++y) {
    expected.push_back("move 0," + std::to_string(y));
    expected.push_back(std::string("text \"") + char('c' + y) + "\"");
  }
  EXPECT_EQ(console.calls, expected);
}

TEST(ConsolePath, AFailedCallEndsTheDrawAndTheNextDrawRepaints) {
  RecordingConsole console;
  ConsoleTerminalOutput out(console);
  render::TerminalRenderer renderer(OutputColorMode::Ansi16);
  renderer.set_absolute_moves(true);
  const Buffer frame = console_frame(2, 1, {{{0, 0}, console_cell("x")}});
  // The index counts from 0, so the clear goes through and the move after it fails. The draw stops
  // halfway, with a screen that matches neither the old frame nor the new one.
  console.fail_at = 1;
  EXPECT_FALSE(renderer.draw(out, frame));
  console.fail_at.reset();
  console.calls.clear();
  ASSERT_TRUE(renderer.draw(out, frame));
  // The frame is the same as the failed one, yet all of it goes out again, beginning with the
  // clear. Had the renderer taken the failed frame as drawn, this list would be empty.
  EXPECT_EQ(console.calls, (ConsoleCalls{"clear", "move 0,0", "text \"x\""}));
}

// Frames on a console of cells: each changed rectangle is one call.

TEST(ConsoleCells, ChangedCellsGoOutAsOneCallPerBandOfRows) {
  // The expected calls read as column,row, then width x height, then the text of the rows with "|"
  // between them. The first frame is thus 4x2 from 0,0, with " ab " above a blank row.
  const Buffer ab = console_frame(4, 2, {{{1, 0}, console_cell("a")}, {{2, 0}, console_cell("b")}});
  // Large enough to tell a split from a join: changes at 0,0 and 99,29 would need a single
  // rectangle of 3000 cells, and go out as two calls of one cell each.
  const Buffer wide = console_frame(100, 30);
  // A rectangle spans the columns of all the changes in its rows. With "x" at 1,0 and "y" at 3,1
  // it covers columns 1 to 3 of both rows, and the unchanged "b" goes along. It also may not cut a
  // wide character: changes at 3,0 and 2,1 need columns 2 and 3 only, but column 2 of row 0 is the
  // right half of a character starting at 1, so the call starts at 1 and is 3 wide. A wide
  // character shows once per column in the recorded text.
  const std::vector<FramesCase> cases = {
      {"a first frame is every cell at once", OutputColorMode::Ansi16, {ab}, {"cells 0,0 4x2 \" ab |    \""}},
      {"the same frame again calls nothing", OutputColorMode::Ansi16, {ab, ab}, {}},
      {"one changed cell is one cell", OutputColorMode::Ansi16,
       {ab, console_frame(4, 2, {{{1, 0}, console_cell("a")}, {{2, 0}, console_cell("c")}})}, {"cells 2,0 1x1 \"c\""}},
      {"neighbouring rows share a call over the columns of both", OutputColorMode::Ansi16,
       {ab, console_frame(4, 2, {{{1, 0}, console_cell("x")}, {{2, 0}, console_cell("b")}, {{3, 1}, console_cell("y")}})},
       {"cells 1,0 3x2 \"xb |  y\""}},
      {"cells far apart in a big frame are a call each", OutputColorMode::Ansi16,
       {wide, console_frame(100, 30, {{{0, 0}, console_cell("p")}, {{99, 29}, console_cell("q")}})},
       {"cells 0,0 1x1 \"p\"", "cells 99,29 1x1 \"q\""}},
      {"rows close together come in one call, the rows between too", OutputColorMode::Ansi16,
       {wide, console_frame(100, 30, {{{10, 3}, console_cell("p")}, {{12, 5}, console_cell("q")}})},
       {"cells 10,3 3x3 \"p  |   |  q\""}},
      {"a new size is every cell again", OutputColorMode::Ansi16, {ab, console_frame(2, 1, {{{0, 0}, console_cell("z")}})},
       {"cells 0,0 2x1 \"z \""}},
      {"a wide character is its two columns", OutputColorMode::Ansi16,
       {ab, console_frame(4, 2, {{{1, 0}, Cell::wide("\u4e2d", std::nullopt, std::nullopt, 0)}})},
       {"cells 1,0 2x1 \"\u4e2d\u4e2d\""}},
      {"outside the basic plane a wide character is its two surrogates, a narrow one U+FFFD", OutputColorMode::Ansi16,
       {console_frame(3, 1, {{{0, 0}, Cell::wide("\U0001F34E", std::nullopt, std::nullopt, 0)},
                             {{2, 0}, console_cell("\U0001CD00")}})},
       {"cells 0,0 3x1 \"??\uFFFD\""}},
      {"a change beside a wide character takes all of it", OutputColorMode::Ansi16,
       {console_frame(4, 2, {{{1, 0}, Cell::wide("\u4e2d", std::nullopt, std::nullopt, 0)}}),
        console_frame(4, 2, {{{1, 0}, Cell::wide("\u4e2d", std::nullopt, std::nullopt, 0)}, {{3, 0}, console_cell("z")},
                             {{2, 1}, console_cell("z")}})},
       {"cells 1,0 3x2 \"\u4e2d\u4e2dz| z \""}},
      {"control characters never reach the console", OutputColorMode::Ansi16,
       {console_frame(2, 1, {{{0, 0}, console_cell("\x1b")}})}, {"cells 0,0 2x1 \"\uFFFD \""}},
  };
  for (const FramesCase& c : cases) {
    RecordingConsole console;
    // Holds what was last drawn, so a case's frames must go through the same object; a new one
    // writes every cell of its first frame.
    ConsoleFrames frames;
    for (const Buffer& frame : c.frames) {
      console.calls.clear();
      ASSERT_TRUE(frames.draw(console, frame, c.mode, {})) << c.name;
    }
    EXPECT_EQ(console.calls, c.calls) << c.name;
  }
}

TEST(ConsoleCells, ColoursAreTheConsolesSixteenAndWideHalvesAreMarked) {
  using Half = console::ConsoleCell::Half;
  const Color red{255, 0, 0}, navy{0, 0, 128};
  RecordingConsole console;
  ConsoleFrames frames;
  // The wide character at column 2 also takes column 3, which is why the next cell is placed at
  // column 4.
  const Buffer frame = console_frame(5, 1, {{{0, 0}, console_cell("x", red, navy)},
                                            {{1, 0}, console_cell("y", Color{250, 240, 160})},
                                            {{2, 0}, Cell::wide("\u4e2d", red, std::nullopt, 0)},
                                            {{4, 0}, console_cell("b", std::nullopt, std::nullopt, Modifier::REVERSE)}});
  // Drawn in truecolour mode with the display's fill, which supplies whatever colour a cell leaves
  // open: grey, 7, for the foreground and black, 0, for the background.
  ASSERT_TRUE(frames.draw(console, frame, OutputColorMode::Truecolor, display_fill));
  auto at = [&](int x) { return console.screen.at({x, 0}); };
  EXPECT_EQ(at(0).colors, (console::ConsoleColors{9, 4}));
  EXPECT_EQ(at(1).colors, (console::ConsoleColors{11, 0})) << "truecolour is the nearest of the sixteen; the fill's black";
  EXPECT_EQ(at(2).half, Half::Left);
  // The right half has no cell of its own in the frame's list, but the console needs one. It
  // carries the colours of the left half, so both columns look alike.
  EXPECT_EQ(at(3).half, Half::Right);
  EXPECT_EQ(at(3).colors, (console::ConsoleColors{9, 0}));
  // Swapped colours would be 0 on 7. The cell keeps the fill's 7 on 0, so the modifier has no
  // effect on this path.
  EXPECT_EQ(at(4).colors, (console::ConsoleColors{7, 0})) << "reverse has no console form";

  RecordingConsole plain;
  ASSERT_TRUE(ConsoleFrames().draw(plain, console_frame(1, 1), OutputColorMode::Ansi16, {}));
  EXPECT_EQ(plain.screen.at({0, 0}).colors, console::ConsoleColors{}) << "no fill: the console's own colours";
}

TEST(ConsoleCells, AFailedCallWritesEverythingAgainNextTime) {
  RecordingConsole console;
  ConsoleFrames frames;
  const Buffer x = console_frame(2, 1, {{{0, 0}, console_cell("x")}});
  const Buffer y = console_frame(2, 1, {{{0, 0}, console_cell("y")}});
  ASSERT_TRUE(frames.draw(console, x, OutputColorMode::Ansi16, {}));
  // The number of calls so far is the index of the next one, so the draw of `y` fails at its first
  // call whatever the draw of `x` took.
  console.fail_at = console.calls.size();
  EXPECT_FALSE(frames.draw(console, y, OutputColorMode::Ansi16, {}));
  console.calls.clear();
  ASSERT_TRUE(frames.draw(console, y, OutputColorMode::Ansi16, {}));
  // With `x` still known to be on the screen, the change to `y` would be a single cell, "cells 0,0
  // 1x1". After a failure the whole 2x1 frame is written, blank cell included.
  EXPECT_EQ(console.calls, (ConsoleCalls{"cells 0,0 2x1 \"y \""}));
}

// Builders for the record table.
ConsoleInputRecord key(std::uint16_t code, char16_t c, bool down = true, std::uint32_t control = 0,
                       std::uint16_t repeat = 1) {
  ConsoleInputRecord r;
  r.kind = ConsoleInputRecord::Kind::Key;
  r.key_down = down;
  r.virtual_key = code;
  r.character = c;
  r.control_keys = control;
  // One record can stand for several presses: a repeat of 2 on a key already held gives two Repeat
  // events.
  r.repeat = repeat;
  return r;
}
// For presses and moves, `buttons` is the set of buttons held at that moment, not the one that
// changed. A press or release shows only against the record before: left, then left and right, is
// a Down of the right button, and right alone after that is an Up of the left. For the wheel, the
// high half is a signed distance, 120 in 0x0078 and -120 in 0xff88.
ConsoleInputRecord mouse(std::int16_t x, std::int16_t y, std::uint32_t buttons, std::uint32_t flags = 0,
                         std::uint32_t control = 0) {
  ConsoleInputRecord r;
  r.kind = ConsoleInputRecord::Kind::Mouse;
  r.column = x;
  r.row = y;
  r.buttons = buttons;
  r.mouse_flags = flags;
  r.control_keys = control;
  return r;
}
// The sizes are signed as in the record, which lets the table pass -1 and expect it to come out as
// 0 rather than as a huge column count.
ConsoleInputRecord resize(std::int16_t w, std::int16_t h) {
  ConsoleInputRecord r;
  r.kind = ConsoleInputRecord::Kind::Resize;
  r.columns = w;
  r.rows = h;
  return r;
}
ConsoleInputRecord focus(bool gained) {
  ConsoleInputRecord r;
  r.kind = ConsoleInputRecord::Kind::Focus;
  r.focus_gained = gained;
  return r;
}

// The records of a row go through one decoder in order, so what it remembers carries over within
// the row: the key held down, the buttons pressed, half of a surrogate pair. An empty event list
// means that the records are swallowed.
struct RecordsCase {
  const char* name;
  std::vector<ConsoleInputRecord> records;
  std::vector<std::string> events;  // debug forms
};

TEST(ConsoleInput, RecordsBecomeTheTerminalsEvents) {
  // AltGr arrives as right Alt together with left Ctrl. When that pair comes with a character, the
  // character already includes its effect, so "@" is reported without modifiers instead of as
  // Ctrl+Alt+"@".
  constexpr std::uint32_t shift = ConsoleInputRecord::shift, ctrl = ConsoleInputRecord::left_ctrl,
                          alt = ConsoleInputRecord::left_alt, alt_gr = ConsoleInputRecord::right_alt | ctrl;
  constexpr std::uint32_t left = ConsoleInputRecord::left_button, right = ConsoleInputRecord::right_button;
  // Some rows need working out. Ctrl+C arrives as 0x03, which is 0x60 below "c". The held key is a
  // press, a press again, a record with a repeat of 2 and a release: one press, three Repeat
  // events and one Release. The surrogates 0xD83D and 0xDC0D join as 0x10000 + 0x3D * 0x400 + 0x0D
  // = 0x1F40D. Shift is reported with a letter and left out with "!", where the character already
  // tells it.
  const std::vector<RecordsCase> cases = {
      {"a letter pressed and released", {key('A', u'a'), key('A', u'a', false)},
       {"Key(Char(\"a\"))", "Key(Char(\"a\"), Release)"}},
      {"Shift shows in the case", {key('A', u'A', true, shift), key(0x31, u'!', true, shift)},
       {"Key(Char(\"A\"), shift)", "Key(Char(\"!\"))"}},
      {"Ctrl and a letter from its control code", {key('C', 0x03, true, ctrl)}, {"Key(Char(\"c\"), ctrl)"}},
      {"Alt and a letter", {key('X', u'x', true, alt)}, {"Key(Char(\"x\"), alt)"}},
      {"AltGr's character is the key", {key('Q', u'@', true, alt_gr)}, {"Key(Char(\"@\"))"}},
      {"named keys", {key(0x26, 0), key(0x0D, u'\r'), key(0x1B, 0x1B), key(0x08, 0x08), key(0x74, 0), key(0x2E, 0)},
       {"Key(Up)", "Key(Enter)", "Key(Escape)", "Key(Backspace)", "Key(F5)", "Key(Delete)"}},
      {"Shift+Tab is BackTab", {key(0x09, u'\t', true, shift)}, {"Key(BackTab, shift)"}},
      {"a key held repeats", {key(0x25, 0), key(0x25, 0), key(0x25, 0, true, 0, 2), key(0x25, 0, false)},
       {"Key(Left)", "Key(Left, Repeat)", "Key(Left, Repeat)", "Key(Left, Repeat)", "Key(Left, Release)"}},
      {"another key between is a press again", {key(0x25, 0), key(0x27, 0), key(0x25, 0)},
       {"Key(Left)", "Key(Right)", "Key(Left)"}},
      {"modifier keys alone give nothing", {key(0x10, 0, true, shift), key(0x11, 0, true, ctrl), key(0x14, 0)}, {}},
      {"a dead key gives nothing", {key(0xBA, 0)}, {}},
      {"a character beyond 16 bits from its surrogate pair", {key(0, 0xD83D), key(0, 0xDC0D)},
       {"Key(Char(\"\U0001F40D\"))"}},
      {"a lone low surrogate gives nothing", {key(0, 0xDC0D)}, {}},
      {"press, drag and release", {mouse(3, 1, left), mouse(4, 1, left, ConsoleInputRecord::mouse_moved), mouse(4, 1, 0)},
       {"Mouse(Down, Left, 3, 1)", "Mouse(Drag, Left, 4, 1)", "Mouse(Up, Left, 4, 1)"}},
      {"a move with no button", {mouse(2, 5, 0, ConsoleInputRecord::mouse_moved, shift)}, {"Mouse(Moved, 2, 5, shift)"}},
      {"two buttons, one at a time", {mouse(0, 0, left), mouse(0, 0, left | right), mouse(0, 0, right)},
       {"Mouse(Down, Left, 0, 0)", "Mouse(Down, Right, 0, 0)", "Mouse(Up, Left, 0, 0)"}},
      {"the wheel, both ways and sideways",
       {mouse(1, 1, 0x00780000u, ConsoleInputRecord::wheeled), mouse(1, 1, 0xff880000u, ConsoleInputRecord::wheeled),
        mouse(1, 1, 0x00780000u, ConsoleInputRecord::wheeled_sideways)},
       {"Mouse(ScrollUp, 1, 1)", "Mouse(ScrollDown, 1, 1)", "Mouse(ScrollRight, 1, 1)"}},
      {"a resize and focus", {resize(120, 40), focus(false), focus(true)},
       {"Resize(120, 40)", "Focus(false)", "Focus(true)"}},
      {"negative numbers never wrap", {resize(-1, 30), mouse(-2, -3, 0, ConsoleInputRecord::mouse_moved)},
       {"Resize(0, 30)", "Mouse(Moved, 0, 0)"}},
  };
  for (const RecordsCase& c : cases) {
    // A new decoder for each row keeps a key or button left down in one case from turning the
    // first press of the next into a repeat or a drag.
    ConsoleInputDecoder decoder;
    std::vector<TerminalEvent> events;
    for (const ConsoleInputRecord& r : c.records) decoder.decode(r, events);
    std::vector<std::string> shown;
    for (const TerminalEvent& e : events) shown.push_back(debug_repr(e).compact());
    EXPECT_EQ(shown, c.events) << c.name;
  }
}

}  // namespace
}  // namespace qartore::terminal

namespace qartore::terminal {
namespace {

// The display over a console without escape sequences, its own steps
// recorded in the console's list beside the console calls.
class RecordingHold final : public TerminalHold {
 public:
  // Keeps a reference to the console, which must outlive the hold and with it the display that
  // owns the hold.
  explicit RecordingHold(RecordingConsole& console, TerminalSize size = {4, 2})
      : console_(console), out_(console), size_(size) {}
  render::TerminalOutput& output() override { return out_; }
  bool absolute_moves() const override { return true; }
  // Gives the display a console that takes cells, so its frames come out as "cells" calls instead
  // of moves and texts.
  console::ConsoleApi* cell_console() override { return &console_; }
  bool input_modes_by_sequence() const override { return false; }
  core::IoResult<TerminalSize> size() override { return size_; }
  // The arguments are ignored; only the place of the step in the order is recorded.
  core::IoResult<void> arm(int, std::string_view, std::string_view) override { return step("arm"); }
  // Not recorded, and neither is return_diagnostics, so the expected lists say nothing about when
  // these two are called.
  void disarm() override {}
  core::IoResult<void> capture_mouse(bool on) override { return step(on ? "mouse on" : "mouse off"); }
  core::IoResult<void> leave_raw() override { return step("raw off"); }
  core::IoResult<void> finish() override { return step("modes back"); }
  void return_diagnostics() override {}

 private:
  // Records a step of the hold in the same list as the console's calls, so one list shows the
  // order of both and one failure index counts across both. A step that fails is not recorded.
  core::IoResult<void> step(const char* name) {
    if (console_.fail_at && console_.calls.size() == *console_.fail_at) {
      // The failure happens once. The list does not grow on a failure, so with the index left in
      // place the next step would find the same count and fail as well.
      console_.fail_at.reset();
      return std::unexpected(core::IoError::other(std::string(name) + " failed"));
    }
    console_.calls.emplace_back(name);
    return {};
  }

  RecordingConsole& console_;
  ConsoleTerminalOutput out_;
  TerminalSize size_;
};

TerminalOptions console_options(bool mouse) {
  TerminalOptions o;
  o.capture_mouse = mouse;
  o.color_mode = OutputColorMode::Ansi16;
  o.color_capability = OutputColorMode::Ansi16;
  return o;
}

struct DisplayCase {
  const char* name;
  bool mouse;
  std::vector<Buffer> frames;
  ConsoleCalls calls;  // from the start to the restore
};

TEST(ConsolePathDisplay, StartFramesAndRestoreBecomeConsoleCalls) {
  // The restore below undoes these steps in reverse: the cursor was hidden after the switch to the
  // alternate screen, so it is shown before the switch back. Raw mode is left first and the
  // console's modes come back last.
  const ConsoleCalls start = {"arm", "alternate on", "cursor off", "clear"};
  const ConsoleCalls restore = {"raw off", "cursor on", "alternate off", "modes back"};
  auto joined = [](std::vector<ConsoleCalls> parts) {
    ConsoleCalls all;
    for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const Buffer a = console_frame(2, 1, {{{0, 0}, console_cell("a", Color{255, 0, 0})}});
  const Buffer b = console_frame(2, 1, {{{0, 0}, console_cell("a", Color{255, 0, 0})}, {{1, 0}, console_cell("b")}});
  // Cells without colours of their own are the display's grey on black: 7 on 0 here.
  const std::vector<DisplayCase> cases = {
      {"nothing drawn", false, {}, joined({start, restore})},
      {"the mouse is the console's input mode, on last and off first", true, {},
       joined({start, {"mouse on"}, {"raw off", "mouse off", "cursor on", "alternate off", "modes back"}})},
      {"a first frame is every cell in one call", false, {a}, joined({start, {"cells 0,0 2x1 \"a \""}, restore})},
      {"the next frame writes what changed", false, {a, b},
       joined({start, {"cells 0,0 2x1 \"a \""}, {"cells 1,0 1x1 \"b\""}, restore})},
  };
  for (const DisplayCase& c : cases) {
    RecordingConsole console;
    {
      // The display owns the hold but not the console, so it lives in an inner scope and is gone
      // before the console.
      auto display = TerminalDisplay::start(console_options(c.mouse), std::make_unique<RecordingHold>(console));
      ASSERT_TRUE(display) << c.name;
      for (const Buffer& frame : c.frames) ASSERT_TRUE(display->present(frame)) << c.name;
      ASSERT_TRUE(display->restore()) << c.name;
      // Remembered so that the second restore can be checked by count: it must succeed and leave
      // the list as long as it was.
      const std::size_t after_restore = console.calls.size();
      ASSERT_TRUE(display->restore()) << c.name;
      EXPECT_EQ(console.calls.size(), after_restore) << c.name << ": a second restore calls nothing";
    }
    // Compared once the display has been destroyed, so a destructor that gave the console back
    // again after the explicit restore would show up as extra calls.
    EXPECT_EQ(console.calls, c.calls) << c.name;
  }
}

// A hold whose size and resize count the test sets, counting the times the
// size is asked.
class SizingHold final : public TerminalHold {
 public:
  // Lives in the test and not in the hold, since the display takes the hold over; through the
  // shared reference the test can still change the size and read the count. An empty `resizes`
  // means that the hold cannot count resizes.
  struct State {
    TerminalSize size{4, 2};
    std::optional<std::uint64_t> resizes;
    int asked = 0;
  };
  SizingHold(RecordingConsole& console, State& state) : out_(console), state_(state) {}
  render::TerminalOutput& output() override { return out_; }
  bool absolute_moves() const override { return true; }
  bool input_modes_by_sequence() const override { return false; }
  core::IoResult<TerminalSize> size() override {
    ++state_.asked;
    return state_.size;
  }
  std::optional<std::uint64_t> resize_count() override { return state_.resizes; }
  core::IoResult<void> arm(int, std::string_view, std::string_view) override { return {}; }
  void disarm() override {}
  core::IoResult<void> capture_mouse(bool) override { return {}; }
  core::IoResult<void> leave_raw() override { return {}; }
  void return_diagnostics() override {}

 private:
  ConsoleTerminalOutput out_;
  State& state_;
};

// The size is asked of the terminal once per resize count, and every time
// from a hold without one; a repaint asks again.
TEST(ConsolePathDisplay, TheSizeIsAskedAgainWhenTheResizeCountMoves) {
  RecordingConsole console;
  SizingHold::State state;
  auto display = TerminalDisplay::start(console_options(false), std::make_unique<SizingHold>(console, state));
  ASSERT_TRUE(display);
  // Asks the display for its size once per frame, as a frame loop would, and returns the answers
  // in order.
  const auto sizes = [&](int frames) {
    std::vector<presentation::DisplaySize> seen;
    for (int i = 0; i < frames; ++i) {
      auto size = display->size();
      EXPECT_TRUE(size);
      if (size) seen.push_back(*size);
    }
    return seen;
  };
  using Sizes = std::vector<presentation::DisplaySize>;

  EXPECT_EQ(sizes(2), (Sizes{{4, 2}, {4, 2}}));
  EXPECT_EQ(state.asked, 2) << "no count: asked every frame";

  // The first count the display sees makes it ask once; the two frames after it find the same 7
  // and reuse the answer.
  state.resizes = 7;
  state.asked = 0;
  EXPECT_EQ(sizes(3), (Sizes{{4, 2}, {4, 2}, {4, 2}}));
  EXPECT_EQ(state.asked, 1);

  // A resize the count has not seen yet is not asked for; once it moves, the
  // new size is there in the next frame and kept.
  state.size = {100, 30};
  // The hold already says 100x30, but the count is still 7, so the old size is returned without
  // asking.
  EXPECT_EQ(sizes(1), (Sizes{{4, 2}}));
  state.resizes = 8;
  EXPECT_EQ(sizes(2), (Sizes{{100, 30}, {100, 30}}));
  EXPECT_EQ(state.asked, 2);

  state.size = {0, 0};
  // The count stays at 8, so it is the invalidation alone that makes the display ask, and only
  // once for the two frames.
  display->invalidate();
  EXPECT_EQ(sizes(2), (Sizes{{1, 1}, {1, 1}})) << "a repaint asks again; each side is at least 1";
  EXPECT_EQ(state.asked, 3);

  state.resizes.reset();
  state.size = {80, 24};
  EXPECT_EQ(sizes(1), (Sizes{{80, 24}})) << "the count gone, asked again";
  EXPECT_EQ(state.asked, 4);
  ASSERT_TRUE(display->restore());
}

TEST(ConsolePathDisplay, AFailedStartStepGivesTheConsoleBackAndReturnsItsError) {
  RecordingConsole console;
  // Calls 0 and 1, "arm" and "alternate on", go through. The start stops there, so "clear" and
  // "mouse on" are missing from the list although the mouse was asked for.
  console.fail_at = 2;  // hiding the cursor
  auto display = TerminalDisplay::start(console_options(true), std::make_unique<RecordingHold>(console));
  ASSERT_FALSE(display);
  // The mouse is released although it was never captured, and the restore
  // runs once: dropping the display gives nothing back twice.
  EXPECT_EQ(console.calls,
            (ConsoleCalls{"arm", "alternate on", "raw off", "mouse off", "cursor on", "alternate off", "modes back"}));
}

TEST(ConsolePathDisplay, AConsoleOfNoSizeCountsAsOneByOne) {
  RecordingConsole console;
  auto display = TerminalDisplay::start(console_options(false), std::make_unique<RecordingHold>(console, TerminalSize{0, 0}));
  ASSERT_TRUE(display);
  EXPECT_EQ(display->size(), (presentation::DisplaySize{1, 1}));
}


// A frame as the renderer hands one over: its span marks name its cells.
Buffer marked(Buffer frame, std::uint64_t first_mark) {
  // One mark for each span of each row. The frame is taken by value, so the caller's unmarked
  // buffer stays as it was and can be marked again with other numbers.
  std::vector<std::uint64_t> marks(static_cast<std::size_t>(frame.height() * frame.mark_spans()));
  for (std::uint64_t& mark : marks) mark = first_mark++;
  frame.set_span_marks(marks);
  return frame;
}

// Each case presents `x` under marks 100, does something in between and presents a second frame.
// The calls tell three outcomes apart: nothing is written, only the changed cell is, or the whole
// 2x1 frame is.
TEST(ConsolePathDisplay, AFrameMarkedAsTheOneDrawnIsNotWrittenUntilTheScreenMayDiffer) {
  const Buffer x = console_frame(2, 1, {{{0, 0}, console_cell("x")}});
  const Buffer y = console_frame(2, 1, {{{0, 0}, console_cell("y")}});
  const ConsoleCalls repaint_x = {"cells 0,0 2x1 \"x \""};
  const ConsoleCalls x_to_y = {"cells 0,0 1x1 \"y\""};
  struct Case {
    const char* name;
    std::function<void(TerminalDisplay&, RecordingConsole&)> between;  // after x is drawn with marks 100
    Buffer next;
    ConsoleCalls calls;  // of the second present
  };
  // Invalidation, a colour mode change and a failed draw make the screen's content unknown, so
  // even `x` under its own marks is written whole. A change of glyph families is milder: the marks
  // no longer count, but the cells on the screen are still known, so `y` under marks 100 is
  // compared and only its one changed cell goes out.
  const std::vector<Case> cases = {
      // The marks are trusted: y's cells under x's marks are taken for x's.
      {"the drawn marks write nothing", {}, marked(y, 100), {}},
      {"other marks compare the cells", {}, marked(y, 200), x_to_y},
      {"no marks compare the cells", {}, y, x_to_y},
      {"after an invalidation the screen is painted again", [](TerminalDisplay& d, RecordingConsole&) { d.invalidate(); },
       marked(x, 100), repaint_x},
      {"after a colour mode change", [](TerminalDisplay& d, RecordingConsole&) { d.set_color_mode(OutputColorMode::Truecolor); },
       marked(x, 100), repaint_x},
      {"after a change of glyph families",
       [](TerminalDisplay& d, RecordingConsole&) { d.set_glyph_families(render::GlyphFamilies::Octants); },
       marked(y, 100), x_to_y},
      {"after a failed draw",
       [&y](TerminalDisplay& d, RecordingConsole& console) {
         // The frame in between fails at its first call, so neither its marks nor those of the
         // frame before may vouch for the screen afterwards.
         console.fail_at = console.calls.size();
         EXPECT_FALSE(d.present(marked(y, 300)));
       },
       marked(x, 100), repaint_x},
  };
  for (const Case& c : cases) {
    RecordingConsole console;
    TerminalOptions options = console_options(false);
    // Starts with sextants so that the switch to octants in one of the cases is a real change.
    options.glyph_families = render::GlyphFamilies::Sextants;
    auto display = TerminalDisplay::start(options, std::make_unique<RecordingHold>(console));
    ASSERT_TRUE(display) << c.name;
    ASSERT_TRUE(display->present(marked(x, 100))) << c.name;
    if (c.between) c.between(*display, console);
    // Drops the calls of the start, of the first frame and of the step in between, leaving those
    // of the second present.
    console.calls.clear();
    ASSERT_TRUE(display->present(c.next)) << c.name;
    EXPECT_EQ(console.calls, c.calls) << c.name;
  }
}

// Marks as a painter gives them: spans of equal cells share a mark, and a
// span whose cells differ from every span seen before gets a new one.
class ContentMarks {
 public:
  Buffer operator()(Buffer frame) {
    std::vector<std::uint64_t> marks;
    for (std::int32_t y = 0; y < frame.height(); ++y) {
      const std::span<const Cell> row = frame.row(y);
      for (std::int32_t x0 = 0; x0 < frame.width(); x0 += Buffer::kMarkSpan) {
        // The last span of a row is shorter when the width is not a multiple of kMarkSpan.
        const auto n = static_cast<std::size_t>(std::min(Buffer::kMarkSpan, frame.width() - x0));
        std::vector<Cell> span(row.begin() + x0, row.begin() + x0 + static_cast<std::ptrdiff_t>(n));
        auto seen = std::ranges::find(spans_, span);
        // A new span is added at the end and `seen` is set to the place insert returns, since
        // growing the vector can leave the old iterator invalid.
        if (seen == spans_.end()) seen = spans_.insert(spans_.end(), std::move(span));
        // The mark is the span's place in the list plus one, so marks start at 1. A span seen
        // before gets its earlier mark again, in whatever row or frame it comes back.
        marks.push_back(static_cast<std::uint64_t>(seen - spans_.begin()) + 1);
      }
    }
    frame.set_span_marks(marks);
    return frame;
  }

 private:
  // Spans of all frames so far. One object has to mark all the frames of a run, or equal marks
  // could stand for different cells.
  std::vector<std::vector<Cell>> spans_;
};

// A terminal without octants or sextants: each marked frame must reach it
// exactly as the whole frame brought down would, whichever spans changed,
// wide glyphs across a span's edge included.
TEST(ConsolePathDisplay, MarkedFramesAreBroughtDownAsWholeFramesWouldBe) {
  const Color red{255, 0, 0};
  const Cell octant = console_cell("\U0001CD00", red), other_octant = console_cell("\U0001CD10", red);
  const Cell sextant = console_cell("\U0001FB00"), other_sextant = console_cell("\U0001FB05", std::nullopt, red);
  const Cell apple = Cell::wide("\U0001F34E", std::nullopt, std::nullopt, 0);
  using Cells = std::vector<std::pair<std::pair<int, int>, Cell>>;
  const Cells first = {{{3, 0}, octant}, {{15, 0}, apple}, {{20, 1}, console_cell("a")}, {{33, 1}, sextant}};
  // Each frame changes some spans and leaves others alone: first one octant for another, then a
  // wide glyph replaced by two narrow cells, then a sextant moved one column to the left, then two
  // wide glyphs side by side. The last frame returns to the first, whose spans bring their old
  // marks back although other cells have been drawn since.
  const std::vector<Cells> frames = {
      first,
      {{{3, 0}, other_octant}, {{15, 0}, apple}, {{20, 1}, console_cell("a")}, {{33, 1}, sextant}},
      {{{3, 0}, other_octant}, {{15, 0}, console_cell("b")}, {{16, 0}, octant}, {{33, 1}, sextant}},
      {{{3, 0}, console_cell("z")}, {{15, 0}, console_cell("b")}, {{16, 0}, octant}, {{32, 1}, other_sextant}},
      {{{14, 0}, apple}, {{16, 0}, apple}, {{17, 1}, other_octant}},
      first,
  };
  RecordingConsole console;
  TerminalOptions options = console_options(false);
  options.glyph_families = render::GlyphFamilies::Blocks;
  auto display = TerminalDisplay::start(options, std::make_unique<RecordingHold>(console));
  ASSERT_TRUE(display);
  RecordingConsole expected_console;
  // The reference path: it gets the whole reduced frame each time and compares cells, with the
  // same fill and colour mode as the display.
  ConsoleFrames expected;
  ContentMarks marks;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Buffer frame = marks(console_frame(34, 2, frames[i]));
    console.calls.clear();
    expected_console.calls.clear();
    ASSERT_TRUE(display->present(frame)) << "frame " << i;
    // The reduction can come back empty, and then the frame itself is drawn.
    const auto whole = render::reduce_glyph_families(frame, render::GlyphFamilies::Blocks);
    ASSERT_TRUE(expected.draw(expected_console, whole ? *whole : frame, OutputColorMode::Ansi16, display_fill))
        << "frame " << i;
    EXPECT_EQ(console.calls, expected_console.calls) << "frame " << i;
    // Two empty lists would also be equal, so this makes sure that each frame did write something.
    EXPECT_FALSE(console.calls.empty()) << "frame " << i;
  }
}

// The escape-sequence writer behind the display, its bytes kept.
class ByteHold final : public TerminalHold {
 public:
  // Keeps only a reference: the string belongs to the test and has to outlive the display.
  explicit ByteHold(std::string& bytes) : out_(bytes) {}
  render::TerminalOutput& output() override { return out_; }
  bool absolute_moves() const override { return false; }
  bool input_modes_by_sequence() const override { return true; }
  core::IoResult<TerminalSize> size() override { return TerminalSize{4, 2}; }
  core::IoResult<void> arm(int, std::string_view, std::string_view) override { return {}; }
  void disarm() override {}
  core::IoResult<void> capture_mouse(bool) override { return {}; }
  core::IoResult<void> leave_raw() override { return {}; }
  core::IoResult<void> finish() override { return {}; }
  void return_diagnostics() override {}

 private:
  struct Output final : render::TerminalOutput {
    explicit Output(std::string& bytes) : bytes(bytes) {}
    std::error_code write(std::string_view b) override {
      // Appends, so the string gathers all output since the test last cleared it.
      bytes += b;
      return {};
    }
    std::error_code flush() override { return {}; }
    std::string& bytes;
  };
  Output out_;
};

// A frame is brought down to the glyph families before the writer compares
// it with the screen, so the same frame under other families is other cells
// on the screen, whatever its marks say.
TEST(EscapePathDisplay, AChangeOfGlyphFamiliesWritesTheCellsItChanges) {
  const std::string octant = "\U0001CD00";
  // The same buffer with the same marks is presented twice, so the glyph families are the only
  // thing that differs between the two draws.
  const Buffer frame = marked(console_frame(4, 2, {{{1, 0}, console_cell(octant)}}), 100);
  std::string bytes;
  TerminalOptions options = console_options(false);
  options.glyph_families = render::GlyphFamilies::Sextants;
  auto display = TerminalDisplay::start(options, std::make_unique<ByteHold>(bytes));
  ASSERT_TRUE(display);
  ASSERT_TRUE(display->present(frame));
  EXPECT_EQ(bytes.find(octant), std::string::npos) << "sextants show no octant";
  display->set_glyph_families(render::GlyphFamilies::Octants);
  // Leaves only the second draw's bytes, so an octant found below was written after the change of
  // families.
  bytes.clear();
  ASSERT_TRUE(display->present(frame));
  EXPECT_NE(bytes.find(octant), std::string::npos) << "the octant is written once it can be shown";
}

}  // namespace
}  // namespace qartore::terminal

// The writer's bytes fed to a real terminal emulator (tmux), whose screen is
// then read back cell by cell and compared with the last frame drawn.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qartore/render/terminal.hpp"
#include "qartore/unicode/graphemes.hpp"

namespace qartore::render {
namespace {

using M = OutputColorMode;
using Clock = std::chrono::steady_clock;

// One cell as the terminal shows it.
struct ScreenCell {
  std::string text = " ";
  bool continuation = false;
  TerminalColor fg, bg;
  bool bold = false, dim = false, reverse = false;
};
using Screen = std::vector<std::vector<ScreenCell>>;

struct Pen {
  TerminalColor fg, bg;
  bool bold = false, dim = false, reverse = false;
};

// Applies one SGR parameter list ("1", "38;5;9", "0") to the pen.
void apply_sgr(Pen& pen, std::string_view params) {
  std::vector<int> p;
  int v = 0;
  bool any = false;
  for (char c : params) {
    if (c == ';') {
      p.push_back(any ? v : 0);
      v = 0;
      any = false;
    } else {
      v = v * 10 + (c - '0');
      any = true;
    }
  }
  p.push_back(any ? v : 0);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    auto extended = [&](TerminalColor& target) {
      if (i + 2 < p.size() && p[i + 1] == 5) {
        target = TerminalColor::indexed(static_cast<std::uint8_t>(p[i + 2]));
        i += 2;
      } else if (i + 4 < p.size() && p[i + 1] == 2) {
        target = TerminalColor::rgb_color({static_cast<std::uint8_t>(p[i + 2]), static_cast<std::uint8_t>(p[i + 3]),
                                           static_cast<std::uint8_t>(p[i + 4])});
        i += 4;
      }
    };
    if (n == 0) pen = Pen{};
    else if (n == 1) pen.bold = true;
    else if (n == 2) pen.dim = true;
    else if (n == 7) pen.reverse = true;
    else if (n == 22) pen.bold = pen.dim = false;
    else if (n == 27) pen.reverse = false;
    else if (n >= 30 && n <= 37) pen.fg = TerminalColor::indexed(static_cast<std::uint8_t>(n - 30));
    else if (n >= 90 && n <= 97) pen.fg = TerminalColor::indexed(static_cast<std::uint8_t>(n - 90 + 8));
    else if (n >= 40 && n <= 47) pen.bg = TerminalColor::indexed(static_cast<std::uint8_t>(n - 40));
    else if (n >= 100 && n <= 107) pen.bg = TerminalColor::indexed(static_cast<std::uint8_t>(n - 100 + 8));
    else if (n == 38) extended(pen.fg);
    else if (n == 48) extended(pen.bg);
    else if (n == 39) pen.fg = TerminalColor::reset();
    else if (n == 49) pen.bg = TerminalColor::reset();
  }
}

// Parses `tmux capture-pane -p -e` output: lines of text with SGR sequences;
// a wide cluster covers two columns; missing trailing cells are blank.
Screen parse_capture(const std::string& captured, int width, int height) {
  Screen screen(height, std::vector<ScreenCell>(width));
  Pen pen;
  int y = 0;
  std::size_t pos = 0;
  while (y < height && pos <= captured.size()) {
    std::size_t eol = captured.find('\n', pos);
    if (eol == std::string::npos) eol = captured.size();
    std::string_view line(captured.data() + pos, eol - pos);
    int x = 0;
    std::string text;
    std::size_t i = 0;
    while (i < line.size()) {
      if (line[i] == '\x1b') {
        const std::size_t m = line.find('m', i);
        apply_sgr(pen, line.substr(i + 2, m - i - 2));
        i = m + 1;
        continue;
      }
      std::size_t j = i;
      while (j < line.size() && line[j] != '\x1b') ++j;
      unicode::for_each_cluster(line.substr(i, j - i), [&](const unicode::Cluster& c) {
        if (x >= width) return;
        ScreenCell& cell = screen[y][x];
        cell = ScreenCell{std::string(c.text), false, pen.fg, pen.bg, pen.bold, pen.dim, pen.reverse};
        if (c.width >= 2 && x + 1 < width) {
          screen[y][x + 1] = cell;
          screen[y][x + 1].text.clear();
          screen[y][x + 1].continuation = true;
          ++x;
        }
        ++x;
      });
      i = j;
    }
    ++y;
    pos = eol + 1;
  }
  return screen;
}

std::string describe(const ScreenCell& c) {
  auto color = [](TerminalColor t) {
    switch (t.kind) {
      case TerminalColor::Kind::Reset: return std::string("-");
      case TerminalColor::Kind::Indexed: return std::to_string(t.index);
      case TerminalColor::Kind::Rgb:
        return std::to_string(t.rgb.r) + "," + std::to_string(t.rgb.g) + "," + std::to_string(t.rgb.b);
    }
    return std::string();
  };
  return (c.continuation ? std::string("<cont>") : "'" + c.text + "'") + " fg " + color(c.fg) + " bg " +
         color(c.bg) + (c.bold ? " bold" : "") + (c.dim ? " dim" : "") + (c.reverse ? " reverse" : "");
}

// The first difference between the screen and what `frame` should look like
// in `mode`, or the empty text. Each cell's symbol covers exactly the cell's
// columns: a wide cluster two, anything else one each.
std::string first_difference(const Screen& screen, const Buffer& frame, M mode) {
  for (int y = 0; y < frame.height(); ++y) {
    int column = 0;  // the next column the symbols of this row fill
    for (int x = 0; x < frame.width(); ++x) {
      const Cell& cell = *frame.get(x, y);
      if (cell.glyph.is_continuation() && x < column) continue;  // covered by its wide glyph
      ScreenCell want;
      want.fg = to_terminal_color(map_output_color(cell.fg, mode, true), mode);
      want.bg = to_terminal_color(map_output_color(cell.bg, mode, false), mode);
      want.bold = cell.modifier.contains(Modifier::BOLD);
      want.dim = cell.modifier.contains(Modifier::DIM);
      want.reverse = cell.modifier.contains(Modifier::REVERSE);
      std::string mismatch;
      unicode::for_each_cluster(output_symbol(cell), [&](const unicode::Cluster& c) {
        if (!mismatch.empty() || column >= frame.width()) return;
        want.text = std::string(c.text);
        want.continuation = false;
        const ScreenCell& got = screen[y][column];
        const bool plain_blank = want.text == " " && !cell.bg && cell.modifier.empty();
        // A space's foreground cannot be seen, unless it is reversed.
        const bool fg_shows = !(want.text == " " && !want.reverse);
        bool same = !got.continuation && got.text == want.text && got.bg == want.bg && got.bold == want.bold &&
                    got.dim == want.dim && got.reverse == want.reverse && (plain_blank || !fg_shows || got.fg == want.fg);
        // The right half of a wide glyph shows the glyph's own attributes.
        if (same && c.width == 2 && column + 1 < frame.width()) same = screen[y][column + 1].continuation;
        if (!same) {
          mismatch = "cell (" + std::to_string(column) + ", " + std::to_string(y) + "): screen " + describe(got) +
                     ", frame " + describe(want);
        }
        column += c.width;
      });
      if (!mismatch.empty()) return mismatch;
    }
  }
  return {};
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    ::pclose(p);
  }
  return out;
}

// A detached tmux server of its own, showing one pane that nothing else
// writes to; the test writes straight to the pane's terminal device.
class TmuxScreen {
 public:
  TmuxScreen(int width, int height) {
    char dir_template[] = "/tmp/qarto-screen-XXXXXX";
    dir_ = ::mkdtemp(dir_template);
    std::ofstream(dir_ + "/conf") << "set -g status off\nset -g history-limit 0\n";
    tmux_ = "env -u TMUX tmux -S " + dir_ + "/sock -f " + dir_ + "/conf ";
    run(tmux_ + "new-session -d -x " + std::to_string(width) + " -y " + std::to_string(height) +
        " 'sleep 600' 2>/dev/null");
    std::string tty = run(tmux_ + "display-message -p '#{pane_tty}' 2>/dev/null");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    if (!tty.empty()) fd_ = ::open(tty.c_str(), O_WRONLY | O_NOCTTY);
  }
  ~TmuxScreen() {
    if (fd_ >= 0) ::close(fd_);
    run(tmux_ + "kill-server 2>/dev/null");
    std::filesystem::remove_all(dir_);
  }
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  void resize(int width, int height) {
    run(tmux_ + "resize-window -x " + std::to_string(width) + " -y " + std::to_string(height));
  }
  std::string capture() { return run(tmux_ + "capture-pane -p -e -N"); }
  std::string size() { return run(tmux_ + "display-message -p '#{pane_width}x#{pane_height}'"); }

 private:
  std::string dir_;
  std::string tmux_;
  int fd_ = -1;
};

// Waits until the terminal has taken in everything written so far and shows
// `frame`; the text of the last difference when it never does.
std::string settle(TmuxScreen& tmux, const Buffer& frame, M mode) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  std::string diff;
  while (true) {
    diff = first_difference(parse_capture(tmux.capture(), frame.width(), frame.height()), frame, mode);
    if (diff.empty() || Clock::now() > deadline) return diff;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// A frame of mixed content: letters, accents, box drawing, CJK pairs, spaces
// on backgrounds, a control character, colours both on and off the palettes.
class FrameMaker {
 public:
  explicit FrameMaker(unsigned seed) : rng_(seed) {}

  void scribble(Buffer& b, int cells) {
    static const char* const narrow[] = {"a", "Z", "7", "é", "─", "█", "╮", " ", "\x1b", "~"};
    static const char* const wide[] = {"中", "日", "本", "語"};
    for (int k = 0; k < cells; ++k) {
      const int x = pick(b.width()), y = pick(b.height());
      Cell c;
      if (pick(5) == 0) c = Cell::wide(wide[pick(4)], color(), color(), 0);
      else c = Cell::narrow(narrow[pick(10)], color(), color(), 0);
      c.modifier = Modifier::from_bits(static_cast<std::uint8_t>(pick(3) == 0 ? pick(8) : 0));
      (void)b.write_cell(x, y, c);
    }
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  std::optional<Color> color() {
    static const Color fixed[] = {{255, 0, 0}, {0, 0, 128}, {192, 192, 192}, {95, 135, 215}, {238, 238, 238}};
    switch (pick(4)) {
      case 0: return std::nullopt;
      case 1: return fixed[pick(5)];
      default:
        return Color{static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(pick(256)),
                     static_cast<std::uint8_t>(pick(256))};
    }
  }
  std::mt19937 rng_;
};

TEST(TerminalScreen, FramesOnARealTerminalMatchTheBufferCellByCell) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  int w = 32, h = 9;
  TmuxScreen tmux(w, h);
  ASSERT_TRUE(tmux.ok()) << "could not start tmux";
  ASSERT_EQ(tmux.size(), std::to_string(w) + "x" + std::to_string(h) + "\n");

  FdTerminalOutput out(tmux.fd());
  TerminalRenderer writer(M::Truecolor);
  FrameMaker maker(7);
  // Draws a frame and waits for the screen to show it.
  auto show = [&](const Buffer& frame, const char* step) -> testing::AssertionResult {
    if (!writer.draw(out, frame)) return testing::AssertionFailure() << step << ": the write failed";
    const std::string diff = settle(tmux, frame, writer.color_mode());
    if (diff.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << step << " in " << key(writer.color_mode()) << ": " << diff;
  };

  // A full first frame, then small and large changes drawn as diffs.
  Buffer frame = Buffer::make(w, h).value();
  maker.scribble(frame, w * h);
  ASSERT_TRUE(show(frame, "first frame"));
  for (int step = 0; step < 4; ++step) {
    maker.scribble(frame, step % 2 == 0 ? 6 : w * h / 3);
    ASSERT_TRUE(show(frame, "changes"));
  }

  // Rows scrolling up inside a band, then the whole screen down, with a few
  // cells changed as well: the writer scrolls a region for these.
  auto scroll_rows = [&](int top, int bottom, int by) {
    Buffer moved = frame;
    for (int y = top; y <= bottom; ++y)
      for (int x = 0; x < w; ++x) {
        const int from = y + by;
        (void)moved.write_cell(x, y, from >= top && from <= bottom ? *frame.get(x, from) : Cell{});
      }
    frame = std::move(moved);
    maker.scribble(frame, 3);
  };
  scroll_rows(1, 7, 2);
  ASSERT_TRUE(show(frame, "rows scrolled up"));
  scroll_rows(0, h - 1, -1);
  ASSERT_TRUE(show(frame, "screen scrolled down"));

  // Wide glyphs moving over each other by one column.
  ASSERT_TRUE(frame.write_cell(4, 2, Cell::wide("中", Color{0, 255, 0}, std::nullopt, 0)));
  ASSERT_TRUE(show(frame, "wide glyph"));
  ASSERT_TRUE(frame.write_cell(5, 2, Cell::wide("日", std::nullopt, Color{40, 0, 90}, 0)));
  ASSERT_TRUE(show(frame, "wide glyph shifted"));
  ASSERT_TRUE(frame.write_cell(5, 2, Cell::narrow("x", std::nullopt, std::nullopt, 0)));
  ASSERT_TRUE(show(frame, "wide glyph broken"));

  // Colour changes only, then the other colour modes.
  CellWrite tint;
  tint.bg = ColorWrite::set({10, 20, 200});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) (void)frame.apply_write(x, y, tint);
  ASSERT_TRUE(show(frame, "background change"));
  for (M mode : {M::Indexed256, M::Ansi16}) {
    writer.set_color_mode(mode);
    ASSERT_TRUE(show(frame, "mode change"));
    maker.scribble(frame, 20);
    ASSERT_TRUE(show(frame, "changes"));
  }

  // A resize: the display invalidates, the next frame has the new size.
  writer.set_color_mode(M::Truecolor);
  w = 20, h = 6;
  tmux.resize(w, h);
  ASSERT_EQ(tmux.size(), std::to_string(w) + "x" + std::to_string(h) + "\n");
  writer.invalidate();
  Buffer small = Buffer::make(w, h).value();
  maker.scribble(small, w * h / 2);
  ASSERT_TRUE(show(small, "after resize"));
  maker.scribble(small, 10);
  ASSERT_TRUE(show(small, "changes after resize"));
}

TEST(TerminalScreen, CellsThatDoNotFillTheirColumnsAndHalfChangedWideGlyphs) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const int w = 16, h = 3;
  TmuxScreen tmux(w, h);
  ASSERT_TRUE(tmux.ok()) << "could not start tmux";
  FdTerminalOutput out(tmux.fd());
  for (M mode : {M::Truecolor, M::Ansi16}) {
    TerminalRenderer writer(mode);
    auto show = [&](const Buffer& frame, const char* step) -> testing::AssertionResult {
      if (!writer.draw(out, frame)) return testing::AssertionFailure() << step << ": the write failed";
      const std::string diff = settle(tmux, frame, mode);
      if (diff.empty()) return testing::AssertionSuccess();
      return testing::AssertionFailure() << step << " in " << key(mode) << ": " << diff;
    };
    // Every odd cell of row 0 is odd in its width; the letters between them
    // must stay in their columns.
    Buffer frame = Buffer::make(w, h).value();
    const Cell odd[] = {
        Cell::narrow("abc", Color{255, 0, 0}, std::nullopt, 0),
        Cell::narrow("\xC0\x80\xC0\x80", std::nullopt, std::nullopt, 0),
        Cell::narrow("中", std::nullopt, Color{0, 0, 128}, 0),
        Cell::narrow("\x1b[2J", std::nullopt, std::nullopt, 0),
    };
    int x = 0;
    for (const Cell& c : odd) {
      ASSERT_TRUE(frame.write_cell(x++, 0, c));
      ASSERT_TRUE(frame.write_cell(x++, 0, Cell::narrow("|", std::nullopt, std::nullopt, 0)));
    }
    ASSERT_TRUE(frame.write_cell(x, 0, Cell::wide("a", std::nullopt, std::nullopt, 0)));
    ASSERT_TRUE(frame.write_cell(x + 2, 0, Cell::wide("xyz", std::nullopt, std::nullopt, 0)));
    ASSERT_TRUE(frame.write_cell(x + 4, 0, Cell::narrow("|", std::nullopt, std::nullopt, 0)));
    // Wide glyphs side by side on row 1.
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(frame.write_cell(2 * k, 1, Cell::wide("日", Color{0, 255, 0}, std::nullopt, 0)));
    ASSERT_TRUE(show(frame, "odd widths"));

    // Only the right halves take new colours, then only a left half.
    CellWrite tint;
    tint.bg = ColorWrite::set({128, 0, 0});
    ASSERT_TRUE(frame.apply_write(1, 1, tint));
    ASSERT_TRUE(frame.apply_write(5, 1, tint));
    ASSERT_TRUE(show(frame, "right halves changed"));
    tint.fg = ColorWrite::set({255, 255, 0});
    ASSERT_TRUE(frame.apply_write(2, 1, tint));
    ASSERT_TRUE(show(frame, "left half changed"));
    // The odd cells change under unchanged neighbours.
    ASSERT_TRUE(frame.write_cell(0, 0, Cell::narrow("\u00e9\u4e2d", std::nullopt, std::nullopt, 0)));
    ASSERT_TRUE(frame.write_cell(2, 0, Cell::narrow("\x07\x07\x07", std::nullopt, std::nullopt, 0)));
    ASSERT_TRUE(show(frame, "odd cells changed"));
  }
}

TEST(TerminalScreen, EmojiWithVariationSelectorLeavesNoStaleLetter) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TmuxScreen tmux(6, 1);
  ASSERT_TRUE(tmux.ok());
  FdTerminalOutput out(tmux.fd());
  TerminalRenderer writer(M::Truecolor);
  Buffer letters = Buffer::make(6, 1).value();
  for (int x = 0; x < 4; ++x) ASSERT_TRUE(letters.write_cell(x, 0, Cell::narrow(std::string(1, 'a' + x), {}, {}, 0)));
  ASSERT_TRUE(writer.draw(out, letters));
  Buffer emoji = letters;
  ASSERT_TRUE(emoji.write_cell(1, 0, Cell::wide("\u2764\uFE0F", {}, {}, 0)));
  ASSERT_TRUE(writer.draw(out, emoji));
  // Terminals that draw the emoji one column wide (tmux does) would keep
  // showing the "c" right of it, were the space not written.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  std::string line;
  while (Clock::now() < deadline) {
    line = tmux.capture();
    if (line.find("\u2764") != std::string::npos && line.find('c') == std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(line.find('c'), std::string::npos) << line;
  EXPECT_NE(line.find('d'), std::string::npos) << line;
}

}  // namespace
}  // namespace qartore::render

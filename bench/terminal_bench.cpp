// What presenting a frame costs, side by side with ncurses' refresh on the
// same frames: time and bytes per frame. Made-up frames at 240 by 70 (a full
// repaint, diffs with 1% and 10% of the cells changed, a 40-cell snake
// moving one cell) in each output colour mode; and the game's own frames,
// recorded once from the attract loop, a game in play and the modes page
// with its demo at 80 × 24, 120 × 40 and 240 × 70, replayed in true colour
// and 256 colours. ncurses is
// driven headless (newterm on files, a fixed terminal type per mode) and
// plays the program that redraws its whole window every frame and calls
// refresh, as a game does. Last, the terminal display's present of a
// marked frame full of octants on a terminal that shows blocks only, with
// one span changed a frame, as a snake in play changes it.
#include <benchmark/benchmark.h>
#include <ncursesw/curses.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <tuple>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "bench/game_driver.hpp"
#include "qartore/render/terminal.hpp"
#include "qartore/terminal/display.hpp"

namespace {

using namespace qartore::render;

constexpr int kWidth = 240;
constexpr int kHeight = 70;
constexpr int kSnakeLength = 40;

// A busy frame: text runs in a few colours over a background gradient, some
// bold and reversed cells, a sprinkling of wide glyphs.
Buffer base_frame() {
  Buffer b = Buffer::make(kWidth, kHeight).value();
  std::mt19937 rng(3);
  static const char* const letters[] = {"a", "b", "#", "─", "█", "é", " ", "o"};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Color bg{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y * 3), 40};
      const Color fg{static_cast<std::uint8_t>(200 + (x / 16) % 4 * 10), 220, static_cast<std::uint8_t>(y * 2)};
      Cell c = Cell::narrow(letters[rng() % 8], fg, bg, 0);
      if (rng() % 17 == 0) c.modifier = Modifier::BOLD;
      if (rng() % 41 == 0) c.modifier = Modifier::REVERSE;
      (void)b.write_cell(x, y, std::move(c));
    }
  }
  for (int k = 0; k < 200; ++k)
    (void)b.write_cell(static_cast<int>(rng() % (kWidth - 1)), static_cast<int>(rng() % kHeight),
                       Cell::wide("中", Color{255, 255, 0}, std::nullopt, 0));
  return b;
}

// The base frame with `percent` of its cells changed in glyph and colour.
Buffer changed_frame(const Buffer& base, int percent) {
  Buffer b = base;
  std::mt19937 rng(11);
  const int n = kWidth * kHeight * percent / 100;
  for (int k = 0; k < n; ++k) {
    const Color fg{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    (void)b.write_cell(static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight),
                       Cell::narrow("x", fg, std::nullopt, 0));
  }
  return b;
}

// The base frame with a snake along row 30 whose tail starts at `tail`: a
// green body and a head one shade lighter.
Buffer snake_frame(const Buffer& base, int tail) {
  Buffer b = base;
  for (int k = 0; k < kSnakeLength; ++k) {
    const bool head = k == kSnakeLength - 1;
    (void)b.write_cell(tail + k, 30,
                       Cell::narrow(head ? "@" : "o", Color{0, 255, 0}, Color{0, static_cast<std::uint8_t>(head ? 135 : 95), 0}, 0));
  }
  return b;
}

enum class Scene { Full, Diff1, Diff10, Snake };

// The two frames a scenario alternates between (a full repaint draws one).
const std::pair<Buffer, Buffer>& frames(Scene scene) {
  static const Buffer base = base_frame();
  static const std::pair<Buffer, Buffer> full{base, base};
  static const std::pair<Buffer, Buffer> diff1{base, changed_frame(base, 1)};
  static const std::pair<Buffer, Buffer> diff10{base, changed_frame(base, 10)};
  static const std::pair<Buffer, Buffer> snake{snake_frame(base, 100), snake_frame(base, 101)};
  switch (scene) {
    case Scene::Full: return full;
    case Scene::Diff1: return diff1;
    case Scene::Diff10: return diff10;
    case Scene::Snake: return snake;
  }
  return full;
}

// Where both sides write: a file in memory, rewound after every frame so it
// stays one frame long. Both pay the same system calls and copies.
class Sink {
 public:
  Sink() : fd_(::memfd_create("terminal_bench", 0)) {}
  ~Sink() { ::close(fd_); }
  int fd() const { return fd_; }
  // Counts the bytes of the frame just written and rewinds.
  void end_frame() {
    bytes += static_cast<std::uint64_t>(::lseek(fd_, 0, SEEK_CUR));
    ::lseek(fd_, 0, SEEK_SET);
  }
  std::uint64_t bytes = 0;

 private:
  int fd_;
};

void report(benchmark::State& state, std::uint64_t bytes, OutputColorMode mode) {
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
  state.SetLabel(std::string(key(mode)));
}

void run_ours(benchmark::State& state, Scene scene, OutputColorMode mode) {
  const auto& [a, b] = frames(scene);
  TerminalRenderer writer(mode);
  Sink sink;
  FdTerminalOutput out(sink.fd());
  (void)writer.draw(out, a);
  sink.end_frame();
  sink.bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    if (scene == Scene::Full) writer.invalidate();
    flip = !flip;
    benchmark::DoNotOptimize(writer.draw(out, flip ? b : a));
    sink.end_frame();
  }
  report(state, sink.bytes, mode);
}

// ---- ncurses ----

// The terminal type whose colours match each output mode.
const char* term_for(OutputColorMode mode) {
  switch (mode) {
    case OutputColorMode::Truecolor: return "xterm-direct";
    case OutputColorMode::Indexed256: return "xterm-256color";
    case OutputColorMode::Ansi16: return "xterm-16color";
  }
  return "xterm-256color";
}

// A colour as ncurses numbers it under that terminal type; -1 the default.
int curses_color(std::optional<Color> color, OutputColorMode mode, bool foreground) {
  const std::optional<Color> c = map_output_color(color, mode, foreground);
  if (!c) return -1;
  if (mode == OutputColorMode::Truecolor) return (c->r << 16) | (c->g << 8) | c->b;
  return *xterm256_index(*c);  // ansi16 colours are the palette's first 16 entries
}

class Curses {
 public:
  Curses(OutputColorMode mode, int fd, int width = kWidth, int height = kHeight)
      : mode_(mode), width_(width), height_(height) {
    ::setlocale(LC_ALL, "C.UTF-8");
    out_ = ::fdopen(::dup(fd), "w");
    in_ = std::fopen("/dev/null", "r");
    screen_ = ::newterm(term_for(mode), out_, in_);
    if (screen_ == nullptr) return;  // no such terminal type installed
    ::set_term(screen_);
    ::resizeterm(height, width);
    ::start_color();
    ::use_default_colors();
  }
  ~Curses() {
    if (screen_ != nullptr) {
      for (WINDOW* w : windows_) ::delwin(w);
      ::endwin();
      ::delscreen(screen_);
    }
    std::fclose(out_);
    std::fclose(in_);
  }
  bool ok() const { return screen_ != nullptr; }

  // A window holding the frame, drawn as a program would draw it.
  WINDOW* window(const Buffer& frame) {
    WINDOW* w = ::newwin(height_, width_, 0, 0);
    draw(w, frame);
    windows_.push_back(w);
    return w;
  }

  // Puts every cell of the frame into the window.
  void draw(WINDOW* w, const Buffer& frame) {
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) put(w, x, y, *frame.get(x, y));
  }

  void put(WINDOW* w, int x, int y, const Cell& cell) {
    if (cell.glyph.is_continuation()) return;
    std::wstring text;
    if (auto t = cell.glyph.text()) {
      std::size_t pos = 0;
      while (auto c = qartore::core::next_code_point(*t, pos)) text += static_cast<wchar_t>(*c);
    }
    if (text.empty()) text = L" ";
    attr_t attrs = 0;
    if (cell.modifier.contains(Modifier::BOLD)) attrs |= A_BOLD;
    if (cell.modifier.contains(Modifier::DIM)) attrs |= A_DIM;
    if (cell.modifier.contains(Modifier::REVERSE)) attrs |= A_REVERSE;
    int pair = ::alloc_pair(curses_color(cell.fg, mode_, true), curses_color(cell.bg, mode_, false));
    cchar_t cc;
    ::setcchar(&cc, text.c_str(), attrs, 0, &pair);
    mvwadd_wch(w, y, x, &cc);
  }

 private:
  OutputColorMode mode_;
  int width_;
  int height_;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* screen_ = nullptr;
  std::vector<WINDOW*> windows_;
};

void run_ncurses(benchmark::State& state, Scene scene, OutputColorMode mode) {
  const auto& [a, b] = frames(scene);
  Sink sink;
  Curses curses(mode, sink.fd());
  if (!curses.ok()) {
    state.SkipWithError("ncurses does not know the terminal type");
    return;
  }
  WINDOW* wa = curses.window(a);
  WINDOW* wb = curses.window(b);
  // ncurses repaints in full more than once after starting: warm it up.
  for (WINDOW* w : {wa, wb, wa}) {
    touchwin(w);
    ::wnoutrefresh(w);
    ::doupdate();
  }
  sink.end_frame();
  sink.bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    if (scene == Scene::Full) ::clearok(curscr, TRUE);
    flip = !flip;
    WINDOW* w = flip ? wb : wa;
    touchwin(w);  // the program drew every cell of it
    ::wnoutrefresh(w);
    ::doupdate();
    sink.end_frame();
  }
  report(state, sink.bytes, mode);
}

// ---- the game's own frames ----

// A recorded run of frames, kept as the cells each frame changed.
struct Recording {
  struct Change {
    std::uint32_t index;
    Cell cell;
  };
  int width = 0;
  int height = 0;
  std::vector<std::vector<Change>> frames;

  // Brings `frame` (the recording's size) to frame n from frame n - 1.
  void apply(Buffer& frame, std::size_t n) const {
    for (const Change& c : frames[n])
      (void)frame.write_cell(static_cast<int>(c.index % static_cast<std::uint32_t>(width)),
                             static_cast<int>(c.index / static_cast<std::uint32_t>(width)), c.cell);
  }
};

enum class Run { Attract, Play, ModesDemo };
constexpr int kRecordedFrames = 240;

Recording record(Run run, int width, int height) {
  bench_support::GameDriver driver({static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
  if (run == Run::Play) {
    driver.start_playing();
  } else if (run == Run::ModesDemo) {
    // The modes page with its first card's demo playing.
    for (int i = 0; i < 30; ++i) driver.frame();
    driver.frame({bench_support::enter_key});
    for (int i = 0; i < 120; ++i) driver.frame();
  } else {
    for (int i = 0; i < 60; ++i) driver.frame();
  }
  driver.warm_up();
  Recording rec{width, height, {}};
  std::optional<Buffer> last;
  driver.display.on_frame = [&](const Buffer& frame) {
    std::vector<Recording::Change> changes;
    const auto cells = frame.cells();
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (!last || !cells[i].visual_eq(last->cells()[i])) changes.push_back({static_cast<std::uint32_t>(i), cells[i]});
    rec.frames.push_back(std::move(changes));
    last = frame;
  };
  for (int i = 0; i < kRecordedFrames; ++i) driver.frame();
  return rec;
}

const Recording& recording(Run run, int width, int height) {
  static std::map<std::tuple<Run, int, int>, Recording> recordings;
  auto [it, fresh] = recordings.try_emplace({run, width, height});
  if (fresh) it->second = record(run, width, height);
  return it->second;
}

// One iteration replays the whole recording; the first frame, a full
// repaint on both sides, is drawn before the clock starts.
void report_sequence(benchmark::State& state, std::uint64_t bytes, std::size_t frames, OutputColorMode mode) {
  const double n = static_cast<double>(state.iterations()) * static_cast<double>(frames);
  state.counters["bytes_per_frame"] = benchmark::Counter(static_cast<double>(bytes) / n);
  state.counters["frames"] = static_cast<double>(frames);
  state.SetLabel(std::string(key(mode)));
}

void ours_sequence(benchmark::State& state, Run run, int width, int height, OutputColorMode mode) {
  const Recording& rec = recording(run, width, height);
  Sink sink;
  FdTerminalOutput out(sink.fd());
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TerminalRenderer writer(mode);
    Buffer frame = Buffer::make(width, height).value();
    rec.apply(frame, 0);
    (void)writer.draw(out, frame);
    sink.end_frame();
    sink.bytes = 0;
    state.ResumeTiming();
    for (std::size_t n = 1; n < rec.frames.size(); ++n) {
      state.PauseTiming();
      rec.apply(frame, n);
      state.ResumeTiming();
      benchmark::DoNotOptimize(writer.draw(out, frame));
      sink.end_frame();
    }
    bytes += sink.bytes;
  }
  report_sequence(state, bytes, rec.frames.size() - 1, mode);
}

void ncurses_sequence(benchmark::State& state, Run run, int width, int height, OutputColorMode mode) {
  const Recording& rec = recording(run, width, height);
  Sink sink;
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Curses curses(mode, sink.fd(), width, height);
    if (!curses.ok()) {
      state.SkipWithError("ncurses does not know the terminal type");
      return;
    }
    Buffer frame = Buffer::make(width, height).value();
    rec.apply(frame, 0);
    WINDOW* w = curses.window(frame);
    for (int warm = 0; warm < 2; ++warm) {
      touchwin(w);
      ::wnoutrefresh(w);
      ::doupdate();
    }
    sink.end_frame();
    sink.bytes = 0;
    state.ResumeTiming();
    for (std::size_t n = 1; n < rec.frames.size(); ++n) {
      state.PauseTiming();
      // The program draws its changes; ncurses is told the whole window was
      // drawn, as a game that redraws every cell tells it.
      for (const auto& c : rec.frames[n])
        curses.put(w, static_cast<int>(c.index % static_cast<std::uint32_t>(width)),
                   static_cast<int>(c.index / static_cast<std::uint32_t>(width)), c.cell);
      state.ResumeTiming();
      touchwin(w);
      ::wnoutrefresh(w);
      ::doupdate();
      sink.end_frame();
    }
    bytes += sink.bytes;
  }
  report_sequence(state, bytes, rec.frames.size() - 1, mode);
}

// A held terminal that takes every byte and nothing else.
class NullHold final : public qartore::terminal::TerminalHold {
 public:
  TerminalOutput& output() override { return out_; }
  bool absolute_moves() const override { return false; }
  bool input_modes_by_sequence() const override { return true; }
  qartore::core::IoResult<qartore::terminal::TerminalSize> size() override { return qartore::terminal::TerminalSize{120, 40}; }
  qartore::core::IoResult<void> arm(int, std::string_view, std::string_view) override { return {}; }
  void disarm() override {}
  qartore::core::IoResult<void> capture_mouse(bool) override { return {}; }
  qartore::core::IoResult<void> leave_raw() override { return {}; }
  void return_diagnostics() override {}

 private:
  class Sink final : public TerminalOutput {
   public:
    std::error_code write(std::string_view bytes) override {
      benchmark::DoNotOptimize(bytes.data());
      return {};
    }
    std::error_code flush() override { return {}; }
  } out_;
};

void display_present_marked(benchmark::State& state) {
  constexpr int w = 120, h = 40;
  Buffer base = Buffer::make(w, h).value();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const char32_t octant = 0x1CD00 + static_cast<char32_t>((x * 7 + y * 13) % 200);
      (void)base.write_cell(x, y, Cell::narrow(qartore::core::encode_utf8(octant).view(), Color{40, 160, 60},
                                               Color{10, 20, 10}, 0));
    }
  const auto spans = static_cast<std::size_t>(h * base.mark_spans());
  std::vector<std::uint64_t> marks(spans);
  const std::uint64_t first = Buffer::fresh_marks(spans);
  for (std::size_t i = 0; i < spans; ++i) marks[i] = first + i;
  qartore::terminal::TerminalOptions options;
  options.color_mode = OutputColorMode::Truecolor;
  options.glyph_families = GlyphFamilies::Blocks;
  auto display = qartore::terminal::TerminalDisplay::start(options, std::make_unique<NullHold>());
  if (!display) {
    state.SkipWithError("no display");
    return;
  }
  // Two pictures that differ in one cell, and so in one span's mark.
  Buffer frames[2] = {base, base};
  (void)frames[1].write_cell(50, 20, Cell::narrow("@", Color{255, 255, 255}, std::nullopt, 0));
  frames[0].set_span_marks(marks);
  marks[static_cast<std::size_t>(20 * base.mark_spans() + 50 / Buffer::kMarkSpan)] = Buffer::fresh_marks(1);
  frames[1].set_span_marks(marks);
  (void)display->present(frames[0]);
  std::size_t n = 0;
  for (auto _ : state) {
    ++n;
    if (!display->present(frames[n % 2])) state.SkipWithError("present failed");
  }
  (void)display->restore();
}

const bool registered = [] {
  const std::pair<const char*, Scene> scenes[] = {
      {"Full", Scene::Full}, {"Diff1Percent", Scene::Diff1}, {"Diff10Percent", Scene::Diff10}, {"Snake", Scene::Snake}};
  const OutputColorMode modes[] = {OutputColorMode::Truecolor, OutputColorMode::Indexed256, OutputColorMode::Ansi16};
  for (const auto& [name, scene] : scenes) {
    for (OutputColorMode mode : modes) {
      const std::string suffix = std::string(name) + "/" + std::string(key(mode));
      benchmark::RegisterBenchmark(("qarto/" + suffix).c_str(), run_ours, scene, mode)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("ncurses/" + suffix).c_str(), run_ncurses, scene, mode)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  const std::pair<const char*, Run> runs[] = {
      {"Attract", Run::Attract}, {"Play", Run::Play}, {"ModesDemo", Run::ModesDemo}};
  const std::pair<int, int> sizes[] = {{80, 24}, {120, 40}, {240, 70}};
  for (const auto& [name, run] : runs)
    for (const auto& [w, h] : sizes)
      for (OutputColorMode mode : {OutputColorMode::Truecolor, OutputColorMode::Indexed256}) {
        const std::string suffix =
            std::string("Game") + name + "/" + std::to_string(w) + "x" + std::to_string(h) + "/" + std::string(key(mode));
        benchmark::RegisterBenchmark(("qarto/" + suffix).c_str(), ours_sequence, run, w, h, mode)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ncurses/" + suffix).c_str(), ncurses_sequence, run, w, h, mode)
            ->Unit(benchmark::kMillisecond);
      }
  benchmark::RegisterBenchmark("qarto/DisplayPresentMarked/120x40/blocks", display_present_marked)
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace

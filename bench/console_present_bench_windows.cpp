// Windows only, run under Wine (or on Windows): what presenting a frame costs
// on a console told through its own calls, in the console the program runs
// in, at 100 × 30: a full repaint, and a frame with 1 % of its cells
// changed, each through the cell writer (one call per band of changed rows)
// and through the writer's bytes carried out call by call, the path the
// cells replaced. Google Benchmark has no MinGW build here, so the program
// times its own rounds: the median and the mean of each case, in
// milliseconds, written once the console's screen is given back.
//   console_present_bench [rounds]   (20 by default; CTest runs 2)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "qartore/console/windows_console.hpp"
#include "qartore/render/terminal.hpp"
#include "qartore/terminal/console_frames.hpp"
#include "qartore/terminal/console_output.hpp"
#include "qartore/terminal/display.hpp"

namespace {

using namespace qartore;
using render::Buffer;
using render::Cell;
using render::Color;

constexpr int kWidth = 100;
constexpr int kHeight = 30;

// A busy frame: letters in a few colours over a background that changes
// along the row, as a lawn with snakes and text on it does.
Buffer busy_frame(std::mt19937& rng) {
  Buffer b = Buffer::make(kWidth, kHeight).value();
  static const char* const letters[] = {"a", "#", "\u2500", "\u2588", "\u2580", " ", "o", "\u2584"};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Color bg{static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(80 + y * 4), 40};
      const Color fg{static_cast<std::uint8_t>(rng() % 256), 220, static_cast<std::uint8_t>(y * 8)};
      (void)b.write_cell(x, y, Cell::narrow(letters[rng() % 8], fg, bg, 0));
    }
  }
  return b;
}

// `count` cells of `frame` changed at random.
Buffer changed(const Buffer& frame, int count, std::mt19937& rng) {
  Buffer b = frame;
  for (int k = 0; k < count; ++k) {
    const Color c{static_cast<std::uint8_t>(rng() % 256), static_cast<std::uint8_t>(rng() % 256), 0};
    (void)b.write_cell(static_cast<int>(rng() % kWidth), static_cast<int>(rng() % kHeight), Cell::narrow("@", c, c, 0));
  }
  return b;
}

struct Figure {
  std::string name;
  double median_ms = 0;
  double mean_ms = 0;
};

Figure timed(const std::string& name, int rounds, const std::function<void(int)>& round) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    round(i);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double m : ms) sum += m;
  return {name, sorted[sorted.size() / 2], sum / static_cast<double>(ms.size())};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  auto console = console::WindowsConsole::standard();
  if (!console) {
    std::fprintf(stderr, "console_present_bench: %s\n", console.error().message().c_str());
    return 1;
  }
  if (!console->take_modes(false) || console->use_alternate_screen(true) || console->show_cursor(false)) {
    std::fprintf(stderr, "console_present_bench: the console could not be taken\n");
    return 1;
  }
  const auto size = console->size();
  std::mt19937 rng(7);
  const Buffer base = busy_frame(rng);
  std::vector<Buffer> sparse;
  for (int i = 0; i < 8; ++i) sparse.push_back(changed(base, kWidth * kHeight / 100, rng));

  const render::OutputColorMode mode = render::OutputColorMode::Ansi16;
  std::vector<Figure> figures;
  terminal::ConsoleFrames cells;
  figures.push_back(timed("cells, full repaint", rounds, [&](int) {
    cells.invalidate();
    (void)cells.draw(*console, base, mode, terminal::display_fill);
  }));
  (void)cells.draw(*console, base, mode, terminal::display_fill);
  figures.push_back(timed("cells, 1 % changed", rounds, [&](int i) {
    (void)cells.draw(*console, sparse[static_cast<std::size_t>(i) % sparse.size()], mode, terminal::display_fill);
  }));
  figures.push_back(timed("cells, unchanged", rounds, [&](int) {
    (void)cells.draw(*console, sparse[(static_cast<std::size_t>(rounds) - 1) % sparse.size()], mode,
                     terminal::display_fill);
  }));

  terminal::ConsoleTerminalOutput calls(*console);
  render::TerminalRenderer writer(mode);
  writer.set_absolute_moves(true);
  writer.set_fill(terminal::display_fill);
  // The call-by-call path is slow enough under Wine that a few rounds tell.
  const int slow_rounds = std::max(1, rounds / 4);
  figures.push_back(timed("calls per run, full repaint", slow_rounds, [&](int) {
    writer.invalidate();
    (void)writer.draw(calls, base);
  }));
  (void)writer.draw(calls, base);
  figures.push_back(timed("calls per run, 1 % changed", slow_rounds, [&](int i) {
    (void)writer.draw(calls, sparse[static_cast<std::size_t>(i) % sparse.size()]);
  }));

  (void)console->restore_modes();
  std::printf("console present at %d x %d (console window %u x %u), %d rounds\n", kWidth, kHeight,
              size ? unsigned{size->columns} : 0u, size ? unsigned{size->rows} : 0u, rounds);
  for (const Figure& f : figures) std::printf("  %-30s median %9.3f ms   mean %9.3f ms\n", f.name.c_str(), f.median_ms, f.mean_ms);
  return 0;
}

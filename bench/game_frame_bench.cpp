// Whole frames of the game: input, advance, render and present through the
// real terminal writer into a byte sink, at 240 × 70 and 400 × 120 cells.
// Targets: a frame of a running game and of the attract loop each at most
// 1.0 ms of CPU at 240 × 70, and at 400 × 120 at most 2.5 times that; start-up
// to the first frame under 150 ms; without a sound device the Director's
// advance at most 0.333 ms a frame. The counter "bytes" is what the terminal
// was sent per frame. Frames are measured once the background games have
// warmed up (the warm-up spends up to 3 ms of every frame until then, by
// design), and every game is seeded the same each run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qarto/game_app/game_app.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/persist/storage.hpp"
#include "qartore/perf/perf.hpp"
#include "qartore/render/terminal.hpp"
#include "tests/qarto/game_app/fixed_seeds.hpp"

namespace {

using namespace qarto::game_app;
using qartore::input::InputPacket;

class ByteSink final : public qartore::render::TerminalOutput {
 public:
  std::uint64_t bytes = 0;
  std::error_code write(std::string_view text) override {
    bytes += text.size();
    return {};
  }
  std::error_code flush() override { return {}; }
};

// The terminal display's drawing, without a terminal.
class SinkDisplay final : public qartore::presentation::Display {
 public:
  ByteSink sink;
  qartore::presentation::DisplaySize cells{240, 70};
  qartore::core::IoResult<void> present(const qartore::render::Buffer& frame) override {
    if (auto drawn = renderer_.draw(sink, frame); !drawn) {
      return std::unexpected(qartore::core::IoError::from_code(drawn.error()));
    }
    return {};
  }
  qartore::core::IoResult<qartore::presentation::DisplaySize> size() override {
    return cells;
  }
  OutputColorMode color_capability() const override { return OutputColorMode::Truecolor; }
  OutputColorMode color_mode() const override { return renderer_.color_mode(); }
  void set_color_mode(OutputColorMode mode) override { renderer_.set_color_mode(mode); }
  void invalidate() override { renderer_.invalidate(); }
  qartore::core::IoResult<void> restore() override { return {}; }

 private:
  qartore::render::TerminalRenderer renderer_{OutputColorMode::Truecolor};
};

void setup_once() {
  static const bool done = [] {
    // A machine without sound would retry its device on every frame; the
    // figures are for one with a working output.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const auto root = std::filesystem::temp_directory_path() / ("qarto-frame-bench-" + std::to_string(getpid()));
    qarto::persist::install_fs_roots(root / "config", root / "data");
    qarto::game_resources::install();
    return true;
  }();
  (void)done;
}

GameApp make_app() {
  setup_once();
  auto app = GameApp::create(OutputColorMode::Truecolor, Surroundings{
                                                             .storage = std::make_shared<qarto::persist::MemStorage>(),
                                                             .gamepads = false,
                                                             .unix_millis = {},
                                                             .session_random = qarto::game_app::testing::fixed_seeds,
                                                         });
  if (!app) std::abort();
  return std::move(*app);
}

// Runs frames 1/60 s apart.
struct Driver {
  GameApp app = make_app();
  SinkDisplay display;
  explicit Driver(const benchmark::State& state) {
    display.cells = {static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1))};
  }
  qartore::host::Clock::time_point start = qartore::host::Clock::now();
  std::int64_t frames = 0;

  void frame(std::vector<InputPacket> input = {}) {
    ++frames;
    const auto elapsed = std::chrono::nanoseconds(frames * 16'666'667);
    const qartore::host::FrameInput in{
        .now = start + elapsed, .elapsed = elapsed, .display = display, .input = input, .dt = 1.0f / 60.0f};
    if (!app.frame(in)) std::abort();
  }
  // Frames until no background game is left to warm up (at most a minute).
  void warm_up() {
    for (int i = 0; i < 3600 && !app.director.prewarm_queue.empty(); ++i) frame();
  }
};

const InputPacket enter{InputPacket::Key{qartore::input::KeyCode::named(qartore::input::KeyName::Code::Enter), {},
                                         qartore::input::KeyState::Press}};

void measure(benchmark::State& state, Driver& driver) {
  const std::uint64_t bytes_before = driver.display.sink.bytes;
  const std::int64_t frames_before = driver.frames;
  for (auto _ : state) driver.frame();
  const auto frames = static_cast<double>(driver.frames - frames_before);
  state.counters["bytes"] = static_cast<double>(driver.display.sink.bytes - bytes_before) / std::max(frames, 1.0);
}

void BM_AttractFrame(benchmark::State& state) {
  Driver driver(state);
  for (int i = 0; i < 60; ++i) driver.frame();
  driver.warm_up();
  state.counters["warm_frames"] = static_cast<double>(driver.frames);
  measure(state, driver);
}
BENCHMARK(BM_AttractFrame)->Args({240, 70})->Args({400, 120})->Unit(benchmark::kMicrosecond);

void to_play(Driver& driver) {
  for (int i = 0; i < 30; ++i) driver.frame();
  driver.frame({enter});  // the modes page
  for (int i = 0; i < 30; ++i) driver.frame();
  driver.frame({enter});  // the play card
  for (int i = 0; i < 60; ++i) driver.frame();
  driver.warm_up();
}

void BM_PlayingFrame(benchmark::State& state) {
  Driver driver(state);
  to_play(driver);
  measure(state, driver);
}
BENCHMARK(BM_PlayingFrame)->Args({240, 70})->Args({400, 120})->Unit(benchmark::kMicrosecond);

// Sums the time spent in one timing scope.
struct ScopeClock final : qartore::perf::Recorder {
  std::string_view name;
  std::chrono::nanoseconds spent{0};
  explicit ScopeClock(std::string_view scope) : name(scope) {}
  void count(std::string_view, std::uint64_t) override {}
  void scope_ended(std::string_view scope, std::chrono::nanoseconds duration) override {
    if (scope == name) spent += duration;
  }
};

// The attract loop on a machine without a sound device: every request for
// music or a sound is refused, and the Director's advance must not pay for
// asking. "advance_us" is that phase's time per frame.
void BM_AttractAdvanceWithoutSound(benchmark::State& state) {
  setup_once();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    Driver driver(state);
    for (int i = 0; i < 60; ++i) driver.frame();
    driver.warm_up();
    ScopeClock clock("frame.advance");
    qartore::perf::install(&clock);
    const std::int64_t frames_before = driver.frames;
    measure(state, driver);
    qartore::perf::install(nullptr);
    const auto frames = static_cast<double>(std::max<std::int64_t>(driver.frames - frames_before, 1));
    state.counters["advance_us"] = static_cast<double>(clock.spent.count()) / 1000.0 / frames;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}
BENCHMARK(BM_AttractAdvanceWithoutSound)->Args({240, 70})->Unit(benchmark::kMicrosecond);

void BM_StartUpToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    Driver driver(state);
    driver.frame();
    benchmark::DoNotOptimize(driver.display.sink.bytes);
  }
}
BENCHMARK(BM_StartUpToFirstFrame)->Args({240, 70})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

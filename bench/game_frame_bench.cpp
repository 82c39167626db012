// Whole frames of the game: input, advance, render and present through the
// real terminal writer into a byte sink, at 240 × 70 cells. Targets: a
// frame of a running game and of the attract loop each under 1/8 of a 60 fps
// frame (2.08 ms) on one core; start-up to the first frame under 150 ms. The
// counter "bytes" is what the terminal was sent per frame. Frames are
// measured once the background games have warmed up (the warm-up spends up
// to 3 ms of every frame until then, by design), and every game is seeded
// the same each run.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "qarto/game_app/game_app.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/persist/storage.hpp"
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
  qartore::core::IoResult<void> present(const qartore::render::Buffer& frame) override {
    if (auto drawn = renderer_.draw(sink, frame); !drawn) {
      return std::unexpected(qartore::core::IoError::from_code(drawn.error()));
    }
    return {};
  }
  qartore::core::IoResult<qartore::presentation::DisplaySize> size() override {
    return qartore::presentation::DisplaySize{240, 70};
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
  Driver driver;
  for (int i = 0; i < 60; ++i) driver.frame();
  driver.warm_up();
  state.counters["warm_frames"] = static_cast<double>(driver.frames);
  measure(state, driver);
}
BENCHMARK(BM_AttractFrame)->Unit(benchmark::kMicrosecond);

void BM_PlayingFrame(benchmark::State& state) {
  Driver driver;
  for (int i = 0; i < 30; ++i) driver.frame();
  driver.frame({enter});  // the modes page
  for (int i = 0; i < 30; ++i) driver.frame();
  driver.frame({enter});  // the play card
  for (int i = 0; i < 60; ++i) driver.frame();
  driver.warm_up();
  measure(state, driver);
}
BENCHMARK(BM_PlayingFrame)->Unit(benchmark::kMicrosecond);

void BM_StartUpToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    Driver driver;
    driver.frame();
    benchmark::DoNotOptimize(driver.display.sink.bytes);
  }
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

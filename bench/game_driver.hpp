// The whole game driven frame by frame without a terminal, for benchmarks:
// a display of any size that hands each finished frame to a callback, and a
// driver that runs frames 1/60 s apart with the fixed test seeds. Start-up
// installs the game's resources once and keeps player files in a temporary
// folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qarto/game_app/game_app.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/persist/storage.hpp"
#include "qartore/render/terminal.hpp"
#include "tests/qarto/game_app/fixed_seeds.hpp"

namespace bench_support {

// Counts what the terminal would be sent.
class ByteSink final : public qartore::render::TerminalOutput {
 public:
  std::uint64_t bytes = 0;
  std::error_code write(std::string_view text) override {
    bytes += text.size();
    return {};
  }
  std::error_code flush() override { return {}; }
};

// The terminal display's drawing into a byte sink, at a fixed size; each
// presented frame is also passed to `on_frame` when set.
class SinkDisplay final : public qartore::presentation::Display {
 public:
  explicit SinkDisplay(qartore::presentation::DisplaySize size = {240, 70}) : size_(size) {}
  ByteSink sink;
  std::function<void(const qartore::render::Buffer&)> on_frame;

  qartore::core::IoResult<void> present(const qartore::render::Buffer& frame) override {
    if (on_frame) on_frame(frame);
    if (auto drawn = renderer_.draw(sink, frame); !drawn) {
      return std::unexpected(qartore::core::IoError::from_code(drawn.error()));
    }
    return {};
  }
  qartore::core::IoResult<qartore::presentation::DisplaySize> size() override { return size_; }
  qartore::render::OutputColorMode color_capability() const override { return qartore::render::OutputColorMode::Truecolor; }
  qartore::render::OutputColorMode color_mode() const override { return renderer_.color_mode(); }
  void set_color_mode(qartore::render::OutputColorMode mode) override { renderer_.set_color_mode(mode); }
  void invalidate() override { renderer_.invalidate(); }
  qartore::core::IoResult<void> restore() override { return {}; }

 private:
  qartore::presentation::DisplaySize size_;
  qartore::render::TerminalRenderer renderer_{qartore::render::OutputColorMode::Truecolor};
};

inline void setup_game_once() {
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

inline qarto::game_app::GameApp make_game_app() {
  setup_game_once();
  auto app = qarto::game_app::GameApp::create(
      qartore::render::OutputColorMode::Truecolor, qarto::game_app::Surroundings{
                                      .storage = std::make_shared<qarto::persist::MemStorage>(),
                                      .gamepads = false,
                                      .unix_millis = {},
                                      .session_random = qarto::game_app::testing::fixed_seeds,
                                  });
  if (!app) std::abort();
  return std::move(*app);
}

inline const qartore::input::InputPacket enter_key{
    qartore::input::InputPacket::Key{qartore::input::KeyCode::named(qartore::input::KeyName::Code::Enter), {},
                                     qartore::input::KeyState::Press}};

// Runs frames 1/60 s apart.
struct GameDriver {
  // The background games warm up on a clock that stands still, so that all
  // of a game's warm-up fits in one frame. On the real clock how many frames
  // the warm-up takes follows the machine's load, and the game in play moves
  // on for each of them: two runs would measure different moments of it.
  explicit GameDriver(qartore::presentation::DisplaySize size = {240, 70}) : display(size) {
    app.director.set_warm_clock([] { return std::chrono::steady_clock::time_point{}; });
  }
  qarto::game_app::GameApp app = make_game_app();
  SinkDisplay display;
  qartore::host::Clock::time_point start = qartore::host::Clock::now();
  std::int64_t frames = 0;

  void frame(std::vector<qartore::input::InputPacket> input = {}) {
    ++frames;
    const auto elapsed = std::chrono::nanoseconds(frames * 16'666'667);
    const qartore::host::FrameInput in{
        .now = start + elapsed, .elapsed = elapsed, .display = display, .input = input, .dt = 1.0f / 60.0f};
    if (!app.frame(in)) std::abort();
  }
  // The next frame at the moment the last one named, as the terminal's loop
  // runs it, or one period on; `frame` is not called after these.
  qartore::host::Clock::duration paced{};
  std::optional<qartore::host::Clock::time_point> named;
  // Every frame one period on, whatever the last one named: the full rate.
  bool full_rate = false;
  qartore::host::Clock::duration paced_frame() {
    if (paced == qartore::host::Clock::duration{}) paced = std::chrono::nanoseconds(frames * 16'666'667);
    const auto previous = paced;
    paced = named && !full_rate ? *named - start : paced + std::chrono::nanoseconds(16'666'667);
    ++frames;
    const qartore::host::FrameInput in{.now = start + paced, .elapsed = paced, .display = display, .input = {},
                                       .dt = qartore::host::seconds(paced - previous)};
    auto control = app.frame(in);
    if (!control) std::abort();
    named = control->next_frame_at;
    return paced - previous;
  }
  // Frames until no background game is left to warm up (at most a minute).
  void warm_up() {
    for (int i = 0; i < 3600 && !app.director.prewarm_queue.empty(); ++i) frame();
  }
  // From the attract loop to a game in play: the modes page, then its play card.
  void start_playing() {
    for (int i = 0; i < 30; ++i) frame();
    frame({enter_key});
    for (int i = 0; i < 30; ++i) frame();
    frame({enter_key});
    for (int i = 0; i < 60; ++i) frame();
  }
};

}  // namespace bench_support

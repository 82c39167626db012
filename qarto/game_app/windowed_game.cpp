#include "qarto/game_app/windowed_game.hpp"

#include <fmt/format.h>

#include "qarto/fb/window_options.hpp"
#include "qarto/game_app/driver_lines.hpp"
#include "qarto/game_app/game_app.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/input/terminal_device.hpp"
#include "qartore/terminal/signals.hpp"

namespace qarto::game_app::windowed_game {
namespace {

using qartore::core::IoError;
using qartore::host::window::EventLoop;
using qartore::host::window::InputMethodBridge;

// The game stays with the start, so that a run that fails can still flush
// its progress; the host is handed this in its place.
class GameHandler final : public qartore::host::FrameHandler {
 public:
  explicit GameHandler(GameApp& app) : app_(app) {}
  IoResult<FrameControl> frame(const FrameInput& input) override { return app_.frame(input); }

 private:
  GameApp& app_;
};

// SDL sleeps in its own wait, which a close signal does not end: a watcher
// turns a raised close flag into a close request in SDL's queue, and the
// host lowers the flag when it takes it.
IoResult<std::unique_ptr<qartore::terminal::signals::CloseWatcher>> watch_close_signals() {
  if (auto installed = input::terminal::install_close_signal_handlers(); !installed) {
    return std::unexpected(installed.error());
  }
  return qartore::terminal::signals::CloseWatcher::start([] {
    if (input::terminal::CLOSE_SIGNAL.load()) EventLoop::request_close(&input::terminal::CLOSE_SIGNAL);
  });
}

IoResult<void> run_game(GameApp& app, EventLoop& loop, std::unique_ptr<InputMethodBridge> input_method) {
  auto watcher = watch_close_signals();
  if (!watcher) {
    app.flush_progress();
    return std::unexpected(std::move(watcher.error()));
  }
  auto ran = qartore::host::window::run_windowed_with_input_method(
      loop, fb::window_options(app.settings.video.target_fps), std::make_unique<GameHandler>(app),
      std::move(input_method), {});
  // Every quit flushed already; a failure has not.
  if (!ran) app.flush_progress();
  return ran;
}

// The shell words its pages for a window instead of a terminal.
Surroundings window_surroundings() {
  Surroundings surroundings;
  surroundings.host = shell::FrameHost::Window;
  return surroundings;
}

}  // namespace

IoResult<void> run() {
  game_resources::install();
  auto app = GameApp::create(OutputColorMode::Truecolor, window_surroundings());
  if (!app) return std::unexpected(std::move(app.error()));
  HeldDriverLines driver_lines;
  auto loop = EventLoop::create();
  driver_lines.release(loop.has_value());
  if (!loop) {
    app->flush_progress();
    return std::unexpected(
        IoError::other(fmt::format("no window can be opened ({}); qarto --terminal plays in the terminal", loop.error())));
  }
  return run_game(*app, *loop, nullptr);
}

IoResult<void> run_with_event_loop(EventLoop& loop) { return run_with_input_method(loop, nullptr); }

IoResult<void> run_with_input_method(EventLoop& loop, std::unique_ptr<InputMethodBridge> input_method) {
  game_resources::install();
  auto app = GameApp::create(OutputColorMode::Truecolor, window_surroundings());
  if (!app) {
    input_method.reset();
    return std::unexpected(std::move(app.error()));
  }
  return run_game(*app, loop, std::move(input_method));
}

}  // namespace qarto::game_app::windowed_game

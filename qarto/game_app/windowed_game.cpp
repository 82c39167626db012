#include "qarto/game_app/windowed_game.hpp"

#include <fmt/format.h>

#include "qarto/fb/window_options.hpp"
#include "qarto/game_app/driver_lines.hpp"
#include "qarto/game_app/game_app.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/input/terminal_device.hpp"
#include "qarto/shell/too_small.hpp"
#include "qartore/host/window/x11.hpp"
#include "qartore/perf/perf.hpp"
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
  // A window has no terminal to give back: a quit signal saves and ends as
  // the others do.
  if (auto quit = qartore::terminal::signals::close_on_quit(); !quit) return std::unexpected(quit.error());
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
  // A lost X connection ends the run inside Xlib, where only the progress
  // can still be saved.
  qartore::host::window::watch_display_connection([&app] { app.flush_progress(); });
  std::optional<qartore::perf::Scope> options_scope(qartore::perf::scope("startup.window_options"));
  auto options = fb::window_options(app.settings.video.target_fps);
  options_scope.reset();
  // The zoom keeps to levels that show the pages whole.
  options.least_grid = qartore::presentation::DisplaySize{shell::smallest_columns, shell::smallest_rows};
  auto ran = qartore::host::window::run_windowed_with_input_method(loop, std::move(options),
                                                                   std::make_unique<GameHandler>(app),
                                                                   std::move(input_method), {});
  qartore::host::window::watch_display_connection({});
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
  // The display is looked for while the game is built: SDL's libraries,
  // the display's connection and the system's services take as long as
  // the game's own start, and the first frame needs both. The game's own
  // lines meanwhile are held with the drivers' and given back with them
  // as soon as the display is found or not.
  HeldDriverLines driver_lines;
  qartore::host::window::EventLoopStart video([&driver_lines](bool started) { driver_lines.release(started); });
  auto app = GameApp::create(OutputColorMode::Truecolor, window_surroundings());
  std::optional<qartore::perf::Scope> video_scope(qartore::perf::scope("startup.video"));
  auto loop = video.take();
  video_scope.reset();
  if (!app) return std::unexpected(std::move(app.error()));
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

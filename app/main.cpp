// The program: reads the command line, builds the game, and runs it in a
// window of its own (windowed_game.hpp) or takes the terminal and runs the
// frame loop. The terminal is given back on every way out: the
// display is given back before anything is printed (and before the game,
// whose save thread writes what is left), a close signal (on Windows a
// console close event) reaches the game as a quit, a broken output ends the
// loop with an error, and a crash gives it back from the display's signal
// handlers (on Windows a fatal stop does). While the game holds the screen,
// standard error goes to a log, named once on the way out.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "qarto/game_app/game_app.hpp"
#include "qarto/game_app/launch.hpp"
#include "qarto/game_app/windowed_game.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/input/terminal_device.hpp"
#include "qarto/persist/storage.hpp"
#include "qarto/render/output_color.hpp"
#include "qartore/host/terminal_loop.hpp"
#include "qartore/sdl/sdl.hpp"
#include "qartore/terminal/display.hpp"
#include "qartore/terminal/signals.hpp"

namespace qarto {

namespace {

using qartore::core::IoResult;

IoResult<void> run_in_terminal() {
  const auto capability = render::detect_output_color_mode();
  auto app = game_app::GameApp::create(capability);
  if (!app) return std::unexpected(std::move(app.error()));

  auto options = game_app::terminal_options();
  options.color_mode = app->color_mode;
  // Only a standard error that shows on a terminal would be drawn over.
  std::optional<game_app::DiagnosticsLog> log;
  if (qartore::terminal::is_terminal(2)) {
    log.emplace(game_app::DiagnosticsLog::open(persist::fs_storage().data_root));
    options.diagnostics_fd = log->fd();
  }
  auto display = qartore::terminal::TerminalDisplay::start(options);
  if (!display) return std::unexpected(std::move(display.error()));

  // In the game Ctrl+Z suspends, as the terminal's own key does outside raw
  // mode (where the system has no such stop, it stays a key).
  auto ran = [&]() -> IoResult<void> {
    auto input = input::terminal::TerminalInputDevice::open(0, qartore::terminal::signals::suspend_handler());
    if (!input) return std::unexpected(std::move(input.error()));
    return game_app::run_terminal_game(*app, *display, *input, app->settings.video.target_fps);
  }();
  // A quit gave the terminal back already; an error has not.
  (void)display->restore();
  if (log) log->report_on_exit();
  return ran;
}

}  // namespace

IoResult<void> main(const game_app::DisplayFlags& flags) {
  auto choice = game_app::choose_display(flags, qartore::terminal::is_terminal(1));
  if (!choice) return std::unexpected(std::move(choice.error()));
  if (*choice == game_app::DisplayChoice::Window) {
    game_app::release_own_console();
    return game_app::windowed_game::run();
  }
  // Refused before the game is built, which reads and may write the player's files.
  if (auto usable = game_app::refuse_dumb_terminal(std::getenv("TERM")); !usable) {
    return std::unexpected(std::move(usable.error()));
  }
  if (auto streams = qartore::terminal::check_standard_streams(); !streams) {
    return std::unexpected(std::move(streams.error()));
  }
  // SDL (gamepads, sound) loads once the first frame is out.
  qartore::sdl::hold_loading();
  game_resources::install();
  return run_in_terminal();
}

}  // namespace qarto

int main(int argc, char** argv) {
  qarto::game_app::open_standard_streams();
  const std::vector<std::string> arguments = qarto::game_app::program_arguments(argc, argv);
  const auto flags = qarto::game_app::parse_display_flags(arguments);
  if (!flags) {
    fmt::print(stderr, "Error: {}\n{}\n", flags.error().message(), qarto::game_app::usage);
    return 1;
  }
  if (flags->help) {
    fmt::print("{}\n", qarto::game_app::usage);
    return 0;
  }
  if (auto ran = qarto::main(*flags); !ran) {
    fmt::print(stderr, "Error: {}\n", ran.error().message());
    return 1;
  }
  return 0;
}

// The scene editor as a program of its own: the game's start-up never enters
// the editor, so it is not a flag of `qarto`. It opens one document (an
// asset path, "game/main.json" unless one is named; a teletext service or a
// texture opens in its own workspace) in the terminal and runs the engine's
// terminal loop over the editor's frames.
//
// With `--root FOLDER` the folder is laid over the built-in and development
// files and saves go into it; without it the editor is read-only. With
// `--request-socket PATH` a program of the same user drives the Teletext
// workspace through a socket at PATH (qarto/editor/host/host_socket.hpp). The
// terminal is given back on every way out. A close signal (SIGINT, SIGTERM,
// SIGHUP) ends the run at once with nothing saved: what was left unsaved is
// named on standard error and the status is 1.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "qarto/assets/stores.hpp"
#include "qarto/editor/host/host.hpp"
#include "qarto/editor/node_types.hpp"
#include "qarto/game_app/launch.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/input/terminal_device.hpp"
#include "qarto/persist/storage.hpp"
#include "qarto/settings/settings.hpp"
#include "qartore/host/terminal_loop.hpp"
#include "qartore/terminal/display.hpp"

namespace {

using qartore::core::IoError;
using qartore::core::IoResult;

// How a run ended, once the terminal is back.
enum class Ending { Quit, Closed };

IoResult<Ending> edit(const qarto::editor::EditorArgs& args) {
  qarto::game_resources::install();
  auto registry = qarto::editor::editor_registry();
  if (!registry) return std::unexpected(IoError::other(registry.error().message()));
  const auto store = qarto::assets::development_asset_store(args.root.value_or(qarto::assets::default_asset_folder()));
  auto app = qarto::editor::open_editor(*registry, store, args);
  if (!app) return std::unexpected(IoError::other(app.error().status()));
  app->apply_audio_settings(qarto::settings::Settings::load().audio);
  // Opened before the terminal is taken, so a refusal reads as plain text;
  // closing it at the end of the run removes its file.
  std::optional<qarto::editor::RequestSocket> requests;
  if (args.request_socket) {
    auto opened = qarto::editor::RequestSocket::open(*args.request_socket);
    if (!opened) return std::unexpected(IoError::other(opened.error()));
    requests.emplace(std::move(*opened));
  }

  // Only a standard error that shows on a terminal would be drawn over.
  auto options = qarto::game_app::terminal_options();
  std::optional<qarto::game_app::DiagnosticsLog> log;
  if (qartore::terminal::is_terminal(2)) {
    log.emplace(qarto::game_app::DiagnosticsLog::open(qarto::persist::fs_storage().data_root));
    options.diagnostics_fd = log->fd();
  }
  auto display = qartore::terminal::TerminalDisplay::start(options);
  if (!display) return std::unexpected(std::move(display.error()));

  qarto::editor::EditorFrameHandler handler(*app, *registry, store);
  if (requests) handler.serve_requests(&*requests);
  // Ctrl+Z is the editor's undo, so it arrives as a key rather than suspending.
  auto ran = [&]() -> IoResult<void> {
    auto input = qarto::input::terminal::TerminalInputDevice::open(0);
    if (!input) return std::unexpected(std::move(input.error()));
    return qartore::host::run_terminal_loop(handler, *display, qartore::host::LoopServices{.input = *input},
                                            qarto::editor::EditorFrameHandler::frame_rate);
  }();
  (void)display->restore();
  if (log) log->report_on_exit();
  if (!ran) return std::unexpected(std::move(ran.error()));
  if (!handler.closed()) return Ending::Quit;
  if (const auto names = app->unsaved_names(); !names.empty()) {
    fmt::print(stderr, "qarto-editor: closed with unsaved changes in {}; nothing was saved\n",
               fmt::join(names, ", "));
  }
  return Ending::Closed;
}

}  // namespace

int main(int argc, char** argv) {
  qarto::game_app::open_standard_streams();
  const std::vector<std::string> arguments = qarto::game_app::program_arguments(argc, argv);
  const auto args = qarto::editor::parse_editor_args(arguments);
  if (!args) {
    fmt::print(stderr, "qarto-editor: {}\n{}\n", args.error(), qarto::editor::editor_usage);
    return 2;
  }
  if (args->help) {
    fmt::print("{}\n", qarto::editor::editor_usage);
    return 0;
  }
  if (args->root) {
    if (const auto refused = qarto::editor::check_root(*args->root)) {
      fmt::print(stderr, "qarto-editor: {}\n", *refused);
      return 2;
    }
  }
  // Refused before anything is built or the terminal is touched.
  IoResult<void> usable = qarto::game_app::refuse_dumb_terminal(std::getenv("TERM"));
  if (usable) usable = qartore::terminal::check_standard_streams();
  if (!usable) {
    fmt::print(stderr, "Error: {}\n", usable.error().message());
    return 1;
  }
  const auto ended = edit(*args);
  if (!ended) {
    fmt::print(stderr, "Error: {}\n", ended.error().message());
    return 1;
  }
  return *ended == Ending::Quit ? 0 : 1;
}

#include "qarto/game_app/windowed_game.hpp"

#include <poll.h>
#include <unistd.h>

#include <thread>

#include "qarto/fb/window_options.hpp"
#include "qarto/game_app/game_app.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/input/terminal_device.hpp"
#include "qartore/core/file_descriptor.hpp"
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

// Watches the signal handlers' wake pipe on a thread of its own: SDL sleeps
// in its own wait, which a signal does not end. A raised close flag becomes
// a close request in SDL's queue, and the host lowers the flag when it takes
// it.
class CloseSignalWatcher {
 public:
  static IoResult<std::unique_ptr<CloseSignalWatcher>> start() {
    if (auto installed = input::terminal::install_close_signal_handlers(); !installed) {
      return std::unexpected(installed.error());
    }
    auto wake = qartore::terminal::signals::wake_fd();
    if (!wake) return std::unexpected(wake.error());
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(IoError::from_errno(errno));
    return std::unique_ptr<CloseSignalWatcher>(new CloseSignalWatcher(*wake, fds[0], fds[1]));
  }

  CloseSignalWatcher(const CloseSignalWatcher&) = delete;
  CloseSignalWatcher& operator=(const CloseSignalWatcher&) = delete;
  ~CloseSignalWatcher() {
    const char stop = 's';
    [[maybe_unused]] const ssize_t written = ::write(stop_write_.get(), &stop, 1);
    thread_.join();
  }

 private:
  CloseSignalWatcher(int wake, int stop_read, int stop_write)
      : stop_read_(stop_read), stop_write_(stop_write), thread_([this, wake] { watch(wake); }) {}

  void watch(int wake) {
    for (;;) {
      pollfd fds[2] = {{wake, POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      qartore::terminal::signals::drain_wakes();
      if (input::terminal::CLOSE_SIGNAL.load()) EventLoop::request_close(&input::terminal::CLOSE_SIGNAL);
    }
  }

  qartore::core::FileDescriptor stop_read_;
  qartore::core::FileDescriptor stop_write_;
  std::thread thread_;
};

IoResult<void> run_game(GameApp& app, EventLoop& loop, std::unique_ptr<InputMethodBridge> input_method) {
  auto watcher = CloseSignalWatcher::start();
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
  auto loop = EventLoop::create();
  if (!loop) {
    app->flush_progress();
    return std::unexpected(IoError::other(std::move(loop.error())));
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

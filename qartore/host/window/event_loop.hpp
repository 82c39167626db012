// The window's event loop over SDL, and the host's entry points.
//
//   EventLoop                       SDL's video started; fails with SDL's text (no display)
//   EventLoopStart                  `EventLoop::create` beside the caller's own work, where it may
//   EventLoop::request_close        from any thread: the window's close button, pressed
//   run_event_loop                  runs a `WindowApp` until a frame quits or something fails
//   run_windowed_with_input_method  makes the app and runs it
//
// Each turn: a redraw that was asked for runs a frame; otherwise the app
// says how long to wait, and SDL sleeps until the first event or that
// deadline, then hands the whole queue to its listeners (the window's, and
// the gamepads' and audio's, which share SDL's one queue).
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "qartore/core/io_error.hpp"
#include "qartore/host/window/app.hpp"
#include "qartore/sdl/sdl.hpp"

namespace qartore::host::window {

class EventLoop {
 public:
  // Starts SDL's video, mouse–touch synthesis off both ways (touch arrives
  // as touch only); the error is SDL's own text. SDL's drivers that show
  // nothing (offscreen, dummy) count as no display unless SDL_VIDEODRIVER
  // names them. On X11 and Windows the window's surface is the system's
  // own, not SDL's renderer over OpenGL or Direct3D.
  static std::expected<EventLoop, std::string> create();

  // Thread-safe, for a watcher of close signals: the running loop handles
  // it as a press of the window's close button, and then clears `taken`
  // (the signal's flag) when given.
  static void request_close(std::atomic<bool>* taken = nullptr);

 private:
  explicit EventLoop(sdl::Subsystems video) : video_(std::move(video)) {}
  sdl::Subsystems video_;
};

// Starts SDL's video (`EventLoop::create`) on a thread of its own, so that
// loading SDL's libraries, reaching the display and the system's services
// go on while the caller builds what the first frame shows; `take` waits
// for it. Where the system ties a window's events to the thread that
// started video (Windows), `take` starts it on the calling thread instead.
// The caller makes no SDL call of its own meanwhile. `done` is told, on the
// thread that started it, whether video started, as soon as it is known.
class EventLoopStart {
 public:
  explicit EventLoopStart(std::function<void(bool started)> done = {});
  ~EventLoopStart();
  EventLoopStart(const EventLoopStart&) = delete;
  EventLoopStart& operator=(const EventLoopStart&) = delete;

  // Once only.
  std::expected<EventLoop, std::string> take();

 private:
  void start();

  std::function<void(bool)> done_;
  std::thread thread_;
  std::optional<std::expected<EventLoop, std::string>> made_;
};

// Runs the app on the loop until it asks to exit, then drops it and returns
// the error that ended it, if any. A failure of SDL's waiting is an error of
// the catch-all kind with SDL's text.
core::IoResult<void> run_event_loop(EventLoop& loop, WindowApp app);

core::IoResult<void> run_windowed_with_input_method(EventLoop& loop, WindowOptions options,
                                                    std::unique_ptr<FrameHandler> handler,
                                                    std::unique_ptr<InputMethodBridge> input_method,
                                                    HostServices services);

}  // namespace qartore::host::window

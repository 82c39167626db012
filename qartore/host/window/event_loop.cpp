#include "qartore/host/window/event_loop.hpp"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "qartore/host/window/x11.hpp"

namespace qartore::host::window {

std::expected<EventLoop, std::string> EventLoop::create() {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  // The program's manifest declares it per-monitor DPI aware. SDL is told the
  // same, and to give window sizes and pointer positions in points: the
  // window then opens at its logical size times the display's scale, the
  // scale factor is the display's, and the surface is drawn in the display's
  // own pixels (scripts/patches/ makes SDL's surface pixel-sized).
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
  auto video = sdl::Subsystems::start(SDL_INIT_VIDEO);
  if (!video) return std::unexpected(std::move(video.error()));
  // Without a display SDL falls back to drivers that show nothing: the game
  // would run unseen until killed. They serve only when asked for by name.
  const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && (driver == "offscreen" || driver == "dummy")) {
    return std::unexpected(std::string("No available video device"));
  }
  // The display copies its own pixels to the window: SDL's accelerated
  // window surface would only route them through a renderer, and where no
  // graphics card serves (a virtual machine, a remote X) that is software
  // OpenGL, threads spinning and a shader cache written to the user's
  // cache folder for the same picture. Only drivers with a window surface
  // of their own can go without (Wayland's has none).
  if (driver == "x11" || driver == "windows") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (close_request_event_type() == 0) return std::unexpected(std::string(SDL_GetError()));
  return EventLoop(std::move(*video));
}

EventLoopStart::EventLoopStart(std::function<void(bool)> done) : done_(std::move(done)) {
  if (!video_starts_on_any_thread()) return;
  thread_ = std::thread([this] {
    {
      const sdl::Exclusive starting;
      start();
    }
    // What SDL keeps per thread (its error text among it) is freed at the
    // end of SDL's own threads only: this one is ours, so it frees it here,
    // or the start leaves it behind.
    SDL_TLSCleanup();
  });
}

void EventLoopStart::start() {
  made_.emplace(EventLoop::create());
  if (done_) done_(made_->has_value());
}

EventLoopStart::~EventLoopStart() {
  if (thread_.joinable()) thread_.join();
}

std::expected<EventLoop, std::string> EventLoopStart::take() {
  if (thread_.joinable()) thread_.join();
  if (!made_) start();
  return std::move(*made_);
}

void EventLoop::request_close(std::atomic<bool>* taken) {
  const Uint32 type = close_request_event_type();
  if (type == 0) return;
  SDL_Event event{};
  event.type = type;
  event.user.data1 = taken;
  SDL_PushEvent(&event);
}

core::IoResult<void> run_event_loop(EventLoop&, WindowApp app) {
  const auto hear = [&app](const SDL_Event& event) { app.event(event); };
  const Uint32 close_type = close_request_event_type();
  std::vector<sdl::Listener> listeners;
  listeners.emplace_back(SDL_APP_WILLENTERBACKGROUND, SDL_APP_DIDENTERFOREGROUND, hear);
  listeners.emplace_back(SDL_WINDOWEVENT, SDL_WINDOWEVENT, hear);
  listeners.emplace_back(SDL_KEYDOWN, SDL_TEXTINPUT, hear);
  listeners.emplace_back(SDL_MOUSEMOTION, SDL_MOUSEWHEEL, hear);
  listeners.emplace_back(SDL_FINGERDOWN, SDL_FINGERMOTION, hear);
  if (close_type != 0) listeners.emplace_back(close_type, close_type, hear);

  app.resumed();
  // Whether a wait ran since the last frame: it asked SDL for every event
  // up to its end, so the frame's input is in the queue already. Asking the
  // system again (the display, the gamepad devices) is only for a frame that
  // follows another without a wait.
  bool waited = false;
  while (!app.exit_requested()) {
    if (app.take_redraw()) {
      app.dispatch_frame();
      waited = false;
      continue;
    }
    const auto until = app.before_wait();
    if (app.exit_requested()) break;
    if (app.redraw_requested()) {
      if (waited) {
        sdl::drain_queued_events();
      } else {
        sdl::drain_events();
      }
      waited = false;
      continue;
    }
    if (auto got = sdl::wait_events(until); !got) return std::unexpected(core::IoError::other(got.error()));
    waited = true;
  }
  listeners.clear();
  auto error = app.take_error();
  { [[maybe_unused]] WindowApp dropped = std::move(app); }
  if (error) return std::unexpected(std::move(*error));
  return {};
}

core::IoResult<void> run_windowed_with_input_method(EventLoop& loop, WindowOptions options,
                                                    std::unique_ptr<FrameHandler> handler,
                                                    std::unique_ptr<InputMethodBridge> input_method,
                                                    HostServices services) {
  WindowApp app = WindowApp::make(std::move(options), std::move(handler), std::move(services));
  app.set_input_method(std::move(input_method));
  return run_event_loop(loop, std::move(app));
}

}  // namespace qartore::host::window

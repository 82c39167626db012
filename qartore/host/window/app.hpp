// The window host: runs a `FrameHandler` in a window of its own. `WindowApp`
// is the handler of the event loop (event_loop.hpp): it makes the window and
// its display when the loop first resumes, turns window events into input
// packets, paces frames at the target rate with timed waits, runs one frame
// per redraw, stops the frame clock while the window cannot be seen, and
// handles the zoom shortcuts (Ctrl with "=", "+", "-" or the wheel). Given
// the handler's least grid, the zoom keeps to the levels that hold it.
//
// Input does not hurry a frame: packets collect and go to the next frame at
// its deadline. A frame that asked for none for longer than a period (a
// page at rest) is woken by input, a period after the frame before it.
// A close request and a resize ask for a frame at once; a
// close request while the window is hidden runs one at once (the clock
// standing still, dt 0), so that the game can answer it.
//
// Sections: the loop's callbacks; the frame; state for tests.
#pragma once

#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "qartore/core/io_error.hpp"
#include "qartore/host/frame.hpp"
#include "qartore/host/frame_clock.hpp"
#include "qartore/host/window/display.hpp"
#include "qartore/host/window/options.hpp"
#include "qartore/host/window/zoom.hpp"

namespace qartore::host::window {

// The atlas the display draws from, made when the window comes up, at the
// zoom level's base cell size; its error ends the run.
using AtlasMaker =
    std::function<core::IoResult<std::unique_ptr<DisplayAtlas>>(const WindowOptions& options, ZoomLevel base)>;

// The options' font loader, then the engine's atlas over its stack with the
// options' log; either error ends the run with its text.
core::IoResult<std::unique_ptr<DisplayAtlas>> font_atlas(const WindowOptions& options, ZoomLevel base);

// What the host reads from outside; tests give their own.
struct HostServices {
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  AtlasMaker atlas = font_atlas;
};

class WindowApp {
 public:
  // A hidden host: no window yet, the clock suspended, zoom level 2 (with a
  // least grid, the window picks its level when it comes up).
  static WindowApp make(WindowOptions options, std::unique_ptr<FrameHandler> handler, HostServices services);

  WindowApp(WindowApp&&) noexcept = default;
  WindowApp& operator=(WindowApp&&) noexcept = default;
  ~WindowApp();

  void set_input_method(std::unique_ptr<InputMethodBridge> bridge) { bridge_ = std::move(bridge); }

  // ---- the loop's callbacks ---------------------------------------------------------
  // The program runs (first: the window, its surface, fonts and display).
  void resumed();
  // The platform put the program in the background.
  void suspended();
  // Any SDL event of the ranges the loop listens to. Events that arrive
  // while a frame runs (a frame that reads gamepads drains SDL's queue) are
  // held and handled after it.
  void event(const SDL_Event& event);
  // After each batch of events: when the wait ends, none for "at the next
  // event". A passed deadline asks for a redraw and moves on one period.
  std::optional<Clock::time_point> before_wait();

  bool exit_requested() const { return exit_; }
  // A redraw was asked for since the last call.
  bool take_redraw() { return std::exchange(redraw_, false); }
  bool redraw_requested() const { return redraw_; }
  // The error that ended the run, if any.
  std::optional<core::IoError> take_error() { return std::exchange(error_, std::nullopt); }

  // ---- the frame ---------------------------------------------------------------------
  // One frame with the pending packets, unless the clock is suspended.
  void dispatch_frame();
  void apply_zoom_step(std::int32_t delta);
  // Suspends or resumes the clock after the window's visibility changed.
  void sync_suspension();

  // ---- state for tests ---------------------------------------------------------------
  WindowDisplay* display() { return display_.get(); }
  SDL_Window* window() const { return window_.get(); }
  std::size_t zoom_level() const { return zoom_; }
  const std::vector<input::InputPacket>& pending() const { return pending_; }
  bool clock_suspended() const { return clock_.suspended(); }

 private:
  WindowApp(WindowOptions options, std::unique_ptr<FrameHandler> handler, HostServices services,
            Clock::time_point created);

  void fail(core::IoError error);
  bool open_window();
  void window_event(const SDL_WindowEvent& event);
  void key_down(const SDL_KeyboardEvent& event, std::string_view text);
  // A press waits for the text SDL reports right after it.
  void flush_key();
  void close_requested();
  void size_changed();
  // The level to show at most `level` on `physical` pixels: the largest that
  // gives the options' least grid; `level` itself without one.
  std::size_t fitting_zoom(SurfaceSize physical, double scale, std::size_t level) const;
  void wheel(const SDL_MouseWheelEvent& event);
  void pointer(input::PointerKind kind, input::PointerButton button, std::int32_t dx = 0, std::int32_t dy = 0);
  void drain_bridge();
  void run_frame();
  // The events that came while a frame ran, in order.
  void hear_held_events();
  void hide();
  void show();

  WindowOptions options_;
  HostServices services_;
  std::optional<std::pair<double, double>> cursor_;  // physical pixels
  std::vector<input::InputPacket> pending_;
  std::unique_ptr<FrameHandler> handler_;
  std::unique_ptr<InputMethodBridge> bridge_;
  // The display draws into the window: declared after it, it is dropped first.
  std::shared_ptr<SDL_Window> window_;
  std::unique_ptr<WindowDisplay> display_;
  Clock::time_point deadline_;
  Clock::time_point last_frame_;  // when the last frame started
  frame_clock::FrameClock clock_;
  std::size_t zoom_ = start_zoom_level;
  std::optional<core::IoError> error_;
  input::Modifiers modifiers_;
  std::uint32_t target_fps_;
  bool suspended_by_platform_ = true;
  bool occluded_ = false;
  input::PointerButton held_ = input::PointerButton::None;
  bool redraw_ = false;
  bool exit_ = false;
  bool in_frame_ = false;
  bool hiding_ = false;  // the last frame before hiding runs
  bool icon_pending_ = false;  // set once the first frame is out
  std::vector<SDL_Event> held_events_;
  std::optional<SDL_KeyboardEvent> pending_key_;
};

// The event type the loop turns into a close request (a close signal's);
// registered with SDL when the event loop is made.
Uint32 close_request_event_type();

}  // namespace qartore::host::window

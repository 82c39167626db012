// Sections: making and the loop's callbacks; window events; keys and
// pointers; the frame and visibility.
#include "qartore/host/window/app.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "qartore/host/window/keys.hpp"
#include "qartore/host/window/x11.hpp"
#include "qartore/input/window/map.hpp"
#include "qartore/perf/perf.hpp"
#include "qartore/presentation/cell_layout.hpp"

namespace qartore::host::window {
namespace {

using input::InputPacket;
using input::PointerButton;
using input::PointerKind;

// Zero means not registered yet; SDL hands out user event types from SDL_USEREVENT up, so it
// cannot clash with a real one.
std::atomic<Uint32> registered_close_type{0};

// Reduces a wheel amount to one step whatever its size, so 0.25 and 3.0 both give 1; NaN gives no
// step.
std::int32_t sign_of(float amount) {
  if (std::isnan(amount) || amount == 0.0f) return 0;
  return amount > 0.0f ? 1 : -1;
}

// Buttons other than these three give no value, and the caller then drops the event.
std::optional<PointerButton> button_of(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return PointerButton::Left;
    case SDL_BUTTON_RIGHT: return PointerButton::Right;
    case SDL_BUTTON_MIDDLE: return PointerButton::Middle;
    default: return std::nullopt;
  }
}

// Physical pixels of the window's client area.
SurfaceSize physical_size_of(SDL_Window* window) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(window, &width, &height);
  // Negative sizes are raised to zero before the cast, where -1 would turn into 4294967295.
  return {static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))};
}

// Physical pixels per logical pixel.
double scale_of(SDL_Window* window, SurfaceSize physical) {
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(window, &width, &height);
  // Guards the division and keeps the scale from becoming zero for an empty window. Otherwise 2560
  // physical over 1280 logical pixels gives 2.0.
  if (width <= 0 || physical.width == 0) return 1.0;
  return static_cast<double>(physical.width) / width;
}

void set_icon(SDL_Window* window, const std::vector<image::RgbaImage>& icons) {
  // With no icons the search for the largest below would yield the end iterator, which must not be
  // dereferenced.
  if (icons.empty()) return;
  // On X11 the window gets every size, each drawn for its size (SDL's one
  // picture would only be replaced).
  if (set_icon_sizes(window, icons)) return;
  // Elsewhere SDL takes one picture, which a task switcher scales: the largest.
  const auto largest = std::ranges::max_element(icons, {}, [](const image::RgbaImage& icon) { return icon.width; });
  if (largest->width == 0 || largest->height == 0) return;
  // The surface borrows the image's pixels, with rows of four bytes per pixel, so the icon must
  // outlive it. SDL_SetWindowIcon takes its own copy, which is why the surface can be freed right
  // after.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(largest->pixels.data()), static_cast<int>(largest->width),
      static_cast<int>(largest->height), 32, static_cast<int>(largest->width * 4), SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

// Limits the value before narrowing, so 3000000000 becomes 2147483647 and not a negative size.
int clamped_int(std::uint64_t value) { return static_cast<int>(std::min<std::uint64_t>(value, INT32_MAX)); }

}  // namespace

// Registers the type on first use and returns the same number afterwards. Zero means SDL had no
// user event left; nothing is stored then, so the next call tries again.
Uint32 close_request_event_type() {
  Uint32 type = registered_close_type.load();
  if (type == 0) {
    const Uint32 made = SDL_RegisterEvents(1);
    if (made == static_cast<Uint32>(-1)) return 0;
    // If two threads register at once, the first to store wins and the reload gives both the same
    // number; the other registered number stays unused.
    registered_close_type.compare_exchange_strong(type, made);
    type = registered_close_type.load();
  }
  return type;
}

core::IoResult<std::unique_ptr<DisplayAtlas>> font_atlas(const WindowOptions& options, ZoomLevel base) {
  if (!options.font_loader) return std::unexpected(core::IoError::other("no font loader"));
  auto stack = options.font_loader();
  if (!stack) return std::unexpected(core::IoError::other(stack.error().message()));
  auto cache = fb::atlas::AtlasCache::make(base.cell_width, base.cell_height, std::move(*stack));
  if (!cache) return std::unexpected(core::IoError::other(cache.error().message()));
  // The log has to be set before the cache is moved into the atlas on the next line.
  if (options.log) cache->set_log(options.log);
  return std::make_unique<FontAtlas>(std::move(*cache));
}

// ---- making and the loop's callbacks ---------------------------------------------------

WindowApp::WindowApp(WindowOptions options, std::unique_ptr<FrameHandler> handler, HostServices services,
                     Clock::time_point created)
    : options_(std::move(options)),
      services_(std::move(services)),
      handler_(std::move(handler)),
      deadline_(created),
      clock_(created),
      target_fps_(options_.target_fps) {
  // Starts the clock stopped, in step with suspended_by_platform_ being true at first. The first
  // resumed() then goes through show(), and the time before it counts as paused.
  clock_.suspend(created);
}

WindowApp WindowApp::make(WindowOptions options, std::unique_ptr<FrameHandler> handler, HostServices services) {
  // Read ahead of the call below, which moves from services; as an argument there it could be
  // evaluated after the move.
  const Clock::time_point created = services.now();
  return WindowApp(std::move(options), std::move(handler), std::move(services), created);
}

WindowApp::~WindowApp() = default;

// Only records the error and raises the exit flag; the loop finds them through exit_requested()
// and take_error(). A later failure replaces an earlier one.
void WindowApp::fail(core::IoError error) {
  error_ = std::move(error);
  exit_ = true;
}

// Keeps the window, surface, atlas and display in locals until all of them are made. A failure at
// any step records its error and releases what was made so far, leaving window_ empty.
bool WindowApp::open_window() {
  // Held in an optional so that the measurement can end before the atlas one begins, while the
  // function goes on.
  std::optional<perf::Scope> window_scope(perf::scope("startup.window"));
  SDL_Window* made = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      static_cast<int>(std::lround(options_.width)),
                                      static_cast<int>(std::lround(options_.height)),
                                      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (made == nullptr) {
    fail(core::IoError::other(SDL_GetError()));
    return false;
  }
  std::shared_ptr<SDL_Window> window(made, SDL_DestroyWindow);
  // The icon waits for the first frame: handing the X server every size
  // of it took longer than the whole frame.
  icon_pending_ = true;
  if (options_.least_grid) {
    // No smaller than the least grid of the smallest cells, so that some
    // zoom level always shows the pages whole.
    const ZoomLevel& smallest = zoom_levels.front();
    // The product is taken in 64 bits, so a large grid cannot wrap around before it is clamped.
    SDL_SetWindowMinimumSize(made, clamped_int(std::uint64_t{options_.least_grid->columns} * smallest.cell_width),
                             clamped_int(std::uint64_t{options_.least_grid->rows} * smallest.cell_height));
  }
  const SurfaceSize physical = physical_size_of(made);
  auto surface = SdlPixelSurface::make(made);
  if (!surface) {
    fail(core::to_io(surface.error()));
    return false;
  }
  const double scale = scale_of(made, physical);
  // The search starts from the last zoom level, so with a least grid the window opens at the
  // largest level that still holds it, whatever zoom_ was before.
  if (options_.least_grid) zoom_ = fitting_zoom(physical, scale, zoom_levels.size() - 1);
  const ZoomLevel base = zoom_levels[std::min(zoom_, zoom_levels.size() - 1)];
  window_scope.reset();
  const auto atlas_scope = perf::scope("startup.atlas");
  auto atlas = services_.atlas(options_, base);
  if (!atlas) {
    fail(std::move(atlas.error()));
    return false;
  }
  auto display = std::make_unique<WindowDisplay>(std::move(*atlas), std::move(*surface), scale);
  display->resize(physical.width, physical.height, zoom_);
  // A display draws into its window, so the old one goes before the window is replaced, the same
  // order as in destruction.
  display_.reset();
  window_ = std::move(window);
  display_ = std::move(display);
  return true;
}

void WindowApp::resumed() {
  // When the window cannot be made, the clock stays suspended and the recorded error ends the run.
  if (!window_ && !open_window()) return;
  suspended_by_platform_ = false;
  sync_suspension();
}

void WindowApp::suspended() {
  suspended_by_platform_ = true;
  sync_suspension();
}

std::optional<Clock::time_point> WindowApp::before_wait() {
  // Once a batch of events is over, no text can be expected for a waiting press. Its packet must
  // be queued before the check of pending_ below, so that it can wake a resting frame.
  flush_key();
  if (clock_.suspended()) return std::nullopt;
  const Clock::time_point now = services_.now();
  // A frame that asked to rest past its period (a still page) is not waited
  // for by input: the input's frame comes a period after the last one, as
  // it would have at the frame rate.
  if (!pending_.empty()) deadline_ = std::min(deadline_, std::max(last_frame_ + frame_time(target_fps_), now));
  // With a last frame at 100, a 10 ms period and a rest until 500, input seen at 104 moves the
  // deadline to 110, and input seen at 300 makes the frame due at once.
  if (now < deadline_) return deadline_;
  if (window_) redraw_ = true;
  // With a 10 ms period and a deadline at 100, a pass at 104 gives 110. A pass at 125 gives 125,
  // so one more frame follows at once and older missed periods are dropped. The frame itself may
  // still replace this deadline.
  deadline_ = std::max(deadline_ + frame_time(target_fps_), now);
  return deadline_;
}

void WindowApp::event(const SDL_Event& event) {
  if (in_frame_) {
    held_events_.push_back(event);
    return;
  }
  // A press is complete once the next event shows whether text followed it.
  if (event.type == SDL_TEXTINPUT && pending_key_ && pending_key_->windowID == event.text.windowID) {
    // The press is taken out of pending_key_ before it is handled, so no later flush can report it
    // twice.
    const SDL_KeyboardEvent key = *std::exchange(pending_key_, std::nullopt);
    drain_bridge();
    key_down(key, event.text.text);
    return;
  }
  // Any other event completes the waiting press first, which keeps packets in the order of the
  // events: a key and then a click arrive as key, click.
  flush_key();
  switch (event.type) {
    // Handled ahead of the window check below, because resumed() is what makes the window.
    case SDL_APP_WILLENTERBACKGROUND: suspended(); return;
    case SDL_APP_DIDENTERFOREGROUND: resumed(); return;
    default: break;
  }
  if (!window_) return;
  const Uint32 id = SDL_GetWindowID(window_.get());
  // A failed registration gives type 0, which must not match an event. The flag in data1 is
  // optional, but when given it has to live until the event is handled here.
  if (event.type == close_request_event_type() && event.type != 0) {
    if (auto* taken = static_cast<std::atomic<bool>*>(event.user.data1)) taken->store(false);
    drain_bridge();
    close_requested();
    return;
  }
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.windowID != id) return;
      drain_bridge();
      window_event(event.window);
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (event.key.windowID != id) return;
      drain_bridge();
      // Updated on releases too, so that later wheel and pointer packets carry the right
      // modifiers. Releases and modifier keys queue no key packet of their own.
      modifiers_ = modifiers_of(event.key.keysym.mod);
      if (event.type == SDL_KEYDOWN && !is_modifier_key(event.key.keysym.sym)) pending_key_ = event.key;
      return;
    case SDL_MOUSEMOTION:
      // SDL also reports touches as mouse events. They are skipped here and below, since the
      // finger events already report them.
      if (event.motion.windowID != id || event.motion.which == SDL_TOUCH_MOUSEID) return;
      drain_bridge();
      if (display_) {
        // SDL gives logical positions while cursor_ holds physical pixels: at scale 2, (100, 50)
        // is kept as (200, 100).
        const double scale = display_->scale_factor();
        cursor_ = {event.motion.x * scale, event.motion.y * scale};
      }
      pointer(PointerKind::Move, held_);
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.windowID != id || event.button.which == SDL_TOUCH_MOUSEID) return;
      drain_bridge();
      const auto button = button_of(event.button.button);
      if (!button) return;
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      held_ = down ? *button : PointerButton::None;
      // The position comes from the last motion or touch, so a click before any of these is
      // dropped, though held_ has already changed.
      if (cursor_) pointer(down ? PointerKind::Down : PointerKind::Up, *button);
      return;
    }
    case SDL_MOUSEWHEEL:
      if (event.wheel.windowID != id || event.wheel.which == SDL_TOUCH_MOUSEID) return;
      drain_bridge();
      wheel(event.wheel);
      return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (event.tfinger.windowID != id || !display_) return;
      drain_bridge();
      const SurfaceSize size = display_->physical_size();
      // Finger positions run from 0 to 1 across the window, so 0.5 on a width of 1600 pixels is
      // 800. A touch then acts as the left button.
      cursor_ = {event.tfinger.x * size.width, event.tfinger.y * size.height};
      const PointerKind kind = event.type == SDL_FINGERDOWN     ? PointerKind::Down
                               : event.type == SDL_FINGERMOTION ? PointerKind::Move
                                                                : PointerKind::Up;
      held_ = kind == PointerKind::Up ? PointerButton::None : PointerButton::Left;
      pointer(kind, PointerButton::Left);
      return;
    }
    default: return;
  }
}

// ---- window events ---------------------------------------------------------------------

void WindowApp::window_event(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: size_changed(); return;
    case SDL_WINDOWEVENT_CLOSE: close_requested(); return;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST:
      pending_.push_back(InputPacket{InputPacket::Focus{event.event == SDL_WINDOWEVENT_FOCUS_GAINED}});
      return;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      occluded_ = true;
      sync_suspension();
      return;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      occluded_ = false;
      sync_suspension();
      return;
    case SDL_WINDOWEVENT_EXPOSED:
      // What the window showed is gone: the frame this asks for copies the
      // whole image, even when nothing in it changed.
      if (display_) display_->exposed();
      // Runs the frame within the event instead of waiting for a redraw; with the clock suspended
      // it does nothing.
      dispatch_frame();
      return;
    default: return;
  }
}

// Closing is a question to the handler: the host exits only if the frame that receives the packet
// answers with quit.
void WindowApp::close_requested() {
  pending_.push_back(InputPacket{InputPacket::Close{}});
  if (clock_.suspended()) {
    // Hidden windows run no frames; this one is answered at once.
    run_frame();
  } else {
    redraw_ = true;
  }
}

void WindowApp::size_changed() {
  if (!display_) return;
  const SurfaceSize physical = physical_size_of(window_.get());
  // The new scale has to be in place first, since the zoom fit on the next line reads it.
  display_->set_scale_factor(scale_of(window_.get(), physical));
  // Too small for the least grid at this level: one level out or more.
  const std::size_t level = fitting_zoom(physical, display_->scale_factor(), zoom_);
  const bool stepped_out = std::exchange(zoom_, level) != level;
  // The resize stands first in the condition so that it runs in either case. A changed level is
  // reported even if the resize alone would not call for it.
  if (display_->resize(physical.width, physical.height, zoom_) || stepped_out) {
    const auto& layout = display_->layout();
    pending_.push_back(InputPacket{InputPacket::Resize{layout.columns, layout.rows}});
  }
  redraw_ = true;
}

// The starting level decides the use: opening starts from the last level, a size change from the
// current one, so a growing window does not zoom back in, and a zoom step tests the level it
// wants.
std::size_t WindowApp::fitting_zoom(SurfaceSize physical, double scale, std::size_t level) const {
  if (!options_.least_grid) return level;
  return fitting_level(physical.width, physical.height, scale, level, options_.least_grid->columns,
                       options_.least_grid->rows);
}

// ---- keys and pointers -----------------------------------------------------------------

void WindowApp::flush_key() {
  if (!pending_key_) return;
  const SDL_KeyboardEvent key = *std::exchange(pending_key_, std::nullopt);
  // Empty text means the press produced none, so no text packet follows the key.
  key_down(key, "");
}

// Tries the semantic mapping first, then the zoom shortcuts, then an ordinary key. A zoom shortcut
// ends here even when the level cannot change, so the application does not see it.
void WindowApp::key_down(const SDL_KeyboardEvent& event, std::string_view text) {
  const input::window::WindowKey key = window_key(event.keysym, text);
  const bool repeat = event.repeat != 0;
  if (auto back = input::window::map_window_semantic_key_packet(key, repeat)) {
    pending_.push_back(std::move(*back));
    return;
  }
  if (modifiers_.ctrl) {
    if (auto step = zoom_step_of(event.keysym.sym, text)) {
      apply_zoom_step(*step);
      return;
    }
  }
  const auto code = input::window::map_window_key_code(key, modifiers_);
  if (!code) return;
  pending_.push_back(InputPacket{InputPacket::Key{*code, modifiers_, repeat ? input::KeyState::Repeat : input::KeyState::Press}});
  // Typing "a" queues a key packet and then a text packet, while Ctrl or Alt with it queues just
  // the key. The text is copied because it points into the SDL event.
  if (std::holds_alternative<char32_t>(code->value) && !modifiers_.ctrl && !modifiers_.alt && !text.empty()) {
    pending_.push_back(InputPacket{InputPacket::Text{std::string(text)}});
  }
}

void WindowApp::wheel(const SDL_MouseWheelEvent& event) {
  const float flip = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
  const std::int32_t dx = sign_of(event.preciseX * flip);
  // SDL counts scrolling up as positive and the packets count down as positive, hence the sign: a
  // preciseY of 0.25 that is not flipped gives -1.
  const std::int32_t dy = -sign_of(event.preciseY * flip);
  if (modifiers_.ctrl && dy != 0) {
    // Undoes the sign change above, so Ctrl with the wheel turned up raises the zoom by one level.
    apply_zoom_step(-dy);
    return;
  }
  if (cursor_) pointer(PointerKind::Scroll, PointerButton::None, dx, dy);
}

void WindowApp::pointer(PointerKind kind, PointerButton button, std::int32_t dx, std::int32_t dy) {
  if (!display_ || !cursor_) return;
  const auto cell = presentation::pixel_to_cell(display_->layout(), cursor_->first, cursor_->second);
  // A position that falls on no cell queues nothing, whatever the kind of pointer event.
  if (!cell) return;
  pending_.push_back(InputPacket{InputPacket::Pointer{static_cast<std::uint32_t>(cell->first),
                                                      static_cast<std::uint32_t>(cell->second), dx, dy, kind, button,
                                                      modifiers_}});
}

// Called before an event of the window is handled, so that input method events collected until
// then stand ahead of that event's own packets.
void WindowApp::drain_bridge() {
  if (!bridge_) return;
  for (auto& method : bridge_->drain_events()) pending_.push_back(InputPacket{InputPacket::InputMethod{std::move(method)}});
}

void WindowApp::apply_zoom_step(std::int32_t delta) {
  const std::size_t level = step_zoom(zoom_, delta);
  if (level == zoom_) return;
  // Cells too large for the least grid would only replace the pages with a
  // request for a larger window.
  if (display_ && level > zoom_ && fitting_zoom(display_->physical_size(), display_->scale_factor(), level) < level) {
    return;
  }
  zoom_ = level;
  // Without a display the level just waits in zoom_, where open_window() picks it up unless a
  // least grid decides instead.
  if (!display_) return;
  const SurfaceSize physical = display_->physical_size();
  display_->resize(physical.width, physical.height, zoom_);
  // The cells changed size even when their count did not.
  const auto& layout = display_->layout();
  pending_.push_back(InputPacket{InputPacket::Resize{layout.columns, layout.rows}});
}

// ---- the frame and visibility -------------------------------------------------------------

void WindowApp::dispatch_frame() {
  if (clock_.suspended()) return;
  run_frame();
}

void WindowApp::run_frame() {
  // Brings a waiting press and the bridge's events into this frame instead of the next. If there
  // is no display, they stay in pending_.
  flush_key();
  drain_bridge();
  if (!display_) return;
  if (bridge_) {
    // The bridge sees the pointer packets before the handler does, and they remain queued for the
    // handler.
    for (const InputPacket& packet : pending_) {
      if (const auto* p = std::get_if<InputPacket::Pointer>(&packet.value)) bridge_->pointer(*p);
    }
  }
  const Clock::time_point now = services_.now();
  last_frame_ = now;
  const auto [elapsed, dt] = clock_.sample(now);
  // Events that arrive during the frame collect anew.
  std::vector<InputPacket> packets = std::exchange(pending_, {});
  // While this is set, event() only stores what arrives, so a handler that pumps SDL's queue
  // cannot start a second frame inside this one.
  in_frame_ = true;
  auto control = handler_->frame(FrameInput{now, elapsed, *display_, packets, dt});
  in_frame_ = false;
  if (!control) {
    // The packets stay, ahead of anything that came meanwhile.
    pending_.insert(pending_.begin(), std::make_move_iterator(packets.begin()), std::make_move_iterator(packets.end()));
    fail(std::move(control.error()));
  } else {
    target_fps_ = control->target_fps;
    // Replaces the deadline before_wait() has already moved on; without a named moment that one
    // stands.
    if (control->next_frame_at) deadline_ = *control->next_frame_at;
    if (bridge_) {
      const auto& layout = display_->layout();
      const SurfaceSize physical = display_->physical_size();
      bridge_->apply(*control, input::method::InputMethodGeometry{physical.width, physical.height, layout.offset_x,
                                                                  layout.offset_y, layout.cell_width,
                                                                  layout.cell_height});
    }
    // Raised but not lowered, so a later frame cannot take back an exit already asked for.
    if (control->quit) exit_ = true;
    // Clears the flag as it reads it, so the icon is set once; a failed frame does not get here
    // and leaves it pending.
    if (std::exchange(icon_pending_, false)) set_icon(window_.get(), options_.icons);
  }
  if (!hiding_) hear_held_events();
}

void WindowApp::hear_held_events() {
  // The list is emptied before the replay, because a replayed event may run a frame that holds new
  // events, and those must not grow the list being walked.
  for (const SDL_Event& held : std::exchange(held_events_, {})) event(held);
}

void WindowApp::sync_suspension() {
  // Compares the wanted state with the clock's, so repeated events change nothing. The platform
  // outranks the window: one restored in the background stays suspended until resumed() clears the
  // flag.
  if (suspended_by_platform_) {
    if (!clock_.suspended()) hide();
    return;
  }
  if (occluded_ && !clock_.suspended()) {
    hide();
  } else if (!occluded_ && clock_.suspended()) {
    show();
  }
}

void WindowApp::hide() {
  if (bridge_) bridge_->suspend();
  pending_.push_back(InputPacket{InputPacket::Visibility{false}});
  // The application sees the packet while the clock still runs. What came
  // during that frame (a frame may pump SDL's queue: the gamepads, the
  // sound) is heard once the clock stands still: heard before, the window
  // shown again or a close would find it still running, and then wait for
  // frames that a hidden window never runs.
  hiding_ = true;
  dispatch_frame();
  hiding_ = false;
  // Reads the time anew, so the last visible frame's own duration still counts as running time.
  clock_.suspend(services_.now());
  hear_held_events();
}

void WindowApp::show() {
  const Clock::time_point now = services_.now();
  clock_.resume(now);
  if (bridge_) bridge_->resume();
  // Drops the deadline from before the pause, which may lie far ahead if the last frame asked for
  // a long rest.
  deadline_ = now;
  pending_.push_back(InputPacket{InputPacket::Visibility{true}});
  redraw_ = true;
}

}  // namespace qartore::host::window

// Xlib's macros (None, Status, Bool) would rename the engine's names: this
// side compiles on its own, and Xlib comes last.
#include "qartore/host/window/x11.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qartore::host::window {
namespace {

std::function<void()>& lost_action() {
  static std::function<void()> action;
  return action;
}

std::atomic<bool> connection_lost{false};

int on_io_error(::Display*) {
  // The action may meet the lost display again (through a handler of its
  // own): the second time ends at once.
  if (!connection_lost.exchange(true) && lost_action()) lost_action()();
  std::fflush(nullptr);
  ::_exit(0);
}

struct X11Window {
  ::Display* display = nullptr;
  ::Window window = 0;
};

std::optional<X11Window> x11_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return X11Window{info.info.x11.display, info.info.x11.window};
}

}  // namespace

bool set_icon_sizes(SDL_Window* window, std::span<const image::RgbaImage> icons) {
  const auto x = x11_window(window);
  if (!x) return false;
  // Width, height, then the pixels as ARGB, one `long` each (Xlib's form of
  // 32-bit property items), for every size in turn.
  std::vector<unsigned long> items;
  for (const image::RgbaImage& icon : icons) {
    const std::size_t count = std::size_t{icon.width} * icon.height;
    if (count == 0 || icon.pixels.size() < count * 4) continue;
    items.push_back(icon.width);
    items.push_back(icon.height);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = &icon.pixels[i * 4];
      items.push_back((static_cast<unsigned long>(p[3]) << 24) | (static_cast<unsigned long>(p[0]) << 16) |
                      (static_cast<unsigned long>(p[1]) << 8) | p[2]);
    }
  }
  if (items.empty()) return false;
  const Atom property = XInternAtom(x->display, "_NET_WM_ICON", False);
  XChangeProperty(x->display, x->window, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  XFlush(x->display);
  return true;
}

bool clear_to_black(SDL_Window* window) {
  const auto x = x11_window(window);
  if (!x) return false;
  // The surface's pixels are 0x00RRGGBB on a TrueColor visual, where black is 0.
  XSetWindowBackground(x->display, x->window, 0);
  XClearWindow(x->display, x->window);
  XFlush(x->display);
  return true;
}

void watch_display_connection(std::function<void()> on_lost) {
  lost_action() = std::move(on_lost);
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  XSetIOErrorHandler(on_io_error);
}

bool video_starts_on_any_thread() { return true; }

}  // namespace qartore::host::window

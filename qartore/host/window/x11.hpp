// What the window host asks of Xlib itself, where SDL's X11 driver leaves a
// gap. On other systems, and for a window SDL shows by another driver,
// these do nothing.
//
//   set_icon_sizes            every size of the window's icon, not SDL's one
//   watch_display_connection  a lost X connection saves and ends the run cleanly
//   clear_to_black            a black window background, shown at once and after every expose
//   video_starts_on_any_thread  whether SDL's video may start beside the window's thread
#pragma once

#include <SDL2/SDL.h>

#include <functional>
#include <span>

#include "qartore/image/image.hpp"

namespace qartore::host::window {

// Gives an X11 window its icon at every size in `icons` (_NET_WM_ICON holds
// a list, and a task bar or switcher picks the size drawn nearest its own;
// SDL gives one). False when nothing was set.
bool set_icon_sizes(SDL_Window* window, std::span<const image::RgbaImage> icons);

// Xlib answers a lost connection (the X server ended, another client killed
// the window's connection) by ending the process with status 1. Once SDL's
// X11 driver runs, this replaces that with `on_lost` and then the end of the
// process with status 0: nothing may return to Xlib, so `on_lost` is the
// last thing the program does (flush what must be kept; touch no display).
// An empty `on_lost` takes the handler's duty back; the handler stays.
void watch_display_connection(std::function<void()> on_lost);

// Gives an X11 window a black background and clears it to that now: the
// server then fills the window, and every part of it exposed later, with
// black of its own, and nothing black needs sending. False when nothing
// was set (another driver, or no window).
bool clear_to_black(SDL_Window* window);

// Whether SDL's video may start on another thread than the one that then
// opens the window and takes its events (not on Windows).
bool video_starts_on_any_thread();

}  // namespace qartore::host::window

#include "qartore/host/window/x11.hpp"

namespace qartore::host::window {

bool set_icon_sizes(SDL_Window*, std::span<const image::RgbaImage>) { return false; }

bool clear_to_black(SDL_Window*) { return false; }

void watch_display_connection(std::function<void()>) {}

// A window's messages go to the thread that made it, and SDL makes windows
// of its own as its video starts.
bool video_starts_on_any_thread() { return false; }

}  // namespace qartore::host::window

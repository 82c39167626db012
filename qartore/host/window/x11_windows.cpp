#include "qartore/host/window/x11.hpp"

namespace qartore::host::window {

bool set_icon_sizes(SDL_Window*, std::span<const image::RgbaImage>) { return false; }

bool clear_to_black(SDL_Window*) { return false; }

void watch_display_connection(std::function<void()>) {}

}  // namespace qartore::host::window

// The game's window: the options the window host is given.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/assets/store.hpp"
#include "qartore/host/window/options.hpp"
#include "qartore/image/image.hpp"

namespace qarto::fb {

// The window's icon, Grassy, at each size it is drawn for, smallest first:
// "icons/grassy-16.png" and so on (the Windows build makes its icon
// resource from the same files).
inline constexpr std::array<std::uint32_t, 7> window_icon_sizes{16, 24, 32, 48, 64, 128, 256};
std::string window_icon_path(std::uint32_t size);

// "qarto", 960 × 720 logical pixels, the built-in fonts, the game's log for
// uncovered glyphs, the frame rate, and Grassy as the icon at every size
// that decodes.
qartore::host::window::WindowOptions window_options(std::uint32_t target_fps);

// The icon's sizes from the store, smallest first; a size that cannot be
// read or decoded is left out, and `log` told in one line.
std::vector<qartore::image::RgbaImage> window_icons(const qartore::assets::AssetStore& store,
                                                    const std::function<void(std::string_view)>& log);

}  // namespace qarto::fb

// The game's window: the options the window host is given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "qartore/assets/store.hpp"
#include "qartore/host/window/options.hpp"
#include "qartore/image/image.hpp"

namespace qarto::fb {

// The window's icon, Grassy.
inline constexpr std::string_view window_icon_path = "icons/grassy.png";

// "qarto", 960 × 720 logical pixels, the built-in fonts, the game's log for
// uncovered glyphs, the frame rate, and Grassy as the icon when it decodes.
qartore::host::window::WindowOptions window_options(std::uint32_t target_fps);

// The icon from the store; none when it cannot be read or decoded, which
// `log` is told in one line.
std::optional<qartore::image::RgbaImage> window_icon(const qartore::assets::AssetStore& store,
                                                    const std::function<void(std::string_view)>& log);

}  // namespace qarto::fb

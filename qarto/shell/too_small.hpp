// The frame shown instead of the shell while the display is smaller than the
// smallest size the pages are laid out for: a cut page would hide the
// fastext row, the HUD or the player's snake without saying why. While it
// shows, the application neither advances the shell nor passes it input, so
// a game in play waits where it was.
#pragma once

#include <cstdint>

#include "qartore/render/buffer.hpp"

namespace qarto::shell {

inline constexpr std::int32_t smallest_columns = 80;
inline constexpr std::int32_t smallest_rows = 24;

// At least 80 columns and 24 rows.
bool fits_smallest_size(std::uint32_t columns, std::uint32_t rows);

// What the player can enlarge: the terminal the game runs in, or its own window.
enum class FrameHost : std::uint8_t { Terminal, Window };

// "enlarge the terminal to at least 80 × 24" (in a window: "enlarge the
// window …" and "or zoom out with Ctrl and -") and, under it, the size it
// has now, centred on black; words wrap onto more lines when the width is
// short.
qartore::render::Buffer too_small_frame(std::uint32_t columns, std::uint32_t rows,
                                        FrameHost host = FrameHost::Terminal);

}  // namespace qarto::shell

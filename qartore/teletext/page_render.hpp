// Drawing a teletext page into an 80 by 25 cell buffer, two buffer columns per
// teletext cell, in the eight teletext colours (full intensity is 254).
// Flashing text shows for half a second and hides for the next half.
#pragma once

#include <cstdint>

#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/teletext/present.hpp"
#include "qartore/teletext/service.hpp"

namespace qartore::teletext {

inline constexpr std::int32_t kBufferWidth = 2 * kColumns;
inline constexpr std::int32_t kBufferHeight = kRows;
// How long flashing text shows, and then hides.
inline constexpr std::int32_t kFlashHalfPeriodMs = 500;

// Teletext colour index to RGB; indices above 7 are white.
render::Color palette_color(std::uint8_t index);

// Decodes (revealing concealed text when asked), presents and draws the page
// at `time_seconds` (the flash phase); a fresh buffer identity each call.
render::Buffer render_page(const PageRecord& page, bool reveal, float time_seconds);
// The same for rows already presented.
render::Buffer render_presented(const PresentedPage& page, float time_seconds);

}  // namespace qartore::teletext

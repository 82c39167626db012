/*
 * Maps the game's transition styles to their keys and to the engine's styles through one table
 * whose row position is the style's number. Key and engine lookups index that table directly,
 * while the search by key walks the styles in number order and compares each row's key. Building
 * an engine transition relies on the same table, reached through the style's implicit conversion.
 */
#include "qarto/render/transition/style.hpp"

#include "qarto/render/transition/snake_wipe.hpp"

namespace qarto::render::transition {
namespace {

using Builtin = qartore::render::TransitionStyle::Builtin;
using Custom = qartore::render::TransitionStyle::Custom;

struct Row {
  std::string_view key;
  qartore::render::TransitionStyle engine;
};

// In the game's number order: the one table that turns the game's numbers
// into the engine's styles.
const std::array<Row, 16>& rows() {
  // Built once, on the first call. Row order must follow TransitionStyle::Id, as nothing but
  // position ties them: SnakeWipeUp is 7, so its row is the eighth.
  static const std::array<Row, 16> table{{
      {"vertical_shutter", Builtin::VerticalShutter},
      {"horizontal_curtain", Builtin::HorizontalCurtain},
      {"spotlight", Builtin::Spotlight},
      {"checkerboard", Builtin::Checkerboard},
      {"venetian_blinds", Builtin::VenetianBlinds},
      {"corruption", Builtin::Corruption},
      {"radar_sweep", Builtin::RadarSweep},
      {"snake_wipe_up", Custom{"qarto.SnakeWipeUp", wipe_up, snake_wipe_steps}},
      {"snake_wipe_down", Custom{"qarto.SnakeWipeDown", wipe_down, snake_wipe_steps}},
      {"snake_wipe_left", Custom{"qarto.SnakeWipeLeft", wipe_left, snake_wipe_steps}},
      {"snake_wipe_right", Custom{"qarto.SnakeWipeRight", wipe_right, snake_wipe_steps}},
      {"fade", Builtin::Fade},
      {"slide_up", Builtin::SlideUp},
      {"slide_down", Builtin::SlideDown},
      {"slide_left", Builtin::SlideLeft},
      {"slide_right", Builtin::SlideRight},
  }};
  return table;
}

// The id must lie in 0 to 15; the index is not checked.
const Row& row(TransitionStyle style) { return rows()[static_cast<std::size_t>(style.id())]; }

}  // namespace

std::optional<TransitionStyle> TransitionStyle::from_key(std::string_view key) {
  for (const TransitionStyle style : transition_styles) {
    // Keys are distinct, so the first match is the only one.
    if (row(style).key == key) return style;
  }
  return std::nullopt;
}

std::string_view TransitionStyle::key() const { return row(*this).key; }

qartore::render::TransitionStyle TransitionStyle::engine_style() const { return row(*this).engine; }

qartore::render::Transition with_style_at(qartore::render::Color fg, qartore::render::Color bg,
                                          TransitionStyle style, float progress, std::uint32_t seed) {
  return qartore::render::Transition::with_style_at(fg, bg, style, progress, seed);
}

}  // namespace qarto::render::transition

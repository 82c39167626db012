// The game's page transitions: its sixteen styles (the engine's twelve and
// four snake wipes) with their keys, and the one place where the game's
// numbering becomes the engine's styles.
//
//   TransitionStyle   the game's style, numbered as in its saved data
//   from_key          exact keys, case-sensitive
//   engine_style      the engine style a game style stands for
//   with_style_at     an engine transition at a progress
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "qartore/render/transition.hpp"

namespace qarto::render::transition {

class TransitionStyle {
 public:
  // The game's numbers; they differ from the engine's (the snake wipes sit
  // between radar sweep and fade).
  enum class Id : std::uint8_t {
    VerticalShutter = 0,
    HorizontalCurtain = 1,
    Spotlight = 2,
    Checkerboard = 3,
    VenetianBlinds = 4,
    Corruption = 5,
    RadarSweep = 6,
    SnakeWipeUp = 7,
    SnakeWipeDown = 8,
    SnakeWipeLeft = 9,
    SnakeWipeRight = 10,
    Fade = 11,
    SlideUp = 12,
    SlideDown = 13,
    SlideLeft = 14,
    SlideRight = 15,
  };

  constexpr TransitionStyle(Id id) : id_(id) {}  // NOLINT: ids convert

  // Exactly one of the sixteen keys ("vertical_shutter" … "slide_right");
  // anything else, other case included, is none.
  static std::optional<TransitionStyle> from_key(std::string_view key);

  constexpr Id id() const { return id_; }
  std::string_view key() const;
  // The engine style: a built-in one, or the named snake wipe with its plan
  // and 80 steps.
  qartore::render::TransitionStyle engine_style() const;
  operator qartore::render::TransitionStyle() const { return engine_style(); }  // NOLINT: converts on purpose

  friend constexpr bool operator==(TransitionStyle, TransitionStyle) = default;

 private:
  Id id_;
};

// All sixteen in number order.
inline constexpr std::array<TransitionStyle, 16> transition_styles{
    TransitionStyle::Id::VerticalShutter, TransitionStyle::Id::HorizontalCurtain, TransitionStyle::Id::Spotlight,
    TransitionStyle::Id::Checkerboard,    TransitionStyle::Id::VenetianBlinds,    TransitionStyle::Id::Corruption,
    TransitionStyle::Id::RadarSweep,      TransitionStyle::Id::SnakeWipeUp,       TransitionStyle::Id::SnakeWipeDown,
    TransitionStyle::Id::SnakeWipeLeft,   TransitionStyle::Id::SnakeWipeRight,    TransitionStyle::Id::Fade,
    TransitionStyle::Id::SlideUp,         TransitionStyle::Id::SlideDown,         TransitionStyle::Id::SlideLeft,
    TransitionStyle::Id::SlideRight,
};

// The steps of every snake wipe.
inline constexpr std::uint16_t snake_wipe_steps = 80;

// The engine transition of `style` in the given accent colours, its step
// nearest to `progress` (clamped to 0 … 1; NaN gives step 0) and `seed` as
// its extra value.
qartore::render::Transition with_style_at(qartore::render::Color fg, qartore::render::Color bg,
                                          TransitionStyle style, float progress, std::uint32_t seed);

}  // namespace qarto::render::transition

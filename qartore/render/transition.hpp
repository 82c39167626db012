// Page transition styles: the twelve built into the engine, and named custom
// styles whose plan function fills a transition plan. A style is a plain
// value; the render resources keep a table of styles by key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "qartore/core/debug.hpp"

namespace qartore::render {

struct Transition;
class TransitionPlan;

// Fills `plan` for the frame of `transition`; a plain function, no state.
using TransitionPlanFn = void (*)(const Transition& transition, TransitionPlan& plan);

class TransitionStyle {
 public:
  // In their fixed order: the order of the key table.
  enum class Builtin : std::uint8_t {
    VerticalShutter,
    HorizontalCurtain,
    Spotlight,
    Checkerboard,
    VenetianBlinds,
    Corruption,
    RadarSweep,
    Fade,
    SlideUp,
    SlideDown,
    SlideLeft,
    SlideRight,
  };
  struct Custom {
    std::string_view name;  // program-lifetime text; the style's key
    TransitionPlanFn plan = nullptr;
    std::uint16_t steps = 0;
    friend bool operator==(const Custom&, const Custom&) = default;
  };

  TransitionStyle(Builtin style) : value_(style) {}  // NOLINT: styles convert
  TransitionStyle(Custom style) : value_(style) {}   // NOLINT

  // "vertical_shutter", ..., "slide_right"; a custom style's name.
  std::string_view key() const;
  // Exactly one of the twelve built-in keys (case-sensitive); custom names give none.
  static std::optional<TransitionStyle> from_key(std::string_view key);

  const Builtin* builtin() const { return std::get_if<Builtin>(&value_); }
  const Custom* custom() const { return std::get_if<Custom>(&value_); }

  friend bool operator==(const TransitionStyle&, const TransitionStyle&) = default;

 private:
  std::variant<Builtin, Custom> value_;
};

inline constexpr std::array<TransitionStyle::Builtin, 12> builtin_transition_styles{
    TransitionStyle::Builtin::VerticalShutter, TransitionStyle::Builtin::HorizontalCurtain,
    TransitionStyle::Builtin::Spotlight,       TransitionStyle::Builtin::Checkerboard,
    TransitionStyle::Builtin::VenetianBlinds,  TransitionStyle::Builtin::Corruption,
    TransitionStyle::Builtin::RadarSweep,      TransitionStyle::Builtin::Fade,
    TransitionStyle::Builtin::SlideUp,         TransitionStyle::Builtin::SlideDown,
    TransitionStyle::Builtin::SlideLeft,       TransitionStyle::Builtin::SlideRight,
};

// Fade; Custom("qarto.SnakeWipeUp")
core::DebugRepr debug_repr(const TransitionStyle& style);

}  // namespace qartore::render

/*
 * Maps transition styles to keys, debug names and step counts, and turns a float progress into a
 * step. Built-in styles look up one table by their enum value, while custom styles carry their own
 * data. A caller's progress becomes a discrete step through step_at, and full_progress turns the
 * step back into a fraction for drawing.
 */
#include "qartore/render/transition.hpp"

#include "qartore/core/numbers.hpp"

namespace qartore::render {
namespace {

struct BuiltinInfo {
  std::string_view key;
  std::string_view variant;
  std::uint16_t steps;
};

// Indexed by TransitionStyle::Builtin.
constexpr std::array<BuiltinInfo, 12> builtin_info{{
    {"vertical_shutter", "VerticalShutter", 28},
    {"horizontal_curtain", "HorizontalCurtain", 28},
    {"spotlight", "Spotlight", 32},
    {"checkerboard", "Checkerboard", 28},
    {"venetian_blinds", "VenetianBlinds", 28},
    {"corruption", "Corruption", 36},
    {"radar_sweep", "RadarSweep", 36},
    {"fade", "Fade", 48},
    {"slide_up", "SlideUp", 28},
    {"slide_down", "SlideDown", 28},
    {"slide_left", "SlideLeft", 28},
    {"slide_right", "SlideRight", 28},
}};

}  // namespace

std::string_view TransitionStyle::key() const {
  if (const auto* b = builtin()) return builtin_info[static_cast<std::size_t>(*b)].key;
  // The variant holds one of the two alternatives, so custom() is not null once builtin() was.
  return custom()->name;
}

std::optional<TransitionStyle> TransitionStyle::from_key(std::string_view key) {
  for (Builtin style : builtin_transition_styles)
    if (builtin_info[static_cast<std::size_t>(style)].key == key) return TransitionStyle(style);
  return std::nullopt;
}

core::DebugRepr debug_repr(const TransitionStyle& style) {
  if (const auto* b = style.builtin())
    return core::DebugRepr::leaf(std::string(builtin_info[static_cast<std::size_t>(*b)].variant));
  return core::DebugRepr::tuple("Custom", {core::debug_repr(style.custom()->name)});
}

std::uint16_t transition_steps(const TransitionStyle& style) {
  if (const auto* b = style.builtin()) return builtin_info[static_cast<std::size_t>(*b)].steps;
  const std::uint16_t steps = style.custom()->steps;
  return steps == 0 ? 1 : steps;
}

std::uint16_t Transition::step_at(float progress, std::uint16_t steps) {
  // The NaN-ignoring min and max turn a NaN progress into 0.
  const float fraction = core::min_f(1.0f, core::max_f(0.0f, progress));
  // With 28 steps, 0.3 gives 8.4 and so step 8, while 0.125 gives 3.5 and so step 4.
  const float step = core::round_half_away(fraction * static_cast<float>(steps));
  return core::clamp_cast<std::uint16_t>(core::saturating_cast<std::int32_t>(step));
}

float Transition::full_progress() const {
  // With 28 steps, step 27 gives 1 and step 28 about 1.04; counts of 0 and 1 both divide by 1.
  const int last = steps == 0 ? 0 : steps - 1;
  return static_cast<float>(step) / static_cast<float>(last < 1 ? 1 : last);
}

}  // namespace qartore::render

#include "qartore/render/transition.hpp"

namespace qartore::render {
namespace {

struct StyleNames {
  std::string_view key;
  std::string_view variant;
};

// Indexed by TransitionStyle::Builtin.
constexpr std::array<StyleNames, 12> builtin_names{{
    {"vertical_shutter", "VerticalShutter"},
    {"horizontal_curtain", "HorizontalCurtain"},
    {"spotlight", "Spotlight"},
    {"checkerboard", "Checkerboard"},
    {"venetian_blinds", "VenetianBlinds"},
    {"corruption", "Corruption"},
    {"radar_sweep", "RadarSweep"},
    {"fade", "Fade"},
    {"slide_up", "SlideUp"},
    {"slide_down", "SlideDown"},
    {"slide_left", "SlideLeft"},
    {"slide_right", "SlideRight"},
}};

}  // namespace

std::string_view TransitionStyle::key() const {
  if (const auto* b = builtin()) return builtin_names[static_cast<std::size_t>(*b)].key;
  return custom()->name;
}

std::optional<TransitionStyle> TransitionStyle::from_key(std::string_view key) {
  for (Builtin style : builtin_transition_styles)
    if (builtin_names[static_cast<std::size_t>(style)].key == key) return TransitionStyle(style);
  return std::nullopt;
}

core::DebugRepr debug_repr(const TransitionStyle& style) {
  if (const auto* b = style.builtin())
    return core::DebugRepr::leaf(std::string(builtin_names[static_cast<std::size_t>(*b)].variant));
  return core::DebugRepr::tuple("Custom", {core::debug_repr(style.custom()->name)});
}

}  // namespace qartore::render

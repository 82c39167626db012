// The engine's one colour value: an RGB triple of 8-bit channels, with the
// optional colour cells and attributes carry, and their JSON forms.
//   Color                     the value (no alpha, no named colours)
//   Color::scaled             per-channel multiply, rounded and clamped
//   read_color / write_color  {"r", "g", "b"} (an [r, g, b] array reads too)
//   read_optional_color ...   null for absent, else the colour form
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "qartore/core/debug.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/json/error.hpp"
#include "qartore/json/value.hpp"

namespace qartore::json {
class Node;
}

namespace qartore::render {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  friend constexpr bool operator==(Color, Color) = default;

  // Each channel times `factor`, rounded half away from zero, saturated to
  // 16 bits (NaN gives 0) and clamped to 0..255.
  Color scaled(float factor) const {
    return {scale_channel(r, factor), scale_channel(g, factor), scale_channel(b, factor)};
  }

 private:
  static std::uint8_t scale_channel(std::uint8_t c, float factor) {
    const float product = static_cast<float>(c) * factor;
    const auto wide = core::saturating_cast<std::int16_t>(core::round_half_away(product));
    return core::clamp_cast<std::uint8_t>(wide);
  }
};

using OptionalColor = std::optional<Color>;

inline core::DebugRepr debug_repr(Color c) {
  return core::DebugRepr::record(
      "Color", {core::debug_field("r", c.r), core::debug_field("g", c.g), core::debug_field("b", c.b)});
}

// A channel of sRGB as linear light, 0 to 1 (the sRGB transfer curve undone).
double srgb_to_linear(std::uint8_t channel);

// Björn Ottosson's OKLab: equal distances look about equally different, and
// lightness moves without turning the hue.
struct OkLab {
  double l = 0.0;
  double a = 0.0;
  double b = 0.0;
};
OkLab to_oklab(Color c);

// JSON forms. Reading accepts the same shapes on every route; errors name the
// type as "struct Color".
json::Result<Color> read_color(const json::Node& node);
json::Value write_color(Color c);
json::Result<OptionalColor> read_optional_color(const json::Node& node);
json::Value write_optional_color(const OptionalColor& c);

}  // namespace qartore::render

template <>
struct std::hash<qartore::render::Color> {
  std::size_t operator()(qartore::render::Color c) const noexcept {
    return (static_cast<std::size_t>(c.r) << 16) | (static_cast<std::size_t>(c.g) << 8) | c.b;
  }
};

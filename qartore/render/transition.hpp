// Page transitions: one frame of the change from a `from` picture to a `to`
// picture at a discrete step. Twelve styles are built into the engine; named
// custom styles fill a transition plan (transition_plan.hpp) through a plain
// function. Styles and transitions are plain values: callers build a fresh
// `Transition` for every frame and compose it; nothing is kept between frames.
//
//   TransitionStyle   a built-in style or a custom one; keys for the resources' table
//   Transition        colours, seed, step and step count; compose
//   glitch glyphs     the block glyphs of the corruption and radar sweep styles
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "qartore/core/debug.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/transition_plan.hpp"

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

// The step count of a style: 28 for the shutter, curtain, checkerboard, blinds
// and slides, 32 spotlight, 36 corruption and radar sweep, 48 fade; a custom
// style's own count, and 1 when that is 0.
std::uint16_t transition_steps(const TransitionStyle& style);

struct Transition {
  TransitionStyle style = TransitionStyle::Builtin::Fade;
  // The accent colours: bars, pattern cells and glitch glyphs.
  Color fg;
  Color bg;
  // Varies the fade's dither; custom plans may read it.
  std::uint32_t seed = 0;
  // 0 ... steps.
  std::uint16_t step = 0;
  // The style's count (48: the fade's); `make` and `with_style_at` set it.
  std::uint16_t steps = 48;

  // Step 0, seed 0, the style's step count.
  static Transition make(Color fg, Color bg, const TransitionStyle& style) {
    return Transition{style, fg, bg, 0, 0, transition_steps(style)};
  }
  // The step nearest to `progress` (clamped to 0 ... 1, NaN as 0) of the
  // style's steps, halves rounded up. Any value convertible to a style serves,
  // so a game's own style enumeration converts on the way in.
  template <typename Style>
    requires std::convertible_to<const Style&, TransitionStyle>
  static Transition with_style_at(Color fg, Color bg, const Style& style, float progress, std::uint32_t seed) {
    Transition t = make(fg, bg, TransitionStyle(style));
    t.seed = seed;
    t.step = step_at(progress, t.steps);
    return t;
  }

  // step / max(steps − 1, 1): 1 at step steps − 1, above 1 at step steps.
  float full_progress() const;

  // The frame at the current step: a new buffer of the smaller of the two
  // pictures' widths and heights (at least 1 by 1). Never fails.
  Buffer compose(const Buffer& from, const Buffer& to) const;
  // The same frame painted into `out` (remade at the frame's size, a new
  // identity), planned in `plan`: a caller that composes a transition every
  // frame keeps both and allocates nothing once they have grown.
  void compose_into(const Buffer& from, const Buffer& to, Buffer& out, TransitionPlan& plan) const;

  friend bool operator==(const Transition&, const Transition&) = default;

 private:
  static std::uint16_t step_at(float progress, std::uint16_t steps);
};

// The six glyphs of the glitch styles, indexed 0 to 5: ▀ ▄ ▌ ▐ █ and a space.
inline constexpr std::array<std::string_view, 6> glitch_glyphs{"\u2580", "\u2584", "\u258C",
                                                               "\u2590", "\u2588", " "};

// The 16-bit xorshift (shifts 7, 9, 8) on the low 16 bits of `v` behind the
// fade's dither and the glitch glyphs.
constexpr std::uint16_t transition_noise(std::uint32_t v) {
  std::uint32_t s = v & 0xFFFFu;
  s ^= (s << 7) & 0xFFFFu;
  s ^= s >> 9;
  s ^= (s << 8) & 0xFFFFu;
  return static_cast<std::uint16_t>(s);
}

}  // namespace qartore::render

// The attribute declarations of the eight effect node types, and the options
// through which an application adjusts them: the default text of the scrolly
// and the choice lists offered for `effect.font` and `effect.style`.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/attributes/spec.hpp"

namespace qartore::effect {

// What the builders offer before any options are applied.
inline constexpr std::array<std::string_view, 1> engine_font_choices{"plain"};
inline constexpr std::array<std::string_view, 12> engine_style_choices{
    "vertical_shutter", "horizontal_curtain", "spotlight", "checkerboard", "venetian_blinds", "corruption",
    "radar_sweep",      "fade",               "slide_up",  "slide_down",   "slide_left",      "slide_right",
};

// Read during registration only; nothing of it is kept but the choice spans,
// which the editor hints hold: their texts and the arrays behind them must
// live as long as the program.
struct EffectOptions {
  // The default of the scrolly's `effect.text`.
  std::string scrolly_text;
  std::span<const std::string_view> font_choices = engine_font_choices;
  std::span<const std::string_view> style_choices = engine_style_choices;
};

// Each a new list in declaration order, with the engine's choices.
std::vector<attributes::AttributeSpec> effect_box_attributes();
std::vector<attributes::AttributeSpec> effect_static_attributes();
std::vector<attributes::AttributeSpec> effect_hole_attributes();
std::vector<attributes::AttributeSpec> effect_tiles_attributes();
std::vector<attributes::AttributeSpec> effect_tiler_attributes();
std::vector<attributes::AttributeSpec> effect_tv_distort_attributes();
std::vector<attributes::AttributeSpec> effect_transition_attributes();
// `effect.text` defaults to a copy of `text`.
std::vector<attributes::AttributeSpec> effect_scrolly_attributes_with_text(std::string_view text);
// The same with the empty text.
std::vector<attributes::AttributeSpec> effect_scrolly_attributes();

// The list with `effect.font` offering the options' font choices and
// `effect.style` their style choices; kinds, defaults and labels stay.
std::vector<attributes::AttributeSpec> effect_attributes(std::vector<attributes::AttributeSpec> specs,
                                                         const EffectOptions& options);

}  // namespace qartore::effect

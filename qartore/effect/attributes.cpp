/*
 * Builds the attribute lists of the effect nodes: for each attribute an id, a label, a kind, a
 * starting value and an editor hint. Small helpers make the specs that several lists share, and
 * each public function returns a new list that the caller may change. effect_attributes is a later
 * pass over such a list that puts a caller's own font and style choices in place of the built-in
 * ones.
 */
#include "qartore/effect/attributes.hpp"

#include "qartore/core/vec.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/material.hpp"

namespace qartore::effect {

using attributes::AttributeId;
using attributes::AttributeKind;
using attributes::AttributeSpec;
using attributes::AttributeValue;
using attributes::EditorHint;
using attributes::KindIndex;
using render::Color;
namespace spec = attributes::spec;

namespace {

// The starting value "up" in effect_hole_attributes is one of these words; keep the two in step
// when renaming.
constexpr std::array<std::string_view, 4> direction_choices{"right", "down", "left", "up"};
constexpr std::array<std::string_view, 4> pattern_choices{"diagonal", "horizontal", "vertical", "checker"};
constexpr std::array<Color, 4> tiles_palette{Color{79, 36, 20}, Color{107, 47, 23}, Color{91, 53, 29},
                                             Color{122, 59, 29}};

// Used for kinds that are given here by hand, while the spec:: helpers serve the others. Without a
// hint argument the attribute gets the plain one.
AttributeSpec declare(AttributeId id, std::string_view label, AttributeKind kind, AttributeValue value,
                      EditorHint hint = EditorHint::plain()) {
  return AttributeSpec{std::move(id), label, kind, std::move(value), hint, 0};
}

// std::nullopt as the color means the attribute starts with no color set, which differs from
// starting with black.
AttributeSpec optional_color(AttributeId id, std::string_view label, render::OptionalColor color) {
  return declare(std::move(id), label, KindIndex::OptionalColor, AttributeValue(color),
                 EditorHint::of(EditorHint::Kind::Color));
}

// The starting kind is a parameter because the lists differ: the box begins with Desaturate and
// the tiler with Normal.
AttributeSpec material(render::MaterialKind kind) {
  return declare(attr_effect_material(), "material", KindIndex::Material, AttributeValue(kind));
}

AttributeSpec depth_mode() {
  return declare(attr_effect_depth_mode(), "depth mode", KindIndex::DepthMode,
                 AttributeValue(render::DepthMode::Always));
}

// Vec2f{} is {0, 0}, so tiles stand still until a velocity is set.
AttributeSpec tile_velocity() {
  return declare(attr_effect_tile_velocity(), "tile velocity", KindIndex::Vec2f, AttributeValue(core::Vec2f{}));
}

}  // namespace

// Both colors start unset, unlike those of the transition and the scrolly, which start with real
// colors.
std::vector<AttributeSpec> effect_box_attributes() {
  return {
      material(render::MaterialKind::Desaturate),
      depth_mode(),
      optional_color(attr_effect_fg(), "foreground", std::nullopt),
      optional_color(attr_effect_bg(), "background", std::nullopt),
  };
}

std::vector<AttributeSpec> effect_static_attributes() {
  return {
      spec::float_attr(attr_effect_noise(), "noise", 1.0f),
      spec::bool_attr(attr_effect_active(), "active", true),
  };
}

// The color uses the same id as the foreground of other effects but is labelled "fill", so look it
// up by id and not by label.
std::vector<AttributeSpec> effect_hole_attributes() {
  return {
      optional_color(attr_effect_fg(), "fill", Color{0, 0, 0}),
      spec::string_choice_attr(attr_effect_direction(), "direction", "up", direction_choices),
  };
}

// Tiles start at 4 by 4 cells, with a palette of four colors and the diagonal pattern.
std::vector<AttributeSpec> effect_tiles_attributes() {
  return {
      spec::color_list_attr(attr_effect_palette(), "palette", tiles_palette),
      declare(attr_effect_tile_size(), "tile size", KindIndex::Size2i, AttributeValue(core::Size2i{4, 4})),
      tile_velocity(),
      spec::string_choice_attr(attr_effect_pattern(), "pattern", "diagonal", pattern_choices),
  };
}

// Shares its velocity, material and depth mode helpers with other lists, so a change to one of
// those helpers reaches them as well.
std::vector<AttributeSpec> effect_tiler_attributes() {
  return {
      spec::node_name_attr(attr_effect_source(), "source", ""),
      tile_velocity(),
      material(render::MaterialKind::Normal),
      depth_mode(),
  };
}

// The four roll values, the noise velocity and the pinch start at 0; the other values start above
// 0. The noise attribute has the same id as in effect_static_attributes but starts at 0.12 instead
// of 1.
std::vector<AttributeSpec> effect_tv_distort_attributes() {
  return {
      spec::float_attr(attr_effect_roll(), "roll", 0.0f),
      spec::float_attr(attr_effect_roll_amplitude(), "roll amplitude", 0.0f),
      spec::float_attr(attr_effect_roll_speed(), "roll speed", 0.0f),
      spec::float_attr(attr_effect_roll_jump(), "roll jump", 0.0f),
      declare(attr_effect_noise_velocity(), "noise velocity", KindIndex::Vec2f, AttributeValue(core::Vec2f{})),
      spec::float_attr(attr_effect_focal_y(), "focal y", 0.66f),
      spec::float_attr(attr_effect_influence_height(), "influence height", 0.3f),
      spec::float_attr(attr_effect_shear_amount(), "shear amount", 0.03f),
      spec::float_attr(attr_effect_shear_speed(), "shear speed", 2.0f),
      spec::float_attr(attr_effect_aberration(), "aberration", 0.02f),
      spec::float_attr(attr_effect_pinch(), "pinch", 0.0f),
      spec::float_attr(attr_effect_noise(), "noise", 0.12f),
      spec::float_attr(attr_effect_brightness(), "brightness", 0.3f),
      spec::float_attr(attr_effect_desaturate(), "desaturate", 0.6f),
  };
}

// Starts inactive, whereas effect_static_attributes starts active. The style choices listed here
// are the engine's own and can be replaced through effect_attributes.
std::vector<AttributeSpec> effect_transition_attributes() {
  return {
      spec::node_name_attr(attr_effect_from(), "from", ""),
      spec::node_name_attr(attr_effect_to(), "to", ""),
      spec::string_choice_attr(attr_effect_style(), "style", "vertical_shutter", engine_style_choices),
      optional_color(attr_effect_fg(), "foreground", Color{0, 128, 128}),
      optional_color(attr_effect_bg(), "background", Color{128, 0, 128}),
      spec::float_attr(attr_effect_start_time(), "start time", 0.0f),
      spec::float_attr(attr_effect_duration(), "duration", 0.45f),
      spec::bool_attr(attr_effect_active(), "active", false),
  };
}

// The text is a parameter so that a caller can choose the starting text; the other starting values
// are fixed.
std::vector<AttributeSpec> effect_scrolly_attributes_with_text(std::string_view text) {
  return {
      spec::string_attr(attr_effect_text(), "text", text),
      spec::string_choice_attr(attr_effect_font(), "font", "plain", engine_font_choices),
      optional_color(attr_effect_fg(), "foreground", Color{255, 255, 0}),
      optional_color(attr_effect_bg(), "background", Color{0, 0, 128}),
      spec::float_attr(attr_effect_speed(), "speed", 2.5f),
  };
}

std::vector<AttributeSpec> effect_scrolly_attributes() { return effect_scrolly_attributes_with_text(""); }

// Takes the list by value, so a caller's copy stays as it was unless it is moved in. Specs are
// matched by id, and only the hint changes: the starting font or style stays, even when the new
// choices do not list it. Lists without either attribute come back unchanged.
std::vector<AttributeSpec> effect_attributes(std::vector<AttributeSpec> specs, const EffectOptions& options) {
  for (AttributeSpec& s : specs) {
    if (s.id == attr_effect_font()) s.editor_hint = EditorHint::choice(options.font_choices);
    else if (s.id == attr_effect_style()) s.editor_hint = EditorHint::choice(options.style_choices);
  }
  return specs;
}

}  // namespace qartore::effect

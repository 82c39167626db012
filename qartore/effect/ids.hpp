// The names of the engine's effect node types and of their attributes, as
// plain accessor functions: each id is a short string held inline, so making
// one allocates nothing.
#pragma once

#include "qartore/attributes/ids.hpp"

namespace qartore::effect {

attributes::NodeTypeId effect_box_type();         // effect.box
attributes::NodeTypeId effect_static_type();      // effect.static
attributes::NodeTypeId effect_hole_type();        // effect.hole
attributes::NodeTypeId effect_tiles_type();       // effect.tiles
attributes::NodeTypeId effect_tiler_type();       // effect.tiler
attributes::NodeTypeId effect_tv_distort_type();  // effect.tv_distort
attributes::NodeTypeId effect_scrolly_type();     // effect.scrolly
attributes::NodeTypeId effect_transition_type();  // effect.transition

// effect.<name> for each function attr_effect_<name>.
attributes::AttributeId attr_effect_aberration();
attributes::AttributeId attr_effect_active();
attributes::AttributeId attr_effect_bg();
attributes::AttributeId attr_effect_brightness();
attributes::AttributeId attr_effect_depth_mode();
attributes::AttributeId attr_effect_desaturate();
attributes::AttributeId attr_effect_direction();
attributes::AttributeId attr_effect_duration();
attributes::AttributeId attr_effect_fg();
attributes::AttributeId attr_effect_focal_y();
attributes::AttributeId attr_effect_font();
attributes::AttributeId attr_effect_from();
attributes::AttributeId attr_effect_influence_height();
attributes::AttributeId attr_effect_material();
attributes::AttributeId attr_effect_noise();
attributes::AttributeId attr_effect_noise_velocity();
attributes::AttributeId attr_effect_palette();
attributes::AttributeId attr_effect_pattern();
attributes::AttributeId attr_effect_pinch();
attributes::AttributeId attr_effect_roll();
attributes::AttributeId attr_effect_roll_amplitude();
attributes::AttributeId attr_effect_roll_jump();
attributes::AttributeId attr_effect_roll_speed();
attributes::AttributeId attr_effect_shear_amount();
attributes::AttributeId attr_effect_shear_speed();
attributes::AttributeId attr_effect_source();
attributes::AttributeId attr_effect_speed();
attributes::AttributeId attr_effect_start_time();
attributes::AttributeId attr_effect_style();
attributes::AttributeId attr_effect_text();
attributes::AttributeId attr_effect_tile_size();
attributes::AttributeId attr_effect_tile_velocity();
attributes::AttributeId attr_effect_to();

}  // namespace qartore::effect

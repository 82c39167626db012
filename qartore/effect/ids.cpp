/*
 * Spells each effect type and attribute name in one place, so that registration and the render
 * hooks look things up by the same text. Each call builds its id anew from a literal, with no
 * shared state and no order of calls to keep. The compiler does not check the spelling: changing a
 * literal changes the name for every caller at once.
 */
#include "qartore/effect/ids.hpp"

namespace qartore::effect {

using attributes::AttributeId;
using attributes::NodeTypeId;

NodeTypeId effect_box_type() { return NodeTypeId("effect.box"); }
NodeTypeId effect_static_type() { return NodeTypeId("effect.static"); }
NodeTypeId effect_hole_type() { return NodeTypeId("effect.hole"); }
NodeTypeId effect_tiles_type() { return NodeTypeId("effect.tiles"); }
NodeTypeId effect_tiler_type() { return NodeTypeId("effect.tiler"); }
NodeTypeId effect_tv_distort_type() { return NodeTypeId("effect.tv_distort"); }
NodeTypeId effect_scrolly_type() { return NodeTypeId("effect.scrolly"); }
NodeTypeId effect_transition_type() { return NodeTypeId("effect.transition"); }

AttributeId attr_effect_aberration() { return AttributeId("effect.aberration"); }
AttributeId attr_effect_active() { return AttributeId("effect.active"); }
AttributeId attr_effect_bg() { return AttributeId("effect.bg"); }
AttributeId attr_effect_brightness() { return AttributeId("effect.brightness"); }
AttributeId attr_effect_depth_mode() { return AttributeId("effect.depth_mode"); }
AttributeId attr_effect_desaturate() { return AttributeId("effect.desaturate"); }
// The scrolly does not read this id for its mirroring; it asks for the scene's own node direction
// attribute.
AttributeId attr_effect_direction() { return AttributeId("effect.direction"); }
AttributeId attr_effect_duration() { return AttributeId("effect.duration"); }
// The fallback belongs to the reader: the hole takes black, the scrolly white, and the box leaves
// the colour unset.
AttributeId attr_effect_fg() { return AttributeId("effect.fg"); }
AttributeId attr_effect_focal_y() { return AttributeId("effect.focal_y"); }
AttributeId attr_effect_font() { return AttributeId("effect.font"); }
AttributeId attr_effect_from() { return AttributeId("effect.from"); }
AttributeId attr_effect_influence_height() { return AttributeId("effect.influence_height"); }
// The box falls back to desaturate, the tiler to normal.
AttributeId attr_effect_material() { return AttributeId("effect.material"); }
AttributeId attr_effect_noise() { return AttributeId("effect.noise"); }
AttributeId attr_effect_noise_velocity() { return AttributeId("effect.noise_velocity"); }
AttributeId attr_effect_palette() { return AttributeId("effect.palette"); }
// Matched as exact text by `pattern`, where an unknown word means diagonal.
AttributeId attr_effect_pattern() { return AttributeId("effect.pattern"); }
AttributeId attr_effect_pinch() { return AttributeId("effect.pinch"); }
AttributeId attr_effect_roll() { return AttributeId("effect.roll"); }
AttributeId attr_effect_roll_amplitude() { return AttributeId("effect.roll_amplitude"); }
AttributeId attr_effect_roll_jump() { return AttributeId("effect.roll_jump"); }
AttributeId attr_effect_roll_speed() { return AttributeId("effect.roll_speed"); }
AttributeId attr_effect_shear_amount() { return AttributeId("effect.shear_amount"); }
AttributeId attr_effect_shear_speed() { return AttributeId("effect.shear_speed"); }
// Holds a node's name, not its id; the tiler resolves it against the scene at each use.
AttributeId attr_effect_source() { return AttributeId("effect.source"); }
AttributeId attr_effect_speed() { return AttributeId("effect.speed"); }
AttributeId attr_effect_start_time() { return AttributeId("effect.start_time"); }
AttributeId attr_effect_style() { return AttributeId("effect.style"); }
AttributeId attr_effect_text() { return AttributeId("effect.text"); }
AttributeId attr_effect_tile_size() { return AttributeId("effect.tile_size"); }
// Read by two types in different ways: the tiles enlarge their buffer by it, the tiler scrolls by
// it over time.
AttributeId attr_effect_tile_velocity() { return AttributeId("effect.tile_velocity"); }
AttributeId attr_effect_to() { return AttributeId("effect.to"); }

}  // namespace qartore::effect

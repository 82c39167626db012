/*
 * Fixes the exact text of the node type and attribute ids in one place, so that code naming node
 * state through these functions agrees on one spelling. A node type accessor builds a new id on
 * each call and returns it by value; an attribute accessor builds its id on the first call and
 * returns a reference to that same object from then on. The accessors call nothing of each other
 * and may be used in any order; the only state is the static inside each attribute accessor.
 * Nothing here ties an accessor's name to its quoted text, so a mistyped string still compiles and
 * simply names another id.
 */
#include "qarto/simulation/schema.hpp"

namespace qarto::simulation {

// Type ids come back by value, so each call yields a separate temporary. Keep the id itself, or
// bind it to a const reference, which extends its life; a pointer or view into the result of a
// call dangles once the full expression ends. In a loop over many nodes, take the id once before
// the loop, since there is no static here to spare the construction.
NodeTypeId world_type() { return NodeTypeId("world.node"); }
NodeTypeId body_type() { return NodeTypeId("sim.body"); }
NodeTypeId splash_type() { return NodeTypeId("effect.splash"); }
NodeTypeId lightning_type() { return NodeTypeId("lightning.node"); }
NodeTypeId snake_type() { return NodeTypeId("snake.node"); }
NodeTypeId food_type() { return NodeTypeId("food.node"); }
// "chick.node" and "chicken.node" share their first five letters. Code that sorts ids by family
// has to match up to and including the dot: the prefix "chick" catches both, while "chick."
// catches only this one.
NodeTypeId chick_type() { return NodeTypeId("chick.node"); }
NodeTypeId chicken_type() { return NodeTypeId("chicken.node"); }
NodeTypeId spawner_type() { return NodeTypeId("spawner.node"); }
// The family and the kind stand the other way round from the ".node" types: the type is
// "road.band", while the attributes further down are written "band.", not "road.". An attribute's
// family therefore can't be derived from the text of the type id.
NodeTypeId road_band_type() { return NodeTypeId("road.band"); }
// Shares the family "sim" with "sim.body" and with the attributes "sim.position" to "sim.score",
// yet the area attributes below are written "area.". The part before the dot groups names; it does
// not say which node type carries them.
NodeTypeId area_type() { return NodeTypeId("sim.area"); }

// A function-local static is built when control first reaches it, and the language makes
// concurrent first callers wait until it is done. An accessor can thus be called from another
// file's static initialiser, where a namespace-scope constant might not be built yet. The
// reference stays good until statics are destroyed at exit; a static object whose constructor
// called the accessor is destroyed before the id, so its destructor may still use it. Bind the
// result as a const reference: plain `auto` makes a copy, which is the cost this form avoids.
const AttributeId& attr_world_mouth_effect() { static const AttributeId id("world.mouth_effect"); return id; }
const AttributeId& attr_world_fixed_step() { static const AttributeId id("world.fixed_step"); return id; }
const AttributeId& attr_world_snake_speed_cap() { static const AttributeId id("world.snake_speed_cap"); return id; }
const AttributeId& attr_world_time_scale() { static const AttributeId id("world.time_scale"); return id; }
const AttributeId& attr_world_max_catch_up() { static const AttributeId id("world.max_catch_up"); return id; }

const AttributeId& attr_sim_position() { static const AttributeId id("sim.position"); return id; }
const AttributeId& attr_sim_velocity() { static const AttributeId id("sim.velocity"); return id; }
const AttributeId& attr_sim_glyph() { static const AttributeId id("sim.glyph"); return id; }
// "sim.fg" and "snake.fg" are separate ids with separate values. Setting one does not touch the
// other, so code that recolours a node has to name the one its reader looks up.
const AttributeId& attr_sim_fg() { static const AttributeId id("sim.fg"); return id; }
const AttributeId& attr_sim_bg() { static const AttributeId id("sim.bg"); return id; }
const AttributeId& attr_sim_depth_mode() { static const AttributeId id("sim.depth_mode"); return id; }
const AttributeId& attr_sim_score() { static const AttributeId id("sim.score"); return id; }

const AttributeId& attr_snake_pending_direction() { static const AttributeId id("snake.pending_direction"); return id; }
const AttributeId& attr_snake_tongue_phase() { static const AttributeId id("snake.tongue_phase"); return id; }
const AttributeId& attr_snake_speed() { static const AttributeId id("snake.speed"); return id; }
const AttributeId& attr_snake_step_accumulator() { static const AttributeId id("snake.step_accumulator"); return id; }
const AttributeId& attr_snake_unwind_speed() { static const AttributeId id("snake.unwind_speed"); return id; }
const AttributeId& attr_snake_length() { static const AttributeId id("snake.length"); return id; }
const AttributeId& attr_snake_trail() { static const AttributeId id("snake.trail"); return id; }
// At 24 bytes (6 for "snake." and 18 for the rest) this ties with "vehicle.lane_accumulator" as
// the longest id after the 28-byte lifecycle one. Count the bytes before adding a longer id, as it
// may no longer fit inline in the small string.
const AttributeId& attr_snake_segment_directions() { static const AttributeId id("snake.segment_directions"); return id; }
const AttributeId& attr_snake_fg() { static const AttributeId id("snake.fg"); return id; }
const AttributeId& attr_snake_skin() { static const AttributeId id("snake.skin"); return id; }
const AttributeId& attr_snake_variant() { static const AttributeId id("snake.variant"); return id; }
const AttributeId& attr_snake_scheme() { static const AttributeId id("snake.scheme"); return id; }
const AttributeId& attr_snake_width() { static const AttributeId id("snake.width"); return id; }
const AttributeId& attr_snake_max_width() { static const AttributeId id("snake.max_width"); return id; }
const AttributeId& attr_snake_growth_limit() { static const AttributeId id("snake.growth_limit"); return id; }
const AttributeId& attr_snake_segment_widths() { static const AttributeId id("snake.segment_widths"); return id; }
const AttributeId& attr_snake_growth_tail_width() { static const AttributeId id("snake.growth_tail_width"); return id; }
const AttributeId& attr_snake_growth_from_head() { static const AttributeId id("snake.growth_from_head"); return id; }
const AttributeId& attr_snake_split_from() { static const AttributeId id("snake.split_from"); return id; }
const AttributeId& attr_snake_crush_protected() { static const AttributeId id("snake.crush_protected"); return id; }

// The "actor." and "ai." families have no node type accessor of the same family in this
// vocabulary, so there is no "actor.node" here to pair them with.
const AttributeId& attr_actor_state() { static const AttributeId id("actor.state"); return id; }
const AttributeId& attr_actor_player() { static const AttributeId id("actor.player"); return id; }
const AttributeId& attr_actor_spotlight() { static const AttributeId id("actor.spotlight"); return id; }
const AttributeId& attr_ai_wander_chance() { static const AttributeId id("ai.wander_chance"); return id; }
const AttributeId& attr_ai_bravery() { static const AttributeId id("ai.bravery"); return id; }
const AttributeId& attr_ai_cockiness() { static const AttributeId id("ai.cockiness"); return id; }

const AttributeId& attr_chicken_color() { static const AttributeId id("chicken.color"); return id; }
const AttributeId& attr_chicken_sex() { static const AttributeId id("chicken.sex"); return id; }
const AttributeId& attr_chicken_hesitation() { static const AttributeId id("chicken.hesitation"); return id; }
const AttributeId& attr_chicken_speed() { static const AttributeId id("chicken.speed"); return id; }
const AttributeId& attr_chicken_height() { static const AttributeId id("chicken.height"); return id; }
const AttributeId& attr_chicken_lay_countdown() { static const AttributeId id("chicken.lay_countdown"); return id; }
const AttributeId& attr_chicken_hop_remaining() { static const AttributeId id("chicken.hop_remaining"); return id; }
const AttributeId& attr_chick_stage() { static const AttributeId id("chick.stage"); return id; }

const AttributeId& attr_food_spawns_lightning() { static const AttributeId id("food.spawns_lightning"); return id; }
// One of two ids ending in ".growth"; the other is "edible.growth". They differ only in family, so
// a search for the bare word finds both, along with the "snake.growth_" ids, and a rename must
// pick them apart by the full text.
const AttributeId& attr_food_growth() { static const AttributeId id("food.growth"); return id; }
// "spawn." and "spawner." are two families: the two ids here belong to the first, and the group
// from "spawner.enabled" on to the second. As with the chicks, only a prefix that includes the dot
// separates them.
const AttributeId& attr_spawn_weight() { static const AttributeId id("spawn.weight"); return id; }
const AttributeId& attr_spawn_source() { static const AttributeId id("spawn.source"); return id; }

const AttributeId& attr_effect_glyphs() { static const AttributeId id("effect.glyphs"); return id; }
const AttributeId& attr_effect_color() { static const AttributeId id("effect.color"); return id; }
// Differs from the id above by its last letter alone. Both are valid ids of the same C++ type, so
// the compiler can't catch one accessor used for the other.
const AttributeId& attr_effect_colors() { static const AttributeId id("effect.colors"); return id; }
const AttributeId& attr_effect_radius() { static const AttributeId id("effect.radius"); return id; }
const AttributeId& attr_area_marking() { static const AttributeId id("area.marking"); return id; }
// Spelt "colour", unlike "effect.color" and "chicken.color". Ids match by their exact text, so
// "area.color" would be a different id and would not find a value stored under this one.
const AttributeId& attr_area_colour() { static const AttributeId id("area.colour"); return id; }
const AttributeId& attr_exit_page() { static const AttributeId id("exit.page"); return id; }
const AttributeId& attr_exit_entrance() { static const AttributeId id("exit.entrance"); return id; }

const AttributeId& attr_contact_shape() { static const AttributeId id("contact.shape"); return id; }
const AttributeId& attr_contact_sprite() { static const AttributeId id("contact.sprite"); return id; }
const AttributeId& attr_contact_enabled() { static const AttributeId id("contact.enabled"); return id; }
const AttributeId& attr_contact_solid() { static const AttributeId id("contact.solid"); return id; }
const AttributeId& attr_contact_sensor() { static const AttributeId id("contact.sensor"); return id; }
const AttributeId& attr_contact_occupied() { static const AttributeId id("contact.occupied"); return id; }
const AttributeId& attr_contact_break_width() { static const AttributeId id("contact.break_width"); return id; }
const AttributeId& attr_contact_pass_width() { static const AttributeId id("contact.pass_width"); return id; }
const AttributeId& attr_contact_break_part() { static const AttributeId id("contact.break_part"); return id; }
const AttributeId& attr_contact_break_zap() { static const AttributeId id("contact.break_zap"); return id; }
const AttributeId& attr_contact_broken() { static const AttributeId id("contact.broken"); return id; }
const AttributeId& attr_contact_break_unlock() { static const AttributeId id("contact.break_unlock"); return id; }
const AttributeId& attr_contact_category() { static const AttributeId id("contact.category"); return id; }
const AttributeId& attr_contact_filter() { static const AttributeId id("contact.filter"); return id; }
const AttributeId& attr_contact_effect() { static const AttributeId id("contact.effect"); return id; }
// This text is also the beginning of "contact.damage_when" and "contact.damage_targets". Compare
// whole ids, because a starts-with test for this one would take in the other two.
const AttributeId& attr_contact_damage() { static const AttributeId id("contact.damage"); return id; }
const AttributeId& attr_contact_damage_when() { static const AttributeId id("contact.damage_when"); return id; }
const AttributeId& attr_contact_descending() { static const AttributeId id("contact.descending"); return id; }
const AttributeId& attr_contact_damage_targets() { static const AttributeId id("contact.damage_targets"); return id; }
const AttributeId& attr_contact_zone() { static const AttributeId id("contact.zone"); return id; }
const AttributeId& attr_contact_sound() { static const AttributeId id("contact.sound"); return id; }

const AttributeId& attr_lifecycle_enabled() { static const AttributeId id("lifecycle.enabled"); return id; }
const AttributeId& attr_lifecycle_age() { static const AttributeId id("lifecycle.age"); return id; }
const AttributeId& attr_lifecycle_duration() { static const AttributeId id("lifecycle.duration"); return id; }
// Being too long for inline storage, this id needs an allocation when it is built. The static
// confines that to the first call; returning it by value, as the type accessors do, would repeat
// it at each look-up.
const AttributeId& attr_lifecycle_remove_on_finished() { static const AttributeId id("lifecycle.remove_on_finished"); return id; }
const AttributeId& attr_lifecycle_state() { static const AttributeId id("lifecycle.state"); return id; }

const AttributeId& attr_spawner_enabled() { static const AttributeId id("spawner.enabled"); return id; }
const AttributeId& attr_spawner_min_period() { static const AttributeId id("spawner.min_period"); return id; }
const AttributeId& attr_spawner_max_period() { static const AttributeId id("spawner.max_period"); return id; }
const AttributeId& attr_spawner_max_active() { static const AttributeId id("spawner.max_active"); return id; }
const AttributeId& attr_spawner_population_kind() { static const AttributeId id("spawner.population_kind"); return id; }
const AttributeId& attr_spawner_countdown() { static const AttributeId id("spawner.countdown"); return id; }
const AttributeId& attr_spawner_candidates() { static const AttributeId id("spawner.candidates"); return id; }

const AttributeId& attr_band_direction() { static const AttributeId id("band.direction"); return id; }
const AttributeId& attr_band_lanes() { static const AttributeId id("band.lanes"); return id; }
// A band's period bounds carry "spawn_" in the name, whereas a spawner's are plain
// "spawner.min_period" and "spawner.max_period". Swapping the family in one of those therefore
// does not give the matching band id.
const AttributeId& attr_band_spawn_min_period() { static const AttributeId id("band.spawn_min_period"); return id; }
const AttributeId& attr_band_spawn_max_period() { static const AttributeId id("band.spawn_max_period"); return id; }
const AttributeId& attr_band_vehicles() { static const AttributeId id("band.vehicles"); return id; }
const AttributeId& attr_band_speed_min() { static const AttributeId id("band.speed_min"); return id; }
const AttributeId& attr_band_speed_max() { static const AttributeId id("band.speed_max"); return id; }
const AttributeId& attr_band_prefill() { static const AttributeId id("band.prefill"); return id; }
const AttributeId& attr_band_initialized() { static const AttributeId id("band.initialized"); return id; }
const AttributeId& attr_band_countdown() { static const AttributeId id("band.countdown"); return id; }

const AttributeId& attr_edible_kind() { static const AttributeId id("edible.kind"); return id; }
// Searching the code for "edible_size_rule" won't find the users of this id; search for the
// accessor's name instead. Mind the neighbour "edible.size", which is an id of its own and not a
// shortened form of this one.
const AttributeId& attr_edible_rule() { static const AttributeId id("edible.size_rule"); return id; }
const AttributeId& attr_edible_growth() { static const AttributeId id("edible.growth"); return id; }
const AttributeId& attr_edible_size() { static const AttributeId id("edible.size"); return id; }
const AttributeId& attr_edible_min_width() { static const AttributeId id("edible.minimum_width"); return id; }
const AttributeId& attr_eating_diet() { static const AttributeId id("eating.diet"); return id; }
const AttributeId& attr_eating_excludes() { static const AttributeId id("eating.excludes"); return id; }

const AttributeId& attr_vehicle_cruise() { static const AttributeId id("vehicle.cruise"); return id; }
// Separate from "vehicle.lane_accumulator" below, as "vehicle.cruise" is from
// "vehicle.lane_target": two accumulators are named for one vehicle, and clearing or carrying over
// one leaves the other as it was.
const AttributeId& attr_vehicle_accumulator() { static const AttributeId id("vehicle.accumulator"); return id; }
const AttributeId& attr_vehicle_horn_cooldown() { static const AttributeId id("vehicle.horn_cooldown"); return id; }
const AttributeId& attr_vehicle_horn_speed() { static const AttributeId id("vehicle.horn_speed"); return id; }
const AttributeId& attr_vehicle_lane_target() { static const AttributeId id("vehicle.lane_target"); return id; }
const AttributeId& attr_vehicle_lane_accumulator() { static const AttributeId id("vehicle.lane_accumulator"); return id; }

}  // namespace qarto::simulation

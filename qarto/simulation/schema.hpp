// The vocabulary of the snake world: one accessor per node type and per
// attribute id. Every rule of the world names node state through these, and
// through a few engine ids (`node.direction`, `node.render_boundary`,
// `actor.animation`). Ids are written "family.name"; an accessor is `attr_`
// and the id with its dot made an underscore, except `attr_edible_rule`
// (edible.size_rule) and `attr_edible_min_width` (edible.minimum_width).
// `lifecycle.remove_on_finished` (28 bytes) is the one id too long to be kept
// inline by the small string; it compares and hashes like the others.
// Attribute ids are made once and handed out by reference: the rules look
// them up thousands of times a step, and a fresh id per look-up costs a
// copy (an allocation for that long one).
#pragma once

#include "qarto/accessory/accessory.hpp"
#include "qartore/attributes/ids.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeId;
using qartore::attributes::NodeTypeId;

// Node types
NodeTypeId world_type();  // world.node
NodeTypeId body_type();  // sim.body
NodeTypeId splash_type();  // effect.splash
NodeTypeId lightning_type();  // lightning.node
NodeTypeId snake_type();  // snake.node
NodeTypeId food_type();  // food.node
NodeTypeId chick_type();  // chick.node
NodeTypeId chicken_type();  // chicken.node
NodeTypeId spawner_type();  // spawner.node
NodeTypeId road_band_type();  // road.band
NodeTypeId area_type();  // sim.area

// Attributes: world
const AttributeId& attr_world_mouth_effect();
const AttributeId& attr_world_fixed_step();
const AttributeId& attr_world_snake_speed_cap();
const AttributeId& attr_world_time_scale();
const AttributeId& attr_world_max_catch_up();

// Attributes: bodies
const AttributeId& attr_sim_position();
const AttributeId& attr_sim_velocity();
const AttributeId& attr_sim_glyph();
const AttributeId& attr_sim_fg();
const AttributeId& attr_sim_bg();
const AttributeId& attr_sim_depth_mode();
const AttributeId& attr_sim_score();

// Attributes: snakes
const AttributeId& attr_snake_pending_direction();
const AttributeId& attr_snake_tongue_phase();
const AttributeId& attr_snake_speed();
const AttributeId& attr_snake_step_accumulator();
const AttributeId& attr_snake_unwind_speed();
const AttributeId& attr_snake_length();
const AttributeId& attr_snake_trail();
const AttributeId& attr_snake_segment_directions();
const AttributeId& attr_snake_fg();
const AttributeId& attr_snake_skin();
const AttributeId& attr_snake_variant();
const AttributeId& attr_snake_scheme();
const AttributeId& attr_snake_width();
const AttributeId& attr_snake_max_width();
const AttributeId& attr_snake_growth_limit();
const AttributeId& attr_snake_segment_widths();
const AttributeId& attr_snake_growth_tail_width();
const AttributeId& attr_snake_growth_from_head();
const AttributeId& attr_snake_split_from();
const AttributeId& attr_snake_crush_protected();

// Attributes: actors and their minds
const AttributeId& attr_actor_state();
const AttributeId& attr_actor_player();
const AttributeId& attr_actor_spotlight();
const AttributeId& attr_ai_wander_chance();
const AttributeId& attr_ai_bravery();
const AttributeId& attr_ai_cockiness();

// Attributes: chickens and chicks
const AttributeId& attr_chicken_color();
const AttributeId& attr_chicken_sex();
const AttributeId& attr_chicken_hesitation();
const AttributeId& attr_chicken_speed();
const AttributeId& attr_chicken_height();
const AttributeId& attr_chicken_lay_countdown();
const AttributeId& attr_chicken_hop_remaining();
const AttributeId& attr_chick_stage();

// Attributes: food and spawning
const AttributeId& attr_food_spawns_lightning();
const AttributeId& attr_food_growth();
const AttributeId& attr_spawn_weight();
const AttributeId& attr_spawn_source();

// Attributes: splashes, areas and exits
const AttributeId& attr_effect_glyphs();
const AttributeId& attr_effect_color();
const AttributeId& attr_effect_colors();
const AttributeId& attr_effect_radius();
const AttributeId& attr_area_marking();
const AttributeId& attr_area_colour();
const AttributeId& attr_exit_page();
const AttributeId& attr_exit_entrance();

// Attributes: contacts
const AttributeId& attr_contact_shape();
const AttributeId& attr_contact_sprite();
const AttributeId& attr_contact_enabled();
const AttributeId& attr_contact_solid();
const AttributeId& attr_contact_sensor();
const AttributeId& attr_contact_occupied();
const AttributeId& attr_contact_break_width();
const AttributeId& attr_contact_pass_width();
const AttributeId& attr_contact_break_part();
const AttributeId& attr_contact_break_zap();
const AttributeId& attr_contact_broken();
const AttributeId& attr_contact_break_unlock();
const AttributeId& attr_contact_category();
const AttributeId& attr_contact_filter();
const AttributeId& attr_contact_effect();
const AttributeId& attr_contact_damage();
const AttributeId& attr_contact_damage_when();
const AttributeId& attr_contact_descending();
const AttributeId& attr_contact_damage_targets();
const AttributeId& attr_contact_zone();
const AttributeId& attr_contact_sound();

// Attributes: lifecycles
const AttributeId& attr_lifecycle_enabled();
const AttributeId& attr_lifecycle_age();
const AttributeId& attr_lifecycle_duration();
const AttributeId& attr_lifecycle_remove_on_finished();
const AttributeId& attr_lifecycle_state();

// Attributes: spawners
const AttributeId& attr_spawner_enabled();
const AttributeId& attr_spawner_min_period();
const AttributeId& attr_spawner_max_period();
const AttributeId& attr_spawner_max_active();
const AttributeId& attr_spawner_population_kind();
const AttributeId& attr_spawner_countdown();
const AttributeId& attr_spawner_candidates();

// Attributes: road bands
const AttributeId& attr_band_direction();
const AttributeId& attr_band_lanes();
const AttributeId& attr_band_spawn_min_period();
const AttributeId& attr_band_spawn_max_period();
const AttributeId& attr_band_vehicles();
const AttributeId& attr_band_speed_min();
const AttributeId& attr_band_speed_max();
const AttributeId& attr_band_prefill();
const AttributeId& attr_band_initialized();
const AttributeId& attr_band_countdown();

// Attributes: eating
const AttributeId& attr_edible_kind();
const AttributeId& attr_edible_rule();  // edible.size_rule
const AttributeId& attr_edible_growth();
const AttributeId& attr_edible_size();
const AttributeId& attr_edible_min_width();  // edible.minimum_width
const AttributeId& attr_eating_diet();
const AttributeId& attr_eating_excludes();

// Attributes: vehicles (declared by the actor type)
const AttributeId& attr_vehicle_cruise();
const AttributeId& attr_vehicle_accumulator();
const AttributeId& attr_vehicle_horn_cooldown();
const AttributeId& attr_vehicle_horn_speed();
const AttributeId& attr_vehicle_lane_target();
const AttributeId& attr_vehicle_lane_accumulator();

// snake.accessories belongs to the accessories; the snake list takes it in.
using accessory::attr_snake_accessories;

}  // namespace qarto::simulation

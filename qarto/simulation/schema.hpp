// The vocabulary of the snake world: one accessor per node type and per
// attribute id. Every rule of the world names node state through these, and
// through a few engine ids (`node.direction`, `node.render_boundary`,
// `actor.animation`). Ids are written "family.name"; an accessor is `attr_`
// and the id with its dot made an underscore, except `attr_edible_rule`
// (edible.size_rule) and `attr_edible_min_width` (edible.minimum_width).
// `lifecycle.remove_on_finished` (28 bytes) is the one id too long to be kept
// inline by the small string; it compares and hashes like the others.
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
AttributeId attr_world_mouth_effect();
AttributeId attr_world_fixed_step();
AttributeId attr_world_snake_speed_cap();
AttributeId attr_world_time_scale();
AttributeId attr_world_max_catch_up();

// Attributes: bodies
AttributeId attr_sim_position();
AttributeId attr_sim_velocity();
AttributeId attr_sim_glyph();
AttributeId attr_sim_fg();
AttributeId attr_sim_bg();
AttributeId attr_sim_depth_mode();
AttributeId attr_sim_score();

// Attributes: snakes
AttributeId attr_snake_pending_direction();
AttributeId attr_snake_tongue_phase();
AttributeId attr_snake_speed();
AttributeId attr_snake_step_accumulator();
AttributeId attr_snake_unwind_speed();
AttributeId attr_snake_length();
AttributeId attr_snake_trail();
AttributeId attr_snake_segment_directions();
AttributeId attr_snake_fg();
AttributeId attr_snake_skin();
AttributeId attr_snake_variant();
AttributeId attr_snake_scheme();
AttributeId attr_snake_width();
AttributeId attr_snake_max_width();
AttributeId attr_snake_growth_limit();
AttributeId attr_snake_segment_widths();
AttributeId attr_snake_growth_tail_width();
AttributeId attr_snake_growth_from_head();
AttributeId attr_snake_split_from();
AttributeId attr_snake_crush_protected();

// Attributes: actors and their minds
AttributeId attr_actor_state();
AttributeId attr_actor_player();
AttributeId attr_actor_spotlight();
AttributeId attr_ai_wander_chance();
AttributeId attr_ai_bravery();
AttributeId attr_ai_cockiness();

// Attributes: chickens and chicks
AttributeId attr_chicken_color();
AttributeId attr_chicken_sex();
AttributeId attr_chicken_hesitation();
AttributeId attr_chicken_speed();
AttributeId attr_chicken_height();
AttributeId attr_chicken_lay_countdown();
AttributeId attr_chicken_hop_remaining();
AttributeId attr_chick_stage();

// Attributes: food and spawning
AttributeId attr_food_spawns_lightning();
AttributeId attr_food_growth();
AttributeId attr_spawn_weight();
AttributeId attr_spawn_source();

// Attributes: splashes, areas and exits
AttributeId attr_effect_glyphs();
AttributeId attr_effect_color();
AttributeId attr_effect_colors();
AttributeId attr_effect_radius();
AttributeId attr_area_marking();
AttributeId attr_area_colour();
AttributeId attr_exit_page();
AttributeId attr_exit_entrance();

// Attributes: contacts
AttributeId attr_contact_shape();
AttributeId attr_contact_sprite();
AttributeId attr_contact_enabled();
AttributeId attr_contact_solid();
AttributeId attr_contact_sensor();
AttributeId attr_contact_occupied();
AttributeId attr_contact_break_width();
AttributeId attr_contact_pass_width();
AttributeId attr_contact_break_part();
AttributeId attr_contact_break_zap();
AttributeId attr_contact_broken();
AttributeId attr_contact_break_unlock();
AttributeId attr_contact_category();
AttributeId attr_contact_filter();
AttributeId attr_contact_effect();
AttributeId attr_contact_damage();
AttributeId attr_contact_damage_when();
AttributeId attr_contact_descending();
AttributeId attr_contact_damage_targets();
AttributeId attr_contact_zone();
AttributeId attr_contact_sound();

// Attributes: lifecycles
AttributeId attr_lifecycle_enabled();
AttributeId attr_lifecycle_age();
AttributeId attr_lifecycle_duration();
AttributeId attr_lifecycle_remove_on_finished();
AttributeId attr_lifecycle_state();

// Attributes: spawners
AttributeId attr_spawner_enabled();
AttributeId attr_spawner_min_period();
AttributeId attr_spawner_max_period();
AttributeId attr_spawner_max_active();
AttributeId attr_spawner_population_kind();
AttributeId attr_spawner_countdown();
AttributeId attr_spawner_candidates();

// Attributes: road bands
AttributeId attr_band_direction();
AttributeId attr_band_lanes();
AttributeId attr_band_spawn_min_period();
AttributeId attr_band_spawn_max_period();
AttributeId attr_band_vehicles();
AttributeId attr_band_speed_min();
AttributeId attr_band_speed_max();
AttributeId attr_band_prefill();
AttributeId attr_band_initialized();
AttributeId attr_band_countdown();

// Attributes: eating
AttributeId attr_edible_kind();
AttributeId attr_edible_rule();  // edible.size_rule
AttributeId attr_edible_growth();
AttributeId attr_edible_size();
AttributeId attr_edible_min_width();  // edible.minimum_width
AttributeId attr_eating_diet();
AttributeId attr_eating_excludes();

// Attributes: vehicles (declared by the actor type)
AttributeId attr_vehicle_cruise();
AttributeId attr_vehicle_accumulator();
AttributeId attr_vehicle_horn_cooldown();
AttributeId attr_vehicle_horn_speed();
AttributeId attr_vehicle_lane_target();
AttributeId attr_vehicle_lane_accumulator();

// snake.accessories belongs to the accessories; the snake list takes it in.
using accessory::attr_snake_accessories;

}  // namespace qarto::simulation

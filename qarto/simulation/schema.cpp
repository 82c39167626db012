#include "qarto/simulation/schema.hpp"

namespace qarto::simulation {

NodeTypeId world_type() { return NodeTypeId("world.node"); }
NodeTypeId body_type() { return NodeTypeId("sim.body"); }
NodeTypeId splash_type() { return NodeTypeId("effect.splash"); }
NodeTypeId lightning_type() { return NodeTypeId("lightning.node"); }
NodeTypeId snake_type() { return NodeTypeId("snake.node"); }
NodeTypeId food_type() { return NodeTypeId("food.node"); }
NodeTypeId chick_type() { return NodeTypeId("chick.node"); }
NodeTypeId chicken_type() { return NodeTypeId("chicken.node"); }
NodeTypeId spawner_type() { return NodeTypeId("spawner.node"); }
NodeTypeId road_band_type() { return NodeTypeId("road.band"); }
NodeTypeId area_type() { return NodeTypeId("sim.area"); }

AttributeId attr_world_mouth_effect() { return AttributeId("world.mouth_effect"); }
AttributeId attr_world_fixed_step() { return AttributeId("world.fixed_step"); }
AttributeId attr_world_snake_speed_cap() { return AttributeId("world.snake_speed_cap"); }
AttributeId attr_world_time_scale() { return AttributeId("world.time_scale"); }
AttributeId attr_world_max_catch_up() { return AttributeId("world.max_catch_up"); }

AttributeId attr_sim_position() { return AttributeId("sim.position"); }
AttributeId attr_sim_velocity() { return AttributeId("sim.velocity"); }
AttributeId attr_sim_glyph() { return AttributeId("sim.glyph"); }
AttributeId attr_sim_fg() { return AttributeId("sim.fg"); }
AttributeId attr_sim_bg() { return AttributeId("sim.bg"); }
AttributeId attr_sim_depth_mode() { return AttributeId("sim.depth_mode"); }
AttributeId attr_sim_score() { return AttributeId("sim.score"); }

AttributeId attr_snake_pending_direction() { return AttributeId("snake.pending_direction"); }
AttributeId attr_snake_tongue_phase() { return AttributeId("snake.tongue_phase"); }
AttributeId attr_snake_speed() { return AttributeId("snake.speed"); }
AttributeId attr_snake_step_accumulator() { return AttributeId("snake.step_accumulator"); }
AttributeId attr_snake_unwind_speed() { return AttributeId("snake.unwind_speed"); }
AttributeId attr_snake_length() { return AttributeId("snake.length"); }
AttributeId attr_snake_trail() { return AttributeId("snake.trail"); }
AttributeId attr_snake_segment_directions() { return AttributeId("snake.segment_directions"); }
AttributeId attr_snake_fg() { return AttributeId("snake.fg"); }
AttributeId attr_snake_skin() { return AttributeId("snake.skin"); }
AttributeId attr_snake_variant() { return AttributeId("snake.variant"); }
AttributeId attr_snake_scheme() { return AttributeId("snake.scheme"); }
AttributeId attr_snake_width() { return AttributeId("snake.width"); }
AttributeId attr_snake_max_width() { return AttributeId("snake.max_width"); }
AttributeId attr_snake_growth_limit() { return AttributeId("snake.growth_limit"); }
AttributeId attr_snake_segment_widths() { return AttributeId("snake.segment_widths"); }
AttributeId attr_snake_growth_tail_width() { return AttributeId("snake.growth_tail_width"); }
AttributeId attr_snake_growth_from_head() { return AttributeId("snake.growth_from_head"); }
AttributeId attr_snake_split_from() { return AttributeId("snake.split_from"); }
AttributeId attr_snake_crush_protected() { return AttributeId("snake.crush_protected"); }

AttributeId attr_actor_state() { return AttributeId("actor.state"); }
AttributeId attr_actor_player() { return AttributeId("actor.player"); }
AttributeId attr_actor_spotlight() { return AttributeId("actor.spotlight"); }
AttributeId attr_ai_wander_chance() { return AttributeId("ai.wander_chance"); }
AttributeId attr_ai_bravery() { return AttributeId("ai.bravery"); }
AttributeId attr_ai_cockiness() { return AttributeId("ai.cockiness"); }

AttributeId attr_chicken_color() { return AttributeId("chicken.color"); }
AttributeId attr_chicken_sex() { return AttributeId("chicken.sex"); }
AttributeId attr_chicken_hesitation() { return AttributeId("chicken.hesitation"); }
AttributeId attr_chicken_speed() { return AttributeId("chicken.speed"); }
AttributeId attr_chicken_height() { return AttributeId("chicken.height"); }
AttributeId attr_chicken_lay_countdown() { return AttributeId("chicken.lay_countdown"); }
AttributeId attr_chicken_hop_remaining() { return AttributeId("chicken.hop_remaining"); }
AttributeId attr_chick_stage() { return AttributeId("chick.stage"); }

AttributeId attr_food_spawns_lightning() { return AttributeId("food.spawns_lightning"); }
AttributeId attr_food_growth() { return AttributeId("food.growth"); }
AttributeId attr_spawn_weight() { return AttributeId("spawn.weight"); }
AttributeId attr_spawn_source() { return AttributeId("spawn.source"); }

AttributeId attr_effect_glyphs() { return AttributeId("effect.glyphs"); }
AttributeId attr_effect_color() { return AttributeId("effect.color"); }
AttributeId attr_effect_colors() { return AttributeId("effect.colors"); }
AttributeId attr_effect_radius() { return AttributeId("effect.radius"); }
AttributeId attr_area_marking() { return AttributeId("area.marking"); }
AttributeId attr_area_colour() { return AttributeId("area.colour"); }
AttributeId attr_exit_page() { return AttributeId("exit.page"); }
AttributeId attr_exit_entrance() { return AttributeId("exit.entrance"); }

AttributeId attr_contact_shape() { return AttributeId("contact.shape"); }
AttributeId attr_contact_sprite() { return AttributeId("contact.sprite"); }
AttributeId attr_contact_enabled() { return AttributeId("contact.enabled"); }
AttributeId attr_contact_solid() { return AttributeId("contact.solid"); }
AttributeId attr_contact_sensor() { return AttributeId("contact.sensor"); }
AttributeId attr_contact_occupied() { return AttributeId("contact.occupied"); }
AttributeId attr_contact_break_width() { return AttributeId("contact.break_width"); }
AttributeId attr_contact_pass_width() { return AttributeId("contact.pass_width"); }
AttributeId attr_contact_break_part() { return AttributeId("contact.break_part"); }
AttributeId attr_contact_break_zap() { return AttributeId("contact.break_zap"); }
AttributeId attr_contact_broken() { return AttributeId("contact.broken"); }
AttributeId attr_contact_break_unlock() { return AttributeId("contact.break_unlock"); }
AttributeId attr_contact_category() { return AttributeId("contact.category"); }
AttributeId attr_contact_filter() { return AttributeId("contact.filter"); }
AttributeId attr_contact_effect() { return AttributeId("contact.effect"); }
AttributeId attr_contact_damage() { return AttributeId("contact.damage"); }
AttributeId attr_contact_damage_when() { return AttributeId("contact.damage_when"); }
AttributeId attr_contact_descending() { return AttributeId("contact.descending"); }
AttributeId attr_contact_damage_targets() { return AttributeId("contact.damage_targets"); }
AttributeId attr_contact_zone() { return AttributeId("contact.zone"); }
AttributeId attr_contact_sound() { return AttributeId("contact.sound"); }

AttributeId attr_lifecycle_enabled() { return AttributeId("lifecycle.enabled"); }
AttributeId attr_lifecycle_age() { return AttributeId("lifecycle.age"); }
AttributeId attr_lifecycle_duration() { return AttributeId("lifecycle.duration"); }
AttributeId attr_lifecycle_remove_on_finished() { return AttributeId("lifecycle.remove_on_finished"); }
AttributeId attr_lifecycle_state() { return AttributeId("lifecycle.state"); }

AttributeId attr_spawner_enabled() { return AttributeId("spawner.enabled"); }
AttributeId attr_spawner_min_period() { return AttributeId("spawner.min_period"); }
AttributeId attr_spawner_max_period() { return AttributeId("spawner.max_period"); }
AttributeId attr_spawner_max_active() { return AttributeId("spawner.max_active"); }
AttributeId attr_spawner_population_kind() { return AttributeId("spawner.population_kind"); }
AttributeId attr_spawner_countdown() { return AttributeId("spawner.countdown"); }
AttributeId attr_spawner_candidates() { return AttributeId("spawner.candidates"); }

AttributeId attr_band_direction() { return AttributeId("band.direction"); }
AttributeId attr_band_lanes() { return AttributeId("band.lanes"); }
AttributeId attr_band_spawn_min_period() { return AttributeId("band.spawn_min_period"); }
AttributeId attr_band_spawn_max_period() { return AttributeId("band.spawn_max_period"); }
AttributeId attr_band_vehicles() { return AttributeId("band.vehicles"); }
AttributeId attr_band_speed_min() { return AttributeId("band.speed_min"); }
AttributeId attr_band_speed_max() { return AttributeId("band.speed_max"); }
AttributeId attr_band_prefill() { return AttributeId("band.prefill"); }
AttributeId attr_band_initialized() { return AttributeId("band.initialized"); }
AttributeId attr_band_countdown() { return AttributeId("band.countdown"); }

AttributeId attr_edible_kind() { return AttributeId("edible.kind"); }
AttributeId attr_edible_rule() { return AttributeId("edible.size_rule"); }
AttributeId attr_edible_growth() { return AttributeId("edible.growth"); }
AttributeId attr_edible_size() { return AttributeId("edible.size"); }
AttributeId attr_edible_min_width() { return AttributeId("edible.minimum_width"); }
AttributeId attr_eating_diet() { return AttributeId("eating.diet"); }
AttributeId attr_eating_excludes() { return AttributeId("eating.excludes"); }

AttributeId attr_vehicle_cruise() { return AttributeId("vehicle.cruise"); }
AttributeId attr_vehicle_accumulator() { return AttributeId("vehicle.accumulator"); }
AttributeId attr_vehicle_horn_cooldown() { return AttributeId("vehicle.horn_cooldown"); }
AttributeId attr_vehicle_horn_speed() { return AttributeId("vehicle.horn_speed"); }
AttributeId attr_vehicle_lane_target() { return AttributeId("vehicle.lane_target"); }
AttributeId attr_vehicle_lane_accumulator() { return AttributeId("vehicle.lane_accumulator"); }

}  // namespace qarto::simulation

/*
 * Assembles the attribute specs of node types as vectors, from one-spec helpers and shared lists.
 * A longer list starts with its own specs, or with a whole other list, and further specs are
 * appended behind them; defaults that differ are then patched by id. The patching has to follow
 * the appending, because it searches the list for the spec and stops the program when it is not
 * there. No state is kept between calls, so patching one returned list leaves the others alone,
 * while an edit to a shared list reaches each builder that uses it.
 */
#include "qarto/simulation/attribute_lists.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "qarto/accessory/accessory.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/material.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeValue;
using qartore::attributes::EditorHint;
using qartore::attributes::KindIndex;
using qartore::render::Color;
namespace spec = qartore::attributes::spec;

namespace {

// Clockwise from the right, and shared by nodes, a snake's pending direction and road bands. The
// array sizes here are written out: one word too many does not compile, but one too few leaves an
// empty word at the end.
constexpr std::array<std::string_view, 4> direction_choices{"right", "down", "left", "up"};
constexpr std::array<std::string_view, 2> actor_state_choices{"alive", "dying"};
// The snake and area lists patch in "snake" and "bounds" as literals through set_default, which
// does not look at this table, so a renamed word has to be changed there too.
constexpr std::array<std::string_view, 5> contact_shape_choices{"none", "sprite-mask", "bounds", "snake", "feet"};
constexpr std::array<std::string_view, 2> break_part_choices{"head", "any"};
// crush_recovery_commands compares a region's damage word with "crush", so the two spellings must
// stay the same.
constexpr std::array<std::string_view, 4> damage_choices{"", "crash", "crush", "zap"};
constexpr std::array<std::string_view, 2> damage_when_choices{"always", "descending"};
constexpr std::array<std::string_view, 4> chick_stage_choices{"egg", "hatching", "chick", "corpse"};
constexpr std::array<std::string_view, 8> chicken_color_choices{"white",  "black",  "red",   "orange",
                                                                "brown",  "yellow", "green", "greyblue"};
constexpr std::array<std::string_view, 2> chicken_sex_choices{"f", "m"};
constexpr std::array<std::string_view, 2> marking_choices{"none", "chevrons"};
// The food kind words in the order of their codes.
constexpr std::array<std::string_view, 19> food_kind_choices{
    "none",   "animal", "snake", "sausage", "bird", "chicken", "fish",  "mammal", "snail", "worm",
    "object", "car",    "food",  "veg",     "corn", "fruit",   "apple", "cherry", "meal"};
constexpr std::array<std::string_view, 4> size_rule_choices{"never", "larger", "at-least", "minimum"};
constexpr std::array<std::string_view, 2> meal_growth_choices{"length", "next-width"};
constexpr std::array<std::string_view, 1> splash_glyphs{"?"};

constexpr Color white{255, 255, 255};

// A spec of a kind the builders do not cover, or with an editor hint.
AttributeSpec make(AttributeId id, std::string_view label, AttributeKind kind, AttributeValue value,
                   EditorHint hint = EditorHint::plain()) {
  return AttributeSpec{std::move(id), label, kind, std::move(value), hint, 0};
}
AttributeSpec colour(AttributeId id, std::string_view label, Color value) {
  return make(std::move(id), label, KindIndex::Color, AttributeValue(value), EditorHint::of(EditorHint::Kind::Color));
}
AttributeSpec position(AttributeId id, std::string_view label) {
  return make(std::move(id), label, KindIndex::Vec3f, AttributeValue(qartore::core::Vec3f{}),
              EditorHint::of(EditorHint::Kind::Position));
}
AttributeSpec velocity() {
  return make(attr_sim_velocity(), "sim velocity", KindIndex::Vec3f, AttributeValue(qartore::core::Vec3f{}));
}
AttributeSpec direction(std::string_view value) {
  return spec::string_choice_attr(qartore::scene::attr_node_direction(), "direction", value, direction_choices);
}
AttributeSpec actor_state() {
  return spec::string_choice_attr(attr_actor_state(), "actor state", "alive", actor_state_choices);
}
AttributeSpec render_boundary() {
  return spec::bool_attr(qartore::scene::attr_render_boundary(), "render boundary", false);
}

// Taking the second list by value lets its elements be moved out, and it cannot be the vector
// being grown. Ids are not compared: one that is already in the list would stand there twice, and
// set_default would change just the first.
void append_specs(std::vector<AttributeSpec>& list, std::vector<AttributeSpec> more) {
  list.insert(list.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Lifecycle then contacts: how every actor list ends.
void append_life_and_contacts(std::vector<AttributeSpec>& list) {
  append_specs(list, lifecycle_attributes());
  append_specs(list, contact_attributes());
}

// Changes the default of the spec with `id`; a list without it is a broken build of the lists.
void set_default(std::vector<AttributeSpec>& list, const AttributeId& id, AttributeValue value) {
  // Replaces the default alone and leaves kind, label and choices as they were, so the new value
  // must be of the spec's kind. The search ends at the first match.
  for (AttributeSpec& s : list) {
    if (s.id == id) {
      s.default_value = std::move(value);
      return;
    }
  }
  qartore::core::fatal("attribute list lacks a spec whose default it changes");
}

}  // namespace

// The defaults are neutral: contacts are enabled but have the shape "none", and types that differ
// patch their own copy. Sensor occupied, broken contact and descending are running state, so a
// loaded or copied node begins with all three false.
std::vector<AttributeSpec> contact_attributes() {
  return {
      spec::string_choice_attr(attr_contact_shape(), "contact shape", "none", contact_shape_choices),
      spec::node_name_attr(attr_contact_sprite(), "contact sprite", ""),
      spec::bool_attr(attr_contact_enabled(), "contact enabled", true),
      spec::bool_attr(attr_contact_solid(), "solid contact", false),
      spec::bool_attr(attr_contact_sensor(), "contact sensor", false),
      spec::running_state(spec::bool_attr(attr_contact_occupied(), "sensor occupied", false)),
      spec::int_attr(attr_contact_break_width(), "break width (0 disables)", 0),
      spec::int_attr(attr_contact_pass_width(), "pass-through width (0 disables)", 0),
      spec::string_choice_attr(attr_contact_break_part(), "break contact", "head", break_part_choices),
      spec::bool_attr(attr_contact_break_zap(), "zap on break", false),
      spec::running_state(spec::bool_attr(attr_contact_broken(), "broken contact", false)),
      spec::string_attr(attr_contact_break_unlock(), "break unlock", ""),
      spec::string_attr(attr_contact_category(), "contact category", "body"),
      spec::string_attr(attr_contact_filter(), "contact filter", "body"),
      spec::string_attr(attr_contact_effect(), "contact effect", ""),
      spec::string_choice_attr(attr_contact_damage(), "contact damage", "", damage_choices),
      spec::string_choice_attr(attr_contact_damage_when(), "damage when", "always", damage_when_choices),
      spec::running_state(spec::bool_attr(attr_contact_descending(), "descending", false)),
      spec::string_attr(attr_contact_damage_targets(), "damage targets", "snake"),
      spec::string_attr(attr_contact_zone(), "mask zone", "collision"),
      spec::string_attr(attr_contact_sound(), "contact sound", ""),
  };
}

// Of the five only the age is running state: a copied node begins again at 0 but keeps its
// duration, its state and the choice to be removed when finished.
std::vector<AttributeSpec> lifecycle_attributes() {
  return {
      spec::bool_attr(attr_lifecycle_enabled(), "lifecycle enabled", false),
      spec::running_state(spec::float_attr(attr_lifecycle_age(), "lifecycle age", 0.0f)),
      spec::float_attr(attr_lifecycle_duration(), "lifecycle duration", 1.0f),
      spec::bool_attr(attr_lifecycle_remove_on_finished(), "remove on finished", false),
      spec::string_attr(attr_lifecycle_state(), "lifecycle state", "default"),
  };
}

// Also the start of the food list, so a spec added or a default changed here reaches foods as
// well. Seven specs of its own and 26 shared ones make 33.
std::vector<AttributeSpec> body_attributes() {
  std::vector<AttributeSpec> list{
      render_boundary(),
      position(attr_sim_position(), "sim position"),
      velocity(),
      spec::string_attr(attr_sim_glyph(), "glyph", "#"),
      colour(attr_sim_fg(), "foreground", white),
      make(attr_sim_bg(), "background", KindIndex::OptionalColor, AttributeValue(qartore::render::OptionalColor{}),
           EditorHint::of(EditorHint::Kind::Color)),
      make(attr_sim_depth_mode(), "depth mode", KindIndex::DepthMode,
           AttributeValue(qartore::render::DepthMode::GreaterOrEqual)),
  };
  append_life_and_contacts(list);
  return list;
}

// Extends the finished body list, so the food specs stand behind the contact specs and not before
// them as in the actor lists: 33 + 4 = 37. Growth and score are declared here under their own
// labels; appending meal_attributes() as well would declare both ids twice.
std::vector<AttributeSpec> food_attributes() {
  std::vector<AttributeSpec> list = body_attributes();
  append_specs(list, {
                   spec::int_attr(attr_sim_score(), "score", 1),
                   spec::bool_attr(attr_food_spawns_lightning(), "spawns lightning", false),
                   spec::int_attr(attr_food_growth(), "growth", 1),
                   spec::float_attr(attr_spawn_weight(), "spawn weight", 1.0f),
               });
  return list;
}

// Trail, length and segment widths are saved, while segment directions, the step accumulator and
// the growth progress are running state and start afresh in a copy. Trail and widths begin as
// empty lists typed by their element kind, although the length begins at 6. No velocity is
// declared here; a snake has a speed and a step accumulator instead.
std::vector<AttributeSpec> snake_attributes() {
  std::vector<AttributeSpec> list{
      position(attr_sim_position(), "head position"),
      spec::string_choice_attr(attr_snake_pending_direction(), "pending direction", "right", direction_choices),
      spec::running_state(spec::float_attr(attr_snake_tongue_phase(), "tongue phase", -1.0f)),
      spec::float_attr(attr_snake_speed(), "speed", 8.0f),
      spec::running_state(spec::float_attr(attr_snake_step_accumulator(), "step accumulator", 0.0f)),
      spec::running_state(spec::float_attr(attr_snake_unwind_speed(), "unwind speed", 0.0f)),
      spec::int_attr(attr_snake_length(), "length", 6),
      make(attr_snake_trail(), "trail", AttributeKind::list_of(KindIndex::Vec2i), AttributeValue::list(KindIndex::Vec2i)),
      spec::running_state(spec::string_attr(attr_snake_segment_directions(), "segment directions", "")),
      colour(attr_snake_fg(), "foreground", Color{0, 255, 0}),
      spec::string_attr(attr_snake_skin(), "skin", "blocks"),
      spec::int_attr(attr_snake_variant(), "variant", 0),
      spec::string_attr(attr_snake_scheme(), "scheme", "primary"),
      spec::int_attr(attr_snake_width(), "width", 1),
      spec::int_attr(attr_snake_max_width(), "maximum width", 8),
      spec::int_attr(attr_snake_growth_limit(), "growth limit", 8),
      make(attr_snake_segment_widths(), "segment widths", AttributeKind::list_of(KindIndex::Int),
           AttributeValue::list(KindIndex::Int)),
      spec::running_state(spec::float_attr(attr_snake_growth_tail_width(), "growth tail width", 0.0f)),
      spec::running_state(spec::float_attr(attr_snake_growth_from_head(), "growth from head", 0.0f)),
      spec::running_state(spec::string_attr(attr_snake_split_from(), "split from", "")),
      spec::running_state(spec::bool_attr(attr_snake_crush_protected(), "crush protection until clear", false)),
      actor_state(),
      spec::bool_attr(attr_actor_player(), "is player", false),
      spec::running_state(spec::bool_attr(attr_actor_spotlight(), "spotlight", false)),
      spec::float_attr(attr_ai_wander_chance(), "ai wander chance", 0.1f),
      spec::float_attr(attr_ai_bravery(), "ai bravery", 0.5f),
  };
  append_specs(list, accessory::snake_accessory_attributes());
  list.push_back(qartore::animator::actor_animation_attribute());
  append_life_and_contacts(list);
  // The three patches need the contact specs in the list, hence their place at the end. The
  // category gains the word "snake" next to the default "body", while the filter keeps its
  // default.
  set_default(list, attr_contact_shape(), AttributeValue::string("snake"));
  set_default(list, attr_contact_category(), AttributeValue::string("body|snake"));
  set_default(list, attr_contact_solid(), AttributeValue(true));
  return list;
}

// Stage and actor state are separate attributes with their own words, and the defaults start a
// chick as a living egg. The list is as long as the body's, but its ids differ.
std::vector<AttributeSpec> chick_attributes() {
  std::vector<AttributeSpec> list{
      render_boundary(),
      spec::string_choice_attr(attr_chick_stage(), "stage", "egg", chick_stage_choices),
      position(attr_sim_position(), "sim position"),
      velocity(),
      direction("right"),
      actor_state(),
      qartore::animator::actor_animation_attribute(),
  };
  append_life_and_contacts(list);
  return list;
}

// The default speed is a float division, 25 / 18 or about 1.39; integer literals would give 1.
// Wander chance has the same id as the snake's "ai wander chance", under another label.
std::vector<AttributeSpec> chicken_attributes() {
  std::vector<AttributeSpec> list{
      spec::string_choice_attr(attr_chicken_color(), "colour", "white", chicken_color_choices),
      spec::string_choice_attr(attr_chicken_sex(), "sex", "f", chicken_sex_choices),
      spec::float_attr(attr_ai_cockiness(), "cockiness", 0.0f),
      spec::float_attr(attr_ai_wander_chance(), "wander chance", 0.1f),
      spec::float_attr(attr_chicken_hesitation(), "hesitation", 0.2f),
      spec::float_attr(attr_chicken_speed(), "speed", 25.0f / 18.0f),
      spec::int_attr(attr_chicken_height(), "height", 3),
      spec::running_state(spec::float_attr(attr_chicken_lay_countdown(), "lay countdown", -1.0f)),
      spec::running_state(spec::float_attr(attr_chicken_hop_remaining(), "hop remaining", 0.0f)),
      position(attr_sim_position(), "sim position"),
      velocity(),
      direction("left"),
      actor_state(),
      qartore::animator::actor_animation_attribute(),
  };
  append_life_and_contacts(list);
  return list;
}

// Here the contact list comes first and the area's own specs follow, 21 + 4 = 25. Lifecycle specs
// are not part of it.
std::vector<AttributeSpec> area_attributes() {
  std::vector<AttributeSpec> list = contact_attributes();
  append_specs(list, {
                   spec::string_attr(attr_exit_page(), "destination page", ""),
                   spec::string_attr(attr_exit_entrance(), "destination entrance", ""),
                   spec::string_choice_attr(attr_area_marking(), "ground marking", "none", marking_choices),
                   colour(attr_area_colour(), "marking colour", white),
               });
  set_default(list, attr_contact_shape(), AttributeValue::string("bounds"));
  return list;
}

// The timing defaults hang together: a max catch up of 0.25 covers 15 fixed steps of 1/60, and
// changing either one changes that ratio.
std::vector<AttributeSpec> world_attributes() {
  return {
      spec::node_name_attr(attr_world_mouth_effect(), "mouth effect template", ""),
      spec::float_attr(attr_world_fixed_step(), "fixed step", 1.0f / 60.0f),
      spec::float_attr(attr_world_snake_speed_cap(), "snake speed cap", 0.0f),
      spec::float_attr(attr_world_time_scale(), "time scale", 1.0f),
      spec::float_attr(attr_world_max_catch_up(), "max catch up", 0.25f),
  };
}

std::vector<AttributeSpec> splash_attributes() {
  return {
      spec::string_list_attr(attr_effect_glyphs(), "glyphs", splash_glyphs),
      colour(attr_effect_color(), "colour", white),
      spec::color_list_attr(attr_effect_colors(), "particle colours", {}),
      spec::int_attr(attr_effect_radius(), "radius", 1),
  };
}

// The two periods form a range, 3 to 8, so a changed default must keep the minimum at or below the
// maximum. The countdown alone is running state and goes back to 0 in a copied spawner.
std::vector<AttributeSpec> spawner_attributes() {
  return {
      spec::bool_attr(attr_spawner_enabled(), "spawner enabled", true),
      spec::float_attr(attr_spawner_min_period(), "min period", 3.0f),
      spec::float_attr(attr_spawner_max_period(), "max period", 8.0f),
      spec::int_attr(attr_spawner_max_active(), "max active", 0),
      spec::string_attr(attr_spawner_population_kind(), "population kind (empty: own outputs)", ""),
      spec::running_state(spec::float_attr(attr_spawner_countdown(), "countdown", 0.0f)),
      spec::string_list_attr(attr_spawner_candidates(), "candidates", {}),
  };
}

// A loaded or copied band begins as not initialized and with a countdown of 0, since both are
// running state, while initial traffic is a saved setting. Periods and speeds are pairs whose
// minimum must not pass the maximum.
std::vector<AttributeSpec> road_band_attributes() {
  return {
      spec::string_choice_attr(attr_band_direction(), "direction", "right", direction_choices),
      spec::int_attr(attr_band_lanes(), "lanes", 2),
      spec::float_attr(attr_band_spawn_min_period(), "spawn min period", 1.5f),
      spec::float_attr(attr_band_spawn_max_period(), "spawn max period", 4.0f),
      spec::string_list_attr(attr_band_vehicles(), "vehicles", {}),
      spec::float_attr(attr_band_speed_min(), "speed min", 4.0f),
      spec::float_attr(attr_band_speed_max(), "speed max", 8.0f),
      spec::bool_attr(attr_band_prefill(), "initial traffic", true),
      spec::running_state(spec::bool_attr(attr_band_initialized(), "initialized", false)),
      spec::running_state(spec::float_attr(attr_band_countdown(), "countdown", 0.0f)),
  };
}

// A copied node starts this afresh like other running state, which is why split_tail_snake_node
// writes the source's value into the new snake itself.
AttributeSpec spawn_source_attribute() { return spec::running_state(spec::string_attr(attr_spawn_source(), "spawn source", "")); }

std::vector<AttributeSpec> meal_attributes() {
  return {spec::int_attr(attr_food_growth(), "meal length", 1), spec::int_attr(attr_sim_score(), "meal score", 1)};
}

// Kind and size rule become the defaults of choice specs and should be words of food_kind_choices
// and size_rule_choices, for example "chicken" and "larger". The other defaults are the same for
// each type: no exclusions, growth by "length", size 1 and minimum eater width 1.
std::vector<AttributeSpec> eating_attributes(std::string_view kind, std::span<const std::string_view> diet,
                                             std::string_view size_rule) {
  return {
      spec::string_choice_attr(attr_edible_kind(), "food classification", kind, food_kind_choices),
      spec::string_list_attr(attr_eating_diet(), "diet", diet),
      spec::string_list_attr(attr_eating_excludes(), "diet exclusions", {}),
      spec::string_choice_attr(attr_edible_rule(), "edible size rule", size_rule, size_rule_choices),
      spec::string_choice_attr(attr_edible_growth(), "meal growth", "length", meal_growth_choices),
      spec::int_attr(attr_edible_size(), "edible size", 1),
      spec::int_attr(attr_edible_min_width(), "minimum eater width", 1),
  };
}

}  // namespace qarto::simulation

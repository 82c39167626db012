// Registration of the world's node types: the final lists of every type, the
// hooks and beat flags, refusals that add nothing, spawn provenance, and a
// world document loaded and written back through the registry.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qarto/simulation/animator_inputs.hpp"
#include "qarto/simulation/area.hpp"
#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/events.hpp"
#include "qarto/simulation/render.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/serialization.hpp"
#include "world_fixture.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::scene::TypeRegistry;
using qartore::scene::NodeTypeRegistration;
using qartore::scene::SceneError;
using world_test::find;
using world_test::ids_of;
using world_test::world_registry;

// Joins the lists in the order given and keeps duplicates. Both matter, because the results are
// compared with registered lists element by element, and a double declaration must not be hidden.
std::vector<AttributeSpec> concat(std::initializer_list<std::vector<AttributeSpec>> lists) {
  std::vector<AttributeSpec> out;
  for (const auto& list : lists) out.insert(out.end(), list.begin(), list.end());
  return out;
}

// Taking the diet as a vector lets the table rows below write it as a braced list, or as {} for an
// empty diet.
std::vector<AttributeSpec> eating(std::string_view kind, std::vector<std::string_view> diet,
                                  std::string_view rule) {
  return eating_attributes(kind, diet, rule);
}

// The expected lists fix the order as well as the content: a type's own attributes come first,
// then the spawn source, then the meal attributes if it has them, then the eating attributes. A
// change in the order of the registration steps shows up here.
TEST(WorldRegistration, FinalListsHooksAndBeatFlags) {
  const TypeRegistry registry = world_registry();
  const std::vector<AttributeSpec> source{spawn_source_attribute()};
  // Meal attributes go to the body, snake, chick and chicken rows. Food has eating attributes
  // without them, because it declares growth and score itself.
  const auto meal = meal_attributes();
  const struct {
    NodeTypeId type;
    const char* label;
    std::vector<AttributeSpec> specs;
    // A null hook in a row is a real expectation: the type must have no handler, not merely an
    // unknown one.
    qartore::scene::EventHandler hook;
    qartore::scene::RenderHook render;
    bool beat;
  } types[] = {
      {world_type(), "world", concat({world_attributes(), source}), nullptr, nullptr, false},
      {body_type(), "simulation body", concat({body_attributes(), source, meal, eating("none", {}, "never")}),
       handle_body_event, render_body, false},
      {splash_type(), "splash effect", concat({splash_attributes(), lifecycle_attributes(), source}), nullptr,
       render_splash, false},
      {lightning_type(), "lightning", concat({body_attributes(), source}), nullptr, render_lightning, false},
      {snake_type(), "snake",
       concat({snake_attributes(), source, meal, eating("snake", {"food", "bird", "snake", "car"}, "larger")}),
       handle_snake_event, render_snake, true},
      {food_type(), "food", concat({food_attributes(), source, eating("food", {}, "minimum")}), nullptr, render_body,
       false},
      {chick_type(), "chick", concat({chick_attributes(), source, meal, eating("chicken", {}, "at-least")}), nullptr,
       render_chick, false},
      {chicken_type(), "chicken",
       concat({chicken_attributes(), source, meal, eating("chicken", {"snail", "worm", "corn"}, "never")}), nullptr,
       render_chicken, false},
      {spawner_type(), "spawner", concat({spawner_attributes(), source}), nullptr, nullptr, false},
      {road_band_type(), "road band", concat({road_band_attributes(), source}), nullptr, nullptr, false},
      {area_type(), "contact area", concat({area_attributes(), source}), nullptr, render_area, false},
  };
  for (const auto& want : types) {
    const NodeTypeRegistration* got = registry.node_type(want.type);
    // Stops the test here, since the checks below go through this pointer.
    ASSERT_TRUE(got) << want.type.as_str();
    EXPECT_EQ(got->label, want.label);
    // The ids are compared before the whole specs, so a missing or misplaced attribute is reported
    // by name; the next check then covers labels, defaults and flags.
    EXPECT_EQ(ids_of(got->specs), ids_of(want.specs)) << want.label;
    EXPECT_EQ(got->specs, want.specs) << want.label;
    EXPECT_EQ(got->event_handler, want.hook) << want.label;
    // Only the snake row expects beats. Turning them on for another type would send it events that
    // its row says it does not take.
    EXPECT_EQ(got->default_sensitivity.beat, want.beat) << want.label;
    EXPECT_EQ(got->render, want.render) << want.label;
    // No row may have a scene render hook or a layout, so these two are fixed values and not
    // columns of the table.
    EXPECT_EQ(got->scene_render, nullptr) << want.label;
    EXPECT_EQ(got->layout_kind, qartore::scene::LayoutKind::None) << want.label;
  }
  // Food declares its own growth and score, once each, with its own labels.
  const auto& food = registry.node_type(food_type())->specs;
  // Adding the shared meal attributes to food as well would make this count 2.
  EXPECT_EQ(std::ranges::count(food, AttributeId("food.growth"), &AttributeSpec::id), 1);
  EXPECT_EQ(find(food, attr_sim_score())->label, "score");
  // The same id carries another label on the snake, which takes it from the shared meal list and
  // not from a declaration of its own.
  EXPECT_EQ(find(registry.node_type(snake_type())->specs, attr_sim_score())->label, "meal score");
}

TEST(WorldRegistration, AnimatorAndActorTypes) {
  const TypeRegistry registry = world_registry();
  const auto* animator = registry.node_type(qartore::animator::animator_node_type());
  const auto* actor = registry.node_type(qartore::animator::actor_node_type());
  ASSERT_TRUE(animator && actor);
  EXPECT_EQ(animator->label, "animator");
  EXPECT_EQ(actor->label, "actor");
  const auto animator_ids = ids_of(animator->specs);
  // The sum follows the order of the parts: 18 attributes, then the four inputs, then the spawn
  // source, 23 in all. The next check starts at offset 18 and so covers the last five by name.
  ASSERT_EQ(animator_ids.size(), 18u + 4u + 1u);
  EXPECT_EQ(std::vector(animator_ids.begin() + 18, animator_ids.end()),
            (std::vector<std::string>{"animator.input", "animator.minimum_width", "animator.sensor",
                                      "animator.contact_state", "spawn.source"}));

  const auto actor_ids = ids_of(actor->specs);
  // The parts add up to 41 and fix the offsets used below: 0 is the animation, 1 to 9 the scorer
  // and vehicle ids, 10 to 30 the contact attributes, 31 the spawn source, 32 and 33 the meal, 34
  // to 40 the eating attributes.
  ASSERT_EQ(actor_ids.size(), 1u + 9u + 21u + 1u + 2u + 7u);
  EXPECT_EQ(std::vector(actor_ids.begin(), actor_ids.begin() + 10),
            (std::vector<std::string>{"actor.animation", "actor.scorer", "actor.scorer_kind", "actor.scorer_name",
                                      "vehicle.cruise", "vehicle.accumulator", "vehicle.horn_cooldown",
                                      "vehicle.horn_speed", "vehicle.lane_target", "vehicle.lane_accumulator"}));
  // Whole specs are compared here, not just ids, so the actor must carry the contact attributes
  // with the same defaults and flags as the shared list.
  EXPECT_EQ(std::vector(actor->specs.begin() + 10, actor->specs.begin() + 31), contact_attributes());
  EXPECT_EQ(actor_ids[31], "spawn.source");
  EXPECT_EQ(actor_ids[32], "food.growth");
  EXPECT_EQ(actor_ids.back(), "edible.minimum_width");
  // Separates running state from authored settings: the accumulator and lane target change during
  // play, while cruise and horn speed are set by the author. The values are typed, so the integer
  // 0 of the lane target is not the same expectation as a float 0.
  const struct {
    const char* id;
    std::uint8_t running;
    AttributeValue value;
  } vehicle[] = {{"vehicle.cruise", 0, AttributeValue(0.0f)},    {"vehicle.accumulator", 1, AttributeValue(0.0f)},
                 {"vehicle.horn_speed", 0, AttributeValue(1.0f)}, {"vehicle.lane_target", 1, AttributeValue(std::int32_t{0})},
                 {"actor.scorer_kind", 0, AttributeValue::string("vehicle")}};
  for (const auto& v : vehicle) {
    const AttributeSpec* s = find(actor->specs, AttributeId(v.id));
    ASSERT_TRUE(s) << v.id;
    // This flag decides whether a value is left out of a written document, so a wrong one would
    // either lose a setting or save a passing counter.
    EXPECT_EQ(s->runtime_state, v.running) << v.id;
    EXPECT_EQ(s->default_value, v.value) << v.id;
  }
}

// Guards against an id that code can read and set but that no type declares, which would leave it
// without a default or a flag.
TEST(WorldRegistration, EveryWorldIdIsDeclaredBySomeRegisteredType) {
  const TypeRegistry registry = world_registry();
  // Collects ids from every type in the registry. It is a set because many types share ids, such
  // as the spawn source.
  std::set<std::string> declared;
  for (const auto& [id, registration] : registry.types()) {
    for (const auto& s : registration.specs) declared.insert(std::string(s.id.as_str()));
  }
  // All 115 ids of the world, each distinct and each declared by a registered type.
  const AttributeId ids[] = {
      attr_world_mouth_effect(),
      attr_world_fixed_step(),
      attr_world_snake_speed_cap(),
      attr_world_time_scale(),
      attr_world_max_catch_up(),
      attr_sim_position(),
      attr_sim_velocity(),
      attr_sim_glyph(),
      attr_sim_fg(),
      attr_sim_bg(),
      attr_sim_depth_mode(),
      attr_sim_score(),
      attr_snake_pending_direction(),
      attr_snake_tongue_phase(),
      attr_snake_speed(),
      attr_snake_step_accumulator(),
      attr_snake_unwind_speed(),
      attr_snake_length(),
      attr_snake_trail(),
      attr_snake_segment_directions(),
      attr_snake_fg(),
      attr_snake_skin(),
      attr_snake_variant(),
      attr_snake_scheme(),
      attr_snake_width(),
      attr_snake_max_width(),
      attr_snake_growth_limit(),
      attr_snake_segment_widths(),
      attr_snake_growth_tail_width(),
      attr_snake_growth_from_head(),
      attr_snake_split_from(),
      attr_snake_crush_protected(),
      attr_actor_state(),
      attr_actor_player(),
      attr_actor_spotlight(),
      attr_ai_wander_chance(),
      attr_ai_bravery(),
      attr_ai_cockiness(),
      attr_chicken_color(),
      attr_chicken_sex(),
      attr_chicken_hesitation(),
      attr_chicken_speed(),
      attr_chicken_height(),
      attr_chicken_lay_countdown(),
      attr_chicken_hop_remaining(),
      attr_chick_stage(),
      attr_food_spawns_lightning(),
      attr_food_growth(),
      attr_spawn_weight(),
      attr_spawn_source(),
      attr_effect_glyphs(),
      attr_effect_color(),
      attr_effect_colors(),
      attr_effect_radius(),
      attr_area_marking(),
      attr_area_colour(),
      attr_exit_page(),
      attr_exit_entrance(),
      attr_contact_shape(),
      attr_contact_sprite(),
      attr_contact_enabled(),
      attr_contact_solid(),
      attr_contact_sensor(),
      attr_contact_occupied(),
      attr_contact_break_width(),
      attr_contact_pass_width(),
      attr_contact_break_part(),
      attr_contact_break_zap(),
      attr_contact_broken(),
      attr_contact_break_unlock(),
      attr_contact_category(),
      attr_contact_filter(),
      attr_contact_effect(),
      attr_contact_damage(),
      attr_contact_damage_when(),
      attr_contact_descending(),
      attr_contact_damage_targets(),
      attr_contact_zone(),
      attr_contact_sound(),
      attr_lifecycle_enabled(),
      attr_lifecycle_age(),
      attr_lifecycle_duration(),
      attr_lifecycle_remove_on_finished(),
      attr_lifecycle_state(),
      attr_spawner_enabled(),
      attr_spawner_min_period(),
      attr_spawner_max_period(),
      attr_spawner_max_active(),
      attr_spawner_population_kind(),
      attr_spawner_countdown(),
      attr_spawner_candidates(),
      attr_band_direction(),
      attr_band_lanes(),
      attr_band_spawn_min_period(),
      attr_band_spawn_max_period(),
      attr_band_vehicles(),
      attr_band_speed_min(),
      attr_band_speed_max(),
      attr_band_prefill(),
      attr_band_initialized(),
      attr_band_countdown(),
      attr_edible_kind(),
      attr_edible_rule(),
      attr_edible_growth(),
      attr_edible_size(),
      attr_edible_min_width(),
      attr_eating_diet(),
      attr_eating_excludes(),
      attr_vehicle_cruise(),
      attr_vehicle_accumulator(),
      attr_vehicle_horn_cooldown(),
      attr_vehicle_horn_speed(),
      attr_vehicle_lane_target(),
      attr_vehicle_lane_accumulator(),
      attr_snake_accessories()};
  // The list is kept by hand, so a new world id needs a line above and a new number here.
  EXPECT_EQ(std::size(ids), 115u);
  // The count alone would accept one id listed twice in place of another; the set would then hold
  // 114 and fail.
  EXPECT_EQ(std::set<AttributeId>(std::begin(ids), std::end(ids)).size(), std::size(ids));
  for (const AttributeId& id : ids) EXPECT_TRUE(declared.contains(std::string(id.as_str()))) << id.as_str();
  // The text of these two ids differs from the accessor's name. Saved documents use the text, so
  // renaming it would break them.
  EXPECT_EQ(attr_edible_rule().as_str(), "edible.size_rule");
  EXPECT_EQ(attr_edible_min_width().as_str(), "edible.minimum_width");
}

// Checks copy, equality, order and hash on an id of 28 characters, so that its length makes no
// difference to how it behaves as a key.
TEST(WorldRegistration, LongIdComparesAndHashesLikeTheOthers) {
  const AttributeId id = attr_lifecycle_remove_on_finished();
  EXPECT_EQ(id.as_str().size(), 28u);
  const AttributeId copy = id;
  EXPECT_EQ(copy, AttributeId("lifecycle.remove_on_finished"));
  // Together with the next check this places the id strictly between two others, which ordered
  // sets and maps of ids depend on.
  EXPECT_LT(attr_lifecycle_enabled(), id);
  EXPECT_LT(id, attr_lifecycle_state());
  // One id is a copy and the other is built from a separate string. Equal ids must hash alike
  // however they were made, or lookups in hashed containers would miss them.
  EXPECT_EQ(std::hash<AttributeId>{}(copy), std::hash<AttributeId>{}(AttributeId(std::string("lifecycle.remove_on_finished"))));
}

// The world moves some counters at every step; a picture that does not
// show them keeps its look, so its node is not drawn again for them.
TEST(WorldRegistration, StepCountersLeaveTheLookOfNodesThatDoNotShowThem) {
  // The rows show that the type decides, not the attribute alone: the same age leaves a snake's
  // look as it was but changes a splash's.
  const TypeRegistry registry = world_registry();
  const struct {
    const char* name;
    NodeTypeId type;
    AttributeId attribute;
    AttributeValue value;
    bool shown;
  } cases[] = {
      {"a snake's step accumulator", snake_type(), attr_snake_step_accumulator(), AttributeValue(0.5f), false},
      {"a snake's age", snake_type(), attr_lifecycle_age(), AttributeValue(0.5f), false},
      {"a snake's tongue", snake_type(), attr_snake_tongue_phase(), AttributeValue(0.5f), true},
      {"a snake's length", snake_type(), attr_snake_length(), AttributeValue(5), true},
      {"a spawner's countdown", spawner_type(), attr_spawner_countdown(), AttributeValue(2.5f), false},
      {"a splash's age", splash_type(), attr_lifecycle_age(), AttributeValue(0.5f), true},
      {"a chicken's lay countdown", chicken_type(), attr_chicken_lay_countdown(), AttributeValue(2.5f), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qartore::scene::NodeTypeRegistration* type = registry.node_type(c.type);
    ASSERT_NE(type, nullptr);
    // Each row gets its own scene, so no earlier change can affect the versions compared.
    qartore::scene::Scene scene;
    const qartore::core::NodeId id = *scene.add_typed_node(scene.root(), c.type, {}, {}, type->specs);
    qartore::scene::SceneNode& node = *scene.node_mut(id);
    // Must be read before the attribute is set, as the check below compares the look on either
    // side of that one change.
    const std::uint64_t before = qartore::scene::look_version(type, node);
    // A refused change would also leave the look version as it was, and the rows expecting no
    // change would then pass for the wrong reason.
    ASSERT_TRUE(node.set_attribute(c.attribute, c.value));
    // Checks both directions: a shown attribute must change the version, and one not shown must
    // leave it equal.
    EXPECT_EQ(qartore::scene::look_version(type, node) != before, c.shown);
  }
}

TEST(WorldRegistration, RefusalsStopAndChangeNothing) {
  TypeRegistry registry = world_registry();
  const auto types_before = registry.types().size();
  // The type count cannot reveal attributes added to types already present; the version is kept to
  // catch those too.
  const auto version_before = registry.version();

  // The registry already holds every world type, so the second call must fail on the first of
  // them, the world itself, before it changes anything.
  const auto again = register_simulation_types(registry);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), SceneError{SceneError::DuplicateNodeType{world_type()}});
  EXPECT_EQ(registry.types().size(), types_before);
  EXPECT_EQ(registry.version(), version_before);

  const auto eating_again = register_eating_attributes(registry);
  ASSERT_FALSE(eating_again);
  // The error names both the type and the attribute where the clash was found: the snake already
  // has the growth attribute from the first registration.
  EXPECT_EQ(eating_again.error(), (SceneError{SceneError::DuplicateAttribute{snake_type(), attr_food_growth()}}));
  EXPECT_EQ(registry.version(), version_before);

  // Provenance again, and once more after a late type: only the late type gains it.
  ASSERT_TRUE(register_spawn_provenance(registry));
  // Unlike the two calls above, repeating this one succeeds. With every type already holding the
  // spawn source there is nothing to add, and the version stays put.
  EXPECT_EQ(registry.version(), version_before);
  ASSERT_TRUE(registry.register_type(NodeTypeRegistration(NodeTypeId("late.type"), "late")));
  // This type declares the spawn source itself, with its own label and default, before the
  // provenance step sees it.
  auto own = NodeTypeRegistration(NodeTypeId("own.source"), "own").with_attributes(
      {qartore::attributes::spec::string_attr(attr_spawn_source(), "mine", "x")});
  ASSERT_TRUE(registry.register_type(std::move(own)));
  ASSERT_TRUE(register_spawn_provenance(registry));
  EXPECT_EQ(ids_of(registry.node_type(NodeTypeId("late.type"))->specs), std::vector<std::string>{"spawn.source"});
  const auto& own_specs = registry.node_type(NodeTypeId("own.source"))->specs;
  // The step skips a type that already has the id. A second entry would give size 2, and a
  // replaced one would lose the label "mine" and the flag of 0 checked below.
  ASSERT_EQ(own_specs.size(), 1u);
  EXPECT_EQ(own_specs[0].label, "mine");
  EXPECT_EQ(own_specs[0].runtime_state, 0);

  // Holds for the core types, the world types and the two late ones alike: exactly one spawn
  // source each, whether added by the step or declared by the type.
  for (const auto& [id, registration] : registry.types()) {
    EXPECT_EQ(std::ranges::count(registration.specs, attr_spawn_source(), &AttributeSpec::id), 1) << id.as_str();
  }
}

// Here only the world type is taken, unlike the full registry above, so types registered before
// the clash was noticed would be left behind and counted.
TEST(WorldRegistration, ARegistryHoldingTheWorldAlreadyGainsNothing) {
  auto registry = qarto::scene::core_registry_without_resources();
  ASSERT_TRUE(registry);
  ASSERT_TRUE(registry->register_type(NodeTypeRegistration(world_type(), "taken")));
  const auto types_before = registry->types().size();
  const auto result = register_simulation_types(*registry);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), SceneError{SceneError::DuplicateNodeType{world_type()}}.message());
  EXPECT_EQ(registry->types().size(), types_before);
  // The body type was free to register, so its absence shows that the refusal came before any
  // other type was added.
  EXPECT_FALSE(registry->node_type(body_type()));
  // The core types got no provenance either: the walk stopped first.
  EXPECT_FALSE(find(registry->node_type(NodeTypeId("scene.node"))->specs, attr_spawn_source()));
}

// The world sets one attribute and the snake two; the other nodes are bare, so whatever is read
// from them comes from their type's defaults. Each node type appears once, so taking the first
// node of a type finds the one meant.
constexpr std::string_view world_document = R"({"root": {"node_type": "scene.root", "children": [
  {"node_type": "world.node", "attributes": {"world.time_scale": {"type": "float", "value": 2.0}}, "children": [
    {"node_type": "snake.node", "attributes": {"snake.length": {"type": "int", "value": 3},
                                              "actor.player": {"type": "bool", "value": true}}},
    {"node_type": "food.node"},
    {"node_type": "chicken.node"},
    {"node_type": "chick.node"},
    {"node_type": "spawner.node"},
    {"node_type": "road.band"},
    {"node_type": "sim.area"},
    {"node_type": "effect.splash"},
    {"node_type": "lightning.node"},
    {"node_type": "sim.body"}
  ]}
]}})";

TEST(WorldRegistration, WorldDocumentLoadsWithDefaultsAndWritesNoRunningState) {
  auto registry = qarto::scene::core_registry();
  ASSERT_TRUE(registry);
  ASSERT_TRUE(register_simulation_types(*registry));
  const auto document = qartore::scene::SerializedScene::from_json_text(world_document);
  ASSERT_TRUE(document) << document.error().message();
  // Loading needs the same registry that holds the world types, since the document gives only type
  // names and the values that were authored.
  auto scene = qartore::scene::from_serialized(*registry, *document);
  ASSERT_TRUE(scene) << scene.error().message();

  const NodeId world = scene->nodes_of_type(world_type()).at(0);
  // The fallback of 0 differs from the expected 2, so an absent attribute cannot pass for a loaded
  // one. The reads below choose their fallbacks in the same way.
  EXPECT_EQ(scene->node(world)->attr_float(attr_world_time_scale(), 0.0f), 2.0f);
  // Not set in the document, although the same node sets its time scale: authored values and
  // defaults stand side by side.
  EXPECT_EQ(scene->node(world)->attr_float(attr_world_fixed_step(), 0.0f), 1.0f / 60.0f);
  const auto& snake = *scene->node(scene->nodes_of_type(snake_type()).at(0));
  EXPECT_EQ(snake.attr_int(attr_snake_length(), 0), 3);
  EXPECT_EQ(snake.attr_float(attr_snake_speed(), 0.0f), 8.0f);
  EXPECT_EQ(snake.attr_string(attr_contact_shape(), ""), "snake");
  EXPECT_EQ(snake.attr_string(attr_edible_rule(), ""), "larger");
  EXPECT_EQ(snake.attr_string_list(attr_eating_diet()), (std::vector<std::string>{"food", "bird", "snake", "car"}));
  const auto& chicken = *scene->node(scene->nodes_of_type(chicken_type()).at(0));
  EXPECT_EQ(chicken.attr_string(qartore::scene::attr_node_direction(), ""), "left");
  // The expected default is 25/18, about 1.39, written as a fraction so that the comparison is
  // with the nearest float and not a rounded decimal.
  EXPECT_EQ(chicken.attr_float(attr_chicken_speed(), 0.0f), 25.0f / 18.0f);
  const auto& band = *scene->node(scene->nodes_of_type(road_band_type()).at(0));
  EXPECT_TRUE(band.attr_bool(attr_band_prefill(), false));
  EXPECT_EQ(scene->node(scene->nodes_of_type(area_type()).at(0))->attr_string(attr_contact_shape(), ""), "bounds");

  // Running state set during play stays out of the written document; authored values stay in.
  const NodeId snake_id = snake.id();
  // Values as play might leave them. They are set explicitly, so their absence from the written
  // form must come from their running-state flag and not from their never having been touched.
  const struct {
    AttributeId id;
    AttributeValue value;
  } running[] = {{attr_snake_step_accumulator(), AttributeValue(0.5f)},
                 {attr_contact_occupied(), AttributeValue(true)},
                 {attr_lifecycle_age(), AttributeValue(3.0f)},
                 {attr_spawn_source(), AttributeValue::string("7")},
                 {attr_snake_segment_directions(), AttributeValue::string("up,up")}};
  for (const auto& r : running) ASSERT_TRUE(scene->node_mut(snake_id)->set_attribute(r.id, r.value));
  // The counterpart to the values above: set in the same way at run time, but authored in kind, so
  // it must be written.
  ASSERT_TRUE(scene->node_mut(snake_id)->set_attribute(attr_snake_skin(), AttributeValue::string("noodle")));

  const auto written = qartore::scene::serialize_subtree(*scene, snake_id);
  ASSERT_TRUE(written);
  for (const auto& r : running) EXPECT_FALSE(written->attributes.contains(r.id)) << r.id.as_str();
  // The snake declares 64 attributes in the order of its parts: 54 of its own, the spawn source,
  // two for the meal and seven for eating.
  EXPECT_EQ(ids_of(registry->node_type(snake_type())->specs).size(), 54u + 1u + 2u + 7u);
  // Of those 64 only three are written: the two from the document and the skin set above. The
  // speed, for one, still has its default of 8 and is left out.
  EXPECT_EQ(written->attributes,
            (qartore::scene::SerializedAttributeMap{{attr_actor_player(), AttributeValue(true)},
                                                    {attr_snake_length(), AttributeValue(std::int32_t{3})},
                                                    {attr_snake_skin(), AttributeValue::string("noodle")}}));

  // A copy made from the written form starts its running state afresh.
  auto copy = qartore::scene::add_serialized_child(*scene, *registry, world, *written);
  ASSERT_TRUE(copy);
  // The fallbacks of -1 here and "?" below tell a default apart from an absent attribute: reading
  // 0 and an empty text shows that the copy has both attributes, reset from the 0.5 and "7" set
  // earlier.
  EXPECT_EQ(scene->node(*copy)->attr_float(attr_snake_step_accumulator(), -1.0f), 0.0f);
  EXPECT_EQ(scene->node(*copy)->attr_string(attr_spawn_source(), "?"), "");
  EXPECT_EQ(scene->node(*copy)->attr_string(attr_snake_skin(), ""), "noodle");
}

}  // namespace

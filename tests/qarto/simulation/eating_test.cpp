// Food kinds, eating profiles, who may eat whom, and the commands of a meal.
#include "qarto/simulation/eating.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contact_fixture.hpp"
#include "qarto/scene/event.hpp"
#include "qarto/simulation/schema.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::NodeId;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using qartore::scene::SceneCommand;
using contact_test::text;
namespace event = qarto::scene::game_event;

// Parsing takes whole, lower-case words. A capital, a leading space, a cut-off or lengthened word
// and the empty string give None, the same result as the word "none".
TEST(FoodKinds, ParseAndMatch) {
  using enum FoodKind;
  const std::pair<const char*, FoodKind> words[] = {
      {"animal", Animal}, {"snake", Snake}, {"sausage", Sausage}, {"bird", Bird}, {"chicken", Chicken},
      {"fish", Fish}, {"mammal", Mammal}, {"snail", Snail}, {"worm", Worm}, {"object", Object},
      {"car", Car}, {"food", Food}, {"veg", Veg}, {"corn", Corn}, {"fruit", Fruit},
      {"apple", Apple}, {"cherry", Cherry}, {"meal", Meal}, {"none", None}, {"Apple", None},
      {" apple", None}, {"", None}, {"fisk", None}, {"snai", None}, {"meals", None}, {"c", None},
  };
  for (const auto& [word, kind] : words) EXPECT_EQ(parse_food_kind(word), kind) << word;
  // The table names eighteen kinds besides None and Meal is the last of them. Inserting a kind in
  // front of it shifts the number and fails here.
  EXPECT_EQ(static_cast<int>(Meal), 18);

  // Matching runs one way, from the particular to the general, so the order of the two fields
  // matters.
  struct Match {
    FoodKind kind, category;
    bool matches;
  };
  // An apple matches itself, fruit and food, which is two steps up, but fruit does not match
  // apple. None matches nothing, not even None, so an unknown word in a diet can never admit a
  // prey of no kind.
  for (const Match& m : {Match{Apple, Fruit, true}, Match{Apple, Food, true}, Match{Apple, Apple, true},
                         Match{Chicken, Bird, true}, Match{Chicken, Animal, true}, Match{Corn, Veg, true},
                         Match{Sausage, Snake, true}, Match{Snake, Sausage, false}, Match{Car, Object, true},
                         Match{Object, Car, false}, Match{Fruit, Apple, false}, Match{Apple, Animal, false},
                         Match{None, None, false}, Match{Apple, None, false}, Match{None, Food, false}}) {
    EXPECT_EQ(food_kind_matches(m.kind, m.category), m.matches)
        << static_cast<int>(m.kind) << " as " << static_cast<int>(m.category);
  }
}

// Checks the rule for who eats whom on profiles built by hand, without a scene. Both the kinds and
// the widths have to allow the meal.
TEST(Eating, CanEatTable) {
  using enum FoodKind;
  // Sets just the fields the eating side is judged by and leaves the rest at their defaults.
  const auto eater = [](FoodKinds diet, FoodKinds excludes = {}) {
    Eating e;
    e.diet = diet;
    e.excludes = excludes;
    return e;
  };
  // The size rule belongs to the prey, not to the eater. The minimum matters for SizeRule::Minimum
  // alone.
  const auto prey = [](FoodKind kind, SizeRule rule, std::int32_t minimum = 1) {
    Eating e;
    e.kind = kind;
    e.size_rule = rule;
    e.minimum_width = minimum;
    return e;
  };
  // The widths are separate arguments and not part of the two profiles, so a row can vary them
  // freely.
  struct Case {
    const char* name;
    Eating eater;
    std::int32_t eater_width;
    Eating prey;
    std::int32_t prey_width;
    bool eats;
  };
  // Exclusions win over the diet: with Food refused, an apple is turned down although Apple itself
  // is listed. Larger needs a strictly wider eater, AtLeast accepts equal widths, and Minimum
  // compares the eater with the fixed minimum and ignores the prey's width, so width 4 eats a prey
  // of 9 while width 3 cannot eat one of 1.
  const Case cases[] = {
      {"no kind", eater({Food, Animal}), 8, prey(None, SizeRule::AtLeast), 1, false},
      {"rule never", eater({Apple}), 8, prey(Apple, SizeRule::Never), 1, false},
      {"apple is food", eater({Food}), 1, prey(Apple, SizeRule::AtLeast), 1, true},
      {"fruit refused", eater({Food}, {Fruit}), 1, prey(Apple, SizeRule::AtLeast), 1, false},
      {"chicken is a bird", eater({Bird}), 1, prey(Chicken, SizeRule::AtLeast), 1, true},
      {"a snake is no bird", eater({Bird}), 1, prey(Snake, SizeRule::AtLeast), 1, false},
      {"sausage is snake", eater({Snake}), 1, prey(Sausage, SizeRule::AtLeast), 1, true},
      {"empty diet", eater({}), 8, prey(Apple, SizeRule::AtLeast), 1, false},
      {"a diet of none", eater({None}), 8, prey(Apple, SizeRule::AtLeast), 1, false},
      {"refusing none refuses nothing", eater({Food}, {None}), 1, prey(Apple, SizeRule::AtLeast), 1, true},
      {"refused though eaten", eater({Apple, Food}, {Food}), 8, prey(Apple, SizeRule::AtLeast), 1, false},
      {"one of a diet", eater({Car, Worm, Cherry}), 1, prey(Cherry, SizeRule::AtLeast), 1, true},
      {"larger, equal widths", eater({Snake}), 2, prey(Snake, SizeRule::Larger), 2, false},
      {"larger, wider", eater({Snake}), 3, prey(Snake, SizeRule::Larger), 2, true},
      {"at least, equal widths", eater({Snake}), 2, prey(Snake, SizeRule::AtLeast), 2, true},
      {"minimum met", eater({Worm}), 4, prey(Worm, SizeRule::Minimum, 4), 9, true},
      {"minimum missed", eater({Worm}), 3, prey(Worm, SizeRule::Minimum, 4), 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Eating::can_eat(c.eater, c.eater_width, c.prey, c.prey_width), c.eats) << c.name;
}

// A snake of length 5 and one food, both directly under the world. The food sits on half cells,
// (7.5, -2.5), so the tests can see how a score's position is rounded.
struct MealWorld : contact_test::ContactWorld {
  NodeId eater = add(world, snake_type());
  NodeId food = add(world, food_type());
  MealWorld() {
    // Five trail points to go with the length of 5 set next; growth in the tests below is counted
    // from that length.
    set_trail(eater, {{10, 4}, {8, 4}, {6, 4}, {4, 4}, {2, 4}});
    set(eater, attr_snake_length(), AttributeValue(std::int32_t{5}));
    set(food, attr_sim_position(), AttributeValue(Vec3f{7.5f, -2.5f, 0.0f}));
  }
  // Builds the expected event command, so whole commands can be compared, receiver included.
  SceneCommand emit(NodeId to, qarto::scene::GameEvent e) const {
    return SceneCommand::EmitEvent{qarto::scene::scene_event_kind(std::move(e)), to};
  }
  SceneCommand setting(NodeId node, const AttributeId& id, AttributeValue v) const {
    return SceneCommand::SetAttribute{node, id, std::move(v)};
  }
};

// Shows how stored attributes become a profile, with bad values repaired and not rejected.
TEST(Eating, ReadsProfiles) {
  using enum FoodKind;
  MealWorld w;
  w.set(w.food, attr_edible_kind(), text("apple"));
  // "pebble" is no kind, yet it keeps its place in the diet as None. Since None matches nothing,
  // it is harmless there.
  w.set(w.food, attr_eating_diet(), AttributeValue::list(KindIndex::String, {text("worm"), text("pebble")}));
  w.set(w.food, attr_edible_rule(), text("minimum"));
  // Zero here and -4 for the size below are both raised to 1, so no width below 1 reaches the
  // comparisons.
  w.set(w.food, attr_edible_min_width(), AttributeValue(std::int32_t{0}));
  w.set(w.food, attr_edible_size(), AttributeValue(std::int32_t{-4}));
  const Eating food = Eating::read(w.node(w.food));
  EXPECT_EQ(food.kind, Apple);
  EXPECT_EQ(food.diet, (FoodKinds{Worm, None}));
  EXPECT_EQ(food.size_rule, SizeRule::Minimum);
  EXPECT_EQ(food.minimum_width, 1);
  EXPECT_EQ(food.width, 1);
  // A snake's width comes from its own width attribute, while a food's comes from its edible size.
  w.set(w.eater, attr_snake_width(), AttributeValue(std::int32_t{4}));
  EXPECT_EQ(Eating::read(w.node(w.eater)).width, 4);

  const NodeId chick = w.add(w.world, chick_type());
  w.set(chick, attr_edible_rule(), text("at-least"));
  EXPECT_EQ(Eating::read(w.node(chick)).size_rule, SizeRule::AtLeast);
  // The stored rule is still "at-least"; the corpse stage overrides it on reading, so a corpse
  // cannot be eaten whatever its attributes say.
  w.set(chick, attr_chick_stage(), text("corpse"));
  EXPECT_EQ(Eating::read(w.node(chick)).size_rule, SizeRule::Never);
  EXPECT_TRUE(whole_meal_commands(w.scene, w.eater, chick).empty());
}

// A prey's profile is read whole, or not at all where nothing may eat it.
TEST(Eating, APreyIsReadWholeOrRefused) {
  // An empty result stands for a prey that nothing could eat: no kind, the rule "never", or a
  // corpse.
  MealWorld w;
  struct Case {
    const char* name;
    const char* kind;
    const char* rule;
    const char* stage;  // a chick's, or a food without one
    bool eaten;
  };
  const Case cases[] = {
      {"an apple", "apple", "minimum", nullptr, true},
      {"no kind", "none", "at-least", nullptr, false},
      {"a word no kind has", "pebble", "at-least", nullptr, false},
      {"the rule never", "apple", "never", nullptr, false},
      {"a chick", "bird", "at-least", "chick", true},
      {"a chick's corpse", "bird", "at-least", "corpse", false},
  };
  for (const Case& c : cases) {
    // The stage also picks the node type: a word makes a chick, a null pointer makes a food.
    const NodeId node = w.add(w.world, c.stage ? chick_type() : food_type());
    w.set(node, attr_edible_kind(), text(c.kind));
    w.set(node, attr_edible_rule(), text(c.rule));
    // This width and the diet play no part in refusing a prey. They are set to unusual values so
    // that the equality check below would catch a profile that left them out.
    w.set(node, attr_edible_min_width(), AttributeValue(std::int32_t{3}));
    w.set(node, attr_eating_diet(), AttributeValue::list(KindIndex::String, {text("worm")}));
    if (c.stage) w.set(node, attr_chick_stage(), text(c.stage));
    const std::optional<Eating> prey = Eating::read_prey(w.node(node));
    EXPECT_EQ(prey.has_value(), c.eaten) << c.name;
    // An accepted prey must equal the result of the general read in full, so the two ways of
    // reading cannot drift apart.
    if (prey) EXPECT_EQ(*prey, Eating::read(w.node(node))) << c.name;
  }
}

// A "next-width" food first grows the snake like any other, then raises its growth limit and
// length according to the food's size, with the snake's maximum width as the cap.
TEST(Meals, NextWidthFoods) {
  struct Case {
    const char* name;
    std::int32_t max_width, growth_limit, prey_width;
    std::int32_t limit_set, length_set;
  };
  // In the second row the limit rises from 2 to 4 and stops at the maximum width, although the
  // food has size 6. A limit that is already 8 is not lowered by a smaller food. Size 0 adds
  // nothing: the length written is 6, the value ordinary growth had already reached.
  const Case cases[] = {
      {"size 1, limit 2", 8, 2, 1, 2, 15},
      {"size 6, max width 4", 4, 2, 6, 4, 30},
      {"size 6, max width 8", 8, 8, 6, 8, 60},
      {"size 0", 8, 8, 0, 8, 6},
  };
  for (const Case& c : cases) {
    MealWorld w;
    w.set(w.food, attr_edible_growth(), text("next-width"));
    w.set(w.eater, attr_snake_max_width(), AttributeValue(c.max_width));
    w.set(w.eater, attr_snake_growth_limit(), AttributeValue(c.growth_limit));
    // The last three arguments are the prey's width, the plain growth of 1 and the score of 5.
    const SceneCommands meal = meal_commands(w.scene, w.eater, w.food, c.prey_width, 1, 5);
    // Fatal, because the checks below index into the list.
    ASSERT_EQ(meal.size(), 5u) << c.name;
    // Plain growth comes first: 5 + 1 = 6.
    EXPECT_EQ(meal[0], w.setting(w.eater, attr_snake_length(), AttributeValue(std::int32_t{6}))) << c.name;
    EXPECT_EQ(meal[1], w.setting(w.eater, attr_snake_growth_limit(), AttributeValue(c.limit_set))) << c.name;
    // The length is set a second time, so the commands must be applied in order for the larger
    // value to stand.
    EXPECT_EQ(meal[2], w.setting(w.eater, attr_snake_length(), AttributeValue(c.length_set))) << c.name;
    // Halves round away from zero: 7.5 becomes 8 and -2.5 becomes -3.
    EXPECT_EQ(meal[3], w.emit(w.eater, event::ScoreRequest{Vec3i{8, -3, 0}, w.eater, 5})) << c.name;
  }
}

// Pins the complete command list of a whole meal. The eater's commands come first, then those
// aimed at the food, ending with its removal.
TEST(Meals, AWholeFood) {
  MealWorld w;
  w.set(w.food, attr_edible_kind(), text("apple"));
  // A negative score is worth 0 points in the expected request and does not take points away.
  w.set(w.food, attr_sim_score(), AttributeValue(std::int32_t{-3}));
  // Growth of 2 on a length of 5 gives the 7 expected below.
  w.set(w.food, attr_food_growth(), AttributeValue(std::int32_t{2}));
  w.set(w.food, attr_sim_glyph(), text("@"));
  w.set(w.food, attr_food_spawns_lightning(), AttributeValue(true));
  // Differs from the simulated position on purpose. The score is placed at the rounded simulated
  // position (8, -3), while the lightning uses this one, (3, 4).
  w.set(w.food, qartore::scene::attr_local_position(), AttributeValue(Vec3i{3, 4, 0}));
  w.set(w.food, attr_contact_sound(), text("audio/sfx/gulp.ogg"));
  // Skin and chick stage stay unset, since this prey is neither a snake nor a chick.
  event::ActorEaten eaten;
  eaten.food_kind = "apple";
  eaten.eater = w.eater;
  eaten.eaten = w.food;
  eaten.prey_width = 1;
  eaten.growth = 2;
  // Contact is disabled ahead of the destroy request. The request is merely an event, so the flag
  // is what stops a second meal while the node still exists.
  const SceneCommands expected{
      w.setting(w.eater, attr_snake_length(), AttributeValue(std::int32_t{7})),
      w.emit(w.eater, event::ScoreRequest{Vec3i{8, -3, 0}, w.eater, 0}),
      w.emit(w.eater, eaten),
      w.emit(w.eater, event::SoundRequest{"audio/sfx/gulp.ogg", 1.0f, 1.0f}),
      w.emit(w.food, event::FoodEaten{"@", w.eater}),
      w.emit(w.food, event::LightningRequest{w.eater, Vec3i{3, 4, 0}}),
      w.setting(w.food, attr_contact_enabled(), AttributeValue(false)),
      w.emit(w.food, event::DestroyRequest{w.food}),
  };
  EXPECT_EQ(whole_meal_commands(w.scene, w.eater, w.food), expected);
  // Once disabled, a second meal of it gives nothing; nor does a missing prey.
  w.set(w.food, attr_contact_enabled(), AttributeValue(false));
  EXPECT_TRUE(whole_meal_commands(w.scene, w.eater, w.food).empty());
  EXPECT_TRUE(whole_meal_commands(w.scene, w.eater, NodeId{999}).empty());
  EXPECT_TRUE(meal_commands(w.scene, w.eater, NodeId{999}, 1, 1, 1).empty());
}

// Prey kinds add their own details: a chick's stage sets the points and travels in the event, and
// a snake's skin is named.
TEST(Meals, ChicksScoreByStageAndSnakesNameTheirSkin) {
  MealWorld w;
  const NodeId chick = w.add(w.world, chick_type());
  w.set(chick, attr_chick_stage(), text("hatching"));
  const SceneCommands meal = whole_meal_commands(w.scene, w.eater, chick);
  // Entries 1 and 2 are read below as the score and the eaten event, after the length at 0, so a
  // shorter list has to stop the test.
  ASSERT_GE(meal.size(), 3u);
  const auto* score = qarto::scene::game_event_of(meal[1].get_if<SceneCommand::EmitEvent>()->kind);
  ASSERT_TRUE(score);
  // The 2 points follow from the stage "hatching"; the test stores no score on the chick.
  EXPECT_EQ(std::get<event::ScoreRequest>(*score).points, 2);
  const auto* eaten = qarto::scene::game_event_of(meal[2].get_if<SceneCommand::EmitEvent>()->kind);
  EXPECT_EQ(std::get<event::ActorEaten>(*eaten).chick_stage, "hatching");

  const NodeId prey = w.add(w.world, snake_type());
  w.set(prey, attr_snake_skin(), text("noodle"));
  // Calls the shared part directly, as for a bite: width 2, no growth, 1 point. It ends with the
  // eaten event, without the contact and destroy commands of a whole meal.
  const SceneCommands bite = meal_commands(w.scene, w.eater, prey, 2, 0, 1);
  const auto* bitten = qarto::scene::game_event_of(bite.back().get_if<SceneCommand::EmitEvent>()->kind);
  EXPECT_EQ(std::get<event::ActorEaten>(*bitten).skin, "noodle");
  EXPECT_EQ(std::get<event::ActorEaten>(*bitten).chick_stage, std::nullopt);
  // A prey without a sound of its own is eaten in silence.
  for (const SceneCommand& command : bite) {
    const auto* emitted = command.get_if<SceneCommand::EmitEvent>();
    // Commands that are not events, such as the length setting, leave this null, and the check
    // below tests it before looking inside.
    const auto* e = emitted ? qarto::scene::game_event_of(emitted->kind) : nullptr;
    EXPECT_FALSE(e && std::holds_alternative<event::SoundRequest>(*e));
  }
}

}  // namespace

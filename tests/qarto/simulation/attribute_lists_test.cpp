// The world's attribute lists: sizes and composition, the defaults that lists
// change, labels, choices, editor hints and running-state flags.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "qarto/simulation/attribute_lists.hpp"
#include "world_fixture.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeValue;
using qartore::attributes::EditorHint;
using qartore::attributes::KindIndex;
using qartore::render::Color;
using world_test::find;
using world_test::ids_of;

using Builder = std::vector<AttributeSpec> (*)();

// Pairs a list builder with the name shown in failures. The builder returns a new vector on each
// call, so a pointer into its result lasts only as long as the caller keeps that vector.
struct NamedList {
  const char* name;
  Builder build;
};

// The order matters: the size table in the first test is matched to this array by index. A list
// added here needs its size at the same place there, and is then also covered by the hint and
// running-state checks.
const NamedList all_lists[] = {
    {"body", body_attributes},       {"food", food_attributes},         {"snake", snake_attributes},
    {"chick", chick_attributes},     {"chicken", chicken_attributes},   {"area", area_attributes},
    {"world", world_attributes},     {"splash", splash_attributes},     {"contact", contact_attributes},
    {"lifecycle", lifecycle_attributes}, {"spawner", spawner_attributes}, {"road band", road_band_attributes},
};

// Copies count ids starting at from. There is no range check, so from + count must not exceed the
// list's size. The casts are there because iterator offsets are signed.
std::vector<std::string> slice(const std::vector<std::string>& ids, std::size_t from, std::size_t count) {
  return {ids.begin() + static_cast<std::ptrdiff_t>(from), ids.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

TEST(WorldAttributeLists, SizesAndCompositionWithEachIdOnce) {
  // The actor sizes follow from their parts, with 5 lifecycle and 21 contact attributes: body 7 +
  // 5 + 21 = 33, food 33 + 4 = 37, snake 28 + 26 = 54, chicken 14 + 26 = 40. Area has contact's 21
  // plus 4 of its own. A new contact attribute therefore shifts several numbers here.
  const std::vector<std::size_t> sizes{33, 37, 54, 33, 40, 25, 5, 4, 21, 5, 7, 10};
  for (std::size_t i = 0; i < std::size(all_lists); ++i) {
    const auto ids = ids_of(all_lists[i].build());
    EXPECT_EQ(ids.size(), sizes[i]) << all_lists[i].name;
    // A set drops repeats, so an id declared twice in one list makes the set smaller than the
    // list.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size()) << all_lists[i].name;
  }

  const auto contact = ids_of(contact_attributes());
  const auto life = ids_of(lifecycle_attributes());
  // Where each actor list holds the lifecycle list followed by the contact list.
  const struct {
    const char* name;
    Builder build;
    std::size_t lifecycle_at;
  } actors[] = {{"body", body_attributes, 7},     {"food", food_attributes, 7},       {"snake", snake_attributes, 28},
                {"chick", chick_attributes, 7},   {"chicken", chicken_attributes, 14}};
  // For body, lifecycle takes positions 7 to 11 and contact 12 to 32. The whole blocks are
  // compared in order, so moving an attribute within a shared list is fine as long as every actor
  // uses that same list.
  for (const auto& actor : actors) {
    const auto ids = ids_of(actor.build());
    EXPECT_EQ(slice(ids, actor.lifecycle_at, 5), life) << actor.name;
    EXPECT_EQ(slice(ids, actor.lifecycle_at + 5, 21), contact) << actor.name;
  }

  const auto body = body_attributes();
  const auto food = food_attributes();
  // Compares whole specs and not just ids, so food has to keep the body's defaults and labels as
  // well as its order.
  EXPECT_EQ(std::vector(food.begin(), food.begin() + 33), body);
  EXPECT_EQ(slice(ids_of(food), 33, 4),
            (std::vector<std::string>{"sim.score", "food.spawns_lightning", "food.growth", "spawn.weight"}));

  const auto snake = ids_of(snake_attributes());
  EXPECT_EQ(slice(snake, 0, 2), (std::vector<std::string>{"sim.position", "snake.pending_direction"}));
  // These two end the snake's own part; the lifecycle block starts right after them at 28.
  EXPECT_EQ(slice(snake, 26, 2), (std::vector<std::string>{"snake.accessories", "actor.animation"}));
  // The chick and chicken lists do declare this id. The list here is a temporary and find returns
  // a pointer into it, so the result may only be tested for null within this same expression.
  EXPECT_FALSE(find(snake_attributes(), qartore::scene::attr_node_direction()));

  const auto area = ids_of(area_attributes());
  // Area starts with the contact block and has no lifecycle block in front of it; 21 + 4 accounts
  // for its full size of 25.
  EXPECT_EQ(slice(area, 0, 21), contact);
  EXPECT_EQ(slice(area, 21, 4),
            (std::vector<std::string>{"exit.page", "exit.entrance", "area.marking", "area.colour"}));
}

TEST(WorldAttributeLists, DefaultsTheListsSetOrChange) {
  // One id can have a different default in each list that includes it: "contact.shape" is "none"
  // for body, "snake" for snake and "bounds" for area. A change to the shared contact list must
  // therefore be checked against the lists that override it.
  const struct {
    Builder build;
    const char* id;
    AttributeValue want;
  } cases[] = {
      {snake_attributes, "contact.shape", AttributeValue::string("snake")},
      {snake_attributes, "contact.category", AttributeValue::string("body|snake")},
      {snake_attributes, "contact.solid", AttributeValue(true)},
      {body_attributes, "contact.shape", AttributeValue::string("none")},
      {chick_attributes, "contact.category", AttributeValue::string("body")},
      {chicken_attributes, "contact.solid", AttributeValue(false)},
      {area_attributes, "contact.shape", AttributeValue::string("bounds")},
      {area_attributes, "contact.category", AttributeValue::string("body")},
      {chick_attributes, "node.direction", AttributeValue::string("right")},
      {chicken_attributes, "node.direction", AttributeValue::string("left")},
      {chicken_attributes, "chicken.speed", AttributeValue(25.0f / 18.0f)},
      {world_attributes, "world.fixed_step", AttributeValue(1.0f / 60.0f)},
      {world_attributes, "world.snake_speed_cap", AttributeValue(0.0f)},
      {world_attributes, "world.max_catch_up", AttributeValue(0.25f)},
      {world_attributes, "world.mouth_effect", AttributeValue::node_name("")},
      {splash_attributes, "effect.glyphs", AttributeValue::list(KindIndex::String, {AttributeValue::string("?")})},
      {splash_attributes, "effect.colors", AttributeValue::list(KindIndex::Color)},
      {contact_attributes, "contact.damage", AttributeValue::string("")},
      {spawner_attributes, "spawner.max_active", AttributeValue(std::int32_t{0})},
      {road_band_attributes, "band.prefill", AttributeValue(true)},
      {body_attributes, "sim.bg", AttributeValue(qartore::render::OptionalColor{})},
      {body_attributes, "sim.depth_mode", AttributeValue(qartore::render::DepthMode::GreaterOrEqual)},
      {snake_attributes, "snake.fg", AttributeValue(Color{0, 255, 0})},
      {snake_attributes, "snake.trail", AttributeValue::list(KindIndex::Vec2i)},
      {snake_attributes, "snake.tongue_phase", AttributeValue(-1.0f)},
      {snake_attributes, "snake.accessories", AttributeValue::list(KindIndex::String)},
      {lifecycle_attributes, "lifecycle.state", AttributeValue::string("default")},
  };
  for (const auto& c : cases) {
    // Held in a local because the spec pointer found next points into it.
    const auto specs = c.build();
    const AttributeSpec* s = find(specs, AttributeId(c.id));
    // Stops the test on a missing id, since the following checks dereference the pointer.
    ASSERT_TRUE(s) << c.id;
    EXPECT_EQ(s->default_value, c.want) << c.id;
    // A default must also fit the declared kind. This matters for empty lists, whose element kind
    // cannot be seen from their contents, such as "effect.colors" as a list of Color.
    EXPECT_TRUE(s->default_value.matches_kind(s->kind)) << c.id;
  }
  // Shows that the division rounds to the same float as the decimal literal, so either spelling
  // gives an equal "world.fixed_step" default.
  EXPECT_EQ(1.0f / 60.0f, 0.016666668f);
}

TEST(WorldAttributeLists, LabelsChoicesAndHints) {
  // Labels belong to the list as well as the id: "sim.position" reads "head position" for a snake
  // but "sim position" for a body, and "ai.wander_chance" differs between chicken and snake.
  const struct {
    Builder build;
    const char* id;
    const char* label;
  } labels[] = {
      {snake_attributes, "sim.position", "head position"},    {body_attributes, "sim.position", "sim position"},
      {chicken_attributes, "ai.wander_chance", "wander chance"}, {snake_attributes, "ai.wander_chance", "ai wander chance"},
      {food_attributes, "food.growth", "growth"},              {food_attributes, "sim.score", "score"},
      {snake_attributes, "snake.crush_protected", "crush protection until clear"},
      {contact_attributes, "contact.pass_width", "pass-through width (0 disables)"},
      {spawner_attributes, "spawner.population_kind", "population kind (empty: own outputs)"},
      {world_attributes, "world.mouth_effect", "mouth effect template"},
  };
  for (const auto& c : labels) {
    const auto specs = c.build();
    ASSERT_TRUE(find(specs, AttributeId(c.id))) << c.id;
    EXPECT_EQ(find(specs, AttributeId(c.id))->label, c.label) << c.id;
  }

  // Copies the choices into owned strings so that they compare directly with the expected vectors,
  // order included.
  const auto choices_of = [](const AttributeSpec& s) {
    return std::vector<std::string>(s.editor_hint.choices.begin(), s.editor_hint.choices.end());
  };
  // The order is part of the expectation: the four directions run right, down, left, up wherever
  // they are offered.
  const struct {
    Builder build;
    const char* id;
    std::vector<std::string> choices;
  } choices[] = {
      {snake_attributes, "snake.pending_direction", {"right", "down", "left", "up"}},
      {snake_attributes, "actor.state", {"alive", "dying"}},
      {chick_attributes, "chick.stage", {"egg", "hatching", "chick", "corpse"}},
      {chicken_attributes, "chicken.color", {"white", "black", "red", "orange", "brown", "yellow", "green", "greyblue"}},
      {chicken_attributes, "chicken.sex", {"f", "m"}},
      {chicken_attributes, "node.direction", {"right", "down", "left", "up"}},
      {area_attributes, "area.marking", {"none", "chevrons"}},
      {contact_attributes, "contact.shape", {"none", "sprite-mask", "bounds", "snake", "feet"}},
      {contact_attributes, "contact.break_part", {"head", "any"}},
      {contact_attributes, "contact.damage", {"", "crash", "crush", "zap"}},
      {contact_attributes, "contact.damage_when", {"always", "descending"}},
      {road_band_attributes, "band.direction", {"right", "down", "left", "up"}},
  };
  for (const auto& c : choices) {
    const auto specs = c.build();
    const AttributeSpec* s = find(specs, AttributeId(c.id));
    ASSERT_TRUE(s) << c.id;
    // Checked separately from the words themselves, so a spec that carries choices under another
    // hint kind still fails.
    EXPECT_EQ(s->editor_hint.kind, EditorHint::Kind::Choice) << c.id;
    EXPECT_EQ(s->kind, AttributeKind(KindIndex::String)) << c.id;
    EXPECT_EQ(choices_of(*s), c.choices) << c.id;
  }

  // Every choice list is on a String; hints 2, 4 and 5 only where the tables put them.
  for (const auto& list : all_lists) {
    // Goes through every attribute of every list, not just the ids in the tables above, so a hint
    // placed on an unexpected attribute is caught.
    for (const AttributeSpec& s : list.build()) {
      const std::string id(s.id.as_str());
      switch (s.editor_hint.kind) {
        case EditorHint::Kind::Plain: break;
        case EditorHint::Kind::Choice: EXPECT_EQ(s.kind, AttributeKind(KindIndex::String)) << id; break;
        case EditorHint::Kind::Position: EXPECT_EQ(id, "sim.position"); break;
        case EditorHint::Kind::Color:
          // An optional colour takes the same hint as a plain one, as "sim.bg" may hold no colour
          // at all.
          EXPECT_TRUE(s.kind == AttributeKind(KindIndex::Color) || s.kind == AttributeKind(KindIndex::OptionalColor))
              << id;
          break;
        case EditorHint::Kind::AccessoryList: EXPECT_EQ(id, "snake.accessories"); break;
        // A hint kind without a case of its own fails here, so introducing one means stating where
        // it is allowed.
        default: ADD_FAILURE() << list.name << " " << id;
      }
    }
  }
}

TEST(WorldAttributeLists, RunningStateIsExactlyWhatTheGameWritesItself) {
  // An attribute that the game writes while running must be named here and flagged in its list;
  // doing only one of the two fails the loop below.
  const std::set<std::string> running{
      "snake.tongue_phase",     "snake.step_accumulator", "snake.unwind_speed",   "snake.segment_directions",
      "snake.growth_tail_width", "snake.growth_from_head", "snake.split_from",    "snake.crush_protected",
      "actor.spotlight",        "chicken.lay_countdown",  "chicken.hop_remaining", "contact.occupied",
      "contact.broken",         "contact.descending",     "lifecycle.age",       "spawner.countdown",
      "band.initialized",       "band.countdown",
  };
  for (const auto& list : all_lists) {
    for (const AttributeSpec& s : list.build()) {
      const std::string id(s.id.as_str());
      // Works in both directions: a listed id must carry 1 and any other id must carry 0, so a
      // stray flag fails just like a forgotten one.
      EXPECT_EQ(s.runtime_state, running.contains(id) ? 1 : 0) << list.name << " " << id;
    }
  }
  // This spec comes from its own function and not from a list in all_lists, so the loop does not
  // reach it.
  EXPECT_EQ(spawn_source_attribute().runtime_state, 1);
}

TEST(WorldAttributeLists, MealPairAndEatingList) {
  EXPECT_EQ(ids_of(meal_attributes()), (std::vector<std::string>{"food.growth", "sim.score"}));
  // The same id is labelled "growth" in the food list; the meal pair gives it a label of its own.
  EXPECT_EQ(meal_attributes()[0].label, "meal length");
  EXPECT_EQ(meal_attributes()[1].label, "meal score");

  const std::string_view diet[] = {"snail", "worm"};
  // The three arguments become defaults: the kind goes to "edible.kind", the diet to "eating.diet"
  // with its order kept, and the last to "edible.size_rule".
  const auto eating = eating_attributes("chicken", diet, "never");
  EXPECT_EQ(ids_of(eating), (std::vector<std::string>{"edible.kind", "eating.diet", "eating.excludes", "edible.size_rule",
                                                      "edible.growth", "edible.size", "edible.minimum_width"}));
  EXPECT_EQ(eating[0].default_value, AttributeValue::string("chicken"));
  // The choices are the full set of kinds, whatever kind was passed in. Adding one changes this
  // count, and "none" and "meal" must remain first and last.
  EXPECT_EQ(eating[0].editor_hint.choices.size(), 19u);
  EXPECT_EQ(eating[0].editor_hint.choices.front(), "none");
  EXPECT_EQ(eating[0].editor_hint.choices.back(), "meal");
  EXPECT_EQ(eating[1].default_value, AttributeValue::list(KindIndex::String, {AttributeValue::string("snail"),
                                                                               AttributeValue::string("worm")}));
  EXPECT_EQ(eating[3].default_value, AttributeValue::string("never"));
  // No argument supplies this value, so it is the builder's own default.
  EXPECT_EQ(eating[4].default_value, AttributeValue::string("length"));
}

}  // namespace

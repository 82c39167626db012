// The cast tables and the templates and records built from them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qarto/game/session/cast.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::game::session {
namespace {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
namespace sim = qarto::simulation;

// The pointer refers into the node, so it is valid only while that node lives. Passing a temporary
// template works below because it lasts to the end of the full expression that reads it.
const AttributeValue* at(const SerializedNode& node, const AttributeId& id) { return node.stored_attribute(id); }

// An attribute that is not stored comes back as nullopt, which keeps "no speed set" apart from any
// speed value, 0 included.
std::optional<float> speed_of(const SerializedNode& node) {
  const AttributeValue* v = at(node, sim::attr_snake_speed());
  if (v == nullptr) return std::nullopt;
  return *v->get_if<float>();
}

TEST(CastTables, LookUpByExactIdInTableOrder) {
  std::vector<std::string_view> ids;
  for (const CastMember& member : cast_members()) ids.push_back(member.id);
  // The order matters as well as the names, since the table is also read by position: counting
  // from 0, "grassy" is number 4.
  EXPECT_EQ(ids, (std::vector<std::string_view>{"mamba", "viper", "rattler", "tube", "grassy", "wriggler",
                                                "stringlet", "maggot", "classic"}));
  EXPECT_EQ(cast_member("grassy"), cast_members()[4]);
  EXPECT_FALSE(cast_members()[4].unlock_key.has_value());
  EXPECT_EQ(cast_member("classic")->display_name, "3210");
  // A lookup neither folds case nor trims blanks, and an empty id finds nothing.
  for (std::string_view id : {"Grassy", " grassy", ""}) EXPECT_FALSE(cast_member(id).has_value()) << id;

  ASSERT_EQ(chicken_cast_members().size(), 8u);
  EXPECT_EQ(chicken_cast_members()[0].name, "Henrietta");
  // These speeds are compared exactly, without a tolerance, so a table entry rounded to fewer
  // digits would fail.
  EXPECT_EQ(chicken_cast_members()[5].speed, 2.2222223f);
  EXPECT_EQ(chicken_cast_members()[6].speed, 1.1111112f);
  EXPECT_EQ(chicken_cast_members()[7].speed, 1.2345679f);

  // The set is both input and output. The first call finds "viper" free and returns false; the
  // same call again returns true because the first one left its mark in the set.
  std::set<std::string, std::less<>> taken;
  EXPECT_FALSE(scheme_for_character(taken, "viper"));
  EXPECT_TRUE(scheme_for_character(taken, "viper"));
}

TEST(CastTemplates, SpeedsFollowTheFactor) {
  struct Case {
    std::string_view id;
    float factor;
    // Nullopt expects the template to store no speed attribute at all.
    std::optional<float> speed;
  };
  // A member without a speed of its own stores none at factor 1, yet at 1.5 it gets 12, which is 8
  // x 1.5. Members with their own speed store it at either factor: 16 becomes 24 and 6 becomes 9.
  const Case cases[] = {
      {"mamba", 1.0f, std::nullopt}, {"wriggler", 1.0f, 16.0f}, {"classic", 1.0f, 6.0f},
      {"mamba", 1.5f, 12.0f},        {"wriggler", 1.5f, 24.0f}, {"classic", 1.5f, 9.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speed_of(snake_template_from_cast(*cast_member(c.id), c.factor, false)), c.speed)
        << c.id << " at " << c.factor;
  }
}

TEST(CastTemplates, WidthAndSchemeOnlyWhereCalledFor) {
  for (const CastMember& member : cast_members()) {
    const SerializedNode plain = snake_template_from_cast(member, 1.0f, false);
    EXPECT_EQ(plain.node_type, sim::snake_type());
    // The comparison is of two truths, so it checks both sides: "classic" must store a width and
    // every other member must not.
    EXPECT_EQ(at(plain, sim::attr_snake_width()) != nullptr, member.id == "classic") << member.id;
    EXPECT_EQ(at(plain, sim::attr_snake_scheme()), nullptr) << member.id;
    EXPECT_EQ(plain.serialized_string(qartore::scene::attr_node_name(), ""), member.display_name);
    // The last argument alone decides the scheme: with false the attribute is absent, with true it
    // is "inverted" for every member.
    EXPECT_EQ(*at(snake_template_from_cast(member, 1.0f, true), sim::attr_snake_scheme()),
              AttributeValue::string("inverted"));
  }
  EXPECT_EQ(*at(snake_template_from_cast(*cast_member("classic"), 1.0f, false), sim::attr_snake_width()),
            AttributeValue(std::int32_t{2}));
}

TEST(CastTemplates, PlayerAndChicken) {
  // Only the name is filled in, so the rest of the settings keep their defaults. The player's name
  // must replace the cast member's display name.
  PlayerSettings ann;
  ann.name = "Ann";
  const SerializedNode snake = player_snake_template(ann, *cast_member("tube"), 1.0f);
  EXPECT_EQ(snake.serialized_string(qartore::scene::attr_node_name(), ""), "Ann");
  EXPECT_EQ(snake.serialized_string(sim::attr_snake_skin(), ""), "blocks");
  EXPECT_EQ(*at(snake, sim::attr_actor_player()), AttributeValue(true));
  EXPECT_EQ(at(snake, sim::attr_snake_scheme()), nullptr);

  const SerializedNode hen = chicken_template_from_cast(chicken_cast_members()[0]);
  EXPECT_EQ(hen.node_type, sim::chicken_type());
  EXPECT_EQ(hen.serialized_string(sim::attr_chicken_sex(), ""), "f");
  EXPECT_EQ(hen.serialized_int(sim::attr_chicken_height(), 0), 3);
  EXPECT_EQ(hen.serialized_string(sim::attr_contact_shape(), ""), "feet");
  EXPECT_EQ(*at(hen, sim::attr_contact_solid()), AttributeValue(true));
  EXPECT_EQ(hen.serialized_string(sim::attr_contact_damage(), ""), "crush");
  EXPECT_EQ(chicken_template_from_cast(chicken_cast_members()[1]).serialized_string(sim::attr_chicken_sex(), ""), "m");
}

TEST(CastRecords, EntrantAndChickenLines) {
  Scene scene;
  SerializedNode nameless(sim::snake_type());
  // Without a name the id falls back to the node's type, and a negative variant is reported as 0.
  nameless.set(sim::attr_snake_variant(), AttributeValue(std::int32_t{-3}));
  // The numbers 3, 7 and 2 differ on purpose of telling them apart: they come back as lives,
  // serial and scorer.
  auto [entrant, line] = entrant_from_template(scene, std::nullopt, nameless, 3, ControllerSource::Ai, 7, 2);
  EXPECT_EQ(line.id, "snake");
  EXPECT_EQ(line.variant, 0);
  EXPECT_EQ(line.scheme, "primary");
  EXPECT_EQ(line.kind, "snake");
  EXPECT_EQ(line.serial, 7u);
  EXPECT_EQ(entrant.scorer, 2u);
  EXPECT_EQ(entrant.lives, 3);
  // Only the reported line is tidied. The template is kept as given, with its variant of -3.
  EXPECT_EQ(entrant.template_node, nameless);
  EXPECT_FALSE(entrant.spawn_slot.has_value());

  // A node that is not in the scene is kept, with blank looks.
  const SerializedNode viper = snake_template_from_cast(*cast_member("viper"), 1.0f, true);
  auto gone = entrant_from_template(scene, NodeId{99}, viper, 1, ControllerSource::Human, 0, 0);
  EXPECT_EQ(gone.second.node, NodeId{99});
  // Once a node id is given, the looks come from the scene and not from the template, although
  // this template has a skin and an inverted scheme. The id still comes from the template.
  EXPECT_EQ(gone.second.skin, "");
  EXPECT_EQ(gone.second.scheme, "primary");
  EXPECT_EQ(gone.second.id, "viper");
  // Without a node the template's looks count.
  auto unplaced = entrant_from_template(scene, std::nullopt, viper, 1, ControllerSource::Ai, 0, 0);
  EXPECT_EQ(unplaced.second.skin, "stripes");
  EXPECT_EQ(unplaced.second.variant, 1);
  EXPECT_EQ(unplaced.second.scheme, "inverted");

  SerializedNode colourless(sim::chicken_type());
  colourless.set(qartore::scene::attr_node_name(), AttributeValue::string("Pip"));
  const ScorerState chicken = chicken_scorer_from_template(scene, std::nullopt, colourless, 4);
  EXPECT_EQ(chicken.skin, "");
  // The id is the name in lower case, and a chicken without a colour gets a blank skin.
  EXPECT_EQ(chicken.id, "pip");
  EXPECT_EQ(chicken.kind, "chicken");
}

}  // namespace
}  // namespace qarto::game::session

// Damage: zaps, deaths, lifecycles, scores, feathers and drumsticks, with
// one golden command list per victim kind.
#include "qarto/simulation/damage.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_fixture.hpp"
#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/node.hpp"

namespace {

using namespace qarto::simulation;
using actor_test::ActorWorld;
using actor_test::added;
using actor_test::last_set;
using actor_test::lines;
using contact_test::straight;
using contact_test::text;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using Lines = std::vector<std::string>;

// Renders a node as the bare decimal number that starts each printed command line, so an expected
// line can be built by plain concatenation.
std::string id(NodeId node) { return std::to_string(node.value); }

// Spells out the five lines that arming a lifecycle prints, in their fixed order, because the
// tests compare whole lists and a swapped pair would fail. The duration is passed as text since it
// must match the printed float exactly: "4.0" matches where "4" would not.
Lines lifecycle(NodeId node, const char* state, const char* duration, bool remove) {
  return {id(node) + " lifecycle.enabled = Bool(true)", id(node) + " lifecycle.age = Float(0.0)",
          id(node) + " lifecycle.duration = Float(" + duration + ")",
          id(node) + " lifecycle.state = String(\"" + state + "\")",
          id(node) + " lifecycle.remove_on_finished = Bool(" + (remove ? "true" : "false") + ")"};
}

// Flattens the parts into one list in argument order, so a block from lifecycle() can sit between
// single lines and the order across the blocks is still checked.
Lines joined(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The printed form of the sound a zap plays. It replaces the sound of the region that did the
// zapping, which is why zap tests expect this text whatever path the region was given.
const std::string frazzle = "SoundRequest { path: \"audio/sfx/frazzle.ogg\", volume: 1.0, speed: 1.0 }";

// A world with one snake whose head is at cell (20, 5). The stored trail and the length attribute
// are set from the same number and must stay in agreement. The position 20.4 lies off the grid on
// purpose: a score for this snake is expected at the whole cell x = 20.
struct VictimWorld : ActorWorld {
  // Built after the base class, so the world node already exists here. The six cells are a
  // placeholder that the constructor replaces with a trail of the requested length.
  NodeId victim = snake(world, straight({20, 5}, 6));
  explicit VictimWorld(std::int32_t length = 6) {
    set_trail(victim, straight({20, 5}, static_cast<std::size_t>(length)));
    set(victim, attr_snake_length(), AttributeValue(length));
    set(victim, attr_sim_position(), AttributeValue(Vec3f{20.4f, 5.0f, 0.0f}));
  }
};

// A zap takes five segments. Length 6 leaves 1 and the snake lives on, while length 5 leaves 0 and
// the same zap turns into a death.
TEST(DamageSnakeZap, LengthSixShrinksAndLengthFiveDies) {
  {
    // 6 - 5 = 1, so there is no actor.state line: the snake stays alive and just runs the
    // "snake.zap" lifecycle.
    VictimWorld w(6);
    const NodeId zap = w.damaging("zap", "audio/sfx/boom.ogg");
    const std::string s = id(w.victim);
    EXPECT_EQ(lines(victim_region_damage_commands(w.scene, w.victim, zap)),
              joined({{s + " snake.length = Int(1)", s + " <- " + frazzle, s + " actor.animation = String(\"zap\")"},
                      lifecycle(w.victim, "snake.zap", "0.9", false)}));
  }
  {
    // 5 - 5 = 0. The new length is written first, then the full death sequence under the lifecycle
    // state "death", and the sound moves from second place to the end.
    VictimWorld w(5);
    const NodeId zap = w.damaging("zap", "audio/sfx/boom.ogg");
    const std::string s = id(w.victim);
    // Only the frazzle plays, not the region's own sound; the wall has no owner, so no score.
    EXPECT_EQ(lines(victim_region_damage_commands(w.scene, w.victim, zap)),
              joined({{s + " snake.length = Int(0)", s + " actor.state = String(\"dying\")",
                       s + " actor.animation = String(\"zap\")"},
                      lifecycle(w.victim, "death", "0.9", false),
                      {s + " snake.step_accumulator = Float(0.0)", s + " snake.unwind_speed = Float(0.0)",
                       s + " <- " + frazzle}}));
  }
}

TEST(DamageSnakeDeath, CauseDecidesAnimationSpeedAndDuration) {
  struct Case {
    const char* cause;
    float speed;
    const char* animation;
    float unwind;
    float duration;
  };
  // Speed 8 and speed -3 are both raised to 12, so a slow or backward snake still gets a finite,
  // positive duration. Speed 24 is above the floor and is kept.
  for (const Case& c : {Case{"crush", 8.0f, "squash", 0.0f, 0.35f}, Case{"zap", 8.0f, "zap", 0.0f, 0.9f},
                        Case{"", 8.0f, "die", 12.0f, 1.15f}, Case{"drown", 24.0f, "die", 24.0f, 0.65f},
                        Case{"", -3.0f, "die", 12.0f, 1.15f}}) {
    // The length matters here: the expected durations of the "die" rows hold for twelve segments
    // and change with this number.
    VictimWorld w(12);
    w.set(w.victim, attr_snake_speed(), AttributeValue(c.speed));
    // Calls the death directly instead of going through a region, so the cause is exactly the
    // given word and no score or sound is appended.
    const SceneCommands out = snake_death_commands(w.scene, w.victim, c.cause);
    // Nine is state, animation, five lifecycle lines, step accumulator and unwind speed. The check
    // is fatal because the lookups below dereference their results.
    ASSERT_EQ(out.size(), 9u) << c.cause;
    EXPECT_EQ(*last_set(out, w.victim, "actor.animation"), text(c.animation)) << c.cause;
    EXPECT_EQ(*last_set(out, w.victim, "snake.unwind_speed"), AttributeValue(c.unwind)) << c.cause;
    // The duration comes out of float arithmetic, so it is compared with a tolerance, unlike the
    // exact values above.
    EXPECT_FLOAT_EQ(*last_set(out, w.victim, "lifecycle.duration")->get_if<float>(), c.duration) << c.cause;
  }
}

// A kill with a named cause and an owner adds two commands to the death: a score sent to the
// owner, then the region's own sound sent to the victim.
TEST(DamageSnake, CrushKillScoresTheOwnerAndPlaysTheRegionSound) {
  VictimWorld w(6);
  // A crushing area carried by another snake: that snake owns the region.
  const NodeId crusher = w.snake(w.world, straight({40, 9}, 3));
  // The area is made a child of the crusher because ownership is found by walking up the parents.
  // Placed directly under the world it would have no owner and the kill would earn nothing.
  const NodeId area = w.scene.add_typed_node(crusher, area_type(), {}, {{0, 0, 0}, {2, 1, 1}}, area_attributes()).value();
  w.set(area, attr_contact_shape(), text("bounds"));
  w.set(area, attr_contact_damage(), text("crush"));
  w.set(area, attr_contact_sound(), text("audio/sfx/squish.ogg"));
  // Checked first, so that a broken owner lookup shows up here and not just as a missing score
  // line in the long list below.
  EXPECT_EQ(region_owner_actor(w.scene, area), crusher);

  const std::string s = id(w.victim);
  EXPECT_EQ(lines(victim_region_damage_commands(w.scene, w.victim, area)),
            joined({{s + " actor.state = String(\"dying\")", s + " actor.animation = String(\"squash\")"},
                    lifecycle(w.victim, "death", "0.35", false),
                    {s + " snake.step_accumulator = Float(0.0)", s + " snake.unwind_speed = Float(0.0)",
                     id(crusher) + " <- ScoreRequest { position: Some(Vec3i { x: 20, y: 5, z: 0 }), scorer: NodeId(" + id(crusher) +
                         "), points: 5 }",
                     s + " <- SoundRequest { path: \"audio/sfx/squish.ogg\", volume: 1.0, speed: 1.0 }"}}));
}

// The same owner stands above each region here, so a missing score comes from the kind of damage
// and not from a missing owner.
TEST(DamageSnake, NoScoreWithoutCauseOwnerOrKill) {
  VictimWorld w(8);
  const NodeId owner = w.snake(w.world, straight({40, 9}, 3));
  // Makes a fresh region under the owner on each call. Earlier ones stay in the scene, which does
  // no harm because each command call names its region explicitly.
  const auto area_with = [&](const char* damage) {
    const NodeId area = w.scene.add_typed_node(owner, area_type(), {}, {{0, 0, 0}, {2, 1, 1}}, area_attributes()).value();
    w.set(area, attr_contact_shape(), text("bounds"));
    w.set(area, attr_contact_damage(), text(damage));
    return area;
  };
  // Searches the printed commands for the event name. Passing the temporary list straight in is
  // fine because a number comes back, not an iterator into it.
  const auto scores = [&](const SceneCommands& out) {
    return std::ranges::count_if(lines(out), [](const std::string& l) { return l.find("ScoreRequest") != l.npos; });
  };
  // A zap that only shortens, and a region without damage (a plain death), score nothing.
  EXPECT_EQ(scores(victim_region_damage_commands(w.scene, w.victim, area_with("zap"))), 0);
  // An empty damage word still kills, but as a plain death without a cause to credit. The
  // animation check that follows proves the snake did die, so the zero count is not just an empty
  // list.
  const SceneCommands plain = victim_region_damage_commands(w.scene, w.victim, area_with(""));
  EXPECT_EQ(*last_set(plain, w.victim, "actor.animation"), text("die"));
  EXPECT_EQ(scores(plain), 0);
  // Damage not in force counts as a plain death.
  const NodeId descending = area_with("crush");
  // The region is given no movement, so the condition fails and "crush" does not apply. The victim
  // still dies, with "die" where a crush in force would show "squash".
  w.set(descending, attr_contact_damage_when(), text("descending"));
  EXPECT_EQ(*last_set(victim_region_damage_commands(w.scene, w.victim, descending), w.victim, "actor.animation"),
            text("die"));
}

// Once the state is "dying", further hits must return nothing; otherwise a repeated contact would
// restart the death lifecycle and could score again.
TEST(DamageSnake, ADyingSnakeIsLeftAlone) {
  VictimWorld w(5);
  w.set(w.victim, attr_actor_state(), text("dying"));
  // The three words cover the zap, the caused death and the plain death, so the guard has to sit
  // ahead of the choice between them.
  for (const char* damage : {"zap", "crush", ""}) {
    EXPECT_TRUE(victim_region_damage_commands(w.scene, w.victim, w.damaging(damage, "audio/sfx/x.ogg")).empty())
        << damage;
  }
  // The zap entry point has the guard too, for callers that do not come through a region.
  EXPECT_TRUE(snake_zap_commands(w.scene, w.victim).empty());
}

// A chicken ignores "crash" altogether, not even dying plainly. A zap stops its motion, disables
// its contact and snaps it to its cell before the lifecycle starts.
TEST(DamageChicken, ZapGoldenAndCrashImmunity) {
  ActorWorld w;
  const NodeId chicken = w.actor(chicken_type(), Vec3f{12.0f, 7.0f, 0.0f});
  w.set(chicken, attr_contact_shape(), text("bounds"));
  // The size decides where the splash goes: half of 4 × 2 is (2, 1), and (12, 7) + (2, 1) = (14,
  // 8).
  w.scene.node_mut(chicken)->set_bounds({{0, 0, 0}, {4, 2, 1}});
  EXPECT_TRUE(victim_region_damage_commands(w.scene, chicken, w.damaging("crash")).empty());

  const std::string c = id(chicken);
  const SceneCommands out = victim_region_damage_commands(w.scene, chicken, w.damaging("zap"));
  EXPECT_EQ(lines(out), joined({{c + " actor.state = String(\"dying\")", c + " actor.animation = String(\"zap\")",
                                 c + " sim.velocity = Vec3f(Vec3f { x: 0.0, y: 0.0, z: 0.0 })", c + " chicken.hop_remaining = Float(0.0)",
                                 c + " contact.enabled = Bool(false)", c + " sim.position = Vec3f(Vec3f { x: 12.0, y: 7.0, z: 0.0 })",
                                 c + " node.local_position = Vec3i(Vec3i { x: 12, y: 7, z: 0 })", c + " animator.base_valid = Bool(false)"},
                                lifecycle(chicken, "chicken.zap", "0.9", false),
                                {c + " <- " + frazzle, id(w.world) + " += effect.splash"}}));
  // The feathers fly from the middle of the feet: cell (12, 7) plus half the 4 × 2 bounds.
  EXPECT_EQ(*added(out).back()->stored_attribute(qartore::scene::attr_local_position()),
            AttributeValue(Vec3i{14, 8, 0}));

  // A plain death goes straight to the corpse, with the region's own sound;
  // the feathers fall under the chicken's parent, wherever that is.
  const NodeId other = w.actor(chicken_type(), Vec3f{2.0f, 2.0f, 0.0f}, w.group(w.world, {}));
  // "spikes" has no handling of its own for a chicken, so it takes the plain path: "die", and
  // "chicken.corpse" at once instead of "chicken.zap" first.
  const SceneCommands plain = victim_region_damage_commands(w.scene, other, w.damaging("spikes", "audio/sfx/ow.ogg"));
  EXPECT_EQ(*last_set(plain, other, "actor.animation"), text("die"));
  EXPECT_EQ(*last_set(plain, other, "lifecycle.state"), text("chicken.corpse"));
  const Lines all = lines(plain);
  // Just the last two commands matter here, the sound and the added splash. The splash line starts
  // with the group's id, not the world's.
  const Lines tail(all.end() - 2, all.end());
  EXPECT_EQ(tail, (Lines{id(other) + " <- SoundRequest { path: \"audio/sfx/ow.ogg\", volume: 1.0, speed: 1.0 }",
                         std::to_string(w.scene.node(other)->parent()->value) + " += effect.splash"}));
}

// A chick has its own order: velocity comes first, contact is disabled after the lifecycle, and
// its position is not written.
TEST(DamageChick, ZapGoldenCorpseAndUntouchedCorpse) {
  ActorWorld w;
  // The half cell shows the rounding: the splash is expected at x = 9, so 8.5 goes up.
  const NodeId chick = w.actor(chick_type(), Vec3f{8.5f, 3.0f, 0.0f});
  w.set(chick, attr_chick_stage(), text("chick"));
  const std::string k = id(chick);
  const SceneCommands zap = victim_region_damage_commands(w.scene, chick, w.damaging("zap"));
  EXPECT_EQ(lines(zap), joined({{k + " sim.velocity = Vec3f(Vec3f { x: 0.0, y: 0.0, z: 0.0 })", k + " actor.state = String(\"dying\")",
                                 k + " actor.animation = String(\"zap\")"},
                                lifecycle(chick, "chick.zap", "0.9", false),
                                {k + " contact.enabled = Bool(false)", k + " <- " + frazzle,
                                 id(w.world) + " += effect.splash"}}));
  EXPECT_EQ(added(zap).back()->stored_attribute(attr_lifecycle_duration())->get_if<float>()[0], 0.8f);
  EXPECT_EQ(*added(zap).back()->stored_attribute(qartore::scene::attr_local_position()), AttributeValue(Vec3i{9, 3, 0}));

  // The same chick can be hit again because the zap's commands were returned but not applied to
  // the scene.
  const SceneCommands squash = victim_region_damage_commands(w.scene, chick, w.damaging("crush"));
  EXPECT_EQ(*last_set(squash, chick, "chick.stage"), text("corpse"));
  EXPECT_EQ(*last_set(squash, chick, "lifecycle.state"), text("chick.corpse"));

  // The stage alone is the guard here; the actor state was not set to "dying", yet the corpse
  // gives no commands.
  w.set(chick, attr_chick_stage(), text("corpse"));
  EXPECT_TRUE(victim_region_damage_commands(w.scene, chick, w.damaging("zap")).empty());
}

// When the zap lifecycle ends, the chicken becomes a corpse that is removed after its own
// lifecycle, and a food node is added on an even column.
TEST(DamageChickenLifecycle, ZapEndsInADrumstickOnAnEvenColumn) {
  // Odd columns move down to the next even one, below zero too: 7 gives 6 and -3 gives -4.
  // Truncating division would give -2 for -3, which is the reason for the negative case.
  for (const auto& [x, expected] : {std::pair{7.0f, 6}, std::pair{-3.0f, -4}, std::pair{6.0f, 6}}) {
    ActorWorld w;
    const NodeId chicken = w.actor(chicken_type(), Vec3f{x, 4.0f, 0.0f});
    // The finished state selects the reaction. The end of "chicken.corpse" drops no food, so one
    // chicken cannot leave a second drumstick.
    EXPECT_TRUE(chicken_lifecycle_finished_commands(w.scene, chicken, "chicken.corpse").empty());
    const SceneCommands out = chicken_lifecycle_finished_commands(w.scene, chicken, "chicken.zap");
    const std::string c = id(chicken);
    EXPECT_EQ(lines(out), joined({{c + " actor.animation = String(\"die\")"},
                                  lifecycle(chicken, "chicken.corpse", "4.0", true),
                                  {id(w.world) + " += food.node"}}));
    const auto& food = *added(out).back();
    // The integer and the float position must name the same cell, so both are checked against the
    // same rounded column.
    EXPECT_EQ(*food.stored_attribute(qartore::scene::attr_local_position()), AttributeValue(Vec3i{expected, 4, 0}));
    EXPECT_EQ(*food.stored_attribute(attr_sim_position()), AttributeValue(Vec3f{static_cast<float>(expected), 4.0f, 0.0f}));
    EXPECT_EQ(*food.stored_attribute(attr_sim_glyph()), text("🍗"));
    EXPECT_EQ(*food.stored_attribute(attr_edible_kind()), text("meal"));
    // Pins the size of the food's attribute set, so adding or dropping one in the drumstick means
    // changing this number as well.
    EXPECT_EQ(food.attributes.size(), 12u);
  }
}

// Both functions work from the id alone, so no scene is needed. The negative duration is passed
// through unclamped.
TEST(DamageLifecycles, ArmAndDisarm) {
  EXPECT_EQ(lines(arm_lifecycle_commands(NodeId{4}, "x", -1.5f, true)), lifecycle(NodeId{4}, "x", "-1.5", true));
  // Disarming resets the flag and the age but leaves duration, state and the removal flag as they
  // were.
  EXPECT_EQ(lines(disarm_lifecycle_commands(NodeId{4})),
            (Lines{"4 lifecycle.enabled = Bool(false)", "4 lifecycle.age = Float(0.0)"}));
}

// The walk climbs through nodes that cannot own anything, here a group, and an actor node counts
// only once it has a name.
TEST(DamageRegionOwner, WalksUpToASnakeChickenOrNamedActor) {
  ActorWorld w;
  const NodeId actor = w.scene.add_typed_node(w.world, qartore::animator::actor_node_type(), {}, {}, {}).value();
  const NodeId inner = w.group(actor, {});
  const NodeId region = w.wall(inner, {});
  EXPECT_EQ(region_owner_actor(w.scene, region), std::nullopt);
  // The name is the one thing changed between the two lookups, so it alone turns the actor into an
  // owner.
  w.set(actor, qartore::scene::attr_node_name(), text("car"));
  EXPECT_EQ(region_owner_actor(w.scene, region), actor);
  // An id with no node behind it means no owner, not an error.
  EXPECT_EQ(region_owner_actor(w.scene, NodeId{999}), std::nullopt);
  EXPECT_TRUE(is_lightning_node(w.scene, w.add(w.world, lightning_type())));
  EXPECT_FALSE(is_lightning_node(w.scene, region));
}

}  // namespace

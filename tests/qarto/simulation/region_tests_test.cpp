// The region tests: mask words, levels, sensors, break and pass widths, own
// owners and damage in force.
#include <gtest/gtest.h>

#include <optional>
#include <limits>
#include <string>

#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "world_fixture.hpp"

namespace {

using namespace qarto::simulation;

// In each row the first text is the mask and the second the words, and the call is not symmetric.
// A mask that is "*" once its outer white space is gone matches even an empty text. A star beside
// another word or a bar is an ordinary word, so "a *" matches "*" but not "b", and "*|" does not
// match "body".
TEST(RegionTests, MaskWords) {
  const struct {
    const char* mask;
    const char* words;
    bool matches;
  } cases[] = {
      {" * ", "anything at all", true},
      {"\t*\n", "", true},
      {"a *", "b", false},
      {"a *", "*", true},
      {"body|snake", "snake", true},
      {"body|snake", "snakes", false},
      {"", "body", false},
      {"||", "body", false},
      {"Body", "body", false},
      {"fence\u3000wall", "wall", true},
      {"fence", "a|fence b", true},
      {"food", "food\u00a0car", true},
      // Separators are code points, not bytes: a lone 0x85 or 0xA0 byte is
      // ill-formed and reads as U+FFFD, part of its word; U+0085 separates.
      {"food", "food\x85" "car", false},
      {"food\xa0", "food", false},
      {"food", "food\u0085car", true},
      {"caf\u00e9|x", "caf\u00e9", true},
      {"caf\u00e9", "caf", false},
      {"\xff*", "body", false},
      // "*" alone, among other words, or with white space of any width.
      {"*", "", true},
      {"**", "*", false},
      {"*|", "body", false},
      {"*|", "*", true},
      {"\u3000*\u2028", "body", true},
      {"\u3000*x", "body", false},
      // Words are found anywhere in either text, split by any run of separators.
      {"wall", "body||\t wall", true},
      {"a b  c", "x c", true},
      {"snake", "snak", false},
      {"sna", "snake", false},
      {"a\u2003b", "b", true},
  };
  // Every row shares this one expectation, so the failure message prints both texts to tell which
  // row broke.
  for (const auto& c : cases)
    EXPECT_EQ(string_mask_matches(c.mask, c.words), c.matches) << "'" << c.mask << "' / '" << c.words << "'";
}

// Gives a solid region of one fixed owner, with the snapshot's defaults for the rest. Its default
// category and filter are both "body", so two such regions accept each other until a test changes
// a field.
RegionSnapshot region(const char* categories = "body", const char* filter = "body") {
  RegionSnapshot r;
  r.categories = categories;
  r.filter = filter;
  r.owner = NodeId{100};
  r.solid = true;
  return r;
}

// Index 0 stands for the head in the cases below, and any other index for a part of the body. The
// owner differs from that of region(), so a pair made of the two never shares an owner.
RegionSnapshot segment(std::uint64_t index, std::int32_t width, NodeId owner = NodeId{200}) {
  RegionSnapshot r = region("body|snake", "body");
  r.segment = SegmentInfo{index, 10, width};
  r.owner = owner;
  return r;
}

TEST(RegionTests, Contact) {
  RegionSnapshot sensor = region("switch", "*");
  sensor.sensor = true;
  // The filter "nothing" shares no word with "switch" or "body", so this region refuses both
  // partners it meets here.
  const RegionSnapshot shy = region("body", "nothing");
  // A sensor's own filter decides; two non-sensors need both filters.
  EXPECT_TRUE(regions_can_contact(sensor, shy));
  // The same pair the other way round: the sensor decides whichever argument it is.
  EXPECT_TRUE(regions_can_contact(shy, sensor));
  // The plain region accepts "body", but shy does not accept it back, and one refusal is enough
  // between two non-sensors.
  EXPECT_FALSE(regions_can_contact(region(), shy));
  EXPECT_TRUE(regions_can_contact(region(), region()));
  RegionSnapshot other_sensor = region("button", "nothing");
  other_sensor.sensor = true;
  // With two sensors, one willing filter is enough: "*" accepts "button" although "nothing"
  // refuses "switch".
  EXPECT_TRUE(regions_can_contact(sensor, other_sensor));
  EXPECT_TRUE(regions_can_contact(other_sensor, sensor));
  RegionSnapshot blind = region("x", "nothing");
  blind.sensor = true;
  // Here neither sensor's filter accepts the other's category, so being a sensor does not by
  // itself make contact.
  EXPECT_FALSE(regions_can_contact(blind, other_sensor));

  // Levels are strict: a top of 1 over base 0 misses a base of 1.
  RegionSnapshot low = region();
  low.top_z = 1.0f;
  RegionSnapshot high = region();
  high.base_z = 1.0f;
  EXPECT_FALSE(regions_can_contact(low, high));
  EXPECT_FALSE(regions_can_contact(high, low));
  // A base of 0.5 lies below the top of 1, so the levels now overlap.
  high.base_z = 0.5f;
  EXPECT_TRUE(regions_can_contact(low, high));
  // Every ordered comparison with NaN is false. The level test must therefore ask whether the base
  // is below the top; asking whether it is at or above, and negating that, would let this pair
  // touch.
  low.top_z = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(regions_can_contact(low, high));
  // A region without a top imposes nothing itself.
  EXPECT_TRUE(regions_can_contact(region(), high));
}

TEST(RegionTests, BlockingBreakingAndPassing) {
  RegionSnapshot hedge = region();
  hedge.break_width = 3;
  // The two answers are separate, not opposites. No row expects both, but several expect neither:
  // a segment of width 3 passes a pass width of 2, so it is neither blocked nor able to break the
  // hedge.
  const struct {
    const char* name;
    RegionSnapshot blocker;
    RegionSnapshot mover;
    bool blocks, breaks;
  } cases[] = {
      {"a thin head is blocked", hedge, segment(0, 1), true, false},
      {"a head as wide as the break width breaks it", hedge, segment(0, 3), false, true},
      {"a wide body segment is blocked", hedge, segment(4, 3), true, false},
      {"any part breaks", [&] { RegionSnapshot r = hedge; r.break_any_part = true; return r; }(), segment(4, 3),
       false, true},
      {"a wide body passes", [&] { RegionSnapshot r = hedge; r.pass_width = 2; return r; }(), segment(4, 3), false,
       false},
      {"broken blocks nothing", [&] { RegionSnapshot r = hedge; r.broken = true; return r; }(), segment(0, 1), false,
       false},
      {"not solid", [&] { RegionSnapshot r = region(); r.solid = false; return r; }(), segment(0, 1), false, false},
      {"disabled mover", region(), [] { RegionSnapshot r = segment(0, 1); r.enabled = false; return r; }(), false,
       false},
      {"filters disagree", region("body", "food"), segment(0, 1), false, false},
      {"no break width", region(), segment(0, 8), true, false},
      {"too low to block", [&] { RegionSnapshot r = hedge; r.top_z = 1.0f; return r; }(),
       [] { RegionSnapshot r = segment(0, 1); r.base_z = 2.0f; return r; }(), false, false},
  };
  // Both questions go to the same pair, so a change that stops blocking but forgets breaking, or
  // the reverse, fails the row.
  for (const auto& c : cases) {
    EXPECT_EQ(region_blocks(c.blocker, c.mover), c.blocks) << c.name;
    EXPECT_EQ(region_can_break(c.blocker, c.mover), c.breaks) << c.name;
  }

  // A body known only by its texts and levels.
  RegionSnapshot wall = region("wall", "body");
  wall.top_z = 2.0f;
  // The braces hold the body's top, which may be absent, and then its base. A base of 0 is below
  // the wall's top of 2, and each filter accepts the other's category.
  EXPECT_TRUE(region_blocks_profile(wall, "body", "wall", {std::nullopt, 0.0f}));
  // A base equal to the wall's top only touches it, and levels are strict here too.
  EXPECT_FALSE(region_blocks_profile(wall, "body", "wall", {std::nullopt, 2.0f}));
  // The wall accepts "body", but the filter "food" refuses "wall", and both must agree.
  EXPECT_FALSE(region_blocks_profile(wall, "body", "food", {std::nullopt, 0.0f}));
  wall.base_z = 1.0f;
  // Now the body's own top is tested against the wall's base: 1 does not rise above 1, while 1.5
  // in the next check does.
  EXPECT_FALSE(region_blocks_profile(wall, "body", "wall", {1.0f, 0.0f}));
  EXPECT_TRUE(region_blocks_profile(wall, "body", "wall", {1.5f, 0.0f}));
}

TEST(RegionTests, Damage) {
  world_test::WorldScene w;
  const NodeId snake = w.add(w.scene.root(), snake_type());
  const NodeId chicken = w.add(w.scene.root(), chicken_type());
  const NodeId fence = w.add(w.scene.root(), body_type());
  const NodeId plain = w.scene.add_node(w.scene.root(), {}, {}).value();

  // Builds a region owned by the fence node that carries an effect. Kind, targets and the in-force
  // flag vary; the filter "body" accepts both the head and the hen below.
  const auto damaging = [&](const char* kind, const char* targets, bool in_force = true) {
    RegionSnapshot r = region("fence", "body");
    r.owner = fence;
    r.damage = std::make_shared<const RegionEffect>(RegionEffect{"", kind, targets, "", in_force});
    return r;
  };
  // Width 1 matters to the later rows: a break width or pass width of 1 is already met by this
  // head, and either one spares it.
  const RegionSnapshot head = segment(0, 1, snake);
  RegionSnapshot hen = region();
  // The owner node, not the region's category, is what the damage targets are compared with.
  hen.owner = chicken;

  const struct {
    const char* name;
    RegionSnapshot a;
    RegionSnapshot b;
    // The two results differ in one row alone, the effect not in force. Geometry already covers
    // targets, owners, levels, breaking and passing; only the in-force flag is left to
    // region_can_damage.
    bool geometry, damages;
  } cases[] = {
      {"zap reaches a snake", damaging("zap", "snake"), head, true, true},
      {"not in force now", damaging("zap", "snake", false), head, true, false},
      {"targets exclude the chicken", damaging("zap", "snake"), hen, false, false},
      {"star reaches a chicken", damaging("crush", " * "), hen, true, true},
      {"no damage text", damaging("", "snake"), head, false, false},
      {"no effect at all", region(), head, false, false},
      {"never its own owner", damaging("zap", "snake"), segment(0, 1, fence), false, false},
      {"a node of no actor kind", damaging("zap", "*"), [&] { RegionSnapshot r = region(); r.owner = plain; return r; }(),
       false, false},
      {"broken", [&] { RegionSnapshot r = damaging("zap", "snake"); r.broken = true; return r; }(), head, false, false},
      {"a head that breaks it is not damaged",
       [&] { RegionSnapshot r = damaging("zap", "snake"); r.break_width = 1; return r; }(), head, false, false},
      {"a passing body is not damaged",
       [&] { RegionSnapshot r = damaging("zap", "snake"); r.pass_width = 1; return r; }(), head, false, false},
      {"below the reach", [&] { RegionSnapshot r = damaging("zap", "snake"); r.top_z = 0.5f; r.base_z = 0; return r; }(),
       [&] { RegionSnapshot r = head; r.base_z = 1.0f; return r; }(), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(region_damage_geometry_matches(w.scene, c.a, c.b), c.geometry) << c.name;
    EXPECT_EQ(region_can_damage(w.scene, c.a, c.b), c.damages) << c.name;
  }

  EXPECT_TRUE(damage_mask_matches_node(w.scene, "chicken|chick", chicken));
  // A star still needs a node of some actor kind, and the fence is a plain simulation body.
  EXPECT_FALSE(damage_mask_matches_node(w.scene, "*", fence));
  // An id the scene does not hold gives false, even for a star.
  EXPECT_FALSE(damage_mask_matches_node(w.scene, "*", NodeId{999}));
  // Kinds match as whole words, so "chick" does not reach a chicken by being the start of its
  // name.
  EXPECT_FALSE(damage_mask_matches_node(w.scene, "chick", chicken));
}

}  // namespace

// Snake looks: appearance, death states and the tongue phase, read from nodes.
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "qarto/simulation/snake_looks.hpp"
#include "qartore/animator/specs.hpp"
#include "world_fixture.hpp"

namespace {

using namespace qarto::simulation;
using qarto::skins::SnakeSkin;
using qartore::attributes::AttributeValue;
using qartore::attributes::AttributeSpec;
using qartore::core::NodeId;
using qartore::scene::SceneNode;

using world_test::Attributes;
using world_test::snake_with;

using world_test::integer;
using world_test::text;

// Each row stores only the attributes it is about, so the other expected columns also check the
// defaults: Blocks, variant 0, not inverted. Unknown names fall back to these, and matching is
// case sensitive. Variant 9 becomes 1, as a remainder by 8 would give, while -3 becomes 0 instead
// of wrapping round.
TEST(SnakeLooks, Appearance) {
  const AttributeId skin = attr_snake_skin(), variant = attr_snake_variant(), scheme = attr_snake_scheme();
  const struct {
    const char* name;
    Attributes attributes;
    SnakeSkin skin;
    std::uint64_t variant;
    bool inverted;
  } cases[] = {
      {"nothing stored", {}, SnakeSkin::Blocks, 0, false},
      {"unknown skin", {{skin, text("plaid")}}, SnakeSkin::Blocks, 0, false},
      {"named skin", {{skin, text("sausage")}}, SnakeSkin::Sausage, 0, false},
      {"variant 9", {{variant, integer(9)}}, SnakeSkin::Blocks, 1, false},
      {"variant -3", {{variant, integer(-3)}}, SnakeSkin::Blocks, 0, false},
      {"inverted", {{scheme, text("inverted")}}, SnakeSkin::Blocks, 0, true},
      {"Inverted is not", {{scheme, text("Inverted")}}, SnakeSkin::Blocks, 0, false},
  };
  for (const auto& c : cases) {
    const qarto::skins::SnakeAppearance a = snake_appearance(snake_with(c.attributes));
    EXPECT_EQ(a.skin, c.skin) << c.name;
    EXPECT_EQ(a.variant, c.variant) << c.name;
    // The variant can also be read on its own, and both ways must agree, or code using one would
    // differ from code using the other.
    EXPECT_EQ(snake_variant(snake_with(c.attributes)), c.variant) << c.name;
    EXPECT_EQ(a.inverted, c.inverted) << c.name;
  }
}

TEST(SnakeLooks, DeathStatesAndTongue) {
  const AttributeId state = attr_actor_state(), animation = qartore::animator::attr_actor_animation();
  const AttributeId phase = attr_snake_tongue_phase(), skin = attr_snake_skin();
  // Squash and unwind need both the dying state and their animation, "squash" or "die"; zap needs
  // only its animation, so it holds for a living snake too. A tongue needs a snake that is not
  // dying, a numeric phase from 0 up to but not including 1, and a skin other than classic or
  // sausage.
  const struct {
    const char* name;
    Attributes attributes;
    bool squash, zap, unwind;
    // An empty optional means no tongue, which differs from a tongue at phase 0.
    std::optional<float> tongue;
  } cases[] = {
      {"alive, no phase", {}, false, false, false, std::nullopt},
      {"alive, phase 0", {{phase, integer(0)}}, false, false, false, 0.0f},
      {"alive, phase 0.5", {{phase, AttributeValue(0.5f)}}, false, false, false, 0.5f},
      {"phase -1", {{phase, AttributeValue(-1.0f)}}, false, false, false, std::nullopt},
      {"phase 1", {{phase, AttributeValue(1.0f)}}, false, false, false, std::nullopt},
      {"phase of another kind", {{phase, text("0.5")}}, false, false, false, std::nullopt},
      {"classic has no tongue", {{phase, AttributeValue(0.5f)}, {skin, text("classic")}}, false, false, false,
       std::nullopt},
      {"sausage has no tongue", {{phase, AttributeValue(0.5f)}, {skin, text("sausage")}}, false, false, false,
       std::nullopt},
      {"dying without an animation", {{state, text("dying")}, {phase, AttributeValue(0.5f)}}, false, false, false,
       std::nullopt},
      {"dying, squash", {{state, text("dying")}, {animation, text("squash")}}, true, false, false, std::nullopt},
      {"dying, die", {{state, text("dying")}, {animation, text("die")}}, false, false, true, std::nullopt},
      {"alive, squash", {{animation, text("squash")}}, false, false, false, std::nullopt},
      {"alive, zap", {{animation, text("zap")}, {phase, AttributeValue(0.25f)}}, false, true, false, 0.25f},
      {"dying, zap", {{state, text("dying")}, {animation, text("zap")}}, false, true, false, std::nullopt},
      {"animation of another kind", {{state, text("dying")}, {animation, integer(1)}}, false, false, false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    // All four readers get the same node, so a row also shows which states exclude each other: a
    // dying zap is neither a squash nor an unwind.
    const SceneNode node = snake_with(c.attributes);
    EXPECT_EQ(is_squash_dying(node), c.squash) << c.name;
    EXPECT_EQ(is_zap_animated(node), c.zap) << c.name;
    EXPECT_EQ(is_unwind_dying(node), c.unwind) << c.name;
    // The phases are compared exactly, without a tolerance. This holds because 0, 0.25 and 0.5
    // have exact float forms.
    EXPECT_EQ(tongue_phase(node), c.tongue) << c.name;
  }
}

TEST(SnakeLooks, SquashingDrawsANoodle) {
  const SceneNode node = snake_with({{attr_actor_state(), text("dying")},
                                     {qartore::animator::attr_actor_animation(), text("squash")},
                                     {attr_snake_skin(), text("classic")},
                                     {attr_snake_variant(), integer(13)}});
  // The stored appearance stays classic while the snake is squashed; only the render appearance
  // swaps the skin. Code that needs the snake's own skin must therefore not read it from the
  // render appearance.
  EXPECT_EQ(snake_appearance(node).skin, SnakeSkin::Classic);
  const qarto::skins::SnakeAppearance drawn = snake_render_appearance(node);
  EXPECT_EQ(drawn.skin, SnakeSkin::Noodle);
  // The swap keeps the variant, and the stored 13 is reduced to 5 just as 9 became 1 above.
  EXPECT_EQ(drawn.variant, 5u);
  EXPECT_EQ(snake_variant(node), drawn.variant);
}

}  // namespace

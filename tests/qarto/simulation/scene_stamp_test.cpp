// Scene stamps and the per-scene memos kept by them: a stamp holds only its
// own scene while nothing was added, removed, renamed or retyped, and a
// thread's memos of two scenes asked by turns are both kept.
#include "qarto/simulation/scene_stamp.hpp"

#include <gtest/gtest.h>

#include "qartore/attributes/value.hpp"
#include "qartore/scene/node.hpp"

namespace {

using qarto::simulation::SceneMemos;
using qarto::simulation::SceneStamp;
using qartore::attributes::AttributeValue;
using qartore::scene::Scene;

TEST(SceneStamp, HoldsItsSceneUntilTheStructureOrANameChanges) {
  Scene scene;
  SceneStamp stamp;
  EXPECT_FALSE(stamp.holds(scene));
  EXPECT_TRUE(stamp.renew(scene));
  EXPECT_TRUE(stamp.holds(scene));
  EXPECT_FALSE(stamp.renew(scene));

  // A copy is a scene of its own, even with the same nodes.
  const Scene copy = scene;
  EXPECT_FALSE(stamp.holds(copy));

  const auto added = scene.add_node(scene.root(), {}, {});
  ASSERT_TRUE(added);
  EXPECT_FALSE(stamp.holds(scene));
  stamp.keep(scene);
  // Other values leave the stamp holding; a name does not.
  ASSERT_TRUE(scene.node_mut(*added)->set_attribute(qartore::scene::attr_local_position(),
                                                    AttributeValue(qartore::core::Vec3i{1, 2, 0})));
  EXPECT_TRUE(stamp.holds(scene));
  ASSERT_TRUE(scene.node_mut(*added)->set_attribute(qartore::scene::attr_node_name(), AttributeValue::string("a")));
  EXPECT_FALSE(stamp.holds(scene));

  stamp.keep(scene);
  stamp.forget();
  EXPECT_FALSE(stamp.holds(scene));
}

TEST(SceneMemos, TwoScenesByTurnsKeepTheirMemosAndAThirdDropsTheOldest) {
  struct Memo {
    int filled = 0;
  };
  SceneMemos<Memo, 2> memos;
  Scene a, b, c;
  memos.of(a).filled = 1;
  memos.of(b).filled = 2;
  EXPECT_EQ(memos.of(a).filled, 1);
  EXPECT_EQ(memos.of(b).filled, 2);
  EXPECT_EQ(memos.of(a).filled, 1);
  // b was used longest ago: c takes its place, empty.
  EXPECT_EQ(memos.of(c).filled, 0);
  memos.of(c).filled = 3;
  EXPECT_EQ(memos.of(a).filled, 1);
  EXPECT_EQ(memos.of(b).filled, 0);
}

}  // namespace

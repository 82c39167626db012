// The node trait watch: the nodes it gives for each trait are those every
// node asked afresh gives, as nodes start and stop moving, dying, timing and
// naming a living source, move, in a copy of the scene and with a node made since.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "qarto/simulation/node_traits.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "tests/qarto/simulation/world_fixture.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::core::Vec3f;
using qartore::core::Vec3i;

constexpr std::array all_traits{NodeTrait::Mover, NodeTrait::Unwinding, NodeTrait::Timed, NodeTrait::Spawner,
                                NodeTrait::Source};

std::vector<NodeId> asked_afresh(const qartore::scene::Scene& scene, const std::vector<NodeId>& ids, NodeTrait trait) {
  std::vector<NodeId> out;
  for (const NodeId id : ids) {
    if (node_traits(scene, id) & static_cast<std::uint8_t>(trait)) out.push_back(id);
  }
  return out;
}

TEST(NodeTraitWatch, GivesWhatEveryNodeAskedAfreshWouldGive) {
  world_test::WorldScene w;
  std::vector<NodeId> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(w.add(w.scene.root(), body_type()));
  for (int i = 0; i < 2; ++i) ids.push_back(w.add(w.scene.root(), snake_type()));
  ids.push_back(w.add(w.scene.root(), spawner_type()));
  const NodeId body = ids[1];
  const NodeId snake = ids[4];
  NodeTraitWatch watch;
  const auto check = [&](const qartore::scene::Scene& scene, std::array<std::size_t, 5> counts, const char* what) {
    watch.sort(scene, ids);
    for (std::size_t i = 0; i < all_traits.size(); ++i) {
      const auto given = watch.having(all_traits[i]);
      const std::vector<NodeId> kept(given.begin(), given.end());
      EXPECT_EQ(kept, asked_afresh(scene, ids, all_traits[i])) << what << ", trait " << i;
      EXPECT_EQ(kept.size(), counts[i]) << what << ", trait " << i;
    }
  };
  // Snakes may always propose a move; bodies only with a velocity.
  check(w.scene, {2, 0, 0, 1, 0}, "at rest");
  w.set(body, attr_sim_velocity(), AttributeValue(Vec3f{1, 0, 0}));
  w.set(ids[3], attr_spawn_source(), AttributeValue::string("7"));
  w.set(snake, attr_spawn_source(), AttributeValue::string("7"));
  w.set(ids[0], attr_lifecycle_enabled(), AttributeValue(true));
  w.set(snake, attr_actor_state(), AttributeValue::string("dying"));
  w.set(snake, qartore::animator::attr_actor_animation(), AttributeValue::string("die"));
  check(w.scene, {3, 1, 1, 1, 1}, "written");
  check(w.scene, {3, 1, 1, 1, 1}, "asked again, unchanged");
  w.set(body, attr_sim_velocity(), AttributeValue(Vec3f{}));
  w.set(ids[0], attr_lifecycle_enabled(), AttributeValue(false));
  w.set(snake, qartore::animator::attr_actor_animation(), AttributeValue::string("squash"));
  w.set(snake, attr_actor_state(), AttributeValue::string("alive"));
  w.set(ids[3], attr_actor_state(), AttributeValue::string("dying"));
  check(w.scene, {2, 0, 0, 1, 1}, "written back");
  w.set(body, qartore::scene::attr_local_position(), AttributeValue(Vec3i{0, 0, 5}));
  check(w.scene, {2, 0, 0, 1, 1}, "moved");

  // A copy is a scene of its own, whatever its nodes' versions.
  qartore::scene::Scene copy = w.scene;
  ASSERT_TRUE(copy.node_mut(ids[2])->set_attribute(attr_lifecycle_enabled(), AttributeValue(true)));
  check(copy, {2, 0, 1, 1, 1}, "the copy");
  check(w.scene, {2, 0, 0, 1, 1}, "the original again");
  ids.push_back(w.add(w.scene.root(), body_type()));
  w.set(ids.back(), attr_sim_velocity(), AttributeValue(Vec3f{0, 0, -1}));
  check(w.scene, {3, 0, 0, 1, 1}, "with a node made since");
}

}  // namespace

// The descent watch: the probes of a step are those every node asked afresh
// gives, as nodes come to damage only while descending, stop, move, and in a
// copy of the scene.
#include <gtest/gtest.h>

#include <vector>

#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/step_filters.hpp"
#include "tests/qarto/simulation/world_fixture.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::core::Vec3i;

std::vector<DescentProbe> asked_afresh(const qartore::scene::Scene& scene, const std::vector<NodeId>& ids) {
  std::vector<DescentProbe> out;
  for (const NodeId id : ids) {
    if (auto probe = descent_probe(scene, id)) out.push_back(*probe);
  }
  return out;
}

TEST(DescentWatch, ProbesAsEveryNodeAskedAfreshWouldGive) {
  world_test::WorldScene w;
  std::vector<NodeId> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(w.add(w.scene.root(), body_type()));
  const auto when = [&](NodeId id, const char* text) {
    w.set(id, attr_contact_damage_when(), AttributeValue::string(text));
  };
  DescentWatch watch;
  const auto check = [&](const qartore::scene::Scene& scene, std::size_t count, const char* what) {
    const std::vector<DescentProbe> probes = watch.probes(scene, ids);
    EXPECT_EQ(probes, asked_afresh(scene, ids)) << what;
    EXPECT_EQ(probes.size(), count) << what;
  };
  check(w.scene, 0, "none descending");
  when(ids[1], "descending");
  when(ids[3], "descending");
  check(w.scene, 2, "two come to damage while descending");
  check(w.scene, 2, "asked again, unchanged");
  when(ids[3], "always");
  check(w.scene, 1, "one stops");
  // Moving changes no version, and the probe's height follows.
  w.set(ids[1], qartore::scene::attr_local_position(), AttributeValue(Vec3i{0, 0, 5}));
  check(w.scene, 1, "moved");
  EXPECT_EQ(watch.probes(w.scene, ids).at(0).z, 5);

  // A copy is a scene of its own, whatever its nodes' versions.
  qartore::scene::Scene copy = w.scene;
  ASSERT_TRUE(copy.node_mut(ids[2])->set_attribute(attr_contact_damage_when(), AttributeValue::string("descending")));
  check(copy, 2, "the copy");
  ids.push_back(w.add(w.scene.root(), body_type()));
  when(ids.back(), "descending");
  check(w.scene, 2, "the original again, with a node made since");
}

// A node that changed is read again only once its damage rule may have been
// written: over seeded moves, writes of the rule and retypings (to a type
// that carries the rule over and to one that drops it), asked now and then,
// the probes stay those every node asked afresh gives.
TEST(DescentWatch, ProbesAsAskedAfreshOverSeededMovesWritesAndRetypings) {
  world_test::WorldScene w;
  std::vector<NodeId> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(w.add(w.scene.root(), body_type()));
  const qartore::attributes::NodeTypeId types[] = {body_type(), chicken_type(), world_type()};
  const char* const rules[] = {"always", "descending"};
  DescentWatch watch;
  // A rule carried over by retypings while the watch looked away: the node
  // ends with its first type and no writes counted, as when it was read.
  const auto retype = [&](NodeId id, const qartore::attributes::NodeTypeId& type) {
    w.scene.node_mut(id)->set_node_type(type, w.registry.node_type(type)->specs);
  };
  ASSERT_EQ(watch.probes(w.scene, ids), asked_afresh(w.scene, ids));
  retype(ids[0], chicken_type());
  w.set(ids[0], attr_contact_damage_when(), AttributeValue::string("descending"));
  retype(ids[0], body_type());
  ASSERT_EQ(watch.probes(w.scene, ids), asked_afresh(w.scene, ids));
  ASSERT_EQ(watch.probes(w.scene, ids).size(), 1u);

  SimpleRng rng{20261218};
  std::size_t descending = 0;
  for (int step = 0; step < 400; ++step) {
    const std::uint64_t draw = rng.next() >> 32;
    const NodeId id = ids[draw % ids.size()];
    qartore::scene::SceneNode& node = *w.scene.node_mut(id);
    switch (draw / 8 % 4) {
      case 0:
      case 1:
        ASSERT_TRUE(node.set_attribute(qartore::scene::attr_local_position(),
                                       AttributeValue(Vec3i{0, 0, static_cast<std::int32_t>(draw % 5)})));
        break;
      case 2:
        // Refused where the node's type has no rule to write.
        (void)node.set_attribute(attr_contact_damage_when(), AttributeValue::string(rules[draw / 32 % 2]));
        break;
      case 3: retype(id, types[draw / 32 % 3]); break;
    }
    if (draw % 3 == 0) continue;
    const std::vector<DescentProbe> probes = watch.probes(w.scene, ids);
    ASSERT_EQ(probes, asked_afresh(w.scene, ids)) << step;
    descending += probes.size();
  }
  EXPECT_GT(descending, 0u);
}

}  // namespace

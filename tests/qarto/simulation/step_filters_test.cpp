// The descent watch: the probes of a step are those every node asked afresh
// gives, as nodes come to damage only while descending, stop, move, and in a
// copy of the scene.
#include <gtest/gtest.h>

#include <vector>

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

}  // namespace

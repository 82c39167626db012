// Helpers for the contact tests: a world whose nodes carry contact regions,
// and a recorder that keeps the counters it is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/simulation/attribute_lists.hpp"
#include "qartore/perf/perf.hpp"
#include "world_fixture.hpp"

namespace contact_test {

using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3i;

using world_test::text;

// Keeps every counter while it is installed.
struct CounterProbe : qartore::perf::Recorder {
  std::map<std::string, std::uint64_t, std::less<>> counts;
  CounterProbe() { qartore::perf::install(this); }
  ~CounterProbe() override { qartore::perf::install(nullptr); }
  void count(std::string_view name, std::uint64_t amount) override { counts[std::string(name)] += amount; }
  void scope_ended(std::string_view, std::chrono::nanoseconds) override {}
  std::uint64_t operator[](std::string_view name) const {
    const auto it = counts.find(name);
    return it == counts.end() ? 0 : it->second;
  }
};

// A world at (10, 20) under the root.
struct ContactWorld : world_test::WorldScene {
  NodeId world = add(scene.root(), qarto::simulation::world_type());

  ContactWorld() {
    (void)scene.node_mut(world)->set_attribute(qartore::scene::attr_local_position(), AttributeValue(Vec3i{10, 20, 0}));
  }
  // A node of a type with only the contact attributes (no `sim.position`).
  NodeId wall(NodeId parent, Vec3i position, Box3i bounds = {{0, 0, 0}, {2, 1, 1}}, const char* shape = "bounds") {
    const NodeId id = scene
                          .add_typed_node(parent, qartore::attributes::NodeTypeId("test.wall"), position, bounds,
                                          qarto::simulation::contact_attributes())
                          .value();
    set(id, qarto::simulation::attr_contact_shape(), text(shape));
    return id;
  }
  NodeId group(NodeId parent, Vec3i position) { return scene.add_node(parent, position, {}).value(); }
  // A classic snake on these trail cells.
  NodeId snake(NodeId parent, const std::vector<Vec2i>& trail) {
    const NodeId id = add(parent, qarto::simulation::snake_type());
    set_trail(id, trail);
    set(id, qarto::simulation::attr_snake_skin(), text("classic"));
    return id;
  }
  void set_trail(NodeId snake, const std::vector<Vec2i>& trail) {
    std::vector<AttributeValue> items;
    for (const Vec2i c : trail) items.emplace_back(c);
    set(snake, qarto::simulation::attr_snake_trail(),
        AttributeValue::list(qartore::attributes::KindIndex::Vec2i, std::move(items)));
  }
};

// A straight trail heading right: the head, then cells leftwards.
inline std::vector<Vec2i> straight(Vec2i head, std::size_t cells) {
  std::vector<Vec2i> out;
  for (std::size_t i = 0; i < cells; ++i) out.push_back({head.x - 2 * static_cast<std::int32_t>(i), head.y});
  return out;
}

}  // namespace contact_test

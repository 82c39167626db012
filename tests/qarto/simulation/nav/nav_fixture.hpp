// Small worlds for the navigation tests, made of the world's own node types:
// a world node of a given size at the origin, classic snakes on given trails,
// walls, hazards, food, chicks and chickens, and a probe that keeps the
// performance counters and scopes it is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "../world_fixture.hpp"
#include "qarto/simulation/nav/grid.hpp"
#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/perf/perf.hpp"

namespace nav_test {

using namespace qarto::simulation;
using namespace qarto::simulation::nav;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3i;

inline AttributeValue text(std::string_view t) { return AttributeValue::string(std::string(t)); }

// Keeps every counter and the number of times each scope ended.
struct PerfProbe : qartore::perf::Recorder {
  std::map<std::string, std::uint64_t, std::less<>> counts;
  std::map<std::string, std::uint64_t, std::less<>> scopes;
  PerfProbe() { qartore::perf::install(this); }
  ~PerfProbe() override { qartore::perf::install(nullptr); }
  void count(std::string_view name, std::uint64_t amount) override { counts[std::string(name)] += amount; }
  void scope_ended(std::string_view name, std::chrono::nanoseconds) override { ++scopes[std::string(name)]; }
  std::uint64_t count_of(std::string_view name) const {
    const auto it = counts.find(name);
    return it == counts.end() ? 0 : it->second;
  }
  std::uint64_t scope_of(std::string_view name) const {
    const auto it = scopes.find(name);
    return it == scopes.end() ? 0 : it->second;
  }
};

// A straight trail heading right: the head, then cells leftwards.
inline std::vector<Vec2i> heading_right(Vec2i head, std::size_t cells) {
  std::vector<Vec2i> out;
  for (std::size_t i = 0; i < cells; ++i) out.push_back({head.x - 2 * static_cast<std::int32_t>(i), head.y});
  return out;
}

struct NavWorld : world_test::WorldScene {
  NodeId world;

  explicit NavWorld(std::int32_t width = 40, std::int32_t height = 20) {
    world = add(scene.root(), world_type());
    scene.node_mut(world)->set_bounds({{0, 0, 0}, {width, height, 1}});
  }

  NodeId at(const NodeTypeId& type, Vec2i cell, NodeId parent) {
    const auto* registration = registry.node_type(type);
    const NodeId id =
        scene.add_typed_node(parent, type, {cell.x, cell.y, 0}, {{0, 0, 0}, {1, 1, 1}}, registration->specs).value();
    // World actors stand where their simulation position says.
    set(id, attr_sim_position(),
        AttributeValue(qartore::core::Vec3f{static_cast<float>(cell.x), static_cast<float>(cell.y), 0.0f}));
    return id;
  }
  NodeId snake(const std::vector<Vec2i>& trail, std::int32_t width = 1) {
    const NodeId id = add(world, snake_type());
    std::vector<AttributeValue> items;
    for (const Vec2i c : trail) items.emplace_back(c);
    set(id, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(items)));
    set(id, attr_snake_length(), AttributeValue(static_cast<std::int32_t>(trail.size())));
    set(id, attr_snake_skin(), text("classic"));
    set(id, attr_snake_width(), AttributeValue(width));
    if (trail.size() >= 2 && trail[1].x > trail[0].x) set(id, qartore::scene::attr_node_direction(), text("left"));
    if (trail.size() >= 2 && trail[1].y > trail[0].y) set(id, qartore::scene::attr_node_direction(), text("up"));
    if (trail.size() >= 2 && trail[1].y < trail[0].y) set(id, qartore::scene::attr_node_direction(), text("down"));
    return id;
  }
  // A solid body filling the rectangle.
  NodeId wall(Vec2i cell, std::int32_t w = 2, std::int32_t h = 1) {
    const NodeId id = at(body_type(), cell, world);
    set(id, attr_contact_shape(), text("bounds"));
    set(id, attr_contact_solid(), AttributeValue(true));
    scene.node_mut(id)->set_bounds({{0, 0, 0}, {w, h, 1}});
    return id;
  }
  // A non-solid region that hurts the targets.
  NodeId hazard(Vec2i cell, std::int32_t w = 2, std::int32_t h = 1, std::string_view targets = "snake") {
    const NodeId id = at(body_type(), cell, world);
    set(id, attr_contact_shape(), text("bounds"));
    set(id, attr_contact_damage(), text("zap"));
    set(id, attr_contact_damage_targets(), text(targets));
    scene.node_mut(id)->set_bounds({{0, 0, 0}, {w, h, 1}});
    return id;
  }
  NodeId food(Vec2i cell) {
    const NodeId id = at(food_type(), cell, world);
    set(id, attr_contact_shape(), text("bounds"));
    return id;
  }

  std::optional<NavGrid> grid() const { return NavGrid::build(scene, world); }
};

// The state of a generator seeded with `seed` after `draws` draws.
inline std::uint64_t draws_after(std::uint64_t seed, int draws) {
  SimpleRng r{seed};
  for (int i = 0; i < draws; ++i) r.next();
  return r.state;
}

}  // namespace nav_test

// A busy world for the simulation benchmarks: a 240 x 70 world with 8
// winding snakes, walls round the edge, 50 foods and 6 chickens with areas,
// about 300 contact regions.
#pragma once

#include <vector>

#include "qarto/scene/registry.hpp"
#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/registration.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace bench_support {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3i;

// A snake winding as a player steers one: `run` lattice cells along, `gap`
// rows down (its own width, so the legs lie side by side), then back.
inline std::vector<Vec2i> winding_trail(Vec2i head, int cells, int run, int gap) {
  std::vector<Vec2i> trail;
  Vec2i at = head;
  int step = -2, leg = 0;
  for (int i = 0; i < cells; ++i) {
    trail.push_back(at);
    if (leg < run - 1) {
      at.x += step;
      ++leg;
    } else if (leg < run - 1 + gap) {
      at.y += 1;
      ++leg;
    } else {
      step = -step;
      at.x += step;
      leg = 1;
    }
  }
  return trail;
}

struct BusyWorld {
  qartore::scene::TypeRegistry registry = qarto::scene::core_registry_without_resources().value();
  qartore::scene::Scene scene;
  NodeId world;

  // A node of a type with `sim.position` stands there too, not at its default (0, 0).
  NodeId add(NodeId parent, const NodeTypeId& type, Vec3i position = {}) {
    const NodeId id =
        scene.add_typed_node(parent, type, position, {{0, 0, 0}, {1, 1, 1}}, registry.node_type(type)->specs).value();
    if (scene.node(id)->stored_attribute(attr_sim_position())) {
      set(id, attr_sim_position(),
          AttributeValue(qartore::core::Vec3f{static_cast<float>(position.x), static_cast<float>(position.y), 0.0f}));
    }
    return id;
  }
  void set(NodeId node, const AttributeId& id, AttributeValue value) {
    (void)scene.node_mut(node)->set_attribute(id, std::move(value));
  }

  // Every snake's head one cell to the right, its tail cell left behind; the number of snakes.
  std::size_t step_snakes_right() {
    std::size_t stepped = 0;
    for (const NodeId snake : scene.nodes_of_type(snake_type())) {
      std::vector<Vec2i> trail = snake_trail(*scene.node(snake));
      trail.insert(trail.begin(), Vec2i{trail.front().x + 2, trail.front().y});
      trail.pop_back();
      std::vector<AttributeValue> cells;
      for (const Vec2i c : trail) cells.emplace_back(c);
      set(snake, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(cells)));
      ++stepped;
    }
    return stepped;
  }

  BusyWorld() {
    (void)register_simulation_types(registry);
    world = add(scene.root(), world_type());
    scene.node_mut(world)->set_bounds({{0, 0, 0}, {240, 70, 1}});
    for (int i = 0; i < 8; ++i) {
      const NodeId snake = add(world, snake_type());
      std::vector<AttributeValue> cells;
      for (const Vec2i c : winding_trail({20 + 28 * i, 4 + 8 * (i % 4)}, 20, 6, 2)) cells.emplace_back(c);
      set(snake, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(cells)));
      set(snake, attr_snake_length(), AttributeValue(std::int32_t{20}));
      set(snake, attr_snake_width(), AttributeValue(std::int32_t{i % 2 == 0 ? 1 : 2}));
    }
    // Walls around the edge and scattered food, chickens and areas.
    for (int x = 0; x < 240; x += 4) {
      for (const int y : {0, 69}) {
        const NodeId wall = add(world, body_type(), {x, y, 0});
        set(wall, attr_contact_shape(), AttributeValue::string("bounds"));
        scene.node_mut(wall)->set_bounds({{0, 0, 0}, {4, 1, 1}});
      }
    }
    for (int i = 0; i < 50; ++i) {
      const NodeId food = add(world, food_type(), {(i * 37) % 236 + 2, (i * 13) % 66 + 2, 0});
      set(food, attr_contact_shape(), AttributeValue::string("bounds"));
    }
    for (int i = 0; i < 6; ++i) {
      const NodeId chicken = add(world, chicken_type(), {30 * i + 10, 40, 0});
      set(chicken, attr_contact_shape(), AttributeValue::string("feet"));
      (void)add(chicken, area_type());
    }
  }
};


}  // namespace bench_support

// A generated world for the world runtime's replay, soak and benchmark: a
// walled world with snakes of widths 1 to 4 steered by a fixed script, road
// bands with traffic, chickens, food spawners (one candidate is a lightning
// food, one a snake) and a crushing area. Everything follows from the recipe
// and its layout seed. Free of test frameworks, so the benchmark shares it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qarto/scene/registry.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/registration.hpp"
#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/runtime.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/assets/file_store.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace generated_world {

using namespace qarto::simulation;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;
using qartore::core::Box3i;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3f;
using qartore::core::Vec3i;

// Equal recipes give equal worlds. The ranges that snakes and chickens are drawn from stay in
// order from a width of 32 and a height of 7 upwards. turn_every is a divisor in controllers() and
// must not be 0.
struct Recipe {
  std::int32_t width = 240;
  std::int32_t height = 70;
  int snakes = 8;
  int chickens = 6;
  int bands = 2;
  bool spawners = true;
  bool crusher = true;
  std::uint64_t layout_seed = 1;
  // Steps between two turns of one snake's script.
  std::uint64_t turn_every = 24;
};

inline AttributeValue text(std::string t) { return AttributeValue::string(std::move(t)); }
inline AttributeValue texts(std::initializer_list<const char*> items) {
  std::vector<AttributeValue> values;
  for (const char* item : items) values.push_back(text(item));
  return AttributeValue::list(KindIndex::String, std::move(values));
}

inline std::filesystem::path empty_asset_folder() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qarto-generated-world-assets";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder;
}

// The callable from controllers() keeps a pointer to this object, so a World must stay alive and
// in place while that callable is in use.
struct World {
  qartore::scene::TypeRegistry registry = qarto::scene::core_registry_without_resources().value();
  // An empty folder: a store with a version, so that unchanged masks are not compiled again.
  qartore::resources::RenderResources resources{
      std::make_unique<qartore::assets::FileAssetStore>(empty_asset_folder()),
      qartore::render::OutputColorMode::Truecolor};
  qartore::scene::Scene scene;
  NodeId world;
  NodeId templates;
  Recipe recipe;
  std::vector<NodeId> snakes;

  // The type is looked up and used unchecked, so it must be registered already; the constructor
  // does that before it adds its first node.
  NodeId add(NodeId parent, const NodeTypeId& type, Vec3i position = {}, Box3i bounds = {{0, 0, 0}, {1, 1, 1}}) {
    return scene.add_typed_node(parent, type, position, bounds, registry.node_type(type)->specs).value();
  }
  void set(NodeId node, const AttributeId& id, AttributeValue value) {
    (void)scene.node_mut(node)->set_attribute(id, std::move(value));
  }
  // Lays a straight snake heading right: a head at x 6 with 4 cells gives columns 6, 4, 2, 0.
  // Trail, widths and directions must keep one entry per cell, so cells must be at least 1.
  NodeId snake_at(NodeId parent, Vec2i head, int cells, std::int32_t width) {
    const NodeId id = add(parent, snake_type());
    std::vector<AttributeValue> trail;
    std::vector<AttributeValue> widths;
    for (int i = 0; i < cells; ++i) {
      trail.emplace_back(Vec2i{head.x - 2 * i, head.y});
      widths.emplace_back(width);
    }
    set(id, attr_snake_trail(), AttributeValue::list(KindIndex::Vec2i, std::move(trail)));
    set(id, attr_snake_segment_widths(), AttributeValue::list(KindIndex::Int, std::move(widths)));
    std::string directions = "right";
    for (int i = 1; i < cells; ++i) directions += ",right";
    set(id, attr_snake_segment_directions(), text(directions));
    set(id, attr_snake_length(), AttributeValue(std::int32_t{cells}));
    set(id, attr_snake_width(), AttributeValue(width));
    set(id, attr_sim_position(), AttributeValue(Vec3f{static_cast<float>(head.x), static_cast<float>(head.y), 0.0f}));
    set(id, attr_snake_skin(), text(width % 2 == 0 ? "stripes" : "blocks"));
    return id;
  }

  // Types are registered first, then come the templates, then the world's contents. Snakes and
  // chickens draw two numbers each, in that order, so an extra draw or a swapped loop moves
  // whatever is drawn after it, even with the same seed.
  explicit World(const Recipe& r) : recipe(r) {
    (void)qartore::sprite_node::register_sprite_types(registry);
    (void)register_simulation_types(registry);
    SimpleRng layout{r.layout_seed};
    const auto draw = [&](std::int32_t lo, std::int32_t hi) { return layout.range_i32_inclusive(lo, hi); };

    // Templates live outside the world: they never take part themselves.
    templates = scene.add_node(scene.root(), {0, 0, 0}, {}).value();
    // Spawners and road bands refer to templates by text, so the node names given here must match
    // the candidate and vehicle lists further down.
    const NodeId apple = add(templates, food_type(), {}, {{0, 0, 0}, {2, 1, 1}});
    set(apple, qartore::scene::attr_node_name(), text("apple"));
    set(apple, attr_sim_position(), AttributeValue(Vec3f{}));
    const NodeId bolt_food = add(templates, food_type(), {}, {{0, 0, 0}, {2, 1, 1}});
    set(bolt_food, qartore::scene::attr_node_name(), text("storm apple"));
    set(bolt_food, attr_sim_position(), AttributeValue(Vec3f{}));
    set(bolt_food, attr_food_spawns_lightning(), AttributeValue(true));
    const NodeId baby = snake_at(templates, {6, 2}, 4, 1);
    set(baby, qartore::scene::attr_node_name(), text("baby"));
    const NodeId car = add(templates, qartore::animator::actor_node_type(), {}, {{0, 0, 0}, {6, 2, 1}});
    set(car, qartore::scene::attr_node_name(), text("car"));
    set(car, attr_contact_shape(), text("bounds"));
    set(car, attr_contact_damage(), text("crush"));
    set(car, attr_vehicle_cruise(), AttributeValue(6.0f));

    world = add(scene.root(), world_type(), {0, 0, 0}, {{0, 0, 0}, {r.width, r.height, 4}});
    // Pieces of 4 columns line the top and bottom rows, 60 a row at the default width; the left
    // and right edges get none.
    for (std::int32_t x = 0; x < r.width; x += 4) {
      for (const std::int32_t y : {0, r.height - 1}) {
        const NodeId wall = add(world, body_type(), {x, y, 0}, {{0, 0, 0}, {4, 1, 1}});
        set(wall, attr_contact_shape(), text("bounds"));
        set(wall, attr_contact_solid(), AttributeValue(true));
        // A body's region stands at its sim position, which would otherwise
        // stack every wall on the corner cell.
        set(wall, attr_sim_position(), AttributeValue(Vec3f{static_cast<float>(x), static_cast<float>(y), 0.0f}));
      }
    }
    for (int b = 0; b < r.bands; ++b) {
      // Integer division spaces the bands between the edges: height 70 with 2 bands gives rows 23
      // and 46, each band 4 rows high.
      const std::int32_t y = r.height * (b + 1) / (r.bands + 1);
      const NodeId band = add(world, road_band_type(), {0, y, 0}, {{0, 0, 0}, {r.width, 4, 1}});
      set(band, attr_band_direction(), text(b % 2 == 0 ? "right" : "left"));
      set(band, attr_band_vehicles(), texts({"car"}));
    }
    for (int i = 0; i < r.snakes; ++i) {
      const std::int32_t width = 1 + i % 4;
      // Doubling the draw keeps the head on an even column, 24 to 232 at the default width. Braces
      // evaluate from left to right, so x is drawn before y; the arguments of a function call
      // would not promise that order.
      const Vec2i head{2 * draw(12, r.width / 2 - 4), draw(3, r.height - 4)};
      snakes.push_back(snake_at(world, head, 6 + 3 * width, width));
    }
    for (int i = 0; i < r.chickens; ++i) {
      const NodeId chicken = add(world, chicken_type(), {draw(4, r.width - 8), draw(3, r.height - 4), 0});
      // The drawn place is read back from the node instead of being drawn again, so local and sim
      // position agree.
      const Vec3i at = scene.node(chicken)->local_position();
      set(chicken, attr_sim_position(), AttributeValue(Vec3f{static_cast<float>(at.x), static_cast<float>(at.y), 0.0f}));
    }
    if (r.spawners) {
      const NodeId food = add(world, spawner_type(), {2, 2, 0}, {{0, 0, 0}, {r.width - 4, r.height - 4, 1}});
      set(food, attr_spawner_candidates(), texts({"apple", "storm apple"}));
      set(food, attr_spawner_max_active(), AttributeValue(std::int32_t{12}));
      set(food, attr_spawner_min_period(), AttributeValue(0.2f));
      set(food, attr_spawner_max_period(), AttributeValue(0.6f));
      const NodeId hatchery = add(world, spawner_type(), {2, 2, 0}, {{0, 0, 0}, {r.width - 4, r.height - 4, 1}});
      set(hatchery, attr_spawner_candidates(), texts({"baby"}));
      set(hatchery, attr_spawner_max_active(), AttributeValue(std::int32_t{3}));
      set(hatchery, attr_spawner_min_period(), AttributeValue(2.0f));
      set(hatchery, attr_spawner_max_period(), AttributeValue(4.0f));
    }
    if (r.crusher) {
      const NodeId area = add(world, area_type(), {r.width / 2, r.height / 2 - 2, 0}, {{0, 0, 0}, {6, 3, 1}});
      set(area, attr_contact_damage(), text("crush"));
    }
  }

  // Each living snake of the world turns a quarter now and then, by a script
  // fixed by the step count and the snake's place.
  WorldControllers controllers() {
    // Shared, so that copies of the returned callable go on with one count; each call of
    // controllers() starts a new script at 0.
    auto steps = std::make_shared<std::uint64_t>(0);
    return [this, steps](const qartore::scene::Scene& s, float) {
      const std::uint64_t tick = (*steps)++;
      SceneCommands out;
      std::uint64_t k = 0;
      for (const NodeId id : s.nodes_of_type(snake_type())) {
        // Counted before the filter, so a snake outside the world, such as the baby template,
        // takes a number too. A snake added or removed earlier in the order shifts the script of
        // those after it.
        ++k;
        // The offset of 7 per snake spreads the turns over different steps: with turn_every 24,
        // snake 1 turns at ticks 17, 41 and 65, snake 2 at 10, 34 and 58.
        if (!s.is_descendant_of(id, world) || (tick + 7 * k) % recipe.turn_every != 0) continue;
        const Direction2 now = s.node(id)->attr_direction(qartore::scene::attr_node_direction(), Direction2::Right);
        // The flag flips from one turn of a snake to its next. True picks right for a vertical
        // heading and down for a horizontal one. Snake 1 has 0 + 1 at tick 17, so from right it
        // goes up; at tick 41 it has 1 + 1 and goes from up to right.
        const bool clockwise = ((tick / recipe.turn_every) + k) % 2 == 0;
        // The new direction is at a right angle to the current heading, so the script never asks
        // for a reversal.
        const Direction2 turn = (now == Direction2::Up || now == Direction2::Down)
                                    ? (clockwise ? Direction2::Right : Direction2::Left)
                                    : (clockwise ? Direction2::Down : Direction2::Up);
        // The scene is read-only here, so the turn leaves as a command, and it sets the pending
        // direction rather than the heading itself.
        out.push_back(set_attribute(id, attr_snake_pending_direction(), text(std::string(qartore::core::direction_text(turn)))));
      }
      return out;
    };
  }
};

}  // namespace generated_world

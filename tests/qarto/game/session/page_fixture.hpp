// Small pages for the session's tests: a document whose page holds a world
// with spawn markers, the registry that builds it, and the page built into a
// scene the way a session builds it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qarto/game/node_types.hpp"
#include "qarto/game/session/asset.hpp"
#include "qarto/game/session/cast.hpp"
#include "qarto/game/session/operations.hpp"
#include "qarto/scene/registry.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/table/table.hpp"

namespace qarto::game::session::fixture {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::core::Vec3i;
using qartore::scene::SerializedNode;

inline qartore::scene::TypeRegistry game_registry() {
  auto registry = qarto::scene::core_registry_without_resources();
  EXPECT_TRUE(registry.has_value());
  auto done = register_game_types(*registry);
  EXPECT_TRUE(done.has_value()) << done.error().message();
  // The crossing mode builds its strips of grid boards.
  auto boards = qartore::table::register_table_types_with_options(*registry, {});
  EXPECT_TRUE(boards.has_value()) << boards.error().message();
  return std::move(*registry);
}

inline AttributeValue text(std::string value) { return AttributeValue::string(std::move(value)); }

struct Marker {
  Vec3i at{};
  std::string direction = "right";
  std::optional<std::int32_t> length{};
  bool player_slot = true;
  std::string species = "snake";
  std::optional<float> ready_delay{};
  std::optional<std::int32_t> max_width{};
};

inline SerializedNode marker_node(const Marker& m) {
  SerializedNode node(snake_spawn_type());
  node.set(qartore::scene::attr_local_position(), AttributeValue(m.at));
  node.set(attr_spawn_direction(), text(m.direction));
  node.set(attr_spawn_player_slot(), AttributeValue(m.player_slot));
  node.set(attr_spawn_species(), text(m.species));
  if (m.length) node.set(attr_spawn_length(), AttributeValue(*m.length));
  if (m.ready_delay) node.set(attr_spawn_ready_delay(), AttributeValue(*m.ready_delay));
  if (m.max_width) node.set(attr_spawn_max_width(), AttributeValue(*m.max_width));
  return node;
}

// A document with one page: a world at (4, 2) holding `world_children`
// (`extra` plain nodes first) and then the markers.
inline SerializedNode document(const std::vector<Marker>& markers, std::vector<SerializedNode> world_children = {},
                               bool with_world = true, std::string page = "level") {
  std::vector<SerializedNode> inside = std::move(world_children);
  for (const Marker& m : markers) inside.push_back(marker_node(m));
  std::vector<SerializedNode> page_children;
  if (with_world) {
    SerializedNode world(simulation::world_type(), {}, std::move(inside));
    world.set(qartore::scene::attr_node_name(), text("world"));
    world.set(qartore::scene::attr_local_position(), AttributeValue(Vec3i{4, 2, 0}));
    page_children.push_back(std::move(world));
  }
  SerializedNode page_node(qartore::scene::page_node_type(), {}, std::move(page_children));
  page_node.set(qartore::scene::attr_node_name(), text(std::move(page)));
  return SerializedNode(qartore::scene::root_node_type(), {}, {std::move(page_node)});
}

// `count` plain nodes, to move the markers' ids on.
inline std::vector<SerializedNode> fillers(std::size_t count) {
  return std::vector<SerializedNode>(count, SerializedNode(qartore::scene::default_node_type()));
}

struct BuiltPage {
  qartore::scene::Scene scene;
  std::optional<qartore::core::NodeId> world;
};

inline BuiltPage build(const qartore::scene::TypeRegistry& registry, const SerializedNode& doc,
                       std::string_view page = "level") {
  BuiltPage built;
  auto world = populate_level(built.scene, registry, doc, page);
  EXPECT_TRUE(world.has_value()) << world.error().message();
  if (world) built.world = *world;
  return built;
}

// A page built and its cast populated for `mode`, with 3 lives each.
struct PopulatedPage {
  BuiltPage page;
  PopulatedCast cast;
};

inline PopulatedPage populate(const qartore::scene::TypeRegistry& registry, const PlayerSettings& player,
                              std::string_view mode, const SerializedNode& doc, bool ai_only = false) {
  PopulatedPage out{build(registry, doc), {}};
  auto cast = populate_cast(CastRequest{mode, out.page.world, out.page.scene, registry, player, 1.0f, 3, ai_only});
  EXPECT_TRUE(cast.has_value()) << cast.error().message();
  if (cast) out.cast = std::move(*cast);
  return out;
}

// A session file for the fixture's page "level", with 3 lives.
inline GameSessionAsset session_file(std::string mode, CastPolicy policy = CastPolicy::Authored) {
  GameSessionAsset asset;
  asset.mode = std::move(mode);
  asset.document = "game/level.json";
  asset.start_page = "level";
  asset.starting_lives = 3;
  asset.cast_policy = policy;
  return asset;
}

}  // namespace qarto::game::session::fixture

// The game's core registry with the world's types, and small helpers for
// building world scenes and reading spec lists in tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qarto/scene/registry.hpp"
#include "qarto/simulation/registration.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace world_test {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;
using qartore::scene::Scene;
using qartore::scene::TypeRegistry;

inline TypeRegistry world_registry() {
  auto registry = qarto::scene::core_registry_without_resources();
  EXPECT_TRUE(registry);
  auto registered = qarto::simulation::register_simulation_types(*registry);
  EXPECT_TRUE(registered) << registered.error().message();
  return std::move(*registry);
}

// The spec with `id` in `specs`, or nullptr.
inline const AttributeSpec* find(const std::vector<AttributeSpec>& specs, const AttributeId& id) {
  const auto it = std::ranges::find(specs, id, &AttributeSpec::id);
  return it == specs.end() ? nullptr : &*it;
}

inline std::vector<std::string> ids_of(const std::vector<AttributeSpec>& specs) {
  std::vector<std::string> ids;
  for (const AttributeSpec& s : specs) ids.emplace_back(s.id.as_str());
  return ids;
}

using Attributes = std::vector<std::pair<AttributeId, AttributeValue>>;

inline AttributeValue text(std::string value) { return AttributeValue::string(std::move(value)); }
inline AttributeValue integer(std::int32_t value) { return AttributeValue(value); }

// A free snake node holding exactly these values (of whatever kind) and
// nothing else of the snake's.
inline qartore::scene::SceneNode snake_with(const Attributes& attributes, qartore::core::Vec3i local_position = {}) {
  std::vector<AttributeSpec> specs;
  for (const auto& [id, value] : attributes) specs.push_back({id, "", value.kind(), value, {}, 0});
  return qartore::scene::SceneNode::base(NodeId{2}, NodeId{1}, qarto::simulation::snake_type(), local_position, {},
                                         std::move(specs));
}

// A world scene: adds nodes of registered types with their registered specs.
struct WorldScene {
  TypeRegistry registry = world_registry();
  Scene scene;

  NodeId add(NodeId parent, const NodeTypeId& type) {
    const auto* registration = registry.node_type(type);
    EXPECT_TRUE(registration) << type.as_str();
    return scene.add_typed_node(parent, type, {}, {}, registration ? registration->specs : std::vector<AttributeSpec>{})
        .value();
  }
  void set(NodeId node, const AttributeId& id, AttributeValue value) {
    auto written = scene.node_mut(node)->set_attribute(id, std::move(value));
    ASSERT_TRUE(written) << written.error().message();
  }
  const qartore::scene::SceneNode& node(NodeId id) const { return *scene.node(id); }
};

}  // namespace world_test

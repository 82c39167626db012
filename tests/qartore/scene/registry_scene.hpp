// A scene with the registry its nodes' types come from, for tests of node
// types: nodes are added with their type's declared attributes and changed
// through `set_attribute`, each failure reported by the calling test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace scene_test {

inline qartore::core::Box3i box(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return {{x, y, 0}, {width, height, 1}};
}

// The core types, then the types `register_types` adds with the options.
template <typename Options>
qartore::scene::TypeRegistry core_registry_with(
    qartore::scene::SceneResult<void> (*register_types)(qartore::scene::TypeRegistry&, const Options&),
    const Options& options) {
  auto registry = qartore::scene::TypeRegistry::with_core_types_and_page_attributes({});
  EXPECT_TRUE(registry);
  EXPECT_TRUE(register_types(*registry, options));
  return std::move(*registry);
}

struct RegistryScene {
  qartore::scene::TypeRegistry registry;
  qartore::scene::Scene scene;

  explicit RegistryScene(qartore::scene::TypeRegistry types) : registry(std::move(types)) {}

  // A node of a registered type under `parent` (the root when none).
  qartore::core::NodeId add(const qartore::attributes::NodeTypeId& type, qartore::core::Box3i bounds,
                            qartore::core::NodeId parent = {}, qartore::core::Vec3i position = {}) {
    const qartore::scene::NodeTypeRegistration* registration = registry.node_type(type);
    EXPECT_NE(registration, nullptr) << type.as_str();
    if (registration == nullptr) return {};
    auto id = scene.add_typed_node(parent.value == 0 ? scene.root() : parent, type, position, bounds,
                                   registration->specs);
    EXPECT_TRUE(id);
    return id ? *id : qartore::core::NodeId{};
  }
  void set(qartore::core::NodeId node, const qartore::attributes::AttributeId& id,
           qartore::attributes::AttributeValue value) {
    const auto done = scene.node_mut(node)->set_attribute(id, std::move(value));
    EXPECT_TRUE(done) << id.as_str();
  }
  void name(qartore::core::NodeId node, const std::string& text) {
    set(node, qartore::scene::attr_node_name(), qartore::attributes::AttributeValue::string(text));
  }
  const qartore::scene::SceneNode& node(qartore::core::NodeId id) const { return *scene.node(id); }
};

}  // namespace scene_test

// Small shell scenes for the menu and input tests: the game's whole type
// registry, and nodes added by type with a name, a box and their declared
// attributes, so that each test builds only the pages and rows it needs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qarto/registry/registry.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace shell_test {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;
using qartore::scene::Scene;

inline qartore::core::Box3i box(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return {{x, y, 0}, {width, height, 1}};
}

inline qartore::scene::TypeRegistry game_registry() {
  auto registry = qarto::registry::full_registry();
  EXPECT_TRUE(registry) << registry.error().message();
  return std::move(*registry);
}

struct ShellScene {
  qartore::scene::TypeRegistry registry = game_registry();
  Scene scene;

  // A node of a registered type under `parent` (the root when none); the
  // box's origin is its position, its size the bounds.
  NodeId add(const NodeTypeId& type, const std::string& name, qartore::core::Box3i at = box(0, 0, 1, 1),
             NodeId parent = NodeId{}) {
    const auto* registration = registry.node_type(type);
    EXPECT_NE(registration, nullptr) << type.as_str();
    if (registration == nullptr) return {};
    auto id = scene.add_typed_node(parent.value == 0 ? scene.root() : parent, type, at.origin,
                                   {{0, 0, 0}, at.size}, registration->specs);
    EXPECT_TRUE(id);
    if (!id) return {};
    if (!name.empty()) set(*id, qartore::scene::attr_node_name(), AttributeValue::string(name));
    return *id;
  }
  void set(NodeId node, const AttributeId& id, AttributeValue value) {
    const auto done = scene.node_mut(node)->set_attribute(id, std::move(value));
    EXPECT_TRUE(done) << id.as_str() << " on " << node.value;
  }
  void text(NodeId node, const std::string& value) { set(node, qartore::gui::attr_gui_text(), AttributeValue::string(value)); }
  const qartore::scene::SceneNode& node(NodeId id) const { return *scene.node(id); }
  std::string text_of(const std::string& name) const {
    const auto id = scene.find_by_name(name);
    return id ? node(*id).attr_string(qartore::gui::attr_gui_text(), "") : "<missing>";
  }
};

}  // namespace shell_test

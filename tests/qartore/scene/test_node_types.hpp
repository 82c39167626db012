// Small node types for the tests of documents, commands, events and
// instances: one plain type with an attribute of each shape those paths treat
// differently, over the core registry.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/serialization.hpp"

namespace scene_test {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;
using qartore::scene::NodeTypeRegistration;
using qartore::scene::SerializedNode;
using qartore::scene::TypeRegistry;

inline const NodeTypeId item_type{"test.item"};
inline const AttributeId count_id{"test.count"};   // Int, 0
inline const AttributeId ratio_id{"test.ratio"};   // Float, 0.5
inline const AttributeId label_id{"test.label"};   // String, "none"
inline const AttributeId link_id{"test.link"};     // NodeName, ""
inline const AttributeId links_id{"test.links"};   // List of NodeName, empty
inline const AttributeId timer_id{"test.timer"};   // Int, 0, running state

inline std::vector<AttributeSpec> item_specs() {
  const auto spec = [](const AttributeId& id, AttributeKind kind, AttributeValue value, std::uint8_t running = 0) {
    return AttributeSpec{id, "test", kind, std::move(value), {}, running};
  };
  const AttributeKind names = AttributeKind::list_of(KindIndex::NodeName);
  return {
      spec(count_id, KindIndex::Int, AttributeValue(std::int32_t{0})),
      spec(ratio_id, KindIndex::Float, AttributeValue(0.5f)),
      spec(label_id, KindIndex::String, AttributeValue::string("none")),
      spec(link_id, KindIndex::NodeName, AttributeValue::node_name("")),
      spec(links_id, names, AttributeValue::list(KindIndex::NodeName)),
      spec(timer_id, KindIndex::Int, AttributeValue(std::int32_t{0}), 1),
  };
}

// A type carrying the `test.item` attributes, for tests to give hooks.
inline NodeTypeRegistration item_registration(NodeTypeId type) {
  return NodeTypeRegistration(std::move(type), "test type").with_attributes(item_specs());
}

// The core types and `test.item`, then `extra` in order.
template <typename... Registrations>
TypeRegistry registry_with(Registrations... extra) {
  auto registry = TypeRegistry::with_core_types_and_page_attributes({});
  if (!registry) ADD_FAILURE() << registry.error().message();
  const auto add = [&](NodeTypeRegistration registration) {
    if (auto added = registry->register_type(std::move(registration)); !added) ADD_FAILURE() << added.error().message();
  };
  add(item_registration(item_type));
  (add(std::move(extra)), ...);
  return std::move(*registry);
}

inline std::pair<AttributeId, AttributeValue> name_pair(std::string name) {
  return {AttributeId("node.name"), AttributeValue::string(std::move(name))};
}

// A `test.item` document node named `name` (unnamed when empty).
inline SerializedNode item(std::string name = {}, std::vector<SerializedNode> children = {}) {
  SerializedNode node(item_type, {}, std::move(children));
  if (!name.empty()) node.set(AttributeId("node.name"), AttributeValue::string(std::move(name)));
  return node;
}

}  // namespace scene_test

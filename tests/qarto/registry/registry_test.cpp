// The game's registry chain: the steps run in their order, the first error
// stops the chain unchanged, and the game's table builds the full registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qarto/registry/registry.hpp"
#include "qarto/simulation/schema.hpp"

namespace qarto::registry {
namespace {

using qartore::attributes::NodeTypeId;
using qartore::scene::NodeTypeRegistration;
using qartore::scene::SceneError;
using qartore::scene::SceneResult;
using qartore::scene::TypeRegistry;

std::vector<std::string> calls;

SceneResult<void> first(TypeRegistry& registry) {
  calls.emplace_back("first");
  return registry.register_type(NodeTypeRegistration(NodeTypeId("probe.first"), "first probe"));
}
SceneResult<void> second(TypeRegistry& registry) {
  calls.emplace_back("second");
  return registry.register_type(NodeTypeRegistration(NodeTypeId("probe.second"), "second probe"));
}
SceneResult<void> failing(TypeRegistry& registry) {
  calls.emplace_back("failing");
  // The same id again: the registry's own refusal, which the chain must hand on unchanged.
  return registry.register_type(NodeTypeRegistration(NodeTypeId("probe.first"), "again"));
}

TEST(RegistryChain, RunsItsStepsInOrderAndStopsAtTheFirstError) {
  calls.clear();
  const RegistrarStep passing[] = {{"first", first}, {"second", second}};
  auto built = run_registrars(TypeRegistry(), passing);
  ASSERT_TRUE(built.has_value()) << built.error().message();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_NE(built->node_type(NodeTypeId("probe.first")), nullptr);
  EXPECT_NE(built->node_type(NodeTypeId("probe.second")), nullptr);

  calls.clear();
  const RegistrarStep stopping[] = {{"first", first}, {"failing", failing}, {"second", second}};
  auto stopped = run_registrars(TypeRegistry(), stopping);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "failing"}));
  TypeRegistry probe;
  ASSERT_TRUE(first(probe).has_value());
  EXPECT_EQ(stopped.error(), failing(probe).error());
}

TEST(RegistryChain, TheGamesTableBuildsTheFullRegistry) {
  std::vector<std::string_view> names;
  for (const RegistrarStep& step : registrar_steps()) names.push_back(step.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"gui types", "effect types", "game types", "accessory types",
                                                  "teletext types", "spawn provenance"}));

  auto registry = full_registry();
  ASSERT_TRUE(registry.has_value()) << registry.error().message();
  EXPECT_NE(registry->node_type(NodeTypeId("scene.page")), nullptr);
  EXPECT_NE(registry->node_type(NodeTypeId("snake.node")), nullptr);
  EXPECT_NE(registry->node_type(NodeTypeId("sprite.node")), nullptr);
  EXPECT_NE(registry->node_type(NodeTypeId("gui.viewport")), nullptr);
  EXPECT_NE(registry->node_type(NodeTypeId("effect.transition")), nullptr);
  EXPECT_NE(registry->node_type(NodeTypeId("object.variant")), nullptr);
  EXPECT_NE(registry->node_type(NodeTypeId("accessory.preview")), nullptr);
  EXPECT_NE(registry->node_type(NodeTypeId("teletext.viewer")), nullptr);
  // Spawn provenance reaches every type, the core types among them.
  for (const auto& [id, registration] : registry->types()) {
    EXPECT_TRUE(std::ranges::any_of(registration.specs,
                                    [](const auto& spec) { return spec.id == simulation::attr_spawn_source(); }))
        << id.as_str();
  }

  // A registry that already holds the game's types is refused by the first
  // step, with the registry's own error.
  auto again = full_registry_from_core(std::move(*registry));
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(std::holds_alternative<SceneError::DuplicateNodeType>(again.error().value));
}

}  // namespace
}  // namespace qarto::registry

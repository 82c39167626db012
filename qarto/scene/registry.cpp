/*
 * Builds the type registry in two layers: the first creates it with page attributes, context and
 * hooks, the second adds the render resources if that worked.
 */
#include "qarto/scene/registry.hpp"

#include "qarto/perf/game_perf.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/scene/page.hpp"

namespace qarto::scene {

using qartore::scene::SceneResult;
using qartore::scene::TypeRegistry;

SceneResult<TypeRegistry> core_registry_without_resources() {
  auto registry = TypeRegistry::with_core_types_and_page_attributes(page_attributes());
  if (!registry) return registry;
  // Needs a registry: a failed result has already gone back to the caller.
  registry->set_context_and_perf({1000, 2}, qartore::scene::PerfHooks{perf::enabled, perf::count, perf::scope});
  return registry;
}

SceneResult<TypeRegistry> core_registry() {
  auto registry = core_registry_without_resources();
  if (registry) registry->set_resources(render::resources());
  return registry;
}

}  // namespace qarto::scene

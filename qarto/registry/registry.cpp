#include "qarto/registry/registry.hpp"

#include "qarto/accessory/preview.hpp"
#include "qarto/effect/effect.hpp"
#include "qarto/gui/gui.hpp"
#include "qarto/scene/registry.hpp"
#include "qarto/simulation/registration.hpp"
#include "qarto/teletext/register.hpp"

namespace qarto::registry {

using qartore::scene::SceneResult;
using qartore::scene::TypeRegistry;

namespace {

// The game's own four types (high scores, snake spawn, score popup, game
// host) join the world types in this step when they are built.
//
// The GUI step also registers the sprite types (when missing) and adds the
// game's sprite attributes to them.
constexpr RegistrarStep steps[] = {
    {"gui types", gui::register_gui_types},
    {"effect types", effect::register_effect_types},
    {"game types", simulation::register_simulation_types},
    {"accessory types", accessory::register_accessory_types},
    {"teletext types", teletext::register_teletext_types},
    {"spawn provenance", simulation::register_spawn_provenance},
};

}  // namespace

std::span<const RegistrarStep> registrar_steps() { return steps; }

SceneResult<TypeRegistry> run_registrars(TypeRegistry registry, std::span<const RegistrarStep> chain) {
  for (const RegistrarStep& step : chain) {
    if (auto done = step.run(registry); !done) return std::unexpected(std::move(done.error()));
  }
  return registry;
}

SceneResult<TypeRegistry> full_registry_from_core(TypeRegistry registry) {
  return run_registrars(std::move(registry), steps);
}

SceneResult<TypeRegistry> full_registry() {
  auto core = scene::core_registry();
  if (!core) return core;
  return full_registry_from_core(std::move(*core));
}

}  // namespace qarto::registry

// The one place the game's node-type registry is put together: the engine's
// core types (with the game's page attributes), then every registrar of the
// game in a fixed order, as one table. A registrar that is not built yet has
// no row; each one takes its row at its place when it comes:
//
//   1  GUI widget types with the game's fonts and bubble sets     row: "gui types"
//   2  the game's sprite attributes (in the GUI row)
//   3  effect types with the game's scrolly text, fonts and transitions
//   4  game types (the simulation's world types among them)     row: "game types"
//   5  table piece types
//   6  accessory types                                          row: "accessory types"
//   7  teletext types                                           row: "teletext types"
//   8  spawn provenance on every type registered before it      row: "spawn provenance"
#pragma once

#include <span>
#include <string_view>

#include "qartore/scene/registry.hpp"

namespace qarto::registry {

using Registrar = qartore::scene::SceneResult<void> (*)(qartore::scene::TypeRegistry& registry);

struct RegistrarStep {
  std::string_view name;
  Registrar run = nullptr;
};

// The game's registrars, in the order they run.
std::span<const RegistrarStep> registrar_steps();

// Runs the steps in order over the registry. The first error stops the
// chain, runs no later step, and is returned unchanged; the partly filled
// registry goes with it.
qartore::scene::SceneResult<qartore::scene::TypeRegistry> run_registrars(qartore::scene::TypeRegistry registry,
                                                                         std::span<const RegistrarStep> steps);

// Every registrar of the game over a registry that holds the core types.
qartore::scene::SceneResult<qartore::scene::TypeRegistry> full_registry_from_core(
    qartore::scene::TypeRegistry registry);

// The core registry (bound to this thread's render resources), then
// `full_registry_from_core`; the first error is returned unchanged.
qartore::scene::SceneResult<qartore::scene::TypeRegistry> full_registry();

}  // namespace qarto::registry

// The game's core node-type registry: the engine's core types with the game's
// page attributes, the game's context numbers and performance hooks, and the
// thread's render resources. The other subsystems register their types into it.
#pragma once

#include "qartore/scene/registry.hpp"

namespace qarto::scene {

// With the thread's render resources: revision 13.
qartore::scene::SceneResult<qartore::scene::TypeRegistry> core_registry();
// The same without resources (for registries that may leave the thread): revision 12.
qartore::scene::SceneResult<qartore::scene::TypeRegistry> core_registry_without_resources();

}  // namespace qarto::scene

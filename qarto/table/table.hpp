// The game's board-game pieces: the engine's table pieces registered with
// the game's additions to the playing card (none until the game's cards
// arrive).
#pragma once

#include "qartore/scene/registry.hpp"

namespace qarto::table {

// The first registry error, unchanged.
qartore::scene::SceneResult<void> register_table_types(qartore::scene::TypeRegistry& registry);

}  // namespace qarto::table

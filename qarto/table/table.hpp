// The game's board-game pieces: the engine's table pieces registered with
// the game's additions to the playing card (accessories, its own renderer
// and the court portraits' composite sync, `card.hpp`), then the portrait
// and overlay types of its court cards.
#pragma once

#include "qartore/scene/registry.hpp"

namespace qarto::table {

// The first registry error, unchanged.
qartore::scene::SceneResult<void> register_table_types(qartore::scene::TypeRegistry& registry);

}  // namespace qarto::table

#include "qarto/game/session/session.hpp"

namespace qarto::game::session {

// The page's switches stay as authored until world unlocks are built.
qartore::scene::SceneResult<void> GameSession::apply_world_unlocks(std::vector<std::string>) { return {}; }

}  // namespace qarto::game::session

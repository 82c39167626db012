#include "qarto/game/session/session.hpp"

namespace qarto::game::session {

// Chonk snakes keep their cast shape until the versus rules are built.
qartore::scene::SceneResult<void> GameSession::reset_chonk_entrant(std::size_t) { return {}; }

}  // namespace qarto::game::session

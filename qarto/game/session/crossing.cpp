#include "qarto/game/session/session.hpp"

namespace qarto::game::session {

// The crossing state stays cleared until the crossing mode is built.
qartore::scene::SceneResult<void> GameSession::configure_crossing_runtime(const TypeRegistry&) { return {}; }

}  // namespace qarto::game::session

#include "qarto/game/session/session.hpp"

namespace qarto::game::session {

// The world's events change nothing of the session until the scoring,
// death and round rules are built.
RuntimeResult GameSession::handle_runtime_events(const TypeRegistry&, const qartore::resources::RenderResources&,
                                                 const std::vector<qartore::scene::SceneEvent>&,
                                                 std::vector<GameSessionEvent>&) {
  return {};
}

}  // namespace qarto::game::session

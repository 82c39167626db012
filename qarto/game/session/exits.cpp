#include "qarto/game/session/exits.hpp"

namespace qarto::game::session {

// Nothing to ready until the adventure pages are built.
qartore::scene::SceneResult<void> prepare_entrance(qartore::scene::Scene&, std::optional<NodeId>, std::string_view) {
  return {};
}

}  // namespace qarto::game::session

#include "qarto/game/session/exits.hpp"

#include "qarto/game/session/session.hpp"

namespace qarto::game::session {

// Nothing to ready until the adventure pages are built.
qartore::scene::SceneResult<void> prepare_entrance(qartore::scene::Scene&, std::optional<NodeId>, std::string_view) {
  return {};
}

// No exit is taken until the adventure pages are built.
RuntimeResult GameSession::check_adventure_exits(const TypeRegistry&, const qartore::resources::RenderResources&,
                                                 std::vector<GameSessionEvent>&) {
  return {};
}

// Records the cap and the scene it was applied to; raising the human snakes'
// growth limits to it comes with the adventure pages.
void GameSession::set_adventure_max_width(std::uint32_t width) {
  if (mode != "adventure") return;
  const SceneStamp now = scene_stamp(scene);
  if (width == adventure_max_width && max_width_stamp == now) return;
  adventure_max_width = width;
  max_width_stamp = now;
}

}  // namespace qarto::game::session

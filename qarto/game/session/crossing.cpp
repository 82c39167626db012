#include "qarto/game/session/session.hpp"

namespace qarto::game::session {

// The crossing state stays cleared, and its steps do nothing, until the
// crossing mode is built.
qartore::scene::SceneResult<void> GameSession::configure_crossing_runtime(const TypeRegistry&) { return {}; }

RuntimeResult GameSession::crossing_pre_step(const TypeRegistry&, float, std::vector<GameSessionEvent>&) {
  return {};
}

void GameSession::update_crossing_progress() {}

void GameSession::clear_crossing_state() {
  crossing_best_row.reset();
  crossing_progress.reset();
  crossing_dealt_row.reset();
  crossing_respawn_timer.reset();
  crossing_camera_row.reset();
  crossing_segment_count = 0;
  crossing_rows_climbed = 0;
}

RuntimeResult GameSession::crossing_post_step(const TypeRegistry&, float, std::vector<GameSessionEvent>&) {
  return {};
}

}  // namespace qarto::game::session

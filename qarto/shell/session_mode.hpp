// The running game as the shell drives it: `GameSession` behind the `Mode`
// interface, and the session builder the game's factory starts it with.
#pragma once

#include "qarto/game/session/picture_outlook.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/shell/host.hpp"

namespace qarto::shell::host {

// One game session hosted by the shell. Scene and runtime failures become
// I/O errors carrying their debug text; a refused time scale is ignored.
class SessionMode final : public Mode {
 public:
  explicit SessionMode(game::session::GameSession session) : session_(std::move(session)) {}

  IoResult<ModeAdvance> advance(const qartore::scene::TypeRegistry& registry,
                                const qartore::assets::AssetStore& assets, float step) override;
  IoResult<SharedBuffer> render(qartore::renderer::Renderer& renderer, const qartore::scene::TypeRegistry& registry,
                                const FrameTimes& times) override;
  // While the session gets ready (at the start, and on a page just entered)
  // the direction is held and handed over as the session starts running, so
  // that it is the snake's first turn rather than lost.
  void queue_direction(qartore::core::Direction2 direction) override;
  bool finished() const override { return session_.finished(); }
  std::vector<qartore::core::Vec2f> camera_targets() const override { return session_.camera_targets(); }
  std::vector<EntrantView> entrant_views() const override { return session_.entrant_views(); }
  std::optional<EntrantView> human_view() const override { return session_.human_view(); }
  std::optional<std::string> page_music() const override { return session_.page_music(); }
  std::optional<std::string> page_background() const override { return session_.page_background(); }
  std::optional<ScorerView> round_winner() const override { return session_.round_winner; }
  bool humans_in_play() const override { return session_.humans_in_play(); }
  void set_time_scale(float scale) override { (void)session_.set_time_scale(scale); }
  void set_adventure_max_width(std::uint32_t width) override { session_.set_adventure_max_width(width); }
  IoResult<void> apply_world_unlocks(std::span<const std::string> unlock_ids) override;
  void set_view_rows(std::int32_t rows) override { session_.set_view_rows(rows); }
  // The session draws its scene from its world node, or from the root.
  std::optional<PictureStamp> picture_stamp() const override;
  std::optional<double> seconds_until_change() const override { return session_.seconds_until_change(); }
  // Steps are drawn together only while a player's snake lives: the camera
  // follows it then, and only its moves, drawn at once, move the camera.
  // Without one the camera follows the computer's snakes, or holds where it
  // was last drawn, and a step drawn late would show it where the full rate
  // never did.
  StepDrawing step_drawing() const override {
    const auto own = session_.own_move();
    if (!own) return {};
    return {.step_seconds = own->step_seconds, .own_move_seconds = own->seconds};
  }
  // Foreseen as the picture is drawn, for the picture drawn last.
  std::optional<std::uint64_t> next_picture_tick(std::uint64_t ticks) const override;

  const game::session::GameSession& session() const { return session_; }

 private:
  game::session::GameSession session_;
  HeldDirections held_;
  // The last picture's tick and stamp, and the tick at which it may change.
  struct Foreseen {
    std::uint64_t ticks = 0;
    PictureStamp stamp{};
    std::optional<std::uint64_t> next;
  };
  std::optional<Foreseen> foreseen_;
  game::session::PictureOutlook picture_outlook_;
};

// Builds a `GameSession` from its session file with the player and seed given.
SessionBuilder game_session_builder();

}  // namespace qarto::shell::host

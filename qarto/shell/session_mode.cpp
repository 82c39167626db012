/*
 * Hands the shell's calls to one game session and adds two things of its own. Directions pressed
 * while the session gets ready are held until a step leaves it running. Each successful draw also
 * records when the picture may next change, and next_picture_tick answers from that record only
 * while the tick and the picture stamp still match.
 */
#include "qarto/shell/session_mode.hpp"

#include "qarto/core/to_io.hpp"
#include "qarto/render/resources.hpp"

namespace qarto::shell::host {

IoResult<ModeAdvance> SessionMode::advance(const qartore::scene::TypeRegistry& registry,
                                           const qartore::assets::AssetStore&, float step) {
  // The session reads its assets through the thread's render resources,
  // which hold the same layered store the shell was lent.
  auto advanced = qarto::render::with_render_resources(
      [&](qartore::resources::RenderResources& resources) { return session_.advance(registry, resources, step); });
  if (!advanced) return std::unexpected(core::to_io(std::move(advanced.error())));
  // The phase is read after the step, so held directions are queued behind the step that started
  // the run and the next step is the first that can use them. Outside Running and Over they stay
  // held.
  if (session_.phase == game::session::SessionPhase::Running) {
    for (const auto direction : held_.take()) session_.queue_direction(direction);
  } else if (session_.phase == game::session::SessionPhase::Over) {
    held_.clear();
  }
  return ModeAdvance{std::move(advanced->outcome), std::move(advanced->events)};
}

void SessionMode::queue_direction(qartore::core::Direction2 direction) {
  if (session_.phase == game::session::SessionPhase::GetReady) {
    held_.hold(direction);
  } else {
    session_.queue_direction(direction);
  }
}

IoResult<SharedBuffer> SessionMode::render(qartore::renderer::Renderer& renderer,
                                           const qartore::scene::TypeRegistry& registry, const FrameTimes& times) {
  const auto context = [&](qartore::core::NodeId) {
    qartore::renderer::RenderContext made;
    made.beat = times.ticks;
    made.time = times.now;
    return made;
  };
  const auto no_overrides = [](qartore::core::NodeId) { return std::optional<qartore::renderer::LayerRequest>{}; };
  IoResult<SharedBuffer> picture = session_.render(renderer, registry, context, no_overrides);
  // The old forecast goes first, so a failed draw leaves none and next_picture_tick then answers
  // with the very next tick.
  foreseen_.reset();
  if (picture) {
    // The stamp is taken after drawing, so it covers whatever the drawing itself did to the scene.
    // picture_stamp gives a value on every path here, which is why it is dereferenced unchecked.
    foreseen_ = Foreseen{times.ticks, *picture_stamp(),
                         picture_outlook_.next_beat(session_, renderer, registry, times.ticks)};
  }
  return picture;
}

std::optional<std::uint64_t> SessionMode::next_picture_tick(std::uint64_t ticks) const {
  // A picture drawn at another tick, or from a scene stepped since, was
  // not looked at: it may change at every tick.
  if (!foreseen_ || foreseen_->ticks != ticks || foreseen_->stamp != *picture_stamp()) return ticks + 1;
  return foreseen_->next;
}

std::optional<PictureStamp> SessionMode::picture_stamp() const {
  const game::session::SceneStamp scene = game::session::scene_stamp(session_.scene);
  // The shift by one keeps 0 free for a session without a world node: node value 0 gives 1, node
  // value 7 gives 8.
  const std::uint64_t drawn = session_.world_node ? session_.world_node->value + 1 : 0;
  return PictureStamp{scene[0], scene[1], scene[2], drawn};
}

IoResult<void> SessionMode::apply_world_unlocks(std::span<const std::string> unlock_ids) {
  auto applied = session_.apply_world_unlocks(std::vector<std::string>(unlock_ids.begin(), unlock_ids.end()));
  if (!applied) return std::unexpected(core::to_io(std::move(applied.error())));
  return {};
}

SessionBuilder game_session_builder() {
  // The lambda captures nothing, so the builder may be kept and called repeatedly; each successful
  // call returns a new mode owning its own session.
  return [](const qartore::scene::TypeRegistry& registry, const qartore::assets::AssetStore& assets,
            const qartore::assets::AssetPath& path, game::session::GameSessionAsset,
            const settings::PlayerSettings& player, std::uint64_t seed) -> IoResult<std::unique_ptr<Mode>> {
    auto session = game::session::GameSession::from_asset_with_player(registry, assets, path, player, seed);
    if (!session) return std::unexpected(core::to_io(std::move(session.error())));
    return std::make_unique<SessionMode>(std::move(*session));
  };
}

}  // namespace qarto::shell::host

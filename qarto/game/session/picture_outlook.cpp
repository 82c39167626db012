#include "qarto/game/session/picture_outlook.hpp"

#include <algorithm>

#include "qarto/simulation/render.hpp"
#include "qarto/simulation/schema.hpp"

namespace qarto::game::session {

qartore::core::NodeId drawn_root(const GameSession& session) {
  if (session.world_node && session.scene.node(*session.world_node) != nullptr) return *session.world_node;
  return session.scene.root();
}

std::optional<std::uint64_t> next_picture_beat(const GameSession& session, const qartore::renderer::Renderer& renderer,
                                               const qartore::scene::TypeRegistry& registry, std::uint64_t beat) {
  // The renderer finds a picture again while no drawn node's context
  // version moves; the sites of its fold are the nodes that version is
  // taken of, hidden ones left out.
  const std::vector<qartore::renderer::FoldSite>* sites =
      renderer.folded_sites(session.scene, registry, drawn_root(session));
  const std::uint64_t next_beat = beat + 1;
  if (sites == nullptr) return next_beat;
  std::optional<std::uint64_t> next;
  for (const auto& [id, sensitivity] : *sites) {
    // The time moves at every frame: such a picture is drawn at every beat.
    if (sensitivity.time || sensitivity.time_when_focused) return next_beat;
    if (!sensitivity.beat) continue;
    const qartore::scene::SceneNode* node = session.scene.node(id);
    std::uint64_t due = 0;
    if (node != nullptr && node->node_type() == simulation::snake_type()) {
      due = simulation::snake_next_look_change(*node, beat);
    } else {
      due = (qartore::scene::beat_step(sensitivity, beat) + 1) * std::max<std::uint64_t>(sensitivity.beat_period, 1);
    }
    if (due <= next_beat) return next_beat;
    next = std::min(next.value_or(due), due);
  }
  return next;
}

}  // namespace qarto::game::session

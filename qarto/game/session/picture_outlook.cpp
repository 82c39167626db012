#include "qarto/game/session/picture_outlook.hpp"

#include <algorithm>

#include "qarto/simulation/render.hpp"
#include "qartore/sprite_node/sprite_node.hpp"

namespace qarto::game::session {

using qartore::scene::RenderContextSensitivity;
using qartore::scene::SceneNode;

namespace {

// The first beat after `beat` that starts a new period of the sensitivity's.
std::uint64_t next_period(const RenderContextSensitivity& sensitivity, std::uint64_t beat) {
  return (qartore::scene::beat_step(sensitivity, beat) + 1) * std::max<std::uint64_t>(sensitivity.beat_period, 1);
}

// A sprite shows frame (beat / period) mod count of its animation: two
// periods side by side show the same frame file only when there is one.
bool animation_moves(const SceneNode& node, const RenderContextSensitivity& sensitivity,
                     const qartore::scene::TypeRegistry& registry, std::uint64_t beat) {
  qartore::resources::RenderResources* resources = registry.resources().get();
  if (resources == nullptr) return true;
  qartore::renderer::RenderContext at;
  at.resources = resources;
  at.beat = beat;
  const auto now = qartore::sprite_node::resolve_sprite_path(node, at, resources->assets());
  at.beat = next_period(sensitivity, beat);
  return now != qartore::sprite_node::resolve_sprite_path(node, at, resources->assets());
}

}  // namespace

qartore::core::NodeId drawn_root(const GameSession& session) {
  if (session.world_node && session.scene.node(*session.world_node) != nullptr) return *session.world_node;
  return session.scene.root();
}

PictureOutlook::Reading PictureOutlook::read(const SceneNode& node, const RenderContextSensitivity& sensitivity,
                                             const qartore::scene::TypeRegistry& registry, std::uint64_t beat) const {
  Reading reading{node.version(), registry.resources().get(), Reading::Kind::Period, {}};
  const qartore::scene::NodeTypeRegistration* type = registry.node_type(node.node_type());
  if (type != nullptr && type->render == simulation::render_snake) {
    reading.kind = Reading::Kind::Snake;
    reading.snake = simulation::snake_beat_reading(node);
  } else if (type != nullptr && type->render == qartore::sprite_node::render_sprite_node &&
             !animation_moves(node, sensitivity, registry, beat)) {
    reading.kind = Reading::Kind::Still;
  }
  return reading;
}

std::optional<std::uint64_t> PictureOutlook::next_beat(const GameSession& session,
                                                        const qartore::renderer::Renderer& renderer,
                                                        const qartore::scene::TypeRegistry& registry,
                                                        std::uint64_t beat) {
  // The renderer finds a picture again while no drawn node's context
  // version moves; the sites of its fold are the nodes that version is
  // taken of, hidden ones left out.
  const std::vector<qartore::renderer::FoldSite>* sites =
      renderer.folded_sites(session.scene, registry, drawn_root(session));
  const std::uint64_t next_beat = beat + 1;
  if (sites == nullptr) return next_beat;
  if (readings_.size() > 2 * sites->size() || !(scene_ == session.scene.identity())) {
    readings_.clear();
    scene_ = session.scene.identity();
  }
  std::optional<std::uint64_t> next;
  for (const auto& [id, sensitivity] : *sites) {
    // The time moves at every frame: such a picture is drawn at every beat.
    if (sensitivity.time || sensitivity.time_when_focused) return next_beat;
    if (!sensitivity.beat) continue;
    const SceneNode* node = session.scene.node(id);
    if (node == nullptr) return next_beat;
    Reading& kept = readings_[id];
    if (kept.version != node->version() || kept.resources != registry.resources().get() || kept.version == 0) {
      kept = read(*node, sensitivity, registry, beat);
    }
    std::uint64_t due = 0;
    switch (kept.kind) {
      case Reading::Kind::Period: due = next_period(sensitivity, beat); break;
      case Reading::Kind::Snake: due = simulation::snake_next_look_change(kept.snake, beat); break;
      case Reading::Kind::Still: continue;
    }
    if (due <= next_beat) return next_beat;
    next = std::min(next.value_or(due), due);
  }
  return next;
}

}  // namespace qarto::game::session

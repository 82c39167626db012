/*
 * Answers questions about a running session: who plays and scores, where the camera should look,
 * which music and background the page asks for, and how the scene is drawn as a picture. Entrant
 * and scorer views are built afresh from the session's state at each call. The camera and the
 * check for living humans go through an entrant's scene node, which may be absent. Page lookups
 * share `found_page`, which is filled again when the document or the page changes.
 */
#include <algorithm>

#include "qarto/game/session/controllers.hpp"
#include "qarto/game/session/picture_outlook.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game/session/setup.hpp"
#include "qarto/scene/page.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/scene/instance.hpp"

namespace qarto::game::session {

EntrantView GameSession::entrant_view(const EntrantState& entrant) const {
  // `entrant.scorer` is an index into `scorers`, so it must stay in range and the order of
  // `scorers` must hold while entrants refer to it.
  return session::entrant_view(scene, entrant, scorers[entrant.scorer]);
}

std::vector<EntrantView> GameSession::entrant_views() const {
  std::vector<EntrantView> views;
  views.reserve(entrants.size());
  for (const EntrantState& entrant : entrants) views.push_back(entrant_view(entrant));
  return views;
}

std::optional<EntrantView> GameSession::human_view() const {
  // With several humans, the first in entrant order is the one shown.
  const auto human = std::ranges::find(entrants, ControllerSource::Human, &EntrantState::source);
  if (human == entrants.end()) return std::nullopt;
  return entrant_view(*human);
}

std::vector<ScorerView> GameSession::scorer_views() const {
  std::vector<ScorerView> views;
  views.reserve(scorers.size());
  for (const ScorerState& line : scorers) views.push_back(line.view());
  return views;
}

}  // namespace qarto::game::session

namespace qarto::game::session {

namespace {

using qartore::core::Vec2f;

// A node's own size, each side at least 1: the laid-out one when there is one.
qartore::core::Size3i drawn_size(const qartore::scene::SceneNode& node) {
  qartore::core::Size3i size = node.effective_bounds().size;
  size.width = std::max(size.width, 1);
  size.height = std::max(size.height, 1);
  return size;
}

// The stored value of a page attribute of the document's page `page`. The
// document never changes, so a node found in it stays right while it is kept.
GameSession::FoundPage& kept_page(const GameSession& session) {
  GameSession::FoundPage& found = session.found_page;
  // Both the document and the page are the key. A change in either replaces the whole entry, which
  // also clears the kept music; a search that found no node is kept too, and is not repeated.
  if (found.document != session.document || found.page != session.page) {
    found = {session.document, session.page, qartore::scene::find_serialized_named(*session.document, session.page),
             std::nullopt};
  }
  return found;
}
const qartore::attributes::AttributeValue* page_setting(const GameSession& session,
                                                        const qartore::attributes::AttributeId& id) {
  const GameSession::FoundPage& found = kept_page(session);
  return found.node == nullptr ? nullptr : found.node->stored_attribute(id);
}

}  // namespace

std::optional<Vec2f> GameSession::entrant_focus_point(const EntrantState& entrant) const {
  const qartore::scene::SceneNode* node = entrant.node ? scene.node(*entrant.node) : nullptr;
  if (node == nullptr || !simulation::actor_is_alive(*node)) return std::nullopt;
  // A snake is followed by its head, not by the middle of its body: a head in cell (12, 4) gives
  // (12.5, 4.5), the cell's centre. Without a head cell the node's bounds serve, as for other
  // actors.
  if (node->node_type() == simulation::snake_type()) {
    if (auto head = snake_head_cell(scene, *entrant.node)) {
      return Vec2f{static_cast<float>(head->x) + 0.5f, static_cast<float>(head->y) + 0.5f};
    }
  }
  const qartore::core::Vec3i at = node->effective_position();
  const qartore::core::Size3i size = drawn_size(*node);
  // The centre of the node's box: at (10, 4) with size 3 by 2 this is (11.5, 5).
  return Vec2f{static_cast<float>(at.x) + static_cast<float>(size.width) / 2.0f,
               static_cast<float>(at.y) + static_cast<float>(size.height) / 2.0f};
}

// The first rule that applies wins: the crossing row, the first human with a focus point, a hold,
// then the best-scoring entrant. An empty list means there is no point to give.
std::vector<Vec2f> GameSession::camera_targets() const {
  // A set camera row goes before the progress, and the column stays at 60 whatever the entrants
  // do. With neither value set, the crossing falls through to the rules below.
  if (mode == "crossing" && (crossing_camera_row || crossing_progress)) {
    return {Vec2f{60.0f, crossing_camera_row ? *crossing_camera_row : *crossing_progress}};
  }
  const auto human = [](const EntrantState& e) { return e.source == ControllerSource::Human; };
  for (const EntrantState& entrant : entrants) {
    if (!human(entrant)) continue;
    if (auto point = entrant_focus_point(entrant)) return {*point};
  }
  // Reached only when no human has a focus point. Once no human has lives left, or in another
  // mode, the camera goes on to the leader.
  if ((mode == "adventure" || mode == "food_demo") && std::ranges::any_of(entrants, human)) {
    // The camera holds while the player waits to respawn.
    if (std::ranges::any_of(entrants, [&](const EntrantState& e) { return human(e) && e.lives > 0; })) return {};
  }
  std::optional<Vec2f> leader;
  const ScorerState* best = nullptr;
  for (const EntrantState& entrant : entrants) {
    const auto point = entrant_focus_point(entrant);
    if (!point) continue;
    // After a line with score 30 and serial 2, one with score 30 and serial 1 takes the lead,
    // while one with serial 3 does not.
    const ScorerState& line = scorers[entrant.scorer];
    // Ties in score go to the lower serial; full ties to the later entrant.
    if (best == nullptr || line.score > best->score || (line.score == best->score && line.serial <= best->serial)) {
      best = &line;
      leader = point;
    }
  }
  if (!leader) return {};
  return {*leader};
}

std::optional<std::string> GameSession::page_music() const {
  // Read once per page found: the shell asks at every step.
  FoundPage& found = kept_page(*this);
  // The outer optional tells whether the attribute was read, the inner one whether it names a
  // track.
  if (!found.music) {
    const auto* value = found.node == nullptr ? nullptr : found.node->stored_attribute(qarto::scene::attr_page_music());
    const std::string* text = value == nullptr ? nullptr : value->get_if<std::string>();
    const std::string_view trimmed = text == nullptr ? std::string_view() : qartore::core::trim_white_space(*text);
    // Marks the page as read before the text is judged, so that a missing, blank or invalid path
    // is remembered as no music.
    found.music.emplace();
    if (!trimmed.empty() && qartore::assets::is_valid_asset_path(trimmed)) found.music->emplace(trimmed);
  }
  return *found.music;
}

std::optional<std::string> GameSession::page_background() const {
  const auto* value = page_setting(*this, qarto::scene::attr_page_background());
  const auto* name = value == nullptr ? nullptr : value->get_if<qartore::attributes::NodeName>();
  // Trimming only serves to detect a blank name; the name is returned with its white space as
  // stored.
  if (name == nullptr || qartore::core::trim_white_space(name->text).empty()) return std::nullopt;
  return name->text;
}

bool GameSession::humans_in_play() const {
  return std::ranges::any_of(entrants, [&](const EntrantState& e) {
    // An entrant between lives, with no node or a dead one, does not count, however many lives it
    // has left.
    if (e.source != ControllerSource::Human || !e.node) return false;
    const qartore::scene::SceneNode* node = scene.node(*e.node);
    return node != nullptr && simulation::actor_is_alive(*node);
  });
}

qartore::core::IoResult<qartore::renderer::SharedBuffer> GameSession::render(
    qartore::renderer::Renderer& renderer, const TypeRegistry& registry, qartore::renderer::ContextFunction context,
    qartore::renderer::OverrideFunction overrides) {
  const NodeId root = drawn_root(*this);
  // The world's own size counts only when the world is the node being drawn; for another root the
  // picture is 40 by 10.
  const qartore::scene::SceneNode* world_actor = world_node == root ? scene.node(root) : nullptr;
  const qartore::core::Size3i size = world_actor != nullptr ? drawn_size(*world_actor) : qartore::core::Size3i{40, 10, 1};
  renderer.begin_frame();
  qartore::renderer::SharedBuffer picture =
      renderer.render_scene_with_overrides(scene, registry, root, size.width, size.height, context, overrides);
  // The frame is ended before the picture is checked, so a failed render also closes the frame it
  // began.
  renderer.end_frame();
  if (!picture) return std::unexpected(qartore::core::IoError::other("failed to render game session"));
  return picture;
}

}  // namespace qarto::game::session

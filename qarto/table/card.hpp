// The game's playing cards: court figures are the game's own snakes. A large
// face-up king or queen (a portal court card) owns three internal children,
// found again by type and name at every composite sync:
//   portrait   `table.card.court_portrait`, the snake at the card's size, a
//              render boundary, so that only the portal shows it
//   portal     `gui.viewport` inside the card's border, mirrored for kings
//   overlay    `table.card.court_overlay`, the corner indices on top
// Every other front is drawn by the card itself, a jack's face being a snake
// posed as the letter J. The render context's beat is the snakes' tick:
// their tongues flick and their eyes blink with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qartore/assets/path.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/table/card.hpp"
#include "qarto/skins/posed.hpp"

namespace qarto::table {

qartore::attributes::NodeTypeId court_portrait_type();  // table.card.court_portrait
qartore::attributes::NodeTypeId court_overlay_type();   // table.card.court_overlay

// The children's names for a card node id.
std::string portrait_name(qartore::core::NodeId card);  // "__card_portrait_{id}"
std::string portal_name(qartore::core::NodeId card);    // "__card_portrait_portal_{id}"
std::string overlay_name(qartore::core::NodeId card);   // "__card_portrait_overlay_{id}"

// Face up, exactly "king" or "queen", at least 8 columns wide.
bool is_portal_court_card(const qartore::scene::SceneNode& card, std::int32_t width);

// The card type's render hook: the back, the blank bordered face of a portal
// court card (its children draw the rest), or any other front with the
// game's court faces.
std::optional<qartore::renderer::LayerRequest> render_game_card(const qartore::scene::SceneNode& card,
                                                                const qartore::renderer::RenderContext& context);

// The card type's composite sync: creates, places and fills the three
// children of a portal court card, or removes them from any other card.
// Unchanged cards change no versions.
qartore::scene::SceneResult<void> sync_card_composite(qartore::scene::Scene& scene, qartore::core::NodeId card,
                                                      const qartore::scene::TypeRegistry& registry);

// The parent's first internal child of that type and name, made with the
// type's attribute specifications when missing (its name is left to the
// caller); an unregistered type is the registry's error.
qartore::scene::SceneResult<qartore::core::NodeId> ensure_internal_child(
    qartore::scene::Scene& scene, qartore::core::NodeId parent, const qartore::scene::TypeRegistry& registry,
    const qartore::attributes::NodeTypeId& type, std::string_view name);

// The court-face painter of cards without a portal: a J-shaped snake on
// jacks of at least 12 × 9, the centred label on kings and queens.
void paint_court_face(qartore::render::BufferBuilder& buffer, const qartore::table::SuitMark& suit,
                      std::string_view label, const qartore::renderer::RenderContext& context);

// A jack's J: the snake's width and the path's points, head last as for
// clubs and hearts; none on a jack smaller than 12 × 9.
struct JackPose {
  std::int32_t width = 1;
  std::array<qartore::core::Vec2i, 4> points;
};
std::optional<JackPose> jack_pose(std::int32_t width, std::int32_t height);

// The portrait snake's width for a portrait W columns wide: 1, 2, 4 or 8,
// whichever lies nearest W / 7, the smaller on a tie.
std::int32_t portrait_snake_width(std::int32_t width);

// The portrait's snake: rising from a whole snake width below the bottom
// edge, turning right a little above the middle. In units of two columns,
// before the shift that keeps wide snakes inside the card.
skins::SnakePose portrait_pose(std::int32_t width, std::int32_t height);

// One snake in the suit's skin over the whole buffer, cells in units of two
// columns by one row, head first; fewer than two cells draw nothing.
void render_posed_snake(qartore::render::BufferBuilder& buffer, std::string_view suit_glyph, std::uint64_t tick,
                        std::span<const qartore::core::Vec2i> cells, std::int32_t width,
                        qartore::core::Direction2 heading, std::span<const qartore::assets::AssetPath> accessories);

// The portrait: white, with a snake rising from below the bottom edge and
// turning right (from 8 columns), wearing the node's accessories.
std::optional<qartore::renderer::LayerRequest> render_court_portrait_source(
    const qartore::scene::SceneNode& portrait, const qartore::renderer::RenderContext& context);
// The corner indices of a court card over its portal.
std::optional<qartore::renderer::LayerRequest> render_court_overlay_node(
    const qartore::scene::SceneNode& overlay, const qartore::renderer::RenderContext& context);

}  // namespace qarto::table

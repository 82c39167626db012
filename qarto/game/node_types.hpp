// The game's own node types: `game.snake_spawn`, the marker an author places
// where a snake or chicken starts (read and removed when a page's cast is
// placed), `game.score_popup`, the short-lived points text, and `game.host`
// (host.hpp), the node a shell page runs a game in. `register_game_types`
// registers the simulation's types first, then these.
#pragma once

#include <optional>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::game {

using qartore::attributes::AttributeId;
using qartore::attributes::NodeTypeId;

NodeTypeId snake_spawn_type();           // game.snake_spawn
NodeTypeId score_popup_type();           // game.score_popup
AttributeId attr_spawn_direction();      // spawn.direction
AttributeId attr_spawn_length();         // spawn.length
AttributeId attr_spawn_ready_delay();    // spawn.ready_delay
AttributeId attr_spawn_max_width();      // spawn.max_width
AttributeId attr_spawn_player_slot();    // spawn.player_slot
AttributeId attr_spawn_species();        // spawn.species
AttributeId attr_score_popup_text();     // score_popup.text
AttributeId attr_score_popup_fg();       // score_popup.fg

// The declarations of the two types, in document order.
std::vector<qartore::attributes::AttributeSpec> snake_spawn_attributes();
std::vector<qartore::attributes::AttributeSpec> score_popup_attributes();

// The marker: its direction's arrow (">", "v", "<", "^"), or "C" for a
// chicken, white on navy (grey for a slot no player takes), in the top-left
// cell of a blank buffer the node's size (at least 1 by 1).
std::optional<qartore::renderer::LayerRequest> render_snake_spawn(const qartore::scene::SceneNode& node,
                                                                  const qartore::renderer::RenderContext& context);
// The popup: its text in bold, centred on the middle row, turned by a half
// turn when the node faces down.
std::optional<qartore::renderer::LayerRequest> render_score_popup(const qartore::scene::SceneNode& node,
                                                                  const qartore::renderer::RenderContext& context);

// The simulation's types, then the game's own, in their fixed order. The
// first refusal (a type or attribute id already there) is returned and ends
// the registration.
qartore::scene::SceneResult<void> register_game_types(qartore::scene::TypeRegistry& registry);

}  // namespace qarto::game

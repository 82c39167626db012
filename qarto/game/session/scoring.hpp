// Scoring in a running game: points on score lines with their reports, the
// rising "+10" popups that show where points were made, extra lives for
// points, and snakes the world split off another snake joining as new
// competitors. Free functions over a scene and the session's records, so
// each rule can be used and tested without a whole session.
//
//   points        line_of_node, add_points, report_score, apply_score_request
//   popups        score_popup_text, skin_popup_colour, score_popup_colour, add_score_popup
//   extra lives   extra_life_step, extra_lives_for_score
//   split-offs    split_scorer_id, next_scorer_serial, adopt_split_snakes
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/game/session/state.hpp"
#include "qarto/scene/event.hpp"
#include "qarto/skins/skin.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/color.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::game::session {

// ---- points -----------------------------------------------------------------

// The first line whose actor is `node`; null when none.
ScorerState* line_of_node(std::span<ScorerState> scorers, NodeId node);
const ScorerState* line_of_node(std::span<const ScorerState> scorers, NodeId node);

// Adds `amount`, saturating at the 32-bit limits.
void add_points(ScorerState& line, std::int32_t amount);

// Appends `score` with the amount, then `scorer_updated`, both with the line's view.
void report_score(const ScorerState& line, std::int32_t amount, std::vector<GameSessionEvent>& events);

// A score request: the points go to the first line of the request's scorer
// node and are reported; a positive amount also raises a popup over the
// actor when it is still in a parent. False when no line belongs to the
// node (the request is then ignored). A failure to make the popup ends it.
qartore::scene::SceneResult<bool> apply_score_request(qartore::scene::Scene& scene,
                                                      const qartore::scene::TypeRegistry& registry,
                                                      std::span<ScorerState> scorers,
                                                      const qarto::scene::game_event::ScoreRequest& request,
                                                      std::vector<GameSessionEvent>& events);

// ---- popups -----------------------------------------------------------------

// How long a popup lives and rises, and how far.
inline constexpr float score_popup_seconds = 0.7f;
inline constexpr std::int32_t score_popup_rise = 3;
inline constexpr std::int32_t score_popup_layer = 100;

// "+" and the amount in decimal: "+10".
std::string score_popup_text(std::int32_t amount);

// The dimmed body colour of a snake of that skin and colour variant (a
// negative variant counts as 0).
qartore::render::Color skin_popup_colour(skins::SnakeSkin skin, std::int32_t variant);

// The popup colour of a scorer's actor, the first that applies: its own
// snake colour unless that is the default green; a chicken line's colour; the
// actor's chicken colour; the actor's skin and variant; the line's skin and
// variant; the actor's `sim.fg`, else white.
qartore::render::Color score_popup_colour(const qartore::scene::SceneNode& actor, const ScorerState& line);

// A `game.score_popup` with its rising animator, under the actor's parent,
// centred on `position` (the actor's local position when none). None when
// the actor is gone or has no parent.
qartore::scene::SceneResult<std::optional<NodeId>> add_score_popup(qartore::scene::Scene& scene,
                                                                   const qartore::scene::TypeRegistry& registry,
                                                                   NodeId actor,
                                                                   std::optional<qartore::core::Vec3i> position,
                                                                   std::int32_t amount, const ScorerState& line);

// ---- extra lives ------------------------------------------------------------

// Points between two extra lives, and where the first one comes.
inline constexpr std::int32_t extra_life_step = 10000;

// The lives a score has earned since `threshold`, which moves on one step
// per life (saturating). At the 32-bit maximum the threshold gives no more.
std::uint8_t extra_lives_for_score(std::int32_t score, std::int32_t& threshold);

// ---- split-offs -------------------------------------------------------------

// The slug of `name`, ".split" and the first n from 1 that no line uses as
// its id: "mamba.split1".
std::string split_scorer_id(std::string_view name, std::span<const ScorerState> scorers);

// One more than the largest serial (saturating); 1 when there are no lines.
std::uint64_t next_scorer_serial(std::span<const ScorerState> scorers);

// Makes every live snake of the world that another snake's split left behind
// (a `snake.split_from` name, no spawner, no entrant and no controller yet)
// a one-life computer competitor in ascending id order, with a line of its
// own and an `entrant_joined` report; its split name is cleared so it joins
// once. A failure to serialize or write ends it.
qartore::scene::SceneResult<void> adopt_split_snakes(qartore::scene::Scene& scene, NodeId world_node,
                                                     std::vector<EntrantState>& entrants,
                                                     std::vector<ScorerState>& scorers,
                                                     std::span<const ControlledActorState> controlled,
                                                     std::vector<GameSessionEvent>& events);

}  // namespace qarto::game::session

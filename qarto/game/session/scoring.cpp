/*
 * Turns points into changed score lines, scene nodes and session events. A score request finds its
 * line by the actor's node, adds the points, raises a popup beside the actor and reports last, so
 * that the events show the new total. Split-off snakes take two passes: one picks ids out of the
 * world, the other gives each a score line and an entrant tied to it by index. The scene, the
 * records and the event list belong to the caller, and changes made before a failure stay in them.
 */
#include "qarto/game/session/scoring.hpp"

#include <algorithm>
#include <limits>

#include "qarto/game/node_types.hpp"
#include "qarto/game/session/operations.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/render.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/document.hpp"

namespace qarto::game::session {

namespace {

namespace sim = qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Vec3i;
using qartore::render::Color;
using qartore::scene::Scene;
using qartore::scene::SceneNode;
using qartore::scene::SceneResult;

constexpr Color white{255, 255, 255};
// What a snake's foreground reads when nobody chose one: it says nothing
// about whose points these are.
constexpr Color default_snake_green{0, 255, 0};

// Line is deduced as ScorerState or const ScorerState, so both public overloads share one search.
// The pointer leads into the caller's storage and can dangle once that vector grows or loses a
// line.
template <typename Line>
Line* first_line_of(std::span<Line> scorers, NodeId node) {
  const auto it = std::ranges::find_if(scorers, [&](const ScorerState& line) { return line.node == node; });
  return it == scorers.end() ? nullptr : &*it;
}

// Writes the values in the order given and stops at the first refusal; those already written stay.
SceneResult<void> set_all(SceneNode& node,
                          std::initializer_list<std::pair<qartore::attributes::AttributeId, AttributeValue>> values) {
  for (const auto& [id, value] : values) {
    if (auto set = node.set_attribute(id, value); !set) {
      return qartore::scene::scene_fail(qartore::scene::SceneError::attribute(std::move(set.error())));
    }
  }
  return {};
}

}  // namespace

// ---- points -----------------------------------------------------------------

ScorerState* line_of_node(std::span<ScorerState> scorers, NodeId node) { return first_line_of(scorers, node); }

const ScorerState* line_of_node(std::span<const ScorerState> scorers, NodeId node) {
  return first_line_of(scorers, node);
}

void add_points(ScorerState& line, std::int32_t amount) {
  // Near the limit, 2147483640 plus 10 stops at 2147483647, where a plain signed sum would
  // overflow, which is undefined. A negative amount lowers the score.
  line.score = qartore::core::saturating_add(line.score, amount);
}

void report_score(const ScorerState& line, std::int32_t amount, std::vector<GameSessionEvent>& events) {
  events.emplace_back(event::Score{line.view(), amount});
  events.emplace_back(event::ScorerUpdated{line.view()});
}

SceneResult<bool> apply_score_request(Scene& scene, const qartore::scene::TypeRegistry& registry,
                                      std::span<ScorerState> scorers,
                                      const qarto::scene::game_event::ScoreRequest& request,
                                      std::vector<GameSessionEvent>& events) {
  ScorerState* line = line_of_node(scorers, request.scorer);
  if (line == nullptr) return false;
  add_points(*line, request.points);
  // Zero and negative amounts are still reported but raise no popup, which keeps a text such as
  // "+-5" off the screen.
  if (request.points > 0) {
    auto popup = add_score_popup(scene, registry, request.scorer, request.position, request.points, *line);
    // Only an error ends the request here. An empty optional, as for an actor without a parent, is
    // a success and the report still follows.
    if (!popup) return std::unexpected(std::move(popup.error()));
  }
  report_score(*line, request.points, events);
  return true;
}

// ---- popups -----------------------------------------------------------------

std::string score_popup_text(std::int32_t amount) { return "+" + std::to_string(amount); }

Color skin_popup_colour(skins::SnakeSkin skin, std::int32_t variant) {
  // The clamp comes before the cast because -1 as an unsigned 64-bit number would be
  // 18446744073709551615 instead of 0.
  const skins::SnakeAppearance appearance{static_cast<std::uint64_t>(std::max(variant, 0)), skin, false};
  return appearance.body_colors().shade;
}

Color score_popup_colour(const SceneNode& actor, const ScorerState& line) {
  if (auto fg = actor.get_attribute(sim::attr_snake_fg())) {
    // get_if gives null when the attribute holds another type, so that case falls through just as
    // the default green does. A green such as 0, 254, 0 counts as chosen.
    if (const Color* colour = fg->get_if<Color>(); colour != nullptr && *colour != default_snake_green) {
      return *colour;
    }
  }
  // The line's kind is asked before the actor's chicken colour, so a chicken line shows the colour
  // of its recorded skin whatever chicken colour the actor carries.
  if (line.kind == "chicken") return sim::chicken_colour_pair(line.skin).first;
  if (auto chicken = actor.get_attribute(sim::attr_chicken_color())) {
    return sim::chicken_colour_pair(qartore::attributes::string_or(&*chicken, "")).first;
  }
  // Skin and variant come from the same source, the actor here and the line below. A name that
  // matches no skin leads on to the next choice.
  if (auto skin = skins::snake_skin_from_name(actor.attr_string(sim::attr_snake_skin(), ""))) {
    return skin_popup_colour(*skin, actor.attr_int(sim::attr_snake_variant(), 0));
  }
  if (auto skin = skins::snake_skin_from_name(line.skin)) return skin_popup_colour(*skin, line.variant);
  return actor.attr_color(sim::attr_sim_fg(), white);
}

SceneResult<std::optional<NodeId>> add_score_popup(Scene& scene, const qartore::scene::TypeRegistry& registry,
                                                   NodeId actor, std::optional<Vec3i> position, std::int32_t amount,
                                                   const ScorerState& line) {
  const SceneNode* actor_node = scene.node(actor);
  if (actor_node == nullptr || !actor_node->parent()) return std::nullopt;
  const NodeId parent = *actor_node->parent();
  // The text is "+" and ASCII digits: one column per byte.
  std::string text = score_popup_text(amount);
  const auto width = std::max(static_cast<std::int32_t>(text.size()), 1);
  // The popup becomes a sibling of the actor, so the actor's local position is already in the
  // right coordinates.
  const Vec3i at = position.value_or(actor_node->local_position());
  const Color colour = score_popup_colour(*actor_node, line);

  auto popup_type = registry.node_type_or_err(score_popup_type());
  if (!popup_type) return std::unexpected(std::move(popup_type.error()));
  // With x at 20, "+10" is 3 columns wide and starts at 20 - 3 / 2 = 19, covering 19 to 21. An
  // even width leans left: "+5" covers 19 and 20.
  auto popup = scene.add_typed_node(parent, score_popup_type(), Vec3i{at.x - width / 2, at.y, at.z},
                                    Box3i{{0, 0, 0}, {width, 1, 1}}, (*popup_type)->specs);
  if (!popup) return std::unexpected(std::move(popup.error()));
  SceneNode& popup_node = *scene.node_mut(*popup);
  popup_node.set_layer(score_popup_layer);
  // The lifetime uses the same constant as the animator's duration below, so the popup goes when
  // its rise ends.
  if (auto set = set_all(popup_node, {{attr_score_popup_text(), AttributeValue::string(std::move(text))},
                                      {attr_score_popup_fg(), AttributeValue(colour)},
                                      {sim::attr_lifecycle_enabled(), AttributeValue(true)},
                                      {sim::attr_lifecycle_duration(), AttributeValue(score_popup_seconds)},
                                      {sim::attr_lifecycle_remove_on_finished(), AttributeValue(true)}});
      !set) {
    return std::unexpected(std::move(set.error()));
  }

  auto animator_type = registry.node_type_or_err(qartore::animator::animator_node_type());
  if (!animator_type) return std::unexpected(std::move(animator_type.error()));
  auto animator = scene.add_typed_node(*popup, qartore::animator::animator_node_type(), Vec3i{0, 0, 0},
                                       Box3i{{0, 0, 0}, {1, 1, 1}}, (*animator_type)->specs);
  if (!animator) return std::unexpected(std::move(animator.error()));
  // Rising means a smaller y, so the 3 rows go in with a minus sign.
  if (auto set = set_all(*scene.node_mut(*animator),
                         {{qartore::animator::attr_animator_translate_to(), AttributeValue(Vec3i{0, -score_popup_rise, 0})},
                          {qartore::animator::attr_animator_duration(), AttributeValue(score_popup_seconds)}});
      !set) {
    return std::unexpected(std::move(set.error()));
  }
  return *popup;
}

// ---- extra lives ------------------------------------------------------------

std::uint8_t extra_lives_for_score(std::int32_t score, std::int32_t& threshold) {
  constexpr std::int32_t top = std::numeric_limits<std::int32_t>::max();
  // A threshold that has saturated was paid when it got there.
  if (score < threshold || threshold == top) return 0;
  std::uint8_t gained = 0;
  // With a score of 25000 and a threshold of 10000, the first turn gives a life and moves the
  // threshold to 20000, the second gives another and moves it to 30000, and the loop ends with 2.
  // The test against top stops it for a score at the maximum, which a saturated threshold can
  // never pass.
  do {
    gained = qartore::core::saturating_add<std::uint8_t>(gained, 1);
    threshold = qartore::core::saturating_add(threshold, extra_life_step);
  } while (score >= threshold && threshold != top);
  return gained;
}

// ---- split-offs -------------------------------------------------------------

std::string split_scorer_id(std::string_view name, std::span<const ScorerState> scorers) {
  const std::string stem = name_slug(name) + ".split";
  // Counting starts at 1 on every call, so a number freed by a removed line is used again: with
  // split2 taken and split1 gone, the next id ends in split1.
  for (std::uint64_t n = 1;; ++n) {
    std::string id = stem + std::to_string(n);
    if (std::ranges::none_of(scorers, [&](const ScorerState& line) { return line.id == id; })) return id;
  }
}

std::uint64_t next_scorer_serial(std::span<const ScorerState> scorers) {
  if (scorers.empty()) return 1;
  // Taken from the largest serial rather than the count, since removed lines leave gaps: serials 1
  // and 4 give 5, where the count plus one would give 3 and could later repeat 4.
  const std::uint64_t largest = std::ranges::max(scorers, {}, &ScorerState::serial).serial;
  return qartore::core::saturating_add<std::uint64_t>(largest, 1);
}

SceneResult<void> adopt_split_snakes(Scene& scene, NodeId world_node, std::vector<EntrantState>& entrants,
                                     std::vector<ScorerState>& scorers,
                                     std::span<const ControlledActorState> controlled,
                                     std::vector<GameSessionEvent>& events) {
  // Ids are gathered and filtered first, and the scene is changed only in the second loop. Sorting
  // keeps the order in which snakes join independent of the order in which descendants lists them.
  std::vector<NodeId> below = scene.descendants(world_node);
  std::ranges::sort(below);
  std::erase_if(below, [&](NodeId id) {
    if (std::ranges::any_of(entrants, [&](const EntrantState& e) { return e.node == id; })) return true;
    if (std::ranges::any_of(controlled, [&](const ControlledActorState& c) { return c.node == id; })) return true;
    const SceneNode* node = scene.node(id);
    if (node == nullptr || node->node_type() != sim::snake_type() || !sim::actor_is_alive(*node)) return true;
    // A spawner's snake belongs to its spawner, which brings it back.
    if (!node->attr_string(sim::attr_spawn_source(), "").empty()) return true;
    return node->attr_string(sim::attr_snake_split_from(), "").empty();
  });

  for (NodeId id : below) {
    const SceneNode* node = scene.node(id);
    if (node == nullptr) continue;
    std::string name = node->attr_string(sim::attr_snake_split_from(), "");
    if (name.empty()) continue;
    ScorerState line;
    line.node = id;
    // Lines pushed on earlier turns count here, so two snakes split off "mamba" in one call can
    // get "mamba.split1" and "mamba.split2", with serials one apart.
    line.id = split_scorer_id(name, scorers);
    line.kind = "snake";
    line.skin = node->attr_string(sim::attr_snake_skin(), "");
    line.scheme = node->attr_string(sim::attr_snake_scheme(), "primary");
    line.serial = next_scorer_serial(scorers);
    line.variant = std::max(node->attr_int(sim::attr_snake_variant(), 0), 0);
    line.name = std::move(name);
    // Serialized before the line is pushed, so a failure here adds no record for this snake.
    auto template_node = qartore::scene::serialize_subtree(scene, id);
    if (!template_node) return std::unexpected(std::move(template_node.error()));
    scorers.push_back(line);

    if (auto set = scene.node_mut(id)->set_attribute(sim::attr_snake_split_from(), AttributeValue::string(""));
        !set) {
      return qartore::scene::scene_fail(qartore::scene::SceneError::attribute(std::move(set.error())));
    }
    EntrantState entrant;
    entrant.node = id;
    entrant.template_node = std::move(*template_node);
    entrant.source = ControllerSource::Ai;
    // A position rather than a pointer, so it survives the growth of scorers, but removing an
    // earlier line shifts what it refers to.
    entrant.scorer = scorers.size() - 1;
    entrant.ephemeral = true;
    entrant.lives = 1;
    // The view has to be taken before the entrant is moved into the list.
    events.emplace_back(event::EntrantJoined{entrant.view(line)});
    entrants.push_back(std::move(entrant));
  }
  return {};
}

}  // namespace qarto::game::session

// The cast tables, the templates built from them and the records of one
// competitor. Population (markers into actors): population.cpp.
#include "qarto/game/session/cast.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qarto/game/session/operations.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::game::session {

namespace {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
namespace sim = qarto::simulation;
using sim::text_value;

// Columns follow CastMember's declaration: id, name, skin, unlock key, variant, bravery, wander
// chance, width, own speed. Only "grassy" has no unlock key, so it is the one character that can
// be chosen with every unlock missing. Skins may repeat: "tube", "grassy" and "wriggler" share
// "blocks" and differ by variant.
constexpr CastMember members[] = {
    {"mamba", "Mamba", "flat", "snake.mamba", 6, 0.85f, 0.08f, 1, std::nullopt},
    {"viper", "Viper", "stripes", "snake.viper", 1, 0.65f, 0.18f, 1, std::nullopt},
    {"rattler", "Rattler", "triangle", "snake.rattler", 4, 0.75f, 0.12f, 1, std::nullopt},
    {"tube", "Tube", "blocks", "snake.tube", 0, 0.95f, 0.03f, 1, std::nullopt},
    {"grassy", "Grassy", "blocks", std::nullopt, 2, 0.35f, 0.24f, 1, std::nullopt},
    {"wriggler", "Wriggler", "blocks", "snake.wriggler", 3, 0.25f, 0.35f, 1, 16.0f},
    {"stringlet", "Stringlet", "skinny", "snake.stringlet", 7, 0.45f, 0.45f, 1, std::nullopt},
    {"maggot", "Maggot", "scales", "snake.maggot", 5, 0.55f, 0.55f, 1, std::nullopt},
    {"classic", "3210", "classic", "snake.classic", 0, 0.5f, 0.1f, 2, 6.0f},
};

// Hop rates: the nearest 32-bit floats to one over each hop's seconds.
constexpr ChickenCastMember chickens[] = {
    {"Henrietta", "brown", -0.8f, static_cast<float>(1.0 / 0.72), 3, 0.12f, 0.03f, false},
    {"McClucksy", "black", 0.9f, static_cast<float>(1.0 / 0.63), 3, 0.24f, 0.08f, true},
    {"Ginger", "orange", -0.5f, static_cast<float>(1.0 / 0.72), 3, 0.16f, 0.02f, false},
    {"Hennifer", "yellow", -0.25f, static_cast<float>(1.0 / 0.63), 3, 0.18f, 0.10f, false},
    {"Chikorita", "green", 0.1f, static_cast<float>(1.0 / 0.72), 3, 0.12f, 0.03f, false},
    {"Rocky", "red", 0.3f, static_cast<float>(1.0 / 0.45), 3, 0.28f, 0.14f, true},
    {"Henry", "greyblue", -0.3f, static_cast<float>(1.0 / 0.9), 3, 0.34f, 0.12f, true},
    {"Foghorn", "white", 0.6f, static_cast<float>(1.0 / 0.81), 3, 0.28f, 0.05f, true},
};

// The simulation's speed when a snake names none.
constexpr float default_snake_speed = 8.0f;


}  // namespace

std::span<const CastMember> cast_members() { return members; }
std::span<const ChickenCastMember> chicken_cast_members() { return chickens; }

// A linear, case-sensitive search that returns a copy. An unknown id, such as a stale setting,
// gives nullopt, and the choice of a fallback is the caller's.
std::optional<CastMember> cast_member(std::string_view id) {
  for (const CastMember& member : members) {
    if (member.id == id) return member;
  }
  return std::nullopt;
}

// The result fits the `inverted` argument of snake_template_from_cast. The same set has to be
// passed for a whole cast: the first "mamba" gives false, the second and any later one true.
bool scheme_for_character(std::set<std::string, std::less<>>& taken, std::string_view id) {
  return !taken.emplace(id).second;
}

// Optional attributes are written only when they differ from the plain case. A missing scheme is
// later read as "primary" by entrant_from_template, and a missing speed leaves the simulation's
// default in force.
SerializedNode snake_template_from_cast(const CastMember& member, float speed_factor, bool inverted) {
  SerializedNode out(sim::snake_type());
  out.set(qartore::scene::attr_node_name(), text_value(member.display_name));
  out.set(sim::attr_snake_skin(), text_value(member.skin));
  out.set(sim::attr_snake_variant(), AttributeValue(static_cast<std::int32_t>(member.variant)));
  if (inverted) out.set(sim::attr_snake_scheme(), text_value("inverted"));
  out.set(sim::attr_ai_bravery(), AttributeValue(member.bravery));
  out.set(sim::attr_ai_wander_chance(), AttributeValue(member.wander_chance));
  // A factor within float epsilon of 1 counts as unscaled, so the table's speed is written exactly
  // as it stands and a character without one gets no speed attribute.
  const bool scaled = std::fabs(speed_factor - 1.0f) > std::numeric_limits<float>::epsilon();
  // With a factor of 1.5, "wriggler" goes from 16 to 24 and "mamba", which has no speed of its
  // own, gets 1.5 × 8 = 12. With a factor of 1, "wriggler" keeps 16 and "mamba" carries no speed.
  if (member.speed) {
    out.set(sim::attr_snake_speed(), AttributeValue(scaled ? speed_factor * *member.speed : *member.speed));
  } else if (scaled) {
    out.set(sim::attr_snake_speed(), AttributeValue(speed_factor * default_snake_speed));
  }
  if (member.width > 1) out.set(sim::attr_snake_width(), AttributeValue(member.width));
  return out;
}

SerializedNode player_snake_template(const PlayerSettings& player, const CastMember& member, float speed_factor) {
  // The human's snake is never inverted, whatever characters the computer snakes use.
  SerializedNode out = snake_template_from_cast(member, speed_factor, false);
  // Must follow the cast template, which has already written the character's display name under
  // the same attribute.
  out.set(qartore::scene::attr_node_name(), text_value(player.effective_name()));
  out.set(sim::attr_actor_player(), AttributeValue(true));
  return out;
}

SerializedNode chicken_template_from_cast(const ChickenCastMember& member) {
  SerializedNode out(sim::chicken_type());
  out.set(qartore::scene::attr_node_name(), text_value(member.name));
  out.set(sim::attr_chicken_color(), text_value(member.color));
  out.set(sim::attr_chicken_sex(), text_value(member.male ? "m" : "f"));
  out.set(sim::attr_ai_cockiness(), AttributeValue(member.cockiness));
  out.set(sim::attr_ai_wander_chance(), AttributeValue(member.wander_chance));
  out.set(sim::attr_chicken_hesitation(), AttributeValue(member.hesitation));
  out.set(sim::attr_chicken_speed(), AttributeValue(member.speed));
  out.set(sim::attr_chicken_height(), AttributeValue(member.height));
  // The contact attributes are the same for every chicken and so do not come from the table.
  out.set(sim::attr_contact_shape(), text_value("feet"));
  out.set(sim::attr_contact_solid(), AttributeValue(true));
  out.set(sim::attr_contact_damage(), text_value("crush"));
  return out;
}

// The name comes from the template in every case, while the looks come from the live node when the
// scene holds it and from the template when no node was given. A node id the scene does not hold
// takes neither branch, so the skin keeps the record's default.
std::pair<EntrantState, ScorerState> entrant_from_template(const Scene& scene, std::optional<NodeId> node,
                                                           const SerializedNode& template_node, std::uint8_t lives,
                                                           ControllerSource source, std::uint64_t serial,
                                                           std::size_t scorer_index) {
  ScorerState line;
  line.node = node;
  line.name = template_node.serialized_string(qartore::scene::attr_node_name(), "");
  // Derived from the name alone, so competitors with equal names get equal ids.
  // register_world_scorers matches lines by this id.
  line.id = name_slug(line.name);
  line.kind = "snake";
  const qartore::scene::SceneNode* live = node ? scene.node(*node) : nullptr;
  if (live != nullptr) {
    line.skin = live->attr_string(sim::attr_snake_skin(), "");
    line.variant = live->attr_int(sim::attr_snake_variant(), 0);
    line.scheme = live->attr_string(sim::attr_snake_scheme(), "primary");
  } else if (!node) {
    line.skin = template_node.serialized_string(sim::attr_snake_skin(), "");
    line.variant = template_node.serialized_int(sim::attr_snake_variant(), 0);
    // The empty fallback becomes "primary" a few lines below, together with a scheme that is
    // present but empty.
    line.scheme = template_node.serialized_string(sim::attr_snake_scheme(), "");
  }
  // Scene data may hold a negative variant; it counts as 0.
  line.variant = std::max(line.variant, 0);
  if (line.scheme.empty()) line.scheme = "primary";
  line.serial = serial;

  EntrantState entrant;
  entrant.node = node;
  entrant.template_node = template_node;
  entrant.source = source;
  // Only an index is stored, so the caller must put the returned line at exactly this position in
  // the scorer list, or the entrant will point to another competitor's line.
  entrant.scorer = scorer_index;
  entrant.lives = lives;
  return {std::move(entrant), std::move(line)};
}

// Unlike the snake's record, this one prefers the live node's name, and a node id the scene does
// not hold falls back to the template just as no node does.
ScorerState chicken_scorer_from_template(const Scene& scene, std::optional<NodeId> node,
                                         const SerializedNode& template_node, std::uint64_t serial) {
  const qartore::scene::SceneNode* live = node ? scene.node(*node) : nullptr;
  ScorerState line;
  line.node = node;
  const std::string live_name = live != nullptr ? live->attr_string(qartore::scene::attr_node_name(), "") : "";
  // An empty live name counts as no name, so an unnamed node still gets the template's.
  line.name = !live_name.empty()
                  ? live_name
                  : template_node.serialized_string(qartore::scene::attr_node_name(), "");
  line.id = name_slug(line.name);
  line.kind = "chicken";
  // The chicken's color stands in the skin field. A live node without a color counts as "white",
  // whereas a template without one leaves the field empty.
  line.skin = live != nullptr
                  ? live->attr_string(sim::attr_chicken_color(), "white")
                  : template_node.serialized_string(sim::attr_chicken_color(), "");
  line.scheme = "primary";
  line.serial = serial;
  return line;
}

}  // namespace qarto::game::session

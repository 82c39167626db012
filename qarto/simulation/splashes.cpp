/*
 * Turns a splash style, a snake's look or a lightning strike into serialized nodes wrapped in
 * scene commands; the scene itself is only read here. A splash goes from preset to node to
 * command, so other callers can pass their own preset straight to the node builder. Lightning
 * works out its column and height from the parent's bounds and the generator, then fills in its
 * node directly. Both kinds of node get their lifecycle attributes from the same helper, with the
 * duration decided by the caller.
 */
#include "qarto/simulation/splashes.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec3f;
using qartore::core::Vec3i;
using qartore::render::Color;
using qartore::scene::SceneCommand;
using qartore::scene::SerializedNode;

namespace {

// Sets both the downward velocity and the time allowed for the fall, so a change here keeps the
// two in step.
constexpr float bolt_speed = 14.0f;

// Keeps the order of the texts and tags the list with the string kind, which stays known even when
// the list is empty.
AttributeValue text_list(const std::vector<std::string>& texts) {
  std::vector<AttributeValue> items;
  items.reserve(texts.size());
  for (const std::string& t : texts) items.push_back(AttributeValue::string(t));
  return AttributeValue::list(KindIndex::String, std::move(items));
}

// The arguments come in a different order from the preset's fields: colour before duration here,
// duration and the paired flag before colour there. The second colour is left at its default,
// since an unpaired preset never has it read.
SplashPreset one_colour(std::vector<std::string> glyphs, std::int32_t radius, Color color, float duration) {
  return {std::move(glyphs), radius, duration, false, color, {}};
}

// The lifecycle of a node that removes itself when its time is up.
void add_self_removing_life(SerializedNode& node, float duration, std::string_view state) {
  node.set(attr_lifecycle_enabled(), AttributeValue(true));
  node.set(attr_lifecycle_age(), AttributeValue(0.0f));
  node.set(attr_lifecycle_duration(), AttributeValue(duration));
  node.set(attr_lifecycle_remove_on_finished(), AttributeValue(true));
  node.set(attr_lifecycle_state(), text_value(state));
}

}  // namespace

// The two feather styles differ only in how long they last, 1.2 s against 0.8 s.
std::optional<SplashPreset> splash_style_preset(std::string_view style) {
  const Color feathers{230, 220, 140};
  if (style == "water") return one_colour({"💦", "💧"}, 1, Color{120, 190, 240}, 1.2f);
  if (style == "rustle") return one_colour({"🌿", "🍀", "🍃"}, 2, Color{0, 200, 0}, 1.2f);
  if (style == "feathers") return one_colour({"🪶"}, 1, feathers, 1.2f);
  if (style == "feathers_small") return one_colour({"🪶"}, 1, feathers, 0.8f);
  return std::nullopt;
}

// The colours are copied out of the snake's present appearance, so the preset no longer depends on
// the node once it is returned.
SplashPreset snake_chunk_splash_preset(const qartore::scene::SceneNode& snake) {
  const skins::BodyColors colors = snake_appearance(snake).body_colors();
  return {{"▘", "▝", "▖", "▗", "▚", "▞", "▀", "▄", "▌", "▐"}, 2, 1.2f, true, colors.body, colors.shade};
}

SerializedNode splash_node(std::int32_t x, std::int32_t y, const SplashPreset& preset) {
  // The raised radius feeds both the bounds and the radius attribute below, so the two agree even
  // for a preset with radius 0 or less.
  const std::int32_t r = std::max(preset.radius, 1);
  const auto [left, up, width, height] = splash_geometry(r);
  SerializedNode node(splash_type());
  // The box starts left of and above the node's own position, which lets the position stay the
  // target cell itself.
  node.set(qartore::scene::attr_bounds(), AttributeValue(Box3i{{-left, -up, 0}, {width, height, 1}}));
  node.set(qartore::scene::attr_local_position(), AttributeValue(Vec3i{x, y, 0}));
  node.set(attr_effect_glyphs(), text_list(preset.glyphs));
  // Exactly one of the two colour attributes is written: the list for a pair, the single value
  // otherwise.
  if (preset.paired) {
    node.set(attr_effect_colors(),
             AttributeValue::list(KindIndex::Color, {AttributeValue(preset.color), AttributeValue(preset.second_color)}));
  } else {
    node.set(attr_effect_color(), AttributeValue(preset.color));
  }
  node.set(attr_effect_radius(), AttributeValue(r));
  // Not-a-number fails the comparison and is raised too.
  add_self_removing_life(node, preset.duration >= 0.001f ? preset.duration : 0.001f, "effect.splash");
  return node;
}

// The parent is not looked up here; its id is only carried in the command.
SceneCommands spawn_splash_commands(NodeId parent, std::int32_t x, std::int32_t y, std::string_view style) {
  const std::optional<SplashPreset> preset = splash_style_preset(style);
  if (!preset) return {};
  return {SceneCommand::AddSerializedChild{parent, splash_node(x, y, *preset)}};
}

SceneCommands spawn_lightning_commands(const qartore::scene::Scene& scene, NodeId parent, std::int32_t x,
                                       std::int32_t y, std::int32_t n, SimpleRng& rng) {
  using qartore::core::saturating_add;
  using qartore::core::saturating_mul;
  using qartore::core::saturating_sub;
  // Checked before any draw, so a failed call leaves the generator's sequence as it was.
  const qartore::scene::SceneNode* holder = scene.node(parent);
  if (!holder) return {};
  const Box3i bounds = holder->effective_bounds();
  const std::int32_t first = bounds.origin.x;
  // The last column inside the parent: origin 10 and width 80 give 89. A width of 0 would give 9,
  // so it is raised to 10, because clamp needs its upper limit no lower than its lower one.
  const std::int32_t last = std::max(saturating_sub(saturating_add(first, bounds.size.width), 1), first);

  // The remainder is taken unsigned, giving 0 to 16, and so a shift of -8 to 8. This draw comes
  // before the one for the height; swapping them would change the bolts that a given generator
  // state produces.
  const auto jitter = static_cast<std::int32_t>(static_cast<std::uint32_t>(rng.next() >> 32) % 17u) - 8;
  const std::int32_t column = std::clamp(saturating_add(x, jitter), first, last);

  // With n = 5 the fall lies between 10 and 15 rows: the span is 6 and the remainder 0 to 5 is
  // added to 10. For a huge n both products saturate to the same limit, the span becomes 1 and the
  // fall is that limit.
  const std::int32_t m = std::max(n, 1);
  const std::int32_t longest = saturating_mul(m, 3);
  const std::int32_t shortest = std::min(saturating_mul(m, 2), longest);
  const auto span = static_cast<std::uint32_t>(std::max(longest - shortest + 1, 1));
  const std::int32_t fall = shortest + static_cast<std::int32_t>(static_cast<std::uint32_t>(rng.next() >> 32) % span);
  const std::int32_t top = saturating_sub(y, fall);

  SerializedNode bolt(lightning_type());
  bolt.set(qartore::scene::attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, {2, 1, 1}}));
  bolt.set(qartore::scene::attr_local_position(), AttributeValue(Vec3i{column, top, 0}));
  // The simulated position starts at the same column and row as the integer position above; both
  // must change together.
  bolt.set(attr_sim_position(), AttributeValue(Vec3f{static_cast<float>(column), static_cast<float>(top), 0.0f}));
  bolt.set(attr_sim_velocity(), AttributeValue(Vec3f{0.0f, bolt_speed, 0.0f}));
  bolt.set(attr_sim_glyph(), AttributeValue::string("⚡"));
  bolt.set(attr_sim_fg(), AttributeValue(Color{128, 128, 0}));
  // The time to reach the target row plus four seconds: a fall of 14 rows takes 1 s, so the
  // duration is 5 s.
  add_self_removing_life(bolt, static_cast<float>(fall) / bolt_speed + 4.0f, "lightning");
  bolt.set(attr_contact_sensor(), AttributeValue(true));
  bolt.set(attr_contact_category(), AttributeValue::string("lightning"));
  bolt.set(attr_contact_filter(), AttributeValue::string("*"));
  bolt.set(attr_contact_damage(), AttributeValue::string("zap"));
  // One string holds all the target names, separated by spaces.
  bolt.set(attr_contact_damage_targets(), AttributeValue::string("snake chicken chick"));
  bolt.set(attr_contact_shape(), AttributeValue::string("bounds"));
  return {SceneCommand::AddSerializedChild{parent, std::move(bolt)}};
}

}  // namespace qarto::simulation

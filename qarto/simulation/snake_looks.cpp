/*
 * Derives a snake's drawn skin, its kind of death and its tongue phase from attributes stored on
 * its node. Each reader fetches its attributes through thread-local slots and puts a default in
 * place of a missing value. The death tests combine the actor's state with its animation, and
 * snake_render_appearance builds on them to change the skin that snake_appearance reports.
 */
#include "qarto/simulation/snake_looks.hpp"

#include <cstdint>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::scene::SceneNode;
using skins::SnakeSkin;

namespace {

// The engine hands this id out by value; the slots keep it by reference.
const qartore::attributes::AttributeId& actor_animation() {
  // The static is set up once and stays in place between calls, so the slots can go on referring
  // to it.
  static const qartore::attributes::AttributeId id = qartore::animator::attr_actor_animation();
  return id;
}

bool dying(const SceneNode& node) {
  thread_local const AttributeSlot state(attr_actor_state());
  return state.read_str(node, "alive") == "dying";
}

// A missing animation reads as "die" here, so callers cannot tell it from a stored one;
// is_unwind_dying needs that difference and looks at the slot itself.
std::string_view animation(const SceneNode& node) {
  thread_local const AttributeSlot slot(actor_animation());
  return slot.read_str(node, "die");
}

}  // namespace

std::uint64_t snake_variant(const SceneNode& node) {
  thread_local const AttributeSlot slot(attr_snake_variant());
  const std::int32_t variant = slot.read_int(node, 0);
  // The sign is tested before the cast, since -1 would otherwise wrap and give 7. Above 0 the
  // values repeat every eight: 8 gives 0 and 9 gives 1.
  return variant < 1 ? 0 : static_cast<std::uint64_t>(variant) & 7u;
}

skins::SnakeAppearance snake_appearance(const SceneNode& node) {
  // Read for every snake at every step and picture: the slots find the
  // attributes where the last snake held them.
  thread_local const AttributeSlot skin(attr_snake_skin());
  thread_local const AttributeSlot scheme(attr_snake_scheme());
  skins::SnakeAppearance appearance;
  appearance.skin = skins::snake_skin_from_name(skin.read_str(node, "blocks")).value_or(SnakeSkin::Blocks);
  appearance.variant = snake_variant(node);
  appearance.inverted = scheme.read_str(node, "primary") == "inverted";
  return appearance;
}

skins::SnakeAppearance snake_render_appearance(const SceneNode& node) {
  skins::SnakeAppearance appearance = snake_appearance(node);
  // Only the skin is replaced; the variant is already within three bits and the scheme stays as
  // read.
  if (is_squash_dying(node)) {
    appearance.skin = SnakeSkin::Noodle;
    appearance.variant &= 7u;
  }
  return appearance;
}

bool is_squash_dying(const SceneNode& node) { return dying(node) && animation(node) == "squash"; }

bool is_zap_animated(const SceneNode& node) { return animation(node) == "zap"; }

// A dying snake with no stored animation, or one that is not text, does not count as unwinding.
bool is_unwind_dying(const SceneNode& node) {
  thread_local const AttributeSlot slot(actor_animation());
  const AttributeValue* stored = slot.find(node);
  const std::string* text = stored ? stored->get_if<std::string>() : nullptr;
  return dying(node) && text && *text == "die";
}

std::optional<float> tongue_phase(const SceneNode& node) {
  thread_local const AttributeSlot state(attr_actor_state()), tongue(attr_snake_tongue_phase());
  // Only a living snake shows its tongue; one that unwinds is dying.
  if (state.read_str(node, "alive") != "alive") return std::nullopt;
  const SnakeSkin skin = snake_appearance(node).skin;
  if (skin == SnakeSkin::Classic || skin == SnakeSkin::Sausage) return std::nullopt;
  const AttributeValue* stored = tongue.find(node);
  // Starts outside the accepted range, so a missing value or one of another type ends as no phase.
  float phase = -1.0f;
  // Whole numbers are accepted as well: 0 gives phase 0.0, while 1 falls outside the range.
  if (const std::int32_t* whole = stored ? stored->get_if<std::int32_t>() : nullptr) phase = static_cast<float>(*whole);
  if (const float* fraction = stored ? stored->get_if<float>() : nullptr) phase = *fraction;
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(phase >= 0.0f && phase < 1.0f)) return std::nullopt;
  return phase;
}

}  // namespace qarto::simulation

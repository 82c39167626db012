/*
 * Decides which node may eat which and turns a meal into scene commands. A node's attributes are
 * parsed into an `Eating` profile, whose kinds are matched as bits, and `can_eat` weighs the
 * eater's profile and width against the prey's. `meal_commands` builds what the eater gains, and
 * `whole_meal_commands` wraps it with the prey's own events and removal. Neither of these two asks
 * `can_eat`, so the caller has to judge first. All commands are built from the scene as it was
 * before any of them is applied.
 */
#include "qarto/simulation/eating.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>
#include <string>
#include <utility>

#include "qarto/scene/event.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/scene_stamp.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::core::Vec3i;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;
namespace event = qarto::scene::game_event;

namespace {

// The words, by code.
constexpr std::array<std::string_view, 19> kind_words = {
    "none", "animal", "snake", "sausage", "bird", "chicken", "fish", "mammal", "snail", "worm",
    "object", "car", "food", "veg", "corn", "fruit", "apple", "cherry", "meal",
};

// The kind's code is its bit position, so a 32-bit word has room for codes up to 31.
constexpr std::uint32_t bit(FoodKind k) { return std::uint32_t{1} << static_cast<unsigned>(k); }

// The categories a kind also counts as, beyond itself (the whole relation), by code.
constexpr std::array<std::uint32_t, 19> also_counts_as = [] {
  using enum FoodKind;
  // Kinds without a row, such as animal or food, stay zero and count only as themselves. Each row
  // must name every wider category, because lookups do not follow the relation further: without
  // the food bit in its row, corn would match "veg" but not "food".
  std::array<std::uint32_t, 19> t{};
  const auto row = [&](FoodKind k, std::uint32_t categories) { t[static_cast<std::size_t>(k)] = categories; };
  row(Snake, bit(Animal));
  row(Sausage, bit(Animal) | bit(Snake));
  row(Bird, bit(Animal));
  row(Chicken, bit(Animal) | bit(Bird));
  row(Fish, bit(Animal));
  row(Mammal, bit(Animal));
  row(Snail, bit(Animal));
  row(Worm, bit(Animal));
  row(Car, bit(Object));
  row(Veg, bit(Food));
  row(Corn, bit(Veg) | bit(Food));
  row(Fruit, bit(Food));
  row(Apple, bit(Fruit) | bit(Food));
  row(Cherry, bit(Fruit) | bit(Food));
  row(Meal, bit(Food));
  return t;
}();

// The kinds of a list of texts, read in place: the actor rules read every
// snake's and chick's profile each step.
FoodKinds parse_all(const SceneNode& node, const AttributeSlot& slot) {
  // A missing attribute, a value that is not a list, or a list of anything but strings gives an
  // empty set. An unknown word is inserted as None, which `counts` masks out.
  FoodKinds out;
  const AttributeValue* value = slot.find(node);
  const auto* list = value ? value->get_if<qartore::attributes::AttributeList>() : nullptr;
  if (!list || list->kind != qartore::attributes::AttributeKind(qartore::attributes::KindIndex::String)) return out;
  for (const AttributeValue& item : list->items) {
    if (const auto* word = item.get_if<std::string>()) out.insert(parse_food_kind(*word));
  }
  return out;
}

// A missing or misspelt rule ends as Never, so a node can be eaten only when it states a known
// rule.
SizeRule parse_size_rule(std::string_view word) {
  if (word == "larger") return SizeRule::Larger;
  if (word == "at-least") return SizeRule::AtLeast;
  if (word == "minimum") return SizeRule::Minimum;
  return SizeRule::Never;
}

SceneCommand emit_to(NodeId target, scene::GameEvent e) {
  return SceneCommand::EmitEvent{scene::scene_event_kind(std::move(e)), target};
}

SceneCommand set_attr(NodeId node, const qartore::attributes::AttributeId& id, AttributeValue value) {
  return SceneCommand::SetAttribute{node, id, std::move(value)};
}

Vec3i effective_position(const SceneNode& node) { return node.effective_position(); }

// The width class a "next-width" prey of that width leads to: the class
// above it, 8 at the top.
std::int32_t next_width_target(std::int32_t prey_width) {
  return next_snake_width(prey_width, widest_snake).value_or(widest_snake);
}

// Zero stands for a corpse or an unknown stage, and `whole_meal_commands` takes it as a refusal.
std::int32_t chick_points(std::string_view stage) {
  if (stage == "egg") return 1;
  if (stage == "hatching") return 2;
  if (stage == "chick") return 3;
  return 0;
}

}  // namespace

FoodKind parse_food_kind(std::string_view word) {
  // Read for every actor and every diet word at every step: the size and the
  // first letter part nearly every pair before the words are compared.
  if (word.empty()) return FoodKind::None;
  // The index is cast straight to the kind, so the words must stay in the order of the enum.
  // Starting at 1 leaves "none" to the final return, where unknown words also end.
  for (std::size_t code = 1; code < kind_words.size(); ++code) {
    const std::string_view known = kind_words[code];
    if (known.size() == word.size() && known.front() == word.front() && known == word) return static_cast<FoodKind>(code);
  }
  return FoodKind::None;
}

// The relation runs one way: a chicken matches the category bird, but a bird does not match
// chicken.
bool food_kind_matches(FoodKind kind, FoodKind category) {
  if (kind == FoodKind::None || category == FoodKind::None) return false;
  if (kind == category) return true;
  return (also_counts_as[static_cast<std::size_t>(kind)] & bit(category)) != 0;
}

// Tests the kind and its wider categories against the whole set at once. With only "food" in the
// set, an apple carries the apple, fruit and food bits, and the shared food bit makes it count.
bool FoodKinds::counts(FoodKind kind) const {
  if (kind == FoodKind::None) return false;
  // None's own bit stands for no category.
  const std::uint32_t categories = bit(kind) | also_counts_as[static_cast<std::size_t>(kind)];
  return (bits_ & categories & ~bit(FoodKind::None)) != 0;
}

namespace {

// Read for every actor by the actor rules at every step.
struct EatingSlots {
  AttributeSlot kind{attr_edible_kind()};
  AttributeSlot diet{attr_eating_diet()};
  AttributeSlot excludes{attr_eating_excludes()};
  AttributeSlot stage{attr_chick_stage()};
  AttributeSlot rule{attr_edible_rule()};
  AttributeSlot minimum_width{attr_edible_min_width()};
  AttributeSlot size{attr_edible_size()};
};

}  // namespace

namespace {

// The kind and the size rule: all a prey is refused by.
void read_as_prey(const SceneNode& node, const EatingSlots& slots, Eating& out) {
  // A missing kind reads as "none", which no diet accepts. A chick corpse keeps the profile's
  // default size rule, whatever rule its node states.
  out.kind = parse_food_kind(slots.kind.read_str(node, "none"));
  const bool corpse = node.node_type() == chick_type() && slots.stage.read_str(node, "") == "corpse";
  if (!corpse) out.size_rule = parse_size_rule(slots.rule.read_str(node, "never"));
}

// The rest of the profile.
void read_the_rest(const SceneNode& node, const EatingSlots& slots, Eating& out) {
  // Runs after `read_as_prey`, because the minimum width is read only when the size rule found
  // there asks for it. Minimum width and edible size are raised to at least 1; a snake's width
  // comes from its body instead.
  out.diet = parse_all(node, slots.diet);
  out.excludes = parse_all(node, slots.excludes);
  if (out.size_rule == SizeRule::Minimum) out.minimum_width = std::max(slots.minimum_width.read_int(node, 1), 1);
  out.width = node.node_type() == snake_type() ? snake_width(node) : std::max(slots.size.read_int(node, 1), 1);
}

}  // namespace

Eating Eating::read(const SceneNode& node) {
  thread_local const EatingSlots slots;
  Eating out;
  read_as_prey(node, slots, out);
  read_the_rest(node, slots, out);
  return out;
}

namespace {

// Every attribute a profile reads, `snake_width`'s included.
const std::array<const qartore::attributes::AttributeId*, 10>& profile_ids() {
  // `read_kept` notices only writes to the attributes listed here. When a profile starts to read
  // another one, it has to be added, with the array sizes here and in `KeptProfile`, or an
  // outdated profile would be returned.
  static const std::array<const qartore::attributes::AttributeId*, 10> ids{
      &attr_edible_kind(),      &attr_eating_diet(),     &attr_eating_excludes(), &attr_chick_stage(),
      &attr_edible_rule(),      &attr_edible_min_width(), &attr_edible_size(),     &attr_snake_width(),
      &attr_snake_max_width(),  &attr_snake_growth_limit()};
  return ids;
}

struct KeptProfile {
  NodeId id;
  const void* specs = nullptr;  // the node's spec list when read
  std::array<std::size_t, 10> at{};  // the spec index of each of `profile_ids`
  std::uint64_t writes = 0;  // the writes counted at those indices then
  Eating eating;

  // One sum stands for all ten counters: a write to any of these attributes moves it, and the
  // profile no longer passes as current. The indices mean something only for the spec list they
  // were taken from.
  std::uint64_t writes_now(const SceneNode& node) const {
    std::uint64_t sum = 0;
    for (const std::size_t i : at) sum += node.writes_of(i);
    return sum;
  }
};

// The profiles read since the scene's lookup counter last moved; a handful
// of actors, found by a short search.
struct KeptProfiles {
  SceneStamp stamp;
  std::vector<KeptProfile> kept;
};

constexpr std::size_t most_kept_profiles = 64;

}  // namespace

// Gives the same profile as `read`, but parses the attributes again only when something it depends
// on has changed. The memo is kept per thread and per scene.
Eating Eating::read_kept(const Scene& scene, const SceneNode& node) {
  thread_local SceneMemos<KeptProfiles> memos;
  KeptProfiles& profiles = memos.of(scene);
  if (profiles.stamp.renew(scene)) profiles.kept.clear();
  const void* specs = &node.specs();
  const auto found = std::ranges::find(profiles.kept, node.id(), &KeptProfile::id);
  // The spec list is compared before the writes are summed, because the stored indices belong to
  // that list and could point at other attributes in a new one.
  if (found != profiles.kept.end() && found->specs == specs && found->writes == found->writes_now(node)) {
    return found->eating;
  }
  if (found == profiles.kept.end() && profiles.kept.size() >= most_kept_profiles) profiles.kept.clear();
  KeptProfile& entry = found != profiles.kept.end() ? *found : profiles.kept.emplace_back();
  entry.id = node.id();
  entry.specs = specs;
  // Indices first, then the write count taken at them, then the profile, so that the three
  // describe the same state of the node.
  for (std::size_t i = 0; i < entry.at.size(); ++i) entry.at[i] = spec_index(node, *profile_ids()[i]);
  entry.writes = entry.writes_now(node);
  entry.eating = read(node);
  return entry.eating;
}

// Kind and size rule are read first because they alone can rule a prey out; for most inedible
// nodes the diet lists are then never parsed.
std::optional<Eating> Eating::read_prey(const SceneNode& node) {
  thread_local const EatingSlots slots;
  Eating out;
  read_as_prey(node, slots, out);
  if (out.kind == FoodKind::None || out.size_rule == SizeRule::Never) return std::nullopt;
  read_the_rest(node, slots, out);
  return out;
}

// Exclusions win over the diet: an eater with diet "food" that excludes "veg" refuses corn but may
// take an apple. An empty diet accepts nothing. The widths come as arguments, not from the
// profiles. At equal widths Larger refuses and AtLeast accepts, while Minimum ignores the prey's
// width.
bool Eating::can_eat(const Eating& eater, std::int32_t eater_width, const Eating& prey, std::int32_t prey_width) {
  if (eater.excludes.counts(prey.kind)) return false;
  if (!eater.diet.counts(prey.kind)) return false;
  switch (prey.size_rule) {
    case SizeRule::Never: return false;
    case SizeRule::Larger: return eater_width > prey_width;
    case SizeRule::AtLeast: return eater_width >= prey_width;
    case SizeRule::Minimum: return eater_width >= prey.minimum_width;
  }
  return false;
}

SceneCommands meal_commands(const Scene& scene, NodeId eater, NodeId prey, std::int32_t prey_width, std::int32_t growth,
                            std::int32_t points) {
  SceneCommands out;
  const SceneNode* food = scene.node(prey);
  if (!food) return out;
  append(out, snake_adjust_length_commands(scene, eater, growth));

  const SceneNode* snake = scene.node(eater);
  if (snake && snake->node_type() == snake_type() && food->attr_str(attr_edible_growth(), "length") == "next-width") {
    const std::int32_t maximum = std::max(snake->attr_int(attr_snake_max_width(), widest_snake), 1);
    // The target is capped by the eater's own maximum, and the growth limit is then raised to
    // reach it but never lowered below it. For a prey of width 8, a maximum of 6 and a stored
    // limit of 4, the target is min(8, 6) = 6 and the limit max(4, 6) = 6.
    const std::int32_t target = std::min(next_width_target(prey_width), maximum);
    const std::int32_t limit = std::min(std::max(snake->attr_int(attr_snake_growth_limit(), widest_snake), target), widest_snake);
    // The scene still holds the length from before the adjustment commands above, so the growth is
    // added to it here. The length is then set outright: the grown length, or the length the
    // target width needs if that is more. Saturating addition keeps a huge growth from
    // overflowing.
    const std::int32_t grown = qartore::core::saturating_add(snake->attr_int(attr_snake_length(), 1), growth);
    out.push_back(set_attr(eater, attr_snake_growth_limit(), AttributeValue(limit)));
    out.push_back(set_attr(eater, attr_snake_length(), AttributeValue(std::max(grown, snake_length_for_width(target)))));
  }

  // The score shows at the prey's rounded `sim.position` when it has one, else at its effective
  // position.
  const std::optional<qartore::core::Vec3f> at = sim_position(*food);
  const Vec3i cell = at ? sim_point(*food) : effective_position(*food);
  out.push_back(emit_to(eater, event::ScoreRequest{cell, eater, points}));

  // The event carries copies of the prey's texts, so a receiver need not find the prey in the
  // scene. Stage and skin are filled in only for chicks and snakes.
  event::ActorEaten eaten;
  eaten.food_kind = std::string(food->attr_str(attr_edible_kind(), "none"));
  if (food->node_type() == chick_type()) eaten.chick_stage = std::string(food->attr_str(attr_chick_stage(), "egg"));
  if (food->node_type() == snake_type()) eaten.skin = std::string(food->attr_str(attr_snake_skin(), "blocks"));
  eaten.eater = eater;
  eaten.eaten = prey;
  eaten.prey_width = prey_width;
  eaten.growth = growth;
  out.push_back(emit_to(eater, std::move(eaten)));
  // Sent to the eater: a whole prey is destroyed by the same commands.
  if (const std::string_view sound = food->attr_str(attr_contact_sound(), ""); !sound.empty()) {
    out.push_back(emit_to(eater, event::SoundRequest{std::string(sound), 1.0f, 1.0f}));
  }
  return out;
}

SceneCommands whole_meal_commands(const Scene& scene, NodeId eater, NodeId prey) {
  SceneCommands out;
  const SceneNode* food = scene.node(prey);
  if (!food) return out;
  // Only a stored false refuses the meal; a missing or non-boolean value lets it go on. Since a
  // whole meal sets this flag to false, a prey cannot be eaten again once those commands are
  // applied.
  const AttributeValue* enabled = food->stored_attribute(attr_contact_enabled());
  if (enabled && enabled->get_if<bool>() && !*enabled->get_if<bool>()) return out;

  const Eating profile = Eating::read(*food);
  // Growth and score read 1 when missing and are floored at 0, so a prey never shrinks its eater
  // or costs it points.
  const std::int32_t growth = std::max(food->attr_int(attr_food_growth(), 1), 0);
  std::int32_t points = 0;
  if (food->node_type() == chick_type()) {
    // A chick's points come from its stage, not from its score attribute. A stage worth nothing
    // ends the meal before any command exists, leaving the prey in place.
    points = chick_points(food->attr_str(attr_chick_stage(), "egg"));
    if (points == 0) return out;
  } else {
    points = std::max(food->attr_int(attr_sim_score(), 1), 0);
  }
  append(out, meal_commands(scene, eater, prey, profile.width, growth, points));

  if (food->node_type() == food_type()) {
    // These events go to the prey itself, so they are placed ahead of its destroy request.
    out.push_back(emit_to(prey, event::FoodEaten{std::string(food->attr_str(attr_sim_glyph(), "")), eater}));
    if (food->attr_bool(attr_food_spawns_lightning(), false)) {
      out.push_back(emit_to(prey, event::LightningRequest{eater, effective_position(*food)}));
    }
  }
  // Contact goes off before the destroy request, so the prey is already out of play when that
  // request is handled.
  out.push_back(set_attr(prey, attr_contact_enabled(), AttributeValue(false)));
  out.push_back(emit_to(prey, event::DestroyRequest{prey}));
  return out;
}

}  // namespace qarto::simulation

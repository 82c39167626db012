// What may eat what, and what a meal does. Every node that eats or can be
// eaten describes itself by a food kind, the kinds it eats and refuses, and a
// size rule telling how big an eater must be; `Eating::can_eat` compares an
// eater with a prey, and the meal builders return the commands of a meal
// (growth, next-width growth, score, mouth effect, removal of a whole prey).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "qarto/simulation/snake_commands.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// Codes in the order of the scene documents' choice list; words compare byte
// for byte, and any other word is None.
enum class FoodKind : std::uint8_t {
  None = 0, Animal, Snake, Sausage, Bird, Chicken, Fish, Mammal, Snail, Worm,
  Object, Car, Food, Veg, Corn, Fruit, Apple, Cherry, Meal,
};

FoodKind parse_food_kind(std::string_view word);
// Whether the kind counts as the category: itself, or the categories its
// table row lists. None matches nothing, either way round.
bool food_kind_matches(FoodKind kind, FoodKind category);

// A set of food kinds, a bit per code: every actor's diet and refusals are
// read at every step, and lists of them cost an allocation each.
class FoodKinds {
 public:
  constexpr FoodKinds() = default;
  constexpr FoodKinds(std::initializer_list<FoodKind> kinds) {
    for (const FoodKind kind : kinds) insert(kind);
  }
  constexpr void insert(FoodKind kind) { bits_ |= std::uint32_t{1} << static_cast<unsigned>(kind); }
  constexpr bool empty() const { return bits_ == 0; }
  // Some kind of the set is a category the kind counts as
  // (`food_kind_matches`); never for None.
  bool counts(FoodKind kind) const;
  friend constexpr bool operator==(const FoodKinds&, const FoodKinds&) = default;

 private:
  std::uint32_t bits_ = 0;
};

// How big an eater must be: never, wider than the prey, at least as wide, or
// at least the prey's minimum width.
enum class SizeRule : std::uint8_t { Never = 0, Larger = 1, AtLeast = 2, Minimum = 3 };

struct Eating {
  FoodKind kind = FoodKind::None;
  FoodKinds diet;
  FoodKinds excludes;
  SizeRule size_rule = SizeRule::Never;
  std::int32_t minimum_width = 1;  // read only for the rule Minimum
  std::int32_t width = 1;          // a snake's width, else `edible.size`, at least 1

  static Eating read(const qartore::scene::SceneNode& node);
  // The same for a node of the scene, kept between calls on this thread. A
  // profile changes only with a write of an attribute it reads (a node holds
  // only what its type declares, and `writes_of` counts those writes), or
  // with a retyping or a change of structure (the scene's lookup counter):
  // snakes are written at every step, their profiles almost never.
  static Eating read_kept(const qartore::scene::Scene& scene, const qartore::scene::SceneNode& node);
  // The profile of a node that may be eaten; none, with only its kind and
  // size rule read, for one nothing eats (no kind, or the rule Never).
  static std::optional<Eating> read_prey(const qartore::scene::SceneNode& node);
  // The prey is not refused, is in the diet, and the size rule allows it. The
  // eater's own kind, rule and width play no part.
  static bool can_eat(const Eating& eater, std::int32_t eater_width, const Eating& prey, std::int32_t prey_width);
  friend bool operator==(const Eating&, const Eating&) = default;
};

// The eater grows by `growth` (and, for a "next-width" prey, towards the next
// width class), scores `points` at the prey's cell and shows its mouth
// effect. Empty when the prey is gone.
SceneCommands meal_commands(const qartore::scene::Scene& scene, qartore::core::NodeId eater, qartore::core::NodeId prey,
                            std::int32_t prey_width, std::int32_t growth, std::int32_t points);
// A whole prey eaten: the meal, the food's own events (and its lightning),
// then the prey disabled and destroyed. Empty when the prey is gone, already
// disabled, or a chick worth nothing.
SceneCommands whole_meal_commands(const qartore::scene::Scene& scene, qartore::core::NodeId eater,
                                  qartore::core::NodeId prey);

}  // namespace qarto::simulation

/*
 * Turns JSON into game events and game events into debug output, both driven by one field table
 * per data variant, so names and order agree in the two directions. Reading resolves the variant's
 * name to an index, walks the variant's alternatives at compile time to the type with that index,
 * then fills a default event field by field. Debug output visits the held event and walks the same
 * table. The remaining functions wrap events for the engine and reduce a motion to a facing byte.
 */
#include "qarto/scene/event.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "qartore/json/codec.hpp"

namespace qarto::scene {
namespace {

namespace json = qartore::json;
using json::Node;
using json::Result;
using qartore::core::DebugRepr;
using namespace game_event;

// Positions must match the alternatives of GameEvent, because an index found here selects the type
// to read and an event's own index selects the name to show: "Hiss" sits at 7 in both. Swapping
// two names would read one event as the other.
constexpr std::array<std::string_view, std::variant_size_v<GameEvent>> variant_names{
    "Collision",    "Sensor",       "SensorOccupied", "SensorVacated",    "ContactBroken", "MovementBlocked",
    "ContactImpact", "Hiss",        "MouthEffect",    "SoundRequest",     "ScoreRequest",  "FoodEaten",
    "ActorEaten",   "SnakeCrushed", "LightningRequest", "SpawnRequest",   "DestroyRequest"};

// Indexed by the numeric value of ContactPhase, which is cast to and from a position here.
constexpr std::array<std::string_view, 3> phase_names{"Began", "Ongoing", "Ended"};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// One field's value: optionals take null, lists take arrays of their items.
template <typename V>
Result<void> read_value(const Node& node, V& out) {
  if constexpr (IsOptional<V>::value) {
    // Null is handled before the inner read, so the inner type's reader never meets it. The value
    // is read into a temporary, leaving `out` untouched if that read fails.
    if (node.value().is_null()) {
      out.reset();
      return {};
    }
    typename V::value_type inner{};
    if (auto r = read_value(node, inner); !r) return r;
    out = std::move(inner);
    return {};
  } else if constexpr (IsVector<V>::value) {
    auto items = node.read_seq("a sequence");
    if (!items) return std::unexpected(items.error());
    // Earlier contents are dropped, so the list holds just the items of this array. A bad item
    // ends the read with that item's error.
    out.clear();
    for (const Node& item : *items) {
      typename V::value_type value{};
      if (auto r = read_value(item, value); !r) return r;
      out.push_back(std::move(value));
    }
    return {};
  } else if constexpr (std::is_same_v<V, ContactPhase>) {
    auto phase = read_contact_phase(node);
    if (!phase) return std::unexpected(phase.error());
    out = *phase;
    return {};
  } else {
    auto value = json::read<V>(node);
    if (!value) return std::unexpected(value.error());
    out = std::move(*value);
    return {};
  }
}

// A field of a data variant: its name, whether the reader insists on it, and
// how it is read and shown.
template <typename T>
struct Field {
  std::string_view name;
  // When false, the field may be left out and the event keeps its default value.
  bool required = true;
  // Type-erased, so members of different types can share one table; the member pointer is captured
  // inside.
  std::function<Result<void>(const Node&, T&)> read;
  std::function<DebugRepr(const T&)> repr;
};

// Unless told otherwise, a field is required exactly when its member is not an optional. Passing
// false lets a plain member be absent too: SoundRequest without `speed` keeps 1.0.
template <typename T, typename M>
Field<T> field(std::string_view name, M T::*member, bool required = !IsOptional<M>::value) {
  return {name, required, [member](const Node& node, T& event) { return read_value(node, event.*member); },
          [member](const T& event) {
            using qartore::core::debug_repr;
            // The unqualified call lets argument-dependent lookup add this namespace's
            // ContactPhase overload to the core ones named above.
            return debug_repr(event.*member);
          }};
}

// Collision and Sensor are separate types with the same four members, so one template serves both.
template <typename T>
std::vector<Field<T>> contact_fields() {
  return {field("side", &T::side), field("other_side", &T::other_side), field("other", &T::other),
          field("phase", &T::phase)};
}

// The fields of each data variant, in order.
std::vector<Field<Collision>> fields(std::type_identity<Collision>) { return contact_fields<Collision>(); }
// The argument carries only a type: it picks the overload, so a table can be fetched before any
// event exists.
std::vector<Field<Sensor>> fields(std::type_identity<Sensor>) { return contact_fields<Sensor>(); }
std::vector<Field<ContactBroken>> fields(std::type_identity<ContactBroken>) {
  return {field("breaker", &ContactBroken::breaker)};
}
std::vector<Field<MovementBlocked>> fields(std::type_identity<MovementBlocked>) {
  return {field("velocity", &MovementBlocked::velocity), field("velocity_z", &MovementBlocked::velocity_z),
          field("direction", &MovementBlocked::direction)};
}
std::vector<Field<ContactImpact>> fields(std::type_identity<ContactImpact>) {
  // Order matters as well as names, since an event may be given as an array: here the items are
  // region, blocker, velocity, velocity_z, direction.
  return {field("region", &ContactImpact::region), field("blocker", &ContactImpact::blocker),
          field("velocity", &ContactImpact::velocity), field("velocity_z", &ContactImpact::velocity_z),
          field("direction", &ContactImpact::direction)};
}
std::vector<Field<SoundRequest>> fields(std::type_identity<SoundRequest>) {
  return {field("path", &SoundRequest::path), field("volume", &SoundRequest::volume),
          field("speed", &SoundRequest::speed, false)};
}
std::vector<Field<ScoreRequest>> fields(std::type_identity<ScoreRequest>) {
  return {field("position", &ScoreRequest::position), field("scorer", &ScoreRequest::scorer),
          field("points", &ScoreRequest::points)};
}
std::vector<Field<FoodEaten>> fields(std::type_identity<FoodEaten>) {
  return {field("glyph", &FoodEaten::glyph), field("eater", &FoodEaten::eater)};
}
std::vector<Field<ActorEaten>> fields(std::type_identity<ActorEaten>) {
  // `chick_stage` and `skin` may be absent because they are optionals, `prey_width` because of the
  // explicit false; the other four must be present.
  return {field("food_kind", &ActorEaten::food_kind),   field("chick_stage", &ActorEaten::chick_stage),
          field("skin", &ActorEaten::skin),             field("eater", &ActorEaten::eater),
          field("eaten", &ActorEaten::eaten),           field("growth", &ActorEaten::growth),
          field("prey_width", &ActorEaten::prey_width, false)};
}
std::vector<Field<SnakeCrushed>> fields(std::type_identity<SnakeCrushed>) {
  return {field("crusher", &SnakeCrushed::crusher), field("sound", &SnakeCrushed::sound),
          field("cells", &SnakeCrushed::cells)};
}
std::vector<Field<LightningRequest>> fields(std::type_identity<LightningRequest>) {
  return {field("eater", &LightningRequest::eater), field("position", &LightningRequest::position)};
}
std::vector<Field<DestroyRequest>> fields(std::type_identity<DestroyRequest>) {
  return {field("node", &DestroyRequest::node)};
}

// Unit variants carry nothing.
template <typename T>
constexpr bool is_unit = std::is_empty_v<T>;

template <typename T>
Result<GameEvent> read_data_variant(const Node& content, std::string_view name) {
  const std::string expected = fmt::format("struct variant GameEvent::{}", name);
  const std::vector<Field<T>> table = fields(std::type_identity<T>{});
  std::vector<json::FieldSpec> specs;
  specs.reserve(table.size());
  // Specs follow the table's order, so the index handed to the callback below picks the matching
  // reader.
  for (const Field<T>& f : table) specs.push_back({f.name, f.required});
  // Starts from the member defaults, which is what absent fields end up with.
  T event{};
  auto read = json::read_record(content, json::RecordShape{expected, specs, true},
                                [&](std::size_t index, const Node& value) { return table[index].read(value, event); });
  if (!read) return std::unexpected(read.error());
  return GameEvent(std::move(event));
}

// Bridges a runtime index to a compile-time type: index 7 steps through I = 0 to 7 and stops at
// Hiss.
template <std::size_t I = 0>
Result<GameEvent> read_variant_at(std::size_t index, const Node& node, const std::optional<Node>& content) {
  if constexpr (I == std::variant_size_v<GameEvent>) {
    // Ends the recursion. It has to be a compile-time branch, as no alternative exists at this I.
    return json::fail("variant index out of range");
  } else {
    if (index != I) return read_variant_at<I + 1>(index, node, content);
    using T = std::variant_alternative_t<I, GameEvent>;
    // A type without data members counts as a unit. Giving one a member moves it to the other
    // branch, which then needs a `fields` overload for it.
    if constexpr (is_unit<T>) {
      // Both the bare name and a null content pass; any other content, even an empty object, is an
      // error.
      if (content && !content->value().is_null()) return std::unexpected(content->invalid_type("unit variant"));
      return GameEvent(T{});
    } else {
      // A data variant given by name alone has no fields to read, so the error is reported on the
      // whole node.
      if (!content)
        return std::unexpected(
            node.error(fmt::format("invalid type: unit variant, expected struct variant GameEvent::{}", variant_names[I])));
      return read_data_variant<T>(*content, variant_names[I]);
    }
  }
}

}  // namespace

std::uint8_t direction_code(qartore::core::Vec2f velocity) {
  // The zero test keeps (0, 0) from being taken as a negative x. Ties go to x: (3, -3) gives 2,
  // while (1, -2) falls through to the y tests and gives 1.
  if (velocity.x != 0.0f && std::fabs(velocity.x) >= std::fabs(velocity.y)) return velocity.x > 0.0f ? 2 : 3;
  if (velocity.y > 0.0f) return 0;
  if (velocity.y < 0.0f) return 1;
  return 255;
}

qartore::scene::SceneEventKind scene_event_kind(GameEvent event) {
  return qartore::scene::SceneEventKind::game(qartore::scene::EventPayload::make(std::move(event)));
}

const GameEvent* game_event_of(const qartore::scene::SceneEventKind& kind) { return kind.game_payload<GameEvent>(); }

Result<ContactPhase> read_contact_phase(const Node& node) {
  auto index = json::read_unit_variant(node, phase_names, "enum ContactPhase");
  if (!index) return std::unexpected(index.error());
  // The index is a position in `phase_names`, so the cast yields one of the three phases.
  return static_cast<ContactPhase>(*index);
}

Result<GameEvent> read_game_event(const Node& node) {
  auto tag = json::read_variant_tag(node, variant_names, "variant identifier");
  if (!tag) return std::unexpected(tag.error());
  return read_variant_at(tag->index, node, tag->content);
}

DebugRepr debug_repr(ContactPhase phase) {
  const auto index = static_cast<std::size_t>(phase);
  // A value outside the three named phases is shown as its number instead of indexing past the
  // names.
  if (index < phase_names.size()) return DebugRepr::leaf(std::string(phase_names[index]));
  return qartore::core::debug_repr(static_cast<std::uint8_t>(phase));
}

namespace game_event {

DebugRepr debug_repr(const GameEvent& event) {
  return std::visit(
      [&](const auto& e) -> DebugRepr {
        using T = std::decay_t<decltype(e)>;
        const std::string name(variant_names[event.index()]);
        if constexpr (is_unit<T>) {
          return DebugRepr::leaf(name);
        } else {
          std::vector<std::pair<std::string, DebugRepr>> shown;
          // Fields appear in table order, so adding one to a table makes it both readable and
          // visible here.
          for (const Field<T>& f : fields(std::type_identity<T>{})) shown.emplace_back(std::string(f.name), f.repr(e));
          return DebugRepr::record(name, std::move(shown));
        }
      },
      event);
}

}  // namespace game_event

}  // namespace qarto::scene

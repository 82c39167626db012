// The game's scene events: what the world, its rules and the running game send
// each other through the scene runtime. The engine carries a `GameEvent` as
// an opaque payload (`scene_event_kind`, `game_event_of`); only the game looks
// inside.
//
//   ContactPhase        began, ongoing, ended
//   game_event::*       the seventeen variants, in their fixed order
//   GameEvent           the variant of them, its debug form and JSON reader
//   direction_code      the facing byte of a blocked movement
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/json/read.hpp"
#include "qartore/scene/event.hpp"

namespace qarto::scene {

using qartore::core::NodeId;

// The world raises only Began and Ended.
enum class ContactPhase : std::uint8_t { Began = 0, Ongoing = 1, Ended = 2 };

namespace game_event {

// A contact between two nodes, sent as a pair of events with consecutive ids,
// one to each node, each naming the other.
struct Collision {
  // The region node of the target's side of the contact, and of the other side.
  std::optional<NodeId> side;
  std::optional<NodeId> other_side;
  NodeId other;
  ContactPhase phase = ContactPhase::Began;
  friend bool operator==(const Collision&, const Collision&) = default;
};
// The same for a contact marked as a sensor contact.
struct Sensor {
  std::optional<NodeId> side;
  std::optional<NodeId> other_side;
  NodeId other;
  ContactPhase phase = ContactPhase::Began;
  friend bool operator==(const Sensor&, const Sensor&) = default;
};
// A region node whose sensor became occupied, or free again.
struct SensorOccupied {
  friend bool operator==(const SensorOccupied&, const SensorOccupied&) = default;
};
struct SensorVacated {
  friend bool operator==(const SensorVacated&, const SensorVacated&) = default;
};
// Sent to the node whose contact `breaker` broke.
struct ContactBroken {
  NodeId breaker;
  friend bool operator==(const ContactBroken&, const ContactBroken&) = default;
};
// Sent to a node whose move was blocked at the world's edge.
struct MovementBlocked {
  qartore::core::Vec2f velocity;  // the attempted motion
  float velocity_z = 0.0f;
  std::uint8_t direction = 255;  // direction_code(velocity)
  friend bool operator==(const MovementBlocked&, const MovementBlocked&) = default;
};
// Sent to a mover, once for each refused movement attempt.
struct ContactImpact {
  // The blocking region's node, and the actor that blocked.
  std::optional<NodeId> region;
  NodeId blocker;
  qartore::core::Vec2f velocity;
  float velocity_z = 0.0f;
  std::uint8_t direction = 255;
  friend bool operator==(const ContactImpact&, const ContactImpact&) = default;
};
// A snake's tongue flicked out.
struct Hiss {
  friend bool operator==(const Hiss&, const Hiss&) = default;
};
// Show the target snake's mouth effect.
struct MouthEffect {
  friend bool operator==(const MouthEffect&, const MouthEffect&) = default;
};
struct SoundRequest {
  std::string path;  // an asset path
  float volume = 1.0f;
  // The playback speed factor; 1.0 is normal speed (the vehicle horn varies it).
  float speed = 1.0f;
  friend bool operator==(const SoundRequest&, const SoundRequest&) = default;
};
struct ScoreRequest {
  // Where the score popup shows; the scorer's position when absent.
  std::optional<qartore::core::Vec3i> position;
  NodeId scorer;
  std::int32_t points = 0;
  friend bool operator==(const ScoreRequest&, const ScoreRequest&) = default;
};
// Sent to a food eaten whole.
struct FoodEaten {
  std::string glyph;  // the food's sim.glyph, empty when absent
  NodeId eater;
  friend bool operator==(const FoodEaten&, const FoodEaten&) = default;
};
struct ActorEaten {
  // The eaten actor's edible kind, its chick stage when it is a chick, its
  // skin when it is a snake.
  std::string food_kind;
  std::optional<std::string> chick_stage;
  std::optional<std::string> skin;
  NodeId eater;
  NodeId eaten;
  double growth = 0.0;
  std::int32_t prey_width = 0;
  friend bool operator==(const ActorEaten&, const ActorEaten&) = default;
};
// Sent to a crushed snake.
struct SnakeCrushed {
  std::optional<NodeId> crusher;
  std::string sound;  // a sound path, possibly empty
  std::vector<qartore::core::Vec2i> cells;
  friend bool operator==(const SnakeCrushed&, const SnakeCrushed&) = default;
};
// A food that spawns lightning was eaten at `position`.
struct LightningRequest {
  NodeId eater;
  qartore::core::Vec3i position;
  friend bool operator==(const LightningRequest&, const LightningRequest&) = default;
};
// Sent by a spawner to itself when it is due to spawn.
struct SpawnRequest {
  friend bool operator==(const SpawnRequest&, const SpawnRequest&) = default;
};
struct DestroyRequest {
  NodeId node;
  friend bool operator==(const DestroyRequest&, const DestroyRequest&) = default;
};

}  // namespace game_event

// In their fixed order: the variant index is the event's number.
using GameEvent = std::variant<game_event::Collision, game_event::Sensor, game_event::SensorOccupied,
                               game_event::SensorVacated, game_event::ContactBroken, game_event::MovementBlocked,
                               game_event::ContactImpact, game_event::Hiss, game_event::MouthEffect,
                               game_event::SoundRequest, game_event::ScoreRequest, game_event::FoodEaten,
                               game_event::ActorEaten, game_event::SnakeCrushed, game_event::LightningRequest,
                               game_event::SpawnRequest, game_event::DestroyRequest>;

// One byte from an attempted motion: when x is not zero and |x| >= |y|, 2 for a
// positive x and 3 for a negative one; otherwise 0 for a positive y, 1 for a
// negative y, 255 when both are zero. (The numbers are those of `Direction2`
// for the facing opposite to the motion.)
std::uint8_t direction_code(qartore::core::Vec2f velocity);

// The engine's form of a game event, and the game event inside an engine event
// kind (nullptr for every other kind).
qartore::scene::SceneEventKind scene_event_kind(GameEvent event);
const GameEvent* game_event_of(const qartore::scene::SceneEventKind& kind);

// JSON: a unit variant as its name ("Hiss") or {"Hiss": null}; a data variant
// as {"Collision": {...}} or {"Collision": [...]} with its fields by name or in
// order. Optional fields may be absent or null; `speed` and `prey_width` may
// be absent (1.0 and 0). ContactPhase is "Began", "Ongoing" or "Ended".
qartore::json::Result<GameEvent> read_game_event(const qartore::json::Node& node);
qartore::json::Result<ContactPhase> read_contact_phase(const qartore::json::Node& node);

// Began, Ended
qartore::core::DebugRepr debug_repr(ContactPhase phase);

namespace game_event {
// Hiss, Collision { side: Some(NodeId(3)), other_side: None, other: NodeId(4), phase: Began }
qartore::core::DebugRepr debug_repr(const GameEvent& event);
}  // namespace game_event

}  // namespace qarto::scene

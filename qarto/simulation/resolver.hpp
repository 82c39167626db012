// Movement of one fixed step: every mover of the world proposes a move, and
// one batch decides which moves happen. Snakes gather speed into a step
// credit and step one lattice cell when it reaches 1 (turning by the turn
// rule), bodies slide axis by axis; movers that would share space are judged
// as bites or clashes, survivors are re-tested against each other until
// nothing changes, and moving snakes widen where the wider body fits. The
// result is a list of scene commands and the refused moves, which the
// physical contacts of the step take up.
//
//   WorldProposal, movement_proposal(s)   what each node asks for
//   choose_snake_direction                the turn rule
//   resolve_world_proposals               proposals -> batch -> resolution
//   MovementIntent, MovementBatch         the batch's input
//   MoveAttempt, MoveClaim, LevelSpan     an intent after its first test, the
//                                         space it claims
//   BlockedAttempt, MovementResolution    the batch's output
//
// Nothing here writes to the scene; a moving snake whose node is missing
// stops the program ("moving snake").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "qarto/simulation/geometry.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/move_preview.hpp"
#include "qartore/core/direction.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

using qartore::core::Box3i;
using qartore::core::Direction2;

// ---- Proposals ----

// One mover's wish for the step: a living snake (stepped by its speed), or a
// scene command (a body's `Move`; any other command passes through).
struct WorldProposal {
  struct Snake {
    NodeId node;
    float dt = 0.0f;
    friend constexpr bool operator==(const Snake&, const Snake&) = default;
  };
  std::variant<Snake, qartore::scene::SceneCommand> value;
  friend bool operator==(const WorldProposal&, const WorldProposal&) = default;
};

// A `snake.node` proposes itself while its `actor.state` is "alive"; another
// node with a Vec3f `sim.position` proposes the move velocity × dt when its
// velocity is not zero (NaN counts as not zero). Anything else proposes nothing.
std::optional<WorldProposal> movement_proposal(const qartore::scene::Scene& scene, NodeId node, float dt);
// Whether `movement_proposal` may propose anything for the node: a snake, or
// a node whose stored velocity is a Vec3f not zero. Read from the node alone.
bool may_propose_movement(const qartore::scene::SceneNode& node);
// The proposals of the nodes in list order.
std::vector<WorldProposal> movement_proposals(const qartore::scene::Scene& scene, std::span<const NodeId> nodes,
                                              float dt);

// The direction a snake takes from `current` when it wants `pending`: never
// a reversal; a quarter turn at once for width 1; a wider snake turns only
// after a straight run of segments long enough not to fold its body (its
// width when the turn would lay the body back beside itself, else half of it
// rounded up).
Direction2 choose_snake_direction(Direction2 current, Direction2 pending, std::int32_t width,
                                  std::span<const Direction2> segment_directions);

// One lattice move: up (0, -1), down (0, 1), left (-2, 0), right (2, 0).
qartore::core::Vec2i snake_step(Direction2 direction);

// ---- The batch ----

struct SnakeIntent {
  std::vector<Vec2i> trail;                   // head first
  std::vector<Direction2> segment_directions;  // head first
  float speed = 0.0f;                         // as read
  float accumulator = 0.0f;                   // as read
  std::int32_t length = 1;                    // cells kept, at least 1
  std::int32_t width = 1;
  Direction2 current = Direction2::Right;
  Direction2 pending = Direction2::Right;
  NodeId node;
  Vec2i step;                                 // the cell offset of `chosen`
  float new_accumulator = 0.0f;
  Direction2 chosen = Direction2::Right;
  friend bool operator==(const SnakeIntent&, const SnakeIntent&) = default;
};

struct BodyIntent {
  NodeId node;
  Vec3f position;
  Vec3f velocity;
  Vec3f displacement;  // only x and y are ever applied
  bool world_found = false;
  Box3i world_box;
  friend bool operator==(const BodyIntent&, const BodyIntent&) = default;
};

using MovementIntent = std::variant<SnakeIntent, BodyIntent>;

// The vertical extent of one region: from `base` up to `top` (unbounded
// without one).
struct LevelSpan {
  float base = 0.0f;
  std::optional<float> top;
  friend constexpr bool operator==(const LevelSpan&, const LevelSpan&) = default;
};
bool spans_overlap(const LevelSpan& a, const LevelSpan& b);

// The owner's distinct level spans in the index's region order (exact
// equality, so NaN spans never merge).
std::vector<LevelSpan> claim_vertical_spans(const WorldIndex& index, NodeId owner);

// The space a mover occupies before and after its move.
struct MoveClaim {
  std::vector<LevelSpan> spans;
  std::vector<BodyBounds> before;
  std::vector<BodyBounds> after;
  NodeId owner;
  friend bool operator==(const MoveClaim&, const MoveClaim&) = default;
};

struct ResolvedSnakeMove {
  std::optional<RegionHit> refusal;  // what refused the move
  std::optional<std::vector<Vec2i>> new_trail;
  std::optional<std::vector<Direction2>> new_segment_directions;
  NodeId node;
  std::int32_t width = 1;
  float accumulator = 0.0f;  // the value written back
  Vec2f step;                // zero when the snake does not step
  bool left_world = false;
  Direction2 direction = Direction2::Right;

  bool moving() const { return new_trail.has_value(); }
  bool stepping() const { return step.x != 0.0f || step.y != 0.0f; }
  // The head's runs now and what the move newly covers; none unless moving.
  std::optional<MoveClaim> claim(const WorldIndex& index) const;
  friend bool operator==(const ResolvedSnakeMove&, const ResolvedSnakeMove&) = default;
};

struct ResolvedBodyMove {
  AxisResult x;
  AxisResult y;
  std::vector<BodyBounds> rectangles;  // relative to the body's position
  NodeId node;
  Vec3f start;
  Vec3f end;
  Vec3f requested;
  bool sensor_only = false;
  friend bool operator==(const ResolvedBodyMove&, const ResolvedBodyMove&) = default;
};

struct MoveAttempt {
  std::variant<ResolvedSnakeMove, ResolvedBodyMove> value;

  NodeId node() const;
  // A snake's claim while it moves; a body's while it is not sensor-only,
  // neither axis was refused and it changes position.
  std::optional<MoveClaim> claims(const WorldIndex& index) const;
  friend bool operator==(const MoveAttempt&, const MoveAttempt&) = default;
};

// A refused move, for the physical contacts of the step.
struct BlockedAttempt {
  // When present only the blocker's regions of this node count.
  std::optional<NodeId> blocking_region;
  std::optional<Vec3f> blocker_displacement;
  NodeId mover;
  NodeId blocker;
  Vec3f attempted;
  Vec3f start_offset;  // the part of the move made before the refused axis
  friend constexpr bool operator==(const BlockedAttempt&, const BlockedAttempt&) = default;
};

// A snake the resolution moves: its new head cell and head width, the key
// of the move its index prepared.
struct SteppedSnake {
  NodeId node;
  Vec2i head;
  std::int32_t width = 1;
  friend constexpr bool operator==(const SteppedSnake&, const SteppedSnake&) = default;
};

struct MovementResolution {
  std::vector<qartore::scene::SceneCommand> commands;
  std::vector<BlockedAttempt> refused;
  std::vector<SteppedSnake> stepped;  // in command order
  friend bool operator==(const MovementResolution&, const MovementResolution&) = default;
};

struct MovementBatch {
  std::vector<MovementIntent> intents;  // in proposal order
  const qartore::scene::Scene& scene;
  const WorldIndex& index;
  SnakeMovePreviews previews;
  std::optional<Box3i> world_box;
  float speed_cap = 0.0f;

  // Consumes the batch. Never fails; the only stop is "moving snake".
  MovementResolution resolve() &&;
};

// The movement phase's resolution: snake proposals become intents (their
// credit and direction decided here), body moves become body intents, the
// batch is resolved, and every other command follows the batch's commands in
// proposal order.
MovementResolution resolve_world_proposals(const qartore::scene::Scene& scene, NodeId world,
                                           const WorldIndex& index, std::span<const WorldProposal> proposals);

}  // namespace qarto::simulation

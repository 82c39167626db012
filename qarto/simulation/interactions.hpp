// What two actors of the world do when they meet.
//
//   meetings            bite_allowed, meal, MeetingOutcome, snake_meeting_at,
//                       impact_event: who may bite whom when two movers of one
//                       step would share space, and the event that tells a
//                       mover its move was refused
//   physical contacts   Motion, step_motions, Contact, contact_time,
//                       physical_pair, resolve_physical_contacts: what the regions that touched
//                       during a step do to each other, settled contact by
//                       contact; sensor_pairs, sensor_nodes, with_sensor_nodes_of
//                       for the contact events' sensor occupancy
//
// The meeting rules read the scene and the step's index and return values or
// commands; nothing there changes the scene or reports anything. The physical
// contacts apply each contact's commands before they look at the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "qarto/simulation/contacts.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/runtime.hpp"

namespace qarto::simulation {

// ---- Meetings ----

// The eater region may bite the prey region: it is no body segment but the
// head, the two can touch, both owners exist with their contacts not switched
// off, and the eater's diet and width allow the prey (a segment counts at its
// own width).
bool bite_allowed(const qartore::scene::Scene& scene, const RegionSnapshot& eater, const RegionSnapshot& prey);
// `bite_allowed`, with both owners alive.
bool meal(const qartore::scene::Scene& scene, const RegionSnapshot& eater, const RegionSnapshot& prey);

// Whether snake A, displaced, runs into node B, displaced, so that A may bite
// it. Only Bite has an effect: the batch lets A go on and stops B.
enum class MeetingOutcome : std::uint8_t {
  None,   // no snake meeting: a node missing, A no snake or headless, B no snake A can bite
  Bite,   // A's head may bite a region of B it touches, and B is alive
  Yield,  // B is dead, or a snake that could eat A's head, or A is dead and B a snake
  Clash,  // B is a snake and neither holds
};

// A displacement moves a snake's previewed head by its x and y rounded half
// away from zero; without A's displacement every region of B counts as
// touching.
MeetingOutcome snake_meeting_at(const qartore::scene::Scene& scene, const WorldIndex& index, NodeId a, NodeId b,
                                std::optional<Vec3f> a_displacement, std::optional<Vec3f> b_displacement);

// The command that sends the mover a `ContactImpact` with the displacement as
// its motion and the facing opposite to its dominant axis.
qartore::scene::SceneCommand impact_event(NodeId mover, NodeId blocker, std::optional<NodeId> region,
                                          Vec3f displacement);

// ---- Physical contacts ----
//
// Once per step, after the movement and the other phases' commands: every
// pair of regions of different actors that touched during the step (also two
// that passed through each other, and refused moves up to where they were
// refused) is ordered by the moment it first touched and settled as one
// break, bite, meal, damage or spent lightning bolt. Each contact's commands
// are applied before the next contact is looked at, so a later one sees what
// an earlier one did. Scope "sim.physical_contacts"; counters
// "contacts.candidate_pairs" and "contacts.swept_hits".

// A region of the current index and how it moved during the step.
struct Motion {
  const RegionSnapshot* region = nullptr;
  Vec3f start;         // where it stood when the step began
  Vec3f displacement;  // position less start
};

// The motion of every region of `now`, in its order, into `out`: a snake's
// segment behind its head stands still where it is (its body slides along
// its own trail and enters no new ground); every other region moves from the
// last enabled region of `start` with its key, or stands still where it is
// when there is none. Pointers into `now`.
void step_motions(std::span<const RegionSnapshot> start, std::span<const RegionSnapshot> now,
                  std::vector<Motion>& out);

// Two motions that touched at `time`, a fraction of the step in [0, 1).
struct Contact {
  std::size_t first = 0;
  std::size_t second = 0;
  float time = 0.0f;
  friend constexpr bool operator==(const Contact&, const Contact&) = default;
};

// The earliest fraction of the step at which the two regions overlap
// strictly, moving by their displacements from their starts; none when they
// never do.
std::optional<float> contact_time(const Motion& a, const Motion& b);

// Whether the two regions can lead to any outcome: a bite either way between
// living owners, damage either way, a lightning bolt, a head blocked by the
// other, or a break either way.
bool physical_pair(const qartore::scene::Scene& scene, const RegionSnapshot& a, const RegionSnapshot& b);

// Finds, orders and settles the step's contacts; `pairs` are the current
// index's overlap pairs (larger index first), `blocked` the movement's
// refused moves. Events of the applied commands are appended to `events`. A
// refused command list ends the pass with its error; what was applied stays.
std::expected<void, qartore::scene::CommandError> resolve_physical_contacts(
    qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry,
    qartore::scene::SceneRuntime& runtime, const WorldIndex& start, const WorldIndex& current,
    std::span<const RegionPair> pairs, std::span<const BlockedAttempt> blocked,
    std::vector<qartore::scene::SceneEvent>& events);

// The three pieces the contact events use to find the nodes of sensor regions.
// The pairs of which either region is a sensor.
ContactPairs sensor_pairs(const ContactPairs& pairs);
// Both key nodes of each sensor pair, in set order, first side first.
std::vector<NodeId> sensor_nodes(const ContactPairs& pairs);
// `nodes` with both key nodes of every sensor pair of `previous` added.
std::set<NodeId> with_sensor_nodes_of(std::set<NodeId> nodes, const ContactPairs& previous);

}  // namespace qarto::simulation

// Contact tracking: which contact regions of a world touch, kept from step to
// step. A snapshot pairs the regions of one world index that overlap now; the
// tracker keeps the last one and computes the next incrementally, so regions
// whose geometry did not change keep their pairs without a query. From the
// pairs the world derives contact begin and end events, sensor occupancy and
// the cells that contact effects newly touch.
//
//   ContactSnapshot, ContactTracker   the pairs of an index; the cache between updates
//   same_geometry, RegionAddress      when a region's pairs carry over
//   ContactPair, contact_events,      live contacts between sides, their began
//   contact_pair_events               and ended events, sensor occupancy
//   EffectCell, effect_cells,         cells where an effect region touches
//   disturbance_commands              another; splashes and sounds where it
//                                     newly does
//
// Scope "contacts.geometry" around a snapshot update; counters
// "contacts.geometry_reused" (a wholly reused snapshot) and
// "contacts.geometry_queries" (regions queried).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "qarto/scene/event.hpp"
#include "qarto/simulation/index.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/command.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/runtime.hpp"

namespace qarto::simulation {

// Two region indices of one index, the larger first.
using RegionPair = std::pair<std::size_t, std::size_t>;

// A region's key and how many regions with the same key came before it.
struct RegionAddress {
  RegionKey key;
  std::size_t occurrence = 0;
  friend constexpr bool operator==(const RegionAddress&, const RegionAddress&) = default;
  friend constexpr auto operator<=>(const RegionAddress&, const RegionAddress&) = default;
};
// One address per region, in list order.
std::vector<RegionAddress> addresses(std::span<const RegionSnapshot> regions);

// The same owner, key, enabled flag, position (exact; NaN never equal),
// bounds, levels and mask rectangles. Texts, damage and contact settings do
// not count: a region that changes only those keeps its pairs.
bool same_geometry(const RegionSnapshot& a, const RegionSnapshot& b);

// The overlapping pairs of regions of different owners in one index. Both
// parts are shared and immutable, so copies cost two reference counts.
struct ContactSnapshot {
  std::shared_ptr<const WorldIndex> index;
  // Ascending, without duplicates.
  std::shared_ptr<const std::vector<RegionPair>> pairs;

  // Reuses the previous pair list when the geometry is unchanged; else keeps
  // the pairs of unchanged regions and queries only the changed ones.
  static ContactSnapshot update(const std::optional<ContactSnapshot>& previous,
                                std::shared_ptr<const WorldIndex> index);
};

// The snapshot of the last update, valid while the scene's identity and the
// world stay the same.
class ContactTracker {
 public:
  // The cached snapshot when it belongs to this scene and world.
  std::optional<ContactSnapshot> previous(const qartore::scene::Scene& scene, NodeId world) const;
  ContactSnapshot update(const qartore::scene::Scene& scene, NodeId world, std::shared_ptr<const WorldIndex> index);

 private:
  struct Key {
    std::uint64_t identity = 0;
    std::uint64_t revision = 0;
    NodeId world;
    friend constexpr bool operator==(const Key&, const Key&) = default;
  };
  static Key key_of(const qartore::scene::Scene& scene, NodeId world);

  std::optional<Key> key_;
  std::optional<ContactSnapshot> snapshot_;
};

// One side of a contact: the region's key, with a snake segment's index made
// 0 so that all segments of one snake are one side.
using ContactSide = RegionKey;
ContactSide contact_side(const RegionKey& key);

// A contact between two sides, the smaller side first.
struct ContactPair {
  ContactSide first;
  ContactSide second;
  NodeId first_owner;
  NodeId second_owner;
  bool sensor = false;  // either region is a sensor
  friend constexpr bool operator==(const ContactPair&, const ContactPair&) = default;
  friend constexpr auto operator<=>(const ContactPair&, const ContactPair&) = default;
};
using ContactPairs = std::set<ContactPair>;

// The side pair of two regions that touch; the first region's side first on a tie.
ContactPair contact_pair(const RegionSnapshot& a, const RegionSnapshot& b);

// The events of one contact phase: one to each owner, each naming the other
// side, with consecutive ids from the runtime.
std::pair<qartore::scene::SceneEvent, qartore::scene::SceneEvent> contact_pair_events(
    qartore::scene::SceneRuntime& runtime, const ContactPair& pair, scene::ContactPhase phase);

struct ContactEvents {
  std::vector<qartore::scene::SceneEvent> events;
  std::vector<qartore::scene::SceneCommand> commands;
};

// Began events for new pairs, ended events for lost ones, and the commands
// that keep `contact.occupied` of sensor nodes true exactly while a sensor
// pair touches them (with `SensorOccupied` and `SensorVacated`). `live`
// becomes the snapshot's pairs. Pairs must pass `regions_can_contact`.
ContactEvents contact_events(ContactPairs& live, const qartore::scene::Scene& scene, const ContactSnapshot& snapshot,
                             qartore::scene::SceneRuntime& runtime);

// A cell where a region with an effect touches a region of another owner.
struct EffectCell {
  NodeId region;       // the effect region's key node
  NodeId other_owner;  // the owner of the touched region
  std::int32_t x = 0;  // always even: a lattice cell
  std::int32_t y = 0;
  friend constexpr bool operator==(const EffectCell&, const EffectCell&) = default;
  friend constexpr auto operator<=>(const EffectCell&, const EffectCell&) = default;
};

// Every cell an unbroken region with an effect text shares with the region
// it touches, over the snapshot's pairs that can contact.
std::set<EffectCell> effect_cells(const ContactSnapshot& snapshot);

// A splash of the region's effect on every cell that an effect region
// touches in `after` but not in `before`, and one sound per region that has
// one; nothing when both share one spatial part.
std::vector<qartore::scene::SceneCommand> disturbance_commands(NodeId world, const ContactSnapshot& before,
                                                                const ContactSnapshot& after);

}  // namespace qarto::simulation

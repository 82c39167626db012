#include "qarto/simulation/rule_revision.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <utility>
#include <vector>

#include "qarto/simulation/schema.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeSpec;
using qartore::scene::SceneNode;

namespace {

std::span<const AttributeId* const> bookkeeping() {
  static const AttributeId* const ids[] = {
      &attr_vehicle_accumulator(), &attr_vehicle_lane_accumulator(), &attr_vehicle_horn_cooldown(),
      &attr_vehicle_lane_target(), &attr_band_countdown(),           &attr_spawner_countdown(),
      &attr_chicken_lay_countdown(), &attr_chicken_hop_remaining(), &attr_lifecycle_age(),
      &attr_snake_step_accumulator(), &attr_snake_tongue_phase(),   &attr_snake_pending_direction()};
  return ids;
}

// Every spec list a pass meets lives through it: one confirmed in the pass
// is not confirmed again.
thread_local std::uint64_t revision_pass = 0;

// Where a spec list declares the bookkeeping attributes. Lists are few (one
// per node type) and asked for node after node, by turns (a vehicle, then
// its band), so each is kept in a set chosen by its address, four to a set
// and the one met last first: with fewer ways, three or more lists whose
// addresses fell in one set evicted each other at every node and the
// program's heap layout decided when (two to a set, a change of allocations
// elsewhere made every read of a place a search, five times the cost). A
// kept list is confirmed by its size and the ids at its places once a pass,
// as another list may have come to sit at a freed one's address since the last.
using Places = std::vector<std::pair<std::size_t, const AttributeId*>>;
const Places& bookkeeping_places(const std::vector<AttributeSpec>& specs) {
  struct Known {
    const std::vector<AttributeSpec>* specs = nullptr;
    std::size_t size = 0;
    std::uint64_t confirmed = 0;  // the pass
    Places places;
  };
  constexpr std::size_t ways = 4;
  thread_local std::array<std::array<Known, ways>, 64> known;
  const std::uint64_t mixed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&specs)) * 0x9e3779b97f4a7c15ull;
  std::array<Known, ways>& set = known[mixed >> 58];
  // The list found (or, for one met for the first time, the one used
  // longest ago, which it displaces) moves to the front.
  const auto found = std::ranges::find(set, &specs, &Known::specs);
  const auto moved = found == set.end() ? set.end() - 1 : found;
  std::rotate(set.begin(), moved, moved + 1);
  Known& slot = set[0];
  if (slot.specs == &specs && slot.size == specs.size()) {
    if (slot.confirmed == revision_pass) return slot.places;
    if (std::ranges::all_of(slot.places, [&](const auto& place) { return specs[place.first].id == *place.second; })) {
      slot.confirmed = revision_pass;
      return slot.places;
    }
  }
  slot.specs = &specs;
  slot.size = specs.size();
  slot.confirmed = revision_pass;
  slot.places.clear();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    for (const AttributeId* id : bookkeeping()) {
      if (specs[i].id == *id) slot.places.emplace_back(i, id);
    }
  }
  return slot.places;
}

}  // namespace

void start_revision_pass() { ++revision_pass; }

std::uint64_t rule_revision(const SceneNode& node) {
  std::uint64_t revision = node.version();
  for (const auto& place : bookkeeping_places(node.specs())) revision -= node.writes_of(place.first);
  return revision;
}

}  // namespace qarto::simulation

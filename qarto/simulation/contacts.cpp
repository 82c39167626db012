#include "qarto/simulation/contacts.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "qarto/perf/game_perf.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/interactions.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/splashes.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneEvent;
using qartore::scene::SceneNode;

namespace {

bool same_float(float a, float b) { return a == b; }

bool same_mask(const std::shared_ptr<const Coverage>& a, const std::shared_ptr<const Coverage>& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->runs == b->runs;
}

// The pairs of every region marked changed with the candidates under it that
// come before it or did not change.
void query_changed(const WorldIndex& index, const std::vector<bool>& changed, std::vector<RegionPair>& pairs) {
  // Nothing below queries an index again, so one scratch list per thread serves.
  thread_local std::vector<std::size_t> candidates;
  std::uint64_t queries = 0;
  for (std::size_t i = 0; i < changed.size(); ++i) {
    if (!changed[i]) continue;
    ++queries;
    const RegionSnapshot& region = index.region(i);
    index.candidate_indices_for_bounds(world_bounds(region), candidates);
    for (const std::size_t c : candidates) {
      if (c == i || (c > i && changed[c])) continue;
      const RegionSnapshot& other = index.region(c);
      if (other.owner == region.owner || !levels_meet(region, other) || !intersects(region, other)) continue;
      pairs.emplace_back(std::max(i, c), std::min(i, c));
    }
  }
  qarto::perf::count("contacts.geometry_queries", queries);
}

std::int32_t floor_cell(float v) { return floor_to_cell(v); }
std::int32_t ceil_cell(float v) { return ceil_to_cell(v); }

// The cells `x` (an effect region) shares with `y`.
void add_effect_cells(const RegionSnapshot& x, const RegionSnapshot& y, std::set<EffectCell>& out) {
  if (x.broken || !x.damage || x.damage->effect.empty()) return;
  const std::vector<BodyBounds> runs = world_runs(x);
  const std::vector<BodyBounds> rects = world_runs(y);
  for (const BodyBounds& run : runs) {
    for (const BodyBounds& rect : rects) {
      if (!(run.right > rect.left && rect.right > run.left && run.bottom > rect.top && rect.bottom > run.top)) {
        continue;
      }
      const std::int32_t x0 = floor_cell(std::max(run.left, rect.left));
      const std::int32_t x1 = ceil_cell(std::min(run.right, rect.right));
      const std::int32_t y0 = floor_cell(std::max(run.top, rect.top));
      const std::int32_t y1 = ceil_cell(std::min(run.bottom, rect.bottom));
      for (std::int64_t cy = y0; cy < y1; ++cy) {
        for (std::int64_t cx = x0; cx < x1; ++cx) {
          const auto even = static_cast<std::int32_t>(static_cast<std::uint32_t>(cx) & ~std::uint32_t{1});
          out.insert({x.key.node, y.owner, even, static_cast<std::int32_t>(cy)});
        }
      }
    }
  }
}

// The places sorted by key, a key's repeats in list order, number each
// repeat: no node per key. `order` is scratch; both lists keep their capacity.
void addresses_into(std::span<const RegionSnapshot> regions, std::vector<std::uint32_t>& order,
                    std::vector<RegionAddress>& out) {
  order.resize(regions.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  // The index breaks ties, so a plain sort keeps a key's repeats in list
  // order without the temporary buffer a stable sort takes. An index lists
  // its regions node by node in id order: the list is nearly always in key
  // order already, and then is not sorted again.
  const auto by_key_then_place = [&](std::uint32_t a, std::uint32_t b) {
    const auto by_key = regions[a].key <=> regions[b].key;
    return by_key != 0 ? by_key < 0 : a < b;
  };
  if (!std::ranges::is_sorted(order, by_key_then_place)) std::ranges::sort(order, by_key_then_place);
  out.resize(regions.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint32_t i = order[k];
    const bool repeat = k > 0 && regions[order[k - 1]].key == regions[i].key;
    out[i] = {regions[i].key, repeat ? out[order[k - 1]].occurrence + 1 : 0};
  }
}

// The lists one update fills and drops; an update calls out to nothing, so
// one set per thread serves and a steady step reuses its capacity.
struct UpdateScratch {
  std::vector<bool> changed;
  std::vector<std::uint32_t> order;
  std::vector<RegionAddress> new_addresses;
  std::vector<RegionAddress> old_addresses;
  std::vector<std::pair<RegionAddress, std::size_t>> now;
  std::vector<std::optional<std::size_t>> mapped;
  // The addresses of the regions the last update was given, with their
  // spatial part, held so that no other list can take its place: the next
  // update's previous list is nearly always that one, and its regions never
  // change.
  std::shared_ptr<const SpatialIndex> addressed;
  std::vector<RegionAddress> kept_addresses;
};

}  // namespace

std::vector<RegionAddress> addresses(std::span<const RegionSnapshot> regions) {
  std::vector<std::uint32_t> order;
  std::vector<RegionAddress> out;
  addresses_into(regions, order, out);
  return out;
}

bool same_geometry(const RegionSnapshot& a, const RegionSnapshot& b) {
  return a.owner == b.owner && a.key == b.key && a.enabled == b.enabled && same_float(a.position.x, b.position.x) &&
         same_float(a.position.y, b.position.y) && same_float(a.position.z, b.position.z) && a.bounds == b.bounds &&
         same_float(a.base_z, b.base_z) && a.top_z.has_value() == b.top_z.has_value() &&
         (!a.top_z || same_float(*a.top_z, *b.top_z)) && same_mask(a.mask, b.mask);
}

ContactSnapshot ContactSnapshot::update(const std::optional<ContactSnapshot>& previous,
                                        std::shared_ptr<const WorldIndex> index) {
  const auto scope = qarto::perf::scope("contacts.geometry");
  const std::span<const RegionSnapshot> regions = index->regions();
  if (previous) {
    const std::span<const RegionSnapshot> before = previous->index->regions();
    const bool unchanged = previous->index->spatial() == index->spatial() ||
                           std::ranges::equal(before, regions, same_geometry);
    if (unchanged) {
      qarto::perf::count("contacts.geometry_reused", 1);
      return {std::move(index), previous->pairs};
    }
  }
  thread_local UpdateScratch scratch;
  std::vector<bool>& changed = scratch.changed;
  changed.assign(regions.size(), true);
  std::vector<RegionPair> pairs;
  if (previous) {
    const std::span<const RegionSnapshot> before = previous->index->regions();
    // Most pairs carry over: one allocation rather than a doubling series.
    pairs.reserve(previous->pairs->size());
    // Addresses are unique, so a sorted list finds each one as a map would.
    std::vector<RegionAddress>& new_addresses = scratch.new_addresses;
    addresses_into(regions, scratch.order, new_addresses);
    // The order sorts by key and, within a key, by place, as the occurrences
    // count: the addresses in that order are already sorted.
    auto& now = scratch.now;
    now.resize(new_addresses.size());
    for (std::size_t k = 0; k < scratch.order.size(); ++k) now[k] = {new_addresses[scratch.order[k]], scratch.order[k]};
    std::vector<RegionAddress>& old_addresses = scratch.old_addresses;
    if (scratch.addressed && scratch.addressed == previous->index->spatial()) {
      old_addresses.swap(scratch.kept_addresses);
    } else {
      addresses_into(before, scratch.order, old_addresses);
    }
    scratch.kept_addresses.assign(new_addresses.begin(), new_addresses.end());
    scratch.addressed = index->spatial();
    std::vector<std::optional<std::size_t>>& mapped = scratch.mapped;
    mapped.assign(before.size(), std::nullopt);
    // The old list is nearly always in the new one's order: the place after
    // the last address found is tried before a search.
    std::size_t hint = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      const auto it = hint < now.size() && now[hint].first == old_addresses[i]
                          ? now.begin() + static_cast<std::ptrdiff_t>(hint)
                          : std::ranges::lower_bound(now, old_addresses[i], {},
                                                     &std::pair<RegionAddress, std::size_t>::first);
      hint = static_cast<std::size_t>(it - now.begin()) + 1;
      if (it == now.end() || it->first != old_addresses[i] || !same_geometry(before[i], regions[it->second])) continue;
      mapped[i] = it->second;
      changed[it->second] = false;
    }
    for (const auto& [a, b] : *previous->pairs) {
      if (!mapped.at(a) || !mapped.at(b)) continue;
      pairs.emplace_back(std::max(*mapped[a], *mapped[b]), std::min(*mapped[a], *mapped[b]));
    }
  }
  query_changed(*index, changed, pairs);
  std::ranges::sort(pairs);
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return {std::move(index), std::make_shared<const std::vector<RegionPair>>(std::move(pairs))};
}

ContactTracker::Key ContactTracker::key_of(const Scene& scene, NodeId world) {
  const qartore::core::ContentVersion stamp = scene.identity();
  return {stamp.identity, stamp.revision, world};
}

std::optional<ContactSnapshot> ContactTracker::previous(const Scene& scene, NodeId world) const {
  if (key_ != key_of(scene, world)) return std::nullopt;
  return snapshot_;
}

ContactSnapshot ContactTracker::update(const Scene& scene, NodeId world, std::shared_ptr<const WorldIndex> index) {
  const Key key = key_of(scene, world);
  if (key_ != key) {
    snapshot_.reset();
    key_ = key;
  }
  snapshot_ = ContactSnapshot::update(snapshot_, std::move(index));
  return *snapshot_;
}

ContactSide contact_side(const RegionKey& key) {
  return key.kind == RegionKey::Kind::Part ? RegionKey::part_key(key.node, 0) : key;
}

ContactPair contact_pair(const RegionSnapshot& a, const RegionSnapshot& b) {
  ContactPair pair{contact_side(a.key), contact_side(b.key), a.owner, b.owner, a.sensor || b.sensor};
  if (pair.second < pair.first) {
    std::swap(pair.first, pair.second);
    std::swap(pair.first_owner, pair.second_owner);
  }
  return pair;
}

std::pair<SceneEvent, SceneEvent> contact_pair_events(qartore::scene::SceneRuntime& runtime, const ContactPair& pair,
                                                      qarto::scene::ContactPhase phase) {
  namespace ge = qarto::scene::game_event;
  const auto event = [&](NodeId side, NodeId other_side, NodeId other) -> qarto::scene::GameEvent {
    if (pair.sensor) return ge::Sensor{side, other_side, other, phase};
    return ge::Collision{side, other_side, other, phase};
  };
  SceneEvent to_first{qarto::scene::scene_event_kind(event(pair.first.node, pair.second.node, pair.second_owner)),
                      runtime.take_event_id(), pair.first_owner};
  SceneEvent to_second{qarto::scene::scene_event_kind(event(pair.second.node, pair.first.node, pair.first_owner)),
                       runtime.take_event_id(), pair.second_owner};
  return {std::move(to_first), std::move(to_second)};
}

ContactEvents contact_events(ContactPairs& live, const Scene& scene, const ContactSnapshot& snapshot,
                             qartore::scene::SceneRuntime& runtime) {
  ContactEvents out;
  // Lists filled and dropped within the call, which calls out to nothing
  // that comes back here: kept per thread, a steady step allocates none.
  thread_local std::vector<ContactPair> current;
  thread_local std::vector<NodeId> touching, candidates;
  // Sorted and unique, as the set holds them: a step whose contacts did not
  // change keeps the live set and its nodes instead of building a new one.
  current.clear();
  current.reserve(snapshot.pairs->size());
  for (const auto& [i, j] : *snapshot.pairs) {
    const RegionSnapshot& a = snapshot.index->region(i);
    const RegionSnapshot& b = snapshot.index->region(j);
    if (regions_can_contact(a, b)) current.push_back(contact_pair(a, b));
  }
  std::ranges::sort(current);
  const auto repeats = std::ranges::unique(current);
  current.erase(repeats.begin(), repeats.end());
  const auto append = [&](const ContactPair& pair, qarto::scene::ContactPhase phase) {
    auto [first, second] = contact_pair_events(runtime, pair, phase);
    out.events.push_back(std::move(first));
    out.events.push_back(std::move(second));
  };
  for (const ContactPair& p : current) {
    if (!live.contains(p)) append(p, qarto::scene::ContactPhase::Began);
  }
  for (const ContactPair& p : live) {
    if (!std::ranges::binary_search(current, p)) append(p, qarto::scene::ContactPhase::Ended);
  }

  ContactPairs before;
  const bool same = std::ranges::equal(live, current);
  if (!same) before = std::exchange(live, ContactPairs(current.begin(), current.end()));
  const ContactPairs& previous = same ? live : before;
  // The key nodes of the sensor pairs now, and with those of the pairs
  // before: sorted and unique, in the order a set would give them.
  const auto add_sensor_nodes = [](const ContactPairs& pairs, std::vector<NodeId>& out) {
    for (const ContactPair& p : pairs) {
      if (!p.sensor) continue;
      out.push_back(p.first.node);
      out.push_back(p.second.node);
    }
    std::ranges::sort(out);
    const auto repeats = std::ranges::unique(out);
    out.erase(repeats.begin(), repeats.end());
  };
  touching.clear();
  add_sensor_nodes(live, touching);
  candidates.assign(touching.begin(), touching.end());
  add_sensor_nodes(previous, candidates);
  // Read for every sensor node that touches or touched, at every step.
  thread_local const AttributeSlot occupied_slot(attr_contact_occupied()), sensor_slot(attr_contact_sensor());
  for (const NodeId id : candidates) {
    const SceneNode* node = scene.node(id);
    if (!node) continue;
    const bool occupied = occupied_slot.read_bool(*node, false);
    const bool touched = sensor_slot.read_bool(*node, false) && std::ranges::binary_search(touching, id);
    if (touched && !occupied) {
      out.commands.push_back(set_attribute(id, attr_contact_occupied(), AttributeValue(true)));
      out.commands.push_back(emit_game(id, qarto::scene::game_event::SensorOccupied{}));
    } else if (occupied && !touched) {
      out.commands.push_back(set_attribute(id, attr_contact_occupied(), AttributeValue(false)));
      out.commands.push_back(emit_game(id, qarto::scene::game_event::SensorVacated{}));
    }
  }
  return out;
}

std::set<EffectCell> effect_cells(const ContactSnapshot& snapshot) {
  std::set<EffectCell> out;
  for (const auto& [i, j] : *snapshot.pairs) {
    const RegionSnapshot& a = snapshot.index->region(i);
    const RegionSnapshot& b = snapshot.index->region(j);
    if (!regions_can_contact(a, b)) continue;
    add_effect_cells(a, b, out);
    add_effect_cells(b, a, out);
  }
  return out;
}

SceneCommands disturbance_commands(NodeId world, const ContactSnapshot& before, const ContactSnapshot& after) {
  SceneCommands out;
  if (before.index->spatial() == after.index->spatial()) return out;
  const std::set<EffectCell> old_cells = effect_cells(before);
  std::set<std::tuple<NodeId, std::int32_t, std::int32_t>> handled;
  std::set<NodeId> sounded;
  for (const EffectCell& cell : effect_cells(after)) {
    if (old_cells.contains(cell) || !handled.emplace(cell.region, cell.x, cell.y).second) continue;
    const auto regions = after.index->regions();
    const auto region = std::ranges::find(regions, cell.region, [](const RegionSnapshot& r) { return r.key.node; });
    if (region == regions.end() || !region->damage) continue;
    append(out, spawn_splash_commands(world, cell.x, cell.y, region->damage->effect));
    if (!region->damage->sound.empty() && sounded.insert(cell.region).second) {
      out.push_back(emit_game(region->owner, qarto::scene::game_event::SoundRequest{region->damage->sound, 1.0f, 1.0f}));
    }
  }
  return out;
}

}  // namespace qarto::simulation

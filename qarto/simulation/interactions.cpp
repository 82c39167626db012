#include "qarto/simulation/interactions.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <memory>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "qarto/perf/game_perf.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/body_damage.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/contact.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/eating.hpp"
#include "qarto/simulation/node_map.hpp"
#include "qarto/simulation/region_tests.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/apply.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::scene::CommandError;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;

namespace {

// ---- Meetings ----

// Only a stored false switches a contact off.
bool contact_switched_off(const SceneNode& node) {
  thread_local const AttributeSlot enabled(attr_contact_enabled());
  const AttributeValue* value = enabled.find(node);
  const bool* on = value ? value->get_if<bool>() : nullptr;
  return on && !*on;
}

bool alive(const Scene& scene, NodeId id) {
  const SceneNode* node = scene.node(id);
  return node && actor_is_alive(*node);
}

bool is_head(const RegionSnapshot& r) { return r.segment && r.segment->index == 0; }

std::int32_t round_to_cell(float v) {
  return qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(v));
}

// The snake's body previewed with its head moved by the displacement; none
// without a displacement or a snake shape with a trail.
std::shared_ptr<const PreparedSnakeMove> moved_shape(const WorldIndex& index, NodeId node,
                                                     const std::optional<Vec3f>& displacement) {
  if (!displacement) return nullptr;
  const auto shape = index.snake_shapes().find(node);
  if (shape == index.snake_shapes().end() || shape->second.trail.empty()) return nullptr;
  if (shape->second.widths.empty()) qartore::core::fatal("snake shape without widths");
  const Vec2i head = shape->second.trail[0];
  return index.prepared_snake_move(node, head.x + round_to_cell(displacement->x), head.y + round_to_cell(displacement->y),
                                   shape->second.widths[0]);
}

// What the pair rules read of a region's owner.
struct OwnerFacts {
  const SceneNode* node = nullptr;
  bool alive = false;         // the node exists and its actor is alive
  bool switched_off = false;  // `contact_switched_off`
  bool lightning = false;
  bool prey_read = false;
  bool eater_read = false;
  std::optional<Eating> prey;  // `Eating::read_prey`, once asked
  Eating eater;                // `Eating::read`, once asked
};

// The owners a judgement of pairs asks about, each read once: many regions
// of one body touch at a time (a snake's segments along a wall), and the
// scene does not change while pairs are only judged. The entries live in
// `store`, a list the caller keeps so that its capacity carries over.
class OwnerReads {
 public:
  OwnerReads(const Scene& scene, NodeMap<OwnerFacts>& store) : scene_(scene), store_(store) { store_.clear(); }

  const Scene& scene() const { return scene_; }

  // Valid until the next owner is first asked about.
  OwnerFacts& of(NodeId owner) {
    if (const auto known = store_.find(owner); known != store_.end()) return known->second;
    OwnerFacts facts;
    facts.node = scene_.node(owner);
    if (facts.node) {
      facts.alive = actor_is_alive(*facts.node);
      facts.switched_off = contact_switched_off(*facts.node);
      facts.lightning = facts.node->node_type() == lightning_type();
    }
    return store_.emplace(owner, facts).first->second;
  }

  const std::optional<Eating>& prey(OwnerFacts& facts) {
    if (!facts.prey_read && facts.node) facts.prey = Eating::read_prey(*facts.node);
    facts.prey_read = true;
    return facts.prey;
  }
  const Eating& eater(OwnerFacts& facts) {
    if (!facts.eater_read && facts.node) facts.eater = Eating::read(*facts.node);
    facts.eater_read = true;
    return facts.eater;
  }

 private:
  const Scene& scene_;
  NodeMap<OwnerFacts>& store_;
};

// A region that may bite: no body segment but the head.
bool may_bite(const RegionSnapshot& r) { return !(r.segment && r.segment->index != 0); }

// `bite_allowed` once the regions are known to touch: both owners exist with
// their contacts not switched off, and the eater's diet and width allow the prey.
bool owners_allow_bite(OwnerReads& owners, OwnerFacts& e, OwnerFacts& p, const RegionSnapshot& prey) {
  if (!e.node || e.switched_off || !p.node || p.switched_off) return false;
  // Most touching pairs are not food at all: the prey's profile alone
  // refuses them, and the eater's is not read.
  const std::optional<Eating>& prey_profile = owners.prey(p);
  if (!prey_profile) return false;
  const Eating& eater_profile = owners.eater(e);
  const std::int32_t prey_width = prey.segment ? prey.segment->width : prey_profile->width;
  return Eating::can_eat(eater_profile, eater_profile.width, *prey_profile, prey_width);
}

// `physical_pair` with its owners read through `owners`. The contact test is
// the same both ways round, so it is asked once, and so is each owner: once
// both are read, nothing below reads another, so the two entries stay put.
bool judged_physical_pair(OwnerReads& owners, const RegionSnapshot& a, const RegionSnapshot& b) {
  const Scene& scene = owners.scene();
  const bool contact = regions_can_contact(a, b);
  if (contact) {
    owners.of(a.owner);
    OwnerFacts& fb = owners.of(b.owner);
    OwnerFacts& fa = owners.of(a.owner);
    if (fa.alive && fb.alive &&
        ((may_bite(a) && owners_allow_bite(owners, fa, fb, b)) || (may_bite(b) && owners_allow_bite(owners, fb, fa, a)))) {
      return true;
    }
    if (region_can_damage(scene, a, b) || region_can_damage(scene, b, a)) return true;
    if (fa.lightning || fb.lightning) return true;
  } else if (region_can_damage(scene, a, b) || region_can_damage(scene, b, a)) {
    return true;
  }
  if ((is_head(b) && region_blocks(a, b)) || (is_head(a) && region_blocks(b, a))) return true;
  // A break needs the contact test too.
  return contact && (region_can_break(a, b) || region_can_break(b, a));
}

}  // namespace

bool bite_allowed(const Scene& scene, const RegionSnapshot& eater, const RegionSnapshot& prey) {
  if (!may_bite(eater) || !regions_can_contact(eater, prey)) return false;
  thread_local NodeMap<OwnerFacts> store;
  OwnerReads owners(scene, store);
  owners.of(eater.owner);
  OwnerFacts& p = owners.of(prey.owner);
  return owners_allow_bite(owners, owners.of(eater.owner), p, prey);
}

bool meal(const Scene& scene, const RegionSnapshot& eater, const RegionSnapshot& prey) {
  return alive(scene, eater.owner) && alive(scene, prey.owner) && bite_allowed(scene, eater, prey);
}

MeetingOutcome snake_meeting_at(const Scene& scene, const WorldIndex& index, NodeId a, NodeId b,
                                std::optional<Vec3f> a_displacement, std::optional<Vec3f> b_displacement) {
  const SceneNode* a_node = scene.node(a);
  const SceneNode* b_node = scene.node(b);
  if (!a_node || !b_node) return MeetingOutcome::None;
  if (a_node->node_type() != snake_type()) return MeetingOutcome::None;
  const bool b_is_snake = b_node->node_type() == snake_type();
  if (!actor_is_alive(*a_node)) return b_is_snake ? MeetingOutcome::Yield : MeetingOutcome::None;

  const auto a_moved = moved_shape(index, a, a_displacement);
  const auto b_moved = moved_shape(index, b, b_displacement);

  const RegionSnapshot* head = nullptr;
  if (a_moved && !a_moved->regions.empty()) {
    head = &a_moved->regions.front();
  } else {
    for (const RegionSnapshot& r : index.owner_regions(a)) {
      if (r.segment && r.segment->index == 0) {
        head = &r;
        break;
      }
    }
  }
  if (!head) return MeetingOutcome::None;

  // B's regions are shared from its prepared move; only without one are they
  // copied to be displaced.
  std::vector<RegionSnapshot> displaced;
  std::span<const RegionSnapshot> b_regions;
  if (b_moved) {
    b_regions = b_moved->regions;
  } else {
    for (const RegionSnapshot& r : index.owner_regions(b)) {
      displaced.push_back(r);
      if (b_displacement) {
        displaced.back().position.x += b_displacement->x;
        displaced.back().position.y += b_displacement->y;
      }
    }
    b_regions = displaced;
  }

  std::vector<const RegionSnapshot*> touching;
  for (const RegionSnapshot& r : b_regions) {
    if (!a_displacement || (levels_meet(*head, r) && intersects(*head, r))) touching.push_back(&r);
  }

  for (const RegionSnapshot* r : touching) {
    if (bite_allowed(scene, *head, *r)) return actor_is_alive(*b_node) ? MeetingOutcome::Bite : MeetingOutcome::Yield;
  }
  if (!b_is_snake) return MeetingOutcome::None;
  for (const RegionSnapshot* r : touching) {
    if (meal(scene, *r, *head)) return MeetingOutcome::Yield;
  }
  return MeetingOutcome::Clash;
}

SceneCommand impact_event(NodeId mover, NodeId blocker, std::optional<NodeId> region, Vec3f displacement) {
  const Vec2f motion{displacement.x, displacement.y};
  return emit_game(mover, scene::game_event::ContactImpact{region, blocker, motion, displacement.z,
                                                           scene::direction_code(motion)});
}

// ---- Physical contacts ----

namespace {

using ContactOrderPair = std::pair<NodeId, NodeId>;

bool moves(Vec3f d) { return !(d.x == 0.0f && d.y == 0.0f && d.z == 0.0f); }

std::int32_t truncated(float v) { return qartore::core::saturating_cast<std::int32_t>(v); }
// A region's cell: its position rounded.
Vec2i cell_of(const RegionSnapshot& r) { return {round_to_cell(r.position.x), round_to_cell(r.position.y)}; }

bool bites(const Scene& scene, const RegionSnapshot& eater, const RegionSnapshot& prey) {
  return alive(scene, eater.owner) && alive(scene, prey.owner) && bite_allowed(scene, eater, prey);
}

// The most cells one moving region's sweep walks: a larger swept box (a body
// teleported by data) still gets its bucket query but no cell sweep.
constexpr std::int64_t max_swept_cells_side = 4096;

// A snake's body slides along its own trail and enters no new ground; only
// its head does. So a segment behind the head stands still in the pass:
// swept from the cell that segment number stood on, its new shape (a corner
// piece of a wide body reaches two columns out) would cover ground the body
// never covered and strike a head beside it. Every other region moves from
// where the region of its key stood.
bool looks_up_start(const RegionSnapshot& r) { return !(r.segment && r.segment->index > 0); }

// An index lists its regions in key order: the other nodes' regions by node,
// then the snakes' segments by snake and number. So the start and current
// lists of a pass are walked side by side. The keys' own order, field by
// field: the three-way comparison costs twice as much, and a pass compares
// keys of every region.
bool key_before(const RegionKey& a, const RegionKey& b) {
  if (a.kind != b.kind) return a.kind < b.kind;
  if (a.node.value != b.node.value) return a.node.value < b.node.value;
  return a.part < b.part;
}

// An enabled start region of a list out of key order: its key, its place
// in the index, its position.
struct StartPlace {
  RegionKey key;
  std::size_t at = 0;
  Vec3f position;
};

const RegionKey& key_of(const RegionSnapshot& r) { return r.key; }
const RegionKey& key_of(const StartPlace& p) { return p.key; }
bool counts(const RegionSnapshot& r) { return r.enabled; }
bool counts(const StartPlace&) { return true; }

// `step_motions` over start places in key order. The lookups mostly come in
// key order too, so one place in the start list carries from each to the
// next; one that comes out of order searches for its place afresh.
template <typename Place>
void walk_motions(std::span<const Place> starts, std::span<const RegionSnapshot> now, std::vector<Motion>& out) {
  out.resize(now.size());
  std::size_t at = 0;  // the first start not before the last key looked up
  const RegionKey* last_key = nullptr;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const RegionSnapshot& r = now[i];
    if (!looks_up_start(r)) {
      out[i] = {&r, r.position, {}};
      continue;
    }
    if (last_key && key_before(r.key, *last_key)) {
      const auto before = [&](const Place& p) { return key_before(key_of(p), r.key); };
      at = static_cast<std::size_t>(std::ranges::partition_point(starts, before) - starts.begin());
    }
    last_key = &r.key;
    while (at < starts.size() && key_before(key_of(starts[at]), r.key)) ++at;
    const Place* last = nullptr;
    for (std::size_t k = at; k < starts.size() && key_of(starts[k]) == r.key; ++k) {
      if (counts(starts[k])) last = &starts[k];
    }
    const Vec3f from = last ? last->position : r.position;
    out[i] = {&r, from, {r.position.x - from.x, r.position.y - from.y, r.position.z - from.z}};
  }
}

// Lists the pass fills and drops within one call that reads the scene only,
// so nothing re-enters them: kept per thread, a steady step reuses their
// capacity instead of allocating them again.
struct PassScratch {
  std::vector<StartPlace> starts;
  std::vector<RegionPair> candidates;
  std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, std::size_t>> swept_cells;
  std::vector<std::size_t> found;
  std::vector<std::optional<std::optional<std::size_t>>> leads;
  std::vector<std::size_t> order;
  std::vector<Contact> unsorted;
  NodeMap<OwnerFacts> owners;
  std::vector<Motion> motions;
  std::vector<Contact> contacts;
};

PassScratch& pass_scratch() {
  thread_local PassScratch scratch;
  return scratch;
}

struct Pass {
  Scene& scene;
  const qartore::scene::TypeRegistry& registry;
  qartore::scene::SceneRuntime& runtime;
  std::vector<qartore::scene::SceneEvent>& events;
  std::vector<Motion> motions;
  std::vector<Contact> contacts;
  std::set<ContactOrderPair> eaten;
  std::set<std::pair<RegionKey, NodeId>> damaged;
  const WorldIndex* current_index = nullptr;  // the index the motions were made of

  const RegionSnapshot& region(std::size_t i) const {
    if (i >= motions.size()) qartore::core::fatal("contact outside the motions");
    return *motions[i].region;
  }

  // The tracker's pairs, the regions under each moving region's swept box,
  // and the moving regions that swept over one cell; ascending, each once.
  // The list is the thread's scratch, valid until the next pass.
  std::span<const RegionPair> candidates(const WorldIndex& current, std::span<const RegionPair> pairs) const {
    PassScratch& scratch = pass_scratch();
    std::vector<RegionPair>& out = scratch.candidates;
    out.assign(pairs.begin(), pairs.end());
    // (cell, motion) for every cell a moving region swept over.
    auto& swept_cells = scratch.swept_cells;
    swept_cells.clear();
    std::vector<std::size_t>& found = scratch.found;
    const auto add = [&](std::size_t i, std::size_t j) {
      if (region(i).owner != region(j).owner) out.emplace_back(std::max(i, j), std::min(i, j));
    };
    for (std::size_t i = 0; i < motions.size(); ++i) {
      const Motion& m = motions[i];
      if (!moves(m.displacement)) continue;
      const RegionSnapshot& r = *m.region;
      const auto& b = r.bounds;
      const float ox = static_cast<float>(b.origin.x), oy = static_cast<float>(b.origin.y);
      const float ex = static_cast<float>(std::int64_t{b.origin.x} + b.size.width);
      const float ey = static_cast<float>(std::int64_t{b.origin.y} + b.size.height);
      using qartore::core::max_f;
      using qartore::core::min_f;
      const BodyBounds swept{min_f(ox + m.start.x, ox + r.position.x), min_f(oy + m.start.y, oy + r.position.y),
                             max_f(ex + m.start.x, ex + r.position.x), max_f(ey + m.start.y, ey + r.position.y)};
      current.candidate_indices_for_bounds(swept, found);
      for (const std::size_t c : found) {
        if (c != i) add(i, c);
      }
      const std::int64_t x0 = qartore::core::saturating_cast<std::int32_t>(std::floor(swept.left));
      const std::int64_t y0 = qartore::core::saturating_cast<std::int32_t>(std::floor(swept.top));
      const std::int64_t x1 = qartore::core::saturating_cast<std::int32_t>(std::ceil(swept.right));
      const std::int64_t y1 = qartore::core::saturating_cast<std::int32_t>(std::ceil(swept.bottom));
      if (x1 - x0 > max_swept_cells_side || y1 - y0 > max_swept_cells_side) continue;
      for (std::int64_t y = y0; y < y1; ++y) {
        for (std::int64_t x = x0; x < x1; ++x) {
          swept_cells.push_back({{static_cast<std::int32_t>(y), static_cast<std::int32_t>(x)}, i});
        }
      }
    }
    // Every two moving regions listed under one cell pair up.
    std::ranges::sort(swept_cells);
    for (std::size_t from = 0; from < swept_cells.size();) {
      std::size_t to = from + 1;
      while (to < swept_cells.size() && swept_cells[to].first == swept_cells[from].first) ++to;
      for (std::size_t p = from; p < to; ++p) {
        for (std::size_t q = from; q < p; ++q) add(swept_cells[p].second, swept_cells[q].second);
      }
      from = to;
    }
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    qarto::perf::count("contacts.candidate_pairs", out.size());
    return out;
  }

  void swept_contacts(std::span<const RegionPair> pairs) {
    // At most one contact a pair: one allocation rather than a doubling series.
    contacts.reserve(contacts.size() + pairs.size());
    OwnerReads owners(scene, pass_scratch().owners);
    for (const auto& [i, j] : pairs) {
      const RegionSnapshot& a = region(i);
      const RegionSnapshot& b = region(j);
      if (!levels_meet(a, b) || !judged_physical_pair(owners, a, b)) continue;
      if (const std::optional<float> t = contact_time(motions[i], motions[j])) contacts.push_back({i, j, *t});
    }
    qarto::perf::count("contacts.swept_hits", contacts.size());
  }

  void refused_contacts(std::span<const BlockedAttempt> blocked) {
    if (blocked.empty() || motions.empty()) return;
    OwnerReads owners(scene, pass_scratch().owners);
    // The motions are the current index's regions in order, so an owner's
    // motions are its region indices there.
    for (const BlockedAttempt& attempt : blocked) {
      for (const std::size_t i : current_index->owner_indices(attempt.mover)) {
        const RegionSnapshot& mover = region(i);
        if (mover.owner != attempt.mover || (mover.segment && !is_head(mover))) continue;
        const Vec3f s = motions[i].start;
        const Motion attempted{&mover, {s.x + attempt.start_offset.x, s.y + attempt.start_offset.y,
                                        s.z + attempt.start_offset.z}, attempt.attempted};
        for (const std::size_t j : current_index->owner_indices(attempt.blocker)) {
          const RegionSnapshot& blocker = region(j);
          if (blocker.owner != attempt.blocker) continue;
          if (attempt.blocking_region && blocker.key.node != *attempt.blocking_region) continue;
          if (!judged_physical_pair(owners, mover, blocker)) continue;
          const Motion blocking{&blocker, motions[j].start,
                                attempt.blocker_displacement.value_or(motions[j].displacement)};
          if (const std::optional<float> t = contact_time(attempted, blocking)) contacts.push_back({i, j, *t});
        }
      }
    }
  }

  // The region that leads a contact among contacts of equal time: the breaker,
  // else the eater; none without either.
  std::optional<std::size_t> lead(const Contact& c) const {
    const RegionSnapshot& r = region(c.first);
    const RegionSnapshot& s = region(c.second);
    if (region_can_break(r, s)) return c.second;
    if (region_can_break(s, r)) return c.first;
    if (meal(scene, r, s)) return c.first;
    if (meal(scene, s, r)) return c.second;
    return std::nullopt;
  }

  void order() {
    // Leads are read only for equal times, once per contact.
    PassScratch& scratch = pass_scratch();
    auto& leads = scratch.leads;
    leads.assign(contacts.size(), std::nullopt);
    std::vector<std::size_t>& order = scratch.order;
    order.resize(contacts.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    const auto lead_of = [&](std::size_t k) -> std::optional<std::size_t> {
      if (!leads[k]) leads[k] = lead(contacts[k]);
      return *leads[k];
    };
    std::ranges::sort(order, [&](std::size_t x, std::size_t y) {
      const auto by_time = std::strong_order(contacts[x].time, contacts[y].time);
      if (by_time != 0) return by_time < 0;
      const std::optional<std::size_t> lx = lead_of(x), ly = lead_of(y);
      if (!lx || !ly) return lx.has_value() != ly.has_value() ? lx.has_value() : x < y;
      const RegionSnapshot& a = region(*lx);
      const RegionSnapshot& b = region(*ly);
      const auto ka = std::tuple{truncated(a.position.x), truncated(a.position.y), a.owner.value};
      const auto kb = std::tuple{truncated(b.position.x), truncated(b.position.y), b.owner.value};
      if (ka != kb) return ka < kb;
      // Ties keep list order: a stable result without a stable sort's buffer.
      return x < y;
    });
    std::vector<Contact>& unsorted = scratch.unsorted;
    unsorted.assign(contacts.begin(), contacts.end());
    for (std::size_t k = 0; k < order.size(); ++k) contacts[k] = unsorted[order[k]];
  }

  bool skipped(const RegionSnapshot& a, const RegionSnapshot& b) const {
    if (eaten.contains({a.owner, b.owner}) || eaten.contains({b.owner, a.owner})) return true;
    for (const NodeId owner : {a.owner, b.owner}) {
      const SceneNode* node = scene.node(owner);
      if (!node || !actor_is_alive(*node)) return true;
      if (contact_switched_off(*node)) return true;
    }
    for (const NodeId key_node : {a.key.node, b.key.node}) {
      const SceneNode* node = scene.node(key_node);
      if (!node) continue;
      const AttributeValue* broken = node->stored_attribute(attr_contact_broken());
      if (broken && broken->get_if<bool>() && *broken->get_if<bool>()) return true;
    }
    return false;
  }

  SceneCommands breaks(const RegionSnapshot& a, const RegionSnapshot& b) const {
    SceneCommands out;
    const auto broken_by = [&](const RegionSnapshot& r, const RegionSnapshot& s) {
      if (!region_can_break(r, s)) return;
      out.push_back(set_attribute(r.key.node, attr_contact_broken(), AttributeValue(true)));
      out.push_back(emit_game(r.key.node, scene::game_event::ContactBroken{s.owner}));
      const SceneNode* node = scene.node(r.key.node);
      if (node && node->attr_bool(attr_contact_break_zap(), false)) append(out, snake_zap_commands(scene, s.owner));
    };
    broken_by(a, b);
    broken_by(b, a);
    return out;
  }

  // The cells of the prey's segments the eater's regions reach in this and
  // the later contacts.
  std::vector<Vec2i> bite_cells(std::size_t from, NodeId eater, NodeId prey) const {
    std::vector<Vec2i> cells;
    for (std::size_t k = from; k < contacts.size(); ++k) {
      const RegionSnapshot& r = region(contacts[k].first);
      const RegionSnapshot& s = region(contacts[k].second);
      for (const auto& [x, y] : {std::pair{&r, &s}, std::pair{&s, &r}}) {
        if (x->owner == eater && y->owner == prey && bites(scene, *x, *y)) cells.push_back(cell_of(*y));
      }
    }
    return cells;
  }

  // The victim's segments the crushing region reaches in this and the later
  // contacts, up to a later moment at which something may bite the crusher.
  std::vector<Vec2i> crush_cells(std::size_t from, const RegionSnapshot& attacker, NodeId victim) const {
    std::vector<Vec2i> cells;
    const float now = contacts[from].time;
    for (std::size_t k = from; k < contacts.size(); ++k) {
      const RegionSnapshot& r = region(contacts[k].first);
      const RegionSnapshot& s = region(contacts[k].second);
      if (contacts[k].time > now) {
        const bool bitten = (r.owner == attacker.owner && bites(scene, s, r)) ||
                            (s.owner == attacker.owner && bites(scene, r, s));
        if (bitten) break;
      }
      for (const auto& [side, other] : {std::pair{&r, &s}, std::pair{&s, &r}}) {
        if (side->key == attacker.key && other->owner == victim && other->segment &&
            region_can_damage(scene, *side, *other)) {
          cells.push_back(cell_of(*other));
        }
      }
    }
    return cells;
  }

  SceneCommands damage(std::size_t k, const RegionSnapshot& attacker, const RegionSnapshot& victim) {
    if (!region_can_damage(scene, attacker, victim) && !(is_head(victim) && region_blocks(attacker, victim))) return {};
    if (!damaged.emplace(attacker.key, victim.owner).second) return {};
    const SceneNode* node = scene.node(victim.owner);
    const RegionEffect* effect = attacker.damage.get();
    if (node && node->node_type() == snake_type() && effect && effect->damage_in_force && effect->damage == "crush") {
      return snake_crush_commands(scene, victim.owner, region_owner_actor(scene, attacker.key.node), effect->sound,
                                  crush_cells(k, attacker, victim.owner));
    }
    return victim_region_damage_commands(scene, victim.owner, attacker.key.node);
  }

  SceneCommands lightning(const RegionSnapshot& a, const RegionSnapshot& b) const {
    SceneCommands out;
    if (!regions_can_contact(a, b)) return out;
    for (const NodeId owner : {a.owner, b.owner}) {
      if (!is_lightning_node(scene, owner)) continue;
      out.push_back(set_attribute(owner, attr_contact_enabled(), AttributeValue(false)));
      out.push_back(emit_game(owner, scene::game_event::DestroyRequest{owner}));
    }
    return out;
  }

  std::expected<void, CommandError> apply(SceneCommands commands) {
    auto applied = qartore::scene::apply_commands(scene, &registry, std::move(commands), runtime);
    if (!applied) return std::unexpected(std::move(applied.error().error));
    for (qartore::scene::SceneEvent& e : *applied) events.push_back(std::move(e));
    return {};
  }

  std::expected<void, CommandError> settle() {
    for (std::size_t k = 0; k < contacts.size(); ++k) {
      const RegionSnapshot& a = region(contacts[k].first);
      const RegionSnapshot& b = region(contacts[k].second);
      if (skipped(a, b)) continue;
      if (SceneCommands broken = breaks(a, b); !broken.empty()) {
        if (auto done = apply(std::move(broken)); !done) return done;
        continue;
      }
      const RegionSnapshot* eater = bites(scene, a, b) ? &a : bites(scene, b, a) ? &b : nullptr;
      if (eater) {
        const RegionSnapshot& prey = eater == &a ? b : a;
        eaten.emplace(eater->owner, prey.owner);
        SceneCommands meal_list = prey.segment ? snake_bite_cells_commands(scene, eater->owner, prey.owner,
                                                                           bite_cells(k, eater->owner, prey.owner))
                                               : whole_meal_commands(scene, eater->owner, prey.owner);
        if (auto done = apply(std::move(meal_list)); !done) return done;
        continue;
      }
      SceneCommands out = damage(k, a, b);
      append(out, damage(k, b, a));
      append(out, lightning(a, b));
      if (out.empty()) continue;
      if (auto done = apply(std::move(out)); !done) return done;
    }
    return {};
  }
};

}  // namespace

void step_motions(std::span<const RegionSnapshot> start, std::span<const RegionSnapshot> now,
                  std::vector<Motion>& out) {
  if (std::ranges::is_sorted(start, key_before, &RegionSnapshot::key)) {
    walk_motions(start, now, out);
    return;
  }
  // A start list out of key order: its enabled regions are listed and
  // sorted, by place within a key, so that the last of a key is still found.
  std::vector<StartPlace>& places = pass_scratch().starts;
  places.clear();
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (start[i].enabled) places.push_back({start[i].key, i, start[i].position});
  }
  std::ranges::sort(places, [](const StartPlace& a, const StartPlace& b) {
    if (a.key != b.key) return key_before(a.key, b.key);
    return a.at < b.at;
  });
  walk_motions(std::span<const StartPlace>(places), now, out);
}

std::optional<float> contact_time(const Motion& a, const Motion& b) {
  const RegionSnapshot& ra = *a.region;
  const RegionSnapshot& rb = *b.region;
  const Vec2f back_a{a.start.x - ra.position.x, a.start.y - ra.position.y};
  const Vec2f back_b{b.start.x - rb.position.x, b.start.y - rb.position.y};
  const Vec2f v{a.displacement.x - b.displacement.x, a.displacement.y - b.displacement.y};
  const auto at = [](const BodyBounds& r, Vec2f by) {
    return BodyBounds{r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
  };
  const WorldRuns runs_b = world_runs(rb);
  std::optional<float> best;
  for (const BodyBounds& run_a : world_runs(ra)) {
    const BodyBounds moving = at(run_a, back_a);
    for (const BodyBounds& run_b : runs_b) {
      const std::optional<float> t = swept_contact_time(moving, v, at(run_b, back_b));
      if (t && (!best || std::strong_order(*t, *best) < 0)) best = t;
    }
  }
  return best;
}

bool physical_pair(const Scene& scene, const RegionSnapshot& a, const RegionSnapshot& b) {
  thread_local NodeMap<OwnerFacts> store;
  OwnerReads owners(scene, store);
  return judged_physical_pair(owners, a, b);
}

std::expected<void, CommandError> resolve_physical_contacts(Scene& scene, const qartore::scene::TypeRegistry& registry,
                                                            qartore::scene::SceneRuntime& runtime,
                                                            const WorldIndex& start, const WorldIndex& current,
                                                            std::span<const RegionPair> pairs,
                                                            std::span<const BlockedAttempt> blocked,
                                                            std::vector<qartore::scene::SceneEvent>& events) {
  const auto scope = qarto::perf::scope("sim.physical_contacts");
  // The motions and contacts are lent by the thread's scratch for the pass
  // and given back after it: a steady step allocates neither.
  PassScratch& scratch = pass_scratch();
  Pass pass{scene, registry, runtime, events, std::move(scratch.motions), std::move(scratch.contacts), {}, {}, nullptr};
  pass.motions.clear();
  pass.contacts.clear();
  pass.current_index = &current;
  step_motions(start.regions(), current.regions(), pass.motions);
  pass.swept_contacts(pass.candidates(current, pairs));
  pass.refused_contacts(blocked);
  pass.order();
  auto settled = pass.settle();
  scratch.motions = std::move(pass.motions);
  scratch.contacts = std::move(pass.contacts);
  return settled;
}

ContactPairs sensor_pairs(const ContactPairs& pairs) {
  ContactPairs out;
  for (const ContactPair& p : pairs) {
    if (p.sensor) out.insert(out.end(), p);
  }
  return out;
}

std::vector<NodeId> sensor_nodes(const ContactPairs& pairs) {
  std::vector<NodeId> out;
  for (const ContactPair& p : pairs) {
    if (!p.sensor) continue;
    out.push_back(p.first.node);
    out.push_back(p.second.node);
  }
  return out;
}

std::set<NodeId> with_sensor_nodes_of(std::set<NodeId> nodes, const ContactPairs& previous) {
  for (const ContactPair& p : previous) {
    if (!p.sensor) continue;
    nodes.insert(p.first.node);
    nodes.insert(p.second.node);
  }
  return nodes;
}

}  // namespace qarto::simulation

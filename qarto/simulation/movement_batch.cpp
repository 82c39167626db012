// The movement batch: attempts, claims and impacts, the re-test to a fixed
// point, widening, refused attempts and the commands of the step.
//
//   attempts         each intent tested alone against the world
//   claims, impacts  movers that would end in one place or pass through each other
//   re-test          survivors against each other's new positions
//   widening         moving snakes that have grown into a wider class
//   output           refused attempts, then commands in attempt order
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "qarto/scene/event.hpp"
#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/commands.hpp"
#include "qarto/simulation/interactions.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/shape.hpp"
#include "qarto/simulation/shape_moves.hpp"
#include "qarto/simulation/snake_commands.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeValue;
using qartore::core::Vec3i;
using qartore::scene::Scene;
using qartore::scene::SceneCommand;
using qartore::scene::SceneNode;

namespace {

using ImpactPair = std::pair<NodeId, NodeId>;  // smaller id first

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, and a value beyond the integer range is held
// at its limit.
std::int32_t rounded(float v) { return qartore::core::saturating_cast<std::int32_t>(qartore::core::round_half_away(v)); }
Vec3i rounded(Vec3f v) { return {rounded(v.x), rounded(v.y), rounded(v.z)}; }

// Any component differs; NaN counts as different.
bool differs(Vec3f a, Vec3f b) { return !(a.x == b.x && a.y == b.y && a.z == b.z); }

bool overlap(const BodyBounds& a, const BodyBounds& b) {
  return a.right > b.left && b.right > a.left && b.bottom > a.top && a.bottom > b.top;
}
// The box of the runs: no run of the list overlaps anything outside it. A
// NaN edge overlaps nothing, and the box passes it over; no runs give an
// empty box, which overlaps nothing.
BodyBounds runs_box(std::span<const BodyBounds> runs) {
  const float inf = std::numeric_limits<float>::infinity();
  BodyBounds box{inf, inf, -inf, -inf};
  for (const BodyBounds& s : runs) {
    if (s.left < box.left) box.left = s.left;
    if (s.top < box.top) box.top = s.top;
    if (s.right > box.right) box.right = s.right;
    if (s.bottom > box.bottom) box.bottom = s.bottom;
  }
  return box;
}
// Runs that overlap lie in boxes that overlap, so lists whose boxes do not
// are passed at once, and only runs that overlap the other box are tested
// one by one.
bool any_overlap(std::span<const BodyBounds> a, const BodyBounds& a_box, std::span<const BodyBounds> b,
                 const BodyBounds& b_box) {
  if (!overlap(a_box, b_box)) return false;
  return std::ranges::any_of(a, [&](const BodyBounds& r) {
    return overlap(r, b_box) && std::ranges::any_of(b, [&](const BodyBounds& s) { return overlap(r, s); });
  });
}

// A claim's lists with their boxes.
struct BoxedClaim {
  BodyBounds before;
  BodyBounds after;
  explicit BoxedClaim(const MoveClaim& claim) : before(runs_box(claim.before)), after(runs_box(claim.after)) {}
};
// Keeps one entry per claim at the same index, with an empty one for a missing claim, so that
// boxes[i] can be read wherever claims[i] is set.
std::vector<std::optional<BoxedClaim>> boxed(std::span<const std::optional<MoveClaim>> claims) {
  std::vector<std::optional<BoxedClaim>> out;
  out.reserve(claims.size());
  for (const std::optional<MoveClaim>& c : claims) out.push_back(c ? std::optional<BoxedClaim>(BoxedClaim(*c)) : std::nullopt);
  return out;
}

// An empty list overlaps nothing, so a claim without spans meets no other claim.
bool any_span_overlap(std::span<const LevelSpan> a, std::span<const LevelSpan> b) {
  return std::ranges::any_of(a, [&](const LevelSpan& s) {
    return std::ranges::any_of(b, [&](const LevelSpan& t) { return spans_overlap(s, t); });
  });
}

// A body's rectangles are kept relative to its position. Adding its start gives the place it
// leaves, adding its end the place it takes.
std::vector<BodyBounds> shifted(std::span<const BodyBounds> rects, Vec3f by) {
  std::vector<BodyBounds> out;
  out.reserve(rects.size());
  for (const BodyBounds& r : rects) out.push_back({r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y});
  return out;
}

SceneCommand movement_blocked(NodeId node, Vec3f displacement) {
  const qartore::core::Vec2f v{displacement.x, displacement.y};
  return emit_game(node, scene::game_event::MovementBlocked{v, displacement.z, scene::direction_code(v)});
}

// ---- Attempts ----

struct MoveTest {
  // These are references, so the map must outlive the test. resolve() builds one test over the
  // batch's own previews for the attempts, and widen() another over the settled ones.
  const WorldIndex& index;
  const std::optional<Box3i>& world;
  const SnakeMovePreviews& previews;

  bool inside(NodeId node, Vec2i head, std::int32_t width) const {
    return snake_shape_inside_world(index, node, world, head.x, head.y, width);
  }
  std::optional<RegionHit> blocked(NodeId node, Vec2i head, std::int32_t width) const {
    return shape_move_blocked(index, node, head.x, head.y, width, previews);
  }
  bool free(NodeId node, Vec2i head, std::int32_t width) const {
    return inside(node, head, width) && !blocked(node, head, width);
  }
};

// Ends in one of four ways: still saving up credit, out of the world, refused by a region, or
// moved with a new trail. Nothing but the last fills the trail, and a claim needs the trail, so
// the other three take no part in impacts.
ResolvedSnakeMove snake_attempt(const SnakeIntent& intent, const MoveTest& test) {
  ResolvedSnakeMove out;
  out.node = intent.node;
  out.width = intent.width;
  out.direction = intent.chosen;
  if (intent.new_accumulator < 1.0f || intent.trail.empty()) {
    out.accumulator = intent.new_accumulator;
    return out;
  }
  const Vec2i head = intent.trail.front();
  Vec2i offset = intent.step;
  Vec2i next{head.x + offset.x, head.y + offset.y};
  // Whether `next` is known free already: the tests below would say so again.
  bool known_free = false;
  // A wide snake whose turn the turn rule deferred takes it when going straight is impossible.
  if (intent.width > 1 && intent.pending != intent.chosen && intent.pending != qartore::core::opposite(intent.chosen)) {
    known_free = test.free(intent.node, next, intent.width);
    if (!known_free) {
      const Vec2i turned_step = snake_step(intent.pending);
      const Vec2i turned{head.x + turned_step.x, head.y + turned_step.y};
      // When the turn is not free either, `offset` and `next` still hold the straight step, and
      // the tests below report that one as what stopped the snake.
      if (test.free(intent.node, turned, intent.width)) {
        offset = turned_step;
        next = turned;
        out.direction = intent.pending;
        known_free = true;
      }
    }
  }
  // Set before the tests that can fail, because the blocked event and the refused attempt both
  // report the step that was tried.
  out.step = {static_cast<float>(offset.x), static_cast<float>(offset.y)};
  if (!known_free && !test.inside(intent.node, next, intent.width)) {
    out.left_world = true;
    // A snake stopped here loses its credit: 1.3 becomes 0, so it must save up a whole step again,
    // where a step taken would leave 0.3.
    out.accumulator = 0.0f;
    return out;
  }
  if (std::optional<RegionHit> hit = known_free ? std::nullopt : test.blocked(intent.node, next, intent.width)) {
    out.refusal = hit;
    out.accumulator = 0.0f;
    return out;
  }
  // The new head goes in front and old cells follow until the length is reached. With length 4,
  // cells A B C D become next A B C and D is dropped; with length 6 all four stay and the trail
  // grows to five. The head is pushed before any count is taken, so the trail is not empty.
  const std::size_t keep = static_cast<std::size_t>(intent.length);
  std::vector<Vec2i> trail;
  trail.reserve(std::min(keep, intent.trail.size() + 1));
  trail.push_back(next);
  for (std::size_t i = 0; i < intent.trail.size() && trail.size() < keep; ++i) trail.push_back(intent.trail[i]);
  std::vector<Direction2> directions;
  directions.reserve(std::min(trail.size(), intent.segment_directions.size() + 1));
  directions.push_back(out.direction);
  // Directions shift back by one like the cells and stop at the trail's size. A short input list
  // leaves fewer directions than cells.
  for (std::size_t i = 0; i < intent.segment_directions.size() && directions.size() < trail.size(); ++i) {
    directions.push_back(intent.segment_directions[i]);
  }
  out.new_trail = std::move(trail);
  out.new_segment_directions = std::move(directions);
  // One batch spends one step at most and carries the rest: 2.5 leaves 1.5 for the next batch.
  out.accumulator = intent.new_accumulator - 1.0f;
  return out;
}

// The axes are resolved one after the other, y starting from where x ended, so a body stopped
// sideways can still slide along the obstacle. Neither call asks for movement in z.
ResolvedBodyMove body_attempt(const BodyIntent& intent, const WorldIndex& index) {
  ResolvedBodyMove out;
  out.node = intent.node;
  out.requested = intent.displacement;
  out.start = intent.position;
  const std::optional<Box3i> world = intent.world_found ? std::optional<Box3i>(intent.world_box) : std::nullopt;
  out.x = resolve_axis(index, world, {intent.node, intent.position, intent.velocity}, {intent.displacement.x, 0, 0});
  out.y = resolve_axis(index, world, {intent.node, out.x.position, intent.velocity}, {0, intent.displacement.y, 0});
  out.end = out.y.position;
  bool any = false, all_sensors = true;
  for (const RegionSnapshot& r : index.owner_regions(intent.node)) {
    any = true;
    // Looked at before the skips below, so broken and segment regions count here though they add
    // no rectangle. One region that is solid or no sensor makes this false, and so does a body
    // without regions.
    all_sensors = all_sensors && r.sensor && !r.solid;
    if (r.sensor || r.broken || r.segment) continue;
    if (r.mask) {
      out.rectangles.insert(out.rectangles.end(), r.mask->runs.begin(), r.mask->runs.end());
    } else {
      const auto& b = r.bounds;
      // The sum is made in 64 bits because an origin near the integer limit plus a width would
      // overflow 32: 2147483640 + 16 does not fit.
      out.rectangles.push_back({static_cast<float>(b.origin.x), static_cast<float>(b.origin.y),
                                static_cast<float>(std::int64_t{b.origin.x} + b.size.width),
                                static_cast<float>(std::int64_t{b.origin.y} + b.size.height)});
    }
  }
  out.sensor_only = any && all_sensors;
  return out;
}

// The space of `snake_motion_coverage` (the head's runs now; the new head and
// the pixels the body newly covers), taken from the index's prepared move,
// which the move tests have already made and which keeps the pixels of the
// body as it is; no spans.
std::optional<MoveClaim> motion_claim(const WorldIndex& index, NodeId snake, Vec2i head, std::int32_t width) {
  // With no prepared move or no old coverage there is no claim, and the snake is then left out of
  // impacts and widening.
  const auto move = index.prepared_snake_move(snake, head.x, head.y, width);
  if (!move || move->old_coverage->empty()) return std::nullopt;
  MoveClaim claim{{}, move->old_coverage->front().runs, {}, snake};
  std::size_t runs = 0;
  // Counts the runs first, one for a region without a mask, so that the list is allocated once.
  for (const RegionSnapshot& r : move->fresh_regions) runs += r.mask ? r.mask->runs.size() : 1;
  claim.after.reserve(runs);
  for (const RegionSnapshot& r : move->fresh_regions) {
    for (const BodyBounds& run : world_runs(r)) claim.after.push_back(run);
  }
  return claim;
}

// The attempt's displacement: a snake's step, a body's end less its start.
Vec3f displacement_of(const MoveAttempt& attempt) {
  // Also read by refused() after the re-test. A cancelled snake keeps its `step`, so an impact is
  // reported with the displacement it was decided on.
  if (const auto* s = std::get_if<ResolvedSnakeMove>(&attempt.value)) return {s->step.x, s->step.y, 0.0f};
  const auto& b = std::get<ResolvedBodyMove>(attempt.value);
  return {b.end.x - b.start.x, b.end.y - b.start.y, b.end.z - b.start.z};
}

// ---- Claims and impacts ----

std::vector<std::optional<MoveClaim>> all_claims(std::span<const MoveAttempt> attempts, const WorldIndex& index) {
  std::vector<std::optional<MoveClaim>> claims;
  claims.reserve(attempts.size());
  // One entry per attempt, in the same order and empty where nothing is claimed. widen() relies on
  // claims[k] belonging to attempts[k].
  for (const MoveAttempt& a : attempts) claims.push_back(a.claims(index));
  return claims;
}

std::set<ImpactPair> conflict_impacts(std::span<const std::optional<MoveClaim>> claims) {
  std::set<ImpactPair> pairs;
  const std::vector<std::optional<BoxedClaim>> boxes = boxed(claims);
  for (std::size_t i = 0; i < claims.size(); ++i) {
    if (!claims[i]) continue;
    for (std::size_t j = i + 1; j < claims.size(); ++j) {
      if (!claims[j]) continue;
      const MoveClaim& a = *claims[i];
      const MoveClaim& b = *claims[j];
      if (a.owner == b.owner || !any_span_overlap(a.spans, b.spans)) continue;
      const BoxedClaim& ab = *boxes[i];
      const BoxedClaim& bb = *boxes[j];
      const bool same_place = any_overlap(a.after, ab.after, b.after, bb.after);
      // Both directions must hold. If A goes from 0..8 to 8..16 while B goes from 8..16 to 0..8,
      // their new places are apart but each enters the other's old one, so they meet. If B goes on
      // to 16..24 instead, A merely follows it and there is no impact.
      const bool passed_through = any_overlap(a.after, ab.after, b.before, bb.before) &&
                                  any_overlap(b.after, bb.after, a.before, ab.before);
      // The references from minmax are copied into a pair with the smaller id first, so a pair is
      // held once and the impacts are walked in ascending id order, whatever the order of the
      // intents.
      if (same_place || passed_through) pairs.insert(std::minmax(a.owner, b.owner));
    }
  }
  return pairs;
}

// ---- The batch's state ----

struct Batch {
  const Scene& scene;
  const WorldIndex& index;
  const std::optional<Box3i>& world_box;
  const SnakeMovePreviews& tested;  // the previews the attempts were tested against
  std::vector<MoveAttempt> attempts;
  // Movers halted by an impact. decide() fills it and the later stages read it, so it has to run
  // before them. A stopped mover keeps its attempt and its claim.
  std::set<NodeId> stopped;

  // The node must have an attempt. Impact pairs meet this, as their ids are owners of claims that
  // were made from the attempts.
  const MoveAttempt& attempt_of(NodeId node) const {
    const auto it = std::ranges::find_if(attempts, [&](const MoveAttempt& a) { return a.node() == node; });
    if (it == attempts.end()) qartore::core::fatal("impact pair without attempt");
    return *it;
  }

  // Impact decisions, each pair on its own: the one that may bite goes on
  // (the smaller id asked first), else both stop.
  void decide(const std::set<ImpactPair>& impacts) {
    for (const auto& [lo, hi] : impacts) {
      const Vec3f m_lo = displacement_of(attempt_of(lo));
      const Vec3f m_hi = displacement_of(attempt_of(hi));
      if (snake_meeting_at(scene, index, lo, hi, m_lo, m_hi) == MeetingOutcome::Bite) {
        // A stop is not taken back by another pair. With pairs 3-5 and 3-9, node 3 may win against
        // 5 and still be stopped by 9, and 5 stays stopped as well.
        stopped.insert(hi);
      } else if (snake_meeting_at(scene, index, hi, lo, m_hi, m_lo) == MeetingOutcome::Bite) {
        stopped.insert(lo);
      } else {
        stopped.insert(lo);
        stopped.insert(hi);
      }
    }
  }

  // Tail and head come from the shapes in the index, the next cell from the attempt. A snake
  // without an indexed shape gets no preview, and settle() then does not test it again.
  SnakeMovePreviews running_previews() const {
    SnakeMovePreviews previews;
    for (const MoveAttempt& a : attempts) {
      const auto* s = std::get_if<ResolvedSnakeMove>(&a.value);
      if (!s || !s->moving() || stopped.contains(s->node)) continue;
      const auto shape = index.snake_shapes().find(s->node);
      if (shape == index.snake_shapes().end() || shape->second.trail.empty()) continue;
      const auto trail = shape->second.trail.span();
      previews[s->node] = {trail.back(), trail.front(), s->new_trail->front()};
    }
    return previews;
  }

  // Re-tests the moving snakes against each other's moves until a pass
  // cancels nothing; the last preview map.
  SnakeMovePreviews settle() {
    // Cancelling one move can block the snake that follows it. If A follows B and B follows C, C
    // may be cancelled in the first pass, B in the second and A in the third. A pass that goes on
    // has cancelled at least one move, and cancelled moves leave the previews, so the loop ends.
    for (bool first = true;; first = false) {
      SnakeMovePreviews previews = running_previews();
      // Every move still running was found free against the previews its
      // attempt was tested with, at the head and width it keeps: while those
      // are all still running and no other, the pass would cancel nothing.
      if (first && previews == tested) return previews;
      bool cancelled = false;
      for (MoveAttempt& a : attempts) {
        auto* s = std::get_if<ResolvedSnakeMove>(&a.value);
        if (!s || !previews.contains(s->node)) continue;
        const Vec2i head = s->new_trail->front();
        // Tested against the previews from the start of the pass, even if a snake in them has been
        // cancelled since. This keeps the outcome of a pass independent of the order of the
        // attempts.
        const std::optional<RegionHit> hit = shape_move_blocked(index, s->node, head.x, head.y, s->width, previews);
        if (!hit) continue;
        // A stopped snake in the way that this one may bite does not cancel it.
        if (stopped.contains(hit->owner) &&
            snake_meeting_at(scene, index, s->node, hit->owner, Vec3f{s->step.x, s->step.y, 0.0f}, std::nullopt) ==
                MeetingOutcome::Bite) {
          continue;
        }
        s->refusal = hit;
        // Without a new trail the snake is missing from the next pass's previews, so others see it
        // as staying where it is.
        s->new_trail.reset();
        s->new_segment_directions.reset();
        cancelled = true;
      }
      if (!cancelled) return previews;
    }
  }

  // `claims` are the attempts' claims from before the re-test; a move the
  // re-test cancelled claims nothing any more.
  void widen(const SnakeMovePreviews& previews, std::vector<std::optional<MoveClaim>> claims) {
    for (std::size_t k = 0; k < attempts.size(); ++k) {
      const auto* s = std::get_if<ResolvedSnakeMove>(&attempts[k].value);
      if (s && !s->moving()) claims[k].reset();
    }
    const MoveTest test{index, world_box, previews};
    std::vector<std::optional<BoxedClaim>> boxes = boxed(claims);
    for (std::size_t k = 0; k < attempts.size(); ++k) {
      auto* s = std::get_if<ResolvedSnakeMove>(&attempts[k].value);
      if (!s || !s->moving() || stopped.contains(s->node) || !claims[k]) continue;
      const SceneNode* node = scene.node(s->node);
      if (!node) continue;
      // Made once per thread at first use, not once per snake.
      thread_local const AttributeSlot length_slot(attr_snake_length());
      const AttributeValue* stored = length_slot.find(*node);
      const std::int32_t* length = stored ? stored->get_if<std::int32_t>() : nullptr;
      // A snake without a stored integer length is treated as having length 1.
      const std::optional<std::int32_t> wider =
          next_snake_width(s->width, snake_target_width(*node, length ? *length : 1));
      if (!wider) continue;
      const std::int32_t n = *wider;
      const Vec2i head = s->new_trail->front();
      std::optional<MoveClaim> wide = motion_claim(index, s->node, head, n);
      if (!wide) continue;
      // The wider claim starts at the level of the present claim's first span, or at 0 if it has
      // none. It reaches up by the new width: base 2 and width 3 give 2 to 5.
      const float base = claims[k]->spans.empty() ? 0.0f : claims[k]->spans.front().base;
      const LevelSpan span{base, n > 0 ? std::optional<float>(base + static_cast<float>(n)) : std::nullopt};
      // The cell the head steps from: head {10, 4} less step {1, 0} is {9, 4}. The wider snake
      // must be free there as well as at its new head.
      const Vec2i back{head.x - rounded(s->step.x), head.y - rounded(s->step.y)};
      if (!test.free(s->node, back, n) || !test.free(s->node, head, n)) continue;
      wide->spans = {span};
      const BoxedClaim wide_boxes(*wide);
      bool fits = true;
      // Stricter than the impact test: touching either the old or the new place of another claim
      // is enough to refuse, so a snake does not widen into space that is just being left. Claims
      // of stopped movers are still in the list and count too.
      for (std::size_t j = 0; j < claims.size() && fits; ++j) {
        const std::optional<MoveClaim>& other = claims[j];
        if (!other || other->owner == s->node || !any_span_overlap(other->spans, wide->spans)) continue;
        const BoxedClaim& ob = *boxes[j];
        fits = !(any_overlap(wide->after, wide_boxes.after, other->after, ob.after) ||
                 any_overlap(wide->after, wide_boxes.after, other->before, ob.before) ||
                 any_overlap(wide->before, wide_boxes.before, other->after, ob.after) ||
                 any_overlap(wide->before, wide_boxes.before, other->before, ob.before));
      }
      if (!fits) continue;
      // Trail and accumulator stay as they are; the new width reaches the scene as the head's
      // entry in snake_commands().
      s->width = n;
      // Claim and box are replaced together, since any_overlap() rejects by the box before it
      // looks at the runs. Snakes later in the loop are tested against this wider claim, so two
      // cannot widen into the same place.
      claims[k] = std::move(wide);
      boxes[k] = wide_boxes;
    }
  }

  // Must run after settle(), which adds refusals of its own. A stopped mover is passed over in the
  // first loop because its impact is listed in the second.
  std::vector<BlockedAttempt> refused(const std::set<ImpactPair>& impacts) const {
    std::vector<BlockedAttempt> out;
    for (const MoveAttempt& a : attempts) {
      if (stopped.contains(a.node())) continue;
      if (const auto* b = std::get_if<ResolvedBodyMove>(&a.value)) {
        if (b->x.hit) out.push_back({b->x.hit->node, std::nullopt, b->node, b->x.hit->owner, {b->requested.x, 0, 0}, {}});
        // A body can be listed twice, once per axis. The y entry also carries the x movement
        // already made, as y was tested from there: a request of {5, 3} that is free in x and hits
        // in y gives {0, 3, 0} with {5, 0, 0}.
        if (b->y.hit) {
          out.push_back({b->y.hit->node, std::nullopt, b->node, b->y.hit->owner, {0, b->requested.y, 0},
                         {b->end.x - b->start.x, 0, 0}});
        }
      } else if (const auto& s = std::get<ResolvedSnakeMove>(a.value); s.refusal) {
        out.push_back({s.refusal->node, std::nullopt, s.node, s.refusal->owner, {s.step.x, s.step.y, 0}, {}});
      }
    }
    for (const auto& [lo, hi] : impacts) {
      const Vec3f m_lo = displacement_of(attempt_of(lo));
      const Vec3f m_hi = displacement_of(attempt_of(hi));
      // Each impact is listed from both sides, with the other's displacement in the second field
      // and no region. This holds however the pair was decided, so the one that goes on to bite is
      // listed too.
      out.push_back({std::nullopt, m_hi, lo, hi, m_lo, {}});
      out.push_back({std::nullopt, m_lo, hi, lo, m_hi, {}});
    }
    return out;
  }

  void snake_commands(const ResolvedSnakeMove& s, std::vector<SceneCommand>& out,
                      std::vector<SteppedSnake>& stepped) const {
    // Written before any return, so the credit is stored for stopped and refused snakes too. One
    // halted by an impact or by the re-test has already paid for its step: 1.3 is stored as 0.3.
    out.push_back(set_attribute(s.node, attr_snake_step_accumulator(), AttributeValue(s.accumulator)));
    // No event is sent from here for these, because resolve() makes theirs from the refused list.
    if (stopped.contains(s.node) || s.refusal) return;
    if (s.left_world) {
      out.push_back(movement_blocked(s.node, {s.step.x, s.step.y, 0.0f}));
      return;
    }
    if (!s.moving()) return;
    out.push_back(set_attribute(s.node, qartore::scene::attr_node_direction(),
                      AttributeValue::string(std::string(qartore::core::direction_text(s.direction)))));
    const SceneNode* node = scene.node(s.node);
    if (!node) qartore::core::fatal("moving snake");
    const std::vector<std::int32_t> current = snake_segment_widths(*node);
    std::vector<std::int32_t> widths;
    widths.reserve(current.size() + 1);
    // The head's width goes in front, the old widths move back by one and the surplus is cut:
    // widths 2 1 1 with a new head of 3 on a trail of three cells become 3 2 1.
    widths.push_back(s.width);
    widths.insert(widths.end(), current.begin(), current.end());
    if (widths.size() > s.new_trail->size()) widths.resize(s.new_trail->size());
    append(out, snake_state_commands_with_widths(scene, s.node, *s.new_trail, *s.new_segment_directions, widths));
    if (!s.new_trail->empty()) stepped.push_back({s.node, s.new_trail->front(), s.width});
  }

  void body_commands(const ResolvedBodyMove& b, std::vector<SceneCommand>& out) const {
    if (stopped.contains(b.node)) return;
    // A hit is left to the impact event made from the refused list. Only an axis stopped by the
    // edge without a hit is reported here, and both axes can be.
    if (!b.x.hit && b.x.edge) out.push_back(movement_blocked(b.node, {b.requested.x, 0, 0}));
    if (!b.y.hit && b.y.edge) out.push_back(movement_blocked(b.node, {0, b.requested.y, 0}));
    if (!differs(b.end, b.start)) return;
    out.push_back(set_attribute(b.node, attr_sim_position(), AttributeValue(b.end)));
    const Vec3i to = rounded(b.end);
    const Vec3i from = rounded(b.start);
    // The difference of the rounded positions, not the rounded displacement, so that small moves
    // add up without drift. Going from 0.4 to 0.6 crosses from 0 to 1 and gives 1, though 0.2
    // alone would round to 0.
    const Vec3i delta{qartore::core::saturating_sub(to.x, from.x), qartore::core::saturating_sub(to.y, from.y),
                      qartore::core::saturating_sub(to.z, from.z)};
    const auto plus = [](Vec3i a, Vec3i d) {
      return Vec3i{qartore::core::saturating_add(a.x, d.x), qartore::core::saturating_add(a.y, d.y),
                   qartore::core::saturating_add(a.z, d.z)};
    };
    const SceneNode* node = scene.node(b.node);
    if (!node) {
      out.push_back(set_attribute(b.node, qartore::scene::attr_local_position(), AttributeValue(to)));
      return;
    }
    // With a valid animator base, the effective position and the base both move by the same delta,
    // which keeps the offset between them. Otherwise x and y are set straight from the rounded
    // position, while z keeps its stored value and is only shifted by the delta.
    const bool animated = node->attr_bool(qartore::scene::attr_animator_base_valid(), false);
    const Vec3i local = animated ? plus(node->effective_position(), delta)
                                 : Vec3i{to.x, to.y, qartore::core::saturating_add(node->local_position().z, delta.z)};
    out.push_back(set_attribute(b.node, qartore::scene::attr_local_position(), AttributeValue(local)));
    if (animated) {
      const Vec3i base = node->attr_vec3i(qartore::scene::attr_animator_base(), node->effective_position());
      out.push_back(set_attribute(b.node, qartore::scene::attr_animator_base(), AttributeValue(plus(base, delta))));
    }
  }
};

}  // namespace

// A span without a top reaches up without limit. Spans that only touch do not overlap: 0 to 1 and
// 1 to 2 are apart.
bool spans_overlap(const LevelSpan& a, const LevelSpan& b) {
  return (!a.top || *a.top > b.base) && (!b.top || *b.top > a.base);
}

// Equal spans are kept once, in the order the regions are found; widen() takes its base from the
// first of them.
std::vector<LevelSpan> claim_vertical_spans(const WorldIndex& index, NodeId owner) {
  std::vector<LevelSpan> spans;
  for (const RegionSnapshot& r : index.owner_regions(owner)) {
    const LevelSpan span{r.base_z, r.top_z};
    if (std::ranges::find(spans, span) == spans.end()) spans.push_back(span);
  }
  return spans;
}

std::optional<MoveClaim> ResolvedSnakeMove::claim(const WorldIndex& index) const {
  if (!new_trail || new_trail->empty()) return std::nullopt;
  const Vec2i head = new_trail->front();
  std::optional<MoveClaim> claim = motion_claim(index, node, head, width);
  if (claim) claim->spans = claim_vertical_spans(index, node);
  return claim;
}

NodeId MoveAttempt::node() const {
  return std::visit([](const auto& a) { return a.node; }, value);
}

std::optional<MoveClaim> MoveAttempt::claims(const WorldIndex& index) const {
  if (const auto* s = std::get_if<ResolvedSnakeMove>(&value)) return s->claim(index);
  const auto& b = std::get<ResolvedBodyMove>(value);
  // A body that hit something on either axis claims nothing, even if it slid along the other one,
  // and neither does a sensor-only or unmoved body. Such a body cannot be part of an impact.
  if (b.sensor_only || b.x.hit || b.y.hit || !differs(b.end, b.start)) return std::nullopt;
  return MoveClaim{claim_vertical_spans(index, b.node), shifted(b.rectangles, b.start), shifted(b.rectangles, b.end),
                   b.node};
}

MovementResolution MovementBatch::resolve() && {
  // Most steps find every snake short of a whole step and no body moving:
  // each only writes back its credit, and nothing claims, meets or widens.
  const bool all_idle = std::ranges::all_of(intents, [](const MovementIntent& intent) {
    // The same condition as the early return in snake_attempt(), and the two must stay alike, or a
    // snake due to step would only have its credit written. A single body intent turns the
    // shortcut off; an empty batch takes it and returns nothing.
    const auto* s = std::get_if<SnakeIntent>(&intent);
    return s && (s->new_accumulator < 1.0f || s->trail.empty());
  });
  if (all_idle) {
    MovementResolution out;
    out.commands.reserve(intents.size());
    for (const MovementIntent& intent : intents) {
      const auto& s = std::get<SnakeIntent>(intent);
      out.commands.push_back(set_attribute(s.node, attr_snake_step_accumulator(), AttributeValue(s.new_accumulator)));
    }
    return out;
  }
  Batch batch{scene, index, world_box, previews, {}, {}};
  const MoveTest first_test{index, world_box, previews};
  batch.attempts.reserve(intents.size());
  for (const MovementIntent& intent : intents) {
    if (const auto* s = std::get_if<SnakeIntent>(&intent)) {
      batch.attempts.push_back({snake_attempt(*s, first_test)});
    } else {
      batch.attempts.push_back({body_attempt(std::get<BodyIntent>(intent), index)});
    }
  }
  // Taken before anything is stopped or cancelled, because impacts are judged on what each mover
  // tried to do. The same list then goes to widen(), which drops the claims of cancelled moves
  // itself.
  std::vector<std::optional<MoveClaim>> claims = all_claims(batch.attempts, index);
  const std::set<ImpactPair> impacts = conflict_impacts(claims);
  batch.decide(impacts);
  const SnakeMovePreviews settled = batch.settle();
  batch.widen(settled, std::move(claims));

  MovementResolution out;
  out.refused = batch.refused(impacts);
  // A moving snake sets its accumulator, direction and a few state
  // attributes, a body its position or two; one list of about that size
  // spares moving the commands while it grows.
  out.commands.reserve(4 * batch.attempts.size() + out.refused.size());
  for (const MoveAttempt& a : batch.attempts) {
    if (const auto* s = std::get_if<ResolvedSnakeMove>(&a.value)) {
      batch.snake_commands(*s, out.commands, out.stepped);
    } else {
      batch.body_commands(std::get<ResolvedBodyMove>(a.value), out.commands);
    }
  }
  // The events follow all the movement commands, in the order of the refused list: single attempts
  // first, then the two sides of each impact.
  for (const BlockedAttempt& r : out.refused) {
    out.commands.push_back(impact_event(r.mover, r.blocker, r.blocking_region, r.attempted));
  }
  return out;
}

}  // namespace qarto::simulation

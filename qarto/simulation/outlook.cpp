#include "qarto/simulation/outlook.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/simulation/attribute_slot.hpp"
#include "qarto/simulation/chick.hpp"
#include "qarto/simulation/chicken.hpp"
#include "qarto/simulation/damage.hpp"
#include "qarto/simulation/index.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/node_walk.hpp"
#include "qarto/simulation/node_traits.hpp"
#include "qarto/simulation/resolver.hpp"
#include "qarto/simulation/rule_revision.hpp"
#include "qarto/simulation/schema.hpp"
#include "qarto/simulation/snake_looks.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "qarto/simulation/tongue_cycles.hpp"
#include "qarto/simulation/world_config.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/animator/evaluation.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::simulation {

using qartore::core::NodeId;
using qartore::core::Vec3f;
using qartore::scene::SceneNode;

namespace {

// The counting below repeats the systems' own float arithmetic step by
// step, so that rounding can never put the answer after the true step.

using KeptRun = OutlookMemo::KeptRun;

bool same_bits(double kept, double now) {
  return std::bit_cast<std::uint64_t>(kept) == std::bit_cast<std::uint64_t>(now);
}
bool same_bits(float kept, float now) {
  return std::bit_cast<std::uint32_t>(kept) == std::bit_cast<std::uint32_t>(now);
}

// The counts a node's kept run can hold.
enum RunKind : std::uint8_t {
  RunTongue = 1,
  RunHop = 2,
  RunLay = 3,
  RunSpawner = 4,
  RunLifecycle = 5,
};

// `first_step_where` over a state that `advance` moves on by one step,
// answering true in the step that reaches the change; `bound` is the one
// other value the count depends on (the step's is the memo's). With `kept`,
// a state that the last count of this kind and bound passed through within
// its first steps answers from that count (as many steps fewer as it was
// further on), and a new count is kept in its place. A count goes those
// steps past the horizon, so that one resumed further on knows them too.
template <typename T, typename Advance>
std::uint64_t kept_first_step(KeptRun* kept, RunKind kind, float bound, T start, Advance&& advance) {
  // The count from the state `j` steps on, from the step it took from the
  // first (`no_foreseen_change`: none within `counted`).
  const auto from = [](std::uint64_t steps, std::uint64_t j) {
    return steps == no_foreseen_change || steps - j > outlook_horizon ? no_foreseen_change : steps - j;
  };
  if (std::isnan(start)) {
    if (kept) kept->kind = 0;
    return first_step_where([&] { return advance(start); });
  }
  if (kept && kept->kind == kind && same_bits(kept->bound, bound)) {
    auto state = static_cast<T>(kept->start);
    if (same_bits(kept->start, static_cast<double>(start))) return from(kept->steps, 0);
    // Only steps before the kept count's own are passed through.
    for (std::uint64_t j = 1; j <= KeptRun::resumed_within && j < kept->steps; ++j) {
      if (advance(state)) break;
      if (same_bits(static_cast<double>(state), static_cast<double>(start))) return from(kept->steps, j);
    }
  }
  constexpr std::uint64_t counted = outlook_horizon + KeptRun::resumed_within;
  T state = start;
  std::uint64_t steps = no_foreseen_change;
  for (std::uint64_t k = 1; k <= counted; ++k) {
    if (advance(state)) {
      steps = k;
      break;
    }
  }
  if (kept) *kept = KeptRun{.kind = kind, .bound = bound, .start = static_cast<double>(start), .steps = steps};
  return from(steps, 0);
}

// Takes the node's kept run once: a second count of the node goes without.
KeptRun* take(KeptRun*& run) { return std::exchange(run, nullptr); }

// A living snake's head moves in the first step whose accumulator, grown by
// the step's share of its speed, reaches a whole cell.
std::uint64_t snake_move_steps(const SceneNode& snake, float step, float cap) {
  thread_local const AttributeSlot speed_slot(attr_snake_speed()), accumulator_slot(attr_snake_step_accumulator());
  float speed = speed_slot.read_float(snake, 8.0f);
  speed = cap > 0.0f ? std::fmin(speed, cap) : speed;
  if (speed < 0.0f) speed = 0.0f;
  float accumulator = accumulator_slot.read_float(snake, 0.0f);
  return first_step_where([&] {
    accumulator = std::fmax(step, 0.0f) * speed + accumulator;
    return !(accumulator < 1.0f);
  });
}

// An unwinding snake loses its tail end in the step whose progress, grown
// by the step's share of its unwind speed, reaches a whole cell, and shows
// nothing in between; with no trail left or no speed it loses nothing more.
std::uint64_t unwind_steps(const SceneNode& snake, float step) {
  const float speed = std::max(snake.attr_float(attr_snake_unwind_speed(), 0.0f), 0.0f);
  if (!(speed > 0.0f) || snake_trail_len(snake) == 0) return no_foreseen_change;
  float progress = snake.attr_float(attr_snake_step_accumulator(), 0.0f);
  return first_step_where([&] {
    progress = speed * qartore::core::max_f(step, 0.0f) + progress;
    return progress >= 1.0f;
  });
}

// A splash's burst moves on to its next frame every tenth of a second of
// its age, which its lifecycle grows at each step; one whose age stands
// shows no change by itself.
std::uint64_t splash_steps(const SceneNode& splash, float step, bool timed) {
  if (!timed) return no_foreseen_change;
  const auto frame_at = [](float age) {
    return std::clamp(std::floor(qartore::core::max_f(age, 0.0f) * 10.0f), 0.0f, 65535.0f);
  };
  thread_local const AttributeSlot age_slot(attr_lifecycle_age());
  float age = age_slot.read_float(splash, 0.0f);
  const float shown = frame_at(age);
  return first_step_where([&] {
    age = qartore::core::max_f(age, 0.0f) + qartore::core::max_f(step, 0.0f);
    return frame_at(age) != shown;
  });
}

// A hidden tongue comes out (with its hiss) in the step that uses up what
// remains of its hidden time, and goes in likewise. While out, its phase
// moves every step, but a thin snake's tongue is a sprite shown or not: only
// a wide snake draws the phase.
std::uint64_t tongue_steps(const WorldRuntime& runtime, const SceneNode& snake, float step, KeptRun& run) {
  const auto& cycles = runtime.tongues().cycles();
  const auto found = cycles.find(snake.id());
  if (found == cycles.end() || (found->second.visible && snake_width(snake) > 1)) return 1;
  const double h = step > 0.0f ? static_cast<double>(step) : 0.0;
  return kept_first_step(&run, RunTongue, 0.0f, found->second.remaining, [&](double& remaining) {
    if (h >= remaining) return true;
    remaining = std::max(remaining - h, 0.0);
    return false;
  });
}

// A spawner spawns (or sets a new countdown) in the step its countdown runs
// out; one that is full keeps its countdown, so this is early for it.
std::uint64_t spawner_steps(const SceneNode& spawner, float step, KeptRun* run) {
  thread_local const AttributeSlot enabled_slot(attr_spawner_enabled()), countdown_slot(attr_spawner_countdown());
  if (!enabled_slot.read_bool(spawner, true)) return no_foreseen_change;
  return kept_first_step(run, RunSpawner, 0.0f, countdown_slot.read_float(spawner, 0.0f), [&](float& left) {
    left = left - std::fmax(step, 0.0f);
    return !(left > 0.0f);
  });
}

// A timed node finishes in the step its age reaches its duration.
std::uint64_t lifecycle_steps(const SceneNode& node, float step, KeptRun* run) {
  thread_local const AttributeSlot age_slot(attr_lifecycle_age()), duration_slot(attr_lifecycle_duration());
  const float age = std::fmax(age_slot.read_float(node, 0.0f), 0.0f);
  const float duration = std::fmax(duration_slot.read_float(node, 1.0f), 0.0f);
  return kept_first_step(run, RunLifecycle, duration, age, [&](float& grown) {
    grown = grown + std::fmax(step, 0.0f);
    return grown >= duration;
  });
}

// An animator that plays toward a target stands once it is there: a new
// target comes only from a sensor, at a step that shows. Any other may move
// at any step's time, and its poses are looked ahead. What follows from
// the animator's attributes alone is read with its version: a disabled one
// rests unless started, another than a target's may move, and a target's
// one rests while its progress is at its target.
enum AnimatorRest : std::uint8_t { MayMove = 0, Rests = 1, AtTarget = 2 };

void read_animator_rest(const SceneNode& node, OutlookMemo::NodePart& part) {
  namespace animator = qartore::animator;
  const float start = node.attr_float(animator::attr_animator_started_at(), -1.0f);
  if (!node.attr_bool(animator::attr_animator_enabled(), true)) {
    part.rest = start >= 0.0f ? MayMove : Rests;
    return;
  }
  if (node.attr_str(animator::attr_animator_playback(), "time") != "target") return;
  const float target = animator::unit(node.attr_float(animator::attr_animator_target(), 0.0f));
  const float previous = animator::unit(node.attr_float(animator::attr_animator_target_previous(), 0.0f));
  if (start >= 0.0f && target == previous) {
    part.rest = AtTarget;
    part.previous = previous;
  }
}

// Whether the animator rests at `now`. A target's progress only moves on
// toward its end as time goes on, and the times it counts as at its target
// are those of one stretch of progress: one at rest now and at the latest
// time there is rests at every time between, and is not asked again.
bool animator_rests(const SceneNode& node, OutlookMemo::NodePart& part, float now) {
  if (part.rest != AtTarget) return part.rest == Rests;
  if (part.rests_from <= now && now <= std::numeric_limits<float>::max()) return true;
  const auto at_target = [&](float at) {
    return std::fabs(qartore::animator::target_linear_progress(node, at) - part.previous) <= 0.00001f;
  };
  if (!at_target(now)) return false;
  if (at_target(std::numeric_limits<float>::max())) part.rests_from = now;
  return true;
}

// Whether posing the world's animated nodes at `now`, as the step does
// first, would write anything they do not hold already.
bool poses_change(const qartore::scene::Scene& scene, NodeId world, float now) {
  using qartore::scene::SceneCommand;
  for (const SceneCommand& command : qartore::animator::animator_commands(scene, world, now, false)) {
    if (const auto* set = command.get_if<SceneCommand::SetAttribute>()) {
      const SceneNode* node = scene.node(set->node);
      qartore::attributes::AttributeValue scratch;
      const qartore::attributes::AttributeValue* held = node ? node->peek_attribute(set->id, scratch) : nullptr;
      if (held && *held == set->value) continue;
    } else if (const auto* hide = command.get_if<SceneCommand::SetHidden>()) {
      const SceneNode* node = scene.node(hide->node);
      if (node && node->hidden() == hide->hidden) continue;
    }
    return true;
  }
  return false;
}

// The most steps ahead an animated world's poses are looked at.
constexpr std::uint64_t animator_look_ahead = 30;

// A chick keeps to what it does while its next decision keeps it to that
// whatever chance draws: it stands while no snake that could eat it is
// about, or while no move would take it far enough from the nearest; it
// runs on while no other way could take it farther. That decision sees the
// world as it stands until the first other change. Every move inside the
// world counts as open at first; the world's regions are indexed only when
// some chick could change its mind.
// A yes without the index holds with it, so the answer is the indexed one
// either way: `skip_quick` counts the calls that go to the index at once,
// as the calls after one that needed it do while a snake stays near.
bool chicks_keep_on(const qartore::scene::Scene& scene, NodeId world, std::span<const NodeId> ids,
                    std::uint8_t& skip_quick) {
  // After the quick look failed, this many calls go to the index at once.
  constexpr std::uint8_t quick_rest = 8;
  std::optional<qartore::core::Box3i> bounds;
  if (const SceneNode* node = scene.node(world)) bounds = node->effective_bounds();
  const auto all_keep_on = [&](const ChickWorldSnapshot& snapshot) {
    return std::ranges::all_of(snapshot.chicks,
                               [&](NodeId chick) { return chick_keeps_on(scene, snapshot, bounds, chick); });
  };
  if (skip_quick > 0) {
    --skip_quick;
  } else if (all_keep_on(ChickWorldSnapshot::build(scene, ids, nullptr))) {
    return true;
  } else {
    skip_quick = quick_rest;
  }
  const WorldIndex index = WorldIndex::build(scene, world);
  return all_keep_on(ChickWorldSnapshot::build(scene, ids, &index));
}

// A running chick shows in the step its position, grown by its velocity's
// share of each step as the movement grows it, rounds to another cell (or
// sooner, if something stops it).
std::uint64_t chick_run_steps(const SceneNode& chick, float step) {
  const std::optional<Vec3f> start = sim_position(chick);
  const qartore::attributes::AttributeValue* stored = chick.stored_attribute(attr_sim_velocity());
  const Vec3f* velocity = stored ? stored->get_if<Vec3f>() : nullptr;
  if (!start || !velocity) return 1;
  using qartore::core::round_half_away;
  const float x0 = round_half_away(start->x), y0 = round_half_away(start->y);
  Vec3f at = *start;
  return first_step_where([&] {
    at.x = at.x + velocity->x * step;
    at.y = at.y + velocity->y * step;
    return round_half_away(at.x) != x0 || round_half_away(at.y) != y0;
  });
}

// A chicken shows a hop at every step of it; between hops a hen lays when
// her countdown has run out (or sets one first). What starts a hop is its
// controller's, not the world's. A hen whose countdown has run out is
// `due`: she lays at the next step unless she holds her egg.
std::uint64_t chicken_steps(const SceneNode& chicken, bool alive, float step, bool& due, KeptRun* run) {
  if (!alive) return 1;
  thread_local const AttributeSlot hop_slot(attr_chicken_hop_remaining()), sex_slot(attr_chicken_sex()),
      countdown_slot(attr_chicken_lay_countdown());
  // In the air its animators show the way; it lands when the time left
  // runs out.
  if (const float hop = hop_slot.read_float(chicken, 0.0f); hop > 0.0f) {
    return kept_first_step(run, RunHop, 0.0f, hop, [&](float& left) {
      left = std::max(left - std::fmax(step, 0.0f), 0.0f);
      return left <= chicken_settled_hop;
    });
  }
  if (sex_slot.read_str(chicken, "f") != "f") return no_foreseen_change;
  const float countdown = countdown_slot.read_float(chicken, -1.0f);
  if (countdown == 0.0f) {
    due = true;
    return no_foreseen_change;
  }
  if (!(countdown > 0.0f)) return 1;
  return kept_first_step(run, RunLay, 0.0f, countdown, [&](float& left) {
    left = std::max(left - std::fmax(step, 0.0f), 0.0f);
    return !(left > 0.0f);
  });
}

// What a node asks of the call beyond its own part: a tongue's time is the
// runtime's, an animator's pose the step count's, and chicks and hens
// depend on the world around them.
enum NodeAsk : std::uint8_t {
  AskTongue = 1,
  AskAnimator = 2,
  ActingChick = 4,
  LivingChick = 8,
  HenDue = 16,
};

// The node types the outlook tells apart.
struct OutlookTypes {
  qartore::attributes::NodeTypeId snake = snake_type(), spawner = spawner_type(),
                                  animator = qartore::animator::animator_node_type(), chick = chick_type(),
                                  chicken = chicken_type(), road_band = road_band_type(), splash = splash_type(),
                                  lightning = lightning_type();
};

// What the node foresees by itself, from its attributes, the fixed step and
// the world's speed cap alone; `last` is what was read of it before (its
// kept count, and what its bookkeeping does not change). A pass of rule
// revisions must have been started over the scene as it stands.
OutlookMemo::NodePart read_part(const SceneNode& node, float step, float cap, const OutlookMemo::NodePart& last) {
  thread_local const OutlookTypes types;
  thread_local const AttributeSlot stage_slot(attr_chick_stage());
  const auto type = node.node_type();
  OutlookMemo::NodePart part;
  part.version = node.version() + 1;
  part.run = last.run;
  part.rule = rule_revision(node) + 1;
  if (part.rule == last.rule) {
    part.traits = last.traits;
    part.alive = last.alive;
    part.tongue = last.tongue;
  } else {
    part.traits = node_traits(node);
    part.alive = (type == types.snake || type == types.chicken) && actor_is_alive(node);
    part.tongue = part.alive && type == types.snake && skin_has_tongue(node);
  }
  // One count of the node may go on from the last.
  KeptRun* kept = &part.run;
  const auto has = [&](NodeTrait trait) { return (part.traits & static_cast<std::uint8_t>(trait)) != 0; };
  std::uint64_t& first = part.first;
  if (has(NodeTrait::Unwinding)) {
    first = type == types.snake ? unwind_steps(node, step) : 1;
  } else if (type == types.snake) {
    // A snake zapped or squashed neither moves nor unwinds: its death shows
    // at the clock's beats, and its end is its lifecycle's.
    if (part.alive) {
      first = std::min(first, snake_move_steps(node, step, cap));
      // The tongue's count is asked at every call and keeps the run.
      if (part.tongue) {
        part.asks |= AskTongue;
        take(kept);
      }
    }
  } else if (type == types.spawner) {
    first = std::min(first, spawner_steps(node, step, take(kept)));
  } else if (type == types.animator) {
    part.asks |= AskAnimator;
    read_animator_rest(node, part);
  } else if (type == types.chick) {
    const std::string_view stage = stage_slot.read_str(node, "egg");
    if (stage != "corpse") part.asks |= LivingChick;
    if (stage != "chick") {
      if (has(NodeTrait::Mover)) first = 1;
    } else {
      part.asks |= ActingChick;
      if (has(NodeTrait::Mover)) first = std::min(first, chick_run_steps(node, step));
    }
  } else if (type == types.chicken && !has(NodeTrait::Mover)) {
    bool due = false;
    first = std::min(first, chicken_steps(node, part.alive, step, due, take(kept)));
    if (due) {
      part.asks |= HenDue;
      part.hen = sim_cell(node);
    }
  } else if (type == types.splash && !has(NodeTrait::Mover)) {
    first = std::min(first, splash_steps(node, step, has(NodeTrait::Timed)));
  } else if (has(NodeTrait::Mover) || type == types.chicken || type == types.road_band || type == types.splash ||
             type == types.lightning) {
    // Chickens, traffic, moving bursts and whatever else has a velocity
    // move at every step.
    first = 1;
  }
  if (has(NodeTrait::Timed)) first = std::min(first, lifecycle_steps(node, step, take(kept)));
  return part;
}

// Whether the part foresees anything or asks the call: the others change
// no answer.
bool counts(const OutlookMemo::NodePart& part) { return part.first != no_foreseen_change || part.asks != 0; }

}  // namespace

std::uint64_t snake_steps_until_move(const SceneNode& snake, float step, float cap) {
  return snake_move_steps(snake, step, cap);
}

std::uint64_t steps_until_change(const qartore::scene::Scene& scene, NodeId world, const WorldRuntime& runtime) {
  // A memo that has kept nothing reads every node afresh.
  return OutlookMemo{}.steps_until_change(scene, world, runtime);
}

void OutlookMemo::restart(const qartore::scene::Scene& scene, NodeId world, float step, float cap) {
  scene_ = scene.identity();
  world_ = world;
  step_ = step;
  cap_ = cap;
  parts_.clear();
  listed_.clear();
  ids_.reset();
  answer_.reset();
  chicks_asked_.reset();
  revisions_of_.reset();
}

void OutlookMemo::refresh(const qartore::scene::Scene& scene, const std::vector<NodeId>& ids, float step,
                          float cap) {
  // After a change of the structure every node is asked; otherwise only
  // those whose subtree was stamped since, and of them those whose own
  // version moved.
  const bool relist = ids_.get() != &ids || structure_ != scene.structure_revision();
  start_revision_pass();
  if (relist) {
    for (const NodeId id : listed_) parts_[id.value].listed = false;
    listed_.clear();
  }
  for (const NodeId id : ids) {
    if (!relist && scene.subtree_version(id) <= seen_content_) continue;
    const SceneNode* node = scene.node(id);
    if (!node) continue;
    if (id.value >= parts_.size()) parts_.resize(id.value + 1);
    NodePart& part = parts_[id.value];
    if (part.version != node->version() + 1) {
      const bool listed = part.listed;
      part = read_part(*node, step, cap, part);
      part.listed = listed;
      ++parts_read_;
    }
    if (!part.listed && counts(part)) {
      part.listed = true;
      listed_.push_back(id);
    }
  }
  structure_ = scene.structure_revision();
  seen_content_ = scene.content_version();
}

std::uint64_t OutlookMemo::steps_until_change(const qartore::scene::Scene& scene, NodeId world,
                                              const WorldRuntime& runtime) {
  const auto config = WorldConfig::read(scene, world);
  if (!config) {
    parts_read_ = 0;
    answer_kept_ = false;
    return 1;
  }
  return steps_until_change(scene, world, runtime, config->fixed_step);
}

std::uint64_t OutlookMemo::steps_until_change(const qartore::scene::Scene& scene, NodeId world,
                                              const WorldRuntime& runtime, float step) {
  parts_read_ = 0;
  answer_kept_ = false;
  if (!scene.node(world)) return 1;
  const float cap = world_snake_speed_cap(scene, world);
  // Bit for bit: a step or cap of another value (even -0 for 0) reads anew.
  if (scene_ != scene.identity() || world_ != world || !same_bits(step_, step) || !same_bits(cap_, cap)) {
    restart(scene, world, step, cap);
  }
  const std::uint64_t subtree = scene.subtree_version(world);
  if (answer_ && answer_->subtree_version == subtree && answer_->ticks == runtime.ticks() &&
      answer_->runtime == &runtime) {
    answer_kept_ = true;
    return answer_->steps;
  }
  std::shared_ptr<const std::vector<NodeId>> ids = shared_world_node_ids(scene, world);
  refresh(scene, *ids, step, cap);
  ids_ = std::move(ids);
  const std::uint64_t steps = answer(scene, world, runtime, step);
  answer_ = Answer{.subtree_version = subtree, .ticks = runtime.ticks(), .runtime = &runtime, .steps = steps};
  return steps;
}

std::uint64_t OutlookMemo::answer(const qartore::scene::Scene& scene, NodeId world, const WorldRuntime& runtime,
                                  float step) {
  // The time of the next step, as the animators are posed at it.
  const auto now = static_cast<float>(static_cast<double>(runtime.ticks()) * static_cast<double>(step));
  bool chicks = false;
  // Some animator may move: its poses are looked ahead.
  bool animating = false;
  // The hens due to lay, by cell, and the chicks that keep them from it.
  std::vector<qartore::core::Vec2i> hens;
  std::size_t living_chicks = 0;
  std::uint64_t first = no_foreseen_change;
  for (const NodeId id : listed_) {
    NodePart& part = parts_[id.value];
    first = std::min(first, part.first);
    if (part.asks & (AskTongue | AskAnimator)) {
      const SceneNode* node = scene.node(id);
      if (!node) continue;
      if (part.asks & AskTongue) first = std::min(first, tongue_steps(runtime, *node, step, part.run));
      if (part.asks & AskAnimator) animating = animating || !animator_rests(*node, part, now);
    }
    if (part.asks & ActingChick) chicks = true;
    if (part.asks & LivingChick) ++living_chicks;
    if (part.asks & HenDue) hens.push_back(part.hen);
    if (first == 1) return 1;
  }
  // The chicks' question costs the most: the others go first, and once one
  // of them answers the very next step it is not asked. Each of the three
  // only brings the answer forward, so their order changes nothing.
  // The steps before the first other change pose the animated nodes in a
  // world that stands, each at its own time; a few are looked at, and the
  // next one counts as a change, to be looked ahead from again.
  if (animating) {
    const std::uint64_t last = std::min(first - 1, animator_look_ahead);
    std::uint64_t k = 1;
    while (k <= last) {
      const auto at = static_cast<float>(static_cast<double>(runtime.ticks() + k - 1) * static_cast<double>(step));
      if (poses_change(scene, world, at)) break;
      ++k;
    }
    first = std::min(first, k);
  }
  const std::vector<NodeId>& ids = *ids_;
  if (first > 1 && !hens.empty()) {
    const std::vector<qartore::core::Vec2i> heads = snake_head_cells(scene, ids);
    if (!std::ranges::all_of(hens, [&](qartore::core::Vec2i hen) { return hen_holds_her_egg(hen, heads, living_chicks); })) {
      first = 1;
    }
  }
  if (first > 1 && chicks) {
    bool keep_on = false;
    if (chicks_stand(scene, world)) {
      keep_on = chicks_asked_->keep_on;
    } else {
      keep_on = chicks_keep_on(scene, world, ids, skip_quick_);
      note_chicks(scene, world, keep_on);
    }
    if (!keep_on) first = 1;
  }
  return first;
}

bool OutlookMemo::update_revisions(const qartore::scene::Scene& scene) {
  const std::vector<NodeId>& ids = *ids_;
  const bool all = revisions_of_ != ids_ || revisions_structure_ != scene.structure_revision();
  if (all) revisions_.assign(ids.size(), 0);
  revisions_of_ = ids_;
  revisions_structure_ = scene.structure_revision();
  start_revision_pass();
  bool found = true;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!all && scene.subtree_version(ids[i]) <= revisions_content_) continue;
    const SceneNode* node = scene.node(ids[i]);
    if (!node) {
      found = false;
      continue;
    }
    // The call's refresh has read the part of every node that changed, and
    // its rule revision with it.
    const NodePart* part = ids[i].value < parts_.size() ? &parts_[ids[i].value] : nullptr;
    revisions_[i] = part && part->version == node->version() + 1 ? part->rule - 1 : rule_revision(*node);
  }
  // A missing node is looked for again at the next update.
  if (!found) revisions_of_.reset();
  revisions_content_ = scene.content_version();
  return found;
}

bool OutlookMemo::chicks_stand(const qartore::scene::Scene& scene, NodeId world) {
  if (!chicks_asked_ || chicks_asked_->ids != ids_ || chicks_asked_->structure != scene.structure_revision()) {
    return false;
  }
  ChicksAsked& asked = *chicks_asked_;
  for (const auto& [id, version] : asked.chain) {
    const SceneNode* node = scene.node(id);
    if (!node || node->version() != version) return false;
  }
  if (!update_revisions(scene) || revisions_ != asked.revisions) return false;
  const std::vector<NodeId>& ids = *ids_;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const SceneNode* node = scene.node(ids[i]);
    if (!node) return false;
    if (const std::uint64_t cache = node->runtime_cache_entries().revision(); cache != asked.caches[i]) {
      if (ids[i] != world || node->runtime_cache<CompiledContact>() != asked.world_mask) return false;
      asked.caches[i] = cache;
    }
  }
  return true;
}

void OutlookMemo::note_chicks(const qartore::scene::Scene& scene, NodeId world, bool keep_on) {
  // A missing node never stands: nothing is kept.
  if (!update_revisions(scene)) {
    chicks_asked_.reset();
    return;
  }
  if (!chicks_asked_) chicks_asked_.emplace();
  ChicksAsked& asked = *chicks_asked_;
  asked.keep_on = keep_on;
  asked.ids = ids_;
  asked.structure = scene.structure_revision();
  asked.revisions = revisions_;
  asked.caches.clear();
  asked.chain.clear();
  asked.world_mask.reset();
  for (const NodeId id : *ids_) {
    const SceneNode* node = scene.node(id);
    asked.caches.push_back(node->runtime_cache_entries().revision());
    if (id == world) asked.world_mask = node->runtime_cache<CompiledContact>();
  }
  const SceneNode* at = scene.node(world);
  for (std::size_t walked = 0; at && at->parent() && walked < qartore::scene::max_parent_walk; ++walked) {
    at = scene.node(*at->parent());
    if (at) asked.chain.emplace_back(at->id(), at->version());
  }
}

}  // namespace qarto::simulation

// How long a world goes on without changing what it shows or sounds. Each
// system that can change the picture by itself says how many fixed steps
// remain before it next may: a snake's head moves when its step accumulator
// reaches a whole cell, a tongue comes out when its hidden time runs out, a
// spawner spawns when its countdown does, a timed node finishes when its age
// reaches its duration, a chicken lands when its time in the air runs out, a
// chick stands or runs on while no choice could outscore that, a hen due to
// lay holds her egg while a snake's head is near or chicks are many, and
// animators are posed a few steps ahead to find the first that shows.
// A dying snake unwinds a cell when its progress reaches a whole one; one
// zapped or squashed shows its death at the clock's beats; a splash's burst
// moves on every tenth of a second of its age. Whatever is not foreseen
// that closely (a chick that may turn, a chicken on the move, a vehicle)
// counts as changing at the next step. The answer is never later than the true next change; an early
// one costs a frame that shows nothing new.
//
//   steps_until_change  the first step, counted from the next one as 1, that may change
//   OutlookMemo         the same, kept between calls: the answer while the
//                       world stands, each node's own part while the node does
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "qarto/simulation/runtime.hpp"

namespace qarto::simulation {

// Nothing in the world changes by itself: only input or the game's rules may.
inline constexpr std::uint64_t no_foreseen_change = std::numeric_limits<std::uint64_t>::max();

// At most this many steps are looked ahead; a change further off is
// looked for again then.
inline constexpr std::uint64_t outlook_horizon = 600;

// The first of the next steps (1: the very next), no further than `limit`
// and the horizon, after which `reached` holds, or `no_foreseen_change`.
// `reached` runs once a step, in order, and carries the system's own
// arithmetic for that step.
template <typename Reached>
std::uint64_t first_step_where(Reached&& reached, std::uint64_t limit = outlook_horizon) {
  const std::uint64_t last = std::min(limit, outlook_horizon);
  for (std::uint64_t k = 1; k <= last; ++k) {
    if (reached()) return k;
  }
  return no_foreseen_change;
}

// The first of the next steps (1: the very next) in which a living snake's
// head moves, at the world's step and snake speed cap (0: none), or
// `no_foreseen_change`.
std::uint64_t snake_steps_until_move(const qartore::scene::SceneNode& snake, float step, float cap);

// The number of the first of the next steps of `world` (1: the very next)
// that may change what is shown or heard, or `no_foreseen_change`. A
// missing world or a configuration that cannot be read answers 1.
std::uint64_t steps_until_change(const qartore::scene::Scene& scene, qartore::core::NodeId world,
                                 const WorldRuntime& runtime);

// `steps_until_change` asked of one world again and again, as a running game
// is after each of its frames. What a node foresees by itself (its traits, a
// snake's next cell, a countdown) follows from the node alone and is kept
// with the node's version, and what of it the world's bookkeeping never
// writes (its traits, its life, a snake's tongue) with its rule revision;
// only the nodes whose subtree stamp moved since the last call are looked at
// again, and only those with something to foresee are gone through at each
// call. What depends on the step count (tongues,
// animators) or on the whole world (chicks, hens) is asked at every call,
// from what was kept where that is exact: a countdown's run goes on from the
// last count when the state is one that count passed through, a target
// animator that rests now and at the latest time rests at every time between,
// and the chicks keep on (or not) while nothing they look at has changed.
// The whole answer is kept while neither the world's subtree nor the step
// count has changed. A memo follows one scene: another (or a copy) starts it
// afresh.
class OutlookMemo {
 public:
  std::uint64_t steps_until_change(const qartore::scene::Scene& scene, qartore::core::NodeId world,
                                   const WorldRuntime& runtime);
  // The same for a caller that has read the world's configuration already:
  // `fixed_step` is its `WorldConfig::fixed_step`.
  std::uint64_t steps_until_change(const qartore::scene::Scene& scene, qartore::core::NodeId world,
                                   const WorldRuntime& runtime, float fixed_step);
  // The nodes whose own part the last call worked out afresh.
  std::size_t parts_read() const { return parts_read_; }
  // Whether the last call answered from the kept answer alone.
  bool answer_kept() const { return answer_kept_; }

  // Where a countdown was last counted from, and the steps it took: counted
  // again from a state it passed through, it takes as many fewer steps as
  // that state is further on, as every step is a function of the state
  // alone. The states of its first `resumed_within` steps are looked for.
  struct KeptRun {
    static constexpr std::uint64_t resumed_within = 16;
    std::uint8_t kind = 0;  // which count; 0: none kept
    float bound = 0.0f;
    double start = 0.0;  // exact for a float state too
    std::uint64_t steps = 0;
  };

  // What a node foresees by itself, read at one node version.
  struct NodePart {
    std::uint64_t version = 0;  // the node's version + 1; 0: never read
    std::uint64_t first = no_foreseen_change;
    std::uint8_t asks = 0;  // `NodeAsk` bits
    bool listed = false;    // in the memo's list of nodes gone through
    // An animator's rest: 0 it may move, 1 it rests, 2 as its target's
    // progress says (`previous` the target it must be at).
    std::uint8_t rest = 0;
    float previous = 0.0f;
    // The earliest time it was found at rest for good (NaN: none).
    float rests_from = std::numeric_limits<float>::quiet_NaN();
    qartore::core::Vec2i hen{};
    KeptRun run;  // kept across versions
    // What the node's part reads but its bookkeeping never writes, kept with
    // its `rule_revision` + 1 (0: never read): a snake or a hen writes only
    // her countdowns and progress step after step, so her traits, her life
    // and a snake's tongue are read again only when more of her changed.
    std::uint64_t rule = 0;
    std::uint8_t traits = 0;  // `node_traits`
    bool alive = false;       // `actor_is_alive`, for a snake or a chicken
    bool tongue = false;      // `skin_has_tongue`, for a living snake
  };

 private:
  void restart(const qartore::scene::Scene& scene, qartore::core::NodeId world, float step, float cap);
  // Reads again the parts of the nodes that changed since the last call.
  void refresh(const qartore::scene::Scene& scene, const std::vector<qartore::core::NodeId>& ids, float step,
               float cap);
  // The answer over the listed parts and the world around them.
  std::uint64_t answer(const qartore::scene::Scene& scene, qartore::core::NodeId world, const WorldRuntime& runtime,
                       float step);

  qartore::core::ContentVersion scene_;
  qartore::core::NodeId world_{};
  float step_ = 0.0f;
  float cap_ = 0.0f;
  // By node id number (ids are never reused within a scene).
  std::vector<NodePart> parts_;
  // The nodes whose part foresees something or asks the call, and the list
  // and scene counter they were found at.
  std::vector<qartore::core::NodeId> listed_;
  std::shared_ptr<const std::vector<qartore::core::NodeId>> ids_;
  std::uint64_t structure_ = 0;
  std::uint64_t seen_content_ = 0;
  // The last answer and what it was worked out at.
  struct Answer {
    std::uint64_t subtree_version = 0;
    std::uint64_t ticks = 0;
    const WorldRuntime* runtime = nullptr;
    std::uint64_t steps = 0;
  };
  std::optional<Answer> answer_;
  std::size_t parts_read_ = 0;
  bool answer_kept_ = false;
  // Calls whose chicks go to the world's index at once; it changes the cost only.
  std::uint8_t skip_quick_ = 0;

  // Whether the chicks keep on, and what the world was when it was asked:
  // each listed node's change count without its bookkeeping and its
  // runtime cache's revision (the world node's own changes with every step's
  // published index, so its contact mask is kept instead), and the world's
  // ancestors' versions. While all of these stand, so does the answer.
  struct ChicksAsked {
    bool keep_on = false;
    std::shared_ptr<const std::vector<qartore::core::NodeId>> ids;
    std::uint64_t structure = 0;
    std::vector<std::uint64_t> revisions;
    std::vector<std::uint64_t> caches;
    std::shared_ptr<const void> world_mask;
    std::vector<std::pair<qartore::core::NodeId, std::uint64_t>> chain;
  };
  std::optional<ChicksAsked> chicks_asked_;
  // Each listed node's change count without its bookkeeping, as of the
  // scene's content counter `revisions_content_` and the list `revisions_of_`:
  // only nodes stamped since are asked again.
  std::vector<std::uint64_t> revisions_;
  std::uint64_t revisions_content_ = 0;
  std::shared_ptr<const std::vector<qartore::core::NodeId>> revisions_of_;
  std::uint64_t revisions_structure_ = 0;
  // False for a missing node.
  bool update_revisions(const qartore::scene::Scene& scene);
  bool chicks_stand(const qartore::scene::Scene& scene, qartore::core::NodeId world);
  void note_chicks(const qartore::scene::Scene& scene, qartore::core::NodeId world, bool keep_on);
};

}  // namespace qarto::simulation

/*
 * Turns animator nodes, which are children of the nodes they animate, into scene commands for
 * position, sprite frame and visibility. One evaluation lists the animated nodes, reads each
 * animator's settings through a per-thread cache, works out which animators are active and how far
 * along they are, then poses the parent from all of them together. The scene is only read: start
 * times, retargets and saved base positions also go out as commands, so the caller must apply them
 * before the next evaluation can build on them.
 */
#include "qartore/animator/evaluation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "qartore/animator/specs.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/version.hpp"
#include "qartore/resources/borrow.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/runtime.hpp"

namespace qartore::animator {

using attributes::AttributeId;
using attributes::AttributeKey;
using attributes::AttributeValue;
using core::NodeId;
using core::Vec3i;
using scene::Scene;
using scene::SceneCommand;
using scene::SceneNode;

namespace {

// The shortest duration used in a division or a remainder, which keeps zero and negative durations
// from dividing by zero.
constexpr float min_duration = 0.001f;

// The ids read on every evaluation, made once as keys (their places in the
// maps of nodes of one type are remembered).
struct Ids {
  AttributeKey enabled{attr_animator_enabled()};
  AttributeKey playback{attr_animator_playback()};
  AttributeKey target{attr_animator_target()};
  AttributeKey target_from{attr_animator_target_from()};
  AttributeKey target_previous{attr_animator_target_previous()};
  AttributeKey kind{attr_animator_kind()};
  AttributeKey animation{attr_animator_animation()};
  AttributeKey duration{attr_animator_duration()};
  AttributeKey reverse_duration{attr_animator_reverse_duration()};
  AttributeKey duty{attr_animator_duty()};
  AttributeKey delay{attr_animator_delay()};
  AttributeKey easing{attr_animator_easing()};
  AttributeKey loop{attr_animator_loop()};
  AttributeKey anchor{attr_animator_anchor()};
  AttributeKey started_at{attr_animator_started_at()};
  AttributeKey translate_from{attr_animator_translate_from()};
  AttributeKey translate_to{attr_animator_translate_to()};
  AttributeKey frames_count{attr_animator_frames_count()};
  AttributeKey actor_animation{attr_actor_animation()};
  AttributeKey base{scene::attr_animator_base()};
  AttributeKey base_valid{scene::attr_animator_base_valid()};
  AttributeKey local_position{scene::attr_local_position()};
  // The frame a sprite node shows; the sprite node type owns it, the animator
  // only writes it on nodes that carry it.
  AttributeId sprite_frame{"sprite.frame"};
  attributes::NodeTypeId animator_type = animator_node_type();
};

// Built on first use, so the attribute ids are not needed while the program's static objects are
// still being set up.
const Ids& ids() {
  static const Ids table;
  return table;
}

float read_float(const SceneNode& node, const AttributeKey& id, float fallback) {
  return attributes::float_or(node.stored_attribute(id), fallback);
}

bool is_enabled(const SceneNode& node) { return attributes::bool_or(node.stored_attribute(ids().enabled), true); }

bool text_is(const SceneNode& node, const AttributeKey& id, std::string_view fallback, std::string_view expected) {
  return node.attr_str(id, fallback) == expected;
}

// Only these three kinds pose anything; every other text poses nothing.
enum class Kind : std::uint8_t { Translate, Frames, Blink, Other };

// An animator's attributes as evaluation reads them, read in one go: the
// attribute map lookups, not the arithmetic, dominate a large scene.
struct Settings {
  // The node version these values were read at; `cached` compares it to decide whether to read
  // again.
  std::uint64_t version = 0;
  bool enabled = true;
  bool target_playback = false;
  bool ease_out = false;
  bool looping = false;
  bool absolute = false;
  Kind kind = Kind::Translate;
  // An owned copy, because the cached settings can outlive the attribute value they were read
  // from.
  std::string tag;
  float target = 0.0f;
  // Where the current move of a target animator began, as progress before easing.
  float target_from = 0.0f;
  // The target the current move heads for. When it differs from `target`, a new move has to start.
  float target_previous = 0.0f;
  float duration = 1.0f;
  float reverse_duration = 0.0f;
  float duty = 0.5f;
  float delay = 0.0f;
  // Negative means not started. Evaluation writes the current time when the animator becomes
  // active and -1 when it stops being active.
  float started_at = -1.0f;
  Vec3i translate_from{};
  Vec3i translate_to{};
  std::int32_t frames_count = 0;
};

// Unknown text is no error: such an animator still gets its start time and retarget commands, and
// the pose functions pass it over.
Kind kind_of(std::string_view text) {
  if (text == "translate") return Kind::Translate;
  if (text == "frames") return Kind::Frames;
  if (text == "blink") return Kind::Blink;
  return Kind::Other;
}

// Each text setting is compared with one word only, so any unknown text acts like the default: a
// playback that is not "target" runs on time, and a loop that is not "loop" plays once.
Settings read_settings(const SceneNode& node) {
  const AttributeValue* count = node.stored_attribute(ids().frames_count);
  // A missing count, or one that is not a 32-bit integer, becomes 0, which `pose_frame` takes as
  // no frame to show.
  const auto* count_int = count ? count->get_if<std::int32_t>() : nullptr;
  return Settings{
      .version = node.version(),
      .enabled = is_enabled(node),
      .target_playback = text_is(node, ids().playback, "time", "target"),
      .ease_out = text_is(node, ids().easing, "linear", "ease_out"),
      .looping = text_is(node, ids().loop, "once", "loop"),
      .absolute = text_is(node, ids().anchor, "start", "absolute"),
      .kind = kind_of(node.attr_str(ids().kind, "translate")),
      .tag = std::string(node.attr_str(ids().animation, "")),
      .target = read_float(node, ids().target, 0.0f),
      .target_from = read_float(node, ids().target_from, 0.0f),
      .target_previous = read_float(node, ids().target_previous, 0.0f),
      .duration = read_float(node, ids().duration, 1.0f),
      .reverse_duration = read_float(node, ids().reverse_duration, 0.0f),
      .duty = read_float(node, ids().duty, 0.5f),
      .delay = read_float(node, ids().delay, 0.0f),
      .started_at = read_float(node, ids().started_at, -1.0f),
      .translate_from = attributes::vec3i_or(node.stored_attribute(ids().translate_from), Vec3i{}),
      .translate_to = attributes::vec3i_or(node.stored_attribute(ids().translate_to), Vec3i{}),
      .frames_count = count_int ? *count_int : 0,
  };
}

// Readings are kept by scene identity and node id and read again when the
// node's version moves: any attribute write advances that version, ids are
// never reused within a scene and every new or copied scene draws a new
// identity.
struct CacheKey {
  std::uint64_t scene = 0;
  std::uint64_t scene_revision = 0;
  std::uint64_t node = 0;
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

struct CacheKeyHash {
  // The node id is mixed in last, and the final shift folds the high half into the low half.
  // Collisions cost only time, since equality compares all three fields.
  std::size_t operator()(const CacheKey& k) const noexcept {
    std::uint64_t h = k.scene * 0x9e3779b97f4a7c15ull ^ k.scene_revision;
    h = (h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ull ^ k.node;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

// Scenes that are gone leave their entries behind; past this many the cache
// starts over rather than grow without bound.
constexpr std::size_t max_cached_entries = 1 << 16;

// What an animated node's own attributes say about its pose, read in one go
// like the settings.
struct PoseState {
  std::uint64_t version = 0;
  bool base_valid = false;
  // Empty when the attribute is missing or holds something other than a vector.
  std::optional<Vec3i> base;
  // True whenever the attribute is stored, even with a value of the wrong type, which then reads
  // as frame -1.
  bool has_frame = false;
  std::int32_t frame = -1;
};

PoseState read_pose_state(const SceneNode& node) {
  PoseState state;
  state.version = node.version();
  state.base_valid = attributes::bool_or(node.stored_attribute(ids().base_valid), false);
  const AttributeValue* stored_base = node.stored_attribute(ids().base);
  if (const Vec3i* base = stored_base ? stored_base->get_if<Vec3i>() : nullptr) state.base = *base;
  if (const AttributeValue* stored = node.stored_attribute(ids().sprite_frame)) {
    state.has_frame = true;
    const auto* frame = stored->get_if<std::int32_t>();
    state.frame = frame ? *frame : -1;
  }
  return state;
}

// The nodes one call of `animator_commands` poses, each with its animators,
// in id order. Which nodes have animator children, and which lie below the
// root, changes only with the scene's structure or a node's type, and both
// move the lookup counter: while it stands, the list stands, and a step
// visits the few animated nodes instead of walking every node's children.
struct AnimatedNodes {
  core::ContentVersion scene;
  std::uint64_t lookup_version = 0;
  NodeId root;
  bool include_root = false;
  // Keeps a list that was never filled from passing as a match in `fits`.
  bool built = false;
  // Each posed node, then the index in `animators` of its first animator;
  // its animators run to the next node's first.
  std::vector<std::pair<NodeId, std::uint32_t>> nodes;
  std::vector<NodeId> animators;

  // The root and the include flag are compared too, because the same scene gives a different list
  // for another subtree.
  bool fits(const Scene& scene, NodeId at, bool with_root) const {
    return built && this->scene == scene.identity() && lookup_version == scene.lookup_version() && root == at &&
           include_root == with_root;
  }
};

// What one thread keeps between evaluations: the settings and pose states,
// and the nodes the last call posed.
struct EvaluationCache {
  std::unordered_map<CacheKey, Settings, CacheKeyHash> settings;
  std::unordered_map<CacheKey, PoseState, CacheKeyHash> poses;
  AnimatedNodes animated;
};

// Each thread has its own cell, so evaluations on different threads share no readings.
resources::BorrowCell<EvaluationCache>& thread_cache() {
  thread_local resources::BorrowCell<EvaluationCache> cache("animator evaluation cache", EvaluationCache{});
  return cache;
}

// Accepts null, so callers can pass the result of a node lookup directly.
bool is_animator(const SceneNode* node) { return node != nullptr && node->node_type() == ids().animator_type; }

// Lists the nodes with animator children that a call for `root` poses.
void list_animated(const Scene& scene, NodeId root, bool include_root, AnimatedNodes& out) {
  out.nodes.clear();
  out.animators.clear();
  const bool whole_scene = root == scene.root();
  for (const auto& [id, node] : scene.nodes()) {
    const auto& children = node.children();
    if (std::ranges::none_of(children, [&](NodeId child) { return is_animator(scene.node(child)); })) continue;
    // The root counts only when asked for. When it is the scene's root, every other node qualifies
    // and the ancestor check is skipped.
    if (id == root ? !include_root : !(whole_scene || scene.is_descendant_of(id, root))) continue;
    // The start index is taken before the node's animators are added. Two nodes with 2 and 1
    // animators get starts 0 and 2, and the second one's run ends at the list's size, 3.
    out.nodes.emplace_back(id, static_cast<std::uint32_t>(out.animators.size()));
    for (const NodeId child : children) {
      if (is_animator(scene.node(child))) out.animators.push_back(child);
    }
  }
  out.scene = scene.identity();
  out.lookup_version = scene.lookup_version();
  out.root = root;
  out.include_root = include_root;
  out.built = true;
}

// Entries stay put while others are added (node-based map), so references
// taken during one evaluation stay valid for the whole of it.
template <typename Reading>
const Reading& cached(std::unordered_map<CacheKey, Reading, CacheKeyHash>& readings, core::ContentVersion scene,
                      const SceneNode& node, Reading (*read)(const SceneNode&)) {
  auto [it, inserted] = readings.try_emplace(CacheKey{scene.identity, scene.revision, node.id().value});
  // A new entry holds a default reading with version 0, so `inserted` is tested as well; a node
  // whose version is 0 would otherwise keep the defaults.
  if (inserted || it->second.version != node.version()) it->second = read(node);
  return it->second;
}

float duration_of(const Settings& s) {
  return std::isnan(s.duration) || s.duration < min_duration ? min_duration : s.duration;
}

// Ease-out slows toward the end: progress 0.5 becomes 1 - 0.5 × 0.5 = 0.75, while 0 and 1 stay as
// they are.
float ease(const Settings& s, float p) {
  if (!s.ease_out) return p;
  const float rest = 1.0f - p;
  return 1.0f - rest * rest;
}

// Progress from 0 to 1 once the delay has passed. With delay 0.5, duration 1.5 and elapsed 2.5, t
// is 2: playing once gives 1, looping gives 0.5 / 1.5, about 0.33. A loop is back at 0 at each
// exact multiple of the duration, and a negative delay starts the animation part way in.
float linear_progress(const Settings& s, float elapsed) {
  const float duration = duration_of(s);
  float t = elapsed - s.delay;
  t = std::isnan(t) || t < 0.0f ? 0.0f : t;
  const float e = s.looping ? std::fmod(t, duration) : core::min_f(t, duration);
  return core::min_f(e / duration, 1.0f);
}

// Moves from `target_from` toward `target_previous` at a fixed speed, the duration being the time
// for the whole way from 0 to 1. From 0.25 to 0.75 with duration 2, started at 10, the value at
// 10.5 is 0.25 + 0.25 = 0.5, and it arrives at 11.
float target_progress(const Settings& s, float now) {
  const float from = unit(s.target_from);
  const float previous = unit(s.target_previous);
  const float start = s.started_at;
  // An animator that has not started is at 0, whatever `target_from` holds.
  if (std::isnan(start) || start < 0.0f) return 0.0f;
  const float duration = core::max_f(s.duration, min_duration);
  const float reverse = s.reverse_duration;
  // The reverse duration applies only to a falling move and only when it is positive; otherwise
  // both directions take the same time.
  const float divisor = previous < from && reverse > 0.0f ? core::max_f(reverse, min_duration) : duration;
  const float x = core::max_f(now - start, 0.0f) / divisor;
  const float difference = previous - from;
  const float sign = difference >= 0.0f ? 1.0f : -1.0f;
  // The step is capped at the remaining distance, so the value stops at the goal and does not
  // overshoot.
  return from + sign * core::min_f(x, std::fabs(difference));
}

// Visible during the first `duty` share of each period. With a relative start, an animator that
// plays once ends at progress 1 and is then hidden, whatever its duty.
bool blink_shows(const Settings& s, float elapsed, float now) {
  const float duty = core::clamp_f(s.duty, 0.0f, 1.0f);
  // An absolute blink takes its phase from the clock alone, so animators of equal duration blink
  // in step whenever they started; the delay plays no part.
  if (s.absolute) {
    const float duration = core::max_f(s.duration, min_duration);
    float phase = std::fmod(now, duration);
    // The remainder keeps the sign of `now`: with duration 2, a time of -0.5 gives -0.5, moved
    // here to 1.5.
    if (phase < 0.0f) phase += duration;
    return duty * duration > phase;
  }
  return duty > linear_progress(s, elapsed);
}

// The nearest ancestor that stores the actor animation as text decides, starting at the animator's
// parent. For the tag "walk", a grandparent set to "run" makes it inactive even if a node further
// up says "walk".
bool tag_active(const Scene& scene, const SceneNode& node, std::string_view tag) {
  if (tag.empty()) return true;
  std::optional<NodeId> next = node.parent();
  // The step limit ends the walk even if the parent links were to form a loop, and the animator
  // then counts as inactive.
  for (std::size_t steps = 0; next && steps < scene::max_parent_walk; ++steps) {
    const SceneNode* ancestor = scene.node(*next);
    if (ancestor == nullptr) return false;
    const AttributeValue* value = ancestor->stored_attribute(ids().actor_animation);
    if (const auto* text = value ? value->get_if<std::string>() : nullptr) return *text == tag;
    next = ancestor->parent();
  }
  return false;
}

SceneCommand set(NodeId node, const AttributeId& id, AttributeValue value) {
  return SceneCommand::SetAttribute{node, id, std::move(value)};
}

// Sums wrap around, because overflow in plain signed addition is undefined.
Vec3i add(Vec3i a, Vec3i b) {
  return {core::wrapping_add(a.x, b.x), core::wrapping_add(a.y, b.y), core::wrapping_add(a.z, b.z)};
}

// One axis of a translate: from + (to - from) × progress, rounded half away
// from zero and saturated back to 32 bits.
std::int32_t lerp_axis(std::int32_t from, std::int32_t to, float progress) {
  // From 10 to 13 at progress 0.5 gives 11.5, which rounds to 12. The difference is a wrapping
  // one, so two ends far apart cause no undefined overflow.
  const float value = static_cast<float>(from) + static_cast<float>(core::wrapping_sub(to, from)) * progress;
  return core::saturating_cast<std::int32_t>(core::round_half_away(value));
}

// The pointer leads into the settings cache, so this must not be kept beyond the evaluation that
// made it.
struct ActiveAnimator {
  const Settings* settings = nullptr;
  float progress = 0.0f;
};

// Step 2 of one animator: its start and retarget commands, and whether (with
// what progress) it takes part in posing its node.
std::optional<ActiveAnimator> evaluate_animator(const Scene& scene, const SceneNode& animator, const Settings& s,
                                                float now, std::vector<SceneCommand>& out) {
  const NodeId id = animator.id();
  const bool active = s.enabled && tag_active(scene, animator, s.tag);
  const float start = s.started_at;
  if (!active) {
    // Clearing the start time makes the next activation begin afresh. It is sent only if a start
    // was recorded, so an idle animator does not repeat the command.
    if (start >= 0.0f) out.push_back(set(id, ids().started_at, AttributeValue(-1.0f)));
    return std::nullopt;
  }
  float elapsed = 0.0f;
  if (start < 0.0f) {
    // The first active evaluation only records the time; elapsed stays 0, so the animation begins
    // at its first pose.
    out.push_back(set(id, ids().started_at, AttributeValue(now)));
  } else {
    elapsed = core::max_f(now - start, 0.0f);
  }
  ActiveAnimator result{&s, 0.0f};
  if (s.target_playback) {
    float progress = start < 0.0f ? 0.0f : target_progress(s, now);
    const float target = unit(s.target);
    const float previous = unit(s.target_previous);
    // A new move begins on the first evaluation or when the target has changed. The progress
    // reached under the old target becomes the new starting point, so the value does not jump:
    // halfway to 1 when the target drops to 0, the next move runs from 0.5 down to 0.
    if (!(start >= 0.0f && target == previous)) {
      // The progress before easing is stored, since `target_progress` continues from it; storing
      // the eased value would apply the easing twice.
      out.push_back(set(id, ids().target_from, AttributeValue(progress)));
      out.push_back(set(id, ids().target_previous, AttributeValue(target)));
      out.push_back(set(id, ids().started_at, AttributeValue(now)));
    }
    // Easing is applied to the whole 0 to 1 position, not to each move separately.
    result.progress = ease(s, progress);
  } else {
    result.progress = ease(s, linear_progress(s, elapsed));
  }
  return result;
}

// The last matching child wins for frames and blinks, which cannot be added up as translates are.
// The result points into `active` and is valid only until that list changes.
const ActiveAnimator* last_of_kind(const std::vector<ActiveAnimator>& active, Kind kind) {
  for (auto it = active.rbegin(); it != active.rend(); ++it) {
    if (it->settings->kind == kind) return &*it;
  }
  return nullptr;
}

// All active translates are summed and added to the saved base. With base x 5 and offsets 1 and 2,
// x becomes 8 on every evaluation and not 8, then 11. While the base is valid, a position written
// by other code is replaced by the next pose.
void pose_position(const SceneNode& node, const PoseState& state, const std::vector<ActiveAnimator>& active,
                   std::vector<SceneCommand>& out) {
  bool any = false;
  Vec3i sum{};
  for (const ActiveAnimator& animator : active) {
    if (animator.settings->kind != Kind::Translate) continue;
    any = true;
    const Vec3i from = animator.settings->translate_from;
    const Vec3i to = animator.settings->translate_to;
    sum = add(sum, {lerp_axis(from.x, to.x, animator.progress), lerp_axis(from.y, to.y, animator.progress),
                    lerp_axis(from.z, to.z, animator.progress)});
  }
  if (any) {
    const Vec3i base = state.base_valid && state.base ? *state.base : node.local_position();
    // The position from before the animation is saved once, at the first pose, so that it can be
    // put back later.
    if (!state.base_valid) {
      out.push_back(set(node.id(), ids().base, AttributeValue(base)));
      out.push_back(set(node.id(), ids().base_valid, AttributeValue(true)));
    }
    out.push_back(set(node.id(), ids().local_position, AttributeValue(add(base, sum))));
  } else if (state.base_valid) {
    // With no translate left, the node returns to its base. The flag is then dropped, so a later
    // animation saves the position the node has at that time.
    out.push_back(set(node.id(), ids().local_position, AttributeValue(state.base.value_or(Vec3i{}))));
    out.push_back(set(node.id(), ids().base_valid, AttributeValue(false)));
  }
}

void pose_frame(const SceneNode& node, const PoseState& state, const std::vector<ActiveAnimator>& active,
                std::vector<SceneCommand>& out) {
  // Nodes without the attribute are left alone, so the animator does not add a sprite frame to
  // other node types.
  if (!state.has_frame) return;
  std::int32_t frame = -1;
  if (const ActiveAnimator* frames = last_of_kind(active, Kind::Frames)) {
    const std::int32_t count = frames->settings->frames_count;
    if (count >= 1) {
      const auto chosen = core::saturating_cast<std::int64_t>(std::floor(frames->progress * static_cast<float>(count)));
      // With 4 frames, progress 0.6 gives floor(2.4) = 2. Progress 1 would give 4, one past the
      // end, and is held at 3.
      frame = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(chosen, 0), count - 1));
    }
  }
  // Without an active frames animator, or with a count below 1, the frame is -1. The command is
  // sent only on a change, which spares the node a needless write.
  if (state.frame != frame) out.push_back(set(node.id(), ids().sprite_frame, AttributeValue(frame)));
}

// Sets the hidden flag of every node it is called for. With no active blink the node is to be
// visible, so hiding a node that has animator children by other means lasts only until the next
// evaluation's commands are applied.
void pose_visibility(const SceneNode& node, const std::vector<ActiveAnimator>& active, float now,
                     std::vector<SceneCommand>& out) {
  bool hidden = false;
  if (const ActiveAnimator* blink = last_of_kind(active, Kind::Blink)) {
    const Settings& s = *blink->settings;
    if (s.target_playback) {
      // Under target playback the eased progress is compared with the duty: with duty 0.5 the node
      // disappears once progress reaches 0.5.
      hidden = blink->progress >= core::clamp_f(s.duty, 0.0f, 1.0f);
    } else {
      const float start = s.started_at;
      // The settings were read before this evaluation's start command takes effect, so an animator
      // starting now still has a negative start and counts as elapsed 0.
      const float elapsed = start < 0.0f ? 0.0f : core::max_f(now - start, 0.0f);
      hidden = !blink_shows(s, elapsed, now);
    }
  }
  if (node.hidden() != hidden) out.push_back(SceneCommand::SetHidden{node.id(), hidden});
}

}  // namespace

// Limits a value to 0 through 1, with NaN as 0, so targets can be compared and used as progress
// without further checks.
float unit(float x) {
  if (std::isnan(x)) return 0.0f;
  return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// Like the other single-animator queries below, this reads the node afresh and leaves the thread's
// cache alone.
float animator_linear_progress(const SceneNode& animator, float elapsed) {
  return linear_progress(read_settings(animator), elapsed);
}

float animator_progress(const SceneNode& animator, float elapsed) {
  const Settings s = read_settings(animator);
  return ease(s, linear_progress(s, elapsed));
}

float target_linear_progress(const SceneNode& animator, float now) {
  return target_progress(read_settings(animator), now);
}

bool blink_visible(const SceneNode& animator, float elapsed, float now) {
  return blink_shows(read_settings(animator), elapsed, now);
}

// Tests the tag only, not the enabled flag; an id that is not in the scene gives false.
bool animator_tag_active(const Scene& scene, NodeId animator) {
  const SceneNode* node = scene.node(animator);
  if (node == nullptr) return false;
  return tag_active(scene, *node, node->attr_str(ids().animation, ""));
}

// True when no matching animator is still running, which includes the case where none matches.
// Looping and disabled animators are skipped, as waiting for them might never end.
bool animation_finished(const Scene& scene, NodeId actor, std::string_view animation, float now) {
  for (const NodeId id : scene.descendants(actor)) {
    const SceneNode* node = scene.node(id);
    if (node == nullptr || node->node_type() != ids().animator_type) continue;
    const Settings s = read_settings(*node);
    if (s.tag != animation) continue;
    if (s.looping || !s.enabled) continue;
    bool finished = false;
    if (s.target_playback) {
      // Compared with the current target, not the one the move heads for, so a target changed
      // since the last evaluation normally counts as unfinished. The tolerance absorbs rounding.
      finished = std::fabs(target_progress(s, now) - unit(s.target)) <= 0.00001f;
    } else {
      const float delay = core::max_f(s.delay, 0.0f);
      const float duration = core::max_f(s.duration, min_duration);
      // One that never started is unfinished. Started at 10 with delay 0.5 and duration 1.5, it is
      // finished from 12 on.
      finished = s.started_at >= 0.0f && now - s.started_at >= delay + duration;
    }
    if (!finished) return false;
  }
  return true;
}

std::vector<SceneCommand> animator_commands(const Scene& scene, NodeId root, float now, bool include_root) {
  return thread_cache().write([&](EvaluationCache& cache) {
    // Emptied only here, before any reference into the maps is taken: the settings pointers used
    // below must hold until the call ends. One call may therefore take the cache past the limit.
    if (cache.settings.size() + cache.poses.size() > max_cached_entries) {
      cache.settings.clear();
      cache.poses.clear();
    }
    AnimatedNodes& animated = cache.animated;
    if (!animated.fits(scene, root, include_root)) list_animated(scene, root, include_root, animated);
    const core::ContentVersion identity = scene.identity();
    std::vector<SceneCommand> out;
    std::vector<ActiveAnimator> active;
    for (std::size_t k = 0; k < animated.nodes.size(); ++k) {
      const SceneNode* node = scene.node(animated.nodes[k].first);
      // The list was just matched against the scene's lookup version, so a missing node means that
      // this version failed to track a structural change.
      if (node == nullptr) core::fatal("animated node missing while the scene's structure stood");
      const std::size_t first = animated.nodes[k].second;
      const std::size_t end = k + 1 < animated.nodes.size() ? animated.nodes[k + 1].second : animated.animators.size();
      active.clear();
      for (std::size_t a = first; a < end; ++a) {
        const SceneNode* animator = scene.node(animated.animators[a]);
        if (animator == nullptr) core::fatal("animator missing while the scene's structure stood");
        const Settings& s = cached(cache.settings, identity, *animator, read_settings);
        // All animators of a node are evaluated before it is posed, because the translates are
        // summed and the last frames or blink animator decides.
        if (auto evaluated = evaluate_animator(scene, *animator, s, now, out)) active.push_back(*evaluated);
      }
      const PoseState& state = cached(cache.poses, identity, *node, read_pose_state);
      pose_position(*node, state, active, out);
      pose_frame(*node, state, active, out);
      pose_visibility(*node, active, now, out);
    }
    return out;
  });
}

// Shows a subtree as it would look at a given time without touching the source scene: the subtree
// is copied by serializing it, its animators are marked as started at 0, and one evaluation is
// applied to the copy.
std::expected<Scene, scene::CommandError> pose_scene_at(const Scene& scene, const scene::TypeRegistry& registry,
                                                        NodeId root, float time) {
  auto serialized = scene::serialize_subtree(scene, root);
  if (!serialized) return std::unexpected(scene::CommandError::from(std::move(serialized.error())));
  auto posed = scene::from_serialized(registry, scene::SerializedScene{std::move(*serialized)});
  if (!posed) return std::unexpected(scene::CommandError::from(std::move(posed.error())));

  for (const NodeId id : posed->nodes_of_type(ids().animator_type)) {
    SceneNode* animator = posed->node_mut(id);
    if (animator == nullptr) core::fatal("posed scene lost an animator node it listed");
    const float target = unit(read_float(*animator, ids().target, 0.0f));
    // A start of 0 makes `time` itself the elapsed time. Setting the previous target to the
    // limited current one keeps the evaluation from seeing a changed target, which would restart
    // the move at `time`.
    for (auto [attr, value] : {std::pair{&ids().started_at, 0.0f}, std::pair{&ids().target_previous, target}}) {
      if (auto written = animator->set_attribute(*attr, AttributeValue(value)); !written) {
        return std::unexpected(scene::CommandError::from(scene::SceneError::attribute(std::move(written.error()))));
      }
    }
  }
  // A time before the start, or NaN, shows the first moment.
  const float at = std::isnan(time) || time < 0.0f ? 0.0f : time;
  scene::SceneRuntime runtime;
  // The root is included, since in the copy it may itself be the node that carries the animators.
  auto applied = scene::apply_commands(*posed, &registry, animator_commands(*posed, posed->root(), at, true), runtime);
  if (!applied) return std::unexpected(std::move(applied.error().error));
  return std::move(*posed);
}

}  // namespace qartore::animator

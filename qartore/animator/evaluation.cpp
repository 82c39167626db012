#include "qartore/animator/evaluation.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

#include "qartore/animator/specs.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/runtime.hpp"

namespace qartore::animator {

using attributes::AttributeId;
using attributes::AttributeValue;
using core::NodeId;
using core::Vec3i;
using scene::Scene;
using scene::SceneCommand;
using scene::SceneNode;

namespace {

constexpr float min_duration = 0.001f;

// The ids read on every evaluation, made once.
struct Ids {
  AttributeId enabled = attr_animator_enabled();
  AttributeId playback = attr_animator_playback();
  AttributeId target = attr_animator_target();
  AttributeId target_from = attr_animator_target_from();
  AttributeId target_previous = attr_animator_target_previous();
  AttributeId kind = attr_animator_kind();
  AttributeId animation = attr_animator_animation();
  AttributeId duration = attr_animator_duration();
  AttributeId reverse_duration = attr_animator_reverse_duration();
  AttributeId duty = attr_animator_duty();
  AttributeId delay = attr_animator_delay();
  AttributeId easing = attr_animator_easing();
  AttributeId loop = attr_animator_loop();
  AttributeId anchor = attr_animator_anchor();
  AttributeId started_at = attr_animator_started_at();
  AttributeId translate_from = attr_animator_translate_from();
  AttributeId translate_to = attr_animator_translate_to();
  AttributeId frames_count = attr_animator_frames_count();
  AttributeId actor_animation = attr_actor_animation();
  AttributeId base = scene::attr_animator_base();
  AttributeId base_valid = scene::attr_animator_base_valid();
  AttributeId local_position = scene::attr_local_position();
  // The frame a sprite node shows; the sprite node type owns it, the animator
  // only writes it on nodes that carry it.
  AttributeId sprite_frame{"sprite.frame"};
  attributes::NodeTypeId animator_type = animator_node_type();
};

const Ids& ids() {
  static const Ids table;
  return table;
}

float read_float(const SceneNode& node, const AttributeId& id, float fallback) {
  return attributes::float_or(node.stored_attribute(id), fallback);
}

bool is_enabled(const SceneNode& node) { return attributes::bool_or(node.stored_attribute(ids().enabled), true); }

bool text_is(const SceneNode& node, const AttributeId& id, std::string_view fallback, std::string_view expected) {
  return node.attr_str(id, fallback) == expected;
}

float duration_of(const SceneNode& node) {
  const float duration = read_float(node, ids().duration, 1.0f);
  return std::isnan(duration) || duration < min_duration ? min_duration : duration;
}

float ease(const SceneNode& node, float p) {
  if (!text_is(node, ids().easing, "linear", "ease_out")) return p;
  const float rest = 1.0f - p;
  return 1.0f - rest * rest;
}

float started_at(const SceneNode& node) { return read_float(node, ids().started_at, -1.0f); }

SceneCommand set(NodeId node, const AttributeId& id, AttributeValue value) {
  return SceneCommand::SetAttribute{node, id, std::move(value)};
}

Vec3i add(Vec3i a, Vec3i b) {
  return {core::wrapping_add(a.x, b.x), core::wrapping_add(a.y, b.y), core::wrapping_add(a.z, b.z)};
}

// One axis of a translate: from + (to - from) × progress, rounded half away
// from zero and saturated back to 32 bits.
std::int32_t lerp_axis(std::int32_t from, std::int32_t to, float progress) {
  const float value = static_cast<float>(from) + static_cast<float>(core::wrapping_sub(to, from)) * progress;
  return core::saturating_cast<std::int32_t>(core::round_half_away(value));
}

struct ActiveAnimator {
  std::string_view kind;
  const SceneNode* node = nullptr;
  float progress = 0.0f;
};

// Step 2 of one animator: its start and retarget commands, and whether (with
// what progress) it takes part in posing its node.
std::optional<ActiveAnimator> evaluate_animator(const Scene& scene, const SceneNode& animator, float now,
                                                std::vector<SceneCommand>& out) {
  const NodeId id = animator.id();
  const bool active = is_enabled(animator) && animator_tag_active(scene, id);
  const float start = started_at(animator);
  if (!active) {
    if (start >= 0.0f) out.push_back(set(id, ids().started_at, AttributeValue(-1.0f)));
    return std::nullopt;
  }
  float elapsed = 0.0f;
  if (start < 0.0f) {
    out.push_back(set(id, ids().started_at, AttributeValue(now)));
  } else {
    elapsed = core::max_f(now - start, 0.0f);
  }
  ActiveAnimator result{animator.attr_str(ids().kind, "translate"), &animator, 0.0f};
  if (text_is(animator, ids().playback, "time", "target")) {
    float progress = start < 0.0f ? 0.0f : target_linear_progress(animator, now);
    const float target = unit(read_float(animator, ids().target, 0.0f));
    const float previous = unit(read_float(animator, ids().target_previous, 0.0f));
    if (!(start >= 0.0f && target == previous)) {
      out.push_back(set(id, ids().target_from, AttributeValue(progress)));
      out.push_back(set(id, ids().target_previous, AttributeValue(target)));
      out.push_back(set(id, ids().started_at, AttributeValue(now)));
    }
    result.progress = ease(animator, progress);
  } else {
    result.progress = animator_progress(animator, elapsed);
  }
  return result;
}

const ActiveAnimator* last_of_kind(const std::vector<ActiveAnimator>& active, std::string_view kind) {
  for (auto it = active.rbegin(); it != active.rend(); ++it) {
    if (it->kind == kind) return &*it;
  }
  return nullptr;
}

void pose_position(const SceneNode& node, const std::vector<ActiveAnimator>& active, std::vector<SceneCommand>& out) {
  const bool base_valid = attributes::bool_or(node.stored_attribute(ids().base_valid), false);
  const AttributeValue* stored_base = node.stored_attribute(ids().base);
  const Vec3i* base_value = stored_base ? stored_base->get_if<Vec3i>() : nullptr;
  bool any = false;
  Vec3i sum{};
  for (const ActiveAnimator& animator : active) {
    if (animator.kind != "translate") continue;
    any = true;
    const Vec3i from = attributes::vec3i_or(animator.node->stored_attribute(ids().translate_from), Vec3i{});
    const Vec3i to = attributes::vec3i_or(animator.node->stored_attribute(ids().translate_to), Vec3i{});
    sum = add(sum, {lerp_axis(from.x, to.x, animator.progress), lerp_axis(from.y, to.y, animator.progress),
                    lerp_axis(from.z, to.z, animator.progress)});
  }
  if (any) {
    const Vec3i base = base_valid && base_value ? *base_value : node.local_position();
    if (!base_valid) {
      out.push_back(set(node.id(), ids().base, AttributeValue(base)));
      out.push_back(set(node.id(), ids().base_valid, AttributeValue(true)));
    }
    out.push_back(set(node.id(), ids().local_position, AttributeValue(add(base, sum))));
  } else if (base_valid) {
    out.push_back(set(node.id(), ids().local_position, AttributeValue(base_value ? *base_value : Vec3i{})));
    out.push_back(set(node.id(), ids().base_valid, AttributeValue(false)));
  }
}

void pose_frame(const SceneNode& node, const std::vector<ActiveAnimator>& active, std::vector<SceneCommand>& out) {
  const AttributeValue* stored = node.stored_attribute(ids().sprite_frame);
  if (stored == nullptr) return;
  std::int32_t frame = -1;
  if (const ActiveAnimator* frames = last_of_kind(active, "frames")) {
    const AttributeValue* count_value = frames->node->stored_attribute(ids().frames_count);
    const auto* count_int = count_value ? count_value->get_if<std::int32_t>() : nullptr;
    const std::int32_t count = count_int ? *count_int : 0;
    if (count >= 1) {
      const auto chosen = core::saturating_cast<std::int64_t>(std::floor(frames->progress * static_cast<float>(count)));
      frame = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(chosen, 0), count - 1));
    }
  }
  const auto* current_int = stored->get_if<std::int32_t>();
  const std::int32_t current = current_int ? *current_int : -1;
  if (current != frame) out.push_back(set(node.id(), ids().sprite_frame, AttributeValue(frame)));
}

void pose_visibility(const SceneNode& node, const std::vector<ActiveAnimator>& active, float now,
                     std::vector<SceneCommand>& out) {
  bool hidden = false;
  if (const ActiveAnimator* blink = last_of_kind(active, "blink")) {
    const SceneNode& animator = *blink->node;
    if (text_is(animator, ids().playback, "time", "target")) {
      const float duty = core::clamp_f(read_float(animator, ids().duty, 0.5f), 0.0f, 1.0f);
      hidden = blink->progress >= duty;
    } else {
      const float start = started_at(animator);
      const float elapsed = start < 0.0f ? 0.0f : core::max_f(now - start, 0.0f);
      hidden = !blink_visible(animator, elapsed, now);
    }
  }
  if (node.hidden() != hidden) out.push_back(SceneCommand::SetHidden{node.id(), hidden});
}

}  // namespace

float unit(float x) {
  if (std::isnan(x)) return 0.0f;
  return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

float animator_linear_progress(const SceneNode& animator, float elapsed) {
  const float duration = duration_of(animator);
  const float delay = read_float(animator, ids().delay, 0.0f);
  const bool looping = text_is(animator, ids().loop, "once", "loop");
  float t = elapsed - delay;
  t = std::isnan(t) || t < 0.0f ? 0.0f : t;
  const float e = looping ? std::fmod(t, duration) : core::min_f(t, duration);
  return core::min_f(e / duration, 1.0f);
}

float animator_progress(const SceneNode& animator, float elapsed) {
  return ease(animator, animator_linear_progress(animator, elapsed));
}

float target_linear_progress(const SceneNode& animator, float now) {
  const float from = unit(read_float(animator, ids().target_from, 0.0f));
  const float previous = unit(read_float(animator, ids().target_previous, 0.0f));
  const float start = started_at(animator);
  if (std::isnan(start) || start < 0.0f) return 0.0f;
  const float duration = core::max_f(read_float(animator, ids().duration, 1.0f), min_duration);
  const float reverse = read_float(animator, ids().reverse_duration, 0.0f);
  const float divisor = previous < from && reverse > 0.0f ? core::max_f(reverse, min_duration) : duration;
  const float x = core::max_f(now - start, 0.0f) / divisor;
  const float difference = previous - from;
  const float sign = difference >= 0.0f ? 1.0f : -1.0f;
  return from + sign * core::min_f(x, std::fabs(difference));
}

bool blink_visible(const SceneNode& animator, float elapsed, float now) {
  const float duty = core::clamp_f(read_float(animator, ids().duty, 0.5f), 0.0f, 1.0f);
  if (text_is(animator, ids().anchor, "start", "absolute")) {
    const float duration = core::max_f(read_float(animator, ids().duration, 1.0f), min_duration);
    float phase = std::fmod(now, duration);
    if (phase < 0.0f) phase += duration;
    return duty * duration > phase;
  }
  return duty > animator_linear_progress(animator, elapsed);
}

bool animator_tag_active(const Scene& scene, NodeId animator) {
  const SceneNode* node = scene.node(animator);
  if (node == nullptr) return false;
  const std::string_view tag = node->attr_str(ids().animation, "");
  if (tag.empty()) return true;
  std::optional<NodeId> next = node->parent();
  for (std::size_t steps = 0; next && steps < scene::max_parent_walk; ++steps) {
    const SceneNode* ancestor = scene.node(*next);
    if (ancestor == nullptr) return false;
    const AttributeValue* value = ancestor->stored_attribute(ids().actor_animation);
    if (const auto* text = value ? value->get_if<std::string>() : nullptr) return *text == tag;
    next = ancestor->parent();
  }
  return false;
}

bool animation_finished(const Scene& scene, NodeId actor, std::string_view animation, float now) {
  for (const NodeId id : scene.descendants(actor)) {
    const SceneNode* node = scene.node(id);
    if (node == nullptr || node->node_type() != ids().animator_type) continue;
    if (node->attr_str(ids().animation, "") != animation) continue;
    if (text_is(*node, ids().loop, "once", "loop") || !is_enabled(*node)) continue;
    bool finished = false;
    if (text_is(*node, ids().playback, "time", "target")) {
      const float target = unit(read_float(*node, ids().target, 0.0f));
      finished = std::fabs(target_linear_progress(*node, now) - target) <= 0.00001f;
    } else {
      const float start = started_at(*node);
      const float delay = core::max_f(read_float(*node, ids().delay, 0.0f), 0.0f);
      const float duration = core::max_f(read_float(*node, ids().duration, 1.0f), min_duration);
      finished = start >= 0.0f && now - start >= delay + duration;
    }
    if (!finished) return false;
  }
  return true;
}

std::vector<SceneCommand> animator_commands(const Scene& scene, NodeId root, float now, bool include_root) {
  std::vector<SceneCommand> out;
  std::vector<ActiveAnimator> active;
  const bool whole_scene = root == scene.root();
  for (const auto& [id, node] : scene.nodes()) {
    bool animated = false;
    for (const NodeId child : node.children()) {
      const SceneNode* animator = scene.node(child);
      if (animator != nullptr && animator->node_type() == ids().animator_type) {
        animated = true;
        break;
      }
    }
    if (!animated) continue;
    if (id == root ? !include_root : !(whole_scene || scene.is_descendant_of(id, root))) continue;

    active.clear();
    for (const NodeId child : node.children()) {
      const SceneNode* animator = scene.node(child);
      if (animator == nullptr || animator->node_type() != ids().animator_type) continue;
      if (auto evaluated = evaluate_animator(scene, *animator, now, out)) active.push_back(*evaluated);
    }
    pose_position(node, active, out);
    pose_frame(node, active, out);
    pose_visibility(node, active, now, out);
  }
  return out;
}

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
    for (auto [attr, value] : {std::pair{&ids().started_at, 0.0f}, std::pair{&ids().target_previous, target}}) {
      if (auto written = animator->set_attribute(*attr, AttributeValue(value)); !written) {
        return std::unexpected(scene::CommandError::from(scene::SceneError::attribute(std::move(written.error()))));
      }
    }
  }
  const float at = std::isnan(time) || time < 0.0f ? 0.0f : time;
  scene::SceneRuntime runtime;
  auto applied = scene::apply_commands(*posed, &registry, animator_commands(*posed, posed->root(), at, true), runtime);
  if (!applied) return std::unexpected(std::move(applied.error().error));
  return std::move(*posed);
}

}  // namespace qartore::animator

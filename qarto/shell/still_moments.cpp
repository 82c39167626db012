#include "qarto/shell/still_moments.hpp"

#include <algorithm>
#include <bit>
#include <unordered_set>
#include <utility>

#include "qarto/shell/context.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/scene_renderer/child_visual.hpp"

namespace qarto::shell {

using qartore::core::NodeId;
using qartore::renderer::LayerRequest;
using qartore::renderer::RenderContext;
using qartore::scene::NodeTypeRegistration;
using qartore::scene::RenderContextSensitivity;
using qartore::scene::Scene;
using qartore::scene::SceneNode;
using qartore::scene::TypeRegistry;

namespace {

// The wait after a first change, and the longest.
constexpr std::uint32_t first_wait = 2;
constexpr std::uint32_t longest_wait = 64;

// Whether the renderer would draw `node` through its type's own hook, keyed
// by the node and its context alone, with a picture that may select the
// beat or the time. A parent's child hooks draw a copy of their children,
// and frame dependencies read other nodes: neither is held.
struct Holding {
  // Its picture selects the beat or the time.
  bool moves = false;
  // Set when it is held.
  std::optional<RenderContextSensitivity> held;
};

// The context the node's hook is handed, as the renderer completes it.
RenderContext hook_context(const TypeRegistry& registry, qartore::renderer::ContextFunction context, NodeId node) {
  RenderContext made = context(node);
  made.layer_weight = registry.context_pair().layer_weight;
  made.row_weight = registry.context_pair().row_weight;
  if (made.resources == nullptr) made.resources = registry.resources().get();
  return made;
}

// What the child hooks of `parent` (of type `parent_type`) make of `node`,
// as the renderer draws it in its place: none when they hide it.
std::optional<SceneNode> drawn_copy(const Scene& scene, const TypeRegistry& registry, const SceneNode& parent,
                                    const NodeTypeRegistration& parent_type, const SceneNode& node,
                                    qartore::renderer::ContextFunction context) {
  const qartore::renderer::ChildRenderState state{hook_context(registry, context, node.id())};
  std::optional<SceneNode> copy = node.render_copy();
  if (parent_type.render_copy_override) {
    if (std::optional<SceneNode> replaced = parent_type.render_copy_override(*copy, state)) copy = std::move(replaced);
  }
  if (parent_type.resolve_child_visual) copy = parent_type.resolve_child_visual(scene, parent, *copy, state).node;
  return copy;
}

Holding holdable(const Scene& scene, const TypeRegistry& registry, const SceneNode& node,
                 qartore::renderer::ContextFunction context) {
  const NodeTypeRegistration* type = registry.node_type(node.node_type());
  if (type == nullptr || (type->render == nullptr && type->scene_render == nullptr)) return {};
  const auto reads_moment = [](const RenderContextSensitivity& sensitivity) {
    return sensitivity.beat || sensitivity.time || sensitivity.time_when_focused;
  };
  const RenderContextSensitivity sensitivity = qartore::renderer::node_sensitivity(type, node);
  const bool own_moves = reads_moment(sensitivity);
  if (own_moves && type->frame_dependencies != nullptr) return {true, std::nullopt};
  const SceneNode* parent = node.parent() ? scene.node(*node.parent()) : nullptr;
  const NodeTypeRegistration* parent_type = parent ? registry.node_type(parent->node_type()) : nullptr;
  if (parent_type != nullptr && (parent_type->resolve_child_visual || parent_type->render_copy_override)) {
    // Drawn as a copy its parent makes: it moves when the copy's picture
    // selects the beat or the time (a bubble's generated tail is a sprite
    // of one file, whose node alone, with no file named, reads the beat).
    const std::optional<SceneNode> copy = drawn_copy(scene, registry, *parent, *parent_type, node, context);
    if (!copy) return {};
    const NodeTypeRegistration* copy_type = registry.node_type(copy->node_type());
    if (copy_type == nullptr || (copy_type->render == nullptr && copy_type->scene_render == nullptr)) return {};
    if (!reads_moment(qartore::renderer::node_sensitivity(copy_type, *copy))) return {};
    return {true, std::nullopt};
  }
  if (!own_moves) return {};
  return {true, sensitivity};
}

// The nodes a render of the root draws, as its surface version walks them:
// hidden subtrees and a child's render boundary left out, the sources of
// views (a transition's pages, a tiler's tile) followed.
template <class Candidates>
Candidates holdable_nodes(const Scene& scene, const TypeRegistry& registry,
                          qartore::renderer::ContextFunction context) {
  Candidates found;
  std::unordered_set<NodeId> visited;
  std::vector<std::pair<NodeId, bool>> pending{{scene.root(), false}};
  while (!pending.empty()) {
    const auto [id, as_child] = pending.back();
    pending.pop_back();
    const SceneNode* node = scene.node(id);
    if (node == nullptr || node->hidden() || node->deck_hidden()) continue;
    if (as_child && node->render_boundary()) continue;
    if (!visited.insert(id).second) continue;
    if (const Holding holding = holdable(scene, registry, *node, context); holding.held) {
      found.nodes.push_back({id, *holding.held});
    } else if (holding.moves) {
      found.unheld_moving = true;
    }
    const std::vector<NodeId>& children = node->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.emplace_back(*child, true);
    const NodeTypeRegistration* type = registry.node_type(node->node_type());
    if (type != nullptr && type->render_sources != nullptr) {
      for (const NodeId source : type->render_sources(scene, id)) pending.emplace_back(source, false);
    }
  }
  return found;
}

std::optional<LayerRequest> draw(const Scene& scene, const NodeTypeRegistration& type, const SceneNode& node,
                                 const RenderContext& context) {
  if (type.scene_render) return type.scene_render(scene, node.id(), context);
  return type.render(node, context);
}

bool same_picture(const std::optional<LayerRequest>& a, const std::optional<LayerRequest>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  const bool buffers = a->buffer == b->buffer || (a->buffer && b->buffer && *a->buffer == *b->buffer);
  return buffers && a->source == b->source && a->src == b->src && a->offset == b->offset && a->clip == b->clip &&
         a->depth == b->depth && a->material == b->material && a->cacheable == b->cacheable &&
         a->depth_by_row == b->depth_by_row;
}

}  // namespace

void StillMoments::settle(const Scene& scene, const TypeRegistry& registry,
                          qartore::renderer::ContextFunction context) {
  const CandidateKey candidate_key{
      {scene.identity().identity, scene.content_version(), scene.lookup_version()}, registry.version()};
  const bool same_nodes = candidates_.key() && *candidates_.key() == candidate_key;
  const Candidates& found = candidates_.get(candidate_key, [&] { return holdable_nodes<Candidates>(scene, registry, context); });
  const std::vector<Candidate>& candidates = found.nodes;
  unheld_moving_ = found.unheld_moving;
  drawn_.clear();
  if (!same_nodes) {
    std::unordered_map<NodeId, Held> kept;
    for (const Candidate& candidate : candidates) {
      if (auto found = held_.find(candidate.node); found != held_.end()) kept.insert(std::move(*found));
    }
    held_ = std::move(kept);
  }
  for (const auto& [id, sensitivity] : candidates) {
    const SceneNode* node = scene.node(id);
    const NodeTypeRegistration* type = node ? registry.node_type(node->node_type()) : nullptr;
    if (type == nullptr) continue;
    RenderContext at = hook_context(registry, context, id);
    const Moment now{at.beat, at.time};
    const bool beat_moves = sensitivity.beat;
    const bool time_moves = sensitivity.time || (sensitivity.time_when_focused && at.focused);
    at.beat = 0;
    at.time = 0.0f;
    drawn_.insert_or_assign(id, Drawn{at, sensitivity, beat_moves, time_moves});
    qartore::core::FnvHasher key(qartore::renderer::context_version(at, sensitivity));
    key.write_u64(scene.identity().identity);
    key.write_u64(registry.version().identity);
    key.write_u64(registry.version().revision);
    key.write_u64(id.value);
    key.write_u64(node->version());
    key.write_u8(static_cast<std::uint8_t>(beat_moves) | static_cast<std::uint8_t>(time_moves) << 1);
    const std::uint64_t drawn_from = key.finish();
    auto [entry, fresh] = held_.try_emplace(id);
    Held& held = entry->second;
    if (fresh || held.key != drawn_from) {
      // Drawn from something new: at the frame's moment, as the renderer finds it.
      held = Held{drawn_from, now, now, std::nullopt, 0, first_wait, std::nullopt};
      continue;
    }
    if (held.wait > 0) {
      --held.wait;
      held = Held{drawn_from, now, now, std::nullopt, held.wait, held.next_wait, std::nullopt};
      continue;
    }
    const auto step = [&](std::uint64_t beat) { return qartore::scene::beat_step(sensitivity, beat); };
    const bool moved = (beat_moves && step(now.beat) != step(held.asked.beat)) ||
                       (time_moves && std::bit_cast<std::uint32_t>(now.time) !=
                                          std::bit_cast<std::uint32_t>(held.asked.time));
    if (!moved) continue;
    held.asked = now;
    // The moment moved on: the node keeps its own while its picture stands.
    if (!held.picture) {
      at.beat = held.at.beat;
      at.time = held.at.time;
      held.picture = draw(scene, *type, *node, at);
    }
    at.beat = now.beat;
    at.time = now.time;
    std::optional<LayerRequest> drawn = draw(scene, *type, *node, at);
    if (same_picture(*held.picture, drawn)) {
      held.next_wait = first_wait;
      continue;
    }
    held.at = now;
    held.picture = std::move(drawn);
    // A change the outlook foresaw is no sign of a picture that moves all
    // the time: it is compared again at the next moment.
    const bool foreseen = held.changes_at && now.beat >= *held.changes_at;
    held.changes_at.reset();
    if (foreseen) continue;
    held.wait = held.next_wait;
    held.next_wait = std::min(held.next_wait * 2, longest_wait);
  }
}

PictureOutlook StillMoments::outlook(const Scene& scene, const TypeRegistry& registry, std::uint64_t ticks,
                                     std::optional<std::uint64_t> until, std::span<const NodeId> foreseen) {
  PictureOutlook outlook{.moving = unheld_moving_, .next_tick = std::nullopt};
  // Each look ahead draws the picture once a tick: no further than needed.
  const std::uint64_t horizon = std::clamp(until.value_or(ticks + look_ahead_ticks), ticks + 1, ticks + look_ahead_ticks);
  for (auto& [id, held] : held_) {
    const auto drawn = drawn_.find(id);
    if (drawn == drawn_.end()) continue;
    const auto& [context, sensitivity, beat_moves, time_moves] = drawn->second;
    if (!beat_moves && !time_moves) continue;
    if (std::ranges::find(foreseen, id) != foreseen.end()) continue;
    if (!held.changes_at || *held.changes_at <= ticks) {
      const SceneNode* node = scene.node(id);
      const NodeTypeRegistration* type = node ? registry.node_type(node->node_type()) : nullptr;
      if (type == nullptr) continue;
      RenderContext at = context;
      if (!held.picture) {
        at.beat = held.at.beat;
        at.time = held.at.time;
        held.picture = draw(scene, *type, *node, at);
      }
      held.changes_at = horizon;
      for (std::uint64_t tick = ticks + 1; tick < horizon; ++tick) {
        // A picture that selects only the beat moves on with its period.
        const auto step = [&](std::uint64_t beat) { return qartore::scene::beat_step(sensitivity, beat); };
        if (!time_moves && step(tick) == step(tick - 1)) continue;
        at.beat = tick;
        at.time = FrameTimes::at(std::chrono::milliseconds(tick * tick_ms)).now;
        if (!same_picture(*held.picture, draw(scene, *type, *node, at))) {
          held.changes_at = tick;
          break;
        }
      }
    }
    outlook.next_tick = std::min(outlook.next_tick.value_or(*held.changes_at), *held.changes_at);
  }
  return outlook;
}

}  // namespace qarto::shell

// Layer collection: the walk of a subtree that asks each node for its
// request, resolves pictures of other nodes and places each picture on the
// surface (position, flips, clip and sort key).
#include <algorithm>
#include <string>
#include <variant>

#include "qartore/core/diagnostics.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/glyph/transform.hpp"
#include "qartore/scene/geometry.hpp"
#include "qartore/scene_renderer/child_visual.hpp"
#include "qartore/scene_renderer/kept_stack.hpp"
#include "qartore/scene_renderer/pictures.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "qartore/text/transform_buffer.hpp"

namespace qartore::renderer {
namespace {

using core::wrapping_add;
using core::wrapping_mul;
using core::wrapping_sub;
using scene::intersect_clip;

// What the walk carries from a node to each of its children.
struct WalkItem {
  core::NodeId id;
  core::Vec3i origin_offset;
  std::int32_t layer_offset = 0;
  std::optional<core::Rect2i> clip;
  bool as_child = false;
  FlipTransform transform;
  // Ends the walk of `id`'s subtree instead (see KeptLayers).
  bool closes = false;
  // The node's facts as its parent looked them up when it pushed the node
  // (version 0 when not looked up), and that parent's type when it is the
  // node's parent in the scene (`parent_known`): each node's facts are
  // looked up once per walk.
  NodeFacts facts;
  const scene::NodeTypeRegistration* parent_type = nullptr;
  bool parent_known = false;
};

// Where a node lands in walk space.
struct Placement {
  // The node's walk-space position.
  core::Vec3i position;
  // Its bounds' top-left cell, raised by its height above the ground.
  std::int32_t x0 = 0;
  std::int32_t y0 = 0;
  std::int32_t z = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

Placement place(const scene::SceneNode& node, core::Vec3i origin_offset) {
  const core::Vec3i p = node.effective_position();
  const core::Box3i b = node.effective_bounds();
  Placement out;
  out.position = {wrapping_add(p.x, origin_offset.x), wrapping_add(p.y, origin_offset.y),
                  wrapping_add(p.z, origin_offset.z)};
  out.x0 = wrapping_add(b.origin.x, out.position.x);
  out.z = wrapping_add(b.origin.z, out.position.z);
  out.y0 = wrapping_sub(wrapping_add(b.origin.y, out.position.y), out.z);
  out.width = b.size.width;
  out.height = b.size.height;
  return out;
}

// The received transform, mirrored about the node's own bounds where it flips.
FlipTransform node_transform(const scene::SceneNode& node, const Placement& at, FlipTransform t) {
  if (node.render_flip_x()) {
    t.offset_x = wrapping_add(wrapping_mul(t.scale_x, wrapping_sub(wrapping_add(at.width, wrapping_mul(2, at.x0)), 1)),
                              t.offset_x);
    t.scale_x = -t.scale_x;
  }
  if (node.render_flip_y()) {
    t.offset_y = wrapping_add(
        wrapping_mul(t.scale_y, wrapping_sub(wrapping_add(at.height, wrapping_mul(2, at.y0)), 1)), t.offset_y);
    t.scale_y = -t.scale_y;
  }
  return t;
}

glyph::GlyphTransform flip_code(const FlipTransform& t) {
  return static_cast<glyph::GlyphTransform>((t.scale_x < 0 ? 1 : 0) | (t.scale_y < 0 ? 2 : 0));
}

// The clip a child receives from a clipping parent, by its type's byte:
// 0 the content rectangle, 1 the bounds, 2 what the parent received,
// otherwise the bounds for an internal child and the content for the rest.
std::optional<core::Rect2i> child_clip(std::uint8_t parent_clip, bool internal,
                                       const std::optional<core::Rect2i>& content,
                                       const std::optional<core::Rect2i>& bounds,
                                       const std::optional<core::Rect2i>& received) {
  switch (parent_clip) {
    case 0: return content;
    case 1: return bounds;
    case 2: return received;
    default: return internal ? bounds : content;
  }
}

std::int32_t weight(std::uint32_t w) { return static_cast<std::int32_t>(w); }

// Follows a node's context version in its render key when the registry's
// resources are the context's own: a tag no resources' version opens with.
constexpr std::uint64_t same_resources_tag = 2;

// What a hook sees: the caller's context with the registry's depth weights
// and, when the caller gives none, the registry's resources.
RenderContext hook_context(const scene::TypeRegistry& registry, ContextFunction context, core::NodeId node) {
  RenderContext c = context(node);
  c.layer_weight = registry.context_pair().layer_weight;
  c.row_weight = registry.context_pair().row_weight;
  if (c.resources == nullptr) c.resources = registry.resources().get();
  return c;
}

}  // namespace

void Renderer::collect_layers(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId start,
                              const CollectState& state, std::vector<ResolvedLayer>& layers) {
  const KeptStack<WalkItem> walk;
  std::vector<WalkItem>& stack = walk.items;
  // Subtrees whose layers may be kept: a renderer that runs frames keeps
  // them while nothing is captured (a capture writes every pass afresh).
  const bool keeping = frame_ > 0 && !capture_ && state.nested_cache;
  const KeptStack<OpenSubtree> open_subtrees;
  std::vector<OpenSubtree>& open = open_subtrees.items;
  const KeptStack<KeptNode> visited_nodes;
  std::vector<KeptNode>& visited = visited_nodes.items;
  const auto unkeepable = [&open] {
    for (OpenSubtree& subtree : open) subtree.keepable = false;
  };
  stack.push_back(
      {start, state.origin_offset, state.layer_offset, state.clip, state.as_child, state.transform, false, {}, nullptr, false});
  while (!stack.empty()) {
    const WalkItem item = std::move(stack.back());
    stack.pop_back();
    if (item.closes) {
      std::vector<CacheUse> uses = std::move(using_.back());
      using_.pop_back();
      close_subtree(scene, registry, start, open.back(), layers, visited, uses);
      uses.clear();
      spare_uses_.push_back(std::move(uses));
      open.pop_back();
      continue;
    }
    const scene::SceneNode* const found = scene.node(item.id);
    if (found == nullptr) continue;

    // Which node is drawn: the scene's, or what the parent's child hooks make of a copy.
    const scene::SceneNode* node = found;
    std::optional<scene::SceneNode> copy;
    const NodeFacts found_facts = item.facts.version != 0 ? item.facts : node_facts(scene, registry, *found);
    const scene::SceneNode* parent = nullptr;
    if (item.as_child && found->parent()) parent = scene.node(*found->parent());
    const scene::NodeTypeRegistration* parent_type = nullptr;
    if (parent != nullptr) parent_type = item.parent_known ? item.parent_type : node_facts(scene, registry, *parent).registration;
    if (parent_type && (parent_type->resolve_child_visual || parent_type->render_copy_override)) {
      unkeepable();
      const ChildRenderState child_state{hook_context(registry, state.context, item.id)};
      copy = found->render_copy();
      if (parent_type->render_copy_override) {
        if (std::optional<scene::SceneNode> replaced = parent_type->render_copy_override(*copy, child_state))
          copy = std::move(replaced);
      }
      if (parent_type->resolve_child_visual) {
        ChildVisual visual = parent_type->resolve_child_visual(scene, *parent, *copy, child_state);
        if (!visual.node) continue;
        copy = std::move(visual.node);
      }
      node = &*copy;
    } else if (keeping && item.as_child && !found->children().empty()) {
      // A leaf's layer is its render-cache entry placed: keeping it as a
      // subtree would cost what it saves.
      const OpenSubtree here{item.id,        layers.size(),      visited.size(),    true,
                             scene.subtree_version(item.id), item.origin_offset, item.layer_offset,
                             item.clip,      item.transform};
      if (reuse_subtree(scene, registry, start, here, state, layers, visited)) continue;
      // Closed once its children are walked: they go on the stack above this.
      open.push_back(here);
      // What it draws on is noted as for a composition.
      open_uses();
      WalkItem closing;
      closing.id = item.id;
      closing.closes = true;
      stack.push_back(std::move(closing));
    }
    if (node->hidden() || node->deck_hidden()) continue;
    if (item.as_child && node->render_boundary()) continue;

    const Placement at = place(*node, item.origin_offset);
    const std::int32_t own_layer = copy ? node->layer() : found_facts.layer;
    const std::int32_t layer = wrapping_add(own_layer, item.layer_offset);
    const FlipTransform t = node_transform(*node, at, item.transform);

    const RenderContext context = hook_context(registry, state.context, node->id());
    bool keepable = false;
    KeptNode kept;
    std::optional<LayerRequest> request = node_request(scene, registry, *node, copy.has_value(), context,
                                                       state.overrides, keepable, kept, found_facts);
    if (!open.empty()) {
      if (keepable) {
        visited.push_back(kept);
      } else {
        unkeepable();
      }
    }
    if (request) {
      SharedBuffer picture = request_picture(scene, registry, node->id(), *request, state);
      core::Rect2i src = request->src;
      if (picture) {
        if (!std::holds_alternative<LayerSource::Plain>(request->source.value)) src = {{0, 0}, picture->size()};
        const glyph::GlyphTransform code = flip_code(t);
        if (t.scale_x < 0) src.origin.x = wrapping_sub(picture->width(), wrapping_add(src.origin.x, src.size.width));
        if (t.scale_y < 0)
          src.origin.y = wrapping_sub(picture->height(), wrapping_add(src.origin.y, src.size.height));
        if (code != glyph::GlyphTransform::None)
          picture = std::make_shared<const render::Buffer>(text::transform_buffer(*picture, code));
        const std::optional<core::Rect2i> clip =
            request->clip ? intersect_clip(item.clip, t.map_rect(*request->clip)) : item.clip;
        const core::Vec2i dest =
            t.map_rect({{wrapping_add(at.x0, request->offset.x), wrapping_add(at.y0, request->offset.y)}, src.size})
                .origin;
        const std::int32_t row = wrapping_add(wrapping_add(wrapping_mul(t.scale_y, at.y0), t.offset_y), at.z);
        const scene::ContextPair weights = registry.context_pair();
        std::int32_t key = wrapping_add(wrapping_mul(weight(weights.layer_weight), layer), request->depth.value);
        if (request->depth_by_row) key = wrapping_add(key, wrapping_mul(weight(weights.row_weight), row));
        layers.push_back({item.id, std::move(picture), src, dest, {key}, request->material, clip});
      }
    }

    // The clips the children choose from.
    std::optional<core::Rect2i> content = item.clip;
    std::optional<core::Rect2i> bounds = item.clip;
    if (node->clip_children()) {
      const core::Vec2i lt = node->clip_offset();
      const core::Vec2i rb = node->clip_inset();
      const core::Rect2i inner{{wrapping_add(at.x0, lt.x), wrapping_add(at.y0, lt.y)},
                               {wrapping_sub(wrapping_sub(at.width, lt.x), rb.x),
                                wrapping_sub(wrapping_sub(at.height, lt.y), rb.y)}};
      content = intersect_clip(item.clip, t.map_rect(inner));
      bounds = intersect_clip(item.clip, t.map_rect({{at.x0, at.y0}, {at.width, at.height}}));
    }
    const std::vector<core::NodeId>& children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      const scene::SceneNode* child = scene.node(*it);
      if (child == nullptr) continue;
      const NodeFacts child_facts = node_facts(scene, registry, *child);
      const scene::NodeTypeRegistration* child_type = child_facts.registration;
      const std::uint8_t parent_clip = child_type ? child_type->scroll_clip : scene::scroll_clip_auto;
      stack.push_back({*it, at.position, layer, child_clip(parent_clip, child->internal(), content, bounds, item.clip),
                       true, t, false, child_facts, found_facts.registration, child->parent() == found->id()});
    }
  }
}

bool Renderer::reuse_subtree(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId start,
                             const OpenSubtree& at, const CollectState& state, std::vector<ResolvedLayer>& layers,
                             std::vector<KeptNode>& visited) {
  const auto it = kept_layers_.find({scene.identity(), registry.version(), start, at.node});
  if (it == kept_layers_.end()) return false;
  KeptLayers& kept = it->second;
  if (kept.subtree_version != at.subtree_version || kept.origin_offset != at.origin_offset ||
      kept.layer_offset != at.layer_offset || kept.clip != at.clip || kept.transform != at.transform)
    return false;
  // The nodes are as they were; what they are handed may not be.
  for (const KeptNode& node : kept.nodes) {
    if (state.overrides(node.id)) return false;
    if (node.context != 0 &&
        context_key(registry, hook_context(registry, state.context, node.id), node.sensitivity) != node.context)
      return false;
  }
  for (const KeptNode& node : kept.nodes) {
    if (node.hit) ++counts_.render_cache_hits;
    if (node.miss) ++counts_.render_cache_misses;
  }
  layers.insert(layers.end(), kept.layers.begin(), kept.layers.end());
  visited.insert(visited.end(), kept.nodes.begin(), kept.nodes.end());
  date(kept.last_used);
  // Its entries are used as much as if it had been walked.
  date_uses(kept.drawn_on);
  if (!using_.empty()) {
    for (const CacheUse& use : kept.drawn_on.uses) note_use(use);
  }
  return true;
}

void Renderer::close_subtree(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId start,
                             const OpenSubtree& subtree, const std::vector<ResolvedLayer>& layers,
                             const std::vector<KeptNode>& visited, const std::vector<CacheUse>& uses) {
  const KeptLayersKey key{scene.identity(), registry.version(), start, subtree.node};
  if (!subtree.keepable) {
    kept_layers_.erase(key);
    return;
  }
  KeptLayers& kept = kept_layers_[key];
  kept.subtree_version = subtree.subtree_version;
  kept.origin_offset = subtree.origin_offset;
  kept.layer_offset = subtree.layer_offset;
  kept.clip = subtree.clip;
  kept.transform = subtree.transform;
  kept.layers.assign(layers.begin() + static_cast<std::ptrdiff_t>(subtree.layers_at), layers.end());
  kept.nodes.assign(visited.begin() + static_cast<std::ptrdiff_t>(subtree.nodes_at), visited.end());
  kept.drawn_on.uses.assign(uses.begin(), uses.end());
  // Their places are looked up at the first dating.
  kept.drawn_on.dates_owner = nullptr;
  date(kept.last_used);
}

void Renderer::open_uses() {
  if (spare_uses_.empty()) {
    using_.emplace_back();
  } else {
    using_.push_back(std::move(spare_uses_.back()));
    spare_uses_.pop_back();
  }
}

std::size_t Renderer::KeptLayersKeyHash::operator()(const KeptLayersKey& key) const noexcept {
  core::FnvHasher h;
  CacheKeyHash::write(h, key.scene);
  CacheKeyHash::write(h, key.registry);
  h.write_word(key.start.value);
  h.write_word(key.node.value);
  return static_cast<std::size_t>(h.finish());
}

SharedBuffer Renderer::request_picture(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                       core::NodeId viewer, const LayerRequest& request, const CollectState& state) {
  const auto nested = [&](core::NodeId source) {
    return resolve_request(scene, registry, viewer, source, state.context, state.overrides, state.nested_cache);
  };
  return std::visit(
      core::Overloaded{
          [&](const LayerSource::Plain&) { return request.buffer; },
          [&](const LayerSource::Viewport& v) -> SharedBuffer {
            // A sample copies only the cells of its source that show something.
            shown_cells_only_ = true;
            const SharedBuffer source = nested(v.node);
            shown_cells_only_ = false;
            if (!source || source->width() <= 0 || source->height() <= 0) return nullptr;
            return viewport_sample(viewer, *source, v);
          },
          [&](const LayerSource::TiledViewport& v) -> SharedBuffer {
            const SharedBuffer source = nested(v.node);
            return source ? sample_tiled(*source, v.width, v.height, v.scroll.x, v.scroll.y) : nullptr;
          },
          [&](const LayerSource::Transition& v) {
            const SharedBuffer to = v.layer.to ? nested(*v.layer.to) : nullptr;
            const SharedBuffer from = v.layer.active && v.layer.from ? nested(*v.layer.from) : nullptr;
            if (v.layer.active && from && to) return transition_frame(v.layer, *from, *to);
            return transition_picture(v.layer, from, to);
          },
      },
      request.source.value);
}

std::uint64_t Renderer::context_key(const scene::TypeRegistry& registry, const RenderContext& context,
                                   const scene::RenderContextSensitivity& sensitivity) {
  core::FnvHasher key(context_version(context, sensitivity));
  // The context's resources are in its version already; the registry's
  // are written again only when they are other ones.
  if (const resources::RenderResources* own = registry.resources().get(); own == context.resources) {
    key.write_u64(same_resources_tag);
  } else {
    write_resource_version(key, own);
  }
  return key.finish();
}

std::optional<LayerRequest> Renderer::node_request(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                                   const scene::SceneNode& node, bool copy,
                                                   const RenderContext& context, OverrideFunction overrides) {
  bool keepable = false;
  KeptNode kept;
  return node_request(scene, registry, node, copy, context, overrides, keepable, kept);
}

std::optional<LayerRequest> Renderer::node_request(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                                   const scene::SceneNode& node, bool copy,
                                                   const RenderContext& context, OverrideFunction overrides,
                                                   bool& keepable, KeptNode& kept) {
  return node_request(scene, registry, node, copy, context, overrides, keepable, kept,
                      copy ? NodeFacts{} : node_facts(scene, registry, node));
}

std::optional<LayerRequest> Renderer::node_request(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                                   const scene::SceneNode& node, bool copy,
                                                   const RenderContext& context, OverrideFunction overrides,
                                                   bool& keepable, KeptNode& kept, const NodeFacts& facts) {
  keepable = false;
  if (std::optional<LayerRequest> request = overrides(node.id())) return request;
  // A copy is not the scene's node: its facts are its own.
  NodeFacts known;
  if (copy) {
    known.registration = registry.node_type(node.node_type());
  } else {
    known = facts;
  }
  kept = {node.id(), known.sensitivity, 0, false, false};
  const scene::NodeTypeRegistration* registration = known.registration;
  // A node that draws nothing whatever its context is kept as it is.
  keepable = !copy;
  if (registration == nullptr) return std::nullopt;
  if (registration->scene_render == nullptr && registration->render == nullptr) {
    // Nothing to draw and nothing to keep: a layout or grouping node.
    count_render_hook();
    kept.miss = true;
    return std::nullopt;
  }

  // A copy is not the scene's node, and frame dependencies are not in the key.
  const bool cached = !copy && registration->frame_dependencies == nullptr;
  keepable = cached;
  kept.hit = true;
  RenderKey key;
  if (cached) {
    kept.context = context_key(registry, context, known.sensitivity);
    key = {scene.identity(), registry.version(), node.id(), known.look_version, kept.context};
    if (std::optional<LayerRequest> hit = find_render(key)) {
      if (std::holds_alternative<LayerSource::Plain>(hit->source.value) && !hit->buffer) return std::nullopt;
      keepable = std::holds_alternative<LayerSource::Plain>(hit->source.value);
      return hit;
    }
  }
  count_render_hook();
  std::optional<LayerRequest> request;
  if (registration->scene_render) request = registration->scene_render(scene, node.id(), context);
  else if (registration->render) request = registration->render(node, context);
  // Only what the render cache would keep is the same next frame.
  if (request) keepable = keepable && request->cacheable && std::holds_alternative<LayerSource::Plain>(request->source.value);
  if (request && cached) {
    keep_same_picture(key, *request);
    (void)store_render(key, *request);
  } else if (cached) {
    // Drawing nothing is as much the node's picture as drawing something:
    // hidden areas and unset sprites stand unchanged for whole games, and
    // asking their hooks again every frame finds nothing new. Kept as a
    // plain request without a picture, which draws nothing either.
    (void)store_render(key, LayerRequest{});
  }
  return request;
}

void Renderer::keep_same_picture(const RenderKey& key, LayerRequest& request) {
  if (!std::holds_alternative<LayerSource::Plain>(request.source.value) || !request.buffer) return;
  const RenderKey node_key{key.scene, key.registry, key.node, 0, 0};
  CacheEntry<SharedBuffer>& last = last_pictures_[node_key];
  date(last.last_used);
  if (!using_.empty()) note_use(LastPictureUse{node_key});
  if (last.value && last.value != request.buffer && *last.value == *request.buffer) {
    request.buffer = last.value;
  } else {
    last.value = request.buffer;
  }
}

SharedBuffer Renderer::resolve_request(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                       core::NodeId viewer, core::NodeId source, ContextFunction context,
                                       OverrideFunction overrides, bool nested_cache) {
  // Refusing a picture that is being composed cuts every picture composed at
  // the moment: each would show more when composed elsewhere, so none of them
  // may be reused. A view of the viewer itself is refused alike everywhere.
  const auto cut_all = [this] {
    for (Composing& picture : composing_) picture.cut = true;
  };
  const bool around = std::ranges::find(composing_, source, &Composing::root) != composing_.end();
  if (source == viewer || around) {
    if (around) cut_all();
    report_once(0, viewer);
    return nullptr;
  }
  if (composing_.size() >= max_picture_nesting) {
    cut_all();
    report_once(1, viewer);
    return nullptr;
  }
  const core::Size2i size = node_size(scene, source);
  if (nested_cache)
    return render_scene_with_overrides(scene, registry, source, size.width, size.height, context, overrides);
  return compose_surface(scene, registry, source, size.width, size.height, context, overrides, false);
}

bool Renderer::collect_picture(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId start,
                               const CollectState& state, std::vector<ResolvedLayer>& layers) {
  composing_.push_back({start, false});
  collect_layers(scene, registry, start, state, layers);
  const bool cut = composing_.back().cut;
  composing_.pop_back();
  return cut;
}

void Renderer::report_once(int problem, core::NodeId node) {
  if (!reported_.insert({problem, node.value}).second) return;
  const std::string id = std::to_string(node.value);
  core::report("qartore renderer: ",
               problem == 0 ? "node " + id + " shows its own picture or one drawn around it; that layer is left out"
                            : "node " + id + " nests pictures more than " + std::to_string(max_picture_nesting) +
                                  " deep; that layer is left out");
}

}  // namespace qartore::renderer

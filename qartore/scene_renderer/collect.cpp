// Layer collection: the walk of a subtree that asks each node for its
// request, resolves pictures of other nodes and places each picture on the
// surface (position, flips, clip and sort key).
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <variant>

#include "qartore/core/diagnostics.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/glyph/transform.hpp"
#include "qartore/scene/geometry.hpp"
#include "qartore/scene_renderer/child_visual.hpp"
#include "qartore/scene_renderer/context_opening.hpp"
#include "qartore/scene_renderer/kept_stack.hpp"
#include "qartore/scene_renderer/pictures.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "qartore/scene_renderer/surface_version.hpp"
#include "qartore/text/transform_buffer.hpp"

namespace qartore::renderer {
namespace {

using core::wrapping_add;
using core::wrapping_mul;
using core::wrapping_sub;
using scene::intersect_clip;

// What the walk carries from a node to each of its children. A deep tree
// holds two of these a level on the stack (the node and, beneath its
// children, its closing), so it is kept to one cache line: the clip is a
// rectangle and a flag, the transform its offsets and two flip flags (its
// scales are each 1 or -1), and no facts of the node ride along: they are
// looked up when the node is reached, which a hidden node or a replayed
// subtree never is.
struct WalkItem {
  enum Flag : std::uint8_t {
    AsChild = 1,
    // The node that pushed it is its parent in the scene: `parent_type` is
    // that parent's type.
    ParentKnown = 2,
    // Closes the collection of the subtree opened last (see OpenCollection).
    Close = 4,
    Clipped = 8,
    FlipX = 16,
    FlipY = 32,
  };
  core::NodeId id;
  const scene::NodeTypeRegistration* parent_type = nullptr;
  core::Vec3i origin_offset;
  std::int32_t layer_offset = 0;
  core::Rect2i clip_rect;
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;
  std::uint8_t flags = 0;

  static WalkItem make(core::NodeId id, core::Vec3i origin_offset, std::int32_t layer_offset,
                       const std::optional<core::Rect2i>& clip, bool as_child, const FlipTransform& transform,
                       const scene::NodeTypeRegistration* parent_type, bool parent_known) {
    WalkItem out;
    out.id = id;
    out.parent_type = parent_type;
    out.origin_offset = origin_offset;
    out.layer_offset = layer_offset;
    out.clip_rect = clip.value_or(core::Rect2i{});
    out.offset_x = transform.offset_x;
    out.offset_y = transform.offset_y;
    out.flags = static_cast<std::uint8_t>((as_child ? AsChild : 0) | (parent_known ? ParentKnown : 0) |
                                          (clip ? Clipped : 0) | (transform.scale_x < 0 ? FlipX : 0) |
                                          (transform.scale_y < 0 ? FlipY : 0));
    return out;
  }
  bool has(Flag f) const { return (flags & f) != 0; }
  std::optional<core::Rect2i> clip() const {
    if (!has(Clipped)) return std::nullopt;
    return clip_rect;
  }
  FlipTransform transform() const { return {has(FlipX) ? -1 : 1, has(FlipY) ? -1 : 1, offset_x, offset_y}; }
};
static_assert(sizeof(WalkItem) == 64);

// A subtree walked as a child whose layers are being collected: where its
// layers and nodes begin, the walk state it was handed, and whether it can
// be kept (see KeptCollection).
struct OpenCollection {
  core::NodeId id;
  std::uint64_t subtree_version = 0;
  std::size_t layers_begin = 0;
  std::size_t nodes_begin = 0;
  std::uint64_t hookless_begin = 0;
  bool keepable = true;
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
// resources are the context's own: one step, unlike any a resources'
// version opens with.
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

// Context keys worked out while a walk is open. A walk asks for the key of
// every node it draws from the render cache and of every cached node of a
// kept subtree it replays; nearly all of them see one context, and hashing
// each again is most of what a replay costs. The memo holds the context
// seen last with its opening, and the keys of the few sensitivities met
// under it (a game's snakes each read the beat at a phase of their own): a
// node with another context starts it afresh. A key also reads the
// resources' versions, which stand while a render draws with them (they
// move on between frames: a colour mode, a reload), so keys are kept from
// the first walk opened to the end of the outermost one, and forgotten then.
struct KeyMemo {
  struct Entry {
    scene::RenderContextSensitivity sensitivity;
    // The registry's resources, written into the key when they are not the context's.
    const resources::RenderResources* own = nullptr;
    std::uint64_t key = 0;
  };
  static constexpr std::size_t most_entries = 8;
  RenderContext context;
  // `context_opening` of `context`; none before a key is worked out.
  std::optional<std::uint64_t> opening;
  std::array<Entry, most_entries> entries;
  std::size_t size = 0;
  // The entry replaced next once all are in use.
  std::size_t next = 0;
  std::size_t open_walks = 0;
};

KeyMemo& key_memo() {
  thread_local KeyMemo memo;
  return memo;
}

// Opens the key memo for the length of a walk (walks nest: a picture
// composed inside another's collection walks too).
class OpenWalk {
 public:
  OpenWalk() { ++key_memo().open_walks; }
  ~OpenWalk() {
    KeyMemo& memo = key_memo();
    if (--memo.open_walks == 0) {
      memo.size = 0;
      memo.opening.reset();
    }
  }
  OpenWalk(const OpenWalk&) = delete;
  OpenWalk& operator=(const OpenWalk&) = delete;
};

}  // namespace

void Renderer::collect_layers(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId start,
                              const CollectState& state, std::vector<ResolvedLayer>& layers) {
  const OpenWalk open_walk;
  const KeptStack<WalkItem> walk;
  std::vector<WalkItem>& stack = walk.items;
  const KeptStack<OpenCollection> kept_open;
  std::vector<OpenCollection>& open = kept_open.items;
  const KeptStack<KeptNode> kept_nodes;
  std::vector<KeptNode>& nodes = kept_nodes.items;
  KeptCollections& kept = kept_collections(scene, registry);
  // Nodes whose type draws nothing, met or replayed so far.
  std::uint64_t hookless = 0;
  const auto keep_nothing = [&open] {
    if (!open.empty()) open.back().keepable = false;
  };
  // A large subtree is not kept: each of its ancestors would copy its layers again.
  constexpr std::size_t most_kept_nodes = 64;
  // Whether the nodes met now are noted for the subtree walked last: not
  // when it can no longer be kept, for then none of the subtrees around it
  // can either (a world of many actors, walked every frame, notes none).
  const auto noting = [&open] { return !open.empty() && open.back().keepable; };
  const auto noted = [&open, &nodes] {
    if (nodes.size() - open.back().nodes_begin > most_kept_nodes) open.back().keepable = false;
  };
  // Made again for each node: a copy drawn in its place, the request its hook gave.
  std::optional<scene::SceneNode> copy;
  std::optional<LayerRequest> made;
  stack.push_back(WalkItem::make(start, state.origin_offset, state.layer_offset, state.clip, state.as_child,
                                 state.transform, nullptr, false));
  while (!stack.empty()) {
    const WalkItem item = stack.back();
    stack.pop_back();
    if (item.has(WalkItem::Close)) {
      const OpenCollection closing = open.back();
      open.pop_back();
      const auto at = kept.by_node.find(closing.id.value);
      if (!closing.keepable || nodes.size() - closing.nodes_begin > most_kept_nodes) {
        if (at != kept.by_node.end()) at->second.valid = false;
        keep_nothing();
        continue;
      }
      KeptCollection& k = at != kept.by_node.end() ? at->second : kept.by_node[closing.id.value];
      k.subtree_version = closing.subtree_version;
      k.origin_offset = item.origin_offset;
      k.layer_offset = item.layer_offset;
      k.clip = item.clip();
      k.transform = item.transform();
      k.parent_type = item.parent_type;
      k.parent_known = item.has(WalkItem::ParentKnown);
      k.layers.assign(layers.begin() + static_cast<std::ptrdiff_t>(closing.layers_begin), layers.end());
      k.nodes.assign(nodes.begin() + static_cast<std::ptrdiff_t>(closing.nodes_begin), nodes.end());
      k.hookless = hookless - closing.hookless_begin;
      k.dates_found = false;
      k.last_used = frame_;
      k.valid = true;
      continue;
    }
    const scene::SceneNode* const found = scene.node(item.id);
    if (found == nullptr) continue;
    const bool as_child = item.has(WalkItem::AsChild);
    const bool parent_known = item.has(WalkItem::ParentKnown);

    // The parent's type, whose child hooks may draw something else in the
    // node's place; without them the scene's node is drawn, and one that is
    // hidden, or a render boundary met as a child, is passed over before
    // anything else of it is looked up.
    const scene::SceneNode* parent = nullptr;
    const scene::NodeTypeRegistration* parent_type = nullptr;
    if (as_child && found->parent()) {
      if (parent_known) {
        parent_type = item.parent_type;
      } else if ((parent = scene.node(*found->parent())) != nullptr) {
        parent_type = node_facts(scene, registry, *parent).registration;
      }
    }
    const bool child_hooks =
        parent_type != nullptr && (parent_type->resolve_child_visual || parent_type->render_copy_override);
    if (!child_hooks && (found->hidden() || found->deck_hidden() || (as_child && found->render_boundary()))) continue;

    if (as_child) {
      const auto at = kept.by_node.find(item.id.value);
      if (at != kept.by_node.end()) {
        KeptCollection& k = at->second;
        if (k.valid && k.subtree_version == scene.subtree_version(item.id) && k.origin_offset == item.origin_offset &&
            k.layer_offset == item.layer_offset && k.clip == item.clip() && k.transform == item.transform() &&
            k.parent_type == item.parent_type && k.parent_known == parent_known &&
            replay_collection(k, registry, state)) {
          layers.insert(layers.end(), k.layers.begin(), k.layers.end());
          if (noting()) {
            nodes.insert(nodes.end(), k.nodes.begin(), k.nodes.end());
            noted();
          }
          hookless += k.hookless;
          continue;
        }
      }
    }

    // Which node is drawn: the scene's, or what the parent's child hooks make of a copy.
    const scene::SceneNode* node = found;
    copy.reset();
    if (child_hooks) {
      if (parent == nullptr) parent = scene.node(*found->parent());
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
      if (node->hidden() || node->deck_hidden()) continue;
      if (as_child && node->render_boundary()) continue;
    }
    const NodeFacts found_facts = node_facts(scene, registry, *found);
    if (as_child) {
      // Closed once the whole subtree is walked: pushed before the children.
      open.push_back({item.id, scene.subtree_version(item.id), layers.size(), nodes.size(), hookless, true});
      WalkItem closing = item;
      closing.flags |= WalkItem::Close;
      stack.push_back(closing);
    }
    if (copy) keep_nothing();

    const Placement at = place(*node, item.origin_offset);
    const std::int32_t own_layer = copy ? node->layer() : found_facts.layer;
    const std::int32_t layer = wrapping_add(own_layer, item.layer_offset);
    const FlipTransform t = node_transform(*node, at, item.transform());
    const std::optional<core::Rect2i> clip = item.clip();

    // Only a node with a hook of its own to ask reads its context: layout and
    // grouping nodes, most of a scene, are not asked for it.
    const scene::NodeTypeRegistration* const drawn_type =
        copy ? registry.node_type(node->node_type()) : found_facts.registration;
    const bool hooked = drawn_type != nullptr && (drawn_type->scene_render != nullptr || drawn_type->render != nullptr);
    const RenderContext context = hooked ? hook_context(registry, state.context, node->id()) : RenderContext{};
    KeptNode drawn{item.id, KeptDraw::Other, found_facts.sensitivity, {}, nullptr};
    const bool note = noting();
    const LayerRequest* request = node_request_in_place(scene, registry, *node, copy.has_value(), context,
                                                        state.overrides, found_facts, made, note ? &drawn : nullptr);
    if (note) {
      if (drawn.draw == KeptDraw::Other) keep_nothing();
      nodes.push_back(drawn);
      noted();
    }
    if (drawn.draw == KeptDraw::Hookless) ++hookless;
    // A request that shows other nodes composes them first, which may store
    // entries beside the one it lives in: it is read from a copy of its own.
    if (request != nullptr && !(made && request == &*made) &&
        !std::holds_alternative<LayerSource::Plain>(request->source.value)) {
      made = *request;
      request = &*made;
    }
    if (request != nullptr) {
      SharedBuffer picture = request_picture(scene, registry, node->id(), *request, state);
      core::Rect2i src = request->src;
      if (picture) {
        if (!std::holds_alternative<LayerSource::Plain>(request->source.value)) src = {{0, 0}, picture->size()};
        const glyph::GlyphTransform code = flip_code(t);
        if (t.scale_x < 0) src.origin.x = wrapping_sub(picture->width(), wrapping_add(src.origin.x, src.size.width));
        if (t.scale_y < 0)
          src.origin.y = wrapping_sub(picture->height(), wrapping_add(src.origin.y, src.size.height));
        if (code != glyph::GlyphTransform::None) {
          // A flipped copy is made afresh on every walk.
          keep_nothing();
          picture = std::make_shared<const render::Buffer>(text::transform_buffer(*picture, code));
        }
        const std::optional<core::Rect2i> layer_clip =
            request->clip ? intersect_clip(clip, t.map_rect(*request->clip)) : clip;
        const core::Vec2i dest =
            t.map_rect({{wrapping_add(at.x0, request->offset.x), wrapping_add(at.y0, request->offset.y)}, src.size})
                .origin;
        const std::int32_t row = wrapping_add(wrapping_add(wrapping_mul(t.scale_y, at.y0), t.offset_y), at.z);
        const scene::ContextPair weights = registry.context_pair();
        std::int32_t key = wrapping_add(wrapping_mul(weight(weights.layer_weight), layer), request->depth.value);
        if (request->depth_by_row) key = wrapping_add(key, wrapping_mul(weight(weights.row_weight), row));
        layers.push_back({item.id, std::move(picture), src, dest, {key}, request->material, layer_clip});
      }
    }

    // The clips the children choose from. Only a clipping node hands its
    // children another clip than its own, chosen by each child's type.
    const bool clipping = node->clip_children();
    std::optional<core::Rect2i> content = clip;
    std::optional<core::Rect2i> bounds = clip;
    if (clipping) {
      const core::Vec2i lt = node->clip_offset();
      const core::Vec2i rb = node->clip_inset();
      const core::Rect2i inner{{wrapping_add(at.x0, lt.x), wrapping_add(at.y0, lt.y)},
                               {wrapping_sub(wrapping_sub(at.width, lt.x), rb.x),
                                wrapping_sub(wrapping_sub(at.height, lt.y), rb.y)}};
      content = intersect_clip(clip, t.map_rect(inner));
      bounds = intersect_clip(clip, t.map_rect({{at.x0, at.y0}, {at.width, at.height}}));
    }
    const std::vector<core::NodeId>& children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      const scene::SceneNode* child = scene.node(*it);
      if (child == nullptr) continue;
      std::optional<core::Rect2i> handed = clip;
      if (clipping) {
        const scene::NodeTypeRegistration* child_type = node_facts(scene, registry, *child).registration;
        const std::uint8_t parent_clip = child_type ? child_type->scroll_clip : scene::scroll_clip_auto;
        handed = child_clip(parent_clip, child->internal(), content, bounds, clip);
      }
      stack.push_back(WalkItem::make(*it, at.position, layer, handed, true, t, found_facts.registration,
                                     child->parent() == found->id()));
    }
  }
}

bool Renderer::replay_collection(KeptCollection& kept, const scene::TypeRegistry& registry,
                                 const CollectState& state) {
  for (const KeptNode& n : kept.nodes) {
    if (state.overrides(n.id)) return false;
    if (n.draw != KeptDraw::Cached) continue;
    const RenderContext context = hook_context(registry, state.context, n.id);
    if (context_key(registry, context, n.sensitivity) != n.key.context) return false;
  }
  // Entries dated in the frame it was last used in are all still there for
  // two more frames (see renderer.hpp); after that they are looked up again.
  if (!kept.dates_found || frame_ > kept.last_used + 2) {
    for (KeptNode& n : kept.nodes) {
      if (n.draw != KeptDraw::Cached) continue;
      const auto it = render_cache_.find(n.key);
      if (it == render_cache_.end()) return false;
      n.date = &it->second.last_used;
    }
    kept.dates_found = true;
  }
  // What the walk's render-cache hits would have done, in its order.
  for (const KeptNode& n : kept.nodes) {
    if (n.draw != KeptDraw::Cached) continue;
    date(*n.date);
    if (!using_.empty()) note_use(n.key);
    ++counts_.render_cache_hits;
  }
  counts_.render_cache_misses += kept.hookless;
  kept.last_used = frame_;
  return true;
}

KeptCollections& Renderer::kept_collections(const scene::Scene& scene, const scene::TypeRegistry& registry) {
  return kept_by_scene(kept_collections_, scene.identity(), registry.version(), frame_);
}

void Renderer::open_uses() {
  if (spare_uses_.empty()) {
    using_.emplace_back();
  } else {
    using_.push_back(std::move(spare_uses_.back()));
    spare_uses_.pop_back();
  }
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
          [&](const LayerSource::TiledViewport& v) { return tiled_picture(scene, registry, viewer, v, state); },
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
  const resources::RenderResources* const own = registry.resources().get();
  const auto key_from = [&](std::uint64_t opening) {
    core::FnvHasher key(context_version(opening, context, sensitivity));
    // The context's resources are in its version already; the registry's
    // are written again only when they are other ones.
    if (own == context.resources) {
      key.write_word(same_resources_tag);
    } else {
      write_resource_version(key, own);
    }
    return key.finish();
  };
  KeyMemo& memo = key_memo();
  if (memo.open_walks == 0) return key_from(context_opening(context));
  if (!memo.opening || !contexts_alike(memo.context, context)) {
    memo.context = context;
    memo.opening = context_opening(context);
    memo.size = 0;
    memo.next = 0;
  } else {
    for (std::size_t i = 0; i < memo.size; ++i) {
      const KeyMemo::Entry& e = memo.entries[i];
      if (e.own == own && e.sensitivity == sensitivity) return e.key;
    }
  }
  KeyMemo::Entry* made = nullptr;
  if (memo.size < KeyMemo::most_entries) {
    made = &memo.entries[memo.size++];
  } else {
    made = &memo.entries[memo.next];
    memo.next = (memo.next + 1) % KeyMemo::most_entries;
  }
  *made = {sensitivity, own, key_from(*memo.opening)};
  return made->key;
}

std::optional<LayerRequest> Renderer::node_request(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                                   const scene::SceneNode& node, bool copy,
                                                   const RenderContext& context, OverrideFunction overrides) {
  std::optional<LayerRequest> made;
  const LayerRequest* request = node_request_in_place(scene, registry, node, copy, context, overrides,
                                                      copy ? NodeFacts{} : node_facts(scene, registry, node), made);
  if (request == nullptr) return std::nullopt;
  if (made && request == &*made) return made;
  return *request;
}

const LayerRequest* Renderer::node_request_in_place(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                                    const scene::SceneNode& node, bool copy,
                                                    const RenderContext& context, OverrideFunction overrides,
                                                    const NodeFacts& facts, std::optional<LayerRequest>& made) {
  return node_request_in_place(scene, registry, node, copy, context, overrides, facts, made, nullptr);
}

const LayerRequest* Renderer::node_request_in_place(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                                    const scene::SceneNode& node, bool copy,
                                                    const RenderContext& context, OverrideFunction overrides,
                                                    const NodeFacts& facts, std::optional<LayerRequest>& made,
                                                    KeptNode* drawn) {
  const auto tell = [drawn](KeptDraw how) {
    if (drawn != nullptr) drawn->draw = how;
  };
  tell(KeptDraw::Other);
  made = overrides(node.id());
  if (made) return &*made;
  // A copy is not the scene's node: its type is its own, and nothing else
  // of its facts is read, as it is never cached.
  const scene::NodeTypeRegistration* registration = copy ? registry.node_type(node.node_type()) : facts.registration;
  if (registration == nullptr) {
    if (!copy) tell(KeptDraw::NoType);
    return nullptr;
  }
  if (registration->scene_render == nullptr && registration->render == nullptr) {
    // Nothing to draw: a layout or grouping node.
    count_render_hook();
    if (!copy) tell(KeptDraw::Hookless);
    return nullptr;
  }

  // A copy is not the scene's node, and frame dependencies are not in the key.
  const bool cached = !copy && registration->frame_dependencies == nullptr;
  RenderKey key;
  if (cached) {
    key = {scene.identity(), registry.version(), node.id(), facts.look_version,
           context_key(registry, context, facts.sensitivity)};
    if (const LayerRequest* hit = find_render_in_place(key)) {
      tell(KeptDraw::Cached);
      if (drawn != nullptr) drawn->key = key;
      if (std::holds_alternative<LayerSource::Plain>(hit->source.value) && !hit->buffer) return nullptr;
      return hit;
    }
    if (const LayerRequest* kept = find_kept_tiling(scene, key)) return kept;
  }
  count_render_hook();
  std::optional<LayerRequest>& request = made;
  if (registration->scene_render) request = registration->scene_render(scene, node.id(), context);
  else if (registration->render) request = registration->render(node, context);
  bool stored = false;
  if (request && cached) {
    keep_same_picture(key, *request);
    stored = store_render(key, *request);
    if (!stored) keep_tiling(scene, key, *request);
  } else if (cached) {
    // Drawing nothing is as much the node's picture as drawing something:
    // hidden areas and unset sprites stand unchanged for whole games, and
    // asking their hooks again every frame finds nothing new. Kept as a
    // plain request without a picture, which draws nothing either.
    stored = store_render(key, LayerRequest{});
  }
  if (stored) {
    tell(KeptDraw::Cached);
    if (drawn != nullptr) drawn->key = key;
  }
  return request ? &*request : nullptr;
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

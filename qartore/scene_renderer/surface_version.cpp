#include "qartore/scene_renderer/surface_version.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <string_view>
#include <variant>

#include "qartore/core/numbers.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene_renderer/context_opening.hpp"
#include "qartore/scene_renderer/kept_stack.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qartore::renderer {
namespace {

using core::FnvHasher;

// The tags of the TransitionStyle variant: the built-ins by their number, then Custom.
constexpr std::uint64_t custom_style_tag = 12;
// Opens the hash of an override, so that an override never hashes like no override.
constexpr std::uint64_t override_marker = 0x0f0e0d0c0b0a0908ull;
// Stands for a hidden node that another node shows, before its size.
constexpr std::uint64_t hidden_source_tag = 0x1d1d1d1d1d1d1d1dull;

void word(FnvHasher& h, std::int32_t v) { h.write_u32(static_cast<std::uint32_t>(v)); }
void word(FnvHasher& h, bool v) { h.write_word(v ? 1u : 0u); }
void word(FnvHasher& h, float v) { h.write_u32(std::bit_cast<std::uint32_t>(v)); }
void tag(FnvHasher& h, std::uint64_t index) { h.write_u64(index); }

void write_color(FnvHasher& h, const render::Color& c) {
  h.write_word(c.r);
  h.write_word(c.g);
  h.write_word(c.b);
}

void write_rect(FnvHasher& h, const core::Rect2i& r) {
  word(h, r.origin.x);
  word(h, r.origin.y);
  word(h, r.size.width);
  word(h, r.size.height);
}

void write_material(FnvHasher& h, const render::Material& m) {
  tag(h, static_cast<std::uint64_t>(m.kind));
  tag(h, static_cast<std::uint64_t>(m.depth_mode));
  word(h, m.write_depth);
  tag(h, m.displace ? 1 : 0);
  if (m.displace) {
    h.write_word(m.displace->mid);
    word(h, m.displace->scale);
    tag(h, static_cast<std::uint64_t>(m.displace->wrap_x));
    tag(h, static_cast<std::uint64_t>(m.displace->wrap_y));
  }
}

void write_style(FnvHasher& h, const render::TransitionStyle& style) {
  if (const auto* builtin = style.builtin()) {
    tag(h, static_cast<std::uint64_t>(*builtin));
    return;
  }
  const auto* custom = style.custom();
  tag(h, custom_style_tag);
  for (const char c : custom->name) h.write_u8(static_cast<std::uint8_t>(c));
  h.write_u8(0xff);
  h.write_u8(static_cast<std::uint8_t>(custom->steps & 0xffu));
  h.write_u8(static_cast<std::uint8_t>(custom->steps >> 8));
}

void write_source(FnvHasher& h, const LayerSource& source) {
  h.write_word(source.value.index());
  std::visit(core::Overloaded{
                 [](const LayerSource::Plain&) {},
                 [&h](const LayerSource::Viewport& v) {
                   h.write_word(v.node.value);
                   word(h, v.width);
                   word(h, v.height);
                   if (v.camera.context_target) {
                     h.write_word(1);
                     word(h, v.camera.context_target->x);
                     word(h, v.camera.context_target->y);
                   } else {
                     h.write_word(0);
                   }
                   word(h, v.camera.target.x);
                   word(h, v.camera.target.y);
                   word(h, v.camera.offset.x);
                   word(h, v.camera.offset.y);
                   tag(h, v.camera.background ? 1 : 0);
                   if (v.camera.background) write_color(h, *v.camera.background);
                 },
                 [&h](const LayerSource::TiledViewport& t) {
                   h.write_word(t.node.value);
                   word(h, t.width);
                   word(h, t.height);
                   word(h, t.scroll.x);
                   word(h, t.scroll.y);
                 },
                 [&h](const LayerSource::Transition& t) {
                   const TransitionLayer& layer = t.layer;
                   for (const std::optional<core::NodeId>& end : {layer.from, layer.to}) {
                     tag(h, end ? 1 : 0);
                     if (end) h.write_u64(end->value);
                   }
                   word(h, layer.active);
                   word(h, layer.progress);
                   write_style(h, layer.style);
                   for (const render::Color& c : {layer.fg, layer.bg}) {
                     tag(h, 1);
                     write_color(h, c);
                   }
                   h.write_word(layer.seed);
                 },
             },
             source.value);
}

// A change counter and the node's placement: what a frame dependency adds too.
void write_version_and_placement(FnvHasher& h, const scene::SceneNode& node, std::uint64_t version) {
  h.write_word(version);
  const core::Vec3i p = node.effective_position();
  const core::Box3i b = node.effective_bounds();
  for (const std::int32_t v : {p.x, p.y, p.z, b.origin.x, b.origin.y, b.origin.z, b.size.width, b.size.height,
                               b.size.depth})
    word(h, v);
}

// Time in whole sixtieths of a second: negative and NaN give 0, the too large the largest.
std::uint64_t sixtieths(float seconds) { return core::saturating_cast<std::uint64_t>(std::floor(seconds * 60.0f)); }

// The mix's opening: the fold's version, then the registry's resources. A
// frame mixes the same few folds (a still picture's, the sources its views
// show) under the same resources again and again: the 48 byte steps of the
// resources' version are taken once for each fold version and resources,
// while they are among the last few used.
std::uint64_t resource_opening(std::uint64_t fold_version, const resources::RenderResources* resources) {
  struct Opening {
    std::uint64_t fold_version = 0;
    std::optional<resources::ResourceVersion> version;
    std::uint64_t state = 0;
    std::uint64_t last_used = 0;
  };
  constexpr std::size_t kept_openings = 8;
  thread_local std::array<Opening, kept_openings> openings;
  thread_local std::uint64_t uses = 0;
  std::optional<resources::ResourceVersion> version;
  if (resources != nullptr) version = resources->version();
  ++uses;
  Opening* oldest = &openings.front();
  for (Opening& known : openings) {
    if (known.last_used != 0 && known.fold_version == fold_version && known.version == version) {
      known.last_used = uses;
      return known.state;
    }
    if (known.last_used < oldest->last_used) oldest = &known;
  }
  FnvHasher mix(fold_version);
  write_resource_version(mix, resources);
  *oldest = {fold_version, version, mix.finish(), uses};
  return oldest->state;
}

void count(const scene::TypeRegistry& registry, std::string_view name) {
  if (const auto& hooks = registry.perf(); hooks && hooks->count) hooks->count(name, 1);
}

}  // namespace

scene::RenderContextSensitivity node_sensitivity(const scene::NodeTypeRegistration* registration,
                                                 const scene::SceneNode& node) {
  if (registration == nullptr) return {};
  if (registration->render_context_sensitivity) return registration->render_context_sensitivity(node);
  return registration->default_sensitivity;
}

void write_resource_version(FnvHasher& h, const resources::RenderResources* resources) {
  if (resources == nullptr) {
    tag(h, 0);
    return;
  }
  tag(h, 1);
  const resources::ResourceVersion v = resources->version();
  for (const core::ContentVersion& stamp : {v.resources, v.sprites, v.figlet_fonts}) {
    h.write_u64(stamp.identity);
    h.write_u64(stamp.revision);
  }
}

std::uint64_t context_opening(const RenderContext& c) {
  // Every node of a frame opens its hash alike (the registry's weights and
  // one resources' version): the 48 byte steps of the version are taken
  // once for as long as those stand. A frame draws scenes of a few
  // registries and resources in turn (the shell's, a game's), so the last
  // few openings are kept, each replaced in turn.
  struct Opening {
    std::uint32_t layer_weight = 0;
    std::uint32_t row_weight = 0;
    std::optional<resources::ResourceVersion> version;
    std::uint64_t state = 0;
    bool known = false;
  };
  constexpr std::size_t kept_openings = 4;
  thread_local std::array<Opening, kept_openings> openings;
  thread_local std::size_t next_replaced = 0;
  std::optional<resources::ResourceVersion> version;
  if (c.resources != nullptr) version = c.resources->version();
  const Opening* opening = nullptr;
  for (const Opening& known : openings) {
    if (known.known && known.layer_weight == c.layer_weight && known.row_weight == c.row_weight &&
        known.version == version) {
      opening = &known;
      break;
    }
  }
  if (opening == nullptr) {
    FnvHasher start;
    start.write_word(c.layer_weight);
    start.write_word(c.row_weight);
    write_resource_version(start, c.resources);
    Opening& made = openings[next_replaced];
    next_replaced = (next_replaced + 1) % kept_openings;
    made = {c.layer_weight, c.row_weight, version, start.finish(), true};
    opening = &made;
  }
  return opening->state;
}

std::uint64_t context_version(std::uint64_t opening, const RenderContext& c,
                              const scene::RenderContextSensitivity& s) {
  FnvHasher h(opening);
  if (s.focused) word(h, c.focused);
  if (s.hovered) word(h, c.hovered);
  if (s.caret_visible) word(h, c.caret_visible);
  if (s.beat) h.write_word(scene::beat_step(s, c.beat));
  if (s.time || (s.time_when_focused && c.focused)) h.write_word(sixtieths(c.time));
  if (s.camera_target && c.camera_target) {
    word(h, c.camera_target->x);
    word(h, c.camera_target->y);
  }
  return h.finish();
}

std::uint64_t context_version(const RenderContext& c, const scene::RenderContextSensitivity& s) {
  return context_version(context_opening(c), c, s);
}

void hash_mix_override(FnvHasher& h, const LayerRequest& request) {
  h.write_word(override_marker);
  const render::Buffer* picture = request.buffer.get();
  if (std::holds_alternative<LayerSource::Plain>(request.source.value)) {
    h.write_u64(picture ? picture->version().identity : 0);
    h.write_u64(picture ? picture->version().revision : 0);
  } else {
    // The shared placeholder says nothing of the picture the source resolves
    // to, which the fold does not follow: a fresh stamp keeps such a surface
    // from being found again, as a placeholder of its own once did.
    h.write_u64(core::ContentVersion::fresh().identity);
    h.write_u64(0);
  }
  word(h, picture ? picture->width() : 0);
  word(h, picture ? picture->height() : 0);
  write_rect(h, request.src);
  word(h, request.offset.x);
  word(h, request.offset.y);
  if (request.clip) {
    h.write_word(1);
    write_rect(h, *request.clip);
  } else {
    h.write_word(0);
  }
  word(h, request.depth.value);
  write_material(h, request.material);
  write_source(h, request.source);
  word(h, request.cacheable);
  word(h, request.depth_by_row);
}

void mix_external_site(FnvHasher& h, core::NodeId node, const scene::RenderContextSensitivity& sensitivity,
                       std::uint64_t frame, ContextFunction context, OverrideFunction overrides) {
  if (const std::optional<LayerRequest> request = overrides(node)) {
    hash_mix_override(h, *request);
    if (!request->cacheable) h.write_word(frame);
  }
  h.write_word(context_version(context(node), sensitivity));
}

void Renderer::fold_surface_version(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                    core::NodeId node, bool as_child, FnvHasher& h, std::vector<FoldSite>& sites,
                                    std::unordered_set<std::uint64_t>& folded) {
  fold_surface_version(scene, registry, node, as_child, h, sites, folded, nullptr);
}

namespace {

// A step of the fold's walk: enter a node (as a child, as the root, or as a
// shown source), name a render source, or close the segment of the node
// entered last. A node's sources come before its children, each folded
// whole before the next is named.
struct FoldStep {
  enum class Kind : std::uint8_t { Enter, Source, Close };
  core::NodeId id;
  Kind kind = Kind::Enter;
  bool as_child = false;
  // The node a render source names, folded as the root of its picture.
  bool shown = false;
};

// A segment being folded: its own hash and where its sites, reads and
// source meetings begin in the fold's lists.
struct OpenSegment {
  core::NodeId id;
  bool as_child = false;
  FnvHasher h;
  std::size_t sites_begin = 0;
  std::size_t reads_begin = 0;
  std::size_t sources_begin = 0;
  std::uint64_t subtree_version = 0;
  // Whether a node of the segment finds other nodes by hooks.
  bool finds_nodes = false;
};

// Segments are kept for subtrees at most this many levels below the fold's
// root. Each keeps a copy of all it holds, so every level would copy its
// subtree again: a chain of n nodes would keep n²/2 sites, and a document
// twenty thousand levels deep several gigabytes. With the limit a site is
// kept at most this many times. Scenes drawn are far shallower; the levels
// of a deeper one below the limit are folded afresh, at the cost of what
// they hold.
constexpr std::size_t most_kept_depth = 32;

// The key of a node's segment: as a child, or as a shown source.
std::uint64_t segment_key(core::NodeId id, bool as_child) { return id.value * 2 + (as_child ? 0 : 1); }

// Whether the segment would be folded alike now: nothing it read changed,
// and each source it met would be met alike (see FoldSegment).
bool segment_stands(const FoldSegment& segment, const scene::Scene& scene, core::NodeId id,
                    const std::unordered_set<std::uint64_t>& folded) {
  if (segment.subtree_version != scene.subtree_version(id)) return false;
  if (segment.lookup_version && *segment.lookup_version != scene.lookup_version()) return false;
  for (const FoldRead& read : segment.reads)
    if (scene.subtree_version(read.node) != read.subtree_version) return false;
  for (std::size_t i = 0; i < segment.sources.size(); ++i) {
    const SourceMeeting& met = segment.sources[i];
    const bool before = std::any_of(segment.sources.begin(), segment.sources.begin() + static_cast<std::ptrdiff_t>(i),
                                    [&met](const SourceMeeting& m) { return m.folded && m.node == met.node; });
    const bool known = before || folded.contains(met.node.value);
    if (met.folded == known) return false;
  }
  return true;
}

// `to` becomes a copy of `from` from `begin` on (a closed segment's part of
// the fold's lists), in the storage it had.
template <typename T>
void keep_tail(std::vector<T>& to, const std::vector<T>& from, std::size_t begin) {
  to.assign(from.begin() + static_cast<std::ptrdiff_t>(begin), from.end());
}

// The fold of `node`'s subtree into h; with `segments`, segments of unchanged
// subtrees are taken from there, and the segments folded are kept there.
void fold_walk(const scene::Scene& scene, const scene::TypeRegistry& registry, core::NodeId node, bool as_child,
               FnvHasher& h, std::vector<FoldSite>& sites, std::unordered_set<std::uint64_t>& folded,
               Renderer* facts, std::vector<FoldRead>& reads, FoldSegments* segments, std::uint64_t frame) {
  using Step = FoldStep;
  const KeptStack<Step> kept_steps;
  std::vector<Step>& stack = kept_steps.items;
  const KeptStack<OpenSegment> kept_open;
  std::vector<OpenSegment>& open = kept_open.items;
  const KeptStack<SourceMeeting> kept_met;
  std::vector<SourceMeeting>& met = kept_met.items;
  // The root's segment is written into h itself.
  bool at_root = true;
  stack.push_back({node, Step::Kind::Enter, as_child, false});
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    if (step.kind == Step::Kind::Close) {
      OpenSegment& closing = open.back();
      const std::uint64_t hash = closing.h.finish();
      if (open.size() == 1) {
        h = FnvHasher(hash);
        open.pop_back();
        continue;
      }
      // `open` holds this segment, the root's and every one between.
      if (segments != nullptr && open.size() <= most_kept_depth + 1) {
        FoldSegment& kept = segments->by_node[segment_key(closing.id, closing.as_child)];
        kept.hash = hash;
        kept.subtree_version = closing.subtree_version;
        kept.lookup_version.reset();
        if (closing.finds_nodes) kept.lookup_version = scene.lookup_version();
        keep_tail(kept.sites, sites, closing.sites_begin);
        keep_tail(kept.reads, reads, closing.reads_begin);
        keep_tail(kept.sources, met, closing.sources_begin);
        kept.last_used = frame;
      }
      const bool finds_nodes = closing.finds_nodes;
      open.pop_back();
      open.back().h.write_word(hash);
      open.back().finds_nodes |= finds_nodes;
      continue;
    }
    if (step.kind == Step::Kind::Source) {
      OpenSegment& viewer = open.back();
      viewer.h.write_word(step.id.value);
      const bool first = folded.insert(step.id.value).second;
      met.push_back({step.id, first});
      if (first) {
        // A missing source reads as version 0 until a node of that id is
        // added, which moves the lookup version anyway.
        reads.push_back({step.id, scene.subtree_version(step.id)});
        stack.push_back({step.id, Step::Kind::Enter, false, true});
      }
      continue;
    }
    const scene::SceneNode* n = scene.node(step.id);
    if (n == nullptr) continue;
    if (!at_root && segments != nullptr && open.size() <= most_kept_depth) {
      const auto found = segments->by_node.find(segment_key(step.id, step.as_child));
      if (found != segments->by_node.end() && segment_stands(found->second, scene, step.id, folded)) {
        FoldSegment& segment = found->second;
        segment.last_used = frame;
        OpenSegment& parent = open.back();
        parent.h.write_word(segment.hash);
        if (segment.lookup_version) parent.finds_nodes = true;
        sites.insert(sites.end(), segment.sites.begin(), segment.sites.end());
        reads.insert(reads.end(), segment.reads.begin(), segment.reads.end());
        met.insert(met.end(), segment.sources.begin(), segment.sources.end());
        for (const SourceMeeting& source : segment.sources)
          if (source.folded) folded.insert(source.node.value);
        continue;
      }
    }
    if (n->hidden() || n->deck_hidden()) {
      // A hidden node shown by another is still a picture, blank at its
      // size, where a missing one gives none: the two must not fold alike.
      if (step.shown) {
        const core::Size2i size = node_size(scene, step.id);
        FnvHasher& into = open.back().h;
        into.write_word(hidden_source_tag);
        word(into, size.width);
        word(into, size.height);
      }
      continue;
    }
    if (step.as_child && n->render_boundary()) continue;

    // Read before the segment: a hook may not change the scene, but a
    // version read after could only be newer than what was folded.
    open.push_back({step.id, step.as_child, FnvHasher(at_root ? h.finish() : FnvHasher::offset_basis), sites.size(),
                    reads.size(), met.size(), scene.subtree_version(step.id), false});
    at_root = false;
    stack.push_back({step.id, Step::Kind::Close});
    OpenSegment& segment = open.back();
    FnvHasher& into = segment.h;

    NodeFacts known;
    if (facts != nullptr) {
      known = facts->node_facts(scene, registry, *n);
    } else {
      known.registration = registry.node_type(n->node_type());
      known.sensitivity = node_sensitivity(known.registration, *n);
      known.look_version = scene::look_version(known.registration, *n);
    }
    const scene::NodeTypeRegistration* registration = known.registration;
    into.write_word(step.id.value);
    // A node's picture is all it adds, and a dependency's hooks may read anything.
    write_version_and_placement(into, *n, known.look_version);
    into.write_word(0);
    word(into, n->render_boundary());
    word(into, n->internal());
    word(into, n->clip_children());
    for (const std::int32_t inset : {n->clip_offset().x, n->clip_offset().y, n->clip_inset().x, n->clip_inset().y})
      word(into, inset);

    sites.push_back({step.id, known.sensitivity});
    const std::vector<core::NodeId>& children = n->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, Step::Kind::Enter, true});
    if (registration == nullptr) continue;
    if (registration->frame_dependencies) {
      segment.finds_nodes = true;
      for (const core::NodeId dependency : registration->frame_dependencies(scene, step.id)) {
        into.write_word(dependency.value);
        reads.push_back({dependency, scene.subtree_version(dependency)});
        if (const scene::SceneNode* d = scene.node(dependency)) write_version_and_placement(into, *d, d->version());
      }
    }
    if (registration->render_sources) {
      segment.finds_nodes = true;
      const std::vector<core::NodeId> sources = registration->render_sources(scene, step.id);
      for (auto it = sources.rbegin(); it != sources.rend(); ++it) stack.push_back({*it, Step::Kind::Source});
    }
  }
}

}  // namespace

void Renderer::fold_surface_version(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                    core::NodeId node, bool as_child, FnvHasher& h, std::vector<FoldSite>& sites,
                                    std::unordered_set<std::uint64_t>& folded, Renderer* facts) {
  fold_surface_version(scene, registry, node, as_child, h, sites, folded, facts, nullptr);
}

void Renderer::fold_surface_version(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                    core::NodeId node, bool as_child, FnvHasher& h, std::vector<FoldSite>& sites,
                                    std::unordered_set<std::uint64_t>& folded, Renderer* facts,
                                    std::vector<FoldRead>* reads) {
  if (reads != nullptr) {
    fold_walk(scene, registry, node, as_child, h, sites, folded, facts, *reads, nullptr, 0);
    return;
  }
  std::vector<FoldRead> unused;
  fold_walk(scene, registry, node, as_child, h, sites, folded, facts, unused, nullptr, 0);
}

FoldSegments& Renderer::fold_segments(const scene::Scene& scene, const scene::TypeRegistry& registry) {
  return kept_by_scene(fold_segments_, scene.identity(), registry.version(), frame_);
}

std::uint64_t Renderer::surface_version(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                        core::NodeId root, ContextFunction context, OverrideFunction overrides) {
  std::optional<perf::Scope> scope;
  if (const auto& hooks = registry.perf(); hooks && hooks->scope) scope.emplace(hooks->scope("surface.version_fold"));

  const std::uint64_t content = scene.content_version();
  const FoldKey key{scene.identity(), registry.version(), root};
  const FoldProbe* probe = find_fold(key, scene);
  if (probe != nullptr) {
    count(registry, "surface.fold_replays");
  } else {
    count(registry, "surface.fold_runs");
    FnvHasher fold(FnvHasher::offset_basis);
    fold.write_u64(key.scene.identity);
    fold.write_u64(key.scene.revision);
    fold.write_u64(key.registry.identity);
    fold.write_u64(key.registry.revision);
    FoldProbe made;
    // A scene that moves every frame folds every frame: the stale probe's
    // list, about to be replaced, lends its storage to the new one.
    if (const auto stale = fold_cache_.find(key); stale != fold_cache_.end()) {
      made.sites = std::move(stale->second.sites);
      made.sites.clear();
      made.reads = std::move(stale->second.reads);
      made.reads.clear();
    }
    // Read before the fold: a hook may not change the scene, but a version
    // read after could only be newer than what was folded.
    made.reads.push_back({root, scene.subtree_version(root)});
    made.lookup_version = scene.lookup_version();
    std::unordered_set<std::uint64_t> folded{root.value};
    fold_walk(scene, registry, root, false, fold, made.sites, folded, this, made.reads,
              &fold_segments(scene, registry), frame_);
    made.content_version = content;
    made.version = fold.finish();
    probe = &store_fold(key, std::move(made));
  }

  // What mix_external_site does, site by site; sites side by side mostly
  // have the same context and sensitivity, and then the same context version.
  // Nearly every site sees the same context, so its opening is taken once
  // for as long as the context stands, and a site whose sensitivity differs
  // from the one before (a snake's beat phase, a node that follows the
  // clock) adds only the fields it selects.
  FnvHasher mix(resource_opening(probe->version, registry.resources().get()));
  std::optional<RenderContext> last_context;
  std::uint64_t opening = 0;
  const scene::RenderContextSensitivity* last_sensitivity = nullptr;
  std::uint64_t last_version = 0;
  for (const FoldSite& site : probe->sites) {
    if (const std::optional<LayerRequest> request = overrides(site.node)) {
      hash_mix_override(mix, *request);
      if (!request->cacheable) mix.write_word(frame_);
    }
    const RenderContext now = context(site.node);
    if (!last_context || !contexts_alike(now, *last_context)) {
      opening = context_opening(now);
      last_context = now;
      last_sensitivity = nullptr;
    }
    if (last_sensitivity == nullptr || !(site.sensitivity == *last_sensitivity)) {
      last_version = context_version(opening, now, site.sensitivity);
      last_sensitivity = &site.sensitivity;
    }
    mix.write_word(last_version);
  }
  return mix.finish();
}

}  // namespace qartore::renderer

// Scene rendering: a subtree's picture from the surface cache or composed
// afresh, and the composition of collected layers onto a surface.
#include <algorithm>

#include "qartore/core/numbers.hpp"
#include "qartore/perf/perf.hpp"
#include "qartore/render/composition.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qartore::renderer {
namespace {

using core::wrapping_add;
using core::wrapping_sub;

constexpr auto no_override = [](core::NodeId) -> std::optional<LayerRequest> { return std::nullopt; };

void sort_by_key(std::vector<ResolvedLayer>& layers) {
  std::ranges::stable_sort(layers, {}, [](const ResolvedLayer& l) { return l.key.value; });
}

// Paints the sorted layers onto `target`, moved by `shift`, reporting the
// composition's counts through the registry's hooks when recording is on.
void paint(const scene::TypeRegistry& registry, const std::vector<ResolvedLayer>& layers, render::Buffer& target,
           core::Vec2i shift) {
  render::Composition composition;
  for (const ResolvedLayer& l : layers) {
    std::optional<core::Rect2i> clip = l.clip;
    if (clip) clip->origin = {wrapping_add(clip->origin.x, shift.x), wrapping_add(clip->origin.y, shift.y)};
    composition.push({l.src,
                      {wrapping_add(l.dest.x, shift.x), wrapping_add(l.dest.y, shift.y)},
                      *l.buffer,
                      l.key,
                      l.material,
                      clip});
  }
  const auto& hooks = registry.perf();
  if (hooks && hooks->enabled && hooks->count && hooks->enabled()) {
    const render::CompositionStats stats = composition.resolve_with_stats(target);
    hooks->count("compose.backdrop_clones", stats.backdrop_clones);
    hooks->count("compose.cells_visited", stats.cells_visited);
    hooks->count("compose.cells_written", stats.cells_written);
  } else {
    composition.resolve(target);
  }
}

}  // namespace

SharedBuffer Renderer::render_scene_with_overrides(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                                   core::NodeId root, std::int32_t width, std::int32_t height,
                                                   ContextFunction context, OverrideFunction overrides) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const SurfaceKey key{root, {width, height}, surface_version(scene, registry, root, context, overrides)};
  if (SharedBuffer hit = find_surface(key)) return hit;
  std::optional<render::Buffer> surface =
      compose_surface(scene, registry, root, width, height, context, overrides, true);
  if (!surface) return nullptr;
  auto shared = std::make_shared<const render::Buffer>(std::move(*surface));
  if (!last_cut_) store_surface(key, shared);
  return shared;
}

SharedBuffer Renderer::render_scene(const scene::Scene& scene, const scene::TypeRegistry& registry,
                                    core::NodeId root, std::int32_t width, std::int32_t height,
                                    ContextFunction context) {
  return render_scene_with_overrides(scene, registry, root, width, height, context, no_override);
}

std::optional<render::Buffer> Renderer::compose_surface(const scene::Scene& scene,
                                                        const scene::TypeRegistry& registry, core::NodeId root,
                                                        std::int32_t width, std::int32_t height,
                                                        ContextFunction context, OverrideFunction overrides,
                                                        bool nested_cache) {
  auto surface = render::Buffer::make(width, height);
  if (!surface) return std::nullopt;
  const scene::SceneNode* node = scene.node(root);
  if (node == nullptr) return std::nullopt;

  // The root's bounds origin lands on cell (0, 0) and its own layer counts as 0.
  const core::Vec3i p = node->effective_position();
  const core::Vec3i b = node->effective_bounds().origin;
  const CollectState start{{wrapping_sub(0, wrapping_add(b.x, p.x)), wrapping_sub(0, wrapping_add(b.y, p.y)),
                            wrapping_sub(0, wrapping_add(b.z, p.z))},
                           wrapping_sub(0, node->layer()),
                           core::Rect2i{{0, 0}, {width, height}},
                           false,
                           context,
                           overrides,
                           nested_cache,
                           FlipTransform{}};
  std::vector<ResolvedLayer> layers;
  {
    const perf::Scope scope = perf::scope("render.collect");
    last_cut_ = collect_picture(scene, registry, root, start, layers);
  }
  {
    const perf::Scope scope = perf::scope("render.compose");
    sort_by_key(layers);
    count_layers_composited(layers.size());
    paint(registry, layers, *surface, {0, 0});
    capture_composed(scene, root, layers, *surface);
  }
  return std::move(*surface);
}

std::optional<std::pair<render::Buffer, core::Vec2i>> Renderer::render_object(const scene::Scene& scene,
                                                                              const scene::TypeRegistry& registry,
                                                                              core::NodeId id,
                                                                              const RenderContext& context) {
  const scene::SceneNode* node = scene.node(id);
  if (node == nullptr) return std::nullopt;
  const auto same_context = [&context](core::NodeId) { return context; };
  const core::Vec3i p = node->effective_position();
  const CollectState start{{wrapping_sub(0, p.x), wrapping_sub(0, p.y), wrapping_sub(0, p.z)},
                           wrapping_sub(0, node->layer()),
                           std::nullopt,
                           false,
                           same_context,
                           no_override,
                           false,
                           FlipTransform{}};
  std::vector<ResolvedLayer> layers;
  (void)collect_picture(scene, registry, id, start, layers);
  if (layers.empty()) return std::nullopt;

  // The box around every layer's window, in 64 bits so that no edge wraps.
  std::int64_t min_x = INT64_MAX, min_y = INT64_MAX, max_x = INT64_MIN, max_y = INT64_MIN;
  for (const ResolvedLayer& l : layers) {
    min_x = std::min<std::int64_t>(min_x, l.dest.x);
    min_y = std::min<std::int64_t>(min_y, l.dest.y);
    max_x = std::max<std::int64_t>(max_x, std::int64_t{l.dest.x} + l.src.size.width);
    max_y = std::max<std::int64_t>(max_y, std::int64_t{l.dest.y} + l.src.size.height);
  }
  auto buffer =
      render::Buffer::make(core::clamp_cast<std::int32_t>(max_x - min_x), core::clamp_cast<std::int32_t>(max_y - min_y));
  if (!buffer) return std::nullopt;
  sort_by_key(layers);
  const core::Vec2i min{static_cast<std::int32_t>(min_x), static_cast<std::int32_t>(min_y)};
  paint(registry, layers, *buffer, {wrapping_sub(0, min.x), wrapping_sub(0, min.y)});

  const core::Box3i b = node->effective_bounds();
  const std::int32_t ax = node->render_flip_x() ? wrapping_add(b.size.width, core::wrapping_mul(2, b.origin.x)) : 0;
  const std::int32_t ay =
      node->render_flip_y() ? wrapping_add(b.size.height, core::wrapping_mul(2, b.origin.y)) : 0;
  return std::pair{std::move(*buffer), core::Vec2i{wrapping_sub(ax, min.x), wrapping_sub(ay, min.y)}};
}

}  // namespace qartore::renderer

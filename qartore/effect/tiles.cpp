/*
 * Serves two node types. The tiles hook paints one repeat of a coloured pattern into a buffer
 * whose size follows from tile size, palette and velocity, and a companion hook reports that size
 * as the node's bounds. The tiler hook draws no cells itself: it resolves a named source node and
 * asks for a tiled viewport onto it, scrolled by velocity and time. Its render and source hooks
 * share one small per-thread table of attribute reads, so whichever runs first fills it for the
 * other.
 */
#include "qartore/effect/tiles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "qartore/core/numbers.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/effect/kept_reads.hpp"

namespace qartore::effect {

using renderer::LayerRequest;
using renderer::RenderContext;

namespace {

// Held in 64 bits so that periods can be compared with it before they are narrowed.
constexpr std::int64_t int32_max = std::numeric_limits<std::int32_t>::max();

// The velocity's whole steps per second, rounded up: ceil(|v|), saturated.
std::int32_t alignment(float v) { return core::saturating_cast<std::int32_t>(std::ceil(std::fabs(v))); }

// floor(v × t) as a 32-bit offset, saturated; NaN gives 0.
std::int32_t scroll(float v, float t) { return core::saturating_cast<std::int32_t>(std::floor(v * t)); }

// Everything the tiler's hooks read of its node.
struct TilerReads {
  // Kept as text and resolved at each use, so a kept entry stays right when the name comes to mean
  // another node.
  std::string source;
  core::Vec2f velocity;
  render::MaterialKind material = render::MaterialKind::Normal;
  render::DepthMode depth_mode = render::DepthMode::Always;
};

// The reference points into the thread's table of 8 entries, or its scratch slot, and a later call
// on the same thread may overwrite it. Use it before asking for another node's reads.
const TilerReads& tiler_reads(const scene::Scene& scene, core::NodeId id, const scene::SceneNode& node) {
  thread_local KeptReads<TilerReads> kept;
  return kept.get(scene, id, node, [](const scene::SceneNode& read) {
    return TilerReads{
        .source = read.attr_name(attr_effect_source()),
        .velocity = read.attr_vec2f(attr_effect_tile_velocity(), {0.0f, 0.0f}),
        .material = read.attr_material(attr_effect_material(), render::MaterialKind::Normal),
        .depth_mode = read.attr_depth_mode(attr_effect_depth_mode(), render::DepthMode::Always),
    };
  });
}

}  // namespace

// The comparison is exact, so an empty, unknown or differently capitalised word gives the diagonal
// pattern.
TilePattern pattern(const scene::SceneNode& node) {
  const std::string text = node.attr_string(attr_effect_pattern(), "");
  if (text == "horizontal") return TilePattern::Horizontal;
  if (text == "vertical") return TilePattern::Vertical;
  if (text == "checker") return TilePattern::Checker;
  return TilePattern::Diagonal;
}

std::optional<LayerRequest> render_tiles(const scene::SceneNode& node, const RenderContext&) {
  const core::Size2i tile = node.attr_size2i(attr_effect_tile_size(), {1, 1});
  const std::int64_t tw = std::max(tile.width, 1);
  const std::int64_t th = std::max(tile.height, 1);
  const std::int64_t side = std::max(tw, th);
  const std::vector<render::Color> palette = node.attr_color_list(attr_effect_palette());
  // An empty palette counts as one colour, which keeps the periods and the remainder below away
  // from zero.
  const auto n = static_cast<std::int64_t>(std::max<std::size_t>(palette.size(), 1));
  const TilePattern kind = pattern(node);

  // Sizes come from data: the period is computed in 64 bits and a period
  // past the 32-bit range, like one past the buffer's bound, gives no layer.
  std::int64_t pw = 0;
  std::int64_t ph = 0;
  // The period is the smallest block built from whole tiles that holds the full palette cycle and
  // so repeats without a seam. With 3 colours and 2 by 1 tiles, checker gives 6 by 3, horizontal 2
  // by 3, vertical 6 by 1, and diagonal, which uses the longer side both ways, 6 by 6.
  switch (kind) {
    case TilePattern::Diagonal: pw = ph = core::saturating_mul(n, side); break;
    case TilePattern::Horizontal: pw = tw, ph = core::saturating_mul(n, th); break;
    case TilePattern::Vertical: pw = core::saturating_mul(n, tw), ph = th; break;
    case TilePattern::Checker: pw = core::saturating_mul(n, tw), ph = core::saturating_mul(n, th); break;
  }
  const core::Vec2f velocity = node.attr_vec2f(attr_effect_tile_velocity(), {0.0f, 0.0f});
  const std::int32_t ax = alignment(velocity.x);
  const std::int32_t ay = alignment(velocity.y);
  // Only movement on both axes stretches the period. Velocity (4, 6) has the common divisor 2, so
  // the width doubles and the height triples; whole multiples of a period still repeat without a
  // seam.
  if (ax >= 1 && ay >= 1) {
    const std::int32_t g = std::gcd(ax, ay);
    pw = core::saturating_mul<std::int64_t>(pw, std::max(ax / g, 1));
    ph = core::saturating_mul<std::int64_t>(ph, std::max(ay / g, 1));
  }
  if (pw < 1 || ph < 1 || pw > int32_max || ph > int32_max) return std::nullopt;

  auto buffer = render::Buffer::make(static_cast<std::int32_t>(pw), static_cast<std::int32_t>(ph));
  if (!buffer) return std::nullopt;
  // Without colours the buffer keeps its size but no cell is written; indexing the empty palette
  // would be out of range.
  if (!palette.empty()) {
    const render::Color white{255, 255, 255};
    for (std::int64_t y = 0; y < ph; ++y) {
      for (std::int64_t x = 0; x < pw; ++x) {
        std::int64_t k = 0;
        switch (kind) {
          case TilePattern::Horizontal: k = y / th; break;
          case TilePattern::Vertical: k = x / tw; break;
          case TilePattern::Checker: k = y / th + x / tw; break;
          // Bands run along x + y. With side 2 and 3 colours, x = 5 in the top row gives k = 2,
          // and x = 6 gives 3, which wraps to the first colour.
          case TilePattern::Diagonal: k = (x + y) / side; break;
        }
        const render::Color bg = palette[static_cast<std::size_t>(k % n)];
        (void)buffer->write_cell(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                                 render::Cell::narrow(" ", white, bg, 0));
      }
    }
  }
  return LayerRequest::make(std::move(*buffer));
}

// Keeps the node's origin and takes width and height from the drawn buffer. Depth is raised to at
// least 1, so a 6 by 3 buffer on a node of depth 0 gives 6 by 3 by 1.
std::optional<core::Box3i> tiles_intrinsic_bounds(const scene::SceneNode& node, const LayerRequest& request) {
  if (!request.buffer) return std::nullopt;
  const std::int32_t width = request.buffer->width();
  const std::int32_t height = request.buffer->height();
  if (width <= 0 || height <= 0) return std::nullopt;
  const core::Box3i bounds = node.effective_bounds();
  return core::Box3i{bounds.origin, {width, height, std::max(bounds.size.depth, 1)}};
}

std::optional<LayerRequest> render_tiler(const scene::Scene& scene, core::NodeId id, const RenderContext& context) {
  const scene::SceneNode* node = scene.node(id);
  if (node == nullptr) return std::nullopt;
  const TilerReads& reads = tiler_reads(scene, id, *node);
  const std::optional<core::NodeId> source = scene.resolve_named_source(id, reads.source);
  if (!source) return std::nullopt;
  const core::Size3i size = node->effective_bounds().size;
  // Offsets are floored, not truncated, so steps stay even across zero: at 3 s, a velocity of 1.5
  // gives 4 and -1.5 gives -5.
  auto request = LayerRequest::tiled_viewport(*source, size.width, size.height,
                                              scroll(reads.velocity.x, context.time),
                                              scroll(reads.velocity.y, context.time));
  if (!request) return std::nullopt;
  request->material.kind = reads.material;
  request->material.depth_mode = reads.depth_mode;
  request->material.write_depth = true;
  return request;
}

// With both velocities zero the offsets are 0 at any time. The attribute is read directly because
// this hook receives neither the scene nor the id that the kept reads need.
scene::RenderContextSensitivity tiler_render_context_sensitivity(const scene::SceneNode& node) {
  const core::Vec2f velocity = node.attr_vec2f(attr_effect_tile_velocity(), {0.0f, 0.0f});
  scene::RenderContextSensitivity sensitivity;
  sensitivity.time = velocity.x != 0.0f || velocity.y != 0.0f;
  return sensitivity;
}

// Resolves the same kept name as `render_tiler`, so the source reported is the one drawn; a
// missing node or unresolved name reports none.
std::vector<core::NodeId> tiler_render_sources(const scene::Scene& scene, core::NodeId id) {
  const scene::SceneNode* node = scene.node(id);
  if (node == nullptr) return {};
  if (const auto source = scene.resolve_named_source(id, tiler_reads(scene, id, *node).source)) return {*source};
  return {};
}

}  // namespace qartore::effect

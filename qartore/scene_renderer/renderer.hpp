// The renderer's state between renders: four caches that let a frame reuse
// the render-hook results, composed surfaces, tiles and surface-version folds
// of the frames before it, the frame number that dates every entry, this
// frame's counts, and an armed render capture. Every owner keeps a renderer
// of its own for as long as it lives; owners that render every frame call
// `begin_frame` before and `end_frame` after.
//
// This module sits above the scene (the renderer reads scenes and writes
// captures), while the records that render hooks return live below it, in
// qartore/renderer, header-only; both are namespace qartore::renderer.
//
//   frame lifecycle   begin_frame, end_frame (ages the caches), clear_cache
//   render cache      find_render, count_render_hook, store_render
//   surface cache     find_surface, store_surface (misses while capturing)
//   fold cache        find_fold, store_fold
//   tile cache        sample_tiled (pictures.cpp)
//   capture           arm_capture, capture_composed
//
// An entry stored or found in frame f survives the ends of frames f, f + 1
// and f + 2 and goes at the end of frame f + 3 unless it was used again.
// Cached pictures are shared handles: nothing here copies a buffer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>

#include "qartore/render/buffer.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/capture.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene_renderer/cache.hpp"

namespace qartore::renderer {

// What the renderer did in the current frame; reset by `begin_frame`.
struct RenderCounts {
  std::uint64_t render_cache_hits = 0;
  // Render-hook calls, whether the node was looked up or not.
  std::uint64_t render_cache_misses = 0;
  std::uint64_t surface_cache_hits = 0;
  // Each followed by a composition of the surface.
  std::uint64_t surface_cache_misses = 0;
  // Layers pushed into compositions.
  std::uint64_t layers_composited = 0;
  friend constexpr bool operator==(const RenderCounts&, const RenderCounts&) = default;
};

// How many entries each cache holds.
struct CacheSizes {
  std::size_t render = 0;
  std::size_t surface = 0;
  std::size_t tile = 0;
  std::size_t fold = 0;
  friend constexpr bool operator==(const CacheSizes&, const CacheSizes&) = default;
};

using SharedBuffer = std::shared_ptr<const render::Buffer>;

class Renderer {
 public:
  // No capture, empty caches, frame 0, every count 0.
  Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  Renderer(Renderer&&) noexcept = default;
  Renderer& operator=(Renderer&&) noexcept = default;

  // --- frame lifecycle ---
  // The next frame: `frame` + 1, every count 0.
  void begin_frame();
  // Drops an armed capture, then every entry last used before frame − 2.
  void end_frame();
  // Empties the four caches; the frame, the counts and a capture stay.
  void clear_cache();
  // 0 until the first frame begins; renderers made for a single render stay at 0.
  std::uint64_t frame() const { return frame_; }
  const RenderCounts& counts() const { return counts_; }
  CacheSizes cache_sizes() const;

  // --- render cache: render-hook results of single nodes ---
  // On a hit: a copy of the cached request (sharing its picture), dated and counted.
  std::optional<LayerRequest> find_render(const RenderKey& key);
  // One call of a node's render hook (a miss, whether looked up or not).
  void count_render_hook() { ++counts_.render_cache_misses; }
  // Keeps a copy of a Plain, cacheable request; false for any other.
  bool store_render(const RenderKey& key, const LayerRequest& request);

  // --- surface cache: composed surfaces of subtrees ---
  // On a hit the shared surface, dated and counted; null on a miss, which is
  // counted too. Always a miss while a capture is armed, so that every
  // surface is composed, and captured, afresh.
  SharedBuffer find_surface(const SurfaceKey& key);
  void store_surface(const SurfaceKey& key, SharedBuffer surface);

  // --- fold cache: surface-version folds ---
  // The probe when it was made at `content_version` (then dated); null
  // otherwise. Valid until the next store, clear or end of frame.
  const FoldProbe* find_fold(const FoldKey& key, std::uint64_t content_version);
  void store_fold(const FoldKey& key, FoldProbe probe);

  // --- tile cache ---
  // The source repeated over a width × height picture (each at least 1)
  // whose top-left cell shows source cell `scroll`, wrapping both ways; a
  // wide glyph is never cut at the right edge. Built once per source
  // version, size and scroll while they recur. Null when the source has no
  // cells or the size is one no buffer may have.
  SharedBuffer sample_tiled(const render::Buffer& source, std::int32_t width, std::int32_t height,
                            std::int32_t scroll_x, std::int32_t scroll_y);

  // --- composition and capture ---
  void count_layers_composited(std::uint64_t layers) { counts_.layers_composited += layers; }
  // Replaces any armed capture with one into `folder` named `label`, pass 0.
  void arm_capture(std::filesystem::path folder, std::string label);
  const std::optional<scene::CaptureState>& capture() const { return capture_; }
  // After composing a surface: while a capture is armed, writes the pass and
  // moves to the next pass number; nothing otherwise.
  void capture_composed(const scene::Scene& scene, core::NodeId root, std::span<const ResolvedLayer> layers,
                        const render::Buffer& composed);

 private:
  template <typename Key, typename Value>
  using Cache = std::unordered_map<Key, CacheEntry<Value>, CacheKeyHash>;

  std::optional<scene::CaptureState> capture_;
  Cache<RenderKey, LayerRequest> render_cache_;
  Cache<SurfaceKey, SharedBuffer> surface_cache_;
  Cache<TileKey, SharedBuffer> tile_cache_;
  std::unordered_map<FoldKey, FoldProbe, CacheKeyHash> fold_cache_;
  std::uint64_t frame_ = 0;
  RenderCounts counts_;
};

}  // namespace qartore::renderer

// The renderer's caches and frame lifecycle: what each cache stores and finds,
// how entries age by frame, what the counts say, and how a capture is armed,
// numbered and dropped.
#include "qartore/scene_renderer/renderer.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/qartore/assets/test_support.hpp"

namespace qartore::renderer {
namespace {

using core::NodeId;

SharedBuffer picture(std::int32_t width = 2, std::int32_t height = 1) {
  return std::make_shared<const render::Buffer>(render::Buffer::make(width, height).value());
}

RenderKey render_key(std::uint64_t node) { return RenderKey{{1, 0}, {2, 0}, NodeId{node}, 0, 0}; }
SurfaceKey surface_key(std::uint64_t node) { return SurfaceKey{NodeId{node}, {4, 2}, 9}; }
FoldKey fold_key(std::uint64_t node) { return FoldKey{{1, 0}, {2, 0}, NodeId{node}}; }

// Runs frames up to and including `frame`, each begun and ended.
void run_frames_until(Renderer& r, std::uint64_t frame) {
  while (r.frame() < frame) {
    r.begin_frame();
    r.end_frame();
  }
}

TEST(Renderer, StartsEmptyAtFrameZero) {
  Renderer r;
  EXPECT_EQ(r.frame(), 0u);
  EXPECT_EQ(r.counts(), RenderCounts{});
  EXPECT_EQ(r.cache_sizes(), CacheSizes{});
  EXPECT_FALSE(r.capture());
}

TEST(Renderer, EntriesLiveThroughTwoMoreFrameEndsUnlessUsedAgain) {
  Renderer r;
  run_frames_until(r, 4);
  r.begin_frame();  // frame 5: store one entry in every cache
  ASSERT_EQ(r.frame(), 5u);
  const SharedBuffer surface = picture();
  r.store_surface(surface_key(1), surface);
  EXPECT_TRUE(r.store_render(render_key(1), LayerRequest::make(render::Buffer::make(1, 1).value())));
  r.store_fold(fold_key(1), FoldProbe{{}, 0, 3, 77});
  const render::Buffer source = render::Buffer::make(3, 1).value();
  ASSERT_TRUE(r.sample_tiled(source, 5, 1, 0, 0));
  r.end_frame();
  EXPECT_EQ(r.cache_sizes(), (CacheSizes{1, 1, 1, 1}));

  run_frames_until(r, 7);  // threshold 5: still there
  EXPECT_EQ(r.cache_sizes(), (CacheSizes{1, 1, 1, 1}));
  run_frames_until(r, 8);  // threshold 6: gone
  EXPECT_EQ(r.cache_sizes(), CacheSizes{});
  // The cache held a share of the picture, never the only copy.
  EXPECT_EQ(surface.use_count(), 1);
}

TEST(Renderer, UsingAnEntryDatesItAgain) {
  Renderer r;
  r.begin_frame();
  r.store_surface(surface_key(1), picture());
  r.store_surface(surface_key(2), picture());
  r.end_frame();
  run_frames_until(r, 3);
  r.begin_frame();  // frame 4: only node 1's surface is used
  EXPECT_TRUE(r.find_surface(surface_key(1)));
  r.end_frame();  // threshold 2: node 2's, stored in frame 1, goes
  EXPECT_EQ(r.cache_sizes().surface, 1u);
  run_frames_until(r, 6);
  EXPECT_EQ(r.cache_sizes().surface, 1u);
  run_frames_until(r, 7);
  EXPECT_EQ(r.cache_sizes().surface, 0u);
}

TEST(Renderer, AnEntryLeftBesideOneInUseGoesAtItsThirdFrameEndWhicheverFrameItCame) {
  // One surface found every frame, as a still picture's is; another entry
  // stored at frame `stored` and never used again. Frame ends that drop
  // nothing may be passed over, never one that drops something.
  for (std::uint64_t stored = 10; stored < 16; ++stored) {
    Renderer r;
    r.begin_frame();
    r.store_surface(surface_key(1), picture());
    r.end_frame();
    for (std::uint64_t frame = 2; frame <= stored + 4; ++frame) {
      r.begin_frame();
      ASSERT_TRUE(r.find_surface(surface_key(1))) << "stored " << stored << ", frame " << frame;
      if (frame == stored) {
        EXPECT_TRUE(r.store_render(render_key(1), LayerRequest::make(render::Buffer::make(1, 1).value())));
      }
      r.end_frame();
      const std::size_t expected = frame >= stored && frame < stored + 3 ? 1u : 0u;
      EXPECT_EQ(r.cache_sizes().render, expected) << "stored " << stored << ", frame " << frame;
      EXPECT_EQ(r.cache_sizes().surface, 1u) << "stored " << stored << ", frame " << frame;
    }
  }
}

TEST(Renderer, AFoundSurfaceDatesEntriesOfItsUsesThatCameAfterItOrCameBack) {
  // The surface drew on two render entries; only the first exists when it
  // is stored. The second comes later, and the first is cleared away and
  // comes back: from then on the hits keep each alive.
  Renderer r;
  r.begin_frame();
  ASSERT_TRUE(r.store_render(render_key(1), LayerRequest::make(render::Buffer::make(1, 1).value())));
  r.store_surface(surface_key(1), picture(), {render_key(1), render_key(2)});
  r.end_frame();
  for (std::uint64_t frame = 2; frame <= 30; ++frame) {
    r.begin_frame();
    if (frame == 12) {
      r.clear_cache();
      r.store_surface(surface_key(1), picture(), {render_key(1), render_key(2)});
    }
    if (frame == 6) {
      ASSERT_TRUE(r.store_render(render_key(2), LayerRequest::make(render::Buffer::make(1, 1).value())));
    }
    if (frame == 16) {
      ASSERT_TRUE(r.store_render(render_key(1), LayerRequest::make(render::Buffer::make(1, 1).value())));
    }
    ASSERT_TRUE(r.find_surface(surface_key(1))) << frame;
    r.end_frame();
    const std::size_t expected = frame < 6 ? 1 : frame < 12 ? 2 : frame < 16 ? 0 : 1;
    EXPECT_EQ(r.cache_sizes().render, expected) << "frame " << frame;
  }
}

TEST(Renderer, EntriesUsedOverAndOverInAFrameLeaveTheUnusedOneToGoOnTime) {
  // A surface found `finds` times a frame, as a picture shown in several
  // places is; a fold stored at frame 4 and a render entry stored at frame 9
  // are never used again. However often the surface is found, each of those
  // goes at its third frame end.
  for (const int finds : {1, 2, 3}) {
    Renderer r;
    r.begin_frame();
    r.store_surface(surface_key(1), picture());
    r.end_frame();
    for (std::uint64_t frame = 2; frame <= 16; ++frame) {
      r.begin_frame();
      for (int i = 0; i < finds; ++i) ASSERT_TRUE(r.find_surface(surface_key(1))) << frame;
      if (frame == 4) r.store_fold(fold_key(2), FoldProbe{{}, 0, 3, 78});
      if (frame == 9) {
        ASSERT_TRUE(r.store_render(render_key(2), LayerRequest::make(render::Buffer::make(1, 1).value())));
      }
      r.end_frame();
      const CacheSizes expected{frame >= 9 && frame < 12 ? 1u : 0u, 1u, 0u, frame >= 4 && frame < 7 ? 1u : 0u};
      EXPECT_EQ(r.cache_sizes(), expected) << finds << " finds, frame " << frame;
    }
  }
}

TEST(Renderer, NothingIsEvictedInTheFirstFramesOrWithoutFrames) {
  Renderer single;  // a renderer for one render never begins a frame
  single.store_surface(surface_key(1), picture());
  single.end_frame();
  EXPECT_EQ(single.cache_sizes().surface, 1u);

  Renderer r;
  r.begin_frame();
  r.store_surface(surface_key(1), picture());
  r.end_frame();
  r.begin_frame();
  r.end_frame();
  EXPECT_EQ(r.cache_sizes().surface, 1u);
}

TEST(Renderer, CountsBelongToOneFrame) {
  Renderer r;
  r.begin_frame();
  r.store_surface(surface_key(1), picture());
  EXPECT_TRUE(r.find_surface(surface_key(1)));
  EXPECT_FALSE(r.find_surface(surface_key(2)));
  EXPECT_TRUE(r.store_render(render_key(1), LayerRequest::make(render::Buffer::make(1, 1).value())));
  EXPECT_TRUE(r.find_render(render_key(1)));
  EXPECT_FALSE(r.find_render(render_key(2)));
  r.count_render_hook();
  r.count_layers_composited(3);
  r.count_layers_composited(2);
  EXPECT_EQ(r.counts(), (RenderCounts{1, 1, 1, 1, 5}));
  r.end_frame();
  EXPECT_EQ(r.counts(), (RenderCounts{1, 1, 1, 1, 5}));  // read after the frame, as the shell does
  r.begin_frame();
  EXPECT_EQ(r.counts(), RenderCounts{});
}

TEST(Renderer, RenderCacheKeepsOnlyPlainCacheableRequestsAndHandsOutShares) {
  Renderer r;
  r.begin_frame();
  LayerRequest plain = LayerRequest::make(render::Buffer::make(3, 1).value());
  plain.depth = core::Depth{4};
  LayerRequest uncacheable = plain;
  uncacheable.cacheable = false;
  EXPECT_TRUE(r.store_render(render_key(1), plain));
  EXPECT_FALSE(r.store_render(render_key(2), uncacheable));
  EXPECT_FALSE(r.store_render(render_key(3), *LayerRequest::viewport(NodeId{9}, 2, 2, ViewportCamera{})));
  EXPECT_FALSE(r.store_render(render_key(4), *LayerRequest::tiled_viewport(NodeId{9}, 2, 2, 0, 0)));
  EXPECT_FALSE(r.store_render(render_key(5), *LayerRequest::transition(TransitionLayer{})));
  EXPECT_EQ(r.cache_sizes().render, 1u);

  const auto hit = r.find_render(render_key(1));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->depth, core::Depth{4});
  EXPECT_EQ(hit->buffer, plain.buffer);  // the same picture, shared

  // A key differs in any field.
  RenderKey other = render_key(1);
  other.context = 1;
  EXPECT_FALSE(r.find_render(other));
  other = render_key(1);
  other.registry.revision = 1;
  EXPECT_FALSE(r.find_render(other));

  // A later store under the same key replaces the entry.
  LayerRequest replacement = LayerRequest::make(render::Buffer::make(1, 1).value());
  EXPECT_TRUE(r.store_render(render_key(1), replacement));
  EXPECT_EQ(r.find_render(render_key(1))->buffer, replacement.buffer);
  EXPECT_EQ(r.cache_sizes().render, 1u);
}

TEST(Renderer, FoldProbesReplayOnlyAtTheirContentVersion) {
  Renderer r;
  r.begin_frame();
  scene::RenderContextSensitivity timed;
  timed.time = true;
  const FoldProbe probe{{{NodeId{2}, {}}, {NodeId{3}, timed}}, 0, 40, 77};
  r.store_fold(fold_key(1), probe);
  const FoldProbe* hit = r.find_fold(fold_key(1), 40);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->sites, probe.sites);
  EXPECT_EQ(hit->version, 77u);
  EXPECT_EQ(hit->last_used, 1u);
  EXPECT_EQ(r.find_fold(fold_key(1), 41), nullptr);
  EXPECT_EQ(r.find_fold(fold_key(2), 40), nullptr);
}

TEST(Renderer, ClearCacheEmptiesEveryCacheAndKeepsTheRest) {
  Renderer r;
  run_frames_until(r, 3);
  r.begin_frame();
  r.store_surface(surface_key(1), picture());
  EXPECT_TRUE(r.store_render(render_key(1), LayerRequest::make(render::Buffer::make(1, 1).value())));
  r.store_fold(fold_key(1), FoldProbe{});
  const render::Buffer source = render::Buffer::make(2, 2).value();
  const SharedBuffer tile = r.sample_tiled(source, 3, 3, 0, 0);
  r.arm_capture("captures", "shell");
  r.count_layers_composited(2);
  r.clear_cache();

  EXPECT_EQ(r.cache_sizes(), CacheSizes{});
  EXPECT_EQ(r.frame(), 4u);
  EXPECT_EQ(r.counts().layers_composited, 2u);
  EXPECT_TRUE(r.capture());
  EXPECT_FALSE(r.find_render(render_key(1)));
  EXPECT_EQ(r.find_fold(fold_key(1), 0), nullptr);
  EXPECT_NE(r.sample_tiled(source, 3, 3, 0, 0), tile);  // built again
}

TEST(Renderer, ArmingReplacesTheCaptureAndTheFrameEndDropsIt) {
  Renderer r;
  r.begin_frame();
  r.arm_capture("first", "game");
  r.arm_capture("second", "shell");
  ASSERT_TRUE(r.capture());
  EXPECT_EQ(*r.capture(), (scene::CaptureState{"second", "shell", 0}));
  r.end_frame();  // no pass ran
  EXPECT_FALSE(r.capture());
}

TEST(Renderer, WhileCapturingEverySurfaceIsComposedAndCapturedAfresh) {
  asset_test::TempFolder tmp;
  Renderer r;
  r.begin_frame();
  r.store_surface(surface_key(1), picture());
  r.arm_capture(tmp.root() / "captures", "shell");
  EXPECT_FALSE(r.find_surface(surface_key(1)));
  r.store_surface(surface_key(1), picture());
  EXPECT_FALSE(r.find_surface(surface_key(1)));
  r.store_surface(surface_key(1), picture());
  EXPECT_EQ(r.counts().surface_cache_misses, 2u);
  EXPECT_EQ(r.counts().surface_cache_hits, 0u);
  EXPECT_EQ(r.cache_sizes().surface, 1u);

  const scene::Scene scene;
  const render::Buffer composed = render::Buffer::make(2, 1).value();
  r.capture_composed(scene, scene.root(), {}, composed);
  r.capture_composed(scene, scene.root(), {}, composed);
  EXPECT_EQ(r.capture()->pass, 2u);
  EXPECT_TRUE(std::filesystem::exists(tmp.root() / "captures" / "shell-pass-00" / "composed.cells"));
  EXPECT_TRUE(std::filesystem::exists(tmp.root() / "captures" / "shell-pass-01" / "layers.txt"));
  r.end_frame();

  r.begin_frame();  // disarmed: the stored surface is found again
  EXPECT_TRUE(r.find_surface(surface_key(1)));
  r.capture_composed(scene, scene.root(), {}, composed);
  EXPECT_FALSE(std::filesystem::exists(tmp.root() / "captures" / "shell-pass-02"));
}

}  // namespace
}  // namespace qartore::renderer

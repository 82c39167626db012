// Directional sprites: frame counting, the partner fallback with its mirror,
// frame choice, and the frame-count cache's store-version rule.
#include <gtest/gtest.h>

#include "qartore/render/directional.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace {

using namespace qartore::render;
using cache_test::MemoryStore;
using qartore::core::Direction2;
using qartore::glyph::GlyphTransform;

// The path and transform a resolution should give. A test wraps it in std::optional, where nullopt
// means that the request must not resolve at all.
struct Expected {
  std::string path;
  GlyphTransform transform;
};

// With `frame` left empty the beat picks the frame; a given `frame` wins over it, as the "file
// path" and "fixed frame" cases rely on. One beat per frame by default makes the beat itself the
// frame, before wrapping.
DirectionalSpriteRequest request(std::string path, Direction2 direction, std::optional<std::uint64_t> frame = {},
                                 std::uint64_t beat = 0, std::uint64_t beats_per_frame = 1) {
  return {std::move(path), direction, frame, beat, beats_per_frame};
}

void expect_resolves(const std::optional<ResolvedSprite>& got, const std::optional<Expected>& want,
                     const std::string& label) {
  // The path in the message is read only when the expectation fails, which is exactly when `got`
  // holds a value.
  if (!want) {
    EXPECT_FALSE(got) << label << ": " << got->path.str();
    return;
  }
  // ASSERT leaves this helper, not the calling test: an empty `got` is never dereferenced below,
  // and the caller's loop goes on to its next case.
  ASSERT_TRUE(got) << label;
  EXPECT_EQ(got->path.str(), want->path) << label;
  EXPECT_EQ(got->transform, want->transform) << label;
}

TEST(DirectionalSprite, FrameCountsStopAtTheFirstGapAndAtSixtyFour) {
  MemoryStore store;
  store.add_frames("a", 3);
  // Frame 3 is missing, so frame 4 lies behind a gap and must not count.
  store.add("a/4.ans");
  store.add_frames("many", 70);
  EXPECT_EQ(probe_frame_count(store, "a"), 3u);
  EXPECT_EQ(probe_frame_count(store, "many"), 64u);
  EXPECT_EQ(probe_frame_count(store, "none"), 0u);
  // A folder whose frame names are no valid asset paths has no frames.
  store.add("/x/0.ans");
  EXPECT_EQ(probe_frame_count(store, "/x"), 0u);
}

// The frame is beat / per_frame, wrapped by count: 7 / 3 = 2, and 2 % 4 = 2. A per_frame of 0 acts
// as 1, so beat 7 of 4 frames gives 3; a count of 0 gives frame 0 instead of dividing by zero.
TEST(DirectionalSprite, FrameForBeat) {
  struct Case {
    std::uint64_t beat, per_frame, count, frame;
  } cases[] = {{7, 3, 4, 2}, {7, 0, 4, 3}, {9, 1, 1, 0}, {9, 1, 0, 0}, {5, 1, 2, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(frame_for_beat(c.beat, c.per_frame, c.count), c.frame) << c.beat << " " << c.per_frame << " " << c.count;
}

TEST(DirectionalSprite, ResolutionFallsBackToTheMirroredPartner) {
  // Each sprite has a folder for one direction only, so asking for its opposite exercises the
  // fallback. Left and right stand in for each other by FlipX, up and down by Both. With neither
  // folder present, the path stays in the requested direction at frame 0, untransformed, even for
  // fixed frame 5.
  MemoryStore store;
  store.add_frames("sprites/hero/right", 4);
  store.add_frames("sprites/bird/down", 1);
  // Wrapping uses the capped count: frame 65 becomes 65 % 64 = 1, where the 70 files added would
  // give 65.
  store.add_frames("sprites/many/left", 70);
  store.add_frames("sprites/three/up", 3);
  struct Case {
    const char* label;
    DirectionalSpriteRequest request;
    std::optional<Expected> want;
  } cases[] = {
      {"file path, any facing", request("sprites/hero.ans", Direction2::Up, 9, 99), Expected{"sprites/hero.ans", GlyphTransform::None}},
      {"invalid file path", request("/hero.ans", Direction2::Up), std::nullopt},
      {"own folder", request("sprites/hero", Direction2::Right, {}, 2), Expected{"sprites/hero/right/2.ans", GlyphTransform::None}},
      {"left from right", request("sprites/hero", Direction2::Left, {}, 3), Expected{"sprites/hero/right/3.ans", GlyphTransform::FlipX}},
      {"up from down", request("sprites/bird", Direction2::Up), Expected{"sprites/bird/down/0.ans", GlyphTransform::Both}},
      {"neither folder", request("sprites/bird", Direction2::Left, 5), Expected{"sprites/bird/left/0.ans", GlyphTransform::None}},
      {"fixed frame wraps", request("sprites/three", Direction2::Up, 5), Expected{"sprites/three/up/2.ans", GlyphTransform::None}},
      {"65 of 64 frames", request("sprites/many", Direction2::Left, 65), Expected{"sprites/many/left/1.ans", GlyphTransform::None}},
      {"beats per frame", request("sprites/three", Direction2::Up, {}, 7, 2), Expected{"sprites/three/up/0.ans", GlyphTransform::None}},
      {"time per frame 0", request("sprites/three", Direction2::Up, {}, 4, 0), Expected{"sprites/three/up/1.ans", GlyphTransform::None}},
      {"invalid folder", request("bad//path", Direction2::Up), std::nullopt},
  };
  // The uncached and cached routes must agree. A new cache for each case keeps counts from an
  // earlier case out of the result.
  for (const Case& c : cases) {
    expect_resolves(resolve_directional_sprite(store, c.request), c.want, c.label);
    FrameCountCache cache;
    expect_resolves(cache.resolve(store, c.request), c.want, std::string(c.label) + " (cached)");
  }
}

TEST(DirectionalSprite, ASpriteFileIsItselfForEveryFacingFrameAndBeat) {
  // The store stays empty: a path that names a file resolves whether or not that file exists.
  MemoryStore store;
  for (Direction2 direction : {Direction2::Up, Direction2::Down, Direction2::Left, Direction2::Right}) {
    for (std::optional<std::uint64_t> frame : {std::optional<std::uint64_t>(), std::optional<std::uint64_t>(7)}) {
      expect_resolves(resolve_directional_sprite(store, request("sprites/hero.ans", direction, frame, 11, 0)),
                      Expected{"sprites/hero.ans", GlyphTransform::None}, "sprites/hero.ans");
    }
  }
  EXPECT_EQ(store.exists_calls, 0) << "nothing is probed";
}

TEST(DirectionalSprite, CacheCountsOncePerStoreVersion) {
  MemoryStore store;
  FrameCountCache cache;
  const auto up = request("sprites/egg", Direction2::Up);
  expect_resolves(cache.resolve(store, up), Expected{"sprites/egg/up/0.ans", GlyphTransform::None}, "empty");
  // Each missing folder costs one probe, since counting stops at its absent frame 0.
  const int probes = store.exists_calls;
  EXPECT_EQ(probes, 2);  // up, then its partner down

  // Files appearing under the same version are not seen: counts of 0 are kept too.
  store.add_frames("sprites/egg/down", 2);
  expect_resolves(cache.resolve(store, up), Expected{"sprites/egg/up/0.ans", GlyphTransform::None}, "same version");
  // An unchanged probe total shows that the answer came from the kept counts, not from a new look
  // that happened to agree.
  EXPECT_EQ(store.exists_calls, probes);

  // A new version makes the kept zeros stale, so both folders are counted again and the frames
  // under down are found.
  store.set_version(qartore::core::ContentVersion::fresh());
  expect_resolves(cache.resolve(store, up), Expected{"sprites/egg/down/0.ans", GlyphTransform::Both}, "new version");
  EXPECT_EQ(cache.version(), store.version());
}

TEST(DirectionalSprite, StoreWithoutVersionIsAskedEveryTime) {
  MemoryStore store;
  // Without a version the cache could not tell when its counts go stale, so it keeps none.
  store.set_version(std::nullopt);
  store.add_frames("s/right", 1);
  FrameCountCache cache;
  const auto right = request("s", Direction2::Right);
  cache.resolve(store, right);
  const int probes = store.exists_calls;
  cache.resolve(store, right);
  // Equal work on both calls shows that nothing carried over; a kept count would have left the
  // total at `probes`.
  EXPECT_EQ(store.exists_calls, 2 * probes);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_FALSE(cache.version());
}

}  // namespace

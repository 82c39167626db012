// The surface version of the game's picture as play keeps it: after every
// frame of several built-in games, a renderer that has drawn every frame
// before (and keeps the segments of its folds) gives the version a fresh
// renderer folds from nothing, and the picture it draws is the fresh one.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qarto/game/session/played_frames.hpp"

namespace qarto::game::session {
namespace {

using qartore::renderer::LayerRequest;
using qartore::renderer::Renderer;

// Plays the session and compares the kept and fresh versions after each
// frame; the number of frames compared.
int check_versions_every_frame(const std::string& file, std::uint64_t seed, int frames) {
  Renderer kept;
  std::optional<std::uint64_t> last;
  int moved = 0;
  const int checked =
      testing_support::play_checking(file, seed, frames, [&](GameSession& s, const auto& registry, int frame) {
        qartore::renderer::RenderContext context;
        context.resources = registry.resources().get();
        context.beat = static_cast<std::uint64_t>(frame);
        context.time = static_cast<float>(frame) / 60.0f;
        const auto same_context = [&context](qartore::core::NodeId) { return context; };
        const auto no_override = [](qartore::core::NodeId) -> std::optional<LayerRequest> { return std::nullopt; };
        kept.begin_frame();
        const auto drawn = s.render(kept, registry, same_context, no_override);
        EXPECT_TRUE(drawn) << file << " frame " << frame;
        const std::uint64_t version = kept.surface_version(s.scene, registry, *s.world_node, same_context, no_override);
        kept.end_frame();
        Renderer fresh;
        const std::uint64_t expected = fresh.surface_version(s.scene, registry, *s.world_node, same_context, no_override);
        EXPECT_EQ(version, expected) << file << " seed " << seed << " frame " << frame;
        if (version != expected) return false;
        const auto fresh_picture = s.render(fresh, registry, same_context, no_override);
        EXPECT_TRUE(drawn && fresh_picture && **drawn == **fresh_picture) << file << " frame " << frame;
        if (last && *last != version) ++moved;
        last = version;
        return true;
      });
  // The game moves: a version that never changed would compare nothing.
  EXPECT_GT(moved, checked / 4) << file;
  return checked;
}

TEST(KeptSurfaceVersion, EqualsAFreshFoldAfterEveryFrameOfBuiltInGames) {
  const testing_support::PlayedRun runs[] = {
      {"game/attract_session.json", 1, 300},
      {"game/demo_adventure_session.json", 11, 300},
      {"game/nokia_session.json", 17, 240},
      {"game/wso_session.json", 8, 240},
  };
  for (const testing_support::PlayedRun& run : runs) {
    EXPECT_GE(check_versions_every_frame(run.file, run.seed, run.frames), 200) << run.file << " seed " << run.seed;
  }
}

}  // namespace
}  // namespace qarto::game::session

// A game drawn at every frame by one renderer that lives through it: each
// picture is the one a fresh renderer draws of the same scene, whatever the
// world's steps changed and whatever of it the cache kept.
#include <gtest/gtest.h>

#include <optional>

#include "qarto/assets/stores.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"

namespace qarto::game::session {
namespace {

TEST(RenderSteps, ALongLivedRendererDrawsWhatAFreshOneDrawsThroughAGame) {
  qarto::game_resources::install();
  const auto registry = qarto::registry::full_registry();
  ASSERT_TRUE(registry) << registry.error().message();
  const auto store = qarto::assets::development_asset_store();
  auto made = GameSession::from_asset(*registry, store, *qartore::assets::AssetPath::make("game/attract_session.json"),
                                      11);
  ASSERT_TRUE(made) << made.error().debug();
  GameSession& s = *made;
  qartore::renderer::RenderContext context = registry->render_context();
  const auto contexts = [&](NodeId) { return context; };
  const auto none = [](NodeId) { return std::optional<qartore::renderer::LayerRequest>{}; };

  qartore::renderer::Renderer kept;
  int compared = 0;
  for (int frame = 0; frame < 360 && !s.finished(); ++frame) {
    ASSERT_TRUE(s.advance(*registry, *registry->resources(), 1.0f / 60.0f)) << frame;
    context.beat = static_cast<std::uint64_t>(frame / 30);
    context.time = static_cast<float>(frame) / 60.0f;
    const auto picture = s.render(kept, *registry, contexts, none);
    ASSERT_TRUE(picture && *picture) << frame;
    if (frame % 15 != 14) continue;
    qartore::renderer::Renderer fresh;
    const auto expected = s.render(fresh, *registry, contexts, none);
    ASSERT_TRUE(expected && *expected) << frame;
    ASSERT_EQ(**picture, **expected) << "frame " << frame;
    ++compared;
  }
  EXPECT_EQ(compared, 24);
}

}  // namespace
}  // namespace qarto::game::session

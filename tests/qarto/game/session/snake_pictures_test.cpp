// The snake pictures the render hook keeps between calls: after every frame
// of several built-in games, each snake is drawn as play draws it (sharing a
// kept picture when its look is unchanged) and then afresh with nothing
// kept, and the two layers must be the same to the cell. The beat moves on
// every frame, so blinks and flashes come and go between kept pictures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qarto/simulation/index.hpp"
#include "qarto/simulation/render.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qarto/game/session/played_frames.hpp"

namespace qarto::game::session {
namespace {

namespace sim = qarto::simulation;
using qartore::renderer::LayerRequest;

// What differs between two layers, or "" when nothing does.
std::string layer_difference(const std::optional<LayerRequest>& kept, const std::optional<LayerRequest>& fresh) {
  if (kept.has_value() != fresh.has_value()) return kept ? "kept a layer, fresh none" : "fresh a layer, kept none";
  if (!kept) return "";
  if (!(kept->source == fresh->source)) return "source";
  if (!kept->buffer || !fresh->buffer) return "no buffer";
  if (!(*kept->buffer == *fresh->buffer)) {
    std::string text = "cells:\n";
    for (const std::string& row : qartore::render::frame_rows(*kept->buffer)) text += row + "\n";
    text += "fresh:\n";
    for (const std::string& row : qartore::render::frame_rows(*fresh->buffer)) text += row + "\n";
    return text;
  }
  if (kept->src != fresh->src || kept->offset != fresh->offset || kept->clip != fresh->clip) return "placement";
  if (kept->depth != fresh->depth || !(kept->material == fresh->material)) return "depth or material";
  if (kept->cacheable != fresh->cacheable || kept->depth_by_row != fresh->depth_by_row) return "flags";
  return "";
}

// Plays the session and compares every snake's pictures after each frame;
// the number of pictures compared.
int check_pictures_every_frame(const std::string& file, std::uint64_t seed, int frames) {
  int checked = 0;
  sim::forget_kept_snake_pictures();
  testing_support::play_checking(file, seed, frames, [&](GameSession& s, const auto& registry, int frame) {
    const sim::WorldIndex index = sim::WorldIndex::build(s.scene, *s.world_node);
    qartore::renderer::RenderContext context;
    context.resources = registry.resources().get();
    context.beat = static_cast<std::uint64_t>(frame);
    // Every snake as play draws it, then every snake afresh: the fresh
    // pictures are what the next frame finds kept.
    std::vector<std::pair<sim::NodeId, std::optional<LayerRequest>>> kept;
    for (const auto& [snake, shape] : index.snake_shapes()) {
      if (const qartore::scene::SceneNode* node = s.scene.node(snake)) kept.emplace_back(snake, sim::render_snake(*node, context));
    }
    sim::forget_kept_snake_pictures();
    for (const auto& [snake, picture] : kept) {
      const std::optional<LayerRequest> fresh = sim::render_snake(*s.scene.node(snake), context);
      const std::string difference = layer_difference(picture, fresh);
      EXPECT_EQ(difference, "") << file << " seed " << seed << " frame " << frame << " snake " << snake.value;
      if (!difference.empty()) return false;
      ++checked;
    }
    return true;
  });
  return checked;
}

TEST(SnakePictures, KeptPicturesEqualAFreshDrawInBuiltInGames) {
  const testing_support::PlayedRun runs[] = {
      {"game/attract_session.json", 1, 400},     {"game/chonk_probe_session.json", 3, 300},
      {"game/demo_adventure_session.json", 11, 400}, {"game/nokia_session.json", 17, 300},
      {"game/wso_session.json", 8, 300},
  };
  for (const testing_support::PlayedRun& run : runs) {
    EXPECT_GE(check_pictures_every_frame(run.file, run.seed, run.frames), 300) << run.file << " seed " << run.seed;
  }
}

}  // namespace
}  // namespace qarto::game::session

// A built-in game played frame by frame for tests that compare what it keeps
// from frame to frame with what a fresh build would find.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qarto/assets/stores.hpp"
#include "qarto/game/session/session.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"

namespace qarto::game::session::testing_support {

// One built-in game to play: its session file, seed and frames.
struct PlayedRun {
  const char* file;
  std::uint64_t seed;
  int frames;
};

// Plays `file` from `seed` at 60 frames a second for up to `frames` frames
// (fewer when the game ends) and hands each frame that has a world to
// `check` (the session and the frame's number), which answers whether to go
// on; the number of frames it was handed and passed.
template <typename Check>
int play_checking(const std::string& file, std::uint64_t seed, int frames, Check&& check) {
  static const bool installed = (qarto::game_resources::install(), true);
  (void)installed;
  static const auto registry = qarto::registry::full_registry();
  EXPECT_TRUE(registry) << registry.error().message();
  if (!registry) return 0;
  const auto store = qarto::assets::development_asset_store();
  auto made = GameSession::from_asset(*registry, store, *qartore::assets::AssetPath::make(file), seed);
  EXPECT_TRUE(made) << file << ": " << made.error().debug();
  if (!made) return 0;
  GameSession& s = *made;
  int passed = 0;
  for (int frame = 0; frame < frames && !s.finished(); ++frame) {
    const auto advanced = s.advance(*registry, *registry->resources(), 1.0f / 60.0f);
    EXPECT_TRUE(advanced) << file << " frame " << frame << ": " << advanced.error().message();
    if (!advanced) return passed;
    if (!s.world_node) continue;
    if (!check(s, *registry, frame)) return passed;
    ++passed;
  }
  return passed;
}

}  // namespace qarto::game::session::testing_support

// The world index a playing game keeps from step to step (its snapshot cache
// and the published spatial part) answers exactly as one built afresh: after
// every frame of several built-in games, seeds and casts, an index built the
// usual way is compared with one built on a copy of the scene on a thread of
// its own, where no cache or published part of the game can be reused. The
// contact masks kept from pass to pass are compared with a forced pass so.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <future>
#include <string>
#include <vector>

#include "qarto/simulation/index.hpp"
#include "qarto/simulation/masks.hpp"
#include "qarto/simulation/snake_readers.hpp"
#include "tests/qarto/game/session/played_frames.hpp"

namespace qarto::game::session {
namespace {

namespace sim = qarto::simulation;

// Empty when the two agree; else what differs first.
std::string kept_index_difference(const sim::WorldIndex& kept, const sim::WorldIndex& fresh) {
  const sim::SpatialIndex& a = *kept.spatial();
  const sim::SpatialIndex& b = *fresh.spatial();
  if (a.regions != b.regions) return fmt::format("regions ({} kept, {} fresh)", a.regions.size(), b.regions.size());
  if (kept.snake_shapes() != fresh.snake_shapes()) return "snake shapes";
  if (a.entries != b.entries || a.entry_cells != b.entry_cells) return "bucket entries";
  if (a.row_starts != b.row_starts) return "row starts";
  if (a.owned != b.owned) return "owned regions";
  if (a.owners.size() != b.owners.size()) return "owners";
  for (std::size_t i = 0; i < a.owners.size(); ++i) {
    if (a.owners[i].node != b.owners[i].node || a.owners[i].first != b.owners[i].first ||
        a.owners[i].end != b.owners[i].end) {
      return fmt::format("owner {}", i);
    }
  }
  if (!a.entries.empty() && (a.occupied_min != b.occupied_min || a.occupied_max != b.occupied_max)) {
    return "occupied box";
  }
  return {};
}

// Plays the session frame by frame and compares after each; the number of
// frames compared.
int compare_every_frame(const std::string& file, std::uint64_t seed, int frames) {
  return testing_support::play_checking(file, seed, frames, [&](GameSession& s, const auto&, int frame) {
    const NodeId world = *s.world_node;
    const sim::WorldIndex kept = sim::WorldIndex::build(s.scene, world);
    const qartore::scene::Scene copy = s.scene;
    const sim::WorldIndex fresh =
        std::async(std::launch::async, [&] { return sim::WorldIndex::build(copy, world); }).get();
    const std::string difference = kept_index_difference(kept, fresh);
    EXPECT_EQ(difference, "") << file << " seed " << seed << " frame " << frame;
    return difference.empty();
  });
}

// Empty when every contact of the world carries the mask a forced pass
// compiles; else the first that does not.
std::string kept_mask_difference(const qartore::scene::Scene& kept, const qartore::scene::Scene& forced,
                                 NodeId world) {
  for (const NodeId id : sim::world_node_ids(kept, world)) {
    const auto a = kept.node(id)->runtime_cache<sim::CompiledContact>();
    const auto b = forced.node(id)->runtime_cache<sim::CompiledContact>();
    const std::vector<sim::MaskRectangle> none;
    if ((a ? *a->rectangles : none) != (b ? *b->rectangles : none) || (a && b && a->source != b->source)) {
      return fmt::format("mask of node {}", id.value);
    }
  }
  return {};
}

// The same for the contact masks a playing game keeps from pass to pass
// (its stamps and what each thread kept of its linked contacts): after every
// frame, a pass as the next step starts with leaves every mask as a forced
// pass over a copy, on a thread of its own, compiles it.
int compare_masks_every_frame(const std::string& file, std::uint64_t seed, int frames) {
  return testing_support::play_checking(file, seed, frames, [&](GameSession& s, const auto& registry, int frame) {
    const qartore::assets::AssetStore& assets = registry.resources()->assets();
    const NodeId world = *s.world_node;
    (void)sim::sync_contact_masks(s.scene, world, assets);
    qartore::scene::Scene copy = s.scene;
    std::async(std::launch::async, [&] { (void)sim::compile_contact_masks(copy, world, assets); }).get();
    const std::string difference = kept_mask_difference(s.scene, copy, world);
    EXPECT_EQ(difference, "") << file << " seed " << seed << " frame " << frame;
    return difference.empty();
  });
}

TEST(KeptContactMasks, EqualAForcedPassAfterEveryFrame) {
  const testing_support::PlayedRun runs[] = {
      {"game/attract_session.json", 1, 600},
      {"game/crossing_session.json", 5, 400},
      {"game/demo_adventure_session.json", 11, 600},
      {"game/roadtest_session.json", 2, 400},
  };
  for (const testing_support::PlayedRun& run : runs) {
    const int compared = compare_masks_every_frame(run.file, run.seed, run.frames);
    EXPECT_GE(compared, 200) << run.file << " seed " << run.seed;
  }
}

TEST(KeptWorldIndex, EqualsAFreshBuildAfterEveryFrame) {
  const testing_support::PlayedRun runs[] = {
      {"game/attract_session.json", 1, 900},        {"game/attract_session.json", 29, 600},
      {"game/chonk_probe_session.json", 3, 900},    {"game/crossing_session.json", 5, 600},
      {"game/demo_adventure_session.json", 11, 900}, {"game/roadtest_session.json", 2, 600},
      {"game/nokia_session.json", 17, 400},         {"game/wso_session.json", 8, 600},
  };
  for (const testing_support::PlayedRun& run : runs) {
    const int compared = compare_every_frame(run.file, run.seed, run.frames);
    // Every game runs its world long enough to be worth the name.
    EXPECT_GE(compared, 200) << run.file << " seed " << run.seed;
  }
}

}  // namespace
}  // namespace qarto::game::session

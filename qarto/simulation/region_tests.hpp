// The one definition of what two contact regions do to each other: whether
// they can touch at all, whether one blocks, breaks or damages the other, and
// whether a mask text accepts a words text. Movement, contacts, eating,
// damage, navigation and spawning all ask these, so they answer alike
// everywhere. Pure and allocation-free.
//
// Words are split at Unicode white space and "|"; a mask that is "*" after
// trimming accepts everything. Level tests are strict: a region with a top
// must reach above the other's base.
#pragma once

#include <optional>
#include <string_view>

#include "qarto/simulation/index.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

// The vertical extent of a body known only by its texts.
struct LevelProfile {
  std::optional<float> top;
  float base = 0.0f;
};

bool string_mask_matches(std::string_view mask, std::string_view words);

// The level test: each top, when there is one, reaches above the other's base.
bool levels_meet(const RegionSnapshot& a, const RegionSnapshot& b);
bool levels_meet(const RegionSnapshot& a, LevelProfile profile);

// The level test both ways, then the filters (a sensor's own filter decides).
bool regions_can_contact(const RegionSnapshot& a, const RegionSnapshot& b);
// A blocks B: both enabled, A solid and whole, B neither breaks nor passes A
// by width, the level test and both filters.
bool region_blocks(const RegionSnapshot& a, const RegionSnapshot& b);
// A blocks a body described by its categories, filter and levels.
bool region_blocks_profile(const RegionSnapshot& a, std::string_view categories, std::string_view filter,
                           LevelProfile profile);
// B breaks A.
bool region_can_break(const RegionSnapshot& a, const RegionSnapshot& b);
// A's damage reaches B's owner, whether or not it is in force now.
bool region_damage_geometry_matches(const qartore::scene::Scene& scene, const RegionSnapshot& a,
                                    const RegionSnapshot& b);
// A damages B now.
bool region_can_damage(const qartore::scene::Scene& scene, const RegionSnapshot& a, const RegionSnapshot& b);

}  // namespace qarto::simulation

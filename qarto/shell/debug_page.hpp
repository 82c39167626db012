// The debug pages of the shell's teletext service, 620 to 623: one row per
// achievement or unlock, marked "[x]" when the profile holds it, whose
// activation toggles that entry; page 623 adds resetting the ladders game
// and a road traffic test. The rows are made under the containers that the
// service's templates place on those pages.
//
//   DebugRow                          key, action, label
//   achievement_debug_label, unlock_debug_label
//   debug_rows_for_page               the rows a page shows, and its container
//   sync_debug_rows                   rows made when missing, labels written
//   is_debug_unlock_id, is_debug_achievement_id   the ids the toggles accept
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/profile/achievements.hpp"
#include "qarto/profile/profile.hpp"
#include "qarto/profile/unlocks.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"

namespace qarto::shell {

struct DebugRow {
  // The region's node name.
  std::string key;
  std::string action;
  std::string label;
  friend bool operator==(const DebugRow&, const DebugRow&) = default;
};

// "[x] Title", or "[ ] Title", with " (hidden)" for a hidden achievement.
std::string achievement_debug_label(const profile::Achievement& achievement, bool earned);
// "[x] Title (category)".
std::string unlock_debug_label(const profile::Unlockable& unlockable, bool unlocked);

// The container's name and rows of a debug page code (0x620 to 0x623); none
// for any other page.
struct DebugPageRows {
  std::string_view container;
  std::vector<DebugRow> rows;
};
std::optional<DebugPageRows> debug_rows_for_page(std::uint16_t code, const profile::Profile& profile);

// For each row by index: its region (at row i of the container, 76 × 1,
// layer 100) and label are made the first time its key is missing; the
// label's text is written every time. Rows are never removed.
void sync_debug_rows(qartore::scene::Scene& scene, const qartore::scene::TypeRegistry& registry,
                     qartore::core::NodeId container, std::span<const DebugRow> rows);

// The 19 unlockables and the 7 achievements; the toggles take no other id.
bool is_debug_unlock_id(std::string_view id);
bool is_debug_achievement_id(std::string_view id);

}  // namespace qarto::shell

// The fixed milestones of play. Each row says which counters (and, for some,
// which event) earn it and which content it unlocks. Evaluation and the other
// achievement operations are members of `Profile`.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "qarto/profile/event.hpp"
#include "qarto/profile/profile.hpp"

namespace qarto::profile {

struct Achievement {
  std::string_view id;
  std::string_view title;
  std::string_view description;
  std::span<const std::string_view> unlocks;
  bool (*condition)(const Counters&) = nullptr;
  // Set on rows that only a particular event may earn.
  bool (*event_condition)(const ProfileEvent&) = nullptr;
  bool hidden = false;
};

// In evaluation order.
extern const std::array<Achievement, 7> ACHIEVEMENTS;

// The unlock ids that earning the achievement id grants: a row's `unlocks`, or
// "mode.chonk" for "park-regular", which was earned outside this table; empty
// for every other id.
std::span<const std::string_view> achievement_unlocks(std::string_view id);

// The row of the id, or null.
const Achievement* find_achievement(std::string_view id);

}  // namespace qarto::profile

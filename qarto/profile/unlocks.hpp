// Content gated behind progress: a world feature, game modes, a board game,
// playable snakes and the widths allowed in adventure play. Access checks and
// the other unlock operations are members of `Profile`.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qarto::profile {

// Keeps a constant table of unlockable content that the `Profile` operations consult by id. Lookup
// scans the rows from the front and returns a pointer into the table, which stays valid for the
// whole program. Which unlocks a player holds is kept in the profile, not here.
enum class UnlockKind : std::uint8_t { World = 0, Mode = 1, Character = 2, Game = 3, Width = 4 };

struct Unlockable {
  // Saved profiles use this id as their key, so renaming one leaves a player's existing unlock
  // under the old name. Open access for modes goes by the "mode." prefix here, not by `kind`.
  std::string_view id;
  std::string_view title;
  std::string_view description;
  UnlockKind kind = UnlockKind::World;
};

// Migration moves any id listed here from a profile's earned achievements to its unlocks, so an
// achievement must not share one. The size has to follow the rows: too small does not compile, too
// large adds rows with empty ids.
inline constexpr std::array<Unlockable, 19> UNLOCKABLES{{
    {"world.garden-gate", "Garden gate", "The garden button is jammed down and the gate stays open.",
     UnlockKind::World},
    {"mode.nokia", "3210", "Classic phone mode.", UnlockKind::Mode},
    {"mode.wso", "Winner Stays On", "Winner Stays On mode.", UnlockKind::Mode},
    {"mode.chonk", "Survival of the Thiccest", "Survival of the Thiccest mode.", UnlockKind::Mode},
    {"mode.crossing", "Chicken Crossing", "Chicken Crossing mode.", UnlockKind::Mode},
    {"mode.compendium", "Compendium", "The games compendium.", UnlockKind::Mode},
    {"game.ladders", "Ladders", "Snakes and ladders board game.", UnlockKind::Game},
    {"snake.mamba", "Mamba", "A snake you can play as.", UnlockKind::Character},
    {"snake.viper", "Viper", "A snake you can play as.", UnlockKind::Character},
    {"snake.rattler", "Rattler", "A snake you can play as.", UnlockKind::Character},
    {"snake.tube", "Tube", "A snake you can play as.", UnlockKind::Character},
    {"snake.wriggler", "Wriggler", "A snake you can play as.", UnlockKind::Character},
    {"snake.stringlet", "Stringlet", "A snake you can play as.", UnlockKind::Character},
    {"snake.maggot", "Maggot", "A snake you can play as.", UnlockKind::Character},
    {"snake.classic", "3210", "A snake that remembers when phones had buttons.", UnlockKind::Character},
    {"width.2", "2\u00d7 width", "Adventure maximum width: 2\u00d7.", UnlockKind::Width},
    {"width.4", "4\u00d7 width", "Adventure maximum width: 4\u00d7.", UnlockKind::Width},
    {"width.6", "6\u00d7 width", "Adventure maximum width: 6\u00d7.", UnlockKind::Width},
    {"width.8", "8\u00d7 width", "Adventure maximum width: 8\u00d7.", UnlockKind::Width},
}};

// The row of the id, or null.
const Unlockable* find_unlockable(std::string_view id);

}  // namespace qarto::profile

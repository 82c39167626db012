// The menus' reading and writing of the shell scene: what a row or page
// says it does, the gating of rows and cards by the profile's unlocks, the
// static and preview of a locked card, the highlight of the selected row and
// the texts of the carousel pages. These work on the scene, the profile and
// the selection alone; `Director::sync_menu_page` runs them in its phases.
// Writing a value a node already holds changes nothing, so a menu in steady
// state leaves the scene's content version (and the renderer's caches) still.
//
//   node reads        node_unlock, node_action, node_disabled, page_activate_action
//   writes            set_node_text_by_name
//   sync pieces       sync_unlocks, sync_locked_card_media, sync_row_styles,
//                     modes_title_text, compendium_dice_text
//   characters        available_characters, player_preview_choice,
//                     member_shown_by (the mugshots are posed by the
//                     Director, mugshot.cpp)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/game/session/cast.hpp"
#include "qarto/profile/profile.hpp"
#include "qarto/settings/settings.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/render/color.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::shell {

// ---- node reads ------------------------------------------------------------------

// "gui.unlock" trimmed; none for a missing node, a non-string or a blank text.
std::optional<std::string> node_unlock(const qartore::scene::Scene& scene, qartore::core::NodeId node);
// "gui.action" as stored (not trimmed), "" when missing or not a string; none
// for a missing node.
std::optional<std::string> node_action(const qartore::scene::Scene& scene, qartore::core::NodeId node);
// "gui.enabled" holds the bool false. A missing node, attribute or non-bool
// counts as enabled, unlike the widgets' own reading.
bool node_disabled(const qartore::scene::Scene& scene, qartore::core::NodeId node);
// The page's "page.activate" string; none when missing, not a string, or blank.
std::optional<std::string> page_activate_action(const qartore::scene::Scene& scene, qartore::core::NodeId page);

// ---- writes ----------------------------------------------------------------------

// "gui.text" of the node of that name; a missing node or refused write is ignored.
void set_node_text_by_name(qartore::scene::Scene& scene, std::string_view name, std::string_view text);

// ---- sync pieces -----------------------------------------------------------------

// The highlight of the selected row, and the colours of the others.
inline constexpr qartore::render::Color selected_row_fg{0, 0, 0};
inline constexpr qartore::render::Color selected_row_bg{0, 128, 128};
inline constexpr qartore::render::Color plain_row_fg{255, 255, 255};

// Every node with an unlock id gets "gui.enabled" = whether the profile may
// use it; the others keep what the scene says.
void sync_unlocks(qartore::scene::Scene& scene, const profile::Profile& profile,
                  std::span<const qartore::core::NodeId> nodes);
// For every node with an unlock id: "effect.active" of "<name>.static" and
// the hidden flag of "<name>.viewport" follow whether the node is disabled.
// Snow runs only on the nodes `near_view` marks (all when it is empty): live
// snow redraws its page every frame, seen or not.
void sync_locked_card_media(qartore::scene::Scene& scene, std::span<const qartore::core::NodeId> nodes,
                            const std::vector<bool>& near_view = {});
// Rows whose "gui.font" is not "plain" keep their colours; the others, with
// all their descendants unless the row is a carousel card, get the
// highlight when their index is `selected`, else white on no background.
void sync_row_styles(qartore::scene::Scene& scene, std::span<const qartore::core::NodeId> rows, std::uint64_t selected);
// What "modes.title" shows for the selected card: "Locked" for a disabled
// one, else its "gui.text"; none when the selection names no row.
std::optional<std::string> modes_title_text(const qartore::scene::Scene& scene,
                                            std::span<const qartore::core::NodeId> rows, std::uint64_t selected);
// "🎲 × " and the dice collected.
std::string compendium_dice_text(const profile::Profile& profile);

// ---- characters ------------------------------------------------------------------

using game::session::CastMember;

// The members the player may choose, in cast-table order: those without an
// unlock and those whose unlock the profile holds.
std::vector<CastMember> available_characters(const profile::Profile& profile);
// The member to show for the settings' character: grassy when the id names
// none or the profile lacks its unlock.
CastMember player_preview_choice(const settings::Settings& settings, const profile::Profile& profile);
// The member a snake of this skin and variant shows; grassy for any other look.
CastMember member_shown_by(std::string_view skin, std::int32_t variant);

}  // namespace qarto::shell

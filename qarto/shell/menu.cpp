/*
 * Reads what menu nodes say about themselves and writes back how they should look for a given
 * profile and selection. Locking flows through the scene: sync_unlocks stores the profile's
 * verdict in the enabled attribute, and the locked cards' media and the title then read it from
 * there, so the unlocks must be synced first. The functions keep no state of their own. The second
 * half maps cast members to settings, unlocks and snake looks, with the default member wherever
 * nothing fits.
 */
#include "qarto/shell/menu.hpp"

#include "qarto/scene/page.hpp"
#include "qarto/shell/nodes.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/button.hpp"

namespace qarto::shell {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::Scene;
using qartore::scene::SceneNode;
namespace gui = qartore::gui;

namespace {

// Null stands for a missing node as well as a missing attribute; callers that must tell them apart
// check the node themselves.
const AttributeValue* stored(const Scene& scene, NodeId node, const AttributeId& id) {
  const SceneNode* found = scene.node(node);
  return found == nullptr ? nullptr : found->stored_attribute(id);
}

// The trimmed text, or none when it is blank.
std::optional<std::string> non_blank(std::string_view text) {
  const std::string_view trimmed = qartore::core::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> string_attr(const Scene& scene, NodeId node, const AttributeId& id) {
  const AttributeValue* value = stored(scene, node, id);
  const std::string* text = value == nullptr ? nullptr : value->get_if<std::string>();
  if (text == nullptr) return std::nullopt;
  return *text;
}

}  // namespace

std::optional<std::string> node_unlock(const Scene& scene, NodeId node) {
  const auto text = string_attr(scene, node, gui::attr_gui_unlock());
  return text ? non_blank(*text) : std::nullopt;
}

std::optional<std::string> node_action(const Scene& scene, NodeId node) {
  // Checked apart, because string_attr gives none for a missing node and for a missing action
  // alike, and only the latter should become "".
  if (scene.node(node) == nullptr) return std::nullopt;
  return string_attr(scene, node, gui::attr_gui_action()).value_or("");
}

// Three cases count as not disabled: no node, no attribute, and a value of another type. Only a
// stored false locks the row.
bool node_disabled(const Scene& scene, NodeId node) {
  const AttributeValue* value = stored(scene, node, gui::attr_gui_enabled());
  const bool* enabled = value == nullptr ? nullptr : value->get_if<bool>();
  return enabled != nullptr && !*enabled;
}

std::optional<std::string> page_activate_action(const Scene& scene, NodeId page) {
  const auto text = string_attr(scene, page, qarto::scene::attr_page_activate());
  return text ? non_blank(*text) : std::nullopt;
}

void set_node_text_by_name(Scene& scene, std::string_view name, std::string_view text) {
  set_node_attr(scene, name, gui::attr_gui_text(), AttributeValue::string(std::string(text)));
}

void sync_unlocks(Scene& scene, const profile::Profile& profile, std::span<const NodeId> nodes) {
  for (const NodeId node : nodes) {
    const auto unlock = node_unlock(scene, node);
    // Writes true as well as false, so a row opens again at the next sync once the profile gains
    // the unlock. This overwrites whatever the scene had stored for such a node.
    if (unlock) set_node_attr(scene, node, gui::attr_gui_enabled(), AttributeValue(profile.can_access(*unlock)));
  }
}

// Takes the lock from the enabled attribute, not from the profile, so it shows the state the last
// sync_unlocks left. `near_view` runs parallel to `nodes`, matched by index.
void sync_locked_card_media(Scene& scene, std::span<const NodeId> nodes, const std::vector<bool>& near_view) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const NodeId node = nodes[i];
    const SceneNode* found = scene.node(node);
    if (found == nullptr || !node_unlock(scene, node)) continue;
    const bool locked = node_disabled(scene, node);
    // An index past the end of `near_view` counts as near, which is how an empty vector comes to
    // mean all cards.
    const bool near = i >= near_view.size() || near_view[i];
    const std::string name = found->attr_string(qartore::scene::attr_node_name(), "");
    set_node_attr(scene, name + ".static", qartore::effect::attr_effect_active(), AttributeValue(locked && near));
    // Distance plays no part here: a locked card far from view has its static stopped, yet its
    // preview stays hidden.
    if (const auto preview = scene.find_by_name(name + ".viewport")) scene.node_mut(*preview)->set_hidden(locked);
  }
}

// An index past the last row is no error; it simply leaves all rows without the highlight.
void sync_row_styles(Scene& scene, std::span<const NodeId> rows, std::uint64_t selected) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SceneNode* row = scene.node(rows[i]);
    // A row that stores no font counts as plain and is coloured.
    if (row != nullptr && row->attr_string(gui::attr_gui_font(), "plain") != "plain") continue;
    const bool highlighted = i == selected;
    const AttributeValue fg(highlighted ? selected_row_fg : plain_row_fg);
    // The empty colour is written to unselected rows too, since otherwise the old highlight would
    // stay behind when the selection moves on.
    const AttributeValue bg(highlighted ? qartore::render::OptionalColor(selected_row_bg)
                                        : qartore::render::OptionalColor());
    set_node_attr(scene, rows[i], gui::attr_gui_fg(), fg);
    set_node_attr(scene, rows[i], gui::attr_gui_bg(), bg);
    if (row == nullptr || row->node_type() == gui::carousel_card_type()) continue;
    for (const NodeId below : scene.descendants(rows[i])) {
      set_node_attr(scene, below, gui::attr_gui_fg(), fg);
      set_node_attr(scene, below, gui::attr_gui_bg(), bg);
    }
  }
}

std::optional<std::string> modes_title_text(const Scene& scene, std::span<const NodeId> rows,
                                            std::uint64_t selected) {
  // The index is not wrapped here. sync_menu_page_now has already reduced it by the row count; any
  // other caller gets none for an index out of range.
  if (selected >= rows.size()) return std::nullopt;
  const NodeId row = rows[static_cast<std::size_t>(selected)];
  if (scene.node(row) != nullptr && node_disabled(scene, row)) return "Locked";
  // A row without text gives "" and not none, so the caller clears the title instead of leaving
  // the previous card's text there.
  return string_attr(scene, row, gui::attr_gui_text()).value_or("");
}

std::string compendium_dice_text(const profile::Profile& profile) {
  return "🎲 × " + std::to_string(profile.counters.dice_collected);
}

namespace {

// Meant for ids fixed in the code. An id from the settings may name no member and must go through
// cast_member directly, as player_preview_choice does, since a miss here is fatal.
CastMember member(std::string_view id) {
  const auto found = game::session::cast_member(id);
  // The cast table is static: a lookup of one of its own ids cannot miss.
  if (!found) qartore::core::fatal("cast member exists");
  return *found;
}

CastMember default_member() { return member(settings::default_player_character_string()); }

bool choosable(const CastMember& candidate, const profile::Profile& profile) {
  return !candidate.unlock_key || profile.has_unlock(*candidate.unlock_key);
}

}  // namespace

std::vector<CastMember> available_characters(const profile::Profile& profile) {
  std::vector<CastMember> members;
  for (const CastMember& candidate : game::session::cast_members()) {
    if (choosable(candidate, profile)) members.push_back(candidate);
  }
  return members;
}

// The fallback is for showing only: the settings keep the chosen id, so the character appears
// again once its unlock is held.
CastMember player_preview_choice(const settings::Settings& settings, const profile::Profile& profile) {
  const auto chosen = game::session::cast_member(settings.player.character);
  return chosen && choosable(*chosen, profile) ? *chosen : default_member();
}

CastMember member_shown_by(std::string_view skin, std::int32_t variant) {
  struct Look {
    std::string_view skin;
    // None: any variant of 0 or less.
    std::optional<std::int32_t> variant;
    std::string_view id;
  };
  // Each id must exist in the cast table, or the first snake with that look ends the program in
  // member().
  static constexpr Look looks[] = {
      {"flat", 6, "mamba"},       {"blocks", std::nullopt, "tube"}, {"blocks", 2, "grassy"},
      {"blocks", 3, "wriggler"},  {"skinny", 7, "stringlet"},       {"scales", 5, "maggot"},
      {"stripes", 1, "viper"},    {"classic", std::nullopt, "classic"}, {"triangle", 4, "rattler"},
  };
  for (const Look& look : looks) {
    // Entries without a variant match 0 and below, and the numbered ones are all positive, so no
    // two entries for a skin overlap. "blocks" with 0 gives tube and with 2 grassy, while "blocks"
    // with 1 matches nothing and falls to the default member.
    if (look.skin == skin && (look.variant ? variant == *look.variant : variant <= 0)) return member(look.id);
  }
  return default_member();
}

}  // namespace qarto::shell

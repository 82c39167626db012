/*
 * Turns the profile's achievements and unlocks into menu rows and applies the toggles those rows
 * ask for. A sync goes from the top page's viewer to its page number, from that to the list of
 * rows and their container, and then makes the missing nodes and rewrites the labels. A toggle
 * changes the profile first, raises its dirty flag only when something changed, and then syncs, so
 * marks and gated nodes are read from the new state. Node names tie the parts together: a row's
 * key finds its region again, and the key with ".label" its text.
 */
#include "qarto/shell/debug_page.hpp"

#include <algorithm>

#include "qarto/shell/director.hpp"
#include "qarto/shell/menu.hpp"
#include "qarto/shell/nodes.hpp"
#include "qarto/shell/teletext.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/teletext/page_numbers.hpp"
#include "qartore/teletext/viewer/ids.hpp"

namespace qarto::shell {

using profile::UnlockKind;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::Scene;
namespace gui = qartore::gui;

namespace {

std::string_view category_name(UnlockKind kind) {
  switch (kind) {
    case UnlockKind::World: return "world";
    case UnlockKind::Mode: return "mode";
    case UnlockKind::Character: return "snake";
    case UnlockKind::Game: return "game";
    case UnlockKind::Width: return "width";
  }
  // Reached only by a value outside the five cases; as the switch has no default, a compiler can
  // warn when a kind is added.
  return "world";
}

std::string_view mark(bool on) { return on ? "[x]" : "[ ]"; }

// The rows are drawn in a teletext font, whose set has no multiplication
// sign ("2\u00d7 width" would read "2? width"): the letter x stands in for it.
std::string in_page_set(std::string text) {
  static constexpr std::string_view times = "\u00d7";
  // The sign takes more than one byte in UTF-8 and shrinks to one, so the search goes on at the
  // byte just after the x: "2× 3×" becomes "2x 3x".
  for (auto at = text.find(times); at != std::string::npos; at = text.find(times, at + 1)) {
    text.replace(at, times.size(), "x");
  }
  return text;
}

std::vector<DebugRow> unlock_rows(const profile::Profile& profile, auto&& on_page) {
  std::vector<DebugRow> rows;
  for (const profile::Unlockable& unlockable : profile::UNLOCKABLES) {
    if (!on_page(unlockable.kind)) continue;
    rows.push_back({"debug.unlock." + std::string(unlockable.id), "unlock:" + std::string(unlockable.id),
                    unlock_debug_label(unlockable, profile.has_unlock(unlockable.id))});
  }
  return rows;
}

// The region of a row and its label, as internal nodes of the container.
void make_row_nodes(Scene& scene, const qartore::scene::TypeRegistry& registry, NodeId container,
                    const DebugRow& row, std::int32_t index) {
  const auto specs_of = [&](const qartore::attributes::NodeTypeId& type) {
    const auto* registration = registry.node_type(type);
    // An unregistered type yields no attribute specs rather than a failure.
    return registration == nullptr ? std::vector<qartore::attributes::AttributeSpec>{} : registration->specs;
  };
  const auto region = scene.add_internal_typed_node(container, qartore::teletext::viewer::teletext_region_type(),
                                                    {0, index, 0}, {{0, 0, 0}, {76, 1, 1}},
                                                    specs_of(qartore::teletext::viewer::teletext_region_type()));
  if (!region) return;
  scene.node_mut(*region)->set_layer(100);
  // sync_debug_rows looks for this name; without it each sync would add the row once more.
  set_node_attr(scene, *region, qartore::scene::attr_node_name(), AttributeValue::string(row.key));
  set_node_attr(scene, *region, gui::attr_gui_action(), AttributeValue::string(row.action));
  const auto label = scene.add_internal_typed_node(*region, gui::label_type(), {2, 0, 0}, {{0, 0, 0}, {74, 1, 1}},
                                                   specs_of(gui::label_type()));
  if (!label) return;
  scene.node_mut(*label)->set_layer(1);
  // The suffix must match the one sync_debug_rows writes the text by; the label is given no text
  // until then.
  set_node_attr(scene, *label, qartore::scene::attr_node_name(), AttributeValue::string(row.key + ".label"));
  set_node_attr(scene, *label, gui::attr_gui_font(), AttributeValue::string("wideterm"));
  set_node_attr(scene, *label, gui::attr_gui_fg(), AttributeValue(qartore::render::Color{255, 255, 255}));
  set_node_attr(scene, *label, gui::attr_gui_bg(), AttributeValue(qartore::render::OptionalColor()));
}

}  // namespace

std::string achievement_debug_label(const profile::Achievement& achievement, bool earned) {
  std::string label = std::string(mark(earned)) + " " + in_page_set(std::string(achievement.title));
  if (achievement.hidden) label += " (hidden)";
  return label;
}

std::string unlock_debug_label(const profile::Unlockable& unlockable, bool unlocked) {
  return std::string(mark(unlocked)) + " " + in_page_set(std::string(unlockable.title)) + " (" +
         std::string(category_name(unlockable.kind)) + ")";
}

std::optional<DebugPageRows> debug_rows_for_page(std::uint16_t code, const profile::Profile& profile) {
  // Page codes hold one decimal digit per hexadecimal digit, so page 620 is 0x620, not the number
  // 620.
  switch (code) {
    case 0x620: {
      DebugPageRows page{"debug.rows", {}};
      for (const profile::Achievement& achievement : profile::ACHIEVEMENTS) {
        page.rows.push_back({"debug.achievement." + std::string(achievement.id),
                             "achievement:" + std::string(achievement.id),
                             achievement_debug_label(achievement, profile.has_earned(achievement.id))});
      }
      return page;
    }
    // The unlock pages share one container name and split the five kinds among them, each kind on
    // one page: modes and games here, characters on 0x622, worlds and widths on 0x623.
    case 0x621:
      return DebugPageRows{"debug.unlock.rows", unlock_rows(profile, [](UnlockKind kind) {
                             return kind == UnlockKind::Mode || kind == UnlockKind::Game;
                           })};
    case 0x622:
      return DebugPageRows{"debug.unlock.rows",
                           unlock_rows(profile, [](UnlockKind kind) { return kind == UnlockKind::Character; })};
    case 0x623: {
      DebugPageRows page{"debug.unlock.rows", unlock_rows(profile, [](UnlockKind kind) {
                           return kind == UnlockKind::World || kind == UnlockKind::Width;
                         })};
      // These two rows are actions without a mark; coming last, they leave the unlock rows their
      // indices from 0, which set the rows' places.
      page.rows.push_back({"debug.reset_ladders", "ladders:reset", "Reset Ladders save"});
      page.rows.push_back({"debug.roadtest", "mode:game/roadtest_session.json", "Road traffic test"});
      return page;
    }
    default: return std::nullopt;
  }
}

void sync_debug_rows(Scene& scene, const qartore::scene::TypeRegistry& registry, NodeId container,
                     std::span<const DebugRow> rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DebugRow& row = rows[i];
    if (!scene.find_by_name(row.key)) make_row_nodes(scene, registry, container, row, static_cast<std::int32_t>(i));
    // Runs for new rows as well as old ones, since make_row_nodes writes no text into the label.
    set_node_text_by_name(scene, row.key + ".label", row.label);
  }
}

bool is_debug_unlock_id(std::string_view id) {
  return std::ranges::any_of(profile::UNLOCKABLES, [&](const auto& row) { return row.id == id; });
}

bool is_debug_achievement_id(std::string_view id) {
  return std::ranges::any_of(profile::ACHIEVEMENTS, [&](const auto& row) { return row.id == id; });
}

// ---- the Director's debug pages ----------------------------------------------------

void Director::sync_debug_page(const qartore::scene::TypeRegistry& registry, const profile::Profile& profile) {
  const auto viewer = descendant_by_type(top_page(), qartore::teletext::viewer::teletext_type());
  // A viewer or container that does not exist is no error: nothing is written, and a later sync
  // makes the rows once it is there.
  if (!viewer) return;
  const auto page = debug_rows_for_page(qartore::teletext::parse_page_number(viewer_page_number(scene, *viewer)), profile);
  if (!page) return;
  const auto container = scene.find_by_name(page->container);
  if (!container) return;
  sync_debug_rows(scene, registry, *container, page->rows);
}

void Director::toggle_debug_unlock(ShellContext& context, std::string_view id) {
  // An id from outside the table is dropped before the profile is asked or changed.
  if (!is_debug_unlock_id(id)) return;
  // One action serves both ways, by what the profile holds now; a call that reports no change
  // leaves the dirty flag as it was.
  const bool changed = context.profile.has_unlock(id) ? context.profile.revoke(id) : context.profile.grant(id);
  if (changed) context.profile_dirty = true;
  sync_debug_page(context.registry, context.profile);
  // Gated nodes may lie on pages other than the top one, so the whole scene is gone through.
  sync_all_unlocks(context.profile);
}

void Director::toggle_debug_achievement(ShellContext& context, std::string_view id) {
  if (!is_debug_achievement_id(id)) return;
  if (context.profile.has_earned(id)) {
    // Taking an achievement back queues no toast; only the earning branch does, and only when the
    // profile reports a change.
    if (context.profile.set_achievement_earned(id, false)) context.profile_dirty = true;
  } else if (context.profile.import_earned(id, profile::now_seconds())) {
    context.profile_dirty = true;
    if (const auto* achievement = profile::find_achievement(id))
      toaster.queue.push_back(ToastPerformance::achievement(achievement->title));
  }
  sync_debug_page(context.registry, context.profile);
  sync_all_unlocks(context.profile);
}

void Director::reset_debug_ladders(profile::Profile& profile, bool& profile_dirty) {
  if (profile.ladders == profile::LaddersState{}) return;
  profile.ladders = profile::LaddersState{};
  // Stamped after the assignment, which replaces the whole state and would wipe an earlier stamp.
  profile.ladders.updated_at = profile::now_seconds();
  profile_dirty = true;
}

void Director::sync_all_unlocks(const profile::Profile& profile) {
  std::vector<NodeId> nodes = scene.descendants(scene.root());
  // The root is put before its descendants so that both syncs see it too.
  nodes.insert(nodes.begin(), scene.root());
  sync_unlocks(scene, profile, nodes);
  sync_locked_card_media(scene, nodes);
}

}  // namespace qarto::shell

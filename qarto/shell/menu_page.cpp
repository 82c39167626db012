// Director::sync_menu_page with its timed phases, and the activation of the
// selected row.
#include "qarto/shell/director.hpp"
#include "qarto/shell/carousel.hpp"
#include "qarto/shell/menu.hpp"
#include "qarto/shell/settings_page.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/core/white_space.hpp"
#include "qarto/shell/debug_page.hpp"
#include "qarto/shell/row_actions.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/perf/perf.hpp"
#include "qartore/scene/layout.hpp"

namespace qarto::shell {

namespace {

bool same_settings(const settings::Settings& a, const settings::Settings& b) {
  return a.audio == b.audio && a.video == b.video && a.player == b.player;
}

}  // namespace

bool Director::MenuSynced::holds(const Director& director, const ShellContext& context) const {
  return page == director.top_page() && selected_row == director.selected_row &&
         carousel_snap == director.carousel_snap && select_seeded == director.select_seeded &&
         name_edit == director.name_edit && colour_capability == context.colour_capability &&
         detected_glyphs == context.detected_glyphs && registry == context.registry.version() &&
         scene == game::session::scene_stamp(director.scene) && same_settings(settings, context.settings) &&
         profile == context.profile;
}

void Director::sync_menu_page(ShellContext& context) {
  // A resting page is synced every frame, and a sync of the scene it left,
  // with the same selection, settings and profile, writes nothing: it runs
  // again only when something it reads changed since it last ran.
  if (menu_synced && menu_synced->holds(*this, context)) return;
  sync_menu_page_now(context);
  MenuSynced& synced = menu_synced ? *menu_synced : menu_synced.emplace();
  synced.page = top_page();
  synced.selected_row = selected_row;
  synced.carousel_snap = carousel_snap;
  synced.select_seeded = select_seeded;
  synced.name_edit = name_edit;
  synced.colour_capability = context.colour_capability;
  synced.detected_glyphs = context.detected_glyphs;
  synced.registry = context.registry.version();
  synced.scene = game::session::scene_stamp(scene);
  if (!same_settings(synced.settings, context.settings)) synced.settings = context.settings;
  if (!(synced.profile == context.profile)) synced.profile = context.profile;
}

void Director::sync_menu_page_now(ShellContext& context) {
  const NodeId page = top_page();
  const std::string name = page_name(page);
  {
    // The character select, the modes page's snake and the debug pages join
    // this phase with their own pages.
    const auto scope = qartore::perf::scope("advance.menu.page_specific");
    sync_select_from_settings(context.settings, context.profile);
    sync_debug_page(context.registry, context.profile);
    if (name == pages::modes) {
      const auto card = scene.find_by_name(pages::modes_snake);
      const auto snake = card ? descendant_by_type(*card, simulation::snake_type()) : std::nullopt;
      if (snake) write_mugshot_character(*card, snake, player_preview_choice(context.settings, context.profile));
    }
    if (name == "shell.compendium") set_node_text_by_name(scene, "compendium.dice", compendium_dice_text(context.profile));
  }
  std::vector<NodeId> rows;
  {
    const auto scope = qartore::perf::scope("advance.menu.rows");
    rows = page_rows(page);
  }
  if (rows.empty()) return;
  selected_row %= rows.size();
  {
    const auto scope = qartore::perf::scope("advance.menu.unlocks");
    sync_unlocks(scene, context.profile, rows);
  }
  {
    const auto scope = qartore::perf::scope("advance.menu.locked_media");
    // The cards far outside the strip's window keep their snow still; a
    // snap to the focused card may jump anywhere, so before it all run.
    std::vector<bool> near;
    const auto strip = top_page_carousel();
    if (strip && !carousel_snap) {
      near = carousel_cards_near_view(
          scene, strip, rows, qartore::attributes::stored_int(*scene.node(*strip), qartore::scene::attr_layout_scroll_offset_cross()));
    }
    sync_locked_card_media(scene, rows, near);
  }
  {
    const auto scope = qartore::perf::scope("advance.menu.styles");
    sync_row_styles(scene, rows, selected_row);
  }
  {
    const auto scope = qartore::perf::scope("advance.menu.page_values");
    if (name == pages::modes) {
      if (const auto title = modes_title_text(scene, rows, selected_row)) set_node_text_by_name(scene, "modes.title", *title);
    } else if (name == "shell.settings") {
      write_settings_rows(scene, rows, context.settings, context.colour_capability, name_edit, context.detected_glyphs);
    }
  }
}

IoResult<bool> Director::activate_row(ShellContext& context) {
  const auto rows = page_rows(top_page());
  if (rows.empty()) return false;
  const NodeId row = rows[selected_row % rows.size()];
  if (!node_enabled(row)) return false;
  const std::string stored = node_action(row).value_or("");
  // Only the exact text starts the name entry.
  if (stored == "settings.player_name") {
    start_name_entry(context);
    return false;
  }
  // Teletext page links, the score reset and the debug toggles are the
  // row's own forms; everything else is the runner's.
  const std::string_view action = qartore::core::trim_white_space(stored);
  if (const auto page = teletext_page_action(action)) {
    request_teletext_page(*page);
    sync_menu_page(context);
    return false;
  }
  if (const auto id = action_argument(action, "achievement:")) {
    toggle_debug_achievement(context, *id);
    sync_menu_page(context);
    return false;
  }
  if (const auto id = action_argument(action, "unlock:")) {
    toggle_debug_unlock(context, *id);
    sync_menu_page(context);
    return false;
  }
  if (action == "ladders:reset") {
    reset_debug_ladders(context.profile, context.profile_dirty);
    sync_menu_page(context);
    return false;
  }
  if (action == "settings.reset_scores") {
    const auto viewers = top_teletext_nodes();
    if (!viewers.empty() && teletext.displayed_page(viewers.front()) == 0x811) {
      context.high_scores.clear();
      context.scores_dirty = true;
      request_teletext_page(0x801);
      sync_menu_page(context);
    }
    return false;
  }
  auto quit = run_action_with_spec(action, spec::default_spec(), context.times.now);
  if (!quit) return quit;
  sync_menu_page(context);
  return *quit;
}

std::optional<std::string> Director::node_action(NodeId node) const { return shell::node_action(scene, node); }

std::optional<std::string> Director::page_activate_action(NodeId page) const {
  return shell::page_activate_action(scene, page);
}

}  // namespace qarto::shell

// The Assets workspace as the core sees it: each of the core's questions
// answered from the workspace's own operations, and the events on its own
// widgets, recognised by their shell node names.
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "qarto/editor/assets/assets.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/scene/layout.hpp"

namespace qarto::editor {

namespace {

using qartore::core::NodeId;
using qartore::scene::PointerButton;
using qartore::scene::SceneEventKind;

// Answers the core's calls by handing them to the asset tree, the import sheet and the audio
// player, and turns events on the workspace's own widgets into changes of the browser state.
// Widgets are looked up by shell name at each use, so no node id is kept here. The tree's rows are
// computed from the search text and the kind tab, so the handlers that change either also drop
// `asset_highlight`, whose row number would no longer mean the same row. An open import sheet
// comes first: it holds the focus and takes Escape before the filter does.
constexpr std::array<NamedStop, 4> asset_stops{{
    {"editor.asset_filter", "filter"},
    {"editor.asset_kinds", "asset kinds"},
    {"editor.asset_width", "results width"},
    {"editor.asset_tree", "assets"},
}};

// The asset sidebar between its narrow 32 columns and half the screen (32 to 72).
void toggle_asset_sidebar(EditorCore& app, NodeId button) {
  const auto sidebar = app.shell.find_by_name("editor.asset_sidebar");
  if (!sidebar) return;
  const auto* node = app.shell.node(*sidebar);
  const auto* root = app.shell.node(app.shell.root());
  if (node == nullptr || root == nullptr) return;
  // The stored width is itself the state: 32 or less reads as narrow, and so does a sidebar with
  // no stored width. No separate flag can disagree with what is on screen.
  const std::int32_t width = qartore::attributes::stored_int(*node, qartore::scene::attr_layout_fixed_main(), 32);
  const bool widen = width < 33;
  // A root 120 columns wide gives 60; one of 200 gives 100, cut to 72.
  const std::int32_t wide = std::clamp(root->effective_bounds().size.width / 2, 32, 72);
  app.set_node_int(*sidebar, qartore::scene::attr_layout_fixed_main(), widen ? wide : 32);
  app.set_node_string(button, qartore::gui::attr_gui_text(), widen ? "< Narrow results" : "Widen results >");
}

}  // namespace

// The first failure ends the sync and is returned, leaving the later widgets unsynced.
EditorResult<> AssetsWorkspace::sync_workspace_widgets(const qartore::scene::TypeRegistry& registry) {
  if (auto synced = sync_asset_tree(registry); !synced) return synced;
  if (auto synced = sync_asset_actions(registry); !synced) return synced;
  return ensure_asset_preview_content(registry);
}

// The steps share one `drawn` map, and the first error skips those after it.
EditorResult<> AssetsWorkspace::render_workspace_widgets(const qartore::scene::TypeRegistry& registry,
                                                         const qartore::renderer::RenderContext& frame,
                                                         OverrideMap& drawn) {
  if (auto done = render_asset_tree(registry, frame, drawn); !done) return done;
  if (auto done = render_asset_preview(registry, frame, drawn); !done) return done;
  if (auto done = render_asset_preview_canvas(registry, frame, drawn); !done) return done;
  return render_asset_details(registry, frame, drawn);
}

std::optional<std::pair<std::string, bool>> AssetsWorkspace::workspace_file() const { return std::nullopt; }

// An empty result is a success: this workspace has no file of its own, so the store is not
// touched.
DocumentResult<> AssetsWorkspace::save_workspace_file(const qartore::assets::AssetStore&) { return {}; }

std::optional<DocumentResult<>> AssetsWorkspace::apply_workspace_command(const qartore::assets::AssetStore&,
                                                                         EditorCommand) {
  return std::nullopt;
}

// `path` only chooses the case. Both actions work on `selected_asset`, so the caller must have
// selected `path` first; playing also needs its preview to be there.
void AssetsWorkspace::open_workspace_asset(const qartore::assets::AssetStore& store, const std::string& path) {
  switch (asset_opening(store, path)) {
    case AssetOpening::Sound:
      play_selected_audio(store, false);
      return;
    case AssetOpening::SourceImage:
      request_import_sprite();
      return;
    default:
      return;
  }
}

// True when the press was used. Each press undoes one step, so leaving a sheet that is still
// converting takes two.
bool AssetsWorkspace::cancel_workspace_step(qartore::gui::GuiState& gui) {
  if (import_sheet) {
    // A conversion running for the sheet goes first; the sheet at the next press.
    if (import_job) {
      stop_import_job();
    } else {
      cancel_import_sheet(gui);
    }
    return true;
  }
  if (active_workspace != static_cast<std::uint32_t>(Workspace::Assets) || asset_search.empty()) return false;
  const auto filter = shell.find_by_name("editor.asset_filter");
  if (!filter) return false;
  // The search and the input's text are separate copies, so both are emptied: clearing one alone
  // would show a text that no longer filters, or filter by a text no longer shown. The caret goes
  // to 0 because its old place may lie past the end of the empty text.
  asset_search.clear();
  asset_highlight.reset();
  set_node_string(*filter, qartore::gui::attr_gui_text(), "");
  set_node_int(*filter, qartore::gui::attr_gui_caret(), 0);
  status = "filter cleared";
  return true;
}

std::vector<std::pair<NodeId, std::string_view>> AssetsWorkspace::workspace_focus_stops() const {
  auto stops = named_stops(asset_stops);
  // The actions row is rebuilt as its content changes, so its first button is looked up at each
  // call instead of being remembered. A row without buttons adds no stop.
  if (const auto actions = shell.find_by_name("editor.asset_actions")) {
    if (const auto first = first_descendant_of_type(*actions, qartore::gui::button_type())) {
      stops.emplace_back(*first, "asset actions");
    }
  }
  return stops;
}

std::vector<FocusGroup> AssetsWorkspace::workspace_focus_groups() const { return {}; }

void AssetsWorkspace::workspace_focus_moved() {}

bool AssetsWorkspace::handle_workspace_event(qartore::gui::GuiState&, const qartore::scene::SceneEvent&) {
  return false;
}

// An engaged result means the event was handled here, even when it holds an error; `nullopt`
// leaves the event to the core.
std::optional<EditorResult<>> AssetsWorkspace::dispatch_workspace_event(const qartore::scene::TypeRegistry& registry,
                                                                        const qartore::assets::AssetStore& store,
                                                                        const qartore::scene::SceneEvent& event) {
  // Every name is looked up before anything acts, as the core's rules do.
  const auto is = [&, target = event.target](std::string_view name) {
    // A name the shell does not hold matches no event.
    const auto found = shell.find_by_name(name);
    return found && *found == target;
  };
  const bool on_width = is("editor.asset_width");
  const bool on_kinds = is("editor.asset_kinds");
  const bool on_tree = is("editor.asset_tree");
  const bool on_filter = is("editor.asset_filter");

  if (const auto* action = event.kind.get_if<SceneEventKind::Action>()) {
    if (on_width) {
      toggle_asset_sidebar(*this, event.target);
      return EditorResult<>{};
    }
    if (on_kinds) {
      // The tab's index is stored as the kind without any mapping, so the order of the tabs in the
      // shell must stay that of `asset_kind_tab`, where 3 is audio.
      asset_kind_tab = action->index;
      asset_highlight.reset();
      return EditorResult<>{};
    }
    // The tree's own "select" comes from the arrow keys: walking past a
    // folder must not unfold it, nor Down on the last row open a file, so
    // it only highlights and Enter acts. A click still selects and acts.
    if (on_tree) {
      if (action->action == "select") {
        highlight_asset_index(store, action->index);
        return EditorResult<>{};
      }
      return apply_asset_action(registry, store, action->action, action->index);
    }
    return std::nullopt;
  }
  // The typed text is the search as it stands, blanks and all; the count is
  // what the list now shows.
  if (const auto* change = event.kind.get_if<SceneEventKind::ValueChanged>()) {
    const auto* text = change->value.get_if<std::string>();
    if (!on_filter || text == nullptr) return std::nullopt;
    // Stored before `asset_rows` runs below, because the rows are computed from the current
    // search; otherwise the count would lag one edit behind. A text of blanks alone is stored too,
    // but leaves the status line as it was.
    asset_search = *text;
    asset_highlight.reset();
    if (!qartore::core::trim_white_space(asset_search).empty()) {
      status = fmt::format("{} matching assets; esc clears the filter", asset_rows().size());
    }
    return EditorResult<>{};
  }
  if (const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>()) {
    if (!on_tree || pointer->button != PointerButton::Primary) return std::nullopt;
    // The pointer's y serves as the row number, and each phase is passed on: the tree's handler
    // decides which of them acts.
    return handle_tree_pointer(registry, store, event.target, pointer->phase, pointer->position.y,
                               pointer->modifiers);
  }
  return std::nullopt;
}

std::optional<std::optional<qartore::render::Color>> AssetsWorkspace::brush_colour(bool) const {
  return std::nullopt;
}

bool AssetsWorkspace::set_brush_colour(bool, std::optional<qartore::render::Color>) { return false; }

bool AssetsWorkspace::handle_overlay_event(const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui,
                                           const qartore::scene::SceneEvent& event) {
  return handle_import_sheet_event(store, gui, event);
}

EditorResult<> AssetsWorkspace::mount_workspace_overlay(const qartore::scene::TypeRegistry& registry,
                                                        qartore::gui::GuiState& gui) {
  return flush_pending_import_sheet(registry, gui);
}

// A sheet that is requested but not yet mounted does not hold the focus.
bool AssetsWorkspace::holds_focus() const { return import_sheet.has_value(); }

std::optional<EditorResult<>> AssetsWorkspace::apply_global_command(const qartore::scene::TypeRegistry& registry,
                                                                    const qartore::assets::AssetStore& store,
                                                                    EditorCommand command) {
  // A command listed here counts as taken even when its action can only refuse on the status line,
  // as playing does with nothing selected.
  switch (command) {
    case EditorCommand::PlaySfxAsset:
      play_selected_audio(store, false);
      return EditorResult<>{};
    case EditorCommand::PlayMusicAsset:
      play_selected_audio(store, true);
      return EditorResult<>{};
    case EditorCommand::PauseMusic:
      pause_music();
      return EditorResult<>{};
    case EditorCommand::ResumeMusic:
      resume_music();
      return EditorResult<>{};
    case EditorCommand::StopMusic:
      stop_music();
      return EditorResult<>{};
    case EditorCommand::ImportSprite:
      request_import_sprite();
      return EditorResult<>{};
    case EditorCommand::OpenAsset:
      return open_selected_asset(registry, store);
    default:
      return std::nullopt;
  }
}

std::optional<EditorResult<>> AssetsWorkspace::answer_workspace_question(
    const qartore::assets::AssetStore& store, const ChoiceTarget& target,
    const qartore::attributes::AttributeValue* picked) {
  const auto* over = std::get_if<ChoiceTarget::ImportOver>(&target.value);
  if (over == nullptr) return std::nullopt;
  const auto* text = picked != nullptr ? picked->get_if<std::string>() : nullptr;
  const auto values = import_sheet_values();
  // The sheet may have changed its stem since the question was asked.
  if (text == nullptr || *text != "replace" || !values || values->stem != over->stem) {
    status = "cellarize: nothing replaced";
    return EditorResult<>{};
  }
  // True skips only the question; the sheet's other checks run again. The returned flag can be
  // dropped because a refusal has already set the status.
  commit_import_files(store, true);
  return EditorResult<>{};
}

void AssetsWorkspace::assets_listed(bool selection_gone) {
  // Row numbers of the old listing may stand for other assets in the new one.
  asset_highlight.reset();
  // Without a preview `play_selected_audio` also refuses, so an asset that has gone is not played.
  if (selection_gone) asset_preview.reset();
}

void AssetsWorkspace::show_assets_of_kind(std::int32_t kind_tab) {
  asset_kind_tab = kind_tab;
  // An old search could hide the very assets asked for, so it is emptied both here and in the
  // input.
  asset_search.clear();
  asset_highlight.reset();
  if (const auto filter = shell.find_by_name("editor.asset_filter")) {
    set_node_string(*filter, qartore::gui::attr_gui_text(), "");
  }
  select_workspace(static_cast<std::int32_t>(Workspace::Assets));
  // Set after the workspace switch, so the filter gets the focus whatever that call does to
  // `pending_focus`.
  pending_focus = shell.find_by_name("editor.asset_filter");
}

}  // namespace qarto::editor

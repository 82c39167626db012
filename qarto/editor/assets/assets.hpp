// The Assets workspace: the asset browser (a folder tree or a filtered flat
// list of the store's listing, a preview of the highlighted asset with its
// details, the actions row), the import sheet that turns a source image into
// a sprite off the frame thread, and auditioning sounds. Opening an asset
// sends it to the workspace that edits its kind, through the core.
//
// May use: the editor's core (`qarto/editor`) and the engine's asset, image,
// sprite import, teletext and rendering modules, the game's glyph conversion
// and audio. Never another workspace: what the core needs of it goes through
// `WorkspaceRoom` (qarto/editor/workspace.hpp), and what the others need of
// it (the kind a texture is chosen from, the selected asset) through the core.
//
//   asset_browser.hpp  kinds, listing entries and previews, with no editor
//   import.hpp         the import sheet's values and its conversion job
//   assets_room.cpp    the core's questions answered, and the dispatch of its widgets
//   asset_tree.cpp     rows, actions and opening
//   asset_widgets.cpp  sync and drawing
//   import.cpp         the import sheet
//   audio.cpp          auditioning
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/audio/backend.hpp"
#include "qarto/editor/assets/asset_browser.hpp"
#include "qarto/editor/assets/import.hpp"
#include "qarto/editor/background_job.hpp"
#include "qarto/editor/core.hpp"
#include "qarto/editor/workspace.hpp"

namespace qarto::editor {

class AssetsWorkspace : public virtual EditorCore, public WorkspaceRoom {
 public:
  // ---- what the core asks of the workspace (assets_room.cpp) ----

  EditorResult<> sync_workspace_widgets(const qartore::scene::TypeRegistry& registry) override;
  EditorResult<> render_workspace_widgets(const qartore::scene::TypeRegistry& registry,
                                          const qartore::renderer::RenderContext& frame, OverrideMap& drawn) override;
  // None: the status bar names the scene document here, as the core does.
  std::optional<std::pair<std::string, bool>> workspace_file() const override;
  DocumentResult<> save_workspace_file(const qartore::assets::AssetStore& store) override;
  // None: the document's commands are the core's here.
  std::optional<DocumentResult<>> apply_workspace_command(const qartore::assets::AssetStore& store,
                                                          EditorCommand command) override;
  // A sound plays; an image gets the import sheet.
  void open_workspace_asset(const qartore::assets::AssetStore& store, const std::string& path) override;
  // The import sheet's running conversion, then the sheet (any workspace);
  // then, in the Assets workspace, the filter's text.
  bool cancel_workspace_step(qartore::gui::GuiState& gui) override;
  std::vector<std::pair<qartore::core::NodeId, std::string_view>> workspace_focus_stops() const override;
  std::vector<FocusGroup> workspace_focus_groups() const override;
  void workspace_focus_moved() override;
  bool handle_workspace_event(qartore::gui::GuiState& gui, const qartore::scene::SceneEvent& event) override;
  // The results width button, the kind tabs, the asset tree's actions and
  // pointer, and the filter's text.
  std::optional<EditorResult<>> dispatch_workspace_event(const qartore::scene::TypeRegistry& registry,
                                                         const qartore::assets::AssetStore& store,
                                                         const qartore::scene::SceneEvent& event) override;
  std::optional<std::optional<qartore::render::Color>> brush_colour(bool background) const override;
  bool set_brush_colour(bool background, std::optional<qartore::render::Color> colour) override;
  // The import sheet is the workspace's overlay.
  bool handle_overlay_event(const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui,
                            const qartore::scene::SceneEvent& event) override;
  EditorResult<> mount_workspace_overlay(const qartore::scene::TypeRegistry& registry,
                                         qartore::gui::GuiState& gui) override;
  bool holds_focus() const override;
  // Auditioning, importing and opening the selected asset.
  std::optional<EditorResult<>> apply_global_command(const qartore::scene::TypeRegistry& registry,
                                                     const qartore::assets::AssetStore& store,
                                                     EditorCommand command) override;
  // Whether to replace the sprite at the sheet's stem.
  std::optional<EditorResult<>> answer_workspace_question(const qartore::assets::AssetStore& store,
                                                          const ChoiceTarget& target,
                                                          const qartore::attributes::AttributeValue* picked) override;
  void assets_listed(bool selection_gone) override;
  void show_assets_of_kind(std::int32_t kind_tab) override;

  // ---- the asset tree (asset_tree.cpp) and the import sheet (import.cpp) ----


  // The rows the asset tree shows now: the folder tree, or while a search
  // or a kind tab filters, the flat list. Never stored, so a row index
  // means something only against the same browser state.
  std::vector<TreeRow> asset_rows() const;
  // "open", "select" (a second select of the highlighted row opens it, a
  // folder toggles), "expand" or "collapse" on a row; other texts do nothing.
  EditorResult<> apply_asset_action(const qartore::scene::TypeRegistry& registry,
                                    const qartore::assets::AssetStore& store, std::string_view action,
                                    std::int32_t index);
  // A folder clears the selection; an asset is selected and previewed, and
  // an open import sheet goes away. Rows that do not exist are ignored.
  void highlight_asset_index(const qartore::assets::AssetStore& store, std::int32_t index);
  // The asset at `path` selected and previewed as a highlighted row is,
  // whether or not a row shows it now. An image's preview is made off the
  // frame thread (a large one takes seconds to decode) and shown by the
  // frame that finds it done; until then there is none.
  void select_asset(const qartore::assets::AssetStore& store, const std::string& path);
  // Once a frame: the selected image's preview, once it is made.
  void poll_asset_preview();
  // The preview of `path`, or none while an image's is being made.
  std::optional<AssetPreview> load_asset_preview_later(const qartore::assets::AssetStore& store,
                                                       const std::string& path);
  // Selects `path` and opens it by its kind, as activating its row would:
  // how the command line's document is opened.
  EditorResult<> open_asset(const qartore::scene::TypeRegistry& registry, const qartore::assets::AssetStore& store,
                            const std::string& path);
  // A folder folds or unfolds; an asset row opens the selected asset.
  EditorResult<> activate_asset_index(const qartore::scene::TypeRegistry& registry,
                                      const qartore::assets::AssetStore& store, std::int32_t index);
  // Folds or unfolds a folder row; subfolders keep their own state.
  void set_asset_directory_expanded(std::int32_t index, bool expanded);
  // Sends the selected asset where its kind is edited: a texture to the
  // Texture workspace, a teletext service to Teletext, a scene document to
  // Page (asking first about unsaved edits), an image to the import sheet; a
  // sound is played.
  EditorResult<> open_selected_asset(const qartore::scene::TypeRegistry& registry,
                                     const qartore::assets::AssetStore& store);
  // A release over the asset tree selects its row (a second one opens it);
  // the other trees are the Page workspace's.
  EditorResult<> handle_tree_pointer(const qartore::scene::TypeRegistry& registry,
                                     const qartore::assets::AssetStore& store, qartore::core::NodeId tree,
                                     qartore::scene::PointerPhase phase, std::int32_t row,
                                     qartore::scene::EventModifiers modifiers);

  // Asks for the import sheet on the selected PNG; it is mounted with the
  // end of the event batch.
  void request_import_sprite();
  // Mounts the requested sheet in the asset preview panel, replacing an
  // open one. A node that cannot be made ends it with nothing left behind.
  EditorResult<> flush_pending_import_sheet(const qartore::scene::TypeRegistry& registry, qartore::gui::GuiState& gui);
  std::optional<ImportSheetValues> import_sheet_values() const;
  // The stem, then the width: the sheet's error and whether import is enabled.
  void validate_import_sheet();
  // Validates and starts converting a fresh preview off the frame thread,
  // in place of one still converting; a failure keeps the last one.
  void regenerate_import_preview();
  // Starts converting the full set off the frame thread; the frame that
  // finds it done writes it, selects the new sprite and closes the sheet.
  // Every failure is told on the status line and keeps the sheet. A sprite
  // already at the stem is replaced only once the person said so
  // (`replace`): else a question opens and nothing is written.
  void commit_import_sheet(const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui);
  // As `commit_import_sheet`; true when the conversion started.
  bool commit_import_files(const qartore::assets::AssetStore& store, bool replace);
  // Once a frame: the running conversion's stage and progress on the status
  // line, or, once it is done, what it made applied to the sheet.
  void poll_import_job(const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui);
  // Waits for the running conversion and applies it as a frame would.
  void wait_for_import_job(const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui);
  // Stops the running conversion: nothing of it is kept, the sheet stays.
  void stop_import_job();
  // Removes the sheet, if any, and stops its conversion; the status stays.
  void close_import_sheet();
  // Replaces the running conversion with one of `values`; false when no
  // thread could be had for it.
  bool start_import_job(ImportJob::Kind kind, const ImportSheetValues& values);
  // A whole set is being converted for saving.
  bool importing() const;
  // Writes a converted set, selects its sprite and closes the sheet; true
  // when it was written.
  bool finish_import(const qartore::assets::AssetStore& store, const ImportSheetValues& values,
                     const qartore::sprite_import::SpriteSet& set);
  // The cancel button and Escape.
  void cancel_import_sheet(qartore::gui::GuiState& gui);
  // A shell node's "gui.text", or empty.
  std::string shell_input_text(qartore::core::NodeId node) const;
  // The sheet's own widget events; true when the event was one of them.
  bool handle_import_sheet_event(const qartore::assets::AssetStore& store, qartore::gui::GuiState& gui,
                                 const qartore::scene::SceneEvent& event);

  // ---- the widgets (asset_widgets.cpp) ----

  // The tree's rows and
  // its selection (the selected asset's row, or the selected node's).
  EditorResult<> sync_asset_tree(const qartore::scene::TypeRegistry& registry);
  // The actions row for the selected asset's kind and the music playing,
  // rebuilt only when what it would show changes.
  EditorResult<> sync_asset_actions(const qartore::scene::TypeRegistry& registry);
  // The preview panel's scroll pane below its text (or below the import
  // sheet), holding "editor.asset_preview_canvas" and scrolling over the
  // picture shown.
  EditorResult<> ensure_asset_preview_content(const qartore::scene::TypeRegistry& registry);
  EditorResult<> render_asset_tree(const qartore::scene::TypeRegistry& registry,
                                   const qartore::renderer::RenderContext& frame, OverrideMap& drawn);
  // The panel "preview" with the selected asset's lines, or "cellarize" with the sheet's.
  EditorResult<> render_asset_preview(const qartore::scene::TypeRegistry& registry,
                                      const qartore::renderer::RenderContext& frame, OverrideMap& drawn);
  // The picture shown, over the pulsing backdrop that marks transparent cells.
  EditorResult<> render_asset_preview_canvas(const qartore::scene::TypeRegistry& registry,
                                             const qartore::renderer::RenderContext& frame, OverrideMap& drawn);
  // The path, the preview's details and the document's nodes that name the asset.
  EditorResult<> render_asset_details(const qartore::scene::TypeRegistry& registry,
                                      const qartore::renderer::RenderContext& frame, OverrideMap& drawn);

  // ---- audio (audio.cpp): auditioning the selected asset ----

  // Plays `selected_asset` as music or as an effect at speed 1; every outcome
  // is a status ("playing music a.ogg", "can't play sfx a.ogg: …").
  void play_selected_audio(const qartore::assets::AssetStore& store, bool music);
  // Each sets its status whether or not music is playing.
  void pause_music();
  void resume_music();
  void stop_music();
  // The host's volumes, to the music and every playing effect.
  void apply_audio_settings(const qarto::settings::AudioSettings& settings);

  // ---- asset browser state ----

  // "editor.asset_filter".
  std::string asset_search;
  // 0 all, 1 img, 2 spr, 3 aud, 4 doc.
  std::int32_t asset_kind_tab = 0;
  // The asset-tree row highlighted last.
  std::optional<std::uint32_t> asset_highlight;
  std::set<std::string> expanded_dirs;
  std::optional<AssetPreview> asset_preview;
  // The selected image's preview being made, and its path.
  std::optional<std::pair<std::string, BackgroundJob<AssetPreview>>> asset_preview_job;
  // A digest of the asset actions row last built.
  std::optional<std::string> asset_actions_signature;

  // ---- import state ----

  std::optional<ImportSheet> import_sheet;
  // The open sheet's conversion, while it runs.
  std::optional<ImportJob> import_job;
  // The source image waiting for its import sheet.
  std::optional<std::string> import_request;

  // Opens no device until something plays.
  std::unique_ptr<qarto::audio::AudioSystem> audio = std::make_unique<qarto::audio::AudioSystem>();

 protected:
  AssetsWorkspace() {}
  AssetsWorkspace(AssetsWorkspace&&) noexcept = default;
};

}  // namespace qarto::editor

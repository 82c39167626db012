// The asset tree of the Assets workspace: its rows (a folder tree, or a flat
// list while a search or a kind tab filters), what its actions do, and
// opening an asset in the workspace that edits its kind.
//
//   rows        asset_rows
//   actions     apply_asset_action, highlight, select_asset, activate, expand
//   opening     open_selected_asset, open_asset (a scene document through the
//               core's open_document_asset, other kinds to their workspaces)
//   tree events the store-carrying handle_tree_pointer
#include <fmt/core.h>

#include <algorithm>
#include <set>
#include <utility>

#include "qarto/editor/assets/assets.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/unicode/case.hpp"

namespace qarto::editor {

using qartore::core::NodeId;

namespace {

// The kind tabs "all", "img", "spr", "aud", "doc".
bool kind_tab_keeps(std::int32_t tab, std::string_view kind) {
  // The texts compared here must match those asset_kind returns. A kind that matches none of the
  // three lands in tab 4, so teletext, scene documents and plain assets share the "doc" tab.
  const bool image = kind == "source image";
  const bool sprite = kind == "ansi sprite";
  const bool sound = kind == "audio";
  switch (tab) {
    case 1:
      return image;
    case 2:
      return sprite;
    case 3:
      return sound;
    case 4:
      return !image && !sprite && !sound;
    // Tab 0 and any number outside 1 to 4 filter nothing.
    default:
      return true;
  }
}

// Most asset paths are ASCII, where the full Unicode lower-casing is the
// ASCII one: the flat list is rebuilt every frame, so it skips ICU for them
// and reuses one buffer.
void lower_into(std::string_view text, std::string& out) {
  // Every index is overwritten below, so leftovers from an earlier, longer text cannot show
  // through. At the first byte of 0x80 or above the partial result is dropped and the whole text
  // is lowered again. `text` must not be a view of `out`.
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      out = qartore::unicode::to_lower(text);
      return;
    }
    out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

std::string file_label(std::string_view kind, std::string_view name) {
  return fmt::format("{} {}", asset_kind_glyph(kind), name);
}

// Folders appear where their first entry is met and each level shows only
// while every folder above it is expanded.
std::vector<TreeRow> folder_rows(const std::vector<AssetEntry>& entries, const std::set<std::string>& expanded) {
  // With only "sprites" expanded, "sprites/snake/0.ans" gives the rows "sprites/" and
  // "sprites/snake/": the second pass finds "sprites" open, and the check after the loop finds
  // "sprites/snake" closed and leaves the file out.
  std::vector<TreeRow> rows;
  std::set<std::string, std::less<>> shown;
  for (const AssetEntry& entry : entries) {
    const std::string_view path = entry.path;
    std::string prefix;
    std::size_t depth = 0;
    bool visible = true;
    for (std::size_t start = 0, slash; (slash = path.find('/', start)) != std::string_view::npos; start = slash + 1) {
      // At this point `prefix` still names the parent of the piece being read, so this asks
      // whether the parent is open. A top-level folder has no parent and always gets its row.
      if (depth >= 1 && !expanded.contains(prefix)) {
        visible = false;
        break;
      }
      const std::string_view piece = path.substr(start, slash - start);
      if (depth >= 1) prefix += '/';
      prefix += piece;
      // Entries of one folder meet it again and again; the set keeps it to one row.
      if (!shown.contains(prefix)) {
        shown.insert(prefix);
        rows.push_back(TreeRow{TreeEntryKind{TreeEntryKind::AssetDirectory{prefix}}, fmt::format("{}/", piece), {},
                               depth, true, !expanded.contains(prefix)});
      }
      ++depth;
    }
    // The loop tested only the parents of folders; the file's own folder is tested here. A file
    // with no folder has depth 0 and always shows.
    if (!visible || (depth > 0 && !expanded.contains(prefix))) continue;
    rows.push_back(TreeRow{TreeEntryKind{TreeEntryKind::AssetFile{entry.path}}, file_label(entry.kind, entry.name), {},
                           depth, false, false});
  }
  return rows;
}

}  // namespace

// Row indexes mean positions in this result and nothing else. The actions below build the rows
// anew and look their index up in them, so an index holds only while the search, the tab, the
// listing and the expanded folders stay the same.
std::vector<TreeRow> AssetsWorkspace::asset_rows() const {
  std::string search;
  // Trimming comes first, so a search of nothing but white space leaves the folder tree in place.
  lower_into(qartore::core::trim_white_space(asset_search), search);
  if (search.empty() && asset_kind_tab == 0) return folder_rows(asset_entries(assets), expanded_dirs);
  std::vector<TreeRow> rows;
  std::string lowered;
  for (const auto& asset : assets) {
    const std::string_view path = asset.str();
    const std::string_view kind = asset_kind(path);
    if (!kind_tab_keeps(asset_kind_tab, kind)) continue;
    // The match is against the whole path, not the label, so "sprites/snake" finds files although
    // the label joins its folders with " · ".
    if (!search.empty()) {
      lower_into(path, lowered);
      if (lowered.find(search) == std::string::npos) continue;
    }
    // The test looks at the whole listing, not at the rows kept so far.
    if (!asset_entry_name(path, assets)) continue;
    rows.push_back(TreeRow{TreeEntryKind{TreeEntryKind::AssetFile{std::string(path)}},
                           file_label(kind, asset_search_label(path)), {}, 0, false, false});
  }
  return rows;
}

namespace {

// The pointer reaches into `rows`, so callers keep the vector in a local for as long as they use
// the row. The sign is tested before the cast, which would turn -1 into a huge index.
const TreeRow* row_at(const std::vector<TreeRow>& rows, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return nullptr;
  return &rows[static_cast<std::size_t>(index)];
}

// Null goes in and null comes out, so a row_at result can be passed without a check. A file row
// gives null too.
const std::string* directory_of(const TreeRow* row) {
  if (row == nullptr) return nullptr;
  const auto* directory = std::get_if<TreeEntryKind::AssetDirectory>(&row->entry.value);
  return directory != nullptr ? &directory->path : nullptr;
}

}  // namespace

EditorResult<> AssetsWorkspace::apply_asset_action(const qartore::scene::TypeRegistry& registry,
                                             const qartore::assets::AssetStore& store, std::string_view action,
                                             std::int32_t index) {
  if (action == "open") {
    // Highlighting has to come first: activating a file row opens `selected_asset`, not the row's
    // own path.
    highlight_asset_index(store, index);
    return activate_asset_index(registry, store, index);
  }
  if (action == "select") {
    const auto rows = asset_rows();
    // A folder is toggled by every selection, so it is handled before the second-selection rule
    // for files.
    if (directory_of(row_at(rows, index)) != nullptr) {
      highlight_asset_index(store, index);
      return activate_asset_index(registry, store, index);
    }
    // A second selection of the same row opens it.
    if (index >= 0 && asset_highlight == static_cast<std::uint32_t>(index)) {
      return activate_asset_index(registry, store, index);
    }
    highlight_asset_index(store, index);
    return {};
  }
  if (action == "expand" || action == "collapse") set_asset_directory_expanded(index, action == "expand");
  return {};
}

void AssetsWorkspace::highlight_asset_index(const qartore::assets::AssetStore& store, std::int32_t index) {
  const auto rows = asset_rows();
  const TreeRow* row = row_at(rows, index);
  // An index without a row leaves highlight, selection and status as they were.
  if (row == nullptr) return;
  asset_highlight = static_cast<std::uint32_t>(index);
  if (const auto tree = shell.find_by_name("editor.asset_tree")) {
    set_node_int(*tree, qartore::gui::attr_gui_selected(), index);
  }
  if (const std::string* directory = directory_of(row)) {
    // A preview job still running is left alone here; poll_asset_preview then finds no selected
    // asset to match it and drops its result.
    selected_asset.reset();
    asset_preview.reset();
    document.select_node(std::nullopt);
    status = fmt::format("{}/", *directory);
    return;
  }
  // std::get throws on any other variant, so this relies on asset_rows making only folder and file
  // rows.
  select_asset(store, std::get<TreeEntryKind::AssetFile>(row->entry.value).path);
}

// An empty result means a job was started and poll_asset_preview will deliver the preview. Every
// other route returns it at once.
std::optional<AssetPreview> AssetsWorkspace::load_asset_preview_later(const qartore::assets::AssetStore& store,
                                                                const std::string& path) {
  const auto at = qartore::assets::AssetPath::unchecked(path);
  if (!path.ends_with(".png")) return load_asset_preview(store, at);
  auto read = store.read(at);
  // A failed read goes through the direct loader, which turns the failure into an Error preview.
  if (!read) return load_asset_preview(store, at);
  // The job gets its own copies of the bytes and the path, because it can outlive both `read` and
  // the caller's string.
  std::vector<std::uint8_t> bytes(read->bytes().begin(), read->bytes().end());
  auto job = BackgroundJob<AssetPreview>::start([path, bytes = std::move(bytes)](qartore::core::WorkControl& control) {
    return asset_preview_from_bytes(path, bytes, &control);
  });
  // The bytes have been moved into the job by now, so the fallback reads the store again and
  // decodes on this thread.
  if (!job) return load_asset_preview(store, at);
  asset_preview_job.emplace(path, std::move(*job));
  return std::nullopt;
}

void AssetsWorkspace::poll_asset_preview() {
  if (!asset_preview_job || !asset_preview_job->second.done()) return;
  // The member is emptied before the result is taken, so a finished job is delivered once.
  auto job = std::exchange(asset_preview_job, std::nullopt);
  AssetPreview made = job->second.take();
  // The selection may have moved on while the job ran; a picture of another asset must not replace
  // the current preview.
  if (selected_asset == job->first) asset_preview = std::move(made);
}

void AssetsWorkspace::select_asset(const qartore::assets::AssetStore& store, const std::string& path) {
  // Picking another asset, even the sheet's own image, puts the sheet away.
  close_import_sheet();
  selected_asset = path;
  // This must precede the load, which puts its new job in the same member; resetting afterwards
  // would throw that job away.
  asset_preview_job.reset();
  asset_preview = load_asset_preview_later(store, path);
  document.select_node(std::nullopt);
  status = fmt::format("selected asset {}", path);
}

EditorResult<> AssetsWorkspace::open_asset(const qartore::scene::TypeRegistry& registry,
                                     const qartore::assets::AssetStore& store, const std::string& path) {
  select_asset(store, path);
  return open_selected_asset(registry, store);
}

EditorResult<> AssetsWorkspace::activate_asset_index(const qartore::scene::TypeRegistry& registry,
                                               const qartore::assets::AssetStore& store, std::int32_t index) {
  const auto rows = asset_rows();
  const TreeRow* row = row_at(rows, index);
  if (row == nullptr) return {};
  if (const std::string* directory = directory_of(row)) {
    // erase returns how many entries it removed: 0 means the folder was closed, so it is opened.
    if (!expanded_dirs.erase(*directory)) expanded_dirs.insert(*directory);
    status = fmt::format("{}/", *directory);
    return {};
  }
  return open_selected_asset(registry, store);
}

// Unlike activation this sets a state instead of toggling it, so repeating it changes nothing.
// File rows and missing rows are ignored.
void AssetsWorkspace::set_asset_directory_expanded(std::int32_t index, bool expanded) {
  const auto rows = asset_rows();
  const std::string* directory = directory_of(row_at(rows, index));
  if (directory == nullptr) return;
  if (expanded) {
    expanded_dirs.insert(*directory);
  } else {
    expanded_dirs.erase(*directory);
  }
}

EditorResult<> AssetsWorkspace::open_selected_asset(const qartore::scene::TypeRegistry& registry,
                                              const qartore::assets::AssetStore& store) {
  if (!selected_asset) {
    status = "no asset selected";
    return {};
  }
  // A copy, so the path stays valid even if opening changes `selected_asset`.
  const std::string path = *selected_asset;
  switch (asset_opening(store, path)) {
    case AssetOpening::Texture:
      // Without a room for that workspace nothing opens, and the call still succeeds.
      if (auto* room = workspace_room(Workspace::Texture)) room->open_workspace_asset(store, path);
      return {};
    case AssetOpening::Teletext:
      if (auto* room = workspace_room(Workspace::Teletext)) room->open_workspace_asset(store, path);
      return {};
    case AssetOpening::Sound:
      play_selected_audio(store, false);
      return {};
    case AssetOpening::SourceImage:
      request_import_sprite();
      return {};
    case AssetOpening::NoEditor:
      status = fmt::format("no editor for {}", path);
      return {};
    case AssetOpening::SceneDocument:
      break;
  }
  // Unsaved changes hold the opening back: the confirmation carries the path, and the current
  // document stays as it is.
  if (document.dirty) {
    open_confirm(ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::OpenAsset{path}}, {document.asset_path});
    return {};
  }
  return open_document_asset(registry, store, path);
}

EditorResult<> AssetsWorkspace::handle_tree_pointer(const qartore::scene::TypeRegistry& registry,
                                              const qartore::assets::AssetStore& store, NodeId tree,
                                              qartore::scene::PointerPhase phase, std::int32_t row,
                                              qartore::scene::EventModifiers) {
  // The other trees are the Page workspace's, which its own dispatch reaches.
  if (tree != shell.find_by_name("editor.asset_tree") || phase != qartore::scene::PointerPhase::Release) return {};
  // Acting on the release alone makes one click one selection; acting on the press as well would
  // open a folder and close it again.
  return apply_asset_action(registry, store, "select", row);
}

}  // namespace qarto::editor

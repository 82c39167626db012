// The Assets workspace's dynamic widgets: the asset tree, the actions row
// for the selected asset, the preview pane (the asset's picture, or the
// import sheet's), and their drawing with the preview and details panels.
//
// Sections: what the preview shows · sync steps · drawing steps.
#include <fmt/format.h>

#include <algorithm>
#include <variant>

#include "qarto/editor/assets/assets.hpp"
#include "qarto/editor/draw.hpp"
#include "qarto/editor/node_types.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/scroll_pane.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/scene/layout.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::render::Buffer;
using qartore::render::Color;
using qartore::render::TextStyle;
using qartore::renderer::RenderContext;
using qartore::scene::TypeRegistry;

// --- what the preview shows ----------------------------------------------------

namespace {

// The sheet's last converted preview while a sheet is open, else the
// highlighted asset's picture; nothing when neither has one.
using ShownPicture = std::variant<std::monostate, const qartore::render::Sprite*, const Buffer*>;

// An open sheet without a converted preview shows nothing; it does not fall back to the asset's
// picture. The pointers borrow from the two optionals, so the result is used at once and not kept
// across a change of either.
ShownPicture shown_picture(const std::optional<ImportSheet>& sheet, const std::optional<AssetPreview>& preview) {
  if (sheet) return sheet->preview ? ShownPicture{&*sheet->preview} : ShownPicture{};
  if (!preview) return {};
  if (const auto* image = preview->get_if<AssetPreview::Image>()) return &image->sprite;
  if (const auto* sprite = preview->get_if<AssetPreview::AnsiSprite>()) return &sprite->sprite;
  if (const auto* page = preview->get_if<AssetPreview::Teletext>()) return &page->buffer;
  return {};
}

// With no picture the size is 1 × 1, not 0 × 0: the canvas then has the one cell that
// render_asset_preview_canvas fills with a blank.
qartore::core::Size2i picture_size(const ShownPicture& picture) {
  if (const auto* sprite = std::get_if<const qartore::render::Sprite*>(&picture)) {
    return {(*sprite)->width(), (*sprite)->height()};
  }
  if (const auto* buffer = std::get_if<const Buffer*>(&picture)) return {(*buffer)->width(), (*buffer)->height()};
  return {1, 1};
}

// Rows of the preview panel above its pane: the panel's lines, or the sheet's form.
constexpr std::int32_t preview_text_rows = 5;
// The form's last line, an error or the computed size, is written on row 10, so the pane starts
// right below it on row 11. A form that grows downwards needs a larger value here.
constexpr std::int32_t sheet_rows = 11;

constexpr Color action_fg{220, 220, 230};
constexpr Color placeholder_grey{128, 128, 128};
constexpr Color sheet_error_red{255, 0, 0};
constexpr Color sheet_size_grey{192, 192, 192};

// `action` is only a view, so it must point at text that outlives the list, as the literals below
// do.
struct AssetAction {
  std::string label;
  std::string_view action;
};

std::vector<AssetAction> asset_actions_for(std::optional<std::string_view> selected,
                                           const qarto::audio::AudioStatus& audio) {
  std::vector<AssetAction> actions;
  // Without a selection the kind is "asset", which matches no branch below, so only the music
  // buttons can remain.
  const std::string_view kind = selected ? asset_kind(*selected) : "asset";
  if (kind == "audio") {
    actions.push_back({"🔊 play sfx", "editor.play_sfx_asset"});
    actions.push_back({"♫ play music", "editor.play_music_asset"});
  } else if (kind == "teletext") {
    actions.push_back({"Open in Teletext", "editor.open_asset"});
  } else if (kind == "scene/json") {
    actions.push_back({"📄 open", "editor.open_asset"});
  } else if (kind == "ansi sprite") {
    actions.push_back({"🧩 edit texture", "editor.edit_texture"});
  } else if (kind == "source image") {
    actions.push_back({"🎨 cellarize", "editor.import_sprite"});
  }
  // Music can play on after the selection changes, so these buttons depend on the player's state
  // alone. With an image selected and music playing the row holds "🎨 cellarize", "pause music" and
  // "stop music".
  if (audio.music) {
    if (audio.music->paused) {
      actions.push_back({"resume music", "editor.resume_music"});
    } else {
      actions.push_back({"pause music", "editor.pause_music"});
    }
    actions.push_back({"stop music", "editor.stop_music"});
  }
  return actions;
}

std::string actions_signature(const std::vector<AssetAction>& actions, bool selected) {
  // The two placeholder texts differ, so the flag must be part of the signature: going from no
  // selection to an asset without actions changes "placeholder:false" to "placeholder:true" and
  // the label is rebuilt.
  if (actions.empty()) return fmt::format("placeholder:{}", selected);
  std::string signature;
  for (const AssetAction& action : actions) {
    // The control bytes keep neighbouring texts apart, so two different lists cannot join into one
    // string: \x01 parts a label from its action, \x02 one button from the next.
    if (!signature.empty()) signature += '\x02';
    signature += action.label;
    signature += '\x01';
    signature += action.action;
  }
  return signature;
}

}  // namespace

// --- sync steps ----------------------------------------------------------------

EditorResult<> AssetsWorkspace::sync_asset_tree(const TypeRegistry& registry) {
  const auto panel = shell.find_by_name("editor.asset_panel");
  if (!panel) return {};
  // A tree that cannot be made is left unsynced this frame; the rest goes on.
  const auto tree = ensure_panel_content(registry, *panel, tree_type(), "editor.asset_tree");
  if (!tree) return {};
  const auto rows = asset_rows();
  const auto primary = document.primary_selection;
  // The selected row is looked up by path every time, because its index moves when folders open or
  // a filter changes. If three rows appear above row 5, the same file is found at row 8.
  const auto found = std::ranges::find_if(rows, [&](const TreeRow& row) {
    if (const auto* file = std::get_if<TreeEntryKind::AssetFile>(&row.entry.value)) {
      return selected_asset && file->path == *selected_asset;
    }
    if (const auto* node = std::get_if<TreeEntryKind::Node>(&row.entry.value)) return primary && node->node == *primary;
    return false;
  });
  // A selected asset whose folder is closed, or which the filter hides, has no row; the tree then
  // gets no index, while `selected_asset` itself stays.
  const auto index = found == rows.end() ? std::nullopt : std::optional(static_cast<std::int32_t>(found - rows.begin()));
  sync_tree_node(*tree, static_cast<std::int32_t>(rows.size()), index, false);
  return {};
}

EditorResult<> AssetsWorkspace::sync_asset_actions(const TypeRegistry& registry) {
  const auto row = shell.find_by_name("editor.asset_actions");
  if (!row) return {};
  const auto actions =
      asset_actions_for(selected_asset ? std::optional<std::string_view>(*selected_asset) : std::nullopt, audio->status());
  std::string signature = actions_signature(actions, selected_asset.has_value());
  // Rebuilt only when it changes: buttons made anew every frame would
  // change the shell every frame.
  if (signature == asset_actions_signature) return {};
  // The children are copied because dropping a subtree changes the list that would otherwise be
  // walked.
  const std::vector<NodeId> old = shell.node(*row)->children();
  for (const NodeId child : old) drop_shell_subtree(child);
  const auto fixed_main = qartore::scene::attr_layout_fixed_main();
  if (actions.empty()) {
    const std::string text = selected_asset ? " no actions for this asset" : " select an asset to see its actions";
    auto label = add_shell_node(registry, *row, qartore::gui::label_type());
    if (!label) return std::unexpected(std::move(label.error()));
    set_node_string(*label, qartore::gui::attr_gui_text(), text);
    // The byte count serves as the width because both texts are plain ASCII: " no actions for this
    // asset" has 26 bytes and gets 27 columns.
    set_node_int(*label, fixed_main, static_cast<std::int32_t>(text.size()) + 1);
    (void)shell.node_mut(*label)->set_attribute(qartore::gui::attr_gui_fg(), AttributeValue(placeholder_grey));
  }
  for (const AssetAction& action : actions) {
    auto button = add_shell_node(registry, *row, qartore::gui::button_type());
    if (!button) return std::unexpected(std::move(button.error()));
    // Labels can hold emoji, whose byte count is not their width, so columns are measured. "stop
    // music" takes 10 columns and its button 12.
    set_node_int(*button, fixed_main, qartore::render::text_columns(action.label) + 2);
    set_node_string(*button, qartore::gui::attr_gui_text(), action.label);
    set_node_string(*button, qartore::gui::attr_gui_action(), action.action);
    auto* node = shell.node_mut(*button);
    (void)node->set_attribute(qartore::gui::attr_gui_fg(), AttributeValue(action_fg));
    (void)node->set_attribute(qartore::gui::attr_gui_bg(), AttributeValue(qartore::render::OptionalColor{}));
  }
  // Stored only once every widget exists. A failure above returns early with the old signature
  // still in place, so the next sync sees a difference and builds the row again.
  asset_actions_signature = std::move(signature);
  return {};
}

EditorResult<> AssetsWorkspace::ensure_asset_preview_content(const TypeRegistry& registry) {
  const auto panel = shell.find_by_name("editor.asset_preview");
  if (!panel) return {};
  // The sheet's column shares the panel; the pane is the panel's scroll pane.
  std::optional<NodeId> pane;
  for (const NodeId child : shell.node(*panel)->children()) {
    if (shell.node(child)->node_type() == qartore::gui::scroll_pane_type()) {
      pane = child;
      break;
    }
  }
  // The pane is made on the first call and found by its type afterwards, so later calls only move
  // and resize it.
  if (!pane) {
    auto added = add_shell_node(registry, *panel, qartore::gui::scroll_pane_type());
    if (!added) return std::unexpected(std::move(added.error()));
    pane = *added;
  }
  // Opening or closing the sheet moves the pane's top edge, which is why position and bounds are
  // set on every call.
  const std::int32_t top = import_sheet ? sheet_rows : preview_text_rows;
  const auto size = shell.node(*panel)->effective_bounds().size;
  auto* pane_node = shell.node_mut(*pane);
  (void)pane_node->set_attribute(qartore::scene::attr_local_position(), AttributeValue(qartore::core::Vec3i{1, top, 0}));
  // One column stays free on each side and one row below. A 40 × 20 panel with the sheet open
  // gives a pane of 38 × 8, as 20 - 11 - 1 = 8; in a panel only 6 rows high the height would be -6
  // and is held at 0.
  pane_node->set_bounds({{0, 0, 0}, {std::max(size.width - 2, 0), std::max(size.height - top - 1, 0), 1}});
  if (pane_node->children().empty()) {
    auto canvas = add_shell_node(registry, *pane, canvas_type());
    if (!canvas) return std::unexpected(std::move(canvas.error()));
    // Drawing finds the canvas by this name, so it must match the one in
    // render_asset_preview_canvas.
    set_node_string(*canvas, qartore::scene::attr_node_name(), "editor.asset_preview_canvas");
  }
  // The scroll range comes from the same two helpers that size the drawn canvas, so the two agree.
  // Height goes to the main axis and width to the cross axis.
  const auto shown = picture_size(shown_picture(import_sheet, asset_preview));
  set_node_int(*pane, qartore::scene::attr_layout_content_main(), shown.height);
  set_node_int(*pane, qartore::scene::attr_layout_content_cross(), shown.width);
  return {};
}

// --- drawing steps -------------------------------------------------------------

EditorResult<> AssetsWorkspace::render_asset_tree(const TypeRegistry&, const RenderContext&, OverrideMap& drawn) {
  const auto tree = drawable_widget("editor.asset_tree");
  if (!tree) return {};
  // The rows are built again here. They match the count and index given to the tree in
  // sync_asset_tree as long as nothing changes the workspace between the two steps.
  auto picture = render_tree_rows(*tree, asset_rows());
  if (!picture) return std::unexpected(std::move(picture.error()));
  drawn.insert_or_assign(*tree, std::move(*picture));
  return {};
}

EditorResult<> AssetsWorkspace::render_asset_preview(const TypeRegistry&, const RenderContext&, OverrideMap& drawn) {
  const auto panel = drawable_widget("editor.asset_preview");
  if (!panel) return {};
  auto builder = widget_canvas(*panel);
  if (!builder) return std::unexpected(std::move(builder.error()));
  if (!import_sheet) {
    draw_panel_focused(*builder, "preview", false);
    const std::vector<std::string> lines =
        selected_asset ? std::vector<std::string>{*selected_asset, "", std::string(asset_kind(*selected_asset)),
                                                  asset_preview_summary(asset_preview)}
                       : std::vector<std::string>{"select an asset"};
    write_panel_lines(*builder, lines);
  } else {
    draw_panel_focused(*builder, "cellarize", false);
    const Color black{0, 0, 0};
    builder->write_text(1, 1, fmt::format("🎨 cellarize {}", import_sheet->source),
                        TextStyle{Color{255, 255, 255}, black, 0, {}});
    // The error and the size share row 10, and the error wins.
    if (import_sheet->error) {
      builder->write_text(1, 10, *import_sheet->error, TextStyle{sheet_error_red, black, 0, {}});
    } else if (const auto width = parse_import_width(shell_input_text(import_sheet->width_input))) {
      const auto [columns, rows] = computed_import_size(*width, import_sheet->source_size);
      builder->write_text(1, 10, fmt::format("→ {} x {} cells", columns, rows),
                          TextStyle{sheet_size_grey, black, 0, {}});
    }
  }
  drawn.insert_or_assign(*panel, std::move(*builder).into_buffer());
  return {};
}

EditorResult<> AssetsWorkspace::render_asset_preview_canvas(const TypeRegistry&, const RenderContext& frame,
                                                      OverrideMap& drawn) {
  const auto canvas = drawable_widget("editor.asset_preview_canvas");
  if (!canvas) return {};
  const ShownPicture picture = shown_picture(import_sheet, asset_preview);
  const auto size = picture_size(picture);
  // The buffer has exactly the picture's size, so both kinds of picture are drawn at its origin
  // without an offset.
  auto made = Buffer::make(size.width, size.height);
  if (!made) return std::unexpected(EditorError{EditorError::InvalidRenderSize{size}});
  // With nothing to show, the pane's one cell is the panel's own blank, not
  // a pulsing backdrop with no picture on it.
  if (std::holds_alternative<std::monostate>(picture)) {
    made->fill(qartore::render::Cell::narrow(" ", panel_white, panel_black, 0));
  } else {
    // The backdrop goes in before the picture; filled afterwards it would cover it.
    made->fill(pulsing_backdrop(frame.time));
  }
  // At most one of these two lines draws, since the variant holds one alternative at a time.
  if (const auto* sprite = std::get_if<const qartore::render::Sprite*>(&picture)) (*sprite)->compose_into(*made, {0, 0});
  if (const auto* buffer = std::get_if<const Buffer*>(&picture)) made->blit(**buffer, {0, 0});
  drawn.insert_or_assign(*canvas, std::move(*made));
  return {};
}

namespace {

// Where the document names the asset: the labels of its nodes, in id order,
// with a text attribute that refers to it.
std::string used_by_line(const EditorDocument& document, std::string_view asset) {
  std::vector<NodeId> ids = document.scene.node_ids();
  // Sorting fixes which three labels are named when there are more, whatever order node_ids gives.
  std::ranges::sort(ids);
  std::vector<std::string> users;
  for (const NodeId id : ids) {
    const auto* node = document.scene.node(id);
    if (node == nullptr) continue;
    // The search stops at a node's first match, so a node that names the asset in several
    // attributes is listed once. Attributes that hold no string are passed over.
    const bool refers = std::ranges::any_of(node->attributes(), [&](const auto& entry) {
      const auto* text = entry.second.template get_if<std::string>();
      return text != nullptr && string_refers_to_asset(*text, asset);
    });
    if (refers) users.push_back(document.node_label(id));
  }
  if (users.empty()) return "used by: nothing in this document";
  // Up to three users are all named. With five, the line names the first three and ends in "and 2
  // more".
  if (users.size() <= 3) return fmt::format("used by: {}", fmt::join(users, ", "));
  return fmt::format("used by: {} and {} more", fmt::join(users.begin(), users.begin() + 3, ", "), users.size() - 3);
}

// The text cut into lines of `width` characters.
std::vector<std::string> cut_into_lines(std::string_view text, std::size_t width) {
  // `width` must be at least 1: with 0 the inner loop never advances `at` and the outer one never
  // ends. An empty text gives no lines.
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    // Whole code points are stepped over, so a cut never splits a multi-byte character. Ten
    // letters at width 4 become lines of 4, 4 and 2. The count is of code points, not of screen
    // columns.
    for (std::size_t count = 0; count < width && at < text.size(); ++count) qartore::core::next_code_point_lossy(text, at);
    lines.emplace_back(text.substr(start, at - start));
  }
  return lines;
}

}  // namespace

EditorResult<> AssetsWorkspace::render_asset_details(const TypeRegistry&, const RenderContext&, OverrideMap& drawn) {
  const auto panel = drawable_widget("editor.asset_details");
  if (!panel) return {};
  auto builder = widget_canvas(*panel);
  if (!builder) return std::unexpected(std::move(builder.error()));
  draw_panel_focused(*builder, "details", false);
  std::vector<std::string> lines;
  if (!selected_asset) {
    lines = {fmt::format("assets: {}", assets.size()), "select an asset to inspect it"};
  } else {
    // Two columns are left out for the panel's sides, so a width of 40 gives lines of 38. For very
    // narrow panels the result is held at 1: a width of 2 would give 0, and a width of 1 would
    // wrap to a huge unsigned number.
    const std::size_t width = builder->width() < 4 ? 1 : static_cast<std::size_t>(builder->width() - 2);
    lines = cut_into_lines(fmt::format("Path: {}", *selected_asset), width);
    // The returned vector lives until the loop ends, so its strings can be moved out instead of
    // copied.
    for (std::string& line : asset_detail_lines(asset_preview)) lines.push_back(std::move(line));
    // This walks every node of the document each time the panel is drawn, so its cost grows with
    // the document.
    lines.push_back(used_by_line(document, *selected_asset));
  }
  write_panel_lines(*builder, lines);
  drawn.insert_or_assign(*panel, std::move(*builder).into_buffer());
  return {};
}

}  // namespace qarto::editor

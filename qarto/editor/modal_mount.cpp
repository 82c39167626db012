// Mounting and closing the editor's modals. A modal is a `layout.center`
// under the shell root holding a framed choice list, a text prompt or a
// colour picker; removing that one node removes the whole modal.
//
// A mount that fails takes its nodes away again and leaves the open modal
// alone: a half-built modal nobody records would sit over the editor for
// good. For the same reason a new modal replaces an open one only once it
// stands, so the old nodes never linger untracked.
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "qarto/editor/core.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/color_picker.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/gui/scroll_pane.hpp"
#include "qartore/gui/text_input.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/text_edit/text_state.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::render::Color;

namespace {

// Shown when the edited colour is unset, because the picker's value attribute is always given a
// concrete colour.
constexpr Color picker_start{255, 255, 255};

// A choice list shows at most this many rows, and its frame keeps between these widths.
constexpr std::int32_t choice_max_rows = 12;
constexpr std::int32_t modal_min_width = 30;
constexpr std::int32_t modal_max_width = 60;

std::int32_t modal_width(std::int32_t wanted) { return std::clamp(wanted, modal_min_width, modal_max_width); }

// A node of `width` × `height` × 1 at the origin of `parent`.
EditorResult<NodeId> add_sized(EditorCore& app, const qartore::scene::TypeRegistry& registry, NodeId parent,
                               const qartore::attributes::NodeTypeId& type, std::int32_t width, std::int32_t height) {
  // The bounds are set only once the node exists; a failure is passed up unchanged for the caller
  // to handle.
  auto added = app.add_shell_node(registry, parent, type);
  if (added) app.shell.node_mut(*added)->set_bounds(Box3i{{0, 0, 0}, {width, height, 1}});
  return added;
}

// The input every modal types into: one row, dark, the caret after the text.
void style_input(EditorCore& app, NodeId input, std::string_view text) {
  app.set_node_value(input, qartore::scene::attr_layout_fixed_main(), AttributeValue(std::int32_t{1}));
  app.set_node_value(input, qartore::gui::attr_gui_bg(),
                     AttributeValue(qartore::render::OptionalColor(modal_input_bg)));
  app.set_node_value(input, qartore::gui::attr_gui_text(), AttributeValue::string(std::string(text)));
  // The caret counts characters, not bytes: after "é", two bytes in UTF-8, it stands at 1.
  app.set_node_value(input, qartore::gui::attr_gui_caret(),
                     AttributeValue(static_cast<std::int32_t>(qartore::text_edit::character_count(text))));
}

}  // namespace

// Builds a titled panel with a column inside and returns the column, which is where callers add
// their rows. Width and height are those of the content: 30x3 makes a 32x5 panel with the column
// at {1, 1}, leaving one cell on each side for the border. On failure the nodes made so far stay;
// flush_pending_modal removes them with the modal's root.
EditorResult<NodeId> EditorCore::mount_modal_frame(const qartore::scene::TypeRegistry& registry, NodeId parent,
                                                  std::string_view title, std::int32_t width, std::int32_t height) {
  auto frame = add_sized(*this, registry, parent, panel_type(), width + 2, height + 2);
  if (!frame) return frame;
  set_node_value(*frame, attr_editor_title(), AttributeValue::string(std::string(title)));
  auto column = add_sized(*this, registry, *frame, qartore::scene::layout_column_type(), width, height);
  if (!column) return column;
  set_node_value(*column, qartore::scene::attr_local_position(), AttributeValue(qartore::core::Vec3i{1, 1, 0}));
  return column;
}

EditorResult<NodeId> EditorCore::add_modal_label(const qartore::scene::TypeRegistry& registry, NodeId parent,
                                                std::int32_t width, std::string_view text, bool dim) {
  auto label = add_sized(*this, registry, parent, qartore::gui::label_type(), width, 1);
  if (!label) return label;
  // Keeps the label one row high in the column, matching the row count callers pass to
  // mount_modal_frame.
  set_node_value(*label, qartore::scene::attr_layout_fixed_main(), AttributeValue(std::int32_t{1}));
  set_node_value(*label, qartore::gui::attr_gui_text(), AttributeValue::string(std::string(text)));
  if (dim) set_node_value(*label, qartore::gui::attr_gui_fg(), AttributeValue(modal_hint_fg));
  return label;
}

// Stacks three rows, the prompt, the input and the key hint, which is why the frame is asked for a
// height of 3. Adding a row means raising that number too. The input's id is returned so that the
// caller can focus it and recognise its events.
EditorResult<NodeId> EditorCore::mount_text_prompt(const qartore::scene::TypeRegistry& registry, NodeId parent,
                                                  std::string_view title, std::string_view prompt,
                                                  std::string_view initial, std::int32_t width) {
  auto column = mount_modal_frame(registry, parent, title, width, 3);
  if (!column) return column;
  if (auto label = add_modal_label(registry, *column, width, prompt, false); !label) return label;
  auto input = add_sized(*this, registry, *column, qartore::gui::text_input_type(), width, 1);
  if (!input) return input;
  style_input(*this, *input, initial);
  if (auto hint = add_modal_label(registry, *column, width, "enter: apply  esc: cancel", true); !hint) return hint;
  return input;
}

namespace {

// The nodes of a modal being built, and the one to focus.
struct MountedParts {
  // Parts a modal does not have stay empty, and handle_modal_event relies on that to tell which
  // events can occur. The structure is filled by position, so reordering the fields means changing
  // each return that builds it.
  std::optional<NodeId> picker;
  std::optional<NodeId> input;
  std::optional<NodeId> list;
  std::optional<NodeId> scroll;
  // Starts as the full option list and is later replaced by each filter result; picks index into
  // it.
  std::vector<ChoiceOption> options;
  NodeId focus;
};

// Lays out the filter field, the scrolling list and a hint in one column, hence a height of `rows`
// + 2.
EditorResult<MountedParts> mount_choice(EditorCore& app, const qartore::scene::TypeRegistry& registry, NodeId root,
                                        const ChoicePickerRequest& picker) {
  std::int32_t widest = 0;
  for (const ChoiceOption& option : picker.options) {
    // Measured in screen columns rather than bytes, since labels may hold characters that are
    // wider or longer than one byte.
    widest = std::max(widest, qartore::render::text_columns(option.label));
  }
  // The title needs 4 columns beyond its text, and 3 more go on top of the wider of the two. A
  // 10-column title with a 40-column label gives max(14, 40) + 3 = 43. Short lists are raised to
  // 30, and a 70-column label is held at 60 instead of 73.
  const std::int32_t width =
      modal_width(std::max(qartore::render::text_columns(picker.title) + 4, widest) + 3);
  // 40 options give 12 visible rows. An empty list still gets one row, so the pane does not
  // collapse. The minimum is taken before narrowing to 32 bits, so a large count cannot overflow.
  const auto count = static_cast<std::int32_t>(
      std::min<std::size_t>(picker.options.size(), static_cast<std::size_t>(choice_max_rows)));
  const std::int32_t rows = std::max(count, 1);

  auto column = app.mount_modal_frame(registry, root, picker.title, width, rows + 2);
  if (!column) return std::unexpected(column.error());
  auto filter = add_sized(app, registry, *column, qartore::gui::text_input_type(), width, 1);
  if (!filter) return std::unexpected(filter.error());
  style_input(app, *filter, "");
  app.set_node_value(*filter, qartore::gui::attr_gui_placeholder(), AttributeValue::string("type to filter"));
  auto pane = add_sized(app, registry, *column, qartore::gui::scroll_pane_type(), width, rows);
  if (!pane) return std::unexpected(pane.error());
  app.set_node_value(*pane, qartore::scene::attr_layout_grow(), AttributeValue(std::int32_t{1}));
  // The scrollable length is the full option count, not the visible rows: 40 against 12 in a long
  // list. refilter_choice_modal keeps it in step with the filter.
  app.set_node_value(*pane, qartore::scene::attr_layout_content_main(),
        AttributeValue(static_cast<std::int32_t>(picker.options.size())));
  // One column narrower than the pane, which leaves the pane's last column free.
  auto list = add_sized(app, registry, *pane, qartore::gui::list_type(), width - 1, rows);
  if (!list) return std::unexpected(list.error());
  app.set_node_value(*list, qartore::gui::attr_gui_items(), choice_items(picker.options));
  if (auto hint = app.add_modal_label(registry, *column, width, "enter: pick  esc: cancel", true); !hint) {
    return std::unexpected(hint.error());
  }
  // The filter field is both the input and the focus, so typing filters at once and the arrow keys
  // reach the list through handle_modal_event.
  return MountedParts{std::nullopt, *filter, *list, *pane, picker.options, *filter};
}

// The picker sits directly under the root, without the titled frame the other modals use; its
// label goes into its text attribute instead. `optional` tells the picker whether the colour may
// be empty. An unset `start` is displayed as `picker_start`.
EditorResult<MountedParts> mount_picker(EditorCore& app, const qartore::scene::TypeRegistry& registry, NodeId root,
                                        std::optional<Color> start, bool optional, std::string_view label) {
  auto picker = add_sized(app, registry, root, qartore::gui::color_picker_type(), modal_picker_width,
                          modal_picker_height);
  if (!picker) return std::unexpected(picker.error());
  app.set_node_value(*picker, qartore::gui::attr_gui_value(), AttributeValue(start.value_or(picker_start)));
  app.set_node_value(*picker, qartore::gui::attr_gui_optional(), AttributeValue(optional));
  app.set_node_value(*picker, qartore::gui::attr_gui_text(), AttributeValue::string(std::string(label)));
  return MountedParts{*picker, std::nullopt, std::nullopt, std::nullopt, {}, *picker};
}

EditorResult<MountedParts> mount_prompt(EditorCore& app, const qartore::scene::TypeRegistry& registry, NodeId root,
                                        std::string_view title, std::string_view prompt, std::string_view initial,
                                        std::int32_t width) {
  auto input = app.mount_text_prompt(registry, root, title, prompt, initial, width);
  if (!input) return std::unexpected(input.error());
  return MountedParts{std::nullopt, *input, std::nullopt, std::nullopt, {}, *input};
}

}  // namespace

// Mounts the requested modal, if there is one. Requests are only recorded elsewhere, which lets a
// pick ask for the next modal while its own is still open and being closed. The steps are build,
// drop the old modal, move the focus, then record the new one.
EditorResult<> EditorCore::flush_pending_modal(const qartore::scene::TypeRegistry& registry,
                                              qartore::gui::GuiState& gui) {
  if (!pending_modal) return {};
  // The request is taken out before anything can fail, so a mount that fails is not tried again on
  // the next call. The builders below work on references into this local copy, which is why it is
  // moved on only at the very end.
  ModalRequest request = std::move(*pending_modal);
  pending_modal.reset();

  // Every part of the new modal hangs under this node, so removing it undoes a partial mount and
  // later closes the finished one.
  auto root = add_shell_node(registry, shell.root(), qartore::scene::layout_center_type());
  if (!root) return std::unexpected(root.error());
  shell.node_mut(*root)->set_bounds(Box3i{});

  auto parts = std::visit(
      qartore::core::Overloaded{
          [&](const ModalRequest::Choice& choice) { return mount_choice(*this, registry, *root, choice.picker); },
          [&](const ModalRequest::Rename& rename) {
            // A node that is gone, or has no stored name held as a string, opens the prompt with
            // an empty field rather than failing.
            std::string name;
            if (const auto* node = document.scene.node(rename.node)) {
              if (const auto* text = node->stored_attribute(qartore::scene::attr_node_name())) {
                if (const auto* held = text->get_if<std::string>()) name = *held;
              }
            }
            // Eight columns more than the name, within the frame limits: a 40-column name gives
            // 48, a 12-column one is raised from 20 to 30.
            const std::int32_t width = modal_width(qartore::render::text_columns(name) + 8);
            return mount_prompt(*this, registry, *root, "rename", "new name:", name, width);
          },
          [&](const ModalRequest::CustomPreviewSize&) {
            // The seed is written in a form parse_preview_size reads back, so pressing Enter
            // without typing applies the size shown, 120x40 when no preview is set.
            const std::string size =
                preview_size ? fmt::format("{}x{}", preview_size->width, preview_size->height) : "120x40";
            return mount_prompt(*this, registry, *root, "preview size", "width x height:", size, modal_min_width);
          },
          [&](const ModalRequest::ColorEdit& edit) {
            return mount_picker(*this, registry, *root, edit.request.initial, edit.request.optional,
                                edit.request.label);
          },
          [&](const ModalRequest::BrushColor& brush) {
            std::optional<qartore::render::Color> colour;
            // The first room that reports a brush colour supplies the start; with none, the picker
            // opens on its default. Going through a const reference selects the const `rooms()`,
            // as this only reads.
            for (const WorkspaceRoom* room : std::as_const(*this).rooms()) {
              if (const auto brush_colour = room->brush_colour(brush.background)) {
                colour = *brush_colour;
                break;
              }
            }
            return mount_picker(*this, registry, *root, colour, true,
                                brush.background ? "brush background" : "brush foreground");
          },
      },
      request.value);
  if (!parts) {
    drop_shell_subtree(*root);
    return std::unexpected(parts.error());
  }

  if (open_modal) drop_shell_subtree(open_modal->root);
  gui.set_focused(parts->focus);
  // The fields are given by position: picker, input, list, scroll, request, options, root.
  // `request` and the options are moved from here, so nothing may read them afterwards.
  open_modal = OpenModal{parts->picker, parts->input,           parts->list, parts->scroll,
                         std::move(request), std::move(parts->options), *root};
  return {};
}

// The record is cleared before the nodes go, so `open_modal` does not name a removed root. Any
// pointer into the modal's request is dead after this call. Without an open modal it just clears
// the focus, and a pending request is kept.
void EditorCore::close_modal(qartore::gui::GuiState& gui) {
  if (auto closing = std::exchange(open_modal, std::nullopt)) drop_shell_subtree(closing->root);
  gui.set_focused(std::nullopt);
}

}  // namespace qarto::editor

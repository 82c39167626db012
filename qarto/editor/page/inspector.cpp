// The inspector's rows: which widget edits which kind, which section an
// attribute belongs to, and the rebuild of the panel for the selected node.
// Seeding, syncing and commits are in inspector_widgets.cpp; what the
// widgets' events do is in inspector_events.cpp.
#include "qarto/editor/page/inspector.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "qarto/editor/page/page.hpp"
#include "qartore/authoring/attributes.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/select.hpp"
#include "qartore/gui/text_input.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/render/material.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "qartore/text_edit/text_state.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;
using qartore::core::NodeId;

// ---- sections ----

std::size_t inspector_section_of(const AttributeId& id) {
  // The order of the tests matters: exact names come before the prefixes that would also match
  // them. "animator.base" gives 3 while other animator ids give 2, and "node.layer" gives 1 and
  // "node.name" 0 before the general "node." rule gives 3. Ids with any other prefix fall into 0,
  // the section without a header.
  const std::string_view text = id.as_str();
  if (text == "animator.base" || text == "animator.base_valid" || text == "animator.started_at") return 3;
  if (text.starts_with("animator.")) return 2;
  static constexpr std::array<std::string_view, 6> placement{"node.layer",         "node.bounds",
                                                             "node.direction",     "node.render_flip_x",
                                                             "node.render_flip_y", "node.local_position"};
  if (text.starts_with("layout.") || std::ranges::find(placement, text) != placement.end()) return 1;
  if (text == "node.name") return 0;
  if (text.starts_with("node.")) return 3;
  return 0;
}

// ---- widgets per kind ----

std::pair<NodeTypeId, InspectorEditor> editor_for_kind(const AttributeKind& kind) {
  // The editors built on a button differ only in the description that goes with it.
  const auto button = [](InspectorEditor editor) { return std::pair{qartore::gui::button_type(), std::move(editor)}; };
  // The two halves of the result belong together: the caller creates a widget of the first type
  // and then seeds it according to the second. A kind not listed here is edited as text.
  switch (kind.index()) {
    case KindIndex::Bool: return button({InspectorEditor::Toggle{}});
    case KindIndex::Color: return button({InspectorEditor::ColorButton{false}});
    case KindIndex::OptionalColor: return button({InspectorEditor::ColorButton{true}});
    case KindIndex::Material:
    case KindIndex::DepthMode: return button({InspectorEditor::Choice{enum_options_for(kind)}});
    case KindIndex::NodeTypeId: return button({InspectorEditor::NodeTypePicker{}});
    default: return {qartore::gui::text_input_type(), InspectorEditor{InspectorEditor::Text{}}};
  }
}

// Looks at the whole spec first, because a string with a choice hint gets a select widget;
// anything else is decided by kind alone. List items skip this step and go straight to
// editor_for_kind.
std::pair<NodeTypeId, InspectorEditor> editor_for_spec(const AttributeSpec& spec) {
  if (spec.kind == AttributeKind(KindIndex::String) &&
      spec.editor_hint.kind == qartore::attributes::EditorHint::Kind::Choice) {
    std::vector<ChoiceOption> options;
    options.reserve(spec.editor_hint.choices.size());
    for (const std::string_view text : spec.editor_hint.choices) {
      // Label and value are the same text, so selected_index finds the entry by its stored string.
      options.push_back(ChoiceOption{std::string(text), AttributeValue::string(std::string(text))});
    }
    return {qartore::gui::select_type(), InspectorEditor{InspectorEditor::Choice{std::move(options)}}};
  }
  return editor_for_kind(spec.kind);
}

// Each option pairs the key's text with the typed enum value, so choosing one yields a value of
// the right kind without parsing. Kinds other than these two give an empty list.
std::vector<ChoiceOption> enum_options_for(const AttributeKind& kind) {
  std::vector<ChoiceOption> options;
  // Generic because the two arrays hold different enum types.
  const auto add_all = [&](const auto& values) {
    for (const auto value : values) {
      options.push_back(ChoiceOption{std::string(qartore::render::key(value)), AttributeValue(value)});
    }
  };
  if (kind == AttributeKind(KindIndex::Material)) add_all(qartore::render::all_material_kinds);
  if (kind == AttributeKind(KindIndex::DepthMode)) add_all(qartore::render::all_depth_modes);
  return options;
}

// An option holding a string is compared by that string, and its label is then ignored; any other
// option is compared by label. So "custom" finds an option labelled "custom..." whose value is
// "custom". The result 0 also stands for no match and for an empty list, so check the list before
// indexing with it.
std::size_t selected_index(std::span<const ChoiceOption> options, std::string_view text) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    const auto* value = std::get_if<AttributeValue>(&options[i].value);
    const auto* string = value != nullptr ? value->get_if<std::string>() : nullptr;
    if (string != nullptr ? *string == text : options[i].label == text) return i;
  }
  return 0;
}

// ---- row helpers ----

std::int32_t label_column_width(std::string_view label) {
  // Two columns are added to the label, one of which the caption's colon uses. A label of 10
  // columns gives 12 and is raised to 16, one of 18 gives 20, and one of 30 is held to 22. Display
  // columns are measured, not bytes.
  return std::clamp(qartore::render::text_columns(label) + 2, 16, 22);
}

// The row is counted from the top of the box, before any elevation is added. The canvas overlays
// and the inspector's sort row both go through here, so the line drawn and the number shown agree.
// A missing anchor counts as y = 0.
std::int32_t sprite_sort_anchor_row(const qartore::scene::SceneNode& node, std::int32_t height) {
  const auto anchor = node.get_attribute(qartore::sprite_node::attr_sprite_anchor());
  const auto* at = anchor ? anchor->get_if<qartore::core::Vec2i>() : nullptr;
  return qartore::sprite_node::sprite_ground_row(height, at != nullptr ? at->y : 0);
}

// ---- the panel ----

EditorResult<NodeId> PageWorkspace::add_inspector_node(const qartore::scene::TypeRegistry& registry, NodeId parent,
                                                   const NodeTypeId& node_type, std::int32_t fixed_main,
                                                   std::int32_t grow) {
  // Zero for fixed_main or grow means the attribute is not set at all. The fixed size runs along
  // the parent's direction: labels inside a row pass a width, while rows placed in the panel pass
  // 1 for their height.
  auto added = add_shell_node(registry, parent, node_type);
  if (!added) return added;
  if (fixed_main > 0) set_node_int(*added, qartore::scene::attr_layout_fixed_main(), fixed_main);
  if (grow > 0) set_node_int(*added, qartore::scene::attr_layout_grow(), grow);
  return added;
}

EditorResult<> PageWorkspace::add_readonly_inspector_row(const qartore::scene::TypeRegistry& registry, NodeId parent,
                                                     std::string_view label, std::string_view value) {
  // Nothing is added to inspector_fields for this row, which is what makes it read-only: no field
  // ties its labels to an attribute.
  auto row = add_inspector_node(registry, parent, qartore::scene::layout_row_type(), 1, 0);
  if (!row) return std::unexpected(std::move(row.error()));
  const std::string texts[2] = {fmt::format("· {}:", label), std::string(value)};
  for (int i = 0; i < 2; ++i) {
    // The first label has a fixed width of 16, the narrowest that label_column_width gives, and
    // the value takes the rest of the row.
    auto text = add_inspector_node(registry, *row, qartore::gui::label_type(), i == 0 ? 16 : 0, i == 0 ? 0 : 1);
    if (!text) return std::unexpected(std::move(text.error()));
    set_node_string(*text, qartore::gui::attr_gui_text(), texts[i]);
    set_node_value(*text, qartore::gui::attr_gui_fg(), AttributeValue(inspector_info_fg));
  }
  return {};
}

// Lays out one attribute in one of three ways: a list as a header with one row per item, a value
// with components as a title with inputs three to a line, and everything else as a single row.
// Each editable widget is recorded in inspector_fields with the component or item it stands for.
EditorResult<> PageWorkspace::add_inspector_attribute_rows(const qartore::scene::TypeRegistry& registry, NodeId content,
                                                       const AttributeSpec& spec, const AttributeValue& value) {
  const auto fail = [](EditorError error) -> EditorResult<> { return std::unexpected(std::move(error)); };
  const std::string caption = fmt::format("{}:", spec.label);
  const auto* list = value.get_if<qartore::attributes::AttributeList>();

  // Both the spec and the value must be lists; a spec that says list with a value that is not one
  // goes on to the forms below.
  if (spec.kind.is_list() && list != nullptr) {
    const AttributeKind item_kind = spec.kind.item();
    auto header = add_inspector_node(registry, content, qartore::scene::layout_row_type(), 1, 0);
    if (!header) return fail(header.error());
    auto title = add_inspector_node(registry, *header, qartore::gui::label_type(), label_column_width(spec.label), 0);
    if (!title) return fail(title.error());
    set_node_value(*title, qartore::gui::attr_gui_fg(), AttributeValue(inspector_heading_fg));
    set_node_string(*title, qartore::gui::attr_gui_text(), caption);
    auto add = add_inspector_node(registry, *header, qartore::gui::button_type(), 0, 1);
    if (!add) return fail(add.error());
    const InspectorEditor add_editor{InspectorEditor::ListAdd{}};
    seed_inspector_widget(*add, add_editor, value);
    // The add button has no item index because it concerns the list as a whole. As with the item
    // rows, the kind stored is that of an item and not of the list.
    inspector_fields.push_back(InspectorField{spec.id, item_kind, add_editor, *add, std::nullopt, std::nullopt});

    // A choice list on the spec names texts for the whole value, never for its items.
    const auto [item_type, item_editor] = editor_for_kind(item_kind);
    const InspectorEditor remove_editor{InspectorEditor::ListRemove{}};
    // Each item records two fields with the same index, its editor and its remove button. The
    // index is the item's position when the panel was built, so it holds only until the list
    // changes length or order.
    for (std::size_t i = 0; i < list->items.size(); ++i) {
      auto row = add_inspector_node(registry, content, qartore::scene::layout_row_type(), 1, 0);
      if (!row) return fail(row.error());
      auto item = add_inspector_node(registry, *row, item_type, 0, 1);
      if (!item) return fail(item.error());
      seed_inspector_widget(*item, item_editor, list->items[i]);
      inspector_fields.push_back(InspectorField{spec.id, item_kind, item_editor, *item, std::nullopt, i});
      auto remove = add_inspector_node(registry, *row, qartore::gui::button_type(), 3, 0);
      if (!remove) return fail(remove.error());
      seed_inspector_widget(*remove, remove_editor, list->items[i]);
      inspector_fields.push_back(InspectorField{spec.id, item_kind, remove_editor, *remove, std::nullopt, i});
    }
    return {};
  }

  // Reached by lists only when the test above did not match. A value that cannot be split into
  // components yields nothing here and gets the single row.
  if (const auto components = qartore::authoring::component_labels_and_values(value)) {
    auto row = add_inspector_node(registry, content, qartore::scene::layout_row_type(), 1, 0);
    if (!row) return fail(row.error());
    auto title = add_inspector_node(registry, *row, qartore::gui::label_type(), 0, 1);
    if (!title) return fail(title.error());
    set_node_value(*title, qartore::gui::attr_gui_fg(), AttributeValue(inspector_heading_fg));
    set_node_string(*title, qartore::gui::attr_gui_text(), caption);
    NodeId line = *row;
    for (std::size_t i = 0; i < components->size(); ++i) {
      // Every third component opens a new row, the first one included, so the title keeps its row
      // to itself. Six components take two lines: 0 to 2, then 3 to 5.
      if (i % 3 == 0) {
        auto next = add_inspector_node(registry, content, qartore::scene::layout_row_type(), 1, 0);
        if (!next) return fail(next.error());
        line = *next;
      }
      const auto& [name, number] = (*components)[i];
      auto label = add_inspector_node(registry, line, qartore::gui::label_type(), 3, 0);
      if (!label) return fail(label.error());
      set_node_string(*label, qartore::gui::attr_gui_text(), fmt::format(" {}", name));
      auto input = add_inspector_node(registry, line, qartore::gui::text_input_type(), 0, 1);
      if (!input) return fail(input.error());
      const std::string text = fmt::format("{}", number);
      set_node_string(*input, qartore::gui::attr_gui_text(), text);
      // The caret goes behind the last character. The byte count serves as the position because a
      // formatted number is plain ASCII.
      set_node_int(*input, qartore::gui::attr_gui_caret(), static_cast<std::int32_t>(text.size()));
      tint_inspector_field(*input);
      // Unlike a list item, a component keeps the kind of the whole value, and its index i says
      // which part of it this input edits.
      inspector_fields.push_back(
          InspectorField{spec.id, spec.kind, InspectorEditor{InspectorEditor::Text{}}, *input, i, std::nullopt});
    }
    return {};
  }

  auto row = add_inspector_node(registry, content, qartore::scene::layout_row_type(), 1, 0);
  if (!row) return fail(row.error());
  auto label = add_inspector_node(registry, *row, qartore::gui::label_type(), label_column_width(spec.label), 0);
  if (!label) return fail(label.error());
  set_node_string(*label, qartore::gui::attr_gui_text(), caption);
  // Only this form uses the spec's choice hint, through editor_for_spec.
  const auto [widget_type, editor] = editor_for_spec(spec);
  auto widget = add_inspector_node(registry, *row, widget_type, 0, 1);
  if (!widget) return fail(widget.error());
  seed_inspector_widget(*widget, editor, value);
  inspector_fields.push_back(InspectorField{spec.id, spec.kind, editor, *widget, std::nullopt, std::nullopt});
  return {};
}

// Adds what layout and sorting computed, as read-only rows, to sections 1 and 3; the others get
// nothing. A node the canvas does not show is no error and simply has no such rows.
EditorResult<> PageWorkspace::add_inspector_info_rows(const qartore::scene::TypeRegistry& registry, NodeId content,
                                                  std::size_t section, NodeId selected) {
  // Where layout put the node is the canvas's to know; the document holds
  // only what was authored.
  const auto& scene = canvas_scene();
  const auto* node = scene.node(selected);
  if (node == nullptr) return {};
  if (section == 1) {
    const auto position = node->layout_position();
    // The computed position is shown only where it differs from the node's own, so an unaffected
    // node has no redundant row.
    if (position && *position != node->local_position()) {
      auto added = add_readonly_inspector_row(registry, content, "computed pos",
                                              fmt::format("{}, {}, {}", position->x, position->y, position->z));
      if (!added) return added;
    }
    const auto bounds = node->layout_bounds();
    // Whole boxes are compared, so bounds that differ only in origin also bring up the row, though
    // it prints just the size.
    if (bounds && *bounds != node->bounds()) {
      auto added = add_readonly_inspector_row(
          registry, content, "computed size",
          fmt::format("{} x {} x {}", bounds->size.width, bounds->size.height, bounds->size.depth));
      if (!added) return added;
    }
  }
  if (section == 3 && node->node_type() == qartore::sprite_node::sprite_node_type()) {
    const NodeId page = active_page_node();
    const auto box = scene.rendered_rect_within(page, selected);
    if (!box) return {};
    // Rendering raised the box by its elevation, and adding z brings it back to the ground. A box
    // at y = 10 raised by 3, with the anchor on row 6, gives ground 13 and the text "19  (ground y
    // 13 + offset 6)", the same row 19 the canvas overlay arrives at.
    const std::int64_t ground = std::int64_t{box->origin.y} + box->origin.z;
    const std::int32_t offset = sprite_sort_anchor_row(*node, box->size.height);
    std::string text = fmt::format("{}  (ground y {} + offset {})", ground + offset, ground, offset);
    const std::int64_t node_layer = scene.global_layer(selected).value_or(0);
    const std::int64_t page_layer = scene.global_layer(page).value_or(0);
    // The layer term is only appended as text and is not part of the leading number. It is
    // relative to the page: a node on layer 5 of a page on layer 3 reads " + layer 2*1000".
    if (node_layer != page_layer) text += fmt::format(" + layer {}*{}", node_layer - page_layer, 1000);
    return add_readonly_inspector_row(registry, content, "sort row", text);
  }
  return {};
}

// Discards the panel and builds it anew for the primary selection. Clearing comes before the early
// returns, so with nothing selected, or a selected node that is gone, the panel is left empty and
// no field refers to a removed widget.
EditorResult<> PageWorkspace::rebuild_inspector(const qartore::scene::TypeRegistry& registry, NodeId content) {
  if (const auto* holder = shell.node(content)) {
    // The children are copied first because removing a subtree changes the list being walked.
    for (const NodeId child : std::vector<NodeId>(holder->children())) (void)shell.remove_node_subtree(child);
  }
  inspector_fields.clear();
  if (!document.primary_selection) return {};
  const NodeId selected = *document.primary_selection;
  const auto* node = document.scene.node(selected);
  if (node == nullptr) return {};

  const std::vector<AttributeSpec> specs = document.inspector_specs(selected);
  auto title = add_inspector_node(registry, content, qartore::gui::label_type(), 1, 0);
  if (!title) return std::unexpected(std::move(title.error()));
  set_node_string(*title, qartore::gui::attr_gui_text(), document.node_label_with_id(selected));
  // The feedback label starts without text; its node name is what lets other code find it in the
  // shell.
  auto feedback = add_inspector_node(registry, content, qartore::gui::label_type(), 1, 0);
  if (!feedback) return std::unexpected(std::move(feedback.error()));
  set_node_string(*feedback, qartore::scene::attr_node_name(), "editor.inspector.feedback");

  for (std::size_t section = 0; section < inspector_section_titles.size(); ++section) {
    const auto in_section = [&](const AttributeSpec& spec) { return inspector_section_of(spec.id) == section; };
    // A section without attributes is left out completely, header and computed rows included.
    if (std::ranges::none_of(specs, in_section)) continue;
    // Section 0 has no header button. For the others the section number is part of the button's
    // node name, which ties a click to its section.
    if (section > 0) {
      auto header = add_inspector_node(registry, content, qartore::gui::button_type(), 1, 0);
      if (!header) return std::unexpected(std::move(header.error()));
      set_node_string(*header, qartore::scene::attr_node_name(), fmt::format("editor.inspector.section.{}", section));
      // A true flag means collapsed and shows "+", a false one means open and shows a minus sign.
      set_node_string(*header, qartore::gui::attr_gui_text(),
                      fmt::format("{} {}", inspector_sections[section] ? "+" : "\u2212",
                                  inspector_section_titles[section]));
    }
    // Tested after the header is made, so a collapsed section still has the button that opens it.
    if (inspector_sections[section]) continue;
    for (const auto& spec : specs) {
      if (!in_section(spec)) continue;
      // Values come from the document's node, not the canvas's view, so the fields show what was
      // authored. An attribute the node does not hold gets no row.
      const auto value = node->get_attribute(spec.id);
      if (!value) continue;
      if (auto rows = add_inspector_attribute_rows(registry, content, spec, *value); !rows) return rows;
    }
    // The computed rows follow the editable ones at the end of their section.
    if (auto info = add_inspector_info_rows(registry, content, section, selected); !info) return info;
  }
  return {};
}

}  // namespace qarto::editor

// The inspector's widgets in step with the document: their values and
// looks, the rebuild-or-reseed decision of every sync, and the commit of
// typed text with its feedback. A text field is never re-seeded while the
// user may be typing into it; everything else follows the document on
// every sync, so undo and edits from elsewhere show at once.
#include <fmt/format.h>

#include "qarto/editor/page/page.hpp"
#include "qarto/editor/attr_edit.hpp"
#include "qarto/editor/draw.hpp"
#include "qartore/authoring/attributes.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/render/contrast.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/text_edit/text_state.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::render::Color;
using qartore::render::OptionalColor;

// Keeps the inspector's widgets and the document in agreement, in both directions.
// sync_inspector_widget compares the key of the selected node with inspector_built_for and either
// rebuilds the rows or reseeds the buttons through field_value and seed_inspector_widget. Typed
// text goes the other way: commit_inspector_text parses it, writes the result and ends the edit,
// or keeps the edit open in inspector_edit with an error. Cancelling puts the document's value
// back into the field. Feedback text is stored first and reaches its widget at the next sync.
void PageWorkspace::seed_inspector_widget(NodeId widget, const InspectorEditor& editor, const AttributeValue& value) {
  namespace gui = qartore::gui;
  std::string text;
  if (std::holds_alternative<InspectorEditor::NodeTypePicker>(editor.value)) {
    if (const auto* type = value.get_if<qartore::attributes::NodeTypeId>()) text = std::string(type->as_str());
  } else if (std::holds_alternative<InspectorEditor::ListAdd>(editor.value)) {
    text = "+ add";
  } else if (std::holds_alternative<InspectorEditor::ListRemove>(editor.value)) {
    text = "x";
  } else {
    text = qartore::authoring::edit_buffer_from_value(value);
  }
  set_node_string(widget, gui::attr_gui_text(), text);

  const auto clickable = [&] {
    set_node_string(widget, gui::attr_gui_action(), "inspector.field");
    set_node_value(widget, gui::attr_gui_enabled(), AttributeValue(true));
  };
  std::visit(qartore::core::Overloaded{
                 [&](const InspectorEditor::Choice& choice) {
                   set_node_string(widget, gui::attr_gui_value(), text);
                   // selected_index falls back to 0, so a text matching no option marks the first
                   // one, while the value attribute set above still holds the real text.
                   set_node_int(widget, gui::attr_gui_selected(),
                                static_cast<std::int32_t>(selected_index(choice.options, text)));
                   set_node_value(widget, gui::attr_gui_items(), choice_items(choice.options));
                 },
                 [&](const InspectorEditor::ColorButton&) {
                   std::optional<OptionalColor> shown;
                   if (const auto* color = value.get_if<Color>()) shown = OptionalColor(*color);
                   if (const auto* optional = value.get_if<OptionalColor>()) shown = *optional;
                   // A value that is no colour leaves the button's colours as they were.
                   if (!shown) return;
                   set_node_value(widget, gui::attr_gui_bg(), AttributeValue(*shown));
                   // An optional colour that is empty offers no background to contrast with, so
                   // the text takes panel_white.
                   const Color fg = *shown ? qartore::render::black_or_white_on(**shown) : panel_white;
                   set_node_value(widget, gui::attr_gui_fg(), AttributeValue(fg));
                 },
                 [&](const InspectorEditor::Text&) {
                   // The caret goes to the end, counted in characters rather than bytes: "abc"
                   // puts it at 3.
                   set_node_int(widget, gui::attr_gui_caret(),
                                static_cast<std::int32_t>(qartore::text_edit::character_count(text)));
                   tint_inspector_field(widget);
                 },
                 [&](const auto&) { clickable(); },
             },
             editor.value);
}

// Puts back the plain background, clearing the pending or error colour.
void PageWorkspace::tint_inspector_field(NodeId widget) {
  set_node_value(widget, qartore::gui::attr_gui_bg(), AttributeValue(OptionalColor(inspector_field_bg)));
}

// Reads what the field stands for now: one item when list_index is set, otherwise the whole
// attribute, even for a component field. Nullopt covers a missing selection, node, attribute or
// item.
std::optional<AttributeValue> PageWorkspace::field_value(const InspectorField& field) const {
  if (!document.primary_selection) return std::nullopt;
  const auto* node = document.scene.node(*document.primary_selection);
  if (node == nullptr) return std::nullopt;
  auto value = node->get_attribute(field.attribute);
  if (!value) return std::nullopt;
  if (!field.list_index) return std::move(*value);
  const auto* list = value->get_if<qartore::attributes::AttributeList>();
  // The index is checked against the current list: index 2 in a list of two items gives nullopt
  // instead of reading past the end.
  if (list == nullptr || *field.list_index >= list->items.size()) return std::nullopt;
  return list->items[*field.list_index];
}

EditorResult<> PageWorkspace::sync_inspector_widget(const qartore::scene::TypeRegistry& registry) {
  const auto panel = shell.find_by_name("editor.inspector");
  // Without an inspector panel in the shell there is nothing to sync, which counts as success.
  if (!panel) return {};
  const auto content = ensure_panel_content(registry, *panel, qartore::scene::layout_column_type(), std::nullopt);
  if (!content) return std::unexpected(content.error());

  std::optional<InspectorKey> key;
  if (document.primary_selection) {
    if (const auto* node = document.scene.node(*document.primary_selection)) {
      // The placement comes from the canvas scene, not the document node, so a node that layout
      // moves gets a new key and fresh rows.
      const auto* placed = canvas_scene().node(node->id());
      key = InspectorKey{node->id(), node->node_type(), placed != nullptr ? placed->layout_position() : std::nullopt,
                         placed != nullptr ? placed->layout_bounds() : std::nullopt};
    }
  }
  if (key == inspector_built_for) {
    reseed_inspector_buttons();
  } else {
    if (auto rebuilt = rebuild_inspector(registry, *content); !rebuilt) return rebuilt;
    // Stored only after the rebuild succeeded; after a failure the old key stays, so the next sync
    // does not take the rows for current.
    inspector_built_for = std::move(key);
  }

  // Looked up after the rebuild, since that may have replaced the feedback widget.
  if (const auto feedback = shell.find_by_name("editor.inspector.feedback")) {
    set_node_string(*feedback, qartore::gui::attr_gui_text(), inspector_feedback);
  }
  if (const auto* node = shell.node(*content); node != nullptr && node->parent()) {
    // The parent is told the content's length as its number of direct children, so 12 children
    // give 12. It is counted last to include rows just built.
    set_node_int(*node->parent(), qartore::scene::attr_layout_content_main(),
                 static_cast<std::int32_t>(node->children().size()));
  }
  return {};
}

// A field whose value can no longer be read keeps its last look.
void PageWorkspace::reseed_inspector_buttons() {
  if (!document.primary_selection) return;
  for (const auto& field : inspector_fields) {
    if (std::holds_alternative<InspectorEditor::Text>(field.editor.value)) continue;
    if (const auto value = field_value(field)) seed_inspector_widget(field.widget, field.editor, *value);
  }
}

// Returns false when there is no selection or the text does not parse, and true once the edit is
// over, even if the document refused the value. The field must not refer into inspector_edit,
// which is reset here before the field's last use.
bool PageWorkspace::commit_inspector_text(const InspectorField& field, std::string text) {
  if (!document.primary_selection) return false;
  const NodeId selected = *document.primary_selection;
  std::optional<AttributeValue> current;
  // A component is parsed against the whole current value, while a list item is parsed by its item
  // kind alone and needs none.
  if (!field.list_index) {
    if (const auto* node = document.scene.node(selected)) {
      if (auto value = node->get_attribute(field.attribute)) current = std::move(*value);
    }
  }
  auto parsed = field.list_index
                    ? qartore::authoring::parse_edit_buffer(field.kind, std::nullopt, std::nullopt, text)
                    : qartore::authoring::parse_edit_buffer(field.kind, field.component, current, text);
  if (!parsed) {
    // Enter may arrive with no edit recorded, so the field is remembered here too; cancelling and
    // finishing both depend on it.
    inspector_edit = field;
    inspector_feedback = fmt::format("{}: {}", attribute_label(field.attribute), parsed.error().message());
    status = fmt::format("{}; correct it or Esc to cancel", inspector_feedback);
    set_node_value(field.widget, qartore::gui::attr_gui_bg(), AttributeValue(OptionalColor(inspector_error_bg)));
    return false;
  }
  const bool written = commit_attribute_value(selected, field.attribute, field.list_index, *parsed);
  inspector_edit.reset();
  inspector_feedback.clear();
  tint_inspector_field(field.widget);
  // A refused value must not stay in the field as if the node held it.
  if (!written) reset_inspector_text(field);
  // True despite a refusal, so that the user's next action is not held back by an edit that no
  // longer exists.
  return true;
}

bool PageWorkspace::finish_inspector_edit() {
  if (!inspector_edit) return true;
  // A copy is needed, because commit_inspector_text resets inspector_edit and goes on using the
  // field.
  const InspectorField field = *inspector_edit;
  const auto* widget = shell.node(field.widget);
  if (widget == nullptr) return false;
  // Text of another kind than a string counts as empty.
  return commit_inspector_text(field, std::string(widget->attr_str(qartore::gui::attr_gui_text(), "")));
}

// Shows the document's value again, limited to the field's own component for a compound value. If
// the value cannot be read, text and colour stay as they are.
void PageWorkspace::reset_inspector_text(const InspectorField& field) {
  const auto value = field_value(field);
  if (!value) return;
  const std::string text = qartore::authoring::edit_buffer_from_value(*value, field.component);
  set_node_string(field.widget, qartore::gui::attr_gui_text(), text);
  set_node_int(field.widget, qartore::gui::attr_gui_caret(),
               static_cast<std::int32_t>(qartore::text_edit::character_count(text)));
  tint_inspector_field(field.widget);
}

bool PageWorkspace::cancel_inspector_edit() {
  // Takes the edit out and clears it in one step; false means nothing was pending, and then the
  // status is left alone.
  const auto field = std::exchange(inspector_edit, std::nullopt);
  if (!field) return false;
  reset_inspector_text(*field);
  inspector_feedback.clear();
  status = "field edit cancelled";
  return true;
}

// Lists all descendants in depth-first order, parents before their children, without the start
// node itself. Children A and B, with A1 under A, give A, A1, B. An unknown node gives an empty
// list.
std::vector<NodeId> PageWorkspace::inspector_focus_order(NodeId node) const {
  std::vector<NodeId> order;
  const auto* start = shell.node(node);
  if (start == nullptr) return order;
  // Children pushed last-first so that the first child comes off the stack first.
  std::vector<NodeId> stack(start->children().rbegin(), start->children().rend());
  while (!stack.empty()) {
    const NodeId id = stack.back();
    stack.pop_back();
    order.push_back(id);
    if (const auto* current = shell.node(id)) {
      // Placed on top of the stack, these children come out before the siblings still waiting
      // below them.
      stack.insert(stack.end(), current->children().rbegin(), current->children().rend());
    }
  }
  return order;
}

}  // namespace qarto::editor

// What the inspector's widgets do when they are used: a pending text edit
// finished before the user acts elsewhere, the section headers folding, and
// each kind of field's own event (typing, Enter, toggles, pickers,
// drop-downs, list items). Each is one stage of the editor's event batch.
#include <fmt/format.h>

#include "qarto/editor/page/page.hpp"
#include "qarto/editor/attr_edit.hpp"
#include "qartore/authoring/attributes.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/gui/attrs.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;

namespace {

// Turns scene events aimed at the inspector into changes of the document, the rows or the pending
// text edit. One stage commits a pending edit when the user presses or acts elsewhere;
// inspector_field_of maps a widget to its field, and handle_inspector_field_event acts on that
// field by its editor type. The stages share inspector_edit, the one text field being typed into,
// and inspector_built_for, which they clear when a sync must build new rows. A refused toggle
// returns as an error wrapped by document_failure, while a refused list change only reaches the
// status line.
EditorError document_failure(EditorDocumentError error) {
  return EditorError{EditorError::Document{std::move(error)}};
}

}  // namespace

bool PageWorkspace::finish_inspector_edit_before(qartore::gui::GuiState& gui, const SceneEvent& event) {
  // Events on the edited widget itself pass, so typing or clicking inside the field does not
  // commit it early.
  if (!inspector_edit || event.target == inspector_edit->widget) return true;
  const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>();
  const bool press = pointer != nullptr && pointer->phase == qartore::scene::PointerPhase::Press;
  // Only a pointer press or an action ends the edit; moves and releases elsewhere leave it
  // pending.
  if (!press && event.kind.get_if<SceneEventKind::Action>() == nullptr) return true;
  if (finish_inspector_edit()) return true;
  // The text could not be committed, so focus returns to the field and false tells the caller that
  // the edit still stands in the way.
  gui.set_focused(inspector_edit ? std::optional<NodeId>(inspector_edit->widget) : std::nullopt);
  return false;
}

// Returns true when the event folded or unfolded a section, false when it belongs to something
// else, and an error when the sync after the flip fails.
EditorResult<bool> PageWorkspace::handle_inspector_section_event(const qartore::scene::TypeRegistry& registry,
                                                             qartore::gui::GuiState& gui, const SceneEvent& event) {
  if (event.kind.get_if<SceneEventKind::Action>() == nullptr) return false;
  // Starts at 1 because section 0 takes no part in folding.
  for (std::size_t section = 1; section < inspector_sections.size(); ++section) {
    const std::string name = fmt::format("editor.inspector.section.{}", section);
    if (shell.find_by_name(name) != event.target) continue;
    inspector_sections[section] = !inspector_sections[section];
    // Folding changes nothing in InspectorKey. With a node selected, an empty inspector_built_for
    // differs from the fresh key, and that makes the sync below rebuild the rows.
    inspector_built_for.reset();
    if (auto synced = sync_inspector_widget(registry); !synced) return std::unexpected(std::move(synced.error()));
    // The rebuild made a new header: the focus follows it there.
    gui.set_focused(shell.find_by_name(name));
    return true;
  }
  return false;
}

// Returns a copy, so the result stays valid after inspector_fields is refilled; nullopt means the
// widget is no inspector field.
std::optional<InspectorField> PageWorkspace::inspector_field_of(NodeId widget) const {
  for (const auto& field : inspector_fields) {
    if (field.widget == widget) return field;
  }
  return std::nullopt;
}

EditorResult<> PageWorkspace::handle_inspector_field_event(const qartore::scene::TypeRegistry& registry,
                                                       qartore::gui::GuiState& gui, const SceneEvent& event,
                                                       InspectorField field) {
  if (std::holds_alternative<InspectorEditor::Text>(field.editor.value)) {
    if (event.kind.get_if<SceneEventKind::ValueChanged>() != nullptr) {
      // Typing writes nothing to the document. The field is only marked and remembered, so that
      // Enter, a press elsewhere or a cancel can settle it later.
      set_node_value(field.widget, qartore::gui::attr_gui_bg(),
                     AttributeValue(qartore::render::OptionalColor(inspector_pending_bg)));
      inspector_edit = std::move(field);
      inspector_feedback = "Pending edit: Enter applies; Esc cancels";
    } else if (const auto* submit = event.kind.get_if<SceneEventKind::Submit>()) {
      (void)commit_inspector_text(field, submit->text);
    }
    return {};
  }
  // From here on the fields are buttons, which answer to actions alone.
  if (event.kind.get_if<SceneEventKind::Action>() == nullptr) return {};

  const std::optional<NodeId> selected = document.primary_selection;
  const std::string label = attribute_label(field.attribute);
  // Applies the whole new value of the attribute as one undo step.
  const auto apply = [&](AttributeValue value) {
    qartore::scene::SceneRuntime events;
    return document.apply_command(
        qartore::scene::SceneCommand::SetAttribute{*selected, field.attribute, std::move(value)}, events);
  };
  // A list with one item more or less; a refusal is only told.
  const auto change_list = [&](const std::optional<AttributeValue>& changed, std::string_view done) {
    if (!changed) return;
    if (auto applied = apply(*changed); !applied) {
      status = attribute_command_status(applied.error());
      return;
    }
    // The key carries no list length, so without this reset the next sync would keep the old item
    // rows.
    inspector_built_for.reset();
    status = std::string(done);
  };
  // Reads the entire attribute even for a list item's widget, because SetAttribute replaces the
  // whole value; field_value would give just the item.
  const auto whole_value = [&]() -> std::optional<AttributeValue> {
    const auto* node = selected ? document.scene.node(*selected) : nullptr;
    if (node == nullptr) return std::nullopt;
    auto value = node->get_attribute(field.attribute);
    return value ? std::optional<AttributeValue>(std::move(*value)) : std::nullopt;
  };

  return std::visit(
      qartore::core::Overloaded{
          [&](const InspectorEditor::Toggle&) -> EditorResult<> {
            // The flip starts from the document's value, not the button's text; an absent or
            // non-bool attribute makes the click do nothing.
            const auto value = whole_value();
            const bool* flag = value ? value->get_if<bool>() : nullptr;
            if (flag == nullptr) return {};
            const bool flipped = !*flag;
            if (auto applied = apply(AttributeValue(flipped)); !applied) {
              return std::unexpected(document_failure(std::move(applied.error())));
            }
            status = fmt::format("set {} to {}", label, flipped ? "true" : "false");
            return {};
          },
          [&](const InspectorEditor::ColorButton& button) -> EditorResult<> {
            if (!selected) return {};
            std::optional<qartore::render::Color> initial;
            // field_value honours list_index, so the button of a list item starts the picker from
            // that item's colour. Without a readable colour, initial stays empty.
            if (const auto value = field_value(field)) {
              if (const auto* color = value->get_if<qartore::render::Color>()) initial = *color;
              if (const auto* optional = value->get_if<qartore::render::OptionalColor>()) initial = *optional;
            }
            // Only a request is left here and the document is untouched; node, attribute and list
            // index travel with it to say where the pick belongs.
            pending_modal = ModalRequest{ModalRequest::ColorEdit{
                ColorEditRequest{field.list_index, label, field.attribute, *selected, button.optional, initial}}};
            status = fmt::format("picking {}", label);
            return {};
          },
          [&](const InspectorEditor::NodeTypePicker&) -> EditorResult<> {
            if (!selected) return {};
            pending_modal = ModalRequest{ModalRequest::Choice{
                ChoicePickerRequest{ChoiceTarget{ChoiceTarget::Attribute{*selected, field.attribute, field.list_index}},
                                    label, node_type_options(node_type_choices)}}};
            status = fmt::format("picking {}", label);
            return {};
          },
          [&](const InspectorEditor::Choice& choice) -> EditorResult<> {
            if (auto opened = open_dropdown_for_source(registry, field.widget, choice.options); !opened) {
              return opened;
            }
            // Opening can succeed without leaving a drop-down open, and then the focus stays where
            // it was.
            if (open_dropdown) gui.set_focused(open_dropdown->list);
            return {};
          },
          [&](const InspectorEditor::ListAdd&) -> EditorResult<> {
            if (const auto value = whole_value()) {
              change_list(qartore::authoring::push_default_list_item(*value), "added list item");
            }
            return {};
          },
          [&](const InspectorEditor::ListRemove&) -> EditorResult<> {
            if (!field.list_index) return {};
            // The list is read afresh and passed on with the index; when no changed list comes
            // back, change_list leaves document, rows and status alone.
            if (const auto value = whole_value()) {
              change_list(qartore::authoring::remove_list_item(*value, *field.list_index), "removed list item");
            }
            return {};
          },
          [&](const InspectorEditor::Text&) -> EditorResult<> { return {}; },
      },
      field.editor.value);
}

}  // namespace qarto::editor

/*
 * Supplies the editor's five node types with their attributes, picture and input handling.
 * Registration walks one table of rows: each row picks an attribute list and an optional event
 * handler, and all rows share one render hook. The handlers get a const node, so they change
 * nothing themselves. They read the stored row count and selection, then answer with commands that
 * set the selection or emit an action carrying a row number.
 */
#include "qarto/editor/node_types.hpp"

#include <algorithm>
#include <string>

#include "qarto/editor/draw.hpp"
#include "qarto/registry/registry.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/teletext/viewer/ids.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::scene::EventResponse;
using qartore::scene::SceneCommand;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;
using qartore::scene::SceneNode;
namespace spec = qartore::attributes::spec;

NodeTypeId canvas_type() { return NodeTypeId("editor.canvas"); }
NodeTypeId inspector_type() { return NodeTypeId("editor.inspector"); }
NodeTypeId tree_type() { return NodeTypeId("editor.tree"); }
NodeTypeId status_type() { return NodeTypeId("editor.status"); }
NodeTypeId panel_type() { return NodeTypeId("editor.panel"); }

AttributeId attr_editor_title() { return AttributeId("editor.title"); }
AttributeId attr_editor_empty_text() { return AttributeId("editor.empty_text"); }
AttributeId attr_editor_focus_within() { return AttributeId("editor.focus_within"); }

// `title` becomes the default of "editor.title". The canvas and tree lists start from this one, so
// an attribute added here reaches all five types.
std::vector<AttributeSpec> panel_attributes(std::string_view title) {
  return {
      spec::string_attr(attr_editor_title(), "title", title),
      spec::string_attr(attr_editor_empty_text(), "empty text", ""),
      spec::bool_attr(attr_editor_focus_within(), "focus within", false),
  };
}

namespace {

// The Teletext workspace's preview is a canvas that also says, as a viewer
// does, which service and page it shows.
std::vector<AttributeSpec> canvas_attributes() {
  namespace viewer = qartore::teletext::viewer;
  // The default title is spelled out here because the table's `title` reaches only the rows that
  // use the plain panel list; the tree does the same.
  auto specs = panel_attributes("canvas");
  specs.push_back(spec::string_attr(viewer::attr_teletext_source(), "service", ""));
  specs.push_back(spec::int_attr(viewer::attr_teletext_page(), "page", 100));
  specs.push_back(spec::int_attr(viewer::attr_teletext_subpage(), "subpage", 0));
  return specs;
}

// One type to register. `id` is a function pointer, called at registration and also compared by
// address to recognise the canvas. A null `event` leaves the type without a handler, and
// `tree_rows` picks the tree's attribute list.
struct EditorTypeRow {
  NodeTypeId (*id)();
  std::string_view label;
  std::string_view title;
  qartore::scene::EventHandler event = nullptr;
  bool tree_rows = false;
};

// With "gui.content_len" at its default of 0, the key handler keeps the selection on row 0 until a
// real row count is stored.
std::vector<AttributeSpec> tree_attributes() {
  std::vector<AttributeSpec> specs = panel_attributes("tree");
  specs.push_back(spec::int_attr(qartore::gui::attr_gui_selected(), "selected", 0));
  specs.push_back(spec::int_attr(qartore::gui::attr_gui_offset(), "offset", 0));
  specs.push_back(spec::int_attr(qartore::gui::attr_gui_content_len(), "rows", 0));
  return specs;
}

// Row i of the tree: select it (clamped), then tell the editor.
EventResponse select_row(const SceneNode& node, std::int32_t row, std::int32_t last) {
  // `last` must not be negative, since std::clamp needs its low bound at or below its high one.
  // With five rows `last` is 4, so up from row 0 asks for -1 and gets 0, and down from row 4 asks
  // for 5 and gets 4.
  const std::int32_t clamped = std::clamp(row, 0, last);
  EventResponse response;
  response.handled = true;
  // The attribute and the event carry the same clamped row. Both are sent even when the row stays
  // put, so "select" does not prove that the selection changed.
  response.commands.push_back(
      SceneCommand::SetAttribute{node.id(), qartore::gui::attr_gui_selected(), AttributeValue(clamped)});
  response.commands.push_back(SceneCommand::EmitEvent{SceneEventKind::Action{"select", clamped}, node.id()});
  return response;
}

// Leaves the selection alone: the row only tells the receiver which entry the action is about.
EventResponse emit_action(const SceneNode& node, std::string action, std::int32_t row) {
  EventResponse response;
  response.handled = true;
  response.commands.push_back(SceneCommand::EmitEvent{SceneEventKind::Action{std::move(action), row}, node.id()});
  return response;
}

using qartore::attributes::stored_int;

}  // namespace

qartore::scene::SceneResult<void> register_editor_types(qartore::scene::TypeRegistry& registry) {
  const EditorTypeRow rows[] = {
      {canvas_type, "editor canvas", "canvas", handle_canvas_event},
      {inspector_type, "editor inspector", "inspector"},
      {tree_type, "editor tree", "tree", handle_tree_event, true},
      {status_type, "editor status", "status"},
      {panel_type, "editor panel", "panel"},
  };
  for (const EditorTypeRow& row : rows) {
    // The tree flag is tested first, then the canvas by its function's address; the remaining
    // three types take the plain panel list with the row's title.
    auto registration = qartore::scene::NodeTypeRegistration(row.id(), row.label)
                            .with_attributes(row.tree_rows              ? tree_attributes()
                                             : row.id == &canvas_type ? canvas_attributes()
                                                                      : panel_attributes(row.title));
    registration.render = render_panel_placeholder;
    registration.event_handler = row.event;
    if (auto added = registry.register_type(std::move(registration)); !added) return added;
  }
  return {};
}

qartore::scene::SceneResult<qartore::scene::TypeRegistry> editor_registry() {
  auto registry = qarto::registry::full_registry();
  if (!registry) return registry;
  // A failure here drops the local registry along with any editor types already in it, so the
  // caller never gets a half-filled one.
  if (auto added = register_editor_types(*registry); !added) return std::unexpected(added.error());
  return registry;
}

std::optional<qartore::renderer::LayerRequest> render_panel_placeholder(const SceneNode& node,
                                                                        const qartore::renderer::RenderContext&) {
  const auto size = node.effective_bounds().size;
  auto builder = qartore::render::BufferBuilder::make(size.width, size.height);
  if (!builder) return std::nullopt;
  // An attribute that is missing or holds another type gives a null pointer: the panel is then
  // drawn with no title, or as unfocused.
  const auto* title_value = node.stored_attribute(attr_editor_title());
  const std::string* title = title_value != nullptr ? title_value->get_if<std::string>() : nullptr;
  const auto* focus_value = node.stored_attribute(attr_editor_focus_within());
  const bool* focused = focus_value != nullptr ? focus_value->get_if<bool>() : nullptr;
  draw_panel_focused(*builder, title != nullptr ? std::optional<std::string_view>(*title) : std::nullopt,
                     focused != nullptr && *focused);
  const auto* hint_value = node.stored_attribute(attr_editor_empty_text());
  const std::string* hint = hint_value != nullptr ? hint_value->get_if<std::string>() : nullptr;
  // At three rows, row 1 lies between the top and bottom borders; at two it would be the bottom
  // border itself.
  if (hint != nullptr && !hint->empty() && size.height >= 3) {
    builder->write_text(1, 1, *hint, qartore::render::TextStyle{hint_grey, panel_black, 0, {}});
  }
  return qartore::renderer::LayerRequest::make(std::move(*builder).into_buffer());
}

EventResponse handle_tree_event(const SceneNode& node, const SceneEvent& event) {
  const std::int32_t rows = stored_int(node, qartore::gui::attr_gui_content_len());
  // Six rows give 5; one, zero or a negative count gives 0. An empty tree therefore still emits
  // its actions with row 0, and the receiver has to cope with that.
  const std::int32_t last = rows >= 2 ? rows - 1 : 0;
  // The stored selection can outlive a shrinking list. With 4 rows and a stored 9, `current` is 3,
  // so up moves to 2; stepping from 9 would only land on 3.
  const std::int32_t current = std::clamp(stored_int(node, qartore::gui::attr_gui_selected()), 0, last);

  if (const auto* key = event.kind.get_if<SceneEventKind::Key>()) {
    const std::string* name = key->key.name();
    // Releases are dropped so that one keystroke does not act twice.
    if (name == nullptr || key->phase == qartore::scene::KeyPhase::Release) return {};
    const bool shift = key->modifiers.shift;
    // A move carries the row the node is on now, not its destination, and is sent even from the
    // first or last row.
    if (*name == "up") return shift ? emit_action(node, "move_up", current) : select_row(node, current - 1, last);
    if (*name == "down") return shift ? emit_action(node, "move_down", current) : select_row(node, current + 1, last);
    if (*name == "home") return select_row(node, 0, last);
    if (*name == "end") return select_row(node, last, last);
    if (*name == "left") return emit_action(node, "collapse", current);
    if (*name == "right") return emit_action(node, "expand", current);
    if (*name == "enter") return emit_action(node, "open", current);
    return {};
  }
  if (const auto* text = event.kind.get_if<SceneEventKind::Text>()) {
    // The whole text must match, so a capital "O" or several characters arriving together do
    // nothing.
    if (text->text == " " || text->text == "o") return emit_action(node, "open", current);
    if (text->text == "n") return emit_action(node, "add_child", current);
  }
  return {};
}

EventResponse handle_canvas_event(const SceneNode&, const SceneEvent& event) {
  const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>();
  EventResponse response;
  // The null test comes first because the later tests read through `pointer`.
  response.handled = pointer != nullptr && pointer->phase == qartore::scene::PointerPhase::Release &&
                     pointer->button == qartore::scene::PointerButton::Primary;
  return response;
}

}  // namespace qarto::editor

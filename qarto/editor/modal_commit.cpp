// What the editor's modals do with a pick: the five targets of a choice
// list, the one-attribute edit every commit path shares, and the choice
// list's highlight and filter.
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "qarto/editor/core.hpp"
#include "qarto/editor/attr_edit.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/authoring/attributes.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/instance_attributes.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::SceneCommand;

namespace {

// An int attribute of a shell node; anything else (or no node) reads as 0.
std::int32_t shell_int(const qartore::scene::Scene& shell, std::optional<NodeId> node, const AttributeId& id) {
  const auto* found = node ? shell.node(*node) : nullptr;
  return found != nullptr ? found->attr_int(id, 0) : 0;
}

}  // namespace

// Writes one attribute through the document's command path and reports the outcome on the status
// line. A false return means nothing was written and the refusal is already in `status`, so
// callers such as the rename prompt and the colour picker put their own message there only after
// true.
bool EditorCore::commit_attribute_value(NodeId node, const AttributeId& attribute,
                                       std::optional<std::size_t> list_index, AttributeValue value) {
  // The command below replaces a whole attribute, so for a list item the current list is read, the
  // item is put in at its index, and the complete list becomes the value to write. A missing node,
  // a missing attribute and an index `set_list_item` turns down all end in the same status, with
  // the document untouched.
  if (list_index) {
    const auto* owner = document.scene.node(node);
    std::optional<AttributeValue> list;
    if (owner != nullptr) {
      if (auto current = owner->get_attribute(attribute)) {
        list = qartore::authoring::set_list_item(*current, *list_index, std::move(value));
      }
    }
    if (!list) {
      status = "list element is not editable";
      return false;
    }
    // `value` was handed over to `set_list_item` above; from here on it holds the whole list, not
    // the item.
    value = std::move(*list);
  }
  qartore::scene::SceneRuntime events;
  if (auto applied = document.apply_command(SceneCommand::SetAttribute{node, attribute, std::move(value)}, events);
      !applied) {
    status = attribute_command_status(applied.error());
    return false;
  }
  status = fmt::format("set {}", attribute_label(attribute));
  return true;
}

namespace {

// Where a library pick lands: the active page's first `world.node`, else the
// page; half its rendered size in, as seen from the page, else as placed in
// the scene, else a few cells in.
std::pair<NodeId, qartore::core::Vec3i> library_spot(const EditorDocument& document, const qartore::scene::Scene& placed,
                                                     NodeId page) {
  // Only the page's direct children are searched, in order, so a world node nested deeper does not
  // count and the page itself stays the parent.
  NodeId parent = page;
  if (const auto* holder = document.scene.node(page)) {
    const auto& children = holder->children();
    const auto world = std::ranges::find_if(children, [&](NodeId child) {
      const auto* node = document.scene.node(child);
      return node != nullptr && node->node_type() == qarto::simulation::world_type();
    });
    if (world != children.end()) parent = *world;
  }
  // The result is a local position under `parent`, taken from the box's size alone. An 80x25 box
  // gives {40, 12, 0}; a box of zero width counts as 1 wide and gives 0. The fixed {5, 5, 0} is
  // used when neither lookup knows a box.
  auto box = placed.rendered_rect_within(page, parent);
  if (!box) box = placed.global_bounds(parent);
  if (!box) return {parent, {5, 5, 0}};
  return {parent, {std::max(box->size.width, 1) / 2, std::max(box->size.height, 1) / 2, 0}};
}

}  // namespace

// Runs the option at `index` of the filtered list the modal currently shows. With no modal, a
// modal of another kind or an index past the end it does nothing and still succeeds. It leaves
// closing to the caller, handle_modal_event, which closes after success and returns early on an
// error, so a failed pick leaves the modal up.
EditorResult<> EditorCore::commit_choice_modal_index(const qartore::scene::TypeRegistry& registry,
                                                    const qartore::assets::AssetStore& store, std::int32_t index) {
  if (!open_modal) return {};
  const auto* choice = std::get_if<ModalRequest::Choice>(&open_modal->request.value);
  if (choice == nullptr) return {};
  // A negative index picks the first option: -3 becomes 0. When the filter matches nothing, the
  // list is empty, 0 >= 0 holds and the pick ends here.
  const auto at = static_cast<std::size_t>(std::max(index, 0));
  if (at >= open_modal->options.size()) return {};
  // Copies: what the pick runs may replace the modal's record.
  const ChoiceOption option = open_modal->options[at];
  const ChoiceTarget target = choice->picker.target;
  // Both pointers look into the local `option`, not into the modal, so they stay valid if the
  // modal's record is replaced during the pick. A null one means the option holds the other kind
  // of payload.
  const auto* picked_value = std::get_if<AttributeValue>(&option.value);
  const auto* picked_type = std::get_if<NodeTypeChoice>(&option.value);

  return std::visit(
      qartore::core::Overloaded{
          [&](const ChoiceTarget::AddChild& add) -> EditorResult<> {
            if (picked_type == nullptr) return {};
            if (auto added = add_child_node_of_at(registry, add.parent, *picked_type, add.position); !added) {
              return std::unexpected(document_error(std::move(added.error())));
            }
            return {};
          },
          [&](const ChoiceTarget::LibraryPlacement&) -> EditorResult<> {
            const auto* name = picked_value != nullptr ? picked_value->get_if<qartore::attributes::NodeName>() : nullptr;
            if (name == nullptr) return {};
            // The spot below is measured from rendered rectangles, so layout is brought up to date
            // before library_spot looks. If layout fails, no instance is added.
            if (auto laid = apply_document_layout_for_canvas(registry); !laid) {
              return std::unexpected(EditorError{EditorError::Scene{std::move(laid.error())}});
            }
            const auto [parent, position] = library_spot(document, canvas_scene(), active_page_node());
            qartore::scene::SerializedNode instance(qartore::scene::instance_node_type());
            // The instance gets a name of its own that is unique in the document, while the source
            // attribute keeps the library name exactly as picked, since that is what ties the
            // instance to its definition.
            instance.set(qartore::scene::attr_node_name(),
                         AttributeValue::string(document.unique_instance_name(name->text)));
            instance.set(qartore::scene::attr_instance_source(), AttributeValue::node_name(name->text));
            instance.set(qartore::scene::attr_local_position(), AttributeValue(position));
            qartore::scene::SceneRuntime events;
            if (auto placed = document.apply_command_with_registry(
                    SceneCommand::AddSerializedChild{parent, std::move(instance)}, registry, events);
                !placed) {
              return std::unexpected(document_error(std::move(placed.error())));
            }
            const auto* holder = document.scene.node(parent);
            if (holder == nullptr || holder->children().empty()) {
              status = "placed library item";
              return {};
            }
            // The command's result is not used for the new node's id; it is read back as the
            // parent's last child. This relies on the command appending, so inserting elsewhere
            // would select and name the wrong node.
            const NodeId placed = holder->children().back();
            document.select_node(placed);
            status = fmt::format("placed {}", document.node_label(placed));
            return {};
          },
          [&](const ChoiceTarget::PreviewSize&) -> EditorResult<> {
            const auto* size = picked_value != nullptr ? picked_value->get_if<qartore::core::Size2i>() : nullptr;
            const auto* text = picked_value != nullptr ? picked_value->get_if<std::string>() : nullptr;
            if (size == nullptr && text != nullptr && *text == "custom") {
              // The next prompt is only requested here. The caller closes the choice list
              // afterwards, and close_modal leaves `pending_modal` alone, so the request survives
              // until flush_pending_modal mounts it. The preview size has not changed yet, hence
              // no cache clearing on this path.
              pending_modal = ModalRequest{ModalRequest::CustomPreviewSize{}};
              status = "custom preview size";
              return {};
            }
            canvas_renderer.clear_cache();
            // An option that is neither a size nor the text "custom" turns the preview off.
            if (size == nullptr) {
              preview_size.reset();
              status = "preview off";
              return {};
            }
            // Each side is raised to at least one cell: a 0x24 option previews as 1x24.
            preview_size = qartore::core::Size2i{std::max(size->width, 1), std::max(size->height, 1)};
            status = fmt::format("preview {}x{}", preview_size->width, preview_size->height);
            return {};
          },
          [&](const ChoiceTarget::Attribute& attribute) -> EditorResult<> {
            // A node type change needs the registry and goes through its own command below; other
            // attributes take the shared path, where an option carrying a node type is written as
            // that type's id. In both cases a refusal shows on the status line and the call still
            // succeeds, so the modal closes.
            if (attribute.attribute != qartore::scene::attr_node_type()) {
              AttributeValue value = picked_value != nullptr ? *picked_value : AttributeValue(picked_type->node_type);
              commit_attribute_value(attribute.node, attribute.attribute, attribute.list_index, std::move(value));
              return {};
            }
            if (picked_type == nullptr) return {};
            qartore::scene::SceneRuntime events;
            auto changed = document.apply_command_with_registry(
                SceneCommand::SetNodeType{attribute.node, picked_type->node_type}, registry, events);
            status = changed ? "changed node type" : attribute_command_status(changed.error());
            return {};
          },
          [&](const ChoiceTarget::Confirmation& confirmation) -> EditorResult<> {
            const auto* text = picked_value != nullptr ? picked_value->get_if<std::string>() : nullptr;
            const bool save = text != nullptr && *text == "save";
            // Anything but the exact texts "save" and "discard" cancels, including an option
            // without text.
            if (!save && (text == nullptr || *text != "discard")) {
              status = "cancelled";
              return {};
            }
            // Saving goes document first, then each room that has a file whose flag is set. The
            // first failure returns before the confirmed action runs; files written before it stay
            // written.
            if (save) {
              if (document.dirty) {
                if (auto saved = save_document(); !saved) return std::unexpected(document_error(std::move(saved.error())));
              }
              for (WorkspaceRoom* room : rooms()) {
                if (const auto file = room->workspace_file(); !file || !file->second) continue;
                if (auto saved = room->save_workspace_file(store); !saved) {
                  return std::unexpected(document_error(std::move(saved.error())));
                }
              }
              // If something is still unsaved after saving, the action is dropped rather than lose
              // that work. "discard" skips this check and goes straight on.
              if (!unsaved_names().empty()) return {};
            }
            return std::visit(
                qartore::core::Overloaded{
                    [&](const ChoiceTarget::Confirmation::Quit&) -> EditorResult<> {
                      // Only the flag is raised here; nothing is shut down in this call.
                      quit_confirmed = true;
                      return {};
                    },
                    [&](const ChoiceTarget::Confirmation::Reload&) -> EditorResult<> {
                      if (auto reloaded = reload_document_keeping_view(registry, store); !reloaded) {
                        return std::unexpected(document_error(std::move(reloaded.error())));
                      }
                      return {};
                    },
                    [&](const ChoiceTarget::Confirmation::OpenAsset& open) -> EditorResult<> {
                      return open_document_asset(registry, store, open.path);
                    },
                },
                confirmation.action);
          },
          // A room's own question goes back to the room.
          [&](const ChoiceTarget::ImportOver&) -> EditorResult<> {
            // Rooms are asked in turn and the first one that returns an answer settles it, error
            // or not. `picked_value` may be null here, so a room has to cope with that.
            for (WorkspaceRoom* room : rooms()) {
              if (auto answered = room->answer_workspace_question(store, target, picked_value)) return *answered;
            }
            return {};
          },
      },
      target.value);
}

// Moves the highlight by `delta`, stopping at both ends without wrapping, then scrolls just far
// enough to show it. The highlight lives on the list node itself, which is also where Enter in the
// filter field reads it.
void EditorCore::move_choice_modal_selection(std::int32_t delta) {
  // An empty list must leave here: `last` would be -1, and clamping between 0 and -1 is undefined.
  if (!open_modal || !open_modal->list || open_modal->options.empty()) return;
  const auto last = static_cast<std::int32_t>(open_modal->options.size()) - 1;
  const std::int32_t current = shell_int(shell, open_modal->list, qartore::gui::attr_gui_selected());
  const std::int32_t wanted = std::clamp(qartore::core::saturating_add(current, delta), 0, last);
  set_node_int(*open_modal->list, qartore::gui::attr_gui_selected(), wanted);

  const auto* pane = open_modal->scroll ? shell.node(*open_modal->scroll) : nullptr;
  if (pane == nullptr) return;
  const std::int32_t height = pane->effective_bounds().size.height;
  const std::int32_t rows = height < 2 ? 1 : height;
  const std::int32_t offset = pane->attr_int(qartore::scene::attr_layout_scroll_offset(), 0);
  std::int32_t moved = offset;
  // With 12 visible rows and offset 0, moving to row 12 gives 12 - 12 + 1 = 1, so rows 1 to 12
  // show. Moving back up to row 0 then sets the offset to 0. A row already in view leaves the
  // offset as it is.
  if (wanted < offset) moved = wanted;
  else if (wanted >= offset + rows) moved = wanted - rows + 1;
  if (moved != offset) set_node_int(*open_modal->scroll, qartore::scene::attr_layout_scroll_offset(), std::max(moved, 0));
}

void EditorCore::refilter_choice_modal(std::string_view filter) {
  if (!open_modal) return;
  const auto* choice = std::get_if<ModalRequest::Choice>(&open_modal->request.value);
  if (choice == nullptr) return;
  // Filtering starts from the request's full list, not from the last result, so deleting typed
  // characters brings options back. The stored options and the list's items must keep the same
  // order, because a pick is only an index into them.
  open_modal->options = filter_choice_options(choice->picker.options, filter);
  if (open_modal->list) {
    if (auto* list = shell.node_mut(*open_modal->list)) {
      (void)list->set_attribute(qartore::gui::attr_gui_items(), choice_items(open_modal->options));
    }
    set_node_int(*open_modal->list, qartore::gui::attr_gui_selected(), 0);
  }
  // The content height is one row per remaining option. The offset returns to 0 along with the
  // highlight, as an offset of 10 would lie past the end once a filter leaves 3 options.
  if (open_modal->scroll) {
    set_node_int(*open_modal->scroll, qartore::scene::attr_layout_content_main(),
                 static_cast<std::int32_t>(open_modal->options.size()));
    set_node_int(*open_modal->scroll, qartore::scene::attr_layout_scroll_offset(), 0);
  }
}

}  // namespace qarto::editor

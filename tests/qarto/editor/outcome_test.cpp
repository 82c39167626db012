// A batch of widget events through the editor's chain: overlays take only
// what is aimed inside them, a picked menu item runs once its menu is gone,
// a failing callee ends the batch with the earlier events' work kept, and
// the end of every batch (an empty one too) mounts, focuses and answers
// the quit. Then the editor as a host drives it: input drained through the
// shell scene's runtime, with choice lists and prompts opening, committing
// and cancelling.
#include <gtest/gtest.h>

#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/select.hpp"
#include "qartore/gui/state.hpp"
#include "qartore/scene/drain.hpp"
#include "tests/qarto/editor/dispatch_fixture.hpp"

namespace {

using namespace editor_dispatch_test;
using qarto::editor::ChoicePickerRequest;
using qarto::editor::ChoiceTarget;
using qarto::editor::EditorError;
using qarto::editor::ModalRequest;
using qartore::scene::RuntimeOutcome;

struct OutcomeWorld : DispatchWorld {
  // Handles the events as one drained batch.
  qarto::editor::EditorResult<bool> batch(std::vector<SceneEvent> events, const TypeRegistry* registry = nullptr) {
    RuntimeOutcome outcome;
    outcome.events = std::move(events);
    return app.handle_runtime_outcome(registry != nullptr ? *registry : types, store, gui, outcome);
  }
  NodeId file_button() const { return app.shell.node(shell("menu.file"))->parent().value(); }
  // The open menu's button carrying `action`.
  NodeId menu_item(std::string_view action) const {
    for (const NodeId id : app.shell.descendants(app.open_context_menu.value())) {
      if (app.shell.node(id)->attr_string(qartore::gui::attr_gui_action(), "") == action) return id;
    }
    ADD_FAILURE() << "no menu item " << action;
    return NodeId{0};
  }
  qartore::gui::GuiState gui;
};

TEST(EditorOutcomeMenus, AnItemRunsOnceItsMenuIsClosed) {
  OutcomeWorld world;
  EditorApp& app = world.app;
  app.document.select_node(world.doc("b"));
  ASSERT_TRUE(world.batch({event_at(world.file_button(), action("menu.open"))}));
  ASSERT_TRUE(app.open_context_menu);
  const NodeId menu = *app.open_context_menu;
  world.gui.set_focused(world.menu_item("editor.quit"));

  // Outside the menu: the event goes on to the workspace, the menu stays.
  ASSERT_TRUE(world.batch({event_at(world.shell("editor.asset_kinds"), action("", 2))}));
  EXPECT_EQ(app.asset_kind_tab, 2);
  EXPECT_EQ(app.open_context_menu, menu);
  // Inside it, an event that picks nothing is swallowed.
  ASSERT_TRUE(world.batch({event_at(world.menu_item("editor.quit"), pointer(PointerPhase::Press, PointerButton::Primary))}));
  EXPECT_EQ(app.open_context_menu, menu);

  // "Quit" with nothing unsaved: the menu is gone, and the quit is answered.
  const auto quit = world.batch({event_at(world.menu_item("editor.quit"), action("editor.quit"))});
  ASSERT_TRUE(quit);
  EXPECT_TRUE(*quit);
  EXPECT_FALSE(app.open_context_menu);
  EXPECT_EQ(app.shell.node(menu), nullptr);
  EXPECT_FALSE(world.gui.focused);

  // A click on the menu's own backdrop closes it unpicked.
  ASSERT_TRUE(world.batch({event_at(world.file_button(), action("menu.open"))}));
  const NodeId again = app.open_context_menu.value();
  const auto quiet = world.batch({event_at(again, pointer(PointerPhase::Release, PointerButton::Primary))});
  ASSERT_TRUE(quiet);
  EXPECT_FALSE(*quiet);
  EXPECT_FALSE(app.open_context_menu);
  EXPECT_EQ(app.shell.node(again), nullptr);
}

TEST(EditorOutcomeDropdown, APickWritesItsSourceAndClosesTheList) {
  OutcomeWorld world;
  EditorApp& app = world.app;
  const NodeId select = app.add_shell_node(world.types, app.shell.root(), qartore::gui::select_type()).value();
  const auto open = [&] {
    ASSERT_TRUE(app.open_dropdown_for_source(world.types, select,
                                             qarto::editor::string_options_for({"first", "second", ""})));
  };
  const auto value = [&] { return app.shell.node(select)->attr_string(qartore::gui::attr_gui_value(), "(unset)"); };
  struct Case {
    const char* name;
    std::int32_t index;
    const char* value;
  };
  const Case picks[] = {{"a row", 1, "second"}, {"a negative index is the first row", -4, "first"},
                        {"the empty text", 2, ""}, {"past the end writes nothing", 3, "(unset)"}};
  for (const Case& c : picks) {
    SCOPED_TRACE(c.name);
    (void)app.shell.node_mut(select)->set_attribute(qartore::gui::attr_gui_value(), AttributeValue::string("(unset)"));
    open();
    const NodeId root = app.open_dropdown->root;
    ASSERT_TRUE(world.batch({event_at(app.open_dropdown->list, action("", c.index))}));
    EXPECT_EQ(value(), c.value);
    EXPECT_FALSE(app.open_dropdown);
    EXPECT_EQ(app.shell.node(root), nullptr);
  }

  // Outside: passes on and leaves the list open. Inside, a press on the
  // overlay does nothing; the release there closes it.
  open();
  ASSERT_TRUE(world.batch({event_at(world.shell("editor.asset_kinds"), action("", 4)),
                           event_at(app.open_dropdown->root, pointer(PointerPhase::Press, PointerButton::Primary))}));
  EXPECT_EQ(app.asset_kind_tab, 4);
  ASSERT_TRUE(app.open_dropdown);
  ASSERT_TRUE(world.batch({event_at(app.open_dropdown->root, pointer(PointerPhase::Release, PointerButton::Primary))}));
  EXPECT_FALSE(app.open_dropdown);
}

TEST(EditorOutcomeDropdown, AnInspectorRowsPickEditsTheSelectedNode) {
  OutcomeWorld world;
  EditorApp& app = world.app;
  const NodeId select = app.add_shell_node(world.types, app.shell.root(), qartore::gui::select_type()).value();
  qarto::editor::InspectorField name_row;
  name_row.attribute = AttributeId("node.name");
  name_row.widget = select;
  app.inspector_fields.push_back(name_row);
  app.document.select_node(world.doc("b"));
  ASSERT_TRUE(app.open_dropdown_for_source(world.types, select, qarto::editor::string_options_for({"bee"})));
  ASSERT_TRUE(world.batch({event_at(app.open_dropdown->list, action("", 0))}));
  EXPECT_TRUE(app.document.scene.find_by_name("bee"));
  EXPECT_EQ(app.status, "set name");
  EXPECT_TRUE(app.document.dirty);
}

TEST(EditorOutcomeErrors, AFailingCalleeEndsTheBatchKeepingWhatCameBefore) {
  OutcomeWorld world;
  EditorApp& app = world.app;
  // A registry without the overlay's node type: opening a menu fails.
  TypeRegistry narrow;
  ASSERT_TRUE(qarto::editor::register_editor_types(narrow));
  app.pending_focus = world.shell("editor.tabs");
  app.pending_modal = ModalRequest{ModalRequest::CustomPreviewSize{}};
  app.quit_confirmed = true;

  const auto failed = world.batch({event_at(world.shell("editor.asset_kinds"), action("", 2)),
                                   event_at(world.file_button(), action("menu.open")),
                                   event_at(world.shell("editor.asset_kinds"), action("", 4))},
                                  &narrow);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<EditorError::Scene>(failed.error().value));
  EXPECT_EQ(app.asset_kind_tab, 2) << "the event before the failure counts, the one after never ran";
  // Nothing of the end of the batch ran.
  EXPECT_FALSE(app.open_modal);
  EXPECT_TRUE(app.pending_modal);
  EXPECT_TRUE(app.pending_focus);
  EXPECT_TRUE(app.quit_confirmed);
  EXPECT_FALSE(world.gui.focused);
}

TEST(EditorOutcomeBatchEnd, AnEmptyBatchStillMountsFocusesAndAnswersTheQuitOnce) {
  OutcomeWorld world;
  EditorApp& app = world.app;
  app.pending_modal = ModalRequest{ModalRequest::Rename{world.doc("b")}};
  app.pending_focus = world.shell("editor.tabs");
  app.quit_confirmed = true;

  const auto first = world.batch({});
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);
  ASSERT_TRUE(app.open_modal);
  EXPECT_EQ(app.open_modal->request, (ModalRequest{ModalRequest::Rename{world.doc("b")}}));
  EXPECT_FALSE(app.pending_modal);
  // The focus request comes last, after the modal took the focus.
  EXPECT_EQ(world.gui.focused, world.shell("editor.tabs"));
  EXPECT_EQ(world.gui.focus_history, std::vector<NodeId>{app.open_modal->input.value()});
  EXPECT_FALSE(app.pending_focus);

  const auto second = world.batch({});
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second) << "a confirmed quit is answered once";

  // A focus request for a node that is gone by the end of the batch lets the focus go.
  app.pending_focus = NodeId{999999};
  ASSERT_TRUE(world.batch({}));
  EXPECT_FALSE(world.gui.focused);
}

TEST(EditorOutcomeCommands, NamedCommandsAndButtonActionsRunTheirCommands) {
  OutcomeWorld world;
  EditorApp& app = world.app;
  app.document.select_node(world.doc("b"));

  // A command the host names, mounted at the end of the same batch.
  ASSERT_TRUE(world.batch({event_at(world.shell("editor.status"), message("editor.rename"))}));
  ASSERT_TRUE(app.open_modal);
  EXPECT_EQ(app.open_modal->request, (ModalRequest{ModalRequest::Rename{world.doc("b")}}));
  app.close_modal(world.gui);

  ASSERT_TRUE(world.batch({event_at(world.shell("editor.status"), message("editor.add_child"))}));
  ASSERT_TRUE(app.open_modal);
  EXPECT_EQ(app.open_modal->request,
            (ModalRequest{ModalRequest::Choice{ChoicePickerRequest{
                ChoiceTarget{ChoiceTarget::AddChild{world.doc("b"), std::nullopt}}, "add child",
                qarto::editor::node_type_options(app.node_type_choices)}}}));
  app.close_modal(world.gui);

  // A button's action, like the file menu's save on a read-only document.
  const auto saved = world.batch({event_at(world.shell("editor.asset_width"), action("editor.save"))});
  ASSERT_TRUE(saved);
  EXPECT_EQ(app.status, "scenes/doc.json is read-only");

  // Texts that name no command, and an action without text, change nothing.
  app.status = "ready";
  ASSERT_TRUE(world.batch({event_at(world.shell("editor.status"), message("editor.Save")),
                           event_at(world.shell("editor.status"), action("editor.save ")),
                           event_at(world.shell("editor.status"), action(""))}));
  EXPECT_EQ(app.status, "ready");

  // The quit with nothing unsaved answers true at once.
  const auto quit = world.batch({event_at(world.shell("editor.status"), message("editor.quit"))});
  ASSERT_TRUE(quit);
  EXPECT_TRUE(*quit);
}

TEST(EditorOutcomeCommands, AChosenWorkspaceTabKeepsTheFocus) {
  OutcomeWorld world;
  world.gui.set_focused(world.shell("editor.canvas"));
  ASSERT_TRUE(world.batch({event_at(world.shell("editor.tabs"), action("", 1))}));
  EXPECT_EQ(world.app.active_workspace, 1u);
  EXPECT_EQ(world.gui.focused, world.shell("editor.tabs"));
}

TEST(EditorOutcomeModal, EventsOutsideTheModalPassOnAndLeaveItOpen) {
  OutcomeWorld world;
  EditorApp& app = world.app;
  app.pending_modal = ModalRequest{ModalRequest::CustomPreviewSize{}};
  ASSERT_TRUE(world.batch({}));
  ASSERT_TRUE(app.open_modal);
  ASSERT_TRUE(world.batch({event_at(world.shell("editor.asset_kinds"), action("", 3)),
                           event_at(app.open_modal->input.value(), SceneEventKind::Submit{"90x30"})}));
  EXPECT_EQ(app.asset_kind_tab, 3);
  EXPECT_EQ(app.preview_size, (qartore::core::Size2i{90, 30}));
  EXPECT_FALSE(app.open_modal) << "the submit inside the prompt committed and closed it";
}

// ---- the editor under a host ----

// Input goes to the shell scene's runtime, whose drained outcome the editor handles.
struct OutcomeHost : OutcomeWorld {
  bool send(NodeId target, SceneEventKind kind) {
    auto drained = qartore::scene::drain_events(runtime, app.shell, types,
                                                SceneEvent{std::move(kind), runtime.take_event_id(), target}, resolver);
    EXPECT_TRUE(drained) << drained.error().message();
    if (!drained) return false;
    auto handled = app.handle_runtime_outcome(types, store, gui, *drained);
    EXPECT_TRUE(handled) << handled.error().debug();
    return handled && *handled;
  }
  // To the focused widget, as a terminal host delivers keys and text.
  void type(SceneEventKind kind) { send(gui.focused.value(), std::move(kind)); }
  void type_text(std::string text) { type(editor_dispatch_test::typed(std::move(text))); }

  qartore::scene::SceneRuntime runtime;
  qartore::scene::PassthroughResolver resolver;
};

TEST(EditorOutcomeHost, RenameFromTheEditMenu) {
  OutcomeHost host;
  EditorApp& app = host.app;
  app.document.select_node(host.doc("b"));
  const NodeId edit_button = app.shell.node(host.shell("menu.edit"))->parent().value();
  host.send(edit_button, named_key("enter"));
  ASSERT_TRUE(app.open_context_menu) << "the Edit button opened its menu";
  host.send(host.menu_item("editor.rename"), named_key("enter"));
  EXPECT_FALSE(app.open_context_menu);
  ASSERT_TRUE(app.open_modal) << "the rename prompt is up";
  EXPECT_EQ(host.gui.focused, app.open_modal->input);

  host.type_text("ee");
  host.type(named_key("enter"));
  EXPECT_EQ(app.status, "renamed to bee");
  EXPECT_TRUE(app.document.scene.find_by_name("bee"));
  EXPECT_FALSE(app.open_modal);
  EXPECT_FALSE(host.gui.focused);

  // Opened again and cancelled by a click beside the prompt.
  app.document.select_node(host.doc("a"));
  host.send(host.shell("editor.status"), message("editor.rename"));
  ASSERT_TRUE(app.open_modal);
  host.send(app.open_modal->root, pointer(PointerPhase::Release, PointerButton::Primary));
  EXPECT_EQ(app.status, "cancelled");
  EXPECT_FALSE(app.open_modal);
  EXPECT_TRUE(app.document.scene.find_by_name("a"));
}

TEST(EditorOutcomeHost, TheCustomPreviewSizePrompt) {
  OutcomeHost host;
  EditorApp& app = host.app;
  const auto open_prompt = [&] {
    app.pending_modal = ModalRequest{ModalRequest::CustomPreviewSize{}};
    ASSERT_TRUE(host.batch({}));
    ASSERT_TRUE(app.open_modal);
  };
  open_prompt();
  for (int i = 0; i < 6; ++i) host.type(named_key("backspace"));
  host.type_text("80x24");
  host.type(named_key("enter"));
  EXPECT_EQ(app.status, "preview 80x24");
  EXPECT_EQ(app.preview_size, (qartore::core::Size2i{80, 24}));

  // Opened on the current size; a text that is not a size is refused.
  open_prompt();
  EXPECT_EQ(app.shell.node(app.open_modal->input.value())->attr_string(qartore::gui::attr_gui_text(), ""), "80x24");
  host.type_text("x9");
  host.type(named_key("enter"));
  EXPECT_EQ(app.status, "preview size must be WIDTHxHEIGHT");
  EXPECT_EQ(app.preview_size, (qartore::core::Size2i{80, 24}));

  open_prompt();
  host.send(app.open_modal->root, pointer(PointerPhase::Release, PointerButton::Primary));
  EXPECT_EQ(app.status, "cancelled");
  EXPECT_EQ(app.preview_size, (qartore::core::Size2i{80, 24}));
}

TEST(EditorOutcomeHost, AChoiceListFiltersPicksAndCancels) {
  OutcomeHost host;
  EditorApp& app = host.app;
  host.send(host.shell("editor.status"), message("editor.add_child"));
  ASSERT_TRUE(app.open_modal);
  EXPECT_EQ(host.gui.focused, app.open_modal->input);
  const std::size_t all = app.open_modal->options.size();

  host.type_text("Bubble");
  const auto shown = app.open_modal->options;
  ASSERT_GE(shown.size(), 2u);
  EXPECT_LT(shown.size(), all);
  host.type(named_key("down"));
  host.type(named_key("enter"));
  EXPECT_FALSE(app.open_modal);
  EXPECT_EQ(app.status, "added " + shown[1].label) << "the second row of the filtered list";
  const auto& chosen = std::get<qarto::editor::NodeTypeChoice>(shown[1].value);
  const auto root_children = app.document.scene.node(app.document.scene.root())->children();
  EXPECT_EQ(app.document.scene.node(root_children.back())->node_type(), chosen.node_type);

  host.send(host.shell("editor.status"), message("editor.add_child"));
  ASSERT_TRUE(app.open_modal);
  host.send(app.open_modal->root, pointer(PointerPhase::Release, PointerButton::Primary));
  EXPECT_EQ(app.status, "cancelled");
  EXPECT_EQ(app.document.scene.node(app.document.scene.root())->children().size(), root_children.size());
}

}  // namespace

// The attribute inspector in use: typed commits with their feedback,
// Escape, what each kind of field does when used, and the inspector's
// stages in the editor's event batches.
#include "tests/qarto/editor/page/inspector_fixture.hpp"

namespace {

// A suite name of its own: the fixture lies in each file's own unnamed
// namespace, and one name over two fixture classes is refused when the
// files are compiled apart.
using InspectorEditing = InspectorPanel;

// ---- typed commits ----

TEST_F(InspectorEditing, TextThatDoesNotParseStaysOpenRedUntilEscapePutsItBack) {
  // Follows one edit through its states: ValueChanged makes it pending, a Submit that fails to
  // parse keeps it open with an error, and Escape drops it. The field's background tells them
  // apart: (64, 48, 0) while pending, (100, 0, 0) after the failure and (32, 32, 48) at rest.
  const InspectorField count = field_for("test.count");
  // The event only reports the typing, so the widget's text is set by hand first; this stands for
  // what the user sees in the field.
  app.set_node_string(count.widget, qartore::gui::attr_gui_text(), "abc");
  use_field(count, SceneEventKind::ValueChanged{"", AttributeValue::string("abc")});
  EXPECT_EQ(app.inspector_edit, count);
  EXPECT_EQ(app.inspector_feedback, "Pending edit: Enter applies; Esc cancels");
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.bg"), background({64, 48, 0}));

  // The undo depth before the commit; it must be the same afterwards, since text that does not
  // parse never reaches the document.
  const auto steps = app.document.history.undo_stack.size();
  use_field(count, SceneEventKind::Submit{"abc"});
  // The expected message is taken from the parser itself and prefixed with the field's label, so a
  // change in the parser's wording does not break the test.
  const std::string feedback = "count: " + qartore::authoring::parse_edit_buffer(KindIndex::Int, std::nullopt,
                                                                                 std::nullopt, "abc")
                                               .error()
                                               .message();
  EXPECT_EQ(app.inspector_feedback, feedback);
  EXPECT_EQ(app.status, feedback + "; correct it or Esc to cancel");
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.bg"), background({100, 0, 0}));
  EXPECT_EQ(app.inspector_edit, count);
  EXPECT_EQ(app.document.history.undo_stack.size(), steps);
  EXPECT_EQ(document_value("test.count"), AttributeValue(std::int32_t{5}));
  // The message is already in app.inspector_feedback, but the shell node that displays it is only
  // checked after a sync.
  sync();
  EXPECT_EQ(inspector_text_of(app, shell_node(app, "editor.inspector.feedback")), feedback);

  // Commands wait while the text does not parse; so does a click elsewhere.
  auto undo = app.apply_editor_command(editor_types(), store, qarto::editor::EditorCommand::Undo);
  // The call itself succeeds although the undo is held back; only the status line shows that it
  // did not run.
  ASSERT_TRUE(undo);
  EXPECT_EQ(app.status, feedback + "; correct it or Esc to cancel");
  const NodeId elsewhere = field_for("test.flag").widget;
  // False tells the caller not to carry out the event. The focus returns to the field at fault, so
  // the user can go on correcting it.
  EXPECT_FALSE(app.finish_inspector_edit_before(gui, event_on(elsewhere, SceneEventKind::Action{"inspector.field", -1})));
  EXPECT_EQ(gui.focused, count.widget);
  // Events on the edited widget itself pass even with bad text; otherwise the text could never be
  // corrected.
  EXPECT_TRUE(app.finish_inspector_edit_before(gui, event_on(count.widget, SceneEventKind::Action{"", -1})));

  auto back = app.handle_back(editor_types(), gui);
  ASSERT_TRUE(back);
  EXPECT_FALSE(*back);
  EXPECT_FALSE(app.inspector_edit);
  EXPECT_EQ(inspector_text_of(app, count.widget), "5");
  // The caret is put after the restored "5"; left where "abc" had it, it could lie beyond the end
  // of the text.
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.caret"), AttributeValue(std::int32_t{1}));
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.bg"), background({32, 32, 48}));
  EXPECT_EQ(app.inspector_feedback, "");
  EXPECT_EQ(app.status, "field edit cancelled");
}

TEST_F(InspectorEditing, CommitsAreOneStepEachAndComponentsKeepTheirSiblings) {
  const auto steps = app.document.history.undo_stack.size();
  // The fields of a vector share one attribute, so the component index is needed to find y.
  const auto y_at = std::ranges::find_if(app.inspector_fields, [](const InspectorField& field) {
    return field.attribute == "test.offset" && field.component == 1u;
  });
  ASSERT_NE(y_at, app.inspector_fields.end());
  // Kept as a copy, so that it stays valid should a commit rebuild inspector_fields.
  const InspectorField offset_y = *y_at;
  use_field(offset_y, SceneEventKind::Submit{"10"});
  // The field supplies only y; x is read from the document's value and stays 3. The list commit
  // below does likewise and replaces item 1 between "a" and "c".
  EXPECT_EQ(document_value("test.offset"), AttributeValue(Vec2i{3, 10}));
  EXPECT_EQ(app.status, "set offset");
  use_field(field_for("test.tags", 1), SceneEventKind::Submit{"bee"});
  EXPECT_EQ(document_items("test.tags"),
            (std::vector<AttributeValue>{AttributeValue::string("a"), AttributeValue::string("bee"),
                                         AttributeValue::string("c")}));
  EXPECT_EQ(app.document.history.undo_stack.size(), steps + 2);

  // A pending edit is committed by a click on another widget, and by a command.
  const InspectorField count = field_for("test.count");
  app.set_node_string(count.widget, qartore::gui::attr_gui_text(), "8");
  use_field(count, SceneEventKind::ValueChanged{"", AttributeValue::string("8")});
  // True lets the click go on, and the pending "8" has been committed by then.
  EXPECT_TRUE(app.finish_inspector_edit_before(gui, event_on(field_for("test.flag").widget,
                                                             SceneEventKind::Action{"inspector.field", -1})));
  EXPECT_EQ(document_value("test.count"), AttributeValue(std::int32_t{8}));
  EXPECT_FALSE(app.inspector_edit);
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.bg"), background({32, 32, 48}));
  app.set_node_string(count.widget, qartore::gui::attr_gui_text(), "4");
  use_field(count, SceneEventKind::ValueChanged{"", AttributeValue::string("4")});
  // The pending "4" is committed first as a step of its own, and the undo then takes that step
  // back, leaving 8. Had the edit been ignored, the undo would have removed the 8 and left 5.
  auto undone = app.apply_editor_command(inspector_types(), store, qarto::editor::EditorCommand::Undo);
  ASSERT_TRUE(undone) << undone.error().debug();
  EXPECT_EQ(app.status, "undo");
  EXPECT_EQ(document_value("test.count"), AttributeValue(std::int32_t{8}));

  // The edited widget gone: the edit cannot be finished.
  app.inspector_edit = count;
  // With an id that no widget has there is no text to read, so finishing reports false and the
  // edit has to be reset by hand. With no edit open, finishing has nothing to do and reports true.
  app.inspector_edit->widget = NodeId{999999};
  EXPECT_FALSE(app.finish_inspector_edit());
  app.inspector_edit.reset();
  EXPECT_TRUE(app.finish_inspector_edit());
}

TEST_F(InspectorEditing, AValueTheDocumentRefusesIsNotLeftInTheField) {
  // A field reading its text as another kind than the attribute holds: the
  // text parses, the document refuses the value, and the field shows the
  // document's value again rather than the text the node never took.
  InspectorField count = field_for("test.count");
  count.kind = KindIndex::String;
  app.set_node_string(count.widget, qartore::gui::attr_gui_text(), "many");
  // True in spite of the refusal: unlike text that does not parse, a value the document refuses
  // does not hold the edit open, and the error goes to the status line.
  EXPECT_TRUE(app.commit_inspector_text(count, "many"));
  EXPECT_EQ(app.status, "test.count expected Int, got String");
  EXPECT_EQ(document_value("test.count"), AttributeValue(std::int32_t{5}));
  EXPECT_EQ(inspector_text_of(app, count.widget), "5");
  EXPECT_EQ(inspector_attr(app, count.widget, "gui.caret"), AttributeValue(std::int32_t{1}));
  EXPECT_FALSE(app.inspector_edit);
}

TEST(InspectorFocus, DescendantsDepthFirstInChildOrder) {
  TestStore store;
  EditorApp app = load_editor(store);
  const NodeId root = app.shell.root();
  auto& types = editor_types();
  const NodeId holder = app.add_shell_node(types, root, NodeTypeId("scene.node")).value();
  const NodeId a = app.add_shell_node(types, holder, NodeTypeId("scene.node")).value();
  const NodeId a1 = app.add_shell_node(types, a, NodeTypeId("scene.node")).value();
  const NodeId b = app.add_shell_node(types, holder, NodeTypeId("scene.node")).value();
  // The holder itself is left out. Going level by level would give a, b, a1; here a's child comes
  // before its sibling b. An unknown id gives an empty order.
  EXPECT_EQ(app.inspector_focus_order(holder), (std::vector<NodeId>{a, a1, b}));
  EXPECT_TRUE(app.inspector_focus_order(NodeId{999999}).empty());
}

// ---- the fields' events ----

TEST_F(InspectorEditing, TogglesPickersDropDownsAndListItems) {
  // Each toggle is a step of its own, so two of them add two steps even though the flag ends where
  // it began.
  const auto steps = app.document.history.undo_stack.size();
  use_field(field_for("test.flag"), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.status, "set flag to true");
  use_field(field_for("test.flag"), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.status, "set flag to false");
  EXPECT_EQ(document_value("test.flag"), AttributeValue(false));
  EXPECT_EQ(app.document.history.undo_stack.size(), steps + 2);
  // Only actions act on buttons.
  use_field(field_for("test.flag"), SceneEventKind::Submit{"x"});
  EXPECT_EQ(app.document.history.undo_stack.size(), steps + 2);

  use_field(field_for("test.tint"), SceneEventKind::Action{"inspector.field", -1});
  // Using the field only leaves a request in pending_modal; nothing is opened or written to the
  // document yet, and the next picker's request replaces this one. The request for shade differs
  // in its flag and in having no current colour.
  EXPECT_EQ(app.pending_modal, (qarto::editor::ModalRequest{qarto::editor::ModalRequest::ColorEdit{
                                   {std::nullopt, "tint", AttributeId("test.tint"), node, false, Color{255, 255, 0}}}}));
  EXPECT_EQ(app.status, "picking tint");
  use_field(field_for("test.shade"), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.pending_modal, (qarto::editor::ModalRequest{qarto::editor::ModalRequest::ColorEdit{
                                   {std::nullopt, "shade", AttributeId("test.shade"), node, true, std::nullopt}}}));

  use_field(field_for("test.spawn"), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.pending_modal,
            (qarto::editor::ModalRequest{qarto::editor::ModalRequest::Choice{qarto::editor::ChoicePickerRequest{
                qarto::editor::ChoiceTarget{qarto::editor::ChoiceTarget::Attribute{node, AttributeId("test.spawn"),
                                                                                   std::nullopt}},
                "spawn", qarto::editor::node_type_options(app.node_type_choices)}}}));
  EXPECT_EQ(app.status, "picking spawn");

  // Gives the shell's widgets their rectangles in a 100 × 30 area before the drop-down is opened
  // from one of them.
  app.shell.apply_layout(editor_types(), Box3i{{0, 0, 0}, {100, 30, 1}}).value();
  use_field(field_for("test.blend"), SceneEventKind::Action{"inspector.field", -1});
  ASSERT_TRUE(app.open_dropdown);
  EXPECT_EQ(app.open_dropdown->source, field_for("test.blend").widget);
  EXPECT_EQ(app.open_dropdown->options, qarto::editor::enum_options_for(KindIndex::Material));
  EXPECT_EQ(gui.focused, app.open_dropdown->list);

  app.inspector_built_for = app.inspector_built_for;  // still built
  use_field(field_for("test.tags"), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.status, "added list item");
  // Adding an item changes how many fields the list needs, so the mark of what the inspector was
  // built for is cleared. The sync below must come before the remove button is looked up.
  EXPECT_FALSE(app.inspector_built_for);
  EXPECT_EQ(document_items("test.tags").size(), 4u);
  sync();
  use_field(field_for("test.tags", 0, true), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.status, "removed list item");
  // Item 0, "a", is gone, and the added item shows at the end as an empty string.
  EXPECT_EQ(document_items("test.tags"),
            (std::vector<AttributeValue>{AttributeValue::string("b"), AttributeValue::string("c"), AttributeValue::string("")}));
  // A remove button without an item does nothing.
  InspectorField loose = field_for("test.tags", 0, true);
  loose.list_index.reset();
  // A marker status: without it the line would still read "removed list item", and a second
  // removal could not be told from none.
  app.status = "kept";
  use_field(loose, SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.status, "kept");
}

TEST_F(InspectorEditing, RefusalsOfTheDocument) {
  // A list whose items are not the kind the attribute declares: adding an
  // item is refused on the status line, and so is a committed item.
  AttributeSpec odd = inspected_spec("test.numbers", "numbers", AttributeKind::list_of(KindIndex::String),
                                     AttributeValue::list(KindIndex::Int, {AttributeValue(std::int32_t{1})}));
  // The scene takes the node although its default, a list of Int, does not match the declared list
  // of String; the mismatch only shows when a changed list is written back.
  auto added = app.document.scene.add_typed_node(page, NodeTypeId("test.odd"), {}, Box3i{{0, 0, 0}, {1, 1, 1}}, {odd});
  ASSERT_TRUE(added);
  // The fixture's inspected node is pointed at the new one, and the sync then builds its fields.
  node = *added;
  app.document.select_node(node);
  sync();
  const auto steps = app.document.history.undo_stack.size();
  use_field(field_for("test.numbers"), SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.status, "test.numbers expected List(String), got List(Int)");
  const InspectorField item = field_for("test.numbers", 0);
  EXPECT_EQ(inspector_text_of(app, item.widget), "1");
  app.set_node_string(item.widget, qartore::gui::attr_gui_text(), "one");
  // The text gets past parsing and the refusal comes from the document, so the call returns true,
  // the field shows "1" again and no undo step is added.
  EXPECT_TRUE(app.commit_inspector_text(item, "one"));
  EXPECT_EQ(app.status, "test.numbers expected List(String), got List(Int)");
  EXPECT_EQ(inspector_text_of(app, item.widget), "1");
  EXPECT_EQ(app.document.history.undo_stack.size(), steps);

  // Without a selection a toggle changes nothing.
  InspectorField toggle = field_for("test.numbers");
  // The list field is turned into a toggle by hand, because a selection naming a missing node has
  // no fields of its own to use.
  toggle.attribute = AttributeId("node.render_flip_x");
  toggle.editor = InspectorEditor{InspectorEditor::Toggle{}};
  app.document.select_node(NodeId{999999});
  use_field(toggle, SceneEventKind::Action{"inspector.field", -1});
  EXPECT_EQ(app.document.history.undo_stack.size(), steps);
}

// ---- through the editor's event batches ----

TEST(InspectorInTheBatch, EditsCommitBeforeOtherWorkAndSectionsFold) {
  editor_dispatch_test::DispatchWorld world;
  EditorApp& app = world.app;
  qartore::gui::GuiState gui;
  // Sends the events as one batch, in order. A failed call is reported and also yields true, so it
  // fails the EXPECT_FALSE around it as well.
  const auto batch = [&](std::vector<SceneEvent> events) {
    qartore::scene::RuntimeOutcome outcome;
    outcome.events = std::move(events);
    auto handled = app.handle_runtime_outcome(world.types, world.store, gui, outcome);
    EXPECT_TRUE(handled) << handled.error().debug();
    return handled.value_or(true);
  };
  const NodeId b = world.doc("b");
  app.document.select_node(b);
  ASSERT_TRUE(app.sync_inspector_widget(world.types));
  // Returns a copy. The search result is dereferenced unchecked, so the attribute must be among
  // the fields now shown.
  const auto field_of = [&](std::string_view id) {
    return *std::ranges::find(app.inspector_fields, AttributeId(id), &InspectorField::attribute);
  };
  const auto name_of = [&] { return app.document.scene.node(b)->attr_str(AttributeId("node.name"), ""); };

  // Typed text waits until a click elsewhere commits it, before that click acts.
  const InspectorField name = field_of("node.name");
  app.set_node_string(name.widget, qartore::gui::attr_gui_text(), "bee");
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::ValueChanged{"", AttributeValue::string("bee")}, {}, name.widget}}));
  EXPECT_EQ(app.inspector_feedback, "Pending edit: Enter applies; Esc cancels");
  EXPECT_EQ(name_of(), "b");
  // Tab 0 is already the active workspace, so the click's own effect is nil and the committed name
  // is what shows the order of work.
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::Action{"", 0}, {}, world.shell("editor.tabs")}}));
  EXPECT_EQ(name_of(), "bee");
  EXPECT_EQ(app.active_workspace, 0u);

  // Text that does not parse holds the click back and keeps the focus on the field.
  const InspectorField layer = field_of("node.layer");
  app.set_node_string(layer.widget, qartore::gui::attr_gui_text(), "up");
  // Both events are in one batch: the edit opened by the first must already hold back the second,
  // which would otherwise switch to workspace 1.
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::ValueChanged{"", AttributeValue::string("up")}, {}, layer.widget},
                      SceneEvent{SceneEventKind::Action{"", 1}, {}, world.shell("editor.tabs")}}));
  EXPECT_EQ(app.active_workspace, 0u);
  EXPECT_EQ(gui.focused, layer.widget);
  EXPECT_TRUE(app.inspector_edit);
  // Dropped by hand here (Escape's own cancel is tested above).
  app.inspector_edit.reset();
  app.inspector_feedback.clear();

  // A header folds its section at once; a field's button acts on the document.
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::Action{"", -1}, {}, world.shell("editor.inspector.section.1")}}));
  EXPECT_TRUE(app.inspector_sections[1]);
  EXPECT_EQ(gui.focused, world.shell("editor.inspector.section.1"));
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::Action{"", -1}, {}, world.shell("editor.inspector.section.3")}}));
  // Looked up only after the header's click, so the widget id comes from the fields as they stand
  // once that section has been switched.
  const InspectorField clip = field_of("node.clip_children");
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::Action{"inspector.field", -1}, {}, clip.widget}}));
  EXPECT_EQ(app.status, "set clip children to true");

  // On the canvas, "g" and "p"; Escape ends a drag wherever the focus is.
  EXPECT_FALSE(batch({SceneEvent{SceneEventKind::Text{"g"}, {}, world.canvas},
                      SceneEvent{SceneEventKind::Text{"p"}, {}, world.canvas}}));
  EXPECT_TRUE(app.geometry_overlay);
  ASSERT_TRUE(app.open_modal);
  EXPECT_EQ(app.status, "pick preview size");
  // The modal is closed so that the Escape below meets the drag and not an open modal.
  app.close_modal(gui);
  // The drag is built by hand without a press, so the transaction that a press would have opened
  // is begun here; cancelling relies on it to take the changes back.
  ASSERT_TRUE(app.document.begin_transaction());
  app.canvas_drag = qarto::editor::CanvasDrag{{{b, {0, 0, 0}}}, b, {0, 0}, {0, 0}, {}, {}, 255};
  // Moves the node before Escape, so that finding it at the origin afterwards proves a rollback
  // and not merely that nothing happened.
  ASSERT_TRUE(app.update_canvas_drag(world.types, {3, 1}));
  EXPECT_FALSE(batch({SceneEvent{editor_dispatch_test::named_key("escape"), {}, world.shell("editor.tabs")}}));
  EXPECT_FALSE(app.canvas_drag);
  // The name "bee" was committed before the drag's transaction began, so it outlives the cancel,
  // and the node is found by it.
  EXPECT_EQ(app.document.scene.node(app.document.scene.find_by_name("bee").value())->local_position(), (Vec3i{0, 0, 0}));
  EXPECT_EQ(app.status, "canvas edit cancelled");
}

}  // namespace

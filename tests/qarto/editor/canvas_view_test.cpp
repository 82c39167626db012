// The canvas's own laid-out view of the document: what layout works out (a
// scroll pane's clip and measured content) never reaches the document, so
// an unedited save writes the file as it was and undo reaches the saved
// state; and a rename through the prompt shows in the inspector at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "qartore/gui/scroll_pane.hpp"
#include "qartore/scene/document.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::ModalRequest;

// A page with a scroll pane that measures its content: the layout sets its
// clip and writes the content's width and height.
std::string pane_document() {
  SerializedNode label(qartore::gui::label_type());
  label.set(AttributeId("node.name"), AttributeValue::string("inside"));
  label.set(AttributeId("gui.text"), AttributeValue::string("a long line of text"));
  label.set(AttributeId("node.bounds"), AttributeValue(qartore::core::Box3i{{0, 0, 0}, {30, 3, 1}}));
  SerializedNode pane(qartore::gui::scroll_pane_type(), {}, {label});
  pane.set(AttributeId("node.name"), AttributeValue::string("pane"));
  pane.set(AttributeId("layout.content_from_children"), AttributeValue(true));
  pane.set(AttributeId("node.bounds"), AttributeValue(qartore::core::Box3i{{0, 0, 0}, {10, 2, 1}}));
  SerializedNode page(NodeTypeId("scene.page"), {}, {pane});
  page.set(AttributeId("node.name"), AttributeValue::string("main"));
  return SerializedScene{SerializedNode(NodeTypeId("scene.root"), {}, {page})}.to_json_text().value();
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct CanvasViewTest : ::testing::Test {
  CanvasViewTest() {
    app.select_workspace(1);
    frame();
  }
  void frame() {
    auto drawn = app.sync_and_render(editor_types(), 160, 50);
    ASSERT_TRUE(drawn) << drawn.error().debug();
  }
  TestStore store = [] {
    TestStore made;
    made.files[std::string(document_path.str())] = pane_document();
    return made;
  }();
  EditorApp app = EditorApp::load(editor_types(), store, shell_path, document_path).value();
};

TEST_F(CanvasViewTest, LayoutResultsStayInTheView) {
  const NodeId pane = app.document.scene.find_by_name("pane").value();
  // The view was laid out: the pane clips and knows its content's width.
  EXPECT_TRUE(app.canvas_scene().node(pane)->clip_children());
  EXPECT_EQ(app.canvas_scene().node(pane)->attr_int(AttributeId("layout.content_cross"), 0), 30);
  // The document holds what was authored, and nothing else.
  EXPECT_FALSE(app.document.scene.node(pane)->clip_children());
  EXPECT_EQ(qartore::scene::to_serialized(app.document.scene).value(), app.document.saved_scene.value());
}

TEST_F(CanvasViewTest, AnEditUndoneIsTheSavedStateAndAnUneditedSaveKeepsTheBytes) {
  const NodeId label = app.document.scene.find_by_name("inside").value();
  ASSERT_TRUE(app.commit_attribute_value(label, AttributeId("gui.text"), std::nullopt, AttributeValue::string("b")));
  frame();
  EXPECT_TRUE(app.document.dirty);
  auto undone = app.document.undo(editor_types());
  ASSERT_TRUE(undone && *undone);
  frame();
  EXPECT_FALSE(app.document.dirty);
  EXPECT_TRUE(app.unsaved_names().empty());

  const auto folder = std::filesystem::temp_directory_path() / ("qarto-canvas-view-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  app.document.set_writable_path(folder / "doc.json");
  ASSERT_TRUE(app.document.save());
  EXPECT_EQ(file_text(folder / "doc.json"), pane_document());
  std::filesystem::remove_all(folder);
}

// A patched edit, its undo and its redo each reach the view through the one
// node they changed, and the view then measures what a whole copy would.
TEST_F(CanvasViewTest, PatchedStepsReachTheView) {
  const NodeId label = app.document.scene.find_by_name("inside").value();
  const NodeId pane = app.document.scene.find_by_name("pane").value();
  const auto content_width = [&] { return app.canvas_scene().node(pane)->attr_int(AttributeId("layout.content_cross"), 0); };
  const auto check = [&](std::int32_t width, std::string_view step) {
    frame();
    EXPECT_EQ(app.canvas_scene().node(label)->bounds().size.width, width) << step;
    EXPECT_EQ(content_width(), width) << step;
    app.canvas_view.forget();
    frame();
    EXPECT_EQ(content_width(), width) << step << ", copied whole";
  };
  ASSERT_TRUE(app.commit_attribute_value(label, AttributeId("node.bounds"), std::nullopt,
                                         AttributeValue(qartore::core::Box3i{{0, 0, 0}, {44, 3, 1}})));
  EXPECT_TRUE(app.document.last_value_edit.bridges(app.document.last_value_edit.before,
                                                   app.document.scene.content_version()));
  check(44, "edit");
  ASSERT_TRUE(app.document.undo(editor_types()).value());
  check(30, "undo");
  ASSERT_TRUE(app.document.redo(editor_types()).value());
  check(44, "redo");
}

TEST_F(CanvasViewTest, ARenameShowsInTheInspectorAtOnce) {
  const NodeId label = app.document.scene.find_by_name("inside").value();
  app.document.select_node(label);
  frame();
  qartore::gui::GuiState gui;
  app.pending_modal = ModalRequest{ModalRequest::Rename{label}};
  ASSERT_TRUE(app.flush_pending_modal(editor_types(), gui));
  const auto input = app.open_modal->input.value();
  ASSERT_TRUE(app.handle_modal_event(editor_types(), store, gui,
                                     qartore::scene::SceneEvent{qartore::scene::SceneEventKind::Submit{"outside"},
                                                                qartore::core::EventId{1}, input}));
  frame();
  // The name field holds the new name, so Enter in it keeps it.
  const auto field = std::ranges::find(app.inspector_fields, AttributeId("node.name"),
                                       &qarto::editor::InspectorField::attribute);
  ASSERT_NE(field, app.inspector_fields.end());
  EXPECT_EQ(app.shell.node(field->widget)->attr_str(qartore::gui::attr_gui_text(), ""), "outside");
  EXPECT_TRUE(app.finish_inspector_edit());
  EXPECT_EQ(app.document.scene.node(label)->attr_str(AttributeId("node.name"), ""), "outside");
}

}  // namespace

// The editor program end to end, in tmux at 120 × 40: a fixture document in
// a temporary root is opened, a node chosen in the node tree, named by
// typing into the inspector's field and Enter, the edit undone and redone,
// saved with Ctrl+S and the editor left with Ctrl+Q; each step is read off
// the status line. The saved file is the
// fixture with exactly the new name added, the terminal is as it was. A
// second run ended by SIGTERM with an unsaved edit names the document on
// standard error, ends with status 1 and leaves the file alone.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "qartore/scene/serialization.hpp"
#include "tests/qarto/editor/host/tmux_editor.hpp"
#include "tests/qartore/render/golden_frames.hpp"

#ifdef QARTO_EDITOR_PROGRAM

namespace editor_e2e_test {

namespace fs = std::filesystem;
using editor_tmux_test::TmuxEditor;
using qarto::testing::file_text;

const fs::path kFixtures = fs::path(QARTO_SOURCE_DIR) / "tests/qarto/editor/fixtures";

// The fixture document in the editor's root, where the run saves it.
fs::path e2e_document(const TmuxEditor& editor) { return editor.root() / "scenes/e2e.json"; }

void start_on_the_fixture(const TmuxEditor& editor) {
  fs::create_directories(editor.root() / "scenes");
  fs::copy_file(kFixtures / "e2e_document.json", e2e_document(editor));
  editor.start("scenes/e2e.json");
}

// Opens the Page tab and selects the page's label in the node tree.
void choose_the_label(TmuxEditor& editor) {
  ASSERT_TRUE(editor.wait_for_text("ready")) << editor.screen();
  editor.keys("BTab");
  ASSERT_TRUE(editor.wait_for_text("focus: workspace tabs")) << editor.screen();
  editor.keys("Right");
  ASSERT_TRUE(editor.wait_for_text("┌─ nodes")) << editor.screen();
  const auto row = editor.find("gui.label");
  ASSERT_TRUE(row) << editor.screen();
  editor.click(row->first + 1, row->second);
  ASSERT_TRUE(editor.wait_for_text("selected gui.label")) << editor.screen();
}

// Tab goes from the node tree past the canvas to the inspector's first
// field, the name; typing there waits for Enter.
void name_it_greeting(TmuxEditor& editor) {
  editor.keys("Tab");
  ASSERT_TRUE(editor.wait_for_text("focus: page ")) << editor.screen();
  editor.keys("Tab");
  ASSERT_TRUE(editor.wait_for_text("focus: inspector ")) << editor.screen();
  editor.keys("-l greeting");
  ASSERT_TRUE(editor.wait_for_text("Pending edit")) << editor.screen();
  editor.keys("Enter");
  ASSERT_TRUE(editor.wait_for_text("set name ")) << editor.screen();
  EXPECT_TRUE(editor.find("name:           greeting")) << editor.screen();
}

TEST(EditorEndToEnd, EditUndoRedoSaveAndQuitInTmux) {
  if (editor_tmux_test::tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  TmuxEditor editor;
  start_on_the_fixture(editor);
  choose_the_label(editor);
  name_it_greeting(editor);
  EXPECT_TRUE(editor.status_line().ends_with("scenes/e2e.json *")) << editor.status_line();
  editor.keys("C-z");
  ASSERT_TRUE(editor.wait_for_text("undo ")) << editor.screen();
  EXPECT_TRUE(editor.status_line().ends_with("scenes/e2e.json")) << editor.status_line();
  EXPECT_FALSE(editor.find("greeting")) << editor.screen();
  editor.keys("C-y");
  ASSERT_TRUE(editor.wait_for_text("redo ")) << editor.screen();
  EXPECT_TRUE(editor.status_line().ends_with("scenes/e2e.json *")) << editor.status_line();
  EXPECT_TRUE(editor.find("name:           greeting")) << editor.screen();
  editor.keys("C-s");
  ASSERT_TRUE(editor.wait_for_text("saved scenes/e2e.json")) << editor.screen();
  EXPECT_TRUE(editor.status_line().ends_with("scenes/e2e.json")) << editor.status_line();
  editor.keys("C-q");
  ASSERT_TRUE(editor.wait_for_exit()) << editor.screen();

  EXPECT_EQ(file_text(editor.file("status")), "0\n");
  EXPECT_EQ(file_text(editor.file("stty_after")), file_text(editor.file("stty_before")));
  EXPECT_EQ(editor.pane("#{alternate_on} #{cursor_flag} #{mouse_any_flag}"), "0 1 0");
  const std::string saved = file_text(e2e_document(editor));
  qartore::render::expect_golden_text(kFixtures / "e2e_saved.json", saved);
  // It reads back as the fixture with the label named.
  auto back = qartore::scene::SerializedScene::from_json_text(saved);
  auto fixture = qartore::scene::SerializedScene::from_json_text(file_text(kFixtures / "e2e_document.json"));
  ASSERT_TRUE(back && fixture);
  fixture->root.children.at(0).children.at(0).set(qartore::attributes::AttributeId("node.name"),
                                                  qartore::attributes::AttributeValue::string("greeting"));
  EXPECT_EQ(*back, *fixture);
}

TEST(EditorEndToEnd, ACloseSignalNamesTheUnsavedDocumentAndSavesNothing) {
  if (editor_tmux_test::tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  TmuxEditor editor;
  start_on_the_fixture(editor);
  const std::string before = file_text(kFixtures / "e2e_document.json");
  choose_the_label(editor);
  name_it_greeting(editor);
  const auto pid = editor.editor_pid();
  ASSERT_TRUE(pid);
  ASSERT_EQ(::kill(*pid, SIGTERM), 0);
  ASSERT_TRUE(editor.wait_for_exit()) << editor.screen();
  EXPECT_EQ(file_text(editor.file("status")), "1\n");
  EXPECT_NE(file_text(editor.file("stderr")).find("scenes/e2e.json"), std::string::npos)
      << file_text(editor.file("stderr"));
  EXPECT_EQ(file_text(e2e_document(editor)), before);
  EXPECT_EQ(file_text(editor.file("stty_after")), file_text(editor.file("stty_before")));
  EXPECT_EQ(editor.pane("#{alternate_on} #{cursor_flag} #{mouse_any_flag}"), "0 1 0");
}

}  // namespace editor_e2e_test

#endif

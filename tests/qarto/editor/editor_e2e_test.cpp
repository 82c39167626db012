// The editor program end to end, in tmux at 120 × 40: a fixture document in
// a temporary root is opened, a node chosen in the node tree, named by
// typing into the inspector's field and Enter, the edit undone and redone,
// saved with Ctrl+S and the editor left with Ctrl+Q; each step is read off
// the status line. The saved file is the
// fixture with exactly the new name added, the terminal is as it was. A
// second run ended by SIGTERM with an unsaved edit names the document on
// standard error, ends with status 1 and leaves the file alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "qartore/scene/serialization.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qartore/render/golden_frames.hpp"

#ifdef QARTO_EDITOR_PROGRAM

namespace editor_e2e_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kFixtures = fs::path(QARTO_SOURCE_DIR) / "tests/qarto/editor/fixtures";

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The editor in a tmux server of its own, with a temporary root and player folders.
class TmuxEditor {
 public:
  TmuxEditor() {
    folder_ = fs::temp_directory_path() / ("qarto-editor-e2e-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "root/scenes");
    fs::create_directories(folder_ / "config");
    fs::create_directories(folder_ / "data");
    fs::copy_file(kFixtures / "e2e_document.json", document());
    socket_ = "qarto-e2e-" + std::to_string(::getpid());
  }
  ~TmuxEditor() {
    (void)shell("tmux -L " + socket_ + " kill-server 2>/dev/null");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path document() const { return folder_ / "root/scenes/e2e.json"; }
  fs::path file(const char* name) const { return folder_ / name; }

  // Starts the editor; the terminal's settings are written down before and after.
  void start() {
    const std::string run = "stty -g > " + file("stty_before").string() + "; XDG_CONFIG_HOME=" +
                            file("config").string() + " XDG_DATA_HOME=" + file("data").string() +
                            " SDL_AUDIODRIVER=dummy QARTO_COLOR_MODE=256 " + QARTO_EDITOR_PROGRAM + " --root " +
                            (folder_ / "root").string() + " scenes/e2e.json 2> " + file("stderr").string() +
                            "; echo \\$? > " + file("status").string() + "; stty -g > " +
                            file("stty_after").string() + "; sleep 60";
    ASSERT_EQ(shell("tmux -L " + socket_ + " new-session -d -x 120 -y 40 \"" + run + "\""), 0);
  }
  int shell(const std::string& command) const { return std::system(command.c_str()); }
  std::string output(const std::string& command) const {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char chunk[4096];
      while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, n);
      ::pclose(pipe);
    }
    return text;
  }
  std::string screen() const { return output("tmux -L " + socket_ + " capture-pane -p"); }
  std::string status_line() const {
    std::string text = screen();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  }
  void keys(const std::string& keys) const { (void)shell("tmux -L " + socket_ + " send-keys " + keys); }
  // A left click at a 0-based cell, as the terminal reports it (SGR).
  void click(int x, int y) const {
    const std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
    keys("-l '\x1b[<0;" + at + "M'");
    keys("-l '\x1b[<0;" + at + "m'");
  }
  // Waits until the screen shows `text`; false after 10 s.
  bool wait_for(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  bool wait_for_exit() const {
    for (int i = 0; i < 200; ++i) {
      if (!file_text(file("stty_after")).empty()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // (column, row) of the first cell of `text` on the screen.
  std::optional<std::pair<int, int>> find(const std::string& text) const {
    std::istringstream lines(screen());
    std::string line;
    for (int row = 0; std::getline(lines, line); ++row) {
      const auto at = line.find(text);
      if (at == std::string::npos) continue;
      return std::pair{static_cast<int>(qartore::render::text_columns(line.substr(0, at))), row};
    }
    return std::nullopt;
  }
  std::string pane(const char* format) const {
    std::string text = output("tmux -L " + socket_ + " display -p '" + format + "'");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // The editor's own process: the pane shell's child.
  std::optional<int> editor_pid() const {
    const std::string shell_pid = pane("#{pane_pid}");
    std::ifstream children("/proc/" + shell_pid + "/task/" + shell_pid + "/children");
    int pid = 0;
    if (children >> pid) return pid;
    return std::nullopt;
  }

 private:
  fs::path folder_;
  std::string socket_;
};

// Opens the Page tab and selects the page's label in the node tree.
void choose_the_label(TmuxEditor& editor) {
  ASSERT_TRUE(editor.wait_for("ready")) << editor.screen();
  editor.keys("BTab");
  ASSERT_TRUE(editor.wait_for("focus: workspace tabs")) << editor.screen();
  editor.keys("Right");
  ASSERT_TRUE(editor.wait_for("┌─ nodes")) << editor.screen();
  const auto row = editor.find("gui.label");
  ASSERT_TRUE(row) << editor.screen();
  editor.click(row->first + 1, row->second);
  ASSERT_TRUE(editor.wait_for("selected gui.label")) << editor.screen();
}

// Tab goes from the node tree past the canvas to the inspector's first
// field, the name; typing there waits for Enter.
void name_it_greeting(TmuxEditor& editor) {
  editor.keys("Tab");
  ASSERT_TRUE(editor.wait_for("focus: page ")) << editor.screen();
  editor.keys("Tab");
  ASSERT_TRUE(editor.wait_for("focus: inspector ")) << editor.screen();
  editor.keys("-l greeting");
  ASSERT_TRUE(editor.wait_for("Pending edit")) << editor.screen();
  editor.keys("Enter");
  ASSERT_TRUE(editor.wait_for("set name ")) << editor.screen();
  EXPECT_TRUE(editor.find("name:           greeting")) << editor.screen();
}

TEST(EditorEndToEnd, EditUndoRedoSaveAndQuitInTmux) {
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TmuxEditor editor;
  editor.start();
  choose_the_label(editor);
  name_it_greeting(editor);
  EXPECT_TRUE(editor.status_line().ends_with("scenes/e2e.json *")) << editor.status_line();
  editor.keys("C-z");
  ASSERT_TRUE(editor.wait_for("undo ")) << editor.screen();
  EXPECT_TRUE(editor.status_line().ends_with("scenes/e2e.json")) << editor.status_line();
  EXPECT_FALSE(editor.find("greeting")) << editor.screen();
  editor.keys("C-y");
  ASSERT_TRUE(editor.wait_for("redo ")) << editor.screen();
  EXPECT_TRUE(editor.status_line().ends_with("scenes/e2e.json *")) << editor.status_line();
  EXPECT_TRUE(editor.find("name:           greeting")) << editor.screen();
  editor.keys("C-s");
  ASSERT_TRUE(editor.wait_for("saved scenes/e2e.json")) << editor.screen();
  EXPECT_TRUE(editor.status_line().ends_with("scenes/e2e.json")) << editor.status_line();
  editor.keys("C-q");
  ASSERT_TRUE(editor.wait_for_exit()) << editor.screen();

  EXPECT_EQ(file_text(editor.file("status")), "0\n");
  EXPECT_EQ(file_text(editor.file("stty_after")), file_text(editor.file("stty_before")));
  EXPECT_EQ(editor.pane("#{alternate_on} #{cursor_flag} #{mouse_any_flag}"), "0 1 0");
  const std::string saved = file_text(editor.document());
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
  if (std::system("tmux -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TmuxEditor editor;
  const std::string before = file_text(editor.document());
  editor.start();
  choose_the_label(editor);
  name_it_greeting(editor);
  const auto pid = editor.editor_pid();
  ASSERT_TRUE(pid);
  ASSERT_EQ(::kill(*pid, SIGTERM), 0);
  ASSERT_TRUE(editor.wait_for_exit()) << editor.screen();
  EXPECT_EQ(file_text(editor.file("status")), "1\n");
  EXPECT_NE(file_text(editor.file("stderr")).find("scenes/e2e.json"), std::string::npos)
      << file_text(editor.file("stderr"));
  EXPECT_EQ(file_text(editor.document()), before);
  EXPECT_EQ(file_text(editor.file("stty_after")), file_text(editor.file("stty_before")));
  EXPECT_EQ(editor.pane("#{alternate_on} #{cursor_flag} #{mouse_any_flag}"), "0 1 0");
}

}  // namespace editor_e2e_test

#endif

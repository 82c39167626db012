// The editor program's command line, and its frame handler: the host's own
// keys, and an editor error that lands on the status line while the frames
// go on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qarto/editor/host/host.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qarto/game_app/recording_display.hpp"

namespace editor_args_test {

using namespace editor_app_test;
using qarto::editor::EditorArgs;
using qarto::editor::EditorFrameHandler;
using qarto::editor::parse_editor_args;
using qartore::input::InputPacket;
using qartore::input::KeyCode;
using qartore::input::KeyName;

TEST(EditorArgs, TheCommandLineAsATable) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<std::string> root;
    std::string document;
    std::string refusal;
  } cases[] = {
      {{}, std::nullopt, "game/main.json", ""},
      {{"scenes/doc.json"}, std::nullopt, "scenes/doc.json", ""},
      {{"--root", "/tmp/r", "scenes/doc.json"}, "/tmp/r", "scenes/doc.json", ""},
      {{"scenes/doc.json", "--root", "r"}, "r", "scenes/doc.json", ""},
      {{"--root"}, std::nullopt, "", "--root needs a folder"},
      {{"--root", ""}, std::nullopt, "", "--root needs a folder"},
      {{"--root", "a", "--root", "b"}, std::nullopt, "", "--root given twice"},
      {{"-r", "a"}, std::nullopt, "", "unknown option: -r"},
      {{"--ROOT", "a"}, std::nullopt, "", "unknown option: --ROOT"},
      {{"a.json", "b.json"}, std::nullopt, "", "more than one document: b.json"},
      {{"../outside.json"}, std::nullopt, "", "not an asset path: ../outside.json"},
      {{"/etc/passwd"}, std::nullopt, "", "not an asset path: /etc/passwd"},
      {{"--help", "--root"}, std::nullopt, "", "--root needs a folder"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_editor_args(c.arguments);
    const std::string shown = ::testing::PrintToString(c.arguments);
    if (!c.refusal.empty()) {
      ASSERT_FALSE(parsed) << shown;
      EXPECT_EQ(parsed.error(), c.refusal) << shown;
      continue;
    }
    ASSERT_TRUE(parsed) << shown << ": " << parsed.error();
    EXPECT_EQ(parsed->root, c.root ? std::optional<std::filesystem::path>(*c.root) : std::nullopt) << shown;
    EXPECT_EQ(parsed->document.str(), c.document) << shown;
  }
}

// --help and -h ask for the usage alone, whatever else is given.
TEST(EditorArgs, HelpAsksForTheUsage) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"-h"}, {"--root", "r", "--help", "doc.json"}}) {
    const auto parsed = parse_editor_args(arguments);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_TRUE(parsed->help) << ::testing::PrintToString(arguments);
  }
  EXPECT_FALSE(parse_editor_args(std::vector<std::string>{})->help);
}

// The folder saves go into must be there from the start, not made by the
// first save somewhere the person did not mean.
TEST(EditorArgs, TheRootMustBeAFolderThatIsThere) {
  const auto folder = std::filesystem::temp_directory_path() / ("qarto-editor-root-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "assets");
  std::ofstream(folder / "file") << "x";
  EXPECT_EQ(qarto::editor::check_root(folder / "assets"), std::nullopt);
  EXPECT_EQ(qarto::editor::check_root(folder / "none"),
            "--root " + (folder / "none").string() + ": no such folder");
  EXPECT_EQ(qarto::editor::check_root(folder / "file"), "--root " + (folder / "file").string() + ": not a folder");
  std::filesystem::remove_all(folder);
}

// The command line's document: a scene document is the editor's own from
// the start, as before; any other is opened over the default scene document
// as the asset browser opens it, by its kind.
TEST(EditorArgs, TheDocumentOpensByItsKind) {
  TestStore store;
  store.files["game/main.json"] = small_document();
  store.files["t/news.tti"] = "PN,10000\nOL,1,Hello\n";
  store.files["t/news.json"] = R"({"source": "t/news.tti", "home_page": 100})";
  store.files["sprites/box.ans"] = "[]\n";
  store.files["notes/todo.txt"] = "milk";
  const struct {
    const char* document;
    const char* scene;
    qarto::editor::Workspace workspace;
    const char* status;
  } cases[] = {
      {"scenes/doc.json", "scenes/doc.json", qarto::editor::Workspace::Assets, "ready"},
      {"t/news.tti", "game/main.json", qarto::editor::Workspace::Teletext, "opened t/news.tti"},
      {"t/news.json", "game/main.json", qarto::editor::Workspace::Teletext, "opened t/news.json"},
      {"sprites/box.ans", "game/main.json", qarto::editor::Workspace::Texture, "texture tab"},
      {"notes/todo.txt", "game/main.json", qarto::editor::Workspace::Assets, "no editor for notes/todo.txt"},
  };
  const std::filesystem::path root = "/nowhere/root";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    EditorArgs args;
    args.root = root;
    args.document = path(c.document);
    auto app = qarto::editor::open_editor(editor_types(), store, args);
    ASSERT_TRUE(app) << app.error().debug();
    EXPECT_EQ(app->document.asset_path, c.scene);
    EXPECT_EQ(app->document.writable_path, root / c.scene);
    EXPECT_EQ(app->writable_root, root);
    EXPECT_EQ(app->active_workspace, static_cast<std::uint32_t>(c.workspace));
    EXPECT_EQ(app->status, c.status);
  }

  // A missing scene document is an error before the terminal is taken; a
  // missing service is told on the status line, as the browser tells it.
  EditorArgs missing;
  missing.document = path("scenes/none.json");
  EXPECT_FALSE(qarto::editor::open_editor(editor_types(), store, missing));
  missing.document = path("t/none.tti");
  auto app = qarto::editor::open_editor(editor_types(), store, missing);
  ASSERT_TRUE(app);
  EXPECT_TRUE(app->status.starts_with("unable to open t/none.tti: ")) << app->status;
  EXPECT_FALSE(app->teletext.model);
}

InputPacket key_packet(KeyCode code, bool ctrl = false, bool shift = false) {
  return InputPacket{InputPacket::Key{std::move(code), {ctrl, shift, false}, qartore::input::KeyState::Press}};
}

// A save the file system refuses (its folder is a file) is told on the status
// line as the error's text; the document stays unsaved and the next frame is
// drawn and shown.
TEST(EditorFrameHandling, ABatchErrorLandsOnTheStatusLineAndFramesGoOn) {
  TestStore store;
  EditorApp app = load_editor(store);
  const auto blocker = std::filesystem::temp_directory_path() / ("qarto-editor-host-" + std::to_string(::getpid()));
  std::filesystem::remove_all(blocker);
  std::ofstream(blocker) << "a file where a folder should be";
  app.document.set_writable_path(blocker / "doc.json");
  app.document.dirty = true;

  EditorFrameHandler handler(app, editor_types(), store);
  qarto::game_app::testing::RecordingDisplay display;
  const std::vector<InputPacket> save{key_packet(KeyCode::character(U's'), true)};
  const auto run = [&](std::span<const InputPacket> packets) {
    return handler.frame(qartore::host::FrameInput{.now = {}, .elapsed = {}, .display = display, .input = packets});
  };
  const auto control = run(save);
  ASSERT_TRUE(control) << control.error().message();
  EXPECT_FALSE(control->quit);
  // What failed, on which file and why, then the error's debug form.
  EXPECT_TRUE(app.status.starts_with("cannot save " + app.document.asset_path + ": not a directory (Document(Io(IoError {"))
      << app.status;
  EXPECT_TRUE(app.document.dirty);
  EXPECT_EQ(display.presents, 1);
  ASSERT_TRUE(run({}));
  EXPECT_EQ(display.presents, 2);
  std::filesystem::remove_all(blocker);
}

// A folder inside the root that is a link out of it is not saved through;
// the status names the file and the reason before the error's debug form.
TEST(EditorFrameHandling, ASaveThroughALinkOutOfTheRootIsRefused) {
  TestStore store;
  EditorApp app = load_editor(store);
  const auto base = std::filesystem::temp_directory_path() / ("qarto-editor-link-" + std::to_string(::getpid()));
  std::filesystem::remove_all(base);
  std::filesystem::create_directories(base / "root");
  std::filesystem::create_directories(base / "elsewhere");
  std::filesystem::create_directory_symlink(base / "elsewhere", base / "root" / "scenes");
  app.writable_root = base / "root";
  app.document.set_writable_path(base / "root" / "scenes" / "doc.json");
  app.document.dirty = true;
  const auto saved = app.save_document();
  ASSERT_FALSE(saved);
  EXPECT_EQ(qarto::editor::document_error(saved.error()).status(),
            "cannot save " + app.document.asset_path + ": scenes is a link leading out of " +
                (base / "root").string() + " (Document(Io(IoError { kind: PermissionDenied, text: \"scenes is a link leading out of " +
                (base / "root").string() + "\" })))");
  EXPECT_TRUE(std::filesystem::is_empty(base / "elsewhere"));
  EXPECT_TRUE(app.document.dirty);
  std::filesystem::remove_all(base);
}

TEST(EditorFrameHandling, TheHostsOwnKeys) {
  TestStore store;
  EditorApp app = load_editor(store);
  EditorFrameHandler handler(app, editor_types(), store);
  ASSERT_TRUE(app.sync_and_render(editor_types(), 100, 30));
  // Tab walks the stops; Shift+Tab from none lands on the last, the tabs.
  EXPECT_FALSE(handler.handle_packet(key_packet(KeyCode::named(KeyName::Code::BackTab))));
  EXPECT_EQ(handler.gui.focused, app.shell.find_by_name("editor.tabs"));
  EXPECT_FALSE(handler.handle_packet(key_packet(KeyCode::named(KeyName::Code::Tab))));
  EXPECT_EQ(handler.gui.focused, app.shell.find_by_name("editor.asset_filter"));
  // Ctrl+Z is the undo command, not a suspend or a typed "z".
  EXPECT_FALSE(handler.handle_packet(key_packet(KeyCode::character(U'z'), true)));
  EXPECT_EQ(app.status, "nothing to undo");
  // A close signal stops at once and says so; Ctrl+Q with nothing unsaved quits.
  EXPECT_TRUE(handler.handle_packet(InputPacket{InputPacket::Close{}}));
  EXPECT_TRUE(handler.closed());
  EditorFrameHandler quitting(app, editor_types(), store);
  EXPECT_TRUE(quitting.handle_packet(key_packet(KeyCode::character(U'q'), true)));
  EXPECT_FALSE(quitting.closed());
}

}  // namespace editor_args_test

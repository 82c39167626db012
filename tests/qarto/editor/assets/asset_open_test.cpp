// The asset tree's actions and opening an asset by its kind: each kind goes
// to its workspace, a scene document with unsaved edits asks first, and what
// cannot be opened is told on the status line with the open documents left
// as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qartore/gui/state.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::AssetPreview;
using qarto::editor::TreeEntryKind;
using qarto::editor::Workspace;

// The smallest service these tests need: page 100 with a single text line.
constexpr std::string_view one_page_tti = "PN,10000\nOL,1,Hello\n";

// Gives each test its own store, with one file for each way an open can end, and an editor loaded
// from it. The starting document is scenes/doc.json, which the tests use to tell whether an open
// replaced it.
struct AssetOpenTest : ::testing::Test {
  TestStore store = [] {
    TestStore made;
    made.files["t/news.tti"] = std::string(one_page_tti);
    // The manifest names its source by the full store path, not relative to its own folder.
    made.files["t/news.json"] = R"({"source": "t/news.tti", "home_page": 100})";
    made.files["scenes/other.json"] = small_document();
    made.files["scenes/list.json"] = "[1, 2]";
    made.files["images/logo.png"] = "not really a png";
    // The explicit length keeps the zero bytes; without it the string would end after "RIFF\x10".
    // The data chunk claims 255 bytes and none follow, so no audio preview can come of it.
    made.files["sounds/broken.wav"] = std::string("RIFF\x10\0\0\0WAVEdata\xff\0\0\0", 20);
    made.files["fonts/small.flf"] = "flf2a";
    made.files["sprites/box.ans"] = "[]\n";
    return made;
  }();
  // Declared after store because members are initialized in declaration order and load_editor
  // takes the finished store.
  EditorApp app = load_editor(store);

  // The scan fills the asset list that asset_rows builds its rows from.
  AssetOpenTest() { app.rescan_assets(store); }

  // The flat-list row of the asset: searching for the whole path leaves it alone.
  std::int32_t row_of(std::string_view asset) {
    // The search text stays set after the return, and row 0 means this asset just as long as it
    // does. Tests that need the folder tree afterwards clear it.
    app.asset_search = std::string(asset);
    const auto rows = app.asset_rows();
    EXPECT_EQ(rows.size(), 1u) << asset;
    return 0;
  }
  // Sets the selected path and its preview by hand, the state a select in the tree leaves behind,
  // and so opens an asset without depending on rows or the search.
  qarto::editor::EditorResult<> open(std::string_view asset) {
    app.selected_asset = std::string(asset);
    app.asset_preview = qarto::editor::load_asset_preview(store, path(asset));
    return app.open_selected_asset(editor_types(), store);
  }
};

TEST_F(AssetOpenTest, SelectHighlightsThenOpensAndTogglesFolders) {
  // The same "select" on the same row means two things: the first highlights the asset and loads
  // its preview, the second opens it because it is already selected.
  const std::int32_t row = row_of("t/news.tti");
  ASSERT_TRUE(app.apply_asset_action(editor_types(), store, "select", row));
  EXPECT_EQ(app.selected_asset, "t/news.tti");
  EXPECT_EQ(app.asset_highlight, 0u);
  ASSERT_TRUE(app.asset_preview);
  EXPECT_NE(app.asset_preview->get_if<AssetPreview::Teletext>(), nullptr);
  EXPECT_EQ(app.status, "selected asset t/news.tti");
  // Highlighting leaves the workspace alone.
  EXPECT_EQ(app.active_workspace, 0u);

  ASSERT_TRUE(app.apply_asset_action(editor_types(), store, "select", row));
  EXPECT_EQ(app.active_workspace, static_cast<std::uint32_t>(Workspace::Teletext)) << "a second select opens";
  EXPECT_EQ(app.status, "opened t/news.tti");

  // A folder toggles at the first select, and selecting it drops the asset.
  app.asset_search.clear();
  const auto rows = app.asset_rows();
  // The row is looked up by its entry because its position depends on the other folders in the
  // store.
  const auto folder = std::ranges::find(rows, TreeEntryKind{TreeEntryKind::AssetDirectory{"t"}}, &qarto::editor::TreeRow::entry);
  ASSERT_NE(folder, rows.end());
  // This index stays right through both toggles, since a folder's children are listed below it and
  // do not move its own row.
  const auto index = static_cast<std::int32_t>(folder - rows.begin());
  ASSERT_TRUE(app.apply_asset_action(editor_types(), store, "select", index));
  EXPECT_TRUE(app.expanded_dirs.contains("t"));
  EXPECT_EQ(app.selected_asset, std::nullopt);
  EXPECT_EQ(app.asset_preview, std::nullopt);
  EXPECT_EQ(app.status, "t/");
  ASSERT_TRUE(app.apply_asset_action(editor_types(), store, "select", index));
  EXPECT_FALSE(app.expanded_dirs.contains("t"));

  // Past the rows nothing happens at all.
  const std::string before = app.status;
  // An index outside the rows counts as success without effect, so a stale or negative row from
  // the widget is no error.
  ASSERT_TRUE(app.apply_asset_action(editor_types(), store, "select", 999));
  ASSERT_TRUE(app.apply_asset_action(editor_types(), store, "open", -1));
  EXPECT_EQ(app.status, before);
}

TEST_F(AssetOpenTest, OpeningByKind) {
  struct Case {
    std::string asset;
    std::uint32_t workspace;
    std::string status;
  };
  // The numbers are workspace indexes: 0 is where the editor starts, 1 the scene, 2 the texture
  // and 3 the teletext workspace. The .json files part by content: one with a teletext source goes
  // to 3, a scene document to 1, and an array is turned down.
  const std::vector<Case> cases{
      {"t/news.tti", 3, "opened t/news.tti"},
      {"t/news.json", 3, "opened t/news.json"},
      {"scenes/other.json", 1, "opened scenes/other.json"},
      {"scenes/list.json", 0, "no scene editor for scenes/list.json"},
      {"sounds/broken.wav", 0, "selected asset is not audio"},
      {"fonts/small.flf", 0, "no editor for fonts/small.flf"},
      {"sprites/box.ans", 2, "texture tab"},
  };
  for (const Case& c : cases) {
    // Status and workspace carry over from one open to the next, so each case starts from a new
    // editor. It is swapped into app because open() works on that member; the used editor goes
    // away with fresh at the end of the round.
    EditorApp fresh = load_editor(store);
    std::swap(app, fresh);
    // A refused kind still returns success; the refusal shows in the status and in the workspace
    // staying at 0.
    ASSERT_TRUE(open(c.asset)) << c.asset;
    EXPECT_EQ(app.status, c.status) << c.asset;
    EXPECT_EQ(app.active_workspace, c.workspace) << c.asset;
  }
}

TEST_F(AssetOpenTest, ATeletextServiceOpensInItsWorkspace) {
  // Taken before the open and read after it, so the test also relies on the preview node being
  // updated in place, not replaced.
  const auto* preview = app.shell.node(teletext_viewer_preview(app));
  ASSERT_TRUE(open("t/news.json"));
  ASSERT_TRUE(app.teletext.model);
  // Opening a manifest keeps both paths: the manifest that was opened and the page file it names.
  // The preview node is given the manifest's.
  EXPECT_EQ(app.teletext.manifest_path, "t/news.json");
  EXPECT_EQ(app.teletext.source_path, "t/news.tti");
  EXPECT_EQ(preview->attr_str(qartore::teletext::viewer::attr_teletext_source(), ""), "t/news.json");

  // Without the workspace's preview nothing is loaded.
  EditorApp bare = load_editor(store);
  // With the node gone the open still succeeds, but it stops at a status message and leaves the
  // model empty.
  ASSERT_TRUE(bare.shell.remove_node_subtree(shell_node(bare, "editor.teletext_preview")));
  bare.selected_asset = "t/news.tti";
  ASSERT_TRUE(bare.open_selected_asset(editor_types(), store));
  EXPECT_EQ(bare.status, "teletext workspace missing");
  EXPECT_FALSE(bare.teletext.model);
}

TEST_F(AssetOpenTest, ASceneDocumentReplacesTheOpenOneUnlessItHasUnsavedEdits) {
  // Set by hand, as the flag alone decides whether the open has to ask first.
  app.document.dirty = true;
  // Success here means that the question was queued, not that the document was opened.
  ASSERT_TRUE(open("scenes/other.json"));
  EXPECT_EQ(app.document.asset_path, "scenes/doc.json") << "nothing opens before the answer";
  ASSERT_TRUE(app.pending_modal);
  const auto* choice = std::get_if<qarto::editor::ModalRequest::Choice>(&app.pending_modal->value);
  ASSERT_NE(choice, nullptr);
  // The choice carries the path to open, so the answer does not depend on what is selected by
  // then.
  EXPECT_EQ(choice->picker.target,
            qarto::editor::ChoiceTarget{qarto::editor::ChoiceTarget::Confirmation{
                qarto::editor::ChoiceTarget::Confirmation::OpenAsset{"scenes/other.json"}}});
  // The title names the document whose edits would be lost, not the one about to open.
  EXPECT_EQ(choice->picker.title, "unsaved changes in scenes/doc.json");

  // "open without saving" opens it without asking again, under the writable root.
  app.writable_root = "/somewhere";
  // A page of the old scene is made active so that the later check can see it dropped; its node id
  // would mean nothing in the new scene.
  app.active_page = app.document.scene.root();
  qartore::gui::GuiState gui;
  // The pending request has to be flushed into a shown modal before an answer can be committed.
  // Index 1 is the "open without saving" entry.
  ASSERT_TRUE(app.flush_pending_modal(editor_types(), gui));
  ASSERT_TRUE(app.commit_choice_modal_index(editor_types(), store, 1));
  EXPECT_EQ(app.document.asset_path, "scenes/other.json");
  // The save path is the writable root joined with the asset's store path.
  EXPECT_EQ(app.document.writable_path, std::filesystem::path("/somewhere/scenes/other.json"));
  EXPECT_EQ(app.active_page, std::nullopt);
  EXPECT_EQ(app.selected_asset, "scenes/other.json");
  EXPECT_EQ(app.active_workspace, 1u);
}

TEST_F(AssetOpenTest, AnImageAsksForTheImportSheetAndAMissingSceneIsAnError) {
  // The file holds no real PNG, so the request for the import sheet does not wait for a successful
  // decode. The status keeps its starting text.
  ASSERT_TRUE(open("images/logo.png"));
  EXPECT_EQ(app.import_request, "images/logo.png");
  EXPECT_EQ(app.status, "ready");

  // Unlike an unsupported kind, a document that cannot be read is returned as an error, and the
  // open document stays in place.
  auto missing = app.open_document_asset(editor_types(), store, "scenes/none.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().debug().find("Missing") != std::string::npos, true) << missing.error().debug();
  EXPECT_EQ(app.document.asset_path, "scenes/doc.json");

  // Without a selection there is nothing to open, which is reported in the status and is not an
  // error.
  app.selected_asset.reset();
  ASSERT_TRUE(app.open_selected_asset(editor_types(), store));
  EXPECT_EQ(app.status, "no asset selected");
}

TEST_F(AssetOpenTest, TreeEventsCarryTheStoreToTheAssetTree) {
  app.selected_asset = "fonts/small.flf";
  // A node-tree "open" selects the node (dropping the asset) and then opens nothing.
  ASSERT_TRUE(app.apply_tree_action(editor_types(), store, "open", 0));
  EXPECT_EQ(app.status, "no asset selected");

  const std::int32_t row = row_of("fonts/small.flf");
  // Yields the id of the tree widget in the asset panel, which the pointer calls below need as
  // their target.
  const auto tree = app.ensure_panel_content(editor_types(), shell_node(app, "editor.asset_panel"),
                                             NodeTypeId("editor.tree"), "editor.asset_tree");
  ASSERT_TRUE(tree);
  using qartore::scene::PointerPhase;
  ASSERT_TRUE(app.handle_tree_pointer(editor_types(), store, *tree, PointerPhase::Press, row, {}));
  EXPECT_EQ(app.selected_asset, std::nullopt) << "only a release acts";
  // The first release selects the row and the second, on the same row, opens it, just as two
  // "select" actions do.
  ASSERT_TRUE(app.handle_tree_pointer(editor_types(), store, *tree, PointerPhase::Release, row, {}));
  EXPECT_EQ(app.selected_asset, "fonts/small.flf");
  const auto* widget = app.shell.node(*tree);
  // The selected row is also written to the widget as a 32-bit integer; the test checks that it is
  // there, not its value.
  EXPECT_EQ(widget->stored_attribute(qartore::gui::attr_gui_selected())->get_if<std::int32_t>() != nullptr, true);
  ASSERT_TRUE(app.handle_tree_pointer(editor_types(), store, *tree, PointerPhase::Release, row, {}));
  EXPECT_EQ(app.status, "no editor for fonts/small.flf");
}

TEST_F(AssetOpenTest, TheAssetActionsRowsCommands) {
  app.selected_asset = "images/logo.png";
  // The import command leaves the same request as opening an image does.
  ASSERT_TRUE(app.apply_editor_command(editor_types(), store, qarto::editor::EditorCommand::ImportSprite));
  EXPECT_EQ(app.import_request, "images/logo.png");

  app.selected_asset = "scenes/other.json";
  // The document has no unsaved edits here, so it is replaced at once without a question.
  ASSERT_TRUE(app.apply_editor_command(editor_types(), store, qarto::editor::EditorCommand::OpenAsset));
  EXPECT_EQ(app.document.asset_path, "scenes/other.json");
  app.selected_asset = "scenes/none.json";
  EXPECT_FALSE(app.apply_editor_command(editor_types(), store, qarto::editor::EditorCommand::OpenAsset))
      << "an unreadable document is the command's error";
}

TEST_F(AssetOpenTest, TheAssetWidgetsEvents) {
  // Sends one event through the editor's general handler, the route that has to find the right
  // widget by its node id. An ASSERT inside the lambda leaves the lambda but not the test.
  const auto event = [&](qartore::scene::SceneEventKind kind, NodeId target) {
    auto handled = app.handle_editor_event(editor_types(), store,
                                           qartore::scene::SceneEvent{std::move(kind), qartore::core::EventId{1}, target});
    ASSERT_TRUE(handled) << handled.error().debug();
  };
  const auto typed = [](std::string text) {
    return qartore::scene::SceneEventKind::ValueChanged{"", AttributeValue::string(std::move(text))};
  };
  const NodeId filter = shell_node(app, "editor.asset_filter");
  // A highlight is a row index, so it has to be dropped when a new filter changes which rows there
  // are.
  app.asset_highlight = 3;
  event(typed(" NEWS "), filter);
  // The text is kept as typed; blanks and case are ignored when matching, so " NEWS " finds
  // t/news.tti and t/news.json.
  EXPECT_EQ(app.asset_search, " NEWS ");
  EXPECT_EQ(app.asset_highlight, std::nullopt);
  EXPECT_EQ(app.status, "2 matching assets; esc clears the filter");
  app.status = "kept";
  event(typed("   "), filter);
  EXPECT_EQ(app.asset_search, "   ");
  EXPECT_EQ(app.status, "kept") << "a blank filter counts nothing";

  // The tree's actions and its pointer reach the browser.
  app.asset_search = "small.flf";
  const auto tree = app.ensure_panel_content(editor_types(), shell_node(app, "editor.asset_panel"),
                                             NodeTypeId("editor.tree"), "editor.asset_tree");
  ASSERT_TRUE(tree);
  // The filter leaves one row, so index 0 is small.flf.
  event(qartore::scene::SceneEventKind::Action{"select", 0}, *tree);
  EXPECT_EQ(app.selected_asset, "fonts/small.flf");
  // The phase is the one field set; the defaults of the rest lead to the row selected just before,
  // so this release opens it.
  qartore::scene::SceneEventKind::Pointer release;
  release.phase = qartore::scene::PointerPhase::Release;
  event(release, *tree);
  EXPECT_EQ(app.status, "no editor for fonts/small.flf") << "the second selection opens";
}

// Keys reach the asset tree as the terminal host sends them: to the tree
// widget, whose events the editor then handles.
TEST_F(AssetOpenTest, ArrowsOnlyHighlightAndOneEnterFoldsOrOpens) {
  // The first render puts the asset tree into the shell, and shell_node needs to find it there.
  ASSERT_TRUE(app.sync_and_render(editor_types(), 100, 30));
  const NodeId tree = shell_node(app, "editor.asset_tree");
  qartore::gui::GuiState gui;
  qartore::scene::SceneRuntime runtime;
  // Takes a key the whole way: the runtime drains it into events, the editor handles the outcome,
  // and a new render brings the tree widget up to date before the next key arrives.
  const auto key = [&](const char* name) {
    qartore::scene::PassthroughResolver resolver;
    auto drained = qartore::scene::drain_events(
        runtime, app.shell, editor_types(),
        qartore::scene::SceneEvent{qartore::scene::SceneEventKind::Key{qartore::scene::Key::named(name), {}, {}},
                                   runtime.take_event_id(), tree},
        resolver);
    ASSERT_TRUE(drained) << drained.error().message();
    auto handled = app.handle_runtime_outcome(editor_types(), store, gui, *drained);
    ASSERT_TRUE(handled) << handled.error().debug();
    ASSERT_TRUE(app.sync_and_render(editor_types(), 100, 30));
  };
  const auto rows = app.asset_rows();
  ASSERT_GE(rows.size(), 3u);
  // One "down" from the first row lands on index 1, so that row has to be a folder for the steps
  // below to mean anything.
  const auto* folder = std::get_if<TreeEntryKind::AssetDirectory>(&rows[1].entry.value);
  ASSERT_NE(folder, nullptr) << "the second row of the asset tree is a folder";
  const std::string name = folder->path;

  key("down");
  EXPECT_EQ(app.status, name + "/");
  EXPECT_FALSE(app.expanded_dirs.contains(name)) << "walking past a folder leaves it folded";
  // A single Enter toggles the folder, though the arrow has already highlighted it.
  key("enter");
  EXPECT_TRUE(app.expanded_dirs.contains(name));
  key("enter");
  EXPECT_FALSE(app.expanded_dirs.contains(name));

  // A file is opened by Enter, never by an arrow that stays on it.
  app.asset_search = "small.flf";
  // Rendered again so that the widget knows the filtered list before a key moves through it.
  ASSERT_TRUE(app.sync_and_render(editor_types(), 100, 30));
  // With one row, "home" and "end" both land on it. The second arrival must not count as a
  // repeated select, which would open the file.
  key("home");
  key("end");
  EXPECT_EQ(app.selected_asset, "fonts/small.flf");
  EXPECT_EQ(app.status, "selected asset fonts/small.flf");
  key("enter");
  EXPECT_EQ(app.status, "no editor for fonts/small.flf");
}

}  // namespace

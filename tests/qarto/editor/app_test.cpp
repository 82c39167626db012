// The editor application object: what `load` refuses and what it starts
// with, the shell frame, the focus frames of the panels, the refused frame,
// and the shell-node helpers.
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/gui/scroll_pane.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::EditorDocumentError;
using qarto::editor::EditorError;
using qartore::core::Box3i;
using qartore::scene::SceneLoadError;

// Loads the editor application from a store held in memory and checks its state after loading,
// after frames and after direct edits of the shell tree. Each test makes its own store and
// application, while the type registry is built once and passed to the calls that create nodes or
// render. Layout exists only after a frame has run, so tests that need a panel's size render
// first. Writes are detected through the shell's content version, which must stay the same when
// nothing has changed.
const std::filesystem::path kGolden = std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qarto/editor/golden";

TEST(EditorLoad, RefusesWhatItCannotBuildAndKeepsNothing) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; they work on the
    // store they are handed.
    void (*spoil)(TestStore&);
    // Which error: the shell's scene, or a document error of this alternative index.
    bool scene_error;
    std::size_t document_alternative;
  };
  // Each row spoils one thing in a store that otherwise loads. A shell document that is missing or
  // malformed is reported as a document error, just like a bad scene document; the scene error is
  // kept for a shell that reads well but cannot be built.
  const Case cases[] = {
      {"missing shell document", [](TestStore& s) { s.hidden.insert("editor/editor_shell.json"); }, false, 0},
      {"shell document not a scene document",
       [](TestStore& s) { s.files["editor/editor_shell.json"] = R"({"root": 3})"; }, false, 0},
      {"unregistered type in the shell",
       [](TestStore& s) {
         // This text is a well-formed scene document, so reading succeeds and the failure comes
         // later, when the child's type is looked up in the registry.
         s.files["editor/editor_shell.json"] = R"({"root": {"node_type": "layout.stack", "children": [
             {"node_type": "editor.nowhere"}]}})";
       },
       true, 0},
      {"unreadable scene document", [](TestStore& s) { s.files["scenes/doc.json"] = "{\"root\":"; }, false, 0},
      {"missing scene document", [](TestStore& s) { s.hidden.insert("scenes/doc.json"); }, false, 0},
      {"failed listing", [](TestStore& s) { s.listing_fails = true; }, false, 0},
  };
  for (const Case& c : cases) {
    // A new store for each row keeps one row's damage out of the next.
    TestStore store;
    c.spoil(store);
    const auto app = EditorApp::load(editor_types(), store, shell_path, document_path);
    // This has to stop the test: the lines below read the error, which does not exist if loading
    // succeeded.
    ASSERT_FALSE(app) << c.name;
    if (c.scene_error) {
      const auto* scene = std::get_if<EditorError::Scene>(&app.error().value);
      ASSERT_NE(scene, nullptr) << c.name << ": " << app.error().debug();
      EXPECT_EQ(scene->error.message(), "unregistered node type: NodeTypeId(\"editor.nowhere\")") << c.name;
    } else {
      const auto* document = std::get_if<EditorError::Document>(&app.error().value);
      ASSERT_NE(document, nullptr) << c.name << ": " << app.error().debug();
      EXPECT_TRUE(document->error.is<EditorDocumentError::Asset>()) << c.name << ": " << app.error().debug();
    }
  }
}

TEST(EditorLoad, AFailedListingIsTheStoresOwnError) {
  TestStore store;
  store.listing_fails = true;
  const auto app = EditorApp::load(editor_types(), store, shell_path, document_path);
  ASSERT_FALSE(app);
  const AssetError expected{AssetError::Io{path("editor"), qartore::assets::IoErrorKind::PermissionDenied}};
  // The whole value is compared, not just its alternative, so the path and the error kind given by
  // the store must survive three wrappings: scene load error, document error, editor error.
  EXPECT_EQ(app.error(), (EditorError{EditorError::Document{EditorDocumentError{
                             EditorDocumentError::Asset{SceneLoadError{SceneLoadError::Asset{expected}}}}}}));
}

TEST(EditorLoad, StartsReadyOnTheAssetsWorkspaceWithNothingChosen) {
  TestStore store;
  const EditorApp app = load_editor(store);
  EXPECT_EQ(app.status, "ready");
  EXPECT_EQ(app.active_workspace, 0u);
  EXPECT_FALSE(app.document.primary_selection);
  EXPECT_TRUE(app.document.selection.empty());
  EXPECT_FALSE(app.document.dirty);
  // The optional members are joined with "or", so a single one that starts out set fails the line,
  // though the message will not say which.
  EXPECT_FALSE(app.selected_asset || app.asset_preview || app.asset_highlight || app.import_request || app.import_sheet);
  EXPECT_FALSE(app.pending_modal || app.open_modal || app.open_dropdown || app.open_context_menu || app.pending_focus);
  EXPECT_FALSE(app.active_page || app.context_target || app.context_add_target || app.canvas_drag || app.preview_size);
  EXPECT_FALSE(app.inspector_edit || app.inspector_built_for || app.writable_root || app.quit_confirmed);
  EXPECT_TRUE(app.inspector_fields.empty() && app.collapsed.empty() && app.expanded_dirs.empty() && app.clipboard.empty());
  EXPECT_EQ(app.inspector_sections, (std::array<bool, 4>{false, false, true, true}));
  // An exact count: adding or removing an action means changing this number as well.
  EXPECT_EQ(app.actions.entries().size(), 25u);
  EXPECT_FALSE(app.texture.stack);
  EXPECT_EQ(app.texture.brush.glyph, "█");
  EXPECT_FALSE(app.teletext.model);
  EXPECT_EQ(app.teletext.zoom, 2u);
  // The listing holds the store's files; the node types are the registry's, in id order.
  EXPECT_NE(std::ranges::find(app.assets, shell_path), app.assets.end());
  // The fixture adds this path to the listing itself, while the shell's path comes from the table
  // beneath it, so the two checks together show that both sources reach the application.
  EXPECT_NE(std::ranges::find(app.assets, document_path), app.assets.end());
  // The equal count matters beside the order check below, since a sorted list could still lack a
  // type.
  ASSERT_EQ(app.node_type_choices.size(), editor_types().types().size());
  EXPECT_TRUE(std::ranges::is_sorted(app.node_type_choices, {}, &qarto::editor::NodeTypeChoice::node_type));
  // The shell is used as built: nothing is laid out before the first frame.
  const auto* asset_panel = app.shell.node(shell_node(app, "editor.asset_panel"));
  ASSERT_NE(asset_panel, nullptr);
  EXPECT_FALSE(asset_panel->layout_bounds());
}

TEST(EditorFrame, TheShellAt100By30) {
  TestStore store;
  EditorApp app = load_editor(store);
  const auto frame = app.sync_and_render(editor_types(), 100, 30);
  ASSERT_TRUE(frame) << frame.error().debug();
  EXPECT_EQ(frame->width(), 100);
  EXPECT_EQ(frame->height(), 30);
  // Compares the frame with the stored picture of that name in the golden folder, so a deliberate
  // change to the shell's look needs that picture renewed.
  qartore::render::expect_golden_coloured_frame(kGolden, "shell_100x30", *frame);
}

TEST(EditorFrame, PanelsOnTheFocusChainAreFramedAndWrittenOnlyOnChange) {
  TestStore store;
  EditorApp app = load_editor(store);
  auto& types = editor_types();
  const auto focus_of = [&](std::string_view name) {
    const auto* node = app.shell.node(shell_node(app, name));
    const auto* value = node->stored_attribute(qarto::editor::attr_editor_focus_within());
    // A missing attribute or one that is not a bool counts as unfocused. The null test must stay
    // first, because the other two reads go through the pointer.
    return value != nullptr && value->get_if<bool>() != nullptr && *value->get_if<bool>();
  };
  ASSERT_TRUE(app.sync_and_render(types, 100, 30));
  // The version is taken after a first frame because that frame may still write to the shell while
  // it settles; from then on an identical frame must leave it alone.
  const auto steady = app.shell.content_version();
  ASSERT_TRUE(app.sync_and_render(types, 100, 30));
  EXPECT_EQ(app.shell.content_version(), steady) << "a still frame changed the shell";

  // Everything but the focus is held fixed, so a difference between two calls comes from the
  // focus. Each call gets its own render context.
  const auto focused_frame = [&](std::optional<NodeId> focus) {
    qartore::renderer::RenderContext frame = types.render_context();
    return app.sync_and_render_focused(types, 100, 30, focus, std::nullopt, false, frame);
  };
  // Gathers the names of all framed panels and inspectors, so comparing with a one-element list
  // also proves that no other panel is framed. Sorting removes any dependence on the order of the
  // two types or of the tree.
  const auto framed = [&] {
    std::vector<std::string> names;
    for (const auto& type : {qarto::editor::panel_type(), qarto::editor::inspector_type()}) {
      for (const NodeId id : app.shell.nodes_of_type(type)) {
        // The flag is looked up again through the node's name, so two panels with the same name
        // would share one answer.
        if (focus_of(std::string(app.shell.node(id)->attr_str(AttributeId("node.name"), "")))) {
          names.emplace_back(app.shell.node(id)->attr_str(AttributeId("node.name"), ""));
        }
      }
    }
    std::ranges::sort(names);
    return names;
  };

  // A widget inside the inspector frames the inspector; one inside the
  // teletext preview frames the panel around it.
  const auto inside = app.ensure_panel_content(types, shell_node(app, "editor.inspector"), qartore::gui::list_type(),
                                               "editor.inspector.rows");
  ASSERT_TRUE(inside) << inside.error().debug();
  ASSERT_TRUE(focused_frame(*inside));
  EXPECT_EQ(framed(), (std::vector<std::string>{"editor.inspector"}));
  // Taken again here because adding the list and framing the inspector have both changed the shell
  // since the earlier reading.
  const auto focused = app.shell.content_version();
  ASSERT_TRUE(focused_frame(*inside));
  EXPECT_EQ(app.shell.content_version(), focused) << "an unchanged focus wrote again";

  // Moving the focus must also clear the old frame: the inspector has to drop out of the list as
  // the teletext panel enters it.
  ASSERT_TRUE(focused_frame(shell_node(app, "editor.teletext_preview")));
  EXPECT_EQ(framed(), (std::vector<std::string>{"editor.teletext_panel"}));
  ASSERT_TRUE(focused_frame(std::nullopt));
  EXPECT_TRUE(framed().empty());
}

TEST(EditorFrame, ARefusedSizeIsReportedAfterTheFrameEnded) {
  TestStore store;
  EditorApp app = load_editor(store);
  const auto folder = std::filesystem::temp_directory_path() / "qarto_editor_refused_capture";
  // Armed before the refused frame, so the test can tell whether the renderer closed that frame
  // properly or left the request waiting for the next one.
  app.shell_renderer.arm_capture(folder, "refused");
  // The teletext preview keeps its own size, so the renderer, not a widget
  // stretched with the screen (the asset panels), is what refuses.
  app.active_workspace = static_cast<std::uint32_t>(qarto::editor::Workspace::Teletext);
  const auto frame = app.sync_and_render(editor_types(), 5000, 5000);
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error(), (EditorError{EditorError::InvalidRenderSize{{5000, 5000}}}));
  // Ending the frame drops an armed capture.
  EXPECT_FALSE(app.shell_renderer.capture());
  // The refused frame is counted too: the counter reads 1 after the single call.
  EXPECT_EQ(app.shell_renderer.frame(), 1u);
  // Removing a folder that was never created is not an error, so this works whether or not the
  // capture made one.
  std::filesystem::remove_all(folder);
}

TEST(EditorShellNodes, PanelContentIsMadeOnceAndFitsInsideTheBorder) {
  TestStore store;
  EditorApp app = load_editor(store);
  auto& types = editor_types();
  // Without this frame the panel would have no layout, and the size read below would not be the
  // one its content is fitted to.
  ASSERT_TRUE(app.sync_and_render(types, 100, 30));
  const NodeId panel = shell_node(app, "editor.asset_panel");
  const auto panel_size = app.shell.node(panel)->effective_bounds().size;

  const auto content = app.ensure_panel_content(types, panel, qarto::editor::tree_type(), "editor.asset_tree");
  ASSERT_TRUE(content) << content.error().debug();
  // Counted after the first call, so it already includes the tree and the scroll pane around it;
  // the repeated call must add neither.
  const auto nodes = app.shell.nodes().size();
  const auto again = app.ensure_panel_content(types, panel, qarto::editor::tree_type(), "editor.asset_tree");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *content);
  EXPECT_EQ(app.shell.nodes().size(), nodes) << "the second call added nodes";
  EXPECT_EQ(app.shell.find_by_name("editor.asset_tree"), *content);
  const auto* pane = app.shell.node(app.shell.node(*content)->parent().value());
  EXPECT_EQ(pane->node_type(), qartore::gui::scroll_pane_type());
  EXPECT_EQ(pane->local_position(), (qartore::core::Vec3i{1, 1, 0}));
  // The pane starts at cell 1,1 and is two cells smaller each way, which leaves one border cell on
  // every side. Its position is held apart from its bounds, whose origin stays at zero.
  EXPECT_EQ(pane->bounds(), (Box3i{{0, 0, 0}, {panel_size.width - 2, panel_size.height - 2, 1}}));

  // A panel two cells wide leaves no room inside.
  const NodeId narrow = app.add_shell_node(types, app.shell.root(), qarto::editor::panel_type()).value();
  // Bounds are set by hand since no frame is rendered after this panel is added. Width 2 minus the
  // border leaves 0, and height 5 leaves 3.
  app.shell.node_mut(narrow)->set_bounds(Box3i{{0, 0, 0}, {2, 5, 1}});
  const auto squeezed = app.ensure_panel_content(types, narrow, qartore::gui::list_type(), std::nullopt);
  ASSERT_TRUE(squeezed);
  const auto* narrow_pane = app.shell.node(app.shell.node(*squeezed)->parent().value());
  EXPECT_EQ(narrow_pane->bounds().size, (qartore::core::Size3i{0, 3, 1}));
  // The content is still created in a pane of zero width; it just cannot be drawn, so callers need
  // this check as well as a successful result.
  EXPECT_FALSE(app.can_render_node(narrow_pane->id()));

  // An unknown panel id gives an error and not a crash.
  EXPECT_FALSE(app.ensure_panel_content(types, NodeId{999999}, qartore::gui::list_type(), std::nullopt));
}

TEST(EditorShellNodes, LookupsAndWrites) {
  TestStore store;
  EditorApp app = load_editor(store);
  auto& types = editor_types();

  EXPECT_TRUE(app.can_render_node(shell_node(app, "menu.file")));
  EXPECT_FALSE(app.can_render_node(shell_node(app, "editor.timeline")));
  EXPECT_FALSE(app.can_render_node(NodeId{999999}));

  // The menu bar's buttons hold their menus; the first descendant is taken
  // before its own descendants, in child order.
  const NodeId bar = app.shell.nodes_of_type(qartore::gui::menu_bar_type()).front();
  const auto first_button = app.first_descendant_of_type(bar, NodeTypeId("gui.button"));
  ASSERT_TRUE(first_button);
  EXPECT_EQ(app.shell.node(*first_button)->attr_str(qartore::gui::attr_gui_text(), ""), " File ");
  EXPECT_EQ(app.menu_child_of(*first_button), shell_node(app, "menu.file"));
  // The menu sits below the button, not directly below the bar, so this shows that the search goes
  // deeper than the direct children.
  EXPECT_EQ(app.first_descendant_of_type(bar, qartore::gui::context_menu_type()), shell_node(app, "menu.file"));
  // The menu itself has no menu beneath it, and the node asked about does not count as its own
  // child.
  EXPECT_FALSE(app.menu_child_of(shell_node(app, "menu.file")));
  EXPECT_FALSE(app.first_descendant_of_type(NodeId{999999}, qartore::gui::list_type()));

  const auto added = app.add_shell_node(types, app.shell.root(), qartore::gui::list_type());
  ASSERT_TRUE(added);
  // No frame has run in this test, so this is the one-cell box a new node is given before any
  // layout.
  EXPECT_EQ(app.shell.node(*added)->bounds(), (Box3i{{0, 0, 0}, {1, 1, 1}}));
  const auto unknown = app.add_shell_node(types, app.shell.root(), NodeTypeId("editor.nowhere"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(std::get<EditorError::Scene>(unknown.error().value).error.message(),
            "unregistered node type: NodeTypeId(\"editor.nowhere\")");

  app.set_node_int(*added, qartore::gui::attr_gui_selected(), 3);
  app.set_node_string(*added, AttributeId("node.name"), "picked");
  // Taken after the two real writes. The three calls that follow must all be without effect: an
  // equal value, text for an attribute that holds a number, and a node that does not exist.
  const auto version = app.shell.content_version();
  app.set_node_int(*added, qartore::gui::attr_gui_selected(), 3);
  app.set_node_string(*added, qartore::gui::attr_gui_selected(), "not a number");
  app.set_node_int(NodeId{999999}, qartore::gui::attr_gui_selected(), 1);
  EXPECT_EQ(app.shell.content_version(), version);
  EXPECT_EQ(app.shell.find_by_name("picked"), *added);
  // The fallback of -1 differs from the stored 3, so a value lost to the rejected text would show
  // up here.
  EXPECT_EQ(app.shell.node(*added)->attr_int(qartore::gui::attr_gui_selected(), -1), 3);
}

}  // namespace

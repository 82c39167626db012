// The dynamic widgets: what a frame writes into the shell for the Page
// workspace (widths, page panel, trees, the canvas title and extents), and
// the pictures drawn for the status bar and the timeline.
#include <gtest/gtest.h>

#include "qarto/editor/node_types.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace sync_widgets_test {

using namespace editor_app_test;
using qarto::editor::OverrideMap;
using qarto::editor::TimelineRow;
using qartore::render::fg_rows;
using qartore::render::frame_rows;

const std::filesystem::path kSyncGolden = std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qarto/editor/golden";

std::int32_t int_attr(const EditorApp& app, std::string_view name, const AttributeId& id) {
  const auto* value = app.shell.node(shell_node(app, name))->stored_attribute(id);
  const auto* number = value != nullptr ? value->get_if<std::int32_t>() : nullptr;
  return number != nullptr ? *number : -1;
}

NodeId document_node(const EditorApp& app, std::string_view name) {
  const auto id = app.document.scene.find_by_name(name);
  if (!id) ADD_FAILURE() << "no document node " << name;
  return id.value_or(NodeId{0});
}

TEST(PageWidgetRules, ColumnWidthsPanelHeightAndTitle) {
  using qarto::editor::PageColumnWidths;
  EXPECT_EQ(qarto::editor::page_column_widths(0), std::nullopt);
  EXPECT_EQ(qarto::editor::page_column_widths(40), (PageColumnWidths{14, 20}));
  EXPECT_EQ(qarto::editor::page_column_widths(200), (PageColumnWidths{28, 48}));
  EXPECT_EQ(qarto::editor::page_panel_height(1), 4);
  EXPECT_EQ(qarto::editor::page_panel_height(20), 14);
  EXPECT_EQ(qarto::editor::canvas_panel_title(71), "page");
  EXPECT_EQ(qarto::editor::canvas_panel_title(72),
            "page  ·  b library  g geometry  p preview  F2 rename  del delete");
  EXPECT_EQ(qarto::editor::timeline_track_width(17), 1);
  EXPECT_EQ(qarto::editor::timeline_track_width(18), 2);
  // Black at whole seconds of the 2 s cycle, brightest half-way.
  EXPECT_EQ(qarto::editor::pulsing_backdrop_color(0.0f), (qartore::render::Color{0, 0, 0}));
  EXPECT_EQ(qarto::editor::pulsing_backdrop_color(1.0f), (qartore::render::Color{180, 180, 0}));
  EXPECT_EQ(qarto::editor::pulsing_backdrop_color(-0.5f), (qartore::render::Color{90, 90, 0}));
}

// A Page frame at each width writes the widths the rules give, and the
// page panel fits the document's three pages.
TEST(PageWidgetSync, AFrameFollowsTheScreenWidth) {
  const TestStore store = pages_store();
  EditorApp app = load_editor(store);
  app.select_workspace(1);
  const auto fixed = qartore::scene::attr_layout_fixed_main();
  for (const auto& [width, side, inspector] : {std::tuple{200, 28, 48}, std::tuple{120, 28, 36}}) {
    ASSERT_TRUE(app.sync_and_render(editor_types(), width, 40));
    EXPECT_EQ(int_attr(app, "editor.side_column", fixed), side) << width;
    EXPECT_EQ(int_attr(app, "editor.inspector", fixed), inspector) << width;
  }
  EXPECT_EQ(int_attr(app, "editor.page_panel", fixed), 5);
  EXPECT_EQ(int_attr(app, "editor.page_tree", qartore::gui::attr_gui_content_len()), 3);
  // The frame stays still once synced: nothing is written twice.
  ASSERT_TRUE(app.sync_and_render(editor_types(), 120, 40));
  const auto version = app.shell.content_version();
  ASSERT_TRUE(app.sync_and_render(editor_types(), 120, 40));
  EXPECT_EQ(app.shell.content_version(), version);
}

TEST(PageWidgetSync, SelectingInsideAFoldedSubtreeUnfoldsTheWayAndScrollsOnce) {
  const TestStore store = pages_store();
  EditorApp app = load_editor(store);
  app.select_workspace(1);
  const NodeId group = document_node(app, "group");
  const NodeId a = document_node(app, "a");
  app.collapsed.insert(group);
  app.document.select_node(a);
  ASSERT_TRUE(app.sync_and_render(editor_types(), 120, 40));
  EXPECT_FALSE(app.collapsed.contains(group));
  // Rows of "main": main, group, a, b, inner.
  EXPECT_EQ(int_attr(app, "editor.tree", qartore::gui::attr_gui_selected()), 2);
  EXPECT_EQ(app.followed_tree_node, a);

  // Scrolled away by hand, the same selection is not brought back.
  const NodeId pane = *app.shell.node(shell_node(app, "editor.tree"))->parent();
  app.set_node_int(pane, qartore::scene::attr_layout_content_main(), 40);
  app.set_node_int(pane, qartore::scene::attr_layout_scroll_offset(), 3);
  ASSERT_TRUE(app.sync_and_render(editor_types(), 120, 40));
  EXPECT_EQ(int_attr(app, "editor.tree", qartore::gui::attr_gui_selected()), 2);
  EXPECT_EQ(app.followed_tree_node, a);
  app.document.select_node(std::nullopt);
  ASSERT_TRUE(app.sync_and_render(editor_types(), 120, 40));
  EXPECT_EQ(app.followed_tree_node, std::nullopt);
}

// Selecting an animator opens the timeline below the columns, which takes
// lines from the node tree: the selected row stays in the tree's view.
TEST(PageWidgetSync, TheTimelineOpeningKeepsTheSelectedRowInView) {
  const TestStore store = pages_store();
  EditorApp app = load_editor(store);
  app.select_workspace(1);
  auto& scene = app.document.scene;
  std::optional<NodeId> animator;
  for (int i = 0; i < 40; ++i) {
    const NodeId node = scene.add_typed_node(document_node(app, "main"), NodeTypeId("scene.node"), {}, {}, {}).value();
    if (i == 30) {
      animator = scene.add_typed_node(node, qartore::animator::animator_node_type(), {}, {}, {}).value();
    }
  }
  const auto rows = app.tree_rows();
  const auto found =
      std::ranges::find(rows, qarto::editor::TreeEntryKind{qarto::editor::TreeEntryKind::Node{*animator}},
                        &qarto::editor::TreeRow::entry);
  ASSERT_NE(found, rows.end());
  const auto row = static_cast<std::int32_t>(found - rows.begin());

  // Two frames: a panel's scroll pane takes the panel's size as the frame
  // before left it.
  ASSERT_TRUE(app.sync_and_render(editor_types(), 120, 30));
  ASSERT_TRUE(app.sync_and_render(editor_types(), 120, 30));
  const NodeId pane = *app.shell.node(shell_node(app, "editor.tree"))->parent();
  const auto view = [&] { return app.shell.node(pane)->effective_bounds().size.height; };
  const auto offset = [&] { return app.shell.node(pane)->attr_int(qartore::scene::attr_layout_scroll_offset(), 0); };
  // Scrolled by hand so that the animator's row is the last one in view.
  const std::int32_t before = view();
  app.set_node_int(pane, qartore::scene::attr_layout_scroll_offset(), row - before + 1);
  ASSERT_TRUE(app.sync_and_render(editor_types(), 120, 30));
  ASSERT_EQ(offset(), row - before + 1);

  // The frame of the selection, and the still one after it.
  app.document.select_node(*animator);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_TRUE(app.sync_and_render(editor_types(), 120, 30));
    EXPECT_EQ(int_attr(app, "editor.timeline", qartore::scene::attr_layout_fixed_main()), 3);
    EXPECT_EQ(view(), before - 3);
    EXPECT_EQ(int_attr(app, "editor.tree", qartore::gui::attr_gui_selected()), row);
    EXPECT_GE(row, offset());
    EXPECT_LT(row, offset() + view()) << "offset " << offset() << ", view " << view();
  }
}

TEST(PageWidgetSync, CanvasTitleAndScrollExtents) {
  const TestStore store = pages_store();
  EditorApp app = load_editor(store);
  app.select_workspace(1);
  // 200 columns leave the canvas 90 wide; 120 leave it 56.
  ASSERT_TRUE(app.sync_and_render(editor_types(), 200, 40));
  const auto* panel = app.shell.node(shell_node(app, "editor.canvas_panel"));
  EXPECT_EQ(panel->attr_str(qarto::editor::attr_editor_title(), ""), qarto::editor::canvas_panel_title(72));
  ASSERT_TRUE(app.sync_and_render(editor_types(), 120, 40));
  EXPECT_EQ(panel->attr_str(qarto::editor::attr_editor_title(), ""), "page");

  // The extents cover at least the pane's view, and grow with its scrolling.
  const NodeId pane = *app.shell.node(shell_node(app, "editor.canvas"))->parent();
  const auto shown = app.shell.node(pane)->effective_bounds().size;
  const auto extent = [&](const AttributeId& id) {
    const auto* value = app.shell.node(pane)->stored_attribute(id);
    return value != nullptr ? *value->get_if<std::int32_t>() : -1;
  };
  EXPECT_GE(extent(qartore::scene::attr_layout_content_cross()), shown.width);
  EXPECT_GE(extent(qartore::scene::attr_layout_content_main()), shown.height);
}

// The status bar of a 40-column screen: the message, then the document's
// path at the right, yellow and starred while unsaved, and left out when
// the message would reach it.
TEST(StatusBarDrawing, MessagePathAndPreviewSize) {
  TestStore store;
  EditorApp app = load_editor(store);
  const NodeId bar = shell_node(app, "editor.status");
  app.shell.node_mut(bar)->set_bounds({{0, 0, 0}, {40, 1, 1}});
  const auto drawn_bar = [&] {
    OverrideMap drawn;
    EXPECT_TRUE(app.render_status_bar(editor_types(), {}, drawn));
    return drawn.at(bar);
  };
  EXPECT_EQ(frame_rows(drawn_bar()), std::vector<std::string>{"ready                   scenes/doc.json "});
  app.document.dirty = true;
  app.status = "ok";
  auto unsaved = drawn_bar();
  EXPECT_EQ(frame_rows(unsaved), std::vector<std::string>{"ok                    scenes/doc.json * "});
  EXPECT_EQ(unsaved.get(22, 0)->fg, qarto::editor::status_unsaved);
  EXPECT_TRUE(unsaved.get(22, 0)->modifier.contains(qartore::render::Modifier::BOLD));
  EXPECT_EQ(unsaved.get(0, 0)->bg, qarto::editor::status_bg);
  // 21 columns of message leave no gap before the path at 22: it gives way.
  app.status = "ready";
  app.preview_size = qartore::core::Size2i{80, 24};
  EXPECT_EQ(frame_rows(drawn_bar()), std::vector<std::string>{"ready | preview 80x24                   "});
}

// A timeline 17 columns wide has a track of one cell: every bar covers it.
// At 30 columns: a bar from 0.5 s to 1 s of 2 s, a looping bar filled with
// dots to the end, the selected row's name bright, and the playhead.
TEST(TimelineDrawing, BarsLoopDotsAndThePlayhead) {
  TestStore store;
  EditorApp app = load_editor(store);
  const auto canvas = app.add_shell_node(editor_types(), app.shell.root(), qarto::editor::canvas_type()).value();
  app.set_node_string(canvas, qartore::scene::attr_node_name(), "editor.timeline_canvas");
  app.timeline.length = 2.0f;
  app.timeline.rows = {TimelineRow{"walk", NodeId{900}, 0.5f, 0.5f, false},
                       TimelineRow{"a long animator name", NodeId{901}, 0.0f, 0.0f, true}};
  app.document.select_node(NodeId{900});
  const auto drawn_timeline = [&](std::int32_t width, float frame_time) {
    app.shell.node_mut(canvas)->set_bounds({{0, 0, 0}, {width, 4, 1}});
    qartore::renderer::RenderContext frame;
    frame.time = frame_time;
    OverrideMap drawn;
    EXPECT_TRUE(app.render_timeline_canvas(editor_types(), frame, drawn));
    return drawn.at(canvas);
  };
  qartore::render::expect_golden_coloured_frame(kSyncGolden, "timeline_17", drawn_timeline(17, 0.0f));
  qartore::render::expect_golden_coloured_frame(kSyncGolden, "timeline_30", drawn_timeline(30, 0.0f));

  // Playing: the first frame fixes the start, later ones wrap the span.
  app.timeline.playback_start = std::numeric_limits<float>::quiet_NaN();
  (void)drawn_timeline(30, 10.0f);
  EXPECT_EQ(app.timeline.playback_start, 10.0f);
  qartore::render::expect_golden_coloured_frame(kSyncGolden, "timeline_playing", drawn_timeline(30, 13.5f));
  EXPECT_EQ(app.timeline.preview_time, 1.5f);
}

}  // namespace sync_widgets_test

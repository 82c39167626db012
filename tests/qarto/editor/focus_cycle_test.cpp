// Tab and Shift+Tab between the focus stops of a workspace: the ring's
// order and wrap, the inspector's widgets as stops of their own with their
// row scrolled into view, a pending inspector edit finished first, a focus
// inside a stop counting as on it, stops without area passed over, and no
// movement while an overlay is open; in the Teletext workspace a toolbar
// group as one stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/state.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/editor/dispatch_fixture.hpp"

namespace {

using namespace editor_dispatch_test;
using qarto::editor::Workspace;

// The shell at 100 × 30 on a workspace, with the asset tree and an asset
// action button built as the widget sync builds them.
struct FocusRing : DispatchWorld {
  explicit FocusRing(Workspace workspace) {
    app.ensure_panel_content(types, shell("editor.asset_panel"), qarto::editor::tree_type(), "editor.asset_tree")
        .value();
    action_button = app.add_shell_node(types, shell("editor.asset_actions"), qartore::gui::button_type()).value();
    app.select_workspace(static_cast<std::int32_t>(workspace));
    EXPECT_TRUE(app.sync_and_render(types, 100, 30));
    app.status = "ready";
  }
  // A stop's node, "(actions)" for the asset action button, "" for none.
  std::optional<NodeId> stop(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    if (name == "(actions)") return action_button;
    return shell(name);
  }
  NodeId action_button;
  qartore::gui::GuiState gui;
};

std::string focus_status(std::string_view label) {
  return "focus: " + std::string(label) + "  (tab: next panel, shift+tab: previous)";
}

TEST(EditorFocusCycle, WalksTheWorkspaceRing) {
  struct Case {
    const char* name;
    Workspace workspace;
    const char* from;  // "" for no focus
    bool backward;
    const char* to;
    const char* label;
  };
  const Case cases[] = {
      {"filter to kinds", Workspace::Assets, "editor.asset_filter", false, "editor.asset_kinds", "asset kinds"},
      {"no focus starts at the first stop", Workspace::Assets, "", false, "editor.asset_filter", "filter"},
      {"no focus backward lands on the tabs", Workspace::Assets, "", true, "editor.tabs", "workspace tabs"},
      {"backward from the first stop wraps to the tabs", Workspace::Assets, "editor.asset_filter", true, "editor.tabs",
       "workspace tabs"},
      {"the asset tree to the first asset action", Workspace::Assets, "editor.asset_tree", false, "(actions)",
       "asset actions"},
      {"a focus on no stop starts over", Workspace::Assets, "editor.status", false, "editor.asset_filter", "filter"},
      {"pages to nodes", Workspace::Page, "editor.page_tree", false, "editor.tree", "nodes"},
      {"the canvas to the tabs", Workspace::Page, "editor.canvas", false, "editor.tabs", "workspace tabs"},
      {"the tabs wrap to the pages", Workspace::Page, "editor.tabs", false, "editor.page_tree", "pages"},
      {"open texture to the tool", Workspace::Texture, "editor.texture_open", false, "editor.texture_tool", "tool"},
      {"the colours to the texture canvas the sync built", Workspace::Texture, "editor.texture_fg", false,
       "editor.texture_canvas", "texture"},
      {"back from the glyph to the picker", Workspace::Texture, "editor.texture_glyph", true,
       "editor.texture_glyph_picker", "glyph picker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FocusRing ring(c.workspace);
    ring.gui.set_focused(ring.stop(c.from));
    ring.app.cycle_focus(ring.gui, c.backward);
    EXPECT_EQ(ring.gui.focused, ring.stop(c.to));
    EXPECT_EQ(ring.app.status, focus_status(c.label));
  }
}

TEST(EditorFocusCycle, AFocusInsideAStopCountsAsOnIt) {
  FocusRing ring(Workspace::Assets);
  // A widget inside the asset tree, as a row's button would be.
  const NodeId inner =
      ring.app.add_shell_node(ring.types, ring.shell("editor.asset_tree"), qartore::gui::button_type()).value();
  ring.gui.set_focused(inner);
  ring.app.cycle_focus(ring.gui, false);
  EXPECT_EQ(ring.gui.focused, ring.action_button);
}

TEST(EditorFocusCycle, StopsWithoutAreaArePassedOver) {
  FocusRing ring(Workspace::Texture);
  ring.app.shell.node_mut(ring.shell("editor.texture_glyph_picker"))
      ->set_layout_bounds(qartore::core::Box3i{{0, 0, 0}, {0, 4, 1}});
  ring.gui.set_focused(ring.shell("editor.texture_glyph_family"));
  ring.app.cycle_focus(ring.gui, false);
  EXPECT_EQ(ring.gui.focused, ring.shell("editor.texture_glyph"));
}

TEST(EditorFocusCycle, NothingMovesUnderAnOverlay) {
  struct Case {
    const char* name;
    void (*open)(FocusRing&);
  };
  const Case cases[] = {
      {"a modal",
       [](FocusRing& ring) {
         qarto::editor::OpenModal modal;
         modal.request = {qarto::editor::ModalRequest::CustomPreviewSize{}};
         modal.root = ring.app.shell.root();
         ring.app.open_modal = modal;
       }},
      {"a menu", [](FocusRing& ring) { ring.app.open_context_menu = ring.app.shell.root(); }},
      {"a drop-down",
       [](FocusRing& ring) {
         ring.app.open_dropdown = qarto::editor::OpenDropdown{{}, ring.app.shell.root(), ring.app.shell.root(),
                                                              ring.app.shell.root()};
       }},
      {"the import sheet", [](FocusRing& ring) { ring.app.import_sheet = qarto::editor::ImportSheet{}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FocusRing ring(Workspace::Assets);
    ring.gui.set_focused(ring.shell("editor.asset_filter"));
    c.open(ring);
    ring.app.cycle_focus(ring.gui, false);
    EXPECT_EQ(ring.gui.focused, ring.shell("editor.asset_filter"));
    EXPECT_EQ(ring.app.status, "ready");
  }
}

TEST(EditorFocusCycle, MovingAwayDisarmsATeletextOverwrite) {
  FocusRing ring(Workspace::Page);
  ring.app.teletext.pending_replace = qarto::editor::TeletextPendingReplace{.x = 3, .y = 4};
  ring.app.cycle_focus(ring.gui, false);
  EXPECT_FALSE(ring.app.teletext.pending_replace);
}

// The Teletext workspace over a service of one page, at a size that shows
// the whole toolbar.
struct TeletextRing : FocusRing {
  TeletextRing() : FocusRing(Workspace::Teletext) {
    store.files["t/focus.tti"] = "PN,10000\nOL,1,Hello\n";
    EXPECT_TRUE(app.load_teletext_asset(store, "t/focus.tti"));
    EXPECT_TRUE(app.sync_and_render(types, 200, 50));
    app.status = "ready";
  }
};

std::string toolbar_focus_status(std::string_view label) {
  return "focus: " + std::string(label) + " | arrows move; enter applies; tab next";
}

// A toolbar group is one stop, whichever of its chips has the focus; on a
// group the status tells the arrows.
TEST(EditorFocusCycle, TeletextToolbarGroupsAreOneStopEach) {
  struct Case {
    const char* name;
    const char* from;
    bool backward;
    const char* to;
    std::string status;
  };
  const Case cases[] = {
      {"the view tabs to the first group", "editor.teletext_layers", false, "editor.teletext.prev",
       toolbar_focus_status("page actions")},
      {"a later chip on to the next group", "editor.teletext.delete", false, "editor.teletext.control.0",
       toolbar_focus_status("text foreground")},
      {"a later chip back to the group before", "editor.teletext.background.5", true, "editor.teletext.control.16",
       toolbar_focus_status("graphics foreground")},
      {"the first group's second chip back to the view tabs", "editor.teletext.next", true, "editor.teletext_layers",
       focus_status("view")},
      {"the last group's chip on to the pages", "editor.teletext.down", false, "editor.teletext.pages",
       focus_status("pages")},
      {"the pages back to the last group", "editor.teletext.pages", true, "editor.teletext.select",
       toolbar_focus_status("drawing tools")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TeletextRing ring;
    ring.gui.set_focused(ring.shell(c.from));
    ring.app.cycle_focus(ring.gui, c.backward);
    EXPECT_EQ(ring.gui.focused, ring.shell(c.to));
    EXPECT_EQ(ring.app.status, c.status);
  }
}

// The Page workspace with node "b" selected, so the inspector holds its
// rows; its last two sections folded, as they start, or every one open.
struct InspectorRing : FocusRing {
  explicit InspectorRing(bool unfolded = false) : FocusRing(Workspace::Page) {
    if (unfolded) app.inspector_sections = {false, false, false, false};
    app.document.select_node(doc("b"));
    EXPECT_TRUE(app.sync_and_render(types, 100, 30));
    app.status = "ready";
  }
  NodeId field(std::string_view attribute) const {
    const auto found = std::ranges::find(app.inspector_fields, AttributeId(attribute),
                                         &qarto::editor::InspectorField::attribute);
    if (found == app.inspector_fields.end()) ADD_FAILURE() << "no inspector field " << attribute;
    return found != app.inspector_fields.end() ? found->widget : NodeId{0};
  }
  // The inspector's scroll pane and its rows' column.
  NodeId pane() const { return app.shell.node(shell("editor.inspector"))->children().front(); }
  std::int32_t scroll() const {
    const auto* value = app.shell.node(pane())->stored_attribute(qartore::scene::attr_layout_scroll_offset());
    return value != nullptr && value->get_if<std::int32_t>() != nullptr ? *value->get_if<std::int32_t>() : 0;
  }
  // Index of the column row that holds `widget`.
  std::int32_t row_of(NodeId widget) const {
    const auto& rows = app.shell.node(app.shell.node(pane())->children().front())->children();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == widget || app.shell.is_descendant_of(widget, rows[i])) return static_cast<std::int32_t>(i);
    }
    ADD_FAILURE() << "widget in no inspector row";
    return -1;
  }
  std::int32_t pane_height() const { return app.shell.node(pane())->effective_bounds().size.height; }
};

TEST(EditorFocusCycle, InspectorWidgetsAreStopsOfTheirOwn) {
  InspectorRing probe;
  const NodeId name = probe.field("node.name");
  // The folded last section's header is a button, the ring's last stop there.
  const NodeId last = probe.shell("editor.inspector.section.3");
  struct Case {
    const char* name;
    std::function<std::optional<NodeId>(const InspectorRing&)> from;
    bool backward;
    std::function<std::optional<NodeId>(const InspectorRing&)> to;
    const char* label;
  };
  const auto named = [](const char* node) {
    return [node](const InspectorRing& ring) -> std::optional<NodeId> { return ring.shell(node); };
  };
  const auto widget = [](NodeId id) { return [id](const InspectorRing&) -> std::optional<NodeId> { return id; }; };
  const Case cases[] = {
      {"the canvas to the first field", named("editor.canvas"), false, widget(name), "inspector"},
      {"the last field to the tabs", widget(last), false, named("editor.tabs"), "workspace tabs"},
      {"the tabs back to the last field", named("editor.tabs"), true, widget(last), "inspector"},
      {"the first field back to the canvas", widget(name), true, named("editor.canvas"), "page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InspectorRing ring;
    ring.gui.set_focused(c.from(ring));
    ring.app.cycle_focus(ring.gui, c.backward);
    EXPECT_EQ(ring.gui.focused, c.to(ring));
    EXPECT_EQ(ring.app.status, focus_status(c.label));
  }

  // Forward from the first field, the stops are the fields and the section
  // headers between them (buttons too), each once and in the order they
  // were built, up to the tabs; labels and rows are passed over.
  InspectorRing ring;
  ring.gui.set_focused(name);
  std::vector<NodeId> walked{name};
  for (std::size_t guard = 0; guard < 200; ++guard) {
    ring.app.cycle_focus(ring.gui, false);
    if (ring.gui.focused == ring.shell("editor.tabs")) break;
    ASSERT_TRUE(ring.gui.focused);
    walked.push_back(*ring.gui.focused);
  }
  std::vector<NodeId> expected;
  for (const NodeId id : ring.app.inspector_focus_order(ring.shell("editor.inspector"))) {
    const bool field = std::ranges::find(ring.app.inspector_fields, id, &qarto::editor::InspectorField::widget) !=
                       ring.app.inspector_fields.end();
    const bool header =
        ring.app.shell.node(id)->attr_str(AttributeId("node.name"), "").starts_with("editor.inspector.section.");
    if (field || header) {
      expected.push_back(id);
    }
  }
  EXPECT_EQ(walked, expected);
}

TEST(EditorFocusCycle, TheFocusedInspectorRowIsScrolledIntoView) {
  InspectorRing ring(true);
  // A short terminal: the node's rows do not all fit in the pane.
  ASSERT_TRUE(ring.app.sync_and_render(ring.types, 100, 18));
  const NodeId last = ring.app.inspector_fields.back().widget;
  ASSERT_GT(ring.row_of(last), ring.pane_height());
  ASSERT_EQ(ring.scroll(), 0);
  ring.gui.set_focused(ring.shell("editor.tabs"));
  ring.app.cycle_focus(ring.gui, true);
  ASSERT_EQ(ring.gui.focused, last);
  EXPECT_EQ(ring.scroll(), ring.row_of(last) - ring.pane_height() + 1);

  // And back up to the first field: its row shows again.
  ring.gui.set_focused(ring.shell("editor.canvas"));
  ring.app.cycle_focus(ring.gui, false);
  EXPECT_EQ(ring.scroll(), ring.row_of(ring.field("node.name")));
}

TEST(EditorFocusCycle, APendingInspectorEditIsFinishedFirst) {
  // Text that parses is applied and the focus moves on.
  {
    InspectorRing ring;
    const NodeId b = ring.doc("b");
    const NodeId name = ring.field("node.name");
    ring.app.set_node_string(name, qartore::gui::attr_gui_text(), "bee");
    ring.app.inspector_edit = *ring.app.inspector_field_of(name);
    ring.gui.set_focused(name);
    ring.app.cycle_focus(ring.gui, false);
    EXPECT_FALSE(ring.app.inspector_edit);
    EXPECT_EQ(ring.app.document.scene.node(b)->attr_str(AttributeId("node.name"), ""), "bee");
    EXPECT_NE(ring.gui.focused, name);
    EXPECT_EQ(ring.app.status, focus_status("inspector"));
  }
  // Text that does not parse keeps (or brings back) the focus on its field.
  for (const bool on_field : {true, false}) {
    SCOPED_TRACE(on_field ? "from the field" : "from the tabs");
    InspectorRing ring;
    const NodeId layer = ring.field("node.layer");
    ring.app.set_node_string(layer, qartore::gui::attr_gui_text(), "up");
    ring.app.inspector_edit = *ring.app.inspector_field_of(layer);
    ring.gui.set_focused(on_field ? layer : ring.shell("editor.tabs"));
    ring.app.cycle_focus(ring.gui, false);
    EXPECT_EQ(ring.gui.focused, layer);
    EXPECT_TRUE(ring.app.inspector_edit);
    EXPECT_TRUE(ring.app.status.starts_with("layer: ")) << ring.app.status;
  }
}

}  // namespace

// Tab and Shift+Tab between the focus stops of a workspace: the ring's
// order and wrap, a focus inside a stop counting as on it, stops without
// area passed over, and no movement while an overlay is open.
#include <gtest/gtest.h>

#include "qarto/editor/app.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/state.hpp"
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

}  // namespace

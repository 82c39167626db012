// The built-in editor shell document: its size, every node the editor finds
// by name with the type it expects, the menu templates' entries, and the
// first-frame layout of the workspaces.
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace {

using namespace editor_app_test;

TEST(EditorShellDocument, HoldsEveryNamedNodeWithItsType) {
  TestStore store;
  const EditorApp app = load_editor(store);
  // The total also counts nodes that the table below does not name, so adding or removing any node
  // in the shell document means changing this number.
  EXPECT_EQ(app.shell.nodes().size(), 165u);
  EXPECT_EQ(app.shell.node(app.shell.root())->node_type(), NodeTypeId("layout.stack"));
  EXPECT_EQ(app.shell.node(app.shell.root())->bounds().size, (qartore::core::Size3i{100, 30, 1}));

  // The table has 52 fixed names and the loops below add 67 more, which makes 119 of the 165
  // nodes. The others are covered here by the total alone.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"menu.file", "gui.context_menu"},
      {"menu.edit", "gui.context_menu"},
      {"editor.tabs", "gui.tabs"},
      {"editor.workspaces", "layout.deck"},
      {"editor.asset_actions", "layout.row"},
      {"editor.asset_sidebar", "layout.column"},
      {"editor.asset_filter", "gui.text_input"},
      {"editor.asset_kinds", "gui.tabs"},
      {"editor.asset_width", "gui.button"},
      {"editor.asset_panel", "editor.panel"},
      {"editor.asset_preview", "editor.panel"},
      {"editor.asset_details", "editor.panel"},
      {"editor.side_column", "layout.column"},
      {"editor.page_panel", "editor.panel"},
      {"editor.tree_panel", "editor.panel"},
      {"editor.canvas_panel", "editor.panel"},
      {"editor.inspector", "editor.inspector"},
      {"editor.timeline", "layout.row"},
      {"editor.context_menu", "gui.context_menu"},
      {"editor.page_context_menu", "gui.context_menu"},
      {"editor.texture_controls", "layout.column"},
      {"editor.texture_open", "gui.button"},
      {"editor.texture_tool", "gui.tabs"},
      {"editor.texture_palette", "gui.tabs"},
      {"editor.texture_layer_hits", "gui.button"},
      {"editor.texture_layer_base", "gui.button"},
      {"editor.texture_layer_mask", "gui.button"},
      {"editor.texture_layer_overlay", "gui.button"},
      {"editor.texture_glyph_family", "gui.tabs"},
      {"editor.texture_glyph_picker", "editor.canvas"},
      {"editor.texture_glyph", "gui.text_input"},
      {"editor.texture_fg", "gui.button"},
      {"editor.texture_bg", "gui.button"},
      {"editor.texture_frame_info", "gui.label"},
      {"editor.texture_info", "gui.label"},
      {"editor.texture_info2", "gui.label"},
      {"editor.texture_info3", "gui.label"},
      {"editor.texture_panel", "editor.panel"},
      {"editor.teletext.prev", "gui.button"},
      {"editor.teletext.next", "gui.button"},
      {"editor.teletext.add", "gui.button"},
      {"editor.teletext.delete", "gui.button"},
      {"editor.teletext.reveal", "gui.button"},
      {"editor.teletext_layers", "gui.tabs"},
      {"editor.teletext.attributes.0", "layout.row"},
      {"editor.teletext.attributes.1", "layout.row"},
      {"editor.teletext.control_hint", "gui.label"},
      {"editor.teletext.pages_panel", "editor.panel"},
      {"editor.teletext.pages", "gui.list"},
      {"editor.teletext_panel", "editor.panel"},
      {"editor.teletext_preview", "editor.canvas"},
      {"editor.status", "editor.status"},
  };
  for (const char* tool : {"select", "copy", "cut", "paste", "draw", "erase", "zoom", "grid", "left", "right", "up", "down"}) {
    expected.emplace_back(std::string("editor.teletext.") + tool, "gui.button");
  }
  // Each row brings two mosaic buttons, numbered 2 * row and 2 * row + 1, so row 2 gives mosaic.4
  // and mosaic.5 and the three rows together give 0 to 5.
  for (int row = 0; row < 3; ++row) {
    const std::string n = std::to_string(row);
    expected.emplace_back("editor.teletext.palette." + n, "layout.row");
    expected.emplace_back("editor.teletext.palette.label." + n, "gui.label");
    expected.emplace_back("editor.teletext.mosaic.label." + n, "gui.label");
    expected.emplace_back("editor.teletext.mosaic." + std::to_string(2 * row), "gui.button");
    expected.emplace_back("editor.teletext.mosaic." + std::to_string(2 * row + 1), "gui.button");
  }
  // Gives the control buttons 0 to 7 and 16 to 23, and the backgrounds 0 to 7.
  for (int i = 0; i < 8; ++i) {
    expected.emplace_back("editor.teletext.control." + std::to_string(i), "gui.button");
    expected.emplace_back("editor.teletext.control." + std::to_string(16 + i), "gui.button");
    expected.emplace_back("editor.teletext.background." + std::to_string(i), "gui.button");
  }
  // These are the codes the loop above leaves out, 8 to 15 and 24 to 31. Together the two loops
  // name each control from 0 to 31 once; the order in this list has no effect on the check.
  for (int control : {8, 9, 12, 13, 14, 15, 24, 25, 26, 30, 31, 28, 29, 10, 11, 27}) {
    expected.emplace_back("editor.teletext.control." + std::to_string(control), "gui.button");
  }
  // A missing name ends the test, since the id is dereferenced on the next line. A wrong type is
  // only recorded, so one run reports every mismatch up to the first missing name.
  for (const auto& [name, type] : expected) {
    const auto id = app.shell.find_by_name(name);
    ASSERT_TRUE(id) << "no node " << name;
    EXPECT_EQ(app.shell.node(*id)->node_type().as_str(), type) << name;
  }
  // Nothing the editor makes at run time is in the document.
  for (const char* made : {"editor.asset_tree", "editor.page_tree", "editor.tree", "editor.canvas",
                           "editor.texture_canvas", "editor.timeline_canvas"}) {
    EXPECT_FALSE(app.shell.find_by_name(made)) << made;
  }
}

TEST(EditorShellDocument, MenuTemplates) {
  TestStore store;
  const EditorApp app = load_editor(store);
  struct Case {
    const char* menu;
    // The height is one line for each entry, because an entry's fixed main size is 1: the eight
    // entries of the Edit menu make 20 × 8. Adding an entry means changing both the size and the
    // list.
    qartore::core::Size2i size;
    // Label and action of each entry, in the order shown. Labels with a shortcut are padded to 14
    // characters so that the shortcuts line up, and those spaces are part of the compared text.
    std::vector<std::pair<std::string, std::string>> entries;
  };
  const Case cases[] = {
      {"menu.file", {20, 3}, {{"Save          ^S", "editor.save"}, {"Reload", "editor.reload"}, {"Quit", "editor.quit"}}},
      {"menu.edit",
       {20, 8},
       {{"Undo          ^Z", "editor.undo"},
        {"Redo          ^Y", "editor.redo"},
        {"Cut           ^X", "editor.cut"},
        {"Copy          ^C", "editor.copy"},
        {"Paste         ^V", "editor.paste"},
        {"Duplicate", "editor.duplicate"},
        {"Delete        Del", "editor.delete"},
        {"Rename        F2", "editor.rename"}}},
      {"editor.context_menu",
       {20, 7},
       {{"Cut           ^X", "editor.cut"},
        {"Copy          ^C", "editor.copy"},
        {"Paste         ^V", "editor.paste"},
        {"Duplicate", "editor.duplicate"},
        {"Delete        Del", "editor.delete"},
        {"Rename        F2", "editor.rename"},
        {"New", "editor.add_child"}}},
      {"editor.page_context_menu",
       {20, 3},
       {{"New page", "editor.new_page"}, {"Rename        F2", "editor.rename"}, {"Delete        Del", "editor.delete"}}},
  };
  for (const Case& c : cases) {
    const auto* menu = app.shell.node(shell_node(app, c.menu));
    EXPECT_EQ(menu->bounds().size, (qartore::core::Size3i{c.size.width, c.size.height, 1})) << c.menu;
    std::vector<std::pair<std::string, std::string>> entries;
    for (const NodeId id : menu->children()) {
      const auto* entry = app.shell.node(id);
      EXPECT_EQ(entry->node_type().as_str(), "gui.button") << c.menu;
      // The fallbacks given here and for the alignment, 0 and an empty text, differ from the
      // expected values, so an entry that lacks the attribute fails too.
      EXPECT_EQ(entry->attr_int(qartore::scene::attr_layout_fixed_main(), 0), 1) << c.menu;
      EXPECT_EQ(entry->attr_string(qartore::gui::attr_gui_align(), ""), "left") << c.menu;
      EXPECT_EQ(entry->attr_color(qartore::gui::attr_gui_fg(), {}), (qartore::render::Color{220, 220, 230})) << c.menu;
      // Read through get_attribute and compared with an OptionalColor that holds no colour, where
      // attr_color with a fallback would return a plain colour.
      EXPECT_EQ(entry->get_attribute(qartore::gui::attr_gui_bg()),
                AttributeValue(qartore::render::OptionalColor{}))
          << c.menu;
      // The entries are collected first and compared as one list, so a missing, extra or misplaced
      // entry shows up as well as a changed text.
      entries.emplace_back(entry->attr_string(qartore::gui::attr_gui_text(), ""),
                           entry->attr_string(qartore::gui::attr_gui_action(), ""));
    }
    EXPECT_EQ(entries, c.entries) << c.menu;
  }
  // The menu bar's two buttons open the File and Edit menus.
  for (const auto& [label, menu] : {std::pair{" File ", "menu.file"}, std::pair{" Edit ", "menu.edit"}}) {
    // The way goes from the template up to its button. Both buttons carry the same action, so it
    // is this parent link that ties each label to its menu.
    const auto* template_node = app.shell.node(shell_node(app, menu));
    const auto* button = app.shell.node(template_node->parent().value());
    EXPECT_EQ(button->attr_string(qartore::gui::attr_gui_text(), ""), label);
    EXPECT_EQ(button->attr_string(qartore::gui::attr_gui_action(), ""), "menu.open");
  }
}

TEST(EditorShellDocument, TheWorkspacesFillTheirDeck) {
  TestStore store;
  EditorApp app = load_editor(store);
  auto& types = editor_types();
  struct Case {
    std::string name;
    qartore::core::Box3i box;  // global, after a 100 × 30 frame
  };
  ASSERT_TRUE(app.sync_and_render(types, 100, 30));
  const Case cases[] = {
      {"editor.tabs", {{0, 1, 0}, {100, 1, 1}}},
      {"editor.workspaces", {{0, 2, 0}, {100, 27, 1}}},
      {"editor.status", {{0, 29, 0}, {100, 1, 1}}},
      {"editor.asset_sidebar", {{0, 3, 0}, {32, 26, 1}}},
      {"editor.asset_panel", {{0, 6, 0}, {32, 23, 1}}},
      {"editor.asset_details", {{32, 22, 0}, {68, 7, 1}}},
      {"editor.side_column", {{0, 2, 0}, {28, 27, 1}}},
      {"editor.inspector", {{66, 2, 0}, {34, 27, 1}}},
      {"editor.texture_panel", {{34, 2, 0}, {66, 27, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(app.shell.global_bounds(shell_node(app, c.name)).value(), c.box) << c.name;
}

}  // namespace

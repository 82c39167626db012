// Drop-downs and context menus over the shell: where a drop-down opens and
// how big it is, menus as fresh copies of their templates, one of each at a
// time, and opens that fail leaving nothing behind.
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/choice.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/gui/select.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::ChoiceOption;
using qartore::core::Box3i;
using qartore::core::Vec3i;

std::vector<ChoiceOption> labelled(std::vector<std::string> labels) {
  return qarto::editor::string_options_for(labels);
}

// A shell laid out on a screen of the given height, with a select of
// `width` × `height` at (x, y) on the root.
struct DropdownStage {
  // The first render gives the shell its screen size, against which a drop-down is placed, so it
  // must come before one is opened.
  DropdownStage(std::int32_t screen_height, Box3i select_box) : app(load_editor(store)) {
    EXPECT_TRUE(app.sync_and_render(editor_types(), 100, screen_height));
    select = app.add_shell_node(editor_types(), app.shell.root(), qartore::gui::select_type()).value();
    // Placed by hand after layout: the screen's layout would stretch it.
    app.shell.node_mut(select)->set_bounds(Box3i{{0, 0, 0}, select_box.size});
    (void)app.shell.node_mut(select)->set_attribute(qartore::scene::attr_local_position(),
                                                    AttributeValue(select_box.origin));
  }
  // The list's place and size.
  Box3i list_box() const {
    const auto* list = app.shell.node(app.open_dropdown->list);
    return Box3i{list->local_position(), list->bounds().size};
  }
  // Declared before app: members are built in this order, and load_editor needs the store already
  // alive.
  TestStore store;
  EditorApp app;
  NodeId select;
};

// The expected boxes follow three rules. The width is the larger of the select's width and the
// widest label + 1. The height is the option count, at most 8. The list starts at the select's y +
// height, unless it would pass the screen's bottom and fits above, where it starts at y minus its
// own height.
TEST(EditorDropdown, PlacementAndSize) {
  const std::vector<std::string> three{"first", "twelve cols.", "x"};
  std::vector<std::string> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back("item " + std::to_string(i));
  struct Case {
    const char* name;
    std::int32_t screen_height;
    Box3i select;
    std::vector<std::string> labels;
    Box3i list;
  };
  // On a 24-row screen a select at row 22 would put three rows at 23 to 25, so the list moves up
  // to 22 - 3 = 19. On a 3-row screen the place above would be 1 - 3 = -2, so it stays below at 2
  // and runs past the bottom. The 12-character label gives 12 + 1 = 13 columns; a 30-wide select
  // keeps 30 and, being 2 high, puts the list at 3 + 2 = 5.
  const Case cases[] = {
      {"below the select, as wide as the widest label and a cell", 24, {{4, 5, 0}, {10, 1, 1}}, three,
       {{4, 6, 0}, {13, 3, 1}}},
      {"above when it would leave the screen", 24, {{4, 22, 0}, {10, 1, 1}}, three, {{4, 19, 0}, {13, 3, 1}}},
      {"below when there is no room above either", 3, {{4, 1, 0}, {10, 1, 1}}, three, {{4, 2, 0}, {13, 3, 1}}},
      {"at most eight rows", 30, {{0, 0, 0}, {10, 1, 1}}, twenty, {{0, 1, 0}, {10, 8, 1}}},
      {"one row for one option", 30, {{2, 3, 0}, {4, 1, 1}}, {"only"}, {{2, 4, 0}, {5, 1, 1}}},
      {"as wide as a wider select", 30, {{2, 3, 0}, {30, 2, 1}}, three, {{2, 5, 0}, {30, 3, 1}}},
  };
  for (const Case& c : cases) {
    // Each case needs its own stage, because the screen height is fixed when the stage is built.
    DropdownStage stage(c.screen_height, c.select);
    const auto opened = stage.app.open_dropdown_for_source(editor_types(), stage.select, labelled(c.labels));
    ASSERT_TRUE(opened) << c.name << ": " << opened.error().debug();
    ASSERT_TRUE(stage.app.open_dropdown) << c.name;
    EXPECT_EQ(stage.list_box(), c.list) << c.name;
    EXPECT_EQ(stage.app.open_dropdown->source, stage.select) << c.name;
    EXPECT_EQ(stage.app.open_dropdown->options.size(), c.labels.size()) << c.name;
    // The overlay covers the screen from its origin.
    const auto* root = stage.app.shell.node(stage.app.open_dropdown->root);
    EXPECT_EQ(root->bounds(), (Box3i{{0, 0, 0}, {100, c.screen_height, 1}})) << c.name;
    EXPECT_EQ(root->parent(), stage.app.shell.root()) << c.name;
  }
}

TEST(EditorDropdown, ListShowsTheLabelsAndOneOpensAtATime) {
  DropdownStage stage(24, {{4, 5, 0}, {10, 1, 1}});
  auto& app = stage.app;
  // Taken with the select already in the shell, so an open drop-down adds exactly two nodes: the
  // overlay root and the list.
  const auto nodes = app.shell.nodes().size();
  ASSERT_TRUE(app.open_dropdown_for_source(editor_types(), stage.select, labelled({"", "b"})));
  const auto* list = app.shell.node(app.open_dropdown->list);
  EXPECT_EQ(list->node_type(), qartore::gui::list_type());
  EXPECT_EQ(list->attr_string_list(qartore::gui::attr_gui_items()), (std::vector<std::string>{"<none>", "b"}));
  EXPECT_EQ(list->attr_int(qartore::gui::attr_gui_selected(), -1), 0);
  EXPECT_EQ(list->attr_optional_color(qartore::gui::attr_gui_bg()), (qartore::render::Color{48, 48, 64}));
  EXPECT_EQ(list->attr_color(qartore::gui::attr_gui_fg(), {}), (qartore::render::Color{255, 255, 255}));
  EXPECT_EQ(app.shell.nodes().size(), nodes + 2);

  const NodeId first_root = app.open_dropdown->root;
  ASSERT_TRUE(app.open_dropdown_for_source(editor_types(), stage.select, labelled({"c"})));
  EXPECT_FALSE(app.shell.node(first_root)) << "the first drop-down stayed";
  // Still two more and not four: the new drop-down took the place of the first.
  EXPECT_EQ(app.shell.nodes().size(), nodes + 2);

  // No options: the open one stays open.
  const NodeId second_root = app.open_dropdown->root;
  // An empty option list counts as success, so a caller cannot tell from the result that nothing
  // opened.
  ASSERT_TRUE(app.open_dropdown_for_source(editor_types(), stage.select, {}));
  EXPECT_EQ(app.open_dropdown->root, second_root);

  qartore::gui::GuiState gui;
  // Opening is given no GuiState and so cannot move this focus; the test focuses the list itself
  // to see close_dropdown release it.
  gui.set_focused(app.open_dropdown->list);
  app.close_dropdown(gui);
  EXPECT_FALSE(app.open_dropdown);
  EXPECT_FALSE(app.shell.node(second_root));
  EXPECT_EQ(app.shell.nodes().size(), nodes);
  EXPECT_FALSE(gui.focused);
  EXPECT_EQ(gui.focus_history.size(), 1u);

  // Closing with nothing open still lets the focus go.
  gui.set_focused(stage.select);
  app.close_dropdown(gui);
  EXPECT_FALSE(gui.focused);
}

TEST(EditorMenus, AMenuIsAFreshCopyOfItsTemplateAtThePoint) {
  TestStore store;
  EditorApp app = load_editor(store);
  // The button's box read below comes from layout, so a frame must be drawn first.
  ASSERT_TRUE(app.sync_and_render(editor_types(), 100, 30));
  // The template is reached from the bar: its first button, then the menu that belongs to that
  // button.
  const NodeId bar = app.shell.nodes_of_type(qartore::gui::menu_bar_type()).front();
  const NodeId file_button = app.first_descendant_of_type(bar, qartore::gui::button_type()).value();
  const NodeId file_menu = app.menu_child_of(file_button).value();
  const auto button_box = app.shell.global_bounds(file_button).value();

  // The point is the button's left edge and the row just after its last one; here y + height is 1,
  // so the copy lands at (0, 1).
  ASSERT_TRUE(app.open_menu(editor_types(), file_menu, button_box.origin.x,
                            button_box.origin.y + button_box.size.height));
  ASSERT_TRUE(app.open_context_menu);
  const auto* overlay = app.shell.node(*app.open_context_menu);
  EXPECT_EQ(overlay->bounds(), (Box3i{{0, 0, 0}, {100, 30, 1}}));
  ASSERT_EQ(overlay->children().size(), 1u);
  const NodeId copy = overlay->children().front();
  EXPECT_NE(copy, file_menu);
  const auto* menu = app.shell.node(copy);
  EXPECT_EQ(menu->node_type(), qartore::gui::context_menu_type());
  EXPECT_EQ(menu->local_position(), (Vec3i{0, 1, 0})) << "directly below the button";
  EXPECT_EQ(menu->bounds().size, (qartore::core::Size3i{20, 3, 1}));
  // The template is marked as a render boundary, which keeps it undrawn; the copy needs the mark
  // cleared to show up in a frame.
  EXPECT_EQ(menu->get_attribute(qartore::scene::attr_render_boundary()), AttributeValue(false));
  std::vector<std::pair<std::string, std::string>> entries;
  for (const NodeId entry : menu->children()) {
    const auto* button = app.shell.node(entry);
    entries.emplace_back(button->attr_string(qartore::gui::attr_gui_text(), ""),
                         button->attr_string(qartore::gui::attr_gui_action(), ""));
  }
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                         {"Save          ^S", "editor.save"}, {"Reload", "editor.reload"}, {"Quit", "editor.quit"}}));
  // The template itself is untouched and still out of the picture.
  EXPECT_EQ(app.shell.node(file_menu)->get_attribute(qartore::scene::attr_render_boundary()), AttributeValue(true));

  // Another menu replaces it.
  const auto nodes = app.shell.nodes().size();
  const NodeId first = *app.open_context_menu;
  ASSERT_TRUE(app.open_menu(editor_types(), app.shell.find_by_name("editor.context_menu").value(), 40, 12));
  EXPECT_FALSE(app.shell.node(first));
  // The count before was taken with the first menu open: its overlay, menu and 3 buttons go (5),
  // and the canvas menu brings an overlay, a menu and 7 entries (9).
  EXPECT_EQ(app.shell.nodes().size(), nodes - 5 + 9);
  const NodeId canvas_menu = app.shell.node(*app.open_context_menu)->children().front();
  EXPECT_EQ(app.shell.node(canvas_menu)->local_position(), (Vec3i{40, 12, 0}));
  EXPECT_EQ(app.shell.node(canvas_menu)->bounds().size, (qartore::core::Size3i{20, 7, 1}));

  // The open menu shows in the next frame, over the workspace.
  const auto frame = app.sync_and_render(editor_types(), 100, 30);
  ASSERT_TRUE(frame);
  // The entries fill the menu's 7 rows with no border, and it was opened at row 12, so its first
  // entry is found in row 12 of the frame.
  EXPECT_NE(qartore::render::frame_rows(*frame)[12].find("Cut           ^X"), std::string::npos)
      << qartore::render::frame_text(*frame);
}

TEST(EditorMenus, FailedOpensLeaveNoOverlay) {
  TestStore store;
  EditorApp app = load_editor(store);
  auto& types = editor_types();
  ASSERT_TRUE(app.sync_and_render(types, 100, 30));
  // Counted once; the four refused opens below must together leave it unchanged.
  const auto nodes = app.shell.nodes().size();

  // A template that is not there.
  EXPECT_FALSE(app.open_menu(types, NodeId{999999}, 0, 0));
  EXPECT_FALSE(app.open_context_menu);
  // A template holding a type the registry does not know.
  qartore::scene::TypeRegistry narrow;
  // This registry knows the editor's types and the plain node but neither the context menu nor the
  // list type, so it serves both the menu and the drop-down failure below.
  ASSERT_TRUE(qarto::editor::register_editor_types(narrow));
  ASSERT_TRUE(narrow.register_type(qartore::scene::NodeTypeRegistration(qartore::scene::default_node_type(), "node")));
  const auto refused = app.open_menu(narrow, app.shell.find_by_name("menu.edit").value(), 0, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::get<qarto::editor::EditorError::Scene>(refused.error().value).error,
            qartore::scene::SceneError{qartore::scene::SceneError::MissingNodeType{qartore::gui::context_menu_type()}});
  EXPECT_FALSE(app.open_context_menu);
  // A drop-down for a widget that is not there, and one whose list type is unknown.
  EXPECT_FALSE(app.open_dropdown_for_source(types, NodeId{999999}, labelled({"a"})));
  // The source exists here, so what fails is the list's type.
  EXPECT_FALSE(app.open_dropdown_for_source(narrow, app.shell.find_by_name("editor.tabs").value(), labelled({"a"})));
  EXPECT_FALSE(app.open_dropdown);
  EXPECT_EQ(app.shell.nodes().size(), nodes);
}

}  // namespace

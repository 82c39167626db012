// Mounting the editor's modals: the sizes of a choice list's frame for its
// title, labels and option count, what each kind focuses, how the prompts
// start, pictures of a choice list and the two prompts, and the mends around
// mounting (an open modal replaced whole, a failed mount leaving nothing).
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/color_picker.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/gui/scroll_pane.hpp"
#include "qartore/gui/text_input.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::ChoiceOption;
using qarto::editor::ChoicePickerRequest;
using qarto::editor::ChoiceTarget;
using qarto::editor::ModalRequest;
using qartore::core::Box3i;
using qartore::core::Size3i;
using qartore::core::Vec3i;
using qartore::render::Color;

const std::filesystem::path kModalGolden = std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qarto/editor/golden";

// Wraps a title and plain labels as a choice request. The target is fixed to PreviewSize because
// the tests here look at the modal a request gets and carry no choice out.
ModalRequest mount_choice_request(std::string title, std::vector<std::string> labels) {
  return ModalRequest{ModalRequest::Choice{ChoicePickerRequest{ChoiceTarget{ChoiceTarget::PreviewSize{}},
                                                               std::move(title),
                                                               qarto::editor::string_options_for(labels)}}};
}

// The modal's panel: the one child of its root.
const qartore::scene::SceneNode& mount_panel(const EditorApp& app) {
  // A modal must be open when this is called. The child count is an EXPECT because ASSERT needs a
  // void function. The returned reference points into the shell, so read it before the next mount
  // or close takes the node away.
  const auto* root = app.shell.node(app.open_modal->root);
  EXPECT_EQ(root->children().size(), 1u);
  return *app.shell.node(root->children().front());
}

std::vector<qartore::attributes::NodeTypeId> mount_child_types(const EditorApp& app, NodeId node) {
  std::vector<qartore::attributes::NodeTypeId> types;
  for (const NodeId child : app.shell.node(node)->children()) types.push_back(app.shell.node(child)->node_type());
  return types;
}

// Each row of the table mounts one choice modal and checks its tree from the root down to the
// list. The expected widths fit one rule: the larger of title columns + 7 and widest label + 3,
// held between 30 and 60. The rows are the option count held between 1 and 12.
TEST(EditorModalMount, ChoiceFrameFollowsTitleLabelsAndOptionCount) {
  const std::string thirty(30, 't');
  std::vector<std::string> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back("option " + std::to_string(i));
  struct Case {
    const char* name;
    std::string title;
    std::vector<std::string> labels;
    std::int32_t width;  // of the content
    std::int32_t rows;   // of the list
  };
  // The 30-column title gives 30 + 7 = 37, more than the 10 + 3 = 13 of its labels. The 70-column
  // label would need 73 and stops at 60. The wide label is 20 characters in 40 columns, so 40 + 3
  // = 43; counting characters would end at the least width of 30, and counting its 60 UTF-8 bytes
  // at the cap of 60.
  const Case cases[] = {
      {"a 30-column title and 10-column labels", thirty, {std::string(10, 'a'), "b"}, 37, 2},
      {"short title and labels keep the least width", "add child", {"a", "b", "c"}, 30, 3},
      {"a 70-column label is cut to the widest frame", "t", {std::string(70, 'w')}, 60, 1},
      {"wide characters count two columns", "t", {std::string("中文中文中文中文中文中文中文中文中文中文")}, 43, 1},
      {"no options still show one row", "empty", {}, 30, 1},
      {"twenty options show twelve rows", "many", twenty, 30, 12},
  };
  for (const Case& c : cases) {
    TestStore store;
    EditorApp app = load_editor(store);
    qartore::gui::GuiState gui;
    // Mounting takes two steps: the request is parked in pending_modal, then flush_pending_modal
    // builds the nodes and empties the slot.
    app.pending_modal = mount_choice_request(c.title, c.labels);
    const auto mounted = app.flush_pending_modal(editor_types(), gui);
    // These two are ASSERTs because the checks below dereference open_modal. The error is read
    // only after a failed mount, as the message is built on failure alone.
    ASSERT_TRUE(mounted) << c.name << ": " << mounted.error().debug();
    ASSERT_TRUE(app.open_modal) << c.name;
    EXPECT_FALSE(app.pending_modal) << c.name;
    const auto& modal = *app.open_modal;

    const auto* root = app.shell.node(modal.root);
    EXPECT_EQ(root->node_type(), qartore::scene::layout_center_type()) << c.name;
    EXPECT_EQ(root->parent(), app.shell.root()) << c.name;
    // No frame has been drawn yet, so the root is still an empty box, while the panel and its
    // contents already carry the sizes they were mounted with.
    EXPECT_EQ(root->bounds(), Box3i{}) << c.name;
    const auto& panel = mount_panel(app);
    EXPECT_EQ(panel.node_type(), qarto::editor::panel_type()) << c.name;
    // The border takes two columns and two rows, and the filter and the label under the list take
    // one row each: width 37 with 2 list rows gives a 39 × 6 panel.
    EXPECT_EQ(panel.bounds().size, (Size3i{c.width + 2, c.rows + 4, 1})) << c.name;
    EXPECT_EQ(panel.attr_string(qarto::editor::attr_editor_title(), ""), c.title) << c.name;
    const NodeId column = panel.children().front();
    EXPECT_EQ(app.shell.node(column)->bounds().size, (Size3i{c.width, c.rows + 2, 1})) << c.name;
    EXPECT_EQ(app.shell.node(column)->local_position(), (Vec3i{1, 1, 0})) << c.name;
    EXPECT_EQ(mount_child_types(app, column),
              (std::vector{qartore::gui::text_input_type(), qartore::gui::scroll_pane_type(),
                           qartore::gui::label_type()}))
        << c.name;

    const auto* filter = app.shell.node(*modal.input);
    EXPECT_EQ(filter->bounds().size, (Size3i{c.width, 1, 1})) << c.name;
    EXPECT_EQ(filter->attr_string(qartore::gui::attr_gui_placeholder(), ""), "type to filter") << c.name;
    EXPECT_EQ(filter->attr_optional_color(qartore::gui::attr_gui_bg()), (Color{32, 32, 48})) << c.name;
    const auto* pane = app.shell.node(*modal.scroll);
    EXPECT_EQ(pane->bounds().size, (Size3i{c.width, c.rows, 1})) << c.name;
    // The content length counts the options, not the visible rows: twenty options give 20 here
    // while the pane stays 12 rows high.
    EXPECT_EQ(pane->attr_int(qartore::scene::attr_layout_content_main(), -1), static_cast<int>(c.labels.size()))
        << c.name;
    EXPECT_EQ(pane->attr_int(qartore::scene::attr_layout_grow(), -1), 1) << c.name;
    const auto* list = app.shell.node(*modal.list);
    EXPECT_EQ(list->parent(), modal.scroll) << c.name;
    // The list is one column narrower than its pane in each case, even where the options fit
    // without scrolling.
    EXPECT_EQ(list->bounds().size, (Size3i{c.width - 1, c.rows, 1})) << c.name;
    EXPECT_EQ(list->attr_string_list(qartore::gui::attr_gui_items()), c.labels) << c.name;
    EXPECT_EQ(modal.options.size(), c.labels.size()) << c.name;
    EXPECT_FALSE(modal.picker) << c.name;
    EXPECT_EQ(gui.focused, modal.input) << c.name << ": the filter takes the keys";
  }
}

TEST(EditorModalMount, PromptsAndPickersStartFromWhatTheyEdit) {
  TestStore store = pages_store();
  EditorApp app = load_editor(store);
  auto& types = editor_types();
  const NodeId a = app.document.scene.find_by_name("a").value();
  const NodeId unnamed = app.document.scene.find_by_name("group").value();
  const std::string thirty_name(30, 'n');
  // The long name must be committed before the table runs, as the rename prompt takes its text
  // from the document when it mounts.
  ASSERT_TRUE(app.commit_attribute_value(unnamed, qartore::scene::attr_node_name(), std::nullopt,
                                         AttributeValue::string(thirty_name)));

  // The prompt's input, whose text, caret and width are checked.
  const auto prompt = [&](ModalRequest request, qartore::gui::GuiState& gui) {
    // The lambda returns a value, so a failed mount is an EXPECT here. The pointer it returns is
    // into the shell and is good until the next mount, which replaces this modal.
    app.pending_modal = std::move(request);
    const auto mounted = app.flush_pending_modal(types, gui);
    EXPECT_TRUE(mounted) << mounted.error().debug();
    return app.shell.node(*app.open_modal->input);
  };
  struct Case {
    const char* name;
    ModalRequest request;
    std::optional<qartore::core::Size2i> preview;
    std::string title;
    std::string text;
    std::int32_t width;
  };
  // A 30-column name widens the prompt to 30 + 8 = 38; the shorter texts stay at the least width
  // of 30. A rename whose node is gone still mounts, with an empty text, and a preview size that
  // is not set starts from 120x40.
  const Case cases[] = {
      {"rename a named node", ModalRequest{ModalRequest::Rename{a}}, std::nullopt, "rename", "a", 30},
      {"rename a 30-column name", ModalRequest{ModalRequest::Rename{unnamed}}, std::nullopt, "rename", thirty_name,
       38},
      {"rename a node that is gone", ModalRequest{ModalRequest::Rename{NodeId{999999}}}, std::nullopt, "rename", "",
       30},
      {"preview size without one", ModalRequest{ModalRequest::CustomPreviewSize{}}, std::nullopt, "preview size",
       "120x40", 30},
      {"preview size with one", ModalRequest{ModalRequest::CustomPreviewSize{}}, qartore::core::Size2i{80, 24},
       "preview size", "80x24", 30},
  };
  for (const Case& c : cases) {
    qartore::gui::GuiState gui;
    // Set before the mount, which reads it for the starting text. Cases without a size clear what
    // a former case left.
    app.preview_size = c.preview;
    const auto* input = prompt(c.request, gui);
    EXPECT_EQ(input->attr_string(qartore::gui::attr_gui_text(), "?"), c.text) << c.name;
    EXPECT_EQ(input->attr_int(qartore::gui::attr_gui_caret(), -1), static_cast<int>(c.text.size())) << c.name;
    EXPECT_EQ(input->bounds().size.width, c.width) << c.name;
    EXPECT_EQ(mount_panel(app).attr_string(qarto::editor::attr_editor_title(), ""), c.title) << c.name;
    EXPECT_EQ(mount_panel(app).bounds().size, (Size3i{c.width + 2, 5, 1})) << c.name;
    EXPECT_EQ(gui.focused, app.open_modal->input) << c.name;
    EXPECT_FALSE(app.open_modal->list) << c.name;
    EXPECT_EQ(app.open_modal->request, c.request) << c.name;
  }

  // The caret counts characters, not bytes.
  ASSERT_TRUE(app.commit_attribute_value(a, qartore::scene::attr_node_name(), std::nullopt,
                                         AttributeValue::string("été")));
  // In UTF-8 this name is 5 bytes, two for each é and one for t, so a byte count would put the
  // caret at 5 and not 3.
  qartore::gui::GuiState gui;
  EXPECT_EQ(prompt(ModalRequest{ModalRequest::Rename{a}}, gui)->attr_int(qartore::gui::attr_gui_caret(), -1), 3);

  // Colour pickers: the attribute's colour or white, the brush's always optional.
  const NodeId b = app.document.scene.find_by_name("b").value();
  app.texture.brush.bg = Color{1, 2, 3};
  struct PickerCase {
    const char* name;
    ModalRequest request;
    Color value;
    bool optional;
    std::string text;
  };
  // BrushColor's flag picks the side: false is the foreground, true the background. The first two
  // rows take the optional flag from the request, while both brush rows expect true although their
  // requests carry no such flag.
  const PickerCase pickers[] = {
      {"a colour without a current value",
       ModalRequest{ModalRequest::ColorEdit{{std::nullopt, "fg", qartore::gui::attr_gui_fg(), b, false, std::nullopt}}},
       {255, 255, 255}, false, "fg"},
      {"an optional colour", ModalRequest{ModalRequest::ColorEdit{{0, "bg", qartore::gui::attr_gui_bg(), b, true,
                                                                    Color{9, 8, 7}}}},
       {9, 8, 7}, true, "bg"},
      {"the brush foreground, unset", ModalRequest{ModalRequest::BrushColor{false}}, {255, 255, 255}, true,
       "brush foreground"},
      {"the brush background", ModalRequest{ModalRequest::BrushColor{true}}, {1, 2, 3}, true, "brush background"},
  };
  for (const PickerCase& c : pickers) {
    qartore::gui::GuiState picking;
    app.pending_modal = c.request;
    ASSERT_TRUE(app.flush_pending_modal(types, picking)) << c.name;
    const auto* picker = app.shell.node(*app.open_modal->picker);
    EXPECT_EQ(picker->node_type(), qartore::gui::color_picker_type()) << c.name;
    // The picker hangs directly from the root with no panel between, so its title text is an
    // attribute of the picker itself.
    EXPECT_EQ(picker->parent(), app.open_modal->root) << c.name;
    EXPECT_EQ(picker->bounds().size, (Size3i{44, 16, 1})) << c.name;
    EXPECT_EQ(picker->get_attribute(qartore::gui::attr_gui_value()), AttributeValue(c.value)) << c.name;
    EXPECT_EQ(picker->get_attribute(qartore::gui::attr_gui_optional()), AttributeValue(c.optional)) << c.name;
    EXPECT_EQ(picker->attr_string(qartore::gui::attr_gui_text(), ""), c.text) << c.name;
    EXPECT_EQ(picking.focused, app.open_modal->picker) << c.name;
    EXPECT_FALSE(app.open_modal->input) << c.name;
  }
}

// The modal's panel as drawn in a 100 × 30 editor frame.
qartore::render::Buffer mount_frame_of_modal(EditorApp& app) {
  // The frame must be rendered first: this lays the shell out and gives the centred panel its
  // place, which projected_bounds then reads. Cropping to the panel keeps the rest of the editor
  // out of the pictures.
  auto frame = app.sync_and_render(editor_types(), 100, 30);
  EXPECT_TRUE(frame) << frame.error().debug();
  const NodeId panel = app.shell.node(app.open_modal->root)->children().front();
  const auto box = app.shell.projected_bounds(panel).value();
  auto crop = qartore::render::Buffer::make(box.size.width, box.size.height).value();
  crop.blit_rect(*frame, qartore::core::Rect2i{{box.origin.x, box.origin.y}, {box.size.width, box.size.height}},
                 {0, 0}, std::nullopt, std::nullopt);
  return crop;
}

TEST(EditorModalMount, GoldenFrames) {
  TestStore store = pages_store();
  EditorApp app = load_editor(store);
  qartore::gui::GuiState gui;

  app.pending_modal = mount_choice_request("preview size", {"off", "80x24", "105x36", "120x40", "custom..."});
  ASSERT_TRUE(app.flush_pending_modal(editor_types(), gui));
  // Rows count from 0, so this selects 80x24. It is set on the list by hand, after the mount and
  // before the drawing.
  app.set_node_int(*app.open_modal->list, qartore::gui::attr_gui_selected(), 1);
  qartore::render::expect_golden_coloured_frame(kModalGolden, "modal_choice", mount_frame_of_modal(app));

  app.pending_modal = ModalRequest{ModalRequest::Rename{app.document.scene.find_by_name("group").value()}};
  ASSERT_TRUE(app.flush_pending_modal(editor_types(), gui));
  qartore::render::expect_golden_frame(kModalGolden, "modal_rename", mount_frame_of_modal(app));

  app.preview_size = qartore::core::Size2i{80, 24};
  app.pending_modal = ModalRequest{ModalRequest::CustomPreviewSize{}};
  ASSERT_TRUE(app.flush_pending_modal(editor_types(), gui));
  qartore::render::expect_golden_frame(kModalGolden, "modal_preview_size", mount_frame_of_modal(app));
}

TEST(EditorModalMount, ANewModalReplacesTheOpenOneAndAFailedMountLeavesNothing) {
  TestStore store;
  EditorApp app = load_editor(store);
  auto& types = editor_types();
  qartore::gui::GuiState gui;
  // Counted before anything is mounted; closing at the end must bring the shell back to exactly
  // this number.
  const auto nodes = app.shell.nodes().size();

  // Nothing pending: nothing happens.
  ASSERT_TRUE(app.flush_pending_modal(types, gui));
  EXPECT_FALSE(app.open_modal);

  app.pending_modal = mount_choice_request("first", {"a"});
  ASSERT_TRUE(app.flush_pending_modal(types, gui));
  const NodeId first = app.open_modal->root;
  // Kept for the last check, which shows that mounting adds nodes at all; without it the equal
  // counts at the end would prove little.
  const auto with_one = app.shell.nodes().size();
  app.pending_modal = ModalRequest{ModalRequest::CustomPreviewSize{}};
  ASSERT_TRUE(app.flush_pending_modal(types, gui));
  EXPECT_FALSE(app.shell.node(first)) << "the first modal's nodes stayed behind";
  EXPECT_NE(app.open_modal->root, first);
  EXPECT_EQ(gui.focused, app.open_modal->input);

  // A registry without the colour picker: the mount fails, takes its nodes
  // away, and the prompt stays open and focused.
  qartore::scene::TypeRegistry narrow;
  // The centre layout is registered next to the editor's types so that the root can be made and
  // the mount gets as far as the picker.
  ASSERT_TRUE(qarto::editor::register_editor_types(narrow));
  ASSERT_TRUE(narrow.register_type(qartore::scene::NodeTypeRegistration(qartore::scene::layout_center_type(), "c")));
  // This count includes the open prompt's nodes, because the failed mount must leave those in
  // place.
  const auto before = app.shell.nodes().size();
  const auto open = app.open_modal;
  app.pending_modal = ModalRequest{ModalRequest::BrushColor{false}};
  const auto refused = app.flush_pending_modal(narrow, gui);
  ASSERT_FALSE(refused);
  // Naming the exact missing type shows that the mount stopped at the picker and not earlier, at
  // the root's layout.
  EXPECT_EQ(std::get<qarto::editor::EditorError::Scene>(refused.error().value).error,
            qartore::scene::SceneError{qartore::scene::SceneError::MissingNodeType{qartore::gui::color_picker_type()}});
  EXPECT_FALSE(app.pending_modal) << "the request is used up";
  EXPECT_EQ(app.shell.nodes().size(), before);
  EXPECT_EQ(app.open_modal, open);
  EXPECT_EQ(gui.focused, open->input);

  // Closing takes the modal away, lets the focus go and keeps the status.
  app.status = "kept";
  app.close_modal(gui);
  EXPECT_FALSE(app.open_modal);
  EXPECT_FALSE(gui.focused);
  // Back to the first count: the replaced modal, the refused one and the closed one have left no
  // node behind.
  EXPECT_EQ(app.shell.nodes().size(), nodes);
  EXPECT_EQ(app.status, "kept");
  EXPECT_LT(nodes, with_one);
}

}  // namespace

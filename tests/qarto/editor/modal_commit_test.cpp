// Committing a choice modal's pick to each of its five targets, the one
// attribute edit all commits share, and the choice list's highlight,
// scrolling and filter.
#include <gtest/gtest.h>

#include <functional>

#include "qarto/editor/host/app.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/scene/instance_attributes.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qarto/persist/fixtures.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::ChoiceOption;
using qarto::editor::ChoicePickerRequest;
using qarto::editor::ChoiceTarget;
using qarto::editor::ModalRequest;
using qarto::editor::NodeTypeChoice;
using qartore::core::Box3i;
using qartore::core::Size2i;
using qartore::core::Vec3i;

// Takes the node by value and hands it back, so calls can be nested inside the child lists below.
// The box starts at the origin, which makes `size` both the extent and the far corner.
SerializedNode commit_sized(SerializedNode node, qartore::core::Size3i size) {
  node.set(qartore::scene::attr_bounds(), AttributeValue(Box3i{{0, 0, 0}, size}));
  return node;
}

//   root
//     page "main" 40 × 20: world "arena" 30 × 10; node "b"; label "title"
//     page "bare" 16 × 8
//     page "library" (library): node "crate"
std::string commit_document() {
  // Held in a variable because the page kind still has to be set on it. "crate" is the template
  // the library cases place.
  SerializedNode library = named_node("scene.page", "library", {named_node("scene.node", "crate")});
  library.set(qarto::scene::attr_page_kind(), AttributeValue::string("library"));
  // The cases depend on this content: "arena" is the world that receives instances, "b" is a plain
  // node that has no gui attributes, "title" is the label that has them, and the child count of
  // three is checked after an ignored add.
  SerializedNode main = commit_sized(
      named_node("scene.page", "main",
                 {commit_sized(named_node("world.node", "arena"), {30, 10, 1}), named_node("scene.node", "b"),
                  named_node("gui.label", "title")}),
      {40, 20, 1});
  // "main" comes before "bare" and is the page the library case expects to be active after
  // loading; that case sets no active page itself.
  return SerializedScene{named_node("scene.root", "",
                                    {main, commit_sized(named_node("scene.page", "bare"), {16, 8, 1}), library})}
      .to_json_text()
      .value();
}

// A freshly loaded editor over its own in-memory store. `store` has to stay declared before `app`:
// members are initialised in declaration order, and loading the editor reads the store.
struct CommitStage {
  CommitStage() : store(make_store()), app(load_editor(store)) {}
  // Static because it runs while the members are still being built. The path given here is the one
  // that shows up in the status texts, such as "reloaded scenes/doc.json".
  static TestStore make_store() {
    TestStore made;
    made.files["scenes/doc.json"] = commit_document();
    return made;
  }
  // Looks the name up in the current document at the time of the call, so ids are not kept across
  // a reload. The name must exist, as the result is unwrapped directly.
  NodeId doc(std::string_view name) const { return app.document.scene.find_by_name(name).value(); }
  // Mounts a choice modal over the options and picks `index`.
  qarto::editor::EditorResult<> pick(ChoiceTarget target, std::vector<ChoiceOption> options, std::int32_t index) {
    // The request takes the editor's own route: it is left pending, then mounted by the flush,
    // because the commit reads the options from the open modal and not from the request.
    app.pending_modal = ModalRequest{ModalRequest::Choice{ChoicePickerRequest{std::move(target), "t", options}}};
    // EXPECT and not ASSERT, since an ASSERT returns without a value and cannot be used in a
    // function that has to return a result.
    EXPECT_TRUE(app.flush_pending_modal(editor_types(), gui));
    return app.commit_choice_modal_index(editor_types(), store, index);
  }
  // Finds the choice by comparing its `node_type` through a projection. The type has to be among
  // the loaded editor's choices.
  NodeTypeChoice type_choice(const char* type) const {
    const auto found = std::ranges::find(app.node_type_choices, qartore::attributes::NodeTypeId(type),
                                         &NodeTypeChoice::node_type);
    EXPECT_NE(found, app.node_type_choices.end()) << type;
    return *found;
  }
  TestStore store;
  EditorApp app;
  qartore::gui::GuiState gui;
};

// An option carrying an attribute value. Options that carry a node type come from
// node_type_options instead, and several cases check that the two kinds are not interchangeable.
ChoiceOption commit_value_option(std::string label, AttributeValue value) { return {std::move(label), std::move(value)}; }

// Each case runs on a stage of its own, so a case may change the document, the active page or the
// preview without affecting the next one.
TEST(EditorModalCommit, EveryTargetAppliesThePickedOption) {
  const auto text = [](const char* t) { return AttributeValue::string(t); };
  // A node without a name yields "", which then fails the comparison with the expected name.
  const auto name_of = [](CommitStage& s, NodeId node) {
    return s.app.document.scene.node(node)->attr_string(qartore::scene::attr_node_name(), "");
  };
  // Targets and options are functions because node ids and type choices exist only once a stage
  // has been loaded. `target` doubles as the case's setup: it may mark the document dirty, switch
  // pages or set a preview before the pick.
  struct Case {
    const char* name;
    std::function<ChoiceTarget(CommitStage&)> target;
    std::function<std::vector<ChoiceOption>(CommitStage&)> options;
    std::int32_t index;
    // The status afterwards ("" for unchanged: the stage starts with "ready").
    std::string status;
    // Runs after the pick and gets the case name, so a failure inside the shared loop can be
    // traced to its row.
    std::function<void(CommitStage&, const char*)> check;
  };
  // The value decides and not the label: false turns the preview off, a size sets it, and the text
  // "custom" asks for the prompt. For "odd" both sides are raised to at least 1, so 0 and -5
  // become 1x1.
  const auto preview_options = [](CommitStage&) {
    return std::vector<ChoiceOption>{commit_value_option("off", AttributeValue(false)),
                                     commit_value_option("80x24", AttributeValue(Size2i{80, 24})),
                                     commit_value_option("odd", AttributeValue(Size2i{0, -5})),
                                     commit_value_option("custom...", AttributeValue::string("custom"))};
  };
  // Used where the document may stay unmodified; the other quit cases build the same target
  // themselves because they mark the document dirty first.
  const auto confirm_quit = [](CommitStage&) {
    return ChoiceTarget{ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::Quit{}}};
  };
  // The commit goes by the short values "save", "discard" and "cancel", while the labels are what
  // the list shows. The order matters to the cases, which pick by index.
  const auto confirm_options = [text](CommitStage&) {
    return std::vector<ChoiceOption>{commit_value_option("save and quit", text("save")),
                                     commit_value_option("quit without saving", text("discard")),
                                     commit_value_option("cancel", text("cancel"))};
  };
  const Case cases[] = {
      {"add child: the picked type under the parent at the position",
       [](CommitStage& s) { return ChoiceTarget{ChoiceTarget::AddChild{s.doc("main"), qartore::core::Vec2i{3, 4}}}; },
       [](CommitStage& s) { return qarto::editor::node_type_options({s.type_choice("scene.node")}); }, 0,
       "added scene node",
       [](CommitStage& s, const char* name) {
         // The new node is appended, so the last child is the one just added.
         const NodeId child = s.app.document.scene.node(s.doc("main"))->children().back();
         EXPECT_EQ(s.app.document.primary_selection, child) << name;
         // The target's position has two coordinates; the third becomes 0.
         EXPECT_EQ(s.app.document.scene.node(child)->local_position(), (Vec3i{3, 4, 0})) << name;
       }},
      {"add child: a value is not a type", [](CommitStage& s) { return ChoiceTarget{ChoiceTarget::AddChild{s.doc("main"), {}}}; },
       [text](CommitStage&) { return std::vector{commit_value_option("x", text("x"))}; }, 0, "",
       [](CommitStage& s, const char* name) { EXPECT_EQ(s.app.document.scene.node(s.doc("main"))->children().size(), 3u) << name; }},
      {"library: under the page's world, half its size in",
       [](CommitStage&) { return ChoiceTarget{ChoiceTarget::LibraryPlacement{}}; },
       [](CommitStage&) { return std::vector{commit_value_option("crate", AttributeValue::node_name("crate"))}; }, 0,
       "placed crate.1 -> crate",
       [name_of](CommitStage& s, const char* name) {
         // The active page is "main", and since it contains a world the instance goes into "arena"
         // and not directly under the page.
         const NodeId placed = s.app.document.scene.node(s.doc("arena"))->children().back();
         const auto* node = s.app.document.scene.node(placed);
         EXPECT_EQ(node->node_type(), qartore::scene::instance_node_type()) << name;
         // The template already owns the name "crate", so the instance is named "crate.1", while
         // its source attribute still refers to plain "crate".
         EXPECT_EQ(name_of(s, placed), "crate.1") << name;
         EXPECT_EQ(node->get_attribute(qartore::scene::attr_instance_source()), AttributeValue::node_name("crate"))
             << name;
         // Half of the arena's 30 by 10 is 15 by 5.
         EXPECT_EQ(node->local_position(), (Vec3i{15, 5, 0})) << name;
         EXPECT_EQ(s.app.document.primary_selection, placed) << name;
         EXPECT_TRUE(s.app.document.dirty) << name;
       }},
      {"library: a page without a world takes the instance itself",
       [](CommitStage& s) {
         // "bare" has no world node, so the page itself becomes the parent.
         s.app.active_page = s.doc("bare");
         return ChoiceTarget{ChoiceTarget::LibraryPlacement{}};
       },
       [](CommitStage&) { return std::vector{commit_value_option("crate", AttributeValue::node_name("crate"))}; }, 0,
       "placed crate.1 -> crate",
       [](CommitStage& s, const char* name) {
         const NodeId placed = s.app.document.scene.node(s.doc("bare"))->children().back();
         // Here the page's own size counts: half of 16 by 8 is 8 by 4.
         EXPECT_EQ(s.app.document.scene.node(placed)->local_position(), (Vec3i{8, 4, 0})) << name;
       }},
      {"library: a plain text names no template",
       [](CommitStage&) { return ChoiceTarget{ChoiceTarget::LibraryPlacement{}}; },
       [text](CommitStage&) { return std::vector{commit_value_option("crate", text("crate"))}; }, 0, "",
       [](CommitStage& s, const char* name) { EXPECT_FALSE(s.app.document.dirty) << name; }},
      {"preview: a size", [](CommitStage&) { return ChoiceTarget{ChoiceTarget::PreviewSize{}}; }, preview_options, 1,
       "preview 80x24",
       [](CommitStage& s, const char* name) { EXPECT_EQ(s.app.preview_size, (Size2i{80, 24})) << name; }},
      {"preview: 0 × -5 is raised to 1 × 1", [](CommitStage&) { return ChoiceTarget{ChoiceTarget::PreviewSize{}}; },
       preview_options, 2, "preview 1x1",
       [](CommitStage& s, const char* name) { EXPECT_EQ(s.app.preview_size, (Size2i{1, 1})) << name; }},
      {"preview: off",
       [](CommitStage& s) {
         // A preview has to be set beforehand, or the check that it is gone would hold even if the
         // pick did nothing.
         s.app.preview_size = Size2i{80, 24};
         return ChoiceTarget{ChoiceTarget::PreviewSize{}};
       },
       preview_options, 0, "preview off",
       [](CommitStage& s, const char* name) { EXPECT_FALSE(s.app.preview_size) << name; }},
      {"preview: custom asks for the prompt", [](CommitStage&) { return ChoiceTarget{ChoiceTarget::PreviewSize{}}; },
       preview_options, 3, "custom preview size",
       [](CommitStage& s, const char* name) {
         // The commit leaves a new request behind and does not mount it; that takes another flush.
         // Until the prompt is answered the preview size stays unset.
         EXPECT_EQ(s.app.pending_modal, ModalRequest{ModalRequest::CustomPreviewSize{}}) << name;
         EXPECT_FALSE(s.app.preview_size) << name;
       }},
      {"attribute: the value is written as one undo step",
       [](CommitStage& s) {
         // The empty last field means the whole attribute; an index there would address one item
         // of a list attribute.
         return ChoiceTarget{ChoiceTarget::Attribute{s.doc("title"), qartore::gui::attr_gui_align(), std::nullopt}};
       },
       [text](CommitStage&) { return std::vector{commit_value_option("right", text("right"))}; }, 0, "set align",
       [](CommitStage& s, const char* name) {
         EXPECT_EQ(s.app.document.scene.node(s.doc("title"))->attr_string(qartore::gui::attr_gui_align(), ""), "right")
             << name;
         EXPECT_EQ(s.app.document.history.undo_stack.size(), 1u) << name;
       }},
      {"attribute: the document's refusal is the status",
       [](CommitStage& s) {
         // "b" is a scene.node, to which gui.align is unknown. The pick still returns success: a
         // refused edit is reported through the status and not as an error.
         return ChoiceTarget{ChoiceTarget::Attribute{s.doc("b"), qartore::gui::attr_gui_align(), std::nullopt}};
       },
       [text](CommitStage&) { return std::vector{commit_value_option("right", text("right"))}; }, 0,
       "gui.align is unknown", [](CommitStage& s, const char* name) { EXPECT_FALSE(s.app.document.dirty) << name; }},
      {"attribute: node.type retypes the node",
       [](CommitStage& s) {
         // node.type takes a separate path from ordinary attributes, as it needs an option
         // carrying a type choice.
         return ChoiceTarget{ChoiceTarget::Attribute{s.doc("b"), qartore::scene::attr_node_type(), std::nullopt}};
       },
       [](CommitStage& s) { return qarto::editor::node_type_options({s.type_choice("gui.label")}); }, 0,
       "changed node type",
       [](CommitStage& s, const char* name) {
         EXPECT_EQ(s.app.document.scene.node(s.doc("b"))->node_type(), qartore::gui::label_type()) << name;
       }},
      {"attribute: node.type with a value does nothing",
       [](CommitStage& s) {
         // The text "gui.label" names a real type, yet as a plain value it is not a type choice,
         // so neither the node nor the status changes.
         return ChoiceTarget{ChoiceTarget::Attribute{s.doc("b"), qartore::scene::attr_node_type(), std::nullopt}};
       },
       [text](CommitStage&) { return std::vector{commit_value_option("x", text("gui.label"))}; }, 0, "",
       [](CommitStage& s, const char* name) { EXPECT_FALSE(s.app.document.dirty) << name; }},
      {"confirm: discard quits without saving",
       [](CommitStage& s) {
         // Marked dirty so that the check can tell discarding from saving: the flag is still set
         // afterwards because nothing was written.
         s.app.document.dirty = true;
         return ChoiceTarget{ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::Quit{}}};
       },
       confirm_options, 1, "",
       [](CommitStage& s, const char* name) {
         // The commit just raises this flag; it does not end the program itself.
         EXPECT_TRUE(s.app.quit_confirmed) << name;
         EXPECT_TRUE(s.app.document.dirty) << name;
       }},
      {"confirm: cancel", confirm_quit, confirm_options, 2, "cancelled",
       [](CommitStage& s, const char* name) { EXPECT_FALSE(s.app.quit_confirmed) << name; }},
      {"confirm: save on a read-only document stays, unsaved",
       [](CommitStage& s) {
         // The stage gives the document no writable path, so "save" ends in a status message and
         // the quit is not confirmed. The pick itself still succeeds.
         s.app.document.dirty = true;
         return ChoiceTarget{ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::Quit{}}};
       },
       confirm_options, 0, "scenes/doc.json is read-only",
       [](CommitStage& s, const char* name) { EXPECT_FALSE(s.app.quit_confirmed) << name; }},
      {"confirm: discard before a reload reads the document again",
       [](CommitStage& s) {
         // The same "discard" option as for quitting, but the target's action differs: the
         // document is read again, which clears the dirty flag, and the quit flag is left alone.
         s.app.document.dirty = true;
         return ChoiceTarget{ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::Reload{}}};
       },
       confirm_options, 1, "reloaded scenes/doc.json",
       [](CommitStage& s, const char* name) {
         EXPECT_FALSE(s.app.document.dirty) << name;
         EXPECT_FALSE(s.app.quit_confirmed) << name;
       }},
      {"an index below 0 picks the first", [](CommitStage&) { return ChoiceTarget{ChoiceTarget::PreviewSize{}}; },
       preview_options, -3, "preview off", [](CommitStage&, const char*) {}},
      {"an index past the end does nothing", [](CommitStage&) { return ChoiceTarget{ChoiceTarget::PreviewSize{}}; },
       preview_options, 4, "", [](CommitStage& s, const char* name) { EXPECT_FALSE(s.app.pending_modal) << name; }},
      {"no options, nothing to pick", [](CommitStage&) { return ChoiceTarget{ChoiceTarget::PreviewSize{}}; },
       [](CommitStage&) { return std::vector<ChoiceOption>{}; }, 0, "", [](CommitStage&, const char*) {}},
  };
  for (const Case& c : cases) {
    CommitStage stage;
    // A statement of its own, so that the setup inside `target` is finished before the options are
    // built; within one call the order of the arguments would be unspecified.
    ChoiceTarget target = c.target(stage);
    const auto picked = stage.pick(std::move(target), c.options(stage), c.index);
    // Ignored picks, refused edits and indexes out of range all count as success here; errors are
    // left to the next test.
    ASSERT_TRUE(picked) << c.name << ": " << picked.error().debug();
    EXPECT_EQ(stage.app.status, c.status.empty() ? "ready" : c.status) << c.name;
    // Committing does not close the modal, not even after a successful pick. Code that calls this
    // directly has to close it afterwards.
    EXPECT_TRUE(stage.app.open_modal) << c.name << ": the caller closes the modal";
    c.check(stage, c.name);
  }
}

// Four independent stages. The temporary folder is declared outside the blocks so that it outlives
// the stages writing to it.
TEST(EditorModalCommit, SavingBeforeQuittingAndItsFailures) {
  qarto::testing::TempDir temp;
  {
    CommitStage stage;
    stage.app.document.dirty = true;
    // With a writable path, "save" writes a file instead of reporting the document as read-only.
    stage.app.document.set_writable_path(temp / "doc.json");
    const auto picked = stage.pick(ChoiceTarget{ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::Quit{}}},
                                   qarto::editor::string_options_for({"save"}), 0);
    ASSERT_TRUE(picked) << picked.error().debug();
    // The save has gone through by now: the dirty flag is cleared and the file exists along with
    // the confirmed quit.
    EXPECT_TRUE(stage.app.quit_confirmed);
    EXPECT_FALSE(stage.app.document.dirty);
    EXPECT_TRUE(std::filesystem::exists(temp / "doc.json"));
  }
  {
    // A folder that cannot be made: the save's error comes back, no quit.
    qarto::testing::write_file(temp / "file", "x");
    CommitStage stage;
    stage.app.document.dirty = true;
    // "file" is a regular file, so it cannot serve as the folder for doc.json and the save has to
    // fail.
    stage.app.document.set_writable_path(temp / "file" / "doc.json");
    const auto picked = stage.pick(ChoiceTarget{ChoiceTarget::Confirmation{ChoiceTarget::Confirmation::Quit{}}},
                                   qarto::editor::string_options_for({"save"}), 0);
    ASSERT_FALSE(picked);
    EXPECT_TRUE(std::holds_alternative<qarto::editor::EditorError::Document>(picked.error().value));
    EXPECT_FALSE(stage.app.quit_confirmed);
    // The work is still marked unsaved after the failed write, so a later quit can ask about it
    // again.
    EXPECT_TRUE(stage.app.document.dirty);
  }
  {
    // Adding under a parent that is gone fails the pick.
    CommitStage stage;
    // The type option is valid, so the failure can come just from the missing parent. Unlike a
    // refused attribute edit, this is returned as an error.
    const auto picked = stage.pick(ChoiceTarget{ChoiceTarget::AddChild{NodeId{999999}, std::nullopt}},
                                   qarto::editor::node_type_options({stage.type_choice("scene.node")}), 0);
    EXPECT_FALSE(picked);
  }
  {
    // Without a choice modal there is nothing to pick from.
    CommitStage stage;
    // The prompt is an open modal without a choice list. Committing an index to it succeeds and
    // leaves the status as it was.
    stage.app.pending_modal = ModalRequest{ModalRequest::CustomPreviewSize{}};
    ASSERT_TRUE(stage.app.flush_pending_modal(editor_types(), stage.gui));
    EXPECT_TRUE(stage.app.commit_choice_modal_index(editor_types(), stage.store, 0));
    EXPECT_EQ(stage.app.status, "ready");
  }
}

// Calls the shared edit directly. It answers with a bool and puts the reason in the status. One
// stage serves all four calls, so the single undo step at the end shows that the three refusals
// recorded nothing.
TEST(EditorModalCommit, AttributeValuesAndListItems) {
  CommitStage stage;
  auto& app = stage.app;
  const NodeId title = stage.doc("title");
  const auto label_text = [&] { return app.document.scene.node(title)->attr_string(qartore::gui::attr_gui_text(), ""); };

  EXPECT_TRUE(app.commit_attribute_value(title, qartore::gui::attr_gui_text(), std::nullopt,
                                         AttributeValue::string("hi")));
  EXPECT_EQ(app.status, "set text");
  EXPECT_EQ(label_text(), "hi");
  // An item of something that is not a list, of a node that is gone, of the wrong kind.
  EXPECT_FALSE(app.commit_attribute_value(title, qartore::gui::attr_gui_text(), 0, AttributeValue::string("x")));
  EXPECT_EQ(app.status, "list element is not editable");
  // With an index given, a missing node gets the same message as a value that is not a list.
  EXPECT_FALSE(app.commit_attribute_value(NodeId{999999}, qartore::gui::attr_gui_text(), 0,
                                          AttributeValue::string("x")));
  EXPECT_EQ(app.status, "list element is not editable");
  // Without an index the document checks the value's type itself, and its message names both the
  // expected and the given type.
  EXPECT_FALSE(app.commit_attribute_value(title, qartore::gui::attr_gui_fg(), std::nullopt,
                                          AttributeValue::string("red")));
  EXPECT_EQ(app.status, "gui.fg expected Color, got String");
  EXPECT_EQ(label_text(), "hi");
  EXPECT_EQ(app.document.history.undo_stack.size(), 1u);
}

TEST(EditorModalCommit, HighlightScrollsAndTheFilterStartsOver) {
  CommitStage stage;
  auto& app = stage.app;
  // Mixed case on purpose: "NODE" has to match the first, second and fourth label, whatever their
  // letter case.
  const std::vector<std::string> labels{"Node", "scene.node", "label", "Other NODE", "x"};
  app.pending_modal = ModalRequest{ModalRequest::Choice{ChoicePickerRequest{
      ChoiceTarget{ChoiceTarget::PreviewSize{}}, "t", qarto::editor::string_options_for(labels)}}};
  ASSERT_TRUE(app.flush_pending_modal(editor_types(), stage.gui));
  // Both ids are kept for the whole test: filtering updates these nodes in place.
  const NodeId list = *app.open_modal->list;
  const NodeId pane = *app.open_modal->scroll;
  // Three rows of the five shown.
  app.shell.node_mut(pane)->set_bounds(Box3i{{0, 0, 0}, {30, 3, 1}});
  // The fallback -1 tells a missing attribute from a real 0.
  const auto selected = [&] { return app.shell.node(list)->attr_int(qartore::gui::attr_gui_selected(), -1); };
  const auto offset = [&] { return app.shell.node(pane)->attr_int(qartore::scene::attr_layout_scroll_offset(), -1); };

  // Moving up from the first row stays there; the highlight does not wrap round to the end.
  app.move_choice_modal_selection(-1);
  EXPECT_EQ(selected(), 0);
  EXPECT_EQ(offset(), 0);
  // Pairs of highlighted row and scroll offset after each step down. The pane scrolls just far
  // enough to show the row: row 3 needs 3 - 3 + 1 = 1 and row 4 needs 2. The fifth step is held at
  // the last row.
  const std::pair<int, int> expected[] = {{1, 0}, {2, 0}, {3, 1}, {4, 2}, {4, 2}};
  for (const auto& [row, top] : expected) {
    app.move_choice_modal_selection(1);
    EXPECT_EQ(selected(), row);
    EXPECT_EQ(offset(), top) << "highlight " << row;
  }
  // From row 4 up to row 1. That lies above the offset 2, so the offset drops to 1 and the
  // highlight becomes the top visible row.
  app.move_choice_modal_selection(-3);
  EXPECT_EQ(selected(), 1);
  EXPECT_EQ(offset(), 1) << "scrolled up to the highlight";

  // The match ignores case, may lie anywhere in the label and keeps the original order.
  app.refilter_choice_modal("NODE");
  EXPECT_EQ(app.shell.node(list)->attr_string_list(qartore::gui::attr_gui_items()),
            (std::vector<std::string>{"Node", "scene.node", "Other NODE"}));
  // The highlight and offset were both 1, so these zeros come from the filter.
  EXPECT_EQ(selected(), 0);
  EXPECT_EQ(offset(), 0);
  // The pane's content length follows the filtered count, which keeps scrolling within the three
  // remaining rows.
  EXPECT_EQ(app.shell.node(pane)->attr_int(qartore::scene::attr_layout_content_main(), -1), 3);
  // The pick indexes the filtered view.
  ASSERT_TRUE(app.commit_choice_modal_index(editor_types(), stage.store, 2));
  EXPECT_EQ(app.status, "preview off");
  ASSERT_EQ(app.open_modal->options.size(), 3u);
  EXPECT_EQ(app.open_modal->options[2].label, "Other NODE");

  app.refilter_choice_modal("zzz");
  EXPECT_TRUE(app.open_modal->options.empty());
  // With an empty view there is no last row to clamp to, so the highlight has to be left at 0.
  app.move_choice_modal_selection(1);
  EXPECT_EQ(selected(), 0) << "nothing to move over";
  // An empty filter brings back all five options, so the full list is kept beside the filtered
  // one.
  app.refilter_choice_modal("");
  EXPECT_EQ(app.open_modal->options.size(), labels.size());
}

}  // namespace

// The editor's event dispatch, one table per event kind: each case sends
// events to a fresh editor and compares everything the kind's rules can
// change, so a rule that fires for the wrong key, phase, button or target
// shows up as a change where none was expected.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/select.hpp"
#include "qartore/scene/layout.hpp"
#include "tests/qarto/editor/dispatch_fixture.hpp"

namespace {

using namespace editor_dispatch_test;
using qarto::editor::ChoicePickerRequest;
using qarto::editor::ChoiceTarget;
using qarto::editor::ModalRequest;
using qartore::core::Vec3i;

// Prints only which kind of request it is. Two renames of different nodes print alike though they
// compare unequal, so a failure that shows the same text twice differs in the request's contents.
std::string modal_text(const std::optional<ModalRequest>& modal) {
  if (!modal) return "none";
  return "kind " + std::to_string(modal->value.index());
}

// ---- keys ----

struct KeySeen {
  // Holds what the key rules can change. The defaulted comparison covers each member, so an
  // unexpected side effect fails a case just as a missing effect does. gtest finds PrintTo through
  // the type and uses it for the failure message.
  std::string status;
  std::optional<ModalRequest> modal;
  // Whether a node named "b" can still be found, which is how a delete or a cut shows.
  bool b_kept = true;
  std::size_t clipboard = 0;
  friend bool operator==(const KeySeen&, const KeySeen&) = default;
  friend void PrintTo(const KeySeen& seen, std::ostream* out) {
    *out << "{" << seen.status << ", modal " << modal_text(seen.modal) << ", b kept " << seen.b_kept << ", clipboard "
         << seen.clipboard << "}";
  }
};

TEST(EditorDispatchKeys, RulesByKeyPhaseModifierAndTarget) {
  const EventModifiers ctrl{.ctrl = true};
  // The status a new editor starts with, no request, "b" still there and an empty clipboard: what
  // each key without a rule must leave.
  const KeySeen untouched{"ready", std::nullopt, true, 0};
  struct Case {
    const char* name;
    const char* target;
    SceneEventKind key;
    KeySeen seen;
  };
  // "b" is selected before each case; "main" is the active page.
  const Case cases[] = {
      {"f2 on the node tree renames the selection", "editor.tree", named_key("f2"),
       {"rename", ModalRequest{ModalRequest::Rename{NodeId{0}}}, true, 0}},
      {"f2 on the page tree renames the active page", "editor.page_tree", named_key("f2"),
       {"rename", ModalRequest{ModalRequest::Rename{NodeId{1}}}, true, 0}},
      {"a released f2 does nothing", "editor.tree", named_key("f2", KeyPhase::Release), untouched},
      {"f2 off the trees does nothing", "editor.canvas", named_key("f2"), untouched},
      {"delete on the canvas removes the selection", "editor.canvas", named_key("delete"),
       {"removed 1 node(s)", std::nullopt, false, 0}},
      {"delete on the node tree", "editor.tree", named_key("delete"), {"removed 1 node(s)", std::nullopt, false, 0}},
      {"a repeated delete does nothing", "editor.tree", named_key("delete", KeyPhase::Repeat), untouched},
      {"a released delete does nothing", "editor.tree", named_key("delete", KeyPhase::Release), untouched},
      {"delete on the page tree does nothing", "editor.page_tree", named_key("delete"), untouched},
      {"escape with no canvas drag does nothing", "editor.canvas", named_key("escape"), untouched},
      {"Ctrl+C copies whatever the target", "editor.status", character_key("c", KeyPhase::Press, ctrl),
       {"copied 1", std::nullopt, true, 1}},
      {"Shift does not matter to Ctrl+C", "editor.tabs",
       character_key("c", KeyPhase::Press, {.ctrl = true, .shift = true}), {"copied 1", std::nullopt, true, 1}},
      {"Ctrl+X cuts", "editor.canvas", character_key("x", KeyPhase::Press, ctrl),
       {"removed 1 node(s)", std::nullopt, false, 1}},
      {"Ctrl+V pastes", "editor.tree", character_key("v", KeyPhase::Press, ctrl),
       {"clipboard empty", std::nullopt, true, 0}},
      {"upper-case C is not c", "editor.canvas", character_key("C", KeyPhase::Press, ctrl), untouched},
      {"two characters are not one", "editor.canvas", character_key("cc", KeyPhase::Press, ctrl), untouched},
      {"c without Ctrl", "editor.canvas", character_key("c"), untouched},
      {"a repeated Ctrl+C", "editor.canvas", character_key("c", KeyPhase::Repeat, ctrl), untouched},
      {"a named key called c", "editor.canvas", named_key("c", KeyPhase::Press, ctrl), untouched},
  };
  // A new editor for each case, so a clipboard filled or a node deleted by one cannot reach the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DispatchWorld world;
    // Selected directly and not through a click, so the status is still "ready" when the key
    // arrives.
    world.app.document.select_node(world.doc("b"));
    ASSERT_TRUE(world.app.handle_editor_event(world.types, world.store, event_at(world.shell(c.target), c.key)));
    // Copied because the table is constant and was built before this editor existed, so it could
    // not hold real node ids.
    KeySeen expected = c.seen;
    // The cases name the renamed node by its place: 0 the selection, 1 the page.
    if (expected.modal) {
      // Works because the requests in the table are all renames; another kind would throw here. F2
      // on the node tree has 0 and becomes "b", on the page tree 1 and becomes "main", even though
      // "b" is the selection in both.
      auto& renamed = std::get<ModalRequest::Rename>(expected.modal->value);
      renamed.node = renamed.node == NodeId{0} ? world.doc("b") : world.doc("main");
    }
    const KeySeen seen{world.app.status, world.app.pending_modal,
                       world.app.document.scene.find_by_name("b").has_value(), world.app.clipboard.size()};
    EXPECT_EQ(seen, expected);
  }
}

// ---- text ----

TEST(EditorDispatchText, TheCanvasShortcutsAndNothingElsewhere) {
  // One editor for the whole test: each step starts from the request and status the one before
  // left.
  DispatchWorld world;
  EditorApp& app = world.app;
  // ASSERT_TRUE needs a function that returns nothing. When it fails it leaves only this lambda,
  // and the checks after the call still run.
  const auto send = [&](const char* target, std::string text) {
    ASSERT_TRUE(app.handle_editor_event(world.types, world.store, event_at(world.shell(target), typed(text))));
  };

  // No templates: said so, and a request already waiting stays.
  const ModalRequest waiting{ModalRequest::Rename{world.doc("a")}};
  // Put in by hand, so the test can tell a request that was left alone from one that was cleared
  // or replaced.
  app.pending_modal = waiting;
  send("editor.canvas", "b");
  EXPECT_EQ(app.status, "library empty");
  EXPECT_EQ(app.pending_modal, waiting);

  // Two templates on the library page, offered by name in name order.
  for (const char* name : {"lamp", "crate"}) {
    const NodeId added = app.document.scene
                             .add_typed_node(world.doc("library"), qartore::scene::default_node_type(), {0, 0, 0},
                                             {{0, 0, 0}, {1, 1, 1}}, {})
                             .value();
    (void)app.document.scene.node_mut(added)->set_attribute(AttributeId("node.name"), AttributeValue::string(name));
  }
  // Set back so that a "library empty" left from the first step is not taken for an answer to the
  // next ones.
  app.status = "ready";
  // One thing is wrong in each: the right text on the wrong widget, two characters instead of one,
  // and a capital letter.
  for (const auto& [target, text] : {std::pair{"editor.tree", "b"}, {"editor.canvas", "bb"}, {"editor.canvas", "B"}}) {
    send(target, text);
  }
  EXPECT_EQ(app.status, "ready") << "only a single \"b\" on the canvas opens the library";
  EXPECT_EQ(app.pending_modal, waiting);

  send("editor.canvas", "b");
  EXPECT_EQ(app.status, "pick library item");
  // The whole request is compared: target, title, and each option with its value. This time it
  // does replace the waiting rename.
  const ModalRequest library{ModalRequest::Choice{ChoicePickerRequest{
      ChoiceTarget{ChoiceTarget::LibraryPlacement{}},
      "library",
      {{"crate", AttributeValue::node_name("crate")}, {"lamp", AttributeValue::node_name("lamp")}}}}};
  EXPECT_EQ(app.pending_modal, library);
}

// ---- actions ----

struct ActionSeen {
  // The defaults describe the editor before any action, apart from the status, which the helper in
  // the test sets to "ready". A case therefore names only what its action changes, and whatever it
  // leaves out is checked to have stayed.
  std::string status;
  std::optional<ModalRequest> modal;
  std::uint32_t workspace = 0;
  std::int32_t kind_tab = 0;
  // True by default because each case highlights a row before it sends its events.
  bool highlighted = true;
  bool rescanned = false;
  std::int32_t sidebar = 32;
  // The label names what the next press will do, so it reads "Widen" while the sidebar is narrow.
  std::string width_button = "Widen results >";
  // Where the open menu's copy sits.
  std::optional<Vec3i> menu_at;
  // Empty when no list is open. The failure message prints only the number of entries, not their
  // texts.
  std::optional<std::vector<std::string>> dropdown;
  friend bool operator==(const ActionSeen&, const ActionSeen&) = default;
  friend void PrintTo(const ActionSeen& seen, std::ostream* out) {
    *out << "{" << seen.status << ", modal " << modal_text(seen.modal) << ", workspace " << seen.workspace
         << ", kind tab " << seen.kind_tab << ", highlighted " << seen.highlighted << ", rescanned " << seen.rescanned
         << ", sidebar " << seen.sidebar << " \"" << seen.width_button << "\", menu "
         << (seen.menu_at ? fmt::format("({}, {})", seen.menu_at->x, seen.menu_at->y) : "none") << ", dropdown "
         << (seen.dropdown ? std::to_string(seen.dropdown->size()) : "none") << "}";
  }
};

TEST(EditorDispatchActions, RulesByTarget) {
  struct Sent {
    const char* target;
    const char* text;
    std::int32_t index = -1;
  };
  struct Case {
    const char* name;
    std::vector<Sent> events;
    ActionSeen seen;
    // The shell root's width; 100 as the document has it.
    std::int32_t screen = 100;
  };
  // Applies a case's changes to a fresh set of defaults, so the table reads as a list of
  // differences.
  const auto seen = [](auto change) {
    ActionSeen made;
    made.status = "ready";
    change(made);
    return made;
  };
  // Widening takes half the screen within limits: 100 gives 50, 40 would give 20 and stays at 32,
  // 200 would give 100 and stops at 72. The label turns even at 40, where the width does not move,
  // so it follows the switch and not the columns. Row indexes count from 0 as in the fixture: 2 on
  // the page tree is "library", 3 on the node tree is "b".
  const std::vector<Case> cases{
      {"the sidebar widens to half the screen",
       {{"editor.asset_width", "", -1}},
       seen([](ActionSeen& s) { s.sidebar = 50, s.width_button = "< Narrow results"; })},
      {"and narrows again", {{"editor.asset_width", ""}, {"editor.asset_width", ""}}, seen([](ActionSeen&) {})},
      {"a narrow screen keeps 32 columns but relabels the button",
       {{"editor.asset_width", ""}},
       seen([](ActionSeen& s) { s.width_button = "< Narrow results"; }),
       40},
      {"a wide screen stops at 72 columns",
       {{"editor.asset_width", ""}},
       seen([](ActionSeen& s) { s.sidebar = 72, s.width_button = "< Narrow results"; }),
       200},
      {"a kind tab forgets the highlighted row",
       {{"editor.asset_kinds", "", 3}},
       seen([](ActionSeen& s) { s.kind_tab = 3, s.highlighted = false; })},
      {"fg asks for the brush's foreground",
       {{"editor.texture_fg", ""}},
       seen([](ActionSeen& s) { s.modal = ModalRequest{ModalRequest::BrushColor{false}}; })},
      {"bg asks for its background",
       {{"editor.texture_bg", ""}},
       seen([](ActionSeen& s) { s.modal = ModalRequest{ModalRequest::BrushColor{true}}; })},
      {"a workspace tab switches without a rescan",
       {{"editor.tabs", "", 2}},
       seen([](ActionSeen& s) { s.status = "texture tab", s.workspace = 2; })},
      {"the Assets tab rescans every time",
       {{"editor.tabs", "", 0}},
       seen([](ActionSeen& s) { s.status = "assets tab", s.highlighted = false, s.rescanned = true; })},
      {"a page tree row", {{"editor.page_tree", "select", 2}}, seen([](ActionSeen& s) { s.status = "page library"; })},
      {"a node tree row", {{"editor.tree", "select", 3}}, seen([](ActionSeen& s) { s.status = "selected b"; })},
      {"a menu bar button opens its menu right below it",
       {{"test.file_button", "menu.open"}},
       seen([](ActionSeen& s) { s.menu_at = Vec3i{0, 1, 0}; })},
      {"a select opens its list", {{"test.select", "gui.select.open"}},
       seen([](ActionSeen& s) { s.dropdown = std::vector<std::string>{"x", "y"}; })},
      {"the open request of a widget that is no select", {{"editor.teletext.prev", "gui.select.open"}},
       seen([](ActionSeen&) {})},
      {"an action of an unknown target", {{"editor.status", "editor.save"}}, seen([](ActionSeen&) {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DispatchWorld world;
    EditorApp& app = world.app;
    // The File menu's button and a select, named so the case can aim at them.
    const NodeId file_button = app.shell.node(world.shell("menu.file"))->parent().value();
    app.set_node_string(file_button, AttributeId("node.name"), "test.file_button");
    // Added straight under the shell's root and given two entries, which the opened list must
    // repeat in the same order.
    const NodeId select = app.add_shell_node(world.types, app.shell.root(), qartore::gui::select_type()).value();
    app.set_node_string(select, AttributeId("node.name"), "test.select");
    (void)app.shell.node_mut(select)->set_attribute(
        qartore::gui::attr_gui_items(), AttributeValue::list(qartore::attributes::KindIndex::String,
                                                             {AttributeValue::string("x"), AttributeValue::string("y")}));
    auto* root = app.shell.node_mut(app.shell.root());
    // The width is written into the layout directly, and the test draws no frame afterwards that
    // would lay the shell out at 100 again.
    root->set_layout_bounds(qartore::core::Box3i{{0, 0, 0}, {c.screen, 30, 1}});
    app.asset_highlight = 2;
    // Added after the editor has loaded, so it can only get into the asset list through a new
    // scan. The case for tab 0 starts in workspace 0 and must scan all the same; the one for tab 2
    // must not.
    world.store.files["scenes/late.json"] = "{}";

    // Sent in order to the same editor, which is how the second press on the width button narrows
    // the sidebar again.
    for (const Sent& sent : c.events) {
      ASSERT_TRUE(app.handle_editor_event(world.types, world.store,
                                          event_at(world.shell(sent.target), action(sent.text, sent.index))));
    }
    ActionSeen observed;
    observed.status = app.status;
    observed.modal = app.pending_modal;
    observed.workspace = app.active_workspace;
    observed.kind_tab = app.asset_kind_tab;
    observed.highlighted = app.asset_highlight.has_value();
    observed.rescanned = std::ranges::find(app.assets, path("scenes/late.json")) != app.assets.end();
    const auto* sidebar = app.shell.node(world.shell("editor.asset_sidebar"));
    // Read from the attribute, since without a new frame the laid-out size would still be the old
    // one. The fallback 0 matches no expected width, so a missing attribute fails the case.
    observed.sidebar = sidebar->attr_int(qartore::scene::attr_layout_fixed_main(), 0);
    observed.width_button =
        app.shell.node(world.shell("editor.asset_width"))->attr_string(qartore::gui::attr_gui_text(), "");
    if (app.open_context_menu) {
      // The open menu is a holder whose first child is the copy of the menu. The position is the
      // copy's own within the holder: column 0, row 1 for a button at the top left.
      const NodeId copy = app.shell.node(*app.open_context_menu)->children().front();
      observed.menu_at = app.shell.node(copy)->local_position();
    }
    if (app.open_dropdown) {
      // The entries come from the list that was opened, not from the select, so the case shows
      // they were carried over.
      observed.dropdown = app.shell.node(app.open_dropdown->list)->attr_string_list(qartore::gui::attr_gui_items());
    }
    EXPECT_EQ(observed, c.seen);
  }
}

// ---- pointers ----

struct PointerSeen {
  // The selection is compared by id and in order. The failure message gives only its size, so two
  // different nodes selected print alike.
  std::string status;
  std::vector<NodeId> selection;
  // Rows of the open menu: 7 the canvas's, 3 the page tree's.
  std::size_t menu_rows = 0;
  // The node the open menu acts on; empty when no menu is open, and also for the canvas menu
  // below.
  std::optional<NodeId> context_target;
  friend bool operator==(const PointerSeen&, const PointerSeen&) = default;
  friend void PrintTo(const PointerSeen& seen, std::ostream* out) {
    *out << "{" << seen.status << ", " << seen.selection.size() << " selected, menu rows " << seen.menu_rows
         << ", context " << (seen.context_target ? std::to_string(seen.context_target->value) : "none") << "}";
  }
};

TEST(EditorDispatchPointers, RulesByButtonPhaseAndTarget) {
  using P = PointerPhase;
  using B = PointerButton;
  struct Sent {
    const char* target;
    P phase;
    B button;
    qartore::core::Vec2i at{0, 0};
    EventModifiers modifiers{};
  };
  struct Case {
    const char* name;
    std::vector<Sent> events;
    // Names of the document nodes: selection, then the context target.
    std::string status;
    // Names, because the table is built before there is a document to take ids from; they are
    // looked up in each case's own editor.
    std::vector<const char*> selection;
    std::size_t menu_rows = 0;
    // Null means that no context target may be set.
    const char* context_target = nullptr;
  };
  // Most tree cases aim at y 3, the row of "b". With Ctrl held, press and release together must
  // toggle once: if both did, "b" would go in and out again and nothing would be selected. The
  // canvas press uses y 3 too, so if it were taken for a tree click it would show as a selection.
  const std::vector<Case> cases{
      {"a left click on a node row selects it",
       {{"editor.tree", P::Press, B::Primary, {2, 3}}, {"editor.tree", P::Release, B::Primary, {2, 3}}},
       "selected b",
       {"b"}},
      {"Ctrl toggles the row in",
       {{"editor.tree", P::Press, B::Primary, {2, 3}, {.ctrl = true}},
        {"editor.tree", P::Release, B::Primary, {2, 3}, {.ctrl = true}}},
       "1 selected",
       {"b"}},
      {"a page row", {{"editor.page_tree", P::Release, B::Primary, {1, 2}}}, "page library", {}},
      {"a right press does nothing", {{"editor.tree", P::Press, B::Secondary, {2, 3}}}, "ready", {}},
      {"a right release on a node row opens the node menu on it",
       {{"editor.tree", P::Release, B::Secondary, {2, 3}}},
       "selected b",
       {"b"},
       7,
       "b"},
      {"a right release on a page row opens the page menu",
       {{"editor.page_tree", P::Release, B::Secondary, {1, 2}}},
       "page library",
       {},
       3,
       "library"},
      {"a right release on the canvas opens the node menu",
       {{"editor.canvas", P::Release, B::Secondary, {30, 12}}},
       "ready",
       {},
       7},
      {"a left press on the canvas is the canvas's, not a tree click",
       {{"editor.canvas", P::Press, B::Primary, {0, 3}}},
       "selection cleared",
       {}},
      {"the middle button reaches no tree", {{"editor.tree", P::Release, B::Middle, {2, 3}}}, "ready", {}},
      {"nor does a move without a button", {{"editor.tree", P::Move, B::None, {2, 3}}}, "ready", {}},
      {"a click elsewhere does nothing", {{"editor.status", P::Release, B::Primary, {2, 0}}}, "ready", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DispatchWorld world;
    EditorApp& app = world.app;
    // Press and release go to the same editor one after the other, as one click.
    for (const Sent& sent : c.events) {
      ASSERT_TRUE(app.handle_editor_event(
          world.types, world.store,
          event_at(world.shell(sent.target), pointer(sent.phase, sent.button, sent.at, sent.modifiers))));
    }
    PointerSeen expected;
    expected.status = c.status;
    for (const char* name : c.selection) expected.selection.push_back(world.doc(name));
    expected.menu_rows = c.menu_rows;
    // Left empty for the canvas menu, which opens with its seven rows but on no node.
    if (c.context_target != nullptr) expected.context_target = world.doc(c.context_target);

    PointerSeen observed;
    observed.status = app.status;
    observed.selection = app.document.selection;
    if (app.open_context_menu) {
      // From the holder to the menu's copy to its rows. With no menu open the count stays 0, which
      // the cases without a menu expect.
      observed.menu_rows = app.shell.node(app.shell.node(*app.open_context_menu)->children().front())->children().size();
    }
    observed.context_target = app.context_target;
    EXPECT_EQ(observed, expected);
  }
}

// Kinds without rules, and values that are not text, pass through untouched.
TEST(EditorDispatchOtherKinds, ChangeNothing) {
  DispatchWorld world;
  EditorApp& app = world.app;
  // A text field is the target because these kinds could plausibly change it: a submitted text or
  // a new value for "gui.text" would end up in the asset search.
  const NodeId filter = world.shell("editor.asset_filter");
  // The message carries the text of an action but is not one, so nothing is saved. The new value
  // is the number 3 and not a text, so the search must not take it over. All three go to one
  // editor, and the checks after the loop cover them together.
  for (const SceneEventKind& kind :
       {message("editor.save"), SceneEventKind{SceneEventKind::Submit{"x"}},
        SceneEventKind{SceneEventKind::ValueChanged{"gui.text", AttributeValue(std::int32_t{3})}}}) {
    ASSERT_TRUE(app.handle_editor_event(world.types, world.store, event_at(filter, kind)));
  }
  EXPECT_EQ(app.status, "ready");
  EXPECT_EQ(app.asset_search, "");
}

}  // namespace

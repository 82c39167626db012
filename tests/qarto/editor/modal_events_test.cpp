// The open modal's share of widget events (per widget and event kind), the
// preview size a prompt reads, Escape's chain as far as it goes, and the
// host's quit.
#include <gtest/gtest.h>

#include <functional>

#include "qarto/editor/host/app.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/scene/event.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/node.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::ChoicePickerRequest;
using qarto::editor::ChoiceTarget;
using qarto::editor::ColorEditRequest;
using qarto::editor::ModalRequest;
using qartore::core::Size2i;
using qartore::render::Color;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;

// The text is trimmed, split at x, X, commas and spaces, and empty pieces are dropped; exactly two
// numbers must remain.
TEST(EditorPreviewSizeText, ReadsTwoNumbersWhateverTheSeparator) {
  struct Case {
    const char* text;
    std::optional<Size2i> size;
  };
  // "x80x24x" leaves 80 and 24, whereas "1x2x3" leaves three pieces and fails. A tab is trimmed at
  // the ends but does not separate, so "80x\t24" has a second piece that is no number. One sign is
  // accepted, "+-5" is not. 2147483648 is one above the 32-bit maximum. The last row uses a
  // multiplication sign and a typographic minus, which are not the ASCII characters. Sizes such as
  // 0x0 pass here; raising them to 1 is left to the commit.
  const Case cases[] = {
      {"80x24", Size2i{80, 24}},
      {"80 X 24", Size2i{80, 24}},
      {"80,24", Size2i{80, 24}},
      {"  80x24\t", Size2i{80, 24}},
      {"80xx24", Size2i{80, 24}},
      {"x80x24x", Size2i{80, 24}},
      {"0x0", Size2i{0, 0}},
      {"+5x-6", Size2i{5, -6}},
      {"-2147483648x2147483647", Size2i{INT32_MIN, INT32_MAX}},
      {"2147483648x1", std::nullopt},
      {"80", std::nullopt},
      {"1x2x3", std::nullopt},
      {"ax4", std::nullopt},
      {"80x\t24", std::nullopt},
      {"+-5x1", std::nullopt},
      {"5x", std::nullopt},
      {"", std::nullopt},
      {"0×−5", std::nullopt},
  };
  // The quotes make leading and trailing blanks visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(qarto::editor::parse_preview_size(c.text), c.size) << '"' << c.text << '"';
}

// An editor over the pages document with a label "title" in the main page.
struct EventStage {
  // `store` is declared before `app` and must stay so, because loading the editor reads the store
  // while the members are initialised.
  EventStage() : store(pages_store()), app(load_editor(store)) {
    const NodeId main = doc("main");
    qartore::scene::SceneRuntime events;
    // The label is added through the document's own command with the registry's attribute specs
    // for its type. EXPECT is used because an ASSERT cannot return from a constructor.
    EXPECT_TRUE(app.document.apply_command_with_registry(
        qartore::scene::SceneCommand::AddTypedNode{main, qartore::gui::label_type(),
                                                   editor_types().node_type_or_err(qartore::gui::label_type()).value()->specs},
        editor_types(), events));
    // The command appends, so the new label is the last child of "main". It gets its name
    // afterwards so that doc("title") can find it.
    const NodeId label = app.document.scene.node(main)->children().back();
    (void)app.document.scene.node_mut(label)->set_attribute(qartore::scene::attr_node_name(),
                                                            AttributeValue::string("title"));
    // Adding the label is setup and not an edit under test. With the flag cleared, a later dirty
    // check reflects just the event that was sent.
    app.document.dirty = false;
  }
  NodeId doc(std::string_view name) const { return app.document.scene.find_by_name(name).value(); }
  // Sets the request and flushes it, as the editor does. It also works while another modal is
  // open, which the new one then replaces.
  void mount(ModalRequest request) {
    app.pending_modal = std::move(request);
    const auto mounted = app.flush_pending_modal(editor_types(), gui);
    // The message is evaluated just when the check fails, so error() is not called on a successful
    // result.
    EXPECT_TRUE(mounted) << mounted.error().debug();
  }
  // Hands the event straight to the modal handler with the target given, without any hit testing.
  // The result has three outcomes: true when the modal took the event, false when it is not the
  // modal's, and an error when a commit failed.
  qarto::editor::EditorResult<bool> send(NodeId target, SceneEventKind kind) {
    return app.handle_modal_event(editor_types(), store, gui, SceneEvent{std::move(kind), qartore::core::EventId{1}, target});
  }
  TestStore store;
  EditorApp app;
  qartore::gui::GuiState gui;
};

// A named key without modifiers. The phase is a parameter because press and repeat act while
// release does not.
SceneEventKind event_key(const char* name, qartore::scene::KeyPhase phase = qartore::scene::KeyPhase::Press) {
  return SceneEventKind::Key{qartore::scene::Key::named(name), {}, phase};
}
// Both positions are left at zero, since these tests vary just the phase, the button and the
// target node.
SceneEventKind event_click(qartore::scene::PointerPhase phase, qartore::scene::PointerButton button) {
  return SceneEventKind::Pointer{{0, 0}, {0, 0}, phase, button, {}};
}

// A choice whose options are plain strings, for tests that care about the modal being open and not
// about what a pick would do.
ModalRequest event_choice(std::vector<std::string> labels) {
  return ModalRequest{ModalRequest::Choice{ChoicePickerRequest{ChoiceTarget{ChoiceTarget::PreviewSize{}}, "preview size",
                                                               qarto::editor::string_options_for(labels)}}};
}

TEST(EditorModalEvents, EachWidgetAndEventKind) {
  using qartore::scene::PointerButton;
  using qartore::scene::PointerPhase;
  // Which widget of the open modal an event goes to.
  enum class At { Input, List, Picker, Root, Frame };
  // `at` has to name a widget that the requested modal has: a rename has an input but no list.
  // `request` receives the stage so it can look up ids and prepare state before the modal is
  // mounted.
  struct Case {
    const char* name;
    std::function<ModalRequest(EventStage&)> request;
    At at;
    SceneEventKind kind;
    bool closes;
    std::string status;  // "" for unchanged
    std::function<void(EventStage&, const char*)> check;
  };
  const auto none = [](EventStage&, const char*) {};
  const auto rename_b = [](EventStage& s) { return ModalRequest{ModalRequest::Rename{s.doc("b")}}; };
  const auto size_prompt = [](EventStage&) { return ModalRequest{ModalRequest::CustomPreviewSize{}}; };
  // The rows are chosen so that outcomes differ: typing "X" keeps the two sizes and drops "off",
  // Enter on the first row turns the preview off, and row 1 sets 80x24.
  const auto choice = [](EventStage&) {
    return ModalRequest{ModalRequest::Choice{ChoicePickerRequest{
        ChoiceTarget{ChoiceTarget::PreviewSize{}}, "preview size",
        {{"off", AttributeValue(false)}, {"80x24", AttributeValue(Size2i{80, 24})},
         {"105x36", AttributeValue(Size2i{105, 36})}}}}};
  };
  // The two label attributes differ in type: gui.fg holds a plain colour and gui.bg an optional
  // one. The flag is captured by value because the returned function outlives this call.
  const auto colour_of = [](bool optional) {
    return [optional](EventStage& s) {
      return ModalRequest{ModalRequest::ColorEdit{ColorEditRequest{
          std::nullopt, "c", optional ? qartore::gui::attr_gui_bg() : qartore::gui::attr_gui_fg(), s.doc("title"),
          optional, std::nullopt}}};
    };
  };
  const auto title_colour = [](EventStage& s, const qartore::attributes::AttributeId& id) {
    return s.app.document.scene.node(s.doc("title"))->get_attribute(id).value();
  };
  // Submitting the input, picking a row, committing or clearing a colour and releasing the left
  // button on the backdrop all end the modal, even when the edit is refused or changes nothing:
  // "80" as a size closes the prompt and just leaves its message. Typing, key presses, slider
  // moves and other pointer events leave it open. In a choice modal the input doubles as the
  // filter, so arrow keys sent there move the list's highlight.
  const Case cases[] = {
      {"rename: submit renames", rename_b, At::Input, SceneEventKind::Submit{"bee"}, true, "renamed to bee",
       [](EventStage& s, const char* n) { EXPECT_TRUE(s.app.document.scene.find_by_name("bee")) << n; }},
      {"rename: a typed change waits", rename_b, At::Input,
       SceneEventKind::ValueChanged{"gui.text", AttributeValue::string("be")}, false, "", none},
      {"rename: a refused name keeps the refusal",
       [](EventStage&) { return ModalRequest{ModalRequest::Rename{NodeId{999999}}}; }, At::Input,
       SceneEventKind::Submit{"bee"}, true, "attribute edit failed", none},
      {"size: submit sets the preview", size_prompt, At::Input, SceneEventKind::Submit{" 80 X 24 "}, true,
       "preview 80x24", [](EventStage& s, const char* n) { EXPECT_EQ(s.app.preview_size, (Size2i{80, 24})) << n; }},
      {"size: zero is raised to one", size_prompt, At::Input, SceneEventKind::Submit{"0x0"}, true, "preview 1x1",
       none},
      {"size: a bad text tells the form", size_prompt, At::Input, SceneEventKind::Submit{"80"}, true,
       "preview size must be WIDTHxHEIGHT",
       [](EventStage& s, const char* n) { EXPECT_FALSE(s.app.preview_size) << n; }},
      {"size: a key waits", size_prompt, At::Input, event_key("enter"), false, "", none},
      {"filter: typing refilters", choice, At::Input, SceneEventKind::ValueChanged{"gui.text", AttributeValue::string("X")},
       false, "",
       [](EventStage& s, const char* n) { EXPECT_EQ(s.app.open_modal->options.size(), 2u) << n; }},
      {"filter: enter picks the highlight", choice, At::Input, SceneEventKind::Submit{""}, true, "preview off", none},
      {"filter: down moves the highlight", choice, At::Input, event_key("down"), false, "",
       [](EventStage& s, const char* n) {
         // The key goes to the filter input, yet the attribute that changes belongs to the list.
         EXPECT_EQ(s.app.shell.node(*s.app.open_modal->list)->attr_int(qartore::gui::attr_gui_selected(), -1), 1) << n;
       }},
      {"filter: a repeated down moves too", choice, At::Input, event_key("down", qartore::scene::KeyPhase::Repeat),
       false, "",
       [](EventStage& s, const char* n) {
         EXPECT_EQ(s.app.shell.node(*s.app.open_modal->list)->attr_int(qartore::gui::attr_gui_selected(), -1), 1) << n;
       }},
      {"filter: a released down does not", choice, At::Input, event_key("down", qartore::scene::KeyPhase::Release),
       false, "",
       [](EventStage& s, const char* n) {
         // Release has to be ignored, or one tap of the key would move the highlight twice.
         EXPECT_EQ(s.app.shell.node(*s.app.open_modal->list)->attr_int(qartore::gui::attr_gui_selected(), -1), 0) << n;
       }},
      {"filter: typed text is the input's own", choice, At::Input, SceneEventKind::Text{"a"}, false, "", none},
      {"list: a picked row commits", choice, At::List, SceneEventKind::Action{"", 1}, true, "preview 80x24", none},
      {"list: a key waits", choice, At::List, event_key("down"), false, "", none},
      {"picker: a colour for a plain colour", colour_of(false), At::Picker,
       SceneEventKind::ValueChanged{"commit", AttributeValue(Color{1, 2, 3})}, true, "edited colour",
       [title_colour](EventStage& s, const char* n) {
         // The plain attribute stores the colour just as the picker sent it.
         EXPECT_EQ(title_colour(s, qartore::gui::attr_gui_fg()), AttributeValue(Color{1, 2, 3})) << n;
       }},
      {"picker: a colour for an optional colour", colour_of(true), At::Picker,
       SceneEventKind::ValueChanged{"commit", AttributeValue(Color{1, 2, 3})}, true, "edited colour",
       [title_colour](EventStage& s, const char* n) {
         // The picker sends a plain colour here too; it has to be wrapped as an optional colour
         // before it is written, because that is the type this attribute holds.
         EXPECT_EQ(title_colour(s, qartore::gui::attr_gui_bg()),
                   AttributeValue(qartore::render::OptionalColor(Color{1, 2, 3})))
             << n;
       }},
      {"picker: clearing a plain colour changes nothing", colour_of(false), At::Picker,
       SceneEventKind::ValueChanged{"clear", AttributeValue(qartore::render::OptionalColor())}, true, "",
       [](EventStage& s, const char* n) { EXPECT_FALSE(s.app.document.dirty) << n; }},
      {"picker: clearing an optional colour", colour_of(true), At::Picker,
       SceneEventKind::ValueChanged{"clear", AttributeValue(qartore::render::OptionalColor())}, true, "edited colour",
       [](EventStage& s, const char* n) { EXPECT_TRUE(s.app.document.dirty) << n; }},
      {"picker: the picker's own slider moves wait", colour_of(false), At::Picker,
       SceneEventKind::ValueChanged{"r", AttributeValue(std::int32_t{3})}, false, "", none},
      {"picker: the brush background",
       [](EventStage& s) {
         // A playback is started so that the check can see it being stopped.
         s.app.texture.playback.emplace();
         return ModalRequest{ModalRequest::BrushColor{true}};
       },
       At::Picker, SceneEventKind::ValueChanged{"commit", AttributeValue(Color{4, 5, 6})}, true, "brush colour set",
       [](EventStage& s, const char* n) {
         // The request's true selects the background; the foreground must stay empty.
         EXPECT_EQ(s.app.texture.brush.bg, (Color{4, 5, 6})) << n;
         EXPECT_FALSE(s.app.texture.brush.fg) << n;
         EXPECT_FALSE(s.app.texture.playback) << n << ": the frame preview stops";
       }},
      {"picker: the brush foreground cleared",
       [](EventStage& s) {
         // Set beforehand so that clearing has something to remove.
         s.app.texture.brush.fg = Color{1, 1, 1};
         return ModalRequest{ModalRequest::BrushColor{false}};
       },
       At::Picker, SceneEventKind::ValueChanged{"clear", AttributeValue(qartore::render::OptionalColor())}, true,
       "brush colour set", [](EventStage& s, const char* n) { EXPECT_FALSE(s.app.texture.brush.fg) << n; }},
      {"backdrop: a left release cancels", choice, At::Root, event_click(PointerPhase::Release, PointerButton::Primary),
       true, "cancelled", none},
      {"backdrop: a press waits", choice, At::Root, event_click(PointerPhase::Press, PointerButton::Primary), false, "",
       none},
      {"backdrop: a right release waits", choice, At::Root,
       event_click(PointerPhase::Release, PointerButton::Secondary), false, "", none},
      {"frame: a click there does nothing", choice, At::Frame,
       event_click(PointerPhase::Release, PointerButton::Primary), false, "", none},
  };
  for (const Case& c : cases) {
    EventStage stage;
    stage.mount(c.request(stage));
    // A reference into the open modal. Everything needed from it is read before the event is sent,
    // since a closing event destroys what it refers to.
    const auto& modal = *stage.app.open_modal;
    // The root's first child is the frame around the widgets; the root itself acts as the
    // backdrop.
    const NodeId frame = stage.app.shell.node(modal.root)->children().front();
    // Just the chosen branch is evaluated, so widgets this modal lacks are not dereferenced.
    const NodeId target = c.at == At::Input ? *modal.input
                          : c.at == At::List  ? *modal.list
                          : c.at == At::Picker ? *modal.picker
                          : c.at == At::Root   ? modal.root
                                               : frame;
    const auto taken = stage.send(target, c.kind);
    ASSERT_TRUE(taken) << c.name << ": " << taken.error().debug();
    // True even where nothing happens: events inside the modal count as handled, including those
    // it ignores.
    EXPECT_TRUE(*taken) << c.name;
    EXPECT_EQ(stage.app.open_modal.has_value(), !c.closes) << c.name;
    // The focused widget belonged to the modal, so focus must not be left pointing at it once the
    // modal has closed.
    if (c.closes) {
      EXPECT_FALSE(stage.gui.focused) << c.name;
    }
    EXPECT_EQ(stage.app.status, c.status.empty() ? "ready" : c.status) << c.name;
    c.check(stage, c.name);
  }
}

// In this test, comparing with false means a successful answer of "not mine", while EXPECT_FALSE
// on the result itself means an error.
TEST(EditorModalEvents, OutsideTheModalAndFailingPicks) {
  EventStage stage;
  // No modal: nothing is the modal's.
  EXPECT_EQ(stage.send(shell_node(stage.app, "editor.tabs"), event_key("down")), false);

  // An open modal does not claim events aimed at other widgets, and such an event does not close
  // it either.
  stage.mount(event_choice({"a"}));
  EXPECT_EQ(stage.send(shell_node(stage.app, "editor.tabs"), event_key("down")), false);
  EXPECT_TRUE(stage.app.open_modal);

  // A pick that fails is the batch's error, and the modal stays open.
  stage.app.pending_modal = ModalRequest{ModalRequest::Choice{ChoicePickerRequest{
      ChoiceTarget{ChoiceTarget::AddChild{NodeId{999999}, std::nullopt}}, "add child",
      qarto::editor::node_type_options(stage.app.node_type_choices)}}};
  ASSERT_TRUE(stage.app.flush_pending_modal(editor_types(), stage.gui));
  // An error and not a plain false: the parent does not exist, so adding the child fails.
  EXPECT_FALSE(stage.send(*stage.app.open_modal->list, SceneEventKind::Action{"", 0}));
  // Enter in the filter commits the highlighted row and so runs into the same error. The modal is
  // still open after both attempts.
  EXPECT_FALSE(stage.send(*stage.app.open_modal->input, SceneEventKind::Submit{""}));
  EXPECT_TRUE(stage.app.open_modal);

  // "custom..." closes the list and asks for the prompt, which the next flush mounts.
  stage.mount(ModalRequest{ModalRequest::Choice{ChoicePickerRequest{
      ChoiceTarget{ChoiceTarget::PreviewSize{}}, "preview size",
      {{"custom...", AttributeValue::string("custom")}}}}});
  // Closing the list must not drop the prompt's request, which the same pick has just left
  // pending.
  ASSERT_TRUE(stage.send(*stage.app.open_modal->list, SceneEventKind::Action{"", 0}));
  EXPECT_FALSE(stage.app.open_modal);
  EXPECT_EQ(stage.app.status, "custom preview size");
  ASSERT_TRUE(stage.app.flush_pending_modal(editor_types(), stage.gui));
  // No preview size is set at this point, and the prompt starts with 120x40.
  EXPECT_EQ(stage.app.shell.node(*stage.app.open_modal->input)->attr_string(qartore::gui::attr_gui_text(), ""),
            "120x40");
}

// One call takes away one layer. The answer is false while something was cancelled and true once
// nothing is left.
TEST(EditorBack, CancelsTheInnermostThingFirst) {
  EventStage stage;
  auto& app = stage.app;
  auto& types = editor_types();
  // Renders the shell once before drop-downs and menus are opened from its widgets.
  ASSERT_TRUE(app.sync_and_render(types, 100, 30));
  // A failed call is reported here and then counted as false, so the test carries on without
  // reading a missing value.
  const auto back = [&] {
    auto done = app.handle_back(types, stage.gui);
    EXPECT_TRUE(done) << done.error().debug();
    return done.value_or(false);
  };

  // A drop-down over a modal goes first, then the modal.
  stage.mount(event_choice({"a", "b"}));
  // Anchored to the modal's own input, so that two layers are open at once.
  ASSERT_TRUE(app.open_dropdown_for_source(types, *app.open_modal->input, qarto::editor::string_options_for({"x"})));
  // Copied now because open_dropdown is empty after the cancel, and the test still has to check
  // that the node has left the shell.
  const NodeId dropdown = app.open_dropdown->root;
  // Reset so that an unchanged "ready" proves the drop-down goes without a message; cancelling the
  // modal does report "cancelled".
  app.status = "ready";
  EXPECT_FALSE(back());
  EXPECT_FALSE(app.open_dropdown);
  EXPECT_FALSE(app.shell.node(dropdown));
  EXPECT_TRUE(app.open_modal);
  EXPECT_EQ(app.status, "ready");
  EXPECT_FALSE(back());
  EXPECT_FALSE(app.open_modal);
  EXPECT_EQ(app.status, "cancelled");

  // A context menu, over a modal too.
  stage.mount(event_choice({"a"}));
  ASSERT_TRUE(app.open_menu(types, shell_node(app, "menu.file"), 0, 1));
  const NodeId menu = *app.open_context_menu;
  // Focus is put on the menu so that the test can see it released when the menu's node is removed.
  stage.gui.set_focused(menu);
  app.status = "ready";
  EXPECT_FALSE(back());
  EXPECT_FALSE(app.open_context_menu);
  EXPECT_FALSE(app.shell.node(menu));
  EXPECT_FALSE(stage.gui.focused);
  EXPECT_TRUE(app.open_modal);
  EXPECT_EQ(app.status, "ready");
  // The modal underneath was untouched by the first call and goes with the second.
  EXPECT_FALSE(back());
  EXPECT_FALSE(app.open_modal);

  // The asset filter on the Assets workspace, then nothing left.
  const NodeId filter = shell_node(app, "editor.asset_filter");
  // The filter's state lives in two places, the app's search text and highlight and the widget's
  // text and caret, and clearing has to reset them together. The caret 3 sits at the end of "spr"
  // and would lie past the end of an emptied text.
  app.asset_search = "spr";
  app.asset_highlight = 2;
  app.set_node_string(filter, qartore::gui::attr_gui_text(), "spr");
  app.set_node_int(filter, qartore::gui::attr_gui_caret(), 3);
  EXPECT_FALSE(back());
  EXPECT_EQ(app.status, "filter cleared");
  EXPECT_EQ(app.asset_search, "");
  EXPECT_FALSE(app.asset_highlight);
  // The fallback "?" tells a text that is empty from one that is missing.
  EXPECT_EQ(app.shell.node(filter)->attr_string(qartore::gui::attr_gui_text(), "?"), "");
  EXPECT_EQ(app.shell.node(filter)->attr_int(qartore::gui::attr_gui_caret(), -1), 0);
  EXPECT_TRUE(back()) << "nothing to cancel";

  // The filter is only the Assets workspace's to clear.
  app.asset_search = "spr";
  // The search text is set again, but another workspace is active, so back has nothing to cancel
  // and the text survives.
  app.active_workspace = 1;
  EXPECT_TRUE(back());
  EXPECT_EQ(app.asset_search, "spr");
}

// The answer true means the host may quit now. With unsaved work it is false, and the decision
// arrives later through quit_confirmed.
TEST(EditorQuit, AsksAboutUnsavedWorkAtOnce) {
  auto& types = editor_types();
  {
    EventStage stage;
    auto quit = stage.app.request_quit(types, stage.store, stage.gui);
    ASSERT_TRUE(quit) << quit.error().debug();
    EXPECT_TRUE(*quit) << "nothing unsaved";
  }
  {
    EventStage stage;
    stage.app.document.dirty = true;
    auto quit = stage.app.request_quit(types, stage.store, stage.gui);
    ASSERT_TRUE(quit) << quit.error().debug();
    EXPECT_FALSE(*quit);
    // request_quit mounts the question itself and does not leave it pending, so nothing is waiting
    // for a later flush.
    ASSERT_TRUE(stage.app.open_modal) << "the question is on screen before the next batch";
    EXPECT_FALSE(stage.app.pending_modal);
    EXPECT_EQ(stage.app.status, "unsaved changes in scenes/doc.json");
    // The order of the rows matters further down, where row 1 is picked by its index.
    EXPECT_EQ(stage.app.shell.node(*stage.app.open_modal->list)->attr_string_list(qartore::gui::attr_gui_items()),
              (std::vector<std::string>{"save and quit", "quit without saving", "cancel"}));
    // Focus goes to the filter input, so the keyboard works on the question at once.
    EXPECT_EQ(stage.gui.focused, stage.app.open_modal->input);

    // Asking again while the question is open does nothing.
    const auto open = stage.app.open_modal;
    // Reset so that a repeated "unsaved changes" message would be noticed.
    stage.app.status = "ready";
    quit = stage.app.request_quit(types, stage.store, stage.gui);
    ASSERT_TRUE(quit);
    EXPECT_FALSE(*quit);
    EXPECT_EQ(stage.app.open_modal, open);
    EXPECT_EQ(stage.app.status, "ready");

    // "quit without saving" through the list: the flag the batch's end reads.
    ASSERT_TRUE(stage.send(*stage.app.open_modal->list, SceneEventKind::Action{"", 1}));
    // The event handler closes the modal and the commit raises the flag; the document was not
    // saved on the way.
    EXPECT_TRUE(stage.app.quit_confirmed);
    EXPECT_FALSE(stage.app.open_modal);
  }
}

}  // namespace

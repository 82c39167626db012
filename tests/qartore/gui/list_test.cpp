// Lists, asset pickers, tabs, menu bars and context menus: every answer to
// keys and clicks compared whole (at the ends, without items, with a font
// three rows high, with extreme offsets), the tab spans, golden frames with
// their colours, the menus' layouts and the context menu's render boundary
// through the renderer, and a seeded random walk of keys and clicks.
#include <gtest/gtest.h>

#include <random>

#include "qartore/attributes/access.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/gui/panel.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qartore/gui/gui_scene.hpp"
#include "tests/qartore/gui/widget_events.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace gui_test {
namespace {

using scene::EventResponse;
using scene::KeyPhase;
using scene::PointerButton;
using scene::PointerPhase;
using scene::SceneCommand;
using scene::SceneEvent;
using scene::SceneEventKind;

// Built from the source directory given at compile time, so the golden frames are found whatever
// directory the test runs in.
const std::filesystem::path list_golden = std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qartore/gui/frames_golden";

// A figlet font three rows high: every letter, "M" and the space is its own
// character on each row.
std::shared_ptr<resources::RenderResources> tall_font_resources() {
  // Each glyph is given as its three rows from top to bottom. The number of rows has to agree with
  // the height in the font's header below.
  std::map<char32_t, std::vector<std::string>> glyphs;
  for (char32_t c = U'a'; c <= U'z'; ++c) {
    const std::string letter(1, static_cast<char>(c));
    glyphs[c] = {letter, letter, letter};
  }
  glyphs[U'M'] = {"M", "M", "M"};
  // The header names "$" as the font's hard blank, which prints as a space but keeps its column.
  // The space glyph is therefore one column wide, like the letters.
  glyphs[U' '] = {"$", "$", "$"};
  auto store = std::make_unique<cache_test::MemoryStore>();
  // The first 3 after the signature is the glyph height, from which the three-row lines in the
  // tests follow. The -1 asks for full-width layout, so neighbouring letters are not pushed into
  // each other.
  store->add("fonts/tall.flf", font_files::font_text("flf2a$ 3 3 6 -1 0", {}, glyphs, 3));
  auto resources = std::make_shared<resources::RenderResources>(std::move(store), render::OutputColorMode::Truecolor);
  resources->insert_font("tall", text::Font::asset(assets::AssetPath::unchecked("fonts/tall.flf")));
  return resources;
}

// Moving the selection writes one attribute and sends no Action. This is what tells the arrow keys
// of a list from enter, space or a click.
EventResponse selects(NodeId node, std::int32_t index) {
  return {{SceneCommand::SetAttribute{node, gui::attr_gui_selected(), AttributeValue(index)}}, true};
}
// The selection is written before the Action is sent, and both carry the same index. The name is
// empty because the widgets here have no action set.
EventResponse activates(NodeId node, std::int32_t index) {
  return {{SceneCommand::SetAttribute{node, gui::attr_gui_selected(), AttributeValue(index)},
           SceneCommand::EmitEvent{SceneEventKind::Action{"", index}, node}},
          true};
}
// The hover is written but the event is not marked as handled, so a pointer move still travels on
// to other nodes.
EventResponse hovers(NodeId node, std::int32_t index) {
  return {{SceneCommand::SetAttribute{node, gui::attr_gui_hovered(), AttributeValue(index)}}, false};
}
// Handled without commands: the widget keeps the event although there is no item to act on, as for
// enter on an empty list or a click below the last item.
const EventResponse taken{{}, true};
const EventResponse passed{};

struct ListScene : GuiScene {
  // Selection and offset are stored as given, without being fitted to the entries. The tests use
  // this to start from states such as item 7 of three or a negative selection.
  NodeId widget(const NodeTypeId& type, std::vector<std::string_view> entries, std::int32_t selected = 0,
                std::int32_t offset = 0, core::Box3i bounds = box(0, 0, 12, 6)) {
    const NodeId node = add(type, bounds);
    set(node, gui::attr_gui_items(), attributes::string_list_value(gui::attr_gui_items(), entries).second);
    set(node, gui::attr_gui_selected(), AttributeValue(selected));
    set(node, gui::attr_gui_offset(), AttributeValue(offset));
    return node;
  }
};

SceneEvent character(NodeId target, const char* text, KeyPhase phase = KeyPhase::Press) {
  return key_event(target, scene::Key::character(text), phase);
}
// Release is the phase that counts as a click for these widgets; a press on a list passes through
// unanswered.
SceneEvent release_at(NodeId target, core::Vec2i at, PointerButton button = PointerButton::Primary) {
  return pointer_event(target, at, PointerPhase::Release, button);
}
// A move with no button held. The row that drags with the primary button builds its event itself.
SceneEvent move_to(NodeId target, core::Vec2i at) {
  return pointer_event(target, at, PointerPhase::Move, PointerButton::None);
}

// The handler is called directly and its commands are not applied, so rows sharing a node do not
// affect one another.
TEST(GuiList, ListAnswersWhole) {
  ListScene s;
  const auto resources = tall_font_resources();
  const NodeId empty = s.widget(gui::list_type(), {});
  // Selection 7 of three items is read as the last one, index 2: up goes to 1, down stays at 2 and
  // enter activates 2.
  const NodeId three = s.widget(gui::list_type(), {"a", "b", "c"}, 7);
  // With an offset of 2, row 0 shows item 2 and row 1 item 3. Row 5 would be item 7 of four, so
  // that click is taken but activates nothing.
  const NodeId middle = s.widget(gui::list_type(), {"a", "b", "c", "d"}, 1, 2);
  const NodeId picker = s.widget(gui::asset_picker_type(), {"a", "b", "c", "d"}, 0, 2);
  // Covers both extremes. The selection -4 is read as 0, so down gives 1, and a click on row 5
  // adds 5 to the largest 32-bit offset.
  const NodeId far = s.widget(gui::list_type(), {"a", "b"}, -4, std::numeric_limits<std::int32_t>::max());
  const NodeId tall = s.widget(gui::list_type(), {"a", "b", "c", "d", "e"}, 0, 1);
  s.set(tall, gui::attr_gui_font(), AttributeValue::string("tall"));
  const struct {
    const char* name;
    NodeId node;
    SceneEvent event;
    EventResponse expected;
  } cases[] = {
      {"no items: enter", empty, named_key_event(empty, "enter"), taken},
      {"no items: space", empty, character(empty, " "), taken},
      {"no items: down selects 0", empty, named_key_event(empty, "down"), selects(empty, 0)},
      {"no items: end selects 0", empty, named_key_event(empty, "end"), selects(empty, 0)},
      {"no items: a click", empty, release_at(empty, {0, 0}), taken},
      {"past the end: up from the last", three, named_key_event(three, "up"), selects(three, 1)},
      {"past the end: down stays on the last", three, named_key_event(three, "down"), selects(three, 2)},
      {"past the end: enter activates the last", three, named_key_event(three, "enter"), activates(three, 2)},
      {"home", three, named_key_event(three, "home"), selects(three, 0)},
      {"end", middle, named_key_event(middle, "end"), selects(middle, 3)},
      {"up on repeat", middle, named_key_event(middle, "up", KeyPhase::Repeat), selects(middle, 0)},
      {"space activates", middle, character(middle, " "), activates(middle, 1)},
      {"release of a key", middle, named_key_event(middle, "down", KeyPhase::Release), passed},
      {"left is not a list's", middle, named_key_event(middle, "left"), passed},
      {"right is not a list's", middle, named_key_event(middle, "right"), passed},
      {"another name", middle, named_key_event(middle, "page_down"), passed},
      {"another character", middle, character(middle, "j"), passed},
      {"two spaces", middle, character(middle, "  "), passed},
      {"click on row 0 below the offset", middle, release_at(middle, {0, 0}), activates(middle, 2)},
      {"the column is not looked at", middle, release_at(middle, {-30, 1}), activates(middle, 3)},
      {"click past the items", middle, release_at(middle, {0, 5}), taken},
      {"click above the list", middle, release_at(middle, {0, -1}), taken},
      {"press", middle, pointer_event(middle, {0, 0}, PointerPhase::Press), passed},
      {"move", middle, move_to(middle, {0, 0}), passed},
      {"secondary release", middle, release_at(middle, {0, 0}, PointerButton::Secondary), passed},
      {"wheel", middle, pointer_event(middle, {0, 0}, PointerPhase::Scroll), passed},
      {"asset picker alike", picker, release_at(picker, {0, 1}), activates(picker, 3)},
      {"asset picker ignores left", picker, named_key_event(picker, "left"), passed},
      // The offset plus the row is formed in 64 bits: no wrap to a negative index.
      {"huge offset", far, release_at(far, {0, 5}), taken},
      {"negative selection moves from 0", far, named_key_event(far, "down"), selects(far, 1)},
      {"three-row rows: row 4 is the second", tall, release_at(tall, {0, 4}), activates(tall, 2)},
      {"three-row rows: row 2 is the first", tall, release_at(tall, {0, 2}), activates(tall, 1)},
      {"text events pass", middle, event(middle, SceneEventKind::Submit{"x"}), passed},
  };
  // The context holds a plain pointer to the resources, so the shared pointer above has to stay
  // alive while the context is in use. Without the resources the tall font could not be measured.
  const RenderContext context = context_with(resources.get());
  for (const auto& c : cases)
    EXPECT_EQ(gui::handle_selectable_list_event(s.node(c.node), c.event, context), c.expected) << c.name;
  // The height follows the node's own font attribute: with the same resources, the list that names
  // the tall font gets 3 and the one that names none gets 1.
  EXPECT_EQ(gui::gui_text_line_height(s.node(tall), context), 3);
  EXPECT_EQ(gui::gui_text_line_height(s.node(middle), context), 1);
}

// Tabs differ from lists in that moving also activates: left, right, up, down, home and end send
// an Action along with the new selection, even when the selection stays where it was.
TEST(GuiList, TabsAnswerWhole) {
  ListScene s;
  const NodeId tabs = s.widget(gui::tabs_type(), {"a", "bc"}, 1);
  const NodeId none = s.widget(gui::tabs_type(), {});
  // Selection 9 is read as the last tab, so left goes to 1. A tab is as wide as its caption plus
  // two columns, which puts the three tabs at columns 0 to 2, 3 to 5 and 6 to 8.
  const NodeId three = s.widget(gui::tabs_type(), {"x", "y", "z"}, 9);
  // The hover starts on the middle tab. A move to column 4 stays on it and writes nothing, while
  // column 0 changes the hover to 0, column 7 to 2 and column 40 to -1, meaning no tab.
  s.set(three, gui::attr_gui_hovered(), AttributeValue(1));
  const struct {
    const char* name;
    NodeId node;
    SceneEvent event;
    EventResponse expected;
  } cases[] = {
      {"right at the end re-activates", tabs, named_key_event(tabs, "right"), activates(tabs, 1)},
      {"down as right", tabs, named_key_event(tabs, "down"), activates(tabs, 1)},
      {"left", tabs, named_key_event(tabs, "left"), activates(tabs, 0)},
      {"up as left", tabs, named_key_event(tabs, "up"), activates(tabs, 0)},
      {"home", tabs, named_key_event(tabs, "home"), activates(tabs, 0)},
      {"end", three, named_key_event(three, "end"), activates(three, 2)},
      {"left from past the end", three, named_key_event(three, "left"), activates(three, 1)},
      {"enter", tabs, named_key_event(tabs, "enter"), activates(tabs, 1)},
      {"another name", tabs, named_key_event(tabs, "tab"), passed},
      {"no tabs: right", none, named_key_event(none, "right"), taken},
      {"no tabs: space", none, character(none, " "), taken},
      // "a" spans columns 0 … 2 and "bc" 3 … 6.
      {"click on the first", tabs, release_at(tabs, {2, 0}), activates(tabs, 0)},
      {"click on the second", tabs, release_at(tabs, {3, 3}), activates(tabs, 1)},
      {"click past the tabs", tabs, release_at(tabs, {7, 0}), taken},
      {"click before them", tabs, release_at(tabs, {-1, 0}), taken},
      {"secondary click", tabs, release_at(tabs, {0, 0}, PointerButton::Secondary), passed},
      // Moves write the hover when it changes and always travel on.
      {"move onto a tab", three, move_to(three, {0, 0}), hovers(three, 0)},
      {"move within the hovered tab", three, move_to(three, {4, 0}), passed},
      {"move off the tabs", three, move_to(three, {40, 0}), hovers(three, -1)},
      {"move with the button held", three,
       pointer_event(three, {7, 0}, PointerPhase::Move, PointerButton::Primary), hovers(three, 2)},
  };
  // The empty context carries no resources, so the spans are those of plain text.
  for (const auto& c : cases)
    EXPECT_EQ(gui::handle_selectable_list_event(s.node(c.node), c.event, {}), c.expected) << c.name;

  // Checks the columns on both sides of each border: 2 and 3 between the tabs, 6 and 7 at the end.
  // A column outside the tabs gives no index, not the nearest tab.
  const std::pair<std::int32_t, std::optional<std::int32_t>> spans[] = {
      {-1, std::nullopt}, {0, 0}, {2, 0}, {3, 1}, {6, 1}, {7, std::nullopt}, {1000, std::nullopt}};
  for (const auto& [column, index] : spans)
    EXPECT_EQ(gui::index_from_tab_position(s.node(tabs), column, {}), index) << column;
}

// An index outside the items must not reach the selection attribute or an Action. The call still
// counts as handled, so the click goes no further.
TEST(GuiList, SelectAndActivateStaysAmongTheItems) {
  ListScene s;
  const NodeId list = s.widget(gui::list_type(), {"a", "b"});
  EXPECT_EQ(gui::select_and_activate(s.node(list), list, 1), activates(list, 1));
  // One below the first item, one past the last, and the largest index there is.
  for (const std::int32_t outside : {-1, 2, std::numeric_limits<std::int32_t>::max()})
    EXPECT_EQ(gui::select_and_activate(s.node(list), list, outside), taken) << outside;
  // Addressed to the target, which need not be the node itself.
  EXPECT_EQ(gui::select_and_activate(s.node(list), NodeId{77}, 0), activates(NodeId{77}, 0));
}

// The layer must hold a value and a buffer, since neither is checked here. The result is a
// reference into the layer, so a layer made inside a call's argument can be used only until that
// call ends.
const render::Buffer& layer_buffer(const std::optional<LayerRequest>& layer) { return *layer->buffer; }

TEST(GuiList, GoldenListsTabsAndMenus) {
  ListScene s;
  const auto resources = tall_font_resources();
  const RenderContext with_font = context_with(resources.get());
  // Scrolled by one, the selected row's bar cut by the bottom edge.
  const NodeId tall = s.widget(gui::list_type(), {"ab", "cd", "ef", "gh", "ij"}, 3, 1, box(0, 0, 6, 7));
  s.set(tall, gui::attr_gui_font(), AttributeValue::string("tall"));
  s.set(tall, gui::attr_gui_fg(), AttributeValue(red));
  // Of the seven rows, item 1 takes rows 0 to 2 and item 2 rows 3 to 5. The selected item 3 starts
  // on row 6, so only the first of its three rows fits.
  const auto tall_layer = gui::render_list(s.node(tall), with_font);
  // Stops the test when nothing was drawn, because layer_buffer reads the layer without looking.
  ASSERT_TRUE(tall_layer);
  render::expect_golden_coloured_frame(list_golden, "list_tall_scrolled", layer_buffer(tall_layer));

  // Plain rows cut with "…"; a selection past the items highlights nothing.
  const NodeId plain = s.widget(gui::list_type(), {"short", "a long path name", "x"}, 1, 0, box(0, 0, 8, 4));
  s.set(plain, gui::attr_gui_bg(), AttributeValue(render::OptionalColor()));
  // Drawing treats a selection past the items differently from the keys: the keys read it as the
  // last item, while here no row is highlighted.
  const NodeId beyond = s.widget(gui::asset_picker_type(), {"a", "b"}, 5, 0, box(0, 0, 4, 3));
  render::expect_golden_coloured_frame(list_golden, "list_plain_cut", layer_buffer(gui::render_list(s.node(plain), {})));
  render::expect_golden_coloured_frame(list_golden, "list_selection_past_items",
                                       layer_buffer(gui::render_list(s.node(beyond), {})));

  // Tab 1 selected; tab 2 under the pointer where the hover attribute says so.
  const NodeId tabs = s.widget(gui::tabs_type(), {"File", "Edit", "View", "Help"}, 1, 0, box(0, 0, 22, 1));
  // The hover attribute and the context's hover flag are varied apart. In the last row the
  // attribute still names tab 2 while the flag is off, as after the pointer has left the widget.
  // With two columns added to each caption the tabs need 24 columns, two more than the box has.
  const struct {
    const char* name;
    bool focused, hover_flag;
    std::int32_t hovered;
  } looks[] = {
      {"tabs_focused", true, false, -1},
      {"tabs_unfocused", false, false, -1},
      {"tabs_hovered", false, true, 2},
      {"tabs_hover_flag_clear", false, false, 2},
  };
  // The same node is used for each look, so its hover attribute is written every time, including
  // the -1 that clears it.
  for (const auto& look : looks) {
    s.set(tabs, gui::attr_gui_hovered(), AttributeValue(look.hovered));
    render::expect_golden_coloured_frame(
        list_golden, look.name,
        layer_buffer(gui::render_tabs(s.node(tabs), context_with(nullptr, 0.0f, look.focused, look.hover_flag))));
  }

  const NodeId bar = s.add(gui::menu_bar_type(), box(0, 0, 5, 1));
  render::expect_golden_coloured_frame(list_golden, "menu_bar", layer_buffer(gui::render_menu_bar(s.node(bar), {})));
  // Without a background colour the fill has its own golden frame. The filling function is called
  // directly here, not through render_menu_bar.
  s.set(bar, gui::attr_gui_bg(), AttributeValue(render::OptionalColor()));
  render::expect_golden_coloured_frame(list_golden, "menu_bar_unset_background",
                                       layer_buffer(gui::fill_menu_background(s.node(bar))));

  // Nothing for a node without area.
  EXPECT_EQ(gui::render_menu_bar(s.node(s.add(gui::menu_bar_type(), box(0, 0, 0, 1))), {}), std::nullopt);
  // A height of zero and, on the next line, a negative width both count as no area: the result is
  // no layer, not an empty buffer.
  EXPECT_EQ(gui::render_list(s.node(s.widget(gui::list_type(), {"a"}, 0, 0, box(0, 0, 3, 0))), {}), std::nullopt);
  EXPECT_EQ(gui::render_tabs(s.node(s.widget(gui::tabs_type(), {"a"}, 0, 0, box(0, 0, -2, 1))), {}), std::nullopt);
}

// The renderer's picture of a subtree, every node drawn without focus or hover.
render::Buffer rendered(GuiScene& s, NodeId root, std::int32_t width, std::int32_t height) {
  // Layout has to run before drawing, as it places the entries inside their menus. Callers rely on
  // this too, since they read positions from the scene after the picture is made.
  EXPECT_TRUE(s.scene.apply_layout(s.registry, {{0, 0, 0}, {width, height, 1}}));
  // A new renderer for each picture, so nothing it may keep from one frame can show up in the
  // next.
  renderer::Renderer r;
  const auto frame = r.render_scene(s.scene, s.registry, root, width, height, [](NodeId) { return RenderContext{}; });
  EXPECT_TRUE(frame);
  return *frame;
}

// One panel holds a menu bar and a context menu with the same captions. Their boxes do not
// overlap, so the text found in the menu's area cannot come from the bar.
TEST(GuiList, MenusLayOutTheirEntriesAndTheContextMenuIsABoundary) {
  GuiScene s;
  const NodeId panel = s.add(gui::panel_type(), box(0, 0, 20, 8));
  s.set(panel, gui::attr_gui_border(), AttributeValue(false));
  const NodeId bar = s.add(gui::menu_bar_type(), box(0, 0, 20, 1), panel);
  const NodeId menu = s.add(gui::context_menu_type(), box(2, 1, 8, 4), panel);
  std::vector<NodeId> bar_entries, menu_entries;
  for (const char* caption : {"File", "Edit"}) {
    // The entries of a menu are all added at the same origin, so the different positions checked
    // below can only come from the layout.
    bar_entries.push_back(s.add(gui::button_type(), box(0, 0, 6, 1), bar));
    s.text(bar_entries.back(), caption);
    menu_entries.push_back(s.add(gui::button_type(), box(0, 0, 8, 1), menu));
    s.text(menu_entries.back(), caption);
  }
  // Besides taking the picture, this call lays out the scene, so the position checks have to stay
  // below it.
  const render::Buffer closed = rendered(s, panel, 20, 8);
  const auto position = [&](NodeId id) { return s.node(id).effective_position(); };
  // A row for the bar, a column for the menu.
  EXPECT_EQ(position(bar_entries[0]).y, position(bar_entries[1]).y);
  EXPECT_LT(position(bar_entries[0]).x, position(bar_entries[1]).x);
  EXPECT_EQ(position(menu_entries[0]).x, position(menu_entries[1]).x);
  EXPECT_LT(position(menu_entries[0]).y, position(menu_entries[1]).y);

  // The menu and its entries show only once its node says it is no boundary.
  const auto menu_rows = [](const render::Buffer& frame) {
    // Cuts out the menu's box: rows 1 to 4 and eight columns from column 2, 32 characters in all.
    // Since substr counts bytes, this relies on one-byte glyphs up to the box's right edge.
    std::string text;
    for (std::int32_t y = 1; y <= 4; ++y) text += render::frame_rows(frame)[static_cast<std::size_t>(y)].substr(2, 8);
    return text;
  };
  EXPECT_EQ(menu_rows(closed), std::string(32, ' '));
  // Shows that the blank rows are not an empty frame: a cell in the menu's area still has a black
  // background.
  EXPECT_EQ(closed.get(3, 4)->bg, black);
  // Drawing starts at the panel, so a menu that is a render boundary is left out of the panel's
  // picture. Clearing the attribute makes it part of that picture.
  s.set(menu, scene::attr_render_boundary(), AttributeValue(false));
  const render::Buffer open = rendered(s, panel, 20, 8);
  EXPECT_NE(menu_rows(open).find("File"), std::string::npos) << menu_rows(open);
  EXPECT_NE(menu_rows(open).find("Edit"), std::string::npos) << menu_rows(open);
}

// A key, a character or a pointer event from the generator.
SceneEvent random_list_event(std::mt19937& random, NodeId target) {
  // Gives 0 to n - 1, so n must be positive. It takes the remainder of the raw generator output
  // instead of using a standard distribution, whose results may differ between libraries.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // The number passed to pick below has to match the length of the array it indexes: 9 names, 3
  // characters and 4 phases. Change them together.
  const char* names[] = {"up", "down", "left", "right", "home", "end", "enter", "page_up", "tab"};
  const char* characters[] = {" ", "a", "x"};
  const PointerPhase phases[] = {PointerPhase::Press, PointerPhase::Move, PointerPhase::Release, PointerPhase::Scroll};
  switch (pick(3)) {
    // About one key in four is a release, which the widgets are expected to let pass.
    case 0: return named_key_event(target, names[pick(9)], pick(4) == 0 ? KeyPhase::Release : KeyPhase::Press);
    case 1: return character(target, characters[pick(3)]);
    default:
      // Columns run from -10 to 39 and rows from -4 to 7, so clicks land on every side of the
      // boxes used below as well as inside them.
      return pointer_event(target, {pick(50) - 10, pick(12) - 4}, phases[pick(4)],
                           pick(3) == 0 ? PointerButton::Secondary : PointerButton::Primary);
  }
}

// Keys and clicks drawn from a seeded generator, through the runtime:
// indices stay among the items, the menus change nothing, nothing stops.
TEST(GuiList, RandomKeysAndClicksKeepIndicesInRange) {
  // Each type gets a scene and a generator of its own with the same seed, so a failure in one type
  // does not depend on what the others did.
  for (const NodeTypeId& type : {gui::list_type(), gui::asset_picker_type(), gui::tabs_type()}) {
    ListScene s;
    const NodeId node = s.widget(type, {"alpha", "beta", "gamma", "delta", "epsilon"}, 0, 1, box(0, 0, 30, 4));
    std::mt19937 random(64);
    scene::SceneRuntime runtime;
    scene::PassthroughResolver resolver;
    for (int step = 0; step < 400; ++step) {
      SceneEvent e = random_list_event(random, node);
      // The helpers give every event the id 1, so the runtime's next id is put in before the event
      // is sent.
      e.id = runtime.take_event_id();
      // Here the commands are applied, unlike in the tables above, so each step starts from the
      // state the earlier ones left. A failed drain ends the walk, as later steps would start from
      // an unknown state.
      ASSERT_TRUE(scene::drain_events(runtime, s.scene, s.registry, e, resolver)) << step;
      // The fallback -99 lies outside the allowed range, so a missing selection fails the check
      // instead of passing as item 0.
      const std::int32_t selected = attributes::stored_int(s.node(node), gui::attr_gui_selected(), -99);
      EXPECT_TRUE(selected >= 0 && selected < 5) << type.as_str() << " step " << step << ": " << selected;
      if (type == gui::tabs_type()) {
        // Only tabs write the hover, and -1 is allowed because it stands for a pointer that is on
        // no tab.
        const std::int32_t hovered = attributes::stored_int(s.node(node), gui::attr_gui_hovered(), -99);
        EXPECT_TRUE(hovered >= -1 && hovered < 5) << "step " << step << ": " << hovered;
      }
    }
  }
  for (const NodeTypeId& type : {gui::menu_bar_type(), gui::context_menu_type()}) {
    GuiScene s;
    const NodeId menu = s.add(type, box(0, 0, 20, 4));
    // Read after the menu has been added, so a later difference can only come from the events.
    const std::uint64_t version = s.scene.content_version();
    std::mt19937 random(64);
    scene::SceneRuntime runtime;
    scene::PassthroughResolver resolver;
    for (int step = 0; step < 100; ++step) {
      SceneEvent e = random_list_event(random, menu);
      e.id = runtime.take_event_id();
      ASSERT_TRUE(scene::drain_events(runtime, s.scene, s.registry, e, resolver)) << step;
    }
    EXPECT_EQ(s.scene.content_version(), version) << type.as_str();
  }
}

}  // namespace
}  // namespace gui_test

// Widget registration: the sprite types once and first, the refusal of a
// second registration, the options on every font and bubble-set attribute,
// the per-type hooks and settings, and the two shared event results.
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "qartore/gui/bubble.hpp"
#include "qartore/gui/bubble_tail.hpp"
#include "qartore/gui/button.hpp"
#include "qartore/gui/color_picker.hpp"
#include "qartore/gui/dialogue.hpp"
#include "qartore/gui/common.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/list.hpp"
#include "qartore/gui/panel.hpp"
#include "qartore/gui/scroll_pane.hpp"
#include "qartore/gui/scrollbar.hpp"
#include "qartore/gui/select.hpp"
#include "qartore/gui/slider.hpp"
#include "qartore/gui/text_input.hpp"
#include "qartore/gui/viewport.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "tests/qartore/gui/gui_scene.hpp"

namespace gui_test {
namespace {

using scene::NodeTypeRegistration;
using scene::SceneCommand;
using scene::SceneError;
using scene::SceneEventKind;

// Runs gui::register_gui_types_with_options on registries prepared in different ways and reads
// back what it left there. Planting a type beforehand makes the call fail at that type, and the
// contents after the failure show how far it had got, which is how the order of registration is
// observed. Other tests take a filled registry from gui_registry and compare labels, hook
// pointers, layout kinds and attribute specs type by type. The last two call the sensitivity and
// response functions directly, with nodes from a GuiScene where one is needed. Each test builds
// its own registry or scene, so no state passes between them.
constexpr std::array<std::string_view, 11> game_fonts{"plain",    "block",   "doviduz", "smblock",
                                                      "smbraille", "wideterm", "qart5050", "emboss2",
                                                      "future",   "vorla",   "letter"};
// The tests pass "cloud", the second entry, as the default set. A default wrongly taken from the
// front of this list would be "speech" and would show.
constexpr std::array<std::string_view, 2> sets{"speech", "cloud"};

// Tries three starting states: a registry without sprite types, one that holds them, and one where
// the panel id is taken. Together they show that the sprite step is skipped when already done and
// runs ahead of the panel step.
TEST(GuiRegistration, SpriteTypesComeOnceAndBeforeThePanel) {
  // Into an empty registry: the sprite types are registered.
  TypeRegistry fresh = gui_registry();
  EXPECT_NE(fresh.node_type(sprite_node::sprite_node_type()), nullptr);

  // Into one that holds them already: not again (a second try would fail).
  auto with_sprites = TypeRegistry::with_core_types_and_page_attributes({});
  // The factory's result has to be checked before it is dereferenced; ASSERT_TRUE leaves the test
  // here if there is no registry.
  ASSERT_TRUE(with_sprites);
  ASSERT_TRUE(sprite_node::register_sprite_types(*with_sprites));
  EXPECT_TRUE(gui::register_gui_types_with_options(*with_sprites, {}));

  // Before the panel: a registry holding `gui.panel` fails there with the
  // sprite types already in.
  auto blocked = TypeRegistry::with_core_types_and_page_attributes({});
  ASSERT_TRUE(blocked);
  // The label "taken" has no meaning of its own. What counts is that the id is in use, so
  // registering the real panel becomes a duplicate.
  ASSERT_TRUE(blocked->register_type(NodeTypeRegistration(gui::panel_type(), "taken")));
  const auto refused = gui::register_gui_types_with_options(*blocked, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (SceneError{SceneError::DuplicateNodeType{gui::panel_type()}}));
  // A refused call is not rolled back: what was registered before the failing type stays in the
  // registry. A caller that gets an error therefore holds a partly filled registry.
  EXPECT_NE(blocked->node_type(sprite_node::sprite_node_type()), nullptr);
  // The label type comes directly after the panel, so its absence shows that the call stopped at
  // the error instead of carrying on with the remaining types.
  EXPECT_EQ(blocked->node_type(gui::label_type()), nullptr);
}

// The order of the rows: with any one type already taken, the call stops
// there, with every type before it registered and none after it.
TEST(GuiRegistration, TypesComeInTheirOrder) {
  // The position in this array is the expected position in the registration order. A widget type
  // added to the registration needs an entry here at the same place, or the size check at the end
  // of this test fails.
  const NodeTypeId order[] = {
      gui::panel_type(),        gui::label_type(),         gui::dialogue_type(),   gui::bubble_tail_type(),
      gui::bubble_pointer_type(), gui::bubble_type(),      gui::bubble_overlay_type(), gui::button_type(),
      gui::carousel_card_type(), gui::text_input_type(),   gui::popup_type(),      gui::modal_type(),
      gui::scrollbar_type(),    gui::slider_type(),        gui::scroll_pane_type(), gui::list_type(),
      gui::tabs_type(),         gui::select_type(),        gui::menu_bar_type(),   gui::context_menu_type(),
      gui::color_picker_type(), gui::asset_picker_type(),  gui::viewport_type(),
  };
  // There are 23 entries. With `sprite.node` the GUI adds 24 types to the core ones, which is the
  // count + 1 compared below.
  const std::size_t count = std::size(order);
  // A failed call leaves its registry half filled, so each round starts from a new one.
  for (std::size_t taken = 0; taken < count; ++taken) {
    auto registry = TypeRegistry::with_core_types_and_page_attributes({});
    ASSERT_TRUE(registry);
    // With taken = 2 the dialogue id is in use: panel and label must then be found, while the
    // bubble tail and the types after it must not.
    ASSERT_TRUE(registry->register_type(NodeTypeRegistration(order[taken], "taken")));
    const auto refused = gui::register_gui_types_with_options(*registry, {});
    ASSERT_FALSE(refused) << order[taken].as_str();
    EXPECT_EQ(refused.error(), (SceneError{SceneError::DuplicateNodeType{order[taken]}})) << order[taken].as_str();
    for (std::size_t i = 0; i < count; ++i) {
      // The taken type was put there by the test itself, so its presence says nothing about the
      // call.
      if (i == taken) continue;
      // Comparing two booleans checks both directions at once: an earlier type that is missing
      // fails, and so does a later type that is present.
      EXPECT_EQ(registry->node_type(order[i]) != nullptr, i < taken)
          << order[i].as_str() << " with " << order[taken].as_str() << " taken";
    }
  }
  // And nothing besides them but `sprite.node`.
  EXPECT_EQ(gui_registry().types().size() - TypeRegistry::with_core_types_and_page_attributes({})->types().size(),
            count + 1);
}

// The first call has already put the sprite types in, so the second passes over them and the panel
// is the first duplicate it meets.
TEST(GuiRegistration, ASecondCallFailsOnThePanel) {
  TypeRegistry registry = gui_registry();
  const auto again = gui::register_gui_types_with_options(registry, {});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), (SceneError{SceneError::DuplicateNodeType{gui::panel_type()}}));
}

TEST(GuiRegistration, EveryFontAttributeOffersTheOptionsChoices) {
  const TypeRegistry registry = gui_registry({game_fonts, "cloud", sets});
  // The expectations inside the loop run only for specs with the font id. Counting them keeps the
  // test from passing when no spec matches, and makes a widget that gains or loses its font
  // attribute visible.
  int fonts = 0;
  for (const auto& [id, registration] : registry.types()) {
    for (const attributes::AttributeSpec& spec : registration.specs) {
      if (spec.id != gui::attr_gui_font()) continue;
      ++fonts;
      EXPECT_EQ(spec.editor_hint, attributes::EditorHint::choice(game_fonts)) << id.as_str();
      EXPECT_EQ(spec.default_value, AttributeValue::string("plain")) << id.as_str();
    }
  }
  // label, dialogue, button, carousel card, text input, list, tabs, select,
  // colour picker, asset picker
  EXPECT_EQ(fonts, 10);

  // `bubble.set` takes the options' default and sets; other specs stay.
  const std::vector<attributes::AttributeSpec> specs{
      attributes::spec::string_attr(gui::attr_bubble_set(), "set", "x"),
      attributes::spec::string_attr(gui::attr_gui_text(), "text", "x")};
  // Calls the rewriting step by itself on two hand-made specs that share the default "x". The
  // first must come back with "cloud" and the list of sets, while the second must equal its input
  // in full.
  const auto processed = gui::widget_attributes(specs, {game_fonts, "cloud", sets});
  ASSERT_EQ(processed.size(), 2u);
  EXPECT_EQ(processed[0].default_value, AttributeValue::string("cloud"));
  EXPECT_EQ(processed[0].editor_hint, attributes::EditorHint::choice(sets));
  EXPECT_EQ(processed[1], specs[1]);
}

// Hooks are compared by function address, so swapping in another function with the same behaviour
// also fails here. Spec lists are checked by size and by position, which makes the order of the
// attributes part of what is tested.
TEST(GuiRegistration, EachTypeHasItsHooksAndSettings) {
  const TypeRegistry registry = gui_registry();
  // The reference returned points into `registry`, which has to stay alive and unchanged while the
  // references below are in use. The ids passed in must be registered ones.
  const auto type = [&](const NodeTypeId& id) -> const NodeTypeRegistration& {
    const NodeTypeRegistration* r = registry.node_type(id);
    EXPECT_NE(r, nullptr) << id.as_str();
    return *r;
  };
  // The baseline for the sensitivity checks. Expected values are copies of it with one flag
  // switched on, and the whole struct is compared, so an additional flag set on a type fails as
  // well.
  const scene::RenderContextSensitivity defaults;

  const NodeTypeRegistration& panel = type(gui::panel_type());
  EXPECT_EQ(panel.label, "panel");
  EXPECT_EQ(panel.render, &gui::render_panel);
  EXPECT_EQ(panel.specs.size(), 3u);
  for (const NodeTypeId& id : {gui::popup_type(), gui::modal_type()}) {
    const NodeTypeRegistration& window = type(id);
    // The label is the id without its first four characters, the length of the `gui.` prefix;
    // `gui.panel` would give "panel" in the same way.
    EXPECT_EQ(window.label, id.as_str().substr(4));
    EXPECT_EQ(window.render, &gui::render_open_window);
    // The first attribute of each window type defaults to the type's own label, so the two windows
    // differ here although they share a render hook.
    EXPECT_EQ(window.specs.front().default_value, AttributeValue::string(std::string(window.label)));
  }

  const NodeTypeRegistration& label = type(gui::label_type());
  EXPECT_EQ(label.render, &gui::render_label);
  EXPECT_EQ(label.context_intrinsic_bounds, &gui::label_bounds);
  EXPECT_EQ(label.render_context_sensitivity, &gui::label_render_context_sensitivity);
  EXPECT_EQ(label.event_handler, nullptr);

  const NodeTypeRegistration& dialogue = type(gui::dialogue_type());
  EXPECT_EQ(dialogue.render, &gui::render_dialogue);
  EXPECT_EQ(dialogue.event_handler, nullptr);
  scene::RenderContextSensitivity typing = defaults;
  typing.time = true;
  // The dialogue depends on time by default, whereas the label gets its sensitivity from a
  // function that looks at the node.
  EXPECT_EQ(dialogue.default_sensitivity, typing);

  const NodeTypeRegistration& bubble = type(gui::bubble_type());
  // The bubble draws through scene_render, not through the plain render hook that the panel and
  // the label use.
  EXPECT_EQ(bubble.scene_render, &gui::render_bubble);
  EXPECT_EQ(bubble.composite_sync, &gui::sync_bubble_composite);
  EXPECT_EQ(bubble.resolve_child_visual, &gui::resolve_bubble_child);
  EXPECT_EQ(bubble.scroll_clip, scene::scroll_clip_auto);
  ASSERT_EQ(bubble.specs.size(), 3u);
  // No options were given to gui_registry here, so the default is "speech"; with the options of
  // the font test it would be "cloud".
  EXPECT_EQ(bubble.specs[0].default_value, AttributeValue::string("speech"));
  const NodeTypeRegistration& overlay = type(gui::bubble_overlay_type());
  EXPECT_EQ(overlay.scene_render, &gui::render_bubble_overlay);
  EXPECT_EQ(overlay.frame_dependencies, &gui::bubble_frame_dependencies);
  EXPECT_EQ(overlay.scroll_clip, 1);
  EXPECT_TRUE(overlay.specs.empty());
  const NodeTypeRegistration& tail = type(gui::bubble_tail_type());
  EXPECT_EQ(tail.label, "bubble tail");
  EXPECT_EQ(tail.resolve_child_visual, &gui::resolve_tail_visual);
  EXPECT_EQ(tail.frame_dependencies, &gui::tail_dependencies);
  EXPECT_EQ(tail.scroll_clip, 2);
  const NodeTypeRegistration& pointer = type(gui::bubble_pointer_type());
  EXPECT_EQ(pointer.label, "tapered pointer");
  EXPECT_EQ(pointer.scene_render, &gui::render_pointer);
  EXPECT_EQ(pointer.frame_dependencies, &gui::tail_dependencies);

  const NodeTypeRegistration& button = type(gui::button_type());
  EXPECT_EQ(button.render, &gui::render_button);
  EXPECT_EQ(button.event_handler, &gui::handle_button_event);
  EXPECT_EQ(button.render_context_sensitivity, &gui::button_render_context_sensitivity);
  EXPECT_EQ(button.layout_kind, scene::LayoutKind::Stack);
  const NodeTypeRegistration& card = type(gui::carousel_card_type());
  EXPECT_EQ(card.label, "carousel card");
  EXPECT_EQ(card.render, &gui::render_carousel_card);
  // The carousel card answers events with the button's handler but paints with its own function.
  EXPECT_EQ(card.event_handler, &gui::handle_button_event);
  EXPECT_EQ(card.layout_kind, scene::LayoutKind::Stack);
  // Compares the complete lists, so an attribute added to the button has to be added to the card
  // too.
  EXPECT_EQ(card.specs, button.specs);

  const NodeTypeRegistration& slider = type(gui::slider_type());
  EXPECT_EQ(slider.event_handler, &gui::handle_slider_event);
  EXPECT_EQ(slider.default_sensitivity, defaults);

  const NodeTypeRegistration& bar = type(gui::scrollbar_type());
  EXPECT_EQ(bar.label, "scrollbar");
  EXPECT_EQ(bar.render, &gui::render_scrollbar);
  EXPECT_EQ(bar.event_handler, &gui::handle_scrollbar_event);
  EXPECT_EQ(bar.layout_kind, scene::LayoutKind::None);
  EXPECT_EQ(bar.composite_sync, nullptr);
  EXPECT_EQ(bar.specs.size(), 7u);

  const NodeTypeRegistration& pane = type(gui::scroll_pane_type());
  EXPECT_EQ(pane.label, "scroll pane");
  EXPECT_EQ(pane.render, &gui::render_scroll_pane);
  EXPECT_EQ(pane.event_handler, &gui::handle_scroll_pane_event);
  EXPECT_EQ(pane.composite_sync, &gui::sync_scroll_pane_composite);
  EXPECT_EQ(pane.layout_kind, scene::LayoutKind::Scroll);
  // The size is asserted first because the next lines index up to 6; with a shorter list they
  // would read past its end.
  ASSERT_EQ(pane.specs.size(), 8u);
  EXPECT_EQ(pane.specs[3].label, "offset y");
  EXPECT_EQ(pane.specs[6].id, gui::attr_gui_fg());
  // The text input measures its text to place the caret, so its hook takes the context.
  const NodeTypeRegistration& text_input = type(gui::text_input_type());
  EXPECT_EQ(text_input.label, "text input");
  EXPECT_EQ(text_input.render, &gui::render_text_input);
  EXPECT_EQ(text_input.context_event_handler, &gui::handle_text_input_event);
  EXPECT_EQ(text_input.event_handler, nullptr);
  EXPECT_EQ(text_input.default_sensitivity, defaults);

  const NodeTypeRegistration& select = type(gui::select_type());
  EXPECT_EQ(select.label, "select");
  EXPECT_EQ(select.render, &gui::render_select);
  EXPECT_EQ(select.event_handler, &gui::handle_select_event);
  EXPECT_EQ(select.layout_kind, scene::LayoutKind::None);

  // List, asset picker and tabs share one event hook, which measures the font.
  const NodeTypeRegistration& list = type(gui::list_type());
  const NodeTypeRegistration& picker = type(gui::asset_picker_type());
  const NodeTypeRegistration& tabs = type(gui::tabs_type());
  EXPECT_EQ(list.label, "list");
  EXPECT_EQ(picker.label, "asset picker");
  EXPECT_EQ(tabs.label, "tabs");
  EXPECT_EQ(list.render, &gui::render_list);
  EXPECT_EQ(picker.render, &gui::render_list);
  EXPECT_EQ(tabs.render, &gui::render_tabs);
  // Going through pointers avoids copying the registrations, and the label streamed after each
  // check tells which of the three types failed.
  for (const NodeTypeRegistration* r : {&list, &picker, &tabs}) {
    EXPECT_EQ(r->context_event_handler, &gui::handle_selectable_list_event) << r->label;
    EXPECT_EQ(r->event_handler, nullptr) << r->label;
    EXPECT_EQ(r->layout_kind, scene::LayoutKind::None) << r->label;
    EXPECT_FALSE(r->render_boundary) << r->label;
    EXPECT_EQ(r->default_sensitivity, defaults) << r->label;
  }
  EXPECT_EQ(picker.specs, list.specs);
  ASSERT_EQ(tabs.specs.size(), 7u);
  // The tabs take the list's six specs in the same order and append one, hence 7. Leaving out the
  // last element gives a vector that can be compared with the list's specs directly.
  EXPECT_EQ(std::vector(tabs.specs.begin(), tabs.specs.end() - 1), list.specs);
  EXPECT_EQ(tabs.specs.back().id, gui::attr_gui_hovered());
  EXPECT_EQ(tabs.specs.back().default_value, AttributeValue(-1));
  ASSERT_EQ(list.specs.size(), 6u);
  EXPECT_EQ(list.specs[0].id, gui::attr_gui_items());
  EXPECT_EQ(list.specs[5].default_value, AttributeValue(render::OptionalColor(black)));

  // The menus only paint; the context menu is a render boundary by default
  // and says so among its attributes.
  const NodeTypeRegistration& menu_bar = type(gui::menu_bar_type());
  const NodeTypeRegistration& menu = type(gui::context_menu_type());
  EXPECT_EQ(menu_bar.label, "menu bar");
  EXPECT_EQ(menu.label, "context menu");
  for (const NodeTypeRegistration* r : {&menu_bar, &menu}) {
    EXPECT_EQ(r->render, &gui::render_menu_bar) << r->label;
    EXPECT_EQ(r->event_handler, nullptr) << r->label;
    EXPECT_EQ(r->context_event_handler, nullptr) << r->label;
    EXPECT_EQ(r->specs.front().default_value, AttributeValue(render::OptionalColor(Color{48, 48, 64}))) << r->label;
  }
  EXPECT_EQ(menu_bar.layout_kind, scene::LayoutKind::Row);
  EXPECT_FALSE(menu_bar.render_boundary);
  EXPECT_EQ(menu_bar.specs.size(), 1u);
  EXPECT_EQ(menu.layout_kind, scene::LayoutKind::Column);
  // The registration flag and the default of the boundary attribute further down have to agree,
  // here both true.
  EXPECT_TRUE(menu.render_boundary);
  ASSERT_EQ(menu.specs.size(), 2u);
  EXPECT_EQ(menu.specs[1].id, scene::attr_render_boundary());
  EXPECT_EQ(menu.specs[1].default_value, AttributeValue(true));

  const NodeTypeRegistration& colours = type(gui::color_picker_type());
  EXPECT_EQ(colours.label, "color picker");
  EXPECT_EQ(colours.render, &gui::render_color_picker);
  EXPECT_EQ(colours.event_handler, &gui::handle_color_picker_event);
  EXPECT_EQ(colours.context_event_handler, nullptr);
  EXPECT_EQ(colours.composite_sync, &gui::sync_color_picker_composite);
  EXPECT_EQ(colours.layout_kind, scene::LayoutKind::None);
  ASSERT_EQ(colours.specs.size(), 8u);
  EXPECT_EQ(colours.specs[1].label, "channel");
  // Strings are compared exactly, and the spelling differs within this type: the label says
  // "color" while this default says "colour".
  EXPECT_EQ(colours.specs[3].default_value, AttributeValue::string("colour"));

  const NodeTypeRegistration& viewport = type(gui::viewport_type());
  EXPECT_EQ(viewport.scene_render, &gui::render_viewport);
  // The viewport paints through scene_render, so the plain render hook stays null.
  EXPECT_EQ(viewport.render, nullptr);
  EXPECT_EQ(viewport.render_sources, &gui::viewport_render_sources);
  EXPECT_EQ(viewport.intrinsic_size, &gui::viewport_intrinsic_size);
  scene::RenderContextSensitivity with_camera = defaults;
  with_camera.camera_target = true;
  EXPECT_EQ(viewport.default_sensitivity, with_camera);
}

TEST(GuiRegistration, SensitivityFollowsMarqueeAndFont) {
  GuiScene s;
  const NodeId label = s.add(gui::label_type(), box(0, 0, 4, 1));
  EXPECT_FALSE(gui::label_render_context_sensitivity(s.node(label)).time);
  // Storing a marquee value is enough to make the label depend on time. The function reads the
  // node as it is now, so the answer changes without a new registration.
  s.set(label, gui::attr_gui_marquee(), AttributeValue(2.0f));
  EXPECT_TRUE(gui::label_render_context_sensitivity(s.node(label)).time);

  const NodeId button = s.add(gui::button_type(), box(0, 0, 4, 1));
  EXPECT_FALSE(gui::button_render_context_sensitivity(s.node(button)).time_when_focused);
  s.set(button, gui::attr_gui_font(), AttributeValue::string("future"));
  const scene::RenderContextSensitivity osd = gui::button_render_context_sensitivity(s.node(button));
  EXPECT_TRUE(osd.time_when_focused);
  // With the "future" font the button reacts to focus, hover and the caret together.
  EXPECT_TRUE(osd.focused && osd.hovered && osd.caret_visible);
  // Time matters to this button only while it has focus, so the unconditional time flag stays off.
  EXPECT_FALSE(osd.time);
}

TEST(GuiEventResults, SelectionAndValueChanged) {
  // The function needs just an id, so no scene exists yet. The index -1 is passed on as it is,
  // neither clamped nor refused.
  EXPECT_EQ(gui::set_selection(NodeId{7}, -1),
            (scene::EventResponse{{SceneCommand::SetAttribute{NodeId{7}, gui::attr_gui_selected(), AttributeValue(-1)}},
                                  true}));

  // A node without `gui.action` announces an empty action.
  GuiScene s;
  const NodeId panel = s.add(gui::panel_type(), box(0, 0, 2, 2));
  const AttributeValue value(0.5f);
  // The action is read from the node in the first argument, while the command and the event both
  // name the id in the second. Node 9 is not the panel, so mixing up the two would show.
  EXPECT_EQ(gui::set_value_changed(s.node(panel), NodeId{9}, gui::attr_gui_value(), value),
            (scene::EventResponse{{SceneCommand::SetAttribute{NodeId{9}, gui::attr_gui_value(), value},
                                   SceneCommand::EmitEvent{SceneEventKind::ValueChanged{"", value}, NodeId{9}}},
                                  true}));
  const NodeId slider = s.add(gui::slider_type(), box(0, 0, 2, 1));
  s.set(slider, gui::attr_gui_action(), AttributeValue::string("volume"));
  const auto announced = gui::set_value_changed(s.node(slider), slider, gui::attr_gui_value(), value);
  ASSERT_EQ(announced.commands.size(), 2u);
  // The event comes second, after the command that stores the value.
  EXPECT_EQ(announced.commands[1], SceneCommand(SceneCommand::EmitEvent{SceneEventKind::ValueChanged{"volume", value}, slider}));
}

}  // namespace
}  // namespace gui_test

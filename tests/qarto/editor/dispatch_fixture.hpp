// The editor's shell laid out at 100 × 30 over the pages document, with the
// page tree, the node tree and the page canvas built in their panels, and
// builders for the events its widgets and its host send.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qarto/editor/host/app.hpp"
#include "qarto/editor/node_types.hpp"
#include "qartore/scene/event.hpp"
#include "tests/qarto/editor/app_fixture.hpp"

namespace editor_dispatch_test {

using namespace editor_app_test;
using qartore::scene::EventModifiers;
using qartore::scene::KeyPhase;
using qartore::scene::PointerButton;
using qartore::scene::PointerPhase;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;

// Node tree rows of "main": 0 main, 1 group, 2 a, 3 b, 4 inner.
// Page tree rows: 0 main, 1 inner, 2 library.
struct DispatchWorld {
  // The shell is laid out before the panels are filled. Each tree or canvas is then made in its
  // panel under the name the tests aim at, such as "editor.tree"; a panel that cannot be filled
  // throws from value() and ends the test.
  DispatchWorld() {
    EXPECT_TRUE(app.sync_and_render(types, 100, 30));
    page_tree = app.ensure_panel_content(types, shell_node(app, "editor.page_panel"), qarto::editor::tree_type(),
                                         "editor.page_tree")
                    .value();
    node_tree =
        app.ensure_panel_content(types, shell_node(app, "editor.tree_panel"), qarto::editor::tree_type(), "editor.tree")
            .value();
    canvas = app.ensure_panel_content(types, shell_node(app, "editor.canvas_panel"), qarto::editor::canvas_type(),
                                      "editor.canvas")
                 .value();
  }
  // An unknown name fails the test but still gives an id, 0, so the case can go on.
  NodeId doc(std::string_view name) const {
    const auto id = app.document.scene.find_by_name(name);
    if (!id) ADD_FAILURE() << "no document node " << name;
    return id.value_or(NodeId{0});
  }
  NodeId shell(std::string_view name) const { return shell_node(app, name); }

  // The store comes before the editor loaded from it, and both exist before the constructor's body
  // fills in the three ids below.
  TestStore store = pages_store();
  EditorApp app = load_editor(store);
  TypeRegistry& types = editor_types();
  NodeId page_tree;
  NodeId node_tree;
  NodeId canvas;
};

// The event id stays at its default; kind and target are what the tests vary.
inline SceneEvent event_at(NodeId target, SceneEventKind kind) { return SceneEvent{std::move(kind), {}, target}; }

// A named key and a character key stay different even with the same text: the named key "c" with
// Ctrl does not copy.
inline SceneEventKind named_key(std::string name, KeyPhase phase = KeyPhase::Press, EventModifiers modifiers = {}) {
  return SceneEventKind::Key{qartore::scene::Key::named(std::move(name)), modifiers, phase};
}
inline SceneEventKind character_key(std::string text, KeyPhase phase = KeyPhase::Press,
                                    EventModifiers modifiers = {}) {
  return SceneEventKind::Key{qartore::scene::Key::character(std::move(text)), modifiers, phase};
}
inline SceneEventKind typed(std::string text) { return SceneEventKind::Text{std::move(text)}; }
// Only rows and tabs need the index, counted from 0; other actions leave it at -1.
inline SceneEventKind action(std::string text, std::int32_t index = -1) {
  return SceneEventKind::Action{std::move(text), index};
}
// The position is taken within the target: y 3 on the node tree is row 3, "b".
inline SceneEventKind pointer(PointerPhase phase, PointerButton button, qartore::core::Vec2i at = {0, 0},
                              EventModifiers modifiers = {}) {
  return SceneEventKind::Pointer{at, {0, 0}, phase, button, modifiers};
}
inline SceneEventKind message(std::string text) { return SceneEventKind::Message{std::move(text)}; }

}  // namespace editor_dispatch_test

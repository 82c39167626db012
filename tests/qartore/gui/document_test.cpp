// A scene document with one widget of each kind, read, laid out and drawn
// through the renderer as a whole frame: what a menu page built from a file
// shows, focus and all.
#include <gtest/gtest.h>

#include "qartore/scene/document.hpp"
#include "qartore/scene/serialization.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qartore/gui/gui_scene.hpp"

namespace gui_test {
namespace {

// Each node: type, name, position, size, then attributes as JSON members.
std::string node(const std::string& type, const std::string& name, int x, int y, int w, int h,
                 const std::string& attributes = "", const std::string& children = "") {
  // The arguments go into the JSON as they are, with no escaping, so a name holding a quote or a
  // backslash would break the document. The bounds start at the origin with a depth of 1: a size
  // of 22 by 7 becomes [[0, 0, 0], [22, 7, 1]]. The attributes object stays open for the additions
  // below.
  std::string text = R"({"node_type": ")" + type + R"(", "attributes": {"node.name": {"type": "string", "value": ")" +
                     name + R"("}, "node.local_position": {"type": "vec3i", "value": [)" + std::to_string(x) + ", " +
                     std::to_string(y) + R"(, 0]}, "node.bounds": {"type": "box3i", "value": [[0, 0, 0], [)" +
                     std::to_string(w) + ", " + std::to_string(h) + ", 1]]}";
  // The comma goes in only with an addition, since JSON allows none before a closing brace.
  if (!attributes.empty()) text += ", " + attributes;
  // The first brace closes the attributes. Children arrive as node texts already joined by commas,
  // and an empty string gives an empty list.
  return text + R"(}, "children": [)" + children + "]}";
}
// Gives one member with no comma on either side, so callers join several with ", " themselves.
std::string string_attr(const std::string& id, const std::string& value) {
  return R"(")" + id + R"(": {"type": "string", "value": ")" + value + R"("})";
}

// Handed to the renderer as its source of contexts: for a node id it returns a copy of `base` in
// which only `focused` is set anew, so the resources and time stay the same across the page.
struct Focus {
  RenderContext base;
  NodeId focused;
  RenderContext operator()(NodeId id) const {
    RenderContext context = base;
    context.focused = id == focused;
    return context;
  }
};

TEST(GuiDocument, AMenuPageWithEachWidget) {
  // These become the panel's children. The card sets no attributes and so shows the defaults, and
  // the closed popup is as large as the panel, so drawing it by mistake would spoil the whole
  // frame.
  const std::string widgets =
      node("gui.label", "title", 1, 1, 20, 1, string_attr("gui.text", "Menu") + ", " + string_attr("gui.align", "center")) +
      ", " + node("gui.button", "play", 2, 2, 8, 1, string_attr("gui.text", "Play")) + ", " +
      node("gui.button", "quit", 12, 2, 8, 1,
           string_attr("gui.text", "Quit") + R"(, "gui.enabled": {"type": "bool", "value": false})") +
      ", " + node("gui.slider", "volume", 2, 4, 10, 1, R"("gui.value": {"type": "float", "value": 0.5})") + ", " +
      node("gui.label", "big", 14, 4, 6, 1, string_attr("gui.text", "HI") + ", " + string_attr("gui.font", "test")) +
      ", " + node("gui.carousel_card", "card", 17, 4, 2, 2) + ", " +
      node("gui.viewport", "view", 2, 5, 3, 1, R"("gui.viewport_source": {"type": "node_name", "value": "elsewhere"})") +
      ", " + node("gui.popup", "closed", 0, 0, 22, 7, R"("gui.open": {"type": "bool", "value": false})");
  // The label "elsewhere" is a sibling of "screen", not a child. Rendering starts at "screen", so
  // its "abc" can reach the frame only through the viewport that names it.
  const std::string document = R"({"root": {"node_type": "scene.root", "attributes": {}, "children": [)" +
                               node("scene.node", "screen", 0, 0, 22, 7, "", node("gui.panel", "frame", 0, 0, 22, 7, "", widgets)) +
                               ", " + node("gui.label", "elsewhere", 0, 0, 3, 1, string_attr("gui.text", "abc")) + "]}}";

  const TypeRegistry registry = gui_registry();
  auto serialized = scene::SerializedScene::from_json_text(document);
  ASSERT_TRUE(serialized) << serialized.error().message();
  auto scene = scene::from_serialized(registry, *serialized);
  ASSERT_TRUE(scene) << scene.error().message();
  // Layout gets the same 22 by 7 area that is rendered below, which is also the size of the golden
  // frame.
  ASSERT_TRUE(scene->apply_layout(registry, box(0, 0, 22, 7)));
  // The dereference relies on the document naming a node "screen"; the same goes for "play" below.
  const NodeId screen = *scene->find_by_name("screen");
  auto resources = font_resources();

  renderer::Renderer renderer;
  // Focus shows in the golden colours: "Play" is white on black like the panel around it, because
  // its own black on white is swapped. Unfocused, columns 2 to 9 of its row would be black on
  // white.
  const Focus focus{context_with(resources.get()), *scene->find_by_name("play")};
  renderer.begin_frame();
  const renderer::SharedBuffer frame = renderer.render_scene(*scene, registry, screen, 22, 7, focus);
  ASSERT_TRUE(frame);
  renderer.end_frame();
  // The same page again comes from the renderer's caches: no widget hook runs.
  renderer.begin_frame();
  const renderer::SharedBuffer again = renderer.render_scene(*scene, registry, screen, 22, 7, focus);
  // The renderer is new to this test, so the first frame had to fill its caches; the second asks
  // for the same scene, size and focus and must find everything there.
  EXPECT_EQ(renderer.counts().render_cache_misses, 0u);
  ASSERT_TRUE(again);
  // Compares the cells, not the pointers. `frame` is still held here and is the one checked
  // against the golden frame below.
  EXPECT_EQ(*again, *frame);
  renderer.end_frame();
  // The focused button swaps its colours, the disabled one is grey, the
  // slider's marker sits at round(9 × 0.5) = 5, the test font's label is
  // two rows high, the card shows its background, the viewport shows the
  // label outside the screen, and the closed popup nothing.
  EXPECT_EQ(frame_of(*frame), (Frame{{
                                         "┌────────────────────┐",
                                         "│        Menu        │",
                                         "│   Play      Quit   │",
                                         "│                    │",
                                         "│ ─────█────  HI     │",
                                         "│ abc         HI     │",
                                         "└────────────────────┘",
                                     },
                                     {
                                         "WWWWWWWWWWWWWWWWWWWWWW",
                                         "WWWWWWWWWWWWWWWWWWWWWW",
                                         "WWWWWWWWWWWWGGGGGGGGWW",
                                         "WWWWWWWWWWWWWWWWWWWWWW",
                                         "WWWWWWWWWWWWWWWWWWWWWW",
                                         "WWWWWWWWWWWWWWWWWWWWWW",
                                         "WWWWWWWWWWWWWWWWWWWWWW",
                                     },
                                     {
                                         "KKKKKKKKKKKKKKKKKKKKKK",
                                         "KKKKKKKKKKKKKKKKKKKKKK",
                                         "KKKKKKKKKKKKWWWWWWWWKK",
                                         "KKKKKKKKKKKKKKKKKKKKKK",
                                         "KKKKKKKKKKKKKKKKKWWKKK",
                                         "KKKKKKKKKKKKKKKKKWWKKK",
                                         "KKKKKKKKKKKKKKKKKKKKKK",
                                     }}));
}

}  // namespace
}  // namespace gui_test

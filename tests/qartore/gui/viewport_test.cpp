// Viewports: which source a name resolves to, the camera target rules, the
// intrinsic size, the request handed to the renderer, and a render of a
// small scene through the renderer.
#include <gtest/gtest.h>

#include "qartore/gui/label.hpp"
#include "qartore/gui/panel.hpp"
#include "qartore/gui/viewport.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qartore/gui/gui_scene.hpp"

namespace gui_test {
namespace {

// Supplies the renderer with a default context for whichever node it asks about, so no focus or
// hover affects the picture.
struct Plain {
  RenderContext operator()(NodeId) const { return {}; }
};

// Members are initialised in this order, and the later ones use the ids of the earlier ones as
// parents, so `screen` and `world` must come first. The board hangs under `world`, apart from the
// screen, and can reach the picture only through the viewport.
struct ViewportScene : GuiScene {
  NodeId screen = *scene.add_node(scene.root(), {}, box(0, 0, 7, 3));
  NodeId world = *scene.add_node(scene.root(), {}, box(0, 0, 5, 1));
  NodeId board = add(gui::label_type(), box(0, 0, 5, 1), world);
  NodeId viewport = add(gui::viewport_type(), box(1, 1, 5, 1), screen);

  ViewportScene() {
    name(board, "board");
    text(board, "HELLO");
    name(screen, "screen");
    source("board");
  }
  // Stores a name, not an id. It is looked up when the viewport is resolved, so it may name a node
  // that does not exist.
  void source(const std::string& name) {
    set(viewport, gui::attr_gui_viewport_source(), AttributeValue::node_name(name));
  }
};

TEST(GuiViewport, SourceRules) {
  ViewportScene s;
  // Puts a node below the viewport. With "self" and "screen" this covers the viewport itself, an
  // ancestor and a descendant, all of which must be refused as sources.
  const NodeId inner = s.add(gui::panel_type(), box(0, 0, 1, 1), s.viewport);
  s.name(s.viewport, "self");
  s.name(inner, "inner");
  const struct {
    const char* name;
    std::optional<NodeId> source;
  } cases[] = {
      {"board", s.board}, {"", std::nullopt},        {"nothing", std::nullopt},
      {"self", std::nullopt}, {"screen", std::nullopt}, {"inner", std::nullopt},
  };
  for (const auto& c : cases) {
    s.source(c.name);
    EXPECT_EQ(gui::resolve_viewport_source(s.scene, s.viewport), c.source) << c.name;
    // The list of sources and the render request must agree with the resolved source: one entry
    // and a request, or an empty list and no request.
    EXPECT_EQ(gui::viewport_render_sources(s.scene, s.viewport),
              c.source ? std::vector<NodeId>{*c.source} : std::vector<NodeId>{})
        << c.name;
    EXPECT_EQ(gui::render_viewport(s.scene, s.viewport, {}).has_value(), c.source.has_value()) << c.name;
  }
  // A string names a source as a node name does; a missing viewport has none.
  s.scene.node_mut(s.viewport)->set_node_type(gui::viewport_type(),
                                              {attributes::spec::string_attr(gui::attr_gui_viewport_source(),
                                                                             "source", "board")});
  EXPECT_EQ(gui::resolve_viewport_source(s.scene, s.viewport), s.board);
  EXPECT_EQ(gui::resolve_viewport_source(s.scene, NodeId{999}), std::nullopt);
  EXPECT_EQ(gui::render_viewport(s.scene, NodeId{999}, {}), std::nullopt);
}

// One negative component is enough to replace the whole target by the centre of the view: (5,
// -0.5) in 40 by 20 gives (20, 10), not (5, 10). Zero is a real position and is kept, and
// whole-number targets are converted to floats.
TEST(GuiViewport, CameraTargets) {
  ViewportScene s;
  const struct {
    AttributeValue target;
    core::Vec2f expected;
  } cases[] = {
      {AttributeValue(core::Vec2f{-1.0f, -1.0f}), {20.0f, 10.0f}},
      {AttributeValue(core::Vec2f{5.0f, -0.5f}), {20.0f, 10.0f}},
      {AttributeValue(core::Vec2f{0.0f, 0.0f}), {0.0f, 0.0f}},
      {AttributeValue(core::Vec2i{3, 4}), {3.0f, 4.0f}},
  };
  for (const auto& c : cases) {
    // The node is built outside any scene, with the target as the default of its only attribute,
    // so the rule is tested on the node alone.
    const SceneNode node = SceneNode::base(NodeId{9}, std::nullopt, gui::viewport_type(), {}, box(0, 0, 40, 20),
                                           {attributes::AttributeSpec{gui::attr_gui_camera_target(), "camera target",
                                                                      attributes::KindIndex::Vec2f, c.target,
                                                                      attributes::EditorHint::plain(), 0}});
    EXPECT_EQ(gui::viewport_camera_target(node, 40, 20), c.expected) << core::debug(c.target);
  }
}

TEST(GuiViewport, IntrinsicSizeAndRequest) {
  ViewportScene s;
  EXPECT_EQ(gui::viewport_intrinsic_size(s.scene, s.viewport), (core::Size2i{5, 1}));
  // One empty side is enough to leave no intrinsic size, although the height is 3. The board keeps
  // this size below, where a request is made all the same.
  s.scene.node_mut(s.board)->set_bounds(box(0, 0, 0, 3));
  EXPECT_EQ(gui::viewport_intrinsic_size(s.scene, s.viewport), std::nullopt);
  s.source("");
  EXPECT_EQ(gui::viewport_intrinsic_size(s.scene, s.viewport), std::nullopt);
  s.source("board");

  // The request carries the raw target, the offset, the background and the
  // context's camera target; a box of 0 cells asks for at least one.
  s.set(s.viewport, gui::attr_gui_camera_offset(), AttributeValue(core::Vec2i{2, -1}));
  s.set(s.viewport, gui::attr_gui_viewport_bg(), AttributeValue(render::OptionalColor(red)));
  // The width 0 is raised to 1 in the request, while the height 2 passes unchanged.
  s.scene.node_mut(s.viewport)->set_bounds(box(0, 0, 0, 2));
  RenderContext context;
  context.camera_target = core::Vec2f{7.0f, 8.0f};
  const auto request = gui::render_viewport(s.scene, s.viewport, context);
  ASSERT_TRUE(request);
  // The pointer is null if the request holds another kind of source, so it is checked before it is
  // dereferenced.
  const auto* view = std::get_if<renderer::LayerSource::Viewport>(&request->source.value);
  ASSERT_NE(view, nullptr);
  // The raw target (-1, -1) is handed on as it is, next to the context's target, and is not
  // replaced by the centre at this stage.
  EXPECT_EQ(*view, (renderer::LayerSource::Viewport{
                       renderer::ViewportCamera{core::Vec2f{7.0f, 8.0f}, {-1.0f, -1.0f}, {2, -1}, red}, s.board, 1, 2}));
}

TEST(GuiViewport, RendersItsSourceThroughTheRenderer) {
  ViewportScene s;
  // One renderer serves all three frames, so a picture wrongly kept from an earlier frame would
  // show up in the next comparison.
  renderer::Renderer renderer;
  // Each render must lie between `begin_frame` and `end_frame`. A missing picture is recorded as a
  // failure and returned as no rows, which avoids dereferencing null.
  const auto frame = [&] {
    renderer.begin_frame();
    const renderer::SharedBuffer picture = renderer.render_scene(s.scene, s.registry, s.screen, 7, 3, Plain{});
    renderer.end_frame();
    EXPECT_TRUE(picture);
    return picture ? render::frame_rows(*picture) : std::vector<std::string>{};
  };
  // The viewport stands at column 1, row 1 of a 7 by 3 screen, so the five letters fill columns 1
  // to 5 of the middle row.
  EXPECT_EQ(frame(), (std::vector<std::string>{".......", ".HELLO.", "......."}));
  // The source changes: the viewport shows it.
  s.text(s.board, "WORLD");
  EXPECT_EQ(frame(), (std::vector<std::string>{".......", ".WORLD.", "......."}));
  // A viewport onto its own ancestor draws nothing.
  s.source("screen");
  EXPECT_EQ(frame(), (std::vector<std::string>{".......", ".......", "......."}));
}

}  // namespace
}  // namespace gui_test

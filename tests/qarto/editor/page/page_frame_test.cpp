// The Page workspace's pictures over several frames: the canvas with a
// sprite's sort line outside its own box, and pictures that a frame takes
// over from the last one when nothing they show changed, which must be the
// pictures a fresh drawing gives.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "qarto/editor/node_types.hpp"
#include "qarto/editor/widgets.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

using namespace editor_app_test;
using qartore::core::Box3i;
using qartore::core::Vec2i;
using qartore::core::Vec3i;

const std::filesystem::path kPageFrameGolden = std::filesystem::path(QARTO_SOURCE_DIR) / "tests/qarto/editor/golden";

class PageFrames : public ::testing::Test {
 protected:
  PageFrames() {
    app.select_workspace(1);
    page = app.active_page_node();
    (void)app.document.scene.node_mut(page)->set_attribute(AttributeId("node.bounds"),
                                                           AttributeValue(Box3i{{0, 0, 0}, {14, 9, 1}}));
  }

  NodeId add_sprite(Vec3i at, qartore::core::Size2i size) {
    const auto type = qartore::sprite_node::sprite_node_type();
    return app.document.scene
        .add_typed_node(page, type, at, Box3i{{0, 0, 0}, {size.width, size.height, 1}},
                        editor_types().node_type(type)->specs)
        .value();
  }

  qartore::render::Buffer frame() {
    auto drawn = app.sync_and_render(editor_types(), 100, 30);
    EXPECT_TRUE(drawn);
    return drawn ? std::move(*drawn) : qartore::render::Buffer::make(1, 1).value();
  }

  // The canvas drawn afresh, as no earlier frame had shown it.
  qartore::render::Buffer fresh_canvas() {
    (void)frame();
    app.canvas_picture_inputs.reset();
    qarto::editor::OverrideMap drawn;
    EXPECT_TRUE(app.render_page_canvas(editor_types(), qartore::renderer::RenderContext{}, drawn));
    return drawn.at(shell_node(app, "editor.canvas"));
  }

  TestStore store;
  EditorApp app = load_editor(store);
  NodeId page;
};

// Raised by its elevation, a sprite's ground row lies below its box: the
// whole canvas with the frame, the handle, the geometry frame and the line.
TEST_F(PageFrames, ASortLineOutsideTheSpritesBoxIsDrawnOnItsRow) {
  const NodeId sprite = add_sprite({3, 4, 2}, {5, 3});
  app.document.select_node(sprite);
  app.geometry_overlay = true;
  qartore::render::expect_golden_coloured_frame(kPageFrameGolden, "canvas_sort_line_below", fresh_canvas());
}

// Still frames hand the renderer the trees' and the canvas's pictures of the
// frame before (the same request, so its caches replay); every change shows
// in the next frame exactly as a drawing from nothing shows it.
TEST_F(PageFrames, UnchangedPicturesCarryOverAndChangedOnesAreRedrawn) {
  const NodeId sprite = add_sprite({1, 1, 0}, {4, 2});
  const NodeId other = add_sprite({6, 3, 0}, {3, 3});
  app.document.select_node(sprite);
  // The first frame makes the panels' contents, which the second lays out.
  (void)frame();
  (void)frame();
  const NodeId canvas = shell_node(app, "editor.canvas");
  const NodeId tree = shell_node(app, "editor.tree");
  const auto kept_canvas = app.drawn_widgets.at(canvas).buffer;
  const auto kept_tree = app.drawn_widgets.at(tree).buffer;
  (void)frame();
  EXPECT_TRUE(app.widgets_as_before.contains(canvas));
  EXPECT_TRUE(app.widgets_as_before.contains(tree));
  EXPECT_EQ(app.drawn_widgets.at(canvas).buffer, kept_canvas);
  EXPECT_EQ(app.drawn_widgets.at(tree).buffer, kept_tree);

  // Each change, then the frame compared with one drawn with nothing kept.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"another selection", [&] { app.document.select_node(other); }},
      {"a moved node", [&] {
         (void)app.document.scene.node_mut(other)->set_attribute(AttributeId("node.local_position"),
                                                                 AttributeValue(Vec3i{7, 2, 0}));
       }},
      {"a renamed node", [&] {
         (void)app.document.scene.node_mut(sprite)->set_attribute(AttributeId("node.name"),
                                                                  AttributeValue::string("renamed"));
       }},
      {"the geometry overlay", [&] { app.geometry_overlay = true; }},
      {"a folded page", [&] {
         app.document.select_node(std::nullopt);
         app.collapsed.insert(page);
       }},
      {"two selected", [&] { app.document.set_selection({sprite, other}); }},
      {"a drop target", [&] { app.tree_drop_target = other; }},
      {"a timeline preview", [&] { app.timeline.preview_time = 0.0f; }},
      {"the preview stopped", [&] { app.timeline.preview_time.reset(); }},
  };
  for (const auto& [name, change] : changes) {
    change();
    const auto shown = frame();
    app.drawn_widgets.clear();
    app.clear_render_caches();
    const auto afresh = frame();
    EXPECT_EQ(qartore::render::frame_rows(shown), qartore::render::frame_rows(afresh)) << name;
    EXPECT_TRUE(shown == afresh) << name << ": colours or depths differ";
  }

  // Another workspace in between: back on the Page, nothing is taken as shown.
  app.select_workspace(2);
  (void)frame();
  app.select_workspace(1);
  const auto back = frame();
  EXPECT_FALSE(app.widgets_as_before.contains(canvas));
  EXPECT_FALSE(app.widgets_as_before.contains(tree));
  app.drawn_widgets.clear();
  EXPECT_TRUE(back == frame());
}

}  // namespace

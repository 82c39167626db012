// Scene rendering through the layer collection: whole frames over a table of
// small scenes (flips, lifts, keys, clips, boundaries, hidden subtrees,
// nested pictures, transitions, child hooks), overrides, render_object, and
// pictures that would show themselves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qartore/scene/document.hpp"
#include "qartore/scene/serialization.hpp"
#include "tests/qartore/scene_renderer/test_scene.hpp"

namespace scene_render_test {
namespace {

using renderer::Renderer;
using renderer::SharedBuffer;

// Declines for whatever node it is asked about, so that no node gets an overriding layer. It
// serves calls such as `compose_surface` that take an override function as an argument.
constexpr auto no_override = [](NodeId) -> std::optional<LayerRequest> { return std::nullopt; };

// One row of the table below. `GoldenFrames` calls `build` on an empty scene, renders the returned
// node at `width` × `height`, and compares the printed cells with `rows` and, if given, `colors`.
struct FrameCase {
  const char* name;
  std::int32_t width;
  std::int32_t height;
  // Builds the scene and returns the node to render.
  std::function<NodeId(Scene&)> build;
  // One string per frame row. A test box prints its top-left cell in upper case, so the capital
  // shows where the box starts, whether it was mirrored, and whether that corner is covered or cut
  // off; "." is a cell that nothing painted.
  std::vector<std::string> rows;
  // Checked when given.
  std::vector<std::string> colors = {};
};

// Adds an untyped node under the scene's root to serve as the picture's root. It paints nothing
// itself, so uncovered cells stay ".". Nodes that a case adds to `scene.root()` instead lie
// outside the frame and show only through a viewport, tiler or transition.
NodeId frame_node(Scene& scene, std::int32_t width, std::int32_t height) {
  return *scene.add_node(scene.root(), {}, box(0, 0, width, height));
}

// The node must already exist in the scene: the result of `node_mut` is used without a check.
void set_color(Scene& scene, NodeId node, render::Color color) {
  EXPECT_TRUE(scene.node_mut(node)->set_attribute(color_id, AttributeValue(color)));
}

// The expected rows can be worked out by hand from the boxes in each case. Sibling order matters
// throughout: of two overlapping layers with equal keys, the one added later covers the other.
const FrameCase frame_cases[] = {
    {"a flip mirrors a node about its own bounds", 8, 1,
     [](Scene& s) {
       const NodeId r = frame_node(s, 8, 1);
       // The box fills columns 2 to 5 as "Aaaa". Mirroring about its own bounds keeps those
       // columns and moves the capital from column 2 to column 5.
       s.node_mut(add(s, r, {"test.box", "a", box(2, 0, 4, 1)}))->set_render_flip_x(true);
       return r;
     },
     {"..aaaA.."}},
    {"a flipped parent mirrors its child's place and picture", 8, 1,
     [](Scene& s) {
       const NodeId r = frame_node(s, 8, 1);
       const NodeId p = add(s, r, {"test.box", "o", box(0, 0, 8, 1)});
       s.node_mut(p)->set_render_flip_x(true);
       // The child starts at column 1 and is 3 wide, so in a mirrored parent 8 wide it lands at 8
       // - 1 - 3 = 4. Its picture is mirrored too: the capital goes to column 6 and prints as a
       // reversed C.
       add(s, p, {"test.box", "c", box(1, 0, 3, 1)});
       return r;
     },
     {"ooooccƆO"}},
    {"a flipped child of a flipped parent is unmirrored in the mirrored place", 8, 1,
     [](Scene& s) {
       const NodeId r = frame_node(s, 8, 1);
       const NodeId p = add(s, r, {"test.box", "o", box(0, 0, 8, 1)});
       s.node_mut(p)->set_render_flip_x(true);
       // The two flips cancel for the child's picture but not for its place: it still starts at
       // column 4, now reading "Ccc" with an ordinary capital.
       s.node_mut(add(s, p, {"test.box", "c", box(1, 0, 3, 1)}))->set_render_flip_x(true);
       return r;
     },
     {"ooooCccO"}},
    {"a vertical flip", 2, 3,
     [](Scene& s) {
       const NodeId r = frame_node(s, 2, 3);
       const NodeId p = add(s, r, {"test.box", "o", box(0, 0, 1, 3)});
       s.node_mut(p)->set_render_flip_y(true);
       // The child at row 0 moves to row 3 - 0 - 1 = 2, beside the parent's capital, which the
       // flip has put in the bottom row. It lies outside the parent's one column and is still
       // drawn, since the parent does not clip.
       add(s, p, {"test.box", "x", box(1, 0, 1, 1)});
       return r;
     },
     {"o.", "o.", "OX"}},
    {"a lift by z draws higher up", 2, 5,
     [](Scene& s) {
       const NodeId r = frame_node(s, 2, 5);
       // The fifth argument of `box` is z. Ground row 4 lifted by 3 draws in row 4 - 3 = 1, while
       // the unlifted "b" stays in row 4.
       add(s, r, {"test.box", "a", box(0, 4, 1, 1, 3)});
       add(s, r, {"test.box", "b", box(1, 4, 1, 1)});
       return r;
     },
     {"..", "A.", "..", "..", ".B"}},
    {"depth by row sorts by the ground row, later siblings otherwise", 4, 3,
     [](Scene& s) {
       const NodeId r = frame_node(s, 4, 3);
       // Both pairs overlap in column 1 after the lift. "e" stands on ground row 4 and is drawn in
       // row 1 over "f", whose ground row is 1, although "f" was added later. "g" and "h" meet in
       // row 2 without depth by row, so the later "h" wins there.
       for (const auto& [letter, bounds, by_row] :
            {std::tuple{"e", box(0, 4, 2, 1, 3), true}, std::tuple{"f", box(1, 1, 2, 1), true},
             std::tuple{"g", box(0, 5, 2, 1, 3), false}, std::tuple{"h", box(1, 2, 2, 1), false}}) {
         const NodeId n = add(s, r, {"test.box", letter, bounds});
         EXPECT_TRUE(s.node_mut(n)->set_attribute(by_row_id, AttributeValue(by_row)));
       }
       return r;
     },
     {"....", "Eef.", "GHh."}},
    {"equal keys keep child order; a higher layer wins", 4, 2,
     [](Scene& s) {
       const NodeId r = frame_node(s, 4, 2);
       set_color(s, add(s, r, {"test.box", "a", box(0, 0, 3, 1)}), red);
       set_color(s, add(s, r, {"test.box", "b", box(1, 0, 3, 1)}), green);
       // Layer 1 puts "c" in front of "d" although "d" is added later. In the row above, "a" and
       // "b" have equal keys, so the later, green "b" covers columns 1 to 3.
       s.node_mut(add(s, r, {"test.box", "c", box(0, 1, 3, 1)}))->set_layer(1);
       add(s, r, {"test.box", "d", box(1, 1, 3, 1)});
       return r;
     },
     {"ABbb", "Cccd"},
     {"rggg", "wwww"}},
    {"many layers of two keys keep child order within each key", 10, 1,
     [](Scene& s) {
       // Twenty boxes, the even ones a step deeper, each starting a column
       // further right every two: a column shows the last even box over it.
       const NodeId r = frame_node(s, 10, 1);
       static const char* const letters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                                             "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"};
       // Boxes 2k and 2k + 1 both start at column k and reach the right edge. At column 3, for
       // example, the even boxes 0, 2, 4 and 6 overlap, and box 6 ("g") must win with its capital;
       // box 7 starts there too and comes later, but has the lower depth.
       for (std::int32_t i = 0; i < 20; ++i) {
         const NodeId n = add(s, r, {"test.box", letters[i], box(i / 2, 0, 10 - i / 2, 1)});
         if (i % 2 == 0) set_int(s, n, depth_id, 1);
       }
       return r;
     },
     {"ACEGIKMOQS"}},
    {"a request's depth adds to the key", 3, 1,
     [](Scene& s) {
       const NodeId r = frame_node(s, 3, 1);
       // The extra depth puts "a" in front of the later "b" in column 1. The capital of "b" is
       // hidden there, so only its lower-case cell in column 2 shows.
       set_int(s, add(s, r, {"test.box", "a", box(0, 0, 2, 1)}), depth_id, 1);
       add(s, r, {"test.box", "b", box(1, 0, 2, 1)});
       return r;
     },
     {"Aab"}},
    {"clip-children with insets, per the child type's parent clip", 7, 4,
     [](Scene& s) {
       const NodeId r = frame_node(s, 7, 4);
       const NodeId p = *s.add_node(r, {}, box(0, 0, 5, 4));
       // The parent's bounds cover columns 0 to 4, and the offset and inset narrow the clipped
       // area to columns 1 to 3. Each child below is 7 wide and has a row to itself, so its row
       // shows which limit applied to it.
       EXPECT_TRUE(s.set_clip_children(p, true));
       EXPECT_TRUE(s.set_clip_offset(p, 1, 0));
       EXPECT_TRUE(s.set_clip_inset(p, 1, 0));
       add(s, p, {"test.box", "c", box(0, 0, 7, 1)});
       add(s, p, {"test.bounds_box", "e", box(0, 1, 7, 1)});
       // An internal child has the same type as "c" but is cut only by the parent's bounds, not by
       // the narrowed area: it keeps columns 0 to 4, as the bounds box does. The inherit box
       // ignores this parent's clip and fills all 7 columns.
       const NodeId internal =
           *s.add_internal_typed_node(p, NodeTypeId("test.box"), {}, box(0, 2, 7, 1), test_specs());
       EXPECT_TRUE(s.node_mut(internal)->set_attribute(letter_id, AttributeValue::string("i")));
       add(s, p, {"test.inherit_box", "h", box(0, 3, 7, 1)});
       return r;
     },
     {".ccc...", "Eeeee..", "Iiiii..", "Hhhhhhh"}},
    {"the surface clips what lies outside it", 3, 1,
     [](Scene& s) {
       const NodeId r = frame_node(s, 3, 1);
       // The box spans columns -2 to 3 and its capital falls at -2, so the three visible cells are
       // all lower case.
       add(s, r, {"test.box", "a", box(-2, 0, 6, 1)});
       return r;
     },
     {"aaa"}},
    {"a render boundary reached as a child is skipped with its subtree", 3, 1,
     [](Scene& s) {
       const NodeId r = frame_node(s, 3, 1);
       add(s, r, {"test.box", "a", box(0, 0, 1, 1)});
       const NodeId b = add(s, r, {"test.box", "b", box(1, 0, 1, 1)});
       s.node_mut(b)->set_render_boundary(true);
       // The child of the boundary would show in column 2 if the walk skipped only the boundary's
       // own layer.
       add(s, b, {"test.box", "c", box(2, 0, 1, 1)});
       return r;
     },
     {"A.."}},
    {"a render boundary as the root is drawn", 2, 1,
     [](Scene& s) {
       // The frame's origin is the corner of the rendered root's bounds. The boundary's box starts
       // at column 1 and its child's at column 2, so they print at columns 0 and 1 of a picture 2
       // wide.
       const NodeId r = frame_node(s, 3, 1);
       const NodeId b = add(s, r, {"test.box", "b", box(1, 0, 1, 1)});
       s.node_mut(b)->set_render_boundary(true);
       add(s, b, {"test.box", "c", box(2, 0, 1, 1)});
       return b;
     },
     {"BC"}},
    {"hidden nodes hide their subtrees", 3, 1,
     [](Scene& s) {
       const NodeId r = frame_node(s, 3, 1);
       const NodeId a = add(s, r, {"test.box", "a", box(0, 0, 1, 1)});
       // Column 1 holds both the hidden node's child and a deck-hidden box. It stays blank only if
       // hiding reaches the subtree and both kinds of hiding are honoured.
       s.node_mut(a)->set_hidden(true);
       add(s, a, {"test.box", "b", box(1, 0, 1, 1)});
       const NodeId c = add(s, r, {"test.box", "c", box(1, 0, 1, 1)});
       s.node_mut(c)->set_deck_hidden(true);
       add(s, r, {"test.box", "d", box(2, 0, 1, 1)});
       return r;
     },
     {"..D"}},
    {"viewports and tiles, nested", 6, 3,
     [](Scene& s) {
       const NodeId r = frame_node(s, 6, 3);
       // The source belongs to the scene's root, so it appears only through the views. The 2-wide
       // viewport shows the last two cells of "Sss"; the first tiler repeats all three cells
       // across 6 columns.
       const NodeId source = add(s, s.root(), {"test.box", "s", box(0, 0, 3, 1)});
       const NodeId v = add(s, r, {"test.viewport", "v", box(0, 0, 2, 1)});
       set_source(s, v, source);
       set_source(s, add(s, r, {"test.tiler", "t", box(0, 1, 6, 1)}), source);
       // This tiler's source is the viewport itself, so it repeats the viewport's 2-wide picture
       // "ss" three times.
       set_source(s, add(s, r, {"test.tiler", "u", box(0, 2, 6, 1)}), v);
       return r;
     },
     {"ss....", "SssSss", "ssssss"}},
    {"a transition whose from node is missing shows its to picture", 3, 2,
     [](Scene& s) {
       const NodeId r = frame_node(s, 3, 2);
       const NodeId source = add(s, s.root(), {"test.box", "s", box(0, 0, 3, 1)});
       const NodeId other = add(s, s.root(), {"test.box", "o", box(0, 0, 3, 1)});
       const NodeId x = add(s, r, {"test.transition", "x", box(0, 0, 3, 1)});
       set_source(s, x, source);
       // No node has this id. The transition must then show its other picture whole instead of
       // blending or drawing nothing.
       set_int(s, x, from_id, 999);
       const NodeId y = add(s, r, {"test.transition", "y", box(0, 1, 3, 1)});
       set_source(s, y, source);
       set_int(s, y, from_id, static_cast<std::int32_t>(other.value));
       // The second transition has a real node to start from, but being inactive it also shows
       // only the picture it leads to.
       EXPECT_TRUE(s.node_mut(y)->set_attribute(active_id, AttributeValue(false)));
       return r;
     },
     {"Sss", "Sss"}},
    {"a child hook hides one child and draws a copy of another", 3, 1,
     [](Scene& s) {
       const NodeId r = frame_node(s, 3, 1);
       const NodeId bubble = add(s, r, {"test.bubble", "b", box(0, 0, 3, 1)});
       const NodeId hidden = add(s, bubble, {"test.box", "h", box(0, 0, 1, 1)});
       // The hook recognises the child to hide by its node name. For the other child it changes
       // the letter on a copy, so the frame shows "*" while the scene node keeps its "x".
       EXPECT_TRUE(s.node_mut(hidden)->set_attribute(scene::attr_node_name(), AttributeValue::string("hide")));
       add(s, bubble, {"test.box", "x", box(1, 0, 1, 1)});
       return r;
     },
     {".*."}},
};

// A new scene and a new renderer for each case keep cached pictures from passing between cases.
// The assertion on the frame ends the whole test, because the lines after it dereference the
// picture.
TEST(SceneRender, GoldenFrames) {
  const TypeRegistry registry = test_registry();
  for (const FrameCase& c : frame_cases) {
    Scene scene;
    const NodeId root = c.build(scene);
    Renderer renderer;
    const SharedBuffer frame = renderer.render_scene(scene, registry, root, c.width, c.height, FixedContext{});
    ASSERT_TRUE(frame) << c.name;
    EXPECT_EQ(render::frame_rows(*frame), c.rows) << c.name;
    if (!c.colors.empty()) {
      EXPECT_EQ(color_rows(*frame), c.colors) << c.name;
    }
  }
}

TEST(SceneRender, OverridesReplaceHooksAndDrawUnregisteredNodes) {
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId r = frame_node(scene, 4, 1);
  const NodeId a = add(scene, r, {"test.box", "a", box(0, 0, 2, 1)});
  // The registry has no such type, so no hook could draw this node; any cells it shows come from
  // the override.
  const NodeId stranger = *scene.add_typed_node(r, NodeTypeId("test.unknown"), {}, box(2, 0, 2, 1), {});
  const auto picture = std::make_shared<const render::Buffer>(render::picture({"XY"}));
  const auto overrides = [&](NodeId id) -> std::optional<LayerRequest> {
    if (id != a && id != stranger) return std::nullopt;
    // The request is made around a placeholder of one cell, then pointed at the shared picture.
    // `src` has to be widened along with it to 2 × 1, the size of "XY".
    LayerRequest request = LayerRequest::make(render::Buffer::make(1, 1).value());
    request.buffer = picture;
    request.src = {{0, 0}, {2, 1}};
    return request;
  };
  Renderer renderer;
  // The counter is shared by all tests in the program, so it is reset just before the render it
  // has to measure.
  hook_calls = 0;
  const SharedBuffer frame = renderer.render_scene_with_overrides(scene, registry, r, 4, 1, FixedContext{}, overrides);
  ASSERT_TRUE(frame);
  EXPECT_EQ(render::frame_rows(*frame), std::vector<std::string>{"XYXY"});
  EXPECT_EQ(hook_calls, 0);
  // Overrides are neither looked up in nor stored into the render cache.
  // (The frame node's type is registered without hooks: one miss.)
  EXPECT_EQ(renderer.counts().render_cache_misses, 1u);
  EXPECT_EQ(renderer.cache_sizes().render, 0u);
}

TEST(SceneRender, AnInactiveTransitionNeverRendersItsFromNode) {
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId r = frame_node(scene, 3, 1);
  const NodeId to = add(scene, scene.root(), {"test.box", "s", box(0, 0, 3, 1)});
  const NodeId from = add(scene, scene.root(), {"test.box", "o", box(0, 0, 3, 1)});
  const NodeId x = add(scene, r, {"test.transition", "x", box(0, 0, 3, 1)});
  set_source(scene, x, to);
  set_int(scene, x, from_id, static_cast<std::int32_t>(from.value));
  Renderer renderer;
  ASSERT_TRUE(renderer.render_scene(scene, registry, r, 3, 1, FixedContext{}));
  EXPECT_EQ(renderer.counts().surface_cache_misses, 3u);  // the frame, `to` and `from`

  EXPECT_TRUE(scene.node_mut(x)->set_attribute(active_id, AttributeValue(false)));
  // A second renderer starts with empty caches and zero counts. The first one already holds the
  // pictures of both sources, so its misses could not show whether the inactive transition asked
  // for one.
  Renderer inactive;
  const SharedBuffer frame = inactive.render_scene(scene, registry, r, 3, 1, FixedContext{});
  ASSERT_TRUE(frame);
  EXPECT_EQ(render::frame_rows(*frame), std::vector<std::string>{"Sss"});
  EXPECT_EQ(inactive.counts().surface_cache_misses, 2u);  // the frame and `to`
}

TEST(SceneRender, SizesBelowOneRenderAsOneAndMissingRootsGiveNothing) {
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId r = frame_node(scene, 4, 1);
  add(scene, r, {"test.box", "a", box(0, 0, 2, 1)});
  Renderer renderer;
  // Zero and a negative size are both raised to 1, so the frame is the top-left cell of the box.
  const SharedBuffer tiny = renderer.render_scene(scene, registry, r, 0, -3, FixedContext{});
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->size(), (core::Size2i{1, 1}));
  EXPECT_EQ(render::frame_rows(*tiny), std::vector<std::string>{"A"});

  EXPECT_FALSE(renderer.render_scene(scene, registry, NodeId{999}, 4, 1, FixedContext{}));
  // The one stored surface is the tiny frame above; the failed render must leave no entry behind.
  EXPECT_EQ(renderer.cache_sizes().surface, 1u);
  EXPECT_FALSE(renderer.compose_surface(scene, registry, NodeId{999}, 4, 1, FixedContext{}, no_override, true));
}

TEST(SceneRender, RenderObjectFitsItsLayersAndGivesTheAnchor) {
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId r = frame_node(scene, 4, 1);
  // The box covers x from -1 to 1 and y from 4 to 5. The anchor is the node's origin measured from
  // the buffer's corner: 0 - (-1) = 1 and 0 - 4 = -4. It may lie outside the buffer, as it does
  // here.
  const NodeId a = add(scene, r, {"test.box", "a", box(-1, 4, 3, 2)});
  Renderer renderer;
  auto object = renderer.render_object(scene, registry, a, RenderContext{});
  ASSERT_TRUE(object);
  EXPECT_EQ(render::frame_rows(object->first), (std::vector<std::string>{"Aaa", "aaa"}));
  EXPECT_EQ(object->second, (core::Vec2i{1, -4}));

  scene.node_mut(a)->set_render_flip_x(true);
  object = renderer.render_object(scene, registry, a, RenderContext{});
  ASSERT_TRUE(object);
  EXPECT_EQ(render::frame_rows(object->first), (std::vector<std::string>{"aaA", "aaa"}));
  // The flip mirrors the anchor within the 3-wide buffer, from 1 to 3 - 1 = 2; its y does not
  // change.
  EXPECT_EQ(object->second, (core::Vec2i{2, -4}));

  // A child, placed from the node's position, widens the buffer; a node that
  // draws nothing gives none.
  add(scene, a, {"test.box", "b", box(3, 0, 1, 1)});
  scene.node_mut(a)->set_render_flip_x(false);
  object = renderer.render_object(scene, registry, a, RenderContext{});
  ASSERT_TRUE(object);
  // With the child the layers span x from -1 to 3 and y from 0 to 5, which gives 5 × 6 cells. The
  // child at (3, 0) lands in column 3 + 1 = 4 of the top row, and the box still starts at row 4.
  EXPECT_EQ(render::frame_rows(object->first), (std::vector<std::string>{"....B", ".....", ".....", ".....", "Aaa..", "aaa.."}));
  const NodeId empty = *scene.add_node(r, {}, box(0, 0, 1, 1));
  EXPECT_FALSE(renderer.render_object(scene, registry, empty, RenderContext{}));
  EXPECT_FALSE(renderer.render_object(scene, registry, NodeId{999}, RenderContext{}));
}

TEST(SceneRender, APictureOfItselfOrAnOuterPictureGetsNoLayerAndIsReportedOnce) {
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId r = frame_node(scene, 4, 1);
  add(scene, r, {"test.box", "a", box(0, 0, 1, 1)});
  add(scene, r, {"test.box", "b", box(2, 0, 1, 1)});
  // This viewport lies over the box "b" in column 2 and was added after it. Seeing "B" in the
  // frame therefore shows that no layer was drawn for the viewport, not even a blank one.
  const NodeId onto_ancestor = add(scene, r, {"test.viewport", "v", box(1, 0, 2, 1)});
  set_source(scene, onto_ancestor, r);
  const NodeId onto_itself = add(scene, r, {"test.tiler", "t", box(3, 0, 1, 1)});
  set_source(scene, onto_itself, onto_itself);

  Renderer renderer;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i) {
    const SharedBuffer frame = renderer.render_scene(scene, registry, r, 4, 1, FixedContext{});
    ASSERT_TRUE(frame);
    EXPECT_EQ(render::frame_rows(*frame), std::vector<std::string>{"A.B."});
    // Clearing the cache makes the second pass draw the frame anew. The reports compared below
    // must still appear once each, so what has been reported has to outlive the caches.
    renderer.clear_cache();
  }
  const std::string reports = testing::internal::GetCapturedStderr();
  EXPECT_EQ(reports,
            "qartore renderer: node " + std::to_string(onto_ancestor.value) +
                " shows its own picture or one drawn around it; that layer is left out\n"
                "qartore renderer: node " +
                std::to_string(onto_itself.value) +
                " shows its own picture or one drawn around it; that layer is left out\n");

  // A viewport onto its ancestor, rendered on its own, shows that ancestor's
  // picture once, without itself in it.
  const SharedBuffer view = renderer.render_scene(scene, registry, onto_ancestor, 2, 1, FixedContext{});
  ASSERT_TRUE(view);
  // The ancestor's picture is "A.B.", and the 2-wide viewport shows its middle columns 1 and 2.
  EXPECT_EQ(render::frame_rows(*view), std::vector<std::string>{".B"});
}

TEST(SceneRender, PicturesInACycleOfViewsDrawTheSameFromAnyCache) {
  // R views A and A views R: inside R's frame, A's picture leaves out its view
  // of R; rendered on its own, A shows R.
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId r = frame_node(scene, 4, 1);
  const NodeId a = *scene.add_node(scene.root(), {}, box(0, 0, 3, 1));
  add(scene, r, {"test.box", "r", box(1, 0, 1, 1)});
  set_source(scene, add(scene, r, {"test.viewport", "v", box(2, 0, 2, 1)}), a);
  add(scene, a, {"test.box", "a", box(0, 0, 1, 1)});
  // This closes the cycle. Drawn alone, A shows the middle two columns of R's picture in columns 1
  // and 2: the box "r", then a blank where R's view of A is left out. That gives "AR.".
  set_source(scene, add(scene, a, {"test.viewport", "w", box(1, 0, 2, 1)}), r);

  testing::internal::CaptureStderr();
  // In either order, a renderer that drew one first draws the other as a
  // fresh renderer does.
  for (const bool frame_first : {true, false}) {
    // Used for both roots in turn, so the second drawing can find whatever the first one cached.
    Renderer kept;
    const auto draw = [&](Renderer& with, NodeId root) {
      const SharedBuffer picture = with.render_scene(scene, registry, root, root == r ? 4 : 3, 1, FixedContext{});
      return picture ? render::frame_rows(*picture) : std::vector<std::string>{};
    };
    const std::vector<std::string> first = draw(kept, frame_first ? r : a);
    const std::vector<std::string> second = draw(kept, frame_first ? a : r);
    // Two separate renderers, so that each draws just one root and neither result can depend on a
    // picture kept from the other.
    Renderer fresh_first, fresh_second;
    EXPECT_EQ(first, draw(fresh_first, frame_first ? r : a));
    EXPECT_EQ(second, draw(fresh_second, frame_first ? a : r));
    // Selects A's picture whichever root came first. Reusing the version of A drawn inside R's
    // frame would lose the "R", because the view of R is left out there.
    EXPECT_EQ(frame_first ? second : first, std::vector<std::string>{"AR."});
  }
  (void)testing::internal::GetCapturedStderr();
}

TEST(SceneRender, PicturesStopNestingAtSixteen) {
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId r = frame_node(scene, 1, 1);
  // Each viewport shows the next one's picture; the last shows a box.
  NodeId next = add(scene, scene.root(), {"test.box", "z", box(0, 0, 1, 1)});
  for (int i = 0; i < 20; ++i) {
    // Only the last of the twenty viewports goes into the frame; the others hang from the scene's
    // root and are reached as pictures within pictures. `next` is the node the following viewport
    // will show.
    const NodeId v = add(scene, i == 19 ? r : scene.root(), {"test.viewport", "v", box(0, 0, 1, 1)});
    set_source(scene, v, next);
    next = v;
  }
  Renderer renderer;
  testing::internal::CaptureStderr();
  const SharedBuffer frame = renderer.render_scene(scene, registry, r, 1, 1, FixedContext{});
  const std::string reports = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(frame);
  // The box sits behind twenty views, beyond the limit. The layer left out deep in the chain
  // leaves a blank cell, and every view outside it passes that blank on.
  EXPECT_EQ(render::frame_rows(*frame), std::vector<std::string>{"."});
  EXPECT_NE(reports.find("nests pictures more than 16 deep"), std::string::npos) << reports;

  // A chain within the limit shows the box.
  Scene shallow;
  const NodeId top = frame_node(shallow, 1, 1);
  NodeId inner = add(shallow, shallow.root(), {"test.box", "z", box(0, 0, 1, 1)});
  // Ten views stay below the limit, so the box's single cell, its capital, comes through.
  for (int i = 0; i < 10; ++i) {
    const NodeId v = add(shallow, i == 9 ? top : shallow.root(), {"test.viewport", "v", box(0, 0, 1, 1)});
    set_source(shallow, v, inner);
    inner = v;
  }
  // The same renderer draws this second scene, so the blank pictures from the long chain must not
  // affect it.
  const SharedBuffer deep = renderer.render_scene(shallow, registry, top, 1, 1, FixedContext{});
  ASSERT_TRUE(deep);
  EXPECT_EQ(render::frame_rows(*deep), std::vector<std::string>{"Z"});
}

}  // namespace
}  // namespace scene_render_test

namespace scene_render_test {
namespace {

using renderer::Renderer;
using renderer::SharedBuffer;

TEST(SceneRender, AScenePageDrawsFromItsDocument) {
  const TypeRegistry registry = test_registry();
  // The child's local position puts it at column 3, row 1, and it is 4 wide. Its parent clips at 5
  // columns, so only columns 3 and 4 remain, reading "Cc" over the parent's "p" cells.
  constexpr std::string_view text = R"({
    "root": {"node_type": "scene.root", "attributes": {}, "children": [
      {"node_type": "test.box", "attributes": {
         "node.bounds": {"type": "box3i", "value": {"origin": {"x": 0, "y": 0, "z": 0},
                                                   "size": {"width": 5, "height": 2, "depth": 1}}},
         "test.letter": {"type": "string", "value": "p"},
         "node.clip_children": {"type": "bool", "value": true}},
       "children": [
         {"node_type": "test.box", "attributes": {
            "node.local_position": {"type": "vec3i", "value": {"x": 3, "y": 1, "z": 0}},
            "node.bounds": {"type": "box3i", "value": {"origin": {"x": 0, "y": 0, "z": 0},
                                                      "size": {"width": 4, "height": 1, "depth": 1}}},
            "node.layer": {"type": "int", "value": 1},
            "test.letter": {"type": "string", "value": "c"}},
          "children": []}]}]}})";
  auto document = scene::SerializedScene::from_json_text(text);
  ASSERT_TRUE(document) << document.error().message();
  // The registry is needed here as well as for rendering: the nodes are rebuilt from their type
  // names and attributes.
  auto scene = scene::from_serialized(registry, *document);
  ASSERT_TRUE(scene) << scene.error().message();
  Renderer renderer;
  // The frame is larger than the 5 × 2 box. The child's columns 5 and 6 would fit within its 7
  // columns, so their being blank comes from the parent's clip and not from the frame's edge.
  const SharedBuffer frame = renderer.render_scene(*scene, registry, scene->root(), 7, 3, FixedContext{});
  ASSERT_TRUE(frame);
  EXPECT_EQ(render::frame_rows(*frame), (std::vector<std::string>{"Ppppp..", "pppCc..", "......."}));
}

TEST(SceneRender, DeepSubtreesRenderWithoutRecursion) {
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId top = *scene.add_node(scene.root(), {}, box(0, 0, 2, 1));
  NodeId parent = top;
  // Builds a single chain 20000 levels deep, where a walk that called itself once per level could
  // exhaust the stack. The nodes stay at position zero and paint nothing.
  for (int i = 0; i < 20000; ++i) parent = *scene.add_node(parent, {}, box(0, 0, 1, 1));
  // The box lies in column 1, outside the one-cell bounds of its ancestors. It shows because none
  // of them clips, and its capital there proves that the walk reached the end of the chain.
  add(scene, parent, {"test.box", "z", box(1, 0, 1, 1)});
  Renderer renderer;
  const SharedBuffer frame = renderer.render_scene(scene, registry, top, 2, 1, FixedContext{});
  ASSERT_TRUE(frame);
  EXPECT_EQ(render::frame_rows(*frame), std::vector<std::string>{".Z"});
}

}  // namespace
}  // namespace scene_render_test

// The caching contract of scene renders: an unchanged scene is served from
// the surface cache without a hook call, every kind of change gives a new
// picture, a changed node alone calls its hook, a long-lived renderer always
// draws what a fresh one draws, the surface version is the documented hash,
// and the performance names reach the recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "qartore/perf/perf.hpp"
#include "qartore/render/composition.hpp"
#include "qartore/scene_renderer/pictures.hpp"
#include "tests/qartore/assets/test_support.hpp"
#include "tests/qartore/scene_renderer/test_scene.hpp"

namespace scene_render_test {
namespace {

using renderer::Renderer;
using renderer::SharedBuffer;

// An 8 by 4 frame R of boxes a, b, c, a timed digit t, a viewport v onto a
// box s outside R, and a follower f whose picture depends on a node d
// outside R. The context is the same for every node; b may be overridden.
struct Fixture {
  std::shared_ptr<resources::RenderResources> resources = test_resources();
  TypeRegistry registry = test_registry();
  Scene scene;
  NodeId r, a, b, c, t, v, s, f, d;
  RenderContext context;
  std::optional<LayerRequest> override_b;
  // The node `override_b` is drawn instead of.
  NodeId overridden;
  Renderer renderer;
  // The size `render` draws at.
  core::Size2i size{8, 4};

  Fixture() {
    registry.set_resources(resources);
    r = *scene.add_node(scene.root(), {}, box(0, 0, 8, 4));
    a = add(scene, r, {"test.box", "a", box(0, 0, 2, 1)});
    b = add(scene, r, {"test.box", "b", box(2, 0, 2, 1)});
    overridden = b;
    c = add(scene, r, {"test.box", "c", box(0, 1, 3, 1)});
    t = add(scene, r, {"test.timed", "t", box(7, 0, 1, 1)});
    s = add(scene, scene.root(), {"test.box", "s", box(0, 0, 3, 1)});
    v = add(scene, r, {"test.viewport", "v", box(4, 0, 2, 1)});
    set_source(scene, v, s);
    d = *scene.add_node(scene.root(), {}, box(0, 0, 1, 1));
    f = add(scene, r, {"test.follower", "f", box(4, 1, 1, 1)});
    set_source(scene, f, d);
  }

  SharedBuffer render() {
    return renderer.render_scene_with_overrides(
        scene, registry, r, size.width, size.height, [this](NodeId) { return context; },
        [this](NodeId id) -> std::optional<LayerRequest> { return id == overridden ? override_b : std::nullopt; });
  }
  std::uint64_t version() {
    return renderer.surface_version(
        scene, registry, r, [this](NodeId) { return context; },
        [this](NodeId id) -> std::optional<LayerRequest> { return id == overridden ? override_b : std::nullopt; });
  }
  // Renders in a new frame.
  SharedBuffer next_frame() {
    renderer.end_frame();
    renderer.begin_frame();
    return render();
  }
};

LayerRequest plain(std::vector<std::string> rows) { return LayerRequest::make(render::picture(rows)); }

TEST(CachingContract, AnUnchangedSceneIsOneSurfaceHitWithoutHookCalls) {
  Fixture x;
  x.renderer.begin_frame();
  const SharedBuffer first = x.render();
  ASSERT_TRUE(first);
  EXPECT_EQ(render::frame_rows(*first), (std::vector<std::string>{"AaBbss.0", "Ccc.F...", "........", "........"}));

  for (int frame = 0; frame < 3; ++frame) {
    hook_calls = 0;
    const SharedBuffer again = x.next_frame();
    EXPECT_EQ(again.get(), first.get());
    EXPECT_EQ(hook_calls, 0);
    EXPECT_EQ(x.renderer.counts(), (renderer::RenderCounts{0, 0, 1, 0, 0}));
  }
  // A second call in the same frame replays too.
  EXPECT_EQ(x.render().get(), first.get());
  EXPECT_EQ(hook_calls, 0);
}

struct Change {
  const char* name;
  std::function<void(Fixture&)> apply;
  // False: the change must not alter the version.
  bool changes = true;
};

const Change changes[] = {
    {"a node's attribute",
     [](Fixture& x) { EXPECT_TRUE(x.scene.node_mut(x.a)->set_attribute(letter_id, AttributeValue::string("z"))); }},
    {"a node's position",
     [](Fixture& x) {
       EXPECT_TRUE(x.scene.node_mut(x.a)->set_attribute(scene::attr_local_position(),
                                                        AttributeValue(core::Vec3i{0, 2, 0})));
     }},
    {"a node's bounds", [](Fixture& x) { x.scene.node_mut(x.c)->set_bounds(box(0, 1, 2, 1)); }},
    {"a flip flag", [](Fixture& x) { x.scene.node_mut(x.c)->set_render_flip_x(true); }},
    {"a hidden flag", [](Fixture& x) { x.scene.node_mut(x.c)->set_hidden(true); }},
    {"an inset", [](Fixture& x) { EXPECT_TRUE(x.scene.set_clip_inset(x.r, 1, 0)); }},
    {"clip-children", [](Fixture& x) { EXPECT_TRUE(x.scene.set_clip_children(x.r, true)); }},
    {"a new child", [](Fixture& x) { add(x.scene, x.r, {"test.box", "n", box(0, 3, 1, 1)}); }},
    {"a removed child", [](Fixture& x) { EXPECT_TRUE(x.scene.remove_node_subtree(x.c)); }},
    {"a viewed source", [](Fixture& x) { x.scene.node_mut(x.s)->set_bounds(box(1, 0, 3, 1)); }},
    {"a frame dependency", [](Fixture& x) { x.scene.node_mut(x.d)->set_bounds(box(2, 2, 1, 1)); }},
    {"the registry", [](Fixture& x) { x.registry.set_context_and_perf({1000, 2}, {}); }},
    {"the render resources", [](Fixture& x) { x.resources->invalidate(); }},
    {"the time, for a node that depends on it", [](Fixture& x) { x.context.time = 1.0f / 60.0f + 0.001f; }},
    {"the time within one sixtieth", [](Fixture& x) { x.context.time = 0.01f; }, false},
    {"the beat, on which no node depends", [](Fixture& x) { x.context.beat = 7; }, false},
    {"a selected flag", [](Fixture& x) { x.context.hovered = true; }},
    {"the camera target of a viewport", [](Fixture& x) { x.context.camera_target = core::Vec2f{0.0f, 0.0f}; }},
};

TEST(CachingContract, EveryChangeThatCanAlterThePictureGivesANewOne) {
  for (const Change& change : changes) {
    Fixture x;
    x.renderer.begin_frame();
    const SharedBuffer before = x.render();
    const std::uint64_t version = x.version();
    change.apply(x);
    const SharedBuffer after = x.next_frame();
    ASSERT_TRUE(after) << change.name;
    if (change.changes) {
      EXPECT_NE(x.version(), version) << change.name;
      EXPECT_NE(after.get(), before.get()) << change.name;
    } else {
      EXPECT_EQ(x.version(), version) << change.name;
      EXPECT_EQ(after.get(), before.get()) << change.name;
    }
  }
}

TEST(CachingContract, EqualScenesWithDifferentIdentitiesShareNothing) {
  Fixture x;
  x.renderer.begin_frame();
  const SharedBuffer first = x.render();
  const Scene copy = x.scene;
  const SharedBuffer second = x.renderer.render_scene_with_overrides(
      copy, x.registry, x.r, 8, 4, [&](NodeId) { return x.context; },
      [](NodeId) -> std::optional<LayerRequest> { return std::nullopt; });
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(x.renderer.cache_sizes().fold, 4u);  // each scene's frame and viewed source
}

TEST(CachingContract, OverridesChangeTheVersionByTheirPictureOrEveryFrame) {
  Fixture x;
  x.override_b = plain({"XY"});
  x.renderer.begin_frame();
  const SharedBuffer first = x.render();
  EXPECT_EQ(render::frame_rows(*first)[0], "AaXYss.0");

  // The same picture in a new request: the same surface.
  const auto same_picture = x.override_b->buffer;
  x.override_b = plain({"XY"});
  x.override_b->buffer = same_picture;
  EXPECT_EQ(x.next_frame().get(), first.get());

  // A new picture (a new buffer id): a new surface.
  x.override_b = plain({"XY"});
  const SharedBuffer second = x.next_frame();
  EXPECT_NE(second.get(), first.get());

  // Not cacheable: composed afresh in every frame, even when nothing changes.
  x.override_b->cacheable = false;
  const SharedBuffer third = x.next_frame();
  const SharedBuffer fourth = x.next_frame();
  EXPECT_NE(third.get(), second.get());
  EXPECT_NE(fourth.get(), third.get());
  EXPECT_EQ(*fourth, *third);
  // ... but within one frame the version holds.
  EXPECT_EQ(x.render().get(), fourth.get());

  // A view of a node that nothing in the frame folds: its request carries no
  // picture of its own, and the frame is composed afresh, so that the viewed
  // node's changes show.
  const NodeId e = add(x.scene, x.scene.root(), {"test.box", "e", box(0, 0, 2, 1)});
  x.override_b = LayerRequest::viewport(e, 2, 1, renderer::ViewportCamera{.target = {-1.0f, -1.0f}});
  EXPECT_EQ(render::frame_rows(*x.next_frame())[0], "AaEess.0");
  EXPECT_TRUE(x.scene.node_mut(e)->set_attribute(letter_id, AttributeValue::string("z")));
  EXPECT_EQ(render::frame_rows(*x.next_frame())[0], "AaZzss.0");
}

TEST(CachingContract, AChangedNodeAloneCallsItsHook) {
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 6, 1));
  const NodeId a = add(scene, r, {"test.box", "a", box(0, 0, 2, 1)});
  add(scene, r, {"test.box", "b", box(2, 0, 2, 1)});
  add(scene, r, {"test.box", "c", box(4, 0, 2, 1)});
  Renderer renderer;
  renderer.begin_frame();
  ASSERT_TRUE(renderer.render_scene(scene, registry, r, 6, 1, FixedContext{}));
  renderer.end_frame();

  renderer.begin_frame();
  EXPECT_TRUE(scene.node_mut(a)->set_attribute(letter_id, AttributeValue::string("z")));
  hook_calls = 0;
  const SharedBuffer frame = renderer.render_scene(scene, registry, r, 6, 1, FixedContext{});
  ASSERT_TRUE(frame);
  EXPECT_EQ(render::frame_rows(*frame), std::vector<std::string>{"ZzBbCc"});
  EXPECT_EQ(hook_calls, 1);
  // The frame node's type has no hooks: it counts a miss of its own.
  EXPECT_EQ(renderer.counts(), (renderer::RenderCounts{2, 2, 0, 1, 3}));
}

// A subtree that did not change is not drawn again: its hooks are not
// called, its nodes' pictures come from the render cache. Every change that
// reaches it (in it, to where it is placed, to what its nodes are handed)
// draws what a fresh renderer draws. G, a group without hooks, holds g1 and
// g2 inside R beside a, b, c, t, v and f.
TEST(CachingContract, AnUnchangedSubtreeIsNotDrawnAgain) {
  struct Case {
    const char* what;
    std::function<void(Fixture&, NodeId g, NodeId g1, NodeId g2)> change;
    int hooks;
  };
  const auto letter = [](Fixture& x, NodeId id, const char* text) {
    EXPECT_TRUE(x.scene.node_mut(id)->set_attribute(letter_id, AttributeValue::string(text)));
  };
  const std::vector<Case> cases = {
      // The follower and the viewport draw at every recomposition (their
      // pictures depend on other nodes): two calls besides the changed
      // nodes' own. A fold after a change in R asks them for those nodes
      // again only when the scene's names or structure moved (g1 removed):
      // otherwise their segments of the last fold stand.
      {"a node beside G", [&](Fixture& x, NodeId, NodeId, NodeId) { letter(x, x.a, "q"); }, 3},
      {"a node in G", [&](Fixture& x, NodeId, NodeId, NodeId g2) { letter(x, g2, "w"); }, 3},
      {"G moved", [](Fixture& x, NodeId g, NodeId, NodeId) {
         EXPECT_TRUE(x.scene.node_mut(g)->set_attribute(scene::attr_local_position(),
                                                        AttributeValue(core::Vec3i{1, 0, 0})));
       }, 2},
      {"G hidden", [](Fixture& x, NodeId g, NodeId, NodeId) { x.scene.node_mut(g)->set_hidden(true); }, 2},
      {"g1 removed", [](Fixture& x, NodeId, NodeId g1, NodeId) { ASSERT_TRUE(x.scene.remove_node_subtree(g1)); }, 4},
      {"the time", [](Fixture& x, NodeId, NodeId, NodeId) { x.context.time += 1.0f / 60.0f; }, 3},
      {"an override of g1", [](Fixture& x, NodeId, NodeId g1, NodeId) {
         x.override_b = plain({"O"});
         x.overridden = g1;
       }, 2},
  };
  for (const Case& c : cases) {
    Fixture x;
    const NodeId g = *x.scene.add_node(x.r, {}, box(0, 2, 8, 2));
    const NodeId g1 = add(x.scene, g, {"test.box", "g", box(0, 0, 2, 1)});
    const NodeId g2 = add(x.scene, g, {"test.box", "h", box(3, 1, 2, 1)});
    for (int warm = 0; warm < 3; ++warm) ASSERT_TRUE(x.next_frame()) << c.what;
    c.change(x, g, g1, g2);
    hook_calls = 0;
    const SharedBuffer picture = x.next_frame();
    ASSERT_TRUE(picture) << c.what;
    EXPECT_EQ(hook_calls, c.hooks) << c.what;
    Renderer fresh;
    fresh.begin_frame();
    const SharedBuffer expected = fresh.render_scene_with_overrides(
        x.scene, x.registry, x.r, x.size.width, x.size.height, [&x](NodeId) { return x.context; },
        [&x](NodeId id) -> std::optional<LayerRequest> { return id == x.overridden ? x.override_b : std::nullopt; });
    ASSERT_TRUE(expected) << c.what;
    EXPECT_EQ(render::frame_rows(*picture), render::frame_rows(*expected)) << c.what;
    EXPECT_EQ(*picture, *expected) << c.what;
  }
}

// Draws nothing while its letter is "-", else its box.
std::optional<LayerRequest> render_blank(const SceneNode& node, const RenderContext&) {
  ++hook_calls;
  const std::string letter = node.attr_string(letter_id, "-");
  if (letter == "-") return std::nullopt;
  return paint_box(node, letter);
}

TEST(CachingContract, ANodeThatDrawsNothingIsAskedAgainOnlyWhenItChanges) {
  TypeRegistry registry = test_registry();
  ASSERT_TRUE(registry.register_type(test_type("test.blank", render_blank)));
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 6, 1));
  const NodeId a = add(scene, r, {"test.box", "a", box(0, 0, 2, 1)});
  const NodeId n = add(scene, r, {"test.blank", "-", box(2, 0, 2, 1)});
  const NodeId m = add(scene, r, {"test.blank", "-", box(4, 0, 2, 1)});
  Renderer renderer;
  const auto frame = [&](std::vector<std::string> rows, int calls) {
    renderer.begin_frame();
    hook_calls = 0;
    const SharedBuffer picture = renderer.render_scene(scene, registry, r, 6, 1, FixedContext{});
    renderer.end_frame();
    ASSERT_TRUE(picture);
    EXPECT_EQ(render::frame_rows(*picture), rows);
    EXPECT_EQ(hook_calls, calls);
  };
  frame({"Aa...."}, 3);
  // Another node's change recomposes the frame; the empty nodes are not asked.
  EXPECT_TRUE(scene.node_mut(a)->set_attribute(letter_id, AttributeValue::string("z")));
  frame({"Zz...."}, 1);
  EXPECT_EQ(renderer.counts().render_cache_hits, 2u);
  // An empty node that changes is asked again and draws; one that empties draws nothing again.
  EXPECT_TRUE(scene.node_mut(n)->set_attribute(letter_id, AttributeValue::string("n")));
  frame({"ZzNn.."}, 1);
  EXPECT_TRUE(scene.node_mut(n)->set_attribute(letter_id, AttributeValue::string("-")));
  EXPECT_TRUE(scene.node_mut(m)->set_attribute(letter_id, AttributeValue::string("m")));
  frame({"Zz..Mm"}, 2);
  // Long unused, a kept empty result goes like any other entry.
  for (int idle = 0; idle < 4; ++idle) {
    renderer.begin_frame();
    renderer.end_frame();
  }
  EXPECT_TRUE(scene.node_mut(a)->set_attribute(letter_id, AttributeValue::string("y")));
  frame({"Yy..Mm"}, 3);
}

// A viewport onto `test.source` on a background of its colour.
NodeTypeRegistration grounded_viewport_type() {
  NodeTypeRegistration type = test_type("test.grounded_viewport", [](const SceneNode& node, const RenderContext& c) {
    const core::Size3i size = node.effective_bounds().size;
    return std::optional(LayerRequest::viewport(
        node_attr(node, source_id), size.width, size.height,
        renderer::ViewportCamera{c.camera_target, {-1.0f, -1.0f}, {}, node.attr_color(color_id, white)}));
  });
  type.render_sources = source_of;
  type.default_sensitivity.camera_target = true;
  return type;
}

// A hidden node that a viewport shows is still a picture, blank, so the
// viewport draws its ground; a removed one is no picture, so the viewport
// draws nothing. Hiding and then removing the source each give a new
// version and draw what a fresh renderer draws.
TEST(CachingContract, AViewOfAHiddenSourceIsToldFromAViewOfAMissingOne) {
  Fixture x;
  ASSERT_TRUE(x.registry.register_type(grounded_viewport_type()));
  const NodeId g = add(x.scene, x.r, {"test.grounded_viewport", "g", box(0, 1, 3, 1)});
  set_source(x.scene, g, x.s);
  const auto expect_fresh = [&x](const SharedBuffer& picture, std::vector<std::string> rows, const char* name) {
    Renderer fresh;
    const SharedBuffer expected = fresh.render_scene(x.scene, x.registry, x.r, 8, 4, FixedContext{x.context});
    ASSERT_TRUE(picture && expected) << name;
    EXPECT_EQ(render::frame_rows(*picture), rows) << name;
    EXPECT_EQ(*picture, *expected) << name;
  };
  const std::uint64_t shown = x.version();
  expect_fresh(x.next_frame(), {"AaBbss.0", "Sss.F...", "........", "........"}, "shown");
  x.scene.node_mut(x.s)->set_hidden(true);
  const std::uint64_t hidden = x.version();
  EXPECT_NE(hidden, shown);
  expect_fresh(x.next_frame(), {"AaBb...0", "   .F...", "........", "........"}, "hidden");
  ASSERT_TRUE(x.scene.remove_node_subtree(x.s));
  EXPECT_NE(x.version(), hidden);
  expect_fresh(x.next_frame(), {"AaBb...0", "Ccc.F...", "........", "........"}, "removed");
}

// Registry hooks that report to the installed performance recorder.
scene::PerfHooks recorder_hooks() {
  return {[] { return perf::enabled(); },
          [](std::string_view name, std::uint64_t amount) { perf::count(name, amount); },
          [](std::string_view name) { return perf::scope(name); }};
}

// Counts the cells compositions visit.
struct VisitRecorder final : perf::Recorder {
  std::uint64_t visited = 0;
  void count(std::string_view name, std::uint64_t amount) override {
    if (name == "compose.cells_visited") visited += amount;
  }
  void scope_ended(std::string_view, std::chrono::nanoseconds) override {}
};

// One frame of `renderer`, drawn by `draw`; `visited` takes the cells its
// compositions visited.
template <typename Draw>
SharedBuffer frame_visiting(Renderer& renderer, std::uint64_t& visited, Draw draw) {
  VisitRecorder visits;
  perf::install(&visits);
  renderer.begin_frame();
  SharedBuffer picture = draw();
  renderer.end_frame();
  perf::install(nullptr);
  visited = visits.visited;
  return picture;
}

// A request that shows a shared picture whole, as a host shows its game's.
LayerRequest showing(const SharedBuffer& picture) {
  LayerRequest request;
  request.src = {{0, 0}, picture->size()};
  request.buffer = picture;
  return request;
}

// A page as the shell shows a hosted game on: an 8 × 6 frame whose viewport
// shows a 6 × 4 host node, which the shell gives the game's picture.
struct HostedPage {
  Scene scene;
  NodeId frame_root;
  NodeId host;

  HostedPage() {
    frame_root = *scene.add_node(scene.root(), {}, box(0, 0, 8, 6));
    host = *scene.add_node(scene.root(), {}, box(0, 0, 6, 4));
    const NodeId view = add(scene, frame_root, {"test.viewport", "v", box(0, 0, 8, 6)});
    set_source(scene, view, host);
  }

  // One frame of the page with the host showing `picture`.
  SharedBuffer show(Renderer& renderer, const TypeRegistry& registry, const SharedBuffer& picture) const {
    renderer.begin_frame();
    const SharedBuffer shown = renderer.render_scene_with_overrides(
        scene, registry, frame_root, 8, 6, [](NodeId) { return RenderContext{}; },
        [&](NodeId id) -> std::optional<LayerRequest> {
          if (id != host) return std::nullopt;
          return showing(picture);
        });
    renderer.end_frame();
    return shown;
  }
};

// Seeded sequences of changes, sizes and held frames: the long-lived
// renderer, which repaints only the spans whose layers changed in surfaces
// it keeps, draws every frame exactly as a fresh renderer does, and visits
// far fewer cells doing so. Node b shows the picture another long-lived
// renderer keeps of a changing scene, as a hosted game is shown, and
// viewports may look at b with a moving camera: only the spans that picture
// changed in are repainted above it. Small frames exercise clips and edges;
// wide ones several mark spans per row, wide glyphs on span edges and a
// scrolling tiler, as the attract loop's columns scroll. In the viewed ones b
// is the hosted picture's size and two wide viewports show it, one on a
// background, as the shell shows a game in play: their kept samples are
// painted over where the hosted picture changed. In the paged ones the frame
// is a screen whose page transition goes from another page to R, as the
// shell enters a page: R's kept surfaces are all held by the surface cache
// while it changes, so new ones start from its newest picture.
TEST(CachingContract, ALongLivedRendererDrawsWhatAFreshOneDraws) {
  struct Shape {
    const char* name;
    std::uint32_t seeds;
    std::int32_t reach;     // positions run from −2 to reach
    std::int32_t widest;    // frame widths run from 1 to widest
    core::Size2i hosted;    // the hosted picture's size
    bool wide_glyphs;       // letters may be wide glyphs; the tiler scrolls
    bool viewed = false;    // viewports show b at the hosted picture's size
    bool paged = false;     // a page transition to R is drawn instead of R
  };
  const scene::PerfHooks hooks = recorder_hooks();
  for (const Shape& shape : {Shape{"small", 240, 6, 10, {8, 4}, false}, Shape{"wide", 200, 40, 44, {40, 4}, true},
                             Shape{"viewed", 120, 40, 44, {40, 4}, true, true},
                             Shape{"paged", 120, 40, 44, {40, 4}, true, false, true}}) {
    VisitRecorder kept_visits;
    std::uint64_t fresh_visits = 0;
    for (std::uint32_t seed = 0; seed < shape.seeds; ++seed) {
      Fixture x;
      x.registry = test_registry(hooks);
      x.registry.set_resources(x.resources);
      TypeRegistry plain_registry = test_registry(hooks);
      plain_registry.set_resources(x.resources);
      const NodeId bubble = add(x.scene, x.r, {"test.bubble", "u", box(5, 2, 3, 2)});
      add(x.scene, bubble, {"test.box", "w", box(0, 0, 2, 1)});
      const NodeId tiler = add(x.scene, x.r, {"test.tiler", "l", box(0, 3, shape.wide_glyphs ? 37 : 5, 1)});
      set_source(x.scene, tiler, x.v);
      const NodeId wipe = add(x.scene, x.r, {"test.transition", "x", box(1, 2, 3, 2)});
      set_source(x.scene, wipe, x.s);
      if (shape.viewed) {
        for (TypeRegistry* registry : {&x.registry, &plain_registry}) {
          ASSERT_TRUE(registry->register_type(grounded_viewport_type()));
        }
        x.scene.node_mut(x.b)->set_bounds(box(2, 0, shape.hosted.width, shape.hosted.height));
        set_source(x.scene, add(x.scene, x.r, {"test.grounded_viewport", "g", box(0, 1, 30, 3)}), x.b);
        set_source(x.scene, add(x.scene, x.r, {"test.viewport", "h", box(3, 0, 36, 2)}), x.b);
      }
      NodeId root = x.r;
      if (shape.paged) {
        root = *x.scene.add_node(x.scene.root(), {}, box(0, 0, 44, 6));
        const NodeId other = *x.scene.add_node(x.scene.root(), {}, box(0, 0, 30, 5));
        add(x.scene, other, {"test.box", "o", box(1, 1, 20, 3)});
        add(x.scene, other, {"test.box", "k", box(3, 0, 4, 2)});
        const NodeId slide = add(x.scene, root, {"test.transition", "y", box(0, 0, 44, 6)});
        set_source(x.scene, slide, x.r);
        (void)x.scene.node_mut(slide)->set_attribute(from_id, AttributeValue(static_cast<std::int32_t>(other.value)));
      }
      std::mt19937 random(seed);
      const auto pick = [&](bool removable) {
        std::vector<NodeId> ids;
        for (const auto& [id, node] : x.scene.nodes()) {
          if (id != x.scene.root() && (!removable || (id != x.r && id != root))) ids.push_back(id);
        }
        return ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(random)];
      };
      const auto coordinate = [&] { return std::uniform_int_distribution<std::int32_t>(-2, shape.reach)(random); };
      const auto row = [&] { return std::uniform_int_distribution<std::int32_t>(-2, 6)(random); };
      const auto letter = [&] {
        if (shape.wide_glyphs && random() % 4 == 0) return std::string(random() % 2 == 0 ? "中" : "あ");
        return std::string(1, static_cast<char>('a' + random() % 26));
      };
      Fixture hosted;
      hosted.size = shape.hosted;
      core::Size2i size{8, 4};
      // Frames a caller still shows, with what they showed: the renderer must not paint over them.
      std::vector<std::pair<SharedBuffer, render::Buffer>> held;
      // A copy of the last kept picture that had marks, with them.
      std::optional<render::Buffer> last_marked;

      for (int step = 0; step < 40; ++step) {
        const NodeId n = pick(false);
        SceneNode& node = *x.scene.node_mut(n);
        switch (random() % 16) {
          case 0: (void)node.set_attribute(letter_id, AttributeValue::string(letter())); break;
          case 1:
          case 2:
            (void)node.set_attribute(scene::attr_local_position(),
                                     AttributeValue(core::Vec3i{coordinate(), row(), row() / 3}));
            break;
          case 3: node.set_hidden(!node.hidden()); break;
          case 4: node.set_render_flip_x(!node.render_flip_x()); break;
          case 5: x.context.time += static_cast<float>(random() % 3) / 120.0f; break;
          case 6: add(x.scene, n, {"test.box", "n", box(coordinate(), row(), 1 + coordinate() / 2, 1)}); break;
          case 7:
            if (x.scene.nodes().size() > 8) (void)x.scene.remove_node_subtree(pick(true));
            break;
          case 8: node.set_layer(row() - 2); break;
          case 9:
            node.set_clip_children(!node.clip_children());
            node.set_clip_inset({row() / 3, 0});
            break;
          case 10:
            size = {1 + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(shape.widest)),
                    1 + static_cast<std::int32_t>(random() % 6)};
            break;
          case 11:
            if (x.scene.node(wipe) != nullptr) {
              SceneNode& w = *x.scene.node_mut(wipe);
              (void)w.set_attribute(active_id, AttributeValue(random() % 2 == 0));
              (void)w.set_attribute(from_id, AttributeValue(static_cast<std::int32_t>(pick(false).value)));
            }
            break;
          case 12:
            if (x.scene.node(x.v) != nullptr) set_source(x.scene, x.v, pick(false));
            break;
          case 13: (void)node.set_attribute(depth_id, AttributeValue(row())); break;
          case 14: (void)node.set_attribute(by_row_id, AttributeValue(random() % 2 == 0)); break;
          case 15:
            x.context.camera_target = core::Vec2f{static_cast<float>(coordinate()), static_cast<float>(row())};
            break;
          default: x.context.hovered = !x.context.hovered; break;
        }
        if (shape.wide_glyphs && x.scene.node(tiler) != nullptr && random() % 2 == 0) {
          (void)x.scene.node_mut(tiler)->set_attribute(scroll_id, AttributeValue(static_cast<std::int32_t>(step)));
        }
        if (random() % 2 == 0) {
          const NodeId shown = std::array{hosted.a, hosted.b, hosted.c}[random() % 3];
          if (random() % 2 == 0) {
            (void)hosted.scene.node_mut(shown)->set_attribute(letter_id, AttributeValue::string(letter()));
          } else {
            (void)hosted.scene.node_mut(shown)->set_attribute(
                scene::attr_local_position(), AttributeValue(core::Vec3i{coordinate(), row() / 2, 0}));
          }
        }
        hosted.renderer.begin_frame();
        const SharedBuffer hosted_picture = hosted.render();
        hosted.renderer.end_frame();
        Renderer hosted_fresh;
        const SharedBuffer hosted_expected = hosted_fresh.render_scene_with_overrides(
            hosted.scene, hosted.registry, hosted.r, hosted.size.width, hosted.size.height,
            [](NodeId) { return RenderContext{}; }, [](NodeId) -> std::optional<LayerRequest> { return std::nullopt; });
        ASSERT_TRUE(hosted_picture && hosted_expected);
        ASSERT_EQ(*hosted_picture, *hosted_expected) << shape.name << " seed " << seed << ", step " << step;
        if (random() % 4 == 0) held.emplace_back(hosted_picture, *hosted_picture);
        const NodeId host = x.b;
        const auto overrides = [&](NodeId id) -> std::optional<LayerRequest> {
          if (id != host) return std::nullopt;
          return showing(hosted_picture);
        };
        x.renderer.begin_frame();
        perf::install(&kept_visits);
        const SharedBuffer kept = x.renderer.render_scene_with_overrides(
            x.scene, x.registry, root, size.width, size.height, [&](NodeId) { return x.context; }, overrides);
        perf::install(nullptr);
        x.renderer.end_frame();
        VisitRecorder fresh_recorder;
        perf::install(&fresh_recorder);
        Renderer fresh;  // frame 0: composes afresh, keeps nothing
        const SharedBuffer expected = fresh.render_scene_with_overrides(
            x.scene, plain_registry, root, size.width, size.height, [&](NodeId) { return x.context; }, overrides);
        perf::install(nullptr);
        fresh_visits += fresh_recorder.visited;
        ASSERT_TRUE(kept && expected);
        ASSERT_EQ(render::frame_rows(*kept), render::frame_rows(*expected))
            << shape.name << " seed " << seed << ", step " << step;
        ASSERT_EQ(*kept, *expected) << shape.name << " seed " << seed << ", step " << step;
        for (const auto& [frame, copy] : held) {
          ASSERT_EQ(*frame, copy) << shape.name << " seed " << seed << ", step " << step;
        }
        // Whoever shows the pictures trusts their marks: a span whose mark
        // the last picture of the size carried too holds the same cells.
        if (!kept->span_marks().empty() && last_marked && last_marked->size() == kept->size()) {
          const std::span<const std::uint64_t> now = kept->span_marks();
          const std::span<const std::uint64_t> before = last_marked->span_marks();
          const auto spans = static_cast<std::size_t>(kept->mark_spans());
          for (std::size_t m = 0; m < now.size(); ++m) {
            if (now[m] != before[m]) continue;
            const auto y = static_cast<std::int32_t>(m / spans);
            const auto x0 = static_cast<std::int32_t>(m % spans) * render::Buffer::kMarkSpan;
            for (std::int32_t x = x0; x < std::min(x0 + render::Buffer::kMarkSpan, kept->width()); ++x) {
              ASSERT_EQ(*kept->get(x, y), *last_marked->get(x, y))
                  << shape.name << " seed " << seed << ", step " << step << ", cell " << x << ", " << y;
            }
          }
        }
        if (!kept->span_marks().empty()) last_marked = *kept;
        if (random() % 3 == 0) held.emplace_back(kept, *kept);
        if (!held.empty() && (held.size() > 3 || random() % 4 == 0)) held.erase(held.begin());
      }
    }
    EXPECT_GT(fresh_visits, 0u) << shape.name;
    EXPECT_LT(kept_visits.visited, fresh_visits) << shape.name;
  }
}

// A change repaints the rows of the layers it changed and visits nothing else.
TEST(CachingContract, AKeptSurfaceRepaintsOnlyTheChangedRows) {
  const scene::PerfHooks hooks = recorder_hooks();
  const TypeRegistry registry = test_registry(hooks);
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 8, 6));
  add(scene, r, {"test.box", "a", box(0, 0, 8, 2)});
  const NodeId b = add(scene, r, {"test.box", "b", box(1, 3, 3, 1)});
  Renderer renderer;
  renderer.begin_frame();
  const SharedBuffer first = renderer.render_scene(scene, registry, r, 8, 6, FixedContext{});
  ASSERT_TRUE(first);
  renderer.end_frame();
  // Later frames, once the caches let go of the first surfaces.
  for (int frame = 0; frame < 6; ++frame) {
    EXPECT_TRUE(scene.node_mut(b)->set_attribute(letter_id, AttributeValue::string(frame % 2 == 0 ? "x" : "y")));
    std::uint64_t visited = 0;
    const SharedBuffer frame_picture =
        frame_visiting(renderer, visited, [&] {
          return renderer.render_scene(scene, registry, r, 8, 6, FixedContext{});
        });
    ASSERT_TRUE(frame_picture);
    EXPECT_EQ(render::frame_rows(*frame_picture)[3], frame % 2 == 0 ? ".Xxx...." : ".Yyy....");
    EXPECT_EQ(render::frame_rows(*frame_picture)[0], "Aaaaaaaa");
    // A surface painted before is repainted in row 3 only; a new one whole.
    if (frame >= 4) {
      EXPECT_EQ(visited, 3u) << "frame " << frame;
    }
  }
}

// A row of a kept surface is cut into spans of 16 columns, each with its
// mark: a repaint gives a new mark to every span whose cells changed, and
// none to a span it did not reach; a span it reached without changing may
// keep its mark or not. The picture is always a fresh one's.
TEST(CachingContract, ARepaintGivesNewMarksToTheSpansWhoseCellsChanged) {
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 40, 2));
  add(scene, r, {"test.box", "a", box(0, 1, 40, 1)});
  // In spans 0, 1 and 2 of row 0; the last two boxes share span 2, and the
  // second one ends on span 1's last column, so that its repaint reaches span 2.
  const std::array<NodeId, 4> boxes = {add(scene, r, {"test.box", "p", box(2, 0, 2, 1)}),
                                       add(scene, r, {"test.box", "q", box(30, 0, 2, 1)}),
                                       add(scene, r, {"test.box", "s", box(33, 0, 1, 1)}),
                                       add(scene, r, {"test.box", "t", box(38, 0, 2, 1)})};
  struct Frame {
    std::array<const char*, 4> letters;
    const char* marks;  // row 0's spans: (n)ew, (k)ept or (e)ither
  };
  const Frame frames[] = {
      {{"p", "q", "s", "t"}, "kkk"},
      {{"x", "q", "s", "t"}, "nkk"},
      {{"x", "y", "s", "t"}, "kne"},
      {{"p", "y", "s", "z"}, "nkn"},
      {{"p", "y", "u", "v"}, "kkn"},
      {{"p", "q", "u", "v"}, "kne"},
  };
  Renderer renderer;
  renderer.begin_frame();
  ASSERT_TRUE(renderer.render_scene(scene, registry, r, 40, 2, FixedContext{}));
  renderer.end_frame();
  std::vector<std::uint64_t> marks;
  for (std::size_t f = 0; f < std::size(frames); ++f) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      (void)scene.node_mut(boxes[i])->set_attribute(letter_id, AttributeValue::string(frames[f].letters[i]));
    }
    renderer.begin_frame();
    const SharedBuffer picture = renderer.render_scene(scene, registry, r, 40, 2, FixedContext{});
    renderer.end_frame();
    ASSERT_TRUE(picture);
    Renderer fresh;
    EXPECT_EQ(*picture, *fresh.render_scene(scene, registry, r, 40, 2, FixedContext{})) << "frame " << f;
    const std::vector<std::uint64_t> now(picture->span_marks().begin(), picture->span_marks().end());
    ASSERT_EQ(now.size(), 6u);
    if (!marks.empty()) {
      for (std::size_t span = 0; span < 3; ++span) {
        const char expected = frames[f].marks[span];
        if (expected == 'e') continue;
        EXPECT_EQ(now[span] != marks[span], expected == 'n') << "frame " << f << ", span " << span;
      }
      // Row 1 never changes.
      EXPECT_EQ(std::vector(now.begin() + 3, now.end()), std::vector(marks.begin() + 3, marks.end())) << "frame " << f;
    }
    marks = now;
  }
}

// A page animating under a page transition: the surface cache holds the
// page's pictures of the last few frames, so no kept surface is free for the
// next ones. Each new kept surface starts from the page's newest picture and
// repaints only what changed; starting blank recomposed the whole page on
// every frame until the cache let go of the first pictures.
TEST(CachingContract, APageUnderATransitionRepaintsOnlyWhatChangedEveryFrame) {
  const scene::PerfHooks hooks = recorder_hooks();
  const TypeRegistry registry = test_registry(hooks);
  Scene scene;
  const NodeId screen = *scene.add_node(scene.root(), {}, box(0, 0, 8, 6));
  const NodeId from = *scene.add_node(scene.root(), {}, box(0, 0, 8, 6));
  add(scene, from, {"test.box", "p", box(0, 0, 8, 6)});
  const NodeId to = *scene.add_node(scene.root(), {}, box(0, 0, 8, 6));
  add(scene, to, {"test.box", "q", box(0, 0, 8, 2)});
  const NodeId moving = add(scene, to, {"test.box", "m", box(1, 3, 3, 1)});
  const NodeId wipe = add(scene, screen, {"test.transition", "x", box(0, 0, 8, 6)});
  set_source(scene, wipe, to);
  ASSERT_TRUE(scene.node_mut(wipe)->set_attribute(from_id, AttributeValue(static_cast<std::int32_t>(from.value))));
  Renderer renderer;
  std::vector<std::uint64_t> visits;
  for (int frame = 0; frame < 10; ++frame) {
    ASSERT_TRUE(scene.node_mut(moving)->set_attribute(letter_id, AttributeValue::string(frame % 2 == 0 ? "x" : "y")));
    std::uint64_t visited = 0;
    const SharedBuffer picture = frame_visiting(
        renderer, visited, [&] { return renderer.render_scene(scene, registry, screen, 8, 6, FixedContext{}); });
    ASSERT_TRUE(picture);
    Renderer fresh;
    const SharedBuffer expected = fresh.render_scene(scene, registry, screen, 8, 6, FixedContext{});
    ASSERT_TRUE(expected);
    ASSERT_EQ(*picture, *expected) << "frame " << frame;
    visits.push_back(visited);
  }
  // Past the first frame, every frame repaints the same few cells of the page.
  for (int frame = 1; frame < 10; ++frame) {
    EXPECT_EQ(visits[static_cast<std::size_t>(frame)], visits.back()) << "frame " << frame;
  }
  EXPECT_LT(visits.back(), visits.front());
}

// A menu whose frame stays still for several frames, then changes in one
// cell (a beat): the pictures its viewports show were not needed meanwhile,
// but are what the frame was composed from, so they are still there and
// only the changed cell is repainted. Letting them age out made every beat
// compose every card afresh.
TEST(CachingContract, PicturesAStillSurfaceWasComposedFromOutliveItsHits) {
  const scene::PerfHooks hooks = recorder_hooks();
  const TypeRegistry registry = test_registry(hooks);
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 8, 3));
  add(scene, r, {"test.timed", "t", box(0, 0, 1, 1)});
  const NodeId s = *scene.add_node(scene.root(), {}, box(0, 0, 8, 2));
  add(scene, s, {"test.box", "s", box(0, 0, 8, 2)});
  const NodeId v = add(scene, r, {"test.viewport", "v", box(0, 1, 8, 2)});
  set_source(scene, v, s);

  Renderer renderer;
  RenderContext context;
  std::uint64_t visited = 0;
  const auto draw = [&] {
    return frame_visiting(renderer, visited,
                          [&] { return renderer.render_scene(scene, registry, r, 8, 3, FixedContext{context}); });
  };
  for (int beat = 0; beat < 4; ++beat) {
    context.time = (static_cast<float>(beat) + 0.5f) / 60.0f;
    // Six frames a beat: the first draws the new digit, the other five find
    // the frame as it was.
    const SharedBuffer picture = draw();
    ASSERT_TRUE(picture);
    Renderer fresh;
    EXPECT_EQ(*picture, *fresh.render_scene(scene, registry, r, 8, 3, FixedContext{context})) << "beat " << beat;
    // The viewport's source is one whole picture, which the viewport shows
    // as it is: that picture is not kept as a surface, and is looked up in
    // vain besides the frame's own miss.
    if (beat > 0) {
      EXPECT_EQ(renderer.counts().surface_cache_misses, 2u) << "beat " << beat;
      EXPECT_EQ(renderer.counts().surface_cache_hits, 0u) << "beat " << beat;
    }
    // From the second beat on the frame kept from two beats ago is free
    // again (the one before is still held): only the digit is repainted.
    if (beat > 1) {
      EXPECT_EQ(visited, 1u) << "beat " << beat;
    }
    for (int frame = 1; frame < 6; ++frame) {
      EXPECT_EQ(draw(), picture) << "beat " << beat << ", frame " << frame;
      EXPECT_EQ(visited, 0u);
    }
  }
}

// Two narrow tilers scrolling down the edges of a wide frame, as the attract
// loop's fence columns do: each frame repaints their columns (one more on
// the inner side) in their rows, not the rows whole.
TEST(CachingContract, ScrollingColumnsRepaintOnlyTheirColumns) {
  const scene::PerfHooks hooks = recorder_hooks();
  const TypeRegistry registry = test_registry(hooks);
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 40, 6));
  const NodeId rung = add(scene, scene.root(), {"test.box", "s", box(0, 0, 3, 3)});
  add(scene, r, {"test.box", "g", box(0, 0, 40, 6)});
  std::vector<NodeId> columns;
  for (const std::int32_t x : {0, 37}) {
    columns.push_back(add(scene, r, {"test.tiler", "l", box(x, 1, 3, 4)}));
    set_source(scene, columns.back(), rung);
  }
  (void)scene.node_mut(rung)->set_attribute(letter_id, AttributeValue::string("中"));
  Renderer renderer;
  for (std::int32_t frame = 0; frame < 8; ++frame) {
    for (const NodeId column : columns) {
      EXPECT_TRUE(scene.node_mut(column)->set_attribute(scroll_id, AttributeValue(frame)));
    }
    std::uint64_t visited = 0;
    const SharedBuffer picture =
        frame_visiting(renderer, visited, [&] {
          return renderer.render_scene(scene, registry, r, 40, 6, FixedContext{});
        });
    Renderer fresh;
    const SharedBuffer expected = fresh.render_scene(scene, registry, r, 40, 6, FixedContext{});
    ASSERT_TRUE(picture && expected);
    EXPECT_EQ(render::frame_rows(*picture), render::frame_rows(*expected)) << "frame " << frame;
    // Once every kept surface was painted: in each of the four rows, the
    // tiler's 3 cells and the ground's 4 under each tiler.
    if (frame >= 5) {
      EXPECT_EQ(visited, 2u * 4u * (3u + 4u)) << "frame " << frame;
    }
  }
}

// A picture another renderer keeps, shown as a node's override and seen
// through a viewport, as a hosted game is: a change in one of its rows
// repaints that row in each picture above it, though every frame's picture
// is a different buffer. A letter that comes back to what a kept surface
// already shows (x, y, x, y: surfaces are kept in turns) repaints less.
TEST(CachingContract, RowsAHostedPictureChangedAreAllThatIsRepaintedAboveIt) {
  const scene::PerfHooks hooks = recorder_hooks();
  const TypeRegistry registry = test_registry(hooks);
  for (const bool alternating : {false, true}) {
    Scene hosted;
    const NodeId world = *hosted.add_node(hosted.root(), {}, box(0, 0, 6, 4));
    add(hosted, world, {"test.box", "a", box(0, 0, 6, 2)});
    const NodeId moving = add(hosted, world, {"test.box", "b", box(1, 3, 3, 1)});
    Renderer hosted_renderer;

    const HostedPage page;
    Renderer page_renderer;

    for (int frame = 0; frame < 8; ++frame) {
      const std::string letter(1, alternating ? (frame % 2 == 0 ? 'x' : 'y') : static_cast<char>('m' + frame));
      EXPECT_TRUE(hosted.node_mut(moving)->set_attribute(letter_id, AttributeValue::string(letter)));
      hosted_renderer.begin_frame();
      const SharedBuffer picture = hosted_renderer.render_scene(hosted, registry, world, 6, 4, FixedContext{});
      hosted_renderer.end_frame();
      ASSERT_TRUE(picture);
      VisitRecorder visits;
      perf::install(&visits);
      const SharedBuffer shown = page.show(page_renderer, registry, picture);
      perf::install(nullptr);
      ASSERT_TRUE(shown);
      // The 6 × 4 picture sits in the middle of the 8 × 6 viewport.
      const std::string upper(1, static_cast<char>(letter[0] - 'a' + 'A'));
      EXPECT_EQ(render::frame_rows(*shown)[4], ".." + upper + letter + letter + "...");
      EXPECT_EQ(render::frame_rows(*shown)[1], ".Aaaaaa.");
      // Once every kept surface was painted: one row of the page's (8
      // cells), at most; the hosted picture is shown as it is, not composed
      // again onto a surface of the host's.
      if (frame >= 5 && alternating) {
        EXPECT_LE(visits.visited, 8u) << "frame " << frame;
      } else if (frame >= 5) {
        EXPECT_EQ(visits.visited, 8u) << "frame " << frame;
      }
    }
  }
}

// A hosted picture seen through a viewport shows as the picture composed
// over blank cells would: cells of any depth and modifier, and wide pairs
// whether their halves agree or a colour layer recoloured one half alone.
// The reference is the sample of the composed picture, built by hand, over
// frames whose pictures change, so that the sample is repainted in place.
TEST(CachingContract, AViewportShowsAHostedPictureAsItsComposedSurface) {
  const TypeRegistry registry = test_registry();
  const render::Color red{200, 0, 0};
  const render::Color blue{0, 0, 200};
  const auto text = [&](int frame) {
    render::Buffer b = render::Buffer::make(6, 4).value();
    for (std::int32_t x = 0; x < 6; ++x) {
      render::Cell cell = render::Cell::narrow(std::string(1, static_cast<char>('a' + (x + frame) % 26)), red,
                                               std::nullopt, x - 3);
      if (x % 2 == 0) cell.modifier = render::Modifier::BOLD;
      EXPECT_TRUE(b.write_cell(x, 0, cell));
    }
    return b;
  };
  const auto wide = [&](int frame, bool recolour_right) {
    render::Buffer b = text(frame);
    EXPECT_TRUE(b.write_cell(1 + frame % 3, 2, render::Cell{render::Glyph::wide("\xe6\xbc\xa2"), red, blue, 4, {}}));
    if (!recolour_right) return b;
    // An inverting layer over the right half alone.
    render::Buffer dot = render::Buffer::make(1, 1).value();
    EXPECT_TRUE(dot.write_cell(0, 0, render::Cell::narrow(" ", red, red, 0)));
    render::Composition invert;
    render::Material material;
    material.kind = render::MaterialKind::Invert;
    invert.push({{{0, 0}, {1, 1}}, {2 + frame % 3, 2}, dot, core::Depth{9}, material, std::nullopt});
    invert.resolve(b);
    const render::Cell& left = *b.get(1 + frame % 3, 2);
    const render::Cell& right = *b.get(2 + frame % 3, 2);
    EXPECT_TRUE(right.glyph.is_continuation());
    EXPECT_NE(left.bg, right.bg) << "the right half was not recoloured alone";
    return b;
  };
  struct Case {
    const char* name;
    std::function<render::Buffer(int)> make;
  };
  const std::vector<Case> cases{
      {"depths and modifiers", text},
      {"a wide pair", [&](int frame) { return wide(frame, false); }},
      {"a wide pair with its right half recoloured", [&](int frame) { return wide(frame, true); }},
  };
  for (const Case& c : cases) {
    const HostedPage page;
    Renderer page_renderer;
    for (int frame = 0; frame < 4; ++frame) {
      const SharedBuffer picture = std::make_shared<const render::Buffer>(c.make(frame));
      const SharedBuffer shown = page.show(page_renderer, registry, picture);
      ASSERT_TRUE(shown) << c.name;

      render::Buffer composed = render::Buffer::make(6, 4).value();
      render::Composition over_blank;
      over_blank.push({{{0, 0}, {6, 4}}, {0, 0}, *picture, core::Depth{0}, render::Material{}, std::nullopt});
      over_blank.resolve(composed);
      const std::optional<render::Buffer> sample = renderer::render_viewport_sample(
          8, 6, composed, renderer::ViewportCamera{std::nullopt, {-1.0f, -1.0f}, {}, std::nullopt});
      ASSERT_TRUE(sample) << c.name;
      for (std::int32_t y = 0; y < 6; ++y) {
        for (std::int32_t x = 0; x < 8; ++x) {
          EXPECT_TRUE(shown->get(x, y)->visual_eq(*sample->get(x, y)))
              << c.name << ", frame " << frame << ", cell " << x << ", " << y;
        }
      }
    }
  }
}

// Recompositions that change no cell: a timed node drawn again at a later
// time into the same digit, and a surface under a distorting layer whose
// override is composed afresh every frame. Neither repaints a row nor gives
// a row a new mark, so nothing above counts them as changes; a real change
// under the distorting layer repaints every row, as a fresh renderer paints.
TEST(CachingContract, RecompositionsThatChangeNoCellRepaintNothing) {
  const scene::PerfHooks hooks = recorder_hooks();
  const TypeRegistry registry = test_registry(hooks);
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 6, 3));
  add(scene, r, {"test.timed", "t", box(0, 0, 1, 1)});
  const NodeId a = add(scene, r, {"test.box", "a", box(0, 1, 6, 1)});
  const NodeId w = add(scene, r, {"test.box", "w", box(0, 2, 3, 1)});

  struct Case {
    const char* name;
    bool distort;
  };
  for (const Case& c : {Case{"timed node", false}, Case{"under a distorting layer", true}}) {
    Renderer renderer;
    RenderContext context;
    const SharedBuffer wave = std::make_shared<const render::Buffer>(render::picture({"~~~"}));
    const auto overrides = [&](NodeId id) -> std::optional<LayerRequest> {
      if (id != w || !c.distort) return std::nullopt;
      LayerRequest request = showing(wave);
      request.material.kind = render::MaterialKind::Distort;
      request.cacheable = false;
      return request;
    };
    const auto draw = [&](std::uint64_t& visited) {
      return frame_visiting(renderer, visited, [&] {
        return renderer.render_scene_with_overrides(scene, registry, r, 6, 3, FixedContext{context}, overrides);
      });
    };
    // Every frame ten sixtieths later: the digit reads the same.
    std::uint64_t visited = 0;
    std::optional<render::Buffer> first;
    std::vector<std::uint64_t> marks;
    hook_calls = 0;
    for (int frame = 0; frame < 8; ++frame) {
      context.time = (static_cast<float>(frame) * 10.0f + 0.5f) / 60.0f;
      const SharedBuffer picture = draw(visited);
      ASSERT_TRUE(picture) << c.name;
      const std::vector<std::uint64_t> now(picture->span_marks().begin(), picture->span_marks().end());
      ASSERT_EQ(now.size(), 3u) << c.name;
      if (first) {
        EXPECT_EQ(*picture, *first) << c.name;
        EXPECT_EQ(now, marks) << c.name << ", frame " << frame;
      } else {
        first = *picture;
      }
      if (frame >= 4) {
        EXPECT_EQ(visited, 0u) << c.name << ", frame " << frame;
      }
      marks = now;
    }
    EXPECT_GE(hook_calls, 8) << c.name;

    EXPECT_TRUE(scene.node_mut(a)->set_attribute(letter_id, AttributeValue::string(c.distort ? "q" : "z")));
    const SharedBuffer changed = draw(visited);
    Renderer fresh;
    const SharedBuffer expected =
        fresh.render_scene_with_overrides(scene, registry, r, 6, 3, FixedContext{context}, overrides);
    ASSERT_TRUE(changed && expected) << c.name;
    EXPECT_EQ(*changed, *expected) << c.name;
    EXPECT_EQ(visited, c.distort ? 1u + 6u + 3u : 6u) << c.name;
  }
}

// The fold and the mix written out by hand from their definition.
struct HandHash {
  static constexpr std::uint64_t prime = 0x100000001b3ull;
  std::uint64_t h = 0xcbf29ce484222325ull;
  void bytes(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xffu)) * prime;
  }
  void word(std::uint64_t v) { h = (h ^ v) * prime; }
  void i32(std::int32_t v) { word(static_cast<std::uint32_t>(v)); }
};

TEST(CachingContract, TheSurfaceVersionIsTheDocumentedHash) {
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId a = add(scene, scene.root(), {"test.box", "a", box(1, 2, 3, 4, 5)});
  EXPECT_TRUE(scene.node_mut(a)->set_attribute(scene::attr_local_position(), AttributeValue(core::Vec3i{6, -7, 8})));
  scene.node_mut(a)->set_clip_inset({1, 2});

  HandHash fold;
  for (const std::uint64_t v : {scene.identity().identity, scene.identity().revision, registry.version().identity,
                                registry.version().revision})
    fold.bytes(v);
  // The root's record goes into the fold itself; a child's subtree is
  // hashed apart from the offset basis, and its hash is one word of its
  // parent's.
  HandHash child;
  for (const NodeId id : {scene.root(), a}) {
    const SceneNode& n = *scene.node(id);
    HandHash& into = id == a ? child : fold;
    into.word(id.value);
    into.word(n.version());
    const core::Vec3i p = n.local_position();
    const core::Box3i b = n.bounds();
    for (const std::int32_t v : {p.x, p.y, p.z, b.origin.x, b.origin.y, b.origin.z, b.size.width, b.size.height,
                                 b.size.depth, 0, n.render_boundary() ? 1 : 0, n.internal() ? 1 : 0,
                                 n.clip_children() ? 1 : 0, n.clip_offset().x, n.clip_offset().y, n.clip_inset().x,
                                 n.clip_inset().y})
      into.i32(v);
  }
  fold.word(child.h);
  // The mix: no resources (a tag write of 0), then the two sites' context
  // versions: weights 1 and 0, no resources, and the three default flags.
  fold.bytes(0);
  HandHash context{0};
  context.word(1);
  context.word(0);
  context.bytes(0);
  for (int flag = 0; flag < 3; ++flag) context.word(0);
  fold.word(context.h);
  fold.word(context.h);

  Renderer renderer;
  const auto no_override = [](NodeId) -> std::optional<LayerRequest> { return std::nullopt; };
  EXPECT_EQ(renderer.surface_version(scene, registry, scene.root(), FixedContext{}, no_override), fold.h);
  // Replayed, the same.
  EXPECT_EQ(renderer.surface_version(scene, registry, scene.root(), FixedContext{}, no_override), fold.h);
  EXPECT_EQ(renderer.cache_sizes().fold, 1u);
}

TEST(CachingContract, AContextVersionFollowsItsWeightsAndResourcesFromCallToCall) {
  // Calls one after another with other resources, resources whose version
  // moved on, none, and other weights: each gives its own documented hash.
  const auto a = test_resources();
  const auto b = test_resources();
  const auto by_hand = [](const renderer::RenderContext& c) {
    HandHash h{0};
    h.word(c.layer_weight);
    h.word(c.row_weight);
    h.bytes(c.resources != nullptr ? 1 : 0);
    if (c.resources != nullptr) {
      const resources::ResourceVersion v = c.resources->version();
      for (const core::ContentVersion& stamp : {v.resources, v.sprites, v.figlet_fonts}) {
        h.bytes(stamp.identity);
        h.bytes(stamp.revision);
      }
    }
    h.word(c.focused ? 1 : 0);
    return h.h;
  };
  scene::RenderContextSensitivity focus;
  focus.hovered = false;
  focus.caret_visible = false;
  renderer::RenderContext c;
  c.focused = true;
  const auto step = [&](const char* what) { EXPECT_EQ(renderer::context_version(c, focus), by_hand(c)) << what; };
  c.resources = a.get();
  step("a");
  step("a again");
  c.resources = b.get();
  step("b");
  c.resources = a.get();
  a->insert_config(7);
  step("a moved on");
  c.resources = nullptr;
  step("none");
  c.resources = a.get();
  c.layer_weight = 1000;
  step("a, layer weight");
  c.row_weight = 3;
  step("a, row weight");
  // More openings in turn than are kept, then each of them again.
  for (int round = 0; round < 2; ++round) {
    for (std::uint32_t weight = 1; weight <= 6; ++weight) {
      c.layer_weight = weight;
      c.resources = weight % 2 == 0 ? a.get() : b.get();
      step(round == 0 ? "in turn" : "in turn again");
    }
  }
}

// A lamp lit for the first three beats of every ten, its phase its depth
// attribute; its sensitivity reads only whether it is lit.
std::uint64_t lamp_lit(std::uint64_t beat, std::uint64_t phase) { return (beat + phase) % 10 < 3 ? 1 : 0; }

std::optional<LayerRequest> render_lamp(const SceneNode& node, const RenderContext& context) {
  ++hook_calls;
  const auto phase = static_cast<std::uint64_t>(node.attr_int(depth_id, 0));
  return paint_box(node, lamp_lit(context.beat, phase) != 0 ? "*" : node.attr_string(letter_id, "#"));
}

scene::RenderContextSensitivity lamp_sensitivity(const SceneNode& node) {
  scene::RenderContextSensitivity s;
  s.beat = true;
  s.beat_reading = lamp_lit;
  s.beat_phase = static_cast<std::uint64_t>(node.attr_int(depth_id, 0));
  return s;
}

TEST(CachingContract, APictureThatReadsPartOfTheBeatIsDrawnOnlyWhenThatPartMoves) {
  TypeRegistry registry = test_registry();
  NodeTypeRegistration type = test_type("test.lamp", render_lamp);
  type.render_context_sensitivity = lamp_sensitivity;
  ASSERT_TRUE(registry.register_type(std::move(type)));
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 4, 2));
  const NodeId lamp = add(scene, r, {"test.lamp", "l", box(0, 0, 2, 1)});
  const NodeId other = add(scene, r, {"test.lamp", "m", box(2, 1, 2, 1)});
  set_int(scene, other, depth_id, 4);
  const auto draw = [&](Renderer& renderer, std::uint64_t beat) {
    RenderContext context;
    context.beat = beat;
    return renderer.render_scene(scene, registry, r, 4, 2, [&](NodeId) { return context; });
  };
  // Lit at beats 0-2 and 10-12 (the lamp), 6-8 and 16-18 (the other); the
  // lamp's letter changes at beat 14.
  Renderer kept;
  std::vector<int> calls;
  for (std::uint64_t beat = 0; beat < 20; ++beat) {
    if (beat == 14) EXPECT_TRUE(scene.node_mut(lamp)->set_attribute(letter_id, AttributeValue::string("k")));
    hook_calls = 0;
    kept.begin_frame();
    const SharedBuffer frame = draw(kept, beat);
    kept.end_frame();
    calls.push_back(hook_calls);
    Renderer fresh;
    const SharedBuffer expected = draw(fresh, beat);
    ASSERT_TRUE(frame && expected);
    EXPECT_EQ(render::frame_rows(*frame), render::frame_rows(*expected)) << "beat " << beat;
    // Where no lamp turns the picture is the one before, found whole.
    if (beat > 0 && calls.back() == 0) EXPECT_EQ(kept.counts().surface_cache_hits, 1u) << "beat " << beat;
  }
  // A lamp is drawn only at a beat where it turns or changes: the other
  // lamp is found in the render cache, and a beat where neither turns finds
  // the whole picture.
  EXPECT_EQ(calls, (std::vector<int>{2, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1}))
      << testing::PrintToString(calls);
}

// Ten sensitivities, chosen by a node's depth attribute.
scene::RenderContextSensitivity sensing(const SceneNode& node) {
  scene::RenderContextSensitivity s;
  s.focused = s.hovered = s.caret_visible = false;
  switch (node.attr_int(depth_id, 0) % 10) {
    case 0: s = {}; break;
    case 1: s.focused = true; break;
    case 2: s.time = true; break;
    case 3: s.focused = s.time_when_focused = true; break;
    case 4: s.beat = true; break;
    case 5: s.beat = true; s.beat_period = 3; break;
    case 6: s.camera_target = true; break;
    case 7: break;
    case 8: s.hovered = s.beat = true; s.beat_period = 0; break;
    default: s.caret_visible = s.time = true; break;
  }
  return s;
}

TEST(CachingContract, TheMixOfManySensitivitiesIsTheMixSiteBySite) {
  // More sensitivities than the mix keeps the versions of, each site under
  // one of more contexts than it keeps per sensitivity, interleaved so that
  // versions are found again, replaced and worked out anew: the version is
  // still each site's context version mixed in turn.
  TypeRegistry registry = test_registry();
  const auto resources = test_resources();
  registry.set_resources(resources);
  NodeTypeRegistration type = test_type("test.sensing", render_box);
  type.render_context_sensitivity = sensing;
  ASSERT_TRUE(registry.register_type(std::move(type)));
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 8, 8));
  NodeId parent = r;
  for (std::int32_t i = 0; i < 60; ++i) {
    const NodeId n = add(scene, parent, {"test.sensing", "s", box(i % 8, i / 8, 1, 1)});
    set_int(scene, n, depth_id, (i * 7 + i / 10) % 10);
    if (i % 13 == 12) parent = n;
  }
  // Six contexts, each unlike the others in a field or two.
  std::vector<RenderContext> contexts(6);
  for (std::size_t j = 0; j < contexts.size(); ++j) {
    RenderContext& c = contexts[j];
    c.resources = j == 5 ? nullptr : resources.get();
    c.focused = j % 2 == 0;
    c.hovered = j == 1;
    c.caret_visible = j == 3;
    c.time = static_cast<float>(j / 2) * 7.0f / 60.0f;
    c.beat = j < 3 ? 4 : 5;
    if (j == 4) c.camera_target = core::Vec2f{3.0f, 1.0f};
  }
  int round = 0;
  const auto context = [&](NodeId id) { return contexts[(id.value * 5 + static_cast<std::uint64_t>(round)) % 6]; };
  const auto no_override = [](NodeId) -> std::optional<LayerRequest> { return std::nullopt; };

  Renderer renderer;
  for (round = 0; round < 4; ++round) {
    core::FnvHasher fold(core::FnvHasher::offset_basis);
    for (const std::uint64_t v : {scene.identity().identity, scene.identity().revision, registry.version().identity,
                                  registry.version().revision})
      fold.write_u64(v);
    std::vector<renderer::FoldSite> sites;
    std::unordered_set<std::uint64_t> folded{r.value};
    Renderer::fold_surface_version(scene, registry, r, false, fold, sites, folded);
    ASSERT_EQ(sites.size(), 61u);
    core::FnvHasher mix(fold.finish());
    renderer::write_resource_version(mix, resources.get());
    for (const renderer::FoldSite& site : sites)
      renderer::mix_external_site(mix, site.node, site.sensitivity, renderer.frame(), context, no_override);
    EXPECT_EQ(renderer.surface_version(scene, registry, r, context, no_override), mix.finish()) << round;
  }
}

TEST(CachingContract, RenderSourcesAreFoldedOnceAndBoundariesOnlyAsRoots) {
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 4, 1));
  const NodeId s = add(scene, scene.root(), {"test.box", "s", box(0, 0, 1, 1)});
  for (int i = 0; i < 2; ++i) set_source(scene, add(scene, r, {"test.viewport", "v", box(i, 0, 1, 1)}), s);
  const NodeId boundary = add(scene, r, {"test.box", "b", box(3, 0, 1, 1)});
  scene.node_mut(boundary)->set_render_boundary(true);

  core::FnvHasher h;
  std::vector<renderer::FoldSite> sites;
  std::unordered_set<std::uint64_t> folded{r.value};
  Renderer::fold_surface_version(scene, registry, r, false, h, sites, folded);
  std::vector<std::uint64_t> site_ids;
  for (const auto& site : sites) site_ids.push_back(site.node.value);
  // r, the first viewport, its source s (once), the second viewport; not the boundary.
  const NodeId v1 = scene.node(r)->children()[0];
  const NodeId v2 = scene.node(r)->children()[1];
  EXPECT_EQ(site_ids, (std::vector<std::uint64_t>{r.value, v1.value, s.value, v2.value}));
  EXPECT_TRUE(sites[1].sensitivity.camera_target);

  sites.clear();
  folded = {boundary.value};
  Renderer::fold_surface_version(scene, registry, boundary, false, h, sites, folded);
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0].node, boundary);
}

// Records what the performance recorder is told.
struct TestRecorder final : perf::Recorder {
  std::map<std::string, std::uint64_t> counts;
  std::map<std::string, int> scopes;
  void count(std::string_view name, std::uint64_t amount) override { counts[std::string(name)] += amount; }
  void scope_ended(std::string_view name, std::chrono::nanoseconds) override { ++scopes[std::string(name)]; }
};

TEST(CachingContract, PerformanceNamesReachTheRecorder) {
  const scene::PerfHooks hooks = recorder_hooks();
  const TypeRegistry registry = test_registry(hooks);
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 4, 1));
  add(scene, r, {"test.box", "a", box(0, 0, 3, 1)});
  TestRecorder recorder;
  perf::install(&recorder);
  Renderer renderer;
  renderer.begin_frame();
  (void)renderer.render_scene(scene, registry, r, 4, 1, FixedContext{});
  EXPECT_EQ(recorder.scopes, (std::map<std::string, int>{
                                 {"render.collect", 1}, {"render.compose", 1}, {"surface.version_fold", 1}}));
  EXPECT_EQ(recorder.counts, (std::map<std::string, std::uint64_t>{{"compose.backdrop_clones", 0},
                                                                   {"compose.cells_visited", 3},
                                                                   {"compose.cells_written", 3},
                                                                   {"surface.fold_runs", 1}}));
  renderer.end_frame();
  renderer.begin_frame();
  (void)renderer.render_scene(scene, registry, r, 4, 1, FixedContext{});
  perf::install(nullptr);
  EXPECT_EQ(recorder.counts["surface.fold_replays"], 1u);
  EXPECT_EQ(recorder.scopes["render.collect"], 1);
  EXPECT_EQ(recorder.scopes["surface.version_fold"], 2);
}

// A fold stands while nothing it read changed, wherever else the scene
// changes: R's fold is replayed after changes outside R, its viewport's
// source and its follower's dependency, and run again after any of those.
// Either way the version is the one a fresh renderer folds.
TEST(CachingContract, AFoldIsReplayedWhileNothingItReadChanged) {
  struct Case {
    const char* what;
    std::function<void(Fixture&, NodeId)> change;
    bool replayed;
  };
  const auto hide = [](NodeId Fixture::*node) {
    return [node](Fixture& x, NodeId) { x.scene.node_mut(x.*node)->set_hidden(true); };
  };
  const std::vector<Case> cases = {
      {"a node beside R", [](Fixture& x, NodeId o) { x.scene.node_mut(o)->set_hidden(true); }, true},
      {"a child added beside R", [](Fixture& x, NodeId o) { (void)x.scene.add_node(o, {}, box(0, 0, 1, 1)); },
       false},
      {"nothing", [](Fixture&, NodeId) {}, true},
      {"a node in R", hide(&Fixture::a), false},
      {"the viewport's source", hide(&Fixture::s), false},
      {"the follower's dependency", hide(&Fixture::d), false},
      {"a name beside R",
       [](Fixture& x, NodeId o) {
         ASSERT_TRUE(x.scene.node_mut(o)->set_attribute(scene::attr_node_name(), AttributeValue::string("s")));
       },
       false},
  };
  for (const Case& c : cases) {
    Fixture x;
    const NodeId o = *x.scene.add_node(x.scene.root(), {}, box(0, 0, 1, 1));
    TestRecorder recorder;
    perf::install(&recorder);
    const scene::PerfHooks hooks = recorder_hooks();
    x.registry = test_registry(hooks);
    x.registry.set_resources(x.resources);
    const std::uint64_t before = x.version();
    c.change(x, o);
    const std::uint64_t after = x.version();
    perf::install(nullptr);
    EXPECT_EQ(recorder.counts["surface.fold_replays"], c.replayed ? 1u : 0u) << c.what;
    EXPECT_EQ(recorder.counts["surface.fold_runs"], c.replayed ? 1u : 2u) << c.what;
    Renderer fresh;
    EXPECT_EQ(after, fresh.surface_version(
                         x.scene, x.registry, x.r, [&x](NodeId) { return x.context; },
                         [](NodeId) -> std::optional<LayerRequest> { return std::nullopt; }))
        << c.what;
    if (c.replayed) EXPECT_EQ(after, before) << c.what;
  }
}

TEST(CachingContract, WhileCapturingEveryRenderComposesAndWritesAPass) {
  asset_test::TempFolder tmp;
  const TypeRegistry registry = test_registry();
  Scene scene;
  const NodeId r = *scene.add_node(scene.root(), {}, box(0, 0, 2, 1));
  add(scene, r, {"test.box", "a", box(0, 0, 1, 1)});
  Renderer renderer;
  renderer.begin_frame();
  renderer.arm_capture(tmp.root(), "shell");
  const SharedBuffer first = renderer.render_scene(scene, registry, r, 2, 1, FixedContext{});
  const SharedBuffer second = renderer.render_scene(scene, registry, r, 2, 1, FixedContext{});
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(renderer.counts().surface_cache_misses, 2u);
  EXPECT_TRUE(std::filesystem::exists(tmp.root() / "shell-pass-01" / "composed.cells"));
  renderer.end_frame();
  renderer.begin_frame();
  EXPECT_EQ(renderer.render_scene(scene, registry, r, 2, 1, FixedContext{}).get(), second.get());
}

}  // namespace
}  // namespace scene_render_test

// Effect nodes in whole scenes through the renderer: a tiler over a tiles
// source scrolling with time, a transition between two named pages driven by
// its attributes, a tiler that names its own ancestor, and a document with
// one node of each type.
#include <gtest/gtest.h>

#include <functional>

#include "qartore/render/transition.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/serialization.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qartore/effect/effect_scene.hpp"

namespace effect_test {
namespace {

using renderer::Renderer;
using renderer::SharedBuffer;

struct AtTime {
  RenderContext context;
  RenderContext operator()(NodeId) const { return context; }
};

const std::vector<Color> stripes{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};

TEST(EffectScenes, ATilerRepeatsItsTilesSourceAndScrollsWithTime) {
  EffectScene s;
  const NodeId patterns = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 1, 1));
  const NodeId tiles = s.add(effect::effect_tiles_type(), box(0, 0, 1, 1), patterns);
  s.name(tiles, "stripes");
  s.set(tiles, effect::attr_effect_palette(), colours(stripes));
  s.set(tiles, effect::attr_effect_tile_size(), AttributeValue(core::Size2i{1, 1}));
  s.set(tiles, effect::attr_effect_pattern(), AttributeValue::string("vertical"));
  const NodeId screen = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 7, 2));
  const NodeId tiler = s.add(effect::effect_tiler_type(), box(0, 0, 7, 2), screen);
  s.set(tiler, effect::attr_effect_source(), AttributeValue::node_name("stripes"));
  s.set(tiler, effect::attr_effect_tile_velocity(), AttributeValue(core::Vec2f{1.0f, 0.0f}));
  // The layout pass sizes the tiles node to its period.
  ASSERT_TRUE(s.scene.apply_layout(s.registry, box(0, 0, 7, 2)));
  EXPECT_EQ(s.node(tiles).effective_bounds().size, (core::Size3i{3, 1, 1}));

  Renderer renderer;
  const struct {
    float time;
    std::vector<std::string> rows;
  } cases[] = {{0.0f, {"ABCABCA", "ABCABCA"}}, {1.0f, {"BCABCAB", "BCABCAB"}}, {2.5f, {"CABCABC", "CABCABC"}}};
  for (const auto& c : cases) {
    renderer.begin_frame();
    const SharedBuffer frame = renderer.render_scene(s.scene, s.registry, screen, 7, 2, AtTime{at_time(c.time)});
    ASSERT_TRUE(frame);
    EXPECT_EQ(palette_rows(*frame, stripes), c.rows) << c.time;
    renderer.end_frame();
  }
}

TEST(EffectScenes, ATilerNamingItsOwnAncestorDrawsNothing) {
  EffectScene s;
  const NodeId screen = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 3, 1));
  s.name(screen, "screen");
  const NodeId tiler = s.add(effect::effect_tiler_type(), box(0, 0, 3, 1), screen);
  s.set(tiler, effect::attr_effect_source(), AttributeValue::node_name("screen"));
  Renderer renderer;
  const SharedBuffer frame = renderer.render_scene(s.scene, s.registry, screen, 3, 1, AtTime{at_time(0.0f)});
  ASSERT_TRUE(frame);
  EXPECT_EQ(render::frame_rows(*frame), std::vector<std::string>{"..."});
}

// A tiler whose source is a node holding a tiles child, a second tiles
// node it may come to name, and a one-cell marker beside it on "screen"
// that each frame changes, so that the screen is composed again while the
// tiler may stand.
struct KeptTiler {
  EffectScene s;
  NodeId source;
  NodeId stripes;
  NodeId other;
  NodeId screen;
  NodeId tiler;
  NodeId marker;

  KeptTiler() {
    const NodeId patterns = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 1, 1));
    source = *s.scene.add_node(patterns, {}, box(0, 0, 1, 1));
    s.name(source, "stripes");
    stripes = tiles(source, "vertical");
    other = tiles(patterns, "checker");
    s.name(other, "other");
    screen = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 7, 3));
    tiler = s.add(effect::effect_tiler_type(), box(0, 0, 7, 3), screen);
    s.set(tiler, effect::attr_effect_source(), AttributeValue::node_name("stripes"));
    marker = s.add(effect::effect_box_type(), box(6, 2, 1, 1), screen);
    s.scene.node_mut(marker)->set_layer(1);
  }
  NodeId tiles(NodeId parent, const char* pattern) {
    const NodeId id = s.add(effect::effect_tiles_type(), box(0, 0, 1, 1), parent);
    s.set(id, effect::attr_effect_palette(), colours(stripes_palette()));
    s.set(id, effect::attr_effect_tile_size(), AttributeValue(core::Size2i{1, 1}));
    s.set(id, effect::attr_effect_pattern(), AttributeValue::string(pattern));
    return id;
  }
  static std::vector<Color> stripes_palette() { return {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}; }
};

// One renderer keeps the tiler's request and tile from frame to frame; after
// every kind of change to what the tiler reads, its frames are those of a
// renderer that draws everything afresh, on the frame of the change and on
// the one after, when the kept tile is handed out again.
TEST(EffectScenes, AKeptTilerDrawsWhatAFreshRendererDraws) {
  KeptTiler t;
  EffectScene& s = t.s;
  const std::vector<Color> palette = KeptTiler::stripes_palette();
  const struct {
    const char* change;
    std::function<void()> make;
  } cases[] = {
      {"nothing the tiler reads", [] {}},
      {"the source's tiles recoloured",
       [&] { s.set(t.stripes, effect::attr_effect_palette(), colours({palette[2], palette[0], palette[1]})); }},
      {"the source's tiles resized",
       [&] { s.set(t.stripes, effect::attr_effect_tile_size(), AttributeValue(core::Size2i{2, 1})); }},
      {"the source moved", [&] { s.set(t.source, scene::attr_local_position(), AttributeValue(core::Vec3i{2, 1, 0})); }},
      {"the source hidden", [&] { s.scene.node_mut(t.source)->set_hidden(true); }},
      {"the source shown again", [&] { s.scene.node_mut(t.source)->set_hidden(false); }},
      {"the name moved to another node",
       [&] {
         s.name(t.source, "old");
         s.name(t.other, "stripes");
       }},
      {"the tiler names the old source", [&] { s.set(t.tiler, effect::attr_effect_source(), AttributeValue::node_name("old")); }},
      {"the tiler names nothing", [&] { s.set(t.tiler, effect::attr_effect_source(), AttributeValue::node_name("none")); }},
      {"the tiler names the other", [&] { s.set(t.tiler, effect::attr_effect_source(), AttributeValue::node_name("stripes")); }},
      {"the tiler resized and moved",
       [&] {
         s.scene.node_mut(t.tiler)->set_bounds(box(0, 0, 5, 2));
         s.set(t.tiler, scene::attr_local_position(), AttributeValue(core::Vec3i{1, 1, 0}));
       }},
      {"the tiler scrolls with time",
       [&] { s.set(t.tiler, effect::attr_effect_tile_velocity(), AttributeValue(core::Vec2f{1.0f, 0.5f})); }},
      {"the tiler's material", [&] { s.set(t.tiler, effect::attr_effect_material(), AttributeValue(render::MaterialKind::Brightness)); }},
      {"the source's tiles removed", [&] { ASSERT_TRUE(s.scene.remove_node_subtree(t.other)); }},
  };
  Renderer kept;
  float time = 0.0f;
  std::uint8_t shade = 0;
  for (const auto& c : cases) {
    c.make();
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(s.scene.apply_layout(s.registry, box(0, 0, 7, 3)));
      s.set(t.marker, effect::attr_effect_bg(), AttributeValue(render::OptionalColor{Color{100, 100, ++shade}}));
      time += 0.75f;
      kept.begin_frame();
      const SharedBuffer shown = kept.render_scene(s.scene, s.registry, t.screen, 7, 3, AtTime{at_time(time)});
      kept.end_frame();
      Renderer fresh;
      const SharedBuffer drawn = fresh.render_scene(s.scene, s.registry, t.screen, 7, 3, AtTime{at_time(time)});
      ASSERT_TRUE(shown && drawn) << c.change;
      EXPECT_EQ(palette_rows(*shown, palette), palette_rows(*drawn, palette)) << c.change << ", frame " << frame;
      EXPECT_TRUE(*shown == *drawn) << c.change << ", frame " << frame;
    }
  }
}

// While only the marker changes, the screen is composed again, but the
// tiler's hook is not asked and its source not composed: only the marker's
// hook and the screen's (a grouping node, counted as drawing nothing) run.
TEST(EffectScenes, AStandingTilerIsNotDrawnAgain) {
  KeptTiler t;
  Renderer kept;
  for (std::uint8_t frame = 1; frame <= 3; ++frame) {
    t.s.set(t.marker, effect::attr_effect_bg(), AttributeValue(render::OptionalColor{Color{100, 100, frame}}));
    kept.begin_frame();
    ASSERT_TRUE(kept.render_scene(t.s.scene, t.s.registry, t.screen, 7, 3, AtTime{at_time(0.0f)}));
    if (frame > 1) {
      EXPECT_EQ(kept.counts().render_cache_misses, 2u) << int{frame};
      EXPECT_EQ(kept.counts().surface_cache_misses, 1u) << int{frame};  // the screen's alone
    }
    kept.end_frame();
  }
}

// Two pages of plain scrolling text under "pages", and a transition on "screen".
struct PageChange {
  EffectScene s;
  NodeId screen;
  NodeId transition;

  PageChange() {
    const NodeId pages = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 4, 2));
    for (const char* name : {"old", "new"}) {
      const NodeId page = *s.scene.add_node(pages, {}, box(0, 0, 4, 2));
      s.name(page, name);
      const NodeId text = s.add(effect::effect_scrolly_type(), box(0, 0, 4, 2), page);
      s.set(text, effect::attr_effect_text(), AttributeValue::string(std::string(1, name[0])));
      s.set(text, effect::attr_effect_speed(), AttributeValue(0.0f));
      s.set(text, effect::attr_effect_bg(), AttributeValue(render::OptionalColor{}));
    }
    screen = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 4, 2));
    transition = s.add(effect::effect_transition_type(), box(0, 0, 4, 2), screen);
  }
  // What the shell sets when it changes pages.
  void start(float at, const char* style) {
    s.set(transition, effect::attr_effect_from(), AttributeValue::node_name("old"));
    s.set(transition, effect::attr_effect_to(), AttributeValue::node_name("new"));
    s.set(transition, effect::attr_effect_style(), AttributeValue::string(style));
    s.set(transition, effect::attr_effect_start_time(), AttributeValue(at));
    s.set(transition, effect::attr_effect_duration(), AttributeValue(1.0f));
    s.set(transition, effect::attr_effect_active(), AttributeValue(true));
  }
  std::vector<std::string> frame(Renderer& renderer, float t) {
    renderer.begin_frame();
    const SharedBuffer picture = renderer.render_scene(s.scene, s.registry, screen, 4, 2, AtTime{at_time(t)});
    renderer.end_frame();
    EXPECT_TRUE(picture);
    return picture ? render::frame_rows(*picture) : std::vector<std::string>{};
  }
};

TEST(EffectScenes, ATransitionBetweenTwoNamedPagesFollowsItsAttributes) {
  PageChange p;
  Renderer renderer;
  EXPECT_EQ(p.frame(renderer, 0.0f), (std::vector<std::string>{"....", "...."}));

  p.start(10.0f, "slide_left");
  const render::Buffer old_page = render::picture({"oooo", "oooo"});
  const render::Buffer new_page = render::picture({"nnnn", "nnnn"});
  for (const float t : {10.0f, 10.5f, 11.5f}) {
    const render::Transition expected = render::Transition::with_style_at(
        Color{0, 128, 128}, Color{128, 0, 128}, render::TransitionStyle::Builtin::SlideLeft, t - 10.0f,
        static_cast<std::uint32_t>(p.transition.value));
    EXPECT_EQ(p.frame(renderer, t), render::frame_rows(expected.compose(old_page, new_page))) << t;
  }
  EXPECT_EQ(p.frame(renderer, 10.5f)[0].substr(0, 2), "oo");

  // Done: the shell clears the flag and the new page stands alone.
  p.s.set(p.transition, effect::attr_effect_active(), AttributeValue(false));
  EXPECT_EQ(p.frame(renderer, 12.0f), (std::vector<std::string>{"nnnn", "nnnn"}));
}

// A page at rest behind a finished page change, as a menu page stands: its
// snow is switched off, its tiler does not move, and the page it was entered
// from keeps live snow. Time going on changes nothing drawn, so each frame is
// the surface drawn first, served from the cache without a hook call; once
// the page change runs again, time moves the picture.
TEST(EffectScenes, APageAtRestIsDrawnOnceWhileTimeGoesOn) {
  EffectScene s;
  const NodeId pages = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 4, 2));
  const NodeId old_page = *s.scene.add_node(pages, {}, box(0, 0, 4, 2));
  s.name(old_page, "old");
  s.add(effect::effect_static_type(), box(0, 0, 4, 2), old_page);
  const NodeId new_page = *s.scene.add_node(pages, {}, box(0, 0, 4, 2));
  s.name(new_page, "new");
  const NodeId tiles = s.add(effect::effect_tiles_type(), box(0, 0, 1, 1), new_page);
  s.name(tiles, "stripes");
  s.set(tiles, effect::attr_effect_palette(), colours(stripes));
  s.set(tiles, effect::attr_effect_tile_size(), AttributeValue(core::Size2i{1, 1}));
  s.set(tiles, effect::attr_effect_pattern(), AttributeValue::string("vertical"));
  const NodeId tiler = s.add(effect::effect_tiler_type(), box(0, 0, 4, 2), new_page);
  s.set(tiler, effect::attr_effect_source(), AttributeValue::node_name("stripes"));
  const NodeId off = s.add(effect::effect_static_type(), box(0, 0, 2, 1), new_page);
  s.set(off, effect::attr_effect_active(), AttributeValue(false));
  const NodeId screen = *s.scene.add_node(s.scene.root(), {}, box(0, 0, 4, 2));
  const NodeId transition = s.add(effect::effect_transition_type(), box(0, 0, 4, 2), screen);
  s.set(transition, effect::attr_effect_from(), AttributeValue::node_name("old"));
  s.set(transition, effect::attr_effect_to(), AttributeValue::node_name("new"));
  s.set(transition, effect::attr_effect_style(), AttributeValue::string("fade"));
  s.set(transition, effect::attr_effect_duration(), AttributeValue(10.0f));
  ASSERT_TRUE(s.scene.apply_layout(s.registry, box(0, 0, 4, 2)));

  Renderer renderer;
  const auto frame = [&](float t) {
    renderer.begin_frame();
    SharedBuffer picture = renderer.render_scene(s.scene, s.registry, screen, 4, 2, AtTime{at_time(t)});
    renderer.end_frame();
    return picture;
  };
  const SharedBuffer first = frame(0.0f);
  ASSERT_TRUE(first);
  EXPECT_EQ(palette_rows(*first, stripes), (std::vector<std::string>{"ABCA", "ABCA"}));
  for (const float t : {0.5f, 1.25f, 7.0f}) {
    EXPECT_EQ(frame(t).get(), first.get()) << t;
    EXPECT_EQ(renderer.counts(), (renderer::RenderCounts{0, 0, 1, 0, 0})) << t;
  }

  s.set(transition, effect::attr_effect_active(), AttributeValue(true));
  const SharedBuffer running = frame(4.0f);
  ASSERT_TRUE(running);
  EXPECT_NE(frame(5.0f).get(), running.get());
}

TEST(EffectScenes, ADocumentWithOneNodeOfEachTypeRenders) {
  const TypeRegistry registry = effect_registry();
  constexpr std::string_view text = R"({"root": {"node_type": "scene.root", "attributes": {}, "children": [
    {"node_type": "scene.node", "attributes": {"node.bounds": {"type": "box3i", "value": [[0, 0, 0], [12, 6, 1]]}},
     "children": [
      {"node_type": "effect.tiles", "attributes": {"node.name": {"type": "string", "value": "pattern"}},
       "children": []},
      {"node_type": "effect.tiler", "attributes": {
         "node.bounds": {"type": "box3i", "value": [[0, 0, 0], [12, 6, 1]]},
         "effect.source": {"type": "node_name", "value": "pattern"}}, "children": []},
      {"node_type": "effect.static", "attributes": {
         "node.bounds": {"type": "box3i", "value": [[0, 0, 0], [4, 2, 1]]}}, "children": []},
      {"node_type": "effect.hole", "attributes": {
         "node.bounds": {"type": "box3i", "value": [[4, 0, 0], [4, 2, 1]]}}, "children": []},
      {"node_type": "effect.box", "attributes": {
         "node.bounds": {"type": "box3i", "value": [[8, 0, 0], [4, 2, 1]]},
         "effect.fg": {"type": "optional_color", "value": {"r": 255, "g": 255, "b": 255}}}, "children": []},
      {"node_type": "effect.scrolly", "attributes": {
         "node.local_position": {"type": "vec3i", "value": [0, 2, 0]},
         "node.bounds": {"type": "box3i", "value": [[0, 0, 0], [12, 1, 1]]},
         "effect.text": {"type": "string", "value": "QARTO "}}, "children": []},
      {"node_type": "effect.transition", "attributes": {
         "node.local_position": {"type": "vec3i", "value": [0, 3, 0]},
         "node.bounds": {"type": "box3i", "value": [[0, 0, 0], [12, 1, 1]]},
         "effect.to": {"type": "node_name", "value": "pattern"}}, "children": []},
      {"node_type": "effect.tv_distort", "attributes": {
         "node.bounds": {"type": "box3i", "value": [[0, 0, 0], [12, 6, 1]]}}, "children": []}]}]}})";
  auto document = scene::SerializedScene::from_json_text(text);
  ASSERT_TRUE(document) << document.error().message();
  auto scene = scene::from_serialized(registry, *document);
  ASSERT_TRUE(scene) << scene.error().message();
  ASSERT_TRUE(scene->apply_layout(registry, box(0, 0, 12, 6)));
  const NodeId screen = scene->node(scene->root())->children()[0];
  Renderer renderer;
  const SharedBuffer frame = renderer.render_scene(*scene, registry, screen, 12, 6, AtTime{at_time(0.0f)});
  ASSERT_TRUE(frame);
  const auto rows = render::frame_rows(*frame);
  ASSERT_EQ(rows.size(), 6u);
  // The tv distort leaves rows far from its band in place, so the banner is
  // where it stands: "QARTO " repeated.
  EXPECT_EQ(rows[2], "QARTO QARTO ");
  // The tiler's pattern shows wherever nothing covers it, in colours that the
  // tv distort's noise has only shaded: every cell of the last row has one.
  for (const render::Cell& cell : frame->row(5)) EXPECT_TRUE(cell.bg);
  // The static draws spaces over the top left.
  EXPECT_EQ(rows[0].substr(0, 4), "    ");
}

}  // namespace
}  // namespace effect_test

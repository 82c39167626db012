// The layers of a renderer that keeps the collections of unchanged subtrees
// from frame to frame: after every change they are the layers a fresh
// renderer collects from nothing, and a frame whose groups stand counts
// their hits as a walk would.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/qartore/scene_renderer/test_scene.hpp"

namespace scene_render_test {
namespace {

using renderer::CollectState;
using renderer::Renderer;
using renderer::ResolvedLayer;

// R holds a group G1 (a box a, timed digits t and d side by side, a box e
// clipped by a clipping parent's bounds, and a group G2 holding a box c and
// a box h clipped by what G2 received), a box b, a bubble u whose child w it
// draws as a copy, a group F holding a box k, and a viewport v onto a box s
// outside R. Every node sees `context` but one, which may be given a
// context of its own. The registry draws with `resources`.
struct KeptScene {
  std::shared_ptr<resources::RenderResources> resources = test_resources();
  TypeRegistry registry = test_registry();
  Scene scene;
  NodeId r, g1, a, t, d, e, g2, c, h, b, u, w, f, k, v, s;
  RenderContext context;
  std::optional<std::pair<NodeId, RenderContext>> own_context;
  std::optional<NodeId> overridden;
  LayerRequest override_picture = LayerRequest::make(render::picture({"O"}));
  Renderer kept;

  KeptScene() {
    registry.set_resources(resources);
    r = *scene.add_node(scene.root(), {}, box(0, 0, 12, 6));
    g1 = *scene.add_node(r, {}, box(0, 0, 6, 3));
    a = add(scene, g1, {"test.box", "a", box(0, 0, 2, 1)});
    t = add(scene, g1, {"test.timed", "t", box(2, 0, 1, 1)});
    d = add(scene, g1, {"test.timed", "d", box(3, 0, 1, 1)});
    e = add(scene, g1, {"test.bounds_box", "e", box(4, 0, 3, 1)});
    g2 = *scene.add_node(g1, {}, box(0, 1, 4, 2));
    c = add(scene, g2, {"test.box", "c", box(1, 0, 5, 1)});
    h = add(scene, g2, {"test.inherit_box", "h", box(-1, 1, 6, 1)});
    b = add(scene, r, {"test.box", "b", box(6, 0, 2, 1)});
    u = add(scene, r, {"test.bubble", "u", box(6, 1, 3, 2)});
    w = add(scene, u, {"test.box", "w", box(0, 0, 2, 1)});
    f = *scene.add_node(r, {}, box(0, 4, 6, 2));
    k = add(scene, f, {"test.box", "k", box(1, 0, 3, 1)});
    v = add(scene, r, {"test.viewport", "v", box(9, 0, 3, 1)});
    s = add(scene, scene.root(), {"test.box", "s", box(0, 0, 3, 1)});
    set_source(scene, v, s);
  }

  std::vector<ResolvedLayer> collect(Renderer& renderer) {
    const auto context_of = [this](NodeId id) {
      return own_context && own_context->first == id ? own_context->second : context;
    };
    const auto override_of = [this](NodeId id) -> std::optional<LayerRequest> {
      if (overridden && id == *overridden) return override_picture;
      return std::nullopt;
    };
    const CollectState state{{}, 0, core::Rect2i{{0, 0}, {12, 6}}, false, context_of, override_of, true, {}};
    std::vector<ResolvedLayer> layers;
    renderer.collect_layers(scene, registry, r, state, layers);
    return layers;
  }
  std::vector<ResolvedLayer> next_frame() {
    kept.begin_frame();
    std::vector<ResolvedLayer> layers = collect(kept);
    kept.end_frame();
    return layers;
  }
  std::vector<ResolvedLayer> fresh() {
    Renderer renderer;
    return collect(renderer);
  }
};

// One line per layer: everything it paints, its picture by its cells.
std::vector<std::string> layer_lines(const std::vector<ResolvedLayer>& layers) {
  std::vector<std::string> lines;
  for (const ResolvedLayer& l : layers) {
    std::string line = std::to_string(l.node.value) + " src " + std::to_string(l.src.origin.x) + "," +
                       std::to_string(l.src.origin.y) + " " + std::to_string(l.src.size.width) + "x" +
                       std::to_string(l.src.size.height) + " at " + std::to_string(l.dest.x) + "," +
                       std::to_string(l.dest.y) + " key " + std::to_string(l.key.value);
    if (l.clip) {
      line += " clip " + std::to_string(l.clip->origin.x) + "," + std::to_string(l.clip->origin.y) + " " +
              std::to_string(l.clip->size.width) + "x" + std::to_string(l.clip->size.height);
    }
    if (!(l.material == render::Material{})) line += " material";
    if (l.buffer) {
      for (const std::string& row : frame_rows(*l.buffer)) line += " |" + row;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

struct KeptChange {
  const char* name;
  std::function<void(KeptScene&)> apply;
  // Made before the first frame, when the change needs a scene to start from.
  std::function<void(KeptScene&)> prepare = [](KeptScene&) {};
};

void write_letter(KeptScene& x, NodeId id, const char* text) {
  EXPECT_TRUE(x.scene.node_mut(id)->set_attribute(letter_id, AttributeValue::string(text)));
}

TEST(KeptCollection, KeptLayersEqualAFreshCollectionAfterEachChange) {
  const std::vector<KeptChange> cases = {
      {"a box two groups deep redrawn", [](KeptScene& x) { write_letter(x, x.c, "z"); }},
      {"a group moved",
       [](KeptScene& x) {
         EXPECT_TRUE(x.scene.node_mut(x.g2)->set_attribute(scene::attr_local_position(),
                                                           AttributeValue(core::Vec3i{1, 1, 0})));
       }},
      {"the frame moved, every group handed another origin",
       [](KeptScene& x) { x.scene.node_mut(x.r)->set_bounds(box(1, 1, 12, 6)); }},
      {"a group on another layer",
       [](KeptScene& x) { EXPECT_TRUE(x.scene.node_mut(x.g1)->set_attribute(scene::attr_layer(), AttributeValue(3))); }},
      {"a group hidden", [](KeptScene& x) { x.scene.node_mut(x.g2)->set_hidden(true); }},
      {"a box hidden", [](KeptScene& x) { x.scene.node_mut(x.k)->set_hidden(true); }},
      {"a group a render boundary", [](KeptScene& x) { x.scene.node_mut(x.f)->set_render_boundary(true); }},
      {"a group clips its children", [](KeptScene& x) { x.scene.node_mut(x.g1)->set_clip_children(true); }},
      {"the frame clips its children", [](KeptScene& x) { x.scene.node_mut(x.r)->set_clip_children(true); }},
      {"a group inside a group clips its children",
       [](KeptScene& x) { x.scene.node_mut(x.g2)->set_clip_children(true); }},
      {"a clipping group's inset", [](KeptScene& x) { ASSERT_TRUE(x.scene.set_clip_inset(x.g1, 1, 1)); },
       [](KeptScene& x) { x.scene.node_mut(x.g1)->set_clip_children(true); }},
      {"a clipping group stops clipping", [](KeptScene& x) { x.scene.node_mut(x.g2)->set_clip_children(false); },
       [](KeptScene& x) { x.scene.node_mut(x.g2)->set_clip_children(true); }},
      {"a hidden group shown", [](KeptScene& x) { x.scene.node_mut(x.g2)->set_hidden(false); },
       [](KeptScene& x) { x.scene.node_mut(x.g2)->set_hidden(true); }},
      {"a hidden box shown", [](KeptScene& x) { x.scene.node_mut(x.a)->set_hidden(false); },
       [](KeptScene& x) { x.scene.node_mut(x.a)->set_hidden(true); }},
      {"a box hidden by its deck", [](KeptScene& x) { x.scene.node_mut(x.c)->set_deck_hidden(true); }},
      {"a box its deck hid shown", [](KeptScene& x) { x.scene.node_mut(x.c)->set_deck_hidden(false); },
       [](KeptScene& x) { x.scene.node_mut(x.c)->set_deck_hidden(true); }},
      {"a render boundary lifted", [](KeptScene& x) { x.scene.node_mut(x.f)->set_render_boundary(false); },
       [](KeptScene& x) { x.scene.node_mut(x.f)->set_render_boundary(true); }},
      // The bubble's copy of a child is drawn or passed over by its own flags.
      {"a hidden child of the bubble shown", [](KeptScene& x) { x.scene.node_mut(x.w)->set_hidden(false); },
       [](KeptScene& x) { x.scene.node_mut(x.w)->set_hidden(true); }},
      {"a child of the bubble hidden", [](KeptScene& x) { x.scene.node_mut(x.w)->set_hidden(true); }},
      {"a child the bubble hides by name",
       [](KeptScene& x) {
         EXPECT_TRUE(x.scene.node_mut(x.w)->set_attribute(scene::attr_node_name(), AttributeValue::string("hide")));
       }},
      {"a group flipped", [](KeptScene& x) { x.scene.node_mut(x.f)->set_render_flip_x(true); }},
      {"the frame flipped", [](KeptScene& x) { x.scene.node_mut(x.r)->set_render_flip_y(true); }},
      {"children reordered", [](KeptScene& x) { ASSERT_TRUE(x.scene.reparent_node(x.f, x.r, 0)); }},
      {"a node reparented into another group", [](KeptScene& x) { ASSERT_TRUE(x.scene.reparent_node(x.k, x.g2, 0)); }},
      {"a node reparented under the bubble", [](KeptScene& x) { ASSERT_TRUE(x.scene.reparent_node(x.a, x.u, 0)); }},
      {"a group removed", [](KeptScene& x) { ASSERT_TRUE(x.scene.remove_node_subtree(x.g2)); }},
      {"a child added deep", [](KeptScene& x) { add(x.scene, x.g2, {"test.box", "n", box(0, 1, 1, 1)}); }},
      {"the viewed box redrawn", [](KeptScene& x) { write_letter(x, x.s, "q"); }},
      {"the time, for the timed digit", [](KeptScene& x) { x.context.time = 5.0f / 60.0f; }},
      {"the time, within one sixtieth", [](KeptScene& x) { x.context.time = 0.5f / 60.0f; }},
      // The digits lie in one kept group and depend on the context alike:
      // the one that sees another context must be told apart from its
      // neighbour and from the group's first node.
      {"the time of the second digit alone",
       [](KeptScene& x) {
         x.own_context = {x.d, x.context};
         x.own_context->second.time = 7.0f / 60.0f;
       }},
      {"the time of the first digit alone",
       [](KeptScene& x) {
         x.own_context = {x.t, x.context};
         x.own_context->second.time = 3.0f / 60.0f;
       }},
      {"the time of every node but the second digit",
       [](KeptScene& x) {
         x.own_context = {x.d, x.context};
         x.context.time = 4.0f / 60.0f;
       }},
      {"the render resources", [](KeptScene& x) { x.resources->invalidate(); }},
      {"an override of a box deep", [](KeptScene& x) { x.overridden = x.c; }},
      {"an override of a group", [](KeptScene& x) { x.overridden = x.g2; }},
      {"nothing", [](KeptScene&) {}},
  };
  for (const KeptChange& c : cases) {
    KeptScene x;
    c.prepare(x);
    for (int warm = 0; warm < 3; ++warm) EXPECT_EQ(layer_lines(x.next_frame()), layer_lines(x.fresh())) << c.name;
    c.apply(x);
    EXPECT_EQ(layer_lines(x.next_frame()), layer_lines(x.fresh())) << c.name;
    // The frame after, with what the change left kept, and one after a
    // change elsewhere.
    EXPECT_EQ(layer_lines(x.next_frame()), layer_lines(x.fresh())) << c.name << ", a frame later";
    write_letter(x, x.b, "y");
    EXPECT_EQ(layer_lines(x.next_frame()), layer_lines(x.fresh())) << c.name << ", then b redrawn";
    // Long enough for the render cache to drop what nothing used.
    for (int idle = 0; idle < 5; ++idle) x.kept.begin_frame(), x.kept.end_frame();
    EXPECT_EQ(layer_lines(x.next_frame()), layer_lines(x.fresh())) << c.name << ", after idle frames";
  }
}

TEST(KeptCollection, AChangeBesideKeptGroupsCountsTheirHitsAsAWalk) {
  KeptScene x;
  (void)x.next_frame();
  (void)x.next_frame();
  const std::uint64_t hits = x.kept.counts().render_cache_hits;
  const std::uint64_t misses = x.kept.counts().render_cache_misses;
  write_letter(x, x.b, "p");
  EXPECT_EQ(layer_lines(x.next_frame()), layer_lines(x.fresh()));
  // b alone is drawn again: one hit fewer, one miss more.
  EXPECT_EQ(x.kept.counts().render_cache_hits, hits - 1);
  EXPECT_EQ(x.kept.counts().render_cache_misses, misses + 1);
}

// Keys read the resources' versions: after a change of them between frames
// no kept group is replayed and no node is found in the render cache, as
// in a walk that worked every key out afresh.
TEST(KeptCollection, NewResourcesFindNothingKept) {
  KeptScene x;
  (void)x.next_frame();
  (void)x.next_frame();
  ASSERT_GT(x.kept.counts().render_cache_hits, 0u);
  x.resources->invalidate();
  const int calls = hook_calls;
  EXPECT_EQ(layer_lines(x.next_frame()), layer_lines(x.fresh()));
  EXPECT_EQ(x.kept.counts().render_cache_hits, 0u);
  EXPECT_GT(hook_calls, calls);
}

// Nodes that read the beat at phases of their own each have a sensitivity of
// their own, more of them side by side than a walk keeps keys for, beside
// nodes that read the clock, in kept groups; one node now and then sees a
// context of its own. Over seeded frames that move the beat and the clock
// and redraw a box, a long-lived renderer draws what a fresh one draws.
std::uint64_t phased_reading(std::uint64_t beat, std::uint64_t phase) { return (beat + phase) / 3 % 10; }

// A phased node's phase is its `test.from`, which it reads for nothing else.
scene::RenderContextSensitivity phased_sensitivity(const SceneNode& node) {
  scene::RenderContextSensitivity s;
  s.beat = true;
  s.beat_reading = phased_reading;
  s.beat_phase = static_cast<std::uint64_t>(node.attr_int(from_id, 0));
  return s;
}

std::optional<LayerRequest> render_phased(const SceneNode& node, const RenderContext& context) {
  ++hook_calls;
  const auto phase = static_cast<std::uint64_t>(node.attr_int(from_id, 0));
  return paint_box(node, std::to_string(phased_reading(context.beat, phase)));
}

TEST(KeptCollection, NodesReadingTheBeatAtPhasesOfTheirOwnDrawAsAFreshRenderer) {
  TypeRegistry registry = test_registry();
  NodeTypeRegistration phased = test_type("test.phased", render_phased);
  phased.render_context_sensitivity = phased_sensitivity;
  ASSERT_TRUE(registry.register_type(std::move(phased)));
  const std::shared_ptr<resources::RenderResources> resources = test_resources();
  registry.set_resources(resources);
  Scene scene;
  const NodeId root = *scene.add_node(scene.root(), {}, box(0, 0, 16, 4));
  std::vector<NodeId> nodes;
  std::vector<NodeId> boxes;
  for (std::int32_t row = 0; row < 3; ++row) {
    const NodeId group = *scene.add_node(root, {}, box(0, row, 16, 1));
    for (std::int32_t x = 0; x < 16; ++x) {
      const char* type = x % 5 == 4 ? "test.timed" : x % 7 == 3 ? "test.box" : "test.phased";
      const NodeId id = add(scene, group, {type, "b", box(x, 0, 1, 1)});
      set_int(scene, id, from_id, x * 2 + row);
      nodes.push_back(id);
      if (std::string_view(type) == "test.box") boxes.push_back(id);
    }
  }
  RenderContext context;
  std::optional<std::pair<NodeId, RenderContext>> own;
  const auto context_of = [&](NodeId id) { return own && own->first == id ? own->second : context; };
  renderer::Renderer kept;
  std::mt19937 random(19);
  const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (int frame = 0; frame < 80; ++frame) {
    context.beat += pick(4);
    if (pick(3) == 0) context.time += static_cast<float>(pick(3)) / 60.0f;
    switch (pick(5)) {
      case 0: own.reset(); break;
      case 1:
        own = {nodes[pick(nodes.size())], context};
        own->second.beat += 1 + pick(5);
        break;
      case 2:
        own = {nodes[pick(nodes.size())], context};
        own->second.focused = true;
        break;
      case 3:
        own = {nodes[pick(nodes.size())], context};
        own->second.time += static_cast<float>(1 + pick(3)) / 60.0f;
        break;
      default: break;
    }
    if (pick(4) == 0) {
      const std::string letter(1, static_cast<char>('a' + pick(26)));
      EXPECT_TRUE(scene.node_mut(boxes[pick(boxes.size())])->set_attribute(letter_id, AttributeValue::string(letter)));
    }
    kept.begin_frame();
    const renderer::SharedBuffer drawn = kept.render_scene(scene, registry, root, 16, 4, context_of);
    kept.end_frame();
    renderer::Renderer fresh;
    const renderer::SharedBuffer expected = fresh.render_scene(scene, registry, root, 16, 4, context_of);
    ASSERT_TRUE(drawn && expected);
    EXPECT_EQ(frame_rows(*drawn), frame_rows(*expected)) << "frame " << frame;
  }
}


// A board of many small groups and boxes, more than a kept group may hold,
// inside a band that is itself walked as a child, with a group of exactly as
// many nodes as may be kept beside a group of one more: the band and the
// board are walked every frame while their small groups are replayed. Over
// seeded frames that redraw, move, hide and show, re-order, remove and add
// nodes, override one now and then and give one a context of its own, a
// long-lived renderer collects the layers and draws the frames a fresh one
// does.
void write_text(Scene& scene, NodeId id, const std::string& text) {
  EXPECT_TRUE(scene.node_mut(id)->set_attribute(letter_id, AttributeValue::string(text)));
}

TEST(KeptCollection, SmallGroupsOfABoardTooLargeToKeepDrawAsAFreshRenderer) {
  TypeRegistry registry = test_registry();
  const std::shared_ptr<resources::RenderResources> resources = test_resources();
  registry.set_resources(resources);
  Scene scene;
  constexpr std::int32_t width = 24;
  constexpr std::int32_t height = 12;
  const NodeId root = *scene.add_node(scene.root(), {}, box(0, 0, width, height));
  const NodeId band = *scene.add_node(root, {}, box(0, 0, width, height));
  const NodeId board = *scene.add_node(band, {}, box(0, 0, width, 8));
  std::mt19937 random(20);
  const auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const auto coordinate = [&pick](std::int32_t n) { return static_cast<std::int32_t>(pick(static_cast<std::size_t>(n))); };
  const char* const types[] = {"test.box", "test.box", "test.timed", "test.bounds_box"};
  const auto letter = [&pick] { return std::string(1, static_cast<char>('a' + pick(26))); };
  std::vector<NodeId> groups;
  std::vector<NodeId> leaves;
  const auto add_leaf = [&](NodeId parent, std::int32_t row_limit) {
    const NodeId id = add(scene, parent, {types[pick(4)], "#", box(coordinate(width - 2), coordinate(row_limit), 2, 1)});
    write_text(scene, id, letter());
    set_int(scene, id, depth_id, coordinate(3));
    leaves.push_back(id);
    return id;
  };
  const auto add_group = [&](NodeId parent) {
    const NodeId group = *scene.add_node(parent, {}, box(coordinate(4), coordinate(4), 8, 4));
    groups.push_back(group);
    for (std::size_t i = 0, n = 1 + pick(3); i < n; ++i) add_leaf(group, 4);
    return group;
  };
  for (int i = 0; i < 30; ++i) {
    if (pick(2) == 0) {
      add_group(board);
    } else {
      add_leaf(board, 8);
    }
  }
  // Two strips under the band: as many nodes as a kept group may hold, and one more.
  for (const std::size_t size : {std::size_t{64}, std::size_t{65}}) {
    const NodeId strip = *scene.add_node(band, {}, box(0, 8 + static_cast<std::int32_t>(size - 64) * 2, width, 2));
    const NodeId inner = *scene.add_node(strip, {}, box(0, 0, width, 2));
    for (std::size_t i = 0; i + 2 < size; ++i) add_leaf(inner, 2);
  }

  RenderContext context;
  context.resources = resources.get();
  context.layer_weight = 1000;
  context.row_weight = 2;
  std::optional<std::pair<NodeId, RenderContext>> own;
  std::optional<NodeId> overridden;
  const LayerRequest override_picture = LayerRequest::make(render::picture({"OO"}));
  const auto context_of = [&](NodeId id) { return own && own->first == id ? own->second : context; };
  const auto override_of = [&](NodeId id) -> std::optional<LayerRequest> {
    if (overridden && id == *overridden) return override_picture;
    return std::nullopt;
  };
  const auto collect = [&](Renderer& renderer) {
    const CollectState state{{}, 0, core::Rect2i{{0, 0}, {width, height}}, false, context_of, override_of, true, {}};
    std::vector<ResolvedLayer> layers;
    renderer.collect_layers(scene, registry, root, state, layers);
    return layer_lines(layers);
  };
  const auto live = [&](const std::vector<NodeId>& ids) {
    std::vector<NodeId> out;
    for (const NodeId id : ids)
      if (scene.node(id) != nullptr) out.push_back(id);
    return out;
  };

  Renderer kept;
  Renderer kept_layers;
  for (int frame = 0; frame < 120; ++frame) {
    const std::vector<NodeId> now_leaves = live(leaves);
    const std::vector<NodeId> now_groups = live(groups);
    for (std::size_t change = 0, n = pick(3); change < n; ++change) {
      const NodeId leaf = now_leaves[pick(now_leaves.size())];
      switch (pick(9)) {
        case 0: write_text(scene, leaf, letter()); break;
        case 1:
          EXPECT_TRUE(scene.node_mut(leaf)->set_attribute(
              scene::attr_local_position(), AttributeValue(core::Vec3i{coordinate(4) - 2, coordinate(3) - 1, 0})));
          break;
        case 2: scene.node_mut(leaf)->set_hidden(!scene.node(leaf)->hidden()); break;
        case 3: {
          const NodeId group = now_groups[pick(now_groups.size())];
          if (scene.node(group) != nullptr) scene.node_mut(group)->set_hidden(!scene.node(group)->hidden());
          break;
        }
        case 4: {
          const NodeId parent = *scene.node(leaf)->parent();
          EXPECT_TRUE(scene.reparent_node(leaf, parent, pick(scene.node(parent)->children().size())));
          break;
        }
        case 5: {
          const NodeId group = now_groups[pick(now_groups.size())];
          if (scene.node(group) != nullptr && group != *scene.node(leaf)->parent())
            EXPECT_TRUE(scene.reparent_node(leaf, group, 0));
          break;
        }
        case 6:
          if (now_leaves.size() > 40) EXPECT_TRUE(scene.remove_node_subtree(leaf));
          break;
        case 7:
          if (pick(2) == 0) {
            add_group(board);
          } else {
            add_leaf(board, 8);
          }
          break;
        default: set_int(scene, leaf, depth_id, coordinate(3)); break;
      }
    }
    switch (pick(8)) {
      case 0: context.time += 1.0f / 60.0f; break;
      case 1: overridden = pick(2) == 0 ? std::optional<NodeId>{} : live(leaves)[pick(live(leaves).size())]; break;
      case 2: {
        const std::vector<NodeId> ids = live(leaves);
        own = {ids[pick(ids.size())], context};
        own->second.time += static_cast<float>(1 + pick(3)) / 60.0f;
        break;
      }
      case 3: own.reset(); break;
      default: break;
    }
    kept_layers.begin_frame();
    const std::vector<std::string> layers = collect(kept_layers);
    kept_layers.end_frame();
    Renderer fresh_layers;
    EXPECT_EQ(layers, collect(fresh_layers)) << "frame " << frame;

    kept.begin_frame();
    const renderer::SharedBuffer drawn =
        kept.render_scene_with_overrides(scene, registry, root, width, height, context_of, override_of);
    kept.end_frame();
    Renderer fresh;
    const renderer::SharedBuffer expected =
        fresh.render_scene_with_overrides(scene, registry, root, width, height, context_of, override_of);
    ASSERT_TRUE(drawn && expected);
    EXPECT_EQ(frame_rows(*drawn), frame_rows(*expected)) << "frame " << frame;
  }
}

}  // namespace
}  // namespace scene_render_test

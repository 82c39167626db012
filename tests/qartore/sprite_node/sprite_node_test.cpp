// The sprite node: which file a node shows, where its anchor puts it, what
// it tells the renderer's caches, and how sprites sort by their ground row.
#include "qartore/sprite_node/sprite_node.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qartore/animator/evaluation.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace {

using namespace qartore;
using attributes::AttributeValue;
using core::NodeId;
using glyph::GlyphTransform;
using renderer::RenderContext;
using scene::Scene;
using scene::TypeRegistry;
using namespace qartore::sprite_node;

// Builds a registry with the core types and the sprite type. The checks are EXPECT and not ASSERT
// because a fatal check returns without a value, which a function with a result cannot do.
TypeRegistry sprite_registry() {
  auto registry = TypeRegistry::with_core_types_and_page_attributes({});
  EXPECT_TRUE(registry);
  EXPECT_TRUE(register_sprite_types(*registry));
  registry->set_context_and_perf({1000, 2}, scene::PerfHooks{});
  // The move is spelled out because *registry is not a plain local variable, so returning it would
  // not move by itself.
  return std::move(*registry);
}

// A scene, its registry and an in-memory file store wired together. Tests add files through the
// store, nodes through add(), and then render with a context() that reaches the same store by way
// of the resources.
struct SpriteWorld {
  // Borrowed: the resources own the store, so this pointer is good only while they live.
  cache_test::MemoryStore* store = nullptr;
  std::shared_ptr<resources::RenderResources> resources;
  TypeRegistry registry = sprite_registry();
  Scene scene;

  SpriteWorld() {
    auto files = std::make_unique<cache_test::MemoryStore>();
    // Taken before the move below, after which files is empty.
    store = files.get();
    resources = std::make_shared<resources::RenderResources>(std::move(files), render::OutputColorMode::Truecolor);
    registry.set_resources(resources);
  }

  // Adds a sprite node under the root with the registered attributes and only its path set, so the
  // others keep their defaults. The path is not checked here, which lets tests pass bad ones.
  NodeId add(const std::string& path, core::Vec3i at = {}) {
    const auto id = scene.add_typed_node(scene.root(), sprite_node_type(), at, {{0, 0, 0}, {1, 1, 1}},
                                         registry.node_type(sprite_node_type())->specs);
    EXPECT_TRUE(id);
    set(*id, attr_sprite_path(), AttributeValue::string(path));
    return *id;
  }
  void set(NodeId id, const attributes::AttributeId& attr, AttributeValue value) {
    EXPECT_TRUE(scene.node_mut(id)->set_attribute(attr, std::move(value)));
  }
  // Dereferences without a check, so the id must belong to a node of this scene.
  const scene::SceneNode& node(NodeId id) const { return *scene.node(id); }
  // Each call gives a separate context, so a test can drop the resources from its own copy without
  // touching the world.
  RenderContext context(std::uint64_t beat = 0) const {
    RenderContext context = registry.render_context();
    context.beat = beat;
    return context;
  }
};

// The row is height - 1 - anchor y: 5 - 1 - 2 = 2. A height of 0 counts as one line, so the last
// case is 0 - 3 = -3 and not -4.
TEST(SpriteGroundRow, IsTheBottomLineBelowTheAnchor) {
  EXPECT_EQ(sprite_ground_row(5, 2), 2);
  EXPECT_EQ(sprite_ground_row(1, 0), 0);
  EXPECT_EQ(sprite_ground_row(0, 3), -3);
}

TEST(SpriteReaders, FallBackOnMissingOrIllTypedValues) {
  SpriteWorld world;
  const NodeId id = world.add("sprites/a.ans");
  EXPECT_EQ(sprite_path_value(world.node(id)), "sprites/a.ans");
  EXPECT_EQ(sprite_anchor(world.node(id)), (core::Vec2i{0, 0}));
  world.set(id, attr_sprite_anchor(), AttributeValue(core::Vec2i{1, 2}));
  EXPECT_EQ(sprite_anchor(world.node(id)), (core::Vec2i{1, 2}));

  // A plain node has no sprite attributes: the path reads as absent, while the anchor falls back
  // to the origin.
  Scene bare;
  const auto plain = bare.add_node(bare.root(), {}, {});
  ASSERT_TRUE(plain);
  EXPECT_EQ(sprite_path_value(*bare.node(*plain)), std::nullopt);
  EXPECT_EQ(sprite_anchor(*bare.node(*plain)), (core::Vec2i{0, 0}));
}

// The frame is the beat divided by the beats per frame, wrapped to the number of files, unless the
// node names a frame itself.
TEST(SpriteResolution, FollowsFacingFrameAndBeat) {
  struct Case {
    const char* name;
    std::int32_t beats_per_frame;
    std::int32_t frame;
    std::uint64_t beat;
    const char* expected;
  };
  // Traced over four files: beat 7 at 3 beats a frame gives 7 / 3 = 2. Explicit frame 5 wraps to 5
  // % 4 = 1 and ignores the beat. Beats per frame of 0 counts as 1, so beat 6 gives 6 % 4 = 2 with
  // no division by zero. A frame of -1 leaves the choice to the beat.
  const Case cases[] = {
      {"three beats a frame at beat 7", 3, -1, 7, "sprites/chick/down/2.ans"},
      {"explicit frame 5 of four", 3, 5, 7, "sprites/chick/down/1.ans"},
      {"beats per frame 0 is one a beat", 0, -1, 6, "sprites/chick/down/2.ans"},
      {"beats per frame 1 is one a beat", 1, -1, 6, "sprites/chick/down/2.ans"},
  };
  for (const bool with_resources : {true, false}) {
    for (const Case& c : cases) {
      // A new world for each case keeps lookups cached by one case from answering the next.
      SpriteWorld world;
      // Only the down folder exists while the node faces up, so each case also goes through the
      // mirrored fallback.
      world.store->add_frames("sprites/chick/down", 4);
      const NodeId id = world.add("sprites/chick");
      world.set(id, scene::attr_node_direction(), AttributeValue::string("up"));
      world.set(id, attr_sprite_beats_per_frame(), AttributeValue(c.beats_per_frame));
      world.set(id, attr_sprite_frame(), AttributeValue(c.frame));
      RenderContext context = world.context(c.beat);
      // Without resources the path must still be resolved, directly from the store that is passed
      // in.
      if (!with_resources) context.resources = nullptr;
      const auto resolved = resolve_sprite_path(world.node(id), context, *world.store);
      ASSERT_TRUE(resolved) << c.name;
      EXPECT_EQ(resolved->path.str(), c.expected) << c.name;
      EXPECT_EQ(resolved->transform, GlyphTransform::Both) << c.name << " (up served by down, mirrored)";
    }
  }
}

TEST(SpriteResolution, SingleFramesFilesAndBadPaths) {
  SpriteWorld world;
  world.store->add_frames("sprites/rock/right", 1);
  const NodeId rock = world.add("sprites/rock");
  // With one file any beat wraps to frame 0. No direction is set, and the right folder is the one
  // used.
  for (const std::uint64_t beat : {0u, 1u, 5u, 99u}) {
    const auto resolved = resolve_sprite_path(world.node(rock), world.context(beat), *world.store);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path.str(), "sprites/rock/right/0.ans") << "beat " << beat;
  }

  // A path ending in .ans names the file itself: no facing folder, no frame and no mirroring.
  const NodeId file = world.add("sprites/tree.ans");
  const auto tree = resolve_sprite_path(world.node(file), world.context(), *world.store);
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->path.str(), "sprites/tree.ans");
  EXPECT_EQ(tree->transform, GlyphTransform::None);

  // A parent step, an empty path and an absolute path all end as "nothing to draw" in both the
  // resolver and the renderer, not as a failure.
  for (const char* bad : {"sprites/../tree.ans", "", "/sprites/tree.ans"}) {
    const NodeId id = world.add(bad);
    EXPECT_EQ(resolve_sprite_path(world.node(id), world.context(), *world.store), std::nullopt) << bad;
    EXPECT_EQ(render_sprite_node(world.node(id), world.context()), std::nullopt) << bad;
  }
}

// When another facing's picture is mirrored, the anchor must be mirrored too, or the sprite would
// jump sideways as it turns.
TEST(SpriteRendering, AnchorIsMirroredWithTheSprite) {
  struct Case {
    const char* facing;
    const char* folder;
    core::Vec2i offset;
  };
  // A sprite 6 wide and 3 high with anchor (1, 2); width - ax, not width - 1 - ax.
  const Case cases[] = {
      {"right", "right", {-1, -2}},
      {"left", "right", {-5, -2}},
      {"down", "up", {-5, -1}},
  };
  for (const Case& c : cases) {
    SpriteWorld world;
    world.store->add(std::string("sprites/van/") + c.folder + "/0.ans", "abcdef\nghijkl\nmnopqr");
    const NodeId id = world.add("sprites/van");
    world.set(id, scene::attr_node_direction(), AttributeValue::string(c.facing));
    world.set(id, attr_sprite_anchor(), AttributeValue(core::Vec2i{1, 2}));
    const auto request = render_sprite_node(world.node(id), world.context());
    ASSERT_TRUE(request) << c.facing;
    EXPECT_EQ(request->offset, c.offset) << c.facing;
    // The negated offset is the anchor after mirroring, so the ground row follows the picture as
    // drawn. For right and left it is 3 - 1 - 2 = 0; for down it is 3 - 1 - 1 = 1, a depth of 2.
    EXPECT_EQ(request->depth.value, sprite_ground_row(3, -c.offset.y) * 2) << c.facing;
    EXPECT_EQ(request->material.depth_mode, render::DepthMode::GreaterOrEqual);
    EXPECT_TRUE(request->material.write_depth);
    EXPECT_TRUE(request->depth_by_row);
    EXPECT_EQ(request->buffer->size(), (core::Size2i{6, 3}));
  }
}

// Missing resources and a missing file both mean an empty result. The same node does draw once the
// resources are there, so it is their absence that counts.
TEST(SpriteRendering, DrawsNothingWithoutResourcesOrFile) {
  SpriteWorld world;
  world.store->add("sprites/a.ans", "a");
  const NodeId id = world.add("sprites/a.ans");
  RenderContext bare = world.context();
  bare.resources = nullptr;
  EXPECT_EQ(render_sprite_node(world.node(id), bare), std::nullopt);
  EXPECT_TRUE(render_sprite_node(world.node(id), world.context()));
  const NodeId missing = world.add("sprites/missing.ans");
  EXPECT_EQ(render_sprite_node(world.node(missing), world.context()), std::nullopt);
}

// After each frame has been shown once, neither reading nor looking for files may go to the store
// again.
TEST(SpriteRendering, AWarmCacheProbesNoFiles) {
  SpriteWorld world;
  world.store->add_frames("sprites/chick/right", 2);
  const NodeId id = world.add("sprites/chick");
  // By default a frame lasts 3 beats, so beats 0 and 3 load both files, frame 0 and frame 1. The
  // twelve beats below then use only those two.
  ASSERT_TRUE(render_sprite_node(world.node(id), world.context(0)));
  ASSERT_TRUE(render_sprite_node(world.node(id), world.context(3)));
  const int reads = world.store->reads;
  const int probes = world.store->exists_calls;
  // Beats 0 to 11 run through both frames twice, so wrapping round to frame 0 must be served from
  // the cache as well.
  for (std::uint64_t beat = 0; beat < 12; ++beat) ASSERT_TRUE(render_sprite_node(world.node(id), world.context(beat)));
  EXPECT_EQ(world.store->reads, reads);
  EXPECT_EQ(world.store->exists_calls, probes);
}

TEST(SpriteBounds, AreThePictureAtTheNodesDepth) {
  SpriteWorld world;
  world.store->add("sprites/a.ans", "abc\ndef");
  const NodeId id = world.add("sprites/a.ans");
  world.scene.node_mut(id)->set_bounds({{4, 5, 7}, {1, 1, 0}});
  const auto request = render_sprite_node(world.node(id), world.context());
  ASSERT_TRUE(request);
  // Width and height come from the 3 x 2 picture, not from the node's 1 x 1 bounds, and the node's
  // x and y of 4 and 5 are not carried over. Depth 7 is kept, and a depth size of 0 becomes 1 so
  // that the box is not empty.
  EXPECT_EQ(sprite_node_bounds(world.node(id), *request), (core::Box3i{{0, 0, 7}, {3, 2, 1}}));
}

// A node depends on the beat only if its path is a folder and no frame is fixed. The store holds
// no files here: the answer comes from the attributes alone.
TEST(SpriteSensitivity, OnlyBeatChosenFramesFollowTheBeat) {
  SpriteWorld world;
  const NodeId folder = world.add("sprites/chick");
  const NodeId file = world.add("sprites/tree.ans");
  const NodeId fixed = world.add("sprites/chick");
  world.set(fixed, attr_sprite_frame(), AttributeValue(std::int32_t{2}));
  // Shorter than the suffix .ans itself, so the ending test must cope with such a path; it counts
  // as a folder.
  const NodeId short_path = world.add("ans");
  EXPECT_TRUE(sprite_render_context_sensitivity(world.node(folder)).beat);
  EXPECT_FALSE(sprite_render_context_sensitivity(world.node(file)).beat);
  EXPECT_FALSE(sprite_render_context_sensitivity(world.node(fixed)).beat);
  EXPECT_TRUE(sprite_render_context_sensitivity(world.node(short_path)).beat);
  scene::RenderContextSensitivity defaults;
  EXPECT_EQ(sprite_render_context_sensitivity(world.node(file)), defaults);
  // A beat-chosen frame stands for its beats per frame (below 2 counts as 1).
  const std::pair<AttributeValue, std::uint64_t> periods[] = {
      {AttributeValue(std::int32_t{5}), 5}, {AttributeValue(std::int32_t{1}), 1}, {AttributeValue(std::int32_t{-4}), 1},
      {AttributeValue(std::int32_t{0}), 1}};
  // The default of 3 beats per frame, read before the loop below changes it.
  EXPECT_EQ(sprite_render_context_sensitivity(world.node(folder)).beat_period, 3u);
  for (std::size_t i = 0; i < std::size(periods); ++i) {
    world.set(folder, attr_sprite_beats_per_frame(), periods[i].first);
    EXPECT_EQ(sprite_render_context_sensitivity(world.node(folder)).beat_period, periods[i].second) << "case " << i;
  }
}

// The beat period from the sensitivity must reach the renderer's cache: a new picture is asked for
// when the frame changes, not on each beat.
TEST(SpriteSensitivity, AFrameIsAskedForOnlyWhenTheBeatBringsTheNextOne) {
  SpriteWorld world;
  for (int i = 0; i < 4; ++i) world.store->add("sprites/walker/right/" + std::to_string(i) + ".ans", std::to_string(i));
  world.add("sprites/walker");
  // One renderer serves all beats, because its cache has to last from one to the next.
  renderer::Renderer renderer;
  std::vector<std::string> shown;
  std::vector<std::uint64_t> asked_at;
  for (std::uint64_t beat = 0; beat < 12; ++beat) {
    // Misses add up over the loop, so a beat asked for a picture if the count moved between here
    // and the end of the render.
    const std::uint64_t before = renderer.counts().render_cache_misses;
    const RenderContext context = world.context(beat);
    const auto frame = renderer.render_scene(world.scene, world.registry, world.scene.root(), 1, 1,
                                             [&](NodeId) { return context; });
    ASSERT_TRUE(frame);
    shown.push_back(frame_rows(*frame)[0]);
    if (renderer.counts().render_cache_misses != before) asked_at.push_back(beat);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"0", "0", "0", "1", "1", "1", "2", "2", "2", "3", "3", "3"}));
  // Four frames of 3 beats cover beats 0 to 11, so the frame changes at 0, 3, 6 and 9.
  EXPECT_EQ(asked_at, (std::vector<std::uint64_t>{0, 3, 6, 9}));
}

// Each frame changes one thing; a sprite is asked for its picture only when
// its own look moved. The frame node (the scene root) has no hooks and
// counts one ask whenever the frame is composed again.
TEST(SpriteScene, ASpriteWhoseLookStandsIsNotAskedAgain) {
  SpriteWorld world;
  world.store->add("sprites/a.ans", "A");
  world.store->add("sprites/b.ans", "B");
  for (int i = 0; i < 2; ++i) world.store->add("sprites/w/right/" + std::to_string(i) + ".ans", std::to_string(i));
  const NodeId still = world.add("sprites/a.ans", {0, 0, 0});
  const NodeId other = world.add("sprites/b.ans", {1, 0, 0});
  const NodeId walker = world.add("sprites/w", {2, 0, 0});
  // A fixed frame makes the walker independent of the beat, so the steps at beat 7 test only their
  // own change.
  world.set(walker, attr_sprite_frame(), AttributeValue(std::int32_t{0}));
  struct Step {
    const char* name;
    std::function<void(SpriteWorld&)> change;
    std::uint64_t beat;
    std::uint64_t asks;  // hook calls, the frame node's included
    std::string row;
  };
  // The steps share one world and build on each other, so their order matters. The first asks for
  // three sprites and the frame node, 4 in all. A changed look costs 2, the sprite and the frame
  // node; a move costs 1, as the picture is reused and only the frame is composed again.
  const Step steps[] = {
      {"first frame", [](SpriteWorld&) {}, 0, 4, "AB0"},
      {"nothing", [](SpriteWorld&) {}, 0, 0, "AB0"},
      {"beats pass by fixed frames and single files", [](SpriteWorld&) {}, 7, 0, "AB0"},
      {"another sprite's look",
       [&](SpriteWorld& w) { w.set(other, attr_sprite_path(), AttributeValue::string("sprites/a.ans")); }, 7, 2,
       "AA0"},
      {"a sprite moves",
       [&](SpriteWorld& w) {
         // The sprite moves down to row 1, which leaves column 0 of row 0 empty; only row 0 is
         // compared.
         w.set(still, scene::attr_local_position(), AttributeValue(core::Vec3i{0, 1, 0}));
       },
       7, 1, ".A0"},
      {"an animator saves a sprite's base",
       [&](SpriteWorld& w) {
         // These attributes are the animator's own record and change neither look nor place, so
         // writing them must not cost a redraw.
         w.set(still, scene::attr_animator_base(), AttributeValue(core::Vec3i{0, 1, 0}));
         w.set(still, scene::attr_animator_base_valid(), AttributeValue(true));
       },
       7, 0, ".A0"},
      {"a frame written with the value it had",
       [&](SpriteWorld& w) { w.set(walker, attr_sprite_frame(), AttributeValue(std::int32_t{0})); }, 7, 0, ".A0"},
      {"the next frame", [&](SpriteWorld& w) { w.set(walker, attr_sprite_frame(), AttributeValue(std::int32_t{1})); },
       7, 2, ".A1"},
  };
  renderer::Renderer renderer;
  for (const Step& step : steps) {
    // Closes the frame of the step before and opens a new one, so the misses compared below belong
    // to this step alone.
    renderer.end_frame();
    renderer.begin_frame();
    step.change(world);
    const RenderContext context = world.context(step.beat);
    const auto frame = renderer.render_scene(world.scene, world.registry, world.scene.root(), 3, 2,
                                             [&](NodeId) { return context; });
    ASSERT_TRUE(frame) << step.name;
    EXPECT_EQ(renderer.counts().render_cache_misses, step.asks) << step.name;
    EXPECT_EQ(frame_rows(*frame)[0], step.row) << step.name;
  }
}

// The order on screen comes from the ground row and not from the order in which nodes are walked.
TEST(SpriteScene, LowerGroundRowsDrawInFront) {
  SpriteWorld world;
  world.store->add("sprites/p.ans", "PP\nPP");
  world.store->add("sprites/q.ans", "QQ\nQQ");
  // Q is walked first, yet its bottom line is lower on the screen, so it covers P.
  world.add("sprites/q.ans", {1, 1, 0});
  // P covers rows 0 and 1, Q rows 1 and 2. They meet at column 1 of row 1, where Q wins because
  // its bottom row 2 is below P's row 1.
  world.add("sprites/p.ans", {0, 0, 0});
  renderer::Renderer renderer;
  const RenderContext context = world.context();
  const auto frame = renderer.render_scene(world.scene, world.registry, world.scene.root(), 3, 3,
                                           [&](NodeId) { return context; });
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame_rows(*frame), (std::vector<std::string>{"PP.", "PQQ", ".QQ"}));
}

TEST(SpriteRegistration, RefusesASecondRegistration) {
  // The helper has registered the types once already, so the call below is the second. It must
  // fail and leave the first registration whole, which the later checks read back.
  TypeRegistry registry = sprite_registry();
  EXPECT_FALSE(register_sprite_types(registry));
  const auto* type = registry.node_type(sprite_node_type());
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->label, "sprite");
  EXPECT_EQ(type->specs, sprite_node_attributes());
  // Read by position, so a change in the order of the attribute list shows up here.
  EXPECT_EQ(sprite_node_attributes()[2].runtime_state, 1);
}

}  // namespace

namespace {

// Runs the whole chain: animators yield commands for a time, the commands change the scene, and
// the renderer draws the result with facing, mirroring and ground rows applied.
TEST(SpriteScene, AnimatorsDriveDirectionalSpritesThroughTheRenderer) {
  SpriteWorld world;
  // Must come before the first animator is added, because the helper below takes the attributes
  // from this registration without checking that it exists.
  ASSERT_TRUE(world.registry.register_type(scene::NodeTypeRegistration(animator::animator_node_type(), "animator")
                                               .with_attributes(animator::animator_node_attributes())));
  for (int i = 0; i < 4; ++i) world.store->add("sprites/walker/right/" + std::to_string(i) + ".ans", std::to_string(i) + ">");
  world.store->add("sprites/post.ans", "|\n|\n|");
  const NodeId walker = world.add("sprites/walker", {2, 1, 0});
  world.set(walker, scene::attr_node_direction(), AttributeValue::string("left"));
  world.add("sprites/post.ans", {1, 0, 0});
  // Adds an animator under the node it drives and sets its values. The list is taken by copy so
  // that its values can be moved out. A fatal check here leaves only this lambda, not the test.
  const auto animator = [&](NodeId parent, std::vector<std::pair<attributes::AttributeId, AttributeValue>> values) {
    const auto id = world.scene.add_typed_node(parent, animator::animator_node_type(), {}, {},
                                               world.registry.node_type(animator::animator_node_type())->specs);
    ASSERT_TRUE(id);
    for (auto& [attr, value] : values) world.set(*id, attr, std::move(value));
  };
  // Steps through 4 frames in 4 seconds, so at time 2 frame 2 shows, and at time 4 it holds the
  // last one, frame 3, without wrapping to 0.
  animator(walker, {{animator::attr_animator_kind(), AttributeValue::string("frames")},
                    {animator::attr_animator_frames_count(), AttributeValue(std::int32_t{4})},
                    {animator::attr_animator_duration(), AttributeValue(4.0f)}});
  // Moves the same walker by 2 columns over the same 4 seconds. No kind is given, so the default
  // one does the moving.
  animator(walker, {{animator::attr_animator_translate_to(), AttributeValue(core::Vec3i{2, 0, 0})},
                    {animator::attr_animator_duration(), AttributeValue(4.0f)}});

  renderer::Renderer renderer;
  // Kept across the calls below, like the renderer, so the three times act on one continuing run.
  scene::SceneRuntime runtime;
  const auto frame_at = [&](float now) {
    // The commands are worked out from the scene as it stands and then applied, before anything is
    // drawn, so each picture shows the state for its own time.
    EXPECT_TRUE(scene::apply_commands(world.scene, &world.registry,
                                      animator::animator_commands(world.scene, world.scene.root(), now, false), runtime));
    const RenderContext context = world.context();
    const auto frame = renderer.render_scene(world.scene, world.registry, world.scene.root(), 4, 3,
                                             [&](NodeId) { return context; });
    EXPECT_TRUE(frame);
    return frame_rows(*frame);
  };
  // Facing left, the right-facing frames are mirrored, and so is the anchor:
  // the 2-wide sprite ends at the node's column. The walker's bottom row (1)
  // is above the post's (2), so the post covers it where they meet.
  EXPECT_EQ(frame_at(0.0f), (std::vector<std::string>{".|..", "<|..", ".|.."}));
  // Halfway the node is at column 3 and the sprite covers columns 1 and 2: the post hides the "<"
  // and the 2 stays visible.
  EXPECT_EQ(frame_at(2.0f), (std::vector<std::string>{".|..", ".|2.", ".|.."}));
  // At the end the node is at 2 + 2 = 4, counted from its starting column and not from where the
  // last call left it, so the sprite fills columns 2 and 3, clear of the post.
  EXPECT_EQ(frame_at(4.0f), (std::vector<std::string>{".|..", ".|<3", ".|.."}));
}

}  // namespace

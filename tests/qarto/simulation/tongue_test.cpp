/*
 * Checks the upkeep of a snake's tongue, a sprite child of the snake's node, and the point in
 * front of the head that counts as its mouth. The tests change the scene, run the sync and then
 * read the child back, since nothing moves, turns or hides the tongue until a sync runs. The
 * fixture's snake starts with its tongue out, so a plain sync shows it. Several tests sync twice,
 * because the rule keeps something between runs that must neither hide a change from outside nor
 * cause needless writes. Trails are in world cells and the tongue's position is relative to the
 * snake's node, so expected places are the cell ahead of the head minus the node's position.
 */
#include "qarto/simulation/tongue.hpp"

#include <gtest/gtest.h>

#include "qarto/simulation/schema.hpp"
#include "qartore/animator/specs.hpp"
#include "qarto/simulation/world_readers.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "tests/qarto/simulation/visuals_fixture.hpp"

namespace {

using namespace visuals_test;
using namespace qarto::simulation;
using qartore::core::Vec2f;
using qartore::core::Vec2i;
using qartore::scene::SceneNode;
using qartore::sprite_node::attr_sprite_path;
using qartore::sprite_node::sprite_node_type;

// A world with the sprite type, and a narrow snake facing left whose head is
// at (10, 5), in a node at (4, 2), its tongue out.
struct Tongues : Visuals {
  // Declared before the snake, whose initializer uses it as parent. Both nodes exist before the
  // constructor's body runs.
  NodeId world_node = add_at(scene.root(), world_type(), {}, box(40, 20));
  NodeId snake = add_at(world_node, snake_type(), {4, 2, 0}, box(20, 10));
  Tongues() {
    // Must come before the first sync, which fails with a missing node type if it has to make a
    // tongue without this.
    EXPECT_TRUE(qartore::sprite_node::register_sprite_types(registry));
    set(snake, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{10, 5}, {12, 5}, {14, 5}}));
    set(snake, qartore::scene::attr_node_direction(), text("left"));
    set(snake, attr_snake_tongue_phase(), AttributeValue(0.25f));
  }
  // Keeps the order of the children, which the tests rely on to tell which "tongue" comes first.
  // The node's type is not looked at.
  std::vector<NodeId> children_named(NodeId parent, const char* name) {
    std::vector<NodeId> found;
    for (const NodeId child : node(parent).children()) {
      if (node(child).attr_name(qartore::scene::attr_node_name()) == name) found.push_back(child);
    }
    return found;
  }
  // For scenes with a single child of that name. With none, at() throws, so no reference to a
  // missing node gets out.
  const SceneNode& tongue() {
    const auto found = children_named(snake, "tongue");
    EXPECT_EQ(found.size(), 1u);
    return node(found.at(0));
  }
  // A failed assertion leaves this helper but not the test that called it, so the checks after it
  // still run.
  void sync() {
    auto synced = sync_snake_tongues(scene, registry, world_node);
    ASSERT_TRUE(synced) << synced.error().message();
  }
};

TEST(Tongue, ShowsInTheCellInFrontOfTheHead) {
  Tongues t;
  t.sync();
  const SceneNode& tongue = t.tongue();
  EXPECT_EQ(tongue.node_type(), sprite_node_type());
  // The head (10, 5) minus the node's (4, 2) is (6, 3) within the snake; one cell to the left is
  // two columns, giving (4, 3).
  EXPECT_EQ(tongue.attr_vec3i(qartore::scene::attr_local_position(), {}), (Vec3i{4, 3, 0}));
  EXPECT_EQ(tongue.attr_string(qartore::scene::attr_node_direction(), ""), "left");
  EXPECT_EQ(tongue.attr_string(attr_sprite_path(), ""), "sprites/effects/tongue/idle");

  // Syncing again finds the same node and changes nothing.
  const std::uint64_t content = t.scene.content_version();
  // An idle sync must not raise the content version, or an unchanged scene would look changed
  // after each one.
  t.sync();
  EXPECT_EQ(t.children_named(t.snake, "tongue").size(), 1u);
  EXPECT_EQ(t.scene.content_version(), content);

  // Back in: the path empties, the node stays.
  t.set(t.snake, attr_snake_tongue_phase(), AttributeValue(-1.0f));
  t.sync();
  EXPECT_EQ(t.tongue().attr_string(attr_sprite_path(), "?"), "");
}

// What the rule kept from its last sync must not hide a change it did not
// make itself: each case changes something after a first sync, and the next
// sync shows the tongue where a first sync would.
TEST(Tongue, FollowsChangesMadeBetweenSyncs) {
  // The change is a plain function pointer, so the lambdas capture nothing and work on the fixture
  // they are handed. The last three fields are what the second sync must leave on the tongue.
  struct Case {
    const char* name;
    void (*change)(Tongues&);
    Vec3i local;
    const char* direction;
    const char* path;
  };
  const Case cases[] = {
      {"nothing", [](Tongues&) {}, {4, 3, 0}, "left", "sprites/effects/tongue/idle"},
      // Authored positions are not counted in a node's version.
      {"tongue moved by another",
       [](Tongues& t) {
         // A sync that trusted versions alone would miss this move and leave the tongue at (0, 0).
         t.scene.node_mut(t.tongue().id())->set_attribute(qartore::scene::attr_local_position(),
                                                          AttributeValue(Vec3i{0, 0, 0}));
       },
       {4, 3, 0}, "left", "sprites/effects/tongue/idle"},
      {"tongue hidden by another", [](Tongues& t) { t.set(t.tongue().id(), attr_sprite_path(), text("")); },
       {4, 3, 0}, "left", "sprites/effects/tongue/idle"},
      {"snake moved",
       [](Tongues& t) {
         // The trail stays put in the world, so the tongue's local place has to make up for the
         // move: (8, 5) minus (6, 1) is (2, 4).
         t.scene.node_mut(t.snake)->set_attribute(qartore::scene::attr_local_position(), AttributeValue(Vec3i{6, 1, 0}));
       },
       {2, 4, 0}, "left", "sprites/effects/tongue/idle"},
      {"snake turned", [](Tongues& t) { t.set(t.snake, qartore::scene::attr_node_direction(), text("up")); },
       {6, 2, 0}, "up", "sprites/effects/tongue/idle"},
      {"tongue in", [](Tongues& t) { t.set(t.snake, attr_snake_tongue_phase(), AttributeValue(-1.0f)); },
       {4, 3, 0}, "left", ""},
      {"snake unwinding",
       [](Tongues& t) {
         // The phase still says the tongue is out; the snake's state is what empties the path.
         // Position and direction stay as they were.
         t.set(t.snake, attr_actor_state(), text("dying"));
         t.set(t.snake, qartore::animator::attr_actor_animation(), text("die"));
       },
       {4, 3, 0}, "left", ""},
      // Only the step's bookkeeping written: nothing the tongue follows.
      {"snake stepping",
       [](Tongues& t) {
         t.set(t.snake, attr_snake_step_accumulator(), AttributeValue(0.5f));
         // A pending turn is not yet the node's direction, so the tongue keeps facing left.
         t.set(t.snake, attr_snake_pending_direction(), text("up"));
       },
       {4, 3, 0}, "left", "sprites/effects/tongue/idle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tongues t;
    // Gives the rule something to remember; without this sync the cases would test a first run.
    t.sync();
    c.change(t);
    t.sync();
    const SceneNode& tongue = t.tongue();
    EXPECT_EQ(tongue.local_position(), c.local);
    EXPECT_EQ(tongue.attr_string(qartore::scene::attr_node_direction(), ""), c.direction);
    // The fallback "?" tells a missing path from one that is stored empty.
    EXPECT_EQ(tongue.attr_string(attr_sprite_path(), "?"), c.path);
  }
}

TEST(Tongue, ASpriteRenamedTongueEarlierAmongTheChildrenTakesOver) {
  Tongues t;
  // Added before the first sync, so it stands ahead of the tongue among the children.
  const NodeId hat = t.add_at(t.snake, sprite_node_type(), {7, 7, 0}, box(1, 1));
  t.set(hat, qartore::scene::attr_node_name(), text("hat"));
  t.sync();
  const NodeId first = t.tongue().id();
  ASSERT_NE(first, hat);
  // The hat comes before the tongue made by the first sync.
  t.set(hat, qartore::scene::attr_node_name(), text("tongue"));
  // The turn shows which node the sync writes to: the renamed hat gets "up" and the cell above the
  // head, (6, 3) minus one row. The former tongue keeps "left", so it is no longer updated.
  t.set(t.snake, qartore::scene::attr_node_direction(), text("up"));
  t.sync();
  EXPECT_EQ(t.node(hat).attr_string(qartore::scene::attr_node_direction(), ""), "up");
  EXPECT_EQ(t.node(hat).local_position(), (Vec3i{6, 2, 0}));
  EXPECT_EQ(t.node(first).attr_string(qartore::scene::attr_node_direction(), ""), "left");
}

TEST(Tongue, AWideSnakeKeepsAnEmptyTongue) {
  Tongues t;
  // Too wide to show a tongue: once there is a trail the node is made, but its path stays empty
  // although the phase is 0.25.
  t.set(t.snake, attr_snake_width(), AttributeValue(2));
  t.set(t.snake, attr_snake_max_width(), AttributeValue(8));
  t.set(t.snake, attr_snake_trail(), vec2i_list({}));
  t.set(t.snake, attr_snake_length(), AttributeValue(0));
  // An empty trail gets no update at all.
  t.sync();
  EXPECT_TRUE(t.children_named(t.snake, "tongue").empty());
  t.set(t.snake, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{10, 5}, {12, 5}}));
  t.sync();
  EXPECT_EQ(t.tongue().attr_string(attr_sprite_path(), "?"), "");
}

TEST(Tongue, SnakesOutsideTheWorldAreLeftAlone) {
  Tongues t;
  const NodeId stray = t.add_at(t.scene.root(), snake_type(), {}, box(4, 1));
  // With a trail of its own the stray would get a tongue if it were inside the world, so its place
  // is what rules it out.
  t.set(stray, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{0, 0}}));
  t.sync();
  EXPECT_TRUE(t.node(stray).children().empty());
  EXPECT_EQ(t.children_named(t.snake, "tongue").size(), 1u);
}

TEST(Tongue, OnlyTheFirstSpriteNamedTongueIsTheTongue) {
  Tongues t;
  // A "tongue" of another type is not taken; a "hat" sprite is left alone.
  const NodeId fake = t.add_at(t.snake, body_type(), {}, box(1, 1));
  // The right name on the wrong type, and first among the children: the sync must pass it over and
  // make a sprite.
  t.set(fake, qartore::scene::attr_node_name(), text("tongue"));
  const NodeId hat = t.add_at(t.snake, sprite_node_type(), {7, 7, 0}, box(1, 1));
  t.set(hat, qartore::scene::attr_node_name(), text("hat"));
  t.sync();
  const std::vector<NodeId> tongues = t.children_named(t.snake, "tongue");
  ASSERT_EQ(tongues.size(), 2u);
  EXPECT_EQ(tongues[0], fake);
  // The fallback comes back, so no path was written to the other node.
  EXPECT_EQ(t.node(fake).attr_string(attr_sprite_path(), "none"), "none");
  EXPECT_EQ(t.node(tongues[1]).attr_string(attr_sprite_path(), ""), "sprites/effects/tongue/idle");
  EXPECT_EQ(t.node(hat).local_position(), (Vec3i{7, 7, 0}));
  EXPECT_EQ(t.node(hat).attr_string(attr_sprite_path(), ""), "");
}

TEST(Tongue, WithoutTheSpriteTypeNoTongueCanBeMade) {
  Visuals v;  // the world's types only
  const NodeId world = v.add_at(v.scene.root(), world_type(), {}, box(10, 10));
  const NodeId snake = v.add_at(world, snake_type(), {}, box(10, 10));
  // A snake with an empty trail gets no tongue, so the missing type shows up only with a head in
  // place.
  v.set(snake, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{2, 2}}));
  const auto synced = sync_snake_tongues(v.scene, v.registry, world);
  ASSERT_FALSE(synced);
  const auto* missing = synced.error().get_if<qartore::scene::SceneError::MissingNodeType>();
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->node_type, sprite_node_type());
}

TEST(MouthAnchor, NarrowAndWideSnakes) {
  const auto narrow = [](const char* direction) {
    return node_with(snake_type(), box(4, 4),
                     {{attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{10, 5}})},
                      {qartore::scene::attr_node_direction(), text(direction)}});
  };
  // One cell ahead is one row down or up but two columns sideways, hence 5 to 6 and 5 to 4 here,
  // and 10 to 8 for left.
  EXPECT_EQ(snake_mouth_anchor(narrow("down")), (Vec2f{10.0f, 6.0f}));
  EXPECT_EQ(snake_mouth_anchor(narrow("left")), (Vec2f{8.0f, 5.0f}));
  EXPECT_EQ(snake_mouth_anchor(narrow("up")), (Vec2f{10.0f, 4.0f}));

  Visuals v;
  const NodeId wide = v.add_at(snake_type(), {}, box(20, 10));
  v.set(wide, attr_snake_width(), AttributeValue(4));
  v.set(wide, attr_snake_max_width(), AttributeValue(8));
  // The head comes first and the body trails off to the left, so the mouth belongs on the right.
  v.set(wide, attr_snake_trail(), vec2i_list(std::vector<Vec2i>{{10, 5}, {8, 5}, {6, 5}, {4, 5}}));
  const std::optional<Vec2f> mouth = snake_mouth_anchor(v.node(wide));
  ASSERT_TRUE(mouth);
  // Ahead of the head cell (columns 10 and 11), on its row.
  EXPECT_GT(mouth->x, 11.0f);
  EXPECT_NEAR(mouth->y, 5.5f, 0.5f);

  v.set(wide, attr_snake_trail(), vec2i_list({}));
  // Without a trail there is no head to measure from, and the result is empty rather than a
  // default point.
  v.set(wide, attr_snake_length(), AttributeValue(0));
  EXPECT_FALSE(snake_mouth_anchor(v.node(wide)));
}

}  // namespace

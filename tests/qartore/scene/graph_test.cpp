// Scene structure: ids, adds, removals, reparenting, walks, the name and type
// index, copies, counters and the scene error texts.
#include "qartore/scene/graph.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qartore::scene;
using qartore::attributes::AttributeError;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;
using qartore::core::Box3i;
using qartore::core::NodeId;
using qartore::core::Vec3i;

// Unwraps the result at once, so it suits only a parent that exists; a refused add is tested by
// calling add_node directly.
NodeId add(Scene& scene, NodeId parent, Vec3i position = {}) { return scene.add_node(parent, position, Box3i{}).value(); }

// The node must exist, since its pointer is dereferenced unchecked. A failed ASSERT here returns
// only from this helper: the test is marked as failed, but the calling test carries on.
void name(Scene& scene, NodeId id, std::string text) {
  ASSERT_TRUE(scene.node_mut(id)->set_attribute(attr_node_name(), AttributeValue::string(std::move(text))));
}

// Every counter a structural operation may move, to check that a failure
// moved none of them.
struct Counters {
  // The tests fill these by position, so the order content, lookup, structure, next_id must not
  // change.
  std::uint64_t content, lookup, structure, next_id;
  friend bool operator==(const Counters&, const Counters&) = default;
};
// The next id is compared along with the versions, so a refused add that still used up an id would
// show as a difference.
Counters counters(const Scene& scene) {
  return {scene.content_version(), scene.lookup_version(), scene.structure_revision(), scene.next_id().value};
}

// root 1 -> A 2 [A1 4, A2 5], B 3 [B1 6]
struct Tree {
  // Nodes are added level by level, which fixes the ids in the sketch above and leaves 7 as the
  // next id. Tests rely on that 7 and on B having a lower id than A1.
  Scene scene;
  NodeId a, b, a1, a2, b1;
  Tree() {
    a = add(scene, scene.root());
    b = add(scene, scene.root());
    a1 = add(scene, a);
    a2 = add(scene, a);
    b1 = add(scene, b);
  }
};

TEST(SceneGraph, NewSceneHoldsOnlyTheRoot) {
  const Scene scene;
  // This must be an ASSERT: the next line dereferences node 1, which is known to exist only once
  // this has passed.
  ASSERT_EQ(scene.node_ids(), std::vector<NodeId>{NodeId{1}});
  const SceneNode& root = *scene.node(NodeId{1});
  EXPECT_EQ(scene.root(), NodeId{1});
  EXPECT_EQ(root.node_type(), NodeTypeId("scene.root"));
  EXPECT_FALSE(root.parent());
  EXPECT_EQ(root.local_position(), Vec3i{});
  EXPECT_EQ(root.bounds(), Box3i{});
  EXPECT_EQ(scene.next_id(), NodeId{2});
  EXPECT_EQ(counters(scene), (Counters{0, 0, 0, 2}));
  // Both scenes are new and equal in content, yet each has its own identity, so an identity tells
  // scenes apart and not their contents.
  EXPECT_NE(scene.identity().identity, Scene().identity().identity);
  EXPECT_EQ(scene.identity().revision, 0u);
  EXPECT_FALSE(scene.layout_stamp());
  // A new scene has structure revision 0, so a start value of 0 here would look like kinds already
  // recorded for that structure. The largest value does not match it.
  EXPECT_EQ(scene.layout_kinds_revision(), UINT64_MAX);
}

TEST(SceneGraph, NewWithRootTakesTheRootTypeAndSpecs) {
  const Scene scene = Scene::new_with_root(NodeTypeId("scene.page"), deck_attributes());
  const SceneNode& root = *scene.node(scene.root());
  EXPECT_EQ(root.node_type(), NodeTypeId("scene.page"));
  // The fallback of -1 differs from the expected 0, so the check passes only if the attribute is
  // really there and not merely defaulted.
  EXPECT_EQ(root.attr_int(attr_layout_selected(), -1), 0);
}

TEST(SceneGraph, IdsIncreaseAndAreNeverReused) {
  Scene scene;
  EXPECT_EQ(add(scene, scene.root()), NodeId{2});
  const NodeId third = add(scene, scene.root());
  EXPECT_EQ(third, NodeId{3});
  // The highest id is the one removed, the case in which a scheme of "largest id in use plus one"
  // would hand out 3 again.
  ASSERT_TRUE(scene.remove_node_subtree(third));
  EXPECT_EQ(add(scene, scene.root()), NodeId{4});
}

TEST(SceneGraph, AddCountsOnceAndLeavesTheParentVersion) {
  Scene scene;
  const NodeId parent = add(scene, scene.root());
  const Counters before = counters(scene);
  const NodeId child = scene.add_typed_node(parent, NodeTypeId("test.thing"), {1, 2, 3}, Box3i{{0, 0, 0}, {4, 5, 6}},
                                            deck_attributes())
                           .value();
  // The root is 1, the parent 2 and the child 3, so the next id is 4. One add moves each of the
  // three versions by exactly one.
  EXPECT_EQ(counters(scene), (Counters{before.content + 1, before.lookup + 1, before.structure + 1, 4}));
  // The parent's own version stays at 0 although its children list has grown; only its subtree
  // version reflects the new child.
  EXPECT_EQ(scene.node(parent)->version(), 0u);
  EXPECT_EQ(scene.node(parent)->children(), std::vector<NodeId>{child});
  const SceneNode& node = *scene.node(child);
  EXPECT_EQ(node.parent(), parent);
  EXPECT_EQ(node.node_type(), NodeTypeId("test.thing"));
  EXPECT_EQ(node.local_position(), (Vec3i{1, 2, 3}));
  EXPECT_EQ(node.version(), 0u);
  EXPECT_FALSE(node.internal());
}

TEST(SceneGraph, AddUnderAnUnknownParentChangesNothing) {
  Scene scene;
  const Counters before = counters(scene);
  const auto added = scene.add_node(NodeId{99}, {}, {});
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), SceneError::missing_node(NodeId{99}));
  // The internal variant must refuse an unknown parent as well. The counters are compared after
  // both attempts, so neither may use up an id or move a version.
  EXPECT_FALSE(scene.add_internal_typed_node(NodeId{99}, NodeTypeId("x.y"), {}, {}, {}));
  EXPECT_EQ(counters(scene), before);
}

TEST(SceneGraph, InternalNodesAreMarkedAndCountedOnceMore) {
  Scene scene;
  const std::uint64_t before = scene.content_version();
  const NodeId part = scene.add_internal_typed_node(scene.root(), NodeTypeId("x.part"), {}, {}, {}).value();
  EXPECT_TRUE(scene.node(part)->internal());
  // A plain add leaves a node at version 0. Marking it internal counts as a change to the node,
  // which gives version 1 here and the second step in the scene's content version below.
  EXPECT_EQ(scene.node(part)->version(), 1u);
  EXPECT_EQ(scene.content_version(), before + 2);
}

TEST(SceneGraph, RemovingTakesTheWholeSubtree) {
  Tree t;
  const Counters before = counters(t.scene);
  ASSERT_TRUE(t.scene.remove_node_subtree(t.a));
  for (const NodeId gone : {t.a, t.a1, t.a2}) EXPECT_EQ(t.scene.node(gone), nullptr) << gone.value;
  EXPECT_EQ(t.scene.node(t.scene.root())->children(), std::vector<NodeId>{t.b});
  EXPECT_EQ(t.scene.node_ids(), (std::vector<NodeId>{NodeId{1}, t.b, t.b1}));
  // Three nodes go, but the removal counts as one change in each version. The next id stays at 7,
  // as removal gives no ids back.
  EXPECT_EQ(counters(t.scene), (Counters{before.content + 1, before.lookup + 1, before.structure + 1, 7}));
}

TEST(SceneGraph, RemovalRefusals) {
  Tree t;
  const Counters before = counters(t.scene);
  EXPECT_EQ(t.scene.remove_node_subtree(t.scene.root()).error(), SceneError::cannot_remove_root());
  EXPECT_EQ(t.scene.remove_node_subtree(NodeId{42}).error(), SceneError::missing_node(NodeId{42}));
  EXPECT_EQ(counters(t.scene), before);
  // The root and the five nodes of the tree are all still there.
  EXPECT_EQ(t.scene.node_ids().size(), 6u);
}

TEST(SceneGraph, DescendantsAreDepthFirstWithLaterChildrenFirst) {
  const Tree t;
  // The start node is not in its own list. From the root, whose children are A and B, B comes
  // first, followed by its own B1, and only then A with A2 before A1.
  EXPECT_EQ(t.scene.descendants(t.scene.root()), (std::vector<NodeId>{t.b, t.b1, t.a, t.a2, t.a1}));
  EXPECT_EQ(t.scene.descendants(t.a1), std::vector<NodeId>{});
  // An unknown id gives an empty list, the same answer as for a leaf, so callers that must tell
  // the two apart need another look-up.
  EXPECT_EQ(t.scene.descendants(NodeId{77}), std::vector<NodeId>{});
}

TEST(SceneGraph, ParentChainsAndDescendantTests) {
  const Tree t;
  // The chain starts with the node asked about and ends with the root, both included.
  EXPECT_EQ(t.scene.parent_chain(t.a2).value(), (std::vector<NodeId>{t.a2, t.a, NodeId{1}}));
  EXPECT_EQ(t.scene.parent_chain(NodeId{50}).error(), SceneError::missing_node(NodeId{50}));
  EXPECT_TRUE(t.scene.is_descendant_of(t.a2, t.a));
  // A node counts as a descendant of itself here, unlike in descendants(), which leaves the start
  // node out.
  EXPECT_TRUE(t.scene.is_descendant_of(t.a, t.a));
  EXPECT_FALSE(t.scene.is_descendant_of(t.a, t.a2));
  EXPECT_FALSE(t.scene.is_descendant_of(t.b1, t.a));
  // An unknown node gives plain false, whereas parent_chain reports an error for it.
  EXPECT_FALSE(t.scene.is_descendant_of(NodeId{50}, t.a));
}

TEST(SceneGraph, UpwardWalksStopAfterTenThousandNodes) {
  Scene scene;
  NodeId deepest = scene.root();
  // The loop adds 9999 nodes, which with the root makes a chain of exactly 10000, the longest that
  // is still accepted. Each node is offset by 1 in x, hence the 9999 expected below.
  for (int i = 1; i < 10000; ++i) deepest = add(scene, deepest, {1, 0, 0});
  ASSERT_EQ(scene.parent_chain(deepest).value().size(), 10000u);
  EXPECT_EQ(scene.global_position(deepest).value(), (Vec3i{9999, 0, 0}));

  // One more node makes the chain 10001 long, the first length to be refused.
  const NodeId beyond = add(scene, deepest);
  // The 10000th node visited is the root's child: the walk stops at the root.
  const SceneError expected = SceneError::invalid_reparent(scene.root());
  EXPECT_EQ(scene.parent_chain(beyond).error(), expected);
  EXPECT_EQ(scene.global_position(beyond).error(), expected);
  EXPECT_EQ(scene.global_layer(beyond).error(), expected);
  // The root really is an ancestor, but the walk gives up before it reaches it, and the limit
  // shows as false because this call returns no error.
  EXPECT_FALSE(scene.is_descendant_of(beyond, scene.root()));
  // Picking does not fail; the subtree root's origin counts as zero.
  EXPECT_EQ(scene.pick_at_within(beyond, 0, 0), std::nullopt);
}

TEST(SceneGraph, ReparentRefusalsLeaveTheTreeUnchanged) {
  Tree t;
  const Counters before = counters(t.scene);
  const auto a_children = t.scene.node(t.a)->children();
  // The expected error names the node being moved when the move itself is impossible, and the id
  // that was not found when the node or the new parent is missing.
  struct Case {
    NodeId node, parent;
    SceneError error;
  };
  // Moving A under its child A1 or under itself would close a loop cut off from the root, and the
  // root may not get a parent at all. The last two cases use ids that were never handed out.
  const Case cases[] = {
      {t.a, t.a1, SceneError::invalid_reparent(t.a)},
      {t.a, t.a, SceneError::invalid_reparent(t.a)},
      {t.scene.root(), t.b, SceneError::invalid_reparent(t.scene.root())},
      {NodeId{90}, t.b, SceneError::missing_node(NodeId{90})},
      {t.a, NodeId{91}, SceneError::missing_node(NodeId{91})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.scene.reparent_node(c.node, c.parent, 0).error(), c.error) << c.node.value << " -> " << c.parent.value;
  }
  EXPECT_EQ(counters(t.scene), before);
  EXPECT_EQ(t.scene.node(t.a)->parent(), t.scene.root());
  EXPECT_EQ(t.scene.node(t.a)->children(), a_children);
  // The first case named A1 as the new parent, so its children list shows whether a refused move
  // was left half done.
  EXPECT_EQ(t.scene.node(t.a1)->children(), std::vector<NodeId>{});
}

TEST(SceneGraph, ReparentKeepsScenePositionAndLayer) {
  Scene scene;
  // The old and new parents differ in every position component and in layer, so a move that merely
  // kept the local values would be noticed.
  const NodeId from = add(scene, scene.root(), {10, 20, 1});
  const NodeId to = add(scene, scene.root(), {-3, 4, 0});
  const NodeId other = add(scene, to);
  const NodeId moved = add(scene, from, {1, 1, 1});
  scene.node_mut(from)->set_layer(5);
  scene.node_mut(to)->set_layer(2);
  scene.node_mut(moved)->set_layer(1);
  scene.node_mut(moved)->set_layout_position(Vec3i{2, 2, 2});  // placed by a layout run

  const Vec3i position = scene.global_position(moved).value();
  const std::int32_t layer = scene.global_layer(moved).value();
  // Taken after all the setters above, so that only what the move itself counts is compared at the
  // end.
  const Counters before = counters(scene);
  ASSERT_TRUE(scene.reparent_node(moved, to, 100));

  EXPECT_EQ(scene.global_position(moved).value(), position);
  EXPECT_EQ(scene.global_layer(moved).value(), layer);
  const SceneNode& node = *scene.node(moved);
  EXPECT_EQ(node.parent(), to);
  // The scene position uses the layout position, not the authored {1, 1, 1}: {10, 20, 1} + {2, 2,
  // 2} = {12, 22, 3}. Less the new parent's {-3, 4, 0} this leaves {15, 18, 3}.
  EXPECT_EQ(node.local_position(), (Vec3i{15, 18, 3}));
  // The placement belonged to the old parent. Left in place it would override the local position
  // just worked out, and the node would jump.
  EXPECT_FALSE(node.layout_position());
  // The layer in the scene is 5 + 1 = 6, so under a parent of layer 2 the node needs 4.
  EXPECT_EQ(node.layer(), 4);
  EXPECT_EQ(scene.node(to)->children(), (std::vector<NodeId>{other, moved}));  // index clamped: appended
  EXPECT_EQ(scene.node(from)->children(), std::vector<NodeId>{});
  // The move itself, the new position and the new layer.
  EXPECT_EQ(counters(scene), (Counters{before.content + 3, before.lookup + 1, before.structure + 1, before.next_id}));
}

TEST(SceneGraph, ReparentWithinTheSameParentReorders) {
  Tree t;
  ASSERT_TRUE(t.scene.reparent_node(t.a2, t.a, 0));
  EXPECT_EQ(t.scene.node(t.a)->children(), (std::vector<NodeId>{t.a2, t.a1}));
  // With the parent unchanged there is nothing to make up for, so the local position stays at
  // zero.
  EXPECT_EQ(t.scene.node(t.a2)->local_position(), Vec3i{});
}

TEST(SceneGraph, NameIndexPrefersTheLowestIdAndFollowsRenames) {
  Tree t;
  name(t.scene, t.b, "twin");
  name(t.scene, t.a1, "twin");
  name(t.scene, t.a2, "solo");
  // B has id 3 and A1 has id 4, so B answers for the shared name.
  EXPECT_EQ(t.scene.find_by_name("twin"), t.b);
  // Renaming B must do more than drop its entry: A1, until now hidden behind it, has to become the
  // answer for "twin".
  name(t.scene, t.b, "renamed");
  EXPECT_EQ(t.scene.find_by_name("twin"), t.a1);
  EXPECT_EQ(t.scene.find_by_name("renamed"), t.b);
  EXPECT_EQ(t.scene.find_by_name("nobody"), std::nullopt);

  // An empty name takes the node out of the index, so only "renamed" and "twin" are left and no
  // entry has an empty key.
  name(t.scene, t.a2, "");
  const auto names = t.scene.named_nodes();
  EXPECT_EQ(names.size(), 2u);
  EXPECT_FALSE(names.contains(""));
  EXPECT_FALSE(names.contains("solo"));

  // A1 goes along with its parent A and was the last node named "twin", so the index must follow
  // removals of whole subtrees too.
  ASSERT_TRUE(t.scene.remove_node_subtree(t.a));
  EXPECT_EQ(t.scene.find_by_name("twin"), std::nullopt);
}

TEST(SceneGraph, TypeIndexListsIdsInAscendingOrder) {
  Scene scene;
  const NodeTypeId thing("test.thing");
  const NodeId first = scene.add_typed_node(scene.root(), thing, {}, {}, {}).value();
  const NodeId plain = add(scene, first);
  // The untyped node was added in between, so the ids run first 2, plain 3, second 4 and the lists
  // below can be checked for both order and type.
  const NodeId second = scene.add_typed_node(scene.root(), thing, {}, {}, {}).value();
  EXPECT_EQ(scene.nodes_of_type(thing), (std::vector<NodeId>{first, second}));
  EXPECT_EQ(scene.nodes_of_type(default_node_type()), std::vector<NodeId>{plain});
  EXPECT_EQ(scene.nodes_of_type(NodeTypeId("test.none")), std::vector<NodeId>{});
  // Changing the type must take the node out of one list and put it into the other at its place by
  // id, here after plain.
  scene.node_mut(second)->set_node_type(default_node_type(), {});
  EXPECT_EQ(scene.nodes_of_type(thing), std::vector<NodeId>{first});
  EXPECT_EQ(scene.nodes_of_type(default_node_type()), (std::vector<NodeId>{plain, second}));
}

TEST(SceneGraph, NamedSourcesAreNeitherTheTargetNorItsRelatives) {
  Tree t;
  name(t.scene, t.a, "parent");
  name(t.scene, t.a1, "target");
  name(t.scene, t.a2, "sibling");
  // A child of the target gives the walk a relative below it; A is the relative above.
  const NodeId below = add(t.scene, t.a1);
  name(t.scene, below, "child");
  EXPECT_EQ(t.scene.resolve_named_source(t.a1, "sibling"), t.a2);
  // The empty and the unknown name match no source; the other three name the target itself, its
  // parent and its child. A sibling, as above, is allowed.
  for (const char* refused : {"", "target", "parent", "child", "missing"}) {
    EXPECT_EQ(t.scene.resolve_named_source(t.a1, refused), std::nullopt) << refused;
  }
}

// Sources are asked for again at every frame; each answer must follow the
// changes of names and shape made between two questions.
TEST(SceneGraph, NamedSourcesFollowNamesAndShape) {
  struct Case {
    // Printed when a check fails, as all the cases share the same two assertions.
    const char* label;
    std::function<void(Tree&)> change;
    // Whether the source must still be found after the change; otherwise the answer must be empty.
    bool resolved;
  };
  const std::vector<Case> cases{
      {"unchanged", [](Tree&) {}, true},
      {"source renamed", [](Tree& t) { name(t.scene, t.b1, "other"); }, false},
      {"source removed", [](Tree& t) { ASSERT_TRUE(t.scene.remove_node_subtree(t.b1)); }, false},
      {"source moved under the target", [](Tree& t) { ASSERT_TRUE(t.scene.reparent_node(t.b1, t.a1, 0)); }, false},
      {"target moved under the source", [](Tree& t) { ASSERT_TRUE(t.scene.reparent_node(t.a1, t.b1, 0)); }, false},
      {"an attribute changed",
       [](Tree& t) { ASSERT_TRUE(t.scene.node_mut(t.b1)->set_attribute(attr_local_position(), AttributeValue(Vec3i{3, 4, 0}))); },
       true},
  };
  for (const Case& c : cases) {
    Tree t;
    name(t.scene, t.b1, "shown");
    // Asking before the change is the point of the test: if this answer were kept and reused, the
    // second question would give a stale result.
    ASSERT_EQ(t.scene.resolve_named_source(t.a1, "shown"), t.b1) << c.label;
    c.change(t);
    EXPECT_EQ(t.scene.resolve_named_source(t.a1, "shown"), c.resolved ? std::optional(t.b1) : std::nullopt)
        << c.label;
  }
  // A name given after a question that found nothing is found by the next one.
  Tree t;
  EXPECT_EQ(t.scene.resolve_named_source(t.a1, "late"), std::nullopt);
  name(t.scene, t.b, "late");
  EXPECT_EQ(t.scene.resolve_named_source(t.a1, "late"), t.b);
  // Another target asking for the same name gets its own answer.
  EXPECT_EQ(t.scene.resolve_named_source(t.b1, "late"), std::nullopt);
}

TEST(SceneGraph, ACopyIsAnIndependentScene) {
  Tree t;
  name(t.scene, t.a1, "leaf");
  // Asks by name once before copying, so the copy is made from a scene that has already answered
  // such a look-up.
  ASSERT_TRUE(t.scene.find_by_name("leaf"));
  const Scene copy = t.scene;
  Scene clone = copy;
  EXPECT_NE(clone.identity(), t.scene.identity());
  EXPECT_EQ(clone.content_version(), t.scene.content_version());
  // The lookup version starts again at 0 in a copy, while the content version, structure revision
  // and next id carry over.
  EXPECT_EQ(clone.lookup_version(), 0u);
  EXPECT_EQ(clone.structure_revision(), t.scene.structure_revision());
  EXPECT_EQ(clone.next_id(), t.scene.next_id());
  EXPECT_EQ(clone.find_by_name("leaf"), t.a1);

  const Counters source = counters(t.scene);
  // A rename, an add and a flag change touch the name index, the structure and a node in turn;
  // none may reach the source.
  name(clone, t.a1, "other");
  add(clone, t.b);
  clone.node_mut(t.b)->set_hidden(true);
  EXPECT_EQ(counters(t.scene), source);
  EXPECT_EQ(t.scene.find_by_name("leaf"), t.a1);
  EXPECT_FALSE(t.scene.node(t.b)->hidden());
  EXPECT_EQ(clone.find_by_name("other"), t.a1);
}

// Look-ups by id must land in the scene asked, whatever it was made from:
// a moved or assigned scene, and ids never handed out or already removed.
TEST(SceneGraph, LookupsFollowTheSceneThroughMovesAndAssignments) {
  Tree t;
  ASSERT_TRUE(t.scene.remove_node_subtree(t.a));
  Scene moved = std::move(t.scene);
  // These are zero, two removed ids, the id to be handed out next and the largest possible value.
  // Each must give null and not some other node.
  for (const NodeId id : {NodeId{0}, t.a, t.a1, moved.next_id(), NodeId{UINT64_MAX}}) {
    EXPECT_EQ(moved.node(id), nullptr) << id.value;
  }
  ASSERT_NE(moved.node(t.b1), nullptr);
  EXPECT_EQ(moved.node(t.b1)->id(), t.b1);

  Scene assigned;
  // The target already holds a root of its own, which the assignment has to replace along with
  // everything else.
  assigned = moved;
  const NodeId late = add(assigned, t.b1);
  assigned.node_mut(t.b1)->set_hidden(true);
  EXPECT_FALSE(moved.node(t.b1)->hidden());
  // The id was handed out by the assigned scene after the copy, so the scene it was copied from
  // must not know it.
  EXPECT_EQ(moved.node(late), nullptr);
  EXPECT_EQ(assigned.node(late)->parent(), t.b1);
  EXPECT_EQ(assigned.descendants(t.b), (std::vector<NodeId>{t.b1, late}));
}

// Flags changed through a node alone (no access to the scene) are still
// counted by the scene, once per real change.
TEST(SceneGraph, NodeChangesCountIntoTheSceneOnlyWhenRealChanges) {
  Scene scene;
  const NodeId id = add(scene, scene.root());
  // The reference is used to the end of the test, during which no node is added or removed.
  SceneNode& node = *scene.node_mut(id);
  const std::uint64_t before = scene.content_version();
  node.set_hidden(true);
  // Writing the same value again is not a change, so the three calls give a version of 2.
  node.set_hidden(true);
  node.set_row_column_member(true);
  EXPECT_EQ(node.version(), 2u);
  EXPECT_EQ(scene.content_version(), before + 2);
  // A node copy still counts into the same scene.
  SceneNode copy = node;
  copy.set_deck_hidden(true);
  EXPECT_EQ(scene.content_version(), before + 3);

  // The layout pass writes placements silently and counts them afterwards.
  const auto position = node.layout_position();
  const auto bounds = node.layout_bounds();
  // Nothing was placed since the two values were read, so the comparison finds no difference and
  // counts nothing.
  node.bump_version_if_layout_changed(position, bounds);
  EXPECT_EQ(node.version(), 2u);
  node.set_layout_position(Vec3i{1, 2, 3});
  node.set_layout_bounds(Box3i{{}, {4, 4, 1}});
  node.bump_version_if_layout_changed(position, bounds);
  // Position and bounds both changed but count as one step, from 2 to 3. The copy's flag change
  // did not move this node's own version.
  EXPECT_EQ(node.version(), 3u);
  // Two flags on the node, one on its copy and one layout change make four.
  EXPECT_EQ(scene.content_version(), before + 4);
}

TEST(SceneGraph, RenderCopyFoldsLayoutAndCountsNothing) {
  Scene scene;
  const NodeId id = scene.add_node(scene.root(), {1, 1, 0}, Box3i{{}, {2, 2, 1}}).value();
  SceneNode& node = *scene.node_mut(id);
  node.set_hidden(true);
  node.set_layout_position(Vec3i{7, 8, 0});
  node.set_layout_bounds(Box3i{{}, {9, 9, 1}});
  node.set_runtime_cache(std::string("cached"));

  const Counters before = counters(scene);
  SceneNode copy = node.render_copy();
  // The placement takes the place of the authored {1, 1, 0}, and the optional layout values are
  // then empty, so the copy has one position and one set of bounds.
  EXPECT_EQ(copy.local_position(), (Vec3i{7, 8, 0}));
  EXPECT_EQ(copy.bounds(), (Box3i{{}, {9, 9, 1}}));
  EXPECT_FALSE(copy.layout_position());
  EXPECT_FALSE(copy.layout_bounds());
  EXPECT_EQ(copy.version(), node.version());
  // This compares the pointers and not the texts, so equality shows that both nodes hold the same
  // cached object.
  EXPECT_EQ(copy.runtime_cache<std::string>(), node.runtime_cache<std::string>());  // shared, not copied
  // An attribute write and a flag write are both real changes to the copy, yet the scene's
  // counters must stay where they were.
  ASSERT_TRUE(copy.set_attribute(attr_layer(), AttributeValue(std::int32_t{3})));
  copy.set_hidden(false);
  EXPECT_EQ(counters(scene), before);
}

// A subtree version moves for a change at or below its node (its children
// list included) and for nothing else; a change through a node alone or
// through a copy of it still reaches the scene's ancestors, a render copy's
// never does.
TEST(SceneGraph, SubtreeVersionsMoveFromTheChangeUpAndNowhereElse) {
  // The labels in a case must follow the order of the node list built in the loop, because the two
  // lists are compared as sequences.
  struct Case {
    const char* what;
    std::function<void(Tree&)> change;
    // Among root, A, B, A1, A2, B1: the subtrees that move.
    std::vector<std::string> moved;
  };
  // A move to another parent changes the children lists of both the old and the new parent, so A
  // and B both move as well as A1. A reorder also moves the reordered node itself, though its
  // position stays the same.
  const std::vector<Case> cases = {
      {"a leaf flag", [](Tree& t) { t.scene.node_mut(t.a1)->set_hidden(true); }, {"root", "A", "A1"}},
      {"a leaf name", [](Tree& t) { name(t.scene, t.b1, "x"); }, {"root", "B", "B1"}},
      {"an authored position",
       [](Tree& t) {
         ASSERT_TRUE(t.scene.node_mut(t.a2)->set_attribute(attr_local_position(), AttributeValue(Vec3i{1, 0, 0})));
       },
       {"root", "A", "A2"}},
      {"an equal write", [](Tree& t) { t.scene.node_mut(t.a1)->set_hidden(false); }, {}},
      {"a layout placement",
       [](Tree& t) {
         SceneNode& node = *t.scene.node_mut(t.b1);
         const auto position = node.layout_position();
         const auto bounds = node.layout_bounds();
         node.set_layout_position(Vec3i{4, 0, 0});
         // The placement above is written silently; without this call no version would move.
         node.bump_version_if_layout_changed(position, bounds);
       },
       {"root", "B", "B1"}},
      {"a child added", [](Tree& t) { add(t.scene, t.b); }, {"root", "B"}},
      {"a subtree removed", [](Tree& t) { ASSERT_TRUE(t.scene.remove_node_subtree(t.a2)); }, {"root", "A"}},
      {"a move to another parent",
       [](Tree& t) { ASSERT_TRUE(t.scene.reparent_node(t.a1, t.b, 0)); },
       {"root", "A", "B", "A1"}},
      {"a reorder", [](Tree& t) { ASSERT_TRUE(t.scene.reparent_node(t.a2, t.a, 0)); }, {"root", "A", "A2"}},
      {"a node copy's change",
       [](Tree& t) {
         // Copied through const access to the node, yet the copy still reports its changes to the
         // scene.
         SceneNode copy = *t.scene.node(t.b1);
         copy.set_hidden(true);
       },
       {"root", "B", "B1"}},
      {"a render copy's change",
       [](Tree& t) {
         SceneNode copy = t.scene.node(t.b1)->render_copy();
         copy.set_hidden(true);
       },
       {}},
      {"a change in a copy of the scene",
       [](Tree& t) {
         Scene copy = t.scene;
         copy.node_mut(t.a1)->set_hidden(true);
       },
       {}},
  };
  for (const Case& c : cases) {
    // A new tree for every case, so no change carries over into the next.
    Tree t;
    const std::vector<std::pair<std::string, NodeId>> nodes = {{"root", t.scene.root()}, {"A", t.a},   {"B", t.b},
                                                               {"A1", t.a1},             {"A2", t.a2}, {"B1", t.b1}};
    std::vector<std::uint64_t> before;
    for (const auto& [label, id] : nodes) {
      before.push_back(t.scene.subtree_version(id));
      // Zero is the answer for a node not in the scene, so every node present must start from
      // something else.
      EXPECT_NE(before.back(), 0u) << c.what << ": " << label;
    }
    c.change(t);
    std::vector<std::string> moved;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const std::uint64_t now = t.scene.subtree_version(nodes[i].second);
      if (now == before[i]) continue;
      moved.push_back(nodes[i].first);
      // A moved subtree takes the scene's content version as its own. The five adds leave that at
      // 5 and a leaf flag on A1 makes it 6: root, A and A1 then read 6, while the others keep
      // their older values.
      EXPECT_EQ(now, t.scene.content_version()) << c.what << ": " << nodes[i].first;
    }
    EXPECT_EQ(moved, c.moved) << c.what;
  }
  // A copied scene starts every node at its content version, and a node
  // never in the scene reads 0.
  Tree t;
  const Scene copy = t.scene;
  EXPECT_EQ(copy.subtree_version(t.b1), copy.content_version());
  EXPECT_EQ(copy.subtree_version(copy.next_id()), 0u);
}

TEST(SceneGraph, RuntimeCacheKeepsOneValuePerType) {
  Scene scene;
  SceneNode& node = *scene.node_mut(add(scene, scene.root()));
  const std::uint64_t before = scene.content_version();
  // A type that was never stored gives null, and not a default value.
  EXPECT_EQ(node.runtime_cache<int>(), nullptr);
  node.set_runtime_cache(1);
  // The second int replaces the first, while the string below gets its own place, hence two
  // entries at the end.
  node.set_runtime_cache(2);
  node.set_runtime_cache(std::string("text"));
  EXPECT_EQ(*node.runtime_cache<int>(), 2);
  EXPECT_EQ(*node.runtime_cache<std::string>(), "text");
  EXPECT_EQ(node.runtime_cache<double>(), nullptr);
  // Cached values are not scene content, so storing them moves no version.
  EXPECT_EQ(scene.content_version(), before);
  EXPECT_EQ(qartore::core::debug(node.runtime_cache_entries()), "RuntimeCache { entries: 2 }");
}

TEST(SceneGraph, LayoutSupportWithoutALayoutRun) {
  Tree t;
  // No layout run has recorded kinds yet: nothing asks for a new layout.
  EXPECT_FALSE(t.scene.authored_position_change_needs_layout(t.a1, {5, 5, 0}));
  EXPECT_FALSE(t.scene.authored_position_change_needs_layout(NodeId{60}, {5, 5, 0}));
  EXPECT_FALSE(t.scene.layout_requested());
  t.scene.set_layout_requested(true);
  // The request is carried over to a copy of the scene.
  EXPECT_TRUE(Scene(t.scene).layout_requested());
}

TEST(SceneError, TextsAndDebugForms) {
  // The kinds are given as expected first, then actual; the texts below show Int expected and
  // Float received.
  const AttributeError attribute =
      AttributeError::wrong_kind(AttributeId("layout.grow"), KindIndex::Int, KindIndex::Float);
  struct Case {
    SceneError error;
    const char* message;
    const char* debug;
  };
  // The message gives plain text such as an invalid content reason unchanged, while the debug form
  // puts it in quotes and escapes the quotes inside it. Ids keep their debug form in both.
  const Case cases[] = {
      {SceneError::missing_node(NodeId{42}), "missing scene node: NodeId(42)", "MissingNode(NodeId(42))"},
      {{SceneError::InvalidContent{"bad \"thing\""}}, "bad \"thing\"", R"(InvalidContent("bad \"thing\""))"},
      {{SceneError::DuplicateNodeType{NodeTypeId("scene.page")}}, R"(duplicate node type: NodeTypeId("scene.page"))",
       R"(DuplicateNodeType(NodeTypeId("scene.page")))"},
      {{SceneError::MissingNodeType{NodeTypeId("gui.nope")}}, R"(unregistered node type: NodeTypeId("gui.nope"))",
       R"(MissingNodeType(NodeTypeId("gui.nope")))"},
      {SceneError::cannot_remove_root(), "cannot remove scene root", "CannotRemoveRoot"},
      {SceneError::invalid_reparent(NodeId{3}), "reparenting node NodeId(3) would invalidate the scene tree",
       "InvalidReparent(NodeId(3))"},
      {{SceneError::InstanceCycle{"a -> b -> a"}}, "scene instance cycle: a -> b -> a",
       R"(InstanceCycle("a -> b -> a"))"},
      {SceneError::attribute(attribute), R"(attribute AttributeId("layout.grow") expects Int, received Float)",
       R"(Attribute(WrongKind { id: AttributeId("layout.grow"), expected: Int, actual: Float }))"},
      {{SceneError::DuplicateAttribute{NodeTypeId("gui.button"), AttributeId("gui.text")}},
       R"(duplicate attribute AttributeId("gui.text") on node type NodeTypeId("gui.button"))",
       R"(DuplicateAttribute { node_type: NodeTypeId("gui.button"), id: AttributeId("gui.text") })"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

}  // namespace

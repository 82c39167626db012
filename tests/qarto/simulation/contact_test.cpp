// Contact geometry: owners, shape words, effects, runs and mask rectangles,
// swept contact times and the local bounds of a node's regions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/contact.hpp"
#include "qarto/simulation/masks.hpp"
#include "contact_fixture.hpp"

namespace {

using namespace qarto::simulation;
using qartore::attributes::AttributeValue;
using qartore::core::Box3i;
using qartore::core::Rect2i;
using qartore::core::Vec2i;

using contact_test::text;

// Checks how contact settings are read from single nodes, and the geometry that contacts rest on,
// without tracking pairs over time. The first two tests build small scenes and ask who owns a
// region, what shape it has and which effect it carries. The next ones pass cells or boxes
// straight to the functions that cut masks into rectangles and runs and that time a moving box.
// The last test joins both sides: rectangles kept in a node's runtime cache become its local
// bounds.
TEST(ContactGeometry, OwnersShapesAndEffects) {
  world_test::WorldScene w;
  const NodeId snake = w.add(w.scene.root(), snake_type());
  const NodeId area = w.add(snake, area_type());
  EXPECT_EQ(contact_owner(w.scene, snake), snake);
  // An area has no contact identity of its own: it answers for the node it hangs under.
  EXPECT_EQ(contact_owner(w.scene, area), snake);
  EXPECT_EQ(contact_owner(w.scene, NodeId{999}), std::nullopt);
  // An area at the root of its scene has no parent, so no owner.
  const qartore::scene::Scene lonely = qartore::scene::Scene::new_with_root(area_type(), area_attributes());
  EXPECT_EQ(contact_owner(lonely, lonely.root()), std::nullopt);

  EXPECT_EQ(contact_shape(w.node(snake)), "snake");
  EXPECT_EQ(primary_contact(w.scene, snake), snake);
  // The shape is stored as the integer 3 instead of text. Reading it must fall back to "none",
  // which also leaves the node without a primary contact.
  const NodeId odd = w.scene.add_typed_node(w.scene.root(), NodeTypeId("test.odd"), {}, {},
                                            {{attr_contact_shape(), "", qartore::attributes::KindIndex::Int,
                                              AttributeValue(std::int32_t{3}), {}, 0}})
                         .value();
  EXPECT_EQ(contact_shape(w.node(odd)), "none");
  EXPECT_EQ(primary_contact(w.scene, odd), std::nullopt);
  EXPECT_EQ(primary_contact(w.scene, NodeId{999}), std::nullopt);

  const NodeId body = w.add(w.scene.root(), body_type());
  EXPECT_EQ(region_effect(w.scene, body), std::nullopt);  // shape "none"
  w.set(body, attr_contact_shape(), text("bounds"));
  EXPECT_EQ(region_effect(w.scene, body), (RegionEffect{"", "", "snake", "", true}));
  // The default settings still name "snake" as target, but with no effect, damage or sound there
  // is nothing to carry out, so contact_effect is empty while region_effect is not. A sound alone
  // is enough to change that.
  EXPECT_FALSE(contact_effect(w.scene, body));
  w.set(body, attr_contact_sound(), text("audio/sfx/hiss.ogg"));
  // With "descending", damage counts only while the node's descending flag is set. The effect
  // itself exists either way; just damage_in_force changes.
  w.set(body, attr_contact_damage_when(), text("descending"));
  ASSERT_TRUE(contact_effect(w.scene, body));
  EXPECT_FALSE(contact_effect(w.scene, body)->damage_in_force);
  w.set(body, attr_contact_descending(), AttributeValue(true));
  EXPECT_TRUE(contact_effect(w.scene, body)->damage_in_force);
  EXPECT_EQ(contact_effect(w.scene, body)->sound, "audio/sfx/hiss.ogg");
  // Equal settings share one effect; a node whose settings differ gets its own.
  const NodeId twin = w.add(w.scene.root(), body_type());
  w.set(twin, attr_contact_shape(), text("bounds"));
  w.set(twin, attr_contact_sound(), text("audio/sfx/hiss.ogg"));
  EXPECT_EQ(contact_effect(w.scene, twin), contact_effect(w.scene, body));
  // Changing the twin must give it another effect rather than write into the shared one, or the
  // first body would change its sound too.
  w.set(twin, attr_contact_sound(), text("audio/sfx/horn.ogg"));
  EXPECT_EQ(contact_effect(w.scene, twin)->sound, "audio/sfx/horn.ogg");
  EXPECT_EQ(contact_effect(w.scene, body)->sound, "audio/sfx/hiss.ogg");
}

// A shared effect is always the node's own: nodes that differ from a first
// one in a single setting each read back exactly their own settings, asked
// right after the first (which every other setting matches).
TEST(ContactEffect, EachSettingTellsSharedEffectsApart) {
  contact_test::ContactWorld w;
  // Builds a body with a full set of settings and then overrides one. The override has to come
  // last to win; a null value leaves the common settings as they are.
  const auto body_with = [&](const AttributeId& id, const char* value) {
    const NodeId body = w.add(w.scene.root(), body_type());
    w.set(body, attr_contact_shape(), text("bounds"));
    w.set(body, attr_contact_effect(), text("splash"));
    w.set(body, attr_contact_damage(), text("crush"));
    w.set(body, attr_contact_sound(), text("audio/sfx/hiss.ogg"));
    w.set(body, attr_contact_damage_when(), text("descending"));
    if (value) w.set(body, id, text(value));
    return body;
  };
  const NodeId first = body_with(attr_contact_effect(), nullptr);
  // The last case shows up only through damage_in_force: the bodies are not descending, so
  // "descending" gives false where "always" gives true.
  const struct {
    const AttributeId* id;
    const char* value;
  } cases[] = {{&attr_contact_effect(), "sparks"},        {&attr_contact_damage(), "zap"},
               {&attr_contact_damage_targets(), "chick"}, {&attr_contact_sound(), "audio/sfx/horn.ogg"},
               {&attr_contact_damage_when(), "always"}};
  for (const auto& c : cases) {
    const NodeId other = body_with(*c.id, c.value);
    ASSERT_TRUE(contact_effect(w.scene, first));
    const auto shared = contact_effect(w.scene, other);
    ASSERT_TRUE(shared) << c.id->as_str();
    // The first check compares contents with the node's own settings, the second makes sure the
    // first body's effect was not handed out again.
    EXPECT_EQ(*shared, *region_effect(w.scene, other)) << c.id->as_str();
    EXPECT_NE(shared, contact_effect(w.scene, first)) << c.id->as_str();
  }
}

// Cells come out row by row, which matters because headroom values are matched to cells by index:
// in a block three wide, the first three values belong to the top row.
std::vector<Vec2i> block(int x, int y, int width, int height) {
  std::vector<Vec2i> out;
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) out.push_back({x + column, y + row});
  return out;
}

TEST(ContactGeometry, MaskRectangles) {
  const std::vector<std::int32_t> none;
  EXPECT_TRUE(mask_rectangles({}, none).empty());
  // Rows with the same columns and the same headroom merge into one rectangle, written as origin
  // and size. An empty headroom list stands for 0 throughout.
  EXPECT_EQ(mask_rectangles(block(1, 2, 3, 2), none), (std::vector<MaskRectangle>{{{{1, 2}, {3, 2}}, 0}}));
  // The same block with headroom 0 above and 4 below.
  EXPECT_EQ(mask_rectangles(block(1, 2, 3, 2), std::vector<std::int32_t>{0, 0, 0, 4, 4, 4}),
            (std::vector<MaskRectangle>{{{{1, 2}, {3, 1}}, 0}, {{{1, 3}, {3, 1}}, 4}}));
  // A plus: top arm, middle row, bottom arm; a repeated point counts once.
  const std::vector<Vec2i> plus{{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}, {1, 0}};
  // The arms are one column wide and the middle row three, so no two neighbouring rows match and
  // nothing merges downwards.
  EXPECT_EQ(mask_rectangles(plus, none), (std::vector<MaskRectangle>{{{{1, 0}, {1, 1}}, 0},
                                                                    {{{0, 1}, {3, 1}}, 0},
                                                                    {{{1, 2}, {1, 1}}, 0}}));
  // A negative headroom is 0; a short headroom list pads with 0.
  EXPECT_EQ(mask_rectangles(block(0, 0, 2, 1), std::vector<std::int32_t>{-5}),
            (std::vector<MaskRectangle>{{{{0, 0}, {2, 1}}, 0}}));
  // A rectangle reopens below a gap.
  EXPECT_EQ(mask_rectangles(std::vector<Vec2i>{{0, 0}, {0, 2}}, none),
            (std::vector<MaskRectangle>{{{{0, 0}, {1, 1}}, 0}, {{{0, 2}, {1, 1}}, 0}}));

  // The cells arrive unsorted and with (2, 1) twice. They are ordered by row and then column and
  // the repeat is dropped, so columns 1 to 3 of row 1 form one run of length 3.
  EXPECT_EQ(horizontal_runs(std::vector<Vec2i>{{3, 1}, {1, 1}, {2, 1}, {0, 0}, {2, 1}}),
            (std::vector<HorizontalRun>{{{0, 0}, 1, 0}, {{1, 1}, 3, 0}}));
  // A run also ends where the headroom changes: columns 0 and 1 share 1, column 2 starts a new run
  // with 2.
  EXPECT_EQ(horizontal_runs_with_headroom(std::vector<Vec2i>{{0, 0}, {1, 0}, {2, 0}}, std::vector<std::int32_t>{1, 1, 2}),
            (std::vector<HorizontalRun>{{{0, 0}, 2, 1}, {{2, 0}, 1, 2}}));
}

TEST(ContactGeometry, SweptContactTime) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The four numbers are left, top, right and bottom edges, not a size.
  const BodyBounds unit{0, 0, 1, 1};
  // Times are fractions of the motion. With the right edge at 1, a box at 6 and a motion of 10,
  // the gap of 5 gives 5 / 10 = 0.5. Edges that merely touch are no contact, and a meeting at
  // exactly 1 falls outside this motion.
  const struct {
    const char* name;
    BodyBounds moving;
    Vec2f motion;
    BodyBounds fixed;
    std::optional<float> time;
  } cases[] = {
      {"already overlapping", unit, {3, 0}, {0.5f, 0.5f, 2, 2}, 0.0f},
      {"five away, moving ten", unit, {10, 0}, {6, 0, 7, 1}, 0.5f},
      {"meets exactly at 1", unit, {5, 0}, {6, 0, 7, 1}, std::nullopt},
      {"parallel, apart", unit, {10, 0}, {0, 1, 9, 2}, std::nullopt},
      {"touching but still", unit, {0, 0}, {1, 0, 2, 1}, std::nullopt},
      {"moving up into it", {0, 4, 1, 5}, {0, -4}, {0, 0, 1, 2}, 0.5f},
      {"diagonal", unit, {4, 4}, {3, 3, 4, 4}, 0.5f},
      {"past it on the other axis", unit, {4, 4}, {3, -3, 4, -2}, std::nullopt},
      {"NaN motion narrows nothing", unit, {nan, 0}, {0.5f, 0, 2, 1}, 0.0f},
  };
  // Floats are compared exactly here, which works because 0 and 0.5 have exact binary values.
  for (const auto& c : cases) EXPECT_EQ(swept_contact_time(c.moving, c.motion, c.fixed), c.time) << c.name;
}

TEST(ContactGeometry, LocalBoundsUniteTheRegions) {
  world_test::WorldScene w;
  // The owner stands at (7, 7) so that a result starting at (0, 0) proves its own position is left
  // out.
  const NodeId owner = w.scene.add_typed_node(w.scene.root(), NodeTypeId("test.wall"), {7, 7, 0},
                                              {{0, 0, 0}, {2, 1, 1}}, contact_attributes())
                           .value();
  w.set(owner, attr_contact_shape(), text("bounds"));
  const NodeId area = w.scene.add_typed_node(owner, area_type(), {3, -1, 0}, {{0, 0, 0}, {1, 1, 1}}, area_attributes())
                          .value();
  // The child area does not widen its owner's bounds. The area's own bounds do include its offset
  // (3, -1), because they are given in the owner's space.
  EXPECT_EQ(contact_local_bounds(w.scene, owner), (Box3i{{0, 0, 0}, {2, 1, 1}}));
  EXPECT_EQ(contact_local_bounds(w.scene, area), (Box3i{{3, -1, 0}, {1, 1, 1}}));
  const NodeId plain = w.scene.add_node(w.scene.root(), {}, {}).value();
  EXPECT_EQ(contact_local_bounds(w.scene, plain), std::nullopt);
  // Two parts of a compiled sprite mask.
  w.set(owner, attr_contact_shape(), text("sprite-mask"));
  w.scene.node_mut(owner)->set_runtime_cache(CompiledContact{
      {}, std::make_shared<const std::vector<MaskRectangle>>(std::vector<MaskRectangle>{{{{0, 0}, {2, 1}}, 0},
                                                                                        {{{3, -1}, {1, 1}}, 2}}),
      owner});
  // The two rectangles span columns 0 to 4 and rows -1 to 1, hence size 4 by 2. The headroom of 2
  // does not make the box taller than one level.
  EXPECT_EQ(contact_local_bounds(w.scene, owner), (Box3i{{0, -1, 0}, {4, 2, 1}}));
}

}  // namespace

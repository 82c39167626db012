// The layout pass lays out again only what changed since its last run. Its
// result must be the whole pass's, so random scenes of every layout kind go
// through a few hundred random changes, and after each batch the scene laid
// out in part is compared, node by node, with a copy of it laid out whole
// (a copy keeps no records of the last run, so its run is a whole one).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qartore/renderer/layer.hpp"
#include "qartore/scene/layout.hpp"
#include "qartore/scene/layout_pass.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::scene {
namespace partial_layout_test {

using attributes::AttributeId;
using attributes::AttributeValue;
using attributes::KindIndex;
using attributes::NodeTypeId;
using core::Box3i;
using core::NodeId;
using core::Size2i;
using core::Vec3i;

// A small generator of our own, so the cases are the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 2862933555777941757ULL + 3037000493ULL) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 16);
  }
  // From `low` to `high`, both included.
  std::int32_t between(std::int32_t low, std::int32_t high) {
    return low + static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(high - low + 1));
  }
  bool chance(std::uint32_t percent) { return next() % 100 < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[next() % items.size()];
  }

 private:
  std::uint64_t state_;
};

NodeTypeId scroll_type() { return NodeTypeId("partial.scroll"); }
NodeTypeId measured_type() { return NodeTypeId("partial.measured"); }
NodeTypeId boundary_type() { return NodeTypeId("partial.boundary"); }
NodeTypeId sized_type() { return NodeTypeId("partial.sized"); }
AttributeId size_id() { return AttributeId("partial.size"); }

std::optional<renderer::LayerRequest> draw_something(const SceneNode&, const renderer::RenderContext&) {
  return renderer::LayerRequest{};
}
std::optional<Box3i> measure_size(const SceneNode& node, const renderer::LayerRequest&) {
  const Size2i size = node.attr_size2i(size_id(), {});
  return Box3i{{}, {size.width, size.height, 1}};
}
// Reads another node of the scene, as a viewport reads its source.
std::optional<Size2i> size_of_source(const Scene& scene, NodeId) {
  const std::optional<NodeId> source = scene.find_by_name("source");
  const SceneNode* other = source ? scene.node(*source) : nullptr;
  if (!other) return std::nullopt;
  // Small, so that it is not cut to the room there is, and moving with the source.
  return Size2i{other->effective_bounds().size.width % 5 + 1, other->effective_bounds().size.height % 3 + 1};
}

attributes::AttributeSpec size_spec() {
  return {size_id(), "size", KindIndex::Size2i, AttributeValue(Size2i{}), attributes::EditorHint::plain(), 0};
}

TypeRegistry partial_registry() {
  TypeRegistry registry = TypeRegistry::with_core_types_and_page_attributes({}).value();
  NodeTypeRegistration scroll(scroll_type(), "scroll");
  scroll.layout_kind = LayoutKind::Scroll;
  EXPECT_TRUE(registry.register_type(std::move(scroll).with_attributes(scroll_attributes())));
  NodeTypeRegistration measured(measured_type(), "measured");
  measured.render = draw_something;
  measured.intrinsic_bounds = measure_size;
  EXPECT_TRUE(registry.register_type(std::move(measured).with_attributes({size_spec()})));
  NodeTypeRegistration boundary(boundary_type(), "boundary");
  boundary.render_boundary = true;
  boundary.layout_kind = LayoutKind::Stack;
  EXPECT_TRUE(registry.register_type(std::move(boundary).with_attributes(
      {{attr_render_boundary(), "render boundary", KindIndex::Bool, AttributeValue(true),
        attributes::EditorHint::plain(), 0}})));
  NodeTypeRegistration sized(sized_type(), "sized");
  sized.intrinsic_size = size_of_source;
  EXPECT_TRUE(registry.register_type(std::move(sized)));
  return registry;
}

// Every kind of parent, and leaves; the sized type only comes by a change of type.
const std::vector<NodeTypeId>& container_types() {
  static const std::vector<NodeTypeId> types{
      layout_row_type(),    layout_column_type(), layout_stack_type(), layout_center_type(), layout_anchor_type(),
      layout_inset_type(),  layout_deck_type(),   scroll_type(),       boundary_type(),      page_node_type(),
      default_node_type()};
  return types;
}
const std::vector<NodeTypeId>& leaf_types() {
  static const std::vector<NodeTypeId> types{default_node_type(), measured_type(), measured_type()};
  return types;
}

const std::vector<std::string>& texts() {
  static const std::vector<std::string> values{"left", "right", "top", "bottom", "center", "stretch", ""};
  return values;
}

Box3i random_box(Random& random) {
  return Box3i{{random.between(-2, 3), random.between(-2, 3), 0},
               {random.between(0, 12), random.between(0, 8), random.between(1, 2)}};
}

// A value of the spec's kind, small enough that placements collide and overflow.
std::optional<AttributeValue> random_value(Random& random, const attributes::AttributeSpec& spec) {
  switch (spec.kind.index()) {
    case KindIndex::Bool: return AttributeValue(random.chance(50));
    case KindIndex::Int: return AttributeValue(random.between(-2, 12));
    case KindIndex::String: return AttributeValue::string(random.pick(texts()));
    case KindIndex::Size2i: return AttributeValue(Size2i{random.between(-1, 10), random.between(-1, 6)});
    case KindIndex::Vec3i:
      return AttributeValue(Vec3i{random.between(-3, 5), random.between(-3, 5), random.between(0, 2)});
    case KindIndex::Box3i: return AttributeValue(random_box(random));
    default: return std::nullopt;
  }
}

// Lays `scene` out, and a copy of it whole; both must agree on every node.
void lay_out_as_whole(Scene& scene, const TypeRegistry& registry, Box3i viewport, const std::string& where) {
  Scene whole = scene;
  ASSERT_TRUE(scene.apply_layout(registry, viewport)) << where;
  ASSERT_TRUE(whole.apply_layout(registry, viewport)) << where;
  ASSERT_FALSE(whole.last_layout_run().partial) << where;
  ASSERT_EQ(scene.node_ids(), whole.node_ids()) << where;
  for (const auto& [id, node] : scene.nodes()) {
    const SceneNode& other = whole.nodes().at(id);
    const std::string at = where + ", node " + std::to_string(id.value);
    EXPECT_EQ(node.layout_position(), other.layout_position()) << at;
    EXPECT_EQ(node.layout_bounds(), other.layout_bounds()) << at;
    EXPECT_EQ(node.render_boundary(), other.render_boundary()) << at;
    EXPECT_EQ(node.row_column_member(), other.row_column_member()) << at;
    EXPECT_EQ(node.deck_hidden(), other.deck_hidden()) << at;
    EXPECT_EQ(node.clip_children(), other.clip_children()) << at;
    EXPECT_EQ(node.clip_inset(), other.clip_inset()) << at;
    EXPECT_TRUE(node.attributes() == other.attributes()) << at;
    // The same changes counted: pictures keyed by versions are drawn again
    // exactly when the whole pass would have them drawn again.
    EXPECT_EQ(node.version(), other.version()) << at;
  }
  EXPECT_EQ(scene.content_version(), whole.content_version()) << where;
  EXPECT_EQ(scene.layout_stamp(), whole.layout_stamp()) << where;
}

class PartialLayout {
 public:
  // Half the scenes have a page as their root, so that the viewport reaches
  // the containers; the others a page under the plain root. Below, a column
  // named "source" that sized nodes measure, then random nodes.
  explicit PartialLayout(std::uint64_t seed)
      : random_(seed),
        scene_(seed % 2 == 0 ? Scene::new_with_root(page_node_type(), registry_.node_type(page_node_type())->specs)
                             : Scene()) {
    const NodeId top = seed % 2 == 0 ? scene_.root() : add(scene_.root(), page_node_type());
    const NodeId source = add(top, layout_column_type());
    (void)scene_.node_mut(source)->set_attribute(attr_node_name(), AttributeValue::string("source"));
    parents_ = {top, source, scene_.root()};
    for (int i = 0; i < 60; ++i) add_random(random_.pick(parents_));
  }

  // One random change of the kinds the layout reads, and some it does not.
  void change() {
    const std::vector<NodeId> ids = scene_.node_ids();
    const NodeId id = random_.pick(ids);
    SceneNode& node = *scene_.node_mut(id);
    const std::uint32_t roll = random_.next() % 100;
    if (roll < 25) {
      // What a row, a column or a scroll's content reads of each child.
      const std::vector<attributes::AttributeSpec> specs = layout_child_attributes();
      const attributes::AttributeSpec& spec = random_.pick(specs);
      if (auto value = random_value(random_, spec)) (void)node.set_attribute(spec.id, std::move(*value));
    } else if (roll < 50) {
      const std::vector<attributes::AttributeSpec> specs = node.attribute_specs();
      const attributes::AttributeSpec& spec = random_.pick(specs);
      if (spec.id == attr_node_type() || spec.id == attr_node_name()) return;
      if (auto value = random_value(random_, spec)) (void)node.set_attribute(spec.id, std::move(*value));
    } else if (roll < 55) {
      node.set_hidden(!node.hidden());
    } else if (roll < 60) {
      // Written over from outside the pass, as the shell moves a teletext
      // page up; nothing counts it.
      node.set_layout_position(Vec3i{random_.between(0, 9), random_.between(0, 9), 0});
    } else if (roll < 68) {
      node.set_bounds(random_box(random_));
    } else if (roll < 76 && id != scene_.root()) {
      const NodeTypeId type = random_.chance(25) ? sized_type() : random_.pick(container_types());
      node.set_node_type(type, registry_.node_type(type)->specs);
      if (random_.chance(50)) scene_.invalidate_layout_kinds();
    } else if (roll < 80) {
      add_random(id);
    } else if (roll < 82 && id != scene_.root()) {
      ASSERT_TRUE(scene_.remove_node_subtree(id));
    } else if (roll < 84) {
      // Refused when it would make a cycle, which is a change no more than the others.
      (void)scene_.reparent_node(id, random_.pick(ids), static_cast<std::size_t>(random_.between(0, 3)));
    } else if (roll < 90) {
      viewport_.size.width = random_.between(10, 40);
      viewport_.size.height = random_.between(4, 16);
    } else {
      // Nothing the layout reads, so the run may be skipped.
      (void)node.set_attribute(attr_node_name(), AttributeValue::string("n" + std::to_string(random_.next() % 4)));
    }
  }

  // Lays the scene out, and a copy of it whole; both must agree on every node.
  void lay_out_and_compare(const std::string& where) {
    lay_out_as_whole(scene_, registry_, viewport_, where);
    if (scene_.last_layout_run().partial) ++partial_runs_;
  }

  int partial_runs() const { return partial_runs_; }
  Random& random() { return random_; }

 private:
  // A container or a leaf; a scroll mostly sizes itself from a row or a
  // column of content, and an inset sometimes from a sized node.
  void add_random(NodeId parent) {
    const bool container = random_.chance(40);
    const NodeTypeId type = container ? random_.pick(container_types()) : random_.pick(leaf_types());
    const NodeId id = add(parent, type);
    if (!container) return;
    parents_.push_back(id);
    if (type == scroll_type()) {
      (void)scene_.node_mut(id)->set_attribute(attr_layout_content_from_children(), AttributeValue(random_.chance(70)));
      parents_.push_back(add(id, random_.chance(50) ? layout_row_type() : layout_column_type()));
    } else if (type == layout_inset_type() && random_.chance(15)) {
      add(id, sized_type());
    }
  }

  NodeId add(NodeId parent, const NodeTypeId& type) {
    return scene_
        .add_typed_node(parent, type, Vec3i{random_.between(0, 4), random_.between(0, 4), random_.between(0, 1)},
                        random_box(random_), registry_.node_type(type)->specs)
        .value();
  }

  Random random_;
  TypeRegistry registry_ = partial_registry();
  Scene scene_;
  std::vector<NodeId> parents_;
  Box3i viewport_{{0, 0, 0}, {30, 12, 1}};
  int partial_runs_ = 0;
};

TEST(PartialLayout, RandomChangesLayOutAsTheWholePassDoes) {
  int runs = 0;
  int partial = 0;
  for (std::uint64_t seed = 1; seed <= 12; ++seed) {
    PartialLayout layout(seed);
    layout.lay_out_and_compare("seed " + std::to_string(seed) + " start");
    for (int step = 0; step < 80; ++step) {
      const int changes = layout.random().between(1, 3);
      for (int i = 0; i < changes; ++i) layout.change();
      layout.lay_out_and_compare("seed " + std::to_string(seed) + " step " + std::to_string(step));
      if (::testing::Test::HasFailure()) return;
      ++runs;
    }
    partial += layout.partial_runs();
  }
  // Most batches change only values, and those runs must stay partial.
  EXPECT_GT(partial, runs / 2) << partial << " of " << runs;
}

// An inset sizing itself from a node that measures through the scene reads
// a node far from it: once a change of type makes one, every run is whole.
TEST(PartialLayout, AnInsetSizedFromAnotherNodeIsLaidOutWhole) {
  const TypeRegistry registry = partial_registry();
  Scene scene = Scene::new_with_root(page_node_type(), registry.node_type(page_node_type())->specs);
  const auto add = [&](NodeId parent, const NodeTypeId& type, Box3i bounds) {
    return scene.add_typed_node(parent, type, {}, bounds, registry.node_type(type)->specs).value();
  };
  const NodeId source = add(scene.root(), layout_column_type(), {});
  ASSERT_TRUE(scene.node_mut(source)->set_attribute(attr_node_name(), AttributeValue::string("source")));
  // A plain node is not stretched by the page, so nothing above the inset moves.
  const NodeId holder = add(scene.root(), default_node_type(), {});
  const NodeId inset = add(holder, layout_inset_type(), Box3i{{}, {20, 10, 1}});
  const NodeId child = add(inset, default_node_type(), {});
  Box3i viewport{{}, {30, 12, 1}};
  lay_out_as_whole(scene, registry, viewport, "start");

  scene.node_mut(child)->set_node_type(sized_type(), registry.node_type(sized_type())->specs);
  lay_out_as_whole(scene, registry, viewport, "the child measures the source");
  EXPECT_FALSE(scene.last_layout_run().partial);
  EXPECT_EQ(scene.node(child)->layout_bounds()->size.width, 1);  // 30 % 5 + 1

  // The source alone is placed anew, and the inset must see it.
  viewport.size.width = 33;
  lay_out_as_whole(scene, registry, viewport, "the source is wider");
  EXPECT_FALSE(scene.last_layout_run().partial);
  EXPECT_EQ(scene.node(child)->layout_bounds()->size.width, 4);
}

// A value edit places again only what it reaches.
TEST(PartialLayout, AMovedLeafPlacesOnlyItsParentsChildren) {
  const TypeRegistry registry = partial_registry();
  Scene scene;
  const auto add = [&](NodeId parent, const NodeTypeId& type) {
    return scene.add_typed_node(parent, type, {}, Box3i{{}, {3, 1, 1}}, registry.node_type(type)->specs).value();
  };
  const NodeId page = add(scene.root(), page_node_type());
  scene.node_mut(page)->set_bounds(Box3i{{}, {80, 24, 1}});
  NodeId leaf;
  for (int group = 0; group < 20; ++group) {
    const NodeId row = add(page, layout_row_type());
    for (int i = 0; i < 10; ++i) {
      leaf = add(row, measured_type());
      ASSERT_TRUE(scene.node_mut(leaf)->set_attribute(attr_layout_grow(), AttributeValue(1)));
    }
  }
  const Box3i viewport{{}, {80, 24, 1}};
  lay_out_as_whole(scene, registry, viewport, "start");
  EXPECT_FALSE(scene.last_layout_run().partial);
  EXPECT_EQ(scene.last_layout_run().placed, scene.nodes().size());

  ASSERT_TRUE(scene.node_mut(leaf)->set_attribute(attr_layout_grow(), AttributeValue(3)));
  lay_out_as_whole(scene, registry, viewport, "one grow");
  EXPECT_TRUE(scene.last_layout_run().partial);
  // The row places its ten children again, which all move, so each of them
  // places its own children (none); the other rows are left alone.
  EXPECT_EQ(scene.last_layout_run().placed, 11u);
}

}  // namespace partial_layout_test
}  // namespace qartore::scene

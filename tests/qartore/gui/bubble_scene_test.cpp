// Bubbles in scenes: the composite sync's overlay, clip and default tail,
// the child layers, and whole frames drawn through the renderer from a small
// test set whose parts are two cells by one.
#include <gtest/gtest.h>

#include "qartore/gui/bubble.hpp"
#include "qartore/gui/bubble_tail.hpp"
#include "qartore/gui/dialogue.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "tests/qartore/gui/gui_scene.hpp"

namespace gui_test {
namespace {

// Gives a part as the ANSI text a file would hold, since the resources load parts from their
// store. The text needs two single-byte characters, one for each cell.
std::string part(std::string_view text, render::OptionalColor bg) {
  auto sprite = render::Sprite::make(2, 1);
  for (int x = 0; x < 2; ++x)
    (void)sprite->buffer().write_cell(x, 0, render::Cell::narrow(text.substr(x, 1), black, bg, 0));
  return sprite->to_ansi();
}

// "paper": frame "/=\", "[ ]", "\_/" on white; "glass": the same without a
// background (no frame colour); "broken": its centre file is missing.
std::shared_ptr<resources::RenderResources> bubble_resources() {
  auto store = std::make_unique<cache_test::MemoryStore>();
  const std::pair<std::string_view, std::string_view> parts[] = {
      {"center", "  "},         {"edge_top", "=="},         {"edge_bottom", "__"},
      {"edge_left", "[ "},      {"edge_right", " ]"},       {"corner_top_left", "/="},
      {"corner_top_right", "=\\"}, {"corner_bottom_left", "\\_"}, {"corner_bottom_right", "_/"},
  };
  gui::BubbleCatalog catalog;
  // A set name the catalog does not know falls back to this one, which TheDefaultTailFollowsTheSet
  // relies on.
  catalog.default_set = "paper";
  catalog.aliases["default"] = "paper";
  for (const std::string_view set : {"paper", "glass", "broken"}) {
    for (const auto& [name, text] : parts) {
      const std::string path = std::string(set) + "/" + std::string(name) + ".ans";
      // The path is registered before the centre of "broken" is left out of the store, so the
      // catalog names a file that cannot be loaded. Skipping earlier would test a set with a
      // missing entry instead.
      catalog.sets[std::string(set)].emplace(std::string(name), assets::AssetPath::unchecked(path));
      if (set == "broken" && name == "center") continue;
      store->add(path, part(text, set == "glass" ? render::OptionalColor() : render::OptionalColor(white)));
    }
  }
  store->add("dot.ans", render::Sprite(*render::Buffer::make(1, 1)).to_ansi());
  // The store is moved away here, so files have to be added before this line.
  auto resources = std::make_shared<resources::RenderResources>(std::move(store), render::OutputColorMode::Truecolor);
  resources->insert_config(std::move(catalog));
  // The overlay's layer, the tail's, and the base for content, as LayersAndTheShownTail reads them
  // back.
  resources->insert_config(gui::BubbleDepth{1000, 1001, 1002});
  // "broken" has no preset. "glass" gives sprites for left and up, and a scene takes the one that
  // fits its target's side.
  auto presets = gui::BubbleTailPresets::from_json(R"({
    "paper": {"node_type": "gui.bubble_pointer"},
    "glass": {"node_type": "sprite.node", "directions": {"left": ["dot.ans", [0, 0]], "up": ["dot.ans", [1, 1]]}}
  })");
  EXPECT_TRUE(presets);
  resources->insert_config(std::move(*presets));
  return resources;
}

struct BubbleScene : GuiScene {
  std::shared_ptr<resources::RenderResources> resources = bubble_resources();
  // Members are initialized before the constructor's body runs, so the resources exist by the time
  // the registry receives them.
  BubbleScene() { registry.set_resources(resources); }

  NodeId bubble(core::Box3i bounds, std::string_view set = "paper") {
    const NodeId id = add(gui::bubble_type(), bounds);
    set_set(id, set);
    return id;
  }
  void set_set(NodeId id, std::string_view set) {
    // The parameter hides the member function set, hence the this->.
    this->set(id, gui::attr_bubble_set(), AttributeValue::string(std::string(set)));
  }
  // A failed ASSERT returns from this helper, not from the calling test, which goes on with the
  // scene as it is.
  void sync() { ASSERT_TRUE(scene::sync_composites(scene, registry)); }
  // Syncs first, because the overlay and the default tail exist as nodes only after a sync. The
  // renderer is new for each call, so a frame cannot depend on what an earlier renderer kept. If
  // nothing is drawn the Frame is empty.
  Frame frame(std::int32_t w, std::int32_t h) {
    sync();
    renderer::Renderer renderer;
    renderer.begin_frame();
    const auto context = [this](NodeId) { return context_with(resources.get()); };
    const renderer::SharedBuffer drawn = renderer.render_scene(scene, registry, scene.root(), w, h, context);
    renderer.end_frame();
    return drawn ? frame_of(*drawn) : Frame{};
  }
  // Nodes made by the sync are marked internal; those a test adds as content or as its own tail
  // are left out.
  std::vector<NodeId> internal_children(NodeId id) {
    std::vector<NodeId> out;
    for (const NodeId child : node(id).children())
      if (node(child).internal()) out.push_back(child);
    return out;
  }
};

TEST(BubbleScene, SixByThreeSpeechBubble) {
  BubbleScene s;
  const NodeId b = s.bubble(box(0, 0, 6, 3));
  EXPECT_EQ(s.frame(6, 3), (Frame{{"/====\\", "[    ]", "\\____/"},
                                  {"KKKKKK", "KKKKKK", "KKKKKK"},
                                  {"WWWWWW", "WWWWWW", "WWWWWW"}}));
  EXPECT_TRUE(s.node(b).clip_children());
  // Offset and inset are both one corner part, two cells by one, so children show within the
  // frame: here columns 2 and 3 of row 1.
  EXPECT_EQ(s.node(b).clip_offset(), (core::Vec2i{2, 1}));
  EXPECT_EQ(s.node(b).clip_inset(), (core::Vec2i{2, 1}));
}

TEST(BubbleScene, ContentIsClippedToTheAperture) {
  BubbleScene s;
  const NodeId b = s.bubble(box(0, 0, 8, 3));
  // The words start at column 1 and cover columns 1 to 6, while the aperture of a bubble 8 wide is
  // columns 2 to 5. The a and the f fall on the frame's inner cells and are cut.
  const NodeId words = s.add(gui::dialogue_type(), box(1, 1, 6, 1), b);
  s.text(words, "abcdef");
  EXPECT_EQ(s.frame(8, 3).glyphs, (std::vector<std::string>{"/======\\", "[ bcde ]", "\\______/"}));
}

TEST(BubbleScene, NarrowBubblesCutTheirTiles) {
  BubbleScene five;
  five.bubble(box(0, 0, 5, 3));
  // One column of top edge: the tile's left half; the centre likewise.
  EXPECT_EQ(five.frame(5, 3).glyphs, (std::vector<std::string>{"/===\\", "[   ]", "\\___/"}));
  // Two corners need four columns and have three, so they overlap in column 1. A height of 2
  // leaves no row between top and bottom, so neither side edge nor centre appears.
  BubbleScene three;
  three.bubble(box(0, 0, 3, 2));
  // Narrower than its two top corners: no edges, the right corners win.
  EXPECT_EQ(three.frame(3, 2).glyphs, (std::vector<std::string>{"/=\\", "\\_/"}));
}

TEST(BubbleScene, NoSizeOrNoSetMeansNoOverlay) {
  BubbleScene s;
  // A width of zero is enough to leave out the overlay, though the height is 3.
  const NodeId b = s.bubble(box(0, 0, 0, 3));
  s.sync();
  EXPECT_EQ(gui::find_internal_overlay(s.scene, b), std::nullopt);
  // The same bubble gains its overlay on the next sync, so a size set late needs no new node.
  s.set(b, scene::attr_bounds(), AttributeValue(box(0, 0, 6, 3)));
  s.sync();
  ASSERT_TRUE(gui::find_internal_overlay(s.scene, b));
  // One file that cannot be loaded takes the overlay of the whole set away. The name is in the
  // catalog, so it does not fall back to "paper" as an unknown name does, and the overlay from the
  // last sync is removed.
  s.set_set(b, "broken");
  s.sync();
  EXPECT_EQ(gui::find_internal_overlay(s.scene, b), std::nullopt);
  EXPECT_EQ(s.frame(6, 3).glyphs, (std::vector<std::string>{"......", "......", "......"}));
}

TEST(BubbleScene, TheDefaultTailFollowsTheSet) {
  BubbleScene s;
  const NodeId b = s.bubble(box(0, 0, 6, 3), "glass");
  s.sync();
  // Collects the types of the nodes under the generated tails. The result has one entry for each
  // visual, so comparing with a list of one also shows that a change of set replaces the old
  // visual and does not add a second.
  const auto tail_children = [&] {
    const auto tail = gui::find_internal_overlay(s.scene, b);
    EXPECT_TRUE(tail);
    std::vector<NodeTypeId> types;
    for (const NodeId child : s.internal_children(b)) {
      if (s.node(child).node_type() != gui::bubble_tail_type()) continue;
      for (const NodeId visual : s.node(child).children()) types.push_back(s.node(visual).node_type());
    }
    return types;
  };
  EXPECT_EQ(tail_children(), (std::vector<NodeTypeId>{sprite_node::sprite_node_type()}));
  s.set_set(b, "paper");
  s.sync();
  EXPECT_EQ(tail_children(), (std::vector<NodeTypeId>{gui::bubble_pointer_type()}));
  s.set_set(b, "missing");  // resolves to the default set, "paper"
  s.sync();
  EXPECT_EQ(tail_children(), (std::vector<NodeTypeId>{gui::bubble_pointer_type()}));
  // A set without a preset keeps no generated tail; the overlay stays.
  auto catalog = *s.resources->config<gui::BubbleCatalog>();
  // The new set has the same files as "paper" and differs in having no tail preset, so a missing
  // tail cannot come from parts that failed to load. The catalog is changed as a copy and put back
  // with insert_config.
  catalog.sets["bare"] = catalog.sets["paper"];
  s.resources->insert_config(std::move(catalog));
  s.set_set(b, "bare");
  s.sync();
  // One internal child is left, so the pointer from the previous sync has been taken out.
  EXPECT_EQ(s.internal_children(b).size(), 1u);
  EXPECT_EQ(s.node(s.internal_children(b)[0]).node_type(), gui::bubble_overlay_type());
}

TEST(BubbleScene, LayersAndTheShownTail) {
  BubbleScene s;
  const NodeId b = s.bubble(box(2, 2, 6, 3));
  const NodeId content = s.add(gui::dialogue_type(), box(2, 1, 2, 1), b);
  // The content's own layer is added to the base of 1002, giving the 1102 expected below; its
  // order among siblings survives while it stays above the overlay and the tail.
  s.set(content, scene::attr_layer(), AttributeValue(100));
  const NodeId target = s.add(gui::label_type(), box(4, 8, 1, 1));
  s.name(target, "worm");
  s.set(b, gui::attr_bubble_tail_target(), AttributeValue::node_name("worm"));
  s.sync();
  const renderer::ChildRenderState state{context_with(s.resources.get())};
  // Resolves a copy of the child as the renderer would see it; nullopt means the child is not
  // drawn. There is no sync between the changes below, so the choice of tail must come from the
  // attributes as they stand at this moment.
  const auto layer_of = [&](NodeId child) -> std::optional<std::int32_t> {
    const auto visual = gui::resolve_bubble_child(s.scene, s.node(b), s.node(child).render_copy(), state);
    return visual.node ? std::optional(visual.node->layer()) : std::nullopt;
  };
  std::optional<NodeId> generated;
  for (const NodeId child : s.internal_children(b))
    if (s.node(child).node_type() == gui::bubble_tail_type()) generated = child;
  ASSERT_TRUE(generated);
  EXPECT_EQ(layer_of(content), 1102);
  EXPECT_EQ(layer_of(*gui::find_internal_overlay(s.scene, b)), 1000);
  EXPECT_EQ(layer_of(*generated), 1001);

  // An authored tail named by `bubble.tail` replaces the generated one; a
  // name that is not a tail child of this bubble does not.
  const NodeId authored = s.add(gui::bubble_tail_type(), box(0, 0, 1, 1), b);
  s.name(authored, "mine");
  // Being a tail child is not enough: until the bubble names it, the generated tail is the one
  // shown.
  EXPECT_EQ(layer_of(authored), std::nullopt);
  s.set(b, gui::attr_bubble_tail(), AttributeValue::node_name("mine"));
  EXPECT_EQ(layer_of(authored), 1001);
  EXPECT_EQ(layer_of(*generated), std::nullopt);
  // "worm" exists but is a label outside the bubble, so the name is passed over and the generated
  // tail comes back.
  s.set(b, gui::attr_bubble_tail(), AttributeValue::node_name("worm"));
  EXPECT_EQ(layer_of(*generated), 1001);
  // A target inside the bubble hides the tail.
  s.set(b, gui::attr_bubble_tail_target(), AttributeValue::node_name("mine"));
  // "mine" is a child of the bubble, so it cannot be pointed at from outside the frame. The tail
  // is hidden although its node still exists.
  EXPECT_EQ(layer_of(*generated), std::nullopt);
}

TEST(BubbleScene, TailVisualsTurnAndTakeThePresetSprite) {
  BubbleScene s;
  const NodeId b = s.bubble(box(4, 0, 6, 3), "glass");
  // Row 1 is the middle row of a bubble that spans rows 0 to 2, and column 0 lies left of its
  // first column, 4.
  const NodeId target = s.add(gui::label_type(), box(0, 1, 1, 1));
  s.name(target, "worm");
  s.set(b, gui::attr_bubble_tail_target(), AttributeValue::node_name("worm"));
  const NodeId authored = s.add(gui::bubble_tail_type(), box(0, 0, 1, 1), b);
  // Its own offset of one column lets the checks below tell a position that is added to from one
  // that is replaced.
  const NodeId authored_visual = s.add(sprite_node::sprite_node_type(), box(1, 0, 1, 1), authored);
  s.sync();
  const renderer::ChildRenderState state{context_with(s.resources.get())};
  // Works on a copy of the visual, so the direction, path and position checked below are those for
  // drawing; the nodes in the scene need not hold them.
  const auto visual_of = [&](NodeId tail, NodeId child) {
    return gui::resolve_tail_visual(s.scene, s.node(tail), s.node(child).render_copy(), state).node;
  };
  std::optional<NodeId> generated;
  for (const NodeId child : s.internal_children(b))
    if (s.node(child).node_type() == gui::bubble_tail_type()) generated = child;
  ASSERT_TRUE(generated);
  const auto visual = visual_of(*generated, s.node(*generated).children().front());
  ASSERT_TRUE(visual);
  // The worm is level with the bubble on its left: attach (0, 1).
  EXPECT_EQ(visual->attr_str(scene::attr_node_direction(), ""), "left");
  // The path comes from the left entry of the "glass" preset.
  EXPECT_EQ(visual->attr_str(sprite_node::attr_sprite_path(), ""), "dot.ans");
  EXPECT_EQ(visual->local_position(), (core::Vec3i{0, 1, 0}));
  const auto own = visual_of(authored, authored_visual);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->attr_str(scene::attr_node_direction(), ""), "left");
  // An authored visual is turned like the generated one but keeps its own sprite, here none; the
  // preset does not fill it in.
  EXPECT_EQ(own->attr_str(sprite_node::attr_sprite_path(), ""), "");
  // Its own position (1, 0) plus the attach point (0, 1).
  EXPECT_EQ(own->local_position(), (core::Vec3i{1, 1, 0}));
  // Without a target nothing is drawn.
  s.set(b, gui::attr_bubble_tail_target(), AttributeValue::node_name(""));
  EXPECT_FALSE(visual_of(authored, authored_visual));
  // The node asked about is the label, which is not a tail and so depends on nothing.
  EXPECT_TRUE(gui::tail_dependencies(s.scene, target).empty());
}

TEST(BubbleScene, ASecondSyncChangesNothing) {
  BubbleScene s;
  const NodeId b = s.bubble(box(0, 0, 6, 3));
  // The target's name fits no node, so an unresolved name must not make the sync write again each
  // time.
  s.set(b, gui::attr_bubble_tail_target(), AttributeValue::node_name("nobody"));
  s.sync();
  const std::uint64_t version = s.scene.content_version();
  s.sync();
  // An unchanged version shows that the second sync wrote nothing, not even equal values. Scenes
  // are synced before each frame here, so a sync that kept writing would make an unchanged scene
  // look new.
  EXPECT_EQ(s.scene.content_version(), version);
}

TEST(BubbleScene, ThePointerReachesTheTarget) {
  BubbleScene s;
  const NodeId b = s.bubble(box(1, 0, 8, 3));
  // The worm's column, 5, is the middle of the three pointer cells, columns 4 to 6. The label has
  // no text, so its own row stays blank in the expected frame.
  const NodeId target = s.add(gui::label_type(), box(5, 5, 1, 1));
  s.name(target, "worm");
  s.set(b, gui::attr_bubble_tail_target(), AttributeValue::node_name("worm"));
  const Frame frame = s.frame(10, 6);
  // Solid in the paper where it crosses the frame, octants below it.
  EXPECT_EQ(frame.glyphs, (std::vector<std::string>{"./======\\.", ".[      ].", ".\\__𜺠▂𜺣_/.", "....𜺫█𜺨...",
                                                    "..........", ".........."}));
  EXPECT_EQ(frame.bg[2], ".WWWWWWWW.");
  // Below the bubble the pointer is made of foreground ink alone: the cells have no background, so
  // what lies behind shows around its slanted sides. In the frame row above, the paper's white
  // runs through unbroken.
  EXPECT_EQ(frame.bg[3], "..........");
  EXPECT_EQ(frame.fg[3], "....WWW...");
}

TEST(BubbleScene, AGlassBubbleHasNoPointerColour) {
  BubbleScene s;
  const NodeId b = s.bubble(box(0, 0, 6, 3), "glass");
  // The colour is read from the backgrounds of the parts, and "glass" has none. No sync is needed,
  // as the set's name is read from the node directly.
  EXPECT_EQ(gui::frame_colour(s.node(b), s.resources.get()), std::nullopt);
  s.set_set(b, "paper");
  EXPECT_EQ(gui::frame_colour(s.node(b), s.resources.get()), white);
}

// Parts asked for again follow a new catalog and other resources, never an
// answer kept from before.
TEST(BubbleScene, KeptPartsFollowTheCatalogAndTheResources) {
  BubbleScene s;
  const NodeId b = s.bubble(box(0, 0, 6, 3), "paper");
  // These first requests matter: they give a kept answer the chance to exist, so that the later
  // ones can show it is not reused.
  EXPECT_EQ(gui::frame_colour(s.node(b), s.resources.get()), white);
  EXPECT_TRUE(gui::load_parts("paper", s.resources.get()));
  auto catalog = *s.resources->config<gui::BubbleCatalog>();
  // The name "paper" stays and the files behind it change, so an answer kept by set name alone
  // would still be white.
  catalog.sets["paper"] = catalog.sets["glass"];
  s.resources->insert_config(std::move(catalog));
  EXPECT_EQ(gui::frame_colour(s.node(b), s.resources.get()), std::nullopt);
  // The drawn frame must follow the new catalog as well, not just the direct question.
  EXPECT_EQ(s.frame(6, 3).bg[1], "......");

  // A second set of resources still has the original catalog. The same node and set name must give
  // white here and no colour there, so an answer belongs to the resources it came from.
  auto other = bubble_resources();
  EXPECT_EQ(gui::frame_colour(s.node(b), other.get()), white);
  auto broken = *other->config<gui::BubbleCatalog>();
  // The parts of "paper" were just loaded from these resources; with the broken files behind the
  // name, that success must not be repeated.
  broken.sets["paper"] = broken.sets["broken"];
  other->insert_config(std::move(broken));
  EXPECT_FALSE(gui::load_parts("paper", other.get()));
  // The failure in the other resources must not spread either: here "paper" stands for the "glass"
  // files, which load.
  EXPECT_TRUE(gui::load_parts("paper", s.resources.get()));
}

}  // namespace
}  // namespace gui_test

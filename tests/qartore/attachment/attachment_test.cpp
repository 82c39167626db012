// Attached objects: variant choice, manifests through the cache, rendering
// with the handle point, and composing attached layers around a base.
#include "qartore/attachment/attachment.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qartore/resources/resources.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace {

using namespace qartore;
using namespace qartore::attachment;
using attributes::AttributeValue;
using core::Direction2;
using core::NodeId;

constexpr Direction2 all_facings[] = {Direction2::Right, Direction2::Up, Direction2::Left, Direction2::Down};
constexpr Direction2 right_only[] = {Direction2::Right};

// The attachment types are added on top of the core ones. Tests build their scenes from this
// registry, because `manifest` looks up the variant type's specs in it.
scene::TypeRegistry object_registry() {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
  EXPECT_TRUE(registry);
  EXPECT_TRUE(register_attachment_types(*registry));
  registry->set_context_and_perf({1000, 2}, scene::PerfHooks{});
  return std::move(*registry);
}

// The defaults describe a valid variant, so a case spells out only the leading fields it cares
// about: {8, "right"} leaves the handle at zero, the layer at 0 and the sprite path in place.
struct Variant {
  std::int32_t scale = 4;
  const char* facing = "right";
  core::Vec2f handle{};
  std::int32_t layer = 0;
  const char* sprite = "sprites/item.ans";
};

// A manifest scene: a page holding the asset node and a preview node whose
// children are the variants.
scene::Scene manifest(const scene::TypeRegistry& registry, const std::vector<Variant>& variants, bool with_asset = true) {
  // Variants are added in list order, so a test can show that the loaded order does not depend on
  // the order in the manifest. Without the asset node the scene is still well formed, but
  // from_scene refuses it.
  scene::Scene scene;
  const NodeId page = *scene.add_node(scene.root(), {}, {});
  if (with_asset) {
    EXPECT_TRUE(scene.add_typed_node(page, attachment_asset_type(), {}, {}, {}));
  }
  const NodeId preview = *scene.add_node(page, {}, {});
  for (const Variant& v : variants) {
    // The node gets the specs registered for its type. The lookup is dereferenced unchecked, so
    // the registry must already hold the attachment types, as the one from object_registry does.
    const auto id = scene.add_typed_node(preview, attachment_variant_type(), {}, {{0, 0, 0}, {1, 1, 1}},
                                         registry.node_type(attachment_variant_type())->specs);
    EXPECT_TRUE(id);
    // The scale, handle, facing and sprite path are attributes, while the layer is a property of
    // the node itself and has its own setter.
    scene::SceneNode& node = *scene.node_mut(*id);
    EXPECT_TRUE(node.set_attribute(attr_object_scale(), AttributeValue(v.scale)));
    EXPECT_TRUE(node.set_attribute(attr_object_handle(), AttributeValue(v.handle)));
    EXPECT_TRUE(node.set_attribute(scene::attr_node_direction(), AttributeValue::string(v.facing)));
    EXPECT_TRUE(node.set_attribute(sprite_node::attr_sprite_path(), AttributeValue::string(v.sprite)));
    node.set_layer(v.layer);
  }
  return scene;
}

TEST(AttachedObject, VariantChoiceTiesGoToTheSmallerScale) {
  const auto registry = object_registry();
  auto object = AttachedObject::from_scene(
      manifest(registry, {{8, "right"}, {4, "left"}, {2, "right"}, {4, "right"}}), all_facings);
  ASSERT_TRUE(object) << object.error().message();
  // Variants come back sorted by scale first. The two of scale 4 then put Right before Left,
  // although the manifest lists Left first.
  std::vector<std::pair<std::int32_t, Direction2>> order;
  for (const ObjectVariant& v : object->variants()) order.emplace_back(v.scale, v.direction);
  EXPECT_EQ(order, (std::vector<std::pair<std::int32_t, Direction2>>{
                       {2, Direction2::Right}, {4, Direction2::Right}, {4, Direction2::Left}, {8, Direction2::Right}}));

  // The nearest scale wins among variants of the wanted facing. 3 is one away from both 2 and 4,
  // and 6 is two away from both 4 and 8, so the smaller is chosen each time. 100 and -5 lie
  // outside the range and take the nearest end. No variant faces Up, so nothing is returned, not a
  // variant of another facing.
  const struct {
    float scale;
    Direction2 facing;
    std::optional<std::int32_t> chosen;
  } cases[] = {{3.0f, Direction2::Right, 2},
               {6.0f, Direction2::Right, 4},
               {100.0f, Direction2::Right, 8},
               {-5.0f, Direction2::Right, 2},
               {4.0f, Direction2::Left, 4},
               {4.0f, Direction2::Up, std::nullopt}};
  for (const auto& c : cases) {
    const auto variant = object->variant_for(c.scale, c.facing);
    EXPECT_EQ(variant ? std::optional(variant->scale) : std::nullopt, c.chosen) << c.scale;
    if (variant) {
      EXPECT_EQ(variant->direction, c.facing);
    }
  }
}

TEST(AttachedObject, ManifestFaultsAndTheirTexts) {
  const auto registry = object_registry();
  // Each manifest has one fault. In the second, a valid variant comes before the one with scale 0,
  // so one bad variant is enough to refuse the whole manifest. In the third, "up" is a real
  // direction but is not among the accepted facings in right_only.
  const struct {
    const char* name;
    scene::Scene scene;
    const char* text;
  } cases[] = {
      {"no asset node", manifest(registry, {{4, "right"}}, false), "object manifest has no object.asset node"},
      {"scale 0", manifest(registry, {{4, "right"}, {0, "right"}}), "invalid object variant scale"},
      {"facing not accepted", manifest(registry, {{4, "up"}}), "invalid object variant source direction Up"},
  };
  for (const auto& c : cases) {
    const auto object = AttachedObject::from_scene(c.scene, right_only);
    ASSERT_FALSE(object) << c.name;
    EXPECT_EQ(object.error().message(), c.text) << c.name;
  }
  EXPECT_TRUE(AttachedObject::from_scene(manifest(registry, {}), right_only)) << "no variants is an empty object";
}

// The same kind of manifest as text, for loading through the cache. The asset and variant nodes
// sit directly beneath the root here, with no page or preview between them. A scale of 0 gives a
// manifest that parses but is refused when the object is built.
std::string variant_json(int scale) {
  return R"({"root": {"node_type": "scene.root", "children": [
    {"node_type": "object.asset"},
    {"node_type": "object.variant", "attributes": {
      "object.scale": {"type": "int", "value": )" +
         std::to_string(scale) + R"(},
      "sprite.path": {"type": "string", "value": "sprites/item.ans"}}}]}})";
}

// Everything a cache lookup needs. The resources own the store, and `store` is only a borrowed
// pointer for adding files and counting reads, so it must not be used after the resources are
// gone.
struct Catalog {
  cache_test::MemoryStore* store = nullptr;
  std::shared_ptr<resources::RenderResources> resources;
  scene::TypeRegistry registry = object_registry();
  AttachmentCache cache;

  Catalog() {
    auto files = std::make_unique<cache_test::MemoryStore>();
    // The pointer has to be taken before the move below, which leaves `files` null.
    store = files.get();
    resources = std::make_shared<resources::RenderResources>(std::move(files), render::OutputColorMode::Truecolor);
    registry.set_resources(resources);
  }
  std::shared_ptr<const AttachedObject> get(const std::string& path, std::span<const Direction2> accepted = right_only) {
    return cache.get(*resources, registry, path, accepted);
  }
};

TEST(AttachmentCache, LoadsOncePerKeyAndReportsABrokenManifestOnce) {
  Catalog catalog;
  catalog.store->add("accessories/hat.json", variant_json(2));
  catalog.store->add("accessories/broken.json", variant_json(0));

  const auto hat = catalog.get("accessories/hat.json");
  ASSERT_TRUE(hat);
  // Comparing shared pointers compares addresses, so this holds only if both calls return the same
  // object, not merely an equal one.
  EXPECT_EQ(catalog.get("accessories/hat.json"), hat) << "shared, not built again";

  testing::internal::CaptureStderr();
  EXPECT_EQ(catalog.get("accessories/broken.json"), nullptr);
  // Counted after the first failed load. From here the second request for the broken manifest adds
  // no read, the first for the missing one adds one, and its repeat adds none, which gives reads +
  // 1.
  const int reads = catalog.store->reads;
  EXPECT_EQ(catalog.get("accessories/broken.json"), nullptr);
  EXPECT_EQ(catalog.get("accessories/missing.json"), nullptr);
  EXPECT_EQ(catalog.get("accessories/missing.json"), nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(catalog.store->reads, reads + 1) << "the broken manifest is not read again; the missing one once";
  EXPECT_EQ(said, "qartore attachment: invalid object variant scale\n"
                  "qartore attachment: missing asset: accessories/missing.json\n")
      << "each reported once";

  // Another set of accepted facings is another key: everything is loaded anew.
  testing::internal::CaptureStderr();
  // `hat` still holds the old object, so its address can't be reused and the inequality below
  // really means a new object. The captured output is thrown away, since this step makes no claim
  // about it.
  const auto again = catalog.get("accessories/hat.json", all_facings);
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(again);
  EXPECT_NE(again, hat);
  // Only the new hat entry counts. What was cached under right_only went when the accepted facings
  // changed.
  EXPECT_EQ(catalog.cache.size(), 1u);
  catalog.cache.clear();
  EXPECT_EQ(catalog.cache.size(), 0u);
}

TEST(AttachedObject, RendersWithItsHandlePoint) {
  Catalog catalog;
  // Nine different characters in a 3 by 3 picture, so a wrong mirroring shows in the rows. The
  // expected rows move the characters but never swap one for another.
  catalog.store->add("sprites/item.ans", "X#+\n*O=\n8HI");
  // The handle is mirrored with the picture, which is 3 cells wide and high. FlipX gives x = 3 -
  // 1.5 = 1.5, the same value because the handle is at the middle. Both also gives y = 3 - 2.25 =
  // 0.75.
  const struct {
    glyph::GlyphTransform transform;
    core::Vec2f handle;
    std::vector<std::string> rows;
  } cases[] = {
      {glyph::GlyphTransform::None, {1.5f, 2.25f}, {"X#+", "*O=", "8HI"}},
      {glyph::GlyphTransform::FlipX, {1.5f, 2.25f}, {"+#X", "=O*", "IH8"}},
      {glyph::GlyphTransform::Both, {1.5f, 0.75f}, {"IH8", "=O*", "+#X"}},
  };
  // The manifest passed in is a temporary, so later lookups of the variant's node go through
  // object->scene().
  const auto object = AttachedObject::from_scene(manifest(catalog.registry, {{4, "right", {1.5f, 2.25f}, 2}}),
                                                 right_only);
  ASSERT_TRUE(object);
  const ObjectVariant variant = object->variants().front();
  // The handle's whole part moves the sprite; its fraction stays in the point.
  const auto request = render_object_variant(*object->scene().node(variant.node), catalog.registry.render_context());
  ASSERT_TRUE(request);
  // The handle (1.5, 2.25) has the whole part (1, 2), and the sprite is moved back by that much.
  // The fraction left over is (0.5, 0.25).
  EXPECT_EQ(request->offset, (core::Vec2i{-1, -2}));
  for (const auto& c : cases) {
    const auto rendered = object->render(variant, c.transform, catalog.registry, catalog.registry.render_context());
    ASSERT_TRUE(rendered);
    EXPECT_EQ(frame_rows(rendered->buffer), c.rows);
    EXPECT_EQ(rendered->handle, c.handle) << static_cast<int>(c.transform);
    // The variant's layer is 2, which comes out as depth 2000 whichever transform is applied.
    EXPECT_EQ(rendered->depth.value, 2000);
  }
}

// A solid picture of one letter with no background colour, so that frame_rows shows which picture
// won each cell.
render::Buffer filled(std::int32_t width, std::int32_t height, const char* letter) {
  auto buffer = render::Buffer::make(width, height);
  EXPECT_TRUE(buffer);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      EXPECT_TRUE(buffer->write_cell(x, y, render::Cell::narrow(letter, render::Color{255, 255, 255}, std::nullopt, 0)));
    }
  }
  return std::move(*buffer);
}

TEST(AttachmentLayers, ClippedAndUnclippedComposition) {
  const render::Buffer base = filled(10, 4, "b");
  // The 3 by 3 layer starts at (-2, -1), so it covers columns -2 to 0 and rows -1 to 1. Clipped to
  // the base, only column 0 of the first two rows is left.
  std::vector<AttachmentLayer> layers{{filled(3, 3, "L"), {-2, -1}, {1000}}};

  render::Buffer clipped = base;
  compose_attached_layers(clipped, layers);
  EXPECT_EQ(frame_rows(clipped), (std::vector<std::string>{"Lbbbbbbbbb", "Lbbbbbbbbb", "bbbbbbbbbb", "bbbbbbbbbb"}));

  const auto unclipped = compose_attached_layers_unclipped(base, layers);
  ASSERT_TRUE(unclipped);
  // The second value is where the result's top left corner lies in base coordinates. The result
  // spans columns -2 to 9 and rows -1 to 3, so it is 12 by 5, and the dots are cells that neither
  // picture covers.
  EXPECT_EQ(unclipped->second, (core::Vec2i{-2, -1}));
  EXPECT_EQ(frame_rows(unclipped->first),
            (std::vector<std::string>{"LLL.........", "LLLbbbbbbbbb", "LLLbbbbbbbbb", "..bbbbbbbbbb", "..bbbbbbbbbb"}));
}

TEST(AttachmentLayers, DepthOrdersLayersAroundTheBase) {
  const render::Buffer base = filled(3, 1, "b");
  render::Buffer under = base;
  // The base counts as depth 0, so a layer with a negative depth is hidden wherever the base has a
  // cell.
  compose_attached_layers(under, {{filled(2, 1, "U"), {0, 0}, {-1000}}});
  EXPECT_EQ(frame_rows(under), (std::vector<std::string>{"bbb"})) << "beneath the base";

  render::Buffer equal = base;
  // X covers columns 0 and 1, Y covers columns 1 and 2. They meet in column 1, where the later one
  // in the list wins.
  compose_attached_layers(equal, {{filled(2, 1, "X"), {0, 0}, {5}}, {filled(2, 1, "Y"), {1, 0}, {5}}});
  EXPECT_EQ(frame_rows(equal), (std::vector<std::string>{"XYY"})) << "equal depths in list order";

  render::Buffer sorted = base;
  // The same overlap with different depths. X has the higher value, 9 against 5, so it wins column
  // 1 although it comes first in the list.
  compose_attached_layers(sorted, {{filled(2, 1, "X"), {0, 0}, {9}}, {filled(2, 1, "Y"), {1, 0}, {5}}});
  EXPECT_EQ(frame_rows(sorted), (std::vector<std::string>{"XXY"})) << "the deeper layer on top";
}

// The unclipped composition paints the base in place of a depth-0 layer at the
// front of the list instead of copying it in: the pictures must not differ.
TEST(AttachmentLayers, UnclippedCompositionMatchesTheBaseAsAFrontLayer) {
  // The fixed seed makes a failing round come up again when the same build is rerun, so the round
  // number in the message is enough to find it.
  std::mt19937 random(20261213);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const auto picture = [&](int width, int height) {
    auto buffer = render::Buffer::make(width, height);
    EXPECT_TRUE(buffer);
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        // About a quarter of the cells stay unwritten, so layers beneath show through and the
        // order of painting matters cell by cell.
        if (pick(0, 3) == 0) continue;  // left blank: see-through
        const char* letters[] = {"a", "b", "c", "d"};
        // Built in place: g++ 12 takes a copied-in empty optional colour for an
        // uninitialised read.
        std::optional<render::Color> bg;
        if (pick(0, 1)) bg.emplace(render::Color{static_cast<std::uint8_t>(pick(0, 255)), 0, 0});
        EXPECT_TRUE(buffer->write_cell(x, y, render::Cell::narrow(letters[pick(0, 3)], std::nullopt, bg, pick(-3, 3))));
      }
    }
    return std::move(*buffer);
  };
  // Values on both sides of the base's depth, with 0 listed twice so that ties with the base come
  // up more often. Those ties are where painting the base in place could differ from copying it
  // in.
  constexpr std::int32_t depths[] = {-1000, -1, 0, 0, 1, 5, 1000};
  for (int round = 0; round < 2000; ++round) {
    const render::Buffer base = picture(pick(1, 6), pick(1, 4));
    std::vector<AttachmentLayer> layers;
    for (int n = pick(0, 4); n > 0; --n) {
      // The offsets reach past the base on every side. A layer at x = -5 that is at most 4 wide
      // ends by column -2, so some layers miss the base entirely and leave a gap in the result.
      layers.push_back({picture(pick(1, 4), pick(1, 3)), {pick(-5, 8), pick(-4, 6)}, {depths[pick(0, 6)]}});
    }

    std::vector<AttachmentLayer> old = layers;
    // The base must go in at the front: equal depths keep list order, so it then lies beneath
    // every layer that also has depth 0.
    old.insert(old.begin(), AttachmentLayer{base, {0, 0}, {0}});
    // Starts from the base and grows to take in each layer, so the origin is never greater than
    // zero in either direction.
    core::Rect2i bounds{{0, 0}, base.size()};
    for (const AttachmentLayer& layer : old) bounds = bounds.union_with({layer.position, layer.buffer.size()});
    auto expected = render::Buffer::make(bounds.size.width, bounds.size.height);
    ASSERT_TRUE(expected);
    // Moves everything so that the bounds start at (0, 0). With an origin of (-2, -1), the base
    // goes to (2, 1). This must wait until the bounds are complete, since they are measured in the
    // unshifted positions.
    for (AttachmentLayer& layer : old) layer.position = layer.position - bounds.origin;
    resolve_attachment_layers(*expected, old);

    const auto composed = compose_attached_layers_unclipped(base, layers);
    ASSERT_TRUE(composed) << "round " << round;
    EXPECT_EQ(composed->second, bounds.origin) << "round " << round;
    EXPECT_EQ(composed->first, *expected) << "round " << round;
  }
}

}  // namespace

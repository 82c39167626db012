// Snake accessories: reading a snake's list, placing and composing the
// accessory layers through the thread's catalog, the preview node, and the
// authored manifests.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "qarto/accessory/accessory.hpp"
#include "qarto/accessory/catalog.hpp"
#include "qarto/accessory/layers.hpp"
#include "qarto/accessory/preview.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/skins/chonker.hpp"
#include "qartore/attachment/cache.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/scene/graph.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/scoped_env.hpp"

namespace qarto::accessory {
namespace {

namespace fs = std::filesystem;
using qartore::assets::AssetPath;
using qartore::attributes::AttributeValue;
using qartore::core::Direction2;
using qartore::core::Vec2i;
using qartore::render::Buffer;
using qartore::render::frame_rows;

const bool installed = (game_resources::install(), true);

std::vector<AssetPath> paths(std::initializer_list<const char*> texts) {
  std::vector<AssetPath> out;
  for (const char* text : texts) out.push_back(AssetPath::make(text).value());
  return out;
}

// A scene holding one node of a made-up type that wears accessories.
struct Wearer {
  qartore::scene::Scene scene;
  qartore::core::NodeId node;
  Wearer() {
    node = *scene.add_typed_node(scene.root(), qartore::attributes::NodeTypeId("test.snake"), {}, {},
                                 snake_accessory_attributes());
  }
  qartore::scene::SceneNode& get() { return *scene.node_mut(node); }
};

TEST(SnakeAccessories, OnlyValidAssetPathsAreKeptInOrder) {
  Wearer wearer;
  EXPECT_TRUE(snake_accessories_from_node(wearer.get()).empty());
  using qartore::attributes::KindIndex;
  ASSERT_TRUE(wearer.get().set_attribute(
      attr_snake_accessories(),
      AttributeValue::list(KindIndex::String,
                           {AttributeValue::string("accessories/queen-crown.json"),
                            AttributeValue::string("../accessories/king-crown.json"),
                            AttributeValue::string("/accessories/hat-dot.json"), AttributeValue::string(""),
                            AttributeValue::string("accessories\\hat-dot.json"),
                            AttributeValue::string("accessories/king-crown.json")})));
  EXPECT_EQ(snake_accessories_from_node(wearer.get()),
            paths({"accessories/queen-crown.json", "accessories/king-crown.json"}));
}

TEST(AccessoryLayers, AHalfRowLeansTowardTheTail) {
  struct Case {
    float row;
    Direction2 heading;
    std::int32_t expected;
  };
  const Case cases[] = {
      {3.5f, Direction2::Down, 3}, {3.5f, Direction2::Up, 4},      {3.5f, Direction2::Left, 3},
      {3.5f, Direction2::Right, 4}, {3.50005f, Direction2::Down, 3}, {3.5002f, Direction2::Down, 4},
      {2.4f, Direction2::Up, 2},    {-0.5f, Direction2::Down, -1},  {-0.5f, Direction2::Up, 0},
      {-2.5f, Direction2::Left, -3}, {NAN, Direction2::Up, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layer_row(c.row, c.heading), c.expected) << c.row << " heading " << static_cast<int>(c.heading);
  }
}

// An asset folder laid over the built-in files, used by a thread of its own
// (whose resources are built over it).
class TestAssets {
 public:
  TestAssets() : root_(fs::temp_directory_path() / ("qarto-accessory-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    // A one-cell dot, handle (0, 0), for right and up; an object with a left
    // variant only.
    write("sprites/test-dot/right/0.ans", "x");
    write("sprites/test-dot/up/0.ans", "y");
    write("sprites/test-dot/left/0.ans", "z");
    write("accessories/dot.json", manifest({"right", "up"}));
    write("accessories/left-only.json", manifest({"left"}));
  }
  ~TestAssets() { fs::remove_all(root_); }

  // Runs `f` on a new thread whose resources read this folder first.
  template <typename F>
  void run(F&& f) const {
    qartore::testing_env::ScopedEnv env("QARTO_ASSETS_DIR", root_.c_str());
    std::thread(std::forward<F>(f)).join();
  }

 private:
  static std::string manifest(std::initializer_list<const char*> facings) {
    std::string variants;
    for (const char* facing : facings) {
      if (!variants.empty()) variants += ",";
      variants += std::string(R"({"node_type": "object.variant", "attributes": {
        "node.direction": {"type": "string", "value": ")") + facing + R"("},
        "object.scale": {"type": "int", "value": 1},
        "sprite.path": {"type": "string", "value": "sprites/test-dot"}}})";
    }
    return R"({"root": {"node_type": "scene.root", "children": [{"node_type": "object.asset"}, )" + variants + "]}}";
  }
  void write(const std::string& path, const std::string& text) const {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
  }

  fs::path root_;
};

TEST(AccessoryLayers, PlacedOnTheMountByFacing) {
  TestAssets assets;
  assets.run([] {
    struct Case {
      Direction2 heading;
      std::string glyph;  // the variant drawn
      Vec2i position;
    };
    // Mount (5.5, 3.5), handle (0, 0): the half row leans toward the tail,
    // or toward the head's middle heading sideways. Heading down or left the
    // picture is turned half round (its glyph mirrored) and its handle with
    // it, to (1, 1): row 2.5.
    const Case cases[] = {{Direction2::Up, "y", {5, 4}},
                          {Direction2::Down, "ʎ", {4, 2}},
                          {Direction2::Left, "x", {4, 2}},
                          {Direction2::Right, "x", {5, 4}}};
    for (const Case& c : cases) {
      const auto layers = accessory_layers({5.5f, 3.5f, 1.0f, c.heading}, paths({"accessories/dot.json"}), 0);
      ASSERT_EQ(layers.size(), 1u) << static_cast<int>(c.heading);
      EXPECT_EQ(layers[0].position, c.position) << static_cast<int>(c.heading);
      EXPECT_EQ(frame_rows(layers[0].buffer), std::vector<std::string>{c.glyph});
    }
    // A left-facing object, a missing one and an invalid manifest draw nothing;
    // the rest still draw, in path order.
    const auto layers = accessory_layers(
        {5.5f, 3.5f, 1.0f, Direction2::Left},
        paths({"accessories/left-only.json", "accessories/none.json", "accessories/dot.json",
               "sprites/test-dot/up/0.ans"}),
        0);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(frame_rows(layers[0].buffer), std::vector<std::string>{"x"});
  });
}

TEST(AccessoryLayers, WithoutACatalogThereAreNone) {
  std::thread([] {
    render::set_resources_builder(nullptr);
    const bool none = accessory_layers({5, 5, 4, Direction2::Right}, paths({"accessories/king-crown.json"}), 0).empty();
    game_resources::install();
    EXPECT_TRUE(none);
  }).join();
}

// A straight snake heading `d`, `width` cells wide, drawn on a fitted canvas
// with its mount on that canvas.
struct DrawnSnake {
  Buffer buffer;
  AccessoryMount mount;
};
DrawnSnake snake(std::int32_t width, Direction2 d) {
  std::vector<Vec2i> cells;
  const Vec2i back = qartore::core::step(qartore::core::opposite(d));
  for (std::int32_t i = 0; i < 4 + width; ++i) cells.push_back(Vec2i{back.x * i, back.y * i});
  skins::Chonker c;
  c.cells = cells;
  c.appearance = {1, skins::SnakeSkin::Blocks, false};
  c.width = static_cast<float>(width);
  c.length = static_cast<float>(cells.size() - 1);
  c.heading = d;
  auto drawn = c.render_to_buffer().value();
  const auto mount = c.head_mount().value();
  return {std::move(drawn.buffer),
          {mount.x - 2.0f * static_cast<float>(drawn.origin.x), mount.y - static_cast<float>(drawn.origin.y),
           static_cast<float>(width), d}};
}

TEST(AccessoryComposition, UnclippedGrowsThePictureAndSaysWhereTheSnakeWent) {
  // The hat (4 by 2, handle (3, 1.5)) on a mount at the picture's top edge
  // reaches one column left of it and two rows above.
  const Buffer base =
      qartore::render::BufferBuilder::filled(6, 2, qartore::render::Cell::narrow("s", std::nullopt, std::nullopt, 0))
          .value()
          .into_buffer();
  const AccessoryMount mount{2.0f, 0.0f, 1.0f, Direction2::Right};
  const auto composed = compose_accessories_unclipped(base, mount, paths({"accessories/hat-dot.json"}), 0);
  ASSERT_TRUE(composed);
  EXPECT_EQ(composed->second, (Vec2i{1, 2}));
  const std::vector<std::string> hat{
      "▄▀▀▄...",
      "▀▀▀▀...",
      ".ssssss",
      ".ssssss",
  };
  EXPECT_EQ(frame_rows(composed->first), hat);

  // Without accessories the picture comes back as it was.
  const auto bare = compose_accessories_unclipped(base, mount, {}, 0);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->first, base);
  EXPECT_EQ(bare->second, (Vec2i{0, 0}));
}

TEST(AccessoryComposition, CrownedSnakes) {
  // Width 2 heading right: the small crown on the back of the head.
  const std::vector<std::string> width_two_right{
      "................................",
      "................................",
      "................................",
      "................................",
      "..........▄▄▄    ▄▀▀▄▄..........",
      "..........▀▀▀    ▀▀▀▀▀..........",
      "................................",
      "................................",
      "................................",
      "................................",
      "................................",
  };
  // Width 4 heading up: the crown with its cut sapphire (the overlay's ◆)
  // toward the front, the eyes free above it.
  const std::vector<std::string> width_four_up{
      "..................................",
      "..................................",
      "..................................",
      "..................................",
      "..................................",
      "..................................",
      ".............▄▀▀ ▀▄...............",
      "............  ▀  ▀  ..............",
      "............ ▄▀◆▀▀▄ ..............",
      "............▀▀▀▀▀▀▀▀..............",
      "............▄▀▀▀▀▀▀▄..............",
      ".............▀▀  ▀▀...............",
      "..............    ................",
      "...............  .................",
      "..................................",
      "..................................",
      "..................................",
      "..................................",
      "..................................",
      "..................................",
      "..................................",
      "..................................",
      "..................................",
      "..................................",
  };
  // Width 1 heading left: the crown glyph rides on the neck behind the eyes.
  const std::vector<std::string> width_one_left{
      "..........................",
      "..........................",
      "..........................",
      "..........................",
      "........👀+♛  ▄   ▄........",
      "..........................",
      "..........................",
      "..........................",
      "..........................",
  };
  const struct {
    std::int32_t width;
    Direction2 heading;
    const std::vector<std::string>& frame;
  } cases[] = {{2, Direction2::Right, width_two_right}, {4, Direction2::Up, width_four_up},
               {1, Direction2::Left, width_one_left}};
  for (const auto& c : cases) {
    const DrawnSnake s = snake(c.width, c.heading);
    const auto composed = compose_accessories_unclipped(s.buffer, s.mount, paths({"accessories/king-crown.json"}), 0);
    ASSERT_TRUE(composed);
    // The fitted canvas leaves room around the head: nothing grows.
    EXPECT_EQ(composed->second, (Vec2i{0, 0}));
    EXPECT_EQ(frame_rows(composed->first), c.frame) << "width " << c.width;
    // The clipped form draws the same inside the picture.
    Buffer clipped = s.buffer;
    compose_accessories(clipped, s.mount, paths({"accessories/king-crown.json"}), 0);
    EXPECT_EQ(frame_rows(clipped), c.frame) << "width " << c.width;
  }
}

TEST(AuthoredAccessories, EachManifestLoadsWithAllItsVariants) {
  using qartore::attachment::ObjectVariant;
  struct Case {
    const char* path;
    std::vector<std::pair<std::int32_t, Direction2>> variants;  // in the object's order
  };
  const auto R = Direction2::Right;
  const auto U = Direction2::Up;
  const Case cases[] = {
      {"accessories/hat-dot.json", {{1, R}, {1, U}}},
      {"accessories/king-crown.json",
       {{1, R}, {1, U}, {2, R}, {2, U}, {4, R}, {4, U}, {6, R}, {6, U}, {7, R}, {7, U}, {8, R}, {8, U}}},
      {"accessories/queen-crown.json", {{1, R}, {1, U}, {2, R}, {2, U}, {4, R}, {4, U}, {6, R}, {8, R}, {8, U}}},
  };
  render::with_render_resources([&](qartore::resources::RenderResources& resources) {
    const auto* catalog = resources.config<AttachmentCatalog>();
    ASSERT_NE(catalog, nullptr);
    for (const Case& c : cases) {
      const auto object = qartore::attachment::load_attached_object(resources.assets(), catalog->registry(), c.path,
                                                                    std::vector{R, U});
      ASSERT_TRUE(object) << c.path << ": " << object.error().message();
      std::vector<std::pair<std::int32_t, Direction2>> found;
      for (const ObjectVariant& v : object->variants()) found.emplace_back(v.scale, v.direction);
      EXPECT_EQ(found, c.variants) << c.path;
      // Every variant draws, facing its own way and turned half round.
      qartore::renderer::RenderContext context;
      context.resources = &resources;
      for (const ObjectVariant& v : object->variants()) {
        for (const auto transform : {qartore::glyph::GlyphTransform::None, qartore::glyph::GlyphTransform::Both}) {
          EXPECT_TRUE(object->render(v, transform, catalog->registry(), context)) << c.path << " scale " << v.scale;
        }
      }
    }
  });
}

// A preview node of the given size and facing, with its declared defaults
// (head (8, 5), width 4, skin "blocks", variant 0) unless `bare`.
struct Preview {
  qartore::scene::Scene scene;
  qartore::core::NodeId node;
  Preview(std::int32_t w, std::int32_t h, const char* facing, bool bare = false) {
    node = *scene.add_typed_node(scene.root(), accessory_preview_type(), {}, {{0, 0, 0}, {w, h, 1}},
                                 bare ? std::vector<qartore::attributes::AttributeSpec>{}
                                      : accessory_preview_attributes());
    EXPECT_TRUE(get().set_attribute(qartore::scene::attr_node_direction(), AttributeValue::string(facing)));
  }
  qartore::scene::SceneNode& get() { return *scene.node_mut(node); }
  std::optional<std::vector<std::string>> frame() {
    const auto request = render_preview(get(), {});
    if (!request) return std::nullopt;
    return frame_rows(*request->buffer);
  }
};

TEST(AccessoryPreview, DrawsASampleSnakeAcrossTheNode) {
  // Heading right from the declared head (8, 5): the body runs left, four
  // cells wide, cut by the node's bounds.
  Preview right(16, 6, "right");
  const std::vector<std::string> right_frame{
      "................",
      "................",
      "................",
      "     ▀    ▄.....",
      "        ▀  ▀....",
      "       ▀▀ ▀▀....",
  };
  EXPECT_EQ(right.frame(), right_frame);
  // Without a head attribute the head is the node's middle (5, 4); heading up
  // the body runs down.
  Preview up(10, 8, "up", true);
  const std::vector<std::string> up_frame{
      "..........",
      "..........",
      ".▄▀▀ ▀▄...",
      "  ▀  ▀  ..",
      "        ..",
      " ▀      ..",
      "        ..",
      "        ..",
  };
  EXPECT_EQ(up.frame(), up_frame);
}

TEST(AccessoryPreview, EdgeCases) {
  // 4 by 2 still gets six cells on a 4 by 4 pixel canvas; most fall outside.
  Preview small(4, 2, "left", true);
  const auto small_request = render_preview(small.get(), {});
  ASSERT_TRUE(small_request);
  EXPECT_EQ(small_request->buffer->width(), 4);
  EXPECT_EQ(small_request->buffer->height(), 2);

  // An unknown skin draws the blocks skin.
  Preview tube(16, 6, "right");
  ASSERT_TRUE(tube.get().set_attribute(attr_accessory_preview_skin(), AttributeValue::string("tube")));
  Preview blocks(16, 6, "right");
  const auto tube_request = render_preview(tube.get(), {});
  const auto blocks_request = render_preview(blocks.get(), {});
  ASSERT_TRUE(tube_request && blocks_request);
  EXPECT_TRUE(std::ranges::equal(tube_request->buffer->cells(), blocks_request->buffer->cells()));

  // No area, or a canvas too large for a picture: nothing.
  for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-2, 3}, std::pair{100000, 100000},
                             std::pair{2000000000, 1}}) {
    Preview empty(w, h, "right");
    EXPECT_FALSE(render_preview(empty.get(), {})) << w << "x" << h;
  }
}

TEST(AccessoryPreview, RegisteredAfterTheAttachmentTypes) {
  auto registry = qartore::scene::TypeRegistry::with_core_types_and_page_attributes({});
  ASSERT_TRUE(registry);
  ASSERT_TRUE(register_accessory_types(*registry));
  const auto* preview = registry->node_type(accessory_preview_type());
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->label, "accessory preview");
  EXPECT_EQ(preview->render, render_preview);
  EXPECT_EQ(preview->specs, accessory_preview_attributes());
  EXPECT_NE(registry->node_type(qartore::attributes::NodeTypeId("object.variant")), nullptr);
  // A second registration is refused by the first type it meets.
  EXPECT_FALSE(register_accessory_types(*registry));
}

// The pixels a picture paints (two a cell), as a box in its owner's pixels;
// a cell of any other glyph paints both of its pixels.
struct PixelBox {
  std::int32_t left = std::numeric_limits<std::int32_t>::max(), right = std::numeric_limits<std::int32_t>::min();
  std::int32_t top = std::numeric_limits<std::int32_t>::max(), bottom = std::numeric_limits<std::int32_t>::min();
};
PixelBox painted(const Buffer& buffer, Vec2i at) {
  PixelBox box;
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    for (std::int32_t x = 0; x < buffer.width(); ++x) {
      const qartore::render::Cell& cell = *buffer.get(x, y);
      const auto text = cell.glyph.text();
      if (!text) continue;
      bool upper = true, lower = true;
      if (*text == "▀") upper = cell.fg.has_value(), lower = cell.bg.has_value();
      else if (*text == "▄") upper = cell.bg.has_value(), lower = cell.fg.has_value();
      else if (*text == " ") upper = lower = cell.bg.has_value();
      for (const std::int32_t half : {0, 1}) {
        if (!(half == 0 ? upper : lower)) continue;
        box.left = std::min(box.left, at.x + x), box.right = std::max(box.right, at.x + x);
        box.top = std::min(box.top, 2 * (at.y + y) + half), box.bottom = std::max(box.bottom, 2 * (at.y + y) + half);
      }
    }
  }
  return box;
}

// Every width in every heading wears the crown on its head, within the
// body's breadth, and a snake heading left or down wears it as the same
// snake heading right or up turned half round: as far in from the flank it
// sits on. (A width-3 snake heading left once wore it two pixels below its
// body; a width-7 snake once wore the width-8 crown, a pixel wider than its
// head.)
TEST(AccessoryComposition, EveryWidthAndHeadingWearsTheCrownOnItsHead) {
  for (std::int32_t width = 1; width <= 8; ++width) {
    std::map<Direction2, std::int32_t> inset;  // pixels from the flank the crown sits on
    for (const Direction2 d : qartore::core::all_directions) {
      SCOPED_TRACE("width " + std::to_string(width) + " heading " + std::to_string(static_cast<int>(d)));
      const DrawnSnake s = snake(width, d);
      const auto layers = accessory_layers(s.mount, paths({"accessories/king-crown.json"}), 0);
      ASSERT_EQ(layers.size(), 1u);
      const PixelBox body = painted(s.buffer, {0, 0});
      const PixelBox crown = painted(layers[0].buffer, layers[0].position);
      EXPECT_TRUE(crown.left <= body.right && crown.right >= body.left && crown.top <= body.bottom &&
                  crown.bottom >= body.top)
          << "the crown is off the body";
      if (width > 1) {
        const bool across_rows = d == Direction2::Right || d == Direction2::Left;
        EXPECT_TRUE(across_rows ? crown.top >= body.top && crown.bottom <= body.bottom
                                : crown.left >= body.left && crown.right <= body.right)
            << "the crown is wider than the head";
      }
      // Seen from above, on the left flank: above a snake heading right.
      switch (d) {
        case Direction2::Right: inset[d] = crown.top - body.top; break;
        case Direction2::Left: inset[d] = body.bottom - crown.bottom; break;
        case Direction2::Up: inset[d] = crown.left - body.left; break;
        case Direction2::Down: inset[d] = body.right - crown.right; break;
      }
    }
    EXPECT_EQ(inset[Direction2::Left], inset[Direction2::Right]) << "width " << width;
    // A thin snake's crown is one narrow glyph in a two-column cell.
    EXPECT_NEAR(inset[Direction2::Down], inset[Direction2::Up], width == 1 ? 1 : 0) << "width " << width;
  }
}

}  // namespace
}  // namespace qarto::accessory

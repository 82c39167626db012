// The development galleries drawn as the game draws them: every bubble set
// pointing its tail four ways, the grid boards and the other table pieces;
// and the shipped tail presets as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "qarto/assets/embedded.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/registry/registry.hpp"
#include "qarto/render/resources.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/scene/document.hpp"
#include "qartore/scene/serialization.hpp"
#include "qartore/scene_renderer/renderer.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

using qartore::core::NodeId;

// Runs install() while this file's globals are initialised, before main starts a test. The comma
// operator drops its result and leaves true, so the constant exists only to give the call a place
// at namespace scope. The tests below have no fixture that would do it for them.
const bool gallery_resources_installed = (qarto::game_resources::install(), true);

// A path that is not in the development table gives an empty string and no failure here, so it is
// left to the caller's check of the parsed text to report it with the path.
std::string development_file(std::string_view path) {
  const auto table = qarto::assets::development_asset_table();
  const qarto::assets::EmbeddedAssetStore store(table);
  const auto* entry = store.find(path);
  if (entry == nullptr) return {};
  const auto bytes = table.bytes(*entry);
  // Built from pointer and length, because the bytes need not end in a zero and may contain one.
  // It is a copy, so it stays valid after the local table and store are gone.
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Keeps a scene together with the registry its nodes were built from. Both are needed after
// loading: the registry takes part in every sync and render, and supplies the resources handed to
// the renderer.
struct Gallery {
  qartore::scene::TypeRegistry registry;
  qartore::scene::Scene scene;

  // Builds a new registry and scene on each call, so a test that changes or re-syncs its gallery
  // cannot affect another one. The registry has to come first, since the JSON is turned into nodes
  // against it.
  static Gallery load(std::string_view path) {
    auto registry = qarto::registry::full_registry();
    EXPECT_TRUE(registry);
    auto serialized = qartore::scene::SerializedScene::from_json_text(development_file(path));
    EXPECT_TRUE(serialized) << path;
    auto scene = qartore::scene::from_serialized(*registry, *serialized);
    EXPECT_TRUE(scene) << path;
    // Aggregate initialisation follows the order of the fields, registry then scene. Both locals
    // are moved from here, so everything after this line must go through gallery.
    Gallery gallery{std::move(*registry), std::move(*scene)};
    // Composites are synced once before the gallery is handed out. The tests rely on this: they
    // take the content version after load and expect a further sync to leave it as it is.
    EXPECT_TRUE(qartore::scene::sync_composites(gallery.scene, gallery.registry));
    return gallery;
  }

  // Draws the subtree under the named node into a frame of w by h cells, so one row of a gallery
  // can be drawn without the rest. The renderer is local, so nothing carries over from an earlier
  // draw and the same scene can be drawn repeatedly.
  qartore::renderer::SharedBuffer draw(std::string_view name, std::int32_t w, std::int32_t h) {
    const auto node = scene.find_by_name(name);
    EXPECT_TRUE(node) << name;
    qartore::renderer::Renderer renderer;
    renderer.begin_frame();
    qartore::renderer::RenderContext context;
    // A bare pointer that owns nothing; the gallery's registry outlives this call. Every node
    // asked about gets a copy of this one context, with its other fields at their defaults.
    context.resources = registry.resources().get();
    auto frame = renderer.render_scene(scene, registry, *node, w, h, [&](NodeId) { return context; });
    // Closes the frame opened by begin_frame above. The returned buffer is read by callers after
    // this renderer has been destroyed.
    renderer.end_frame();
    return frame;
  }
  // The drawn characters only, one string for each row; colours are not part of the comparison.
  // With no frame it returns no rows, so the caller's comparison fails with a readable difference
  // and no null buffer is dereferenced.
  std::vector<std::string> glyphs(std::string_view name, std::int32_t w, std::int32_t h) {
    const auto frame = draw(name, w, h);
    return frame ? qartore::render::frame_rows(*frame) : std::vector<std::string>{};
  }
};

TEST(BubbleGallery, LoadsAndSyncsInEveryColourMode) {
  for (const auto mode : qartore::render::all_output_color_modes) {
    // Set before loading, so that the sync inside load runs in this mode as well as the draw.
    qarto::render::resources()->set_color_mode(mode);
    Gallery gallery = Gallery::load("gui/bubble_gallery.json");
    // The same width as one set's row in EachSetPointsFourWays and four times its height: 4 × 12 =
    // 48. Only the presence of a frame is checked here; its characters are compared in that test.
    const auto frame = gallery.draw("gallery", 96, 48);
    ASSERT_TRUE(frame);
    // A second sync finds everything in step.
    const std::uint64_t version = gallery.scene.content_version();
    ASSERT_TRUE(qartore::scene::sync_composites(gallery.scene, gallery.registry));
    // An unchanged version shows that the second sync wrote nothing to the scene, which comparing
    // two drawings could miss.
    EXPECT_EQ(gallery.scene.content_version(), version);
  }
  // The resources are shared by all tests in the process, so the loop's last mode would otherwise
  // stay in force. GridBoardGallery sets no mode of its own.
  qarto::render::resources()->set_color_mode(qartore::render::OutputColorMode::Truecolor);
}

// Each row: the bubble pointing up, right, down and left at a target cell.
const std::map<std::string, std::vector<std::string>> expected_rows{
    {"speech",
     {
         "................................................................................................",
         "................................................................................................",
         "..........𜺠█𜺣...................................................................................",
         "....▗▄▄▄▄▄𜺫🮂𜺨▄▄▄▄▄▄▖........▗▄▄▄▄▄▄▄▄▄▄▄▄▄▄▖........▗▄▄▄▄▄▄▄▄▄▄▄▄▄▄▖........▗▄▄▄▄▄▄▄▄▄▄▄▄▄▄▖....",
         "....▐ Hello there! ▌........▐ Hello there! ▌........▐ Hello there! ▌........▐ Hello there! ▌....",
         "....▐              ▌........▐              ▐𜵮𜴳......▐              ▌......𜴳𜶪▌              ▌....",
         "....▐              ▌........▐              ▌........▐              ▌........▐              ▌....",
         "....▐              ▌........▐              ▌........▐              ▌........▐              ▌....",
         "....▝▀▀▀▀▀▀▀▀▀▀▀▀▀▀▘........▝▀▀▀▀▀▀▀▀▀▀▀▀▀▀▘........▝▀▀▀▀▀𜺠▂𜺣▀▀▀▀▀▀▘........▝▀▀▀▀▀▀▀▀▀▀▀▀▀▀▘....",
         "..........................................................𜺫█𜺨...................................",
         "................................................................................................",
         "................................................................................................",
     }},
    {"cloud",
     {
         "................................................................................................",
         "............•...................................................................................",
         "...........●....................................................................................",
         "......▄▄▄▀▀▄▄▀▀▄▄▄............▄▄▄▀▀▄▄▀▀▄▄▄............▄▄▄▀▀▄▄▀▀▄▄▄............▄▄▄▀▀▄▄▀▀▄▄▄......",
         ".....              ..........              ....•.....              .....•....              .....",
         "....▄▀  Hmm...    ▀▄........▄▀  Hmm...    ▀▄.●......▄▀  Hmm...    ▀▄......●.▄▀  Hmm...    ▀▄....",
         "....▀▀  apples?   ▀▀........▀▀  apples?   ▀▀........▀▀  apples?   ▀▀........▀▀  apples?   ▀▀....",
         ".....              ..........              ..........              ..........              .....",
         "......▀▀▀▀▀▀▀▀▀▀▀▀............▀▀▀▀▀▀▀▀▀▀▀▀............▀▀▀▀▀▀▀▀▀▀▀▀............▀▀▀▀▀▀▀▀▀▀▀▀......",
         "...........................................................●....................................",
         "..........................................................•.....................................",
         "................................................................................................",
     }},
    {"wooden_sign",
     {
         "................................................................................................",
         "................................................................................................",
         "................................................................................................",
         "....▄      ▲       ▄........▄              ▄........▄              ▄........▄              ▄....",
         "....  CROSSING      ........  CROSSING      ........  CROSSING      ........  CROSSING      ....",
         "....  ▁▁▁▁▁▁▁▁▁▁▁▁  ........  ▁▁▁▁▁▁▁▁▁▁▁▁  ━▶......  ▁▁▁▁▁▁▁▁▁▁▁▁  ........◀ ▁▁▁▁▁▁▁▁▁▁▁▁  ....",
         "....                ........                ........                ........                ....",
         "....  ▁▁▁▁▁▁▁▁▁▁▁▁  ........  ▁▁▁▁▁▁▁▁▁▁▁▁  ........  ▁▁▁▁▁▁▁▁▁▁▁▁  ........  ▁▁▁▁▁▁▁▁▁▁▁▁  ....",
         "....                ........                ........                ........                ....",
         "........................................................... ....................................",
         "...........................................................▀....................................",
         "................................................................................................",
     }},
    {"portrait_frame",
     {
         "................................................................................................",
         "................................................................................................",
         "................................................................................................",
         "....╔══════════════╗........╔══════════════╗........╔══════════════╗........╔══════════════╗....",
         "....║▕A worm      ▏║........║▕A worm      ▏║........║▕A worm      ▏║........║▕A worm      ▏║....",
         "....║▕            ▏║........║▕            ▏║........║▕            ▏║........║▕            ▏║....",
         "....║▕            ▏║........║▕            ▏║........║▕            ▏║........║▕            ▏║....",
         "....║▕            ▏║........║▕            ▏║........║▕            ▏║........║▕            ▏║....",
         "....╚══════════════╝........╚══════════════╝........╚══════════════╝........╚══════════════╝....",
         "................................................................................................",
         "................................................................................................",
         "................................................................................................",
     }},
};

// Each expected row is four blocks of 24 columns: 4 of margin, a bubble 16 wide and 4 more of
// margin, so the bubbles start at columns 4, 28, 52 and 76 and 4 × 24 = 96. The four
// portrait_frame blocks are identical, as no tail is expected on that set.
TEST(BubbleGallery, EachSetPointsFourWays) {
  qarto::render::resources()->set_color_mode(qartore::render::OutputColorMode::Truecolor);
  Gallery gallery = Gallery::load("gui/bubble_gallery.json");
  for (const std::string_view set : {"speech", "cloud", "wooden_sign", "portrait_frame"}) {
    // The set's name is both the key of the expected rows and, with "_row" added, the name of the
    // node to draw. A set without expected rows makes at() throw, which fails the test.
    EXPECT_EQ(gallery.glyphs(std::string(set) + "_row", 96, 12), expected_rows.at(std::string(set))) << set;
  }
}

TEST(GridBoardGallery, LoadsAndDraws) {
  Gallery gallery = Gallery::load("table/grid_board_gallery.json");
  // 16 × 8 plain; coordinates at 20 × 10; numbers on 10 × 10 at 30 × 10;
  // four files turned "up" with coordinates (ranks across, files down).
  EXPECT_EQ(gallery.glyphs("gallery", 48, 21), (std::vector<std::string>{
                "                .. a b c  d e f g  h  ..........",
                "                ..8                  8..........",
                "                ..7                  7..........",
                "                ..6                  6..........",
                "                ..5                  5..........",
                "                ..4                  4..........",
                "                ..3                  3..........",
                "                ..2                  2..........",
                "..................1                  1..........",
                ".................. a b c  d e f g  h  ..........",
                "................................................",
                "10099 98 97 96 95 94 93 92 91 .. 87 6 5 43 2 1  ",
                "81 82 83 84 85 86 87 88 89 90 ..d              d",
                "80 79 78 77 76 75 74 73 72 71 ..c              c",
                "61 62 63 64 65 66 67 68 69 70 ..                ",
                "60 59 58 57 56 55 54 53 52 51 ..b              b",
                "41 42 43 44 45 46 47 48 49 50 ..a              a",
                "40 39 38 37 36 35 34 33 32 31 ..                ",
                "21 22 23 24 25 26 27 28 29 30 .. 87 6 5 43 2 1  ",
                "20 19 18 17 16 15 14 13 12 11 ..................",
                "1  2  3  4  5  6  7  8  9  10 ..................",
            }));
}

// The table pieces' galleries, crowned court cards among them, drawn as the
// game draws them at beat 0, against their reference frames.
TEST(TableGalleries, EachDrawsAsItsReferenceFrame) {
  qarto::render::resources()->set_color_mode(qartore::render::OutputColorMode::Truecolor);
  // Built from the source folder, so the reference frames are found whatever the working folder
  // is.
  const std::filesystem::path folder =
      std::filesystem::path(QARTO_SOURCE_DIR) / "tests" / "qarto" / "game_resources" / "table_galleries";
  for (const std::string_view name : {"backgammon_gallery", "card_gallery", "counter_gallery", "die_gallery",
                                      "domino_gallery"}) {
    Gallery gallery = Gallery::load("table/" + std::string(name) + ".json");
    const auto node = gallery.scene.find_by_name("gallery");
    ASSERT_TRUE(node) << name;
    // The size comes from the gallery's own root node after the sync in load, so no sizes are
    // repeated here. A gallery that changes size needs a new reference frame but no change to this
    // test.
    const qartore::core::Size3i size = gallery.scene.node(*node)->bounds().size;
    const auto frame = gallery.draw("gallery", size.width, size.height);
    ASSERT_TRUE(frame) << name;
    // Compares colours too, unlike glyphs(). The gallery's name also names its reference, so a new
    // entry in the list needs a reference frame in the folder.
    qartore::render::expect_golden_coloured_frame(folder, std::string(name), *frame);
    // In step after loading: a second sync changes nothing.
    const std::uint64_t version = gallery.scene.content_version();
    ASSERT_TRUE(qartore::scene::sync_composites(gallery.scene, gallery.registry));
    EXPECT_EQ(gallery.scene.content_version(), version) << name;
  }
}

// Parsing the shipped file and writing it again must give the same bytes, so a hand edit that
// differs from the writer only in spacing or number form fails here. This reads the embedded
// table, not the development one used by the galleries.
TEST(BubbleTailPresets, TheShippedFileIsItsPrettyRewrite) {
  const auto table = qarto::assets::embedded_asset_table();
  const qarto::assets::EmbeddedAssetStore store(table);
  const auto* entry = store.find(qarto::game_resources::bubble_tail_presets_path);
  ASSERT_NE(entry, nullptr);
  const auto bytes = table.bytes(*entry);
  const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto parsed = qartore::json::parse(text);
  ASSERT_TRUE(parsed);
  // The writer's text has no newline at its end, while the file ends with one.
  EXPECT_EQ(qartore::json::write_pretty(*parsed) + "\n", text);
  // Checks the presets as the game loads them, not the text above. Adding or removing a set means
  // changing this count.
  EXPECT_EQ(qarto::game_resources::bubble_tail_presets().sets.size(), 3u);
}

}  // namespace

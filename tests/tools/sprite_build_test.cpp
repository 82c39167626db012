// The sprite sources: they rebuild the committed sprites byte for byte and
// exactly the layer files the game's asset list names for their stems, every
// sprite reads back through the sprite cache in each colour mode, and a
// faulty source is refused at its file, line and column.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qartore/assets/file_store.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/sprite_cache.hpp"
#include "qartore/render/texture.hpp"
#include "qartore/image/image.hpp"
#include "tools/sprite_source.hpp"


namespace {

namespace fs = std::filesystem;
namespace render = qartore::render;

// An absolute root taken from a build-time macro lets the tests find the sources from whatever
// folder they are started in. kAssets is built from this constant, so it has to stay below it:
// constants in one file are initialised from top to bottom.
const fs::path kSource = QARTO_SOURCE_DIR;
const fs::path kAssets = kSource / "assets";

// Binary mode keeps the bytes as they are on disk, which the byte-for-byte comparisons need. A
// file that can't be opened comes back as an empty string, not as an error, so a caller that has
// to tell a missing file from an empty one must check for it first.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The layer files the game's asset list holds for every sprite stem drawn
// here (the accessories and bubble sets have builders of their own).
std::set<std::string> listed() {
  // The number before the first dot is the frame, and the bare 0.ans is the truecolour base. These
  // shared lists cover the usual combinations; a folder with an unusual set spells its files out
  // in the table below.
  const std::vector<std::string> all = {"0.16.ans", "0.256.ans", "0.ans"};
  const std::vector<std::string> hits = {"0.16.ans", "0.256.ans", "0.ans", "0.hits.ans"};
  const std::vector<std::string> layered = {"0.16.ans",         "0.256.ans",         "0.ans",
                                            "0.hits.ans",       "0.mask.ans",        "0.overlay.16.ans",
                                            "0.overlay.256.ans", "0.overlay.ans"};
  // The layered set without its mask file.
  const std::vector<std::string> overlaid = {"0.16.ans",         "0.256.ans",        "0.ans",        "0.hits.ans",
                                             "0.overlay.16.ans", "0.overlay.256.ans", "0.overlay.ans"};
  // Two frames, 0 and 1, of which only frame 0 has a hits layer.
  const std::vector<std::string> hedge = {"0.16.ans", "0.256.ans", "0.ans", "0.hits.ans",
                                          "1.16.ans", "1.256.ans", "1.ans"};
  // Each folder keeps its trailing slash because the file name is appended to it directly:
  // "sprites/soil/" with "0.ans" gives "sprites/soil/0.ans". A sprite file added to or dropped
  // from the sources needs the same change here, or the comparisons with this list fail.
  const std::vector<std::pair<std::string, std::vector<std::string>>> folders = {
      {"sprites/effects/tongue/idle/down/", {"0.ans"}},
      {"sprites/effects/tongue/idle/left/", {"0.ans"}},
      {"sprites/effects/tongue/idle/right/", {"0.ans"}},
      {"sprites/effects/tongue/idle/up/", {"0.ans"}},
      {"sprites/grass/", all},
      {"sprites/soil/", {"0.16.ans", "0.ans"}},
      {"sprites/fence/idle/down/", hits},
      {"sprites/fence/idle/up/", hits},
      {"sprites/fence/idle/right/", layered},
      {"sprites/hedge-small/idle/right/", hedge},
      {"sprites/hedge-large/idle/right/", hedge},
      {"sprites/bush/idle/right/", {"0.16.ans", "0.256.ans", "0.ans", "0.hits.ans", "0.overlay.16.ans"}},
      {"sprites/tree/idle/right/", layered},
      {"sprites/sunflower/idle/right/", layered},
      {"sprites/water-trough/idle/right/", layered},
      {"sprites/poppy/idle/right/", all},
      {"sprites/wooden-sign/idle/right/", all},
      {"sprites/button/press/right/",
       {"0.16.ans", "0.256.ans", "0.ans", "0.hits.ans", "0.overlay.16.ans", "0.overlay.256.ans", "0.overlay.ans",
        "1.16.ans", "1.256.ans", "1.ans", "1.hits.ans", "1.overlay.16.ans", "1.overlay.256.ans", "1.overlay.ans"}},
      {"sprites/gate-post/idle/right/", hits},
      {"sprites/gate-panel/idle/right/", overlaid},
      {"sprites/car-red/idle/right/", hits},
      {"sprites/car-red/idle/up/", hits},
      {"sprites/car-red/idle/down/", hits},
      {"sprites/car-white/idle/right/", hits},
      {"sprites/car-white/idle/up/", hits},
      {"sprites/car-white/idle/down/", hits},
      {"sprites/car-beetle/idle/right/", hits},
      {"sprites/car-beetle/idle/up/", hits},
      {"sprites/car-beetle/idle/down/", hits},
      {"sprites/delivery-van/idle/right/", layered},
      {"sprites/delivery-van/idle/up/", hits},
      {"sprites/delivery-van/idle/down/", hits},
      {"sprites/tractor/idle/right/", hits},
      {"sprites/tractor/idle/up/", hits},
      {"sprites/tractor/idle/down/", hits},
      {"sprites/barn/idle/right/", hits},
      {"sprites/barn-interior/straw/", all},
      {"sprites/barn-interior/walls/right/", hits},
      {"sprites/jetski-hut/idle/right/", hits},
      {"sprites/jetski-hut/door/right/",
       {"0.16.ans", "0.256.ans", "0.ans", "0.hits.ans", "1.16.ans", "1.256.ans", "1.ans", "1.hits.ans"}},
      {"sprites/limo/idle/right/", hits},
      {"sprites/metal-bucket/idle/right/", hits},
      {"sprites/london-bus/idle/right/", layered},
      {"sprites/london-bus/idle/up/", hits},
      {"sprites/london-bus/idle/down/", hits},
      {"sprites/milk-float/idle/right/", layered},
      {"sprites/scarecrow/idle/right/", layered},
      {"sprites/pickup-red/idle/right/", overlaid},
      {"sprites/chicken-head/idle/right/", all},
      {"sprites/effects/bubble/rise/right/",
       {"0.16.ans", "0.256.ans", "0.ans", "1.16.ans", "1.256.ans", "1.ans", "2.16.ans", "2.256.ans", "2.ans",
        "3.16.ans", "3.256.ans", "3.ans"}},
  };
  // A set, so that it compares directly with the set of built paths, whatever order the table is
  // written in.
  std::set<std::string> paths;
  for (const auto& [folder, files] : folders) {
    for (const auto& file : files) paths.insert(folder + file);
  }
  return paths;
}

TEST(SpriteBuild, SourcesRebuildExactlyTheListedFilesAsCommitted) {
  // The result maps each path, relative to the assets folder, to the bytes of that file. Nothing
  // is written to disk here.
  const auto built = sprite_source::build_sprites(kSource / "art" / "sprites");
  ASSERT_TRUE(built) << built.error();
  std::set<std::string> paths;
  for (const auto& [path, bytes] : *built) {
    paths.insert(path);
    // Existence is asserted before the contents are compared, because read() gives an empty string
    // for a missing file and the failure would then be reported as a difference.
    ASSERT_TRUE(fs::exists(kAssets / path)) << path << " is built but not committed";
    EXPECT_EQ(read(kAssets / path), bytes) << path << " differs from its source; run make content-sprites";
  }
  // The loop above checks just what was built. Comparing the two sets also catches a listed file
  // that no source produces, and a built and committed file that the list lacks.
  EXPECT_EQ(paths, listed());
}

// Through a temporary folder, as `make content-sprites` writes them.
TEST(SpriteBuild, TheBuilderWritesTheCommittedBytes) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const fs::path out = fs::temp_directory_path() / ("sprite_build_test_" + std::to_string(::getpid()));
  // Process ids are reused, so a folder left by an earlier run may bear this name, and its old
  // files would be counted below. Since the folder is gone after this, the builder has to create
  // it itself.
  fs::remove_all(out);
  // Runs the builder as a separate program, with the source folder and the output folder as its
  // arguments. Only standard output is discarded, so what it writes to standard error still shows
  // in the test log.
  const std::string command = std::string(SPRITE_BUILD) + " " + (kSource / "art" / "sprites").string() + " " +
                              out.string() + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    // The recursive walk also yields the folders themselves, which have no contents to compare and
    // must not be counted.
    if (!entry.is_regular_file()) continue;
    ++files;
    // The builder's tree mirrors the assets folder, so the path below the output folder also finds
    // the committed file.
    const fs::path relative = fs::relative(entry.path(), out);
    EXPECT_EQ(read(entry.path()), read(kAssets / relative)) << relative;
  }
  // The comparison in the loop sees just the files that were written; the count notices if some
  // were not.
  EXPECT_EQ(files, listed().size());
  fs::remove_all(out);
}

// Loads each listed sprite once per colour mode and checks that its size does not depend on the
// mode and that something shows. The hits layer, where there is one, must then match that size.
TEST(SpriteBuild, EverySpriteReadsBackThroughTheCacheInEveryMode) {
  const qartore::assets::FileAssetStore store(kAssets);
  for (const std::string& path : listed()) {
    const auto stem = render::texture_stem(path);
    ASSERT_TRUE(stem);
    // The list names several files for one stem, and this lets through its truecolour base alone,
    // so each frame is examined once. For a hedge, 0.ans and 1.ans go on, while 0.16.ans and
    // 0.hits.ans are skipped.
    if (path != render::base_layer_path(*stem, render::OutputColorMode::Truecolor)) continue;
    // Filled by the first mode and compared with the later ones. It is declared outside the mode
    // loop because the hits check after that loop needs it too.
    std::optional<std::pair<std::int32_t, std::int32_t>> size;
    for (const auto mode : render::all_output_color_modes) {
      // The mode is fixed when a cache is constructed, so each mode gets a new one.
      render::SpriteCache cache(mode);
      const auto sprite = cache.get(store, path);
      ASSERT_TRUE(sprite) << path << " in " << render::key(mode);
      if (!size) size = {sprite->width(), sprite->height()};
      EXPECT_EQ(*size, std::pair(sprite->width(), sprite->height())) << path << " in " << render::key(mode);
      // One visible cell is enough; a layer that reads without error but is blank fails here.
      bool painted = false;
      for (const auto [x, y, cell] : sprite->cells()) painted |= render::is_visible(cell);
      EXPECT_TRUE(painted) << path << " in " << render::key(mode) << " shows nothing";
    }
    // The hits layer marks cells with headrooms and zone letters only.
    if (const auto hits = render::read_layer(store, render::hits_layer_path(*stem))) {
      EXPECT_EQ(std::pair(hits->width(), hits->height()), *size) << path;
      for (const auto [x, y, cell] : hits->cells()) {
        const auto glyph = cell.glyph.text();
        // A cell without a glyph carries no mark, so there is nothing to check.
        if (!glyph) continue;
        const std::string text(*glyph);
        // A mark is a single character, either a digit from 0 to 8 or a letter. The size is tested
        // first, so text[0] is the whole mark. A 9 fails, in line with the "bad hits cell" case
        // below, which the reader refuses.
        EXPECT_TRUE(text.size() == 1 && (std::isdigit(text[0]) ? text[0] <= '8' : std::isalpha(text[0])))
            << path << " hits " << x << "," << y << ": " << text;
      }
    }
  }
}

// The window's icon: rebuilt as committed, and read back through libpng
// each size is its drawing, pixel for pixel at the sizes drawn for
// themselves and each drawn pixel a whole square at the enlarged ones,
// clear where nothing is drawn.
TEST(SpriteBuild, TheIconIsTheDrawnPortraitAtEverySize) {
  // The second argument is the folder that the resulting paths start with, here "icons/".
  const auto built = sprite_source::build_sprites(kSource / "art" / "icons", "icons");
  ASSERT_TRUE(built) << built.error();
  // Maps each written size to the size of the drawing it comes from. The 128 and 256 icons have no
  // drawing of their own and enlarge the 64 one, by 2 and by 4.
  const std::map<std::uint32_t, std::uint32_t> drawn_at = {{16, 16}, {24, 24},  {32, 32},  {48, 48},
                                                           {64, 64}, {128, 64}, {256, 64}};
  // Equal counts, together with the contains check for each name in the loop, mean that no further
  // icon is built.
  ASSERT_EQ(built->size(), drawn_at.size());
  for (const auto& [size, drawing] : drawn_at) {
    const std::string name = "grassy-" + std::to_string(size);
    SCOPED_TRACE(name);
    ASSERT_TRUE(built->contains("icons/" + name + ".png"));
    const std::string& bytes = built->at("icons/" + name + ".png");
    EXPECT_EQ(bytes, read(kAssets / "icons" / (name + ".png"))) << "run make content-sprites";
    const std::string stem = "grassy-" + std::to_string(drawing);
    // The drawing is read again from its text, so the decoded pixels are compared with the source
    // and not merely with the committed PNG.
    const auto source = sprite_source::read_sprite_source(read(kSource / "art" / "icons" / (stem + ".txt")),
                                                          stem + ".txt", stem);
    ASSERT_TRUE(source) << source.error().text();
    const auto decoded = qartore::image::decode_png(bytes);
    ASSERT_TRUE(decoded) << decoded.error().message();
    const auto& image = *decoded;
    ASSERT_EQ(std::pair(image.width, image.height), std::pair(size, size));
    const auto& rows = source->base.pixels.rows;
    // Integer division by this factor leads each icon pixel back to its drawn one: at 256 it is 4,
    // so columns 0 to 3 all read drawn column 0, and column 255 reads column 63.
    const std::uint32_t factor = size / drawing;
    std::size_t drawn = 0;
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < size; ++y) {
      for (std::uint32_t x = 0; x < size; ++x) {
        // Pixels are stored row by row, four bytes each in the order red, green, blue, alpha. In
        // the 16 pixel icon, x 3 and y 2 start at byte (2 * 16 + 3) * 4 = 140.
        const std::uint8_t* at = &image.pixels[(std::size_t{y} * size + x) * 4];
        const std::string& key = rows[y / factor][x / factor];
        // A dot is an undrawn pixel. Its alpha must be 0, while its colour bytes are left
        // unchecked because they can't be seen.
        if (key == ".") {
          wrong += at[3] != 0;
          continue;
        }
        ++drawn;
        const auto c = source->palette.at(key[0]);
        // A drawn pixel must have the exact palette colour and be fully opaque. The bytes are
        // widened to int so that both sides have one type.
        wrong += std::vector<int>({at[0], at[1], at[2], at[3]}) != std::vector<int>({c.r, c.g, c.b, 255});
      }
    }
    EXPECT_EQ(wrong, 0u);
    // An empty drawing would match an empty icon with no wrong pixels, so more than half must be
    // drawn: over 128 of the 256 pixels at size 16.
    EXPECT_GT(drawn, std::size_t{size} * size / 2) << "the portrait fills most of the icon";
  }
}

// An icon's name promises its size: the drawing has it, and only larger
// whole multiples of it may be written from the drawing.
TEST(SpriteBuild, AnIconsNamedSizesAreKept) {
  // Ends with the section heading, so the rows in `two` follow it directly and make a drawing of 2
  // × 2 pixels.
  const std::string palette = "palette\na = #102030\nbase pixels\n";
  const std::string two = palette + "aa\naa\n";
  const auto read_icon = [](const std::string& text, const std::string& stem) {
    return sprite_source::read_sprite_source(text, stem + ".txt", stem);
  };
  // The valid case: i-2.png is the drawing itself and i-6.png is three times as large. It shows
  // that the refusals below come from the names and not from the shared text.
  const auto enlarged = read_icon("files = i-2.png i-6.png\n" + two, "i-2");
  ASSERT_TRUE(enlarged) << enlarged.error().text();
  const auto files = sprite_source::build_sprite_files(*enlarged, "i-2");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(qartore::image::decode_png(files.at("i-6.png"))->width, 6u);
  struct Fault {
    const char* name;
    std::string text;
    const char* message;
  };
  const Fault faults[] = {
      {"drawn at another size", "files = i-4.png\n" + two, "named for 4 × 4 pixels but drawn 2 × 2"},
      {"not a whole multiple", "files = i-2.png i-5.png\n" + two, "i-5.png is not a file of the stem i-2"},
      {"smaller than drawn", "files = i-2.png i-1.png\n" + two, "i-1.png is not a file of the stem i-2"},
      {"another icon's name", "files = i-2.png j-4.png\n" + two, "j-4.png is not a file of the stem i-2"},
  };
  for (const Fault& f : faults) {
    // The stem is cut from the first file name: "files = " is 8 characters long and the stem the
    // next 3, such as "i-4". A new case must start the same way, with a stem of three characters.
    const std::string stem = f.text.substr(8, 3);
    const auto source = read_icon(f.text, stem);
    ASSERT_FALSE(source) << f.name;
    EXPECT_NE(source.error().message.find(f.message), std::string::npos) << f.name << ": " << source.error().text();
  }
}

// One faulty source and where its error must point. Line and column count from 1, and `message`
// need only be a part of the error's text.
struct Fault {
  const char* name;
  std::string text;
  std::int32_t line;
  std::int32_t column;
  const char* message;
};

class SpriteSourceFaults : public testing::TestWithParam<Fault> {};

TEST_P(SpriteSourceFaults, AreLocated) {
  const Fault& f = GetParam();
  const auto source = sprite_source::read_sprite_source(f.text, "art/x/0.txt", "0");
  ASSERT_FALSE(source) << f.name;
  EXPECT_EQ(source.error().line, f.line) << source.error().text();
  EXPECT_EQ(source.error().column, f.column) << source.error().text();
  EXPECT_NE(source.error().message.find(f.message), std::string::npos) << source.error().text();
  EXPECT_TRUE(source.error().text().starts_with("art/x/0.txt:")) << source.error().text();
}

const std::string kHead = "files = 0.ans\npalette\na = #102030\n";

// A fault in one cell or word is located there, and one of a whole section at its heading. A short
// row is reported just past its end: "aa" under "aaa" gives column 3. Two pixel rows make one row
// of cells, while a hits row is a row of cells already, so the same two rows count as 1 high in an
// overlay and 2 high in hits.
INSTANTIATE_TEST_SUITE_P(
    Sources, SpriteSourceFaults,
    testing::Values(
        Fault{"undeclared pixel key", kHead + "base pixels\naa\naz\n", 6, 2, "key 'z' is not in the palette"},
        Fault{"undeclared colour key", kHead + "base text\nab\nbase fg\na.\n.q\n", 8, 2, "key 'q'"},
        Fault{"tuned key not in the palette",
              "files = 0.ans 0.16.ans\npalette\na = #102030\npalette 16\nb = #000000\nbase pixels\naa\naa\n", 5, 1,
              "key 'b' is not in the palette"},
        Fault{"ragged pixel rows", kHead + "base pixels\naaa\naa\n", 6, 3, "a row of 2 cells"},
        Fault{"odd pixel rows", kHead + "base pixels\naa\naa\naa\n", 4, 1, "pairs"},
        Fault{"overlay of another size",
              "files = 0.ans 0.overlay.ans\npalette\na = #102030\nbase pixels\naa\naa\noverlay pixels\naaa\naaa\n",
              7, 1, "3 × 1 cells where the base is 2 × 1"},
        Fault{"hits of another height",
              "files = 0.ans 0.hits.ans\npalette\na = #102030\nbase pixels\naa\naa\nhits\n00\n00\n", 7, 1,
              "2 × 2 cells where the base is 2 × 1"},
        Fault{"bad hits cell", "files = 0.ans 0.hits.ans\npalette\na = #102030\nbase pixels\naa\naa\nhits\n09\n", 8,
              2, "expected a headroom"},
        Fault{"bad colour", "files = 0.ans\npalette\na = #1020g0\n", 3, 5, "#rrggbb"},
        Fault{"no equals sign", "files = 0.ans\npalette\na #102030\n", 3, 3, "expected '='"},
        Fault{"indented colour", "files = 0.ans\npalette\n  a = 102030\n", 3, 7, "#rrggbb"},
        Fault{"key given twice", "files = 0.ans\npalette\na = #102030\n a = #102030\n", 4, 2, "given twice"},
        Fault{"file of another stem", "files = 0.ans 1.ans\npalette\na = #102030\nbase pixels\naa\naa\n", 1, 15,
              "not a file of the stem 0"},
        Fault{"layer file without its layer", "files = 0.ans 0.mask.ans\npalette\na = #102030\nbase pixels\naa\naa\n",
              1, 15, "there is no mask"},
        Fault{"layer drawn but not declared", kHead + "base pixels\naa\naa\nmask\nx.\n", 7, 1, "not declared"},
        Fault{"text without colours", kHead + "base text\nab\n", 4, 1, "needs base fg or base bg"},
        Fault{"wide character in text", kHead + "base text\n日\nbase fg\naa\n", 5, 1, "one column wide"},
        Fault{"line outside any section", "hello\n", 1, 1, "expected files, a palette or a layer section"},
        Fault{"section given twice", kHead + "base pixels\naa\naa\nbase pixels\naa\naa\n", 7, 1, "given twice"},
        Fault{"no truecolour base declared", "files = 0.16.ans\npalette\na = #102030\nbase pixels\naa\naa\n", 1, 1,
              "truecolour base"},
        Fault{"image with a text layer", "files = 0.png\npalette\na = #102030\nbase text\nab\nbase fg\naa\n", 1, 9,
              "drawn from base pixels alone"}),
    [](const testing::TestParamInfo<Fault>& info) {
      std::string name;
      // GoogleTest accepts only letters, digits and underscores in these names, so "bad hits cell"
      // becomes bad_hits_cell. The results must stay distinct, so two cases may not differ in
      // punctuation alone.
      for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

TEST(SpriteSource, BuildsTunedColoursForTheirModeAndReducesTheRest) {
  // The 16 colour palette retunes a but not b, so a single source exercises both a tuned colour
  // and a reduced one. Its two equal pixel rows make one row of two cells, a on the left and b on
  // the right.
  const std::string text =
      "files = 0.ans 0.256.ans 0.16.ans\npalette\na = #2e6b2c\nb = #c8323c\npalette 16\na = #00ff00\n"
      "base pixels\nab\nab\n";
  const auto source = sprite_source::read_sprite_source(text, "t.txt", "0");
  ASSERT_TRUE(source) << source.error().text();
  const auto files = sprite_source::build_sprite_files(*source, "0");
  ASSERT_EQ(files.size(), 3u);
  // Parses the built file and returns the cell by value, since the sprite it belongs to is a
  // temporary that ends with the call.
  const auto cell = [&](const std::string& file, std::int32_t x) {
    return *render::Sprite::from_ansi(files.at(file))->cell(x, 0);
  };
  // Both pixels of a cell alike: a space on that colour.
  EXPECT_EQ(cell("0.ans", 0).bg, (render::Color{0x2e, 0x6b, 0x2c}));
  // The tuned green is written as given, not derived from the truecolour a.
  EXPECT_EQ(cell("0.16.ans", 0).bg, (render::Color{0, 255, 0}));
  // b has no entry under palette 16, so its truecolour value is reduced to the nearest of the 16
  // colours.
  EXPECT_EQ(cell("0.16.ans", 1).bg, render::nearest_ansi16({0xc8, 0x32, 0x3c}));
  // Tuning for 16 colours must not leak into the 256 colour file: a is reduced from its truecolour
  // value there.
  EXPECT_EQ(cell("0.256.ans", 0).bg, render::nearest_indexed256({0x2e, 0x6b, 0x2c}));
}

}  // namespace

/*
 * Checks the glyph atlas by its counters and by whole pictures, and checks that the committed
 * window assets can be made again. One card of text is rasterised through a new atlas at three
 * cell sizes, encoded as PNG, and then either written as the new golden picture or compared with
 * the committed one. The counter test installs a recorder before its lookups and removes it before
 * it reads the totals. The asset test runs the two tools into a temporary folder and compares the
 * files in both directions: contents first, then how many there are.
 */
#include "qarto/fb/atlas.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qarto/perf/game_perf.hpp"
#include "qartore/fb/raster.hpp"
#include "qartore/image/image.hpp"
#include "qartore/render/builder.hpp"
#include "tests/qartore/render/golden_frames.hpp"

namespace {

namespace fs = std::filesystem;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::Modifier;
using qartore::render::TextStyle;

class CountsRecorder : public qartore::perf::Recorder {
 public:
  // The first count under a name starts from zero, because operator[] creates the entry. A name
  // that was never counted stays absent, so comparing the whole map also catches unexpected
  // counters.
  void count(std::string_view name, std::uint64_t amount) override { counts[std::string(name)] += amount; }
  void scope_ended(std::string_view, std::chrono::nanoseconds) override {}
  std::map<std::string, std::uint64_t> counts;
};

TEST(GameAtlas, CountsHitsAndMisses) {
  qarto::perf::init();
  CountsRecorder recorder;
  qartore::perf::install(&recorder);
  auto atlas = qarto::fb::atlas::AtlasCache::make(10, 20);
  ASSERT_TRUE(atlas.has_value());
  (void)atlas->glyph("a", false, false);
  (void)atlas->glyph("a", false, false);
  (void)atlas->glyph("a", false, true);
  (void)atlas->glyph("a", false, false);
  // The recorder is a local that was installed by address. It is withdrawn here, after the four
  // lookups, so that the atlas calls below add nothing to it.
  qartore::perf::install(nullptr);
  // The first plain "a" misses and the second hits. The lookup with the last flag set misses,
  // because it is an entry of its own, and the fourth hits again, so the flagged glyph did not
  // push out the plain one. That makes 2 and 2.
  EXPECT_EQ(recorder.counts, (std::map<std::string, std::uint64_t>{{"atlas.hit", 2}, {"atlas.miss", 2}}));
  EXPECT_EQ(atlas->cell_width(), 10u);
  atlas->set_cell_size(12, 24);
  EXPECT_EQ(atlas->cell_height(), 24u);
  // A cell without width is refused with no atlas, while the change to 12 by 24 above works on the
  // existing one.
  EXPECT_FALSE(qarto::fb::atlas::AtlasCache::make(0, 24).has_value());
}

// A card of what the window draws: every glyph source, the three modifiers,
// colours, and wide glyphs at both edges.
qartore::render::Buffer test_card() {
  auto b = *qartore::render::BufferBuilder::make(24, 9);
  const TextStyle plain{Color{230, 230, 220}, Color{20, 24, 40}, 0, Modifier()};
  // The ground is laid over all 24 by 9 cells first, because the rows below do not fill their
  // whole width.
  b.fill_rect({{0, 0}, {24, 9}}, Cell::narrow(" ", std::nullopt, Color{20, 24, 40}, 0));
  b.write_text(0, 0, "Qarto 0123 {x}=@&%$#!?~", plain);
  b.write_text(0, 1, "ÀÉÎõüß ¿¡ £¥ ©® «µ» ½×÷", TextStyle{Color{250, 200, 90}, std::nullopt, 0, Modifier()});
  b.write_text(0, 2, "Bold", TextStyle{Color{255, 255, 255}, std::nullopt, 0, Modifier::BOLD});
  b.write_text(5, 2, "dim", TextStyle{Color{255, 255, 255}, std::nullopt, 0, Modifier::DIM});
  b.write_text(9, 2, "reverse", TextStyle{Color{90, 200, 120}, std::nullopt, 0, Modifier::REVERSE});
  b.write_text(17, 2, "“—…”", plain);
  b.write_text(0, 3, "┌─┬─┐╔═╗ █▓▒░▀▄▌▐ ▁▂▃▅▇", TextStyle{Color{120, 200, 255}, std::nullopt, 0, Modifier()});
  b.write_text(0, 4, "⠁⠃⠇⡇⣿ 🬀🬁🬂🬋🬻 𜴀𜴁𜴂 🬼🭇🭢🭗", TextStyle{Color{255, 150, 200}, std::nullopt, 0, Modifier()});
  // Emoji: a narrow cell and wide ones, with and without a selector.
  b.write_cell(0, 5, Cell::narrow("❤", std::nullopt, std::nullopt, 0));
  b.write_text(2, 5, "😀🐍🍎", plain);
  b.write_text(9, 5, "☺ ☺️ ⌚ ⌚︎ ♥", plain);
  b.write_text(0, 6, "カタカナ ＡＢ ㊙ ꞰA", TextStyle{Color{240, 240, 240}, Color{60, 20, 20}, 0, Modifier()});
  // The escapes are the UTF-8 bytes of U+E000 and U+F0000, both private-use code points, so this
  // row shows how a missing glyph is drawn.
  b.write_text(0, 7, "missing: \xEE\x80\x80 \xF3\xB0\x80\x80", plain);
  b.write_text(0, 8, "😀", plain);
  // A wide glyph takes two cells, so starting at column 22 it covers 22 and 23, the last pair of
  // the 24 columns.
  b.write_text(22, 8, "🐍", plain);
  b.write_text(4, 8, "snake in a window", TextStyle{Color{140, 255, 140}, std::nullopt, 0, Modifier::BOLD});
  return b.buffer();
}

// Binary mode and stream-buffer iterators keep each byte, blanks and line ends included. A file
// that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The card drawn by the game's atlas and the rasteriser at each zoom, byte
// for byte against the committed pictures (QARTO_UPDATE_GOLDEN=1 writes them
// anew; look at them before committing).
TEST(GameAtlasGolden, TestCardAtEachZoom) {
  const qartore::render::Buffer card = test_card();
  for (const auto& [w, h] : {std::pair{8, 16}, std::pair{12, 24}, std::pair{16, 32}}) {
    // A new atlas for each size means that no glyph drawn at another zoom can end up in the
    // picture.
    auto atlas = *qarto::fb::atlas::AtlasCache::make(w, h);
    // At 8 by 16 the 24 by 9 card becomes 192 by 144 pixels, and with four bytes a pixel the image
    // holds 110592 bytes.
    const std::size_t width = static_cast<std::size_t>(card.width() * w);
    const std::size_t height = static_cast<std::size_t>(card.height() * h);
    qartore::image::RgbaImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                    std::vector<std::uint8_t>(width * height * 4, 0)};
    (void)qartore::fb::raster::rasterize_changed(card, nullptr, atlas, image.pixels, width * 4,
                                                  qartore::render::OutputColorMode::Truecolor);
    const auto png = qartore::image::encode_png(image);
    ASSERT_TRUE(png.has_value());
    const fs::path path =
        fs::path(QARTO_SOURCE_DIR) / "tests" / "qarto" / "fb" / "golden" / fmt::format("card_{}x{}.png", w, h);
    // In update mode the picture is written and the comparison skipped, so such a run says nothing
    // about whether the drawing has changed.
    if (qartore::render::updating_golden()) {
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << *png;
      continue;
    }
    ASSERT_TRUE(fs::exists(path)) << path << " is missing; QARTO_UPDATE_GOLDEN=1 writes it";
    // The bytes are compared inside EXPECT_TRUE, so a failure prints the path and not two whole
    // PNG files.
    EXPECT_TRUE(read_file(path) == *png) << path << " differs; QARTO_UPDATE_GOLDEN=1 rewrites it";
  }
}

// `make content-window` run again into a fresh folder writes the committed bytes.
TEST(WindowContent, RegeneratingChangesNothing) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  const fs::path out = fs::temp_directory_path() / ("window_fonts_test_" + std::to_string(::getpid()));
  const fs::path source = QARTO_SOURCE_DIR;
  const std::string fonts = "/usr/bin/python3 " + (source / "tools" / "window_fonts.py").string() + " " + out.string();
  // The test stops when a tool exits with an error, because comparing a half-filled folder would
  // only bury the cause.
  ASSERT_EQ(std::system(fonts.c_str()), 0);
  const std::string presentation = std::string(QARTO_EMOJI_PRESENTATION) + " " + (out / "emoji-presentation.json").string();
  ASSERT_EQ(std::system(presentation.c_str()), 0);
  std::size_t compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file()) continue;
    const fs::path relative = fs::relative(entry.path(), out);
    // A generated file without a committed twin fails here too, since the missing one reads as
    // empty.
    EXPECT_TRUE(read_file(entry.path()) == read_file(source / "assets-window" / relative)) << relative;
    ++compared;
  }
  fs::remove_all(out);
  // Every committed file but the README is written by the tools.
  std::size_t committed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source / "assets-window")) {
    // The condition adds 1 or 0 to the count.
    committed += entry.is_regular_file() && entry.path().filename() != "README.md";
  }
  // The loop over the output cannot notice a committed file that the tools no longer write. Equal
  // counts close that gap.
  EXPECT_EQ(compared, committed);
}

}  // namespace

/*
 * Feeds hand-built asset bytes to load_asset_preview and checks the preview variant that comes
 * back, its one-line summary and its detail lines. Small helpers assemble WAV bytes field by
 * field, preview_of puts them into an in-memory store under a path, and summary turns the result
 * into text, so a mismatch reads as a plain string. Damaged input is expected to come back as an
 * Error preview or a bare byte count, not as a failed call. The last test leaves files aside and
 * checks how panel text is clipped inside a frame.
 */
#include "qarto/editor/assets/asset_browser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarto/editor/draw.hpp"
#include "qarto/glyph_raster/glyph_raster.hpp"
#include "qartore/image/image.hpp"
#include "tests/qartore/render/cell_printing.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace {

using qarto::editor::AssetPreview;
using qartore::render::Color;

// Loads bytes back from a store that holds nothing else. The path has to be a valid asset path,
// since value() is taken without a check.
AssetPreview preview_of(const std::string& path, const std::string& bytes) {
  cache_test::MemoryStore store;
  store.add(path, bytes);
  return qarto::editor::load_asset_preview(store, qartore::assets::AssetPath::try_from(path).value());
}

// Low byte first, as RIFF stores numbers: 44100 is 0xAC44 and becomes 44 AC 00 00. The braces
// build the string from four chars, so zero bytes are kept.
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
          static_cast<char>(v >> 24 & 0xFF)};
}
std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// The size field counts the data without its padding. "abc" is written with size 3 but takes four
// bytes after the eight-byte chunk header, because RIFF chunks start at even offsets.
std::string chunk(const std::string& id, const std::string& data) {
  std::string out = id + le32(static_cast<std::uint32_t>(data.size())) + data;
  if (data.size() % 2) out += '\0';
  return out;
}

// 44.1 kHz stereo 16-bit.
std::string fmt_chunk() {
  // The derived fields have to agree with the others: 2 channels of 2 bytes make a block of 4, and
  // 44100 blocks a second make 176400 bytes a second.
  return chunk("fmt ", le16(1) + le16(2) + le32(44100) + le32(176400) + le16(4) + le16(16));
}

// The RIFF size covers "WAVE" and the chunks but not the eight bytes before it, so riff("")
// declares 4 and is 12 bytes long.
std::string riff(const std::string& chunks) { return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

std::string summary(const AssetPreview& preview) { return qarto::editor::asset_preview_summary(preview); }

TEST(AssetPreviews, WavHeaders) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string summary;
  };
  // 176400 bytes at 176400 bytes a second last exactly 1.00s; the two bytes of "xy" round down to
  // 0.00s.
  const std::string one_second(176400, '\0');
  // In the wrapping case the data begins at offset 12 + 24 + 8 = 44, and 44 + 0xFFFFFFFA is 38 in
  // 32 bits. That lies inside the 48-byte file, so a bounds check done in 32 bits would accept the
  // chunk. The odd LIST chunk checks that the pad byte is stepped over, as the search for "fmt "
  // would otherwise start one byte early.
  const std::vector<Case> cases = {
      {"eleven bytes", "RIFF1234WAV", "error: not a RIFF/WAVE file"},
      {"not WAVE", "RIFF1234AVI LIST", "error: not a RIFF/WAVE file"},
      {"the RIFF header alone", riff(""), "error: missing WAV fmt chunk"},
      {"one second", riff(fmt_chunk() + chunk("data", one_second)), "1.00s, 44100 Hz, 2 ch"},
      {"data before fmt", riff(chunk("data", one_second) + fmt_chunk()), "1.00s, 44100 Hz, 2 ch"},
      {"an odd chunk before them", riff(chunk("LIST", "abc") + fmt_chunk() + chunk("data", "xy")), "0.00s, 44100 Hz, 2 ch"},
      {"a data chunk past the end", riff(fmt_chunk() + "data" + le32(1000) + "abcd"), "error: truncated WAV chunk"},
      {"a size that would wrap in 32 bits", riff(fmt_chunk() + "data" + le32(0xFFFFFFFA) + "abcd"),
       "error: truncated WAV chunk"},
      {"no data chunk", riff(fmt_chunk() + chunk("LIST", "ab")), "error: missing WAV data chunk"},
      {"a short fmt chunk is skipped", riff(chunk("fmt ", "12345678") + chunk("data", "xy")),
       "error: missing WAV fmt chunk"},
  };
  for (const Case& c : cases) EXPECT_EQ(summary(preview_of("sfx/a.wav", c.bytes)), c.summary) << c.name;

  const AssetPreview second = preview_of("a.wav", riff(fmt_chunk() + chunk("data", one_second)));
  // The fields run sample rate, bytes per second, channels, bits per sample and bytes of samples;
  // the duration is the last divided by the second.
  EXPECT_EQ(*second.get_if<AssetPreview::Audio>(), (AssetPreview::Audio{44100, 176400, 2, 16, 176400}));
  EXPECT_EQ(qarto::editor::asset_detail_lines(second), std::vector<std::string>{"16-bit, 176400 bytes of samples"});
}

TEST(AssetPreviews, ImageGridsAndTheImageRoute) {
  struct Case {
    std::uint32_t width, height;
    qartore::core::Size2i grid;
  };
  // The grid fits into 48 columns by 18 rows, with a cell counted as twice as tall as it is wide.
  // 2000x1000 fills 48 columns and gets 48 / 2 / 2 = 12 rows; 10x100 fills 18 rows and gets 3.6
  // columns, shown as 4. The extreme shapes keep at least one cell on their thin side.
  for (const Case& c : std::vector<Case>{{96, 32, {48, 8}}, {10, 100, {4, 18}}, {2000, 1000, {48, 12}},
                                         {1, 16384, {1, 18}}, {16384, 1, {48, 1}}}) {
    EXPECT_EQ(qarto::editor::image_preview_grid(c.width, c.height), c.grid) << c.width << "x" << c.height;
  }
  const qartore::image::RgbaImage picture{96, 32, std::vector<std::uint8_t>(96 * 32 * 4, 200)};
  const AssetPreview image = preview_of("art/p.png", qartore::image::encode_png(picture).value());
  const auto dataset = qarto::glyph_raster::dataset();
  if (dataset) {
    const auto* shown = image.get_if<AssetPreview::Image>();
    ASSERT_NE(shown, nullptr) << summary(image);
    EXPECT_EQ(summary(image), "48x8 cell fast preview");
    EXPECT_EQ(shown->width, 96u);
  } else {
    // The glyph conversion's own refusal stands in for the picture.
    EXPECT_EQ(summary(image), "error: " + dataset.error().message());
  }
  // rfind with position 0 matches at the start alone, which leaves the decoder's own wording after
  // the prefix open.
  EXPECT_EQ(summary(preview_of("art/p.png", "not a png")).rfind("error: failed to decode image: ", 0), 0u);
}

TEST(AssetPreviews, SpritesTeletextAndTheRest) {
  // The colour sequences take up no cells, so two lines of two letters give 2x2.
  const AssetPreview sprite = preview_of("s/a.ans", "\x1b[31mAB\x1b[0m\nCD");
  ASSERT_NE(sprite.get_if<AssetPreview::AnsiSprite>(), nullptr);
  EXPECT_EQ(summary(sprite), "2x2 cells");
  // Bytes that do not turn into a sprite, here invalid UTF-8 and then an escape sequence, fall
  // back to their size instead of an error.
  EXPECT_EQ(summary(preview_of("s/b.ans", "\xff\xfe")), "2 bytes");
  EXPECT_EQ(summary(preview_of("s/c.ans", "\x1b[5J")), "4 bytes");

  // The last two digits of PN are the subpage: 10000 is page 100, subpage 00.
  const AssetPreview page = preview_of("tt/news.tti", "PN,10000\r\nOL,1,Hello\r\n");
  const auto* teletext = page.get_if<AssetPreview::Teletext>();
  ASSERT_NE(teletext, nullptr) << summary(page);
  EXPECT_EQ(summary(page), "page 100 · 1 pages/subpages · Enter to open");
  EXPECT_EQ(teletext->buffer.width(), 80);
  EXPECT_EQ(teletext->buffer.height(), 25);
  // The readers refuse a service without pages themselves, with their own text.
  EXPECT_EQ(summary(preview_of("tt/empty.tti", "DE,nothing here\r\n")), "error: input contains no teletext pages");
  EXPECT_EQ(summary(preview_of("tt/empty.t42", "")), "error: input contains no teletext pages");

  // Nothing is stored under the path, so the failed read itself has to become an Error preview.
  cache_test::MemoryStore empty;
  EXPECT_EQ(summary(qarto::editor::load_asset_preview(empty, qartore::assets::AssetPath::try_from("x.png").value())),
            "error: unable to read asset");
}

TEST(AssetPreviews, SummariesAndDetailLines) {
  const auto sprite = qartore::render::Sprite::make(3, 2).value();
  struct Case {
    const char* name;
    std::optional<AssetPreview> preview;
    std::string summary;
    std::vector<std::string> details;
  };
  // Page numbers print as hexadecimal digits, 0x1AF as "1AF". An image is summed up by its cell
  // size, with the pixel size left to the details, and the ogg case shows question marks for the
  // rate and channels.
  const std::vector<Case> cases = {
      {"nothing highlighted", std::nullopt, "select an asset", {"preview: none"}},
      {"teletext", AssetPreview{AssetPreview::Teletext{0x1AF, 3, qartore::render::Buffer::make(80, 25).value()}},
       "page 1AF · 3 pages/subpages · Enter to open", {"Open in Teletext to browse and edit pages"}},
      {"image", AssetPreview{AssetPreview::Image{640, 480, 1234, sprite}}, "3x2 cell fast preview",
       {"source: 640x480 px, 1234 bytes", "preview is downscaled; cellarize picks the real cell size"}},
      {"sprite", AssetPreview{AssetPreview::AnsiSprite{77, sprite}}, "3x2 cells", {"file: 77 bytes"}},
      {"ogg", preview_of("m/x.ogg", "OggS....."), "0.00s, ? Hz, ? ch", {"file: 9 bytes"}},
      {"wav", AssetPreview{AssetPreview::Audio{8000, 16000, 1, 16, 8000}}, "0.50s, 8000 Hz, 1 ch",
       {"16-bit, 8000 bytes of samples"}},
      {"json", preview_of("a/b.json", "{}"), "2 bytes", {"size: 2 bytes"}},
      {"text", preview_of("a/b.txt", "hello"), "5 bytes", {"size: 5 bytes"}},
      {"other", preview_of("a/b.flf", "abc"), "3 bytes", {"size: 3 bytes"}},
      {"no extension", preview_of("README", "abcd"), "4 bytes", {"size: 4 bytes"}},
      {"error", AssetPreview{AssetPreview::Error{"unable to read asset"}}, "error: unable to read asset",
       {"error: unable to read asset"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qarto::editor::asset_preview_summary(c.preview), c.summary) << c.name;
    EXPECT_EQ(qarto::editor::asset_detail_lines(c.preview), c.details) << c.name;
  }
}

TEST(AssetPreviews, PanelLinesStayInsideTheFrame) {
  const std::vector<std::string> lines = {"first line, long", "second"};
  auto builder = qartore::render::BufferBuilder::make(10, 3).value();
  // One border cell on each side leaves 8x1 of the 10x3 buffer: the first line is cut to eight
  // characters and the second has no row left.
  qarto::editor::write_panel_lines(builder, lines);
  EXPECT_EQ(qartore::render::frame_rows(builder.buffer()),
            (std::vector<std::string>{"..........", ".first li.", ".........."}));
  EXPECT_EQ(builder.buffer().get(1, 1)->fg, (Color{255, 255, 255}));
  EXPECT_EQ(builder.buffer().get(1, 1)->bg, (Color{0, 0, 0}));

  // Two columns are all border, so nothing is written although two inner rows remain.
  auto narrow = qartore::render::BufferBuilder::make(2, 4).value();
  qarto::editor::write_panel_lines(narrow, lines);
  EXPECT_EQ(qartore::render::frame_rows(narrow.buffer()), (std::vector<std::string>{"..", "..", "..", ".."}));

  // Characters, not columns: "é" is one character of two bytes.
  auto accents = qartore::render::BufferBuilder::make(5, 3).value();
  const std::vector<std::string> accented = {"éééé"};
  qarto::editor::write_panel_lines(accents, accented);
  // Three inner columns take three characters, which are six bytes; cutting after three bytes
  // would split the second "é".
  EXPECT_EQ(qartore::render::frame_rows(accents.buffer())[1], ".ééé.");

  EXPECT_EQ(qarto::editor::backdrop_cell(Color{1, 2, 3}),
            qartore::render::Cell::narrow(" ", std::nullopt, Color{1, 2, 3}, 0));
}

}  // namespace

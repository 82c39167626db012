// The editing engines at the rate an editor calls them, on one core:
//   - a 41-pixel pointer stroke through edit_page on a page of mosaic rows
//     (goal: under 1/10 of a 60 fps frame, 1.67 ms);
//   - changed_cells between two versions of that page (goal: under 1/100, 167 µs);
//   - 100 brush stamps (write_overlay_cell) on a 120 × 40 texture in all
//     three modes (goal: under 1/20, 833 µs);
//   - load_asset_preview of a 1,024 × 1,024 PNG, once per highlight (goal:
//     under 100 ms). Without the game's glyph dataset it measures the decode
//     and the refusal only, and says so in its label.
#include <benchmark/benchmark.h>

#include <vector>

#include "qarto/editor/assets/asset_browser.hpp"
#include "qarto/glyph_raster/glyph_raster.hpp"
#include "qartore/authoring/teletext.hpp"
#include "qartore/authoring/texture.hpp"
#include "qartore/image/image.hpp"
#include "tests/qartore/render/memory_store.hpp"

using namespace qartore;

namespace {

// Rows 1 to 23 in graphics colours with a few sixels, the header and the
// fastext row as text.
teletext::PageRecord mosaic_page() {
  teletext::PageRecord page;
  page.code = 0x100;
  for (std::size_t row = 1; row < 24; ++row) {
    page.rows[row][0] = static_cast<std::uint8_t>(0x11 + row % 7);
    for (std::size_t column = 1; column < 40; ++column) {
      page.rows[row][column] = (row + column) % 5 == 0 ? 0x7F : 0x20;
    }
  }
  return page;
}

// A diagonal stroke of 41 pixels, as a pointer drag gives them.
std::vector<authoring::TeletextOperation> stroke() {
  std::vector<authoring::TeletextOperation> operations;
  for (std::size_t i = 0; i < 41; ++i) {
    operations.push_back(authoring::TeletextOperation{authoring::TeletextOperation::Pixel{4 + i, 6 + i, true}});
  }
  return operations;
}

void BM_TeletextStroke(benchmark::State& state) {
  const teletext::PageRecord page = mosaic_page();
  const auto operations = stroke();
  for (auto _ : state) {
    auto edited = authoring::edit_page(page, operations);
    if (!edited) state.SkipWithError(edited.error().message().c_str());
    benchmark::DoNotOptimize(edited);
  }
}
BENCHMARK(BM_TeletextStroke)->Unit(benchmark::kMicrosecond);

void BM_TeletextChangedCells(benchmark::State& state) {
  const teletext::PageRecord before = mosaic_page();
  const teletext::PageRecord after = authoring::edit_page(before, stroke()).value();
  for (auto _ : state) benchmark::DoNotOptimize(authoring::changed_cells(before, after));
}
BENCHMARK(BM_TeletextChangedCells)->Unit(benchmark::kMicrosecond);

render::TextureStack texture(std::int32_t width, std::int32_t height) {
  render::Sprite base = render::Sprite::make(width, height).value();
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      (void)base.write_cell(x, y,
                            render::Cell::narrow("▒", render::Color{static_cast<std::uint8_t>(x * 2), 90, 40},
                                                 render::Color{10, static_cast<std::uint8_t>(y * 6), 60}, 0));
    }
  }
  render::TextureStack stack;
  stack.stem = "bench/texture";
  stack.size = {width, height};
  stack.base[render::OutputColorMode::Truecolor] = std::move(base);
  return stack;
}

void BM_TextureStamps(benchmark::State& state) {
  // The overlays exist after the first stroke of a session; the stamps land on them.
  render::TextureStack stack = texture(120, 40);
  const render::Cell brush = render::Cell::narrow("█", render::Color{250, 200, 10}, std::nullopt, 0);
  for (auto _ : state) {
    for (std::int32_t i = 0; i < 100; ++i) {
      authoring::write_overlay_cell(stack, authoring::PaletteScope::All, (i * 7) % 120, (i * 3) % 40, brush);
    }
    benchmark::DoNotOptimize(stack);
  }
}
BENCHMARK(BM_TextureStamps)->Unit(benchmark::kMicrosecond);

void BM_PngPreview(benchmark::State& state) {
  image::RgbaImage picture{1024, 1024, std::vector<std::uint8_t>(std::size_t{1024} * 1024 * 4)};
  for (std::size_t i = 0; i < picture.pixels.size(); i += 4) {
    const std::size_t pixel = i / 4;
    picture.pixels[i] = static_cast<std::uint8_t>(pixel % 1024 / 4);
    picture.pixels[i + 1] = static_cast<std::uint8_t>(pixel / 1024 / 4);
    picture.pixels[i + 2] = static_cast<std::uint8_t>((pixel % 1024 + pixel / 1024) / 8);
    picture.pixels[i + 3] = 255;
  }
  cache_test::MemoryStore store;
  store.add("art/big.png", image::encode_png(picture).value());
  const auto path = assets::AssetPath::try_from("art/big.png").value();
  state.SetLabel(qarto::glyph_raster::dataset() ? "with the glyph conversion" : "no glyph dataset: decode only");
  for (auto _ : state) benchmark::DoNotOptimize(qarto::editor::load_asset_preview(store, path));
}
BENCHMARK(BM_PngPreview)->Unit(benchmark::kMillisecond);

}  // namespace

// Pictures as cells, on one core, against a 60 fps frame (16.7 ms):
//   the glyph conversion of a 1280 × 960 picture to 160 × 60 cells with the
//   built-in dataset, under 1/4 of a frame (4.2 ms);
//   a 480 × 280 two-colour picture to 240 × 70 octant cells, under 1/10
//   (1.7 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "qarto/glyph_raster/glyph_raster.hpp"
#include "qartore/octant_raster/octant_raster.hpp"
#include "qartore/sprite_convert/sprite_convert.hpp"

namespace {

// A photograph stand-in: smooth gradients under rings and stripes, with a
// transparent corner so that some cells are skipped.
qartore::image::RgbaImage picture(std::uint32_t width, std::uint32_t height) {
  qartore::image::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * width + x) * 4];
      const std::int64_t dx = static_cast<std::int64_t>(x) - width / 2;
      const std::int64_t dy = static_cast<std::int64_t>(y) - height / 2;
      const bool ring = ((dx * dx + dy * dy) / 900) % 3 == 0;
      const bool stripe = (x + y) / 17 % 4 == 0;
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      p[1] = ring ? 240 : static_cast<std::uint8_t>(y * 255 / height);
      p[2] = stripe ? 30 : 180;
      p[3] = x < width / 8 && y < height / 8 ? 0 : 255;
    }
  }
  return image;
}

void BM_GlyphRender(benchmark::State& state) {
  const auto image = picture(1280, 960);
  const auto mask = qartore::sprite_convert::alpha_mask_from(image);
  if (!qarto::glyph_raster::dataset()) {
    state.SkipWithError("the built-in glyph dataset did not load");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(qarto::glyph_raster::render(image, mask, 160, 60, 0.1f));
  state.SetItemsProcessed(state.iterations() * 160 * 60);
}

// Every 2 × 4 block in two colours (some transparent) with a changing mask.
qartore::octant_raster::PixelImage two_colour_picture(std::uint32_t width, std::uint32_t height) {
  using qartore::render::Color;
  qartore::octant_raster::PixelImage image{{}, width, height};
  image.pixels.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t col = x / 2;
      const std::uint32_t row = y / 4;
      const std::uint32_t bit = (y % 4) * 2 + x % 2;
      const bool ink = ((col * 37 + row * 11) >> bit & 1) != 0;
      const Color fg{static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row * 3), 200};
      std::optional<Color> bg;
      if ((col + row) % 5 != 0) bg = Color{10, static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row)};
      image.pixels[std::size_t{y} * width + x] = ink ? std::optional<Color>(fg) : bg;
    }
  }
  return image;
}

void BM_ToOctantSprite(benchmark::State& state) {
  const auto image = two_colour_picture(480, 280);
  if (!image.to_octant_sprite()) {
    state.SkipWithError("the picture does not convert");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(image.to_octant_sprite());
  state.SetItemsProcessed(state.iterations() * 240 * 70);
}

}  // namespace

BENCHMARK(BM_GlyphRender)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToOctantSprite)->Unit(benchmark::kMillisecond);

/*
 * Each of the three render hooks measures its node's effective bounds, gives nothing when width or
 * height is below 1, draws into a buffer or half-block pixel grid of that size and wraps the
 * result in a layer request. The hooks keep no state between calls: snow varies only through
 * hashes of node id, frame counter and cell position, so equal inputs repeat the same picture. The
 * snow's sensitivity function mirrors the tests in its render hook, and the two must change
 * together.
 */
#include "qartore/effect/fills.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qartore/effect/ids.hpp"
#include "qartore/effect/noise.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/pixel.hpp"

namespace qartore::effect {

using renderer::LayerRequest;
using renderer::RenderContext;
using render::Cell;
using render::Color;

namespace {

constexpr Color quiet_snow{8, 8, 8};

}  // namespace

std::optional<LayerRequest> render_effect_box(const scene::SceneNode& node, const RenderContext&) {
  const core::Size3i size = node.effective_bounds().size;
  if (size.width < 1 || size.height < 1) return std::nullopt;
  const Cell cell{render::Glyph(), node.attr_optional_color(attr_effect_fg()),
                  node.attr_optional_color(attr_effect_bg()), 0, render::Modifier()};
  auto builder = render::BufferBuilder::filled(size.width, size.height, cell);
  if (!builder) return std::nullopt;
  LayerRequest request = LayerRequest::make(std::move(*builder).into_buffer());
  request.material.kind = node.attr_material(attr_effect_material(), render::MaterialKind::Desaturate);
  request.material.depth_mode = node.attr_depth_mode(attr_effect_depth_mode(), render::DepthMode::Always);
  request.material.write_depth = false;
  return request;
}

std::optional<LayerRequest> render_static(const scene::SceneNode& node, const RenderContext& context) {
  // Only a stored false switches the snow off; another kind counts as on.
  if (!node.attr_bool(attr_effect_active(), true)) return std::nullopt;
  const core::Size3i size = node.effective_bounds().size;
  if (size.width < 1 || size.height < 1) return std::nullopt;
  const float noise = node.attr_float(attr_effect_noise(), 1.0f);
  // NaN stays NaN here and then makes no cell noisy.
  const float density = noise < 0.0f ? 0.0f : (noise > 1.0f ? 1.0f : noise);

  // The counter holds for a thirtieth of a second: at 0.5 s it is 15, and draws within the same
  // step show the same snow.
  const std::uint64_t a = frame_seed(time_index(context.time, 30.0f));
  const std::uint64_t id = node.id().value;
  // Two seeds give each cell two separate hashes, one choosing the noisy cells and one their
  // brightness. With a single hash, a density of 0.1 would let through only values up to 0.1, and
  // so no level above 51.
  const std::uint64_t seed_a = (id * id_factor) ^ a;
  const std::uint64_t seed_b = ((id ^ 0xC0FFEEu) * id_factor) ^ a;

  auto builder = render::BufferBuilder::filled(size.width, size.height, Cell::narrow(" ", std::nullopt, quiet_snow, 0));
  if (!builder) return std::nullopt;
  render::Buffer buffer = std::move(*builder).into_buffer();
  for (std::int32_t y = 0; y < size.height; ++y) {
    const auto uy = static_cast<std::uint64_t>(y);
    const std::uint64_t row_a = (uy * row_factor) ^ seed_a;
    const std::uint64_t row_b = (std::uint64_t{static_cast<std::uint32_t>(y) ^ 0x33CCu} * row_factor) ^ seed_b;
    for (std::int32_t x = 0; x < size.width; ++x) {
      const auto ux = static_cast<std::uint64_t>(x);
      if (!(mix((ux * column_factor) ^ row_a) <= density)) continue;
      const float v = mix((std::uint64_t{static_cast<std::uint32_t>(x) ^ 0x5A5Au} * column_factor) ^ row_b);
      // Hash 0 gives level 32 and hash 1 gives 222, so the darkest noisy cell still stands out
      // from the quiet 8.
      const std::uint8_t level = channel(v * 190.0f + 32.0f);
      render::CellWrite write;
      write.bg = render::ColorWrite::set(Color{level, level, level});
      (void)buffer.apply_write(x, y, write);
    }
  }
  return LayerRequest::make(std::move(buffer));
}

scene::RenderContextSensitivity static_render_context_sensitivity(const scene::SceneNode& node) {
  const core::Size3i size = node.effective_bounds().size;
  scene::RenderContextSensitivity sensitivity;
  // Zero noise still counts as live, since a hash of exactly 0 passes the `<=` test in
  // `render_static`; NaN fails it for every cell.
  sensitivity.time = node.attr_bool(attr_effect_active(), true) && size.width >= 1 && size.height >= 1 &&
                     !std::isnan(node.attr_float(attr_effect_noise(), 1.0f));
  return sensitivity;
}

std::optional<LayerRequest> render_hole(const scene::SceneNode& node, const RenderContext&) {
  const core::Size3i size = node.effective_bounds().size;
  if (size.width < 1 || size.height < 1) return std::nullopt;
  const Color fill = node.attr_optional_color(attr_effect_fg()).value_or(Color{0, 0, 0});
  // Two pixels stack in one cell. The doubling is done in 64 bits because a height above
  // 1073741823 would overflow 32.
  const std::int64_t pixel_rows = std::int64_t{size.height} * 2;
  if (pixel_rows > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  auto grid = render::PixelGrid::make(size.width, static_cast<std::int32_t>(pixel_rows));
  if (!grid) return std::nullopt;

  const float w = static_cast<float>(size.width);
  const float h = static_cast<float>(size.height);
  const float cx = w * 0.5f;
  const float cy = h;
  const float rx = std::max(w * 0.5f, 0.5f);
  const float ry = std::max(h, 0.5f);
  const float rx2 = rx * rx;
  const float ry2 = ry * ry;
  for (std::int32_t y = 0; y < grid->height(); ++y) {
    const float dy = static_cast<float>(y) + 0.5f - cy;
    const float row = dy * dy / ry2;
    for (std::int32_t x = 0; x < size.width; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx;
      // Pixel centres are tested, hence the added 0.5. For 4 by 2 cells the grid is 4 by 4 and
      // both radii are 2: the corner pixel gives 1.125 and stays unset, its right neighbour gives
      // 0.625 and is filled.
      if (dx * dx / rx2 + row <= 1.0f) grid->set(x, y, fill);
    }
  }
  return LayerRequest::make(grid->to_buffer());
}

}  // namespace qartore::effect

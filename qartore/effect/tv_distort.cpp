/*
 * Computes a distortion map in two stages. Values shared by the whole frame come first: the roll
 * in rows, the noise drift, the band's centre and half height, and the noise seed. The loops then
 * derive a weight per row and from it the shear, pinch, colour split, desaturation and
 * brightening, and pack the results into the two colours of a cell. The random parts are hashes of
 * node id, time index and position with no state kept between calls, so the same node at the same
 * time gives the same map.
 */
#include "qartore/effect/tv_distort.hpp"

#include <algorithm>
#include <cmath>

#include "qartore/core/numbers.hpp"
#include "qartore/effect/ids.hpp"
#include "qartore/effect/noise.hpp"

namespace qartore::effect {

using renderer::LayerRequest;
using renderer::RenderContext;

namespace {

constexpr float two_pi = 6.2831855f;

// Clamped as the map's arithmetic wants it: a NaN passes through, and the
// conversion after it makes that 0.
float clamp_keep_nan(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Saturates, so a huge offset becomes the largest or smallest integer instead of overflowing.
std::int32_t round_to_i32(float v) { return core::saturating_cast<std::int32_t>(core::round_half_away(v)); }

// 127 − offset within a channel.
std::uint8_t offset_channel(std::int32_t offset) {
  // The subtraction is done in 64 bits because 127 minus the smallest 32-bit integer would
  // overflow. An offset of 10 gives 117; offsets below -128 all give 255.
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{127} - offset, 0, 255));
}

// The sum passes through 32 unsigned bits so that a negative one is not sign-extended: -1 becomes
// 0xFFFFFFFF in the 64-bit result.
std::uint64_t wrapped_u64(std::int32_t a, std::int32_t b) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(core::wrapping_add(a, b)));
}

}  // namespace

std::optional<LayerRequest> render_tv_distort(const scene::SceneNode& node, const RenderContext& context) {
  const core::Size3i size = node.effective_bounds().size;
  if (size.width < 1 || size.height < 1) return std::nullopt;
  const auto read = [&](const attributes::AttributeId& id) { return node.attr_float(id, 0.0f); };
  const float roll = read(attr_effect_roll());
  const float amplitude = read(attr_effect_roll_amplitude());
  const float speed = read(attr_effect_roll_speed());
  const float jump_amplitude = read(attr_effect_roll_jump());
  const core::Vec2f drift = node.attr_vec2f(attr_effect_noise_velocity(), {0.0f, 0.0f});
  const float focal = read(attr_effect_focal_y());
  const float influence = read(attr_effect_influence_height());
  const float shear_amount = read(attr_effect_shear_amount());
  const float shear_speed = read(attr_effect_shear_speed());
  const float aberration = read(attr_effect_aberration());
  const float pinch_strength = read(attr_effect_pinch());
  const float noise = read(attr_effect_noise());
  const float brightness = read(attr_effect_brightness());
  const float desaturate = read(attr_effect_desaturate());

  const float t = context.time;
  const std::uint64_t id = node.id().value;
  const float w = static_cast<float>(size.width);
  const float h = static_cast<float>(size.height);

  float wobble = 0.0f;
  // A NaN amplitude counts as no wobble; otherwise it would spread through the sum and wipe out
  // the roll and jump as well.
  if (amplitude != 0.0f && !std::isnan(amplitude)) {
    const float s = core::max_f(speed, 0.0f);
    if (s > 0.0f) wobble = std::sin(two_pi * s * t) * std::fabs(amplitude);
  }
  float jump = 0.0f;
  if (jump_amplitude != 0.0f && !std::isnan(jump_amplitude)) {
    const std::uint64_t k = time_index(t, 3.0f);
    const std::uint64_t hash = frame_seed(k) ^ ((id ^ 0xA11CEu) * id_factor);
    jump = (mix(hash) - 0.5f) * 2.0f * std::fabs(jump_amplitude);
  }
  std::int32_t rows = round_to_i32((roll + wobble + jump) * h);
  // The second remainder brings negative rolls into 0 to height - 1: at height 20, -5 rows becomes
  // 15. The 64-bit sum keeps the added height from overflowing.
  rows = static_cast<std::int32_t>(((std::int64_t{rows} % size.height) + size.height) % size.height);
  // The channel has room for 128 rows above 127; larger rolls are held at 255.
  const auto roll_channel = static_cast<std::uint8_t>(std::min(127 + rows, 255));

  const std::int32_t ox = round_to_i32(drift.x * t);
  const std::int32_t oy = round_to_i32(drift.y * t);

  // The band is centred on row fy and fades linearly over hb rows either way. With height 20,
  // focal 0.5 and influence 0.5, fy is 10 and hb is 5, so row 12 weighs 0.6 and row 15 weighs 0.
  // The minimum of half a row keeps the division by hb valid.
  const float fy = focal * h;
  const float hb = core::max_f(influence * h * 0.5f, 0.5f);
  const float sh = shear_amount * w;
  const float ab = aberration * w;
  const float phase = shear_speed * t;
  const float cx = (w - 1.0f) * 0.5f;
  const float hw = core::max_f(w * 0.5f, 1.0f);
  const std::uint64_t seed = frame_seed(time_index(t, 30.0f)) ^ (id * id_factor);

  auto buffer = render::Buffer::make(size.width, size.height);
  if (!buffer) return std::nullopt;
  for (std::int32_t y = 0; y < size.height; ++y) {
    const float fyr = static_cast<float>(y);
    const float weight = clamp_keep_nan(1.0f - std::fabs(fyr - fy) / hb, 0.0f, 1.0f);
    const float shear = std::sin((fyr * 0.15f + phase) * two_pi) * sh * weight;
    const std::uint8_t d8 = channel(desaturate * weight * 128.0f + 127.0f);
    const float bright = brightness * weight * 128.0f;
    const float pw = weight * pinch_strength;
    const float bshift = ab * weight + shear;
    // The row's share of the hash is worked out once here and combined with the column's share per
    // cell. Adding the drift to the coordinates slides the noise by whole cells.
    const std::uint64_t rb = (wrapped_u64(oy, y) * row_factor) ^ seed;
    for (std::int32_t x = 0; x < size.width; ++x) {
      // The offset changes sign at the centre column. At width 80 and pw 0.1, column 0 gets -7.9,
      // which rounds to -8 and, without shear, is stored as 135.
      const float pinch = (static_cast<float>(x) - cx) * pw / hw * w;
      const std::uint8_t xf = offset_channel(round_to_i32(shear + pinch));
      // The background differs from the glyph by the aberration term alone, so with aberration 0
      // both channels are equal.
      const std::uint8_t xb = offset_channel(round_to_i32(pinch + bshift));
      const float v = mix((wrapped_u64(ox, x) * column_factor) ^ rb);
      // The noise is not weighted and covers all rows, while the brightening fades out with the
      // band.
      const std::uint8_t nb = channel((v - 0.5f) * 2.0f * noise * 128.0f + 127.0f + bright);
      render::CellWrite write;
      write.fg = render::ColorWrite::set({xf, roll_channel, d8});
      write.bg = render::ColorWrite::set({xb, roll_channel, nb});
      (void)buffer->apply_write(x, y, write);
    }
  }
  LayerRequest request = LayerRequest::make(std::move(*buffer));
  request.material.kind = render::MaterialKind::Distort;
  request.material.depth_mode = render::DepthMode::Always;
  request.material.write_depth = false;
  return request;
}

}  // namespace qartore::effect

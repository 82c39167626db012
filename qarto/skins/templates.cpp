/*
 * Decides for a single pixel whether a wide snake's body takes the dim colour. A skin picks its
 * pattern through a fixed table, and `dim_at` works that pattern out from the sample's place on
 * the ribbon. Distances are divided by the body width, so zig-zags, blocks, segments and rings
 * grow with the snake.
 */
#include "qarto/skins/templates.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "qartore/core/numbers.hpp"

namespace qarto::skins {

namespace {

using qartore::core::max_f;
using qartore::core::saturating_cast;

// Indexed by `skin_index`, so the rows must keep that function's order.
constexpr std::array<TemplateKind, 10> kinds_by_skin{
    TemplateKind::Rings,     // stripes
    TemplateKind::ZigZag,    // triangle
    TemplateKind::Blocks,    // blocks
    TemplateKind::HalfBody,  // flat
    TemplateKind::Plain,     // solid
    TemplateKind::Scales,    // scales
    TemplateKind::Segments,  // skinny
    TemplateKind::Plain,     // noodle
    TemplateKind::Plain,     // classic
    TemplateKind::Plain,     // sausage
};

// The fractional part with the sign of the value.
float fract(float x) { return x - std::trunc(x); }
// The remainder of x / m in [0, m) for a positive m.
float rem_euclid(float x, float m) {
  const float r = std::fmod(x, m);
  return r < 0.0f ? r + m : r;
}
std::int32_t floor_i32(float x) { return saturating_cast<std::int32_t>(std::floor(x)); }

}  // namespace

SkinTemplate SkinTemplate::for_skin(SnakeSkin skin) {
  return SkinTemplate{kinds_by_skin[skin_index(skin)]};
}

bool SkinTemplate::dim_at(const qartore::core::RibbonSample& sample) const {
  const float s = sample.along;
  const float v = sample.across;
  const float w = max_f(sample.width, 1.0f);
  const float d = sample.length - s;  // from the head end
  switch (kind) {
    case TemplateKind::ZigZag: {
      // A triangle wave: 1 at the head end and at each whole width behind it, 0 halfway between.
      // At the default `band` a tooth reaches from v = -1 to 1/3.
      const float t = max_f(0.0f, 1.0f - 2.0f * std::fabs(fract(d / w + 0.5f) - 0.5f));
      return t > 0.0f && t * band > (v + 1.0f) / 2.0f;
    }
    case TemplateKind::Blocks: return v < 0.0f && rem_euclid(d / w, 2.0f) < 0.5f;
    // Compared with 0 because a negative odd segment gives -1.
    case TemplateKind::Segments: return floor_i32(s / w) % 2 != 0;
    case TemplateKind::Rings: {
      const std::int32_t ring = floor_i32(s / (0.75f * w)) % 3;
      // `%` keeps the sign, so ring -1 becomes 2. At width 4 a ring is 3 long, and 6 to 9 is dim.
      return (ring < 0 ? ring + 3 : ring) == 2;
    }
    case TemplateKind::HalfBody: return v < 0.0f;
    case TemplateKind::Plain: return false;
    case TemplateKind::Scales: {
      const float rows = static_cast<float>(std::clamp(floor_i32(w / 2.0f), 1, 3));
      const float y = (1.0f - v) * 0.5f * rows;
      const float r = std::floor(y);
      // Odd rows are shifted by half a period, so neighbouring rows of arcs are staggered.
      const float f = rem_euclid(0.5f * r + d / max_f(w / 2.0f, 2.0f), 1.0f);
      const float arc = std::sqrt(max_f(0.0f, 1.0f - 4.0f * (f - 0.5f) * (f - 0.5f))) * 0.6f + 0.2f;
      return std::fabs((y - r) - arc) < 0.13f;
    }
  }
  return false;
}

}  // namespace qarto::skins

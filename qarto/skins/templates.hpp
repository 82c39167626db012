// Skin templates: the texture of a wide snake's pixel body. For every body
// pixel the wide snake renderer asks the skin's template whether the pixel
// takes the dim (shade) colour, from where the pixel lies on the body's
// ribbon: along it, across it, the body's width and length.
#pragma once

#include <cstdint>

#include "qartore/core/ribbon.hpp"
#include "qarto/skins/skin.hpp"

namespace qarto::skins {

enum class TemplateKind : std::uint8_t {
  ZigZag = 0,    // a zig-zag band on one side
  Blocks = 1,    // alternate blocks on one side
  Segments = 2,  // alternate body-wide segments
  Rings = 3,     // every third ring
  HalfBody = 4,  // one side
  Plain = 5,     // never dim
  Scales = 6,    // rows of arcs
};

struct SkinTemplate {
  TemplateKind kind = TemplateKind::Plain;
  float band = 2.0f / 3.0f;  // the zig-zag band's share of the body

  // The template of a skin.
  static SkinTemplate for_skin(SnakeSkin skin);

  // Whether the pixel of this ribbon sample takes the dim colour.
  bool dim_at(const qartore::core::RibbonSample& sample) const;

  friend constexpr bool operator==(const SkinTemplate&, const SkinTemplate&) = default;
};

}  // namespace qarto::skins

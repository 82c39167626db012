/*
 * Draws an oblique stack of discs by testing eight sample points per cell, two across and four
 * down, and turning their classes into a block glyph. render_counter sizes a Stack through
 * counter_geometry, and half_width must be set before column is called; the per-column results
 * then go to classify for every sample. Distances are in sub-pixels with y = 0 at the node's top
 * edge, so counters rising above it have negative y.
 */
#include "qartore/table/counter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/table/table.hpp"

namespace qartore::table::counter {

using render::Color;
using scene::SceneNode;

namespace {

constexpr Color default_colour{165, 55, 46};
constexpr float default_thickness = 0.16f;
constexpr std::int8_t outside = -1;

// std::clamp would pass NaN through, so finiteness is tested first; infinity also gives the
// default instead of 0.5.
float thickness_of(float t) { return std::isfinite(t) ? std::clamp(t, 0.04f, 0.5f) : default_thickness; }

float thickness_attr(const SceneNode& node) {
  const attributes::AttributeValue* value = node.stored_attribute(attr_counter_thickness());
  if (value == nullptr) return default_thickness;
  if (const float* f = value->get_if<float>()) return *f;
  if (const std::int32_t* n = value->get_if<std::int32_t>()) return static_cast<float>(*n);
  return default_thickness;
}

// The far edge of the face catches the light.
Color highlight(Color c) {
  // Moves a channel 22% of the way to 255: 165 gains round(19.8) = 20 and becomes 185.
  const auto lift = [](std::uint8_t ch) {
    return static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(ch) + std::round((255.0f - ch) * 0.22f)));
  };
  return {lift(c.r), lift(c.g), lift(c.b)};
}

struct Stack {
  CounterGeometry g;
  std::int32_t n = 1;
  float half_width = 0.0f;
  float centre_x = 0.0f;

  // Across the ellipse at sample column x: u, and the half height e.
  struct Column {
    float u = 0.0f;
    float e = 0.0f;
    bool inside = false;
  };
  // The early return keeps the square root's argument positive and leaves inside false, so
  // classify rejects the whole column.
  Column column(float x) const {
    const float u = (x - centre_x) / half_width;
    if (std::fabs(u) >= 1.0f) return {};
    return {u, std::sqrt(1.0f - u * u) * g.k, true};
  }

  std::int8_t classify(const Column& c, float y) const {
    if (!c.inside) return outside;
    const float u = c.u;
    const float e = c.e;
    // Centre line of the lower ellipse of counter j, counted from 0 at the bottom; adding e gives
    // its front edge.
    const auto bottom = [&](std::int32_t j) { return g.p - g.k - static_cast<float>(j) * g.u; };
    // Tried from the top of the stack down, the first counter whose span
    // reaches down to the sample is the only one that can hold it: the spans
    // of the counters below start lower still. Estimate it, then settle it
    // with the same comparisons a counter-by-counter walk makes.
    const float estimate = std::floor((g.p - g.k + e - y) / g.u);
    // The limits are compared as floats before the cast, so an estimate outside the stack is not
    // converted. With P = 20, k = 6, U = 3, three counters and e near 6, y = 15.5 gives floor(4.5
    // / 3) = 1, the middle counter.
    std::int32_t j = estimate >= static_cast<float>(n - 1) ? n - 1 : estimate < 0.0f ? 0 : static_cast<std::int32_t>(estimate);
    while (j < n - 1 && !(y > bottom(j + 1) + e)) ++j;
    while (j >= 0 && y > bottom(j) + e) --j;
    if (j < 0) return outside;
    const float yb = bottom(j);
    const float yt = yb - g.u;
    if (y < yt - e) return outside;
    // Down to the top ellipse's front edge the sample is on the face; the highlight needs its far
    // half and a squared radius above 0.78.
    if (y <= yt + e) {
      const float v = (y - yt) / g.k;
      return y < yt && u * u + v * v > 0.78f ? 3 : 2;
    }
    // The lowest sub-pixel of the side becomes a separate edge line, but not at U = 1, where it
    // would take up the whole side.
    return g.u >= 2.0f && y > yb + e - 1.0f ? 0 : 1;
  }
};

}  // namespace

attributes::NodeTypeId counter_type() { return attributes::NodeTypeId("table.counter"); }
attributes::AttributeId attr_counter_colour() { return attributes::AttributeId("counter.colour"); }
attributes::AttributeId attr_counter_thickness() { return attributes::AttributeId("counter.thickness"); }
attributes::AttributeId attr_counter_stack() { return attributes::AttributeId("counter.stack"); }

CounterGeometry counter_geometry(std::int32_t width, std::int32_t height, float thickness, std::int32_t stack) {
  const float t = thickness_of(thickness);
  const std::int32_t n = std::clamp(stack, 1, 32);
  CounterGeometry g;
  g.p = 4.0f * static_cast<float>(height);
  // The face is up to 0.6 D high and the side t · D, so P / (0.6 + t) is the largest diameter that
  // fits the height; 2W is the limit across.
  g.d = std::min(g.p / (0.6f + t), 2.0f * static_cast<float>(width));
  g.u = std::max(std::round(t * g.d), 1.0f);
  g.extra = core::saturating_cast<std::int32_t>(std::ceil(static_cast<float>(n - 1) * g.u / 4.0f));
  // Rounding U up can use height the face was counting on, so k is cut back to keep 2k + U ≤ P.
  // For 10 × 1 cells at 0.16, D is 5.26, U is 1 and k drops from 1.58 to 1.5.
  g.k = std::min((g.p - g.u) / 2.0f, 0.3f * g.d);
  return g;
}

std::optional<renderer::LayerRequest> render_counter(const SceneNode& node, const renderer::RenderContext&) {
  const core::Size2i size = piece_size(node);
  if (size.width < 1 || size.height < 1) return std::nullopt;
  const std::int32_t n = std::clamp(int_attr_or(node, attr_counter_stack(), 1), 1, 32);
  Stack shape{counter_geometry(size.width, size.height, thickness_attr(node), n), n, 0.0f,
              static_cast<float>(size.width)};
  shape.half_width = shape.g.d / 2.0f;
  // Summed in 64 bits: a stack too tall for a buffer draws nothing.
  const std::int64_t tall = std::int64_t{size.height} + shape.g.extra;
  if (tall > INT32_MAX) return std::nullopt;
  auto builder = piece_surface({size.width, static_cast<std::int32_t>(tall)});
  if (!builder) return std::nullopt;

  const Color colour = color_attr_or(node, attr_counter_colour(), default_colour);
  const std::array<Color, 4> colours{shade(colour, 0.43f), shade(colour, 0.7f), colour, highlight(colour)};
  const std::int32_t extra = shape.g.extra;
  // The ellipse's extent depends on the sample column only: worked out once
  // per column rather than for every row of a tall stack.
  std::vector<Stack::Column> columns(static_cast<std::size_t>(2 * std::int64_t{builder->width()}));
  for (std::size_t x = 0; x < columns.size(); ++x) columns[x] = shape.column(static_cast<float>(x) + 0.5f);
  for (std::int32_t row = 0; row < builder->height(); ++row) {
    for (std::int32_t column = 0; column < builder->width(); ++column) {
      std::array<std::int8_t, 8> classes{};
      std::int32_t inside = 0;
      std::int32_t sum = 0;
      std::int8_t lo = 3;
      std::int8_t hi = 0;
      std::uint8_t mask = 0;
      for (std::int32_t i = 0; i < 8; ++i) {
        // The first extra rows lie above the node: with extra = 2, row 0 starts at y = -7.5.
        const float y = static_cast<float>(4 * (std::int64_t{row} - extra) + i / 2) + 0.5f;
        classes[i] = shape.classify(columns[static_cast<std::size_t>(2 * column + i % 2)], y);
        if (classes[i] == outside) continue;
        ++inside;
        sum += classes[i];
        lo = std::min(lo, classes[i]);
        hi = std::max(hi, classes[i]);
        mask |= static_cast<std::uint8_t>(1u << i);
      }
      if (inside == 0) continue;
      if (inside == 8) {
        // A fully covered cell has two colours to spend, so classes above the midpoint of lo and
        // hi take hi and the rest lo: with 1, 2 and 3 present, 2 falls to lo. A uniform cell
        // lights no bits and shows its background.
        std::uint8_t lit = 0;
        for (std::int32_t i = 0; i < 8; ++i) {
          if (2 * classes[i] > lo + hi) lit |= static_cast<std::uint8_t>(1u << i);
        }
        (void)builder->write_cell(column, row, render::Cell::narrow(octant_text(lit), colours[hi], colours[lo], 0));
      } else {
        const auto mean = static_cast<std::size_t>(std::round(static_cast<float>(sum) / static_cast<float>(inside)));
        (void)builder->write_cell(column, row, render::Cell::narrow(octant_text(mask), colours[mean], std::nullopt, 0));
      }
    }
  }
  renderer::LayerRequest layer = piece_layer(std::move(*builder).into_buffer());
  // Puts the bottom counter back on the node, as the surface grew by extra rows at the top.
  layer.offset.y = -extra;
  return layer;
}

scene::SceneResult<void> register_type(scene::TypeRegistry& registry) {
  auto registration = scene::NodeTypeRegistration(counter_type(), "counter")
                          .with_attributes({
                              color_spec(attr_counter_colour(), "colour", default_colour),
                              attributes::spec::float_attr(attr_counter_thickness(),
                                                           "thickness / diameter (0.04-0.5)", default_thickness),
                              attributes::spec::int_attr(attr_counter_stack(), "stack count (1-32)", 1),
                          });
  registration.render = render_counter;
  return registry.register_type(std::move(registration));
}

}  // namespace qartore::table::counter

/*
 * Converts colours to and from JSON and into OKLab. Reading goes through one record shape, with
 * null accepted just by the optional form, and errors are passed up unchanged. The OKLab path
 * first undoes the sRGB curve per channel, then mixes the linear values.
 */
#include "qartore/render/color.hpp"

#include <array>
#include <cmath>

#include "qartore/json/read.hpp"

namespace qartore::render {
namespace {

constexpr std::array<json::FieldSpec, 3> channels{{{"r"}, {"g"}, {"b"}}};

}  // namespace

json::Result<Color> read_color(const json::Node& node) {
  Color c;
  // Indexed by the field number read_record passes back, so the order must match `channels`.
  std::uint8_t* slots[] = {&c.r, &c.g, &c.b};
  auto done = json::read_record(node, json::RecordShape{"struct Color", channels},
                                [&](std::size_t i, const json::Node& field) -> json::Result<void> {
                                  auto v = field.read_u8();
                                  if (!v) return std::unexpected(v.error());
                                  *slots[i] = *v;
                                  return {};
                                });
  if (!done) return std::unexpected(done.error());
  return c;
}

json::Value write_color(Color c) {
  json::Value v = json::Value::object();
  v.members().reserve(3);
  v.insert("r", json::Value::unsigned_integer(c.r));
  v.insert("g", json::Value::unsigned_integer(c.g));
  v.insert("b", json::Value::unsigned_integer(c.b));
  return v;
}

json::Result<OptionalColor> read_optional_color(const json::Node& node) {
  if (node.value().is_null()) return OptionalColor{};
  auto c = read_color(node);
  if (!c) return std::unexpected(c.error());
  return OptionalColor{*c};
}

json::Value write_optional_color(const OptionalColor& c) { return c ? write_color(*c) : json::Value::null(); }

double srgb_to_linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  // The curve is linear near black: channel 10 gives 0.0392 and is divided by 12.92, while 11
  // gives 0.0431 and takes the power branch.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

OkLab to_oklab(Color c) {
  const double r = srgb_to_linear(c.r), g = srgb_to_linear(c.g), b = srgb_to_linear(c.b);
  // Each row of weights sums to 1, so white gives l = m = s = 1 and ends at lightness 1 with a and
  // b about 0; black gives 0 throughout.
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

}  // namespace qartore::render

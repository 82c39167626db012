// How a layer's cells combine with the frame beneath it: the compositing rule
// (`MaterialKind`), the per-cell depth test (`DepthMode`), whether drawn cells
// record their depth, and the displacement settings of the distort rule.
//   keys and aliases   key, all_material_kinds, material_kind_from_key, ...
//   text form          debug_repr (Material { kind: Normal, ... })
//   JSON               the key text; {"<key>": null} reads too
//   arithmetic         luminance, desaturate_channel, brightness_channel,
//                      the colour writes (desaturate_write, ..., colour_writes)
//   shading            ShadeContext, Material::shade, sample
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "qartore/core/debug.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/json/error.hpp"
#include "qartore/json/value.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/cell.hpp"
#include "qartore/render/color.hpp"

namespace qartore::json {
class Node;
}

namespace qartore::render {

enum class MaterialKind : std::uint8_t { Normal, Desaturate, Brightness, Invert, Distort };
enum class DepthMode : std::uint8_t { Always, LessOrEqual, Equal, GreaterOrEqual };
enum class WrapMode : std::uint8_t { Wrap, Clamp, Transparent };

inline constexpr std::array<MaterialKind, 5> all_material_kinds{MaterialKind::Normal, MaterialKind::Desaturate,
                                                                MaterialKind::Brightness, MaterialKind::Invert,
                                                                MaterialKind::Distort};
inline constexpr std::array<DepthMode, 4> all_depth_modes{DepthMode::Always, DepthMode::LessOrEqual, DepthMode::Equal,
                                                          DepthMode::GreaterOrEqual};

// The key text ("normal", "less_or_equal", ...): what JSON holds.
std::string_view key(MaterialKind kind);
std::string_view key(DepthMode mode);

// The editor's lenient parse: trims white space, folds ASCII case and accepts
// aliases ("le", "tv", "negate", ...). JSON never goes through these.
std::optional<MaterialKind> material_kind_from_key(std::string_view text);
std::optional<DepthMode> depth_mode_from_key(std::string_view text);

// The depth test: may a cell at incoming depth `incoming` be drawn over a frame
// cell whose stored depth is `stored`?
constexpr bool depth_test(DepthMode mode, std::int32_t incoming, std::int32_t stored) {
  switch (mode) {
    case DepthMode::Always: return true;
    case DepthMode::LessOrEqual: return incoming <= stored;
    case DepthMode::Equal: return incoming == stored;
    case DepthMode::GreaterOrEqual: return incoming >= stored;
  }
  return true;
}

// How a distort layer's colours read as offsets: a channel equal to `mid`
// means no offset, each step away from it moves `scale` cells.
struct Displace {
  std::uint8_t mid = 127;
  std::int32_t scale = 1;
  WrapMode wrap_x = WrapMode::Wrap;
  WrapMode wrap_y = WrapMode::Wrap;
  friend constexpr bool operator==(const Displace&, const Displace&) = default;
};

struct ShadeContext;

struct Material {
  MaterialKind kind = MaterialKind::Normal;
  DepthMode depth_mode = DepthMode::Always;
  bool write_depth = true;
  std::optional<Displace> displace;

  friend constexpr bool operator==(const Material&, const Material&) = default;

  // The write that puts one layer cell onto the frame. Never fails; a write
  // that keeps every channel means there is nothing to draw.
  CellWrite shade(const ShadeContext& context) const;
};

// What the composition knows about one cell it is about to shade.
struct ShadeContext {
  const Cell& layer_cell;
  const Cell& frame_cell;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // The frame as it stood before a distort layer; absent for other kinds.
  const Buffer* backdrop = nullptr;
  // Where the layer's painted window lands in the frame (before clipping).
  core::Rect2i footprint;
  std::int32_t depth = 0;
};

// A copy of the backdrop cell at (x + dx, y + dy), wrapped, clamped or dropped
// within the footprint per axis; none outside the footprint or the backdrop.
std::optional<Cell> sample(const Buffer& backdrop, const core::Rect2i& footprint, std::int32_t x, std::int32_t y,
                           std::int32_t dx, std::int32_t dy, const Displace& displace);

// Integer colour arithmetic of the materials (all divisions truncate).
constexpr std::uint8_t luminance(Color c) {
  return static_cast<std::uint8_t>((30u * c.r + 59u * c.g + 11u * c.b) / 100u);
}
// Moves channel `c` towards the luminance `lum` by `amount` (0 keeps, 255 gives lum).
constexpr std::uint8_t desaturate_channel(std::uint8_t c, std::uint8_t lum, std::uint8_t amount) {
  return static_cast<std::uint8_t>((unsigned{c} * (255u - amount) + unsigned{lum} * amount) / 255u);
}
// Darkens below 128, lightens above it; 0 gives 0 and 255 gives 255.
constexpr std::uint8_t brightness_channel(std::uint8_t c, std::uint8_t factor) {
  if (factor == 128) return c;
  if (factor < 128) return static_cast<std::uint8_t>((unsigned{c} * factor) / 128u);
  return static_cast<std::uint8_t>(c + ((255u - c) * (factor - 128u)) / 127u);
}
constexpr Color desaturated(Color c, std::uint8_t amount) {
  const std::uint8_t lum = luminance(c);
  return {desaturate_channel(c.r, lum, amount), desaturate_channel(c.g, lum, amount),
          desaturate_channel(c.b, lum, amount)};
}

// One colour channel's change by a colour material, from the layer's and the
// frame's colour of that channel. The composition paints these straight
// into the frame, so they are here, inline, for both.
//   Desaturate: each frame channel moves towards the frame colour's
//   luminance by the same channel of the layer colour.
constexpr ColorWrite desaturate_write(const std::optional<Color>& layer, const std::optional<Color>& frame) {
  if (!layer || !frame) return ColorWrite::keep();
  const std::uint8_t lum = luminance(*frame);
  return ColorWrite::set({desaturate_channel(frame->r, lum, layer->r), desaturate_channel(frame->g, lum, layer->g),
                          desaturate_channel(frame->b, lum, layer->b)});
}
constexpr ColorWrite brightness_write(const std::optional<Color>& layer, const std::optional<Color>& frame) {
  if (!layer || !frame) return ColorWrite::keep();
  return ColorWrite::set({brightness_channel(frame->r, layer->r), brightness_channel(frame->g, layer->g),
                          brightness_channel(frame->b, layer->b)});
}
//   Invert: a missing frame colour counts as `missing` (white text, black paper).
constexpr ColorWrite invert_write(const std::optional<Color>& layer, const std::optional<Color>& frame, Color missing) {
  if (!layer) return ColorWrite::keep();
  const Color c = frame.value_or(missing);
  return ColorWrite::set({static_cast<std::uint8_t>(255 - c.r), static_cast<std::uint8_t>(255 - c.g),
                          static_cast<std::uint8_t>(255 - c.b)});
}
// The foreground and background writes of colour material `kind`
// (Desaturate, Brightness or Invert) for a layer cell over a frame cell.
template <MaterialKind kind>
constexpr std::pair<ColorWrite, ColorWrite> colour_writes(const Cell& layer, const Cell& frame) {
  static_assert(kind == MaterialKind::Desaturate || kind == MaterialKind::Brightness || kind == MaterialKind::Invert);
  if constexpr (kind == MaterialKind::Desaturate) {
    return {desaturate_write(layer.fg, frame.fg), desaturate_write(layer.bg, frame.bg)};
  } else if constexpr (kind == MaterialKind::Brightness) {
    return {brightness_write(layer.fg, frame.fg), brightness_write(layer.bg, frame.bg)};
  } else {
    return {invert_write(layer.fg, frame.fg, Color{255, 255, 255}), invert_write(layer.bg, frame.bg, Color{0, 0, 0})};
  }
}

// Text form: variant names, records with their fields in order.
core::DebugRepr debug_repr(MaterialKind kind);
core::DebugRepr debug_repr(DepthMode mode);
core::DebugRepr debug_repr(WrapMode mode);
core::DebugRepr debug_repr(const Displace& displace);
core::DebugRepr debug_repr(const Material& material);

// JSON: exactly a key text, or an object whose one member is a key holding
// null. Errors list the keys in order.
json::Result<MaterialKind> read_material_kind(const json::Node& node);
json::Result<DepthMode> read_depth_mode(const json::Node& node);
json::Value write_material_kind(MaterialKind kind);
json::Value write_depth_mode(DepthMode mode);

}  // namespace qartore::render

/*
 * Turns one layer cell into the write it makes on the frame, by the material's kind, and converts
 * kinds and depth modes to and from text. Material::shade picks the path: normal copies the
 * layer's own content, the colour kinds compute new colours from the layer and frame cells, and
 * distort reads the layer's colours as offsets and fetches backdrop cells through sample_cell and
 * wrap_axis. Shading only returns a write and changes no buffer. The string tables are indexed by
 * enumerator value, so their order and the enums' must change together.
 */
#include "qartore/render/material.hpp"

#include <algorithm>
#include <string>
#include <tuple>

#include "qartore/json/read.hpp"

namespace qartore::render {
namespace {

constexpr std::array<std::string_view, 5> material_keys{"normal", "desaturate", "brightness", "invert", "distort"};
constexpr std::array<std::string_view, 4> depth_mode_keys{"always", "less_or_equal", "equal", "greater_or_equal"};

constexpr std::array<std::string_view, 5> material_names{"Normal", "Desaturate", "Brightness", "Invert", "Distort"};
constexpr std::array<std::string_view, 4> depth_mode_names{"Always", "LessOrEqual", "Equal", "GreaterOrEqual"};
constexpr std::array<std::string_view, 3> wrap_mode_names{"Wrap", "Clamp", "Transparent"};

struct Alias {
  std::string_view text;
  std::uint8_t variant;
};

// The number is cast straight to MaterialKind. Entries must be lower case without outer spaces,
// since lookup_alias folds and trims the input but not the table.
constexpr Alias material_aliases[] = {
    {"normal", 0},   {"desaturate", 1}, {"desaturise", 1}, {"brightness", 2}, {"brighten", 2}, {"invert", 3},
    {"inverted", 3}, {"negate", 3},     {"distort", 4},    {"displace", 4},   {"warp", 4},     {"tv", 4},
};
constexpr Alias depth_mode_aliases[] = {
    {"always", 0}, {"less_or_equal", 1},    {"lessorequal", 1},    {"le", 1}, {"equal", 2},
    {"eq", 2},     {"greater_or_equal", 3}, {"greaterorequal", 3}, {"ge", 3},
};

// Unicode white space in UTF-8: the ASCII and Latin-1 ones plus the general
// punctuation spaces, line and paragraph separators and the ideographic space.
std::size_t white_space_prefix(std::string_view s) {
  // Unsigned, because plain char may be signed and bytes from 0x80 up would then compare as
  // negative numbers.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.empty()) return 0;
  const unsigned char c = byte(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (s.size() >= 2 && c == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
  if (s.size() >= 3 && c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
  if (s.size() >= 3 && c == 0xE2) {
    const unsigned char c1 = byte(1), c2 = byte(2);
    if (c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;
    if (c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
  }
  if (s.size() >= 3 && c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Accepts a length only when that many last bytes are exactly one white space character. For a
// text ending in E3 80 80, lengths 1 and 2 start with 80 and fail, and length 3 matches. No
// pattern begins with a continuation byte, so the tail of another character in valid UTF-8 is not
// cut off.
std::size_t white_space_suffix(std::string_view s) {
  for (std::size_t len = 1; len <= std::min<std::size_t>(3, s.size()); ++len)
    if (white_space_prefix(s.substr(s.size() - len)) == len) return len;
  return 0;
}

// Each loop ends when its helper returns 0, as both do for an empty view, so text of nothing but
// white space comes out empty.
std::string_view trim_unicode(std::string_view s) {
  while (std::size_t n = white_space_prefix(s)) s.remove_prefix(n);
  while (std::size_t n = white_space_suffix(s)) s.remove_suffix(n);
  return s;
}

// Folds ASCII letters only, after trimming: " Warp " finds "warp" and yields 4. Empty or unknown
// text gives none.
template <std::size_t N>
std::optional<std::uint8_t> lookup_alias(std::string_view text, const Alias (&aliases)[N]) {
  text = trim_unicode(text);
  if (text.empty()) return std::nullopt;
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const Alias& a : aliases)
    if (a.text == folded) return a.variant;
  return std::nullopt;
}

}  // namespace

std::string_view key(MaterialKind kind) { return material_keys[static_cast<std::size_t>(kind)]; }
std::string_view key(DepthMode mode) { return depth_mode_keys[static_cast<std::size_t>(mode)]; }

std::optional<MaterialKind> material_kind_from_key(std::string_view text) {
  if (auto v = lookup_alias(text, material_aliases)) return static_cast<MaterialKind>(*v);
  return std::nullopt;
}

std::optional<DepthMode> depth_mode_from_key(std::string_view text) {
  if (auto v = lookup_alias(text, depth_mode_aliases)) return static_cast<DepthMode>(*v);
  return std::nullopt;
}

core::DebugRepr debug_repr(MaterialKind kind) {
  return core::DebugRepr::leaf(std::string(material_names[static_cast<std::size_t>(kind)]));
}
core::DebugRepr debug_repr(DepthMode mode) {
  return core::DebugRepr::leaf(std::string(depth_mode_names[static_cast<std::size_t>(mode)]));
}
core::DebugRepr debug_repr(WrapMode mode) {
  return core::DebugRepr::leaf(std::string(wrap_mode_names[static_cast<std::size_t>(mode)]));
}
core::DebugRepr debug_repr(const Displace& d) {
  return core::DebugRepr::record("Displace",
                                 {core::debug_field("mid", d.mid), core::debug_field("scale", d.scale),
                                  core::debug_field("wrap_x", d.wrap_x), core::debug_field("wrap_y", d.wrap_y)});
}
core::DebugRepr debug_repr(const Material& m) {
  return core::DebugRepr::record(
      "Material", {core::debug_field("kind", m.kind), core::debug_field("depth_mode", m.depth_mode),
                   core::debug_field("write_depth", m.write_depth), core::debug_field("displace", m.displace)});
}

namespace {

// A sampling position on one axis, relative to the footprint, brought into
// 0..extent-1 by the axis' wrap mode; none when it falls off a transparent edge.
std::optional<std::int64_t> wrap_axis(std::int64_t local, std::int64_t extent, WrapMode mode) {
  // The extent must be at least 1, which sample_cell checks first: Wrap divides by it, and
  // std::clamp needs its upper bound not below 0.
  switch (mode) {
    // The C++ remainder keeps the sign of local, hence the second step: with extent 5, -1 gives
    // -1, then 4.
    case WrapMode::Wrap: return ((local % extent) + extent) % extent;
    case WrapMode::Clamp: return std::clamp<std::int64_t>(local, 0, extent - 1);
    case WrapMode::Transparent:
      if (local < 0 || local >= extent) return std::nullopt;
      return local;
  }
  return std::nullopt;
}

// The backdrop cell a sample lands on, or null; `sample` copies it.
const Cell* sample_cell(const Buffer& backdrop, const core::Rect2i& footprint, std::int32_t x, std::int32_t y,
                        std::int32_t dx, std::int32_t dy, const Displace& displace) {
  const std::int64_t fw = footprint.size.width;
  const std::int64_t fh = footprint.size.height;
  if (fw <= 0) return nullptr;
  // With origin 10, width 4, x 12 and dx 3 the local column is 5: Wrap makes it 1 (column 11),
  // Clamp 3 (column 13), and Transparent gives none.
  const auto lx = wrap_axis(core::wrapping_sub(core::wrapping_add(x, dx), footprint.origin.x), fw, displace.wrap_x);
  if (!lx) return nullptr;
  if (fh <= 0) return nullptr;
  const auto ly = wrap_axis(core::wrapping_sub(core::wrapping_add(y, dy), footprint.origin.y), fh, displace.wrap_y);
  if (!ly) return nullptr;
  const std::int64_t ax = footprint.origin.x + *lx;
  const std::int64_t ay = footprint.origin.y + *ly;
  // The footprint may reach past the backdrop, so a wrapped position can still miss; that gives
  // null in every wrap mode.
  if (ax < 0 || ay < 0 || ax >= backdrop.width() || ay >= backdrop.height()) return nullptr;
  return backdrop.get(static_cast<std::int32_t>(ax), static_cast<std::int32_t>(ay));
}

// Each part is decided separately: the glyph is written only when it carries text, modifier and
// depth only when the layer cell has content.
CellWrite shade_normal(const Material& m, const ShadeContext& ctx) {
  const Cell& layer = ctx.layer_cell;
  CellWrite w;
  if (layer.glyph.has_text()) w.glyph = layer.glyph;
  w.fg = ColorWrite::set_or_keep(layer.fg);
  w.bg = ColorWrite::set_or_keep(layer.bg);
  if (layer.has_content()) {
    w.modifier = layer.modifier;
    if (m.write_depth) w.depth = ctx.depth;
  }
  return w;
}

CellWrite shade_colours(const Material& m, const ShadeContext& ctx) {
  const Cell& layer = ctx.layer_cell;
  const Cell& frame = ctx.frame_cell;
  CellWrite w;
  switch (m.kind) {
    case MaterialKind::Desaturate:
      std::tie(w.fg, w.bg) = colour_writes<MaterialKind::Desaturate>(layer, frame);
      break;
    case MaterialKind::Brightness:
      std::tie(w.fg, w.bg) = colour_writes<MaterialKind::Brightness>(layer, frame);
      break;
    // Only Invert arrives here, since shade passes this function just the three colour kinds.
    default:
      std::tie(w.fg, w.bg) = colour_writes<MaterialKind::Invert>(layer, frame);
      break;
  }
  // When both colours are kept the cell does not change, so its depth is not written either.
  if (m.write_depth && (!w.fg.is_keep() || !w.bg.is_keep())) w.depth = ctx.depth;
  return w;
}

// An absent colour clears rather than keeps, so a missed sample does not leave the frame's old
// colour standing.
ColorWrite set_or_clear(const Cell* sampled, std::optional<Color> Cell::*channel) {
  if (sampled && (sampled->*channel)) return ColorWrite::set(*(sampled->*channel));
  return ColorWrite::clear();
}

// Red shifts a sample in x, green in y, and blue drives the grey and brightness steps. The
// foreground's offset fetches glyph, foreground and modifier, the background's offset fetches the
// background, so they may come from different cells.
CellWrite shade_distort(const Material& m, const ShadeContext& ctx) {
  if (!ctx.backdrop) return CellWrite{};
  const Displace d = m.displace.value_or(Displace{});
  const Cell& layer = ctx.layer_cell;
  // Used for a missing foreground: channels equal to mid give an offset of 0.
  const Color neutral{d.mid, d.mid, d.mid};
  const Color c1 = layer.fg.value_or(neutral);
  const auto offset = [&](std::uint8_t channel) {
    // With mid 128 and scale 2, a channel of 130 gives -4, four cells left or up. The product
    // wraps, so a large scale cannot overflow.
    return core::wrapping_mul(std::int32_t{d.mid} - std::int32_t{channel}, d.scale);
  };
  const std::int32_t dx1 = offset(c1.r), dy1 = offset(c1.g);
  // Without a layer background both samples use the same offset and land on the same cell.
  const std::int32_t dx2 = layer.bg ? offset(layer.bg->r) : dx1;
  const std::int32_t dy2 = layer.bg ? offset(layer.bg->g) : dy1;

  const Cell* s1 = sample_cell(*ctx.backdrop, ctx.footprint, ctx.x, ctx.y, dx1, dy1, d);
  const Cell* s2 = sample_cell(*ctx.backdrop, ctx.footprint, ctx.x, ctx.y, dx2, dy2, d);

  CellWrite w;
  w.glyph = s1 ? s1->glyph : Glyph::empty();
  w.fg = set_or_clear(s1, &Cell::fg);
  w.modifier = s1 ? s1->modifier : Modifier();
  w.bg = set_or_clear(s2, &Cell::bg);
  if (m.write_depth) w.depth = ctx.depth;

  // Foreground blue above mid greys both colours; a cleared colour stays cleared.
  const int t = layer.fg ? int{layer.fg->b} - int{d.mid} : 0;
  if (t >= 1) {
    // With mid 128, a blue of 160 gives t 32 and amount 64; the cap keeps the doubled value within
    // a byte.
    const auto amount = static_cast<std::uint8_t>(std::min(2 * t, 255));
    for (ColorWrite* cw : {&w.fg, &w.bg})
      if (cw->op() == ColorWrite::Op::Set) *cw = ColorWrite::set(desaturated(cw->color(), amount));
  }
  // Background blue away from mid darkens or lightens both; cleared counts as black.
  if (layer.bg && layer.bg->b != d.mid) {
    // Must follow the grey step: this one turns cleared colours into set ones, which the grey step
    // would then no longer skip.
    const std::uint8_t k = layer.bg->b;
    for (ColorWrite* cw : {&w.fg, &w.bg}) {
      const Color c = cw->op() == ColorWrite::Op::Set ? cw->color() : Color{};
      *cw = ColorWrite::set({brightness_channel(c.r, k), brightness_channel(c.g, k), brightness_channel(c.b, k)});
    }
  }
  return w;
}

}  // namespace

CellWrite Material::shade(const ShadeContext& context) const {
  switch (kind) {
    case MaterialKind::Normal: return shade_normal(*this, context);
    case MaterialKind::Desaturate:
    case MaterialKind::Brightness:
    case MaterialKind::Invert: return shade_colours(*this, context);
    case MaterialKind::Distort: return shade_distort(*this, context);
  }
  return CellWrite{};
}

// Returns a copy, so the result does not point into the backdrop. None covers an empty footprint,
// a transparent edge and a place outside the backdrop.
std::optional<Cell> sample(const Buffer& backdrop, const core::Rect2i& footprint, std::int32_t x, std::int32_t y,
                           std::int32_t dx, std::int32_t dy, const Displace& displace) {
  if (const Cell* cell = sample_cell(backdrop, footprint, x, y, dx, dy, displace)) return *cell;
  return std::nullopt;
}

// Passes the keys, not the aliases; write_material_kind takes its text from the same table, so
// both sides agree on the spelling.
json::Result<MaterialKind> read_material_kind(const json::Node& node) {
  auto index = json::read_unit_variant(node, material_keys, "enum MaterialKind");
  if (!index) return std::unexpected(index.error());
  return static_cast<MaterialKind>(*index);
}

json::Result<DepthMode> read_depth_mode(const json::Node& node) {
  auto index = json::read_unit_variant(node, depth_mode_keys, "enum DepthMode");
  if (!index) return std::unexpected(index.error());
  return static_cast<DepthMode>(*index);
}

json::Value write_material_kind(MaterialKind kind) { return json::Value::string(std::string(key(kind))); }
json::Value write_depth_mode(DepthMode mode) { return json::Value::string(std::string(key(mode))); }

}  // namespace qartore::render

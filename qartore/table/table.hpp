// Board-game pieces as scene node types: each is attribute specifications
// and a render hook, nothing more (no events, no layout). This header holds
// their registration and what every piece renderer shares.
//
//   registration   TableTypeOptions, register_table_types_with_options
//   drawing rules  piece_size, the lenient attribute readers, piece_surface,
//                  piece_layer
//   sub-pixels     the 2 × 4 grid per cell, sample masks, octant and braille
//                  glyphs of a mask, colour shades
//
//   pips.hpp               pip layouts of the die and the domino
//   die.hpp                table.die
//   domino.hpp             table.domino
//   counter.hpp            table.counter
//   backgammon_board.hpp   table.backgammon_board
//   grid_board.hpp         table.grid_board
//   card.hpp               table.card
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qartore/attributes/spec.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/color.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::table {

// --- registration ---

// What the application adds to the playing card type.
struct TableTypeOptions {
  std::vector<attributes::AttributeSpec> extra_card_attributes;
  scene::RenderHook card_render = nullptr;
  scene::CompositeSyncHook card_sync = nullptr;
};

// Registers the piece types in their fixed order, each through its own
// module's `register`; the first registry error is returned, the types
// before it stay. The options are consumed either way.
scene::SceneResult<void> register_table_types_with_options(scene::TypeRegistry& registry, TableTypeOptions options);

// --- drawing rules ---

// The node's laid-out box when layout placed it, else its own box.
core::Size2i piece_size(const scene::SceneNode& node);
// An attribute of the expected kind, else the fallback (the registered default).
std::int32_t int_attr_or(const scene::SceneNode& node, const attributes::AttributeId& id, std::int32_t fallback);
render::Color color_attr_or(const scene::SceneNode& node, const attributes::AttributeId& id, render::Color fallback);
std::string string_attr_or(const scene::SceneNode& node, const attributes::AttributeId& id, std::string_view fallback);
// A colour spec with the colour editor hint.
attributes::AttributeSpec color_spec(attributes::AttributeId id, std::string_view label, render::Color color);
// A blank W × H surface; none below one cell or beyond a buffer's size.
std::optional<render::BufferBuilder> piece_surface(core::Size2i size);
// The buffer as a plain layer at the node's position.
renderer::LayerRequest piece_layer(render::Buffer buffer);

// --- sub-pixels ---

// Bit i of a mask stands for sample i: sub-pixel column i mod 2, row i div 2.
constexpr std::uint8_t sample_bit(std::int32_t column, std::int32_t row) {
  return static_cast<std::uint8_t>(1u << (2 * row + column));
}
// The sub-pixel centre of sample i of cell (column, row); columns and rows
// are at most a buffer's sides, so 2 × column and 4 × row stay in 32 bits.
constexpr core::Vec2f sample_centre(std::int32_t column, std::int32_t row, std::int32_t i) {
  return {static_cast<float>(2 * column + i % 2) + 0.5f, static_cast<float>(4 * row + i / 2) + 0.5f};
}
// The character whose lit eighths are the mask's bits (space for 0, "█" for 255).
std::string octant_text(std::uint8_t mask);
// U+2800 plus the braille dots of the mask's bits.
std::string braille_text(std::uint8_t mask);
// Each channel × k, rounded half away from zero, clamped to 0…255.
render::Color shade(render::Color color, float k);

}  // namespace qartore::table

/*
 * Registers the board-game pieces as node types and supplies the helpers their renderers share.
 * Registration walks a table of functions with one common signature and stops at the first
 * failure. A renderer typically takes its size from the node, asks for a surface, reads attributes
 * with fallbacks, draws, and wraps the finished buffer as a layer.
 */
#include "qartore/table/table.hpp"

#include <algorithm>
#include <cmath>

#include "qartore/attributes/access.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/table/backgammon_board.hpp"
#include "qartore/table/card.hpp"
#include "qartore/table/counter.hpp"
#include "qartore/table/die.hpp"
#include "qartore/table/domino.hpp"
#include "qartore/table/grid_board.hpp"

namespace qartore::table {

using attributes::AttributeValue;
using scene::SceneNode;

namespace {

// One row per piece type, in registration order; only the playing card
// reads the options.
using PieceRegistrar = scene::SceneResult<void> (*)(scene::TypeRegistry& registry, TableTypeOptions& options);

// Gives a registrar that needs no options the signature of the table. The target is a template
// argument, so each instance is a plain function whose pointer can be stored.
template <scene::SceneResult<void> (*Register)(scene::TypeRegistry&)>
scene::SceneResult<void> plain_piece(scene::TypeRegistry& registry, TableTypeOptions&) {
  return Register(registry);
}

scene::SceneResult<void> register_card(scene::TypeRegistry& registry, TableTypeOptions& options) {
  std::vector<attributes::AttributeSpec> specs = card_attributes();
  // The extra specs follow the card's own and are moved out, so the options can serve only one
  // registration.
  for (attributes::AttributeSpec& extra : options.extra_card_attributes) specs.push_back(std::move(extra));
  auto registration = scene::NodeTypeRegistration(card_type(), "playing card").with_attributes(std::move(specs));
  // An application hook replaces the built-in renderer completely; null keeps the built-in one.
  registration.render = options.card_render != nullptr ? options.card_render : render_card;
  registration.composite_sync = options.card_sync;
  // The tick the application's cards animate with redraws them.
  registration.default_sensitivity.beat = true;
  return registry.register_type(std::move(registration));
}

constexpr PieceRegistrar pieces[] = {
    plain_piece<backgammon_board::register_type>,
    plain_piece<grid_board::register_type>,
    plain_piece<domino::register_type>,
    plain_piece<counter::register_type>,
    plain_piece<die::register_type>,
    register_card,
};

}  // namespace

scene::SceneResult<void> register_table_types_with_options(scene::TypeRegistry& registry, TableTypeOptions options) {
  // This local copy is what the registrars receive by reference and may empty.
  TableTypeOptions consumed = std::move(options);
  for (const PieceRegistrar piece : pieces) {
    if (auto done = piece(registry, consumed); !done) return done;
  }
  return {};
}

// Only width and height matter for drawing; the depth is dropped.
core::Size2i piece_size(const SceneNode& node) {
  const core::Size3i size = node.effective_bounds().size;
  return {size.width, size.height};
}

// A missing attribute and one that holds another kind both give the fallback, so renderers need no
// error path. The colour and string readers work the same way.
std::int32_t int_attr_or(const SceneNode& node, const attributes::AttributeId& id, std::int32_t fallback) {
  const AttributeValue* value = node.stored_attribute(id);
  const std::int32_t* n = value ? value->get_if<std::int32_t>() : nullptr;
  return n ? *n : fallback;
}

render::Color color_attr_or(const SceneNode& node, const attributes::AttributeId& id, render::Color fallback) {
  const AttributeValue* value = node.stored_attribute(id);
  const render::Color* c = value ? value->get_if<render::Color>() : nullptr;
  return c ? *c : fallback;
}

// Returns its own string, so the result does not depend on the node or on the fallback's storage.
std::string string_attr_or(const SceneNode& node, const attributes::AttributeId& id, std::string_view fallback) {
  const AttributeValue* value = node.stored_attribute(id);
  const std::string* text = value ? value->get_if<std::string>() : nullptr;
  return text ? *text : std::string(fallback);
}

attributes::AttributeSpec color_spec(attributes::AttributeId id, std::string_view label, render::Color color) {
  return {std::move(id), label, attributes::KindIndex::Color, AttributeValue(color),
          attributes::EditorHint::of(attributes::EditorHint::Kind::Color), 0};
}

std::optional<render::BufferBuilder> piece_surface(core::Size2i size) {
  // Empty sizes are turned away before a builder is requested; a size the builder refuses also
  // ends as none.
  if (size.width < 1 || size.height < 1) return std::nullopt;
  auto builder = render::BufferBuilder::make(size.width, size.height);
  if (!builder) return std::nullopt;
  return std::move(*builder);
}

renderer::LayerRequest piece_layer(render::Buffer buffer) { return renderer::LayerRequest::make(std::move(buffer)); }

std::string octant_text(std::uint8_t mask) {
  // The string is built within this one expression, while the encoder's temporary result still
  // exists.
  return std::string(core::encode_utf8(glyph::from_mask(glyph::SubcellFamily::Octant, mask)).view());
}

std::string braille_text(std::uint8_t mask) {
  return std::string(core::encode_utf8(glyph::from_mask(glyph::SubcellFamily::Braille, mask)).view());
}

render::Color shade(render::Color color, float k) {
  const auto channel = [k](std::uint8_t c) {
    // Clamping has to come before the cast, since converting a float outside 0 to 255 to a byte is
    // undefined. A channel of 200 with k = 1.5 gives 300 and ends at 255; 235 with k = 0.5 gives
    // 117.5 and ends at 118.
    return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(c) * k), 0.0f, 255.0f));
  };
  return {channel(color.r), channel(color.g), channel(color.b)};
}

}  // namespace qartore::table

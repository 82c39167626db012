/*
 * Supplies a node type that draws a sample snake and registers it together with the attachment
 * types. The renderer reads the node's stored attributes with fallbacks, lays a straight line of
 * cells back from the head and hands them to a Chonker. The body is drawn on a pixel grid, which
 * is then turned into a cell buffer for the face and the finished layer.
 */
#include "qarto/accessory/preview.hpp"

#include <algorithm>
#include <utility>

#include "qarto/skins/chonker.hpp"
#include "qartore/attachment/object_types.hpp"
#include "qartore/attributes/access.hpp"
#include "qartore/render/pixel.hpp"

namespace qarto::accessory {

namespace attributes = qartore::attributes;
using qartore::core::Direction2;
using qartore::core::Vec2i;

attributes::NodeTypeId accessory_preview_type() { return attributes::NodeTypeId("accessory.preview"); }
attributes::AttributeId attr_accessory_width() { return attributes::AttributeId("accessory.width"); }
attributes::AttributeId attr_accessory_preview_head() { return attributes::AttributeId("accessory.preview_head"); }
attributes::AttributeId attr_accessory_preview_skin() { return attributes::AttributeId("accessory.preview_skin"); }
attributes::AttributeId attr_accessory_preview_variant() {
  return attributes::AttributeId("accessory.preview_variant");
}

std::vector<attributes::AttributeSpec> accessory_preview_attributes() {
  return {
      attributes::spec::int_attr(attr_accessory_width(), "snake width", 4),
      attributes::AttributeSpec{attr_accessory_preview_head(), "head anchor", attributes::KindIndex::Vec2i,
                                attributes::AttributeValue(Vec2i{8, 5}),
                                attributes::EditorHint::of(attributes::EditorHint::Kind::Position), 0},
      attributes::spec::string_attr(attr_accessory_preview_skin(), "skin", "blocks"),
      attributes::spec::int_attr(attr_accessory_preview_variant(), "skin variant", 0),
  };
}

std::optional<qartore::renderer::LayerRequest> render_preview(const qartore::scene::SceneNode& node,
                                                              const qartore::renderer::RenderContext&) {
  const qartore::core::Box3i bounds = node.effective_bounds();
  const std::int32_t w = bounds.size.width;
  // Counts cell rows; the grid below has two pixel rows for each. The doubling is done in floating
  // point, so a huge height is capped by the cast instead of overflowing.
  const std::int32_t h = bounds.size.height;
  if (w < 1 || h < 1) return std::nullopt;
  // The canvas first: a size from data too large for a picture draws nothing
  // before any cell list is made for it.
  auto grid = qartore::render::PixelGrid::make(w, qartore::core::saturating_cast<std::int32_t>(2.0 * h));
  if (!grid) return std::nullopt;

  const attributes::AttributeValue* stored_head = node.stored_attribute(attr_accessory_preview_head());
  const Vec2i* head_value = stored_head ? stored_head->get_if<Vec2i>() : nullptr;
  // With no stored position the head goes to the middle of the bounds: 20 by 10 gives (10, 5).
  const Vec2i head = head_value ? *head_value : Vec2i{w / 2, h / 2};
  const Direction2 heading =
      qartore::core::parse_direction(node.attr_str(qartore::scene::attr_node_direction(), "right"))
          .value_or(Direction2::Right);
  const std::int32_t width = std::max(attributes::int_or(node.stored_attribute(attr_accessory_width()), 4), 1);
  const std::int32_t variant = attributes::int_or(node.stored_attribute(attr_accessory_preview_variant()), 0);
  const std::string skin_name = attributes::string_or(node.stored_attribute(attr_accessory_preview_skin()), "blocks");

  // The body runs back from the head, against the heading.
  const Vec2i back = qartore::core::step(qartore::core::opposite(heading));
  // The longer side, counted in cells, lets the body reach the edge behind a head that lies inside
  // the bounds, whichever way it faces. Six is the least for small nodes.
  const std::int64_t count = std::max<std::int64_t>({w, h, 6});
  std::vector<Vec2i> cells;
  cells.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    // Head columns are halved into snake cells, rows are not: a head at (8, 5) heading right gives
    // (4, 5), (3, 5), (2, 5). The 64-bit i keeps the sums from overflowing before the clamp.
    cells.push_back(Vec2i{qartore::core::clamp_cast<std::int32_t>(head.x / 2 + i * back.x),
                          qartore::core::clamp_cast<std::int32_t>(head.y + i * back.y)});
  }

  skins::Chonker snake;
  snake.cells = std::move(cells);
  // Variants below 1 become 0 and larger ones keep their low three bits, so 7 stays 7, 8 gives 0
  // and 9 gives 1.
  snake.appearance = skins::SnakeAppearance{variant < 1 ? 0u : static_cast<std::uint64_t>(variant) & 7u,
                                            skins::snake_skin_from_name(skin_name).value_or(skins::SnakeSkin::Blocks),
                                            false};
  snake.width = static_cast<float>(width < 2 ? 1 : width);
  // Length is measured from the first cell to the last, so six cells make 5.
  snake.length = static_cast<float>(count - 1);
  snake.heading = heading;
  snake.render_into(*grid);
  qartore::render::Buffer buffer = grid->to_buffer();
  // The face is drawn into the cell buffer, so it has to wait until the pixels have been
  // converted.
  snake.overlay_face(buffer);
  return qartore::renderer::LayerRequest::make(std::move(buffer));
}

qartore::scene::SceneResult<void> register_accessory_types(qartore::scene::TypeRegistry& registry) {
  if (auto done = qartore::attachment::register_attachment_types(registry); !done) return done;
  qartore::scene::NodeTypeRegistration preview(accessory_preview_type(), "accessory preview");
  preview.specs = accessory_preview_attributes();
  preview.render = render_preview;
  return registry.register_type(std::move(preview));
}

}  // namespace qarto::accessory

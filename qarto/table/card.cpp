/*
 * Draws the court cards' snakes and keeps the child nodes that large kings and queens need.
 * `sync_card_composite` and `render_game_card` ask the same `is_portal_court_card`, so the card
 * leaves its face blank under the very condition that gives it children. The sync copies suit,
 * rank and accessories into those children, because their render functions read only the node they
 * are given. Jacks need no children and are painted into the card's own buffer. Both routes meet
 * in `render_posed_snake`, which takes the suit, the beat and a trail of cells.
 */
#include "qarto/table/card.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "qarto/accessory/accessory.hpp"
#include "qarto/accessory/layers.hpp"
#include "qarto/skins/chonker.hpp"
#include "qarto/skins/posed.hpp"
#include "qartore/core/fatal.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/viewport.hpp"
#include "qartore/render/pixel.hpp"
#include "qartore/scene/apply.hpp"
#include "qartore/table/table.hpp"

namespace qarto::table {

using qartore::attributes::AttributeId;
using qartore::attributes::AttributeValue;
using qartore::attributes::NodeTypeId;
using qartore::core::Box3i;
using qartore::core::Direction2;
using qartore::core::NodeId;
using qartore::core::Vec2i;
using qartore::core::Vec3i;
using qartore::render::BufferBuilder;
using qartore::scene::Scene;
using qartore::scene::SceneError;
using qartore::scene::SceneNode;
using qartore::scene::SceneResult;
namespace engine = qartore::table;

namespace {

// The snake that a suit's court cards show.
struct SuitSnake {
  skins::SnakeSkin skin = skins::SnakeSkin::Blocks;
  std::uint64_t variant = 0;
  // Added to the beat before the tongue and eyes are timed. With 42 and the 34-beat tongue cycle,
  // the tongues of clubs and spades run 8 beats ahead of those of hearts and diamonds.
  std::uint64_t clock_offset = 0;
};

SuitSnake suit_snake(std::string_view glyph) {
  if (glyph == "♥") return {skins::SnakeSkin::Stripes, 0, 0};
  if (glyph == "♦") return {skins::SnakeSkin::Triangle, 0, 0};
  if (glyph == "♣") return {skins::SnakeSkin::Scales, 6, 42};
  if (glyph == "♠") return {skins::SnakeSkin::Blocks, 6, 42};
  // An unknown glyph also gets the Blocks skin, but with variant 0 and no offset, unlike spades.
  return {};
}

// v pulled two thirds of the way toward c: the nearest integer to
// c + 2 (v − c) / 3.
std::int64_t pulled(std::int64_t v, std::int64_t c) { return c + (2 * (v - c) + (v >= c ? 1 : -1)) / 3; }

Vec2i point(std::int64_t x, std::int64_t y) {
  return {static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX)),
          static_cast<std::int32_t>(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX))};
}

SceneResult<void> write(SceneNode& node, const AttributeId& id, AttributeValue value) {
  if (auto done = node.set_attribute(id, std::move(value)); !done) {
    return std::unexpected(SceneError::attribute(std::move(done.error())));
  }
  return {};
}

// Sets one child's internal flag, position, bounds and name. `ensure_internal_child` finds the
// node by that name, so without it the next sync would add another child.
SceneResult<void> place(SceneNode& node, Vec3i at, Box3i box, const std::string& name) {
  node.set_internal(true);
  if (auto done = write(node, qartore::scene::attr_local_position(), AttributeValue(at)); !done) return done;
  node.set_bounds(box);
  return write(node, qartore::scene::attr_node_name(), AttributeValue::string(name));
}

SceneResult<SceneNode*> child(Scene& scene, NodeId id) {
  SceneNode* node = scene.node_mut(id);
  if (node == nullptr) return std::unexpected(SceneError::missing_node(id));
  return node;
}

}  // namespace

NodeTypeId court_portrait_type() { return NodeTypeId("table.card.court_portrait"); }
NodeTypeId court_overlay_type() { return NodeTypeId("table.card.court_overlay"); }

std::string portrait_name(NodeId card) { return "__card_portrait_" + std::to_string(card.value); }
std::string portal_name(NodeId card) { return "__card_portrait_portal_" + std::to_string(card.value); }
std::string overlay_name(NodeId card) { return "__card_portrait_overlay_" + std::to_string(card.value); }

bool is_portal_court_card(const SceneNode& card, std::int32_t width) {
  const std::string rank = engine::string_attr_or(card, engine::attr_card_rank(), "ace");
  return engine::string_attr_or(card, engine::attr_card_side(), "front") == "front" &&
         (rank == "king" || rank == "queen") && width >= 8;
}

std::optional<qartore::renderer::LayerRequest> render_game_card(const SceneNode& card,
                                                                const qartore::renderer::RenderContext& context) {
  const qartore::core::Size2i size = engine::piece_size(card);
  auto buffer = engine::piece_surface(size);
  if (!buffer) return std::nullopt;
  // Only "back" draws the back. An unknown side is drawn as a front but is never a portal card,
  // since that test wants exactly "front".
  if (engine::string_attr_or(card, engine::attr_card_side(), "front") == "back") {
    engine::render_back(*buffer);
  } else if (is_portal_court_card(card, size.width)) {
    engine::render_court_base(*buffer);
  } else {
    const engine::CardRank rank = engine::rank(engine::string_attr_or(card, engine::attr_card_rank(), "ace"));
    engine::render_front_with_face(*buffer, engine::suit_mark(engine::string_attr_or(card, engine::attr_card_suit(), "spades")),
                                   rank.label, rank.has_pips, rank.pip_count, context, paint_court_face);
  }
  return engine::piece_layer(std::move(*buffer).into_buffer());
}

SceneResult<NodeId> ensure_internal_child(Scene& scene, NodeId parent, const qartore::scene::TypeRegistry& registry,
                                          const NodeTypeId& type, std::string_view name) {
  const auto found = qartore::scene::internal_child(scene, parent, [&](const SceneNode& node) {
    return node.node_type() == type && node.attr_str(qartore::scene::attr_node_name(), "") == name;
  });
  if (found) return *found;
  auto registration = registry.node_type_or_err(type);
  if (!registration) return std::unexpected(std::move(registration.error()));
  return scene.add_internal_typed_node(parent, type, {}, {}, (*registration)->specs);
}

SceneResult<void> sync_card_composite(Scene& scene, NodeId card_id, const qartore::scene::TypeRegistry& registry) {
  const SceneNode* card = scene.node(card_id);
  if (card == nullptr) return std::unexpected(SceneError::missing_node(card_id));
  const qartore::core::Size2i size = engine::piece_size(*card);
  const std::string rank = engine::string_attr_or(*card, engine::attr_card_rank(), "ace");
  const std::string suit = engine::string_attr_or(*card, engine::attr_card_suit(), "spades");
  const bool portal = is_portal_court_card(*card, size.width);
  const std::array names{portrait_name(card_id), portal_name(card_id), overlay_name(card_id)};

  if (!portal) {
    // Collected first and removed afterwards, because removing a child changes the list this loop
    // walks. A match needs the internal flag and one of the three names, so the card's other
    // children stay.
    std::vector<NodeId> parts;
    for (const NodeId id : card->children()) {
      const SceneNode* node = scene.node(id);
      if (node && node->internal() &&
          std::ranges::find(names, node->attr_str(qartore::scene::attr_node_name(), "")) != names.end()) {
        parts.push_back(id);
      }
    }
    for (const NodeId id : parts) {
      if (auto done = scene.remove_node_subtree(id); !done) return done;
    }
    return {};
  }

  // The values the portrait takes over: only those the card holds itself.
  std::vector<std::pair<AttributeId, AttributeValue>> passed;
  // `card` points into the scene, so its values are copied before children are added, and it is
  // not read afterwards.
  std::vector<AttributeId> ids{engine::attr_card_suit()};
  for (const auto& spec : accessory::snake_accessory_attributes()) ids.push_back(spec.id);
  for (const AttributeId& id : ids) {
    if (const AttributeValue* value = card->stored_attribute(id)) passed.emplace_back(id, *value);
  }

  auto portrait_id = ensure_internal_child(scene, card_id, registry, court_portrait_type(), names[0]);
  if (!portrait_id) return std::unexpected(std::move(portrait_id.error()));
  auto portal_id = ensure_internal_child(scene, card_id, registry, qartore::gui::viewport_type(), names[1]);
  if (!portal_id) return std::unexpected(std::move(portal_id.error()));
  auto overlay_id = ensure_internal_child(scene, card_id, registry, court_overlay_type(), names[2]);
  if (!overlay_id) return std::unexpected(std::move(overlay_id.error()));

  const Box3i whole{{0, 0, 0}, {size.width, size.height, 1}};
  // Children are looked up by id once all three exist, so no pointer to one is held while the
  // scene gains nodes.
  auto portrait = child(scene, *portrait_id);
  if (!portrait) return std::unexpected(std::move(portrait.error()));
  (*portrait)->set_render_boundary(true);
  if (auto done = place(**portrait, {0, 0, 0}, whole, names[0]); !done) return done;
  for (auto& [id, value] : passed) {
    if (auto done = write(**portrait, id, std::move(value)); !done) return done;
  }

  auto portal_node = child(scene, *portal_id);
  if (!portal_node) return std::unexpected(std::move(portal_node.error()));
  // One cell less on each side leaves the card's border visible: a 20 × 14 card gets an 18 × 12
  // portal at (1, 1). The floor of 1 keeps the box from being empty on very low cards.
  const Box3i inside{{0, 0, 0}, {std::max(size.width - 2, 1), std::max(size.height - 2, 1), 1}};
  if (auto done = place(**portal_node, {1, 1, 0}, inside, names[1]); !done) return done;
  // The viewport names its source node; the card's id in that name tells it apart from other
  // cards' portraits.
  if (auto done = write(**portal_node, qartore::gui::attr_gui_viewport_source(), AttributeValue::node_name(names[0]));
      !done) {
    return done;
  }
  // Mirrored, the king's snake faces the other way from the queen's.
  (*portal_node)->set_render_flip_x(rank == "king");
  (*portal_node)->set_render_flip_y(false);

  auto overlay = child(scene, *overlay_id);
  if (!overlay) return std::unexpected(std::move(overlay.error()));
  if (auto done = place(**overlay, {0, 0, 0}, whole, names[2]); !done) return done;
  // Suit and rank are written with their defaults filled in. The portrait instead takes only
  // stored values and falls back to spades when it draws.
  if (auto done = write(**overlay, engine::attr_card_suit(), AttributeValue::string(suit)); !done) return done;
  return write(**overlay, engine::attr_card_rank(), AttributeValue::string(rank));
}

std::optional<JackPose> jack_pose(std::int32_t width, std::int32_t height) {
  if (width < 12 || height < 9) return std::nullopt;
  const std::int64_t w = width;
  const std::int64_t h = height;
  const std::int64_t m = std::min(w, h);
  // The shorter side sets the snake's width: 1 below 16, 2 from 16, 4 from 32 and 8 from 64. The
  // margin `f` equals that width but is never below 2.
  const std::int64_t t = m >= 64 ? 8 : m >= 32 ? 4 : m >= 16 ? 2 : 1;
  const std::int64_t f = t >= 3 ? t : 2;
  const std::int64_t half = w / 2;
  const std::int64_t right = half - f;
  // The first bound keeps the hook's column at least one unit left of the stem.
  const std::int64_t left = std::min(half - f - 1, f);
  const std::int64_t top = f;
  const std::int64_t bottom = h - 1 - f;
  // The hook rises by a third of the height between the margins, or by 2 rows if that is under 3,
  // and its end stays below the top.
  std::int64_t e = (h - 1 - 2 * f) / 3;
  if (e < 3) e = 2;
  const std::int64_t hook = std::max(h - 1 - f - e, f + 1);
  const std::int64_t cx = (half - 1) / 2;
  const std::int64_t cy = (h - 1) / 2;
  // `pulled` draws the outline in toward the centre. A 12 × 9 jack has right 4, left 2, top 2,
  // bottom 6 and hook 4 around the centre (2, 4), which gives the points (3, 3), (3, 5), (2, 5)
  // and (2, 4).
  const std::int64_t x1 = pulled(right, cx);
  const std::int64_t x0 = pulled(left, cx);
  return JackPose{static_cast<std::int32_t>(t), {point(x1, pulled(top, cy)), point(x1, pulled(bottom, cy)),
                                                  point(x0, pulled(bottom, cy)), point(x0, pulled(hook, cy))}};
}

void paint_court_face(BufferBuilder& buffer, const engine::SuitMark& suit, std::string_view label,
                      const qartore::renderer::RenderContext& context) {
  if (label != "J") {
    engine::render_court_label(buffer, suit, label);
    return;
  }
  const auto jack = jack_pose(buffer.width(), buffer.height());
  if (!jack) return;
  // Clubs and hearts end at the hook; the others start there.
  const bool hook_head = suit.glyph == "♣" || suit.glyph == "♥";
  const std::vector<Vec2i> cells = skins::fitted_jack(jack->points, hook_head).cell_trail();
  // Up suits both head ends, as y grows downward: the stem climbs to the top, and the hook climbs
  // from the bottom stroke.
  render_posed_snake(buffer, suit.glyph, context.beat, cells, jack->width, Direction2::Up, {});
}

std::int32_t portrait_snake_width(std::int32_t width) {
  const double target = static_cast<double>(width) / 7.0;
  std::int32_t best = 1;
  for (const std::int32_t candidate : {2, 4, 8}) {
    // The strict comparison keeps the smaller width on a tie: at 21 columns the target is 3, and 2
    // stays although 4 is as near.
    if (std::fabs(candidate - target) < std::fabs(best - target)) best = candidate;
  }
  return best;
}

skins::SnakePose portrait_pose(std::int32_t width, std::int32_t height) {
  const std::int64_t t = portrait_snake_width(width);
  const std::int64_t h = height;
  const std::int64_t head_y = std::min<std::int64_t>(5 * h / 12 + 1, h >= 7 ? h - 2 : 4);
  // The body starts a snake width below the bottom edge and at least 3 rows under the head. At 28
  // × 12 the width is 4, the head row 6 and the start row 16. The 64-bit sum is capped before it
  // is narrowed.
  const std::int64_t start_y = std::min<std::int64_t>(std::max(head_y + 3, h + t), INT32_MAX);
  return skins::fitted_portrait_span(width / 2, height, true, static_cast<std::int32_t>(head_y),
                                     static_cast<std::int32_t>(start_y));
}

void render_posed_snake(BufferBuilder& buffer, std::string_view suit_glyph, std::uint64_t tick,
                        std::span<const Vec2i> cells, std::int32_t width, Direction2 heading,
                        std::span<const qartore::assets::AssetPath> accessories) {
  // This also keeps `cells.size() - 2` below from wrapping, as the size is unsigned.
  if (cells.size() < 2) return;
  const SuitSnake look = suit_snake(suit_glyph);
  const std::uint64_t clock = tick + look.clock_offset;

  skins::Chonker snake;
  snake.cells.assign(cells.begin(), cells.end());
  snake.appearance = {look.variant, look.skin, false};
  snake.width = static_cast<float>(width);
  // Three quarters of the width plus one for each cell beyond the first two: width 4 with 10 cells
  // gives 3 + 8 = 11.
  snake.length = 0.75f * static_cast<float>(width) + static_cast<float>(cells.size() - 2);
  snake.heading = heading;
  // The tongue is out for 4 of every 34 beats, while the phase steps through 0.125, 0.375, 0.625
  // and 0.875.
  snake.tongue_out = clock % 34 < 4;
  snake.tongue_phase = (static_cast<float>(clock % 34) + 0.5f) * 0.25f;
  snake.eyes_closed = skins::eyes_shut(clock, 0);

  // The buffer exists, so a grid of its columns and twice its rows does too.
  auto grid = qartore::render::PixelGrid::make(buffer.width(), 2 * buffer.height());
  if (!grid) qartore::core::fatal("portrait buffer size is valid");
  // The grid has two rows per buffer row, so a trail cell of two columns by one row covers a
  // square of pixels. The face is drawn on the converted buffer and must follow `to_buffer`;
  // accessories come last, over the face.
  snake.render_into(*grid);
  qartore::render::Buffer portrait = grid->to_buffer();
  snake.overlay_face(portrait);
  if (const auto mount = snake.head_mount()) {
    // Takes the bare `tick`, so the suit's clock offset does not shift the accessories.
    accessory::compose_accessories(portrait, {mount->x, mount->y, snake.width, heading}, accessories, tick);
  }
  buffer.blit_rect(portrait, {{0, 0}, portrait.size()}, {0, 0}, std::nullopt, std::nullopt);
}

std::optional<qartore::renderer::LayerRequest> render_court_portrait_source(
    const SceneNode& portrait, const qartore::renderer::RenderContext& context) {
  const qartore::core::Size2i size = engine::piece_size(portrait);
  auto buffer = engine::piece_surface(size);
  if (!buffer) return std::nullopt;
  buffer->fill(qartore::render::Cell::narrow(" ", engine::card_black, engine::card_white, 0));
  const engine::SuitMark suit = engine::suit_mark(engine::string_attr_or(portrait, engine::attr_card_suit(), "spades"));
  const std::vector<qartore::assets::AssetPath> accessories = accessory::snake_accessories_from_node(portrait);
  const std::int32_t w = size.width;
  const std::int32_t h = size.height;
  if (w >= 8) {
    const std::int32_t t = portrait_snake_width(w);
    std::vector<Vec2i> cells = portrait_pose(w, h).cell_trail();
    // Moves the trail left to allow for a thick body: not at all at widths 1 and 2, by one unit of
    // two columns at 4, and by three units at 8.
    const std::int32_t shift = 1 - std::max(t / 2, 1);
    for (Vec2i& cell : cells) cell.x += shift;
    render_posed_snake(*buffer, suit.glyph, context.beat, cells, t, Direction2::Right, accessories);
  }
  return engine::piece_layer(std::move(*buffer).into_buffer());
}

std::optional<qartore::renderer::LayerRequest> render_court_overlay_node(const SceneNode& overlay,
                                                                         const qartore::renderer::RenderContext&) {
  auto buffer = engine::piece_surface(engine::piece_size(overlay));
  if (!buffer) return std::nullopt;
  const engine::SuitMark suit = engine::suit_mark(engine::string_attr_or(overlay, engine::attr_card_suit(), "spades"));
  // An overlay without a stored rank shows the queen's label, not the ace that cards fall back to.
  engine::render_corners(*buffer, suit, engine::rank(engine::string_attr_or(overlay, engine::attr_card_rank(), "queen")).label);
  return engine::piece_layer(std::move(*buffer).into_buffer());
}

}  // namespace qarto::table

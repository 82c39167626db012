// The playing card `table.card`: a French-suited card, face up or face down,
// drawn into a buffer of the node's size. Each drawing step is offered on
// its own so that an application's card renderer can reuse them; court
// faces come from an optional painter.
//
//   ids and attributes   card_type, attr_card_*, card_attributes
//   reading a card       SuitMark, suit_mark, CardRank, rank
//   drawing              render_card and its steps
//
// Every text on the face is in the suit's colour on white; writes past the
// buffer's edges are clipped by the buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/color.hpp"
#include "qartore/renderer/context.hpp"
#include "qartore/renderer/layer.hpp"
#include "qartore/scene/node.hpp"
#include "qartore/scene/registry.hpp"

namespace qartore::table {

// --- ids and attributes ---

attributes::NodeTypeId card_type();        // table.card
attributes::AttributeId attr_card_suit();  // card.suit
attributes::AttributeId attr_card_rank();  // card.rank
attributes::AttributeId attr_card_side();  // card.side

// `card.suit`, `card.rank` and `card.side`: choice texts defaulting to
// "spades", "ace" and "front".
std::vector<attributes::AttributeSpec> card_attributes();
// The suit choice on its own, for types that carry a card's suit.
attributes::AttributeSpec card_suit_spec();

// --- reading a card ---

inline constexpr render::Color card_white{255, 255, 255};
inline constexpr render::Color card_black{0, 0, 0};
inline constexpr render::Color back_pattern{100, 150, 240};
inline constexpr render::Color back_ground{20, 60, 160};

struct SuitMark {
  std::string_view glyph;  // "♠", "♥", "♦" or "♣"
  render::Color color;
  friend bool operator==(const SuitMark&, const SuitMark&) = default;
};
// Diamonds and hearts in dark red, clubs black; any other text is spades.
SuitMark suit_mark(std::string_view suit);

struct CardRank {
  std::string_view label;  // "A", "2" … "10", "J", "Q", "K"
  bool has_pips = true;
  std::uint8_t pip_count = 1;  // with pips only
  friend bool operator==(const CardRank&, const CardRank&) = default;
};
// Any text outside "2" … "10", "jack", "queen", "king" is the ace.
CardRank rank(std::string_view rank_text);

// --- drawing ---

// Draws the middle of a court card (a plain function: the caller keeps any
// state it needs).
using CourtFacePainter = void (*)(render::BufferBuilder& buffer, const SuitMark& suit, std::string_view label,
                                  const renderer::RenderContext& context);

// The card's layer; none below one cell. Face down when `card.side` is
// exactly "back".
std::optional<renderer::LayerRequest> render_card(const scene::SceneNode& node, const renderer::RenderContext& context);

// A diagonal pattern over the whole buffer, framed when it is at least 3 × 3.
void render_back(render::BufferBuilder& buffer);
// White face, border, pips or court face (or label) and corners; on a card
// of 4 cells or fewer either way, the one-line compact face instead.
void render_front_with_face(render::BufferBuilder& buffer, const SuitMark& suit, std::string_view label, bool has_pips,
                            std::uint8_t pip_count, const renderer::RenderContext& context,
                            CourtFacePainter painter);
void render_border(render::BufferBuilder& buffer, render::Color fg, render::Color bg);
// 1 to 10 pips, only on a card larger than 4 × 4.
void render_pips(render::BufferBuilder& buffer, const SuitMark& suit, std::int32_t count);
// `count` pips down column −1, 0 or 1.
void render_pip_column(render::BufferBuilder& buffer, const SuitMark& suit, std::int32_t column, std::int32_t count);
// One pip in the column at fifth `row_step` of the height.
void render_diagonal_pip(render::BufferBuilder& buffer, const SuitMark& suit, std::int32_t column,
                         std::int32_t row_step);
void render_court_label(render::BufferBuilder& buffer, const SuitMark& suit, std::string_view label);
void render_corners(render::BufferBuilder& buffer, const SuitMark& suit, std::string_view label);
void render_compact(render::BufferBuilder& buffer, const SuitMark& suit, std::string_view label, render::Color bg);
// The blank white face and its black border, whatever the size.
void render_court_base(render::BufferBuilder& buffer);

}  // namespace qartore::table

/*
 * Draws a playing card as text into a buffer of the node's size. The attributes are first reduced
 * to a suit mark and a rank, and the side chooses between a patterned back and a front. The front
 * is layered: white fill, border, pips or court middle, then corners, each step writing over the
 * last, while small cards get one line of text instead. Positions are fractions of the buffer's
 * size rounded to whole cells, so the layout follows the node.
 */
#include "qartore/table/card.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/table/table.hpp"

namespace qartore::table {

using render::BufferBuilder;
using render::Color;

namespace {

constexpr std::array<std::string_view, 4> suit_choices{"clubs", "diamonds", "hearts", "spades"};
// `rank` compares against these same texts; one added here but not there would be drawn as an ace.
constexpr std::array<std::string_view, 13> rank_choices{"ace", "2", "3",  "4",    "5",     "6",   "7",
                                                        "8",   "9", "10", "jack", "queen", "king"};
constexpr std::array<std::string_view, 2> side_choices{"front", "back"};
constexpr Color dark_red{128, 0, 0};

// Pips in the left, middle and right columns for 4 to 10 pips.
struct PipColumns {
  std::int32_t left, middle, right;
};
// Indexed by count - 4: seven pips use entry 3, which is 3 + 1 + 3.
constexpr std::array<PipColumns, 7> pip_columns{{{2, 0, 2}, {2, 1, 2}, {3, 0, 3}, {3, 1, 3}, {3, 2, 3}, {4, 1, 4}, {4, 2, 4}}};

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  // The decoder moves `at` past each code point it reads, which is what ends the loop.
  for (std::size_t at = 0; at < text.size();) out.push_back(core::next_code_point_lossy(text, at));
  return out;
}

// Counts code points rather than bytes: "10♠" is 3, though it takes 5 bytes in UTF-8.
std::int32_t char_count(std::string_view text) { return static_cast<std::int32_t>(code_points(text).size()); }

void put(BufferBuilder& buffer, std::int64_t x, std::int64_t y, std::string_view text, const SuitMark& suit) {
  // Positions are worked out in 64 bits; one that does not fit in 32 is dropped here, as narrowing
  // it could bring it back inside the card.
  if (x > INT32_MAX || y > INT32_MAX || x < INT32_MIN || y < INT32_MIN) return;
  buffer.write_text(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), text, {suit.color, card_white, 0, {}});
}

std::int64_t pip_x(const BufferBuilder& buffer, std::int32_t column) {
  // Columns -1, 0 and 1 lie at one, two and three quarters of the width, rounded to the nearest
  // cell: on a card 13 wide, at x = 3, 6 and 9.
  return ((std::int64_t{column} + 2) * (buffer.width() - 1) + 2) / 4;
}

}  // namespace

attributes::NodeTypeId card_type() { return attributes::NodeTypeId("table.card"); }
attributes::AttributeId attr_card_suit() { return attributes::AttributeId("card.suit"); }
attributes::AttributeId attr_card_rank() { return attributes::AttributeId("card.rank"); }
attributes::AttributeId attr_card_side() { return attributes::AttributeId("card.side"); }

attributes::AttributeSpec card_suit_spec() {
  return attributes::spec::string_choice_attr(attr_card_suit(), "suit", "spades", suit_choices);
}

std::vector<attributes::AttributeSpec> card_attributes() {
  return {
      card_suit_spec(),
      attributes::spec::string_choice_attr(attr_card_rank(), "rank", "ace", rank_choices),
      attributes::spec::string_choice_attr(attr_card_side(), "side", "front", side_choices),
  };
}

SuitMark suit_mark(std::string_view suit) {
  if (suit == "diamonds") return {"♦", dark_red};
  if (suit == "hearts") return {"♥", dark_red};
  if (suit == "clubs") return {"♣", card_black};
  return {"♠", card_black};
}

CardRank rank(std::string_view rank_text) {
  static constexpr std::array<std::string_view, 9> numbers{"2", "3", "4", "5", "6", "7", "8", "9", "10"};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The label is taken from the table, not from `rank_text`, so it stays valid after the
    // caller's text is gone.
    if (rank_text == numbers[i]) return {numbers[i], true, static_cast<std::uint8_t>(i + 2)};
  }
  if (rank_text == "jack") return {"J", false, 0};
  if (rank_text == "queen") return {"Q", false, 0};
  if (rank_text == "king") return {"K", false, 0};
  return {"A", true, 1};
}

std::optional<renderer::LayerRequest> render_card(const scene::SceneNode& node, const renderer::RenderContext& context) {
  auto buffer = piece_surface(piece_size(node));
  if (!buffer) return std::nullopt;
  if (string_attr_or(node, attr_card_side(), "front") == "back") {
    render_back(*buffer);
  } else {
    const CardRank r = rank(string_attr_or(node, attr_card_rank(), "ace"));
    // No painter is passed, so court cards drawn by this hook show their letter; a caller with a
    // painter uses render_front_with_face directly.
    render_front_with_face(*buffer, suit_mark(string_attr_or(node, attr_card_suit(), "spades")), r.label, r.has_pips,
                           r.pip_count, context, nullptr);
  }
  return piece_layer(std::move(*buffer).into_buffer());
}

void render_back(BufferBuilder& buffer) {
  const render::Cell slash = render::Cell::narrow("/", back_pattern, back_ground, 0);
  const render::Cell backslash = render::Cell::narrow("\\", back_pattern, back_ground, 0);
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    // The two strokes alternate like the squares of a chessboard, by whether x + y is even.
    for (std::int32_t x = 0; x < buffer.width(); ++x) (void)buffer.write_cell(x, y, (x + y) % 2 == 0 ? slash : backslash);
  }
  // Drawn after the pattern, whose outermost cells it replaces.
  if (buffer.width() > 2 && buffer.height() > 2) render_border(buffer, card_white, back_ground);
}

void render_front_with_face(BufferBuilder& buffer, const SuitMark& suit, std::string_view label, bool has_pips,
                            std::uint8_t pip_count, const renderer::RenderContext& context, CourtFacePainter painter) {
  const std::int32_t w = buffer.width();
  const std::int32_t h = buffer.height();
  buffer.fill(render::Cell::narrow(" ", card_black, card_white, 0));
  if (w > 2 && h > 2) {
    render_border(buffer, card_black, card_white);
    if (w > 4 && h > 4) {
      // Pips win over a painter, which is called only for ranks without them. The corners come
      // last so that their labels stay readable over whatever the middle has drawn.
      if (has_pips) render_pips(buffer, suit, pip_count);
      else if (painter != nullptr) painter(buffer, suit, label, context);
      else render_court_label(buffer, suit, label);
      render_corners(buffer, suit, label);
      return;
    }
  }
  // Also reached by cards such as 4 × 3, which keep the border drawn above and get the text on
  // their middle row.
  render_compact(buffer, suit, label, card_white);
}

void render_border(BufferBuilder& buffer, Color fg, Color bg) {
  const std::int32_t w = buffer.width();
  const std::int32_t h = buffer.height();
  const auto cell = [&](std::string_view glyph) { return render::Cell::narrow(glyph, fg, bg, 0); };
  // In this order, so that on a card one row high the bottom corners win.
  (void)buffer.write_cell(0, 0, cell("┌"));
  (void)buffer.write_cell(w - 1, 0, cell("┐"));
  (void)buffer.write_cell(0, h - 1, cell("└"));
  (void)buffer.write_cell(w - 1, h - 1, cell("┘"));
  // Both loops leave the corners out and do nothing when a side is shorter than 3.
  for (std::int32_t x = 1; x <= w - 2; ++x) {
    (void)buffer.write_cell(x, 0, cell("─"));
    (void)buffer.write_cell(x, h - 1, cell("─"));
  }
  for (std::int32_t y = 1; y <= h - 2; ++y) {
    (void)buffer.write_cell(0, y, cell("│"));
    (void)buffer.write_cell(w - 1, y, cell("│"));
  }
}

void render_pips(BufferBuilder& buffer, const SuitMark& suit, std::int32_t count) {
  if (buffer.width() <= 4 || buffer.height() <= 4) return;
  const auto centre = [&] { put(buffer, buffer.width() / 2, buffer.height() / 2, suit.glyph, suit); };
  switch (count) {
    case 1: centre(); return;
    // Two pips run from upper left to lower right; three add the centre to the same diagonal.
    case 2:
      render_diagonal_pip(buffer, suit, -1, 1);
      render_diagonal_pip(buffer, suit, 1, 4);
      return;
    case 3:
      render_diagonal_pip(buffer, suit, -1, 1);
      centre();
      render_diagonal_pip(buffer, suit, 1, 4);
      return;
    default: break;
  }
  // Guards the table index below: 0, negative counts and counts above 10 draw nothing.
  if (count < 4 || count > 10) return;
  const PipColumns columns = pip_columns[static_cast<std::size_t>(count - 4)];
  render_pip_column(buffer, suit, -1, columns.left);
  render_pip_column(buffer, suit, 0, columns.middle);
  render_pip_column(buffer, suit, 1, columns.right);
}

void render_pip_column(BufferBuilder& buffer, const SuitMark& suit, std::int32_t column, std::int32_t count) {
  const std::int64_t n = count;
  for (std::int64_t k = 0; k < n; ++k) {
    // Spreads the pips evenly, leaving equal gaps at both ends and rounding to the nearest row:
    // three pips on a card 9 high land on rows 2, 4 and 6. A count of 0, as in the middle column
    // for four pips, skips the loop.
    put(buffer, pip_x(buffer, column), ((k + 1) * (buffer.height() - 1) + (n + 1) / 2) / (n + 1), suit.glyph, suit);
  }
}

void render_diagonal_pip(BufferBuilder& buffer, const SuitMark& suit, std::int32_t column, std::int32_t row_step) {
  // On a card 11 high, steps 1 and 4 give rows 2 and 8.
  put(buffer, pip_x(buffer, column), (std::int64_t{row_step} * (buffer.height() - 1) + 2) / 5, suit.glyph, suit);
}

void render_court_label(BufferBuilder& buffer, const SuitMark& suit, std::string_view label) {
  const std::int32_t x = (buffer.width() - 1) / 2;
  put(buffer, x, buffer.height() / 2, label, suit);
  // With 5 or 6 rows, the line under the middle is the one that holds the lower corner label, so
  // the suit is left out.
  if (buffer.height() >= 7) put(buffer, x, buffer.height() / 2 + 1, suit.glyph, suit);
}

void render_corners(BufferBuilder& buffer, const SuitMark& suit, std::string_view label) {
  const std::int32_t w = buffer.width();
  const std::int32_t h = buffer.height();
  put(buffer, 1, 1, label, suit);
  // On 5 rows both suit marks would fall on the middle row, among the pips or the court label, so
  // only the labels are drawn.
  if (h > 5) {
    put(buffer, 1, 2, suit.glyph, suit);
    put(buffer, w - 2, h - 3, suit.glyph, suit);
  }
  // Upside down, as on a turned card: the label reversed, ending at W − 2.
  std::vector<char32_t> points = code_points(label);
  // Reversed by code point, not by byte, so that characters of several bytes stay whole.
  std::string reversed;
  for (auto it = points.rbegin(); it != points.rend(); ++it) core::append_utf8(reversed, *it);
  // For "10" on a card 9 wide the start is 6, so "01" fills columns 6 and 7. A label too long for
  // the card starts at column 1, just inside the border.
  const std::int64_t start = std::int64_t{w} - 1 - static_cast<std::int64_t>(points.size());
  put(buffer, start >= 2 ? start : 1, h - 2, reversed, suit);
}

void render_compact(BufferBuilder& buffer, const SuitMark& suit, std::string_view label, Color bg) {
  const std::int32_t w = buffer.width();
  std::string text;
  // The label's length in bytes is compared with the width: "10" becomes "10♠" on 3 columns, "10"
  // on 2 and "♠" on 1.
  if (label.size() < static_cast<std::size_t>(w)) text = std::string(label) + std::string(suit.glyph);
  else if (label.size() > static_cast<std::size_t>(w)) text = suit.glyph;
  else text = label;
  // Centred by characters, since the suit sign takes several bytes but is counted as one column:
  // "A♠" on 4 columns starts at 1.
  const std::int32_t x = std::max((w - char_count(text)) / 2, 0);
  // Written directly because `put` always uses a white background, while here the caller chooses
  // it.
  buffer.write_text(x, buffer.height() / 2, text, {suit.color, bg, 0, {}});
}

void render_court_base(BufferBuilder& buffer) {
  // The fill covers the whole buffer, so it has to come before the border.
  buffer.fill(render::Cell::narrow(" ", card_black, card_white, 0));
  render_border(buffer, card_black, card_white);
}

}  // namespace qartore::table

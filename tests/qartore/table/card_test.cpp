// The playing card: suit marks and ranks, the compact face of small cards,
// pips, court labels, corners and the back, as whole frames.
#include <gtest/gtest.h>

#include "qartore/table/card.hpp"
#include "tests/qartore/render/golden_frames.hpp"
#include "tests/qartore/table/piece_scene.hpp"

namespace {

using namespace qartore;
using render::Color;
using table_test::Piece;
using Rows = std::vector<std::string>;

// Draws cards from texts for rank, suit and side and compares the result with frames written out
// in the tests. The two text lookups, suit_mark and rank, are checked first, because the faces
// take their labels, colours and pip counts from them. After that the tests go up by size, from a
// single cell through the compact face to full faces with corners, then turn to the back. The
// defaults here, spades and front, let a test name only what it is about.
Piece card_of(std::int32_t w, std::int32_t h, std::string_view rank, std::string_view suit = "spades",
              std::string_view side = "front") {
  Piece piece(table::card_type(), w, h);
  piece.with(table::attr_card_rank(), rank).with(table::attr_card_suit(), suit).with(table::attr_card_side(), side);
  return piece;
}

TEST(Card, SuitMarksAndRanks) {
  EXPECT_EQ(table::suit_mark("hearts"), (table::SuitMark{"♥", Color{128, 0, 0}}));
  EXPECT_EQ(table::suit_mark("diamonds"), (table::SuitMark{"♦", Color{128, 0, 0}}));
  EXPECT_EQ(table::suit_mark("clubs"), (table::SuitMark{"♣", Color{0, 0, 0}}));
  // Lookups are exact: a capital letter is enough to miss "hearts" and fall back to the black
  // spade.
  EXPECT_EQ(table::suit_mark("Hearts"), (table::SuitMark{"♠", Color{0, 0, 0}}));
  EXPECT_EQ(table::rank("7"), (table::CardRank{"7", true, 7}));
  EXPECT_EQ(table::rank("10"), (table::CardRank{"10", true, 10}));
  EXPECT_EQ(table::rank("queen"), (table::CardRank{"Q", false, 0}));
  // A text that is no rank, the empty one included, becomes the ace with its single pip. Court
  // ranks such as the queen carry a label but a pip count of 0.
  EXPECT_EQ(table::rank("11"), (table::CardRank{"A", true, 1}));
  EXPECT_EQ(table::rank(""), (table::CardRank{"A", true, 1}));
}

TEST(Card, SmallCardsShowTheCompactFace) {
  EXPECT_EQ(card_of(1, 1, "10").glyphs(), (Rows{"♠"}));  // the label is wider than the card
  EXPECT_EQ(card_of(2, 1, "10").glyphs(), (Rows{"10"}));
  // Label and suit are centred as one text of two cells: (3 − 2) / 2 = 0 puts it at column 0, over
  // the left border. In the card four wide it starts at column 1 and both borders survive.
  EXPECT_EQ(card_of(3, 3, "ace").glyphs(), (Rows{"┌─┐", "A♠│", "└─┘"}));
  EXPECT_EQ(card_of(4, 5, "3", "hearts").glyphs(), (Rows{"┌──┐", "│  │", "│3♥│", "│  │", "└──┘"}));
  const auto compact = card_of(4, 5, "3", "hearts").draw();
  EXPECT_EQ(compact->get(1, 2)->fg, (Color{128, 0, 0}));
  EXPECT_EQ(compact->get(1, 2)->bg, (Color{255, 255, 255}));
  EXPECT_EQ(compact->get(0, 0)->fg, (Color{0, 0, 0}));
  EXPECT_FALSE(card_of(0, 4, "ace").layer());
}

TEST(Card, PipsCourtLabelsAndCorners) {
  EXPECT_EQ(card_of(5, 5, "ace").glyphs(), (Rows{"┌───┐", "│A  │", "│ ♠ │", "│  A│", "└───┘"}));
  // Where two marks touch in row 6, the one in column 8 is a pip and the one in column 9 is the
  // corner's suit. The 5 x 5 ace above has no suit mark in its corners.
  EXPECT_EQ(card_of(11, 9, "2").glyphs(), (Rows{"┌─────────┐", "│2        │", "│♠ ♠      │", "│         │",
                                                "│         │", "│         │", "│       ♠♠│", "│        2│",
                                                "└─────────┘"}));
  EXPECT_EQ(card_of(11, 9, "6").glyphs(), (Rows{"┌─────────┐", "│6        │", "│♠ ♠    ♠ │", "│         │",
                                                "│  ♠    ♠ │", "│         │", "│  ♠    ♠♠│", "│        6│",
                                                "└─────────┘"}));
  // A jack without a painter: its label and suit in the middle.
  EXPECT_EQ(card_of(9, 7, "jack").glyphs(),
            (Rows{"┌───────┐", "│J      │", "│♠      │", "│   J   │", "│   ♠  ♠│", "│      J│", "└───────┘"}));
}

TEST(Card, TheBack) {
  const auto back = card_of(4, 3, "king", "hearts", "back").draw();
  ASSERT_TRUE(back);
  // Slashes alternate like a chessboard: "/" where column plus row is even, "\" where it is odd.
  // The 2 x 2 back below keeps the pattern and has no border.
  EXPECT_EQ(render::frame_rows(*back), (Rows{"┌──┐", "│/\\│", "└──┘"}));
  EXPECT_EQ(render::fg_rows(*back)[1], "255,255,255 100,150,240 100,150,240 255,255,255");
  EXPECT_EQ(render::bg_rows(*back)[0], "20,60,160 20,60,160 20,60,160 20,60,160");
  EXPECT_EQ(card_of(2, 2, "ace", "spades", "back").glyphs(), (Rows{"/\\", "\\/"}));
  // Only the exact text turns a card over.
  EXPECT_EQ(*card_of(5, 5, "ace", "spades", "Back").draw(), *card_of(5, 5, "ace").draw());
}

TEST(Card, GoldenFrames) {
  struct Case {
    const char* name;
    std::int32_t w, h;
    std::string_view rank, suit;
  };
  const Case cases[] = {
      {"card_10_hearts_11x9", 11, 9, "10", "hearts"},
      {"card_7_clubs_9x7", 9, 7, "7", "clubs"},
      {"card_queen_diamonds_7x6", 7, 6, "queen", "diamonds"},
  };
  for (const Case& c : cases) {
    const auto buffer = card_of(c.w, c.h, c.rank, c.suit).draw();
    ASSERT_TRUE(buffer) << c.name;
    render::expect_golden_coloured_frame(table_test::golden_folder, c.name, *buffer);
  }
}

}  // namespace

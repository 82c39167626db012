// The high-scores board: its scroll target, its rows and its flashing entry.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "qarto/game/high_scores_widget.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace qarto::game {
namespace {

// Scores fall by one from 1000, so the entries are already in rank order: entry 0 is P0 with 1000
// and entry 99 is P99 with 901. A count of 0 gives the empty table.
scores::HighScores table(std::size_t count) {
  scores::HighScores made;
  for (std::size_t i = 0; i < count; ++i) {
    scores::HighScoreEntry entry;
    entry.id = fmt::format("id{}", i);
    entry.name = fmt::format("P{}", i);
    entry.score = static_cast<std::uint32_t>(1000 - i);
    made.entries.push_back(entry);
  }
  return made;
}

// A board that was not made is recorded as a failure and comes back as no rows.
std::vector<std::string> rows(std::int32_t width, std::int32_t height, const scores::HighScores& scores, float scroll,
                              std::uint64_t now_ms) {
  const auto board = render_high_scores_board(width, height, scores, scroll, now_ms);
  EXPECT_TRUE(board.has_value());
  return board ? qartore::render::frame_rows(*board->buffer) : std::vector<std::string>{};
}

TEST(HighScoresScroll, CentresAFreshHighlightThenHoldsTheCurrentRow) {
  scores::HighScores scores = table(30);
  scores.highlight = scores::Highlight{"id25", 1000};
  // 25 − 5, within the largest offset of 30 − 10.
  float offset = 0.0f;
  // The clock stays at 1500, 500 ms after the highlight began, while the offset is fed back in. It
  // must land on 20 exactly, not stall just short of it.
  for (int frame = 0; frame < 200; ++frame) offset = target_score_scroll(scores, offset, 1500, 10);
  EXPECT_EQ(offset, 20.0f);
  // One call covers 0.18 of the distance, here 3.6 of 20 rows.
  EXPECT_FLOAT_EQ(target_score_scroll(scores, 0.0f, 1500, 10), 20.0f * 0.18f);
  // 4001 ms later the target is the current row, rounded.
  EXPECT_EQ(target_score_scroll(scores, 7.004f, 5001, 10), 7.0f);
  // Without entries the offset goes straight to 0, whatever it was.
  EXPECT_EQ(target_score_scroll(table(0), 3.0f, 0, 10), 0.0f);
}

TEST(HighScoresBoard, RowsRanksAndTheEmptyTable) {
  // Five rows of the height are not for entries: 18 leaves 13, and 3 gives 0, not a negative
  // count.
  EXPECT_EQ(score_visible_rows(18), 13);
  EXPECT_EQ(score_visible_rows(3), 0);
  EXPECT_FALSE(render_high_scores_board(0, 5, table(1), 0.0f, 0).has_value());

  const auto empty = rows(40, 10, table(0), 0.0f, 0);
  EXPECT_NE(empty[5].find("NO SCORES YET"), std::string::npos) << empty[5];

  const auto six = rows(30, 6, table(3), 0.0f, 0);
  // A height of 6 leaves one entry row, at index 4. The name starts in column 7 and the score ends
  // in column 26.
  EXPECT_EQ(six[4], "...01..P0..............1000...");
  EXPECT_EQ(six[5], std::string(30, '.'));

  const auto hundred = rows(30, 6, table(100), 99.0f, 0);
  // Offset 99 brings up the last entry. Its three-digit rank grows to the right, so the name still
  // starts in column 7.
  EXPECT_EQ(hundred[4], "...100.P99..............901...");
}

TEST(HighScoresBoard, NamesTakeTheSnakesColours) {
  scores::HighScores scores = table(3);
  scores.entries[0].visual.skin = "classic";
  scores.entries[0].visual.variant = 4;
  scores.entries[1].visual.skin = "blocks";
  scores.entries[1].visual.variant = 9;
  scores.entries[2].visual.skin = "no such skin";
  const auto board = render_high_scores_board(30, 8, scores, 0.0f, 0);
  ASSERT_TRUE(board.has_value());
  // Columns 7 and 8 hold the two letters of each name, and the entries start at row 4. The blocks
  // skin alternates between two colours from letter to letter, and an unknown skin falls back to
  // white.
  const auto fg = [&](std::int32_t x, std::int32_t y) { return board->buffer->get(x, y)->fg; };
  EXPECT_EQ(fg(7, 4), (qartore::render::Color{28, 36, 28}));
  EXPECT_EQ(fg(8, 4), (qartore::render::Color{28, 36, 28}));
  EXPECT_EQ(fg(7, 5), (qartore::render::Color{0, 0, 255}));
  EXPECT_EQ(fg(8, 5), (qartore::render::Color{0, 0, 128}));
  EXPECT_EQ(fg(7, 6), (qartore::render::Color{255, 255, 255}));
}

TEST(HighScoresBoard, TheScoredEntryFlashesEvery180Milliseconds) {
  scores::HighScores scores = table(2);
  scores.highlight = scores::Highlight{"id1", 0};
  // The highlight began at 0, so 0, 180 and 360 are the starts of three phases: lit, dark, lit.
  // Row 5 is the highlighted id1, and row 4 above it must keep no background.
  for (const auto& [at, back] : {std::pair{0u, qartore::render::Color{255, 255, 0}},
                                 std::pair{180u, qartore::render::Color{48, 48, 64}},
                                 std::pair{360u, qartore::render::Color{255, 255, 0}}}) {
    const auto board = render_high_scores_board(30, 8, scores, 0.0f, at);
    ASSERT_TRUE(board.has_value());
    EXPECT_EQ(board->buffer->get(0, 5)->bg, back) << at;
    EXPECT_EQ(board->buffer->get(0, 4)->bg, std::nullopt) << at;
  }
  // After 4001 ms the flashing is over, the same age at which the scroll lets go of the highlight.
  const auto late = render_high_scores_board(30, 8, scores, 0.0f, 4001);
  EXPECT_EQ(late->buffer->get(0, 5)->bg, std::nullopt);
}

}  // namespace
}  // namespace qarto::game

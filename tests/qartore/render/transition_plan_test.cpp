// Transition plans: which picture each cell reads, where a sample falls back
// to `to` or to what the output held, and how draws land on top.
#include "qartore/render/transition_plan.hpp"

#include <gtest/gtest.h>

#include "cell_printing.hpp"
#include "random_cells.hpp"

namespace qartore::render {
namespace {

using Rows = std::vector<std::string>;

constexpr Color plan_red{200, 0, 0};
constexpr Color plan_blue{0, 0, 200};
constexpr Color white{255, 255, 255};

TEST(TransitionPlan, SizesWithoutCellsHaveNoSamplesAndDrawNothing) {
  for (auto [w, h] : {std::pair{0, 3}, std::pair{3, -1}, std::pair{-2, -2}}) {
    TransitionPlan plan = TransitionPlan::make(w, h, SampleSource::From).value();
    EXPECT_TRUE(plan.samples().empty());
    EXPECT_EQ(plan.width(), w);
    EXPECT_EQ(plan.height(), h);
    plan.fill_cell(0, 0, plan_red);
    plan.set_source(0, 0, SampleSource::To);
    Buffer out = picture({"xyz"});
    plan.resolve_into(picture({"aaa"}), picture({"bbb"}), out);
    EXPECT_EQ(frame_rows(out), Rows{"xyz"}) << w << "x" << h;
  }
}

TEST(TransitionPlan, RefusesAPlanLargerThanAnyBuffer) {
  // The product overflows 32 bits; counted in 64 it is simply too large.
  const auto plan = TransitionPlan::make(70000, 70000, SampleSource::To);
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), BufferError::too_large(70000, 70000));
  EXPECT_FALSE(TransitionPlan::make(4097, 4096, SampleSource::To));
}

TEST(TransitionPlan, SamplesOutsideTheirSourceFallBackToToThenToTheOutput) {
  const Buffer from = picture({"abcd", "efgh"});
  const Buffer to = picture({"AB", "CD"});
  TransitionPlan plan = TransitionPlan::make(4, 2, SampleSource::From).value();
  plan.sample_from(0, 0, SampleSource::From, 3, 1);    // from's "h"
  plan.sample_from(1, 0, SampleSource::From, 5, 0);    // leaves from: to's own (1, 0)
  plan.sample_from(2, 0, SampleSource::To, -2, 1);     // to's "C"
  plan.sample_from(3, 0, SampleSource::From, -9, 0);   // leaves from, and to has no (3, 0): kept
  plan.sample_from(0, 1, SampleSource::To, 1, -1);     // to's "B"
  plan.sample_from(9, 9, SampleSource::To, 0, 0);      // outside the plan: nothing
  plan.sample_from(1, 1, SampleSource::From, INT32_MAX, INT32_MAX);  // no overflow: to's own
  Buffer out = picture({"....", "...."});
  ASSERT_TRUE(out.write_cell(3, 0, Cell::narrow("k", std::nullopt, std::nullopt, 0)));
  plan.resolve_into(from, to, out);
  EXPECT_EQ(frame_rows(out), (Rows{"hBCk", "BDgh"}));
}

TEST(TransitionPlan, SampledCellsWriteOnlyWhatTheyCarry) {
  Buffer from = Buffer::make(3, 1).value();
  // Blank, background only (with a modifier and depth), text.
  ASSERT_TRUE(from.write_cell(1, 0, Cell{Glyph(), std::nullopt, plan_blue, 4, Modifier::BOLD}));
  ASSERT_TRUE(from.write_cell(2, 0, Cell::narrow("z", plan_red, std::nullopt, 2)));
  Buffer out = Buffer::make(3, 1).value();
  out.fill(Cell::narrow("o", white, plan_red, 9));
  TransitionPlan plan = TransitionPlan::make(3, 1, SampleSource::From).value();
  plan.resolve_into(from, from, out);
  EXPECT_EQ(out.row(0)[0], Cell::narrow("o", white, plan_red, 9));
  EXPECT_EQ(out.row(0)[1], (Cell{Glyph::narrow("o"), white, plan_blue, 4, Modifier::BOLD}));
  EXPECT_EQ(out.row(0)[2], Cell::narrow("z", plan_red, plan_red, 2));
}

TEST(TransitionPlan, DrawsComeAfterSamplesInOrderAndOnlyInsideThePlan) {
  const Buffer to = picture({"bbbbbbb"});
  TransitionPlan plan = TransitionPlan::make(5, 1, SampleSource::To).value();
  plan.fill_cell(0, 0, plan_red);  // then a full cell: the cell wins
  plan.draw_cell(0, 0, Cell::narrow("x", plan_blue, plan_blue, 1));
  plan.fill_cell(1, 0, plan_red);  // then a cell without background: the fill's stays
  plan.draw_cell(1, 0, Cell::narrow("y", plan_blue, std::nullopt, 1));
  plan.draw_cell(2, 0, Cell::narrow("z", plan_blue, plan_blue, 1));  // then a fill: a blank on red, white text colour
  plan.fill_cell(2, 0, plan_red);
  plan.fill_cell(5, 0, plan_red);  // outside the plan, though inside the output
  plan.fill_cell(-1, 0, plan_red);
  const std::vector<TransitionDraw> draws = plan.draws();
  ASSERT_EQ(draws.size(), 8u);
  EXPECT_EQ(draws[0], (TransitionDraw{TransitionDraw::Fill{0, 0, plan_red}}));
  EXPECT_EQ(draws[1], (TransitionDraw{TransitionDraw::Cell{Cell::narrow("x", plan_blue, plan_blue, 1), 0, 0}}));
  EXPECT_EQ(draws[7], (TransitionDraw{TransitionDraw::Fill{-1, 0, plan_red}}));
  Buffer out = picture({"......."});
  plan.resolve_into(to, to, out);
  EXPECT_EQ(frame_rows(out), Rows{"xy bb.."});
  EXPECT_EQ(out.row(0)[0], Cell::narrow("x", plan_blue, plan_blue, 1));
  EXPECT_EQ(out.row(0)[1], Cell::narrow("y", plan_blue, plan_red, 1));
  EXPECT_EQ(out.row(0)[2], Cell::narrow(" ", white, plan_red, 0));
  EXPECT_EQ(out.row(0)[5], Cell());
}

TEST(TransitionPlan, ReplaceCharMakesAOneColumnGlyphOfAnyCharacter) {
  TransitionPlan plan = TransitionPlan::make(3, 1, SampleSource::To).value();
  plan.replace_char(0, 0, U'中', plan_red, plan_blue);
  plan.replace_char(2, 0, U'\U0001F600', plan_red, plan_blue);
  const Buffer blank = picture({"..."});
  Buffer out = Buffer::make(3, 1).value();
  plan.resolve_into(blank, blank, out);
  EXPECT_EQ(out.row(0)[0], Cell::narrow("中", plan_red, plan_blue, 0));
  EXPECT_TRUE(out.row(0)[1].glyph.is_empty());
  EXPECT_EQ(out.row(0)[2], Cell::narrow("\U0001F600", plan_red, plan_blue, 0));
}

// A frame drawn row by row into a remade buffer is the one the sample writes
// draw into a fresh buffer: samples from either picture at any offset (wide
// glyphs meeting other cells, halves, the last column, outside both pictures),
// draws on top, and plans smaller or larger than the frame as a custom style
// may leave them.
TEST(TransitionPlan, ResolvingIntoARemadeFrameDrawsWhatTheWritesDraw) {
  for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
    RandomCells r(seed);
    const Buffer from = r.picture(r.between(1, 10), r.between(1, 4), r.between(1, 4));
    const Buffer to = r.picture(r.between(1, 10), r.between(1, 4), r.between(1, 4));
    const std::int32_t w = r.between(1, 10);
    const std::int32_t h = r.between(1, 4);
    TransitionPlan plan = TransitionPlan::make(w + r.between(-2, 2), h + r.between(-1, 1), SampleSource::To).value();
    for (std::int32_t y = 0; y < plan.height(); ++y) {
      for (std::int32_t x = 0; x < plan.width(); ++x) {
        const SampleSource source = r.below(2) == 0 ? SampleSource::From : SampleSource::To;
        // Mostly whole runs from one offset, as the styles plan them.
        if (r.below(3) == 0) plan.sample_from(x, y, source, r.between(-3, 3), r.between(-2, 2));
        else if (r.below(2) == 0) plan.set_source(x, y, source);
      }
    }
    for (int i = r.below(4); i > 0; --i) {
      if (r.below(2) == 0) plan.fill_cell(r.between(-1, w), r.between(-1, h), plan_red);
      else plan.draw_cell(r.between(-1, w), r.between(-1, h), r.any_cell());
    }

    Buffer fast = r.picture(3, 2);
    ASSERT_TRUE(plan.resolve_remade(from, to, fast, w, h));
    Buffer slow = Buffer::make(w, h).value();
    plan.resolve_into(from, to, slow);
    ASSERT_EQ(frame_rows(fast), frame_rows(slow)) << "seed " << seed;
    ASSERT_EQ(fast.cells().size(), slow.cells().size()) << "seed " << seed;
    for (std::size_t i = 0; i < fast.cells().size(); ++i) {
      ASSERT_EQ(fast.cells()[i], slow.cells()[i]) << "seed " << seed << " cell " << i;
    }
    ASSERT_EQ(fast.version().revision, slow.version().revision) << "seed " << seed;
  }
}

TEST(TransitionPlan, ResolvingIntoARefusedSizeLeavesTheFrame) {
  TransitionPlan plan = TransitionPlan::make(2, 1, SampleSource::To).value();
  const Buffer source = picture({"ab"});
  Buffer out = picture({"cd"});
  const Buffer before = out;
  EXPECT_EQ(plan.resolve_remade(source, source, out, 0, 1).error(), BufferError::empty_size());
  EXPECT_EQ(out, before);
}

}  // namespace
}  // namespace qartore::render

// Transitions: steps from progress, the progress a plan sees, the output size
// of unequal pictures, the slides' last frame, the fade's dither per seed and
// custom plans.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "transition_support.hpp"

namespace qartore::render::transition_test {
namespace {

using Builtin = TransitionStyle::Builtin;

// A game's own style numbering, converted on the way in.
struct GameStyle {
  int number = 0;
  operator TransitionStyle() const {  // NOLINT: converts by design
    return number == 0 ? TransitionStyle(Builtin::Fade) : TransitionStyle(Builtin::SlideUp);
  }
};

// A picture whose cell (x, y) reads the letter of column x and whose
// background encodes the row, so that any shift shows.
Buffer ruled(std::int32_t width, std::int32_t height, char first) {
  Buffer b = Buffer::make(width, height).value();
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const char letter = static_cast<char>(first + x % 26);
      EXPECT_TRUE(b.write_cell(x, y, Cell::narrow(std::string(1, letter), std::nullopt,
                                                  Color{static_cast<std::uint8_t>(y), 0, 0}, 0)));
    }
  }
  return b;
}

TEST(Transition, WithStyleAtRoundsAndClampsProgress) {
  struct Case {
    float progress;
    std::uint16_t step;
  };
  const Case cases[] = {{-1.0f, 0},  {0.0f, 0},   {0.5f, 14}, {0.49f, 14}, {0.48f, 13},
                        {1.0f, 28}, {2.0f, 28}, {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 28}};
  for (const Case& c : cases) {
    const Transition t = Transition::with_style_at(accent_fg, accent_bg, Builtin::Checkerboard, c.progress, 7);
    EXPECT_EQ(t.step, c.step) << c.progress;
    EXPECT_EQ(t.steps, 28);
    EXPECT_EQ(t.seed, 7u);
    EXPECT_EQ(t.fg, accent_fg);
    EXPECT_EQ(t.bg, accent_bg);
  }
  const Transition game = Transition::with_style_at(accent_fg, accent_bg, GameStyle{1}, 0.5f, 0);
  EXPECT_EQ(game.style, TransitionStyle(Builtin::SlideUp));
  EXPECT_EQ(Transition::with_style_at(accent_fg, accent_bg, GameStyle{0}, 0.5f, 0).step, 24);
}

TEST(Transition, StepCountsAndFullProgress) {
  const std::uint16_t expected[] = {28, 28, 32, 28, 28, 36, 36, 48, 28, 28, 28, 28};
  for (std::size_t i = 0; i < builtin_transition_styles.size(); ++i) {
    EXPECT_EQ(Transition::make(accent_fg, accent_bg, builtin_transition_styles[i]).steps, expected[i]) << i;
  }
  const TransitionStyle none_steps(TransitionStyle::Custom{"qarto.Test", nullptr, 0});
  const Transition custom = Transition::make(accent_fg, accent_bg, none_steps);
  EXPECT_EQ(custom.steps, 1);
  EXPECT_EQ(custom.step, 0);
  EXPECT_EQ(custom.seed, 0u);
  EXPECT_EQ(custom.style.key(), "qarto.Test");

  Transition t = Transition::make(accent_fg, accent_bg, Builtin::SlideLeft);
  t.step = 27;
  EXPECT_EQ(t.full_progress(), 1.0f);
  t.step = 28;
  EXPECT_EQ(t.full_progress(), 28.0f / 27.0f);
  Transition one = custom;
  one.step = 1;  // steps − 1 is 0: divided by 1
  EXPECT_EQ(one.full_progress(), 1.0f);
}

TEST(Transition, OutputTakesTheSmallerSidesAndEachSourceItsOwnWidth) {
  const Buffer from = ruled(80, 24, 'a');
  const Buffer to = ruled(60, 30, 'A');
  // A plan reading beyond the output: from's column 70, to's row 27.
  const TransitionStyle reach(TransitionStyle::Custom{
      "test.reach",
      [](const Transition&, TransitionPlan& plan) {
        plan.sample_from(0, 0, SampleSource::From, 70, 0);
        plan.sample_from(1, 0, SampleSource::To, 0, 27);
        plan.sample_from(2, 0, SampleSource::From, 80, 0);  // past from's edge: to's own cell
      },
      5});
  const Buffer out = at_step(reach, 0).compose(from, to);
  EXPECT_EQ(out.size(), (core::Size2i{60, 24}));
  EXPECT_EQ(out.row(0)[0], Cell::narrow("s", std::nullopt, Color{0, 0, 0}, 0));
  EXPECT_EQ(out.row(0)[1], Cell::narrow("B", std::nullopt, Color{27, 0, 0}, 0));
  EXPECT_EQ(out.row(0)[2], Cell::narrow("C", std::nullopt, Color{0, 0, 0}, 0));
  EXPECT_NE(out.version().identity, from.version().identity);
  EXPECT_NE(out.version().identity, to.version().identity);
}

TEST(Transition, SlidesEndOnExactlyTheTargetPage) {
  // 28 steps: step 27 reaches the whole page; step 28's progress passes 1
  // and the offset stops at the page size instead of shifting `to`.
  const Buffer from = ruled(80, 24, 'a');
  const Buffer to = ruled(80, 24, 'A');
  for (Builtin style : {Builtin::SlideUp, Builtin::SlideDown, Builtin::SlideLeft, Builtin::SlideRight}) {
    for (std::uint16_t step : {27, 28}) {
      EXPECT_EQ(at_step(style, step).compose(from, to), to) << TransitionStyle(style).key() << " " << step;
    }
  }
  // Half way the page has moved by half: slide_left at step 14 of 80 columns
  // moves by round(80 × 14 / 27) = 41.
  const Buffer half = at_step(Builtin::SlideLeft, 14).compose(from, to);
  EXPECT_EQ(*half.row(0)[0].glyph.text(), "p");   // from's column 41
  EXPECT_EQ(*half.row(0)[38].glyph.text(), "b");  // from's column 79
  EXPECT_EQ(*half.row(0)[39].glyph.text(), "A");  // to's column 0
}

TEST(Transition, ShutterClosesAtTheHalfAndOpensAgain) {
  // 24 rows: 12 bars from each side cover every row at step 14 of 28.
  const Buffer from = filled(10, 24, "a", from_bg);
  const Buffer to = filled(10, 24, "b", to_bg);
  const auto rows_covered = [](const Buffer& frame) {
    int covered = 0;
    for (std::int32_t y = 0; y < frame.height(); ++y) covered += frame.row(y)[0].glyph == Glyph::narrow(" ");
    return covered;
  };
  EXPECT_EQ(at_step(Builtin::VerticalShutter, 0).compose(from, to), from);
  EXPECT_EQ(rows_covered(at_step(Builtin::VerticalShutter, 13).compose(from, to)), 2 * 12);
  EXPECT_EQ(rows_covered(at_step(Builtin::VerticalShutter, 7).compose(from, to)), 2 * 6);
  EXPECT_EQ(at_step(Builtin::VerticalShutter, 28).compose(from, to), to);
  // Under the closed shutter the picture has switched to `to`.
  EXPECT_EQ(at_step(Builtin::VerticalShutter, 14).compose(from, to).row(0)[0].bg, accent_fg);
  Transition open = at_step(Builtin::VerticalShutter, 16);
  EXPECT_EQ(*open.compose(from, to).row(12)[0].glyph.text(), "b");
}

TEST(Transition, FadeDitherDependsOnlyOnSeedStepAndSize) {
  const Buffer from = filled(40, 12, "a", from_bg);
  const Buffer to = filled(40, 12, "b", to_bg);
  const auto frame = [&](std::uint32_t seed, std::uint16_t step) {
    return describe(at_step(Builtin::Fade, step, seed).compose(from, to));
  };
  EXPECT_EQ(frame(5, 10), frame(5, 10));
  EXPECT_NE(frame(5, 10), frame(6, 10));
  // The densest frames black out every cell whose noise is below 98.
  const auto dense = at_step(Builtin::Fade, 23, 3).compose(from, to);
  for (std::int32_t y = 0; y < 12; ++y) {
    for (std::int32_t x = 0; x < 40; ++x) {
      const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
      const std::uint32_t r = transition_noise((17u * uy) ^ (13u * 3u) ^ (31u * ux)) % 100u;
      const Color expected = r <= 97 ? Color{0, 0, 0} : from_bg;
      EXPECT_EQ(dense.row(y)[ux].bg, expected) << x << "," << y;
    }
  }
}

TEST(Transition, NoiseIsTheSixteenBitXorshift) {
  EXPECT_EQ(transition_noise(0), 0);
  EXPECT_EQ(transition_noise(68), 30549);
  // Only the low 16 bits count.
  EXPECT_EQ(transition_noise(0x10044), 30549);
  EXPECT_EQ(transition_noise(1), 0x8181);
}

TEST(Transition, CustomPlansSeeTheTransitionAndFillThePlan) {
  const TransitionStyle wipe(TransitionStyle::Custom{
      "test.wipe",
      [](const Transition& t, TransitionPlan& plan) {
        // Columns left of the progress show `from`; a marker at the edge.
        const auto edge = static_cast<std::int32_t>(t.full_progress() * static_cast<float>(plan.width()));
        for (std::int32_t y = 0; y < plan.height(); ++y) {
          for (std::int32_t x = edge; x < plan.width(); ++x) plan.set_source(x, y, SampleSource::From);
          plan.replace_char(edge, y, U'|', t.fg, t.bg);
        }
        plan.fill_cell(0, 0, Color{0, 0, static_cast<std::uint8_t>(t.seed)});
      },
      5});
  const Transition t = Transition::with_style_at(accent_fg, accent_bg, wipe, 0.5f, 9);
  EXPECT_EQ(t.steps, 5);
  EXPECT_EQ(t.step, 3);  // 2.5 rounds away from zero
  const Buffer out = t.compose(filled(6, 2, "a", from_bg), filled(6, 2, "b", to_bg));
  // full_progress = 3 / 4: the edge at column 4.
  EXPECT_EQ(describe(out), (std::vector<std::string>{" bbb|a|w---1-|?BBB2A", "bbbb|a|----1-|BBBB2A"}));

  const TransitionStyle empty(TransitionStyle::Custom{"test.empty", nullptr, 3});
  EXPECT_EQ(at_step(empty, 1).compose(filled(2, 1, "a", from_bg), filled(2, 1, "b", to_bg)),
            filled(2, 1, "b", to_bg));
}

}  // namespace
}  // namespace qartore::render::transition_test

/*
 * Checks the game's transition styles and the snake wipes that the engine runs as custom plans. A
 * style is found by its key, converted to an engine style, and turned by `with_style_at` into a
 * transition with a step, a step count and a seed. The wipe tests then compose two plain pages
 * with that transition and compare the printed rows with stored pictures. Those pictures depend on
 * size, step and seed together, so a change to any of the three needs a new picture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qarto/render/transition/snake_wipe.hpp"
#include "qarto/render/transition/style.hpp"
#include "qartore/render/builder.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace qarto::render::transition {
namespace {

namespace engine = qartore::render;
using Id = TransitionStyle::Id;

TEST(GameTransitionStyle, KeysMatchExactlyInTheGamesNumberOrder) {
  const std::vector<std::string_view> keys{
      "vertical_shutter", "horizontal_curtain", "spotlight",       "checkerboard",     "venetian_blinds", "corruption",
      "radar_sweep",      "snake_wipe_up",      "snake_wipe_down", "snake_wipe_left",  "snake_wipe_right", "fade",
      "slide_up",         "slide_down",         "slide_left",      "slide_right"};
  // The position in the list doubles as the expected id, so a key out of place fails here.
  // `transition_styles` has to follow the same order.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto style = TransitionStyle::from_key(keys[i]);
    ASSERT_TRUE(style) << keys[i];
    EXPECT_EQ(static_cast<std::size_t>(style->id()), i) << keys[i];
    EXPECT_EQ(style->key(), keys[i]);
    EXPECT_EQ(transition_styles[i], *style);
  }
  // Near misses: other case, a key without its direction, nothing at all, a trailing space, and
  // the name a wipe carries on the engine's side, which is not a key of the game.
  for (const std::string_view other : {"Fade", "snake_wipe", "", "fade ", "qarto.SnakeWipeLeft"}) {
    EXPECT_FALSE(TransitionStyle::from_key(other)) << '"' << other << '"';
  }
}

TEST(GameTransitionStyle, ConvertsToTheEnginesStyles) {
  using Builtin = engine::TransitionStyle::Builtin;
  // The numbers differ: the game's 11 is the engine's fade, its 7 a snake wipe.
  EXPECT_EQ(TransitionStyle(Id::Fade).engine_style(), engine::TransitionStyle(Builtin::Fade));
  EXPECT_EQ(TransitionStyle(Id::RadarSweep).engine_style(), engine::TransitionStyle(Builtin::RadarSweep));
  EXPECT_EQ(TransitionStyle(Id::SlideRight).engine_style(), engine::TransitionStyle(Builtin::SlideRight));
  // Every built-in one keeps its key across the conversion.
  for (const TransitionStyle style : transition_styles) {
    const engine::TransitionStyle converted = style;
    // The engine's built-in styles share their keys with the game. The converted styles that are
    // not built in are left out here; the four wipes are checked by name below.
    if (converted.builtin()) {
      EXPECT_EQ(converted.key(), style.key());
    }
  }
  const struct {
    Id id;
    std::string_view name;
    engine::TransitionPlanFn plan;
  } wipes[] = {{Id::SnakeWipeUp, "qarto.SnakeWipeUp", wipe_up},
               {Id::SnakeWipeDown, "qarto.SnakeWipeDown", wipe_down},
               {Id::SnakeWipeLeft, "qarto.SnakeWipeLeft", wipe_left},
               {Id::SnakeWipeRight, "qarto.SnakeWipeRight", wipe_right}};
  for (const auto& w : wipes) {
    const engine::TransitionStyle converted = TransitionStyle(w.id).engine_style();
    const auto* custom = converted.custom();
    // Stops the test on null, since the next lines read through the pointer.
    ASSERT_NE(custom, nullptr) << w.name;
    EXPECT_EQ(custom->name, w.name);
    EXPECT_EQ(custom->plan, w.plan);
    EXPECT_EQ(custom->steps, 80);
  }
}

TEST(GameTransitionStyle, StepFollowsTheProgressOverEightySteps) {
  // The step is the progress times 80, held between 0 and 80: 0.5 gives 40, 0.49 gives 39.2 and so
  // 39, and 2.0 stops at 80. NaN has no place in that range and counts as 0, while infinity counts
  // as the end.
  const struct {
    float progress;
    std::uint16_t step;
  } cases[] = {{0.0f, 0}, {0.5f, 40}, {0.49f, 39}, {1.0f, 80}, {2.0f, 80}, {-1.0f, 0}, {NAN, 0}, {INFINITY, 80}};
  for (const auto& c : cases) {
    const engine::Transition t = with_style_at({1, 2, 3}, {4, 5, 6}, Id::SnakeWipeDown, c.progress, 77);
    EXPECT_EQ(t.steps, 80);
    EXPECT_EQ(t.step, c.step) << c.progress;
    EXPECT_EQ(t.seed, 77u);
    EXPECT_EQ(t.fg, (engine::Color{1, 2, 3}));
  }
  // The step count belongs to the style: a fade runs over 48 steps, not the 80 of the wipes.
  EXPECT_EQ(with_style_at({}, {}, Id::Fade, 1.0f, 0).steps, 48);
}

// The wipe from a page of "o" to a page of " " at `step`.
std::vector<std::string> wipe_frame(Id id, std::int32_t w, std::int32_t h, std::uint16_t step, std::uint32_t seed) {
  const auto page = [&](const char* text) {
    return engine::BufferBuilder::filled(w, h, engine::Cell::narrow(text, std::nullopt, std::nullopt, 0))
        .value()
        .into_buffer();
  };
  const engine::Buffer from = page("o");
  const engine::Buffer to = page(" ");
  // Progress 0 is a placeholder. The step is then set directly, so a picture belongs to one exact
  // step and does not hang on float rounding.
  engine::Transition t = with_style_at({}, {}, id, 0.0f, seed);
  t.step = step;
  return engine::frame_rows(t.compose(from, to));
}

std::vector<std::string> filled_rows(char ch, std::size_t w, std::size_t h) {
  return std::vector<std::string>(h, std::string(w, ch));
}

// Seed 5 throughout. Each lane's snake shows its head ("👀", wide) at the
// front and its body behind it on the new page; a lane's jitter puts its
// front up to ten cells behind the others.
TEST(SnakeWipe, UpwardOnFortyByTwenty) {
  // At step 0 every front lies below the plan (row 46 - jitter): nothing drawn.
  EXPECT_EQ(wipe_frame(Id::SnakeWipeUp, 40, 20, 0, 5), filled_rows('o', 40, 20));
  // Each snake runs in a lane two columns wide, so 40 columns hold 20 lanes. At this step the
  // fronts lie on rows 0 to 10, which is the ten cells of jitter: three lanes are already at the
  // top row and three are still at row 10. Above a front the old page's "o" remains; below it come
  // the body and then the blank new page. Two lanes show "--" at their front in place of the eyes.
  const std::vector<std::string> halfway{
      "oooooooooooooooo👀+oo👀+oooooooooooooooo👀+",
      "oooo👀+oooooooooo⡇ --█ oooooooooooooooo▶ ",
      "oooo⡇ oooo👀+oooo⣧ ⡇ █ oooooooooooooooo▶ ",
      "👀+oo⣧ oooo█ oooo⡇ ⣧ █ oooooooooooooooo▶ ",
      "▶ 👀+⡇ oooo█ 👀+oo⡇ ⡇ █ oooooooooooooooo▶ ",
      "▶   ⡇ oooo█   oo⣧ ⡇ █ oooooooooooooooo▶ ",
      "▶   ⣧ oooo█   --⡇ ⣧ █ oooooo👀+oooooooo▶ ",
      "▶   ⡇ oooo█   █ ⡇ ⡇ █ oooooo▶ 👀+👀+👀+oo  ",
      "▶     oooo█   █ ⣧ ⡇   👀+oooo▶ ⡇ ▶   👀+  ",
      "▶     oooo█   █ ⡇ ⣧   █ 👀+oo▶ ⣧ ▶       ",
      "▶     👀+👀+    █ ⡇ ⡇   █   👀+▶ ⡇ ▶   ▄   ",
      "▶             █   ⡇   █ ▄ ⡇ ▶ ⡇ ▶       ",
      "▶       ▄     █       █   ⣧ ▶ ⣧ ▶   ▄   ",
      "▶             █       █ ▄ ⡇ ▶ ⡇ ▶       ",
      "        ▄     █           ⡇   ⡇ ▶   ▄   ",
      "              █         ▄ ⣧   ⣧ ▶       ",
      "        ▄                 ⡇   ⡇ ▶   ▄   ",
      "                        ▄ ⡇   ⡇ ▶       ",
      "                          ⣧   ⣧     ▄   ",
      "                        ▄ ⡇             ",
  };
  EXPECT_EQ(wipe_frame(Id::SnakeWipeUp, 40, 20, 40, 5), halfway);
  // The last step shows the new page only: every snake has left the top.
  EXPECT_EQ(wipe_frame(Id::SnakeWipeUp, 40, 20, 79, 5), filled_rows(' ', 40, 20));
}

TEST(SnakeWipe, LeftAndRightRunOneSnakePerRowTwoColumnsACell) {
  // The two pictures share seed and step, and the head columns of a row add up to 20: 3 goes with
  // 17, and 2 with 18. In the third row the left head stands at column 1, which would put the
  // right one at 19, where a glyph two columns wide does not fit, and the row ends in a blank. The
  // body glyphs are also turned upside down, as with "▄" and "▀".
  const std::vector<std::string> left{
      "ooo👀+🭊🬿🭊🬿🭊🬿🭊🬿🭊🬿🭊🬿🭊🬿🭊",
      "oooo👀+              ",
      "o👀+⣀⣀⣤⣀⣀⣀⣀⣀⣤⣀⣀⣀     ",
      "oooooooooo👀+        ",
      "oooooooooo👀+   ▄   ▄",
      "oo👀+▄▄▄▄▄▄▄▄▄▄▄▄▄▄  ",
  };
  EXPECT_EQ(wipe_frame(Id::SnakeWipeLeft, 20, 6, 40, 5), left);
  const std::vector<std::string> right{
      " 🭥🭚🭥🭚🭥🭚🭥🭚🭥🭚🭥🭚🭥🭚🭥🭚👀+o",
      "                👀+oo",
      "       ⠉⠉⠛⠉⠉⠉⠉⠉⠛⠉⠉⠉ ",
      "          👀+oooooooo",
      "  ▀   ▀   👀+oooooooo",
      "    ▀▀▀▀▀▀▀▀▀▀▀▀▀▀👀+",
  };
  EXPECT_EQ(wipe_frame(Id::SnakeWipeRight, 20, 6, 40, 5), right);
}

TEST(SnakeWipe, AnEmptyPlanGetsNothing) {
  const engine::Transition t = with_style_at({}, {}, Id::SnakeWipeDown, 0.5f, 3);
  // Zero width, zero height and a negative width are tried apart, because a plan is empty as soon
  // as one side has no cells. Making such a plan must still succeed, or `value()` fails before the
  // wipe is called.
  for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}}) {
    for (const auto d : {qartore::core::Direction2::Up, qartore::core::Direction2::Down,
                         qartore::core::Direction2::Left, qartore::core::Direction2::Right}) {
      engine::TransitionPlan plan = engine::TransitionPlan::make(w, h, engine::SampleSource::From).value();
      // Called directly with a direction of its own, so the four directions are covered even
      // though the transition was made for the downward wipe.
      compose_snake_wipe(t, plan, d);
      EXPECT_EQ(plan.draw_count(), 0u) << w << "x" << h;
    }
  }
}

TEST(SnakeWipe, TheSameSeedGivesTheSameSnakes) {
  // Seeds can be told apart in the middle of a wipe only: at the very start or end the page may be
  // uniform whatever the seed. Step 33 on 12 rows or 30 columns shows the jitter, so neighbouring
  // seeds 9 and 10 must differ.
  for (const Id id : {Id::SnakeWipeUp, Id::SnakeWipeDown, Id::SnakeWipeLeft, Id::SnakeWipeRight}) {
    EXPECT_EQ(wipe_frame(id, 30, 12, 33, 9), wipe_frame(id, 30, 12, 33, 9));
    EXPECT_NE(wipe_frame(id, 30, 12, 33, 9), wipe_frame(id, 30, 12, 33, 10));
  }
}

}  // namespace
}  // namespace qarto::render::transition

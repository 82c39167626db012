// Transition style keys: the twelve built-in keys read back exactly, custom
// styles are found only by their own name.
#include <gtest/gtest.h>

#include "qartore/render/transition.hpp"

namespace {

using qartore::render::TransitionStyle;

TEST(TransitionStyle, BuiltinKeysRoundTripAndCaseMatters) {
  // Keys are matched to `builtin_transition_styles` by position, so this list must keep that
  // array's order and hold one key per style.
  const char* keys[] = {"vertical_shutter", "horizontal_curtain", "spotlight", "checkerboard",
                        "venetian_blinds",  "corruption",         "radar_sweep", "fade",
                        "slide_up",         "slide_down",         "slide_left",  "slide_right"};
  int n = 0;
  for (TransitionStyle::Builtin style : qartore::render::builtin_transition_styles) {
    const TransitionStyle value(style);
    EXPECT_EQ(value.key(), keys[n++]);
    EXPECT_EQ(TransitionStyle::from_key(value.key()), value);
  }
  // The debug form is the enumerator's name, not the key "radar_sweep".
  EXPECT_EQ(qartore::core::debug(TransitionStyle(TransitionStyle::Builtin::RadarSweep)), "RadarSweep");
  EXPECT_FALSE(TransitionStyle::from_key("Fade"));
  EXPECT_FALSE(TransitionStyle::from_key(""));
}

TEST(TransitionStyle, CustomStylesCarryTheirName) {
  // The null plan function does no harm here, since only the name is read and nothing is composed.
  const TransitionStyle wipe(TransitionStyle::Custom{"qarto.SnakeWipeUp", nullptr, 80});
  EXPECT_EQ(wipe.key(), "qarto.SnakeWipeUp");
  // Building a custom style does not register it: its key finds nothing even while `wipe` exists.
  EXPECT_FALSE(TransitionStyle::from_key("qarto.SnakeWipeUp"));
  EXPECT_EQ(qartore::core::debug(wipe), "Custom(\"qarto.SnakeWipeUp\")");
}

}  // namespace

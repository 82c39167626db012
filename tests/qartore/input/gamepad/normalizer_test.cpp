// The normalizer over sequences of raw events: each case lists the events
// and every input they give, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/input/gamepad/normalizer.hpp"

namespace qartore::input::gamepad {
namespace {

using B = GamepadButton;
using A = GamepadAxis;
using E = RawGamepadEvent;

// The first field says whether the button was released, so a press carries false.
GamepadInput pressed(B b) { return {false, b}; }
GamepadInput released(B b) { return {true, b}; }

std::string describe(const std::vector<GamepadInput>& inputs) {
  std::string text;
  for (const auto& input : inputs) text += core::debug(input) + " ";
  return text;
}

// A direction needs 0.5 to press but is still held at 0.4 and let go at 0.3, so a stick resting
// near the threshold does not flicker. The larger axis wins: at (0.6, 0.7) right is released
// before up is pressed, and the later move to X 0.2 changes nothing. A button can have several
// holders, among them a d-pad button, a stick, d-pad axes or another pad. The first holder gives
// the press and the last one to let go gives the release.
TEST(GamepadNormalizer, EventSequences) {
  // On a disconnect the releases do not follow the order of pressing: Start goes down before
  // South, yet South is released first. A button that a second pad still holds gives no release
  // until that pad lets go.
  const struct {
    const char* name;
    std::vector<E> events;
    std::vector<GamepadInput> inputs;
  } cases[] = {
      {"stick right presses, eases back and holds, lets go at 0.3",
       {E::move(1, A::LeftStickX, 0.6f), E::move(1, A::LeftStickX, 0.4f), E::move(1, A::LeftStickX, 0.3f)},
       {pressed(B::DPadRight), released(B::DPadRight)}},
      {"held right at (0.45, 0.45): still right",
       {E::move(1, A::LeftStickX, 0.6f), E::move(1, A::LeftStickY, 0.45f), E::move(1, A::LeftStickX, 0.45f)},
       {pressed(B::DPadRight)}},
      {"from right to up in one event: release, then press",
       {E::move(1, A::LeftStickX, 0.6f), E::move(1, A::LeftStickY, 0.7f), E::move(1, A::LeftStickX, 0.2f)},
       // (0.6, 0.7) is already up: the turn happens at the second event
       {pressed(B::DPadRight), released(B::DPadRight), pressed(B::DPadUp)}},
      {"a tie goes horizontal", {E::move(1, A::LeftStickY, 0.5f), E::move(1, A::LeftStickX, -0.5f)},
       {pressed(B::DPadUp), released(B::DPadUp), pressed(B::DPadLeft)}},
      {"exact tie from rest", {E::move(1, A::DPadX, -0.5f), E::move(1, A::DPadY, 0.5f)}, {pressed(B::DPadLeft)}},
      {"below 0.5 presses nothing", {E::move(1, A::LeftStickX, 0.49f), E::move(1, A::LeftStickY, -0.49f)}, {}},
      {"down is negative Y", {E::move(1, A::DPadY, -0.9f), E::move(1, A::DPadY, 0.0f)},
       {pressed(B::DPadDown), released(B::DPadDown)}},
      {"d-pad button and stick up: one press, one release after both",
       {E::press(1, B::DPadUp), E::move(1, A::LeftStickY, 0.8f), E::release(1, B::DPadUp),
        E::move(1, A::LeftStickY, 0.0f)},
       {pressed(B::DPadUp), released(B::DPadUp)}},
      {"stick and d-pad axes of one pad hold the same direction",
       {E::move(1, A::LeftStickX, 1.0f), E::move(1, A::DPadX, 1.0f), E::move(1, A::LeftStickX, 0.0f),
        E::move(1, A::DPadX, 0.0f)},
       {pressed(B::DPadRight), released(B::DPadRight)}},
      {"two pads pressing South", {E::press(1, B::South), E::press(2, B::South), E::release(1, B::South),
                                   E::release(2, B::South)},
       {pressed(B::South), released(B::South)}},
      {"a second press without release, and a release never pressed",
       {E::press(1, B::Start), E::press(1, B::Start), E::release(1, B::Start), E::release(1, B::Start),
        E::release(2, B::North)},
       {pressed(B::Start), released(B::Start)}},
      {"disconnect releases buttons in order, then the stick, then the d-pad",
       {E::press(1, B::Start), E::press(1, B::South), E::move(1, A::LeftStickX, 0.9f), E::move(1, A::DPadY, 0.9f),
        E::disconnect(1)},
       {pressed(B::Start), pressed(B::South), pressed(B::DPadRight), pressed(B::DPadUp), released(B::South),
        released(B::Start), released(B::DPadRight), released(B::DPadUp)}},
      {"disconnect keeps what another pad holds",
       {E::press(1, B::South), E::press(2, B::South), E::move(1, A::LeftStickX, 0.9f), E::disconnect(1),
        E::release(2, B::South)},
       {pressed(B::South), pressed(B::DPadRight), released(B::DPadRight), released(B::South)}},
      {"a pad without state disconnects quietly", {E::disconnect(7)}, {}},
      {"a reconnected pad starts afresh",
       {E::press(1, B::West), E::disconnect(1), E::press(1, B::West)},
       {pressed(B::West), released(B::West), pressed(B::West)}},
  };
  for (const auto& c : cases) {
    // Held buttons and axis positions carry over from one event to the next, so each case needs a
    // normalizer of its own.
    GamepadNormalizer normalizer;
    std::vector<GamepadInput> inputs;
    for (const auto& event : c.events) {
      // One event may give no input, one, or several. They are joined into a single list, which
      // fixes their order but not which event gave each.
      for (const auto& input : normalizer.handle(event)) inputs.push_back(input);
    }
    EXPECT_EQ(inputs, c.inputs) << c.name << "\n  got: " << describe(inputs);
  }
}

// The count belongs to the button and not to a pad, so removing a pad has to take its share away.
// A share left behind would keep South held with no pad left to release it.
TEST(GamepadNormalizer, HolderCountsOutliveThePads) {
  GamepadNormalizer normalizer;
  normalizer.handle(E::press(1, B::South));
  normalizer.handle(E::press(2, B::South));
  EXPECT_EQ(normalizer.holders(B::South), 2u);
  // Neither pad sends a release for South: the disconnects alone must bring the count from 2 to 0.
  normalizer.handle(E::disconnect(1));
  normalizer.handle(E::disconnect(2));
  EXPECT_EQ(normalizer.holders(B::South), 0u);
}

}  // namespace
}  // namespace qartore::input::gamepad

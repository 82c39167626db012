// The gamepad source: SDL controller events as raw events, and end to end
// through a virtual controller SDL drives as if it were plugged in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qarto/input/gamepad/source.hpp"

namespace qarto::input::gamepad {
namespace {

using qartore::input::GamepadButton;
using qartore::input::GamepadInput;
using qartore::input::InputPacket;
using qartore::input::gamepad::GamepadAxis;

// Builds a button event from controller 3, the number the mapped event must carry as its pad. The
// rest of the event is zero.
SDL_Event button(Uint32 type, Uint8 which_button) {
  SDL_Event e{};
  e.type = type;
  e.cbutton.which = 3;
  e.cbutton.button = which_button;
  return e;
}

// The same for an axis, with the value in SDL's raw range of -32768 to 32767.
SDL_Event axis(Uint8 which_axis, Sint16 value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.which = 3;
  e.caxis.axis = which_axis;
  e.caxis.value = value;
  return e;
}

// Runs a table of SDL events through the mapping, then the two device events, which have no row in
// it.
TEST(MapControllerEvent, ButtonsByPositionAxesWithUpPositive) {
  // An empty raw means the event must be ignored, as for the guide button, stick clicks, the right
  // stick and the analogue triggers. SDL's shoulder buttons become LeftTrigger and RightTrigger.
  // SDL counts down as positive, so the vertical axis is flipped: -32768 becomes 1.0 and 32767
  // becomes -1.0, both ends exact although the raw range is uneven.
  const struct {
    const char* name;
    SDL_Event event;
    std::optional<RawGamepadEvent> raw;
  } cases[] = {
      {"A", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A), RawGamepadEvent::press(3, GamepadButton::South)},
      {"B", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B), RawGamepadEvent::press(3, GamepadButton::East)},
      {"X", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_X), RawGamepadEvent::press(3, GamepadButton::West)},
      {"Y up", button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_Y), RawGamepadEvent::release(3, GamepadButton::North)},
      {"back", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_BACK),
       RawGamepadEvent::press(3, GamepadButton::Select)},
      {"start", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START),
       RawGamepadEvent::press(3, GamepadButton::Start)},
      {"left shoulder", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_LEFTSHOULDER),
       RawGamepadEvent::press(3, GamepadButton::LeftTrigger)},
      {"right shoulder", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER),
       RawGamepadEvent::press(3, GamepadButton::RightTrigger)},
      {"d-pad left", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
       RawGamepadEvent::press(3, GamepadButton::DPadLeft)},
      {"guide", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_GUIDE), std::nullopt},
      {"stick click", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_LEFTSTICK), std::nullopt},
      {"misc", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_MISC1), std::nullopt},
      {"left X", axis(SDL_CONTROLLER_AXIS_LEFTX, 32767), RawGamepadEvent::move(3, GamepadAxis::LeftStickX, 1.0f)},
      {"left Y pushed up", axis(SDL_CONTROLLER_AXIS_LEFTY, -32768), RawGamepadEvent::move(3, GamepadAxis::LeftStickY, 1.0f)},
      {"left Y pulled down", axis(SDL_CONTROLLER_AXIS_LEFTY, 32767),
       RawGamepadEvent::move(3, GamepadAxis::LeftStickY, -1.0f)},
      {"right stick", axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767), std::nullopt},
      {"trigger", axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto raw = map_controller_event(c.event);
    // Stops the test on a mismatch, since the comparisons below dereference both sides.
    ASSERT_EQ(raw.has_value(), c.raw.has_value()) << c.name;
    if (!raw) continue;
    // Compared field by field, so a failure names the part that differs. Fields that a kind of
    // event does not use must match as well.
    EXPECT_EQ(raw->kind, c.raw->kind) << c.name;
    EXPECT_EQ(raw->pad, c.raw->pad) << c.name;
    EXPECT_EQ(raw->button, c.raw->button) << c.name;
    EXPECT_EQ(raw->pressed, c.raw->pressed) << c.name;
    EXPECT_EQ(raw->axis, c.raw->axis) << c.name;
    EXPECT_EQ(raw->value, c.raw->value) << c.name;
  }
  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  // In a removal SDL gives the controller's instance id, the same kind of number as in button and
  // axis events.
  removed.cdevice.which = 9;
  EXPECT_EQ(map_controller_event(removed)->kind, RawGamepadEvent::Kind::Disconnect);
  SDL_Event added{};
  added.type = SDL_CONTROLLERDEVICEADDED;
  // An added device gives no raw event. In SDL its number is a device index, not an instance id,
  // so it could not be matched with later events.
  EXPECT_FALSE(map_controller_event(added));
}

// Strips the packets down to their gamepad inputs, keeping their order. A packet of another kind
// makes std::get throw, which fails the test.
std::vector<GamepadInput> inputs(const std::vector<InputPacket>& packets) {
  std::vector<GamepadInput> out;
  for (const auto& packet : packets) out.push_back(std::get<InputPacket::Gamepad>(packet.value).input);
  return out;
}

TEST(GamepadSource, AVirtualPadPluggedInMidRunSteers) {
  // The time is shared with the source's clock, so the test moves the source forward by changing
  // this value and never has to wait.
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  GamepadSource source([now] { return *now; });
  if (!source.available()) GTEST_SKIP() << "SDL's game controllers cannot start here";
  EXPECT_TRUE(source.poll().empty());

  // A controller with all of SDL's standard axes and buttons and no hats. The index returned is
  // needed again to open and to detach it.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  if (index < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
  // Without a pad open, the next look for one comes after the interval.
  *now += idle_pump_interval;
  EXPECT_TRUE(source.poll().empty());  // the source opens it
  // The test opens the device a second time to get a handle for setting its state. SDL counts the
  // opens, so this handle and the source's are closed independently.
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  ASSERT_NE(pad, nullptr) << SDL_GetError();

  // The clock stands still from here on. With a pad open, each poll must deliver the change at
  // once instead of waiting for the interval.
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  // The first field of an input is true for a release, so false here means a press.
  EXPECT_EQ(inputs(source.poll()), (std::vector<GamepadInput>{{false, GamepadButton::South}}));
  SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // pushed up
  // The stick pushed fully up arrives as a press of the d-pad's up button, so stick and d-pad
  // steer alike.
  EXPECT_EQ(inputs(source.poll()), (std::vector<GamepadInput>{{false, GamepadButton::DPadUp}}));
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, SDL_RELEASED);
  // SDL reports one update's changes in button order.
  EXPECT_THAT(inputs(source.poll()), ::testing::UnorderedElementsAre(GamepadInput{false, GamepadButton::East},
                                                                     GamepadInput{true, GamepadButton::South}));

  // Unplugged while holding East and up: SDL lets go of everything itself
  // before it reports the removal, and the disconnect adds nothing.
  SDL_JoystickClose(pad);
  // The test's own handle is closed by now while the source still has the pad open, which is the
  // state of a real pad being unplugged.
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
  // Exactly two releases, one for each input still held. South was let go earlier and must not be
  // released again.
  EXPECT_THAT(inputs(source.poll()), ::testing::UnorderedElementsAre(GamepadInput{true, GamepadButton::East},
                                                                     GamepadInput{true, GamepadButton::DPadUp}));
}

// Without a pad SDL is pumped only now and then; what only a pump brings
// (here a plain joystick's button, which SDL reads from the device when
// pumped) and what another thread queued meanwhile are heard once the
// interval is over, not lost.
TEST(GamepadSource, WithoutAPadSdlIsStillPumpedNowAndThen) {
  auto now = std::make_shared<std::chrono::steady_clock::time_point>();
  GamepadSource source([now] { return *now; });
  if (!source.available()) GTEST_SKIP() << "SDL's game controllers cannot start here";
  std::vector<int> heard;
  // The first and last event type are the same, so the listener hears this type alone. It writes
  // to heard by reference, which is why heard is declared before it and outlives it.
  const qartore::sdl::Listener buttons(SDL_JOYBUTTONDOWN, SDL_JOYBUTTONDOWN,
                                       [&](const SDL_Event& e) { heard.push_back(e.jbutton.button); });
  int queued = 0;
  const qartore::sdl::Listener users(SDL_USEREVENT, SDL_USEREVENT, [&](const SDL_Event&) { ++queued; });
  // This poll finds no pad and starts the interval that the steps below are measured against.
  EXPECT_TRUE(source.poll().empty());
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  // SDL returns 1 only if the event was really queued; 0 would mean it was filtered out.
  ASSERT_EQ(SDL_PushEvent(&user), 1) << SDL_GetError();
  // A joystick of unknown type with no axes, two buttons and no hats, so button 1 used below is
  // its last.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 0, 2, 0);
  if (index < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
  ASSERT_FALSE(SDL_IsGameController(index));  // no pad: the source opens nothing
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  ASSERT_NE(stick, nullptr) << SDL_GetError();
  // This only sets the state on the virtual device. The button event arises when SDL next updates
  // its joysticks.
  SDL_JoystickSetVirtualButton(stick, 1, SDL_PRESSED);

  *now += idle_pump_interval - std::chrono::milliseconds(1);
  // One millisecond before the interval is over neither event may have been delivered, which pins
  // the boundary from below.
  EXPECT_TRUE(source.poll().empty());
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(queued, 0);
  *now += std::chrono::milliseconds(1);
  // Now the full interval has passed. The poll still returns no packets, since a plain joystick is
  // not a pad, but both listeners have heard their event during it.
  EXPECT_TRUE(source.poll().empty());
  // One press of button 1 and nothing more, so the delay neither lost nor repeated it.
  EXPECT_EQ(heard, std::vector<int>{1});
  EXPECT_EQ(queued, 1);

  SDL_JoystickClose(stick);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
}

}  // namespace
}  // namespace qarto::input::gamepad

// The window host on SDL's dummy video driver: events pushed into SDL's
// queue, a probe handler that records every frame it is given, and a clock
// the test moves.
#include "qartore/host/window/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/host/window/event_loop.hpp"
#include "qartore/sdl/sdl.hpp"
#include "tests/qartore/host/window/window_fixtures.hpp"

namespace qartore::host::window {
namespace {

using namespace std::chrono_literals;
using input::InputPacket;
using input::PointerButton;
using input::PointerKind;

// Drives WindowApp step by step with the calls its loop would make and compares the packets, times
// and zoom level that come out. A pushed SDL event reaches the app through the fixture's listener
// and waits in the app's pending packets until before_wait asks for a redraw and run_redraw
// dispatches the frame; hiding, closing while hidden and exposing run their frame during delivery
// instead. ProbeHandler and ProbeBridge write what they are given into logs owned by the fixture
// and take their answers from there, so a test steers the next frame by changing the log. App time
// stands still unless a test changes t. The last test runs the real loop instead.
struct Recorded {
  Clock::time_point now;
  Clock::duration elapsed;
  float dt;
  std::vector<InputPacket> input;
  presentation::DisplaySize size;
};

// Works in both directions: frames collects what the handler saw, the other fields tell it how to
// answer. The fixture owns it because the app owns the handler, and the record has to stay
// readable whatever happens to the app.
struct ProbeLog {
  std::vector<Recorded> frames;
  // start_with overwrites this with the rate in the options, so a test that wants a frame to ask
  // for another rate sets it after starting.
  std::uint32_t target_fps = 60;
  bool quit_on_close = false;
  // Each frame asks for the next this long after it, instead of a period on.
  std::optional<Clock::duration> rest_for;
  // It is copied out and not cleared, so each later frame fails as well until the log is reset.
  std::optional<core::IoError> failure;
  // Pushed into SDL's queue and pumped during the next frame, as the
  // gamepads and the sound do.
  std::vector<SDL_Event> during_next_frame;
};

class ProbeHandler final : public FrameHandler {
 public:
  explicit ProbeHandler(ProbeLog& log) : log_(log) {}
  core::IoResult<FrameControl> frame(const FrameInput& in) override {
    auto size = in.display.size();
    // The packets are copied, so the record stays valid after the call. Recording comes before the
    // failure check below, so a frame that fails is counted too.
    log_.frames.push_back({in.now, in.elapsed, in.dt, {in.input.begin(), in.input.end()}, *size});
    // The exchange empties the list before the first push, so these events are sent during one
    // frame and not again in the next.
    for (SDL_Event e : std::exchange(log_.during_next_frame, {})) SDL_PushEvent(&e);
    // This delivers the events while the app is still inside dispatch_frame, so the listener calls
    // back into the app in the middle of its own frame.
    sdl::drain_events();
    if (log_.failure) return std::unexpected(*log_.failure);
    FrameControl control;
    control.target_fps = log_.target_fps;
    // The moment is counted from this frame's now: with rest_for at 10 s, a frame at t0 names t0 +
    // 10 s, and a frame that input brings earlier starts the ten seconds afresh.
    if (log_.rest_for) control.next_frame_at = in.now + *log_.rest_for;
    for (const InputPacket& p : in.input) {
      if (log_.quit_on_close && std::holds_alternative<InputPacket::Close>(p.value)) control.quit = true;
    }
    return control;
  }

 private:
  ProbeLog& log_;
};

// calls keeps the order in which the bridge was called across all its logged methods, which the
// tests compare as a whole; geometry holds the value of the latest apply.
struct BridgeLog {
  std::vector<std::string> calls;
  std::vector<input::method::InputMethodEvent> to_drain;
  std::optional<input::method::InputMethodGeometry> geometry;
};

class ProbeBridge final : public InputMethodBridge {
 public:
  explicit ProbeBridge(BridgeLog& log) : log_(log) {}
  void apply(const FrameControl&, const input::method::InputMethodGeometry& geometry) override {
    log_.calls.push_back("apply");
    log_.geometry = geometry;
  }
  // Each queued event is handed out once; a second drain without new events gives an empty vector.
  // The call is not logged, so the expected call lists do not mention it.
  std::vector<input::method::InputMethodEvent> drain_events() override { return std::exchange(log_.to_drain, {}); }
  void pointer(const InputPacket::Pointer&) override { log_.calls.push_back("pointer"); }
  void suspend() override { log_.calls.push_back("suspend"); }
  void resume() override { log_.calls.push_back("resume"); }

 private:
  BridgeLog& log_;
};

// One string for the whole input lets a test check number, order and fields of the packets in a
// single comparison. No packets give "[]".
std::string packets_text(const std::vector<InputPacket>& packets) {
  std::vector<core::DebugRepr> items;
  for (const InputPacket& p : packets) items.push_back(input::debug_repr(p));
  return core::DebugRepr::list(std::move(items)).compact();
}

// The options are ignored and only the cell size of the given zoom level is used, so grid sizes in
// the tests follow from plain division of the window's pixels by the cell.
AtlasMaker fake_atlas() {
  return [](const WindowOptions&, ZoomLevel base) -> core::IoResult<std::unique_ptr<DisplayAtlas>> {
    return std::make_unique<testing::FakeAtlas>(base.cell_width, base.cell_height);
  };
}

// SetUp and TearDown renew the loop, the app and the listener but leave t, log and bridge as they
// are. A test that calls them itself to get a fresh window has to clear what it does not want
// carried over.
class WindowAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // SDL reads the driver variable when its video subsystem starts, so the variable has to be set
    // before the loop is created.
    auto made = EventLoop::create();
    ASSERT_TRUE(made) << made.error();
    loop.emplace(std::move(*made));
  }

  // A host with its window up, its first frame run and nothing pending.
  WindowApp& start(std::uint32_t fps = 60) {
    WindowOptions options;
    options.target_fps = fps;
    return start_with(std::move(options));
  }
  WindowApp& start_with(WindowOptions options) {
    log.target_fps = options.target_fps;
    // The clock handed over reads the member t at each call, so changing t moves the app's time at
    // once. The app must therefore not outlive the fixture.
    app.emplace(WindowApp::make(options, std::make_unique<ProbeHandler>(log), HostServices{[this] { return t; }, fake_atlas()}));
    app->set_input_method(std::make_unique<ProbeBridge>(bridge));
    // The range covers all SDL event types, so the app itself has to sort out what concerns it,
    // including events meant for other windows.
    listener.emplace(SDL_FIRSTEVENT, SDL_LASTEVENT, [this](const SDL_Event& e) { app->event(e); });
    t += 3s;  // the window takes its time to appear
    app->resumed();
    EXPECT_TRUE(app->window() != nullptr);
    // Even with nothing to push this matters: it pumps the events SDL queued itself while the
    // window appeared and lets the app decide about its first frame.
    deliver({});
    run_redraw();
    return *app;
  }

  // Pushes the events through SDL's queue to the app.
  void deliver(const std::vector<SDL_Event>& events) {
    // The loop works on copies because SDL_PushEvent takes a pointer to a mutable event. It
    // returns 1 when the event was queued, 0 when a filter dropped it and a negative value on
    // error.
    for (SDL_Event e : events) EXPECT_EQ(SDL_PushEvent(&e), 1);
    sdl::drain_events();
    // The returned deadline is dropped here; a test that cares calls before_wait again. Since this
    // call can already ask for a redraw, redraw_requested is meaningful right after a delivery.
    app->before_wait();
  }
  // Runs the frame a redraw asked for, as the loop does.
  bool run_redraw() {
    // Taking the redraw clears the request, so a second call without a new one returns false and
    // runs no frame.
    if (!app->take_redraw()) return false;
    app->dispatch_frame();
    return true;
  }

  // The id exists only once the window is up, so the event builders below can be used only after
  // start.
  Uint32 id() const { return SDL_GetWindowID(app->window()); }
  SDL_Event window_event(Uint8 kind) const {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id();
    e.window.event = kind;
    return e;
  }
  // Only the keycode and modifiers are filled in; the scancode stays zero. A press makes no text
  // by itself, so a test that wants typed text pushes a text event after it.
  SDL_Event key(SDL_Keycode sym, Uint16 mod, bool down = true, bool repeat = false) const {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = id();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
  }
  SDL_Event text(const char* typed) const {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id();
    // The text field is an array of fixed size inside the event; a longer string would be cut and
    // still end in a zero.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", typed);
    return e;
  }
  SDL_Event motion(Sint32 x, Sint32 y) const {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id();
    e.motion.x = x;
    e.motion.y = y;
    return e;
  }
  // No position is set, so the cell in the resulting packet has to come from an earlier motion
  // event.
  SDL_Event button(Uint8 which, bool down) const {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = id();
    e.button.button = which;
    return e;
  }
  // The whole-number x and y of the event stay zero; the amount is carried by the precise fields
  // alone.
  SDL_Event wheel(float x, float y, bool flipped = false) const {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id();
    e.wheel.preciseX = x;
    e.wheel.preciseY = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
  }

  // Both the app's clock and the expected instants in the tests come from this value. It keeps
  // growing when a test builds several windows, so instants are compared relative to a recorded
  // frame.
  Clock::time_point t = Clock::time_point{} + 1000h;
  ProbeLog log;
  BridgeLog bridge;
  std::optional<EventLoop> loop;
  std::optional<WindowApp> app;
  std::optional<sdl::Listener> listener;

  void TearDown() override {
    // The listener goes first because its callback uses app; an event pumped while the window
    // closes would otherwise reach an app that is gone. The app goes before the loop it was
    // started on.
    listener.reset();
    app.reset();
    loop.reset();
  }
};

TEST_F(WindowAppTest, TheFirstFrameSeesTheWindowShowAndCountsFromIt) {
  start();
  ASSERT_EQ(log.frames.size(), 1u);
  EXPECT_EQ(packets_text(log.frames[0].input), "[Visibility { visible: true }]");
  EXPECT_EQ(log.frames[0].elapsed, 0s);  // the three seconds before it showed do not count
  // 960 × 720 at 12 × 24 cells.
  EXPECT_EQ(log.frames[0].size, (presentation::DisplaySize{80, 30}));
  // The 12 × 24 cells behind the 80 columns and 30 rows belong to level 2, the start level when no
  // least grid is given.
  EXPECT_EQ(app->zoom_level(), 2u);
}

// events is a function and not a ready list because the builders need the window's id, which is
// known only after the case has started its own window. zoom is the level expected afterwards and
// defaults to the start level.
struct ScriptCase {
  std::string name;
  std::function<std::vector<SDL_Event>(WindowAppTest&)> events;
  std::string packets;  // the next frame's input
  std::size_t zoom = 2;
};

// The event builders are protected in the fixture. The using declarations make them public here,
// so the script lambdas, which receive a plain WindowAppTest&, can call them after a cast to this
// class. The cast holds because the running test derives from it.
class WindowAppScripts : public WindowAppTest {
 public:
  using WindowAppTest::button;
  using WindowAppTest::key;
  using WindowAppTest::motion;
  using WindowAppTest::text;
  using WindowAppTest::wheel;
  using WindowAppTest::window_event;
};

TEST_F(WindowAppScripts, EventsBecomeThePacketsOfTheNextFrame) {
  using S = WindowAppScripts;
  const std::vector<ScriptCase> cases = {
      {"a printable key without modifiers: its key, then its text",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // The press and the text each give a packet, in that order, and the release adds none.
         return std::vector{s.key(SDLK_a, KMOD_NONE), s.text("a"), s.key(SDLK_a, KMOD_NONE, false)};
       },
       "[Key { code: Char(\"a\"), ctrl: false, shift: false, alt: false, state: Press }, Text(\"a\")]"},
      {"shifted: the character it typed",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // The key event says SDLK_a, so the capital A in the Key packet can only come from the
         // text event behind it. The press has to be matched with its text before the packet is
         // complete.
         return std::vector{s.key(SDLK_a, KMOD_LSHIFT), s.text("A")};
       },
       "[Key { code: Char(\"A\"), ctrl: false, shift: true, alt: false, state: Press }, Text(\"A\")]"},
      {"with Ctrl: the key only",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // No text event follows, and the key still has to arrive, named after its keycode.
         return std::vector{s.key(SDLK_c, KMOD_LCTRL)};
       },
       "[Key { code: Char(\"c\"), ctrl: true, shift: false, alt: false, state: Press }]"},
      {"a repeat is marked, a release is nothing",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         return std::vector{s.key(SDLK_UP, KMOD_NONE, true, true), s.key(SDLK_UP, KMOD_NONE, false)};
       },
       "[Key { code: Named(Up), ctrl: false, shift: false, alt: false, state: Repeat }]"},
      {"the Back key: a Back packet; its repeat a key",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // Only the first press counts as going back. Holding the key gives ordinary repeats, so
         // one long press does not go back several times.
         return std::vector{s.key(SDLK_AC_BACK, KMOD_NONE), s.key(SDLK_AC_BACK, KMOD_NONE, true, true)};
       },
       "[Back, Key { code: Named(Other(\"BrowserBack\")), ctrl: false, shift: false, alt: false, state: Repeat }]"},
      {"the keypad steers as the arrows do while NumLock is off",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // The modifiers lack KMOD_NUM, which is what turns 8, 4, 9 and the period into Up, Left,
         // PageUp and Delete.
         return std::vector{s.key(SDLK_KP_8, KMOD_NONE), s.key(SDLK_KP_4, KMOD_NONE), s.key(SDLK_KP_9, KMOD_NONE),
                            s.key(SDLK_KP_PERIOD, KMOD_NONE)};
       },
       "[Key { code: Named(Up), ctrl: false, shift: false, alt: false, state: Press }, "
       "Key { code: Named(Left), ctrl: false, shift: false, alt: false, state: Press }, "
       "Key { code: Named(PageUp), ctrl: false, shift: false, alt: false, state: Press }, "
       "Key { code: Named(Delete), ctrl: false, shift: false, alt: false, state: Press }]"},
      {"and types its digits while NumLock is on",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         return std::vector{s.key(SDLK_KP_8, KMOD_NUM), s.text("8")};
       },
       "[Key { code: Char(\"8\"), ctrl: false, shift: false, alt: false, state: Press }, Text(\"8\")]"},
      {"modifier keys alone make no packet",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         return std::vector{s.key(SDLK_LCTRL, KMOD_LCTRL), s.key(SDLK_LCTRL, KMOD_NONE, false)};
       },
       "[]"},
      {"Ctrl and = zooms in without a key: one Resize",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // Level 3 has 16 × 32 cells: 960 / 16 = 60 columns and 720 / 32 = 22.5, rounded down to
         // 22 rows.
         return std::vector{s.key(SDLK_EQUALS, KMOD_LCTRL)};
       },
       "[Resize { columns: 60, rows: 22 }]", 3},
      {"Ctrl and - zooms out",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // Level 1 has 10 × 20 cells, so 960 × 720 gives 96 × 36. The right Ctrl key works like
         // the left one in the case above.
         return std::vector{s.key(SDLK_MINUS, KMOD_RCTRL)};
       },
       "[Resize { columns: 96, rows: 36 }]", 1},
      {"a click where the cursor is, then the wheel scrolls there",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // Pixel (30, 50) lies in column 30 / 12 = 2 and row 50 / 24 = 2. The X1 button makes no
         // packet. SDL counts the wheel upwards as positive while scroll counts rows downwards, so
         // -1 becomes 1.
         return std::vector{s.motion(30, 50), s.button(SDL_BUTTON_LEFT, true), s.button(SDL_BUTTON_LEFT, false),
                            s.button(SDL_BUTTON_X1, true), s.wheel(0, -1)};
       },
       "[Pointer { column: 2, row: 2, scroll: (0, 0), kind: Move, button: None, ctrl: false, shift: false, alt: false }, "
       "Pointer { column: 2, row: 2, scroll: (0, 0), kind: Down, button: Left, ctrl: false, shift: false, alt: false }, "
       "Pointer { column: 2, row: 2, scroll: (0, 0), kind: Up, button: Left, ctrl: false, shift: false, alt: false }, "
       "Pointer { column: 2, row: 2, scroll: (0, 1), kind: Scroll, button: None, ctrl: false, shift: false, alt: false }]"},
      {"a button or wheel before the cursor is known makes nothing",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // Neither event brings a position the app uses, and without an earlier motion there is no
         // cell to report.
         return std::vector{s.button(SDL_BUTTON_LEFT, true), s.wheel(0, 1)};
       },
       "[]"},
      {"a flipped wheel turns round",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // Flipping turns (0.5, -2) into (-0.5, 2); the vertical part then changes sign as usual.
         // Each axis is reduced to one step in its direction, which leaves (-1, -1).
         return std::vector{s.motion(0, 0), s.wheel(0.5f, -2.0f, true)};
       },
       "[Pointer { column: 0, row: 0, scroll: (0, 0), kind: Move, button: None, ctrl: false, shift: false, alt: false }, "
       "Pointer { column: 0, row: 0, scroll: (-1, -1), kind: Scroll, button: None, ctrl: false, shift: false, alt: false }]"},
      {"Ctrl with the wheel up zooms in",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // Motion and wheel events carry no modifiers, so the ctrl: true in the Move packet and
         // the zoom itself rest on the state remembered from the key event before them.
         return std::vector{s.key(SDLK_LCTRL, KMOD_LCTRL), s.motion(10, 10), s.wheel(0, 1)};
       },
       "[Pointer { column: 0, row: 0, scroll: (0, 0), kind: Move, button: None, ctrl: true, shift: false, alt: false }, "
       "Resize { columns: 60, rows: 22 }]",
       3},
      {"Ctrl with a sideways wheel scrolls instead",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         // Zooming needs a vertical part. With y at zero the wheel scrolls, and the horizontal
         // part keeps its sign.
         return std::vector{s.key(SDLK_LCTRL, KMOD_LCTRL), s.motion(10, 10), s.wheel(1, 0)};
       },
       "[Pointer { column: 0, row: 0, scroll: (0, 0), kind: Move, button: None, ctrl: true, shift: false, alt: false }, "
       "Pointer { column: 0, row: 0, scroll: (1, 0), kind: Scroll, button: None, ctrl: true, shift: false, alt: false }]"},
      {"focus comes and goes",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         return std::vector{s.window_event(SDL_WINDOWEVENT_FOCUS_LOST), s.window_event(SDL_WINDOWEVENT_FOCUS_GAINED)};
       },
       "[Focus(false), Focus(true)]"},
      {"events of another window are not ours",
       [](WindowAppTest& f) {
         auto& s = static_cast<S&>(f);
         SDL_Event e = s.key(SDLK_a, KMOD_NONE);
         // The id now differs from the app's window, so the key has to be dropped although it is
         // otherwise complete.
         e.key.windowID += 100;
         return std::vector{e};
       },
       "[]"},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    log.frames.clear();
    start();
    // This drops the first frame with its Visibility packet, so that frames[0] below is the frame
    // that answers the script.
    log.frames.clear();
    // t has not moved since the first frame, so the period is still running and the packets have
    // to stay pending.
    deliver(c.events(*this));
    EXPECT_TRUE(log.frames.empty()) << "input waits for the deadline";
    // At 60 fps a period is about 16.7 ms, so 20 ms is past the deadline and the next before_wait
    // asks for the frame.
    t += 20ms;
    app->before_wait();
    ASSERT_TRUE(run_redraw());
    ASSERT_EQ(log.frames.size(), 1u);
    EXPECT_EQ(packets_text(log.frames[0].input), c.packets);
    EXPECT_EQ(app->zoom_level(), c.zoom);
    // Zoom level, cursor position and modifier state live on in the app, so each case gets a new
    // one. SetUp after the last case leaves a loop for the regular TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(WindowAppTest, ZoomStepsStopAtTheEndsAndAlwaysReportTheirSize) {
  start();
  // Ctrl+= held: one step on the press and one per repeat, up to level 3.
  deliver({key(SDLK_EQUALS, KMOD_LCTRL), key(SDLK_EQUALS, KMOD_LCTRL, true, true),
           key(SDLK_EQUALS, KMOD_LCTRL, true, true)});
  // The press goes from level 2 to 3; the two repeats find no further level and add no second
  // Resize.
  EXPECT_EQ(app->zoom_level(), 3u);
  EXPECT_EQ(packets_text(app->pending()), "[Resize { columns: 60, rows: 22 }]");
  // Ctrl and the wheel up at the last level: nothing at all.
  deliver({motion(5, 5), wheel(0, 3)});
  EXPECT_EQ(app->zoom_level(), 3u);
  EXPECT_EQ(app->pending().size(), 2u);  // the move only
  // A step whose cells give the same grid still says so: on 20 × 40 pixels
  // both 12 × 24 and 16 × 32 cells make one cell.
  SDL_SetWindowSize(app->window(), 20, 40);
  deliver({});
  // A second is well past the deadline, so the frame runs and takes the pending packets, among
  // them what the new window size brought. The last check then sees the zoom step's packet alone.
  t += 1s;
  app->before_wait();
  run_redraw();
  app->apply_zoom_step(-1);
  EXPECT_EQ(app->zoom_level(), 2u);
  EXPECT_EQ(packets_text(app->pending()), "[Resize { columns: 1, rows: 1 }]");
}

// With the handler's least grid the zoom keeps to the levels that hold it:
// it starts at the largest, steps out when the window shrinks, refuses to
// zoom in past it, and the window may not shrink below it.
TEST_F(WindowAppTest, TheZoomKeepsToLevelsThatHoldTheLeastGrid) {
  WindowOptions options;
  options.least_grid = presentation::DisplaySize{80, 24};
  start_with(options);
  // Level 3 would need 80 × 16 = 1280 by 24 × 32 = 768 pixels, more than the 960 × 720 window has.
  // Level 2 needs 960 × 576 and just fits.
  EXPECT_EQ(app->zoom_level(), 2u);
  int min_width = 0;
  int min_height = 0;
  SDL_GetWindowMinimumSize(app->window(), &min_width, &min_height);
  // The limit is worked out from the smallest cells, 8 × 16 at level 0: 80 × 8 = 640 and 24 × 16 =
  // 384. A limit from the current level would stop the window from shrinking to where a lower
  // level still fits.
  EXPECT_EQ(std::pair(min_width, min_height), std::pair(640, 384));
  // 16 × 32 cells would give 60 × 22.
  deliver({key(SDLK_EQUALS, KMOD_LCTRL)});
  EXPECT_EQ(app->zoom_level(), 2u);
  EXPECT_EQ(packets_text(app->pending()), "[]");
  // 900 pixels hold 75 columns of 12: one level out.
  SDL_SetWindowSize(app->window(), 900, 700);
  deliver({});
  EXPECT_EQ(app->zoom_level(), 1u);
  // Level 1 gives 900 / 10 = 90 columns and 700 / 20 = 35 rows. The resize and the zoom step it
  // forces are reported as one packet with the final grid.
  EXPECT_EQ(packets_text(app->pending()), "[Resize { columns: 90, rows: 35 }]");
  ASSERT_TRUE(run_redraw());
  deliver({key(SDLK_EQUALS, KMOD_LCTRL)});
  // Level 2 would need 960 pixels in width and the window has 900, so the key is refused.
  EXPECT_EQ(app->zoom_level(), 1u);
  // Growing does not zoom in by itself; the keys do, while the grid fits.
  SDL_SetWindowSize(app->window(), 1280, 960);
  // The resize is still in SDL's queue when the keys are pushed behind it, so it is handled first,
  // at level 1: 1280 × 960 gives 128 × 48. The press and the first repeat then step to 106 × 40
  // and 80 × 30, and the second repeat finds no further level. Resize packets are kept one by one,
  // not merged.
  deliver({key(SDLK_EQUALS, KMOD_LCTRL), key(SDLK_EQUALS, KMOD_LCTRL, true, true),
           key(SDLK_EQUALS, KMOD_LCTRL, true, true)});
  EXPECT_EQ(app->zoom_level(), 3u);
  EXPECT_EQ(packets_text(app->pending()),
            "[Resize { columns: 128, rows: 48 }, Resize { columns: 106, rows: 40 }, Resize { columns: 80, rows: 30 }]");
}

TEST_F(WindowAppTest, AWindowThatOpensSmallStartsAtTheLevelThatFits) {
  WindowOptions options;
  options.least_grid = presentation::DisplaySize{80, 24};
  options.width = 700;
  options.height = 500;
  start_with(options);
  // Level 1 would need 80 × 10 = 800 pixels and the window has 700. At level 0 the 8 × 16 cells
  // give 700 / 8 = 87 columns and 500 / 16 = 31 rows.
  EXPECT_EQ(app->zoom_level(), 0u);
  EXPECT_EQ(log.frames[0].size, (presentation::DisplaySize{87, 31}));
  // Without a least grid the window starts at level 2, whatever it shows.
  TearDown();
  SetUp();
  WindowOptions plain;
  plain.width = 700;
  plain.height = 500;
  start_with(plain);
  // At 12 × 24 cells this window holds just 58 × 20, less than the grid above asked for, and
  // without that limit the level stays.
  EXPECT_EQ(app->zoom_level(), 2u);
}

TEST_F(WindowAppTest, AResizeAsksForAFrameAtOnceAndReportsOnlyANewGrid) {
  start();
  SDL_SetWindowSize(app->window(), 1000, 750);  // 83 × 31
  deliver({});
  // t has not moved since the first frame, so this redraw comes from the resize and not from the
  // deadline.
  ASSERT_TRUE(run_redraw());
  EXPECT_EQ(packets_text(log.frames.back().input), "[Resize { columns: 83, rows: 31 }]");
  SDL_SetWindowSize(app->window(), 1001, 751);  // the same grid
  deliver({});
  // The frame still has to run, since the window's surface changed size, but 1001 / 12 and 751 /
  // 24 round down to the same 83 × 31 and make no packet.
  ASSERT_TRUE(run_redraw());
  EXPECT_EQ(packets_text(log.frames.back().input), "[]");
}

TEST_F(WindowAppTest, FramesFollowTheDeadlineWithoutCatchingUp) {
  start(10);
  const Clock::time_point t0 = log.frames[0].now;
  const auto period = frame_time(10);
  // Before the deadline: wait for it.
  t = t0 + 30ms;
  EXPECT_EQ(app->before_wait(), t0 + period);
  EXPECT_FALSE(app->redraw_requested());
  t = t0 + period;
  // Reaching the deadline does two things in one call: it asks for the redraw and moves the
  // deadline on by one period, before the frame has run.
  EXPECT_EQ(app->before_wait(), t0 + 2 * period);
  ASSERT_TRUE(run_redraw());
  // Several periods late: one frame, and the next deadline is now; missed
  // periods are not made up.
  log.target_fps = 20;  // and that frame asks for another rate
  t = t0 + 10 * period + 5ms;
  const Clock::time_point late = t;
  // The deadline was t0 + 2 periods and one period on from it is also long past, so it is set to
  // the present instead.
  EXPECT_EQ(app->before_wait(), late);
  ASSERT_TRUE(run_redraw());
  // The previous frame ran one period after t0, so nine periods and 5 ms lie between them, 0.905
  // s. The tolerance covers the rounding of the period.
  EXPECT_NEAR(log.frames.back().dt, 0.1f * 9 + 0.005f, 1e-4);
  // The next deadline is one period of the new rate on.
  t = late + 1ms;
  // The deadline late has passed by 1 ms, so this call asks for a frame and steps on from late,
  // not from t, by the 50 ms of the new rate.
  EXPECT_EQ(app->before_wait(), late + frame_time(20));
  EXPECT_TRUE(run_redraw());
  EXPECT_FALSE(run_redraw());
}

// A page at rest asks for no frame before its next change; the window's
// input still brings one, at the rate's pace.
TEST_F(WindowAppTest, InputWakesAFrameThatRests) {
  // This is set before start so that the very first frame already names a moment ten seconds on.
  log.rest_for = 10s;
  start(15);
  const Clock::time_point t0 = log.frames[0].now;
  const auto period = frame_time(15);
  t = t0 + 20ms;
  EXPECT_EQ(app->before_wait(), t0 + 10s) << "nothing came: the frame's own deadline";
  // Input soon after a frame waits for the rate's period to end.
  deliver({key(SDLK_a, KMOD_NONE), text("a")});
  // Only 20 ms of the 66.7 ms period have passed, so input shortens the wait to the end of the
  // period and not to nothing. This keeps a stream of input from driving frames faster than the
  // rate.
  EXPECT_FALSE(app->redraw_requested());
  EXPECT_EQ(app->before_wait(), t0 + period);
  t = t0 + period;
  app->before_wait();
  ASSERT_TRUE(run_redraw());
  EXPECT_EQ(packets_text(log.frames.back().input),
            "[Key { code: Char(\"a\"), ctrl: false, shift: false, alt: false, state: Press }, Text(\"a\")]");
  // Input long after it runs a frame at once; then the rest goes on.
  const Clock::time_point t1 = log.frames.back().now;
  t = t1 + 3s;
  deliver({motion(100, 100)});
  // Three seconds after the last frame its period is long over, so delivery itself asks for the
  // redraw.
  EXPECT_TRUE(app->redraw_requested());
  ASSERT_TRUE(run_redraw());
  EXPECT_EQ(log.frames.back().now, t1 + 3s);
  t += 1s;
  // The frame that the motion brought named its own moment, so the ten seconds count from it and
  // the earlier moment at t1 + 10 s is dropped.
  EXPECT_EQ(app->before_wait(), t1 + 3s + 10s);
  EXPECT_FALSE(app->redraw_requested());
}

TEST_F(WindowAppTest, HidingRunsOneLastFrameAndTheClockStandsStill) {
  start();
  // The calls made during start are dropped, so the list checked at the end begins with the
  // hiding.
  bridge.calls.clear();
  t += 1s;
  deliver({window_event(SDL_WINDOWEVENT_MINIMIZED)});
  ASSERT_EQ(log.frames.size(), 2u);  // at once, while the clock still runs
  EXPECT_EQ(packets_text(log.frames[1].input), "[Visibility { visible: false }]");
  EXPECT_EQ(log.frames[1].elapsed, 1s);
  EXPECT_TRUE(app->clock_suspended());
  EXPECT_EQ(app->before_wait(), std::nullopt);  // no deadline while hidden
  t += 1h;
  // Input that arrives while hidden is kept but brings no frame; it turns up in the first frame
  // after the window is restored.
  deliver({key(SDLK_a, KMOD_NONE)});
  EXPECT_FALSE(run_redraw());
  EXPECT_EQ(log.frames.size(), 2u);
  // Shown again: a redraw at once, and time goes on from where it stopped.
  deliver({window_event(SDL_WINDOWEVENT_RESTORED)});
  t += 100ms;
  ASSERT_TRUE(run_redraw());
  // One second ran before hiding and 100 ms after the restore. The hour between them is left out
  // because the clock resumed on delivery of the restore, not at the frame.
  EXPECT_EQ(log.frames[2].elapsed, 1s + 100ms);
  EXPECT_EQ(packets_text(log.frames[2].input),
            "[Key { code: Char(\"a\"), ctrl: false, shift: false, alt: false, state: Press }, Visibility { visible: true }]");
  // The bridge is suspended before the last frame applies its answer and resumed before the first
  // frame after the restore does, so a bridge has to accept an apply while suspended.
  EXPECT_EQ(bridge.calls, (std::vector<std::string>{"suspend", "apply", "resume", "apply"}));
}

TEST_F(WindowAppTest, ACloseWhileHiddenIsAnsweredAtOnce) {
  start();
  log.quit_on_close = true;
  deliver({window_event(SDL_WINDOWEVENT_HIDDEN)});
  // Hiding has already run its own last frame inside deliver, so the count is taken after it.
  const std::size_t before = log.frames.size();
  t += 5s;
  deliver({window_event(SDL_WINDOWEVENT_CLOSE)});
  // The frame ran inside deliver, without run_redraw: while hidden there is no deadline that could
  // bring it later.
  ASSERT_EQ(log.frames.size(), before + 1);
  EXPECT_EQ(packets_text(log.frames.back().input), "[Close]");
  EXPECT_EQ(log.frames.back().dt, 0.0f);  // the clock stands still
  EXPECT_TRUE(app->exit_requested());
  EXPECT_TRUE(app->clock_suspended());
}

// The last frame before hiding may pump SDL's queue: what it brings is
// heard once the clock stands still, so a window shown again runs again and
// a close is answered, instead of both waiting for frames that never come.
TEST_F(WindowAppTest, WhatComesDuringTheLastFrameBeforeHidingIsHeardOnceHidden) {
  struct Case {
    const char* name;
    Uint8 arrives;
    bool suspended_after;
    bool exits;
  };
  for (const Case& c : {Case{"shown again", SDL_WINDOWEVENT_SHOWN, false, false},
                        Case{"closed", SDL_WINDOWEVENT_CLOSE, true, true}}) {
    SCOPED_TRACE(c.name);
    // The second round starts without the frames and the quit_on_close of the first. With that
    // flag left on, the first frame would answer differently from the start.
    log = {};
    start();
    log.quit_on_close = true;
    // The event is built after start because it needs the window's id, and stored so that the
    // handler pushes it from inside the last frame.
    log.during_next_frame = {window_event(c.arrives)};
    // Hiding runs the last frame within this call. That frame pumps the stored event, which the
    // app has to hold back until it has suspended the clock and can then treat as arriving while
    // hidden.
    deliver({window_event(SDL_WINDOWEVENT_HIDDEN)});
    EXPECT_EQ(app->clock_suspended(), c.suspended_after);
    EXPECT_EQ(app->exit_requested(), c.exits);
    if (c.exits) {
      // The close gets a frame of its own after the one for hiding, so its input holds nothing
      // else.
      EXPECT_EQ(packets_text(log.frames.back().input), "[Close]");
      continue;
    }
    const std::size_t before = log.frames.size();
    // A key with Ctrl is complete without a text event, so one event is enough to show that input
    // reaches a frame again.
    deliver({key(SDLK_c, KMOD_LCTRL)});
    ASSERT_TRUE(run_redraw());
    ASSERT_EQ(log.frames.size(), before + 1);
    // Only the key is looked for, because the same frame may also bring the packet for the window
    // becoming visible.
    EXPECT_NE(packets_text(log.frames.back().input).find("Char(\"c\"), ctrl: true"), std::string::npos)
        << packets_text(log.frames.back().input);
  }
}

TEST_F(WindowAppTest, ACloseSignalIsACloseRequestThatClearsItsFlag) {
  start();
  std::atomic<bool> signalled{true};
  // The event carries the address of the flag, so the flag has to live until the event has been
  // delivered.
  EventLoop::request_close(&signalled);
  deliver({});
  EXPECT_FALSE(signalled.load());
  EXPECT_EQ(packets_text(app->pending()), "[Close]");
  EXPECT_TRUE(run_redraw());  // visible: the next frame, at once
}

TEST_F(WindowAppTest, AnExposeRunsAFrameThatShowsTheWholeImage) {
  start();
  auto& surface = static_cast<SdlPixelSurface&>(app->display()->surface());
  EXPECT_TRUE(surface.holds_image() || log.frames.size() == 1u);
  const std::size_t before = log.frames.size();
  deliver({window_event(SDL_WINDOWEVENT_EXPOSED)});
  // As with hiding, the frame runs during delivery, without a call to run_redraw.
  EXPECT_EQ(log.frames.size(), before + 1);
  EXPECT_FALSE(surface.holds_image());  // the probe presents nothing; a real frame would show it all
}

// A buffer of another size than the window's surface is drawn into a surface
// of its own; showing several rectangles carries exactly those to the window.
TEST_F(WindowAppTest, SeveralRectanglesReachTheWindowAtOnce) {
  start();
  SDL_Surface* window = SDL_GetWindowSurface(app->window());
  ASSERT_NE(window, nullptr);
  // The comparison below reads the window's pixels as 32-bit values with red in the third byte,
  // which holds for this format.
  ASSERT_EQ(window->format->format, SDL_PIXELFORMAT_RGB888);
  ASSERT_GE(window->w, 40);
  ASSERT_GE(window->h, 30);
  // Black everywhere means a pixel that reads 0 afterwards was not touched by the present.
  SDL_FillRect(window, nullptr, 0);
  auto made = SdlPixelSurface::make(app->window());
  ASSERT_TRUE(made);
  SdlPixelSurface& surface = **made;
  // 40 × 30 is smaller than the window, which forces the separate surface instead of drawing
  // straight into the window's own.
  ASSERT_TRUE(surface.make_buffer({40, 30}));
  auto view = surface.acquire();
  ASSERT_TRUE(view);
  for (std::uint32_t y = 0; y < 30; ++y) {
    // Each pixel gets its own value, x in the red byte and y + 1 in the blue: (30, 20) becomes
    // 0x1E0015. Adding 1 keeps a drawn pixel from ever reading as the black background.
    for (std::uint32_t x = 0; x < 40; ++x) view->row(y)[x] = 0x010000u * x + y + 1;
  }
  // The second rectangle ends exactly at the buffer's right and bottom edge, 30 + 10 = 40 and 20 +
  // 10 = 30, so an error of one there would show.
  const std::vector<SurfaceRect> rects = {{1, 2, 3, 4}, {30, 20, 10, 10}};
  ASSERT_TRUE(surface.present_rects(rects));
  ASSERT_TRUE(surface.present_rects({}));  // nothing to show is no failure
  window = SDL_GetWindowSurface(app->window());
  for (std::uint32_t y = 0; y < 30; ++y) {
    // pitch is the length of a row in bytes and may exceed width × 4, so the row is found in bytes
    // before the cast to pixels.
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(window->pixels) +
                                                             static_cast<std::size_t>(y) * window->pitch);
    for (std::uint32_t x = 0; x < 40; ++x) {
      const bool inside = std::any_of(rects.begin(), rects.end(), [&](const SurfaceRect& r) {
        return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      });
      // The top byte is unused in this format and may hold anything, so it is masked off before
      // comparing.
      EXPECT_EQ(row[x] & 0xFFFFFFu, inside ? 0x010000u * x + y + 1 : 0u) << x << "," << y;
    }
  }
}

TEST_F(WindowAppTest, AFrameErrorEndsTheRunAndKeepsThePackets) {
  start();
  log.failure = core::IoError::other("broken");
  deliver({key(SDLK_x, KMOD_NONE)});
  t += 1s;
  app->before_wait();
  ASSERT_TRUE(run_redraw());
  EXPECT_TRUE(app->exit_requested());
  // A frame that fails does not use up its input: the key is still pending after the error,
  // whereas a frame that succeeds takes its packets with it.
  EXPECT_EQ(packets_text(app->pending()),
            "[Key { code: Char(\"x\"), ctrl: false, shift: false, alt: false, state: Press }]");
  EXPECT_EQ(app->take_error(), core::IoError::other("broken"));
}

TEST_F(WindowAppTest, BridgeEventsBecomePacketsAndItHearsPointersAndGeometry) {
  start();
  bridge.to_drain.push_back({input::method::SessionId{7}, input::method::InputMethodAction{input::method::InputMethodAction::Submit{}}});
  deliver({motion(13, 25)});
  t += 1s;
  app->before_wait();
  // Clearing here, after delivery and before_wait, shows that the bridge hears of the pointer when
  // the frame is dispatched and not when the motion arrives.
  bridge.calls.clear();
  ASSERT_TRUE(run_redraw());
  EXPECT_EQ(bridge.calls, (std::vector<std::string>{"pointer", "apply"}));
  ASSERT_EQ(log.frames.back().input.size(), 2u);
  // The bridge's event comes first although the motion was delivered earlier, because the bridge
  // is drained at the frame and its packets are put ahead of the window's.
  EXPECT_TRUE(std::holds_alternative<InputPacket::InputMethod>(log.frames.back().input[0].value));
  EXPECT_EQ(bridge.geometry, (input::method::InputMethodGeometry{960, 720, 0, 0, 12, 24}));
}

// The loop itself, on the dummy driver: a frame that quits ends it; an atlas
// that cannot be made ends it with its error.
TEST_F(WindowAppTest, TheLoopRunsUntilAFrameQuitsOrTheWindowCannotBeMade) {
  log.quit_on_close = true;
  // The request is queued before the loop starts and has to survive until it runs. Nothing else
  // here would make a frame quit.
  EventLoop::request_close();
  // The real loop makes its own app, so start is not called and the fixture's t has no part in
  // this test. No bridge is given, which the host has to accept.
  auto ran = run_windowed_with_input_method(*loop, WindowOptions{}, std::make_unique<ProbeHandler>(log), nullptr,
                                            HostServices{.atlas = fake_atlas()});
  EXPECT_TRUE(ran.has_value());
  ASSERT_FALSE(log.frames.empty());
  // The close may share its frame with other packets, such as the window becoming visible, so the
  // text is searched and not compared whole.
  EXPECT_EQ(packets_text(log.frames.back().input).find("Close") != std::string::npos, true);

  // With the first run's frames gone, the check at the end speaks for the second run alone.
  log.frames.clear();
  AtlasMaker broken = [](const WindowOptions&, ZoomLevel) -> core::IoResult<std::unique_ptr<DisplayAtlas>> {
    return std::unexpected(core::IoError::other("framebuffer cell size must be non-zero"));
  };
  // The same loop object is used again after a finished run. No close is requested this time, so
  // the atlas error is what has to end it, before a first frame.
  ran = run_windowed_with_input_method(*loop, WindowOptions{}, std::make_unique<ProbeHandler>(log), nullptr,
                                       HostServices{.atlas = broken});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().text, "framebuffer cell size must be non-zero");
  EXPECT_TRUE(log.frames.empty());
}

}  // namespace
}  // namespace qartore::host::window

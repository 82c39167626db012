// The game in a window, end to end, each run on an X server of its own
// (xvfb-run) with SDL's X11 driver:
//   - the program itself, `--windowed` and with its output redirected: a
//     960 × 720 window "qarto", played with xdotool (keys, a click, the
//     wheel, the zoom keys and Ctrl with the wheel, a resize, hidden and shown
//     again) and ended by Ctrl+C, with no shader cache written; a second run
//     ended by SIGTERM while hidden, its progress saved, and others ended by
//     SIGQUIT and by killing the window's X connection, saved the same;
//   - the real game in the window host, in this program: the window's pixels
//     as the X server holds them equal the rasteriser's image of the last
//     frame inside the grid and are black around it, at every zoom level and
//     after a resize, and the input-method bridge sees the grid's geometry;
//     the window has no renderer and names every size of its icon.
//     The attract page at each zoom is written as a PNG for looking at
//     ("window_shots" in the working folder).
// Skipped, with a note, where xvfb-run or xdotool is missing.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qarto/fb/atlas.hpp"
#include "qarto/fb/fonts.hpp"
#include "qarto/fb/window_options.hpp"
#include "qarto/game_app/game_app.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/persist/storage.hpp"
#include "qartore/fb/raster.hpp"
#include "qartore/host/window/event_loop.hpp"
#include "qartore/image/image.hpp"

// Xlib's macros (None, Status, Bool) would rename the engine's names: it
// comes last, and this file is compiled on its own.
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/qarto/game_app/command_output.hpp"

#ifndef QARTO_PROGRAM
#define QARTO_PROGRAM ""
#endif

namespace window_run_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qartore::core::IoResult;
using qartore::host::FrameControl;
using qartore::host::FrameInput;
namespace window = qartore::host::window;

std::string capture(const std::string& command) { return qarto::game_app::testing::command_output(command); }

bool installed(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell script on an X server of its own; its output. Tests run side
// by side: each starts its search for a free display number at its own.
std::string under_xvfb(const std::string& script) {
  const std::string first = std::to_string(100 + getpid() % 800);
  return capture("xvfb-run -a -n " + first + " -s '-screen 0 1280x1024x24' bash -c " + quoted(script) + " 2>&1");
}

class WindowProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installed("xvfb-run") || !installed("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
    dir = fs::temp_directory_path() / ("qarto-window-run-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }

  // Starts the program, waits for its window and prints the window's name
  // and size; `drive` then plays it ($w is the window, $pid the program).
  std::string play(const std::string& start, const std::string& drive) {
    const std::string d = dir.string();
    return under_xvfb(
        "export HOME=" + d + "/home XDG_CONFIG_HOME= XDG_DATA_HOME= XDG_CACHE_HOME=" + d +
        "/cache SDL_VIDEODRIVER=x11\n"
        "cd " + d + "\n" + start + " & pid=$!\n"
        "w=$(timeout 30 xdotool search --sync --onlyvisible --name '^qarto$' | head -1)\n"
        "echo \"name: $(xdotool getwindowname $w)\"\n"
        "xdotool getwindowgeometry $w | grep Geometry\n"
        "sleep 1\n" + drive +
        "\nfor i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
        "kill -0 $pid 2>/dev/null && { echo 'still running'; kill -9 $pid; }\n"
        "wait $pid; echo \"status: $?\"\n");
  }

  fs::path dir;
};

const std::string play_it =
    "xdotool windowfocus --sync $w\n"
    "for k in Return Return Up Left Escape; do xdotool key $k; sleep 0.3; done\n"
    "xdotool mousemove --window $w 300 300 click 1 click 4 click 5\n"
    "xdotool key ctrl+equal; sleep 0.2\n"
    "xdotool keydown ctrl click 5 keyup ctrl; sleep 0.2\n"
    "xdotool windowsize $w 1000 760; sleep 0.3\n"
    "xdotool windowunmap $w; sleep 0.3; xdotool windowmap $w; sleep 0.5\n"
    "xdotool windowfocus --sync $w; xdotool key ctrl+c\n";

TEST_F(WindowProgram, PlaysInAWindowAndEndsOnCtrlC) {
  for (const std::string& start : {std::string(QARTO_PROGRAM) + " --windowed", std::string(QARTO_PROGRAM) + " > out.txt"}) {
    SCOPED_TRACE(start);
    const std::string out = play(start, play_it);
    EXPECT_NE(out.find("name: qarto\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Geometry: 960x720"), std::string::npos) << out;
    EXPECT_NE(out.find("status: 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    // The window's pixels go straight to the X server: no OpenGL ran, so
    // no shader cache was written.
    EXPECT_FALSE(fs::exists(dir / "cache")) << out;
  }
}

TEST_F(WindowProgram, SigtermWhileHiddenSavesAndEnds) {
  const std::string out =
      play(std::string(QARTO_PROGRAM) + " --windowed", "xdotool windowunmap $w; sleep 0.5; kill -TERM $pid\n");
  EXPECT_NE(out.find("status: 0\n"), std::string::npos) << out;
  EXPECT_TRUE(fs::exists(dir / "home/.local/share/qarto/highscores.json")) << out;
}

// The quit signal, and an X connection lost under the window (another
// client killed it), save and end as a close does.
TEST_F(WindowProgram, AQuitSignalOrALostDisplaySavesAndEnds) {
  for (const std::string& end : {std::string("kill -QUIT $pid"), std::string("xdotool windowkill $w")}) {
    SCOPED_TRACE(end);
    fs::remove_all(dir / "home");
    fs::create_directories(dir / "home");
    // File times come from the kernel's coarse clock: a save in the same
    // tick as the touch would read as no later, so the signal waits a tick.
    const std::string out =
        play(std::string(QARTO_PROGRAM) + " --windowed", "touch ending; sleep 0.05; " + end + "\n");
    EXPECT_NE(out.find("status: 0\n"), std::string::npos) << out;
    // Written again after the end began: the final save.
    const fs::path scores = dir / "home/.local/share/qarto/highscores.json";
    ASSERT_TRUE(fs::exists(scores)) << out;
    EXPECT_GT(fs::last_write_time(scores), fs::last_write_time(dir / "ending")) << out;
  }
}

// In its own words, and only its own: the video drivers' lines (libwayland's
// complaint about XDG_RUNTIME_DIR) are not the player's to read.
TEST_F(WindowProgram, WithoutADisplayItSaysSo) {
  const std::string out =
      capture("env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER HOME=" + dir.string() +
              "/home XDG_CONFIG_HOME= XDG_DATA_HOME= " + QARTO_PROGRAM + " --windowed 2>&1; echo \"status: $?\"");
  EXPECT_NE(out.find("Error: no window can be opened ("), std::string::npos) << out;
  EXPECT_NE(out.find("); qarto --terminal plays in the terminal\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("XDG_RUNTIME_DIR"), std::string::npos) << out;
  EXPECT_NE(out.find("status: 1\n"), std::string::npos) << out;
}

// ---- the game in the host, its pixels read back from the X server -------------------

struct Geometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  qartore::presentation::CellLayout layout;
};

// Records what the host sees through the input-method slot: the geometry
// after every frame.
class GeometryBridge final : public window::InputMethodBridge {
 public:
  explicit GeometryBridge(std::optional<qartore::input::method::InputMethodGeometry>& last) : last_(last) {}
  void apply(const FrameControl&, const qartore::input::method::InputMethodGeometry& geometry) override {
    last_ = geometry;
  }
  std::vector<qartore::input::method::InputMethodEvent> drain_events() override { return {}; }
  void pointer(const qartore::input::InputPacket::Pointer&) override {}
  void suspend() override {}
  void resume() override {}

 private:
  std::optional<qartore::input::method::InputMethodGeometry>& last_;
};

// The display the game is given: the window's, with every presented frame kept.
class KeepingDisplay final : public qartore::presentation::Display {
 public:
  explicit KeepingDisplay(qartore::presentation::Display& inner) : inner_(inner) {}
  IoResult<void> present(const qartore::render::Buffer& frame) override {
    last = frame;
    return inner_.present(frame);
  }
  IoResult<qartore::presentation::DisplaySize> size() override { return inner_.size(); }
  qartore::render::OutputColorMode color_capability() const override { return inner_.color_capability(); }
  qartore::render::OutputColorMode color_mode() const override { return inner_.color_mode(); }
  void set_color_mode(qartore::render::OutputColorMode mode) override { inner_.set_color_mode(mode); }
  void invalidate() override { inner_.invalidate(); }
  IoResult<void> restore() override { return inner_.restore(); }
  std::optional<qartore::render::Buffer> last;

 private:
  qartore::presentation::Display& inner_;
};

SDL_Window* the_window() {
  for (Uint32 id = 1; id < 16; ++id) {
    if (SDL_Window* w = SDL_GetWindowFromID(id)) return w;
  }
  return nullptr;
}

// Ctrl with "=" or "-", as the keyboard sends it.
void push_zoom_key(SDL_Window* w, SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SDL_GetWindowID(w);
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.mod = KMOD_LCTRL;
  SDL_PushEvent(&e);
}

// A script of steps, one every few frames; each checks the window's pixels.
class CheckingHandler final : public qartore::host::FrameHandler {
 public:
  // `checks` counts the steps whose pixels were compared; it outlives the
  // handler, which the host drops when its run ends.
  CheckingHandler(qarto::game_app::GameApp& app, std::optional<qartore::input::method::InputMethodGeometry>& geometry,
                  ::Display* x, int& checks)
      : app_(app), geometry_(geometry), x_(x), checks_(checks) {}

  IoResult<FrameControl> frame(const FrameInput& input) override {
    // The icon goes up once the first frame is out.
    if (!window_checked_ && frames_ > 0) check_window(the_window());
    KeepingDisplay keeping(input.display);
    auto& display = static_cast<window::WindowDisplay&>(input.display);
    const FrameInput forwarded{input.now, input.elapsed, keeping, input.input, input.dt};
    auto control = app_.frame(forwarded);
    if (!control || !keeping.last) return control;
    ++frames_;
    if (frames_ % 20 != 0) return control;
    SDL_Window* w = the_window();
    check_pixels(display, *keeping.last, w);
    check_geometry(display);
    // The steps: a window the attract page fits at every zoom, the four
    // levels from the largest cells down, a resize, then quit.
    switch (frames_ / 20) {
      case 1:
        SDL_SetWindowPosition(w, 0, 0);
        SDL_SetWindowSize(w, 1280, 960);
        break;
      case 2: push_zoom_key(w, SDLK_EQUALS); break;
      case 3:
      case 4:
      case 5: push_zoom_key(w, SDLK_MINUS); break;
      case 6: SDL_SetWindowSize(w, 1000, 700); break;
      default: control->quit = true;
    }
    return control;
  }


 private:
  void check_pixels(window::WindowDisplay& display, const qartore::render::Buffer& frame, SDL_Window* w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(w, &info));
    const auto layout = display.layout();
    const auto size = display.physical_size();
    // What the screen shows where the window is.
    int left = 0;
    int top = 0;
    ::Window child = 0;
    XTranslateCoordinates(x_, info.info.x11.window, DefaultRootWindow(x_), 0, 0, &left, &top, &child);
    XImage* image =
        XGetImage(x_, DefaultRootWindow(x_), left, top, size.width, size.height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr) << "window at " << left << ", " << top;
    // The rasteriser's image of the frame, with fonts of its own.
    auto atlas = qarto::fb::atlas::AtlasCache::make(layout.cell_width, layout.cell_height);
    ASSERT_TRUE(atlas.has_value());
    const std::size_t iw = static_cast<std::size_t>(frame.width()) * layout.cell_width;
    const std::size_t ih = static_cast<std::size_t>(frame.height()) * layout.cell_height;
    std::vector<std::uint8_t> expected(iw * ih * 4);
    qartore::fb::raster::rasterize_changed(frame, nullptr, *atlas, expected, iw * 4, display.color_mode());
    std::size_t wrong = 0;
    qartore::image::RgbaImage shot{size.width, size.height, std::vector<std::uint8_t>(std::size_t{size.width} * size.height * 4)};
    for (std::uint32_t y = 0; y < size.height; ++y) {
      for (std::uint32_t x = 0; x < size.width; ++x) {
        const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF;
        const std::int64_t gx = static_cast<std::int64_t>(x) - layout.offset_x;
        const std::int64_t gy = static_cast<std::int64_t>(y) - layout.offset_y;
        unsigned long want = 0;
        if (gx >= 0 && gy >= 0 && gx < static_cast<std::int64_t>(iw) && gy < static_cast<std::int64_t>(ih)) {
          const std::uint8_t* p = &expected[(static_cast<std::size_t>(gy) * iw + static_cast<std::size_t>(gx)) * 4];
          want = (static_cast<unsigned long>(p[0]) << 16) | (p[1] << 8) | p[2];
        }
        wrong += pixel != want;
        std::uint8_t* out = &shot.pixels[(std::size_t{y} * size.width + x) * 4];
        out[0] = static_cast<std::uint8_t>(pixel >> 16), out[1] = static_cast<std::uint8_t>(pixel >> 8),
        out[2] = static_cast<std::uint8_t>(pixel), out[3] = 255;
      }
    }
    XDestroyImage(image);
    EXPECT_EQ(wrong, 0u) << "step " << frames_ / 20 << ", " << size.width << " x " << size.height;
    fs::create_directories("window_shots");
    (void)qartore::image::write_png(shot, fs::path("window_shots") / ("step-" + std::to_string(frames_ / 20) +
                                                                       "-cells-" + std::to_string(layout.cell_width) + "x" +
                                                                       std::to_string(layout.cell_height) + ".png"));
    ++checks_;
  }

  // The surface is the window's own (no renderer, so no OpenGL), and the
  // window names every size of its icon.
  void check_window(SDL_Window* w) {
    window_checked_ = true;
    EXPECT_EQ(SDL_GetRenderer(w), nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(w, &info));
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(x_, info.info.x11.window, XInternAtom(x_, "_NET_WM_ICON", False), 0, 1 << 20, False,
                                 XA_CARDINAL, &type, &format, &count, &after, &data),
              Success);
    std::vector<std::string> sizes;
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long at = 0; at + 2 <= count; at += 2 + items[at] * items[at + 1]) {
      sizes.push_back(std::to_string(items[at]) + "x" + std::to_string(items[at + 1]));
    }
    if (data != nullptr) XFree(data);
    EXPECT_EQ(sizes, (std::vector<std::string>{"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"}));
  }

  void check_geometry(window::WindowDisplay& display) {
    ASSERT_TRUE(geometry_.has_value());
    const auto size = display.physical_size();
    const auto layout = window::cell_layout(size.width, size.height, level_for(display.layout().cell_width));
    EXPECT_EQ(*geometry_, (qartore::input::method::InputMethodGeometry{size.width, size.height, layout.offset_x,
                                                                       layout.offset_y, layout.cell_width,
                                                                       layout.cell_height}));
  }

  static std::size_t level_for(std::uint32_t cell_width) {
    for (std::size_t level = 0; level < window::zoom_levels.size(); ++level) {
      if (window::zoom_levels[level].cell_width == cell_width) return level;
    }
    return window::start_zoom_level;
  }

  qarto::game_app::GameApp& app_;
  std::optional<qartore::input::method::InputMethodGeometry>& geometry_;
  ::Display* x_;
  int& checks_;
  int frames_ = 0;
  bool window_checked_ = false;
};

TEST(WindowPixels, TheWindowShowsTheRasterisersImageAtEveryZoom) {
  if (std::getenv("QARTO_WINDOW_PIXELS_CHILD") == nullptr) {
    if (!installed("xvfb-run")) GTEST_SKIP() << "needs xvfb-run";
    // Again, in this program, on an X server of its own.
    const std::string out = under_xvfb("QARTO_WINDOW_PIXELS_CHILD=1 SDL_VIDEODRIVER=x11 " +
                                       fs::read_symlink("/proc/self/exe").string() +
                                       " --gtest_filter=WindowPixels.* ; echo \"status: $?\"");
    EXPECT_NE(out.find("status: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return;
  }
  const auto root = fs::temp_directory_path() / ("qarto-window-pixels-" + std::to_string(getpid()));
  qarto::persist::install_fs_roots(root / "config", root / "data");
  qarto::game_resources::install();
  qarto::game_app::Surroundings surroundings;
  surroundings.gamepads = false;
  auto app = qarto::game_app::GameApp::create(qartore::render::OutputColorMode::Truecolor, surroundings);
  ASSERT_TRUE(app.has_value()) << app.error().message();
  auto loop = window::EventLoop::create();
  ASSERT_TRUE(loop.has_value()) << loop.error();
  ::Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  // A refused request shows as a missing image, not as the end of the program.
  XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
  std::optional<qartore::input::method::InputMethodGeometry> geometry;
  int checks = 0;
  window::WindowOptions options;
  options.font_loader = qarto::fb::fonts::load_fonts;
  options.icons = qarto::fb::window_options(60).icons;
  auto ran = window::run_windowed_with_input_method(*loop, options,
                                                    std::make_unique<CheckingHandler>(*app, geometry, x, checks),
                                                    std::make_unique<GeometryBridge>(geometry), {});
  EXPECT_TRUE(ran.has_value()) << ran.error().message();
  EXPECT_EQ(checks, 7);
  XCloseDisplay(x);
  fs::remove_all(root);
}

}  // namespace
}  // namespace window_run_test

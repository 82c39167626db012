// The command line, the display choice, the standard streams and the
// terminal's type, the diagnostics log, the frame period and the terminal
// loop's deadlines, the loop run with a clock and an input it is handed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qarto/game_app/launch.hpp"
#include "tests/qarto/game_app/recording_display.hpp"
#include "tests/qartore/render/scoped_env.hpp"

namespace {

using namespace qarto::game_app;
using namespace std::chrono_literals;
using qartore::host::FrameControl;
using qartore::host::FrameInput;
using qartore::input::InputPacket;

// The player's "QARTO_COLOR_MODE" wins over TERM and COLORTERM; without it
// (or with a name it does not know) the terminal's variables decide.
TEST(LaunchTest, TerminalOptionsTakeTheGamesColourDetection) {
  using qartore::testing_env::ScopedEnv;
  using M = qartore::render::OutputColorMode;
  const struct {
    const char* game;
    const char* term;
    const char* colorterm;
    M mode;
  } cases[] = {
      {"16", "xterm-256color", "truecolor", M::Ansi16},
      {"256", "xterm", nullptr, M::Indexed256},
      {"truecolor", "xterm", nullptr, M::Truecolor},
      {nullptr, "xterm-256color", nullptr, M::Indexed256},
      {"sepia", "xterm", "truecolor", M::Truecolor},
  };
  for (const auto& c : cases) {
    ScopedEnv game("QARTO_COLOR_MODE", c.game);
    ScopedEnv term("TERM", c.term);
    ScopedEnv colorterm("COLORTERM", c.colorterm);
    const auto options = terminal_options();
    EXPECT_EQ(options.color_mode, c.mode) << (c.game ? c.game : "unset");
    EXPECT_EQ(options.color_capability, c.mode) << (c.game ? c.game : "unset");
    EXPECT_TRUE(options.capture_mouse);
  }
}

std::string parsed(std::vector<std::string> arguments) {
  auto flags = parse_display_flags(arguments);
  if (!flags) return flags.error().message();
  return std::string(flags->terminal ? "T" : "-") + (flags->windowed ? "W" : "-");
}

TEST(LaunchTest, ParsesTheTwoFlagsAndRefusesEverythingElse) {
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{}, "--"},
      {{"--terminal"}, "T-"},
      {{"--terminal", "--terminal"}, "T-"},
      {{"--windowed"}, "-W"},
      {{"--terminal", "--windowed"}, "TW"},
      {{"--Terminal"}, "unknown option: --Terminal"},
      {{"-t"}, "unknown option: -t"},
      // Parsing stops at the first unknown argument.
      {{"--terminal", "x", "y"}, "unknown option: x"},
      {{"--ter\xffminal"}, "unknown option: --ter\uFFFDminal"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.arguments), c.expected) << c.expected;
}

TEST(LaunchTest, ChoosesTheDisplay) {
  EXPECT_EQ(choose_display({}, true), DisplayChoice::Terminal);
  EXPECT_EQ(choose_display({}, false), DisplayChoice::Window);
  EXPECT_EQ(choose_display({.terminal = true}, false), DisplayChoice::Terminal);
  EXPECT_EQ(choose_display({.windowed = true}, true), DisplayChoice::Window);
  EXPECT_EQ(choose_display({.terminal = true, .windowed = true}, true).error().message(),
            "--terminal and --windowed cannot be used together");
}

TEST(LaunchTest, FrameTimeIsTheFloatPeriodRoundedToNanoseconds) {
  EXPECT_EQ(frame_time(60), 16'666'668ns);
  EXPECT_EQ(frame_time(0), 1s);
  EXPECT_EQ(frame_time(1), 1s);
  EXPECT_EQ(frame_time(10), 100'000'001ns);  // 0.1f is a little above 0.1
}

TEST(LaunchTest, ScheduleNeverCatchesUp) {
  const Clock::time_point t0{};
  FrameSchedule schedule(t0, 10);
  EXPECT_EQ(schedule.wait(t0), 0ns);
  schedule.frame_ran(t0);
  EXPECT_EQ(schedule.deadline(), t0 + frame_time(10));
  // Input before the deadline leaves it where it is.
  schedule.frame_ran(t0 + 30ms);
  EXPECT_EQ(schedule.deadline(), t0 + frame_time(10));
  EXPECT_EQ(schedule.wait(t0 + 30ms), frame_time(10) - 30ms);
  // A little late: one period on from the old deadline.
  schedule.frame_ran(t0 + 120ms);
  EXPECT_EQ(schedule.deadline(), t0 + 2 * frame_time(10));
  // Stalled for several periods: one period after now.
  schedule.frame_ran(t0 + 1s);
  EXPECT_EQ(schedule.deadline(), t0 + 1s + frame_time(10));
  // A new rate restarts from now; the same rate changes nothing.
  schedule.rate_asked(t0 + 1010ms, 20);
  EXPECT_EQ(schedule.deadline(), t0 + 1010ms + frame_time(20));
  schedule.rate_asked(t0 + 1020ms, 20);
  EXPECT_EQ(schedule.deadline(), t0 + 1010ms + frame_time(20));
  FrameSchedule zero(t0, 0);
  zero.frame_ran(t0);
  EXPECT_EQ(zero.deadline(), t0 + 1s);
}

TEST(LaunchTest, ADumbTerminalIsRefused) {
  EXPECT_EQ(refuse_dumb_terminal("dumb").error().message(), "the terminal cannot show the game: TERM is dumb");
  for (const char* term : {"xterm", "xterm-kitty", "tmux-256color", "dumber", ""}) {
    EXPECT_TRUE(refuse_dumb_terminal(term).has_value()) << term;
  }
  EXPECT_TRUE(refuse_dumb_terminal(nullptr).has_value());
}

// A child closes descriptors, puts the standard ones back and tells in its
// exit status what it found: 0 when every closed one is now /dev/null and
// the next file opened takes a number above 2.
int standard_streams_after_closing(const std::vector<int>& closed) {
  for (int fd : closed) ::close(fd);
  open_standard_streams();
  struct stat null {};
  ::stat("/dev/null", &null);
  for (int fd : closed) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return 1;
    if (!S_ISCHR(now.st_mode) || now.st_rdev != null.st_rdev) return 2;
  }
  return ::open("/dev/null", O_RDONLY) > 2 ? 0 : 3;
}

TEST(LaunchTest, ClosedStandardStreamsGetDevNullBeforeAnythingElseIsOpened) {
  for (const auto& closed : std::vector<std::vector<int>>{{1}, {2}, {1, 2}, {0, 1, 2}, {0, 2}, {}}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(standard_streams_after_closing(closed));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ::testing::PrintToString(closed);
  }
}

// ---- the diagnostics log ----------------------------------------------------------

class DiagnosticsLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() / ("qarto-log-test-" + std::to_string(::getpid())) / "data";
    std::filesystem::remove_all(folder.parent_path());
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder.parent_path(), ignored);
  }
  // What `report_on_exit` says on standard error.
  static std::string reported(DiagnosticsLog& log) {
    ::testing::internal::CaptureStderr();
    log.report_on_exit();
    log.report_on_exit();  // once only
    return ::testing::internal::GetCapturedStderr();
  }
  static void write_line(const DiagnosticsLog& log, std::string_view line) {
    ASSERT_EQ(::write(log.fd(), line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  static std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder;
};

TEST_F(DiagnosticsLogTest, ARunThatWroteNamesTheLogOnce) {
  const auto path = folder / "qarto.log";
  {
    auto quiet = DiagnosticsLog::open(folder);  // makes the folder
    ASSERT_GE(quiet.fd(), 0);
    EXPECT_EQ(quiet.path(), path);
    EXPECT_EQ(reported(quiet), "");
  }
  std::ofstream(path) << "an older run\n";
  auto log = DiagnosticsLog::open(folder);
  write_line(log, "qarto storage: cannot save settings.json: Permission denied\n");
  EXPECT_EQ(reported(log), "qarto: messages of this run are in " + path.string() + "\n");
  EXPECT_EQ(text_of(path), "an older run\nqarto storage: cannot save settings.json: Permission denied\n");
}

TEST_F(DiagnosticsLogTest, AnOversizedLogBeginsAfresh) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "qarto.log") << std::string(DiagnosticsLog::max_bytes + 1, 'x');
  auto log = DiagnosticsLog::open(folder);
  write_line(log, "fresh\n");
  EXPECT_EQ(text_of(folder / "qarto.log"), "fresh\n");
}

// No folder, or one that cannot be made (a file stands in its place): the
// lines wait in an unnamed file and are written out on the way out.
TEST_F(DiagnosticsLogTest, WithoutAFolderTheLinesFollowOnTheWayOut) {
  std::filesystem::create_directories(folder.parent_path());
  std::ofstream(folder) << "not a folder";
  for (const auto& where : {std::optional<std::filesystem::path>{}, std::optional(folder)}) {
    auto log = DiagnosticsLog::open(where);
    ASSERT_GE(log.fd(), 0);
    EXPECT_EQ(log.path(), std::nullopt);
    write_line(log, "qarto audio: no device\n");
    write_line(log, "qarto storage: cannot save Profile: Read-only file system\n");
    EXPECT_EQ(reported(log), "qarto audio: no device\nqarto storage: cannot save Profile: Read-only file system\n");
  }
}

// ---- the loop ---------------------------------------------------------------------

// Time passes only in polls: a poll sleeps its whole timeout unless a
// scripted input arrives first, at its instant.
struct FakeWorld final : qartore::input::InputDevice {
  Clock::time_point now{};
  struct Arrival {
    Clock::time_point at;
    std::vector<InputPacket> packets;
  };
  std::deque<Arrival> arrivals;

  qartore::core::IoResult<std::vector<InputPacket>> poll(std::chrono::nanoseconds timeout) override {
    if (!arrivals.empty() && arrivals.front().at <= now + timeout) {
      now = std::max(now, arrivals.front().at);
      auto packets = std::move(arrivals.front().packets);
      arrivals.pop_front();
      return packets;
    }
    now += timeout;
    return std::vector<InputPacket>{};
  }
};

struct ScriptedHandler final : qartore::host::FrameHandler {
  std::deque<FrameControl> answers;
  std::vector<Clock::time_point> frames;
  std::vector<float> dts;
  std::vector<std::size_t> packet_counts;

  qartore::core::IoResult<FrameControl> frame(const FrameInput& input) override {
    frames.push_back(input.now);
    dts.push_back(input.dt);
    packet_counts.push_back(input.input.size());
    if (answers.empty()) return std::unexpected(qartore::core::IoError::other("script ran out"));
    FrameControl answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

FrameControl at(std::uint32_t fps, bool quit = false) {
  FrameControl control;
  control.target_fps = fps;
  control.quit = quit;
  return control;
}

TEST(TerminalLoopTest, RunsAtTheDeadlineOrAtInputAndRestartsOnANewRate) {
  const Clock::time_point t0{};
  FakeWorld world;
  // A key 30 ms after the second frame, which the deadline ran.
  world.arrivals.push_back({t0 + frame_time(10) + 30ms, {InputPacket{InputPacket::Close{}}}});
  ScriptedHandler handler;
  handler.answers = {at(10), at(10), at(20), at(20), at(20, true)};
  qarto::game_app::testing::RecordingDisplay display;
  LoopServices services{.now = [&] { return world.now; }, .input = world};
  ASSERT_TRUE(run_terminal_loop(handler, display, services, 10).has_value());

  ASSERT_EQ(handler.frames.size(), 5u);
  EXPECT_EQ(handler.frames[0], t0);
  EXPECT_EQ(handler.frames[1], t0 + frame_time(10));
  EXPECT_EQ(handler.frames[2], t0 + frame_time(10) + 30ms);
  EXPECT_EQ(handler.packet_counts[2], 1u);
  // Frame 3 asked for 20 fps: the next deadline is one new period after it.
  EXPECT_EQ(handler.frames[3], handler.frames[2] + frame_time(20));
  EXPECT_EQ(handler.frames[4], handler.frames[3] + frame_time(20));
  EXPECT_FLOAT_EQ(handler.dts[2], 0.03f);
}

TEST(TerminalLoopTest, AFrameErrorEndsTheLoopWithIt) {
  FakeWorld world;
  ScriptedHandler handler;  // no answers: the first frame fails
  qarto::game_app::testing::RecordingDisplay display;
  auto ran = run_terminal_loop(handler, display, {.now = [&] { return world.now; }, .input = world}, 60);
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().message(), "script ran out");
}

}  // namespace

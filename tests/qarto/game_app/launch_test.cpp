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
#include "qartore/host/frame.hpp"
#include "tests/qarto/game_app/command_output.hpp"
#include "tests/qarto/game_app/recording_display.hpp"
#include "tests/qartore/render/scoped_env.hpp"

#ifndef QARTO_PROGRAM
#define QARTO_PROGRAM ""
#endif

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
  return std::string(flags->terminal ? "T" : "-") + (flags->windowed ? "W" : "-") + (flags->help ? "H" : "");
}

TEST(LaunchTest, ParsesTheFlagsAndRefusesEverythingElse) {
  const struct {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{}, "--"},
      {{"--terminal"}, "T-"},
      {{"--terminal", "--terminal"}, "T-"},
      {{"--windowed"}, "-W"},
      {{"--terminal", "--windowed"}, "TW"},
      {{"--help"}, "--H"},
      {{"--windowed", "--help"}, "-WH"},
      {{"-h"}, "unknown option: -h"},
      {{"--Terminal"}, "unknown option: --Terminal"},
      {{"-t"}, "unknown option: -t"},
      // Parsing stops at the first unknown argument.
      {{"--terminal", "x", "y"}, "unknown option: x"},
      {{"--ter\xffminal"}, "unknown option: --ter\uFFFDminal"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.arguments), c.expected) << c.expected;
}

// The program itself: --help answers on standard output and ends well; an
// unknown option says what it refused, then how to ask, and fails.
TEST(LaunchTest, TheProgramPrintsItsUsageOnHelpAndAfterAnUnknownOption) {
  if (std::string(QARTO_PROGRAM).empty()) GTEST_SKIP() << "the program is not built here";
  const std::string usage = std::string(qarto::game_app::usage) + "\n";
  const struct {
    const char* arguments;
    std::string output;
  } cases[] = {
      {"--help 2>/dev/null", usage + "status 0\n"},
      {"--help --terminal 2>/dev/null", usage + "status 0\n"},
      {"--bogus 2>&1 >/dev/null", "Error: unknown option: --bogus\n" + usage + "status 1\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qarto::game_app::testing::command_output(std::string(QARTO_PROGRAM) + " " + c.arguments +
                                                       "; echo \"status $?\""),
              c.output)
        << c.arguments;
  }
}

TEST(LaunchTest, ChoosesTheDisplay) {
  EXPECT_EQ(choose_display({}, true), DisplayChoice::Terminal);
  EXPECT_EQ(choose_display({}, false), DisplayChoice::Window);
  EXPECT_EQ(choose_display({.terminal = true}, false), DisplayChoice::Terminal);
  EXPECT_EQ(choose_display({.windowed = true}, true), DisplayChoice::Window);
  EXPECT_EQ(choose_display({.terminal = true, .windowed = true}, true).error().message(),
            "--terminal and --windowed cannot be used together");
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

}  // namespace

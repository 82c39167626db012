/*
 * Runs the chafa converter as a real child process and checks what comes back as a sprite or an
 * error. Most tests put a shell script named chafa on the search path, which the fixture prepares
 * and restores around each test, so the fake has to be installed or hidden before the run starts.
 * One test uses the chafa installed on the machine instead. The argument list and a kept drawing
 * are checked without starting any process.
 */
#include "qartore/sprite_import/chafa.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qartore/image/image.hpp"
#include "tests/qartore/sprite_import/converter_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using qartore::render::OutputColorMode;
using qartore::sprite_import::run_chafa;
using sprite_import_testing::ConverterTest;

// Turns either outcome into one line that a table can hold. The request is always for 4 by 2
// cells, yet the size printed is that of the drawing returned, so a fake may answer with another.
std::string run_text(const std::filesystem::path& png, OutputColorMode mode, bool fg_only,
                     std::chrono::milliseconds limit = 5s) {
  auto sprite = run_chafa(png, 4, 2, mode, fg_only, limit);
  if (!sprite) return sprite.error().message();
  return "sprite " + std::to_string(sprite->width()) + "x" + std::to_string(sprite->height());
}

// Ordered dithering appears in the 16-colour list and not in the truecolour one, and --fg-only
// follows the flag. The picture's path comes last.
TEST(ChafaArguments, TheSixteenColourForegroundPass) {
  EXPECT_EQ(qartore::sprite_import::chafa_arguments("/tmp/x/prepared.png", 20, 8, OutputColorMode::Ansi16, true),
            (std::vector<std::string>{"-f", "symbols", "-c", "16", "--threshold", "0.5", "--dither", "ordered",
                                      "--fg-only", "-w", "9", "--size", "20x8", "--stretch", "/tmp/x/prepared.png"}));
  EXPECT_EQ(qartore::sprite_import::chafa_arguments("p.png", 32, 16, OutputColorMode::Truecolor, false),
            (std::vector<std::string>{"-f", "symbols", "-c", "full", "--threshold", "0.5", "-w", "9", "--size",
                                      "32x16", "--stretch", "p.png"}));
  // Index 3 is the value following -c.
  EXPECT_EQ(qartore::sprite_import::chafa_arguments("p.png", 1, 1, OutputColorMode::Indexed256, false)[3], "256");
}

using ChafaRunner = ConverterTest;

TEST_F(ChafaRunner, FakeConverters) {
  struct Case {
    const char* name;
    const char* script;  // null: no chafa at all
    std::chrono::milliseconds limit;
    std::string result;
  };
  // The script that kills itself writes no error text, so nothing follows the prefix. The byte
  // 0xFF is not valid UTF-8 and comes back as U+FFFD. A background sleep inherits the script's
  // output and keeps the pipe open after the script exits, so only the time limit ends that run.
  // The endless writers get 30 s so that the size limit of 16 MiB is reached first.
  const std::vector<Case> cases = {
      {"not on the search path", nullptr, 5s, "chafa is not installed or not on PATH"},
      {"exit 1 with one error line", "echo 'unknown option --fg-only' >&2; exit 1", 5s,
       "chafa failed: unknown option --fg-only\n"},
      {"killed by a signal", "kill -9 $$", 5s, "chafa failed: "},
      {"error text that is not UTF-8", "printf 'bad \\377\\n' >&2; exit 2", 5s, "chafa failed: bad \xEF\xBF\xBD\n"},
      {"never exits", "sleep 30", 200ms, "chafa failed: timed out after 0.2s"},
      {"exits but leaves a child holding its output", "sleep 30 &\nprintf 'AB\\n'", 300ms,
       "chafa failed: timed out after 0.3s"},
      {"endless output", "exec yes", 30s, "chafa failed: output larger than 16777216 bytes"},
      {"endless error output", "yes >&2", 30s, "chafa failed: output larger than 16777216 bytes"},
      {"output that is not ANSI art", "printf 'AB\\033[5J'", 5s,
       "failed to parse chafa output: unsupported ANSI CSI command J"},
      {"a drawing", "printf '\\033[31mAB\\033[0m\\nCD\\n'", 5s, "sprite 2x2"},
  };
  for (const Case& c : cases) {
    if (c.script) {
      install_fake(c.script);
    } else {
      // This points the search path at the fixture's own bin folder, where an installed script
      // stays for the rest of the test. The case without a script therefore has to come before all
      // the others.
      hide_chafa();
    }
    // in.png is never created; the fakes do not read it.
    EXPECT_EQ(run_text(root() / "in.png", OutputColorMode::Truecolor, false, c.limit), c.result) << c.name;
  }
}

TEST_F(ChafaRunner, TheProgramGetsItsArgumentsAsGivenAndNoInput) {
  const auto seen = root() / "seen.txt";
  // The script writes one argument per line, then appends its standard input. Any input would show
  // as extra lines, and an input left open would hold cat until the time limit.
  install_fake("for a in \"$@\"; do echo \"$a\"; done > '" + seen.string() +
               "'\ncat >> '" + seen.string() + "'\nprintf 'x\\n'");
  // A path with a space and a shell character: one argument, never interpreted.
  const auto png = root() / "in put;$(x).png";
  EXPECT_EQ(run_text(png, OutputColorMode::Ansi16, true), "sprite 1x1");
  std::ifstream in(seen);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The list that arrived is compared with the one the runner builds for the same request, so this
  // checks the passing on, not the choice of options.
  auto expected = qartore::sprite_import::chafa_arguments(png, 4, 2, OutputColorMode::Ansi16, true);
  EXPECT_EQ(lines, expected);
}

// A host that ignores SIGCHLD has its children reaped by the system, so
// polling for the exit fails: the run still ends, with the poll's error.
TEST_F(ChafaRunner, AFailedExitPollEndsTheRun) {
  // The pause keeps the script alive for 0.2 s after its drawing is written, so output and exit do
  // not come together.
  install_fake("printf 'AB\\n'; sleep 0.2");
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction before {};
  ::sigaction(SIGCHLD, &ignore, &before);
  // The result is taken first and checked only after the old handler is back. The setting is
  // process-wide, and later runs in this program would otherwise meet the same error.
  const std::string result = run_text(root() / "in.png", OutputColorMode::Truecolor, false);
  ::sigaction(SIGCHLD, &before, nullptr);
  EXPECT_EQ(result, "io error: No child processes");
}

// The real converter: its drawing of a picture made here reads as a sprite of
// the size asked for.
TEST_F(ChafaRunner, TheRealConverterDrawsASprite) {
  // No fake is installed, so the search path is the one the test program was given, and chafa has
  // to be on it.
  const auto png = root() / "disc.png";
  ASSERT_TRUE(qartore::image::write_png(sprite_import_testing::disc_picture(32, 32), png));
  for (const OutputColorMode mode : {OutputColorMode::Truecolor, OutputColorMode::Indexed256, OutputColorMode::Ansi16}) {
    for (const bool fg_only : {false, true}) {
      auto sprite = run_chafa(png, 16, 8, mode, fg_only);
      ASSERT_TRUE(sprite) << sprite.error().message();
      EXPECT_EQ(sprite->width(), 16);
      EXPECT_EQ(sprite->height(), 8);
    }
  }
  // A picture smaller than the box still fills it: left to itself chafa
  // draws a 16 x 16 picture in 16 x 8 cells whatever was asked for.
  const auto small = root() / "small.png";
  ASSERT_TRUE(qartore::image::write_png(sprite_import_testing::disc_picture(16, 16), small));
  auto sprite = run_chafa(small, 32, 16, OutputColorMode::Truecolor, false);
  ASSERT_TRUE(sprite) << sprite.error().message();
  EXPECT_EQ(sprite->width(), 32);
  EXPECT_EQ(sprite->height(), 16);
}

// What chafa 1.12 printed for the 32 x 32 picture above at 16 x 8 cells in 16 colours,
// foreground only: the reader takes it as it stands.
TEST(ChafaOutput, TheKeptDrawingReads) {
  // Binary mode hands the escape codes and line ends to the reader unchanged.
  std::ifstream in(std::string(QARTO_SOURCE_DIR) + "/tests/qartore/sprite_import/fixtures/chafa-16-fg.ans",
                   std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that could not be opened leaves the text empty, which stops the test here instead of as
  // a puzzling size mismatch.
  ASSERT_FALSE(text.str().empty());
  auto sprite = qartore::render::Sprite::from_ansi(text.str());
  ASSERT_TRUE(sprite) << sprite.error().message();
  EXPECT_EQ(sprite->width(), 16);
  EXPECT_EQ(sprite->height(), 8);
  bool coloured = false;
  // The size alone would also be right if every colour were dropped, so at least one cell must
  // carry a foreground.
  for (const auto placed : sprite->cells()) coloured = coloured || placed.cell.fg.has_value();
  EXPECT_TRUE(coloured);
}

}  // namespace

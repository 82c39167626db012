/*
 * Checks how terminal escape sequences become console calls, without a real console. Bytes go into
 * a ConsoleWriter, which calls the recording console it was built on, and the recorded lines are
 * compared with the expected ones. A call is also made to fail, to see which error and colours the
 * writer then reports. The colour functions are tested alone.
 */
#include <gtest/gtest.h>

#include "tests/qartore/console/recording_console.hpp"

namespace qartore::console {
namespace {

using testing::RecordingConsole;
using Calls = std::vector<std::string>;

struct StreamCase {
  const char* name;
  std::vector<std::string> writes;  // the writer's output, as handed over
  Calls calls;                      // after a flush
};

// The sequences count from 1 with the row first, the console calls from 0 with the column first:
// \x1b[2;4H becomes move 3,1.
TEST(ConsoleWriter, CarriesOutTheWritersSequencesThroughTheConsoleCalls) {
  const std::vector<StreamCase> cases = {
      {"clear, move and text", {"\x1b[2J\x1b[2;4Hab"}, {"clear", "move 3,1", "text \"ab\""}},
      {"a move with no numbers is the corner", {"\x1b[Hx"}, {"move 0,0", "text \"x\""}},
      {"text before a move goes first", {"ab\x1b[1;1Hc"}, {"text \"ab\"", "move 0,0", "text \"c\""}},
      {"standard colours, both sides at once", {"\x1b[31;104mx"}, {"colors 1/12", "text \"x\""}},
      {"bright foreground, then the default back", {"\x1b[91mx\x1b[39my"},
       {"colors 9/-", "text \"x\"", "colors -/-", "text \"y\""}},
      {"attributes alone only flush", {"a\x1b[1;7mb\x1b[22;27mc"}, {"text \"a\"", "text \"b\"", "text \"c\""}},
      {"reset everything gives the colours back", {"\x1b[1;32;40mx\x1b[0m"},
       {"colors 2/0", "text \"x\"", "colors -/-"}},
      {"an unchanged colour makes no call", {"\x1b[33mx\x1b[33my"}, {"colors 3/-", "text \"x\"", "text \"y\""}},
      {"256-colour indices to the nearest", {"\x1b[38;5;9;48;5;16m\x1b[38;5;231m"}, {"colors 9/0", "colors 15/0"}},
      {"RGB to the nearest", {"\x1b[38;2;250;240;160;48;2;0;50;220m"}, {"colors 11/4"}},
      {"a sequence cut between writes", {"\x1b", "[3", "1mx\x1b[2;", "2H"}, {"colors 1/-", "text \"x\"", "move 1,1"}},
      {"scroll regions, input modes and two-byte sequences drop out",
       {"\x1b[r\x1b[?1000h\x1b[?2004l\x1bMa\x18" "b\x1b[3C"}, {"text \"ab\""}},
      {"the alternate screen and the cursor, text first", {"a\x1b[?1049h\x1b[?25lb\x1b[?25h\x1b[?1049l"},
       {"text \"a\"", "alternate on", "cursor off", "text \"b\"", "cursor on", "alternate off"}},
      {"a clear other than the whole screen drops out", {"\x1b[Ja"}, {"text \"a\""}},
  };
  for (const StreamCase& c : cases) {
    // A new console and writer for the case, since colours and a half-read sequence carry over
    // between writes.
    RecordingConsole console;
    ConsoleWriter writer(console);
    for (const std::string& bytes : c.writes) ASSERT_FALSE(writer.write(bytes)) << c.name;
    ASSERT_FALSE(writer.flush()) << c.name;
    EXPECT_EQ(console.calls, c.calls) << c.name;
  }
}

TEST(ConsoleWriter, TheFirstFailingCallIsReturnedAndTheColoursStayAsTheConsoleHasThem) {
  RecordingConsole console;
  // Calls count from 0: the text is call 0 and goes through, the colour change is call 1 and fails
  // unrecorded.
  console.fail_at = 1;
  ConsoleWriter writer(console);
  EXPECT_FALSE(writer.write("a"));
  EXPECT_EQ(writer.write("\x1b[31m"), std::make_error_code(std::errc::io_error));
  EXPECT_EQ(writer.colors(), ConsoleColors{});
  EXPECT_EQ(console.calls, (Calls{"text \"a\""}));
}

TEST(ConsoleColor, NearestOfTheSixteen) {
  // This holds only while no two palette entries are the same colour.
  for (std::size_t i = 0; i < console_palette.size(); ++i) {
    EXPECT_EQ(nearest_console_color(console_palette[i]), i);
    EXPECT_EQ(console_color_of_index(static_cast<std::uint8_t>(i)), i);
  }
  EXPECT_EQ(nearest_console_color({0, 0, 0}), 0);
  EXPECT_EQ(nearest_console_color({255, 255, 255}), 15);
  EXPECT_EQ(console_color_of_index(244), 8);  // the middle of the grey ramp
  // 196 is 16 + 36 * 5: full red, no green or blue. It goes to 1, the colour of code 31, not to
  // the 9 of code 91.
  EXPECT_EQ(console_color_of_index(196), 1);  // the cube's pure red
}

}  // namespace
}  // namespace qartore::console

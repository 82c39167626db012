// The program itself in a terminal: started under tmux, played from the
// keyboard, and ended by Ctrl+C or by SIGTERM, after which the terminal must
// be as it was. Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifndef QARTO_PROGRAM
#define QARTO_PROGRAM ""
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[4096];
    while (const std::size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    pclose(pipe);
  }
  return output;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One tmux server of the test's own, with the program in its one pane.
class TmuxGame {
 public:
  TmuxGame(int columns, int rows) : dir_(fs::temp_directory_path() / ("qarto-run-" + std::to_string(getpid()))) {
    fs::create_directories(dir_ / "home");
    socket_ = "qarto-run-test-" + std::to_string(getpid());
    const std::string d = dir_.string();
    // The pane records the terminal settings around the run, the program's
    // id and, last, its exit status; HOME keeps the player's files out of the way.
    const std::string script = "stty -a > " + d + "/before; HOME=" + d + "/home XDG_CONFIG_HOME= XDG_DATA_HOME= sh -c 'echo \\$\\$ > " + d +
                               "/pid; exec " + QARTO_PROGRAM + " --terminal'; code=\\$?; stty -a > " + d + "/after; echo \\$code > " + d +
                               "/status; sleep 600";
    run("tmux -L " + socket_ + " new-session -d -s run -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
        " \"" + script + "\"");
  }
  ~TmuxGame() {
    run("tmux -L " + socket_ + " kill-server 2>/dev/null");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string screen() { return run("tmux -L " + socket_ + " capture-pane -p -t run"); }
  void keys(const std::string& keys) { run("tmux -L " + socket_ + " send-keys -t run " + keys); }
  // Waits up to 15 s for the text on the screen.
  bool shows(const std::string& text) {
    for (auto waited = 0ms; waited < 15s; waited += 100ms) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  std::optional<int> status() {
    for (auto waited = 0ms; waited < 10s; waited += 100ms) {
      const std::string text = slurp(dir_ / "status");
      if (!text.empty()) return std::stoi(text);
      std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
  }
  void terminate() { run("kill -TERM $(cat " + (dir_ / "pid").string() + ")"); }
  bool terminal_as_before() { return slurp(dir_ / "before") == slurp(dir_ / "after"); }
  std::string cursor_hidden() { return run("tmux -L " + socket_ + " display -p -t run '#{cursor_flag}'"); }
  std::string alternate_on() { return run("tmux -L " + socket_ + " display -p -t run '#{alternate_on}'"); }

 private:
  fs::path dir_;
  std::string socket_;
};

bool tmux_missing() { return std::string(QARTO_PROGRAM).empty() || run("command -v tmux").empty(); }

class TerminalRunTest : public ::testing::TestWithParam<std::pair<int, int>> {};

// Attract, modes, play, pause; then the way out the test names.
void play_to_pause(TmuxGame& game) {
  ASSERT_TRUE(game.shows("PRESS ENTER TO PLAY")) << game.screen();
  game.keys("Enter");
  ASSERT_TRUE(game.shows("ENTER play")) << game.screen();
  game.keys("Enter");
  ASSERT_TRUE(game.shows("SCORE 000000")) << game.screen();
  game.keys("Right");
  game.keys("Escape");
  // The pause page writes in full-width letters.
  ASSERT_TRUE(game.shows("ＲＥＳＵＭＥ")) << game.screen();
  EXPECT_NE(game.screen().find("ＱＵＩＴ"), std::string::npos);
}

void expect_terminal_given_back(TmuxGame& game) {
  EXPECT_EQ(game.status(), 0);
  EXPECT_TRUE(game.terminal_as_before());
  EXPECT_EQ(game.alternate_on(), "0\n") << game.screen();
  EXPECT_EQ(game.cursor_hidden(), "1\n");  // cursor_flag: the cursor shows
}

TEST_P(TerminalRunTest, PlaysAndQuitsWithCtrlC) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  TmuxGame game(GetParam().first, GetParam().second);
  play_to_pause(game);
  game.keys("C-c");
  expect_terminal_given_back(game);
}

TEST_P(TerminalRunTest, GivesTheTerminalBackOnSigterm) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  TmuxGame game(GetParam().first, GetParam().second);
  play_to_pause(game);
  game.keys("Escape");
  game.terminate();
  expect_terminal_given_back(game);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalRunTest, ::testing::Values(std::pair{120, 40}, std::pair{240, 70}));

}  // namespace

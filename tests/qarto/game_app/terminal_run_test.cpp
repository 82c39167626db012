// The program itself in a terminal: started under tmux, played from the
// keyboard (attract, modes, a game whose snake runs into a wall, the pause
// page), and ended by Ctrl+C or by SIGTERM, after which the terminal must be
// as it was; suspended with Ctrl+Z and brought back with `fg`; and a save
// that fails while it holds the screen. Every wait polls the screen with a deadline, so a loaded machine
// only makes it slower. Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/qarto/game_app/command_output.hpp"

#ifndef QARTO_PROGRAM
#define QARTO_PROGRAM ""
#endif

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string run(const std::string& command) { return qarto::game_app::testing::command_output(command); }

std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One tmux server of the test's own, with the program in its one pane, or
// an interactive shell there (with job control) for the test to type into.
class TmuxGame {
 public:
  enum class Pane { Program, Shell };

  TmuxGame(int columns, int rows, Pane pane = Pane::Program)
      : dir_(fs::temp_directory_path() / ("qarto-run-" + std::to_string(getpid()))) {
    fs::create_directories(dir_ / "home");
    socket_ = "qarto-run-test-" + std::to_string(getpid());
    const std::string d = dir_.string();
    // The pane records the terminal settings around the run, the program's
    // id and, last, its exit status; HOME keeps the player's files out of the way.
    // The outer terminal's identity stays outside: the pane is tmux alone.
    const std::string script = "stty -a > " + d + "/before; unset KITTY_WINDOW_ID VTE_VERSION WT_SESSION; HOME=" + d + "/home XDG_CONFIG_HOME= XDG_DATA_HOME= sh -c 'echo \\$\\$ > " + d +
                               "/pid; exec " + QARTO_PROGRAM + " --terminal'; code=\\$?; stty -a > " + d + "/after; echo \\$code > " + d +
                               "/status; sleep 600";
    const std::string shell = "env HOME=" + d + "/home XDG_CONFIG_HOME= XDG_DATA_HOME= bash --norc --noprofile -i";
    run("tmux -L " + socket_ + " new-session -d -s run -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
        " \"" + (pane == Pane::Program ? script : shell) + "\"");
  }
  ~TmuxGame() {
    run("tmux -L " + socket_ + " kill-server 2>/dev/null");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string screen() { return run("tmux -L " + socket_ + " capture-pane -p -t run"); }
  void keys(const std::string& keys) { run("tmux -L " + socket_ + " send-keys -t run " + keys); }
  // Polls the screen until `seen` holds, for up to 20 s.
  bool waits_for(const std::function<bool(const std::string&)>& seen) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (seen(screen())) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  bool shows(const std::string& text) {
    return waits_for([&](const std::string& screen) { return screen.find(text) != std::string::npos; });
  }
  std::optional<int> status() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = slurp(dir_ / "status");
      if (!text.empty()) return std::stoi(text);
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  void terminate() { run("kill -TERM $(cat " + (dir_ / "pid").string() + ")"); }
  bool terminal_as_before() { return slurp(dir_ / "before") == slurp(dir_ / "after"); }
  const fs::path& dir() const { return dir_; }
  std::string cursor_hidden() { return run("tmux -L " + socket_ + " display -p -t run '#{cursor_flag}'"); }
  std::string alternate_on() { return run("tmux -L " + socket_ + " display -p -t run '#{alternate_on}'"); }

 private:
  fs::path dir_;
  std::string socket_;
};

bool tmux_missing() { return std::string(QARTO_PROGRAM).empty() || run("command -v tmux").empty(); }

class TerminalRunTest : public ::testing::TestWithParam<std::pair<int, int>> {};

// The lives the HUD shows, one snake each; none while no HUD is on screen.
std::optional<int> hud_lives(const std::string& screen) {
  const auto score = screen.find("SCORE ");
  if (score == std::string::npos) return std::nullopt;
  const std::string line = screen.substr(score, screen.find('\n', score) - score);
  int lives = 0;
  for (auto at = line.find("🐍"); at != std::string::npos; at = line.find("🐍", at + 1)) ++lives;
  return lives;
}

// Attract, modes, and a game started with its three lives.
void start_game(TmuxGame& game) {
  ASSERT_TRUE(game.shows("PRESS ENTER TO PLAY")) << game.screen();
  game.keys("Enter");
  // The play card is the one focused first.
  ASSERT_TRUE(game.shows("ENTER play")) << game.screen();
  game.keys("Enter");
  ASSERT_TRUE(game.waits_for([](const std::string& screen) {
    return screen.find("SCORE 000000") != std::string::npos && hud_lives(screen) == 3;
  })) << game.screen();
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
  start_game(game);
  if (HasFatalFailure()) return;
  // Unsteered, the player's snake meets a wall or a rival within seconds.
  ASSERT_TRUE(game.waits_for([](const std::string& screen) { return hud_lives(screen) == 2; })) << game.screen();
  game.keys("Escape");
  // The pause page writes in full-width letters.
  ASSERT_TRUE(game.shows("ＲＥＳＵＭＥ")) << game.screen();
  EXPECT_NE(game.screen().find("ＱＵＩＴ"), std::string::npos);
  game.keys("C-c");
  expect_terminal_given_back(game);
}

TEST_P(TerminalRunTest, GivesTheTerminalBackOnSigterm) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  TmuxGame game(GetParam().first, GetParam().second);
  start_game(game);
  if (HasFatalFailure()) return;
  game.terminate();
  expect_terminal_given_back(game);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalRunTest, ::testing::Values(std::pair{120, 40}, std::pair{240, 70}));

// Ctrl+Z stops the game as the terminal's suspend key stops any program: the
// shell says so on the main screen, and `fg` brings the game back whole.
TEST(TerminalRunShellTest, CtrlZSuspendsAndFgBringsTheGameBack) {
  if (tmux_missing() || run("command -v bash").empty()) GTEST_SKIP() << "tmux or bash is not installed";
  TmuxGame shell(100, 36, TmuxGame::Pane::Shell);
  std::this_thread::sleep_for(300ms);  // the shell's first prompt
  shell.keys(std::string("'") + QARTO_PROGRAM + " --terminal' Enter");
  ASSERT_TRUE(shell.shows("PRESS ENTER TO PLAY")) << shell.screen();
  shell.keys("C-z");
  ASSERT_TRUE(shell.shows("Stopped")) << shell.screen();
  EXPECT_EQ(shell.alternate_on(), "0\n");
  EXPECT_EQ(shell.cursor_hidden(), "1\n");
  shell.keys("fg Enter");
  ASSERT_TRUE(shell.waits_for([](const std::string& screen) {
    return screen.find("PRESS ENTER TO PLAY") != std::string::npos && screen.find("Stopped") == std::string::npos;
  })) << shell.screen();
  EXPECT_EQ(shell.alternate_on(), "1\n");
  shell.keys("C-c");
  ASSERT_TRUE(shell.waits_for([&](const std::string&) { return shell.alternate_on() == "0\n"; })) << shell.screen();
  EXPECT_EQ(shell.cursor_hidden(), "1\n");
}

// From the attract page to a page of the settings: the settings are the
// last card of the modes page, and it opens the game's teletext service,
// whose index is titled in double height (its header row gives way to the
// fastext row on 24 rows). `page` is the digits as keys ("8 0 2").
void open_settings_page(TmuxGame& game, const std::string& page) {
  ASSERT_TRUE(game.shows("PRESS ENTER TO PLAY")) << game.screen();
  game.keys("Enter");
  ASSERT_TRUE(game.shows("ENTER play")) << game.screen();
  for (int card = 0; card < 9; ++card) {
    game.keys("Right");
    std::this_thread::sleep_for(250ms);
  }
  ASSERT_TRUE(game.shows("SETTINGS")) << game.screen();
  game.keys("Enter");
  ASSERT_TRUE(game.shows("ＳＥＴＴＩＮＧＳ")) << game.screen();
  game.keys(page);
}

// A save that fails while the game holds the terminal: its line goes to
// qarto.log in the data folder, never onto the screen, a toast tells the
// player, and the log is named once the terminal is given back.
TEST(TerminalRunLogTest, AFailedSaveIsToldOnScreenAndLoggedOffIt) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  TmuxGame game(120, 40);
  open_settings_page(game, "8 0 2");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(game.shows("ＭＡＳＴＥＲ")) << game.screen();

  // The settings folder cannot be made any more: a file stands in its place.
  // Its parent may not exist yet (only some sound servers make it).
  const fs::path config = game.dir() / "home/.config/qarto";
  fs::remove_all(config);
  fs::create_directories(config.parent_path());
  std::ofstream(config) << "in the way";
  ASSERT_TRUE(fs::is_regular_file(config));
  game.keys("Left");
  bool written_over = false;
  ASSERT_TRUE(game.waits_for([&](const std::string& screen) {
    written_over = written_over || screen.find("qarto storage") != std::string::npos;
    return screen.find("Could not save") != std::string::npos;
  })) << game.screen();
  EXPECT_FALSE(written_over);

  game.keys("C-c");
  EXPECT_EQ(game.status(), 0);
  const fs::path log = game.dir() / "home/.local/share/qarto/qarto.log";
  EXPECT_TRUE(game.shows("qarto: messages of this run are in " + log.string())) << game.screen();
  EXPECT_NE(slurp(log).find("qarto storage: cannot save settings.json"), std::string::npos) << slurp(log);
}

// The picture page in tmux, which shows neither octants nor, without an
// outer terminal known to draw them, sextants: the mosaic row shows what was
// detected, and no character tmux cannot show reaches the screen, so the
// frame rate and colour values (drawn in a mosaic font) read in blocks and
// every row keeps its columns.
TEST(TerminalRunPictureTest, ThePicturePageShowsTheDetectedMosaicsInBlocks) {
  if (tmux_missing()) GTEST_SKIP() << "tmux is not installed";
  TmuxGame game(80, 24);
  open_settings_page(game, "8 0 4");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(game.shows("ＭＯＳＡＩＣＳ")) << game.screen();
  const std::string screen = game.screen();
  EXPECT_NE(screen.find("auto (blocks)"), std::string::npos) << screen;
  // The fastext row shows on a 24-row terminal.
  EXPECT_NE(screen.find("ＳＥＴＵＰ"), std::string::npos) << screen;
  // The two-row values: "60" and "auto" in quadrants, nothing newer.
  EXPECT_NE(screen.find("▆▌▛▌"), std::string::npos) << screen;
  for (const char* newer : {"\xF0\x9C\xB4", "\xF0\x9C\xB5", "\xF0\x9C\xB6", "\xF0\x9C\xB7", "\xF0\x9C\xBA",
                            "\xF0\x9F\xAC"}) {
    EXPECT_EQ(screen.find(newer), std::string::npos) << "an octant or sextant on screen:\n" << screen;
  }
  game.keys("C-c");
  EXPECT_EQ(game.status(), 0);
}

}  // namespace

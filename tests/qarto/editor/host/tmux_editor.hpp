// The editor program run end to end in a tmux server of its own, 120 × 40:
// a temporary folder holding the root it edits ("root"), the player's
// folders and what the run leaves behind ("stderr", "status", and the
// terminal's settings before and after, "stty_before" and "stty_after"),
// with the screen read back as text and keys and mouse sent through tmux.
#pragma once

#include <fmt/core.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "qartore/render/glyph.hpp"
#include "tests/qarto/game_app/command_output.hpp"
#include "tests/qarto/persist/fixtures.hpp"

#ifdef QARTO_EDITOR_PROGRAM

namespace editor_tmux_test {

inline bool tmux_missing() { return std::system("tmux -V > /dev/null 2>&1") != 0; }

class TmuxEditor {
 public:
  TmuxEditor() : server_(fmt::format("qarto-editor-e2e-{}", ::getpid())) {
    for (const char* folder : {"root", "config", "data"}) std::filesystem::create_directories(folder_ / folder);
  }
  TmuxEditor(const TmuxEditor&) = delete;
  TmuxEditor& operator=(const TmuxEditor&) = delete;
  ~TmuxEditor() { (void)std::system(fmt::format("tmux -L {} kill-server 2>/dev/null", server_).c_str()); }

  std::filesystem::path root() const { return folder_ / "root"; }
  std::filesystem::path file(std::string_view name) const { return folder_ / name; }

  // Runs `qarto-editor --root ROOT` with `arguments` after it (already
  // quoted for a shell); the pane stays open after the run for its files.
  void start(std::string_view arguments) const {
    const std::string run = fmt::format(
        "stty -g > {0}; XDG_CONFIG_HOME={1} XDG_DATA_HOME={2} SDL_AUDIODRIVER=dummy QARTO_COLOR_MODE=256 {3} "
        "--root {4} {5} 2> {6}; echo \\$? > {7}; stty -g > {8}; sleep 60",
        file("stty_before").string(), file("config").string(), file("data").string(), QARTO_EDITOR_PROGRAM,
        root().string(), arguments, file("stderr").string(), file("status").string(), file("stty_after").string());
    ASSERT_EQ(std::system(fmt::format("tmux -L {} new-session -d -x 120 -y 40 \"{}\"", server_, run).c_str()), 0);
  }

  std::string screen() const { return output("capture-pane -p"); }
  // The bottom line with text on it.
  std::string status_line() const {
    std::string text = screen();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.substr(text.rfind('\n') + 1);
  }
  // tmux's own display of the pane, for `format`.
  std::string pane(std::string_view format) const {
    std::string text = output(fmt::format("display -p '{}'", format));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  void keys(const std::string& keys) const {
    (void)std::system(fmt::format("tmux -L {} send-keys {}", server_, keys).c_str());
  }
  // A left-button press or release at a 0-based cell, as the terminal reports it (SGR).
  void mouse(int x, int y, bool press) const {
    keys(fmt::format("-l '\x1b[<0;{};{}{}'", x + 1, y + 1, press ? 'M' : 'm'));
  }
  void click(int x, int y) const {
    mouse(x, y, true);
    mouse(x, y, false);
  }

  // Polls until `done`; false after 10 s.
  bool wait_for(const std::function<bool()>& done) const {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  bool wait_for_text(const std::string& text) const {
    return wait_for([&] { return screen().find(text) != std::string::npos; });
  }
  // The run is over once the terminal's settings after it are written.
  bool wait_for_exit() const {
    return wait_for([&] { return !qarto::testing::file_text(file("stty_after")).empty(); });
  }

  // (column, row) of the first cell of `text` on the screen.
  std::optional<std::pair<int, int>> find(const std::string& text) const {
    std::istringstream lines(screen());
    std::string line;
    for (int row = 0; std::getline(lines, line); ++row) {
      const auto at = line.find(text);
      if (at != std::string::npos) {
        return std::pair{static_cast<int>(qartore::render::text_columns(line.substr(0, at))), row};
      }
    }
    return std::nullopt;
  }
  // The editor's own process: the pane shell's child.
  std::optional<int> editor_pid() const {
    const std::string shell_pid = pane("#{pane_pid}");
    std::ifstream children("/proc/" + shell_pid + "/task/" + shell_pid + "/children");
    int pid = 0;
    if (children >> pid) return pid;
    return std::nullopt;
  }

 private:
  std::string output(std::string_view tmux_command) const {
    return qarto::game_app::testing::command_output(fmt::format("tmux -L {} {}", server_, tmux_command));
  }

  qarto::testing::TempDir folder_;
  std::string server_;
};

}  // namespace editor_tmux_test

#endif  // QARTO_EDITOR_PROGRAM

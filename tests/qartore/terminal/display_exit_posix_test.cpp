// Every way out of the terminal demo gives the terminal back. The demo runs
// on a pseudo-terminal of the test's own (and, where tmux is installed, in a
// tmux pane); the test sends it keys and signals, then checks the terminal's
// settings, the bytes the demo sent after it last entered the alternate
// screen, and how the demo ended.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/qartore/core/process_support.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::string_view enter_screen = "\x1b[?1049h";
constexpr std::string_view title = "qarto terminal demo";

// Waits up to `limit` for `done`.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// How a process ended (or stopped), as text for the failure messages.
std::string describe(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + ::strsignal(WTERMSIG(status));
  if (WIFSTOPPED(status)) return std::string("stopped by ") + ::strsignal(WSTOPSIG(status));
  return "status " + std::to_string(status);
}

// Where the demo runs: keys go to it, signals to its process.
class DemoHost {
 public:
  virtual ~DemoHost() = default;
  virtual void send(std::string_view keys) = 0;
  virtual void signal(int signal) = 0;
};

// The demo on the slave side of a pty, in a process group of its own (as a
// shell runs a job, so that a stop signal can stop it); the test reads
// everything it writes.
class DemoOnPty final : public DemoHost {
 public:
  explicit DemoOnPty(bool mouse) {
    winsize size{12, 40, 0, 0};
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(slave_, &original_);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);  // the crashes below leave no core files
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      ::close(master_);
      ::close(slave_);
      ::execl(QARTO_TERMINAL_DEMO, "terminal_demo", mouse ? "--mouse" : nullptr, nullptr);
      ::_exit(127);
    }
    reader_ = std::thread([this] { read_output(); });
  }
  ~DemoOnPty() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }

  bool ok() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  void send(std::string_view keys) override { (void)!::write(master_, keys.data(), keys.size()); }
  void signal(int signal) override { ::kill(pid_, signal); }

  std::string output() {
    std::lock_guard lock(mutex_);
    return output_;
  }
  std::size_t output_size() { return output().size(); }
  // Waits until the reader has taken in what the demo wrote: nothing new for 100 ms.
  void settle() {
    for (std::size_t last = output_size();; ) {
      std::this_thread::sleep_for(100ms);
      const std::size_t now = output_size();
      if (now == last) return;
      last = now;
    }
  }
  // What the demo sent after it last entered the alternate screen, from `from` on.
  std::string since_last_enter(std::size_t from = 0) {
    const std::string all = output().substr(std::min(from, output_size()));
    const std::size_t at = all.rfind(enter_screen);
    return at == std::string::npos ? std::string() : all.substr(at);
  }
  // Whether a whole frame (the title only changes on one) followed the last entry.
  bool drawn_whole(std::size_t from = 0) { return since_last_enter(from).find(title) != std::string::npos; }

  termios settings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  bool settings_original() const {
    const termios now = settings();
    return now.c_lflag == original_.c_lflag && now.c_iflag == original_.c_iflag && now.c_oflag == original_.c_oflag &&
           (now.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO);
  }
  bool settings_raw() const { return (settings().c_lflag & (ICANON | ECHO)) == 0; }

  // Waits for the demo to end or stop.
  std::optional<int> wait(int options = 0, std::chrono::milliseconds limit = 5000ms) {
    int status = 0;
    std::optional<int> result;
    eventually(
        [&] {
          const pid_t got = ::waitpid(pid_, &status, WNOHANG | options);
          if (got == pid_) result = status;
          return got != 0;
        },
        limit);
    if (result && (WIFEXITED(*result) || WIFSIGNALED(*result))) ended_ = true;
    return result;
  }

 private:
  void read_output() {
    char chunk[4096];
    while (!stop_) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, 10) <= 0) continue;
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) continue;
      std::lock_guard lock(mutex_);
      output_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
  pid_t pid_ = -1;
  bool ended_ = false;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::string output_;
};

// What each way out must leave behind: the terminal's own settings, and the
// main screen, the cursor and (when it was captured) the mouse given back.
void expect_given_back(DemoOnPty& demo, bool mouse) {
  demo.settle();
  EXPECT_TRUE(demo.settings_original());
  const std::string tail = demo.since_last_enter();
  ASSERT_FALSE(tail.empty()) << "the demo never entered the alternate screen";
  EXPECT_NE(tail.find("\x1b[?1049l"), std::string::npos) << "still on the alternate screen";
  EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos) << "the cursor stays hidden";
  EXPECT_NE(tail.find("\x1b[?1036r"), std::string::npos) << "Alt stays sent as ESC";
  if (mouse) {
    EXPECT_NE(tail.find("\x1b[?1000l"), std::string::npos) << "the mouse stays captured";
  } else {
    EXPECT_EQ(demo.output().find("\x1b[?1000"), std::string::npos) << "the mouse was touched";
  }
}

enum class Ending { Exit0, Signal };

struct WayOut {
  const char* name;
  bool mouse;
  std::function<void(DemoHost&)> leave;
  Ending ending;
  int signal = 0;  // the signal that ends the demo, for Ending::Signal
};

std::vector<WayOut> ways_out() {
  auto key = [](std::string_view k) { return [k](DemoHost& d) { d.send(k); }; };
  auto signal = [](int s) { return [s](DemoHost& d) { d.signal(s); }; };
  return {
      {"q", true, key("q"), Ending::Exit0},
      {"Ctrl+C", false, key("\x03"), Ending::Exit0},
      {"SIGINT", true, signal(SIGINT), Ending::Exit0},
      {"SIGTERM", false, signal(SIGTERM), Ending::Exit0},
      {"SIGHUP", true, signal(SIGHUP), Ending::Exit0},
      {"double SIGTERM in a hung frame", true,
       [](DemoHost& d) {
         d.send("h");
         std::this_thread::sleep_for(300ms);  // the demo is in its hung frame by now
         d.signal(SIGTERM);
         std::this_thread::sleep_for(100ms);
         d.signal(SIGTERM);
       },
       Ending::Signal, SIGTERM},
      {"core::fatal", true, key("f"), Ending::Signal, SIGABRT},
      {"SIGSEGV", false, key("s"), Ending::Signal, SIGSEGV},
      {"SIGSEGV sent", true, signal(SIGSEGV), Ending::Signal, SIGSEGV},
      {"SIGQUIT", true, signal(SIGQUIT), Ending::Signal, SIGQUIT},
  };
}

TEST(TerminalDisplayExit, EveryWayOutGivesThePtyBack) {
  for (const WayOut& way : ways_out()) {
    SCOPED_TRACE(way.name);
    DemoOnPty demo(way.mouse);
    ASSERT_TRUE(demo.ok());
    ASSERT_TRUE(eventually([&] { return demo.drawn_whole(); })) << "no frame drawn: " << demo.output();
    EXPECT_TRUE(demo.settings_raw());
    way.leave(demo);
    const auto status = demo.wait();
    ASSERT_TRUE(status.has_value()) << "the demo did not end";
    if (way.ending == Ending::Exit0) {
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
    } else {
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == way.signal) << describe(*status);
    }
    expect_given_back(demo, way.mouse);
  }
}

TEST(TerminalDisplayExit, AFatalStopsMessageIsWrittenOnTheMainScreen) {
  DemoOnPty demo(false);
  ASSERT_TRUE(demo.ok());
  ASSERT_TRUE(eventually([&] { return demo.drawn_whole(); }));
  demo.send("f");
  ASSERT_TRUE(demo.wait().has_value());
  demo.settle();
  const std::string tail = demo.since_last_enter();
  const std::size_t left = tail.find("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(tail.find("terminal_demo: fatal stop asked for", left), std::string::npos) << tail;
}

// A stop signal, or Ctrl+Z, which the demo (as the game) turns into one.
class StopAndContinue : public ::testing::TestWithParam<bool> {};

TEST_P(StopAndContinue, AStopGivesThePtyBackAndAContinueTakesItAgainAndRepaints) {
  DemoOnPty demo(true);
  ASSERT_TRUE(demo.ok());
  ASSERT_TRUE(eventually([&] { return demo.drawn_whole(); }));

  if (GetParam()) {
    demo.send("\x1a");
  } else {
    demo.signal(SIGTSTP);
  }
  const auto stopped = demo.wait(WUNTRACED);
  ASSERT_TRUE(stopped.has_value() && WIFSTOPPED(*stopped)) << (stopped ? describe(*stopped) : "still running");
  expect_given_back(demo, true);

  const std::size_t before_continue = demo.output_size();
  demo.signal(SIGCONT);
  ASSERT_TRUE(eventually([&] { return demo.drawn_whole(before_continue); }))
      << "no whole frame after the continue: " << demo.output().substr(before_continue);
  EXPECT_TRUE(demo.settings_raw());
  const std::string again = demo.since_last_enter(before_continue);
  EXPECT_NE(again.find("\x1b[?25l"), std::string::npos);
  EXPECT_NE(again.find("\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h"), std::string::npos);

  demo.send("q");
  const auto status = demo.wait();
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << (status ? describe(*status) : "still running");
  expect_given_back(demo, true);
}

INSTANTIATE_TEST_SUITE_P(Ways, StopAndContinue, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CtrlZ" : "Sigtstp"; });

// A tmux server of its own in a folder of its own, with one pane running
// the command made from that folder's path.
using test_support::run_command;

class TmuxPane {
 public:
  explicit TmuxPane(const std::function<std::string(const std::string& dir)>& command) {
    char dir_template[] = "/tmp/qarto-demo-XXXXXX";
    dir_ = ::mkdtemp(dir_template);
    std::ofstream(dir_ + "/conf") << "set -g status off\n";
    tmux_ = "env -u TMUX tmux -S " + dir_ + "/sock -f " + dir_ + "/conf ";
    run_command(tmux_ + "new-session -d -x 40 -y 12 \"" + command(dir_) + "\" 2>/dev/null");
  }
  ~TmuxPane() {
    run_command(tmux_ + "kill-server 2>/dev/null");
    std::filesystem::remove_all(dir_);
  }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  const std::string& dir() const { return dir_; }
  std::string format(std::string_view name) {
    return run_command(tmux_ + "display-message -p '#{" + std::string(name) + "}'");
  }
  // tmux's own key names and literal text alike (`send-keys` arguments).
  void send_keys(const std::string& arguments) { run_command(tmux_ + "send-keys " + arguments); }
  std::string screen() { return run_command(tmux_ + "capture-pane -p"); }
  // The first child of the pane's shell, once it has one.
  pid_t child() {
    const std::string shell = format("pane_pid");
    pid_t pid = -1;
    if (shell.empty()) return pid;
    eventually([&] {
      std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
      return static_cast<bool>(children >> pid);
    });
    return pid;
  }

 private:
  std::string dir_;
  std::string tmux_;
};

// The demo in a tmux pane. A shell runs it and then notes its status and
// stays, so the pane and its screen outlive the demo untouched (a dead pane
// would have its cursor hidden by tmux).
class DemoInTmux final : public DemoHost {
 public:
  explicit DemoInTmux(bool mouse)
      : pane_([mouse](const std::string& dir) {
          return std::string("sh -c '") + QARTO_TERMINAL_DEMO + (mouse ? " --mouse" : "") + "; echo \\$? > " + dir +
                 "/status; exec sleep 600'";
        }) {
    pid_ = pane_.child();
  }
  bool ok() const { return pid_ > 0; }
  std::string format(std::string_view name) { return pane_.format(name); }
  void send(std::string_view keys) override {
    pane_.send_keys(keys == "\x03" ? std::string("C-c") : "-l '" + std::string(keys) + "'");
  }
  void signal(int signal) override { ::kill(pid_, signal); }
  // The demo's exit status as the shell saw it (128 + the signal that ended it), once it ended.
  std::string status() {
    std::string text;
    std::ifstream(pane_.dir() + "/status") >> text;
    return text;
  }

 private:
  TmuxPane pane_;
  pid_t pid_ = -1;
};

TEST(TerminalDisplayExit, EveryWayOutGivesATmuxPaneBack) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  for (const WayOut& way : ways_out()) {
    SCOPED_TRACE(way.name);
    DemoInTmux demo(way.mouse);
    ASSERT_TRUE(demo.ok()) << "could not start tmux";
    ASSERT_TRUE(eventually([&] { return demo.format("alternate_on") == "1" && demo.format("cursor_flag") == "0"; }))
        << "the demo did not take the pane";
    EXPECT_EQ(demo.format("mouse_any_flag"), way.mouse ? "1" : "0");
    way.leave(demo);
    ASSERT_TRUE(eventually([&] { return !demo.status().empty(); })) << "the demo did not end";
    EXPECT_EQ(demo.format("alternate_on"), "0");
    EXPECT_EQ(demo.format("cursor_flag"), "1");
    EXPECT_EQ(demo.format("mouse_any_flag"), "0");
    EXPECT_EQ(demo.status(), std::to_string(way.ending == Ending::Exit0 ? 0 : 128 + way.signal));
  }
}


// The demo as a job of an interactive shell in a tmux pane, stopped, sent on
// in the background, then brought back with fg as a player would. Whatever
// is typed at the shell meanwhile is the shell's: the demo neither takes it
// nor waits for a key of its own before its screen comes back.
TEST(TerminalDisplayExit, AJobBroughtBackWithFgRepaintsWithoutAKey) {
  if (std::system("command -v tmux >/dev/null 2>&1 && command -v bash >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tmux or bash is not installed";
  }
  struct Steps {
    const char* name;
    bool stop_by_key;
    bool command_meanwhile;
  };
  for (const Steps& steps : {Steps{"Ctrl+Z, bg, a command, fg", true, true}, Steps{"SIGTSTP, bg, fg", false, false},
                             Steps{"SIGTSTP, bg, a command, fg", false, true}}) {
    SCOPED_TRACE(steps.name);
    TmuxPane pane([](const std::string&) { return "env PS1='sh> ' bash --norc --noprofile -i"; });
    const auto shows = [&](std::string_view text) { return pane.screen().find(text) != std::string::npos; };
    ASSERT_TRUE(eventually([&] { return shows("sh>"); })) << "no shell in the pane";
    pane.send_keys(std::string("-l '") + QARTO_TERMINAL_DEMO + "'");
    pane.send_keys("Enter");
    ASSERT_TRUE(eventually([&] { return shows(title); })) << pane.screen();
    if (steps.stop_by_key) {
      pane.send_keys("C-z");
    } else {
      ::kill(pane.child(), SIGTSTP);
    }
    ASSERT_TRUE(eventually([&] { return pane.format("alternate_on") == "0" && shows("Stopped"); })) << pane.screen();
    pane.send_keys("-l bg");
    pane.send_keys("Enter");
    if (steps.command_meanwhile) {
      pane.send_keys("-l 'echo typed at the shell'");
      pane.send_keys("Enter");
      ASSERT_TRUE(eventually([&] { return shows("\ntyped at the shell"); })) << pane.screen();
    }
    pane.send_keys("-l fg");
    pane.send_keys("Enter");
    EXPECT_TRUE(eventually([&] { return pane.format("alternate_on") == "1" && shows(title); }, 3000ms))
        << "no whole frame after fg:\n"
        << pane.screen();
    pane.send_keys("q");
    EXPECT_TRUE(eventually([&] { return pane.format("alternate_on") == "0"; }));
  }
}

}  // namespace

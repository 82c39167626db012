// The game's recorder set-up: "QARTO_PERF" read once, at the first perf call,
// with the game's log as both the console and the warnings. Recording is
// switched on once per process, so each case runs in a child.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "qarto/perf/perf.hpp"

namespace {

// What `body` writes to standard error.
std::string standard_error_of(const std::function<void()>& body) {
  char path[] = "/tmp/qarto-perf-stderr-XXXXXX";
  const int file = ::mkstemp(path);
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  body();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  return text.str();
}

void in_child(const std::function<void()>& body) {
  EXPECT_EXIT(
      {
        body();
        std::exit(testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(GamePerf, AnUnusableTargetWarnsOnceAndPrintsEveryFrameToTheConsole) {
  in_child([] {
    ::setenv("QARTO_PERF", "/nonexistent-qarto-folder/perf.jsonl", 1);
    const std::string printed = standard_error_of([] {
      { auto guard = qarto::perf::scope("frame.input"); }
      qarto::perf::count("atlas.hit", 1);
      qarto::perf::frame_end(0.02f);
      qarto::perf::frame_end(0.02f);
    });
    EXPECT_EQ(printed.substr(printed.rfind("\n{") + 1),
              R"({"frame":2,"dt_ms":20.000,"spans":{},"counts":{}})" "\n")
        << printed;
    EXPECT_TRUE(printed.starts_with("perf: failed to open /nonexistent-qarto-folder/perf.jsonl: No such file or "
                                    "directory; using console\n{\"frame\":1,\"dt_ms\":20.000,\"spans\":{\"frame.input\":["))
        << printed;
  });
}

TEST(GamePerf, WithoutTheVariableRecordingStaysOff) {
  in_child([] {
    ::unsetenv("QARTO_PERF");
    const std::string printed = standard_error_of([] {
      EXPECT_FALSE(qarto::perf::enabled());
      ::setenv("QARTO_PERF", "console", 1);  // too late: the variable was read at the first call
      { auto guard = qarto::perf::scope("frame.input"); }
      qarto::perf::frame_end(0.02f);
      EXPECT_FALSE(qarto::perf::enabled());
    });
    EXPECT_EQ(printed, "");
  });
}

}  // namespace

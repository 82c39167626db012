// The game's recorder set-up: "QARTO_PERF" read once, at the first perf call,
// with the game's log as both the console and the warnings. Recording is
// switched on once per process, so each case runs in a child.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "qarto/perf/game_perf.hpp"
#include "tests/qartore/core/process_support.hpp"

namespace {

TEST(GamePerf, AnUnusableTargetWarnsOnceAndPrintsEveryFrameToTheConsole) {
  test_support::in_child([] {
    ::setenv("QARTO_PERF", "/nonexistent-qarto-folder/perf.jsonl", 1);
    const std::string printed = test_support::standard_error_of([] {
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
  test_support::in_child([] {
    ::unsetenv("QARTO_PERF");
    const std::string printed = test_support::standard_error_of([] {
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

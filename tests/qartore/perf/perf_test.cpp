/*
 * Checks that counts and scopes have no effect while no recorder is installed, and that an
 * installed one receives them until null is installed in its place.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qartore/perf/perf.hpp"

namespace {

struct ProbeRecorder : qartore::perf::Recorder {
  std::map<std::string, std::uint64_t> counts;
  std::map<std::string, int> scopes;
  void count(std::string_view name, std::uint64_t amount) override { counts[std::string(name)] += amount; }
  void scope_ended(std::string_view name, std::chrono::nanoseconds) override { ++scopes[std::string(name)]; }
};

}  // namespace

TEST(Perf, InertWithoutRecorderAndRecordsWithOne) {
  namespace perf = qartore::perf;
  EXPECT_FALSE(perf::enabled());
  perf::count("layout.runs", 1);
  { auto guard = perf::scope("layout"); }

  ProbeRecorder probe;
  perf::install(&probe);
  EXPECT_TRUE(perf::enabled());
  perf::count("layout.runs", 2);
  perf::count("layout.runs", 3);
  { auto guard = perf::scope("layout"); }
  // The probe lives on this stack, so it is taken out first; the later 100 must miss it, leaving 2
  // + 3 = 5.
  perf::install(nullptr);
  perf::count("layout.runs", 100);

  EXPECT_EQ(probe.counts["layout.runs"], 5u);
  EXPECT_EQ(probe.scopes["layout"], 1);
}

// The world index in play: two seconds of the game in play at 120 × 40, as
// the play-cost figure measures it, with what the index passes did per world
// step: builds ("builds"), the snapshot entries checked and read again
// ("entries_kept", "entries_read"), the spatial parts bucketed anew or shared
// ("bucketed", "shared"), and the heap allocations of the whole frame
// ("allocs", per step). The time is that of the two seconds; the counters
// are what to compare from one change of the passes to the next.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "bench/allocation_counter.hpp"
#include "bench/game_driver.hpp"
#include "qartore/perf/perf.hpp"

namespace {

// Sums every count the frames report, and how often each scope ended.
struct Counts final : qartore::perf::Recorder {
  std::map<std::string, double, std::less<>> counts;
  void count(std::string_view name, std::uint64_t amount) override {
    counts[std::string(name)] += static_cast<double>(amount);
  }
  void scope_ended(std::string_view name, std::chrono::nanoseconds) override {
    counts["scope " + std::string(name)] += 1.0;
  }
  double of(std::string_view name) const {
    const auto found = counts.find(name);
    return found == counts.end() ? 0.0 : found->second;
  }
};

void BM_IndexPassesInPlay(benchmark::State& state) {
  bench_support::GameDriver driver({120, 40});
  driver.start_playing();
  driver.warm_up();
  Counts counts;
  qartore::perf::install(&counts);
  const std::uint64_t allocations_before = bench_support::allocation_count();
  for (auto _ : state) {
    for (auto played = qartore::host::Clock::duration{}; played < std::chrono::seconds(2);) {
      played += driver.paced_frame();
    }
  }
  const std::uint64_t allocations = bench_support::allocation_count() - allocations_before;
  qartore::perf::install(nullptr);
  // Every step steers its controllers once.
  const double steps = std::max(counts.of("scope sim.controllers"), 1.0);
  state.counters["steps"] = steps;
  state.counters["builds"] = counts.of("index.builds") / steps;
  state.counters["entries_kept"] = counts.of("index.snapshot_reused") / steps;
  state.counters["entries_read"] = counts.of("index.snapshot_decoded") / steps;
  state.counters["bucketed"] = counts.of("scope index.buckets") / steps;
  state.counters["shared"] = counts.of("index.spatial_reused") / steps;
  state.counters["allocs"] = static_cast<double>(allocations) / steps;
}
BENCHMARK(BM_IndexPassesInPlay)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

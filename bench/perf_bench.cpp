// The performance recorder's costs on hot paths. Off: `scope` and `count`
// are one atomic load each, with no clock read and no allocation. On: a
// scope reads the clock twice and adds to the thread's aggregate; a frame of
// 50 spans and counters ends in one line written to a file. The "allocs"
// counter is heap allocations per iteration.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "bench/allocation_counter.hpp"
#include "qartore/perf/recorder.hpp"

namespace {

namespace perf = qartore::perf;

// Recording is switched on once per process: the off cases are registered,
// and so run, before the first case that switches it on.
void switch_on() { perf::enable("/dev/null", [](std::string_view) {}, [](std::string_view) {}); }

void report_allocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(bench_support::allocation_count() - before),
                                                benchmark::Counter::kAvgIterations);
}

void BM_ScopeOff(benchmark::State& state) {
  const auto before = bench_support::allocation_count();
  for (auto _ : state) {
    auto guard = perf::scope("frame.input");
    benchmark::DoNotOptimize(guard);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_ScopeOff);

void BM_CountOff(benchmark::State& state) {
  const auto before = bench_support::allocation_count();
  for (auto _ : state) perf::count("atlas.hit", 1);
  report_allocations(state, before);
}
BENCHMARK(BM_CountOff);

void BM_ScopeOn(benchmark::State& state) {
  switch_on();
  perf::frame_end(0.016f);  // the sink is opened at the first frame end, outside the measurement
  const auto before = bench_support::allocation_count();
  for (auto _ : state) {
    auto guard = perf::scope("frame.input");
    benchmark::DoNotOptimize(guard);
  }
  report_allocations(state, before);
  perf::frame_end(0.016f);
}
BENCHMARK(BM_ScopeOn);

void BM_CountOn(benchmark::State& state) {
  switch_on();
  const auto before = bench_support::allocation_count();
  for (auto _ : state) perf::count("atlas.hit", 1);
  report_allocations(state, before);
  perf::frame_end(0.016f);
}
BENCHMARK(BM_CountOn);

// 25 names of each kind, as static texts.
constexpr std::array<std::string_view, 25> span_names{
    "frame.input",       "frame.advance",    "frame.render",      "frame.present",    "render.compose",
    "render.layers",     "render.surfaces",  "render.transition", "sim.step",         "sim.contacts",
    "sim.movement",      "sim.index",        "sim.snapshots",     "sim.spawners",     "sim.resolver",
    "nav.distances",     "nav.paths",        "shell.advance",     "shell.toasts",     "layout.pass",
    "layout.instances",  "text.figlet",      "atlas.rasterise",   "raster.cells",     "audio.update"};
constexpr std::array<std::string_view, 25> count_names{
    "atlas.hit",         "atlas.miss",       "raster.painted_cells", "compose.cells_visited", "compose.cells_written",
    "compose.backdrop_clones", "layout.runs", "sim.regions",      "sim.pairs",        "sim.events",
    "nav.cells",         "nav.expansions",   "sprites.loaded",    "sprites.hits",     "text.glyphs",
    "events.drained",    "commands.applied", "sensors.binding_rebuilds", "audio.voices", "toasts.shown",
    "frames.late",       "input.packets",    "input.keys",        "scene.nodes",      "scene.changes"};

void BM_FrameEndWith50SpansAndCounters(benchmark::State& state) {
  switch_on();
  perf::frame_end(0.016f);
  const auto before = bench_support::allocation_count();
  for (auto _ : state) {
    for (std::string_view name : span_names) perf::Scope guard(name);
    for (std::string_view name : count_names) perf::count(name, 3);
    perf::frame_end(0.016f);
  }
  report_allocations(state, before);
}
BENCHMARK(BM_FrameEndWith50SpansAndCounters);

}  // namespace

// Whole frames of the game: input, advance, render and present through the
// real terminal writer into a byte sink, at 240 × 70 and 400 × 120 cells.
// Targets: a frame of a running game and of the attract loop each at most
// 1.0 ms of CPU at 240 × 70, and at 400 × 120 at most 2.5 times that; start-up
// to the first frame under 150 ms; without a sound device the Director's
// advance at most 0.333 ms a frame. The counter "bytes" is what the terminal
// was sent per frame. Frames are measured once the background games have
// warmed up (on a clock that stands still, so that each warms in one frame
// and every run measures the same moments), and every game is seeded the
// same each run.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/allocation_counter.hpp"
#include "bench/game_driver.hpp"
#include "qartore/perf/perf.hpp"

namespace {

using bench_support::setup_game_once;

// The shared driver at the size a benchmark's two arguments give.
struct Driver : bench_support::GameDriver {
  explicit Driver(const benchmark::State& state)
      : GameDriver({static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1))}) {}
};

void measure(benchmark::State& state, Driver& driver) {
  const std::uint64_t bytes_before = driver.display.sink.bytes;
  const std::int64_t frames_before = driver.frames;
  for (auto _ : state) driver.frame();
  const auto frames = static_cast<double>(driver.frames - frames_before);
  state.counters["bytes"] = static_cast<double>(driver.display.sink.bytes - bytes_before) / std::max(frames, 1.0);
}

void BM_AttractFrame(benchmark::State& state) {
  Driver driver(state);
  for (int i = 0; i < 60; ++i) driver.frame();
  driver.warm_up();
  state.counters["warm_frames"] = static_cast<double>(driver.frames);
  measure(state, driver);
}
BENCHMARK(BM_AttractFrame)->Args({240, 70})->Args({400, 120})->Unit(benchmark::kMicrosecond);

void BM_PlayingFrame(benchmark::State& state) {
  Driver driver(state);
  driver.start_playing();
  driver.warm_up();
  measure(state, driver);
}
BENCHMARK(BM_PlayingFrame)->Args({240, 70})->Args({400, 120})->Unit(benchmark::kMicrosecond);

// Two seconds of play (120 frames) an iteration, at the size play's share of
// a core is measured at, so that an instruction count under callgrind
// (`--toggle-collect` on `play_seconds`, one iteration with a tiny
// --benchmark_min_time) always covers the same frames of the same game.
[[gnu::noinline]] void play_seconds(Driver& driver) {
  for (int i = 0; i < 120; ++i) driver.frame();
}

void BM_PlayingSeconds(benchmark::State& state) {
  Driver driver(state);
  driver.start_playing();
  driver.warm_up();
  const std::uint64_t allocations_before = bench_support::allocation_count();
  const std::int64_t frames_before = driver.frames;
  for (auto _ : state) play_seconds(driver);
  const auto frames = static_cast<double>(std::max<std::int64_t>(driver.frames - frames_before, 1));
  state.counters["allocs"] = static_cast<double>(bench_support::allocation_count() - allocations_before) / frames;
  state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayingSeconds)->Args({120, 40})->Unit(benchmark::kMillisecond);

// Two seconds of play an iteration, each frame when the last one asked for
// it (with the argument 1: at the full rate, for comparison):
// "frames_a_second" is how many frames were drawn a second, and the time is
// the cost of two seconds of play.
[[gnu::noinline]] void play_paced_seconds(Driver& driver) {
  for (auto played = qartore::host::Clock::duration{}; played < std::chrono::seconds(2);) {
    played += driver.paced_frame();
  }
}

void paced(benchmark::State& state, Driver& driver) {
  const std::int64_t frames_before = driver.frames;
  const std::uint64_t bytes_before = driver.display.sink.bytes;
  std::int64_t seconds = 0;
  for (auto _ : state) {
    play_paced_seconds(driver);
    seconds += 2;
  }
  const auto frames = static_cast<double>(driver.frames - frames_before);
  state.counters["frames_a_second"] = frames / static_cast<double>(std::max<std::int64_t>(seconds, 1));
  state.counters["bytes_a_second"] =
      static_cast<double>(driver.display.sink.bytes - bytes_before) / static_cast<double>(std::max<std::int64_t>(seconds, 1));
}

void BM_PlayingPacedSeconds(benchmark::State& state) {
  Driver driver(state);
  driver.start_playing();
  driver.warm_up();
  driver.full_rate = state.range(2) != 0;
  paced(state, driver);
}
BENCHMARK(BM_PlayingPacedSeconds)->Args({120, 40, 0})->Args({120, 40, 1})->Unit(benchmark::kMillisecond);

// Two seconds of play as the live game spends them: each frame at the time
// the last one asked for, with the thread asleep in between. A woken thread
// finds its caches cold, and on this kind of machine a frame after a sleep
// costs two to three times a frame run back to back, so the CPU time here
// (not the wall time, which is the two seconds) is the figure closest to
// the share of a core the game takes in play.
void BM_PlayingSleptSeconds(benchmark::State& state) {
  Driver driver(state);
  driver.start_playing();
  driver.warm_up();
  const std::int64_t frames_before = driver.frames;
  std::int64_t seconds = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    for (auto played = qartore::host::Clock::duration{}; played < std::chrono::seconds(2);) {
      played += driver.paced_frame();
      std::this_thread::sleep_until(begin + played);
    }
    seconds += 2;
  }
  state.counters["frames_a_second"] =
      static_cast<double>(driver.frames - frames_before) / static_cast<double>(std::max<std::int64_t>(seconds, 1));
}
BENCHMARK(BM_PlayingSleptSeconds)->Args({120, 40})->Unit(benchmark::kMillisecond)->Iterations(5);

// The paced two seconds of play with every cache emptied before each frame,
// as a frame finds them after a sleep on a busy machine, but the same frames
// at each run: the CPU time counts only the frames. What this costs beyond
// `BM_PlayingPacedSeconds` is what the frames' memory costs to reach.
void BM_PlayingColdSeconds(benchmark::State& state) {
  Driver driver(state);
  driver.start_playing();
  driver.warm_up();
  // Wider than the last level cache a core of the machines we measure on
  // reaches, and touched a line at a time.
  std::vector<std::uint64_t> flood(std::size_t{64} << 17);
  const std::int64_t frames_before = driver.frames;
  std::int64_t seconds = 0;
  for (auto _ : state) {
    for (auto played = qartore::host::Clock::duration{}; played < std::chrono::seconds(2);) {
      state.PauseTiming();
      for (std::size_t i = 0; i < flood.size(); i += 8) flood[i] += 1;
      benchmark::DoNotOptimize(flood.data());
      state.ResumeTiming();
      played += driver.paced_frame();
    }
    seconds += 2;
  }
  state.counters["frames_a_second"] =
      static_cast<double>(driver.frames - frames_before) / static_cast<double>(std::max<std::int64_t>(seconds, 1));
}
BENCHMARK(BM_PlayingColdSeconds)->Args({120, 40})->Unit(benchmark::kMillisecond);

void BM_AttractPacedSeconds(benchmark::State& state) {
  Driver driver(state);
  for (int i = 0; i < 60; ++i) driver.frame();
  driver.warm_up();
  driver.full_rate = state.range(2) != 0;
  paced(state, driver);
}
BENCHMARK(BM_AttractPacedSeconds)->Args({120, 40, 0})->Args({120, 40, 1})->Unit(benchmark::kMillisecond);

// A game paused at the size the resting-screen goal is measured at: a still
// picture but for the blinking button of the pause panel.
void BM_PausedFrame(benchmark::State& state) {
  Driver driver(state);
  driver.start_playing();
  const qartore::input::InputPacket escape{qartore::input::InputPacket::Key{
      qartore::input::KeyCode::named(qartore::input::KeyName::Code::Escape), {}, qartore::input::KeyState::Press}};
  driver.frame({escape});
  driver.warm_up();
  for (int i = 0; i < 60; ++i) driver.frame();
  measure(state, driver);
}
BENCHMARK(BM_PausedFrame)->Args({120, 40})->Unit(benchmark::kMicrosecond);

// Sums the time spent in one timing scope, and in the scopes nested in it
// under two other names.
struct ScopeClock final : qartore::perf::Recorder {
  std::string_view name;
  std::chrono::nanoseconds spent{0};
  std::chrono::nanoseconds hosts{0};
  std::chrono::nanoseconds music{0};
  explicit ScopeClock(std::string_view scope) : name(scope) {}
  void count(std::string_view, std::uint64_t) override {}
  void scope_ended(std::string_view scope, std::chrono::nanoseconds duration) override {
    if (scope == name) spent += duration;
    if (scope == "advance.hosts") hosts += duration;
    if (scope == "advance.music") music += duration;
  }
};

// The attract loop on a machine without a sound device: every request for
// music or a sound is refused, and the Director's advance must not pay for
// asking. "advance_us" is that phase's time per frame, "own_us" the same
// without the hosted games' steps (the Director's own work), "music_us" its
// music phase.
void BM_AttractAdvanceWithoutSound(benchmark::State& state) {
  setup_game_once();
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    Driver driver(state);
    for (int i = 0; i < 60; ++i) driver.frame();
    driver.warm_up();
    ScopeClock clock("frame.advance");
    qartore::perf::install(&clock);
    const std::int64_t frames_before = driver.frames;
    measure(state, driver);
    qartore::perf::install(nullptr);
    const auto frames = static_cast<double>(std::max<std::int64_t>(driver.frames - frames_before, 1));
    const auto per_frame = [&](std::chrono::nanoseconds spent) { return static_cast<double>(spent.count()) / 1000.0 / frames; };
    state.counters["advance_us"] = per_frame(clock.spent);
    state.counters["own_us"] = per_frame(clock.spent - clock.hosts);
    state.counters["music_us"] = per_frame(clock.music);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}
BENCHMARK(BM_AttractAdvanceWithoutSound)->Args({240, 70})->Unit(benchmark::kMicrosecond);

void BM_StartUpToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    Driver driver(state);
    driver.frame();
    benchmark::DoNotOptimize(driver.display.sink.bytes);
  }
}
BENCHMARK(BM_StartUpToFirstFrame)->Args({120, 40})->Args({240, 70})->Unit(benchmark::kMillisecond)->Iterations(5);

// The same from a cold start: each game is built on a thread of its own, so
// the per-thread parses and caches a process starts without (the scene
// document, sprites, fonts, contact masks) are made again as at start-up.
// The time is from the start of the build to the end of the first frame;
// taking the game down again (its sound device, its save thread) is not.
void BM_ColdStartUpToFirstFrame(benchmark::State& state) {
  setup_game_once();
  const auto thread_cpu_seconds = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  };
  double cpu = 0.0;
  for (auto _ : state) {
    std::chrono::steady_clock::duration spent{};
    std::thread([&] {
      const auto start = std::chrono::steady_clock::now();
      const double cpu_start = thread_cpu_seconds();
      Driver driver(state);
      driver.frame();
      spent = std::chrono::steady_clock::now() - start;
      cpu += thread_cpu_seconds() - cpu_start;
      benchmark::DoNotOptimize(driver.display.sink.bytes);
    }).join();
    state.SetIterationTime(std::chrono::duration<double>(spent).count());
  }
  // The building thread's own processor time: the rest of the wall time it
  // waited or was not given a processor.
  state.counters["thread_cpu_ms"] = cpu * 1000.0 / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_ColdStartUpToFirstFrame)->Args({120, 40})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

namespace {

// Sums every count and scope the frames report.
struct Tally final : qartore::perf::Recorder {
  std::map<std::string, double, std::less<>> counts;
  std::map<std::string, std::chrono::nanoseconds, std::less<>> scopes;
  void count(std::string_view name, std::uint64_t amount) override {
    counts[std::string(name)] += static_cast<double>(amount);
  }
  void scope_ended(std::string_view name, std::chrono::nanoseconds duration) override {
    scopes[std::string(name)] += duration;
  }
};

// Where a frame's composition goes, per frame: the cells the compositions
// visit ("cells_visited", against the display's cells), the surfaces
// composed, the time of the compose scopes and the heap allocations of the
// whole frame ("allocs"). Recording costs time of its
// own, so the frame figures above are the ones to quote.
void BM_FrameComposition(benchmark::State& state) {
  Driver driver(state);
  if (state.range(2) != 0) driver.start_playing();
  for (int i = 0; i < 60; ++i) driver.frame();
  driver.warm_up();
  Tally tally;
  qartore::perf::install(&tally);
  const std::int64_t frames_before = driver.frames;
  const std::uint64_t allocations_before = bench_support::allocation_count();
  for (auto _ : state) driver.frame();
  const std::uint64_t allocations = bench_support::allocation_count() - allocations_before;
  qartore::perf::install(nullptr);
  const auto frames = static_cast<double>(std::max<std::int64_t>(driver.frames - frames_before, 1));
  const auto per_frame = [&](std::string_view name) {
    const auto found = tally.counts.find(name);
    return found == tally.counts.end() ? 0.0 : found->second / frames;
  };
  const auto micros = [&](std::string_view name) {
    const auto found = tally.scopes.find(name);
    return found == tally.scopes.end() ? 0.0 : static_cast<double>(found->second.count()) / 1000.0 / frames;
  };
  state.counters["cells_visited"] = per_frame("compose.cells_visited");
  state.counters["cells_written"] = per_frame("compose.cells_written");
  state.counters["surfaces_composed"] = per_frame("host.surface_cache_misses") + per_frame("shell.surface_cache_misses");
  state.counters["compose_us"] = micros("render.compose");
  state.counters["render_us"] = micros("frame.render");
  state.counters["advance_us"] = micros("frame.advance");
  state.counters["present_us"] = micros("frame.present");
  state.counters["allocs"] = static_cast<double>(allocations) / frames;
}
BENCHMARK(BM_FrameComposition)
    ->ArgNames({"w", "h", "playing"})
    ->Args({240, 70, 0})
    ->Args({240, 70, 1})
    ->Args({120, 40, 0})
    ->Args({120, 40, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

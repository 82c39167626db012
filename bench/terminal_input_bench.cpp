// Terminal input: decoding a 64 KiB capture of mouse motion and typing (MB/s),
// and one frame's input (4 KiB of typing, mouse motion, clicks and a paste)
// decoded and mapped into packets. Target: a frame's input in under 1/100 of
// a 60 fps frame (167 us), allocating only for the pasted text it returns.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/allocation_counter.hpp"
#include "qartore/input/terminal/map.hpp"
#include "qartore/terminal/decoder.hpp"

namespace {

namespace term = qartore::terminal;

// Mouse motion across the screen, interleaved with typed words and arrows.
std::string capture(std::size_t size, bool with_paste) {
  std::string out;
  int x = 1;
  int y = 1;
  const char* words[] = {"hello ", "snake ", "wasd", "\x1b[A", "\x1b[1;5C", "é", "\r", "\x7f"};
  for (int n = 0; out.size() < size; ++n) {
    x = x % 200 + 1;
    y = (y + n % 3) % 60 + 1;
    out += "\x1b[<35;" + std::to_string(x) + ";" + std::to_string(y) + "M";
    if (n % 4 == 0) out += words[n / 4 % 8];
    if (n % 50 == 0) out += "\x1b[<0;" + std::to_string(x) + ";" + std::to_string(y) + "M\x1b[<0;3;4m";
    if (with_paste && n == 20) out += "\x1b[200~" + std::string(200, 'p') + "\x1b[201~";
  }
  out.resize(size);
  // Whole sequences only: cut back to the last complete report.
  out.resize(out.rfind('M') + 1);
  return out;
}

void BM_DecodeCapture(benchmark::State& state) {
  const std::string bytes = capture(64 * 1024, false);
  std::vector<term::TerminalEvent> events;
  term::InputDecoder decoder;
  for (auto _ : state) {
    events.clear();
    for (std::size_t i = 0; i < bytes.size(); i += 4096) {
      decoder.feed(std::string_view(bytes).substr(i, 4096));
      decoder.decode(events);
    }
    benchmark::DoNotOptimize(events.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["events"] = static_cast<double>(events.size());
}
BENCHMARK(BM_DecodeCapture);

void BM_FrameInput(benchmark::State& state) {
  const std::string bytes = capture(4 * 1024, true);
  std::vector<term::TerminalEvent> events;
  std::vector<qartore::input::InputPacket> packets;
  term::InputDecoder decoder;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = bench_support::allocation_count();
    events.clear();
    packets.clear();
    decoder.feed(bytes);
    decoder.decode(events);
    for (auto& e : events) qartore::input::terminal::append_terminal_event(std::move(e), packets);
    benchmark::DoNotOptimize(packets.data());
    allocations = bench_support::allocation_count() - before;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["packets"] = static_cast<double>(packets.size());
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_FrameInput);

}  // namespace

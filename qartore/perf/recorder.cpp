/*
 * Gathers scope times and counts per thread and turns each frame into one line of JSON. The
 * installed recorder holds no data itself: its calls land in the calling thread's aggregate, and
 * frame_end formats that aggregate, zeroes it and hands the line to the same thread's sink. The
 * configuration is shared between threads, so enable publishes it through an atomic pointer. A
 * thread that never calls frame_end keeps adding up and outputs nothing.
 */
#include "qartore/perf/recorder.hpp"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "qartore/core/file_open.hpp"
#include "qartore/core/io_error.hpp"
#include "qartore/json/write.hpp"

namespace qartore::perf {
namespace {

thread_local FrameAgg agg;
thread_local std::optional<Sink> sink;

// One object serves every thread without a lock, because both calls touch only thread-local state.
class FrameRecorder final : public Recorder {
 public:
  void count(std::string_view name, std::uint64_t amount) override { agg.add_count(name, amount); }
  void scope_ended(std::string_view name, std::chrono::nanoseconds elapsed) override { agg.add_span(name, elapsed); }
};

FrameRecorder recorder;
Config stored_config;
std::atomic<const Config*> active_config{nullptr};

// Milliseconds with exactly three decimals; a value without a JSON number
// (never a frame time, but a caller may pass one) as null.
void append_ms(std::string& line, double ms) {
  if (!std::isfinite(ms)) {
    line += "null";
    return;
  }
  fmt::format_to(std::back_inserter(line), "{:.3f}", ms);
}

}  // namespace

void enable(std::string target, TextOutput report, TextOutput warn) {
  static std::once_flag once;
  // The order matters: the pointer is stored once the configuration is complete, and the recorder
  // goes in last, so a thread that reaches the recorder also finds the configuration.
  std::call_once(once, [&] {
    stored_config = Config{std::move(target), std::move(report), std::move(warn)};
    active_config.store(&stored_config, std::memory_order_release);
    install(&recorder);
  });
}

const Config* config() { return active_config.load(std::memory_order_acquire); }

void FrameAgg::add_span(std::string_view name, std::chrono::nanoseconds elapsed) {
  // Splitting off whole seconds lets both counts convert to double exactly: 1,500,000,000 ns
  // becomes 1 + 0.5 s, then 1500 ms.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const double seconds = static_cast<double>(whole.count()) + static_cast<double>((elapsed - whole).count()) / 1e9;
  SpanTotal& total = spans[name];
  total.ms += seconds * 1000.0;
  total.calls += 1;
}

void FrameAgg::add_count(std::string_view name, std::uint64_t amount) {
  if (amount != 0) counts[name] += amount;
}

void FrameAgg::end_frame(float dt, std::string& line) {
  ++frame_index;
  fmt::format_to(std::back_inserter(line), "{{\"frame\":{},\"dt_ms\":", frame_index);
  append_ms(line, static_cast<double>(dt) * 1000.0);
  line += ",\"spans\":{";
  bool first = true;
  for (auto& [name, total] : spans) {
    // Idle entries are skipped, so the comma depends on what was already written, not on the
    // position in the map.
    if (total.calls == 0) continue;
    if (!first) line += ',';
    first = false;
    json::write_string(name, line);
    line += ":[";
    append_ms(line, total.ms);
    fmt::format_to(std::back_inserter(line), ",{}]", total.calls);
    total = SpanTotal{};
  }
  line += "},\"counts\":{";
  first = true;
  for (auto& [name, total] : counts) {
    if (total == 0) continue;
    if (!first) line += ',';
    first = false;
    json::write_string(name, line);
    fmt::format_to(std::back_inserter(line), ":{}", total);
    total = 0;
  }
  line += "}}\n";
}

void Sink::write(std::string_view line, const TextOutput& report) {
  if (file_) {
    (void)std::fwrite(line.data(), 1, line.size(), file_.get());
    (void)std::fflush(file_.get());
    return;
  }
  const std::size_t end = line.find_last_not_of(" \t\r\n\f\v");
  report(line.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

Sink open_sink(const std::string& target, const TextOutput& warn) {
  if (target == "console") return Sink::console();
  std::FILE* file = core::open_file(core::path_from_utf8(target), "w");
  if (file == nullptr) {
    // errno is read before formatting and warning, either of which could overwrite it.
    const core::IoError error = core::IoError::from_errno(errno);
    warn(fmt::format("perf: failed to open {}: {}; using console", target, error.text));
    return Sink::console();
  }
  // setvbuf must come before any other operation on the stream.
  std::setvbuf(file, nullptr, _IOFBF, 8192);
  return Sink(file);
}

void frame_end(float dt) {
  const Config* on = config();
  if (on == nullptr) return;
  thread_local std::string line;
  line.clear();
  agg.end_frame(dt, line);
  // A sink that fell back to the console stays set, so a failed open is neither retried nor warned
  // about at every frame.
  if (!sink) sink = open_sink(on->target, on->warn);
  sink->write(line, on->report);
}

}  // namespace qartore::perf

// The frame-line recorder: the performance recorder the program switches on
// once ("QARTO_PERF" in the game). Scopes and counters of each thread add to
// that thread's frame aggregate; `frame_end` turns the aggregate into one
// JSON line per frame, printed to the console or written to a file:
//   {"frame":12,"dt_ms":16.700,"spans":{"frame.input":[0.052,1]},"counts":{"atlas.hit":3}}
//
//   Config, enable, config     the once-set target and its two outputs
//   FrameAgg                   one thread's scopes and counters of a frame
//   Sink, open_sink            where a thread's lines go
//   frame_end                  ends the calling thread's frame
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "qartore/perf/perf.hpp"

namespace qartore::perf {

using TextOutput = std::function<void(std::string_view)>;

struct Config {
  std::string target;  // "console", or the path of the file to write
  TextOutput report;   // prints one console line
  TextOutput warn;     // prints a diagnostic message
};

// Switches recording on for the rest of the process and installs the
// frame-line recorder. Only the first call counts: a later one (another
// target included) changes nothing.
void enable(std::string target, TextOutput report, TextOutput warn);
// The configuration recording runs with; none while it is off.
const Config* config();

struct SpanTotal {
  double ms = 0.0;
  std::uint64_t calls = 0;
};

// One thread's scopes and counters since its last frame end, by name in byte
// order. Names are the static texts of the calling code. A name's entry
// stays once made and is zeroed at a frame end, so a steady frame allocates
// nothing; an entry without calls or count is not part of the frame.
struct FrameAgg {
  std::uint64_t frame_index = 0;
  std::map<std::string_view, SpanTotal> spans;
  std::map<std::string_view, std::uint64_t> counts;

  void add_span(std::string_view name, std::chrono::nanoseconds elapsed);
  void add_count(std::string_view name, std::uint64_t amount);
  // Counts the frame, appends its line (with its line feed) to `line` and
  // starts the next frame. Names go through the JSON writer's string escaping,
  // so every line reads back as JSON.
  void end_frame(float dt, std::string& line);
};

// Where one thread's lines go: the console (through `report`, without the
// line feed) or a file, each line flushed as it is written. Write errors are
// ignored: recording never stops the game.
class Sink {
 public:
  static Sink console() { return Sink(nullptr); }
  bool is_console() const { return file_ == nullptr; }
  void write(std::string_view line, const TextOutput& report);

 private:
  struct Close {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  explicit Sink(std::FILE* file) : file_(file) {}
  friend Sink open_sink(const std::string& target, const TextOutput& warn);

  std::unique_ptr<std::FILE, Close> file_;
};

// "console" gives the console; anything else the file at that path, created
// anew with an 8192-byte write buffer, or, when that fails, the console after
// `warn` got "perf: failed to open {target}: {error}; using console".
Sink open_sink(const std::string& target, const TextOutput& warn);

// When recording is on, ends the calling thread's frame and writes its line
// to the thread's sink, opened at its first frame end.
void frame_end(float dt);

}  // namespace qartore::perf

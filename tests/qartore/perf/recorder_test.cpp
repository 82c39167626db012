// The frame-line recorder: the line of a frame from its scopes and counters,
// the sinks, and switching recording on once per process.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"
#include "qartore/perf/recorder.hpp"
#include "tests/qartore/core/process_support.hpp"

namespace qartore::perf {
namespace {

using namespace std::chrono_literals;

// Runs one frame through a fresh aggregate: fill records into it, then end_frame writes the line.
// A new aggregate per call is why the expected lines in the table all carry frame number 1.
std::string line_of(const std::function<void(FrameAgg&)>& fill, float dt = 0.0167f) {
  FrameAgg agg;
  fill(agg);
  std::string line;
  agg.end_frame(dt, line);
  return line;
}

TEST(FrameLine, IsTheFramesTotalsInByteOrder) {
  struct Case {
    const char* name;
    std::function<void(FrameAgg&)> fill;
    std::string line;
    // In seconds, while the line shows milliseconds with three decimals: 0.0167 becomes 16.700.
    float dt = 0.0167f;
  };
  const Case cases[] = {
      {"nothing recorded", [](FrameAgg&) {},
       R"({"frame":1,"dt_ms":16.700,"spans":{},"counts":{}})"
       "\n"},
      {"one scope and one counter",
       [](FrameAgg& a) {
         a.add_span("frame.input", 52us);
         a.add_count("atlas.hit", 3);
       },
       R"({"frame":1,"dt_ms":16.700,"spans":{"frame.input":[0.052,1]},"counts":{"atlas.hit":3}})"
       "\n"},
      {"spans of one name add up",
       [](FrameAgg& a) {
         a.add_span("render.compose", 1500us);
         a.add_span("render.compose", 250us);
         // The extra nanosecond vanishes at three decimals of a millisecond, giving 2000.000. This
         // name is also added last but printed first, since output follows name order, not order
         // of arrival.
         a.add_span("frame", 2s + 1ns);
       },
       R"({"frame":1,"dt_ms":16.700,"spans":{"frame":[2000.000,1],"render.compose":[1.750,2]},"counts":{}})"
       "\n"},
      {"a counter added with 0 is left out",
       [](FrameAgg& a) {
         // Adding 0 to a new name must not create an entry, and adding 0 to an existing one must
         // leave its 2 alone.
         a.add_count("atlas.miss", 0);
         a.add_count("atlas.hit", 2);
         a.add_count("atlas.hit", 0);
       },
       R"({"frame":1,"dt_ms":16.700,"spans":{},"counts":{"atlas.hit":2}})"
       "\n"},
      {"names in byte order",
       [](FrameAgg& a) {
         // Capital Z (0x5A) sorts before the lower-case letters, and é starts with byte 0xC3 in
         // UTF-8, so it comes last. Comparing bytes as signed values would put it first.
         for (std::string_view name : {"raster.painted_cells", "é.x", "atlas.miss", "Z.upper", "atlas.hit"}) {
           a.add_count(name, 1);
         }
       },
       R"({"frame":1,"dt_ms":16.700,"spans":{},"counts":{"Z.upper":1,"atlas.hit":1,"atlas.miss":1,"raster.painted_cells":1,"é.x":1}})"
       "\n"},
      {"names escaped as JSON strings",
       [](FrameAgg& a) { a.add_count("odd\"name\\\n", 1); },
       R"({"frame":1,"dt_ms":16.700,"spans":{},"counts":{"odd\"name\\\n":1}})"
       "\n"},
      {"a zero frame time", [](FrameAgg&) {}, R"({"frame":1,"dt_ms":0.000,"spans":{},"counts":{}})" "\n", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = line_of(c.fill, c.dt);
    EXPECT_EQ(line, c.line);
    // The text still ends in its line feed here, so the parser has to accept trailing white space.
    EXPECT_TRUE(json::parse(line).has_value()) << "the line does not read back";
  }
}

// Keeps one aggregate over three frames: end_frame has to drop the spans and counters but carry
// the frame number on. The line is cleared between frames so that each comparison sees one frame's
// text.
TEST(FrameLine, EachFrameStartsEmptyAndCountsOn) {
  FrameAgg agg;
  std::string line;
  agg.add_span("sim.contacts", 1ms);
  agg.add_count("atlas.hit", 4);
  agg.end_frame(0.5f, line);
  EXPECT_EQ(line, R"({"frame":1,"dt_ms":500.000,"spans":{"sim.contacts":[1.000,1]},"counts":{"atlas.hit":4}})" "\n");
  line.clear();
  agg.add_count("atlas.miss", 1);
  agg.end_frame(0.25f, line);
  EXPECT_EQ(line, R"({"frame":2,"dt_ms":250.000,"spans":{},"counts":{"atlas.miss":1}})" "\n");
  line.clear();
  agg.add_span("sim.contacts", 3ms);
  agg.end_frame(0.0f, line);
  EXPECT_EQ(line, R"({"frame":3,"dt_ms":0.000,"spans":{"sim.contacts":[3.000,1]},"counts":{}})" "\n");
}

class TempFolder : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable array and not a string literal.
    // The result points into this local array and is copied into dir_ before the array goes away.
    char dir_template[] = "/tmp/qarto-perf-XXXXXX";
    dir_ = ::mkdtemp(dir_template);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Reads through a stream of its own, so it sees what a sink has really handed to the file and
  // not what still sits in the sink's buffer.
  std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string dir_;
};

using PerfSink = TempFolder;
using PerfRecording = TempFolder;

TEST_F(PerfSink, ConsoleLinesLoseTheirLineFeed) {
  std::vector<std::string> warnings, lines;
  Sink sink = open_sink("console", [&](std::string_view w) { warnings.emplace_back(w); });
  EXPECT_TRUE(sink.is_console());
  sink.write("{\"frame\":1}\n", [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, std::vector<std::string>{"{\"frame\":1}"});
  EXPECT_TRUE(warnings.empty());
}

TEST_F(PerfSink, AFileGetsEveryLineAtOnceAndIsMadeAnew) {
  const std::string path = dir_ + "/perf.jsonl";
  // The temporary stream closes at the end of this statement, so the old text is on file before
  // the sink opens it.
  std::ofstream(path) << "old contents\n";
  std::vector<std::string> warnings;
  Sink sink = open_sink(path, [&](std::string_view w) { warnings.emplace_back(w); });
  EXPECT_FALSE(sink.is_console());
  EXPECT_EQ(read(path), "");
  sink.write("{\"frame\":1}\n", [](std::string_view) { ADD_FAILURE() << "a file sink reported"; });
  EXPECT_EQ(read(path), "{\"frame\":1}\n");  // flushed, though the sink is still open
  sink.write("{\"frame\":2}\n", [](std::string_view) {});
  EXPECT_EQ(read(path), "{\"frame\":1}\n{\"frame\":2}\n");
  EXPECT_TRUE(warnings.empty());
}

TEST_F(PerfSink, AMissingFolderWarnsAndFallsBackToTheConsole) {
  const std::string path = dir_ + "/missing/perf.jsonl";
  std::vector<std::string> warnings;
  Sink sink = open_sink(path, [&](std::string_view w) { warnings.emplace_back(w); });
  EXPECT_TRUE(sink.is_console());
  EXPECT_EQ(warnings,
            std::vector<std::string>{"perf: failed to open " + path + ": No such file or directory; using console"});
}

TEST_F(PerfRecording, EnableKeepsTheFirstCallerAndFramesWriteTheirLines) {
  // Recording is switched on once per process, so the body runs through in_child to keep that
  // state away from the other tests.
  test_support::in_child([&] {
    EXPECT_FALSE(enabled());
    // This call must not advance the frame number either: the first line written below is still
    // frame 1.
    frame_end(0.1f);  // off: nothing, and no sink opened
    const std::string path = dir_ + "/frames.jsonl";
    int warned = 0;
    enable(path, [](std::string_view) {}, [&](std::string_view) { ++warned; });
    enable("console", [](std::string_view) { ADD_FAILURE() << "the second target was used"; },
           [](std::string_view) {});
    ASSERT_TRUE(enabled());
    ASSERT_NE(config(), nullptr);
    EXPECT_EQ(config()->target, path);
    {
      // The span is recorded when the guard is destroyed, so this block has to close before
      // frame_end for the span to land in frame 1.
      auto outer = scope("frame.render");
      count("atlas.hit", 2);
    }
    frame_end(0.016f);
    frame_end(0.016f);
    const std::string text = read(path);
    // The measured time of the scope differs from run to run, so the text is checked around it:
    // its start, its end and the counter in between.
    EXPECT_TRUE(text.starts_with(R"({"frame":1,"dt_ms":16.000,"spans":{"frame.render":[)")) << text;
    EXPECT_TRUE(text.ends_with(R"({"frame":2,"dt_ms":16.000,"spans":{},"counts":{}})" "\n")) << text;
    EXPECT_NE(text.find(R"("counts":{"atlas.hit":2}})"), std::string::npos) << text;
    EXPECT_EQ(warned, 0);
  });
}

}  // namespace
}  // namespace qartore::perf

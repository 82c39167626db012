// Throughput of the JSON reader and writer on a scene-sized document: several
// megabytes of nested objects, arrays, strings and numbers.
#include <benchmark/benchmark.h>

#include <string>

#include "qartore/json/codec.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"

namespace {

using namespace qartore::json;

// A document shaped like a large scene: nodes with typed attributes and children.
const std::string& large_document() {
  static const std::string text = [] {
    Value root = Value::object();
    Value& nodes = root.insert("nodes", Value::array());
    for (int i = 0; i < 12000; ++i) {
      Value node = Value::object();
      node.insert("node_type", Value::string("gui.label"));
      Value& attrs = node.insert("attributes", Value::object());
      Value pos = Value::object();
      pos.insert("type", Value::string("vec3f"));
      pos.insert("value", write(qartore::core::Vec3f{i * 0.5f, i * 1.25f, 3.0f}));
      attrs.insert("node.position", std::move(pos));
      Value text = Value::object();
      text.insert("type", Value::string("string"));
      text.insert("value", Value::string("label number " + std::to_string(i) + " with \"quotes\" and caf\xc3\xa9"));
      attrs.insert("gui.text", std::move(text));
      Value list = Value::array();
      for (int k = 0; k < 6; ++k) list.push(Value::integer(i * k - 7));
      node.insert("children", std::move(list));
      nodes.push(std::move(node));
    }
    return write_pretty(root);
  }();
  return text;
}

void BM_ParseLargeDocument(benchmark::State& state) {
  const std::string& text = large_document();
  for (auto _ : state) {
    auto v = parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["document_mb"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ParseLargeDocument)->Unit(benchmark::kMillisecond);

void BM_WriteLargeDocument(benchmark::State& state) {
  auto v = parse(large_document());
  for (auto _ : state) {
    std::string out = write_pretty(*v);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(large_document().size()));
}
BENCHMARK(BM_WriteLargeDocument)->Unit(benchmark::kMillisecond);

void BM_ReadVec2iRecords(benchmark::State& state) {
  auto doc = parse(R"({"note": [true, {}], "y": 2, "x": 1})");
  for (auto _ : state) {
    auto v = read<qartore::core::Vec2i>(Node(*doc, Route::Text));
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ReadVec2iRecords);

}  // namespace

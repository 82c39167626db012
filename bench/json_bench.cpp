// Throughput of the JSON reader and writer on a scene-sized document: several
// megabytes of nested objects, arrays, strings and numbers; and the memory the
// value tree costs per value, on a flat array of zeros.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/allocation_counter.hpp"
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

// 10 MB of "0,": the value tree's own cost per value, with nothing else in it.
const std::string& flat_zeros() {
  static const std::string text = [] {
    constexpr std::size_t values = 5'000'000;
    std::string out = "[";
    out.reserve(2 * values + 1);
    for (std::size_t i = 0; i < values; ++i) out += i + 1 < values ? "0," : "0]";
    return out;
  }();
  return text;
}

// Bytes per value: what the parsed tree holds, divided by its values. Peak:
// the most the parse held at once, against the text's size.
void BM_ParseFlatZeros(benchmark::State& state) {
  const std::string& text = flat_zeros();
  const double values = static_cast<double>(text.size() / 2);
  double held = 0;
  double peak = 0;
  for (auto _ : state) {
    const std::int64_t before = bench_support::bytes_in_use();
    bench_support::reset_peak_bytes();
    auto v = parse(text);
    held = static_cast<double>(bench_support::bytes_in_use() - before);
    peak = static_cast<double>(bench_support::peak_bytes_in_use() - before);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["value_bytes"] = static_cast<double>(sizeof(Value));
  state.counters["bytes_per_value"] = held / values;
  state.counters["peak_mb"] = peak / 1e6;
  state.counters["peak_per_text_byte"] = peak / static_cast<double>(text.size());
}
BENCHMARK(BM_ParseFlatZeros)->Unit(benchmark::kMillisecond);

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

// Scenes from and to documents: a generated document of about 1 MB (some
// thousands of nodes, each with a few authored values of several kinds) is
// read from text and built into a scene, and a scene is written back to text.
// Also the two halves alone: building from a parsed document and writing one,
// and the text read alone, whole and on several threads.
// Figures are bytes of document text per second.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qartore/scene/document.hpp"
#include "qartore/scene/registry.hpp"
#include "qartore/scene/split_read.hpp"

namespace {

using namespace qartore::scene;
using qartore::attributes::AttributeId;
using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeSpec;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using qartore::attributes::NodeTypeId;
using qartore::core::Vec3i;

const NodeTypeId tile_type{"bench.tile"};

std::vector<AttributeSpec> tile_specs() {
  const auto spec = [](const char* id, AttributeKind kind, AttributeValue value) {
    return AttributeSpec{AttributeId(id), "value", kind, std::move(value), {}, 0};
  };
  std::vector<AttributeSpec> specs{
      spec("bench.count", KindIndex::Int, AttributeValue(std::int32_t{0})),
      spec("bench.ratio", KindIndex::Float, AttributeValue(1.0f)),
      spec("bench.label", KindIndex::String, AttributeValue::string("")),
      spec("bench.target", KindIndex::NodeName, AttributeValue::node_name("")),
      spec("bench.path", AttributeKind::list_of(KindIndex::Int), AttributeValue::list(KindIndex::Int)),
  };
  for (int i = 0; i < 8; ++i) {
    specs.push_back(spec(("bench.unused_" + std::to_string(i)).c_str(), KindIndex::Bool, AttributeValue(false)));
  }
  return specs;
}

TypeRegistry bench_registry() {
  auto registry = TypeRegistry::with_core_types_and_page_attributes({}).value();
  (void)registry.register_type(NodeTypeRegistration(tile_type, "bench tile").with_attributes(tile_specs()));
  return registry;
}

// Rows of tiles under pages until the text reaches `bytes`.
SerializedScene generated_document(std::size_t bytes) {
  SerializedNode root(NodeTypeId("scene.root"));
  std::size_t estimate = 0;
  for (int page = 0; estimate < bytes; ++page) {
    SerializedNode rows(NodeTypeId("layout.column"));
    for (int row = 0; row < 16; ++row) {
      SerializedNode line(NodeTypeId("layout.row"));
      for (int column = 0; column < 16; ++column) {
        SerializedNode tile(tile_type);
        const std::string name = "tile " + std::to_string(page) + "/" + std::to_string(row) + "/" +
                                 std::to_string(column);
        tile.set(AttributeId("node.name"), AttributeValue::string(name));
        tile.set(AttributeId("node.local_position"), AttributeValue(Vec3i{column * 4, row * 2, page}));
        // One tile in four carries more: texts, a reference, a list.
        tile.set(AttributeId("bench.count"), AttributeValue(std::int32_t{row * column}));
        if (column % 4 == 0) {
          tile.set(AttributeId("bench.ratio"), AttributeValue(0.25f * static_cast<float>(row)));
          tile.set(AttributeId("bench.label"), AttributeValue::string("label of " + name));
          tile.set(AttributeId("bench.target"), AttributeValue::node_name("tile " + std::to_string(page) + "/0/0"));
          tile.set(AttributeId("bench.path"), AttributeValue::list(KindIndex::Int, {AttributeValue(std::int32_t{row}),
                                                                                    AttributeValue(std::int32_t{column})}));
        }
        line.children.push_back(std::move(tile));
      }
      rows.children.push_back(std::move(line));
    }
    root.children.push_back(std::move(rows));
    estimate = SerializedScene{root}.to_json_text().value().size();
  }
  return SerializedScene{std::move(root)};
}

struct Fixture {
  TypeRegistry registry = bench_registry();
  SerializedScene document = generated_document(1 << 20);
  std::string text = document.to_json_text().value();
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void report(benchmark::State& state, const Fixture& f) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.text.size()));
  state.counters["nodes"] = static_cast<double>(from_serialized(f.registry, f.document)->nodes().size());
  state.counters["document_bytes"] = static_cast<double>(f.text.size());
}

void BM_LoadDocumentText(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    auto document = SerializedScene::from_json_text(f.text);
    auto scene = from_serialized(f.registry, document.value());
    benchmark::DoNotOptimize(scene);
  }
  report(state, f);
}
BENCHMARK(BM_LoadDocumentText)->Unit(benchmark::kMillisecond);

// The text alone read into the document, whole (1) or with the root's
// children shared among 2 or 4 threads, as a large built-in document is
// read at start-up. "caller_cpu_ms" is the calling thread's own processor
// time per read: what the start-up's thread spends.
void BM_ReadDocumentText(benchmark::State& state) {
  const Fixture& f = fixture();
  const auto threads = static_cast<unsigned>(state.range(0));
  const auto thread_cpu_ms = [] {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  };
  const double cpu_start = thread_cpu_ms();
  for (auto _ : state) {
    if (threads > 1) {
      auto document = read_split(f.text, threads);
      if (!document) state.SkipWithError("the document was not split");
      benchmark::DoNotOptimize(document);
    } else {
      auto document = SerializedScene::from_json_text(f.text);
      benchmark::DoNotOptimize(document);
    }
  }
  state.counters["caller_cpu_ms"] =
      (thread_cpu_ms() - cpu_start) / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.text.size()));
}
BENCHMARK(BM_ReadDocumentText)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveDocumentText(benchmark::State& state) {
  const Fixture& f = fixture();
  const Scene scene = from_serialized(f.registry, f.document).value();
  for (auto _ : state) {
    std::string text = to_serialized(scene).value().to_json_text().value();
    benchmark::DoNotOptimize(text);
  }
  report(state, f);
}
BENCHMARK(BM_SaveDocumentText)->Unit(benchmark::kMillisecond);

void BM_BuildSceneFromDocument(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    auto scene = from_serialized(f.registry, f.document);
    benchmark::DoNotOptimize(scene);
  }
  report(state, f);
}
BENCHMARK(BM_BuildSceneFromDocument)->Unit(benchmark::kMillisecond);

void BM_SerializeScene(benchmark::State& state) {
  const Fixture& f = fixture();
  const Scene scene = from_serialized(f.registry, f.document).value();
  for (auto _ : state) {
    auto document = to_serialized(scene);
    benchmark::DoNotOptimize(document);
  }
  report(state, f);
}
BENCHMARK(BM_SerializeScene)->Unit(benchmark::kMillisecond);

}  // namespace

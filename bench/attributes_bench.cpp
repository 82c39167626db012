// Reading and writing 100,000 attribute values of mixed kinds as JSON text,
// the way scene documents carry them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qartore/attributes/value_json.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/write.hpp"

namespace {

using namespace qartore;
using attributes::AttributeValue;
using attributes::KindIndex;

// The read benchmark uses this count for its reservation and its item total, so it has to stay
// equal to the number of values mixed_values returns.
constexpr std::size_t value_count = 100'000;

// Repeats one sample of each of 19 kinds in a fixed order, value i being kinds[i % 19]. 100,000
// makes 5,263 full rounds plus 3, so the bool, float and integer samples occur once more than the
// others.
std::vector<AttributeValue> mixed_values() {
  const std::vector<AttributeValue> kinds = {
      AttributeValue(true),
      AttributeValue(0.25f),
      AttributeValue(42),
      AttributeValue::string("snake.accessories"),
      AttributeValue::list(KindIndex::Color,
                           {AttributeValue(render::Color{1, 2, 3}), AttributeValue(render::Color{4, 5, 6})}),
      AttributeValue(core::Vec2i{3, 4}),
      AttributeValue(core::Vec3i{1, 2, 3}),
      AttributeValue(core::Vec3f{12.5f, 3.0f, 0.0f}),
      AttributeValue(core::Size2i{80, 24}),
      AttributeValue(core::Rect2i{{1, 2}, {10, 4}}),
      AttributeValue(core::Box3i{{0, 0, 0}, {4, 3, 1}}),
      AttributeValue(core::Depth{5}),
      AttributeValue(render::Color{200, 100, 0}),
      AttributeValue(render::OptionalColor{}),
      AttributeValue(render::MaterialKind::Brightness),
      AttributeValue(render::DepthMode::LessOrEqual),
      AttributeValue::node_name("head"),
      AttributeValue(core::NodeId{7}),
      AttributeValue(attributes::NodeTypeId("gui.button")),
  };
  std::vector<AttributeValue> out;
  out.reserve(value_count);
  for (std::size_t i = 0; i < value_count; ++i) out.push_back(kinds[i % kinds.size()]);
  return out;
}

json::Value as_document(const std::vector<AttributeValue>& values) {
  json::Value doc = json::Value::array();
  doc.items().reserve(values.size());
  for (const auto& v : values) doc.push(attributes::write_attribute_value(v));
  return doc;
}

// The values are built once, outside the timing. Both the conversion to a JSON tree and the
// printing of that tree are inside the loop, so the result covers the two together.
void BM_WriteAttributeValues(benchmark::State& state) {
  const auto values = mixed_values();
  for (auto _ : state) {
    std::string text = json::write_pretty(as_document(values));
    benchmark::DoNotOptimize(text);
  }
  // Items are single attribute values, not documents: 10 iterations count as 1,000,000 items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_WriteAttributeValues)->Unit(benchmark::kMillisecond);

// The text is written once before the loop, which leaves parsing, converting and freeing the
// results as the timed work.
void BM_ReadAttributeValuesFromText(benchmark::State& state) {
  const std::string text = json::write_pretty(as_document(mixed_values()));
  state.counters["bytes"] = static_cast<double>(text.size());
  for (auto _ : state) {
    auto doc = json::parse(text);
    // The dereferences of doc below rely on this check. After SkipWithError the benchmark has to
    // leave the loop, hence the return.
    if (!doc) {
      state.SkipWithError(doc.error().message().c_str());
      return;
    }
    const json::Node root(*doc, json::Route::Text);
    std::vector<AttributeValue> values;
    values.reserve(value_count);
    for (const auto& item : doc->items()) {
      auto v = attributes::read_attribute_value(root.child(item));
      if (!v) {
        state.SkipWithError(v.error().message().c_str());
        return;
      }
      values.push_back(std::move(*v));
    }
    benchmark::DoNotOptimize(values);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * value_count));
}
BENCHMARK(BM_ReadAttributeValuesFromText)->Unit(benchmark::kMillisecond);

}  // namespace

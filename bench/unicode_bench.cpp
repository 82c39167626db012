// Display width of long texts (the clusters walked and measured), in bytes and
// clusters per second; and what the first question about a block of
// characters costs (its records worked out from the Unicode data).
#include <benchmark/benchmark.h>

#include <string>

#include "qartore/unicode/graphemes.hpp"
#include "qartore/unicode/properties.hpp"
#include "qartore/unicode/width.hpp"

using namespace qartore::unicode;

namespace {

std::string repeat_to(std::string_view piece, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

void run_width(benchmark::State& state, const std::string& text) {
  std::int64_t clusters = 0;
  for_each_cluster(text, [&](const Cluster&) { ++clusters; });
  for (auto _ : state) benchmark::DoNotOptimize(text_width(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["clusters"] =
      benchmark::Counter(static_cast<double>(clusters) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_TextWidthMixed(benchmark::State& state) {
  const std::string text = repeat_to(
      "Snake \u00e9\u0301 \u4e2d\u6587 \U0001f40d\U0001f44d\U0001f3fd \u2764\ufe0f "
      "\U0001f468\u200d\U0001f469\u200d\U0001f467 \U0001f1e9\U0001f1ea \u2500\u2588 \U0001cd00 ok\r\n",
      64 * 1024);
  run_width(state, text);
}
BENCHMARK(BM_TextWidthMixed);

void BM_TextWidthAscii(benchmark::State& state) {
  run_width(state, repeat_to("The quick brown snake eats the chicken. ", 64 * 1024));
}
BENCHMARK(BM_TextWidthAscii);

void BM_TextWidthCjk(benchmark::State& state) {
  run_width(state, repeat_to("\u8d2a\u5403\u86c7\u6e38\u620f", 64 * 1024));
}
BENCHMARK(BM_TextWidthCjk);

// One block of 256 records, as a text using a block for the first time in
// the process pays for it (box drawing and block elements here).
void BM_PropertiesOfABlockAfresh(benchmark::State& state) {
  for (auto _ : state) {
    for (char32_t c = 0x2500; c < 0x2600; ++c) benchmark::DoNotOptimize(properties_afresh(c));
  }
}
BENCHMARK(BM_PropertiesOfABlockAfresh)->Unit(benchmark::kMicrosecond);

}  // namespace

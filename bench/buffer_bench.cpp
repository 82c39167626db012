// Drawing into a terminal-sized buffer (240 × 70): text, fills, whole rows and
// blits, in cells per second.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "qartore/render/buffer.hpp"
#include "qartore/render/builder.hpp"

using namespace qartore::render;

namespace {

constexpr std::int32_t kWidth = 240;
constexpr std::int32_t kHeight = 70;
constexpr double kCells = double{kWidth} * kHeight;

void report_cells(benchmark::State& state, double cells_per_iteration) {
  state.counters["cells"] =
      benchmark::Counter(cells_per_iteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A line of mixed text: ASCII, accented letters (precomposed and combining),
// CJK, emoji with and without sequences, box drawing and octants.
std::string mixed_line() {
  std::string line;
  while (qartore::render::text_columns(line) < kWidth + 20) {
    line += "Score 1234 caf\u00e9 nai\u0308ve \u4e2d\u6587\u5b57 \U0001f40d\u2764\ufe0f "
            "\U0001f468\u200d\U0001f469 \u2500\u2502\u256d \U0001cd00\U0001cd01 ";
  }
  return line;
}

// Every row of the buffer written with one line of text.
void run_write_text(benchmark::State& state, const std::string& line, const TextStyle& style) {
  auto builder = BufferBuilder::make(kWidth, kHeight).value();
  for (auto _ : state) {
    for (std::int32_t y = 0; y < kHeight; ++y) benchmark::DoNotOptimize(builder.write_text(0, y, line, style));
    benchmark::ClobberMemory();
  }
  report_cells(state, kCells);
}

void BM_WriteTextMixed(benchmark::State& state) {
  run_write_text(state, mixed_line(), TextStyle{Color{200, 200, 200}, Color{10, 10, 40}, 1, Modifier::BOLD});
}
BENCHMARK(BM_WriteTextMixed);

void BM_WriteTextAscii(benchmark::State& state) {
  run_write_text(state, std::string(kWidth, 'x'), TextStyle{Color{200, 200, 200}, std::nullopt, 1, Modifier()});
}
BENCHMARK(BM_WriteTextAscii);

// A picture filled whole with `cell`, again and again.
void fill_whole(benchmark::State& state, const Cell& cell) {
  auto buffer = Buffer::make(kWidth, kHeight).value();
  for (auto _ : state) {
    buffer.fill(cell);
    benchmark::ClobberMemory();
  }
  report_cells(state, kCells);
}

void BM_Fill(benchmark::State& state) { fill_whole(state, Cell::narrow("#", Color{1, 2, 3}, Color{4, 5, 6}, 2)); }
BENCHMARK(BM_Fill);

// A colour-only fill (an effect box's tint): every cell keeps its glyph.
void BM_FillColourOnly(benchmark::State& state) {
  fill_whole(state, Cell{Glyph(), std::nullopt, Color{4, 5, 6}, 0, Modifier()});
}
BENCHMARK(BM_FillColourOnly);

// A fresh picture filled whole, as render hooks start one.
void BM_BuilderFilled(benchmark::State& state) {
  const Cell cell{Glyph(), Color{1, 2, 3}, Color{4, 5, 6}, 0, Modifier()};
  for (auto _ : state) benchmark::DoNotOptimize(BufferBuilder::filled(kWidth, kHeight, cell));
  report_cells(state, kCells);
}
BENCHMARK(BM_BuilderFilled);

// Every row written whole from the cells of a picture of text with wide
// glyphs, shifted by 3 columns: a tile's or a transition frame's work.
void BM_WriteRows(benchmark::State& state) {
  auto builder = BufferBuilder::make(kWidth, kHeight).value();
  const std::string line = mixed_line();
  TextStyle style;
  style.fg = Color{1, 2, 3};
  style.bg = Color{4, 5, 6};
  for (std::int32_t y = 0; y < kHeight; ++y) builder.write_text(0, y, line, style);
  const Buffer source = std::move(builder).into_buffer();
  auto out = Buffer::make(kWidth, kHeight).value();
  std::vector<const Cell*> cells(kWidth);
  for (auto _ : state) {
    for (std::int32_t y = 0; y < kHeight; ++y) {
      const auto row = source.row(y);
      for (std::int32_t x = 0; x < kWidth; ++x) cells[static_cast<std::size_t>(x)] = &row[static_cast<std::size_t>((x + 3) % kWidth)];
      out.write_row(y, cells, Buffer::EdgeWide::Cut);
    }
    benchmark::ClobberMemory();
  }
  report_cells(state, kCells);
}
BENCHMARK(BM_WriteRows);

void BM_Blit(benchmark::State& state) {
  auto source = BufferBuilder::make(kWidth, kHeight).value();
  const std::string line = mixed_line();
  for (std::int32_t y = 0; y < kHeight; ++y) source.write_text(0, y, line, TextStyle{Color{9, 9, 9}, {}, 0, {}});
  const Buffer picture = std::move(source).into_buffer();
  auto dest = Buffer::make(kWidth, kHeight).value();
  dest.fill(Cell{Glyph(), std::nullopt, Color{0, 0, 30}, 0, Modifier()});
  for (auto _ : state) {
    dest.blit(picture, {0, 0});
    benchmark::ClobberMemory();
  }
  report_cells(state, kCells);
}
BENCHMARK(BM_Blit);

void BM_BlitClipped(benchmark::State& state) {
  auto picture = Buffer::make(kWidth, kHeight).value();
  picture.fill(Cell::narrow("o", Color{9, 9, 9}, std::nullopt, 0));
  auto dest = Buffer::make(kWidth, kHeight).value();
  const qartore::core::Rect2i clip{{10, 5}, {kWidth - 20, kHeight - 10}};
  for (auto _ : state) {
    dest.blit_rect(picture, {{0, 0}, {kWidth, kHeight}}, {3, 2}, clip, std::nullopt);
    benchmark::ClobberMemory();
  }
  report_cells(state, kCells);
}
BENCHMARK(BM_BlitClipped);

void BM_CompareFrames(benchmark::State& state) {
  auto a = Buffer::make(kWidth, kHeight).value();
  a.fill(Cell::narrow("x", Color{1, 2, 3}, std::nullopt, 0));
  const Buffer b = a;
  for (auto _ : state) benchmark::DoNotOptimize(a == b);
  report_cells(state, kCells);
}
BENCHMARK(BM_CompareFrames);

}  // namespace

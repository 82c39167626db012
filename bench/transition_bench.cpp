// Page transitions at the largest terminal page size we plan for (240 × 70):
// one frame of each built-in style in the middle of its run, where most
// styles do the most work. A frame should take well under a tenth of a 60 fps
// frame (1.7 ms) on one core. BM_TransitionFrameInto makes them into a kept
// picture and plan, as the renderer does.
#include <benchmark/benchmark.h>

#include <string>

#include "qartore/render/transition.hpp"
#include "qartore/render/transition_plan.hpp"

namespace {

using namespace qartore::render;

constexpr std::int32_t width = 240;
constexpr std::int32_t height = 70;

// A page of varied text on two colours, so that cell writes are not all alike.
Buffer page(char first, Color a, Color b) {
  Buffer page = Buffer::make(width, height).value();
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const char letter = static_cast<char>(first + (x + y) % 26);
      (void)page.write_cell(x, y, Cell::narrow(std::string(1, letter), a, (x / 8 + y) % 2 == 0 ? a : b, 0));
    }
  }
  return page;
}

// The two pages and the transition of the style the benchmark's argument names.
struct TransitionCase {
  explicit TransitionCase(const benchmark::State& state)
      : style(builtin_transition_styles[static_cast<std::size_t>(state.range(0))]),
        t(Transition::with_style_at(Color{255, 200, 0}, Color{0, 120, 255}, style, 0.45f, 1234)) {}
  const TransitionStyle style;
  const Buffer from = page('a', Color{20, 20, 60}, Color{60, 20, 20});
  const Buffer to = page('A', Color{20, 60, 20}, Color{60, 60, 20});
  const Transition t;
};

void BM_TransitionFrame(benchmark::State& state) {
  const TransitionCase c(state);
  for (auto _ : state) benchmark::DoNotOptimize(c.t.compose(c.from, c.to));
  state.SetLabel(std::string(c.style.key()));
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_TransitionFrame)->DenseRange(0, 11)->Unit(benchmark::kMicrosecond);

// The same frames made as the renderer makes them every frame of a
// transition: into a kept picture with a kept plan, nothing allocated.
void BM_TransitionFrameInto(benchmark::State& state) {
  const TransitionCase c(state);
  Buffer out = Buffer::make(1, 1).value();
  TransitionPlan plan = TransitionPlan::make(0, 0, SampleSource::To).value();
  for (auto _ : state) {
    c.t.compose_into(c.from, c.to, out, plan);
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(c.style.key()));
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_TransitionFrameInto)->DenseRange(0, 11)->Unit(benchmark::kMicrosecond);

}  // namespace

// The audio system's costs: the device callback mixing music and many
// effects (budget: a twentieth of the buffer's duration, allocating
// nothing), one track with silent effects as the game plays it (budget:
// 0.3 % of a core), and starting an effect (read and decode; budget: an
// eighth of a 60 fps frame, 2.08 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/allocation_counter.hpp"
#include "qarto/assets/embedded.hpp"
#include "qarto/audio/decode.hpp"
#include "qarto/audio/mixer.hpp"
#include "qarto/audio/sink.hpp"

namespace {

using namespace qarto::audio;

const qarto::assets::EmbeddedAssetStore& store() {
  static const qarto::assets::EmbeddedAssetStore built_in(qarto::assets::embedded_asset_table());
  return built_in;
}
const auto HISS = *qartore::assets::AssetPath::make("audio/sfx/hiss.ogg");
const auto MUSIC = *qartore::assets::AssetPath::make("audio/music/pixel-panic-run.ogg");

constexpr std::size_t BUFFER = 480;  // 10 ms at 48 kHz

// A looping stream of `path` at volume 0.5, its ring filled, playing in `mixer`.
std::shared_ptr<MusicStream> add_music(Mixer& mixer, const qartore::assets::AssetPath& path) {
  auto bytes = *store().read(path);
  auto decoder = StreamDecoder::open(bytes.bytes());
  auto stream = std::make_shared<MusicStream>(std::move(bytes), std::move(*decoder));
  stream->fill();
  auto music = std::make_shared<Voice>(stream);
  music->set_volume(0.5f);
  mixer.add(music);
  return stream;
}

// One looping music stream and 32 effects at assorted speeds (all made of
// the hiss, the one sound built in so far); `decode` includes the feeder's
// decoding of the music in the measured time.
void mix_music_and_effects(benchmark::State& state, bool decode) {
  Mixer mixer(48000);
  const auto stream = add_music(mixer, HISS);
  auto effect = std::make_shared<const Sound>(*decode_sound(store().read(HISS)->bytes()));
  std::vector<std::shared_ptr<Voice>> effects;
  for (int i = 0; i < 32; ++i) {
    effects.push_back(std::make_shared<Voice>(effect, true));
    effects.back()->set_speed(0.9f + 0.01f * static_cast<float>(i));
    effects.back()->set_volume(0.03f);
    mixer.add(effects.back());
  }
  std::vector<float> out(BUFFER * 2);
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    if (decode) {
      mixer.feed(OutputSink::FEED_SHORTEST, OutputSink::FEED_LONGEST);
    } else if (stream->readable() < 4 * BUFFER) {
      state.PauseTiming();
      mixer.feed(OutputSink::FEED_SHORTEST, OutputSink::FEED_LONGEST);
      state.ResumeTiming();
    }
    const std::uint64_t before = bench_support::allocation_count();
    mixer.mix(out.data(), BUFFER);
    allocations += bench_support::allocation_count() - before;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["callback_allocations"] = static_cast<double>(allocations);
}

// What the game's sound costs while one track plays: each iteration is one
// device buffer of the sink's size, the music decoded as the feeder does
// (the ring topped up when the feeder would wake), and
// eight effects held at volume 0, which must add nothing to the cost.
// "core_share" is the time taken over the time played: the share of a core
// the mixing and decoding take (the device's and the feeder's wakes not
// counted).
void BM_MixOneTrack(benchmark::State& state) {
  constexpr std::size_t frames = OutputSink::REQUESTED_FRAMES;
  Mixer mixer(OutputSink::REQUESTED_RATE);
  add_music(mixer, MUSIC);
  const auto silent_effect = std::make_shared<const Sound>(*decode_sound(store().read(HISS)->bytes()));
  std::vector<std::shared_ptr<Voice>> silent;
  for (int i = 0; i < static_cast<int>(state.range(0)); ++i) {
    silent.push_back(std::make_shared<Voice>(silent_effect, true));
    silent.back()->set_volume(0.0f);
    mixer.add(silent.back());
  }
  std::vector<float> out(frames * 2);
  std::size_t since_feed = 0;
  std::size_t per_feed = 0;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    if (since_feed >= per_feed) {
      // The feeder's next wake, counted in frames played.
      const auto wait = *mixer.feed(OutputSink::FEED_SHORTEST, OutputSink::FEED_LONGEST);
      per_feed = static_cast<std::size_t>(std::chrono::duration<double>(wait).count() * OutputSink::REQUESTED_RATE);
      since_feed = 0;
    }
    const std::uint64_t before = bench_support::allocation_count();
    mixer.mix(out.data(), frames);
    allocations += bench_support::allocation_count() - before;
    since_feed += frames;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["callback_allocations"] = static_cast<double>(allocations);
  const double played = static_cast<double>(state.iterations()) * frames / OutputSink::REQUESTED_RATE;
  state.counters["core_share"] = benchmark::Counter(played, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixOneTrack)->Arg(0)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_MixMusicAnd32Effects(benchmark::State& state) { mix_music_and_effects(state, false); }
void BM_MixMusicAnd32EffectsWithDecoding(benchmark::State& state) { mix_music_and_effects(state, true); }
BENCHMARK(BM_MixMusicAnd32Effects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MixMusicAnd32EffectsWithDecoding)->Unit(benchmark::kMicrosecond);

// What play_sfx does before handing the sound to the mixer: read the asset
// and decode it whole. The hiss runs 0.9 s, longer than the 0.5 s budgeted.
void BM_ReadAndDecodeEffect(benchmark::State& state) {
  for (auto _ : state) {
    auto bytes = store().read(HISS);
    auto sound = decode_sound(bytes->bytes());
    benchmark::DoNotOptimize(sound->samples.data());
  }
}
BENCHMARK(BM_ReadAndDecodeEffect)->Unit(benchmark::kMicrosecond);

// What the first sound after a rest waits for on the caller's thread: the
// device, closed while nothing sounded, opened again (SDL's driver stays
// started). The driver is SDL's choice, "dummy" unless SDL_AUDIODRIVER says.
void BM_ReopenRestedDevice(benchmark::State& state) {
  if (std::getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto sink = OutputSink::open(std::make_shared<std::atomic<bool>>(false));
  if (!sink) {
    state.SkipWithError("no audio device");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    sink->close_device();
    state.ResumeTiming();
    benchmark::DoNotOptimize(sink->reopen_device());
  }
}
BENCHMARK(BM_ReopenRestedDevice)->Unit(benchmark::kMicrosecond);

}  // namespace

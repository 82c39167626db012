// Renders the game's sounds from short text descriptions to Ogg Vorbis.
//
//   sound_synth <source root> [<output root>]
//
// Renders every "*.score" (and "*.txt") under <source root>/art/audio to the
// file its `output` line names, relative to <output root> (the source root
// when absent). The output is byte-for-byte reproducible: our own noise
// generator, a fixed encoder set-up and fixed Ogg serial numbers, so `make
// content` changes nothing unless a description did. Every file is checked
// once encoded and turned down until its true peak is below -1 dBTP. The
// rendered samples' hashes go to art/audio/samples.fnv under <output root>.
//
// Scores are described in art/audio/README.md. The older layer description,
// kept for the audio tests' fixtures, one statement a line ('#' starts a comment):
//   output assets/audio/sfx/hiss.ogg    where the sound goes
//   rate 48000                          sample rate (Hz), default 48000
//   length 0.8                          seconds
//   quality 0.5                         Vorbis VBR quality, -0.1 to 1, default 0.5
//   seed 7                              the noise generator's start, default 1
//   layer                               starts a layer; the layers are summed
//     sine|triangle|saw|square F [to G] an oscillator, gliding from F to G Hz
//     noise white|pink                  noise
//     level 0.5                         the layer's gain
//     start 0.1                         when the layer begins (seconds)
//     attack A / hold H / release R [C] envelope: linear rise, hold, fall of curve C (default 2)
//     tremolo RATE DEPTH                amplitude wobble
//     lowpass|highpass|bandpass F [Q]   a biquad filter, applied in order
#include "tools/sound_score.hpp"

#include "qartore/core/hash.hpp"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Wave { None, Sine, Triangle, Saw, Square, White, Pink };
enum class FilterKind { Lowpass, Highpass, Bandpass };

struct Filter {
  FilterKind kind = FilterKind::Lowpass;
  double frequency = 1000.0;
  double q = std::numbers::sqrt2 / 2.0;
};

struct Layer {
  Wave wave = Wave::None;
  double from = 440.0;
  double to = 440.0;
  double level = 1.0;
  double start = 0.0;
  double attack = 0.0;
  double hold = 0.0;
  double release = 0.0;
  double curve = 2.0;
  double tremolo_rate = 0.0;
  double tremolo_depth = 0.0;
  std::vector<Filter> filters;
};

struct Description {
  std::string output;
  long rate = 48000;
  double length = 1.0;
  float quality = 0.5f;
  std::uint64_t seed = 1;
  std::vector<Layer> layers;
};

[[noreturn]] void fail(const fs::path& file, int line, const std::string& what) {
  std::cerr << "sound_synth: " << file.string() << ":" << line << ": " << what << "\n";
  std::exit(1);
}

Description parse(const fs::path& file) {
  std::ifstream in(file);
  if (!in) fail(file, 0, "cannot read");
  Description d;
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    if (auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
    std::istringstream line(text);
    std::string word;
    if (!(line >> word)) continue;
    auto number_arg = [&](double fallback, bool required) {
      double value = fallback;
      if (!(line >> value)) {
        if (required) fail(file, number, "'" + word + "' needs a number");
        line.clear();
      }
      return value;
    };
    auto layer = [&]() -> Layer& {
      if (d.layers.empty()) fail(file, number, "'" + word + "' outside a layer");
      return d.layers.back();
    };
    if (word == "output") {
      line >> d.output;
    } else if (word == "rate") {
      d.rate = static_cast<long>(number_arg(0, true));
    } else if (word == "length") {
      d.length = number_arg(0, true);
    } else if (word == "quality") {
      d.quality = static_cast<float>(number_arg(0, true));
    } else if (word == "seed") {
      d.seed = static_cast<std::uint64_t>(number_arg(0, true));
    } else if (word == "layer") {
      d.layers.emplace_back();
    } else if (word == "sine" || word == "triangle" || word == "saw" || word == "square") {
      Layer& l = layer();
      l.wave = word == "sine" ? Wave::Sine : word == "triangle" ? Wave::Triangle : word == "saw" ? Wave::Saw : Wave::Square;
      l.from = l.to = number_arg(0, true);
      std::string to;
      if (line >> to) {
        if (to != "to") fail(file, number, "expected 'to'");
        l.to = number_arg(0, true);
      }
    } else if (word == "noise") {
      std::string kind;
      line >> kind;
      if (kind != "white" && kind != "pink") fail(file, number, "noise is white or pink");
      layer().wave = kind == "white" ? Wave::White : Wave::Pink;
    } else if (word == "level") {
      layer().level = number_arg(0, true);
    } else if (word == "start") {
      layer().start = number_arg(0, true);
    } else if (word == "attack") {
      layer().attack = number_arg(0, true);
    } else if (word == "hold") {
      layer().hold = number_arg(0, true);
    } else if (word == "release") {
      layer().release = number_arg(0, true);
      layer().curve = number_arg(2.0, false);
    } else if (word == "tremolo") {
      layer().tremolo_rate = number_arg(0, true);
      layer().tremolo_depth = number_arg(0, true);
    } else if (word == "lowpass" || word == "highpass" || word == "bandpass") {
      Filter f;
      f.kind = word == "lowpass" ? FilterKind::Lowpass : word == "highpass" ? FilterKind::Highpass : FilterKind::Bandpass;
      f.frequency = number_arg(0, true);
      f.q = number_arg(f.q, false);
      layer().filters.push_back(f);
    } else {
      fail(file, number, "unknown statement '" + word + "'");
    }
  }
  if (d.output.empty()) fail(file, number, "no output line");
  const fs::path out(d.output);
  if (out.is_absolute() || std::any_of(out.begin(), out.end(), [](const fs::path& p) { return p == ".."; }))
    fail(file, number, "the output must lie inside the output root");
  if (d.rate < 8000 || d.rate > 192000) fail(file, number, "rate out of range");
  if (!(d.length > 0.0 && d.length <= 600.0)) fail(file, number, "length out of range");
  for (const Layer& l : d.layers) {
    if (l.wave == Wave::None) fail(file, number, "a layer without a source");
  }
  return d;
}

// White noise from the synthesiser's generator, and pink from it.
struct Noise {
  sound::Noise source;
  double white() { return source.white(); }
  // Paul Kellet's economical pink filter over white noise.
  double b0 = 0, b1 = 0, b2 = 0;
  double pink() {
    const double w = white();
    b0 = 0.99765 * b0 + w * 0.0990460;
    b1 = 0.96300 * b1 + w * 0.2965164;
    b2 = 0.57000 * b2 + w * 1.0526913;
    return (b0 + b1 + b2 + w * 0.1848) * 0.25;
  }
};

// Direct form I biquad after the RBJ cookbook.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  Biquad(const Filter& f, double rate) {
    const double w = 2.0 * std::numbers::pi * std::min(f.frequency, rate * 0.45) / rate;
    const double alpha = std::sin(w) / (2.0 * f.q);
    const double c = std::cos(w);
    double n0 = 0, n1 = 0, n2 = 0;
    switch (f.kind) {
      case FilterKind::Lowpass: n0 = (1 - c) / 2, n1 = 1 - c, n2 = (1 - c) / 2; break;
      case FilterKind::Highpass: n0 = (1 + c) / 2, n1 = -(1 + c), n2 = (1 + c) / 2; break;
      case FilterKind::Bandpass: n0 = alpha, n1 = 0, n2 = -alpha; break;
    }
    const double a0 = 1 + alpha;
    b0 = n0 / a0, b1 = n1 / a0, b2 = n2 / a0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  }
  double run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

double envelope(const Layer& l, double t) {
  if (t < 0) return 0;
  if (t < l.attack) return t / l.attack;
  t -= l.attack;
  if (t < l.hold) return 1;
  t -= l.hold;
  if (l.release <= 0 || t >= l.release) return l.release <= 0 && l.attack + l.hold <= 0 ? 1 : 0;
  return std::pow(1.0 - t / l.release, l.curve);
}

std::vector<float> render(const Description& d) {
  const auto frames = static_cast<std::size_t>(std::llround(d.length * static_cast<double>(d.rate)));
  std::vector<double> mix(frames, 0.0);
  const double rate = static_cast<double>(d.rate);
  Noise noise{d.seed};
  for (const Layer& l : d.layers) {
    std::vector<Biquad> filters;
    for (const Filter& f : l.filters) filters.emplace_back(f, rate);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / rate - l.start;
      if (t < 0) continue;
      const double progress = std::min(t / d.length, 1.0);
      const double frequency = l.from * std::pow(l.to / l.from, progress);
      double s = 0;
      switch (l.wave) {
        case Wave::Sine: s = std::sin(2 * std::numbers::pi * phase); break;
        case Wave::Triangle: s = 1 - 4 * std::fabs(phase - 0.5); break;
        case Wave::Saw: s = 2 * phase - 1; break;
        case Wave::Square: s = phase < 0.5 ? 1 : -1; break;
        case Wave::White: s = noise.white(); break;
        case Wave::Pink: s = noise.pink(); break;
        case Wave::None: break;
      }
      phase += frequency / rate;
      phase -= std::floor(phase);
      for (Biquad& f : filters) s = f.run(s);
      const double wobble = 1 - l.tremolo_depth * 0.5 * (1 - std::cos(2 * std::numbers::pi * l.tremolo_rate * t));
      mix[i] += s * l.level * envelope(l, t) * wobble;
    }
  }
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<float>(std::clamp(mix[i], -1.0, 1.0));
  return out;
}

// FNV-1a over the samples' bytes, least significant first.
std::uint64_t fnv1a(const std::vector<float>& samples) {
  qartore::core::FnvHasher h(qartore::core::FnvHasher::offset_basis);
  for (float f : samples) {
    const auto bits = std::bit_cast<std::uint32_t>(f);
    for (int b = 0; b < 4; ++b) h.write_u8(static_cast<std::uint8_t>(bits >> (8 * b)));
  }
  return h.finish();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: sound_synth <source root> [<output root>]\n";
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path output_root = argc == 3 ? fs::path(argv[2]) : root;
  std::vector<fs::path> sources;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root / "art" / "audio", error); !error && it != fs::end(it);
       it.increment(error)) {
    if (it->is_regular_file() && (it->path().extension() == ".txt" || it->path().extension() == ".score"))
      sources.push_back(it->path());
  }
  if (error) {
    std::cerr << "sound_synth: cannot list " << (root / "art" / "audio").string() << ": " << error.message() << "\n";
    return 1;
  }
  std::sort(sources.begin(), sources.end());

  // Every source is read first, so a mistake stops the run before any file
  // is written; rendering, the slow part, then runs on several threads.
  struct Job {
    std::string output;
    double quality = 0;
    std::variant<sound::Score, Description> source;
  };
  std::vector<Job> jobs;
  for (const fs::path& source : sources) {
    if (source.extension() == ".score") {
      std::ifstream in(source, std::ios::binary);
      const std::string text(std::istreambuf_iterator<char>(in), {});
      auto score = sound::parse_score(text, source.string());
      if (!score) {
        std::cerr << "sound_synth: " << score.error() << "\n";
        return 1;
      }
      jobs.push_back({score->output, score->quality, std::move(*score)});
    } else {
      Description d = parse(source);
      jobs.push_back({d.output, d.quality, std::move(d)});
    }
  }
  std::vector<std::string> failures(jobs.size());
  std::vector<std::uint64_t> hashes(jobs.size());
  std::atomic<std::size_t> next = 0;
  auto work = [&] {
    for (std::size_t i; (i = next++) < jobs.size();) {
      const Job& job = jobs[i];
      const sound::Rendering rendering =
          job.source.index() == 0
              ? sound::render(std::get<sound::Score>(job.source))
              : sound::Rendering{.rate = std::get<Description>(job.source).rate,
                                 .channels = 1,
                                 .samples = render(std::get<Description>(job.source))};
      hashes[i] = fnv1a(rendering.samples);
      auto bytes = sound::encode_under_ceiling(rendering, job.quality);
      if (!bytes) {
        failures[i] = job.output + ": " + bytes.error();
        continue;
      }
      const fs::path file = output_root / job.output;
      std::error_code made;
      fs::create_directories(file.parent_path(), made);
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
      if (!out) failures[i] = "cannot write " + file.string();
    }
  };
  {
    std::vector<std::jthread> workers;
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned t = 0; t < count; ++t) workers.emplace_back(work);
  }
  // The rendered samples' hashes, kept beside the sources: they show whether
  // a change to the synthesiser changed a sound, whatever the encoder does.
  fs::create_directories(output_root / "art" / "audio", error);
  std::ofstream list(output_root / "art" / "audio" / "samples.fnv", std::ios::binary | std::ios::trunc);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hashes[i]));
    list << hex << "  " << jobs[i].output << "\n";
  }
  int status = list ? 0 : 1;
  if (!list) std::cerr << "sound_synth: cannot write the samples' hashes\n";
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!failures[i].empty()) {
      std::cerr << "sound_synth: " << failures[i] << "\n";
      status = 1;
    } else {
      std::cout << jobs[i].output << "\n";
    }
  }
  return status;
}

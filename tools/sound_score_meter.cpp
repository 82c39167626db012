#include "tools/sound_score_meter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace sound {
namespace {

struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

// The K-weighting's two stages (a high shelf for the head, then the RLB
// high-pass), from their analogue prototypes, so any sample rate gets them;
// at 48 kHz they give the coefficients printed in the recommendation.
std::array<Biquad, 2> k_weighting(long rate) {
  const double fs = static_cast<double>(rate);
  const double shelf_k = std::tan(std::numbers::pi * 1681.974450955533 / fs);
  const double shelf_q = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double s0 = 1.0 + shelf_k / shelf_q + shelf_k * shelf_k;
  const Biquad shelf{(vh + vb * shelf_k / shelf_q + shelf_k * shelf_k) / s0, 2.0 * (shelf_k * shelf_k - vh) / s0,
                     (vh - vb * shelf_k / shelf_q + shelf_k * shelf_k) / s0, 2.0 * (shelf_k * shelf_k - 1.0) / s0,
                     (1.0 - shelf_k / shelf_q + shelf_k * shelf_k) / s0};
  const double pass_k = std::tan(std::numbers::pi * 38.13547087602444 / fs);
  const double pass_q = 0.5003270373238773;
  const double p0 = 1.0 + pass_k / pass_q + pass_k * pass_k;
  const Biquad pass{1.0, -2.0, 1.0, 2.0 * (pass_k * pass_k - 1.0) / p0, (1.0 - pass_k / pass_q + pass_k * pass_k) / p0};
  return {shelf, pass};
}

double lufs(double mean_square) { return -0.691 + 10.0 * std::log10(mean_square); }

}  // namespace

double integrated_loudness(std::span<const float> interleaved, int channels, long rate) {
  if (channels < 1 || rate <= 0) return SILENCE_LUFS;
  const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
  // The weighted energy of every frame, summed over the channels, as a running total.
  std::vector<double> total(frames + 1, 0.0);
  for (int c = 0; c < channels; ++c) {
    auto filters = k_weighting(rate);
    double sum = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
      const double y = filters[1].run(filters[0].run(interleaved[i * channels + c]));
      sum += y * y;
      total[i + 1] += sum;
    }
  }
  const auto block = static_cast<std::size_t>(std::llround(0.4 * static_cast<double>(rate)));
  const auto hop = static_cast<std::size_t>(std::llround(0.1 * static_cast<double>(rate)));
  std::vector<double> blocks;
  if (frames < block) {
    blocks.push_back(total[frames] / static_cast<double>(block));
  } else {
    for (std::size_t start = 0; start + block <= frames; start += hop)
      blocks.push_back((total[start + block] - total[start]) / static_cast<double>(block));
  }
  auto gated_mean = [&](double threshold) {
    double sum = 0.0;
    std::size_t n = 0;
    for (double z : blocks) {
      if (z > 0.0 && lufs(z) > threshold) sum += z, ++n;
    }
    return n == 0 ? 0.0 : sum / static_cast<double>(n);
  };
  const double absolute = gated_mean(SILENCE_LUFS);
  if (absolute <= 0.0) return SILENCE_LUFS;
  const double relative = gated_mean(lufs(absolute) - 10.0);
  return relative <= 0.0 ? SILENCE_LUFS : lufs(relative);
}

double true_peak(std::span<const float> interleaved, int channels) {
  // Three interpolating phases between each pair of samples: Hann-windowed
  // sinc over 16 neighbours, each phase scaled to pass a constant unchanged.
  constexpr int factor = 4, side = 8;
  std::array<std::array<double, 2 * side>, factor> taps{};
  for (int p = 1; p < factor; ++p) {
    double sum = 0.0;
    for (int k = 0; k < 2 * side; ++k) {
      const double t = static_cast<double>(k - side + 1) - static_cast<double>(p) / factor;
      const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
      taps[p][k] = sinc * 0.5 * (1.0 + std::cos(std::numbers::pi * t / side));
      sum += taps[p][k];
    }
    for (double& tap : taps[p]) tap /= sum;
  }
  if (channels < 1) return -std::numeric_limits<double>::infinity();
  const std::size_t n = interleaved.size() / static_cast<std::size_t>(channels);
  // One channel at a time, with silence around it for the taps that reach past its ends.
  std::vector<double> padded(n + 2 * side, 0.0);
  double peak = 0.0;
  for (int c = 0; c < channels; ++c) {
    for (std::size_t i = 0; i < n; ++i) padded[side + i] = interleaved[i * channels + c];
    for (std::size_t i = 0; i + 2 * side <= padded.size(); ++i) {
      const double* x = padded.data() + i;  // x[side - 1] and x[side] lie either side of the points
      peak = std::max(peak, std::fabs(x[side]));
      for (int p = 1; p < factor; ++p) {
        double y = 0.0;
        for (int k = 0; k < 2 * side; ++k) y += taps[p][k] * x[k];
        peak = std::max(peak, std::fabs(y));
      }
    }
  }
  return peak > 0.0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

}  // namespace sound

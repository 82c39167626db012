#include "qartore/render/contrast.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

#include "qartore/render/output_color.hpp"

namespace qartore::render {

namespace {

using Linear = std::array<double, 3>;

using Lab = OkLab;

std::uint8_t to_channel(double linear) {
  const double c = std::clamp(linear, 0.0, 1.0);
  const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::lround(encoded * 255.0));
}

double cube(double x) { return x * x * x; }

// OKLab back to linear sRGB (the inverse of `to_oklab` before the curve).
Linear linear_rgb(Lab lab) {
  const double l = cube(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b);
  const double m = cube(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b);
  const double s = cube(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b);
  return {4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
          -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
          -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s};
}

bool in_gamut(const Linear& rgb) {
  constexpr double slack = 1e-6;
  return std::ranges::all_of(rgb, [](double c) { return c >= -slack && c <= 1.0 + slack; });
}

Color to_color(const Linear& rgb) { return {to_channel(rgb[0]), to_channel(rgb[1]), to_channel(rgb[2])}; }

// The hue of `lab` at lightness `l`, with as much of its chroma as sRGB
// holds there: clipping channels instead would shift the hue.
Color at_lightness(const Lab& lab, double l) {
  const auto with_chroma = [&](double share) { return linear_rgb({l, lab.a * share, lab.b * share}); };
  if (const Linear whole = with_chroma(1.0); in_gamut(whole)) return to_color(whole);
  double inside = 0.0, outside = 1.0;
  for (int i = 0; i < 16; ++i) {
    const double mid = (inside + outside) / 2.0;
    (in_gamut(with_chroma(mid)) ? inside : outside) = mid;
  }
  return to_color(with_chroma(inside));
}

bool reads(Color text, Color back, double ratio) {
  if (contrast_ratio(text, back) < ratio) return false;
  return std::ranges::none_of(std::array{OutputColorMode::Indexed256, OutputColorMode::Ansi16}, [&](auto mode) {
    return map_output_color(text, mode, true) == map_output_color(back, mode, false);
  });
}

struct Found {
  Color color;
  double distance = 0.0;  // in OKLab lightness
};

// The first colour from `lab` towards lightness `end` that reads: coarse
// steps find the first that does (a reduced colour may meet the background's
// on the way, so reading is not known to hold all the way once it starts),
// halving between it and the step before finds the least change. None when
// even `end` does not read.
std::optional<Found> toward(const Lab& lab, double end, Color back, double ratio) {
  if (!reads(at_lightness(lab, end), back, ratio)) return std::nullopt;
  constexpr int steps = 16;
  double before = lab.l;
  for (int k = 1; k <= steps; ++k) {
    const double step = lab.l + (end - lab.l) * k / steps;
    if (!reads(at_lightness(lab, step), back, ratio)) {
      before = step;
      continue;
    }
    double after = step;
    for (int i = 0; i < 10; ++i) {
      const double mid = (before + after) / 2.0;
      (reads(at_lightness(lab, mid), back, ratio) ? after : before) = mid;
    }
    return Found{at_lightness(lab, after), std::abs(after - lab.l)};
  }
  return std::nullopt;
}

Color search(Color text, Color back, double ratio) {
  const Lab lab = to_oklab(text);
  const std::optional<Found> lighter = toward(lab, 1.0, back, ratio);
  const std::optional<Found> darker = toward(lab, 0.0, back, ratio);
  if (lighter && darker) return lighter->distance <= darker->distance ? lighter->color : darker->color;
  if (lighter) return lighter->color;
  if (darker) return darker->color;
  const Color white{255, 255, 255}, black{0, 0, 0};
  return contrast_ratio(white, back) >= contrast_ratio(black, back) ? white : black;
}

// Boards redraw the same few colours every frame while a row flashes.
struct Asked {
  Color text;
  Color back;
  double ratio = 0.0;
  friend bool operator==(const Asked&, const Asked&) = default;
};
struct AskedHash {
  std::size_t operator()(const Asked& a) const noexcept {
    return std::hash<Color>{}(a.text) * 0x9E3779B97F4A7C15ull ^ std::hash<Color>{}(a.back) ^
           std::hash<double>{}(a.ratio);
  }
};
constexpr std::size_t answers_kept = 1024;
thread_local std::unordered_map<Asked, Color, AskedHash> answers;

}  // namespace

double relative_luminance(Color c) {
  return 0.2126 * srgb_to_linear(c.r) + 0.7152 * srgb_to_linear(c.g) + 0.0722 * srgb_to_linear(c.b);
}

double contrast_ratio(Color a, Color b) {
  const double la = relative_luminance(a), lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Color readable_text_color(Color text, Color back, double ratio) {
  if (reads(text, back, ratio)) return text;
  const Asked asked{text, back, ratio};
  if (const auto known = answers.find(asked); known != answers.end()) return known->second;
  if (answers.size() >= answers_kept) answers.clear();
  const Color found = search(text, back, ratio);
  answers.emplace(asked, found);
  return found;
}

Color black_or_white_on(Color back) {
  constexpr Color black{0, 0, 0};
  constexpr Color white{255, 255, 255};
  return contrast_ratio(black, back) >= contrast_ratio(white, back) ? black : white;
}

}  // namespace qartore::render

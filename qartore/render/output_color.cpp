#include "qartore/render/output_color.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "qartore/core/environment.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/json/read.hpp"

namespace qartore::render {
namespace {

constexpr std::array<std::string_view, 3> mode_names{"truecolor", "indexed256", "ansi16"};

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

constexpr std::array<Color, 256> build_xterm256() {
  std::array<Color, 256> table{};
  for (std::size_t i = 0; i < 16; ++i) table[i] = ansi16_palette[i];
  auto level = [](int k) { return static_cast<std::uint8_t>(k == 0 ? 0 : 55 + 40 * k); };
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) table[16 + 36 * r + 6 * g + b] = {level(r), level(g), level(b)};
  for (int i = 0; i < 24; ++i) {
    const auto v = static_cast<std::uint8_t>(8 + 10 * i);
    table[232 + i] = {v, v, v};
  }
  return table;
}

// Built at compile time: the palette is the same for every run, so "built on
// first use" costs nothing and needs no once-only guard.
constexpr std::array<Color, 256> xterm256 = build_xterm256();

constexpr std::uint32_t distance(Color a, Color b) {
  const int dr = int{a.r} - int{b.r};
  const int dg = int{a.g} - int{b.g};
  const int db = int{a.b} - int{b.b};
  return static_cast<std::uint32_t>(dr * dr + dg * dg + db * db);
}

template <std::size_t N>
Color nearest_in(const std::array<Color, N>& palette, Color c) {
  Color best = palette[0];
  std::uint32_t best_distance = distance(c, best);
  for (std::size_t i = 1; i < N; ++i) {
    const std::uint32_t d = distance(c, palette[i]);
    if (d < best_distance) {
      best_distance = d;
      best = palette[i];
    }
  }
  return best;
}

// OKLab, a space in which equal distances look about equally different.
// Plain RGB distance ranks lightness above hue: the cube's dark levels are
// far apart (0, then 95), so a dark green or a felt lay nearer a grey of the
// ramp than any green and a lawn came out grey.
using Lab = OkLab;

double lab_distance(const Lab& x, const Lab& y) {
  const double dl = x.l - y.l;
  const double da = x.a - y.a;
  const double db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

const std::array<Lab, 256>& xterm256_lab() {
  static const std::array<Lab, 256> table = [] {
    std::array<Lab, 256> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = to_oklab(xterm256[i]);
    return out;
  }();
  return table;
}

std::unordered_map<ColorMapKey, Color>& color_cache() {
  thread_local std::unordered_map<ColorMapKey, Color> cache;
  return cache;
}

}  // namespace

std::string_view key(OutputColorMode mode) { return mode_names[static_cast<std::size_t>(mode)]; }

std::optional<OutputColorMode> output_color_mode_from_key(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string k = ascii_lower(text);
  if (k == "truecolor" || k == "truecolour" || k == "24bit" || k == "rgb") return OutputColorMode::Truecolor;
  if (k == "indexed256" || k == "256color" || k == "indexed" || k == "256") return OutputColorMode::Indexed256;
  if (k == "ansi16" || k == "ansi" || k == "16") return OutputColorMode::Ansi16;
  return std::nullopt;
}

OutputColorMode output_color_mode_from_environment(std::string_view term, std::string_view colorterm) {
  const std::string ct = ascii_lower(colorterm);
  if (ct == "truecolor" || ct == "24bit") return OutputColorMode::Truecolor;
  const std::string t = ascii_lower(term);
  if (t.find("truecolor") != std::string::npos || t.find("24bit") != std::string::npos)
    return OutputColorMode::Truecolor;
  if (t.find("256color") != std::string::npos) return OutputColorMode::Indexed256;
  return OutputColorMode::Ansi16;
}

std::optional<std::string> environment_text(const char* name) { return core::environment_value(name); }

OutputColorMode color_mode_from_environment() {
  return output_color_mode_from_environment(environment_text("TERM").value_or(""),
                                            environment_text("COLORTERM").value_or(""));
}

core::DebugRepr debug_repr(OutputColorMode mode) {
  switch (mode) {
    case OutputColorMode::Truecolor: return core::DebugRepr::leaf("Truecolor");
    case OutputColorMode::Indexed256: return core::DebugRepr::leaf("Indexed256");
    case OutputColorMode::Ansi16: return core::DebugRepr::leaf("Ansi16");
  }
  return core::DebugRepr::leaf("Truecolor");
}

json::Result<OutputColorMode> read_output_color_mode(const json::Node& node) {
  auto index = json::read_unit_variant(node, mode_names, "enum OutputColorMode");
  if (!index) return std::unexpected(index.error());
  return all_output_color_modes[*index];
}

json::Value write_output_color_mode(OutputColorMode mode) { return json::Value::string(std::string(key(mode))); }

std::span<const Color, 256> xterm256_table() { return xterm256; }

Color indexed_to_color(std::uint8_t index) { return xterm256[index]; }

std::optional<std::uint8_t> xterm256_index(Color c) {
  for (std::size_t i = 0; i < ansi16_palette.size(); ++i)
    if (ansi16_palette[i] == c) return static_cast<std::uint8_t>(i);
  // The cube and the grey ramp share no colour, and each colour of either
  // appears there once: its index follows from its channels.
  auto cube_level = [](std::uint8_t v) -> int {
    if (v == 0) return 0;
    if (v < 95 || (v - 55) % 40 != 0) return -1;
    return (v - 55) / 40;
  };
  const int r = cube_level(c.r), g = cube_level(c.g), b = cube_level(c.b);
  if (r >= 0 && g >= 0 && b >= 0) return static_cast<std::uint8_t>(16 + 36 * r + 6 * g + b);
  if (c.r == c.g && c.g == c.b && c.r >= 8 && c.r <= 238 && (c.r - 8) % 10 == 0)
    return static_cast<std::uint8_t>(232 + (c.r - 8) / 10);
  return std::nullopt;
}

Color nearest_ansi16(Color c) { return nearest_in(ansi16_palette, c); }

Color nearest_indexed256(Color c) {
  // The first sixteen entries are whatever the terminal's theme makes them
  // (xterm's "dark" green is nearly its bright one), so only a standard colour
  // itself goes out as one; everything else is matched in the cube and the ramp.
  if (std::find(ansi16_palette.begin(), ansi16_palette.end(), c) != ansi16_palette.end()) return c;
  const Lab target = to_oklab(c);
  const std::array<Lab, 256>& lab = xterm256_lab();
  std::size_t best = ansi16_palette.size();
  double best_distance = lab_distance(target, lab[best]);
  for (std::size_t i = best + 1; i < lab.size(); ++i) {
    const double d = lab_distance(target, lab[i]);
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return xterm256[best];
}

std::optional<Color> map_output_color(std::optional<Color> color, OutputColorMode mode, bool foreground) {
  if (!color || mode == OutputColorMode::Truecolor) return color;
  const ColorMapKey k{foreground, mode, color->r, color->g, color->b};
  auto& cache = color_cache();
  if (auto hit = cache.find(k); hit != cache.end()) return hit->second;
  const Color reduced = mode == OutputColorMode::Ansi16 ? nearest_ansi16(*color) : nearest_indexed256(*color);
  if (cache.size() >= color_cache_capacity) cache.clear();
  cache.emplace(k, reduced);
  return reduced;
}

std::size_t color_cache_size() { return color_cache().size(); }

}  // namespace qartore::render

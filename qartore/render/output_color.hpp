// The colour depth a terminal shows and the reduction of RGB colours to it.
// Frames stay in full RGB; colours are reduced only where they leave the
// engine (terminal writer, window rasteriser, sprites loaded for a mode).
//   OutputColorMode        truecolor, indexed256, ansi16; keys, JSON, detection
//   palettes               ansi16_palette, xterm256_table, indexed_to_color
//   nearest search         nearest_ansi16, nearest_indexed256
//   map_output_color       reduction through this thread's bounded cache
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "qartore/core/debug.hpp"
#include "qartore/json/error.hpp"
#include "qartore/json/value.hpp"
#include "qartore/render/color.hpp"

namespace qartore::json {
class Node;
}

namespace qartore::render {

enum class OutputColorMode : std::uint8_t { Truecolor, Indexed256, Ansi16 };

inline constexpr std::array<OutputColorMode, 3> all_output_color_modes{
    OutputColorMode::Truecolor, OutputColorMode::Indexed256, OutputColorMode::Ansi16};

// The JSON name: "truecolor", "indexed256", "ansi16".
std::string_view key(OutputColorMode mode);

// A setting key, ASCII case folded, with aliases ("24bit", "256", "ansi", ...);
// none for the empty text and anything unrecognised. Nothing is trimmed.
std::optional<OutputColorMode> output_color_mode_from_key(std::string_view text);

// The mode that the terminal's "TERM" and "COLORTERM" values suggest; ansi16
// when they say nothing more.
OutputColorMode output_color_mode_from_environment(std::string_view term, std::string_view colorterm);

// `output_color_mode_from_environment` of this process's "TERM" and
// "COLORTERM"; an unset or non-UTF-8 variable counts as empty.
OutputColorMode color_mode_from_environment();

// The mode of the terminal on standard output. On POSIX it is
// `color_mode_from_environment`. On Windows it is what the console does,
// since Windows sets neither variable: truecolor for a console that draws
// escape sequences (Windows 10's console, Windows Terminal), ansi16 for one
// told through its own calls; the variables count only where standard
// output is no console. Asked of the console once per process.
OutputColorMode detect_terminal_color_mode();

// The value of an environment variable when it is set and is text (read
// wide on Windows).
std::optional<std::string> environment_text(const char* name);

core::DebugRepr debug_repr(OutputColorMode mode);

// JSON: exactly one of the three names (case-sensitive), or an object whose
// one member is a name holding null; errors expect "enum OutputColorMode".
json::Result<OutputColorMode> read_output_color_mode(const json::Node& node);
json::Value write_output_color_mode(OutputColorMode mode);

// The 16 standard terminal colours, by the terminal's colour index.
inline constexpr std::array<Color, 16> ansi16_palette{{
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},   {128, 0, 128},
    {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
}};

// The xterm 256-colour palette: the 16 standard colours, the 6x6x6 cube
// (levels 0, 95, 135, 175, 215, 255) and the grey ramp 8..238.
std::span<const Color, 256> xterm256_table();
Color indexed_to_color(std::uint8_t index);
// The lowest palette index that holds exactly this colour, or none.
std::optional<std::uint8_t> xterm256_index(Color c);

// The palette colour nearest by unweighted squared RGB distance; on a tie the
// lower palette index wins.
Color nearest_ansi16(Color c);
// A standard colour itself; any other colour the entry of the cube or the
// grey ramp nearest in OKLab, so that it keeps its hue where the cube is
// coarse (a dark green stays green rather than a grey of the ramp); on a tie
// the lower palette index wins.
Color nearest_indexed256(Color c);

// The colour as `mode` shows it; none stays none. `foreground` keeps
// foreground and background reductions apart in the cache only.
std::optional<Color> map_output_color(std::optional<Color> color, OutputColorMode mode, bool foreground);

// The key of the per-thread reduction cache.
struct ColorMapKey {
  bool foreground = false;
  OutputColorMode mode = OutputColorMode::Truecolor;
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend constexpr bool operator==(const ColorMapKey&, const ColorMapKey&) = default;
};

// The reduction cache holds at most this many entries per thread; a full
// cache is emptied and refilled, so memory stays bounded whatever colours a
// long run produces.
inline constexpr std::size_t color_cache_capacity = 1u << 16;
// The number of entries in this thread's reduction cache.
std::size_t color_cache_size();

}  // namespace qartore::render

template <>
struct std::hash<qartore::render::ColorMapKey> {
  std::size_t operator()(const qartore::render::ColorMapKey& k) const noexcept {
    const std::uint64_t packed = (std::uint64_t{k.foreground} << 26) | (std::uint64_t{static_cast<std::uint8_t>(k.mode)} << 24) |
                                 (std::uint64_t{k.r} << 16) | (std::uint64_t{k.g} << 8) | k.b;
    return static_cast<std::size_t>(packed * 0x9e3779b97f4a7c15ull >> 16);
  }
};

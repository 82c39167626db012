/*
 * Picks the glyph of a flat or scales cell by table lookup: the sides of its two neighbours choose
 * row and column, and its heading one of the four glyphs there. Both tables go through one lookup,
 * which holds only while rows, columns and glyph arrays follow the numeric order of `Direction2`,
 * with none in fifth place. A scales entry carries two forms, and the cell's index decides between
 * them after the lookup.
 */
#include "qarto/skins/geometry.hpp"

#include <array>
#include <cstddef>
#include <optional>

namespace qarto::skins {

namespace {

// One table entry: a glyph per heading (up, down, left, right).
template <typename T>
struct ByHeading {
  std::array<T, 4> glyphs;
};

template <typename T>
constexpr ByHeading<T> same(T glyph) {
  return {{glyph, glyph, glyph, glyph}};
}
// For entries lacking a neighbour, where the sides alone don't settle which way the band runs.
template <typename T>
constexpr ByHeading<T> turn(T up, T down, T left, T right) {
  return {{up, down, left, right}};
}

// Rows by the head-side neighbour, columns by the tail-side one, each in the
// order up, down, left, right, none.
template <typename T>
using BandTable = std::array<std::array<ByHeading<T>, 5>, 5>;

using G = std::string_view;

// A missing side is filled from the heading: the head side becomes the heading, the tail side its
// opposite. Row up, column none, heading left thus repeats "█▄" from row up, column right, so a
// changed glyph has to change in those copies as well.
constexpr BandTable<G> flat_table{{
    {{same<G>("▀▀"), same<G>("█ "), same<G>("▀ "), same<G>("█▄"), turn<G>("█ ", "▀▀", "█▄", "▀ ")}},
    {{same<G>(" █"), same<G>("▄▄"), same<G>("▀█"), same<G>(" ▄"), turn<G>("▄▄", " █", " ▄", "▀█")}},
    {{same<G>("▄█"), same<G>("▄ "), same<G>("█ "), same<G>("▄▄"), turn<G>("▄ ", "▄█", "▄▄", "█ ")}},
    {{same<G>(" ▀"), same<G>("█▀"), same<G>("▀▀"), same<G>(" █"), turn<G>("█▀", " ▀", " █", "▀▀")}},
    {{turn<G>("▀▀", " █", "▄█", " ▀"), turn<G>("█ ", "▄▄", "▄ ", "█▀"), turn<G>("▀ ", "▀█", "█ ", "▀▀"),
      turn<G>("█▄", " ▄", "▄▄", " █"), turn<G>("█ ", " █", "▄▄", "▀▀")}},
}};

// A scales glyph and its denser form.
struct Dots {
  std::string_view normal;
  std::string_view dense;
};
using D = Dots;

constexpr BandTable<D> scales_table{{
    {{same<D>({"⠉⠉", "⠛⠉"}), same<D>({"⡇ ", "⣧ "}), same<D>({"⠁ ", "⠉ "}), same<D>({"⣇⣀", "⣿⣀"}),
      turn<D>({"⡇ ", "⣧ "}, {"⠉⠉", "⠛⠉"}, {"⣇⣀", "⣿⣀"}, {"⠁ ", "⠉ "})}},
    {{same<D>({" ⢸", " ⢻"}), same<D>({"⣀⣀", "⣤⣀"}), same<D>({"⠉⢹", "⠛⢻"}), same<D>({" ⢀", " ⣀"}),
      turn<D>({"⣀⣀", "⣤⣀"}, {" ⢸", " ⢻"}, {" ⢀", " ⣀"}, {"⠉⢹", "⠛⢻"})}},
    {{same<D>({"⣀⣸", "⣀⣿"}), same<D>({"⡀ ", "⣀ "}), same<D>({"⡇ ", "⣧ "}), same<D>({"⣀⣀", "⣤⣀"}),
      turn<D>({"⡀ ", "⣀ "}, {"⣀⣸", "⣀⣿"}, {"⣀⣀", "⣤⣀"}, {"⡇ ", "⣧ "})}},
    {{same<D>({" ⠈", " ⠉"}), same<D>({"⡏⠉", "⣿⠉"}), same<D>({"⠉⠉", "⠛⠉"}), same<D>({" ⢸", " ⢻"}),
      turn<D>({"⡏⠉", "⣿⠉"}, {" ⠈", " ⠉"}, {" ⢸", " ⢻"}, {"⠉⠉", "⠛⠉"})}},
    {{turn<D>({"⠉⠉", "⠛⠉"}, {" ⢸", " ⢻"}, {"⣀⣸", "⣀⣿"}, {" ⠈", " ⠉"}),
      turn<D>({"⡇ ", "⣧ "}, {"⣀⣀", "⣤⣀"}, {"⡀ ", "⣀ "}, {"⡏⠉", "⣿⠉"}),
      turn<D>({"⠁ ", "⠉ "}, {"⠉⢹", "⠛⢻"}, {"⡇ ", "⣧ "}, {"⠉⠉", "⠛⠉"}),
      turn<D>({"⣇⣀", "⣿⣀"}, {" ⢀", " ⣀"}, {"⣀⣀", "⣤⣀"}, {" ⢸", " ⢻"}),
      turn<D>({"⡇ ", "⣧ "}, {" ⢸", " ⢻"}, {"⣀⣀", "⣤⣀"}, {"⠉⠉", "⠛⠉"})}},
}};

constexpr std::size_t side(const std::optional<Direction2>& d) { return d ? static_cast<std::size_t>(*d) : 4; }

template <typename T>
T band_entry(const BandTable<T>& table, const SnakeCellContext& c) {
  // A straight run upward reads row 0 (up), column 1 (down): the left-hand bar "█ ".
  return table[side(c.toward_head)][side(c.toward_tail)].glyphs[static_cast<std::size_t>(c.heading)];
}

}  // namespace

std::string_view flat_glyph(const SnakeCellContext& context) { return band_entry(flat_table, context); }

std::string_view scales_glyph(const SnakeCellContext& context) {
  const Dots dots = band_entry(scales_table, context);
  // Counted from the head, cells 2, 5, 8 and so on are the dense ones.
  return context.index % 3 == 2 ? dots.dense : dots.normal;
}

}  // namespace qarto::skins

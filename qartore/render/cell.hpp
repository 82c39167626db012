// One terminal cell and a partial change to one cell.
//   Cell        glyph, optional foreground and background, depth, modifier
//   ColorWrite  keep, clear or set one colour channel
//   CellWrite   per channel: keep or replace; every drawing ends in
//               Buffer::apply_write of these
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "qartore/core/debug.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/render/modifier.hpp"

namespace qartore::render {

struct Cell {
  Glyph glyph;
  std::optional<Color> fg;
  std::optional<Color> bg;
  std::int32_t depth = 0;
  Modifier modifier;

  // A Narrow (or Wide) cell with the given text, colours and depth and no
  // modifier flags; the text is not measured.
  static Cell narrow(std::string_view text, std::optional<Color> fg, std::optional<Color> bg,
                     std::int32_t depth) {
    return Cell{Glyph::narrow(text), fg, bg, depth, Modifier()};
  }
  static Cell wide(std::string_view text, std::optional<Color> fg, std::optional<Color> bg,
                   std::int32_t depth) {
    return Cell{Glyph::wide(text), fg, bg, depth, Modifier()};
  }

  // Narrow or Wide glyph, or a colour: the cell paints something.
  bool has_content() const { return glyph.has_text() || fg || bg; }

  // What the terminal shows: everything but the depth.
  bool visual_eq(const Cell& other) const {
    return glyph == other.glyph && fg == other.fg && bg == other.bg && modifier == other.modifier;
  }
  // Full equality, the depth included; the cheap fields go first.
  friend bool operator==(const Cell& a, const Cell& b) { return a.depth == b.depth && a.visual_eq(b); }
};

// Cells are plain memory: buffers copy, fill and drop them without a call
// per cell.
static_assert(std::is_trivially_copyable_v<Cell> && sizeof(Cell) == 32);

core::DebugRepr debug_repr(const Cell& c);

// A three-way change of one colour channel.
class ColorWrite {
 public:
  enum class Op : std::uint8_t { Keep, Clear, Set };

  constexpr ColorWrite() = default;
  static constexpr ColorWrite keep() { return ColorWrite(); }
  static constexpr ColorWrite clear() { return ColorWrite(Op::Clear, Color{}); }
  static constexpr ColorWrite set(Color c) { return ColorWrite(Op::Set, c); }
  // Set to the colour when there is one, else keep.
  static constexpr ColorWrite set_or_keep(std::optional<Color> c) { return c ? set(*c) : keep(); }

  constexpr Op op() const { return op_; }
  constexpr bool is_keep() const { return op_ == Op::Keep; }
  // The colour of a Set; black otherwise.
  constexpr Color color() const { return color_; }

  constexpr void apply_to(std::optional<Color>& channel) const {
    if (op_ == Op::Clear) channel.reset();
    if (op_ == Op::Set) channel = color_;
  }

  friend constexpr bool operator==(const ColorWrite& a, const ColorWrite& b) {
    return a.op_ == b.op_ && (a.op_ != Op::Set || a.color_ == b.color_);
  }

 private:
  constexpr ColorWrite(Op op, Color c) : color_(c), op_(op) {}
  Color color_{};
  Op op_ = Op::Keep;
};

core::DebugRepr debug_repr(const ColorWrite& w);

struct CellWrite {
  // None keeps the glyph; Empty clears it; Narrow or Wide places it; a
  // Continuation makes the whole write do nothing.
  std::optional<Glyph> glyph;
  ColorWrite fg;
  ColorWrite bg;
  std::optional<std::int32_t> depth;
  // Replaces the whole flag set (no merge).
  std::optional<Modifier> modifier;

  // The write that puts `cell` into a buffer at `depth`: it never clears a
  // glyph or a colour; a cell without content gives a write that keeps all.
  static CellWrite from_cell(const Cell& cell, std::int32_t depth);
  static CellWrite from_cell(Cell&& cell, std::int32_t depth);

  friend bool operator==(const CellWrite&, const CellWrite&) = default;
};

core::DebugRepr debug_repr(const CellWrite& w);

}  // namespace qartore::render

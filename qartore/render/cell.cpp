/*
 * Turns whole cells into partial writes that cannot erase what lies beneath, and gives cells and
 * writes their debug form. Both from_cell overloads run through one template, so copied and moved
 * cells follow the same channel rules.
 */
#include "qartore/render/cell.hpp"

#include <utility>

namespace qartore::render {

namespace {

template <typename C>
CellWrite write_from_cell(C&& cell, std::int32_t depth) {
  CellWrite w;
  // Taken before the glyph may be moved out, since has_content reads the glyph.
  const bool content = cell.has_content();
  // An Empty or Continuation glyph leaves the write's glyph unset, so the one already in the
  // buffer stays.
  if (cell.glyph.has_text()) w.glyph = std::forward<C>(cell).glyph;
  w.fg = ColorWrite::set_or_keep(cell.fg);
  w.bg = ColorWrite::set_or_keep(cell.bg);
  // The depth comes from the caller, not from cell.depth. A background alone is enough to write
  // depth and modifier; modifier flags without glyph or colour write nothing.
  if (content) {
    w.depth = depth;
    w.modifier = cell.modifier;
  }
  return w;
}

}  // namespace

CellWrite CellWrite::from_cell(const Cell& cell, std::int32_t depth) { return write_from_cell(cell, depth); }
CellWrite CellWrite::from_cell(Cell&& cell, std::int32_t depth) { return write_from_cell(std::move(cell), depth); }

core::DebugRepr debug_repr(const Cell& c) {
  return core::DebugRepr::record("Cell", {core::debug_field("glyph", c.glyph), core::debug_field("fg", c.fg),
                                          core::debug_field("bg", c.bg), core::debug_field("depth", c.depth),
                                          core::debug_field("modifier", c.modifier)});
}

core::DebugRepr debug_repr(const ColorWrite& w) {
  switch (w.op()) {
    case ColorWrite::Op::Keep:
      return core::DebugRepr::leaf("Keep");
    case ColorWrite::Op::Clear:
      return core::DebugRepr::leaf("Clear");
    case ColorWrite::Op::Set:
      return core::DebugRepr::tuple("Set", {debug_repr(w.color())});
  }
  return core::DebugRepr::leaf("Keep");
}

core::DebugRepr debug_repr(const CellWrite& w) {
  return core::DebugRepr::record("CellWrite", {core::debug_field("glyph", w.glyph), core::debug_field("fg", w.fg),
                                               core::debug_field("bg", w.bg), core::debug_field("depth", w.depth),
                                               core::debug_field("modifier", w.modifier)});
}

}  // namespace qartore::render

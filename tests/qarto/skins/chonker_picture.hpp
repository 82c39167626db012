// Chonker drawings as text: the glyph rows of frame_rows, then one colour
// letter per cell for the foreground and for the background.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "qarto/skins/chonker.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace qarto::skins::testing {

// "." none, "?" a colour not listed.
inline char colour_letter(std::optional<Color> c) {
  if (!c) return '.';
  const std::pair<Color, char> letters[] = {
      {{255, 0, 0}, 'R'},   {{128, 0, 0}, 'r'},   {{77, 0, 0}, 'c'},   {{0, 0, 255}, 'U'},  {{0, 0, 128}, 'u'},
      {eye_white, 'W'},     {pupil_color, 'P'},   {tongue_color, 'T'}, {bone_color, 'B'},   {bone_shadow, 's'},
      {flash_color, 'F'},   {{0, 0, 0}, 'K'},     {classic_green, 'C'}, {sausage_brown, 'S'},
  };
  for (const auto& [colour, letter] : letters)
    if (*c == colour) return letter;
  return '?';
}

struct Picture {
  std::vector<std::string> glyphs;
  std::vector<std::string> fg;
  std::vector<std::string> bg;
  friend bool operator==(const Picture&, const Picture&) = default;
};

inline void PrintTo(const Picture& p, std::ostream* os) {
  const auto rows = [os](const char* name, const std::vector<std::string>& lines) {
    *os << "\n  " << name << ":\n";
    for (const std::string& line : lines) *os << "      \"" << line << "\",\n";
  };
  rows("glyphs", p.glyphs);
  rows("fg", p.fg);
  rows("bg", p.bg);
}

inline Picture picture(const qartore::render::Buffer& buffer) {
  Picture p{qartore::render::frame_rows(buffer), {}, {}};
  for (std::int32_t y = 0; y < buffer.height(); ++y) {
    std::string fg;
    std::string bg;
    for (const qartore::render::Cell& cell : buffer.row(y)) {
      fg += colour_letter(cell.fg);
      bg += colour_letter(cell.bg);
    }
    p.fg.push_back(std::move(fg));
    p.bg.push_back(std::move(bg));
  }
  return p;
}

// The chonker drawn on a grid of the given size in pixels, turned into cells,
// with its face.
inline Picture draw(const Chonker& chonker, std::int32_t width, std::int32_t height) {
  std::optional<qartore::render::PixelGrid> grid = qartore::render::PixelGrid::make(width, height);
  if (!grid) return {};
  chonker.render_into(*grid);
  qartore::render::Buffer buffer = grid->to_buffer();
  chonker.overlay_face(buffer);
  return picture(buffer);
}

}  // namespace qarto::skins::testing

// The wide snake renderer: one snake drawn as a smooth, shaded body on a
// half-block pixel canvas, with a face, blinking eyes, a flicking tongue, a
// flash colour and a skeleton look. Thin snakes at the normal scale fall back
// to their skin's cell glyphs, stamped into the canvas.
//
// Callers make a PixelGrid, call `render_into`, turn the grid into a Buffer,
// then call `overlay_face`, and hang accessories at
// `head_mount_with_setback`; `render_to_buffer` does all of that on a canvas
// fitted around the snake. Cells are in cell units, one unit `scale` pixels on
// both axes (2 in every caller: a cell is two columns and one row); buffer
// positions are pixel x and pixel y / 2.
//   Chonker            the snake to draw, and every drawing step
//   ChonkerBuffer      a drawing with the world cell of its top-left corner
//   chonker colours    flash, eyes, tongue, bones
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qartore/core/direction.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/render/buffer.hpp"
#include "qartore/render/color.hpp"
#include "qartore/render/pixel.hpp"
#include "qarto/skins/body.hpp"
#include "qarto/skins/skin.hpp"

namespace qarto::skins {

inline constexpr Color flash_color{255, 255, 100};
inline constexpr Color eye_white{245, 245, 250};
inline constexpr Color pupil_color{40, 40, 95};
inline constexpr Color tongue_color{228, 70, 90};
inline constexpr Color bone_color{236, 234, 222};
inline constexpr Color bone_shadow{14, 14, 16};  // also the eye sockets
// The dim colour is scaled by this for a closed eye's line.
inline constexpr float closed_eye_factor = 0.6f;

struct ChonkerBuffer {
  qartore::render::Buffer buffer;
  Vec2i origin;  // the world cell of the buffer's top-left corner
};

// A value the caller fills for one drawing. It keeps its own cells and widths:
// a chonker is handed around and kept (made by one function, drawn by
// another), and one that only viewed its caller's lists would read them after
// they are gone.
struct Chonker {
  std::optional<std::vector<std::int32_t>> segment_widths;  // one per segment, head first
  std::vector<Vec2i> cells;                                 // head first
  SnakeAppearance appearance;
  float nose = 0.0f;
  float width = 1.0f;
  float length = 0.0f;
  float scale = 2.0f;
  bool taper = false;
  float tail_width = 0.0f;
  float taper_trim = 0.0f;
  bool tongue_out = false;
  float tongue_phase = 0.0f;  // the tongue's length follows sin(π · phase)
  bool eyes_closed = false;
  bool skeleton = false;  // drawn as bones
  bool flash = false;     // drawn in the flash colour
  Direction2 heading = Direction2::Right;
  bool cell_aligned = true;

  // The body spec every drawing step builds from these fields. It views this
  // chonker's cells and widths, so a temporary chonker gives none.
  SnakeBodySpec body_spec() const&;
  SnakeBodySpec body_spec() const&& = delete;

  // Draws the snake: stamped glyphs for a thin snake at scale 2 (its head
  // left to `overlay_face`, except for classic and sausage), else the ribbon
  // body, living or as bones, with eyes and tongue. Nothing without cells.
  void render_into(qartore::render::PixelGrid& grid) const;
  // The textured body and its head disc only.
  void render_body_into(qartore::render::PixelGrid& grid) const;
  // The face cells of a snake 1 to 4 cells wide at scale 2 (not classic or
  // sausage), written into the buffer made from the grid.
  void overlay_face(qartore::render::Buffer& buffer) const;

  // The mouth, in cell units, and the direction it faces.
  std::optional<HeadPose> mouth_pose() const;
  // Where head accessories attach, as a buffer position (column, row): the
  // head moved back by `setback` cells against the heading.
  std::optional<Vec2f> head_mount_with_setback(float setback) const;
  // The mount with the setback `width` for sausage, 0 for the other skins.
  std::optional<Vec2f> head_mount() const;
  std::optional<HeadPose> head_pose() const;

  // The shade and body colours: the flash colour while flashing.
  Color dim() const;
  Color bright() const;

  // The snake, its cells in world coordinates, drawn on a canvas fitted
  // around it with its face. None without cells, for a scale not above 0,
  // and for a canvas too large for a buffer.
  std::optional<ChonkerBuffer> render_to_buffer() const;
};

}  // namespace qarto::skins

// Shows every snake skin, colour scheme, width and pose in the terminal,
// through the engine's terminal writer, for looking at them by eye:
//   skin_gallery [cells|wide|poses] [--colors truecolor|256|16]
// "cells" draws the thin snakes cell by cell in all eight schemes, primary
// and inverted; "wide" draws every skin at widths 1 to 4; "poses" shows
// headings, blinking, tongues, flash, skeletons, tapers and posed snakes.
// Without --colors the terminal's environment chooses the colour depth.
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qartore/render/builder.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/terminal.hpp"
#include "qarto/skins/chonker.hpp"
#include "qarto/skins/posed.hpp"

using namespace qarto::skins;
using qartore::render::Buffer;
using qartore::render::BufferBuilder;
using qartore::render::OutputColorMode;
using qartore::render::TextStyle;

namespace {

// A page as large as what is drawn on it: the drawing is kept, and the
// buffer made at the end to the size the drawing reaches.
class Page {
 public:
  void write_text(std::int32_t x, std::int32_t y, std::string_view text, const TextStyle& style) {
    reach(x + qartore::render::text_columns(text), y + 1);
    drawing_.emplace_back(Text{{x, y}, std::string(text), style});
  }
  void blit(const Buffer& buffer, Vec2i at) {
    reach(at.x + buffer.width(), at.y + buffer.height());
    drawing_.emplace_back(Blit{buffer, at});
  }
  // Draws everything again, in the order it came, onto a buffer of its size.
  std::expected<Buffer, qartore::render::BufferError> finish() && {
    auto page = BufferBuilder::make(std::max(width_, 1), std::max(height_, 1));
    if (!page) return std::unexpected(page.error());
    for (const auto& step : drawing_) {
      if (const auto* t = std::get_if<Text>(&step)) page->write_text(t->at.x, t->at.y, t->text, t->style);
      else if (const auto* b = std::get_if<Blit>(&step)) page->blit(b->buffer, b->at);
    }
    return std::move(*page).into_buffer();
  }

 private:
  struct Text {
    Vec2i at;
    std::string text;
    TextStyle style;
  };
  struct Blit {
    Buffer buffer;
    Vec2i at;
  };
  void reach(std::int32_t right, std::int32_t bottom) {
    width_ = std::max(width_, right);
    height_ = std::max(height_, bottom);
  }
  std::vector<std::variant<Text, Blit>> drawing_;
  std::int32_t width_ = 0, height_ = 0;
};

constexpr Color label_color{200, 200, 200};
constexpr Color title_color{255, 255, 160};

void label(Page& page, std::int32_t x, std::int32_t y, std::string_view text, Color color = label_color) {
  page.write_text(x, y, text, TextStyle{color, std::nullopt, 0, {}});
}

// A trail from a head cell and the steps toward the tail.
std::vector<Vec2i> trail(Vec2i head, std::span<const std::pair<Direction2, int>> runs) {
  std::vector<Vec2i> cells{head};
  for (const auto& [direction, n] : runs)
    for (int i = 0; i < n; ++i) cells.push_back(cells.back() + qartore::core::step(direction));
  return cells;
}

// --- cells: the world's thin snakes, one cell glyph each --------------------------

// A U of eleven cells, head top right heading right: both straight runs, a
// climb and two corners, with a clear row inside so the shape reads.
std::vector<Vec2i> u_turn(Vec2i at) {
  using enum Direction2;
  const std::pair<Direction2, int> runs[] = {{Left, 4}, {Down, 2}, {Right, 4}};
  return trail({at.x + 4, at.y}, runs);
}

// The colour depth drawn for: in 16 colours the skins choose their own pairs,
// as the game draws them.
OutputColorMode drawn_mode = OutputColorMode::Truecolor;

void draw_cells(Page& page, SnakeAppearance look, std::span<const Vec2i> cells, std::uint64_t tick) {
  look.color_mode = drawn_mode;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    SnakeCellContext context = trail_cell_context(cells, i, cells.size(), Direction2::Right);
    context.tick = tick;
    const SnakeCellLook cell = look.cell(context);
    page.write_text(2 * cells[i].x, cells[i].y, cell.text, TextStyle{cell.fg, cell.bg, 0, {}});
  }
}

void cells_page(Page& page) {
  label(page, 0, 0, "Thin snakes, cell by cell: schemes 0 to 7, then the same inverted", title_color);
  for (std::size_t s = 0; s < skin_names.size(); ++s) {
    const std::int32_t y = 2 + 4 * static_cast<std::int32_t>(s);
    label(page, 0, y + 1, skin_names[s].name);
    for (std::uint64_t v = 0; v < 16; ++v) {
      const std::int32_t x = 5 + 6 * static_cast<std::int32_t>(v) + (v >= 8 ? 1 : 0);
      // Every fourth snake blinks.
      draw_cells(page, {v % 8, skin_names[s].skin, v >= 8}, u_turn({x, y}), v % 4 == 3 ? 0 : 10);
    }
  }
}

// --- wide: the pixel bodies ----------------------------------------------------------

void place(Page& page, const Chonker& chonker) {
  const std::optional<ChonkerBuffer> drawn = chonker.render_to_buffer();
  if (!drawn) return;
  page.blit(drawn->buffer, {2 * drawn->origin.x, drawn->origin.y});
}

Chonker chonker_of(std::span<const Vec2i> cells, SnakeAppearance look, float width) {
  Chonker c;
  c.cells.assign(cells.begin(), cells.end());
  c.appearance = look;
  c.appearance.color_mode = drawn_mode;
  c.width = width;
  c.length = static_cast<float>(cells.size()) - 1.0f;
  return c;
}

// A hook: the head run to the right, a drop of `drop` cells, a short run back.
std::vector<Vec2i> hook(Vec2i head, int drop) {
  using enum Direction2;
  const std::pair<Direction2, int> runs[] = {{Left, 5}, {Down, drop}, {Right, 3}};
  return trail(head, runs);
}

void wide_page(Page& page) {
  label(page, 0, 0, "Wide snakes: every skin at widths 1 to 4", title_color);
  std::int32_t y = 3;
  for (const int width : {1, 2, 3, 4}) {
    label(page, 0, y, fmt::format("w{}", width));
    for (std::size_t s = 0; s < skin_names.size(); ++s) {
      const std::int32_t x = 4 + 9 * static_cast<std::int32_t>(s);
      if (width == 1) label(page, 2 * (x - 1), 1, skin_names[s].name);
      const std::vector<Vec2i> cells = hook({x + 5, y}, width + 1);
      place(page, chonker_of(cells, {s, skin_names[s].skin, width % 2 == 0}, static_cast<float>(width)));
    }
    y += 2 * width + 4;
  }
}

// --- poses: headings, face, tongue, flash, skeleton, tapers, posed snakes ---------------

// A snake of `n` cells whose head is at `head`, travelling along `heading`.
std::vector<Vec2i> straight(Vec2i head, Direction2 heading, int n) {
  const std::pair<Direction2, int> runs[] = {{opposite(heading), n - 1}};
  return trail(head, runs);
}

void poses_page(Page& page) {
  label(page, 0, 0, "Poses: headings, blink, tongue, flash, skeleton, taper, segments, portraits", title_color);
  const SnakeAppearance scales{2, SnakeSkin::Scales, false};
  // Headings for widths 1, 2 and 4, then closed eyes, flash and the skeleton.
  std::int32_t y = 3;
  for (const int width : {1, 2, 4}) {
    label(page, 0, y, fmt::format("w{}", width));
    std::int32_t x = 4;
    const std::int32_t step = width + 6;
    for (const Direction2 heading : qartore::core::all_directions) {
      const Vec2i head = heading == Direction2::Left   ? Vec2i{x, y + 2}
                         : heading == Direction2::Up ? Vec2i{x + 2, y}
                         : heading == Direction2::Down ? Vec2i{x + 2, y + 4}
                                                       : Vec2i{x + 4, y + 2};
      const std::vector<Vec2i> cells = straight(head, heading, 5);
      Chonker c = chonker_of(cells, scales, static_cast<float>(width));
      c.heading = heading;
      c.tongue_out = true;
      c.tongue_phase = 0.5f;
      place(page, c);
      x += step;
    }
    const std::vector<Vec2i> cells = hook({x + 5, y}, width + 1);
    for (const int look : {0, 1, 2}) {
      const std::vector<Vec2i> shifted = hook({x + 5 + 9 * look, y}, width + 1);
      Chonker c = chonker_of(shifted, scales, static_cast<float>(width));
      c.eyes_closed = look == 0;
      c.flash = look == 1;
      c.skeleton = look == 2;
      place(page, c);
    }
    if (width == 1) {
      label(page, 2 * 4, 1, "up, down, left, right (tongue out)");
      label(page, 2 * x, 1, "eyes closed, flash, skeleton");
    }
    y += width + 9;
  }

  // Tongue phases, a taper, segment widths and the sausage's skeleton.
  label(page, 0, y + 1, "w5");
  std::int32_t x = 4;
  for (const float phase : {0.1f, 0.3f, 0.5f}) {
    const std::vector<Vec2i> cells = straight({x + 6, y + 2}, Direction2::Right, 7);
    Chonker c = chonker_of(cells, {5, SnakeSkin::Triangle, false}, 5.0f);
    c.tongue_out = true;
    c.tongue_phase = phase;
    place(page, c);
    x += 13;
  }
  const std::vector<Vec2i> long_snake = hook({x + 8, y + 1}, 4);
  Chonker tapered = chonker_of(long_snake, {0, SnakeSkin::Stripes, false}, 5.0f);
  tapered.taper = true;
  tapered.tail_width = 1.5f;
  tapered.taper_trim = 6.0f;
  place(page, tapered);
  x += 13;
  const std::vector<std::int32_t> widths{3, 4, 5, 6, 5, 4, 3, 2, 2, 2, 2, 2, 2};
  const std::vector<Vec2i> segmented_cells = hook({x + 8, y + 1}, 4);
  Chonker segmented = chonker_of(segmented_cells, {4, SnakeSkin::Blocks, false}, 3.0f);
  segmented.segment_widths = widths;
  place(page, segmented);
  x += 13;
  const std::vector<Vec2i> sausage_cells = hook({x + 8, y + 1}, 4);
  Chonker sausage = chonker_of(sausage_cells, {0, SnakeSkin::Sausage, false}, 4.0f);
  sausage.skeleton = true;
  place(page, sausage);
  label(page, 8, y - 1, "tongue phases 0.1, 0.3, 0.5; taper; segment widths; sausage bones");
  y += 11;

  // Posed snakes: portraits both ways and a jack, as court cards draw them.
  label(page, 0, y, "portraits (both layouts) and a jack");
  std::int32_t px = 2;
  for (const bool layout : {true, false}) {
    const SnakePose pose = fitted_portrait(20, 12, layout);
    std::vector<Vec2i> cells = pose.cell_trail();
    for (Vec2i& cell : cells) cell = cell + Vec2i{px, y};
    Chonker c = chonker_of(cells, {7, SnakeSkin::Scales, layout}, 3.0f);
    c.heading = layout ? Direction2::Right : Direction2::Left;
    place(page, c);
    px += 22;
  }
  const std::vector<Vec2i> jack_cells{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {4, 2}, {5, 2}};
  std::vector<Vec2i> jack = fitted_jack(jack_cells, false).cell_trail();
  for (Vec2i& cell : jack) cell = cell + Vec2i{px + 2, y + 3};
  place(page, chonker_of(jack, {1, SnakeSkin::Noodle, false}, 1.0f));
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view page_name = "cells";
  OutputColorMode mode = qartore::render::detect_terminal_color_mode();
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--colors" && i + 1 < argc) {
      const std::optional<OutputColorMode> chosen = qartore::render::output_color_mode_from_key(argv[++i]);
      if (!chosen) {
        std::fprintf(stderr, "skin_gallery: --colors takes truecolor, 256 or 16\n");
        return 2;
      }
      mode = *chosen;
    } else if (arg == "cells" || arg == "wide" || arg == "poses") {
      page_name = arg;
    } else {
      std::fprintf(stderr, "usage: skin_gallery [cells|wide|poses] [--colors truecolor|256|16]\n");
      return 2;
    }
  }

  drawn_mode = mode;
  Page page;
  if (page_name == "cells") cells_page(page);
  else if (page_name == "wide") wide_page(page);
  else poses_page(page);
  const auto drawn = std::move(page).finish();
  if (!drawn) {
    std::fprintf(stderr, "skin_gallery: %s\n", drawn.error().message().c_str());
    return 1;
  }
  const Buffer& frame = *drawn;

  qartore::render::FdTerminalOutput out(STDOUT_FILENO);
  qartore::render::TerminalRenderer writer(mode);
  if (!writer.draw(out, frame)) {
    std::fprintf(stderr, "skin_gallery: cannot write to the terminal\n");
    return 1;
  }
  // Leave the cursor below the picture.
  (void)out.write(fmt::format("\x1b[{};1H", frame.height() + 1));
  return 0;
}

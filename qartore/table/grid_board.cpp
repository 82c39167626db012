/*
 * Draws a chequered board into a cell buffer, with optional edge labels or square numbers, and
 * registers it as a scene node type. The renderer first settles how many squares lie across and
 * down for the node's direction, then checks whether the chosen markings fit, and only then
 * divides the area among the squares. Each drawn position is mapped back to a file and rank, so
 * colour, number and labels stay with their square however the board is turned.
 */
#include "qartore/table/grid_board.hpp"

#include <algorithm>
#include <array>

#include "qartore/render/builder.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/table/table.hpp"

namespace qartore::table::grid_board {

using render::Color;
using scene::SceneNode;

namespace {

constexpr std::array<std::string_view, 3> marking_choices{"none", "coordinates", "numbers"};
constexpr Color default_light{255, 255, 255};
constexpr Color default_dark{0, 0, 0};

// The lower bound keeps the later divisions by the square counts away from zero; the upper one
// holds rows times columns to 16384.
std::int32_t squares(const SceneNode& node, const attributes::AttributeId& id) {
  return std::clamp(int_attr_or(node, id, 8), 1, 128);
}

std::int32_t digits(std::int64_t n) { return static_cast<std::int32_t>(std::to_string(n).size()); }

// `rows` and `columns` count ranks and files, while `across` and `down` count squares as drawn.
// With 4 rows and 8 columns, "up" gives 4 across and 8 down.
struct Board {
  std::int32_t rows = 8;
  std::int32_t columns = 8;
  std::string direction;
  bool turned = false;
  std::int32_t across = 8;
  std::int32_t down = 8;

  // (file, rank) of the square drawn at (q across, m down).
  std::pair<std::int32_t, std::int32_t> square(std::int32_t q, std::int32_t m) const {
    // On an 8 × 8 board, file 0, rank 0 lands top right for "left", bottom right for "up", top
    // left for "down" and bottom left otherwise. Any other direction text is treated as "right".
    if (direction == "left") return {columns - 1 - q, m};
    if (direction == "up") return {columns - 1 - m, rows - 1 - q};
    if (direction == "down") return {m, q};
    return {q, rows - 1 - m};
  }
};

// Two dark colours both fall on black in sixteen colours, and the board
// would vanish into a dark ground (a road into the lawn): there the light
// squares take bright black.
Color shown_light(Color light, Color dark, const renderer::RenderContext& context) {
  constexpr Color black{0, 0, 0};
  // Without resources the colour mode is unknown, and the light colour is kept as given.
  const bool ansi16 = context.resources != nullptr && context.resources->color_mode() == render::OutputColorMode::Ansi16;
  if (ansi16 && render::nearest_ansi16(light) == black && render::nearest_ansi16(dark) == black) return {128, 128, 128};
  return light;
}

}  // namespace

attributes::NodeTypeId grid_board_type() { return attributes::NodeTypeId("table.grid_board"); }
attributes::AttributeId attr_grid_board_markings() { return attributes::AttributeId("grid_board.markings"); }
attributes::AttributeId attr_grid_board_rows() { return attributes::AttributeId("grid_board.rows"); }
attributes::AttributeId attr_grid_board_columns() { return attributes::AttributeId("grid_board.columns"); }
attributes::AttributeId attr_grid_board_light() { return attributes::AttributeId("grid_board.light"); }
attributes::AttributeId attr_grid_board_dark() { return attributes::AttributeId("grid_board.dark"); }

// `render_board` repeats these defaults as its fallbacks, so a change here has to be made there
// too.
std::vector<attributes::AttributeSpec> board_attributes() {
  namespace spec = attributes::spec;
  return {
      spec::string_choice_attr(attr_grid_board_markings(), "markings", "none", marking_choices),
      spec::int_attr(attr_grid_board_rows(), "rows (1-128)", 8),
      spec::int_attr(attr_grid_board_columns(), "columns (1-128)", 8),
      color_spec(attr_grid_board_light(), "light squares", default_light),
      color_spec(attr_grid_board_dark(), "dark squares", default_dark),
  };
}

std::string file_label(std::int32_t file) {
  std::string letters;
  // Taking 1 off before each division is what leaves the system without a zero digit. File 27
  // starts at n = 28: 27 % 26 gives "b", then n = 27 / 26 = 1 gives "a", so the label is "ab". The
  // 64-bit n lets the largest file add 1 without overflow, and a negative file yields an empty
  // string.
  for (std::int64_t n = std::int64_t{file} + 1; n > 0; n = (n - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('a' + (n - 1) % 26));
  }
  return letters;
}

std::optional<renderer::LayerRequest> render_board(const SceneNode& node, const renderer::RenderContext& context) {
  const core::Size2i size = piece_size(node);
  auto builder = piece_surface(size);
  if (!builder) return std::nullopt;
  const std::int32_t w = size.width;
  const std::int32_t h = size.height;

  Board board;
  board.rows = squares(node, attr_grid_board_rows());
  board.columns = squares(node, attr_grid_board_columns());
  board.direction = node.attr_str(scene::attr_node_direction(), "right");
  board.turned = board.direction == "up" || board.direction == "down";
  board.across = board.turned ? board.rows : board.columns;
  board.down = board.turned ? board.columns : board.rows;
  const std::string markings = string_attr_or(node, attr_grid_board_markings(), "none");
  const Color dark = color_attr_or(node, attr_grid_board_dark(), default_dark);
  // The dark colour has to be read first, because the light one is replaced only when both fall on
  // black.
  const Color light = shown_light(color_attr_or(node, attr_grid_board_light(), default_light), dark, context);

  // Labels: file letters along the files' axis, rank numbers along the ranks'.
  const auto file_text = [](std::int32_t f) { return file_label(f); };
  const auto rank_text = [](std::int32_t r) { return std::to_string(std::int64_t{r} + 1); };
  // Labels never get shorter as files and ranks rise, so the last one of each sets the width to
  // reserve.
  const std::int32_t letters = static_cast<std::int32_t>(file_label(board.columns - 1).size());
  const std::int32_t numbers = digits(board.rows);
  const std::int32_t top_width = board.turned ? numbers : letters;
  const std::int32_t side_width = board.turned ? letters : numbers;
  // Labels need a column strip on both sides, a row above and below, and squares wide enough for
  // the top labels. A plain 8 × 8 board therefore needs at least 10 × 10 cells; in anything
  // smaller it is drawn unlabelled.
  const bool coordinates = markings == "coordinates" &&
                           std::int64_t{w} >= 2 * std::int64_t{side_width} + std::int64_t{top_width} * board.across &&
                           std::int64_t{h} >= std::int64_t{board.down} + 2;
  const std::int64_t count = std::int64_t{board.rows} * board.columns;
  // The integer quotient is the width of the narrowest square, so the largest number fits in every
  // one. For 8 × 8 that number is 64, two digits, which takes 16 columns and 8 rows.
  const bool numbered = markings == "numbers" && w / board.across >= digits(count) && h / board.down >= 1;

  const std::int32_t margin = coordinates ? side_width : 0;
  const std::int32_t top = coordinates ? 1 : 0;
  const std::int32_t bw = coordinates ? w - 2 * side_width : w;
  const std::int32_t bh = coordinates ? h - 2 : h;

  builder->fill_rect({{0, 0}, size}, render::Cell::narrow(" ", light, dark, 0));
  const render::TextStyle label_style{light, dark, 0, {}};
  const render::Cell dark_square = render::Cell::narrow(" ", light, dark, 0);
  const render::Cell light_square = render::Cell::narrow(" ", dark, light, 0);
  // The squares share the board area exactly, so only a frame of labels
  // leaves cells for the background.
  if (coordinates) builder->fill_rect({{0, 0}, size}, dark_square);
  for (std::int32_t m = 0; m < board.down; ++m) {
    // Edges are rounded down from the whole area instead of adding up a fixed square size, so
    // neighbours meet without gaps and the remainder is spread out. An area 20 wide with 8 squares
    // starts them at 0, 2, 5, 7, 10 and so on. The product is taken in 64 bits so it cannot
    // overflow.
    const std::int32_t y = top + static_cast<std::int32_t>(std::int64_t{m} * bh / board.down);
    const std::int32_t height = static_cast<std::int32_t>(std::int64_t{m + 1} * bh / board.down) - (y - top);
    // A square without cells draws nothing: labels and numbers are shown
    // only where every square has room.
    if (height < 1) continue;
    for (std::int32_t q = 0; q < board.across; ++q) {
      const std::int32_t x = margin + static_cast<std::int32_t>(std::int64_t{q} * bw / board.across);
      const std::int32_t width = static_cast<std::int32_t>(std::int64_t{q + 1} * bw / board.across) - (x - margin);
      if (width < 1) continue;
      const auto [f, r] = board.square(q, m);
      const bool even = (f + r) % 2 == 0;
      const Color bg = even ? dark : light;
      // Text on a square takes the opposite colour so that it stays visible.
      const Color fg = even ? light : dark;
      builder->fill_rect({{x, y}, {width, height}}, even ? dark_square : light_square);
      if (numbered) {
        // Even ranks count up with the file and odd ranks count down, so the path never jumps.
        // With 8 columns, file 7 of rank 0 is 8, file 7 of rank 1 is 8 + 0 + 1 = 9, and file 0 of
        // rank 1 is 16.
        const std::int64_t number =
            std::int64_t{r} * board.columns + (r % 2 == 0 ? f : board.columns - 1 - f) + 1;
        builder->write_text(x, y, std::to_string(number), {fg, bg, 0, {}});
      }
      if (!coordinates) continue;
      const std::string top_label = board.turned ? rank_text(r) : file_text(f);
      const std::string side_label = board.turned ? file_text(f) : rank_text(r);
      // The fit check made each square at least as wide as the longest top label, so the offset is
      // not negative.
      const std::int32_t label_x = x + (width - static_cast<std::int32_t>(top_label.size())) / 2;
      if (m == 0) builder->write_text(label_x, 0, top_label, label_style);
      if (m == board.down - 1) builder->write_text(label_x, h - 1, top_label, label_style);
      // With an even height the label takes the upper of the two middle rows: a height of 4 gives
      // offset 1.
      const std::int32_t label_y = y + (height - 1) / 2;
      if (q == 0) builder->write_text(0, label_y, side_label, label_style);
      if (q == board.across - 1) builder->write_text(w - side_width, label_y, side_label, label_style);
    }
  }
  return piece_layer(std::move(*builder).into_buffer());
}

scene::SceneResult<void> register_type(scene::TypeRegistry& registry) {
  auto registration = scene::NodeTypeRegistration(grid_board_type(), "grid board").with_attributes(board_attributes());
  // The hook is set before the registration is moved into the registry, and the registry's result
  // goes back to the caller unchanged.
  registration.render = render_board;
  return registry.register_type(std::move(registration));
}

}  // namespace qartore::table::grid_board

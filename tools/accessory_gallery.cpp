// Shows every accessory on snakes of widths 1 to 8 heading each way, through
// the engine's terminal writer, for looking at them by eye:
//   accessory_gallery [hat-dot|king-crown|queen-crown] [--colors truecolor|256|16] [--skin NAME]
// Run it from the source folder (or set QARTO_ASSETS_DIR) to see the
// accessories as they are under assets/ now.
#include <fmt/core.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/accessory/layers.hpp"
#include "qarto/game_resources/game_resources.hpp"
#include "qarto/render/resources.hpp"
#include "qarto/skins/chonker.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/pixel.hpp"
#include "qartore/render/terminal.hpp"

namespace {

using qartore::core::Direction2;
using qartore::core::Vec2i;
using qartore::render::Buffer;
using qartore::render::BufferBuilder;
using qartore::render::OutputColorMode;

// A straight snake of `length` cells heading `d`, its head at `head`, worn
// accessories composed around it; drawn with its head cell at `at`.
void place(BufferBuilder& page, Vec2i at, std::int32_t width, Direction2 d, qarto::skins::SnakeSkin skin,
           std::uint64_t variant, const std::vector<qartore::assets::AssetPath>& paths) {
  constexpr std::int32_t length = 6;
  const Vec2i back = qartore::core::step(qartore::core::opposite(d));
  const std::int32_t span = width + 2 * length + 2;
  // Cells on a canvas with room around the head.
  const Vec2i head{span / 2, span / 2};
  std::vector<Vec2i> cells;
  for (std::int32_t i = 0; i < length + width; ++i) cells.push_back(head + Vec2i{back.x * i, back.y * i});
  qarto::skins::Chonker snake;
  snake.cells = cells;
  snake.appearance = {variant, skin, false};
  snake.width = static_cast<float>(width);
  snake.length = static_cast<float>(length + width - 1);
  snake.heading = d;
  auto grid = qartore::render::PixelGrid::make(2 * span, 2 * span);
  if (!grid) return;
  snake.render_into(*grid);
  Buffer buffer = grid->to_buffer();
  snake.overlay_face(buffer);
  const auto mount = snake.head_mount();
  if (!mount) return;
  auto composed = qarto::accessory::compose_accessories_unclipped(
      std::move(buffer), {mount->x, mount->y, static_cast<float>(width), d}, paths, 0);
  if (!composed) return;
  // The head cell of the snake lands on `at`.
  const Vec2i origin = at - Vec2i{2 * head.x, head.y} + composed->second;
  page.blit(composed->first, origin);
}

}  // namespace

int main(int argc, char** argv) {
  std::string name = "king-crown";
  std::string skin_name = "blocks";
  std::optional<OutputColorMode> mode;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--colors" && i + 1 < argc) {
      mode = qartore::render::output_color_mode_from_key(argv[++i]);
      if (!mode) {
        std::fprintf(stderr, "accessory_gallery: --colors takes a colour mode (truecolor, 256, 16)\n");
        return 2;
      }
    } else if (arg == "--skin" && i + 1 < argc) {
      skin_name = argv[++i];
    } else {
      name = arg;
    }
  }
  const auto skin = qarto::skins::snake_skin_from_name(skin_name);
  auto path = qartore::assets::AssetPath::make("accessories/" + name + ".json");
  if (!skin || !path) {
    std::fprintf(stderr, "usage: accessory_gallery [NAME] [--colors truecolor|256|16] [--skin SKIN]\n");
    return 2;
  }
  qarto::game_resources::install();
  const OutputColorMode chosen = mode.value_or(qarto::render::resources()->color_mode());
  qarto::render::with_sprite_cache(chosen);
  const std::vector<qartore::assets::AssetPath> paths{*path};

  auto page = BufferBuilder::make(206, 52);
  if (!page) return 1;
  // Widths 1 to 8 left to right; heading right and left above, up and down below.
  std::int32_t x = 6;
  for (std::int32_t width = 1; width <= 8; ++width) {
    const auto variant = static_cast<std::uint64_t>(width);
    place(*page, {x + 14, 5}, width, Direction2::Right, *skin, variant, paths);
    place(*page, {x + 2, 15}, width, Direction2::Left, *skin, variant, paths);
    place(*page, {x + 4, 24}, width, Direction2::Up, *skin, variant, paths);
    place(*page, {x + 4, 48}, width, Direction2::Down, *skin, variant, paths);
    x += 25;
  }
  const Buffer frame = std::move(*page).into_buffer();
  qartore::render::FdTerminalOutput out(STDOUT_FILENO);
  qartore::render::TerminalRenderer writer(chosen);
  if (!writer.draw(out, frame)) return 1;
  (void)out.write(fmt::format("\x1b[{};1H", frame.height() + 1));
  return 0;
}

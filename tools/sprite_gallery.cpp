// Every sprite under an asset folder drawn through the sprite cache (layers
// merged, colours as the mode gives them) and the terminal writer, each with
// its name, for looking at them by eye:
//   sprite_gallery [--colors truecolor|256|16] [--assets FOLDER] [PREFIX...]
// Each PREFIX ("sprites" by default) picks the sprites whose path begins with it.
#include <fmt/core.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/assets/file_store.hpp"
#include "qartore/render/builder.hpp"
#include "qartore/render/glyph.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/sprite_cache.hpp"
#include "qartore/render/terminal.hpp"
#include "qartore/render/texture.hpp"

namespace render = qartore::render;

int main(int argc, char** argv) {
  std::optional<render::OutputColorMode> mode;
  std::string folder = "assets";
  std::vector<std::string> prefixes;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--colors" && i + 1 < argc) {
      mode = render::output_color_mode_from_key(argv[++i]);
      if (!mode) {
        std::fprintf(stderr, "sprite_gallery: --colors takes truecolor, 256 or 16\n");
        return 2;
      }
    } else if (arg == "--assets" && i + 1 < argc) {
      folder = argv[++i];
    } else {
      prefixes.emplace_back(arg);
    }
  }
  const render::OutputColorMode chosen = mode.value_or(render::detect_terminal_color_mode());
  if (prefixes.empty()) prefixes.emplace_back("sprites");
  const qartore::assets::FileAssetStore store(folder);
  std::vector<qartore::assets::AssetPath> paths;
  for (const std::string& prefix : prefixes) {
    auto start = qartore::assets::AssetPath::make(prefix);
    auto listed = start ? store.list_prefix(*start) : std::unexpected(start.error());
    if (!listed) {
      std::fprintf(stderr, "sprite_gallery: nothing to list under %s/%s\n", folder.c_str(), prefix.c_str());
      return 1;
    }
    paths.insert(paths.end(), listed->begin(), listed->end());
  }
  render::SpriteCache cache(chosen);
  // Laid out first and drawn after, so the page is as tall as its sprites
  // reach, however many there are.
  struct Placed {
    std::string name;
    std::shared_ptr<const render::Sprite> sprite;
    qartore::core::Vec2i at;
  };
  std::vector<Placed> placed;
  constexpr std::int32_t page_width = 156;
  std::int32_t x = 1, y = 0, row_height = 0, bottom = 0, right = page_width;
  for (const auto& path : paths) {
    const std::string text(path.view());
    // Only base files stand for their sprite: the layers are merged into them.
    const auto stem = render::texture_stem(text);
    if (!stem || text != render::base_layer_path(*stem, render::OutputColorMode::Truecolor)) continue;
    auto sprite = cache.get(store, text);
    if (!sprite) continue;
    std::string name = stem->starts_with("sprites/") ? stem->substr(8) : *stem;
    const std::int32_t w = std::max(sprite->width(), render::text_columns(name));
    if (x + w >= page_width && x > 1) {
      x = 1;
      y += row_height + 2;
      row_height = 0;
    }
    placed.push_back({std::move(name), sprite, {x, y}});
    right = std::max(right, x + w + 1);
    x += w + 2;
    row_height = std::max(row_height, sprite->height() + 1);
    bottom = std::max(bottom, y + row_height);
  }
  auto page = render::BufferBuilder::make(right, bottom + 1);
  if (!page) {
    std::fprintf(stderr, "sprite_gallery: %s\n", page.error().message().c_str());
    return 1;
  }
  const render::TextStyle label{render::Color{200, 200, 200}, std::nullopt, 0, {}};
  for (const Placed& p : placed) {
    page->write_text(p.at.x, p.at.y, p.name, label);
    page->blit(p.sprite->buffer(), {p.at.x, p.at.y + 1});
  }
  const render::Buffer out_frame = std::move(*page).into_buffer();
  render::FdTerminalOutput out(STDOUT_FILENO);
  render::TerminalRenderer writer(chosen);
  if (!writer.draw(out, out_frame)) return 1;
  (void)out.write(fmt::format("\x1b[{};1H", out_frame.height() + 1));
  return 0;
}

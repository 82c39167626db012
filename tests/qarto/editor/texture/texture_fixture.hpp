// The Texture workspace's world for tests: an editor loaded as the other
// editor tests load it, and a temporary asset folder that is both where
// textures are opened from and the writable root they are saved under.
// Small sprites are written there from text rows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "qartore/assets/file_store.hpp"
#include "qartore/render/sprite.hpp"
#include "qartore/render/texture.hpp"
#include "qartore/sprite_import/files.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qarto/persist/fixtures.hpp"
#include "tests/qartore/render/cell_printing.hpp"

namespace texture_test {

using qartore::core::Rect2i;
using qartore::core::Size2i;
using qartore::core::Vec2i;
using qartore::render::Cell;
using qartore::render::Color;
using qartore::render::OutputColorMode;
using qartore::render::Sprite;
using qartore::render::TextureStack;

inline constexpr Color green{0, 200, 0};
inline constexpr Color blue{0, 0, 200};
inline constexpr Color red{200, 0, 0};

inline constexpr OutputColorMode all_modes[] = {OutputColorMode::Truecolor, OutputColorMode::Indexed256,
                                                OutputColorMode::Ansi16};

// One narrow glyph per byte of each row in the two colours; "." is a blank cell.
inline Sprite sprite_from_rows(const std::vector<std::string>& rows, std::optional<Color> fg = green,
                               std::optional<Color> bg = blue) {
  Sprite sprite =
      Sprite::make(static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size())).value();
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      if (rows[y][x] == '.') continue;
      (void)sprite.write_cell(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                              Cell::narrow(std::string(1, rows[y][x]), fg, bg, 0));
    }
  }
  return sprite;
}

// A blank stack of a size, with a truecolour base of "#" cells, as a loaded one would be.
inline TextureStack filled_stack(std::int32_t width, std::int32_t height, std::string stem = "sprites/box") {
  TextureStack stack;
  stack.stem = std::move(stem);
  stack.size = {width, height};
  stack.base[OutputColorMode::Truecolor] =
      sprite_from_rows(std::vector<std::string>(static_cast<std::size_t>(height), std::string(width, '#')));
  return stack;
}

class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override { app.writable_root = root; }

  // Writes a layer file under the folder.
  void put(std::string_view asset, const Sprite& sprite) {
    qarto::testing::write_file(qartore::sprite_import::asset_relative_to_fs(root, asset), sprite.to_ansi());
  }
  // A 4 × 3 texture of green "#" on blue at `stem`, opened.
  void open_box(std::string stem = "sprites/box") {
    put(qartore::render::base_layer_path(stem, OutputColorMode::Truecolor),
        sprite_from_rows({"####", "####", "####"}));
    app.open_texture(store, stem);
    ASSERT_TRUE(app.texture.stack) << app.status;
  }
  bool written(std::string_view asset) const {
    return std::filesystem::exists(qartore::sprite_import::asset_relative_to_fs(root, asset));
  }
  const Cell* overlay_cell(OutputColorMode mode, std::int32_t x, std::int32_t y) const {
    const auto& overlay = app.texture.stack->overlay[mode];
    return overlay ? overlay->cell(x, y) : nullptr;
  }
  std::size_t undo_steps() const { return app.texture.history.undo_stack.size(); }

  qarto::testing::TempDir temp;
  std::filesystem::path root = temp / "assets";
  qartore::assets::FileAssetStore store{root};
  editor_app_test::TestStore shell_store;
  qarto::editor::EditorApp app = editor_app_test::load_editor(shell_store);
};

}  // namespace texture_test

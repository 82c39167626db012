// The game's window options, and its icon when the image cannot be had.
#include "qarto/fb/window_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qartore/assets/store.hpp"

namespace {

using qartore::assets::AssetBytes;
using qartore::assets::AssetError;
using qartore::assets::AssetList;
using qartore::assets::AssetPath;

// Serves one file under the icon's path, or nothing.
class OneFileStore final : public qartore::assets::AssetStore {
 public:
  explicit OneFileStore(std::optional<std::string> bytes) : bytes_(std::move(bytes)) {}
  // The path is not looked at: whatever is asked for gets the same bytes, so one store can answer
  // for every icon size. Without bytes the error carries the path that was requested. The bytes
  // are copied on each read, so the store can be read again.
  std::expected<AssetBytes, AssetError> read(const AssetPath& path) const override {
    if (!bytes_) return std::unexpected(AssetError{AssetError::Missing{path}});
    return AssetBytes::owned(std::vector<std::uint8_t>(bytes_->begin(), bytes_->end()));
  }
  // Both listings are empty even when the store has bytes, so the file can only be had by reading
  // it directly.
  std::expected<AssetList, AssetError> list_all() const override { return AssetList{}; }
  std::expected<AssetList, AssetError> list_prefix(const AssetPath&) const override { return AssetList{}; }

 private:
  std::optional<std::string> bytes_;
};

TEST(WindowOptions, TheGamesWindowWithGrassyAsItsIconAtEverySize) {
  // The frame rate is passed through to the options, where 37 must come out again.
  const auto options = qarto::fb::window_options(37);
  EXPECT_EQ(options.title, "qarto");
  EXPECT_EQ(options.width, 960.0);
  EXPECT_EQ(options.height, 720.0);
  EXPECT_EQ(options.target_fps, 37u);
  EXPECT_TRUE(options.font_loader);
  EXPECT_TRUE(options.log);
  // The loop uses one index for both lists, so their lengths must agree first.
  ASSERT_EQ(options.icons.size(), qarto::fb::window_icon_sizes.size());
  for (std::size_t i = 0; i < options.icons.size(); ++i) {
    const auto& icon = options.icons[i];
    const std::uint32_t size = qarto::fb::window_icon_sizes[i];
    EXPECT_EQ(std::pair(icon.width, icon.height), std::pair(size, size));
    // Four bytes a pixel: an icon of size 16 has 16 * 16 * 4 = 1024. Widening to size_t comes
    // before the multiplication.
    EXPECT_EQ(icon.pixels.size(), std::size_t{size} * size * 4);
  }
}

TEST(WindowOptions, AnIconThatCannotBeHadIsOneLineAndIsLeftOut) {
  // The two ways to fail are a store that has no file and a file that is not a PNG.
  for (const std::optional<std::string>& bytes : {std::optional<std::string>{}, std::optional<std::string>{"not a png"}}) {
    std::vector<std::string> lines;
    const auto icons = qarto::fb::window_icons(OneFileStore(bytes), [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_TRUE(icons.empty());
    // One line is expected for each size, and the count must hold before lines[6] is read.
    ASSERT_EQ(lines.size(), qarto::fb::window_icon_sizes.size());
    // rfind from position 0 can only match at the start, so this tests the prefix and leaves the
    // reason after it open.
    EXPECT_EQ(lines[0].rfind("qarto: window icon icons/grassy-16.png: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[6].rfind("qarto: window icon icons/grassy-256.png: ", 0), 0u) << lines[6];
  }
}

}  // namespace

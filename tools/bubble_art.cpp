/*
 * Builds the speech bubble sprites from a folder tree of picture sources that share one palette,
 * using the readers of accessory_art. Each source yields several files, gathered into one map by
 * path, and the first error ends the build.
 */
#include "tools/bubble_art.hpp"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "tools/accessory_art.hpp"

namespace bubble_art {

namespace fs = std::filesystem;

std::expected<std::map<std::string, std::string>, std::string> build_bubbles(const std::string& art_folder) {
  const fs::path root(art_folder);
  auto palette_text = accessory_art::read_file((root / "palette.txt").string());
  if (!palette_text) return std::unexpected(palette_text.error());
  auto palette = accessory_art::read_palette(*palette_text);
  if (!palette) return std::unexpected("palette.txt: " + palette.error());

  std::vector<fs::path> sources;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    // Text files directly in the root, the palette among them, are not pictures and are passed
    // over.
    if (entry.is_regular_file() && entry.path().extension() == ".txt" && entry.path().parent_path() != root)
      sources.push_back(entry.path());
  }
  if (ec) return std::unexpected(fmt::format("cannot list {}", art_folder));
  std::ranges::sort(sources);

  std::map<std::string, std::string> files;
  for (const fs::path& source : sources) {
    // Only the nearest folder counts: "a/b/c.txt" becomes "b/c", both in the output path and in
    // error messages.
    const std::string name = fmt::format("{}/{}", source.parent_path().filename().string(), source.stem().string());
    auto text = accessory_art::read_file(source.string());
    if (!text) return std::unexpected(text.error());
    auto picture = accessory_art::read_variant_art(*text);
    if (!picture) return std::unexpected(name + ".txt: " + picture.error());
    auto built = accessory_art::picture_files(fmt::format("sprites/ui/text_bubble/{}/right/0", name), *picture,
                                              *palette, true);
    if (!built) return std::unexpected(name + ".txt: " + built.error());
    // Merging keeps the entry already present when a path repeats.
    files.merge(*built);
  }
  return files;
}

}  // namespace bubble_art

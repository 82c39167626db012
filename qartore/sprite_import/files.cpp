/*
 * Stores sprites as ANSI text files under an asset root and folds a layered texture into its base
 * files. Both public writers, for a sprite set and for a flattened stack, go through write_base,
 * which maps stem and mode to a path, checks the folders on the way for links leaving the root,
 * and then saves. Flattening also deletes the layer files, once the bases are on disk.
 */
#include "qartore/sprite_import/files.hpp"

#include <system_error>

#include <fmt/format.h>

#include "qartore/assets/file_store.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/core/atomic_write.hpp"
#include "qartore/core/file_open.hpp"
#include "qartore/render/texture.hpp"
#include "qartore/render/texture_stack.hpp"

namespace qartore::sprite_import {
namespace {

// Flattening saves the bases and names the overlays to delete from this list, so a mode left out
// here would get neither.
constexpr render::OutputColorMode kLayerModes[] = {render::OutputColorMode::Truecolor, render::OutputColorMode::Indexed256,
                                              render::OutputColorMode::Ansi16};

core::IoResult<> write_base(const render::Sprite& sprite, const std::filesystem::path& root, std::string_view stem,
                            render::OutputColorMode mode, std::vector<std::filesystem::path>* written) {
  std::filesystem::path path = asset_relative_to_fs(root, render::base_layer_path(stem, mode));
  // Must come before the save, which creates missing folders and would follow a link out of the
  // root while doing so.
  if (auto inside = check_within_root(root, path); !inside) return inside;
  if (auto saved = save_sprite(sprite, path); !saved) return saved;
  if (written) written->push_back(std::move(path));
  return {};
}

core::IoResult<> require_asset_stem(std::string_view stem) {
  if (assets::is_valid_asset_path(stem)) return {};
  return std::unexpected(core::IoError::other(fmt::format("invalid asset path: {}", stem)));
}

}  // namespace

core::IoResult<> save_sprite(const render::Sprite& sprite, const std::filesystem::path& path) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  // Still clear when the path has no parent folder, and also when the folder already exists.
  if (error) return std::unexpected(core::IoError::from_code(error));
  return core::write_file_atomically(path, sprite.to_ansi(), core::document_mode);
}

core::IoResult<std::vector<std::filesystem::path>> save_sprite_set(const SpriteSet& set,
                                                                   const std::filesystem::path& root,
                                                                   std::string_view stem) {
  if (auto valid = require_asset_stem(stem); !valid) return std::unexpected(valid.error());
  std::vector<std::filesystem::path> written;
  for (const auto& [mode, sprite] : set) {
    // The first failure ends the loop; sprites saved before it stay on disk, though their paths
    // are not returned.
    if (auto saved = write_base(sprite, root, stem, mode, &written); !saved) return std::unexpected(saved.error());
  }
  return written;
}

std::filesystem::path asset_relative_to_fs(const std::filesystem::path& root, std::string_view relative) {
  std::filesystem::path path = root;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', start);
    // Joining piece by piece keeps root in front: "/a/b" splits into "", "a" and "b" and ends up
    // below root, whereas appending it whole would replace root as an absolute path.
    path /= relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (slash == std::string_view::npos) return path;
    start = slash + 1;
  }
}

core::IoResult<> check_within_root(const std::filesystem::path& root, const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path base = fs::weakly_canonical(fs::absolute(root, error), error);
  if (error) return std::unexpected(core::IoError::from_code(error));
  // Each folder between root and the file, as far as it exists: a link
  // among them is resolved and must still land inside root.
  const fs::path folder = target.parent_path();
  const fs::path relative = folder.lexically_relative(root);
  fs::path walked = root;
  for (const fs::path& piece : relative) {
    if (piece == ".") continue;
    walked /= piece;
    // Looks at the entry itself; a status that follows links would never show one.
    const fs::file_status status = fs::symlink_status(walked, error);
    // Below a folder that does not exist yet there can be no link to resolve, so the walk ends and
    // the check passes.
    if (error || !fs::exists(status)) break;
    if (!fs::is_symlink(status)) continue;
    const fs::path real = fs::weakly_canonical(walked, error);
    if (error) return std::unexpected(core::IoError::from_code(error));
    const fs::path inside = real.lexically_relative(base);
    // With base /data/a, a link to /data/ab gives "../ab" and is refused, which a plain text
    // prefix test would let through; a link to /data/a/x gives "x" and passes. An empty result
    // means no relative path exists between the two.
    if (inside.empty() || *inside.begin() == "..") {
      return std::unexpected(core::IoError{
          core::IoErrorKind::PermissionDenied,
          fmt::format("{} is a link leading out of {}", core::path_to_utf8(walked.lexically_relative(root)),
                      core::path_to_utf8(root))});
    }
  }
  return {};
}

core::IoResult<std::size_t> flatten_texture_stack(const std::filesystem::path& root, std::string_view stem) {
  const assets::FileAssetStore store(root);
  auto stack = render::TextureStack::load(store, stem);
  // A stack that fails to load and one without a truecolour base give the same NotFound error.
  if (!stack || !stack->base[render::OutputColorMode::Truecolor]) {
    return std::unexpected(
        core::IoError{core::IoErrorKind::NotFound, fmt::format("texture stack has no truecolour base: {}", stem)});
  }
  stack->flatten_layers();
  std::size_t count = 0;
  for (const render::OutputColorMode mode : kLayerModes) {
    const auto& base = stack->base[mode];
    // A mode without a base is skipped and not counted.
    if (!base) continue;
    if (auto saved = write_base(*base, root, stem, mode, nullptr); !saved) return std::unexpected(saved.error());
    ++count;
  }
  const std::string layers[] = {render::mask_layer_path(stem), render::overlay_layer_path(stem, kLayerModes[0]),
                                render::overlay_layer_path(stem, kLayerModes[1]),
                                render::overlay_layer_path(stem, kLayerModes[2])};
  // Layers go only after every base is saved, so a failed write leaves the mask and overlays on
  // disk.
  for (const std::string& layer : layers) {
    std::error_code error;
    std::filesystem::remove(asset_relative_to_fs(root, layer), error);
    // A texture need not have every layer, so a missing file is no failure.
    if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(core::IoError::from_code(error));
  }
  return count;
}

}  // namespace qartore::sprite_import

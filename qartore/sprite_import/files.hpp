// Sprite files on disk: one sprite as ANSI-art text, a converted set as the
// stem's three mode files, asset paths mapped under a folder, and a layered
// texture flattened into its base files. Every file is replaced through the
// engine's atomic write, so a reader never sees half of one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "qartore/core/io_error.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/render/sprite.hpp"

namespace qartore::sprite_import {

// One sprite per colour mode, in the order truecolour, indexed256, ansi16.
using SpriteSet = std::vector<std::pair<render::OutputColorMode, render::Sprite>>;

// The sprite's ANSI-art text as the whole file, its missing folders made.
core::IoResult<> save_sprite(const render::Sprite& sprite, const std::filesystem::path& path);

// stem + ".ans", ".256.ans", ".16.ans" under root, in set order; the paths
// written. A stem that is not a valid asset path is refused before anything
// is written; a failed write stops there (what was written stays).
core::IoResult<std::vector<std::filesystem::path>> save_sprite_set(const SpriteSet& set,
                                                                   const std::filesystem::path& root,
                                                                   std::string_view stem);

// root with each '/'-separated piece of the relative path appended.
std::filesystem::path asset_relative_to_fs(const std::filesystem::path& root, std::string_view relative);

// Whether a file at `target` (a path under root) would really lie inside
// root: a folder on the way that is a link leading out of it is refused
// (PermissionDenied, naming the folder), so a save never writes elsewhere.
// Every save under a root asks this before it makes a folder or a file.
core::IoResult<> check_within_root(const std::filesystem::path& root, const std::filesystem::path& target);

// The texture named by stem under root with overlays and mask merged into
// each mode's base file; the overlay and mask files are removed, the hits
// layer stays. The number of base files written; NotFound "texture stack has
// no truecolour base: {stem}" without a truecolour base.
core::IoResult<std::size_t> flatten_texture_stack(const std::filesystem::path& root, std::string_view stem);

}  // namespace qartore::sprite_import

/*
 * Carries a request through to finished sprites. Both entry points start with `prepare`, which
 * gives the shrunk picture and its transparency mask, and then branch on the converter. The glyph
 * branch renders straight from memory. The Chafa branch writes the picture to a temporary PNG, and
 * `chafa_mode` runs the converter on it twice and merges the passes with the mask. The first error
 * is returned at once, and local owners clean up on the way out.
 */
#include "qartore/sprite_import/import.hpp"

#include <limits>

#include "qartore/core/numbers.hpp"
#include "qartore/glyph_raster/glyph_raster.hpp"
#include "qartore/render/texture.hpp"
#include "qartore/sprite_import/merge.hpp"
#include "qartore/sprite_import/temp_dir.hpp"

namespace qartore::sprite_import {
namespace {

// The order of a SpriteSet. The glyph branch stores its unreduced sprite under the first entry and
// reduces to the other two, so a new order here would change which mode gets the full colours.
constexpr render::OutputColorMode kModes[] = {render::OutputColorMode::Truecolor, render::OutputColorMode::Indexed256,
                                              render::OutputColorMode::Ansi16};

struct Prepared {
  image::RgbaImage image;
  AlphaMask mask;
};

// Decoded, keyed and shrunk to a box of `a` × `b` times 8 × 16 pixels.
ImportResult<Prepared> prepare(const SpriteImportRequest& request, std::int32_t a, std::int32_t b,
                               core::WorkControl* control) {
  auto decoded = decode_and_key(request.source, control);
  if (!decoded) return std::unexpected(decoded.error());
  Prepared prepared{downscale_to_cells(*decoded, a, b), {}};
  // Taken from the shrunk picture, not the decoded one, so the mask describes the same pixels the
  // converter is given.
  prepared.mask = alpha_mask_from(prepared.image);
  // Told here once for both converters, after `decode_and_key` has told the Reading and Decoding
  // stages.
  if (control != nullptr) control->set_stage(static_cast<std::uint32_t>(ImportStage::Converting));
  return prepared;
}

// The converters are each quick on the shrunk image; between them is where a
// stop is looked for.
ImportResult<void> check_stop(const core::WorkControl* control) {
  if (core::stop_requested(control)) return std::unexpected(SpriteImportError{SpriteImportError::Cancelled{}});
  return {};
}

// Saturates because a wrapped, negative count would be taken as 1 by `downscale_to_cells` and
// shrink the picture to almost nothing. With 40 columns the result is 80, a width limit of 640
// pixels, or 16 per cell.
std::int32_t doubled(std::int32_t cells) { return core::saturating_mul<std::int32_t>(cells, 2); }

ImportResult<render::Sprite> glyph_sprite(const SpriteImportRequest& request, const Prepared& prepared,
                                          const glyph_raster::GlyphDataset* dataset) {
  // Checked only on the glyph path, so a Chafa request may come with a null dataset.
  if (!dataset) return std::unexpected(SpriteImportError{SpriteImportError::Dataset{"no glyph dataset supplied"}});
  return glyph_raster::render(*dataset, prepared.image, prepared.mask, request.columns, request.rows,
                              request.threshold);
}

// The prepared image as the converter's input, in a folder of its own that
// goes when the conversion is over.
struct ChafaInput {
  // Owns what `png` points to: the file is deleted with the folder, so the whole struct must
  // outlive each converter run that reads it.
  TempDir folder;
  std::filesystem::path png;
};

ImportResult<ChafaInput> write_chafa_input(const Prepared& prepared) {
  auto folder = TempDir::make();
  if (!folder) return std::unexpected(SpriteImportError{SpriteImportError::Io{folder.error()}});
  // Built before the folder is moved into the result, as the move leaves `folder` with an empty
  // path. If encoding fails, `folder` is still the owner and removes the directory on return.
  std::filesystem::path png = folder->path() / "prepared.png";
  if (auto written = encode_temp_png(prepared.image, png); !written) return std::unexpected(written.error());
  return ChafaInput{std::move(*folder), std::move(png)};
}

ImportResult<render::Sprite> chafa_mode(const SpriteImportRequest& request, const ChafaInput& input,
                                        const AlphaMask& mask, render::OutputColorMode mode,
                                        std::chrono::milliseconds limit, const core::WorkControl* control) {
  // Each pass gets the whole time limit, so one mode may take up to twice `limit`, and a set of
  // three modes makes six runs.
  auto full = run_chafa(input.png, request.columns, request.rows, mode, false, limit, control);
  if (!full) return std::unexpected(full.error());
  auto foreground = run_chafa(input.png, request.columns, request.rows, mode, true, limit, control);
  if (!foreground) return std::unexpected(foreground.error());
  // The foreground pass may have fewer rows, since the merge fills the rest from the full pass,
  // but not another width. Against a full pass of 40 × 20, 40 × 18 is accepted, while 39 × 20 and
  // 40 × 21 are a SizeMismatch.
  if (foreground->width() != full->width() || foreground->height() > full->height()) {
    return std::unexpected(SpriteImportError{SpriteImportError::SizeMismatch{full->width(), full->height(),
                                                                             foreground->width(),
                                                                             foreground->height()}});
  }
  return merge_sprites(*full, *foreground, mask, normalize_threshold(request.threshold));
}

}  // namespace

ImportResult<SpriteSet> import_sprite_set(const SpriteImportRequest& request,
                                          const glyph_raster::GlyphDataset* dataset,
                                          std::chrono::milliseconds chafa_time_limit, core::WorkControl* control) {
  auto prepared = prepare(request, doubled(request.columns), doubled(request.rows), control);
  if (!prepared) return std::unexpected(prepared.error());
  if (auto go_on = check_stop(control); !go_on) return std::unexpected(go_on.error());
  SpriteSet set;
  if (request.converter == ImportConverter::Ascii) {
    auto sprite = glyph_sprite(request, *prepared, dataset);
    if (!sprite) return std::unexpected(sprite.error());
    // The glyph conversion is not given the control, so a stop asked for while it ran is noticed
    // here, before the reductions.
    if (auto go_on = check_stop(control); !go_on) return std::unexpected(go_on.error());
    // Copied, not moved, because both reductions below still read this sprite.
    set.emplace_back(kModes[0], *sprite);
    set.emplace_back(kModes[1], render::reduce_sprite(*sprite, kModes[1]));
    set.emplace_back(kModes[2], render::reduce_sprite(*sprite, kModes[2]));
    return set;
  }
  // One folder and one PNG serve all the modes; `input` stays alive to the end of the function and
  // removes them on every return after this.
  auto input = write_chafa_input(*prepared);
  if (!input) return std::unexpected(input.error());
  for (std::size_t i = 0; i < std::size(kModes); ++i) {
    auto sprite = chafa_mode(request, *input, prepared->mask, kModes[i], chafa_time_limit, control);
    if (!sprite) return std::unexpected(sprite.error());
    set.emplace_back(kModes[i], std::move(*sprite));
    // Counts finished modes, not passes: 1 of 3, 2 of 3, 3 of 3.
    if (control != nullptr) control->set_progress(i + 1, std::size(kModes));
  }
  return set;
}

ImportResult<render::Sprite> import_sprite_preview(const SpriteImportRequest& request,
                                                   const glyph_raster::GlyphDataset* dataset,
                                                   std::chrono::milliseconds chafa_time_limit,
                                                   core::WorkControl* control) {
  // The cell counts are not doubled here, so the picture is held to 8 × 16 pixels per cell where
  // the full import allows 16 × 32.
  auto prepared = prepare(request, request.columns, request.rows, control);
  if (!prepared) return std::unexpected(prepared.error());
  if (auto go_on = check_stop(control); !go_on) return std::unexpected(go_on.error());
  if (request.converter == ImportConverter::Ascii) return glyph_sprite(request, *prepared, dataset);
  auto input = write_chafa_input(*prepared);
  if (!input) return std::unexpected(input.error());
  return chafa_mode(request, *input, prepared->mask, request.preview_mode, chafa_time_limit, control);
}

}  // namespace qartore::sprite_import

// The sprite import with the game's own glyph dataset: the built-in glyph
// conversion takes the dataset of the development table (read once per
// process), the external converter takes none.
#pragma once

#include "qartore/sprite_import/import.hpp"

namespace qarto::sprite_import {

// With the Ascii converter and a dataset that failed to load: Dataset with
// the load's text, and nothing converted.
// `control` as the engine's import takes it.
qartore::sprite_import::ImportResult<qartore::sprite_import::SpriteSet> import_sprite_set(
    const qartore::sprite_import::SpriteImportRequest& request, qartore::core::WorkControl* control = nullptr);
qartore::sprite_import::ImportResult<qartore::render::Sprite> import_sprite_preview(
    const qartore::sprite_import::SpriteImportRequest& request, qartore::core::WorkControl* control = nullptr);

}  // namespace qarto::sprite_import

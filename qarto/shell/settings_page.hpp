// The settings page's side of the menus: the settings change a widget's
// value change stands for, the colour choices a display can show, and the
// one way a change is applied (in memory, saved at once, heard at once).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/audio/backend.hpp"
#include "qarto/settings/settings.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/render/output_color.hpp"
#include "qartore/scene/graph.hpp"
#include "qartore/text_edit/text_state.hpp"

namespace qarto::shell {

// The patch of a value change from a settings widget: the three volumes and
// the frame rate from floats (the rate rounded, negative as 0, saturated),
// the colour preference from "auto", "true", "256" or "16". None for any
// other action, value kind or palette text; a palette text beginning with
// "auto" is auto, whatever it says it chose. The mosaic choice from "blocks",
// "sextants", "octants", or a text beginning with "auto".
std::optional<settings::SettingsPatch> settings_patch_from_changed(std::string_view action,
                                                                   const qartore::attributes::AttributeValue& value);

// "auto" first, then the fixed modes the display can show, deepest first.
std::vector<settings::OutputColorPreference> palette_options(qartore::render::OutputColorMode capability);
// "auto", "true", "256" or "16".
std::string_view palette_value(const settings::OutputColorPreference& preference);
// The colour row's choices: "auto" followed by what auto chose in brackets
// (the capability, "auto (true)"), then the fixed modes' values.
std::vector<std::string> palette_items(qartore::render::OutputColorMode capability);

// The mosaic row's choices: "auto" followed by what auto found in brackets
// ("auto (sextants)"), then the three families.
std::vector<std::string> glyph_options(qartore::render::GlyphFamilies detected);

// The colour preference, the frame rate, the effects switch or the mosaic
// choice: changes the display must be told of.
bool is_video_patch(const settings::SettingsPatch& patch);

// Applies the patch, saves "settings.json" and gives the audio its volumes.
// A failed save is reported ("qarto storage: ") and the change kept in
// memory, to be written by the next save that succeeds.
void apply_settings_patch(settings::Settings& settings, audio::AudioSystem& audio,
                          const settings::SettingsPatch& patch);

// "gui.value" of the row's focus target (the row itself when it has none);
// a missing node or refused write is ignored.
void set_slider_value(qartore::scene::Scene& scene, qartore::core::NodeId row, float value);

// The name row's text field: the row when it is a text input, else its
// first text input below it; none when it has neither.
std::optional<qartore::core::NodeId> name_field(const qartore::scene::Scene& scene, qartore::core::NodeId row);

// The most characters a player's name holds (outside a composition).
inline constexpr std::size_t max_name_characters = 16;

// The settings page's rows show the settings: the volume and frame-rate
// sliders with the rate's label, the colour select's choices for the
// display with what auto chose, the mosaic select with what auto found, and the name field: the name being typed (`name_edit`) or the
// configured one, with the effective name as its placeholder.
void write_settings_rows(qartore::scene::Scene& scene, std::span<const qartore::core::NodeId> rows,
                         const settings::Settings& settings, qartore::render::OutputColorMode capability,
                         const std::optional<qartore::text_edit::TextState>& name_edit = std::nullopt,
                         qartore::render::GlyphFamilies detected_glyphs = qartore::render::GlyphFamilies::Blocks);

}  // namespace qarto::shell

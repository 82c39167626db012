/*
 * Carries settings between the settings page and the stored settings, in both directions.
 * write_settings_rows finds each row by its action and writes the current value into the row's
 * widgets; settings_patch_from_changed turns a changed value back into a patch, which
 * apply_settings_patch puts into effect. The texts offered in the selects are also the texts read
 * back, so a change of spelling on one side must be made on the other.
 */
#include "qarto/shell/settings_page.hpp"

#include <cmath>

#include "qarto/persist/persist.hpp"
#include "qarto/shell/input.hpp"
#include "qarto/shell/menu.hpp"
#include "qarto/shell/nodes.hpp"
#include "qartore/core/numbers.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/text_input.hpp"

namespace qarto::shell {

using qartore::render::GlyphFamilies;
using qartore::render::OutputColorMode;
using settings::OutputColorPreference;
using settings::SettingsPatch;
namespace patch = settings::patch;

namespace {

// Matching "auto" by its start lets a menu item such as "auto (256)" read back as no fixed mode.
// The other texts must match whole, and an unknown text gives none, so that no patch is made from
// it.
std::optional<OutputColorPreference> preference_from_text(std::string_view text) {
  if (text.starts_with("auto")) return OutputColorPreference{};
  if (text == "true") return OutputColorPreference{OutputColorMode::Truecolor};
  if (text == "256") return OutputColorPreference{OutputColorMode::Indexed256};
  if (text == "16") return OutputColorPreference{OutputColorMode::Ansi16};
  return std::nullopt;
}

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::Scene;
namespace gui = qartore::gui;

qartore::attributes::NodeTypeId select_node_type() { return qartore::attributes::NodeTypeId("gui.select"); }

// The row when it has the type, else its first descendant of the type.
std::optional<NodeId> row_or_first(const Scene& scene, NodeId row, const qartore::attributes::NodeTypeId& type) {
  const auto* node = scene.node(row);
  if (node == nullptr) return std::nullopt;
  if (node->node_type() == type) return row;
  for (const NodeId below : scene.descendants(row))
    if (scene.node(below)->node_type() == type) return below;
  return std::nullopt;
}

// Every select below the row (the row included) offers `items` with
// `current` chosen; an unknown `current` chooses the first.
void write_select(Scene& scene, NodeId row, const std::vector<std::string>& items, std::string_view current) {
  std::vector<AttributeValue> values;
  std::int32_t selected = 0;
  for (const std::string& item : items) {
    // The list's size before the push is this item's index. With Sextants chosen in the glyph row,
    // two items are already in the list at the match, so 2 is selected.
    if (item == current) selected = static_cast<std::int32_t>(values.size());
    values.push_back(AttributeValue::string(item));
  }
  // The row is added by hand because it may itself be the select.
  std::vector<NodeId> selects = scene.descendants(row);
  selects.insert(selects.begin(), row);
  for (const NodeId id : selects) {
    const auto* node = scene.node(id);
    if (node == nullptr || node->node_type() != select_node_type()) continue;
    set_node_attr(scene, id, gui::attr_gui_items(), AttributeValue::list(qartore::attributes::KindIndex::String, values));
    // The items must not be empty, since index 0 is read even when nothing matched; both callers
    // put an auto item first. Taking the text from the list keeps value and index in agreement
    // when the current text is unknown.
    set_node_attr(scene, id, gui::attr_gui_value(), AttributeValue::string(items[static_cast<std::size_t>(selected)]));
    set_node_attr(scene, id, gui::attr_gui_selected(), AttributeValue(selected));
  }
}

void write_palette(Scene& scene, NodeId row, const settings::Settings& settings, OutputColorMode capability) {
  const std::vector<std::string> items = palette_items(capability);
  const auto& chosen = settings.video.output_color_mode;
  // A fixed mode that the display's list does not offer is shown as the auto item, while the
  // setting itself stays as it was.
  write_select(scene, row, items, chosen.fixed ? std::string(palette_value(chosen)) : items.front());
}

void write_glyphs(Scene& scene, NodeId row, const settings::Settings& settings, GlyphFamilies detected) {
  const std::vector<std::string> items = glyph_options(detected);
  const auto& chosen = settings.video.glyph_families;
  write_select(scene, row, items, chosen ? std::string(qartore::render::key(*chosen)) : items.front());
}

// During an edit the field mirrors the edit's text, caret and selection; otherwise it shows the
// saved name, or an empty text when there is none, with the caret at the end and nothing selected.
void write_name_field(Scene& scene, NodeId row, const settings::Settings& settings,
                      const std::optional<qartore::text_edit::TextState>& name_edit) {
  const auto field = name_field(scene, row);
  if (!field) return;
  std::string text;
  std::int64_t caret = 0;
  std::int64_t anchor = -1;
  if (name_edit) {
    text = name_edit->text;
    caret = static_cast<std::int64_t>(name_edit->caret);
    // An anchor on the caret selects nothing and is written as -1: caret 4 with anchor 1 writes 1,
    // caret 4 with anchor 4 writes -1.
    if (name_edit->selection_anchor != name_edit->caret) anchor = static_cast<std::int64_t>(name_edit->selection_anchor);
  } else {
    text = settings.player.name.value_or("");
    // The caret counts characters, not bytes, so a name with multi-byte characters does not put it
    // past the end.
    caret = static_cast<std::int64_t>(qartore::text_edit::character_count(text));
  }
  set_node_attr(scene, *field, gui::attr_gui_text(), AttributeValue::string(std::move(text)));
  set_node_attr(scene, *field, gui::attr_gui_caret(), AttributeValue(qartore::core::clamp_cast<std::int32_t>(caret)));
  set_node_attr(scene, *field, gui::attr_gui_selection_anchor(),
                AttributeValue(qartore::core::clamp_cast<std::int32_t>(anchor)));
  // The placeholder comes from the settings even while an edit is open, not from the text being
  // typed.
  set_node_attr(scene, *field, gui::attr_gui_placeholder(), AttributeValue::string(settings.player.effective_name()));
}

}  // namespace

// The action decides which type the value must have: a string for the two selects, a float for the
// sliders. A value of the wrong type or an unknown action gives none. The player name is not
// turned into a patch here.
std::optional<SettingsPatch> settings_patch_from_changed(std::string_view action,
                                                         const qartore::attributes::AttributeValue& value) {
  if (action == "settings.palette") {
    const std::string* text = value.get_if<std::string>();
    if (text == nullptr) return std::nullopt;
    const auto preference = preference_from_text(*text);
    if (!preference) return std::nullopt;
    return patch::OutputColor{*preference};
  }
  if (action == "settings.glyphs") {
    const std::string* text = value.get_if<std::string>();
    if (text == nullptr) return std::nullopt;
    // An empty choice stands for auto, just as write_glyphs shows a missing choice as the auto
    // item.
    if (text->starts_with("auto")) return patch::GlyphFamilyChoice{};
    const auto families = qartore::render::glyph_families_from_key(*text);
    if (!families) return std::nullopt;
    return patch::GlyphFamilyChoice{*families};
  }
  const float* number = value.get_if<float>();
  if (number == nullptr) return std::nullopt;
  if (action == "settings.master_volume") return patch::MasterVolume{*number};
  if (action == "settings.music_volume") return patch::MusicVolume{*number};
  if (action == "settings.sfx_volume") return patch::SfxVolume{*number};
  if (action == "settings.target_fps")
    return patch::TargetFps{qartore::core::saturating_cast<std::uint32_t>(qartore::core::round_half_away(*number))};
  return std::nullopt;
}

std::vector<OutputColorPreference> palette_options(OutputColorMode capability) {
  std::vector<OutputColorPreference> options{OutputColorPreference{}};
  // This compares enum values, so it depends on the order in which OutputColorMode declares its
  // modes; reordering them would change what the menu offers. The capability's own mode passes the
  // test.
  for (const OutputColorMode mode : {OutputColorMode::Truecolor, OutputColorMode::Indexed256, OutputColorMode::Ansi16})
    if (static_cast<int>(mode) >= static_cast<int>(capability)) options.push_back(OutputColorPreference{mode});
  return options;
}

std::string_view palette_value(const OutputColorPreference& preference) {
  if (!preference.fixed) return "auto";
  switch (*preference.fixed) {
    case OutputColorMode::Truecolor: return "true";
    case OutputColorMode::Indexed256: return "256";
    case OutputColorMode::Ansi16: return "16";
  }
  // Reached only by a value outside the three modes. Leaving default out of the switch lets a
  // compiler warn when a mode is added.
  return "auto";
}

std::vector<std::string> palette_items(OutputColorMode capability) {
  std::vector<std::string> items;
  for (const OutputColorPreference& option : palette_options(capability)) items.emplace_back(palette_value(option));
  // The front item is the automatic one because palette_options puts it first. The suffix names
  // the mode the display can do: a capability of Indexed256 gives "auto (256)".
  items.front() += " (" + std::string(palette_value(OutputColorPreference{capability})) + ")";
  return items;
}

// Unlike the palette, the three families are offered whatever was detected; the detection shows
// only in the auto item.
std::vector<std::string> glyph_options(GlyphFamilies detected) {
  std::vector<std::string> options{"auto (" + std::string(qartore::render::key(detected)) + ")"};
  for (const GlyphFamilies families : {GlyphFamilies::Blocks, GlyphFamilies::Sextants, GlyphFamilies::Octants})
    options.emplace_back(qartore::render::key(families));
  return options;
}

std::optional<NodeId> name_field(const Scene& scene, NodeId row) {
  return row_or_first(scene, row, gui::text_input_type());
}

// A new kind of video patch has to be added here by hand, or it counts as not being one.
bool is_video_patch(const SettingsPatch& patch) {
  return std::holds_alternative<patch::OutputColor>(patch) || std::holds_alternative<patch::TargetFps>(patch) ||
         std::holds_alternative<patch::EffectsEnabled>(patch) || std::holds_alternative<patch::GlyphFamilyChoice>(patch);
}

void set_slider_value(Scene& scene, NodeId row, float value) {
  // Without a focus target the value is written on the row itself.
  set_node_attr(scene, focus_event_target(scene, row, false).value_or(row), gui::attr_gui_value(), AttributeValue(value));
}

void write_settings_rows(Scene& scene, std::span<const NodeId> rows, const settings::Settings& settings,
                         OutputColorMode capability, const std::optional<qartore::text_edit::TextState>& name_edit,
                         GlyphFamilies detected_glyphs) {
  // Rows without an action, or with one not named below, are left untouched, so the caller may
  // pass a page's rows unsorted.
  for (const NodeId row : rows) {
    const auto action = node_action(scene, row);
    if (!action) continue;
    if (*action == "settings.palette") {
      write_palette(scene, row, settings, capability);
    } else if (*action == "settings.glyphs") {
      write_glyphs(scene, row, settings, detected_glyphs);
    } else if (*action == "settings.master_volume") {
      set_slider_value(scene, row, settings.audio.master_volume);
    } else if (*action == "settings.music_volume") {
      set_slider_value(scene, row, settings.audio.music_volume);
    } else if (*action == "settings.sfx_volume") {
      set_slider_value(scene, row, settings.audio.sfx_volume);
    } else if (*action == "settings.target_fps") {
      set_slider_value(scene, row, static_cast<float>(settings.video.target_fps));
      // The frame rate is also written as a number into the first label below the row. A row that
      // is itself a label is skipped, so its own text is not replaced by the number.
      if (const auto label = row_or_first(scene, row, gui::label_type()); label && *label != row)
        set_node_attr(scene, *label, gui::attr_gui_text(), AttributeValue::string(std::to_string(settings.video.target_fps)));
    } else if (*action == "settings.player_name") {
      write_name_field(scene, row, settings, name_edit);
    }
  }
}

// The patch goes in first, so that both the file and the audio get the new values. A failed save
// is only logged: the change still holds in memory and still reaches the audio. The audio settings
// are handed over for each patch, video ones included.
void apply_settings_patch(settings::Settings& settings, audio::AudioSystem& audio, const SettingsPatch& patch) {
  settings.apply_patch(patch);
  if (auto saved = settings.save(); !saved) persist::log_failed_save("settings.json", saved.error());
  audio.apply_settings(settings.audio);
}

}  // namespace qarto::shell

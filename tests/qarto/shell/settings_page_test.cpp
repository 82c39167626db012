// The settings page's patches from widget values, the colour choices per
// display, and applying a patch: saved at once, heard at once, and a save
// that fails reported while the change stays in memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "qarto/shell/settings_page.hpp"
#include "qartore/gui/label.hpp"
#include "qartore/gui/slider.hpp"
#include "qartore/teletext/viewer/ids.hpp"
#include "tests/qarto/persist/fixtures.hpp"
#include "tests/qarto/shell/shell_scene.hpp"

namespace shell_test {
namespace {

using namespace qarto::shell;
using qarto::settings::OutputColorPreference;
using qarto::settings::SettingsPatch;
using qartore::attributes::AttributeValue;
using qartore::render::OutputColorMode;
namespace patch = qarto::settings::patch;

// Patches have no `==`; compare their debug-free essentials.
std::string describe(const std::optional<SettingsPatch>& p) {
  // A refused value becomes the text "none", so the table below can expect it like any other
  // result.
  if (!p) return "none";
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // std::to_string prints a float with six decimals, so 0.95f reads "master 0.950000". Kinds
        // of patch not named in this chain read "other".
        if constexpr (std::is_same_v<T, patch::MasterVolume>) return "master " + std::to_string(v.value);
        else if constexpr (std::is_same_v<T, patch::MusicVolume>) return "music " + std::to_string(v.value);
        else if constexpr (std::is_same_v<T, patch::SfxVolume>) return "sfx " + std::to_string(v.value);
        else if constexpr (std::is_same_v<T, patch::TargetFps>) return "fps " + std::to_string(v.value);
        else if constexpr (std::is_same_v<T, patch::OutputColor>) return "colour " + std::string(palette_value(v.value));
        else return "other";
      },
      *p);
}

TEST(SettingsPage, PatchesFromWidgetValues) {
  // The frame rate is rounded and kept within 32 unsigned bits: 42.5 gives 43, -3 gives 0 and 1e12
  // gives 4294967295. A palette text may carry the note after auto, so "auto (16)" still means
  // auto, while "8" is no choice. The action must match exactly, so the one with a leading space
  // gives nothing, and the player's name does not come through this path.
  const struct {
    const char* action;
    AttributeValue value;
    // Written the way describe() prints the result.
    const char* patch;
  } cases[] = {
      {"settings.master_volume", AttributeValue(0.95f), "master 0.950000"},
      {"settings.music_volume", AttributeValue(0.5f), "music 0.500000"},
      {"settings.sfx_volume", AttributeValue(0.0f), "sfx 0.000000"},
      {"settings.master_volume", AttributeValue(1), "none"},  // an int is not a float here
      {"settings.target_fps", AttributeValue(42.5f), "fps 43"},
      {"settings.target_fps", AttributeValue(-3.0f), "fps 0"},
      {"settings.target_fps", AttributeValue(1e12f), "fps 4294967295"},
      {"settings.palette", AttributeValue::string("auto"), "colour auto"},
      {"settings.palette", AttributeValue::string("auto (16)"), "colour auto"},
      {"settings.palette", AttributeValue::string("true"), "colour true"},
      {"settings.palette", AttributeValue::string("256"), "colour 256"},
      {"settings.palette", AttributeValue::string("16"), "colour 16"},
      {"settings.palette", AttributeValue::string("8"), "none"},
      {"settings.palette", AttributeValue(1.0f), "none"},
      {"settings.player_name", AttributeValue::string("Ann"), "none"},
      {" settings.master_volume", AttributeValue(0.5f), "none"},
  };
  // The action is printed on failure; where cases share an action, the expected text tells them
  // apart.
  for (const auto& c : cases)
    EXPECT_EQ(describe(settings_patch_from_changed(c.action, c.value)), c.patch) << c.action;

  // Colour, frame rate and effects count as video; volumes and the name do not.
  EXPECT_TRUE(is_video_patch(patch::OutputColor{}));
  EXPECT_TRUE(is_video_patch(patch::TargetFps{30}));
  EXPECT_TRUE(is_video_patch(patch::EffectsEnabled{false}));
  EXPECT_FALSE(is_video_patch(patch::MasterVolume{0.5f}));
  EXPECT_FALSE(is_video_patch(patch::PlayerName{}));
}

TEST(SettingsPage, PaletteOptionsFollowTheDisplay) {
  // Turns the preferences into their texts, so whole lists can be compared in order.
  const auto texts = [](OutputColorMode capability) {
    std::vector<std::string_view> out;
    for (const OutputColorPreference& p : palette_options(capability)) out.push_back(palette_value(p));
    return out;
  };
  EXPECT_EQ(texts(OutputColorMode::Truecolor), (std::vector<std::string_view>{"auto", "true", "256", "16"}));
  // Each poorer display drops the modes above its own: 256 colours lose "true", and 16 lose "256"
  // too. Auto comes first on all three.
  EXPECT_EQ(texts(OutputColorMode::Indexed256), (std::vector<std::string_view>{"auto", "256", "16"}));
  EXPECT_EQ(texts(OutputColorMode::Ansi16), (std::vector<std::string_view>{"auto", "16"}));
  // The row says what auto chose: the deepest mode the display shows.
  EXPECT_EQ(palette_items(OutputColorMode::Truecolor), (std::vector<std::string>{"auto (true)", "true", "256", "16"}));
  // Only the auto entry differs from the plain texts. Its note names the display's own mode, here
  // 256.
  EXPECT_EQ(palette_items(OutputColorMode::Indexed256), (std::vector<std::string>{"auto (256)", "256", "16"}));
  EXPECT_EQ(palette_items(OutputColorMode::Ansi16), (std::vector<std::string>{"auto (16)", "16"}));
}

TEST(SettingsPage, RowsShowTheSettings) {
  ShellScene s;
  // Builds a row as the teletext page does, a region that carries the action, with its widgets
  // added as children.
  const auto region = [&](const char* name, const char* action) {
    const NodeId row = s.add(qartore::teletext::viewer::teletext_region_type(), name, box(0, 0, 20, 1));
    s.set(row, qartore::gui::attr_gui_action(), AttributeValue::string(action));
    return row;
  };
  const NodeId master = region("settings.master", "settings.master_volume");
  // The slider has no name, so the row's value must reach it through the row and not by a lookup.
  const NodeId master_slider = s.add(qartore::gui::slider_type(), "", box(0, 0, 10, 1), master);
  const NodeId fps = region("settings.fps", "settings.target_fps");
  const NodeId fps_slider = s.add(qartore::gui::slider_type(), "", box(0, 0, 10, 1), fps);
  // A stale value that differs from the stored rate of 30. A label written from the slider would
  // read 32.
  s.set(fps_slider, qartore::gui::attr_gui_value(), AttributeValue(32.4f));
  const NodeId fps_label = s.add(qartore::gui::label_type(), "settings.fps.value", box(10, 0, 3, 1), fps);
  // Carries its action itself and has no region around it.
  const NodeId bare_slider = s.add(qartore::gui::slider_type(), "settings.sfx", box(0, 0, 10, 1));
  s.set(bare_slider, qartore::gui::attr_gui_action(), AttributeValue::string("settings.sfx_volume"));

  qarto::settings::Settings settings;
  settings.audio.master_volume = 0.35f;
  settings.audio.sfx_volume = 0.5f;
  settings.video.target_fps = 30;
  // The last id stands for a row that is not in the scene; it must be passed over without harm to
  // the others.
  const std::vector<NodeId> rows{master, fps, bare_slider, NodeId{9999}};
  write_settings_rows(s.scene, rows, settings, OutputColorMode::Truecolor);
  const auto value = [&](NodeId n) { return s.node(n).attr_float(qartore::gui::attr_gui_value(), -1.0f); };
  // Exact equality holds because the float is copied into the attribute without any arithmetic.
  EXPECT_EQ(value(master_slider), 0.35f);
  EXPECT_EQ(value(fps_slider), 30.0f);
  EXPECT_EQ(value(bare_slider), 0.5f);  // a slider row is its own target
  // The label shows the stored rate, not what the slider held.
  EXPECT_EQ(s.node(fps_label).attr_string(qartore::gui::attr_gui_text(), ""), "30");

  // Taken after the first write, so the second one, with the same settings, must leave the version
  // alone. Rewriting equal values would otherwise count as a change each time.
  const std::uint64_t version = s.scene.content_version();
  write_settings_rows(s.scene, rows, settings, OutputColorMode::Truecolor);
  EXPECT_EQ(s.scene.content_version(), version);
}

using SettingsPageStorage = qarto::testing::ProcessRoots;

TEST_F(SettingsPageStorage, APatchIsSavedAndHeardAtOnce) {
  qarto::settings::Settings settings;
  qarto::audio::AudioSystem audio;
  // Settings and audio are both changed in place by the one call, and the file is written before
  // it returns.
  apply_settings_patch(settings, audio, patch::MasterVolume{0.95f});
  EXPECT_EQ(settings.audio.master_volume, 0.95f);
  EXPECT_EQ(audio.settings().master_volume, 0.95f);
  // A separate load shows that the value reached storage.
  EXPECT_EQ(qarto::settings::Settings::load().audio.master_volume, 0.95f);
}

TEST_F(SettingsPageStorage, AFailedSaveIsReportedAndTheChangeKept) {
  // A folder where the file should be: the write cannot replace it.
  std::filesystem::create_directories(config() / "settings.json" / "blocker");
  qarto::settings::Settings settings;
  qarto::audio::AudioSystem audio;
  ::testing::internal::CaptureStderr();
  // Runs while stderr is captured, since the call returns nothing and the message is the only sign
  // of the failure.
  apply_settings_patch(settings, audio, patch::MusicVolume{0.25f});
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Looks for the start of the message only, because the rest depends on the system's own error
  // text.
  EXPECT_NE(err.find("qarto storage: cannot save settings.json"), std::string::npos) << err;
  // The failed write undoes nothing: the settings and the audio system both hold 0.25.
  EXPECT_EQ(settings.audio.music_volume, 0.25f);
  EXPECT_EQ(audio.settings().music_volume, 0.25f);
}

}  // namespace
}  // namespace shell_test

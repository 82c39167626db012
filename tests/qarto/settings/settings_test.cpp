/*
 * Tests how player settings are read, corrected, patched, saved and merged with a file that
 * another game may have changed. Tests on SettingsStorage go through Settings::load and save under
 * the process roots, while the others use a temporary folder with load_from and save_to, or work
 * in memory. Most are tables whose expected value starts as a copy of known settings with a small
 * change made, then is compared whole, so a stray change to another field fails too. Loading
 * separates two kinds of bad input: a readable value out of range is corrected in memory and the
 * file left alone, while a document that does not parse or fit the types is set aside and replaced
 * by defaults. Saving carries over only the fields a game changed since its copy was loaded or
 * last saved.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "../persist/fixtures.hpp"
#include "qarto/persist/persist.hpp"
#include "qarto/persist/storage.hpp"
#include "qarto/settings/settings.hpp"

using namespace qarto::settings;
namespace persist = qarto::persist;
using qarto::persist::FsStorage;
using qarto::persist::IoErrorKind;
using qarto::persist::StorageKey;
using qarto::testing::expect_damaged_reset;
using qarto::testing::file_text;
using qarto::testing::folder_names;
using qarto::testing::PlayerFolders;
using qarto::testing::ProcessRoots;
using qarto::testing::ScopedEnv;
using qarto::testing::TempDir;
using qarto::testing::write_file;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
namespace fs = std::filesystem;

using Names = std::vector<std::string>;

namespace {

// The exact bytes of a saved default Settings, compared as text, so indentation, field order, the
// fraction in 1.0 and the missing final newline all count. An absent player name is written as
// null, and an unset colour mode or glyph family as "auto".
constexpr std::string_view default_file =
    "{\n"
    "  \"audio\": {\n"
    "    \"master_volume\": 1.0,\n"
    "    \"music_volume\": 1.0,\n"
    "    \"sfx_volume\": 1.0,\n"
    "    \"muted\": false\n"
    "  },\n"
    "  \"video\": {\n"
    "    \"output_color_mode\": {\n"
    "      \"mode\": \"auto\"\n"
    "    },\n"
    "    \"target_fps\": 60,\n"
    "    \"effects_enabled\": true,\n"
    "    \"glyph_families\": \"auto\"\n"
    "  },\n"
    "  \"player\": {\n"
    "    \"name\": null,\n"
    "    \"character\": \"grassy\"\n"
    "  }\n"
    "}";

// Builds an expected value from the defaults, so a table row names only the fields that differ.
// The parameter is a plain function pointer, so the lambdas passed here cannot capture anything.
Settings with(void (*change)(Settings&)) {
  Settings s;
  change(s);
  return s;
}

}  // namespace

using SettingsStorage = ProcessRoots;

TEST_F(SettingsStorage, MissingFileLoadsDefaultsSilentlyAndSavesTheDefaultText) {
  CaptureStderr();
  EXPECT_EQ(Settings::load(), Settings{});
  EXPECT_EQ(GetCapturedStderr(), "");
  // Loading must not create the folder either; the first save does that.
  EXPECT_FALSE(fs::exists(ProcessRoots::config()));

  ASSERT_TRUE(Settings{}.save());
  EXPECT_EQ(file_text(ProcessRoots::config() / "settings.json"), default_file);
  // The folder holds the settings file alone, so a save leaves no temporary or lock file beside
  // it.
  EXPECT_EQ(folder_names(ProcessRoots::config()), Names{"settings.json"});
}

TEST(Settings, ReadsLenientlyAndNormalisesInMemoryOnly) {
  struct Case {
    std::string text;
    Settings expected;
  };
  // Volumes are held to 0 to 1 and the frame rate to 10 to 60, so 0 becomes 10 and 4294967295, the
  // largest u32, becomes 60. 1e40 is too large for a float and still ends as 1.0. Names are
  // trimmed, including the wide space written as a JSON escape, and a blank one becomes no name.
  // Character ids are trimmed but case matters: "Viper" is unknown and falls back to the default.
  const Case cases[] = {
      {"{}", Settings{}},
      {R"({"audio": {"master_volume": -0.5, "music_volume": 2}})",
       with([](Settings& s) { s.audio.master_volume = 0.0f, s.audio.music_volume = 1.0f; })},
      {R"({"audio": {"sfx_volume": 1e40, "muted": true}})", with([](Settings& s) { s.audio.muted = true; })},
      {R"({"video": {"target_fps": 0}})", with([](Settings& s) { s.video.target_fps = 10; })},
      {R"({"video": {"target_fps": 61}})", with([](Settings& s) { s.video.target_fps = 60; })},
      {R"({"video": {"target_fps": 4294967295, "effects_enabled": false}})",
       with([](Settings& s) { s.video.target_fps = 60, s.video.effects_enabled = false; })},
      {R"({"player": {"name": " \t Ann Lee\u3000"}})", with([](Settings& s) { s.player.name = "Ann Lee"; })},
      {R"({"player": {"name": "   "}})", Settings{}},
      {R"({"player": {"name": null}})", Settings{}},
      {R"({"player": {"character": " viper "}})", with([](Settings& s) { s.player.character = "viper"; })},
      {R"({"player": {"character": "Viper"}})", Settings{}},
      {R"({"player": {"character": "python"}})", Settings{}},
      {R"({"video": {"output_color_mode": {"mode": "fixed", "value": "indexed256"}}})",
       with([](Settings& s) { s.video.output_color_mode.fixed = OutputColorMode::Indexed256; })},
      {R"({"video": {"output_color_mode": {"extra": 1, "value": "ansi16", "mode": "fixed"}}})",
       with([](Settings& s) { s.video.output_color_mode.fixed = OutputColorMode::Ansi16; })},
      {R"({"video": {"output_color_mode": {"mode": "auto"}}, "future": {"a": [1]}})", Settings{}},
      {R"({"video": {"glyph_families": "octants"}})",
       with([](Settings& s) { s.video.glyph_families = GlyphFamilies::Octants; })},
      {R"({"video": {"glyph_families": "auto"}})", Settings{}},
      {R"({"player": {"character": "mamba"}, "audio": {"muted": true}})",
       with([](Settings& s) { s.player.character = "mamba", s.audio.muted = true; })},
      // Arrays of field values in declared order; short ones keep trailing defaults.
      {R"([[0.25], [{"mode": "auto"}, 30]])",
       with([](Settings& s) { s.audio.master_volume = 0.25f, s.video.target_fps = 30; })},
      {R"({"audio": [0.5, 0.25, 0.75, true]})", with([](Settings& s) {
         s.audio = AudioSettings{0.5f, 0.25f, 0.75f, true};
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    write_file(dir / "settings.json", c.text);
    CaptureStderr();
    EXPECT_EQ(Settings::load_from(dir / "settings.json"), c.expected);
    EXPECT_EQ(GetCapturedStderr(), "");
    // Correction stays in memory: a file asking for 0 frames a second loads as 10 and still says 0
    // afterwards.
    EXPECT_EQ(file_text(dir / "settings.json"), c.text) << "a valid file is never rewritten by loading";
  }
}

// These fail in the reader, before any range is applied. A target_fps of 0 fits a u32 and is
// corrected, but -1, 30.5 and "60" do not fit the type, so the whole document is rejected. An
// unknown enum name is rejected as well, unlike an unknown character, which is only a string to
// the reader.
TEST(Settings, InvalidDocumentIsKeptAsideAndResetToDefaults) {
  struct Case {
    std::string text;
    std::string error;  // the start of the reader's message
  };
  // A "fixed" colour mode needs its value, and a value without a mode is no better. Positional
  // arrays may be short but not long: audio has four fields, so a fifth element is reported as
  // trailing characters.
  const Case cases[] = {
      {R"({"video": {"target_fps": -1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"video": {"target_fps": 30.5}})", "invalid type: floating point `30.5`, expected u32"},
      {R"({"video": {"target_fps": "60"}})", "invalid type: string \"60\", expected u32"},
      {R"({"video": {"output_color_mode": {"mode": "fixed"}}})", "missing field `value`"},
      {R"({"video": {"output_color_mode": {"value": "ansi16"}}})", "missing field `mode`"},
      {R"({"video": {"glyph_families": "braille"}})", "unknown variant `braille`, expected one of `auto`, `blocks`"},
      {R"({"video": {"output_color_mode": {"mode": "Auto"}}})", "unknown variant `Auto`, expected `auto` or `fixed`"},
      {R"({"video": {"output_color_mode": {"mode": "fixed", "value": "TrueColor"}}})", "unknown variant `TrueColor`"},
      {R"({"video": {"output_color_mode": "auto"}})", "invalid type: string \"auto\""},
      {R"({"audio": {}, "audio": {}})", "duplicate field `audio`"},
      {R"({"audio": {"muted": 1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"audio": {"master_volume": null}})", "invalid type: null, expected f32"},
      {R"({"player": {"name": 5}})", "invalid type: integer `5`, expected a string"},
      {R"({"audio": [1, 1, 1, false, 0]})", "trailing characters"},
      {"{\"audio\": {}", "EOF while parsing"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    expect_damaged_reset(dir / "settings.json", c.text, c.error, &Settings::load_from, default_file);
  }
}

TEST_F(SettingsStorage, DamagedFileUnderTheKeyIsReportedAsSettings) {
  write_file(ProcessRoots::config() / "settings.json", "{");
  CaptureStderr();
  EXPECT_EQ(Settings::load(), Settings{});
  const std::string err = GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the message is left free.
  EXPECT_EQ(err.rfind("qarto storage: invalid Settings: EOF while parsing", 0), 0u) << err;
  EXPECT_EQ(file_text(ProcessRoots::config() / "settings.json"), default_file);
  // The copy set aside keeps the damaged text as it was, under the same name with ".damaged"
  // added.
  EXPECT_EQ(file_text(ProcessRoots::config() / "settings.json.damaged"), "{");
}

// Each field is given a value other than its default, so one that is skipped when writing or
// reading shows up in the comparison at the end.
TEST(Settings, SavesEveryFieldInDeclaredOrderAndReadsItBack) {
  Settings s;
  s.audio = AudioSettings{0.5f, 0.1f, 0.0f, true};
  s.video = VideoSettings{OutputColorPreference{OutputColorMode::Truecolor}, 30, false, GlyphFamilies::Sextants};
  // The character has to be a known id, or loading would replace it with the default and the round
  // trip would fail.
  s.player = PlayerSettings{"Ann", "stringlet"};
  TempDir dir;
  // The "nested" folder does not exist yet, so save_to has to create it.
  const fs::path path = dir / "nested/settings.json";
  ASSERT_TRUE(s.save_to(path));
  // 0.1f must appear as 0.1, not as the longer decimal expansion of the nearest float, and 0.0
  // keeps its fraction. A fixed colour mode adds a "value" entry after "mode", which the automatic
  // one does not have.
  EXPECT_EQ(file_text(path),
            "{\n"
            "  \"audio\": {\n"
            "    \"master_volume\": 0.5,\n"
            "    \"music_volume\": 0.1,\n"
            "    \"sfx_volume\": 0.0,\n"
            "    \"muted\": true\n"
            "  },\n"
            "  \"video\": {\n"
            "    \"output_color_mode\": {\n"
            "      \"mode\": \"fixed\",\n"
            "      \"value\": \"truecolor\"\n"
            "    },\n"
            "    \"target_fps\": 30,\n"
            "    \"effects_enabled\": false,\n"
            "    \"glyph_families\": \"sextants\"\n"
            "  },\n"
            "  \"player\": {\n"
            "    \"name\": \"Ann\",\n"
            "    \"character\": \"stringlet\"\n"
            "  }\n"
            "}");
  EXPECT_EQ(Settings::load_from(path), s);
}

TEST(Settings, FailedSaveIsReturned) {
  TempDir dir;
  // A regular file stands where the parent folder should be, so the save fails whatever
  // permissions the test runs with.
  write_file(dir / "blocker", "x");
  const auto saved = Settings{}.save_to(dir / "blocker/settings.json");
  // Must stop the test here, since a successful result has no error to read on the next line.
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, IoErrorKind::Other);
}

TEST(SettingsPatch, ChangesOneFieldWithinRange) {
  // Out-of-range values that were never normalised stay as they are.
  Settings start;
  // With 7.0, 500 and "nobody" in place, a patch that normalised the whole object would change
  // fields it was not given. The fps 11 row, for instance, must leave the volume at 7.0 and the
  // character at "nobody".
  start.audio.master_volume = 7.0f;
  start.video.target_fps = 500;
  start.player.character = "nobody";

  // NaN has to be turned into a number, here 1.0: it compares unequal to itself, so it would also
  // break any comparison of settings.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    SettingsPatch patch;
    void (*expect)(Settings&);
  };
  const Case cases[] = {
      {"master 1.5", patch::MasterVolume{1.5f}, [](Settings& s) { s.audio.master_volume = 1.0f; }},
      {"master -0.2", patch::MasterVolume{-0.2f}, [](Settings& s) { s.audio.master_volume = 0.0f; }},
      {"master NaN", patch::MasterVolume{nan}, [](Settings& s) { s.audio.master_volume = 1.0f; }},
      {"music inf", patch::MusicVolume{INFINITY}, [](Settings& s) { s.audio.music_volume = 1.0f; }},
      {"sfx 0.3", patch::SfxVolume{0.3f}, [](Settings& s) { s.audio.sfx_volume = 0.3f; }},
      {"muted", patch::Muted{true}, [](Settings& s) { s.audio.muted = true; }},
      {"colour", patch::OutputColor{{OutputColorMode::Ansi16}},
       [](Settings& s) { s.video.output_color_mode.fixed = OutputColorMode::Ansi16; }},
      {"fps 0", patch::TargetFps{0}, [](Settings& s) { s.video.target_fps = 10; }},
      {"fps 10", patch::TargetFps{10}, [](Settings& s) { s.video.target_fps = 10; }},
      {"fps 11", patch::TargetFps{11}, [](Settings& s) { s.video.target_fps = 11; }},
      {"fps 60", patch::TargetFps{60}, [](Settings& s) { s.video.target_fps = 60; }},
      {"fps max", patch::TargetFps{4294967295u}, [](Settings& s) { s.video.target_fps = 60; }},
      {"effects", patch::EffectsEnabled{false}, [](Settings& s) { s.video.effects_enabled = false; }},
      {"name", patch::PlayerName{"  Zed "}, [](Settings& s) { s.player.name = "Zed"; }},
      {"no name", patch::PlayerName{std::nullopt}, [](Settings& s) { s.player.name.reset(); }},
      {"empty name", patch::PlayerName{""}, [](Settings& s) { s.player.name.reset(); }},
      {"blank name", patch::PlayerName{"   "}, [](Settings& s) { s.player.name.reset(); }},
      {"mamba", patch::PlayerCharacter{"mamba"}, [](Settings& s) { s.player.character = "mamba"; }},
      {"unknown", patch::PlayerCharacter{"python"}, [](Settings& s) { s.player.character = "grassy"; }},
      {"empty", patch::PlayerCharacter{""}, [](Settings& s) { s.player.character = "grassy"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings actual = start;
    // A name is present beforehand, so the rows that clear it have something to remove.
    actual.player.name = "Old";
    // Copied before the patch is applied; the row's function then makes the one change expected.
    Settings expected = actual;
    c.expect(expected);
    actual.apply_patch(c.patch);
    EXPECT_EQ(actual, expected);
  }
}

// Every change a game makes reaches the file alone: the other fields stay as
// the file has them, whatever the game's copy holds.
TEST(SettingsSaves, EachChangeWritesOnlyItsField) {
  // The values in the changes below differ both from these and from the defaults. For the frame
  // rate the file has 30, the default is 60 and the change is 45, so the result shows which source
  // won.
  Settings stored;
  stored.audio = AudioSettings{0.1f, 0.2f, 0.3f, false};
  stored.video = VideoSettings{OutputColorPreference{OutputColorMode::Indexed256}, 30, true, std::nullopt};
  stored.player = PlayerSettings{"Other", "viper"};
  const SettingsPatch changes[] = {
      patch::MasterVolume{0.5f},  patch::MusicVolume{0.6f},
      patch::SfxVolume{0.7f},     patch::Muted{true},
      patch::OutputColor{{OutputColorMode::Ansi16}}, patch::TargetFps{45},
      patch::EffectsEnabled{false}, patch::PlayerName{"Ann"},
      patch::PlayerCharacter{"mamba"}, patch::GlyphFamilyChoice{GlyphFamilies::Blocks},
  };
  // Checked at compile time: a new alternative in SettingsPatch stops the build until a change is
  // added to the list.
  static_assert(std::size(changes) == std::variant_size_v<SettingsPatch>, "one change of every kind");
  for (const auto& change : changes) {
    SCOPED_TRACE(change.index());
    Settings mine;
    mine.apply_patch(change);
    Settings expected = stored;
    expected.apply_patch(change);
    ASSERT_NE(expected, stored);
    // The arguments are the settings the game started from, its copy now, and the file's content.
    // A field that differs between the first two is taken from the copy, the rest from the file.
    // With TargetFps 45, the frame rate goes from 60 to 45 and is written, while the master volume
    // is 1.0 in both and keeps the file's 0.1.
    EXPECT_EQ(apply_changes(Settings{}, mine, stored), expected);
  }
  // Values out of range in the file are brought into range, as loading does.
  Settings wild;
  wild.video.target_fps = 500;
  wild.audio.master_volume = std::numeric_limits<float>::infinity();
  EXPECT_EQ(apply_changes(Settings{}, Settings{}, wild), Settings{});
}

// Two games of one player: one sets 55 frames a second, then the other, with
// its copy still at 60, lowers the volume. The file keeps both.
TEST(SettingsSaves, TwoGamesOverOneFolderKeepEachOthersFields) {
  PlayerFolders folders;
  FsStorage first = folders.store();
  FsStorage second = folders.store();
  // Both games load before either saves, so each copy lacks what the other writes later.
  Settings mine = persist::load_json<Settings>(first, StorageKey::Settings).normalized();
  Settings theirs = persist::load_json<Settings>(second, StorageKey::Settings).normalized();

  theirs.apply_patch(patch::TargetFps{55});
  ASSERT_TRUE(persist::save_json(second, StorageKey::Settings, theirs));
  mine.apply_patch(patch::MasterVolume{0.5f});
  ASSERT_TRUE(persist::save_json(first, StorageKey::Settings, mine));
  // This copy still has the volume at 1.0 while the file says 0.5, so saving the name must not
  // bring the old volume back. The next save is the same test the other way round, with a copy
  // that has no name.
  theirs.apply_patch(patch::PlayerName{"Ann"});
  ASSERT_TRUE(persist::save_json(second, StorageKey::Settings, theirs));
  mine.apply_patch(patch::Muted{true});
  ASSERT_TRUE(persist::save_json(first, StorageKey::Settings, mine));

  Settings expected;
  expected.video.target_fps = 55;
  expected.audio.master_volume = 0.5f;
  expected.audio.muted = true;
  expected.player.name = "Ann";
  EXPECT_EQ(Settings::load_from(folders / "cfg/settings.json"), expected);
  std::string text(default_file);
  // Only the first entry spells out std::pair; the element type is deduced from it and the other
  // braces convert to it. Each text to find must match default_file exactly, as replace throws
  // when given a position that was not found.
  for (const auto& [from, to] : {std::pair{"\"target_fps\": 60", "\"target_fps\": 55"},
                                 {"\"master_volume\": 1.0", "\"master_volume\": 0.5"},
                                 {"\"muted\": false", "\"muted\": true"},
                                 {"\"name\": null", "\"name\": \"Ann\""}}) {
    text.replace(text.find(from), std::string_view(from).size(), to);
  }
  EXPECT_EQ(file_text(folders / "cfg/settings.json"), text) << "the file's form is kept";
}

// The game's own path: `Settings::save` after `Settings::load`, with the file
// changed by another game in between.
TEST_F(SettingsStorage, SaveWritesTheChangeIntoTheFileAsItIsThen) {
  // No file exists yet, so this copy holds the defaults, with 60 frames a second. Writing the
  // whole copy back would overwrite the 30 put into the file next.
  Settings settings = Settings::load();
  write_file(ProcessRoots::config() / "settings.json", R"({"video": {"target_fps": 30}})");
  settings.apply_patch(patch::SfxVolume{0.25f});
  ASSERT_TRUE(settings.save());
  Settings expected;
  expected.video.target_fps = 30;
  expected.audio.sfx_volume = 0.25f;
  EXPECT_EQ(Settings::load(), expected);
  EXPECT_EQ(settings.video.target_fps, 60u) << "the game's own copy is not changed by a save";
}

// The order is the player's own name, USER, USERNAME, then "Player". Surrounding white space is
// trimmed at each step, and a blank own name counts as none. A variable that is not valid UTF-8 is
// passed over as if it were unset, so the bytes ff fe in USER lead on to USERNAME.
TEST(PlayerSettings, EffectiveNameFallsBackToTheEnvironment) {
  struct Case {
    std::optional<std::string> name;
    const char* user;
    const char* username;
    std::string expected;
  };
  const Case cases[] = {
      {" Ann ", "sam", "kim", "Ann"},
      {"   ", "sam", "kim", "sam"},
      {std::nullopt, " sam\n", "kim", "sam"},
      {std::nullopt, nullptr, "  kim  ", "kim"},
      {std::nullopt, "\xff\xfe", "kim", "kim"},
      // A set but blank USER is the answer: USERNAME is not consulted.
      {std::nullopt, "  ", "kim", "Player"},
      {std::nullopt, nullptr, nullptr, "Player"},
      {std::nullopt, nullptr, "\xff", "Player"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv env;
    // Both variables are given for every row, so the account running the tests cannot affect the
    // result.
    env.set("USER", c.user);
    env.set("USERNAME", c.username);
    // The settings are built directly and not normalised, so effective_name has to trim " Ann "
    // itself. The extra parentheses keep the macro from splitting its argument at the comma inside
    // the braces.
    EXPECT_EQ((PlayerSettings{c.name, "grassy"}.effective_name()), c.expected);
  }
}

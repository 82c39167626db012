/*
 * Pins the JSON form of a Profile byte for byte, then the way that text gets to and from disk. The
 * first half stays in memory: read and written turn text into a profile and back, over tables of
 * accepted and refused documents. The second half loads and saves through the storage and reuses
 * default_text and full_profile as expected file content, so a change of layout shows up in both
 * halves. The last tests let two savers share one folder and compare a queued save with the
 * in-memory text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qarto/persist/background.hpp"
#include "qarto/persist/persist.hpp"
#include "qarto/profile/profile.hpp"
#include "qartore/json/write.hpp"
#include "tests/qarto/persist/fixtures.hpp"

namespace {

using qarto::profile::Profile;
namespace json = qartore::json;

// Parsing and conversion report through the same Result: "{" fails while the text is parsed, while
// "5" is valid JSON and fails only when the node is turned into a Profile.
json::Result<Profile> read(std::string_view text) {
  return json::read_text<Profile>(text, [](const json::Node& n) { return json::read<Profile>(n); });
}

// The storage tests compare whole files with this string, so the pretty layout is part of what
// they fix, not just the values.
std::string written(const Profile& p) { return json::write_pretty(json::write(p)); }

// Compared as exact text, so indentation, field order and the one-line form of empty maps and
// lists all count. It is also the content expected on disk after a damaged file is reset. A new
// profile field has to be added here and in the populated text below.
constexpr const char* default_text = R"({
  "version": 1,
  "sync_epoch": 0,
  "backends": {},
  "counters": {
    "total_food": 0,
    "total_drumsticks": 0,
    "dice_collected": 0,
    "eggs_eaten": 0,
    "largest_sausage_eaten": 0,
    "total_score": 0,
    "max_length": 0,
    "last_alive_exits": 0,
    "runs_played": 0,
    "deaths_total": 0,
    "deaths_by_cause": {
      "crash": 0,
      "crush": 0,
      "zap": 0
    },
    "rounds_won": 0,
    "pauses": 0,
    "attract_loops_watched": 0
  },
  "earned": {},
  "unlocks": {},
  "ladders": {
    "updated_at": 0,
    "token": null,
    "player_square": 0,
    "opponents": [],
    "board_bonuses": {}
  }
})";

TEST(ProfileDocument, DefaultIsWrittenWholeInDeclaredOrder) { EXPECT_EQ(written(Profile{}), default_text); }

// A profile with every kind of entry: maps and sets come out in byte order,
// square numbers in numeric order, opponents in list order.
Profile full_profile() {
  Profile p;
  p.version = 3;
  // The largest 64-bit value, 2^64 - 1. It would come back changed if numbers passed through a
  // double on the way.
  p.sync_epoch = 18446744073709551615u;
  // The braces fill acked first and tombstones second. The acked ids are given out of order on
  // purpose, and "Zed" must come out before "steam" because capital letters have lower byte
  // values.
  p.backends["steam"] = {{"sausage-1", "a-dozen-eggs"}, {"roll-with-it"}};
  p.backends["Zed"] = {};
  p.counters.total_food = 12;
  p.counters.largest_sausage_eaten = -4;
  // The largest value the reader takes for this field; 2147483648 is among the refused documents
  // below.
  p.counters.max_length = 2147483647;
  p.counters.deaths_by_cause.zap = 2;
  // The byte escapes are the UTF-8 form of the accented key in the expected text. Its first byte,
  // 0xC3, lies above all ASCII, so it sorts last; "ab" comes before "abc" as its prefix, and
  // "a-dozen-eggs" before both because '-' is below 'b'.
  p.earned = {{"sausage-1", 100}, {"a-dozen-eggs", 50}, {"\xc3\xa9t\xc3\xa9", 1}, {"abc", 7}, {"ab", 8}};
  p.unlocks = {{"width.2", 100}};
  p.ladders.updated_at = 99;
  p.ladders.token = "t\"ok";
  p.ladders.player_square = 4;
  p.ladders.opponents = {{"zed", 3}, {"amy", 9}};
  // Sorted as text, "10" would come before "9"; the expected output has 9 first because the keys
  // are ordered as numbers.
  p.ladders.board_bonuses = {{10, "ten"}, {9, "nine"}};
  return p;
}

TEST(ProfileDocument, PopulatedProfileIsWrittenSortedAndReadsBack) {
  const Profile p = full_profile();
  const std::string text = written(p);
  EXPECT_EQ(text, R"({
  "version": 3,
  "sync_epoch": 18446744073709551615,
  "backends": {
    "Zed": {
      "acked": [],
      "tombstones": []
    },
    "steam": {
      "acked": [
        "a-dozen-eggs",
        "sausage-1"
      ],
      "tombstones": [
        "roll-with-it"
      ]
    }
  },
  "counters": {
    "total_food": 12,
    "total_drumsticks": 0,
    "dice_collected": 0,
    "eggs_eaten": 0,
    "largest_sausage_eaten": -4,
    "total_score": 0,
    "max_length": 2147483647,
    "last_alive_exits": 0,
    "runs_played": 0,
    "deaths_total": 0,
    "deaths_by_cause": {
      "crash": 0,
      "crush": 0,
      "zap": 2
    },
    "rounds_won": 0,
    "pauses": 0,
    "attract_loops_watched": 0
  },
  "earned": {
    "a-dozen-eggs": 50,
    "ab": 8,
    "abc": 7,
    "sausage-1": 100,
    "été": 1
  },
  "unlocks": {
    "width.2": 100
  },
  "ladders": {
    "updated_at": 99,
    "token": "t\"ok",
    "player_square": 4,
    "opponents": [
      {
        "id": "zed",
        "square": 3
      },
      {
        "id": "amy",
        "square": 9
      }
    ],
    "board_bonuses": {
      "9": "nine",
      "10": "ten"
    }
  }
})");
  // The exact text above shows what is written; reading it back shows that nothing is lost, the
  // escaped quote and the list order of the opponents included.
  auto back = read(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, p);
}

TEST(ProfileDocument, ReadsLenientForms) {
  Profile legacy_exits;
  legacy_exits.counters.last_alive_exits = 5;
  Profile version_7;
  version_7.version = 7;
  // Expected from two inputs: one with each struct as an array in declared field order, one with
  // named fields in mixed order. In the array form, 2 and 4 are version and sync_epoch, [1, 2]
  // fills the first two counters, and the ladders array stops before board_bonuses. What is left
  // out keeps its default.
  Profile from_arrays;
  from_arrays.version = 2;
  from_arrays.sync_epoch = 4;
  from_arrays.counters.total_food = 1;
  from_arrays.counters.total_drumsticks = 2;
  from_arrays.ladders.updated_at = 5;
  from_arrays.ladders.opponents = {{"a", 1}};
  // A repeated key in a map is accepted and the later value wins, so x ends as 2. A repeated
  // struct field is an error instead, as the refusal table shows.
  Profile last_wins;
  last_wins.earned = {{"x", 2}};
  last_wins.ladders.board_bonuses = {{7, "b"}};
  // acked is a set, so listing "x" twice leaves one entry.
  Profile set_once;
  set_once.backends["b"].acked = {"x"};

  const struct {
    const char* text;
    Profile expected;
  } cases[] = {
      {"{}", Profile{}},
      {" [] ", Profile{}},
      {R"({"counters": {"levels_last_alive": 5}})", legacy_exits},
      {R"({"version": 7})", version_7},
      {R"({"extra": [1, 2], "version": 7, "ladders": {"other": {"deep": null}}})", version_7},
      {R"([2, 4, {}, [1, 2], {}, {}, [5, null, 0, [["a", 1]]]])", from_arrays},
      {R"({"earned": {"x": 1, "x": 2}, "ladders": {"board_bonuses": {"7": "a", "7": "b"}}})", last_wins},
      {R"({"backends": {"b": {"acked": ["x", "x"]}}})", set_once},
      {R"({"ladders": {"opponents": [{"square": 1, "id": "a", "colour": 3}], "updated_at": 5}, "version": 2,
           "sync_epoch": 4, "counters": [1, 2]})",
       from_arrays},
  };
  for (const auto& c : cases) {
    auto p = read(c.text);
    ASSERT_TRUE(p) << c.text << ": " << p.error().message();
    EXPECT_EQ(*p, c.expected) << c.text;
  }
}

TEST(ProfileDocument, LegacyCounterNameIsWrittenUnderTheNewName) {
  // The old name is understood on reading only. Writing must use the new one alone, since a
  // document holding both is refused as a duplicate field.
  auto p = read(R"({"counters": {"levels_last_alive": 5}})");
  ASSERT_TRUE(p);
  const std::string text = written(*p);
  EXPECT_NE(text.find("\"last_alive_exits\": 5"), std::string::npos);
  EXPECT_EQ(text.find("levels_last_alive"), std::string::npos);
}

TEST(ProfileDocument, RefusesDocumentsThatDoNotFit) {
  // Opponents are stricter than the rest: a missing square is an error, not a default. The two
  // names of the last-alive counter count as one field, so either order of the pair is a
  // duplicate. Arrays may be short but not long: the profile has 7 fields and the counters 14, and
  // the cases give 8 and 15. The number cases include values one past the limit, such as
  // 4294967296 for the 32-bit version.
  const struct {
    const char* text;
    const char* message;  // part of the reader's error
  } cases[] = {
      {R"({"ladders": {"opponents": [{"id": "a"}]}})", "missing field `square`"},
      {R"({"ladders": {"opponents": [["a"]]}})", "invalid length 1"},
      {R"({"ladders": {"opponents": [["a", 1, 2]]}})", "trailing characters"},
      {R"({"counters": {"levels_last_alive": 5, "last_alive_exits": 6}})", "duplicate field `last_alive_exits`"},
      {R"({"counters": {"last_alive_exits": 6, "levels_last_alive": 5}})", "duplicate field `last_alive_exits`"},
      {R"({"version": 1, "version": 1})", "duplicate field `version`"},
      {R"({"counters": {"total_food": -1}})", "invalid value"},
      {R"({"counters": {"total_food": 1.5}})", "invalid type"},
      {R"({"counters": {"max_length": 2147483648}})", "invalid value"},
      {R"({"version": 4294967296})", "invalid value"},
      {R"({"earned": {"a": "1"}})", "invalid type"},
      {R"({"backends": {"b": {"acked": "x"}}})", "invalid type"},
      {R"({"ladders": {"token": 5}})", "invalid type"},
      {R"({"ladders": {"board_bonuses": {"x": "a"}}})", "invalid value"},
      {R"({"ladders": {"board_bonuses": {"4294967296": "a"}}})", "invalid value"},
      {R"({"ladders": {"board_bonuses": {"-1": "a"}}})", "invalid value"},
      {R"([1, 0, {}, {}, {}, {}, {}, 8])", "trailing characters"},
      {R"({"counters": [0,0,0,0,0,0,0,0,0,0,{},0,0,0,0]})", "trailing characters"},
      {R"({} x)", "trailing characters"},
      {R"(5)", "invalid type"},
      {"{", "EOF"},
  };
  for (const auto& c : cases) {
    auto p = read(c.text);
    ASSERT_FALSE(p) << c.text;
    EXPECT_NE(p.error().message().find(c.message), std::string::npos) << c.text << ": " << p.error().message();
  }
}

// ---- loading and saving through the player-data storage ---------------------------

using qarto::testing::file_text;
using qarto::testing::folder_names;
using qarto::testing::TempDir;
using qarto::testing::write_file;

using ProfileStorage = qarto::testing::ProcessRoots;

namespace {

std::filesystem::path config_root() { return ProfileStorage::config(); }
std::filesystem::path profile_path() { return config_root() / "profile.json"; }

}  // namespace

// A missing file is the normal first start: no message, and not even the config folder may be
// created by loading.
TEST_F(ProfileStorage, MissingFileGivesDefaultAndWritesNothing) {
  ::testing::internal::CaptureStderr();
  const Profile p = Profile::load();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(p, Profile{});
  EXPECT_EQ(p.version, 1u);
  EXPECT_FALSE(std::filesystem::exists(config_root()));
}

// Loading replaces the broken file with the default document at once, and the old bytes survive
// beside it under the added ".damaged" suffix.
TEST_F(ProfileStorage, DamagedFileGivesDefaultKeepsOriginalAndIsReset) {
  write_file(profile_path(), "{");
  ::testing::internal::CaptureStderr();
  const Profile p = Profile::load();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(p, Profile{});
  EXPECT_NE(err.find("qarto storage: invalid Profile: "), std::string::npos) << err;
  EXPECT_EQ(file_text(profile_path()), default_text);
  EXPECT_EQ(file_text(config_root() / "profile.json.damaged"), "{");
}

// There is no partial recovery: one opponent without a square also costs the readable version 5,
// and the file is rewritten as the default.
TEST_F(ProfileStorage, OpponentWithoutSquareResetsTheWholeDocument) {
  write_file(profile_path(), R"({"version": 5, "ladders": {"opponents": [{"id": "a"}]}})");
  ::testing::internal::CaptureStderr();
  // The capture keeps the report out of the test output; it has to be ended by GetCapturedStderr
  // like any other.
  const Profile p = Profile::load();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(p, Profile{});
  EXPECT_EQ(file_text(profile_path()), default_text);
}

TEST_F(ProfileStorage, LoadMigratesLegacyUnlocks) {
  write_file(profile_path(), R"({"earned": {"mode.wso": 100, "a-dozen-eggs": 50}})");
  const Profile p = Profile::load();
  EXPECT_EQ(p.earned, (qarto::profile::TimeMap{{"a-dozen-eggs", 50}}));
  EXPECT_EQ(p.unlocks, (qarto::profile::TimeMap{{"mode.wso", 100}}));
}

TEST_F(ProfileStorage, SaveThenLoadGivesTheSameProfile) {
  const Profile p = full_profile();
  ASSERT_TRUE(p.save());
  EXPECT_EQ(file_text(profile_path()), written(p));
  // The listing also shows that a finished save leaves no helper file next to the profile.
  EXPECT_EQ(folder_names(config_root()), std::vector<std::string>{"profile.json"});
  EXPECT_EQ(Profile::load(), p);
}

TEST_F(ProfileStorage, SaveToCreatesTheFolderAndLoadFromReadsItBack) {
  const TempDir dir;
  const auto path = dir / "nested/deeper/profile.json";
  Profile p;
  p.earned["roll-with-it"] = 3;
  p.earned["game.ladders"] = 4;  // kept by a profile written before unlocks existed
  ASSERT_TRUE(p.save_to(path));
  // Saving does not migrate: the file still has "game.ladders" under earned. The move to unlocks
  // happens in load_from, which is why the profile read back differs from p.
  EXPECT_EQ(file_text(path), written(p));
  const Profile back = Profile::load_from(path);
  EXPECT_EQ(back.earned, (qarto::profile::TimeMap{{"roll-with-it", 3}}));
  EXPECT_EQ(back.unlocks, (qarto::profile::TimeMap{{"game.ladders", 4}}));
}

// Two games of one player over the same folder, one saving through its save
// thread: each one's achievements reach the file.
TEST(ProfileSaves, TwoGamesOverOneFolderKeepEachOthersProgress) {
  using qarto::persist::StorageKey;
  const qarto::testing::PlayerFolders folders;
  qarto::persist::FsStorage first = folders.store();
  auto second = folders.shared_store();
  // Both copies are loaded before either game saves, so neither knows what the other earns later.
  // Loading one of them after a save would leave nothing to test.
  Profile mine = Profile::migrate_legacy_unlocks(qarto::persist::load_json<Profile>(first, StorageKey::Profile));
  Profile theirs = Profile::migrate_legacy_unlocks(qarto::persist::load_json<Profile>(*second, StorageKey::Profile));
  auto saver = qarto::persist::BackgroundSaver::with_storage(second);

  theirs.import_earned("a-dozen-eggs", 30);
  ASSERT_TRUE(saver.save(StorageKey::Profile, theirs));
  // The flush makes sure the queued text is stored before the other game saves; otherwise the
  // order of the two writes would be open.
  ASSERT_TRUE(saver.flush());
  mine.import_earned("roll-with-it", 40);
  ASSERT_TRUE(qarto::persist::save_json(first, StorageKey::Profile, mine));
  // This copy has never seen "roll-with-it". If the save simply replaced the file, that
  // achievement would vanish here.
  theirs.counters.runs_played = 3;
  ASSERT_TRUE(saver.save(StorageKey::Profile, theirs));
  ASSERT_TRUE(saver.flush());

  const Profile stored = Profile::load_from(folders / "cfg/profile.json");
  EXPECT_TRUE(stored.has_earned("a-dozen-eggs"));
  EXPECT_TRUE(stored.has_earned("roll-with-it"));
  EXPECT_EQ(stored.counters.runs_played, 3u);
}

// The save thread receives the same text a synchronous save writes.
TEST(ProfileQueuedSave, WritesTheSameTextAsASynchronousSave) {
  auto memory = std::make_shared<qarto::persist::MemStorage>();
  const Profile p = full_profile();
  {
    auto saver = qarto::persist::BackgroundSaver::with_storage(memory);
    ASSERT_TRUE(saver.save(qarto::persist::StorageKey::Profile, p));
    // save only hands the profile to the saver, so the memory storage may be read only after the
    // flush.
    ASSERT_TRUE(saver.flush());
  }
  auto text = memory->read(qarto::persist::StorageKey::Profile);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, written(p));
}

}  // namespace

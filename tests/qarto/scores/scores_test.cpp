/*
 * Checks the high score table from a single added score up to several games sharing one file.
 * Identities become row ids, rows with the same id are merged, and the table stays sorted and
 * limited to its best hundred. A revision stands for the rows' content, and the tests hold it
 * against a hash of the rows. The later tests load through a store, change the table and save it
 * again: such a save merges what the game changed since its load into the file, so the order of
 * loads and saves matters. `save_to`, in contrast, writes a table just as it is.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

#include "../persist/fixtures.hpp"
#include "qarto/persist/background.hpp"
#include "qarto/persist/persist.hpp"
#include "qarto/scores/scores.hpp"

using namespace qarto::scores;
using qarto::persist::BackgroundSaver;
using qarto::persist::FsStorage;
using qarto::persist::StorageKey;
using qarto::testing::expect_damaged_reset;
using qarto::testing::file_text;
using qarto::testing::PlayerFolders;
using qarto::testing::TempDir;
using qarto::testing::write_file;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
namespace fs = std::filesystem;

namespace {

// Fixes the other parts of the identity, so two participants differ by name or scorer number
// alone.
ParticipantIdentity who(std::string name, std::uint64_t scorer = 1) {
  return ParticipantIdentity::with_kind(1000, scorer, std::move(name), "human", "grassy", 0);
}

// A full table whose rows score 109 down to 10, each its own participant.
HighScores full_table() {
  HighScores table;
  // The name is the same throughout, and the scorer number i keeps the ids apart. With a hundred
  // rows i ends at 99, and 109 - 99 gives the lowest score, 10.
  for (std::uint32_t i = 0; i < max_entries; ++i) table.add_score(who("p", i), 109 - i, "classic", std::nullopt);
  return table;
}

std::vector<std::uint32_t> scores_of(const HighScores& table) {
  std::vector<std::uint32_t> out;
  for (const auto& row : table.entries) out.push_back(row.score);
  return out;
}

// Feeds the rows alone to the hasher, so the highlight has no part in the result.
std::uint64_t hash_of(const HighScores& table) {
  qartore::core::FnvHasher hasher;
  hash_rows(table.entries, hasher);
  return hasher.finish();
}

}  // namespace

TEST(ParticipantIdentity, RowIdsSlugTheName) {
  struct Case {
    ParticipantIdentity identity;
    std::string id;
  };
  // The id joins start number, scorer, slug, kind, skin and variant with colons. The slug is in
  // lower case, with "-" for whatever is not an ASCII letter or digit: "Zoë  Ø1" becomes "zo",
  // four dashes for ë, two spaces and Ø, then "1". An empty name leaves an empty part between two
  // colons. The largest 64-bit and 32-bit numbers must come out unsigned and in full.
  const Case cases[] = {
      {ParticipantIdentity::with_kind(42, 2, "Red Fox.", "human", "grassy", 0), "42:2:red-fox-:human:grassy:0"},
      {ParticipantIdentity::with_kind(0, 0, "", "chicken", "brown", 3), "0:0::chicken:brown:3"},
      // One separator per character, however many bytes it takes; nothing merged.
      {ParticipantIdentity::with_kind(7, 9, "Zoë  Ø1", "ai", "viper", 12), "7:9:zo----1:ai:viper:12"},
      {ParticipantIdentity::with_kind(18446744073709551615u, 1, "A_b", "k", "s", 4294967295u),
       "18446744073709551615:1:a-b:k:s:4294967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.identity.id(), c.id);
}

TEST(HighScores, AddScoreCollectsPerParticipant) {
  HighScores table;
  // The time stamp 5 is given on purpose: it would set a highlight if the zero score were not
  // turned away first.
  table.add_score(who("Fox"), 0, "classic", 5);
  EXPECT_EQ(table, HighScores{}) << "a zero score makes no row and no highlight";

  table.add_score(who("Fox"), 5, "classic", std::nullopt);
  table.add_score(who("FOX"), 7, "arcade", std::nullopt);
  ASSERT_EQ(table.entries.size(), 1u) << "names with the same slug share a row";
  // The scores add up, 5 + 7 = 12, while name and mode are taken from the latest call.
  EXPECT_EQ(table.entries[0], (HighScoreEntry{who("Fox").id(), "FOX", "arcade", 12, {"human", "grassy", 0, "white"}}));

  // Any other part of the identity makes a new row.
  const ParticipantIdentity others[] = {
      ParticipantIdentity::with_kind(1000, 1, "Fox", "human", "grassy", 1),
      ParticipantIdentity::with_kind(1000, 1, "Fox", "human", "mamba", 0),
      ParticipantIdentity::with_kind(1000, 1, "Fox", "ai", "grassy", 0),
      ParticipantIdentity::with_kind(1001, 1, "Fox", "human", "grassy", 0),
      ParticipantIdentity::with_kind(1000, 2, "Fox", "human", "grassy", 0),
  };
  // These identities each differ from the first in one part, so five new rows join the one already
  // there.
  for (const auto& other : others) table.add_score(other, 1, "classic", std::nullopt);
  EXPECT_EQ(table.entries.size(), 6u);
}

TEST(HighScores, ScoresSaturate) {
  HighScores table;
  // Setting a final score for someone without a row creates the row. One more point must then
  // leave the sum at the maximum, since a wrap to 0 would drop the best player to the bottom.
  table.set_final_score(who("Max"), std::numeric_limits<std::uint32_t>::max(), std::nullopt);
  table.add_score(who("Max"), 1, "classic", std::nullopt);
  EXPECT_EQ(table.best(), std::numeric_limits<std::uint32_t>::max());

  // A final score replaces the sum and keeps the mode.
  table.add_score(who("Ann"), 3, "arcade", std::nullopt);
  // Ann's row is at index 1 because Max holds the top with the largest possible score.
  table.set_final_score(who("Ann"), 2, std::nullopt);
  EXPECT_EQ(table.entries[1].score, 2u);
  EXPECT_EQ(table.entries[1].mode, "arcade");
}

TEST(HighScores, SortsStablyAndKeepsTheBestHundred) {
  HighScores table;
  // Three rows of 10 arrive with a 30 and a 20 between them, so an unstable sort could change the
  // order of a, c and e.
  table.add_score(who("a"), 10, "m", std::nullopt);
  table.add_score(who("b"), 30, "m", std::nullopt);
  table.add_score(who("c"), 10, "m", std::nullopt);
  table.add_score(who("d"), 20, "m", std::nullopt);
  table.add_score(who("e"), 10, "m", std::nullopt);
  std::vector<std::string> names;
  for (const auto& row : table.entries) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "d", "a", "c", "e"})) << "ties keep their order, the newest last";
  EXPECT_EQ(table.best(), 30u);
  EXPECT_EQ(HighScores{}.best(), 0u);

  // A newcomer that only ties the last row of a full table is dropped at once.
  HighScores full = full_table();
  // The new row ties with the last 10 and goes behind it, to place 101, and is cut off. The
  // highlight was still set to its id, so the lookup has to cope with an id that has no row.
  full.add_score(who("new"), 10, "m", 1);
  EXPECT_EQ(full.entries.size(), max_entries);
  EXPECT_EQ(full.entries.back().score, 10u);
  EXPECT_EQ(full.entries.back().name, "p");
  EXPECT_EQ(full.highlight_target_index(1, 100), std::nullopt) << "the highlight names a row that has gone";

  // One point more and it takes the last place.
  full.add_score(who("newer"), 11, "m", 1);
  EXPECT_EQ(full.entries.size(), max_entries);
  EXPECT_EQ(full.entries.back().name, "newer");
  EXPECT_EQ(full.entries.back().score, 11u);
  EXPECT_EQ(full.entries[full.entries.size() - 2].name, "p") << "the older row of equal score stays above";
  EXPECT_EQ(full.highlight_target_index(1, 100), max_entries - 1);
}

TEST(HighScores, HighlightFollowsItsRowWhileFresh) {
  HighScores table;
  table.add_score(who("a"), 50, "m", std::nullopt);
  table.add_score(who("b"), 10, "m", 1000);
  EXPECT_EQ(table.highlight, (Highlight{who("b").id(), 1000}));
  table.add_score(who("c"), 5, "m", std::nullopt);
  EXPECT_EQ(table.highlight->id, who("b").id()) << "a score without a time stamp leaves the highlight";

  struct Case {
    std::uint64_t now;
    std::optional<std::size_t> index;
  };
  // The highlight was stamped at 1000 and may be 4000 old, so 5000 is the last moment it shows and
  // 5001 is too late. A clock at 900, before the stamp, still counts as fresh: an unsigned 900 -
  // 1000 would wrap to a huge age. The index is 1, as b stands between a and c.
  for (const auto& c : {Case{5000, 1}, Case{5001, std::nullopt}, Case{900, 1}, Case{1000, 1}}) {
    EXPECT_EQ(table.highlight_target_index(c.now, 4000), c.index) << "now " << c.now;
  }

  // Without a time stamp this leaves the present highlight alone; with one, in the next call, it
  // replaces it.
  table.apply_highlight(who("a").id(), std::nullopt);
  EXPECT_EQ(table.highlight->id, who("b").id());
  table.apply_highlight(who("a").id(), 2000);
  // An allowed age of 0 still includes the very moment of the stamp.
  EXPECT_EQ(table.highlight_target_index(2000, 0), 0u);
  // The id is taken without a check that such a row exists; the lookup finds none and gives no
  // index.
  table.highlight_entry("nobody", 2000);
  EXPECT_EQ(table.highlight_target_index(2000, 0), std::nullopt);
  table.clear_highlight();
  EXPECT_EQ(table.highlight_target_index(2000, 0), std::nullopt);

  table.highlight_entry(who("a").id(), 1);
  // Clearing removes the highlight along with the rows, or the table would not equal a new one.
  table.clear();
  EXPECT_EQ(table, HighScores{});
}

TEST(HighScores, RowHashChangesWithAnyField) {
  HighScores table;
  table.add_score(who("a"), 5, "m", std::nullopt);
  // The second row has an empty mode, so the hash also covers an empty text among the fields.
  table.add_score(who("b"), 3, "", std::nullopt);
  const std::uint64_t base = hash_of(table);
  HighScores same = table;
  same.highlight_entry("x", 1);
  EXPECT_EQ(hash_of(same), base) << "the highlight is not part of the rows";

  // Moving a byte between neighbouring texts changes the hash: each text is closed by 0xFF.
  HighScores shifted = table;
  shifted.entries[0].id += shifted.entries[0].name;
  shifted.entries[0].name.clear();
  EXPECT_NE(hash_of(shifted), base);
  HighScores scored = table;
  // Changes are made to the second row here and below, so a hash that stopped after the first
  // would be caught.
  scored.entries[1].score += 1;
  EXPECT_NE(hash_of(scored), base);
  HighScores variant = table;
  variant.entries[1].visual.variant = 1;
  EXPECT_NE(hash_of(variant), base);
}

// The rows' revision stands for the rows: every kind of change takes a new
// one, and whatever was worked out at a revision (here the rows' hash) is
// still right while the table has it.
TEST(HighScoreRevision, EveryChangeTakesANewRevisionAndOnlyAChange) {
  // The folder, the saved file and `other` are made first because several of the changes below
  // capture them by reference and use them later.
  TempDir dir;
  HighScores saved;
  saved.add_score(who("Saved"), 77, "classic", std::nullopt);
  ASSERT_TRUE(saved.save_to(dir / "highscores.json"));
  HighScores other;
  other.add_score(who("Other"), 12, "classic", std::nullopt);
  struct Case {
    const char* name;
    std::function<void(HighScores&)> change;
  };
  // The first eight changes use the table's own functions or replace the table; the others reach
  // the rows directly. They start from Ann with 30 and Bo with 20, so each has something to
  // change: "ANN" has the same id as "Ann" but another name, and the filter on scores above 20
  // takes out Ann alone.
  const Case cases[] = {
      {"add a row", [](HighScores& t) { t.add_score(who("New"), 5, "classic", std::nullopt); }},
      {"add to a row", [](HighScores& t) { t.add_score(who("Ann"), 5, "arcade", std::nullopt); }},
      {"replace a score", [](HighScores& t) { t.set_final_score(who("Bo"), 99, std::nullopt); }},
      {"rename a row", [](HighScores& t) { t.entry_for_identity(who("Ann").id(), who("ANN")); }},
      {"clear", [](HighScores& t) { t.clear(); }},
      {"load", [&](HighScores& t) { t = HighScores::load_from(dir / "highscores.json"); }},
      {"take another table", [&](HighScores& t) { t = other; }},
      {"merge saved changes", [&](HighScores& t) { t = apply_changes(HighScores{}, other, t); }},
      {"edit a row in place", [](HighScores& t) { t.entries[0].name += "!"; }},
      {"edit through the last row", [](HighScores& t) { t.entries.back().visual.variant = 3; }},
      {"edit while walking", [](HighScores& t) { for (auto& row : t.entries) row.score += 1; }},
      {"push a row", [](HighScores& t) { t.entries.push_back(HighScoreEntry{.id = "x", .score = 1}); }},
      {"assign rows", [&](HighScores& t) { t.entries.assign(other.entries.begin(), other.entries.end()); }},
      {"erase a row", [](HighScores& t) { t.entries.erase(t.entries.begin()); }},
      {"edit the vector", [](HighScores& t) { std::erase_if(t.entries.edit(), [](const auto& r) { return r.score > 20; }); }},
      {"move the rows away", [](HighScores& t) { HighScores gone = std::move(t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HighScores table;
    table.add_score(who("Ann"), 30, "classic", std::nullopt);
    table.add_score(who("Bo"), 20, "classic", std::nullopt);
    // The revision and the hash are taken before the change. The copy then shows that shared rows
    // are not altered behind its back.
    const qartore::core::ContentVersion before = table.entries.revision();
    const std::uint64_t hash_before = hash_of(table);
    const HighScores copy = table;
    EXPECT_EQ(copy.entries.revision(), before) << "a copy holds the same rows";
    c.change(table);
    EXPECT_NE(table.entries.revision(), before);
    // Taking `other` whole may bring its revision along. That is right as long as the rows are
    // equal too, since a result kept for that revision would otherwise be used for the wrong rows.
    if (table.entries.revision() == other.entries.revision()) {
      EXPECT_EQ(table.entries, other.entries) << "tables share a revision only with their rows";
    }
    EXPECT_EQ(copy.entries.revision(), before) << "the copy's rows did not change";
    EXPECT_EQ(hash_of(copy), hash_before);
    // Reading leaves the revision, so what was kept for it stays valid.
    const qartore::core::ContentVersion after = table.entries.revision();
    // Reads go through a const reference, which cannot call the changing accessors used by the
    // edits above.
    const HighScores& seen = table;
    (void)hash_of(seen);
    (void)seen.best();
    (void)seen.highlight_target_index(0, 100);
    // Clearing the table or moving its rows away leaves nothing at index 0.
    if (!seen.entries.empty()) (void)seen.entries[0].score;
    EXPECT_EQ(table.entries.revision(), after);
  }
  EXPECT_EQ(HighScores{}.entries.revision(), qartore::core::ContentVersion{}) << "all empty tables share one";
}

TEST(HighScores, WritesRowsInDeclaredOrderAndReadsThemBack) {
  HighScores table;
  // The time stamp sets a highlight, which lets the test show further down that it does not reach
  // the file.
  table.add_score(ParticipantIdentity::with_kind(42, 2, "Red Fox.", "human", "grassy", 0), 9, "classic", 5);
  // Creates a row without adding a score: it starts at 0 and has no mode. In the file the empty
  // mode is left out, while the zero score is written.
  table.entry_for_identity("1:1:hen:chicken:brown:2",
                           ParticipantIdentity::with_kind(1, 1, "Hen", "chicken", "brown", 2));
  TempDir dir;
  const fs::path path = dir / "scores/highscores.json";
  // The `scores` folder is not there yet, so saving has to create it.
  ASSERT_TRUE(table.save_to(path));
  EXPECT_EQ(file_text(path),
            "{\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"id\": \"42:2:red-fox-:human:grassy:0\",\n"
            "      \"name\": \"Red Fox.\",\n"
            "      \"mode\": \"classic\",\n"
            "      \"score\": 9,\n"
            "      \"kind\": \"human\",\n"
            "      \"skin\": \"grassy\",\n"
            "      \"variant\": 0,\n"
            "      \"chicken_variant\": \"white\"\n"
            "    },\n"
            "    {\n"
            "      \"id\": \"1:1:hen:chicken:brown:2\",\n"
            "      \"name\": \"Hen\",\n"
            "      \"score\": 0,\n"
            "      \"kind\": \"chicken\",\n"
            "      \"skin\": \"brown\",\n"
            "      \"variant\": 2,\n"
            "      \"chicken_variant\": \"white\"\n"
            "    }\n"
            "  ]\n"
            "}");
  HighScores loaded = HighScores::load_from(path);
  // Rows are compared without the highlight, because the table in memory has one and the loaded
  // table does not.
  EXPECT_EQ(loaded.entries, table.entries);
  EXPECT_EQ(loaded.highlight, std::nullopt) << "the highlight is never stored";

  table.clear();
  ASSERT_TRUE(table.save_to(path));
  // An empty table keeps its `entries` key with an empty list, because a document without that key
  // is refused on reading.
  EXPECT_EQ(file_text(path), "{\n  \"entries\": []\n}");
}

TEST(HighScores, ReadsHandEditedDocuments) {
  struct Case {
    std::string text;
    std::vector<std::uint32_t> scores;
  };
  std::string many = "{\"entries\": [";
  // Writes 120 rows with rising scores from 0 to 119. This is both the wrong order and twenty rows
  // too many, so reading has to sort before it cuts.
  for (int i = 0; i < 120; ++i) many += (i ? ", " : "") + std::string("{\"score\": ") + std::to_string(i) + "}";
  many += "]}";
  std::vector<std::uint32_t> best_hundred;
  // Runs from 119 down to 20, which makes a hundred scores. It stops well above 0, where the
  // unsigned counter would wrap.
  for (std::uint32_t i = 119; i >= 20; --i) best_hundred.push_back(i);

  // Rows are sorted on reading and unknown keys are skipped. The second document gives the table
  // as an array: the outer one is the table with its single field, the inner one is the list of
  // rows.
  const Case cases[] = {
      {R"({"entries": [{"score": 1}, {"score": 3}, {"score": 2}], "other": 1})", {3, 2, 1}},
      {R"([[{"score": 4, "unknown": true}]])", {4}},
      {many, best_hundred},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    TempDir dir;
    write_file(dir / "highscores.json", c.text);
    // Captures what the load prints, so that an accepted document is shown to cause no complaint.
    // The capture is ended in the same pass, before the next one starts.
    CaptureStderr();
    EXPECT_EQ(scores_of(HighScores::load_from(dir / "highscores.json")), c.scores);
    EXPECT_EQ(GetCapturedStderr(), "");
  }

  TempDir dir;
  write_file(dir / "highscores.json", R"({"entries": [{"score": 1}]})");
  // The row is copied out because the loaded table is a temporary that ends with this statement.
  const HighScoreEntry row = HighScores::load_from(dir / "highscores.json").entries.at(0);
  // A score is the one thing a row needs. The texts default to empty and the drawing fields to a
  // snake with the skin "player", variant 0 and "white".
  EXPECT_EQ(row, (HighScoreEntry{"", "", "", 1, {"snake", "player", 0, "white"}}));
}

TEST(HighScores, InvalidDocumentsGiveAnEmptyTableSavedBack) {
  struct Case {
    std::string text;
    std::string error;
  };
  // One bad row makes the whole document invalid; the good rows are not rescued. A row must be a
  // map, although the table itself may be an array. The score 4294967296 is one more than 32 bits
  // can hold and is refused, not cut down, and a repeated key is an error even when unknown keys
  // are not.
  const Case cases[] = {
      {R"({"entries": [{"id": "a"}]})", "missing field `score`"},
      {R"({"other": []})", "missing field `entries`"},
      {R"([])", "invalid length 0, expected struct HighScores with 1 element"},
      {R"({"entries": [[1, "a", "m", 5]]})", "invalid type: sequence, expected struct HighScoreEntry"},
      {R"({"entries": [{"score": -1}]})", "invalid value: integer `-1`, expected u32"},
      {R"({"entries": [{"score": 4294967296}]})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"entries": [{"score": 1, "score": 2}]})", "duplicate field `score`"},
      {R"({"entries": [{"score": 1, "kind": "a", "kind": "b"}]})", "duplicate field `kind`"},
      {R"({"entries": [{"score": 1, "variant": "x"}]})", "invalid type: string \"x\", expected u32"},
      {R"({"entries": {}})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The shared helper gets the damaged text, the expected error, the loader to run, and the
    // empty table that should be in the file afterwards.
    expect_damaged_reset(dir / "highscores.json", c.text, c.error, &HighScores::load_from, "{\n  \"entries\": []\n}");
  }
}

// The drawing fields are read after the rest of their row, yet their errors
// still say where: at the row's closing brace.
TEST(HighScores, ErrorsInDrawingFieldsNameTheRowsEnd) {
  // Reads straight from text with no file involved, so the message with its position can be
  // compared as it is.
  const auto read = [](std::string_view text) {
    return qartore::json::read_text<HighScores>(text, &qartore::json::read<HighScores>);
  };
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"entries": [{"score": 1, "kind": "a", "kind": "b"}]})", "duplicate field `kind` at line 1 column 51"},
      {"{\"entries\": [\n  {\"variant\": -1, \"score\": 2}\n]}",
       "invalid value: integer `-1`, expected u32 at line 2 column 29"},
  };
  for (const auto& [text, message] : cases) {
    auto table = read(text);
    ASSERT_FALSE(table) << text;
    EXPECT_EQ(table.error().message(), message);
  }
}

TEST(HighScores, BackgroundSaverWritesTheTableToTheDataRoot) {
  PlayerFolders folders;
  HighScores table;
  table.add_score(who("Ann"), 12, "classic", std::nullopt);
  {
    auto saver = BackgroundSaver::with_storage(folders.shared_store());
    // The save is handed over and may still be running when this call returns, so the flush has to
    // succeed before the file can be relied on.
    ASSERT_TRUE(saver.save(StorageKey::HighScores, table));
    ASSERT_TRUE(saver.flush());
  }
  EXPECT_FALSE(fs::exists(folders.config()));
  // The whole table can be compared here, because it was filled without a time stamp and so has no
  // highlight that the file would lack.
  EXPECT_EQ(HighScores::load_from(folders / "data/highscores.json"), table);
}

namespace {

// Lists the ids in table order, which is by score and not by id.
std::vector<std::string> ids_of(const HighScores& table) {
  std::vector<std::string> out;
  for (const auto& row : table.entries) out.push_back(row.id);
  return out;
}

// Each game has its own start time, so its rows have ids of their own.
ParticipantIdentity in_game(std::uint64_t game, std::string name, std::uint64_t scorer = 1) {
  // Puts the game number in the place of the start number, so two games have different ids even
  // for the same name and scorer.
  return ParticipantIdentity::with_kind(game, scorer, std::move(name), "human", "grassy", 0);
}

// Reads the file with a fresh load, so the checks see what was stored and not what a store or
// table in memory holds.
HighScores stored_table(const PlayerFolders& folders) { return HighScores::load_from(folders / "data/highscores.json"); }

}  // namespace

// Two games of one player add rows in turn, one through its save thread:
// every row reaches the file once, in score order.
TEST(HighScoreSaves, TwoGamesOverOneFolderKeepEachOthersRows) {
  PlayerFolders folders;
  FsStorage first = folders.store();
  auto second = folders.shared_store();
  // Both games load before either saves, so both begin from an empty table, and later rows of the
  // other game are unknown to them.
  HighScores mine = qarto::persist::load_json<HighScores>(first, StorageKey::HighScores);
  HighScores theirs = qarto::persist::load_json<HighScores>(*second, StorageKey::HighScores);
  auto saver = BackgroundSaver::with_storage(second);

  for (std::uint32_t round = 1; round <= 3; ++round) {
    // Ann keeps one scorer number, so her rounds add up in a single row: 10 + 20 + 30 = 60. Bo
    // takes a new number each round and gets three rows, with 6, 11 and 16.
    mine.add_score(in_game(1, "Ann"), 10 * round, "classic", std::nullopt);
    ASSERT_TRUE(qarto::persist::save_json(first, StorageKey::HighScores, mine));
    theirs.add_score(in_game(2, "Bo", round), 5 * round + 1, "chonk", std::nullopt);
    ASSERT_TRUE(saver.save(StorageKey::HighScores, theirs));
    // The flush finishes this save before the next round starts, so the two games really take
    // turns.
    ASSERT_TRUE(saver.flush());
  }
  // The same table saved again adds nothing.
  ASSERT_TRUE(qarto::persist::save_json(first, StorageKey::HighScores, mine));
  // A save counts what changed since the game's last one. Adding the whole table again would turn
  // Ann's 60 into 120.
  ASSERT_TRUE(saver.save(StorageKey::HighScores, theirs));
  ASSERT_TRUE(saver.flush());

  const HighScores stored = stored_table(folders);
  EXPECT_EQ(scores_of(stored), (std::vector<std::uint32_t>{60, 16, 11, 6})) << "Ann's row grew; Bo has three";
  EXPECT_EQ(stored.entries[0], mine.entries[0]);
  // Saving does not bring the other game's rows back into the table in memory; that would take a
  // new load.
  EXPECT_EQ(mine.entries.size(), 1u) << "a game's own table holds only what it did";
}

TEST(HighScoreSaves, AFullTableKeepsItsBestHundredInOrder) {
  PlayerFolders folders;
  // A separate store fills the file first, so both games then load the same hundred rows as their
  // starting point.
  FsStorage earlier = folders.store();
  ASSERT_TRUE(qarto::persist::save_json(earlier, StorageKey::HighScores, full_table()));
  FsStorage first = folders.store();
  FsStorage second = folders.store();
  HighScores mine = qarto::persist::load_json<HighScores>(first, StorageKey::HighScores);
  HighScores theirs = qarto::persist::load_json<HighScores>(second, StorageKey::HighScores);

  mine.add_score(in_game(1, "Ann"), 55, "classic", std::nullopt);
  theirs.add_score(in_game(2, "Bo"), 109, "classic", std::nullopt);
  // The lowest row has 10, so a 5 falls off this game's table at once and has nothing to
  // contribute to the save.
  theirs.add_score(in_game(2, "Cy", 2), 5, "classic", std::nullopt);  // too low for the table
  ASSERT_TRUE(qarto::persist::save_json(first, StorageKey::HighScores, mine));
  // The second save meets a file that already holds Ann's 55, which its own table does not know,
  // and must keep it.
  ASSERT_TRUE(qarto::persist::save_json(second, StorageKey::HighScores, theirs));

  const HighScores stored = stored_table(folders);
  std::vector<std::uint32_t> expected = scores_of(full_table());
  expected.insert(expected.begin() + 1, 109);  // after the older 109
  // Only scores are compared, so it makes no difference that the new 55 goes in front of the older
  // one here.
  expected.insert(std::find(expected.begin(), expected.end(), 55), 55);
  // Two scores were added to the hundred, so the lowest two, 11 and 10, fall off and 12 becomes
  // the last.
  expected.resize(max_entries);
  EXPECT_EQ(scores_of(stored), expected);
  // Bo ties with the best row and stands second, so the older row keeps its place through the
  // merge too.
  EXPECT_EQ(stored.entries[1].id, in_game(2, "Bo").id());
}

// A game that clears its table takes the rows it knew off the file; rows
// another game saved after that game last looked stay.
TEST(HighScoreSaves, ClearingTakesOffTheRowsTheGameKnew) {
  PlayerFolders folders;
  HighScores before;
  before.add_score(in_game(0, "Old"), 7, "classic", std::nullopt);
  FsStorage earlier = folders.store();
  ASSERT_TRUE(qarto::persist::save_json(earlier, StorageKey::HighScores, before));
  FsStorage first = folders.store();
  FsStorage second = folders.store();
  // Both loads come before the next saves. This game therefore knows Old but not Bo, and that
  // decides what its clearing may take away.
  HighScores mine = qarto::persist::load_json<HighScores>(first, StorageKey::HighScores);
  HighScores theirs = qarto::persist::load_json<HighScores>(second, StorageKey::HighScores);

  theirs.add_score(in_game(2, "Bo"), 9, "classic", std::nullopt);
  ASSERT_TRUE(qarto::persist::save_json(second, StorageKey::HighScores, theirs));
  // The table in memory is empty now, and the save works out from the earlier load that Old was
  // removed. Writing the empty table over the file would lose Bo as well.
  mine.clear();
  ASSERT_TRUE(qarto::persist::save_json(first, StorageKey::HighScores, mine));
  EXPECT_EQ(ids_of(stored_table(folders)), std::vector<std::string>{in_game(2, "Bo").id()});
}

// Games in separate processes saving as fast as they can: the folder lock
// keeps one save's reading and writing from straddling another's.
TEST(HighScoreSaves, GamesInTwoProcessesLoseNoRow) {
  PlayerFolders folders;
  // Two games with 40 rows make 80, below the limit of a hundred, so a missing row means a lost
  // save and not a row cut for its score.
  constexpr std::uint64_t rows_each = 40;
  std::vector<pid_t> children;
  for (std::uint64_t game = 1; game <= 2; ++game) {
    // Separate processes share no memory, so a lock held only inside one process could not keep
    // these saves apart.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The store is opened after the fork, so each child has its own and loads its own starting
      // point.
      FsStorage store = folders.store();
      HighScores table = qarto::persist::load_json<HighScores>(store, StorageKey::HighScores);
      for (std::uint64_t n = 0; n < rows_each; ++n) {
        // The game number and n together make the id unique over both processes, so no two adds
        // are merged into one row.
        table.add_score(in_game(game, "p", n), static_cast<std::uint32_t>(1 + n), "classic", std::nullopt);
        // A failed save is reported through the exit status, since a failed check inside the child
        // would not reach the parent's test result. `_exit` also skips destructors and exit
        // handlers, leaving the objects copied by the fork to the parent.
        if (!qarto::persist::save_json(store, StorageKey::HighScores, table)) ::_exit(1);
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  // Both children are waited for before the file is read, so the checks see the result after the
  // last save and no child is left behind.
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit must be a normal one with status 0; a child killed by a signal fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const HighScores stored = stored_table(folders);
  EXPECT_EQ(stored.entries.size(), 2 * rows_each);
  std::vector<std::string> ids = ids_of(stored);
  // Rows come in score order, so two equal ids could lie apart. Sorting brings them side by side,
  // where `adjacent_find` can see them.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "no row twice";
}

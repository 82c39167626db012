/*
 * Keeps the high-score rows, turns them to and from JSON, and merges one game's changes into
 * another copy of the table. A score arrives with an identity, whose id() finds or creates the
 * row; the row is changed, the highlight set, and sort_and_trim() restores the order and the size
 * limit. Rows live in ScoreRows, which takes a fresh revision for every mutable access, so
 * references to rows must be used before the sort moves them. Loading passes through the codecs at
 * the end, which read the flat drawing fields in a second pass over the same object.
 */
#include "qarto/scores/scores.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "qarto/core/slug.hpp"
#include "qarto/persist/persist.hpp"

namespace qarto::scores {

namespace json = qartore::json;

namespace {

// The 0xFF ends the text. It cannot occur in valid UTF-8, so the pairs "ab", "c" and "a", "bc"
// feed different bytes, though their letters run together the same.
void hash_text(std::string_view text, qartore::core::FnvHasher& hasher) {
  hasher.write_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  hasher.write_u8(0xFF);
}

// Lowest byte first by shifting, so the hash does not depend on the machine's byte order: 258
// feeds 2, 1, 0, 0.
void hash_number(std::uint32_t value, qartore::core::FnvHasher& hasher) {
  for (int i = 0; i < 4; ++i) hasher.write_u8(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The drawing fields sit flat in the row's object; they are read from the
// same object as a buffered fragment, as a flattened record is, once the
// whole row has been read: on the text route their errors stand at the row's
// closing brace, so a hand-edited file still says where to look.
json::Result<ScoreVisual> read_visual(const json::Node& row) {
  static constexpr json::FieldSpec fields[] = {
      {"kind", false}, {"skin", false}, {"variant", false}, {"chicken_variant", false}};
  ScoreVisual visual;
  const json::Node fragment(row.value(), json::Route::Buffered);
  auto done = json::read_record(fragment, json::RecordShape{"struct ScoreVisual", fields, false},
                                [&](std::size_t index, const json::Node& field) -> json::Result<void> {
                                  switch (index) {
                                    case 0: return persist::read_into(field.read_string(), visual.kind);
                                    case 1: return persist::read_into(field.read_string(), visual.skin);
                                    case 2: return persist::read_into(field.read_u32(), visual.variant);
                                    default: return persist::read_into(field.read_string(), visual.chicken_variant);
                                  }
                                });
  if (!done) {
    json::Error error = std::move(done.error());
    // An error that already has a position keeps it; only the text route has positions to give.
    if (row.route() == json::Route::Text && !error.position) error.position = row.value().end();
    return std::unexpected(std::move(error));
  }
  return visual;
}

}  // namespace

std::string default_kind() { return "snake"; }
std::string default_skin() { return "player"; }
std::string default_chicken_variant() { return "white"; }

// ---- identities ---------------------------------------------------------------------

ParticipantIdentity ParticipantIdentity::with_kind(std::uint64_t started_at, std::uint64_t scorer_number,
                                                   std::string name, std::string kind, std::string skin,
                                                   std::uint32_t variant) {
  return ParticipantIdentity{std::move(name), std::move(kind), std::move(skin), started_at, scorer_number, variant};
}

// For example, start 5, scorer 2, "Red Fox.", snake, player and variant 0 give
// "5:2:red-fox-:snake:player:0". A change of kind, skin, variant or slug therefore means another
// row, not an update of the old one.
std::string ParticipantIdentity::id() const {
  return fmt::format("{}:{}:{}:{}:{}:{}", started_at, scorer_number, qarto::core::ascii_slug(name, U'-'), kind, skin,
                     variant);
}

// ---- the table ----------------------------------------------------------------------

HighScores HighScores::load() { return persist::load_json<HighScores>(persist::StorageKey::HighScores); }

HighScores HighScores::load_from(const std::filesystem::path& path) {
  return persist::load_json_path<HighScores>(path);
}

persist::IoResult<> HighScores::save() const { return persist::save_json(persist::StorageKey::HighScores, *this); }

persist::IoResult<> HighScores::save_to(const std::filesystem::path& path) const {
  return persist::save_json_path(path, *this);
}

// Leaves score, mode and chicken_variant of a found row alone. The returned reference points into
// the vector: use it before rows are added, sorted or cut. The loop iterates mutably, so a fresh
// revision is taken even when no row matches.
HighScoreEntry& HighScores::entry_for_identity(std::string_view id, const ParticipantIdentity& identity) {
  for (auto& row : entries) {
    if (row.id != id) continue;
    row.name = identity.name;
    row.visual.kind = identity.kind;
    row.visual.skin = identity.skin;
    row.visual.variant = identity.variant;
    return row;
  }
  HighScoreEntry row;
  row.id = std::string(id);
  row.name = identity.name;
  row.visual.kind = identity.kind;
  row.visual.skin = identity.skin;
  row.visual.variant = identity.variant;
  return entries.emplace_back(std::move(row));
}

void HighScores::add_score(const ParticipantIdentity& identity, std::uint32_t score, std::string_view mode,
                           std::optional<std::uint64_t> highlight_at) {
  // Must come before the lookup, which would otherwise add a row without points.
  if (score == 0) return;
  std::string id = identity.id();
  HighScoreEntry& row = entry_for_identity(id, identity);
  row.mode = std::string(mode);
  // The room left is worked out first, so the sum cannot wrap: at 4294967290 the room is 5, and
  // adding 10 stops at 4294967295.
  const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - row.score;
  row.score += std::min(score, room);
  // The last use of id, so it can be moved. If the trim below cuts this row, the highlight names a
  // missing id, and highlight_target_index() then gives none.
  apply_highlight(std::move(id), highlight_at);
  sort_and_trim();
}

void HighScores::set_final_score(const ParticipantIdentity& identity, std::uint32_t score,
                                 std::optional<std::uint64_t> highlight_at) {
  if (score == 0) return;
  std::string id = identity.id();
  // Replaces the score, even with a lower one, so the row can move down in the sort that follows.
  entry_for_identity(id, identity).score = score;
  apply_highlight(std::move(id), highlight_at);
  sort_and_trim();
}

// Looks at all rows rather than the first, so it holds for an unsorted table too; an empty table
// gives 0.
std::uint32_t HighScores::best() const {
  std::uint32_t best = 0;
  for (const auto& row : entries) best = std::max(best, row.score);
  return best;
}

void HighScores::clear() {
  entries.clear();
  highlight.reset();
}

void HighScores::highlight_entry(std::string_view id, std::uint64_t at) { highlight = Highlight{std::string(id), at}; }

void HighScores::apply_highlight(std::string id, std::optional<std::uint64_t> at) {
  if (at) highlight = Highlight{std::move(id), *at};
}

void HighScores::clear_highlight() { highlight.reset(); }

std::optional<std::size_t> HighScores::highlight_target_index(std::uint64_t now, std::uint64_t max_age) const {
  if (!highlight) return std::nullopt;
  // Unsigned subtraction would wrap for a highlight later than now. With the highlight at 1000 and
  // max_age 500, now 1500 still finds it and 1501 does not.
  const std::uint64_t age = now > highlight->at ? now - highlight->at : 0;
  if (age > max_age) return std::nullopt;
  // Searches by id because sorting moves rows; an index kept from earlier would point at another
  // participant.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].id == highlight->id) return i;
  }
  return std::nullopt;
}

void HighScores::sort_and_trim() {
  // One edit() for the whole job takes a single fresh revision. It is taken even if the order
  // turns out unchanged.
  std::vector<HighScoreEntry>& rows = entries.edit();
  std::stable_sort(rows.begin(), rows.end(),
                   [](const HighScoreEntry& a, const HighScoreEntry& b) { return a.score > b.score; });
  // Has to follow the sort, so that the lowest scores are the ones cut. Among equal scores at the
  // limit, the earlier rows stay.
  if (rows.size() > max_entries) rows.resize(max_entries);
}

// A three-way merge. With A at 10 in seen, A at 30 in mine, and A at 10 and B at 20 in stored, the
// result is A at 30 and B at 20: B was in neither of the first two, so it is left alone.
HighScores apply_changes(const HighScores& seen, const HighScores& mine, HighScores stored) {
  // Takes rows as auto& so that it yields read-only iterators for seen and mine and writable ones
  // for stored.
  const auto row_of = [](auto& rows, std::string_view id) {
    return std::find_if(rows.begin(), rows.end(), [&](const HighScoreEntry& row) { return row.id == id; });
  };
  // Deletions come first. Absence from mine is all that counts, so a row that was cut by
  // sort_and_trim() is removed from stored just like a cleared one.
  for (const auto& row : seen.entries) {
    if (row_of(mine.entries, row.id) == mine.entries.end()) {
      std::erase_if(stored.entries.edit(), [&](const HighScoreEntry& there) { return there.id == row.id; });
    }
  }
  for (const auto& row : mine.entries) {
    // An unchanged row is skipped, so a newer version in stored is not overwritten by the old one,
    // and a row since removed from stored is not brought back.
    if (const auto before = row_of(seen.entries, row.id); before != seen.entries.end() && *before == row) continue;
    if (const auto there = row_of(stored.entries, row.id); there != stored.entries.end()) {
      *there = row;
    } else {
      stored.entries.push_back(row);
    }
  }
  // The document holds no highlight, so a table read from disk would lose the one on show.
  stored.highlight = mine.highlight;
  stored.sort_and_trim();
  return stored;
}

// The order of rows and fields is part of the hash. A field added to HighScoreEntry goes unnoticed
// by the hash until it is fed here as well.
void hash_rows(std::span<const HighScoreEntry> rows, qartore::core::FnvHasher& hasher) {
  for (const auto& row : rows) {
    hash_text(row.id, hasher);
    hash_text(row.name, hasher);
    hash_text(row.mode, hasher);
    hash_number(row.score, hasher);
    hash_text(row.visual.kind, hasher);
    hash_text(row.visual.skin, hasher);
    hash_number(row.visual.variant, hasher);
    hash_text(row.visual.chicken_variant, hasher);
  }
}

}  // namespace qarto::scores

// ---- JSON codecs ----------------------------------------------------------------------

namespace qartore::json {

using qarto::scores::HighScoreEntry;
using qarto::scores::HighScores;

Result<HighScoreEntry> Codec<HighScoreEntry>::read(const Node& node) {
  // Only score is required. The callback's index is the position in this array, so the switch
  // below must keep the same order.
  static constexpr FieldSpec fields[] = {{"id", false}, {"name", false}, {"mode", false}, {"score", true}};
  HighScoreEntry row;
  auto done = read_record(node, RecordShape{"struct HighScoreEntry", fields, false},
                          [&](std::size_t index, const Node& field) -> Result<void> {
                            switch (index) {
                              case 0: return qarto::persist::read_into(field.read_string(), row.id);
                              case 1: return qarto::persist::read_into(field.read_string(), row.name);
                              case 2: return qarto::persist::read_into(field.read_string(), row.mode);
                              default: return qarto::persist::read_into(field.read_u32(), row.score);
                            }
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  // Second pass over the same node, for the drawing fields; where they are absent, ScoreVisual's
  // defaults stand.
  auto visual = qarto::scores::read_visual(node);
  if (!visual) return std::unexpected(std::move(visual.error()));
  row.visual = std::move(*visual);
  return row;
}

Value Codec<HighScoreEntry>::write(const HighScoreEntry& row) {
  Value out = Value::object();
  out.insert("id", Value::string(row.id));
  out.insert("name", Value::string(row.name));
  // An empty mode is left out, and reading leaves it empty again when the member is missing.
  if (!row.mode.empty()) out.insert("mode", Value::string(row.mode));
  out.insert("score", Value::unsigned_integer(row.score));
  out.insert("kind", Value::string(row.visual.kind));
  out.insert("skin", Value::string(row.visual.skin));
  out.insert("variant", Value::unsigned_integer(row.visual.variant));
  out.insert("chicken_variant", Value::string(row.visual.chicken_variant));
  return out;
}

Result<HighScores> Codec<HighScores>::read(const Node& node) {
  static constexpr FieldSpec fields[] = {{"entries", true}};
  HighScores table;
  auto done = read_record(node, RecordShape{"struct HighScores", fields},
                          [&](std::size_t, const Node& field) -> Result<void> {
                            auto rows = field.read_seq("a sequence");
                            if (!rows) return std::unexpected(std::move(rows.error()));
                            for (const Node& item : *rows) {
                              auto row = Codec<HighScoreEntry>::read(item);
                              // One invalid row fails the whole table instead of being skipped.
                              if (!row) return std::unexpected(std::move(row.error()));
                              table.entries.push_back(std::move(*row));
                            }
                            return {};
                          });
  if (!done) return std::unexpected(std::move(done.error()));
  // A document may hold rows in another order or more than 100 of them, so the table's order and
  // limit are restored here.
  table.sort_and_trim();
  return table;
}

Value Codec<HighScores>::write(const HighScores& table) {
  Value rows = Value::array();
  for (const auto& row : table.entries) rows.push(Codec<HighScoreEntry>::write(row));
  Value out = Value::object();
  out.insert("entries", std::move(rows));
  return out;
}

}  // namespace qartore::json

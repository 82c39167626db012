// The all-time high-score table, "highscores.json" in the data root: one row
// per participant of one game (a human player, a computer snake, a chicken),
// sorted by score, at most 100 rows, with an in-memory highlight of the
// newest row. Lives on the main thread; saved synchronously or through the
// background saver, as a change: the rows this game added, changed or
// dropped are merged into the table on disk, so rows another game saved
// meanwhile stay.
//
// Sections: rows and identities · the table · saving as a change · JSON codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qarto/persist/storage.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/version.hpp"
#include "qartore/json/codec.hpp"

namespace qarto::scores {

// ---- rows and identities ---------------------------------------------------------

inline constexpr std::size_t max_entries = 100;

std::string default_kind();             // "snake"
std::string default_skin();             // "player"
std::string default_chicken_variant();  // "white"

// What is needed to draw the participant beside its score; written flat into
// the row's own JSON object.
struct ScoreVisual {
  std::string kind = default_kind();
  std::string skin = default_skin();
  std::uint32_t variant = 0;
  std::string chicken_variant = default_chicken_variant();
  friend bool operator==(const ScoreVisual&, const ScoreVisual&) = default;
};

struct HighScoreEntry {
  std::string id;
  std::string name;
  // The mode of the game that last added to this row; empty until then.
  std::string mode;
  std::uint32_t score = 0;
  ScoreVisual visual;
  friend bool operator==(const HighScoreEntry&, const HighScoreEntry&) = default;
};

// Who earned a score. `started_at` and `scorer_number` only keep the ids of
// different games and participants apart.
struct ParticipantIdentity {
  std::string name;
  std::string kind;
  std::string skin;
  std::uint64_t started_at = 0;
  std::uint64_t scorer_number = 0;
  std::uint32_t variant = 0;

  static ParticipantIdentity with_kind(std::uint64_t started_at, std::uint64_t scorer_number, std::string name,
                                       std::string kind, std::string skin, std::uint32_t variant);

  // "started_at:scorer_number:slug:kind:skin:variant", the slug one character
  // per character of the name ("Red Fox." gives "red-fox-").
  std::string id() const;

  friend bool operator==(const ParticipantIdentity&, const ParticipantIdentity&) = default;
};

// ---- the table ----------------------------------------------------------------------

// The table's rows and their revision, which changes with every change to
// them: whoever draws the table every frame asks the revision, not the rows,
// whether it changed. Reading is free; every way in that can write a row (a
// mutable row or iterator, any vector operation) takes a fresh revision
// first, from the process-wide counter, so that two tables (a copy, a
// loaded one) share a revision only while they hold the same rows. A row
// changed through a reference kept from before the last read would go
// unnoticed: take references for an edit, not across frames.
class ScoreRows {
 public:
  using value_type = HighScoreEntry;
  using iterator = std::vector<HighScoreEntry>::iterator;
  using const_iterator = std::vector<HighScoreEntry>::const_iterator;
  using size_type = std::size_t;

  ScoreRows() = default;
  ScoreRows(std::initializer_list<HighScoreEntry> rows) : rows_(rows), revision_(qartore::core::ContentVersion::fresh()) {}
  ScoreRows(const ScoreRows&) = default;
  ScoreRows& operator=(const ScoreRows&) = default;
  // The rows left behind are not the ones the revision stood for.
  ScoreRows(ScoreRows&& other) noexcept
      : rows_(std::move(other.rows_)), revision_(std::exchange(other.revision_, qartore::core::ContentVersion::fresh())) {}
  ScoreRows& operator=(ScoreRows&& other) noexcept {
    rows_ = std::move(other.rows_);
    revision_ = std::exchange(other.revision_, qartore::core::ContentVersion::fresh());
    return *this;
  }

  // Never changed rows (none) have the zero revision.
  qartore::core::ContentVersion revision() const { return revision_; }
  const std::vector<HighScoreEntry>& rows() const { return rows_; }
  operator std::span<const HighScoreEntry>() const { return rows_; }

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const_iterator begin() const { return rows_.begin(); }
  const_iterator end() const { return rows_.end(); }
  const_iterator cbegin() const { return rows_.cbegin(); }
  const_iterator cend() const { return rows_.cend(); }
  const HighScoreEntry& operator[](std::size_t i) const { return rows_[i]; }
  const HighScoreEntry& at(std::size_t i) const { return rows_.at(i); }
  const HighScoreEntry& front() const { return rows_.front(); }
  const HighScoreEntry& back() const { return rows_.back(); }

  // The rows to change: a fresh revision is taken now.
  std::vector<HighScoreEntry>& edit() {
    revision_ = qartore::core::ContentVersion::fresh();
    return rows_;
  }
  iterator begin() { return edit().begin(); }
  iterator end() { return edit().end(); }
  HighScoreEntry& operator[](std::size_t i) { return edit()[i]; }
  HighScoreEntry& at(std::size_t i) { return edit().at(i); }
  HighScoreEntry& front() { return edit().front(); }
  HighScoreEntry& back() { return edit().back(); }
  void push_back(HighScoreEntry row) { edit().push_back(std::move(row)); }
  template <class... Args>
  HighScoreEntry& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }
  template <class It>
  void assign(It first, It last) {
    edit().assign(first, last);
  }
  iterator erase(const_iterator first, const_iterator last) {
    // `edit` first: the iterators stay those of the same vector.
    std::vector<HighScoreEntry>& rows = edit();
    return rows.erase(first, last);
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  void resize(std::size_t count) { edit().resize(count); }
  void clear() { edit().clear(); }

  // The rows alone: the revision is the same or not.
  friend bool operator==(const ScoreRows& a, const ScoreRows& b) { return a.rows_ == b.rows_; }

 private:
  std::vector<HighScoreEntry> rows_;
  qartore::core::ContentVersion revision_;
};

struct Highlight {
  std::string id;
  std::uint64_t at = 0;  // in the caller's milliseconds
  friend bool operator==(const Highlight&, const Highlight&) = default;
};

struct HighScores {
  // Sorted by score, highest first, ties in their earlier order; at most 100.
  ScoreRows entries;
  // Never written to the document.
  std::optional<Highlight> highlight;

  // Loading never fails: missing gives an empty table, unreadable or invalid
  // an empty table with a report (an invalid file is kept aside and reset).
  static HighScores load();
  static HighScores load_from(const std::filesystem::path& path);
  persist::IoResult<> save() const;
  persist::IoResult<> save_to(const std::filesystem::path& path) const;

  // Adds to the participant's row (made if new), sets its mode, saturating at
  // the largest score; with a time stamp the row is highlighted. A score of 0
  // does nothing.
  void add_score(const ParticipantIdentity& identity, std::uint32_t score, std::string_view mode,
                 std::optional<std::uint64_t> highlight_at);
  // The same, but sets the score and keeps the row's mode.
  void set_final_score(const ParticipantIdentity& identity, std::uint32_t score,
                       std::optional<std::uint64_t> highlight_at);
  // The first row with this id, its drawing fields refreshed from the
  // identity, or a new row at the end. Does not sort.
  HighScoreEntry& entry_for_identity(std::string_view id, const ParticipantIdentity& identity);

  std::uint32_t best() const;
  void clear();

  void highlight_entry(std::string_view id, std::uint64_t at);
  // Without a time stamp the highlight stays as it was.
  void apply_highlight(std::string id, std::optional<std::uint64_t> at);
  void clear_highlight();
  // The highlighted row's index while the highlight is at most `max_age` old
  // (a time stamp after `now` counts as age 0); none otherwise or when the
  // row has gone.
  std::optional<std::size_t> highlight_target_index(std::uint64_t now, std::uint64_t max_age) const;

  // Stable sort by score, highest first, then cut to 100 rows.
  void sort_and_trim();

  friend bool operator==(const HighScores&, const HighScores&) = default;
};

// Feeds the rows to a hasher so the shell notices a changed table: each row's
// fields in order, texts as their bytes and 0xFF, numbers as four bytes.
void hash_rows(std::span<const HighScoreEntry> rows, qartore::core::FnvHasher& hasher);

// ---- saving as a change ------------------------------------------------------------

// `stored` with the changes from `seen` to `mine`, row by row (a row is its
// participant's id): a row of `mine` that is new or differs replaces the
// stored row of that id or joins the table; a row of `seen` that `mine` no
// longer has (a cleared table) leaves it. Then sorted and cut to 100 rows.
HighScores apply_changes(const HighScores& seen, const HighScores& mine, HighScores stored);

}  // namespace qarto::scores

// ---- JSON codecs ----------------------------------------------------------------------

template <>
struct qartore::json::Codec<qarto::scores::HighScoreEntry> {
  static Result<qarto::scores::HighScoreEntry> read(const Node& node);
  static Value write(const qarto::scores::HighScoreEntry& entry);
};

// Reading sorts and trims the rows.
template <>
struct qartore::json::Codec<qarto::scores::HighScores> {
  static Result<qarto::scores::HighScores> read(const Node& node);
  static Value write(const qarto::scores::HighScores& table);
};

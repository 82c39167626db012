// "highscores.json" read from any bytes: what reads is sorted, at most 100
// rows, and saves and reads back equal.
#include <algorithm>

#include "fuzz/player_document.hpp"
#include "qarto/scores/scores.hpp"

using qarto::scores::HighScoreEntry;
using qarto::scores::HighScores;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto table = fuzz::read_document<HighScores>(fuzz::as_text(data, size));
  if (!table) return 0;
  fuzz::check(table->entries.size() <= qarto::scores::max_entries, "a read table holds at most 100 rows");
  fuzz::check(std::is_sorted(table->entries.begin(), table->entries.end(),
                             [](const HighScoreEntry& a, const HighScoreEntry& b) { return a.score > b.score; }),
              "a read table is sorted by score");
  fuzz::check(!table->highlight, "a read table has no highlight");
  fuzz::check_saves_and_reads_back(*table);
  return 0;
}

// Extended grapheme clusters of UTF-8 text, each with its display width. Runs
// of ASCII are split without asking ICU; everything else goes through ICU's
// character break iterator (one per thread, shared by all cursors), or on
// Windows through the same rules over tables made from ICU (properties.hpp).
// Ill-formed UTF-8 is read as U+FFFD and never splits a cluster mid-byte-sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qartore::unicode {

struct Cluster {
  std::string_view text;  // a view into the text being walked
  std::int32_t width = 0;
};

// Walks the clusters of a text in order. The text must outlive the cursor.
// Cursors may be nested or interleaved on one thread.
class Graphemes {
 public:
  explicit Graphemes(std::string_view text);
  Graphemes(const Graphemes&) = delete;
  Graphemes& operator=(const Graphemes&) = delete;

  // The next cluster, or none at the end of the text.
  std::optional<Cluster> next();

 private:
  // The end of the cluster at `pos_`, which does not start with two ASCII characters.
  std::size_t next_boundary();

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t base_ = 0;  // where the text handed to ICU starts
  std::uint64_t token_ = 0;  // which cursor last handed its text to this thread's iterator
};

// Calls `f(Cluster)` for each cluster in order.
template <typename F>
void for_each_cluster(std::string_view text, F&& f) {
  Graphemes clusters(text);
  while (auto c = clusters.next()) f(*c);
}

// The sum of the widths of a text's clusters.
std::int64_t text_width(std::string_view text);

}  // namespace qartore::unicode

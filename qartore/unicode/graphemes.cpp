/*
 * Cuts UTF-8 text into clusters, deciding plain ASCII boundaries from two bytes and leaving the
 * rest to the platform's `next_boundary`.
 */
#include "qartore/unicode/graphemes.hpp"

#include "qartore/unicode/width.hpp"

namespace qartore::unicode {

Graphemes::Graphemes(std::string_view text) : text_(text) {}

std::optional<Cluster> Graphemes::next() {
  const std::size_t n = text_.size();
  if (pos_ >= n) return std::nullopt;
  std::size_t end = 0;
  const auto c0 = static_cast<unsigned char>(text_[pos_]);
  const auto c1 = pos_ + 1 < n ? static_cast<unsigned char>(text_[pos_ + 1]) : 0;
  // Between two ASCII characters there is always a boundary, except inside CR LF.
  if (c0 < 0x80 && pos_ + 1 == n) {
    end = n;
  } else if (c0 < 0x80 && c1 < 0x80) {
    end = (c0 == '\r' && c1 == '\n') ? pos_ + 2 : pos_ + 1;
  } else {
    // Reached when either byte is not ASCII: an "e" may be followed by a combining accent that
    // belongs to its cluster.
    end = next_boundary();
  }
  const std::string_view text = text_.substr(pos_, end - pos_);
  // Moved only now, since `next_boundary` searches from the cluster's start.
  pos_ = end;
  return Cluster{text, cluster_width(text)};
}

std::int64_t text_width(std::string_view text) {
  std::int64_t sum = 0;
  for_each_cluster(text, [&](const Cluster& c) { sum += c.width; });
  return sum;
}

}  // namespace qartore::unicode

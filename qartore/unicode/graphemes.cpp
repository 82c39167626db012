#include "qartore/unicode/graphemes.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "qartore/core/fatal.hpp"
#include "qartore/unicode/width.hpp"

namespace qartore::unicode {

namespace {

// ICU's iterator indexes with 32-bit offsets; longer texts are handed over in
// windows that start at a known boundary.
constexpr std::size_t kWindow = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

// One break iterator per thread; a cursor that finds another cursor's text in
// it hands its own text over again, so cursors may interleave.
struct IcuState {
  std::unique_ptr<icu::BreakIterator> iterator;
  UText text = UTEXT_INITIALIZER;
  std::uint64_t owner = 0;
  std::uint64_t last_token = 0;

  IcuState() {
    UErrorCode status = U_ZERO_ERROR;
    iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) core::fatal("unicode: grapheme break iterator unavailable");
  }
  ~IcuState() { utext_close(&text); }
  IcuState(const IcuState&) = delete;
  IcuState& operator=(const IcuState&) = delete;

  void hand_over(std::uint64_t token, std::string_view window) {
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&text, window.data(), static_cast<std::int64_t>(window.size()), &status);
    if (U_SUCCESS(status)) iterator->setText(&text, status);
    if (U_FAILURE(status)) core::fatal("unicode: grapheme break iterator refused a text");
    owner = token;
  }
};

IcuState& icu_state() {
  thread_local IcuState state;
  return state;
}

}  // namespace

Graphemes::Graphemes(std::string_view text) : text_(text) {}

std::size_t Graphemes::next_boundary() {
  const std::size_t n = text_.size();
  const auto c0 = static_cast<unsigned char>(text_[pos_]);
  // Between two ASCII characters there is always a boundary, except inside CR LF.
  if (c0 < 0x80) {
    if (pos_ + 1 == n) return n;
    const auto c1 = static_cast<unsigned char>(text_[pos_ + 1]);
    if (c1 < 0x80) return (c0 == '\r' && c1 == '\n') ? pos_ + 2 : pos_ + 1;
  }

  auto& icu = icu_state();
  if (token_ == 0) token_ = ++icu.last_token;
  for (int attempt = 0;; ++attempt) {
    const bool in_window = pos_ >= base_ && pos_ - base_ < kWindow;
    if (!in_window || attempt > 0) base_ = pos_;
    const std::size_t window_end = base_ + std::min(n - base_, kWindow);
    if (icu.owner != token_ || !in_window || attempt > 0) {
      icu.hand_over(token_, text_.substr(base_, window_end - base_));
    }
    const std::int32_t found = icu.iterator->following(static_cast<std::int32_t>(pos_ - base_));
    if (found == icu::BreakIterator::DONE) return window_end;
    const std::size_t boundary = base_ + static_cast<std::size_t>(found);
    // A window's end is no boundary of the whole text: look again from a window starting here.
    if (boundary == window_end && window_end < n && base_ != pos_) continue;
    return std::max(boundary, pos_ + 1);
  }
}

std::optional<Cluster> Graphemes::next() {
  if (pos_ >= text_.size()) return std::nullopt;
  const std::size_t end = next_boundary();
  const std::string_view text = text_.substr(pos_, end - pos_);
  pos_ = end;
  return Cluster{text, cluster_width(text)};
}

std::int64_t text_width(std::string_view text) {
  std::int64_t sum = 0;
  for_each_cluster(text, [&](const Cluster& c) { sum += c.width; });
  return sum;
}

}  // namespace qartore::unicode

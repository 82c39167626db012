#include "qartore/unicode/graphemes.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "qartore/core/fatal.hpp"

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

std::size_t Graphemes::next_boundary() {
  const std::size_t n = text_.size();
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

}  // namespace qartore::unicode

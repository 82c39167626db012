/*
 * Applies typed text and editing keys to a line held as UTF-8. `edit` first cleans the state with
 * `normalize`, then decodes the text into an array of characters so that positions are plain
 * indexes, changes that array and encodes it back. A key name that `apply_key` does not know stops
 * the edit before anything but the cleaning is stored.
 */
#include <algorithm>
#include <vector>

#include "qartore/core/overloaded.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/text_edit/text_state.hpp"

namespace qartore::text_edit {

namespace {

std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  // Each character takes at least one byte, so the byte count is always enough room.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) out.push_back(core::next_code_point_lossy(text, pos));
  return out;
}

std::string encode(const std::vector<char32_t>& chars) {
  std::string out;
  out.reserve(chars.size());
  for (const char32_t c : chars) core::append_utf8(out, c);
  return out;
}

// What a key does to the characters and where caret and anchor end up; none
// for a name that is not an editing key.
std::optional<std::size_t> apply_key(std::string_view name, std::vector<char32_t>& chars, std::size_t caret,
                                     std::size_t lo, std::size_t hi) {
  const bool selection = lo < hi;
  const std::size_t n = chars.size();
  const auto erase = [&](std::size_t from, std::size_t to) {
    chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(from), chars.begin() + static_cast<std::ptrdiff_t>(to));
  };
  // With a selection, left and right only collapse it to its near edge: with 2..5 selected, left
  // gives 2 and right gives 5, wherever the caret was.
  if (name == "left") return selection ? lo : (caret == 0 ? 0 : caret - 1);
  if (name == "right") return selection ? hi : std::min(caret + 1, n);
  if (name == "home") return 0;
  if (name == "end") return n;
  if (name == "delete") {
    if (selection) {
      erase(lo, hi);
      return lo;
    }
    // At the end of the text nothing is erased, but the key still counts as an edit, so the caller
    // ends a composition.
    if (caret < n) erase(caret, caret + 1);
    return caret;
  }
  if (name == "backspace") {
    if (selection) {
      erase(lo, hi);
      return lo;
    }
    if (caret == 0) return 0;
    erase(caret - 1, caret);
    return caret - 1;
  }
  return std::nullopt;
}

}  // namespace

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) core::next_code_point_lossy(text, pos);
  return count;
}

bool allowed_character(char32_t c) { return !(c <= 0x1F || (c >= 0x7F && c <= 0x9F)); }

TextState TextState::make(std::string text, std::size_t caret) {
  // Counted before the text is moved away below.
  const std::size_t at = std::min(character_count(text), caret);
  return TextState{std::move(text), at, at, std::nullopt};
}

void TextState::normalize(std::optional<std::size_t> max_len) {
  if (max_len == std::size_t{0}) {
    caret = selection_anchor = 0;
    if (composition) composition = TextRange{0, 0};
    text.clear();
    return;
  }
  const std::size_t limit = max_len.value_or(static_cast<std::size_t>(-1));
  // kept[p]: the allowed characters among the first p of the old text.
  std::vector<std::size_t> kept{0};
  std::vector<char32_t> out;
  for (const char32_t c : characters(text)) {
    const bool keep = allowed_character(c);
    if (keep && out.size() < limit) out.push_back(c);
    kept.push_back(kept.back() + (keep ? 1 : 0));
  }
  // For "a", tab, "b", "c" and a limit of 2, `kept` is 0, 1, 1, 2, 3 and the text becomes "ab":
  // position 3 maps to 2, and position 4 maps to 3, then is cut to 2. `kept` has one entry more
  // than the text has characters, so the end position has its own.
  const auto map = [&](std::size_t p) { return std::min(kept[std::min(p, kept.size() - 1)], limit); };
  selection_anchor = map(selection_anchor);
  caret = map(caret);
  if (composition) composition = TextRange{map(composition->start), map(composition->end)};
  text = encode(out);
}

bool TextState::edit(const TextEdit& edit, std::optional<std::size_t> max_len) {
  // Must come first: it brings caret and anchor inside the text, which the erasing and inserting
  // below rely on.
  normalize(max_len);
  std::vector<char32_t> chars = characters(text);
  const std::size_t n = chars.size();
  const std::size_t lo = std::min(caret, selection_anchor);
  const std::size_t hi = std::max(caret, selection_anchor);
  std::size_t position = 0;
  if (const auto* key = std::get_if<TextEdit::Key>(&edit.value)) {
    const auto moved = apply_key(key->name, chars, caret, lo, hi);
    if (!moved) return false;
    position = *moved;
  } else {
    const std::string_view typed = std::get<TextEdit::Text>(edit.value).text;
    const std::size_t remaining = n - (hi - lo);
    // The selection's own characters free room. With "abcd", 1..3 selected and a limit of 5, 2
    // remain and 3 fit: typing "wxyz" gives "awxyd" with the caret at 4.
    const std::size_t room = max_len ? (*max_len > remaining ? *max_len - remaining : 0) : static_cast<std::size_t>(-1);
    std::vector<char32_t> inserted;
    for (const char32_t c : characters(typed)) {
      if (inserted.size() >= room) break;
      if (allowed_character(c)) inserted.push_back(c);
    }
    chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(lo), chars.begin() + static_cast<std::ptrdiff_t>(hi));
    chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(lo), inserted.begin(), inserted.end());
    position = lo + inserted.size();
  }
  caret = selection_anchor = position;
  composition.reset();
  text = encode(chars);
  return true;
}

}  // namespace qartore::text_edit

/*
 * Mirrors characters through lookups that are built and checked at compile time. The written
 * tables are expanded into arrays sorted by source character, which makes each search a binary
 * one, and assertions stop the build on a malformed pair list or a character mapped twice.
 * transform_char consults these arrays and, for sub-cell glyphs, mirrors the mask instead. The two
 * text functions decode UTF-8, send each code point through transform_char and encode the result.
 */
#include "qartore/glyph/transform.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "qartore/core/utf8.hpp"
#include "qartore/glyph/mirror_tables.hpp"
#include "qartore/glyph/subcell.hpp"

namespace qartore::glyph {

namespace {

// ---- Lookups built from the written tables at compile time ----

struct Mapping {
  char32_t from;
  char32_t to;
};

constexpr bool by_from(const Mapping& a, const Mapping& b) { return a.from < b.from; }

template <std::size_t N>
constexpr std::optional<char32_t> find(const std::array<Mapping, N>& map, char32_t c) {
  // by_from ignores the target, so the 0 is mere filler. The map must be sorted, which is_lookup
  // asserts for each table below.
  const auto it = std::lower_bound(map.begin(), map.end(), Mapping{c, 0}, by_from);
  if (it == map.end() || it->from != c) return std::nullopt;
  return it->to;
}

// Sorted by `from`, each character at most once.
template <std::size_t N>
constexpr bool is_lookup(const std::array<Mapping, N>& map) {
  for (std::size_t i = 1; i < N; ++i) {
    // Strictly less, so a character with two entries fails as well as a wrong order.
    if (!(map[i - 1].from < map[i].from)) return false;
  }
  return true;
}

// A pair list like U"┌└ ┐┘" is two characters per pair, one space between pairs.
constexpr bool is_pair_list(std::u32string_view text) {
  // A list of n pairs has 3n - 1 characters, which leaves remainder 2; an empty list therefore
  // fails.
  if (text.size() % 3 != 2) return false;
  for (std::size_t i = 2; i < text.size(); i += 3) {
    if (text[i] != U' ') return false;
  }
  return true;
}

// The added 1 makes up for the space missing after the last pair: 116 characters give 117 / 3 = 39
// pairs, hence 78 mappings.
constexpr std::size_t mappings_in(std::u32string_view pairs) { return (pairs.size() + 1) / 3 * 2; }

template <std::size_t N>
constexpr std::array<Mapping, N> swaps(std::u32string_view pairs) {
  std::array<Mapping, N> map{};
  std::size_t n = 0;
  for (std::size_t i = 0; i + 1 < pairs.size() && n + 1 < N; i += 3) {
    map[n++] = {pairs[i], pairs[i + 1]};
    map[n++] = {pairs[i + 1], pairs[i]};
  }
  std::sort(map.begin(), map.end(), by_from);
  return map;
}

// A one-way entry counts once, as its right character may be mapped elsewhere: in kBoth, 4 turns
// into h while h swaps with ɥ.
constexpr std::size_t mappings_in(std::span<const mirror_tables::Entry> entries) {
  std::size_t n = 0;
  for (const auto& e : entries) n += e.swap ? 2 : 1;
  return n;
}

// N must be mappings_in of the same entries; the loop does not check it.
template <std::size_t N>
constexpr std::array<Mapping, N> mappings(std::span<const mirror_tables::Entry> entries) {
  std::array<Mapping, N> map{};
  std::size_t n = 0;
  for (const auto& e : entries) {
    map[n++] = {e.from, e.to};
    if (e.swap) map[n++] = {e.to, e.from};
  }
  std::sort(map.begin(), map.end(), by_from);
  return map;
}

static_assert(is_pair_list(mirror_tables::kBoxTopBottom) && is_pair_list(mirror_tables::kBoxHalfTurn));

constexpr auto kBoxFlipY = swaps<mappings_in(mirror_tables::kBoxTopBottom)>(mirror_tables::kBoxTopBottom);
constexpr auto kBoxBoth = swaps<mappings_in(mirror_tables::kBoxHalfTurn)>(mirror_tables::kBoxHalfTurn);
// The sizes restate the counts noted beside the written tables, so adding a pair there means
// changing them here.
static_assert(kBoxFlipY.size() == 78 && is_lookup(kBoxFlipY));
static_assert(kBoxBoth.size() == 100 && is_lookup(kBoxBoth));

constexpr char32_t kFirstBox = 0x2500;
constexpr char32_t kLastBox = 0x257F;

// Left-right is top-bottom followed by the half turn; the pairs that change.
constexpr char32_t box_flip_x(char32_t c) {
  // ┌ goes to └ and then to ┐. A character absent from a table is kept for that step: ╱ becomes ╲
  // here and the half turn leaves it.
  const char32_t turned = find(kBoxFlipY, c).value_or(c);
  return find(kBoxBoth, turned).value_or(turned);
}

// The array size has to be known before the array is filled, so this applies the same test as the
// loop that fills it.
constexpr std::size_t count_box_flip_x() {
  std::size_t n = 0;
  for (char32_t c = kFirstBox; c <= kLastBox; ++c) n += box_flip_x(c) != c ? 1 : 0;
  return n;
}

constexpr auto kBoxFlipX = [] {
  std::array<Mapping, count_box_flip_x()> map{};
  std::size_t n = 0;
  // Rising code points leave the map sorted without a sort. ┬ goes to ┴ and back to ┬, so it gets
  // no entry.
  for (char32_t c = kFirstBox; c <= kLastBox; ++c) {
    if (box_flip_x(c) != c) map[n++] = {c, box_flip_x(c)};
  }
  return map;
}();
static_assert(kBoxFlipX.size() == 78 && is_lookup(kBoxFlipX));
// Two swaps in a row need not make a swap, so this catches pair tables that disagree with each
// other.
static_assert(std::all_of(kBoxFlipX.begin(), kBoxFlipX.end(),
                          [](const Mapping& m) { return find(kBoxFlipX, m.to) == m.from; }),
              "left-right box drawing only swaps");

constexpr auto kOtherFlipX = mappings<mappings_in(mirror_tables::kFlipX)>(mirror_tables::kFlipX);
constexpr auto kOtherFlipY = mappings<mappings_in(mirror_tables::kFlipY)>(mirror_tables::kFlipY);
constexpr auto kOtherBoth = mappings<mappings_in(mirror_tables::kBoth)>(mirror_tables::kBoth);
static_assert(kOtherFlipX.size() == 47 && is_lookup(kOtherFlipX));
static_assert(kOtherFlipY.size() == 103 && is_lookup(kOtherFlipY));
static_assert(kOtherBoth.size() == 134 && is_lookup(kOtherBoth));

// ---- Sub-cell glyphs ----

struct Subcell {
  SubcellFamily family;
  std::uint8_t mask;
};

// The family a character is mirrored in: the octant family first (it holds
// the space, quadrants and older blocks), then legacy sextants, then braille.
std::optional<Subcell> subcell_of(char32_t c) {
  if (const auto m = mask(SubcellFamily::Octant, c)) return Subcell{SubcellFamily::Octant, *m};
  if (const auto m = legacy_sextant_mask(c)) return Subcell{SubcellFamily::Sextant, *m};
  if (const auto m = mask(SubcellFamily::Braille, c)) return Subcell{SubcellFamily::Braille, *m};
  return std::nullopt;
}

// Takes the mask two bits at a time, one row each, and writes every row to its own or the opposite
// place. Sextant mask 1 under both flips: row 0 is 01, becomes 10 and moves to row 2, giving 32.
std::uint8_t mirror_mask(SubcellFamily family, std::uint8_t mask, bool flip_x, bool flip_y) {
  const std::int32_t row_count = rows(family);
  unsigned mirrored = 0;
  for (std::int32_t r = 0; r < row_count; ++r) {
    unsigned row = (mask >> (r * kSubcellColumns)) & 0b11u;
    if (flip_x) row = ((row & 0b01u) << 1) | ((row & 0b10u) >> 1);
    const std::int32_t to_r = flip_y ? row_count - 1 - r : r;
    mirrored |= row << (to_r * kSubcellColumns);
  }
  return static_cast<std::uint8_t>(mirrored);
}

}  // namespace

char32_t transform_char(char32_t c, GlyphTransform transform) {
  if (transform == GlyphTransform::None) return c;
  // Both differs from FlipY and from FlipX, so it sets both flags.
  const bool flip_x = transform != GlyphTransform::FlipY;
  const bool flip_y = transform != GlyphTransform::FlipX;

  if (c >= kFirstBox && c <= kLastBox) {
    const auto turned = transform == GlyphTransform::FlipX   ? find(kBoxFlipX, c)
                        : transform == GlyphTransform::FlipY ? find(kBoxFlipY, c)
                                                             : find(kBoxBoth, c);
    // A box character without an entry, such as ─, falls through; the later lookups do not hold it
    // either, so it comes back as it is.
    if (turned) return *turned;
  }
  // Precedes the written tables, so a mask glyph never reaches them. Under FlipY, ▅ maps to
  // U+1FB0E, but U+1FB0E is itself sextant mask 15 and becomes mask 60, U+1FB39, not ▅ again.
  if (const auto sub = subcell_of(c)) return from_mask(sub->family, mirror_mask(sub->family, sub->mask, flip_x, flip_y));
  const auto other = transform == GlyphTransform::FlipX   ? find(kOtherFlipX, c)
                     : transform == GlyphTransform::FlipY ? find(kOtherFlipY, c)
                                                          : find(kOtherBoth, c);
  return other.value_or(c);
}

std::string transform_str(std::string_view text, GlyphTransform transform) {
  std::string out;
  // Only a starting size: C takes one byte and its mirror Ɔ two, so the result can outgrow it.
  out.reserve(text.size());
  // The loop header has no step; it relies on next_code_point_lossy to move pos on.
  for (std::size_t pos = 0; pos < text.size();) {
    core::append_utf8(out, transform_char(core::next_code_point_lossy(text, pos), transform));
  }
  return out;
}

std::string transform_line(std::string_view text, GlyphTransform transform) {
  if (transform == GlyphTransform::None || transform == GlyphTransform::FlipY) return transform_str(text, transform);
  // Decoded in full first, because reversing bytes would tear multi-byte characters apart. Under
  // FlipX, "(ab" comes out as "da)".
  std::u32string chars;
  chars.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) chars += core::next_code_point_lossy(text, pos);
  std::string out;
  out.reserve(text.size());
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) core::append_utf8(out, transform_char(*it, transform));
  return out;
}

}  // namespace qartore::glyph

/*
 * Translates between block-mosaic characters and their sub-cell masks, and slides the ink of a
 * mask about its grid. For sextants, octants and braille, one direction comes from a formula or a
 * short list and a constexpr loop derives the other from it, so the two cannot drift apart;
 * quadrants have a single table that is searched backwards. from_mask and mask pick the data by
 * family, while octant_mask and the legacy sextant functions answer for narrower ranges of it. The
 * tables are constant, so calls may come in any order.
 */
#include "qartore/glyph/subcell.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qartore::glyph {

namespace {

constexpr char32_t kSpace = U' ';

// ---- Quadrants ----

constexpr std::array<char32_t, 16> kQuadrants = {
    kSpace, U'▘', U'▝', U'▀', U'▖', U'▌', U'▞', U'▛', U'▗', U'▚', U'▐', U'▜', U'▄', U'▙', U'▟', U'█',
};

// ---- Sextants ----

constexpr char32_t kFirstLegacySextant = 0x1FB00;
constexpr char32_t kLastLegacySextant = 0x1FB3B;
// The four sextant masks that older characters show, so the legacy block skips them.
constexpr std::uint8_t kSextantLeft = 21;
constexpr std::uint8_t kSextantRight = 42;
constexpr std::uint8_t kSextantFull = 63;

// The masks that own a code point in the legacy block; legacy_sextant is meaningful for these
// alone.
constexpr bool is_legacy_sextant_mask(std::uint8_t m) {
  return m >= 1 && m <= 62 && m != kSextantLeft && m != kSextantRight;
}

// Code points follow mask order with 21 and 42 left out, so each gap already passed takes one off:
// mask 20 gives U+1FB13, 22 gives U+1FB14 and 62 gives U+1FB3B. Callers must rule out the other
// masks first, since 21 would land on the character of 22.
constexpr char32_t legacy_sextant(std::uint8_t m) {
  return kFirstLegacySextant + m - 1 - (m > kSextantLeft ? 1 : 0) - (m > kSextantRight ? 1 : 0);
}

// The mask of each legacy sextant, in code point order.
constexpr std::array<std::uint8_t, 60> kLegacySextantMasks = [] {
  std::array<std::uint8_t, 60> masks{};
  for (std::uint8_t m = 0; m < 64; ++m) {
    // Without the test, masks 0 and 63 would index outside the array.
    if (is_legacy_sextant_mask(m)) masks[legacy_sextant(m) - kFirstLegacySextant] = m;
  }
  return masks;
}();
static_assert(legacy_sextant(62) == kLastLegacySextant);

// ---- Octants ----

struct OlderOctant {
  std::uint8_t mask;
  char32_t c;
};
// The masks that characters older than the octant block already show.
constexpr OlderOctant kOlderOctants[] = {
    {0, kSpace},    {1, 0x1CEA8},   {2, 0x1CEAB},   {3, 0x1FB82},   {5, U'▘'},      {10, U'▝'},     {15, U'▀'},
    {20, 0x1FBE6},  {40, 0x1FBE7},  {63, 0x1FB85},  {64, 0x1CEA3},  {80, U'▖'},     {85, U'▌'},     {90, U'▞'},
    {95, U'▛'},     {128, 0x1CEA0}, {160, U'▗'},    {165, U'▚'},    {170, U'▐'},    {175, U'▜'},    {192, U'▂'},
    {240, U'▄'},    {245, U'▙'},    {250, U'▟'},    {252, U'▆'},    {255, U'█'},
};

// The loop that fills kOctants walks this list with a single cursor, so an entry out of order
// would stall it and every later entry would be missed.
static_assert(std::is_sorted(std::begin(kOlderOctants), std::end(kOlderOctants),
                             [](const OlderOctant& a, const OlderOctant& b) { return a.mask < b.mask; }));

constexpr char32_t kFirstOctant = 0x1CD00;
constexpr char32_t kLastOctant = 0x1CDE5;

// Indexed by mask: the older characters where there is one, the octant block in order elsewhere.
constexpr std::array<char32_t, 256> kOctants = [] {
  std::array<char32_t, 256> table{};
  char32_t next = kFirstOctant;
  std::size_t older = 0;
  for (std::size_t m = 0; m < table.size(); ++m) {
    // The code point advances only for masks the list lacks: 0 to 3 are older characters, so 4
    // gets U+1CD00, 5 is ▘ and 6 gets U+1CD01.
    if (older < std::size(kOlderOctants) && kOlderOctants[older].mask == m) {
      table[m] = kOlderOctants[older++].c;
    } else {
      table[m] = next++;
    }
  }
  return table;
}();
static_assert(kOctants[4] == kFirstOctant && kOctants[6] == 0x1CD01 && kOctants[11] == 0x1CD05);
static_assert(kOctants[254] == kLastOctant, "the octant block holds exactly the 230 remaining masks");

struct CharMask {
  char32_t c;
  std::uint8_t mask;
  // Only the character counts in the order, so a search probe may carry any mask.
  friend constexpr bool operator<(const CharMask& a, const CharMask& b) { return a.c < b.c; }
};

// The octant table turned round, sorted by character.
constexpr std::array<CharMask, 256> kOctantMasks = [] {
  std::array<CharMask, 256> pairs{};
  for (std::size_t m = 0; m < pairs.size(); ++m) pairs[m] = {kOctants[m], static_cast<std::uint8_t>(m)};
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}();
static_assert(std::adjacent_find(kOctantMasks.begin(), kOctantMasks.end(),
                                 [](const CharMask& a, const CharMask& b) { return a.c == b.c; }) ==
                  kOctantMasks.end(),
              "every octant mask has its own character");

// Whether a character can be in the octant table at all: saves the search for
// nearly every character that is not.
constexpr bool may_be_octant(char32_t c) {
  // These ranges are wider than the table and admit characters such as ▁, so a true result still
  // needs the search. What matters is that no octant is turned away, which the assertion below
  // checks.
  return c == kSpace || (c >= U'▀' && c <= U'▟') || (c >= kFirstOctant && c <= 0x1CEAB) ||
         (c >= 0x1FB82 && c <= 0x1FBE7);
}
static_assert(std::all_of(kOctants.begin(), kOctants.end(), may_be_octant));

std::optional<std::uint8_t> octant_table_mask(char32_t c) {
  if (!may_be_octant(c)) return std::nullopt;
  const auto* it = std::lower_bound(kOctantMasks.begin(), kOctantMasks.end(), CharMask{c, 0});
  // lower_bound stops at the first character not below c, which may be a different one: asking for
  // ▁ stops at ▂.
  if (it == kOctantMasks.end() || it->c != c) return std::nullopt;
  return it->mask;
}

// ---- Braille ----

constexpr char32_t kFirstBraille = 0x2800;
constexpr char32_t kLastBraille = 0x28FF;

// Mask bit (row × 2 + column) to dot bit: dots 1, 2, 3, 7 run down the left
// column, dots 4, 5, 6, 8 down the right one.
constexpr std::array<std::uint8_t, 8> kDotBit = {0, 3, 1, 4, 2, 5, 6, 7};

// Moves every mask bit to its dot bit. Mask 85, the full left column, has bits 0, 2, 4 and 6; they
// become 0, 1, 2 and 6, which makes 71 and the character U+2847.
constexpr std::array<std::uint8_t, 256> kBrailleDots = [] {
  std::array<std::uint8_t, 256> dots{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned d = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (m & (1u << bit)) d |= 1u << kDotBit[bit];
    }
    dots[m] = static_cast<std::uint8_t>(d);
  }
  return dots;
}();

constexpr std::array<std::uint8_t, 256> kBrailleMasks = [] {
  std::array<std::uint8_t, 256> masks{};
  // kDotBit is a permutation of the eight bits, so the 256 dot patterns all differ and every slot
  // gets filled.
  for (unsigned m = 0; m < 256; ++m) masks[kBrailleDots[m]] = static_cast<std::uint8_t>(m);
  return masks;
}();

}  // namespace

char32_t from_mask(SubcellFamily family, std::uint8_t mask) {
  switch (family) {
    case SubcellFamily::Quadrant:
      return kQuadrants[mask % 16];
    case SubcellFamily::Sextant: {
      // Reduced before the comparisons so that stray high bits cannot slip past them: 85 becomes
      // 21 and gives ▌.
      const auto m = static_cast<std::uint8_t>(mask % 64);
      if (m == 0) return kSpace;
      if (m == kSextantLeft) return U'▌';
      if (m == kSextantRight) return U'▐';
      if (m == kSextantFull) return U'█';
      return legacy_sextant(m);
    }
    case SubcellFamily::Octant:
      return kOctants[mask];
    case SubcellFamily::Braille:
      return kFirstBraille + kBrailleDots[mask];
  }
  return kSpace;
}

std::optional<std::uint8_t> mask(SubcellFamily family, char32_t c) {
  switch (family) {
    case SubcellFamily::Quadrant: {
      // The position in kQuadrants is the mask: ▌ stands at index 5, bits 0 and 2.
      const auto* it = std::find(kQuadrants.begin(), kQuadrants.end(), c);
      if (it == kQuadrants.end()) return std::nullopt;
      return static_cast<std::uint8_t>(it - kQuadrants.begin());
    }
    case SubcellFamily::Sextant:
      if (c == kSpace) return 0;
      if (c == U'▌') return kSextantLeft;
      if (c == U'▐') return kSextantRight;
      if (c == U'█') return kSextantFull;
      return legacy_sextant_mask(c);
    case SubcellFamily::Octant:
      return octant_table_mask(c);
    case SubcellFamily::Braille:
      if (c < kFirstBraille || c > kLastBraille) return std::nullopt;
      return kBrailleMasks[c - kFirstBraille];
  }
  return std::nullopt;
}

std::uint8_t shift_mask(SubcellFamily family, std::uint8_t mask, std::int32_t dx, std::int32_t dy) {
  const std::int64_t row_count = rows(family);
  unsigned shifted = 0;
  for (std::int64_t r = 0; r < row_count; ++r) {
    for (std::int64_t c = 0; c < kSubcellColumns; ++c) {
      if (!(mask & (1u << (r * kSubcellColumns + c)))) continue;
      // The sums are 64 bits wide because a dx or dy near the limits of std::int32_t could
      // overflow in 32.
      const std::int64_t to_c = c + dx;
      const std::int64_t to_r = r + dy;
      // Must come before the shift: column 1 moved right would otherwise turn into column 0 of the
      // next row, and a negative position would make the shift undefined. Mask 1 moved by (1, 1)
      // lands on bit 3 and gives 8.
      if (to_c < 0 || to_c >= kSubcellColumns || to_r < 0 || to_r >= row_count) continue;
      shifted |= 1u << (to_r * kSubcellColumns + to_c);
    }
  }
  return static_cast<std::uint8_t>(shifted);
}

std::optional<std::uint8_t> octant_mask(char32_t c) {
  // The quarter blocks lie beyond U+1CDE5, so the range test alone would reject them.
  const bool quarter_block = c == 0x1CEA0 || c == 0x1CEA3 || c == 0x1CEA8 || c == 0x1CEAB;
  if (!quarter_block && (c < kFirstOctant || c > kLastOctant)) return std::nullopt;
  return octant_table_mask(c);
}

std::optional<std::uint8_t> legacy_sextant_mask(char32_t c) {
  if (c < kFirstLegacySextant || c > kLastLegacySextant) return std::nullopt;
  return kLegacySextantMasks[c - kFirstLegacySextant];
}

std::optional<char32_t> legacy_sextant_from_mask(std::uint8_t mask) {
  if (!is_legacy_sextant_mask(mask)) return std::nullopt;
  return legacy_sextant(mask);
}

}  // namespace qartore::glyph

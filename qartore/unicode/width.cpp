#include "qartore/unicode/width.hpp"

#include <cstddef>

#include "qartore/core/numbers.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/unicode/properties.hpp"

namespace qartore::unicode {

namespace {

constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kVariationSelector16 = 0xFE0F;

// Characters the installed ICU does not know yet (it predates Unicode 16), with
// the width and emoji nature they have in Unicode 16.
struct Override {
  char32_t first;
  char32_t last;
  std::int8_t width;
  bool emoji;
};
constexpr Override kOverrides[] = {
    {0x1CC00, 0x1CCF9, 1, false},  // legacy computing supplement: signs, outlined letters and digits
    {0x1CD00, 0x1CEB3, 1, false},  // block octants (to U+1CDE5), sextant and quarter-block pieces
    {0x1FA89, 0x1FA89, 2, true},   // harp
    {0x1FA8F, 0x1FA8F, 2, true},   // shovel
    {0x1FABE, 0x1FABE, 2, true},   // leafless tree
    {0x1FAC6, 0x1FAC6, 2, true},   // fingerprint
    {0x1FADC, 0x1FADC, 2, true},   // root vegetable
    {0x1FADF, 0x1FADF, 2, true},   // splatter
    {0x1FAE9, 0x1FAE9, 2, true},   // face with bags under eyes
    {0x1FBCB, 0x1FBEF, 1, false},  // legacy computing: arcs, quarters, circles, fingers
};

const Override* find_override(char32_t c) {
  if (c < kOverrides[0].first) return nullptr;
  for (const auto& o : kOverrides) {
    if (c < o.first) return nullptr;
    if (c <= o.last) return &o;
  }
  return nullptr;
}

std::int32_t width_from_properties(char32_t c) {
  if (const auto* o = find_override(c)) return o->width;
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 1;
  return properties(c).width;
}

bool is_emoji(char32_t c) {
  if (const auto* o = find_override(c)) return o->emoji;
  return properties(c).emoji;
}

bool is_extended_pictographic(char32_t c) {
  if (const auto* o = find_override(c)) return o->emoji;
  return properties(c).extended_pictographic;
}

bool is_emoji_modifier(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

}  // namespace

std::int32_t code_point_width(char32_t c) {
  if (c <= 0xA0) return 1;  // controls included, as the properties have it
  return width_from_properties(c);
}

bool has_emoji_presentation(char32_t c) {
  if (const auto* o = find_override(c)) return o->emoji;
  if (c > 0x10FFFF) return false;
  return properties(c).emoji_presentation;
}

std::int32_t cluster_width(std::string_view cluster) {
  if (cluster.size() == 1 && static_cast<unsigned char>(cluster[0]) < 0x80) return 1;

  std::int64_t sum = 0;
  std::size_t i = 0;
  char32_t first = 0;
  char32_t prev = 0;
  bool has_prev = false;
  bool emoji_sequence = false;
  int regional_indicators = 0;
  while (i < cluster.size()) {
    const char32_t c = core::next_code_point_lossy(cluster, i);
    if (!has_prev) first = c;
    if (c == kVariationSelector16 && has_prev && is_emoji(prev)) emoji_sequence = true;
    if (is_emoji_modifier(c) && has_prev && properties(prev).emoji_modifier_base) {
      emoji_sequence = true;
    }
    if (prev == kZeroWidthJoiner && is_extended_pictographic(c) && is_extended_pictographic(first)) {
      emoji_sequence = true;
    }
    if (is_regional_indicator(c)) ++regional_indicators;
    if (has_prev && c == U'\n' && prev == U'\r') --sum;  // the carriage return of a CR LF pair takes no column
    sum += code_point_width(c);
    prev = c;
    has_prev = true;
  }
  if (emoji_sequence || regional_indicators >= 2) return 2;
  return core::clamp_cast<std::int32_t>(sum);
}

}  // namespace qartore::unicode

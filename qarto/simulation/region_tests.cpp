#include "qarto/simulation/region_tests.hpp"

#include <algorithm>
#include <array>

#include "qarto/simulation/damage.hpp"
#include "qartore/core/utf8.hpp"

namespace qarto::simulation {

namespace {

bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool separator(char32_t c) { return c == U'|' || white_space(c); }

// ASCII bytes that end a word: the C0 white space, the space and "|".
// Categories and filters are nearly always ASCII, and every contact pair
// asks about them: such a byte is classed by the table, without the decoder.
constexpr std::array<bool, 128> ascii_separators = [] {
  std::array<bool, 128> t{};
  for (unsigned c = 0x09; c <= 0x0D; ++c) t[c] = true;
  t[0x20] = true;
  t['|'] = true;
  return t;
}();

// The next non-empty word of `text` from `pos`, empty at the end; `pos` is
// left past it.
std::string_view next_word(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    const std::size_t at = pos;
    bool ends;
    if (byte < 0x80) {
      ++pos;
      ends = ascii_separators[byte];
    } else {
      ends = separator(qartore::core::next_code_point_lossy(text, pos));
    }
    if (ends) {
      if (at > start) return text.substr(start, at - start);
      start = pos;
    }
  }
  return text.substr(start, pos - start);
}

// The mask with surrounding white space trimmed is exactly "*".
bool star(std::string_view mask) {
  // Nearly every mask that is not "*" holds no "*" at all.
  if (mask.size() == 1) return mask[0] == '*';
  if (mask.find('*') == std::string_view::npos) return false;
  std::size_t pos = 0, first = mask.size(), last = 0;
  while (pos < mask.size()) {
    const std::size_t at = pos;
    const auto byte = static_cast<unsigned char>(mask[pos]);
    bool space;
    if (byte < 0x80) {
      ++pos;
      space = byte != '|' && ascii_separators[byte];
    } else {
      space = white_space(qartore::core::next_code_point_lossy(mask, pos));
    }
    if (!space) {
      first = std::min(first, at);
      last = pos;
    }
  }
  return first < last && mask.substr(first, last - first) == "*";
}

bool has_word(std::string_view words, std::string_view word) {
  std::size_t pos = 0;
  for (std::string_view w = next_word(words, pos); !w.empty(); w = next_word(words, pos)) {
    if (w == word) return true;
  }
  return false;
}

// M(A, B): each filter accepts the other's categories.
bool filters_agree(const RegionSnapshot& a, const RegionSnapshot& b) {
  return string_mask_matches(a.filter, b.categories) && string_mask_matches(b.filter, a.categories);
}

// K(A, B): B is a segment wide enough to break A (the head, or any part).
bool breaks(const RegionSnapshot& a, const RegionSnapshot& b) {
  return a.break_width > 0 && b.segment && b.segment->width >= a.break_width &&
         (b.segment->index == 0 || a.break_any_part);
}

// P(A, B): B is a segment wide enough to pass through A.
bool passes(const RegionSnapshot& a, const RegionSnapshot& b) {
  return a.pass_width > 0 && b.segment && b.segment->width >= a.pass_width;
}

}  // namespace

bool string_mask_matches(std::string_view mask, std::string_view words) {
  if (star(mask)) return true;
  std::size_t pos = 0;
  for (std::string_view word = next_word(mask, pos); !word.empty(); word = next_word(mask, pos)) {
    if (has_word(words, word)) return true;
  }
  return false;
}

// V(A, B): each top must reach above the other's base.
bool levels_meet(const RegionSnapshot& a, const RegionSnapshot& b) {
  if (a.top_z && !(*a.top_z > b.base_z)) return false;
  if (b.top_z && !(*b.top_z > a.base_z)) return false;
  return true;
}

bool levels_meet(const RegionSnapshot& a, LevelProfile profile) {
  if (a.top_z && !(*a.top_z > profile.base)) return false;
  if (profile.top && !(*profile.top > a.base_z)) return false;
  return true;
}

bool regions_can_contact(const RegionSnapshot& a, const RegionSnapshot& b) {
  if (!levels_meet(a, b)) return false;
  if (a.sensor && b.sensor)
    return string_mask_matches(a.filter, b.categories) || string_mask_matches(b.filter, a.categories);
  if (a.sensor) return string_mask_matches(a.filter, b.categories);
  if (b.sensor) return string_mask_matches(b.filter, a.categories);
  return filters_agree(a, b);
}

bool region_blocks(const RegionSnapshot& a, const RegionSnapshot& b) {
  return b.enabled && a.enabled && a.solid && !a.broken && !breaks(a, b) && !passes(a, b) && levels_meet(a, b) &&
         filters_agree(a, b);
}

bool region_blocks_profile(const RegionSnapshot& a, std::string_view categories, std::string_view filter,
                           LevelProfile profile) {
  if (!a.enabled || !a.solid || a.broken || !levels_meet(a, profile)) return false;
  return string_mask_matches(a.filter, categories) && string_mask_matches(filter, a.categories);
}

bool region_can_break(const RegionSnapshot& a, const RegionSnapshot& b) {
  return a.enabled && b.enabled && a.break_width > 0 && !a.broken && breaks(a, b) && regions_can_contact(a, b);
}

bool region_damage_geometry_matches(const qartore::scene::Scene& scene, const RegionSnapshot& a,
                                    const RegionSnapshot& b) {
  return a.enabled && b.enabled && !a.broken && !breaks(a, b) && !passes(a, b) && a.owner != b.owner &&
         levels_meet(a, b) && a.damage && !a.damage->damage.empty() &&
         damage_mask_matches_node(scene, a.damage->damage_targets, b.owner);
}

bool region_can_damage(const qartore::scene::Scene& scene, const RegionSnapshot& a, const RegionSnapshot& b) {
  if (a.broken) return false;
  if (a.enabled && b.enabled && breaks(a, b) && regions_can_contact(a, b)) return false;
  return a.damage && a.damage->damage_in_force && region_damage_geometry_matches(scene, a, b);
}

}  // namespace qarto::simulation

#include "qarto/simulation/region_tests.hpp"

#include "qarto/simulation/damage.hpp"
#include "qartore/core/utf8.hpp"

namespace qarto::simulation {

namespace {

bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool separator(char32_t c) { return c == U'|' || white_space(c); }

// The code point at `pos`, as `next_code_point_lossy` reads it. Categories
// and filters are nearly always ASCII, and every contact pair asks about
// them: a byte below 0x80 is its own code point, read without the decoder.
char32_t next_char(std::string_view text, std::size_t& pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    ++pos;
    return byte;
  }
  return qartore::core::next_code_point_lossy(text, pos);
}

// Walks the words of a text without building a list.
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}
  // The next non-empty word, or none at the end.
  std::optional<std::string_view> next() {
    std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const std::size_t at = pos_;
      if (separator(next_char(text_, pos_))) {
        if (at > start) return text_.substr(start, at - start);
        start = pos_;
      }
    }
    if (pos_ > start) return text_.substr(start, pos_ - start);
    return std::nullopt;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The mask with surrounding white space trimmed is exactly "*".
bool star(std::string_view mask) {
  std::size_t pos = 0, first = mask.size(), last = 0;
  while (pos < mask.size()) {
    const std::size_t at = pos;
    if (!white_space(next_char(mask, pos))) {
      first = std::min(first, at);
      last = pos;
    }
  }
  return first < last && mask.substr(first, last - first) == "*";
}

bool has_word(std::string_view words, std::string_view word) {
  Words walk(words);
  while (const auto w = walk.next()) {
    if (*w == word) return true;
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
  Words walk(mask);
  while (const auto word = walk.next()) {
    if (has_word(words, *word)) return true;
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

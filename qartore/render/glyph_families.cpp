#include "qartore/render/glyph_families.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/glyph/subcell.hpp"
#include "qartore/glyph/wedge.hpp"
#include "qartore/render/output_color.hpp"

namespace qartore::render {

namespace {

using glyph::SubcellFamily;

// Quadrants halve a cell's height, sextants third it and octants quarter it,
// so twelve rows of two columns hold every one of them exactly: a character's
// coverage is the inked area of each of those 24 parts, in which two
// characters of different families can be compared area for area. A diagonal
// mosaic covers parts of them; its shares are rationals over powers of two
// and three, so this unit measures them exactly and equal areas tie.
constexpr int kFineRows = 12;
constexpr int kFineParts = kFineRows * glyph::kSubcellColumns;
constexpr std::int64_t kPartUnit = (std::int64_t{1} << 16) * 729;

using Coverage = std::array<std::int64_t, kFineParts>;

Coverage coverage(SubcellFamily family, std::uint8_t mask) {
  const int rows = glyph::rows(family);
  const int step = kFineRows / rows;
  Coverage fine{};
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < glyph::kSubcellColumns; ++c) {
      if ((mask & (1u << (r * glyph::kSubcellColumns + c))) == 0) continue;
      for (int f = r * step; f < (r + 1) * step; ++f) fine[f * glyph::kSubcellColumns + c] = kPartUnit;
    }
  }
  return fine;
}

Coverage coverage(const glyph::WedgeOutline& outline) {
  Coverage fine{};
  for (int f = 0; f < kFineRows; ++f) {
    for (int c = 0; c < glyph::kSubcellColumns; ++c) {
      const double share = glyph::covered_share(outline, c / 2.0, f / double(kFineRows), (c + 1) / 2.0,
                                                (f + 1) / double(kFineRows));
      fine[f * glyph::kSubcellColumns + c] = std::llround(share * double(kPartUnit));
    }
  }
  return fine;
}

bool in_legacy_computing(char32_t c) { return c >= 0x1FB00 && c <= 0x1FBFF; }

// Teletext's separated mosaics, one character per sextant mask from 1 to 63.
constexpr char32_t kFirstSeparatedSextant = 0x1CE51;
constexpr char32_t kLastSeparatedSextant = 0x1CE8F;
bool in_block_elements(char32_t c) { return c == U' ' || (c >= 0x2580 && c <= 0x259F); }

// The family a mosaic character needs, with its coverage; none for
// everything that is not one (or that every terminal shows).
struct Mosaic {
  GlyphFamilies needs;
  Coverage fine;
};

std::optional<Mosaic> mosaic(char32_t c) {
  if (const auto mask = glyph::octant_mask(c)) return Mosaic{GlyphFamilies::Octants, coverage(SubcellFamily::Octant, *mask)};
  if (const auto mask = glyph::legacy_sextant_mask(c)) {
    return Mosaic{GlyphFamilies::Sextants, coverage(SubcellFamily::Sextant, *mask)};
  }
  // Separated sextants came with the octants (tmux 3.3 drops them too); where
  // they cannot show, the contiguous sextant of the same parts stands in, as
  // on a receiver without separated graphics.
  if (c >= kFirstSeparatedSextant && c <= kLastSeparatedSextant) {
    return Mosaic{GlyphFamilies::Octants,
                  coverage(SubcellFamily::Sextant, static_cast<std::uint8_t>(c - kFirstSeparatedSextant + 1))};
  }
  // The diagonal mosaics came with the sextants, in the same block.
  if (const auto outline = glyph::wedge_outline(c)) return Mosaic{GlyphFamilies::Sextants, coverage(*outline)};
  // The quarter blocks of the legacy block that octant pictures use.
  if (in_legacy_computing(c)) {
    if (const auto mask = glyph::mask(SubcellFamily::Octant, c)) {
      return Mosaic{GlyphFamilies::Sextants, coverage(SubcellFamily::Octant, *mask)};
    }
  }
  return std::nullopt;
}

struct Candidate {
  char32_t c;
  Coverage fine;
  bool quadrant;
};

// What a terminal showing `families` can draw, from the mosaic tables.
std::vector<Candidate> candidates(GlyphFamilies families) {
  std::vector<Candidate> out;
  for (std::uint8_t m = 0; m < 16; ++m) {
    out.push_back({glyph::from_mask(SubcellFamily::Quadrant, m), coverage(SubcellFamily::Quadrant, m), true});
  }
  // ▂ and ▆, octant pictures among the block elements.
  for (unsigned m = 0; m < 256; ++m) {
    const char32_t c = glyph::from_mask(SubcellFamily::Octant, static_cast<std::uint8_t>(m));
    const bool shown = in_block_elements(c) || (families != GlyphFamilies::Blocks && in_legacy_computing(c));
    if (shown && !glyph::mask(SubcellFamily::Quadrant, c)) {
      out.push_back({c, coverage(SubcellFamily::Octant, static_cast<std::uint8_t>(m)), in_block_elements(c)});
    }
  }
  if (families != GlyphFamilies::Blocks) {
    for (std::uint8_t m = 1; m < 63; ++m) {
      if (const auto c = glyph::legacy_sextant_from_mask(m)) {
        out.push_back({*c, coverage(SubcellFamily::Sextant, m), false});
      }
    }
  }
  return out;
}

bool blank(const Coverage& fine) {
  return std::all_of(fine.begin(), fine.end(), [](std::int64_t part) { return part == 0; });
}
bool whole(const Coverage& fine) {
  return std::all_of(fine.begin(), fine.end(), [](std::int64_t part) { return part == kPartUnit; });
}

char32_t nearest(const Coverage& fine, const std::vector<Candidate>& from) {
  const Candidate* best = nullptr;
  std::int64_t best_miss = 0;
  std::int64_t best_kept = 0;
  const bool fine_blank = blank(fine);
  const bool fine_whole = whole(fine);
  for (const Candidate& candidate : from) {
    // Both colours of a cell that shows both stay on screen: a thin line is
    // thickened rather than lost, a small gap widened rather than filled.
    if ((blank(candidate.fine) && !fine_blank) || (whole(candidate.fine) && !fine_whole)) continue;
    // A candidate's parts are wholly inked or blank, so the area where the
    // two differ is the ink it lacks plus the ink it adds.
    std::int64_t miss = 0;
    std::int64_t kept = 0;
    for (int f = 0; f < kFineParts; ++f) {
      const std::int64_t part = fine[f];
      miss += candidate.fine[f] != 0 ? kPartUnit - part : part;
      kept += candidate.fine[f] != 0 ? part : 0;
    }
    const bool better = best == nullptr || miss < best_miss || (miss == best_miss && kept > best_kept) ||
                        (miss == best_miss && kept == best_kept &&
                         (candidate.quadrant > best->quadrant ||
                          (candidate.quadrant == best->quadrant && candidate.c < best->c)));
    if (better) {
      best = &candidate;
      best_miss = miss;
      best_kept = kept;
    }
  }
  return best->c;
}

// The answer for every character that may need replacing, worked out once:
// frames ask for the same few hundred characters cell after cell.
constexpr char32_t kFirstOctantArea = 0x1CD00;
constexpr char32_t kOctantAreaSize = 0x1CEAC - kFirstOctantArea;
constexpr char32_t kFirstLegacy = 0x1FB00;
constexpr char32_t kLegacySize = 0x100;

struct Replacements {
  std::array<char32_t, kOctantAreaSize> octant_area{};
  std::array<char32_t, kLegacySize> legacy{};
};

Replacements replacements(GlyphFamilies families) {
  const std::vector<Candidate> shown = candidates(families);
  const auto answer = [&](char32_t c) {
    const auto found = mosaic(c);
    if (!found || found->needs <= families) return c;
    return nearest(found->fine, shown);
  };
  Replacements out;
  for (char32_t i = 0; i < kOctantAreaSize; ++i) out.octant_area[i] = answer(kFirstOctantArea + i);
  for (char32_t i = 0; i < kLegacySize; ++i) out.legacy[i] = answer(kFirstLegacy + i);
  return out;
}

const Replacements& replacements_for(GlyphFamilies families) {
  static const std::array<Replacements, 2> tables{replacements(GlyphFamilies::Blocks),
                                                  replacements(GlyphFamilies::Sextants)};
  return tables[families == GlyphFamilies::Blocks ? 0 : 1];
}

std::string env_or_empty(const char* name) { return environment_text(name).value_or(""); }

}  // namespace

std::string_view key(GlyphFamilies families) {
  switch (families) {
    case GlyphFamilies::Blocks: return "blocks";
    case GlyphFamilies::Sextants: return "sextants";
    case GlyphFamilies::Octants: return "octants";
  }
  return "blocks";
}

std::optional<GlyphFamilies> glyph_families_from_key(std::string_view text) {
  for (const GlyphFamilies families : {GlyphFamilies::Blocks, GlyphFamilies::Sextants, GlyphFamilies::Octants}) {
    if (text == key(families)) return families;
  }
  return std::nullopt;
}

TerminalIdentity read_terminal_identity() {
  return TerminalIdentity{env_or_empty("TERM"),        env_or_empty("TERM_PROGRAM"), env_or_empty("VTE_VERSION"),
                          env_or_empty("KITTY_WINDOW_ID"), env_or_empty("TMUX"),      env_or_empty("WT_SESSION")};
}

GlyphFamilies glyph_families_for(const TerminalIdentity& identity) {
  const auto& term = identity.term;
  const bool kitty = !identity.kitty_window_id.empty() || term == "xterm-kitty";
  const bool wezterm = identity.term_program == "WezTerm" || term == "wezterm";
  const bool foot = term == "foot" || term.starts_with("foot-");
  // VTE_VERSION is major × 10000 + minor × 100 + micro; 0.60 drew the
  // legacy-computing blocks itself.
  int vte = 0;
  for (const char digit : identity.vte_version) {
    if (digit < '0' || digit > '9' || vte > 1'000'000) {
      vte = 0;
      break;
    }
    vte = vte * 10 + (digit - '0');
  }
  const bool windows_terminal = !identity.wt_session.empty();
  if (kitty || wezterm || foot || vte >= 6000 || windows_terminal) return GlyphFamilies::Sextants;
  return GlyphFamilies::Blocks;
}

char32_t replacement_glyph(char32_t c, GlyphFamilies families) {
  if (families == GlyphFamilies::Octants) return c;
  const Replacements& table = replacements_for(families);
  if (c >= kFirstOctantArea && c - kFirstOctantArea < kOctantAreaSize) return table.octant_area[c - kFirstOctantArea];
  if (c >= kFirstLegacy && c - kFirstLegacy < kLegacySize) return table.legacy[c - kFirstLegacy];
  return c;
}

std::optional<Buffer> reduce_glyph_families(const Buffer& frame, GlyphFamilies families) {
  if (families == GlyphFamilies::Octants) return std::nullopt;
  std::optional<Buffer> reduced;
  for (std::int32_t y = 0; y < frame.height(); ++y) {
    for (std::int32_t x = 0; x < frame.width(); ++x) {
      const Cell& cell = *frame.get(x, y);
      // Every character that may need replacing lies above U+FFFF.
      if (!cell.glyph.is_narrow() || cell.glyph.text_size() != 4) continue;
      const auto c = cell.glyph.single_char();
      if (!c) continue;
      const char32_t shown = replacement_glyph(*c, families);
      if (shown == *c) continue;
      if (!reduced) reduced.emplace(frame);
      Cell replaced = cell;
      replaced.glyph = Glyph::narrow(core::encode_utf8(shown).view());
      (void)reduced->write_cell(x, y, std::move(replaced));
    }
  }
  return reduced;
}

}  // namespace qartore::render

#include <algorithm>
#include <iterator>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/unicode/properties.hpp"

namespace qartore::unicode {

namespace {

// Runs of code points with the same properties: each run starts at `first`
// and lasts until the next run's start.
struct Run {
  char32_t first;
  std::uint16_t record;
};
// Lower-case mappings that differ from the code point itself.
struct Lower {
  char32_t from;
  char32_t to;
};
// Lower-case mappings to more than one code point.
struct LowerSequence {
  char32_t from;
  char32_t to[3];
};

using G = GraphemeBreak;
using C = Conjunct;
#include "qartore/unicode/tables.inc"

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

// Whether a cased letter comes first when walking from `from` in the given
// direction over case-ignorable characters (the Final_Sigma context).
bool cased_letter_towards(const std::vector<char32_t>& text, std::size_t from, int step) {
  for (auto i = static_cast<std::ptrdiff_t>(from) + step; i >= 0 && i < std::ssize(text); i += step) {
    const Properties p = table_properties(text[static_cast<std::size_t>(i)]);
    if (p.case_ignorable) continue;
    return p.cased;
  }
  return false;
}

void append_lower(std::string& out, char32_t c) {
  const auto single = std::ranges::lower_bound(kLower, c, {}, &Lower::from);
  if (single != std::end(kLower) && single->from == c) return core::append_utf8(out, single->to);
  const auto sequence = std::ranges::lower_bound(kLowerSequences, c, {}, &LowerSequence::from);
  if (sequence != std::end(kLowerSequences) && sequence->from == c) {
    for (char32_t part : sequence->to) {
      if (part != 0) core::append_utf8(out, part);
    }
    return;
  }
  core::append_utf8(out, c);
}

bool is_control(GraphemeBreak g) { return g == G::Control || g == G::CR || g == G::LF; }

// What the cluster so far ends with, for the rules that look further back
// than one character.
struct Context {
  int ri_run = 0;  // regional indicators
  bool pictographic_run = false;  // a pictograph and its extenders
  bool pictographic_zwj = false;  // ... and then a joiner
  // An aksara's consonant and marks, and then whether a virama links it on.
  bool consonant_run = false;
  bool consonant_linked = false;

  explicit Context(const Properties& p) { take(p); }

  void take(const Properties& p) {
    ri_run = p.grapheme_break == G::RegionalIndicator ? ri_run + 1 : 0;
    pictographic_zwj = pictographic_run && p.grapheme_break == G::ZWJ;
    pictographic_run = p.extended_pictographic || (pictographic_run && p.grapheme_break == G::Extend);
    if (p.conjunct == C::Consonant) {
      consonant_run = true;
      consonant_linked = false;
    } else if (consonant_run && p.conjunct == C::Linker) {
      consonant_linked = true;
    } else if (p.conjunct != C::Extend) {
      consonant_run = consonant_linked = false;
    }
  }
};

// Whether the rules of extended grapheme clusters keep `b` with the `a` before
// it, ICU's aksara rule among them.
bool joins(GraphemeBreak a, const Properties& b_properties, const Context& context) {
  const GraphemeBreak b = b_properties.grapheme_break;
  if (a == G::CR && b == G::LF) return true;
  if (is_control(a) || is_control(b)) return false;
  if (a == G::L && (b == G::L || b == G::V || b == G::LV || b == G::LVT)) return true;
  if ((a == G::LV || a == G::V) && (b == G::V || b == G::T)) return true;
  if ((a == G::LVT || a == G::T) && b == G::T) return true;
  if (b == G::Extend || b == G::ZWJ || b == G::SpacingMark || a == G::Prepend) return true;
  if (context.pictographic_zwj && b_properties.extended_pictographic) return true;
  if (context.consonant_linked && b_properties.conjunct == C::Consonant) return true;
  // Flags pair the indicators from the start of their run.
  return a == G::RegionalIndicator && b == G::RegionalIndicator && context.ri_run % 2 == 1;
}

}  // namespace

Properties table_properties(char32_t c) {
  const auto after = std::ranges::upper_bound(kRuns, c, {}, &Run::first);
  return kRecords[std::prev(after)->record];
}

std::string table_lower_case_mapping(std::string_view text) {
  std::vector<char32_t> code_points;
  for (std::size_t i = 0; i < text.size();) code_points.push_back(core::next_code_point_lossy(text, i));
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < code_points.size(); ++i) {
    const char32_t c = code_points[i];
    if (c == kCapitalSigma) {
      const bool final = cased_letter_towards(code_points, i, -1) && !cased_letter_towards(code_points, i, 1);
      core::append_utf8(out, final ? kFinalSigma : kSmallSigma);
    } else {
      append_lower(out, c);
    }
  }
  return out;
}

std::size_t table_cluster_end(std::string_view text, std::size_t pos) {
  std::size_t at = pos;
  Properties previous = table_properties(core::next_code_point_lossy(text, at));
  Context context(previous);
  while (at < text.size()) {
    std::size_t next = at;
    const Properties current = table_properties(core::next_code_point_lossy(text, next));
    if (!joins(previous.grapheme_break, current, context)) return at;
    context.take(current);
    previous = current;
    at = next;
  }
  return text.size();
}

}  // namespace qartore::unicode

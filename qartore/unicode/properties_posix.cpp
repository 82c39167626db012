#include "qartore/unicode/properties.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>

#include "qartore/core/fatal.hpp"

namespace qartore::unicode {

namespace {

GraphemeBreak grapheme_break_of(UChar32 cp) {
  switch (u_getIntPropertyValue(cp, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER: return GraphemeBreak::Other;
    case U_GCB_CR: return GraphemeBreak::CR;
    case U_GCB_LF: return GraphemeBreak::LF;
    case U_GCB_CONTROL: return GraphemeBreak::Control;
    case U_GCB_EXTEND: return GraphemeBreak::Extend;
    case U_GCB_ZWJ: return GraphemeBreak::ZWJ;
    case U_GCB_REGIONAL_INDICATOR: return GraphemeBreak::RegionalIndicator;
    case U_GCB_PREPEND: return GraphemeBreak::Prepend;
    case U_GCB_SPACING_MARK: return GraphemeBreak::SpacingMark;
    case U_GCB_L: return GraphemeBreak::L;
    case U_GCB_V: return GraphemeBreak::V;
    case U_GCB_T: return GraphemeBreak::T;
    case U_GCB_LV: return GraphemeBreak::LV;
    case U_GCB_LVT: return GraphemeBreak::LVT;
    default:
      // E_Base, E_Modifier and Glue_After_Zwj have been empty since Unicode 11.
      core::fatal("unicode: grapheme break value unknown to the cluster rules");
  }
}

Conjunct conjunct_of(UChar32 cp, GraphemeBreak grapheme_break) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(cp, &status);
  const bool aksara = script == USCRIPT_DEVANAGARI || script == USCRIPT_BENGALI || script == USCRIPT_GUJARATI ||
                      script == USCRIPT_ORIYA || script == USCRIPT_TELUGU || script == USCRIPT_MALAYALAM;
  const auto category = u_getIntPropertyValue(cp, UCHAR_INDIC_SYLLABIC_CATEGORY);
  if (aksara && category == U_INSC_VIRAMA) return Conjunct::Linker;
  if (aksara && category == U_INSC_CONSONANT) return Conjunct::Consonant;
  if ((grapheme_break == GraphemeBreak::Extend && u_getCombiningClass(cp) != 0) || grapheme_break == GraphemeBreak::ZWJ) {
    return Conjunct::Extend;
  }
  return Conjunct::None;
}

std::int8_t width_of(UChar32 cp) {
  if (cp <= 0xA0) return 1;
  // The choseong filler stands for a missing initial and carries the syllable's two columns.
  if (cp == 0x115F) return 2;
  if (u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return 0;
  if (u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) return 0;
  // Medial vowels and final consonants of conjoining jamo join the initial's two columns.
  const auto syllable = u_getIntPropertyValue(cp, UCHAR_HANGUL_SYLLABLE_TYPE);
  if (syllable == U_HST_VOWEL_JAMO || syllable == U_HST_TRAILING_JAMO) return 0;
  const auto eaw = u_getIntPropertyValue(cp, UCHAR_EAST_ASIAN_WIDTH);
  if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) return 2;
  if (u_hasBinaryProperty(cp, UCHAR_EMOJI_PRESENTATION)) return 2;
  return 1;
}

Properties from_icu(char32_t c) {
  // Past Unicode, as an unassigned code point (ICU would read a negative value).
  const auto cp = static_cast<UChar32>(c > 0x10FFFF ? 0x10FFFF : c);
  Properties p;
  p.width = width_of(cp);
  p.grapheme_break = grapheme_break_of(cp);
  p.conjunct = conjunct_of(cp, p.grapheme_break);
  p.emoji = u_hasBinaryProperty(cp, UCHAR_EMOJI);
  p.emoji_presentation = u_hasBinaryProperty(cp, UCHAR_EMOJI_PRESENTATION);
  p.emoji_modifier_base = u_hasBinaryProperty(cp, UCHAR_EMOJI_MODIFIER_BASE);
  p.extended_pictographic = u_hasBinaryProperty(cp, UCHAR_EXTENDED_PICTOGRAPHIC);
  p.alphanumeric = u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) ||
                   (U_GET_GC_MASK(cp) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
  p.cased = u_hasBinaryProperty(cp, UCHAR_CASED);
  p.case_ignorable = u_hasBinaryProperty(cp, UCHAR_CASE_IGNORABLE);
  UVersionInfo age;
  u_charAge(cp, age);
  p.assigned_by_unicode_13 = age[0] != 0 && age[0] <= 13;  // 0: unassigned in ICU's tables
  return p;
}

// Working a code point's record out takes a dozen ICU look-ups, and a table
// of a whole plane made at the first question cost 10 to 20 ms on the frame
// that asked it. Records are kept in pages of 256 code points instead, each
// filled at its first question: a text asks only for the few blocks it uses.
constexpr char32_t kPageSize = 256;
constexpr std::size_t kPageCount = (0x10FFFF / kPageSize) + 1;

using Page = std::array<Properties, kPageSize>;

// Pages are shared by every thread and live as long as the program: a thread
// that loses the race to publish a page drops its own copy and takes the winner's.
std::array<std::atomic<const Page*>, kPageCount> pages{};

// The first question about a block: kept out of line, so that the lookup
// that finds its page stays small.
[[gnu::noinline]] const Page& fill_page(std::size_t index) {
  auto& slot = pages[index];
  auto made = std::make_unique<Page>();
  const auto first = static_cast<char32_t>(index * kPageSize);
  for (char32_t i = 0; i < kPageSize; ++i) (*made)[i] = from_icu(first + i);
  const Page* expected = nullptr;
  if (slot.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *made.release();
  }
  return *expected;
}

const Page& page_of(std::size_t index) {
  if (const Page* found = pages[index].load(std::memory_order_acquire)) return *found;
  return fill_page(index);
}

}  // namespace

Properties properties(char32_t c) {
  if (c > 0x10FFFF) c = 0x10FFFF;  // past Unicode, as an unassigned code point
  return page_of(c / kPageSize)[c % kPageSize];
}

Properties properties_afresh(char32_t c) { return from_icu(c); }

std::string lower_case_mapping(std::string_view text) {
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  wide.toLower(icu::Locale::getRoot());
  std::string out;
  wide.toUTF8String(out);
  return out;
}

}  // namespace qartore::unicode

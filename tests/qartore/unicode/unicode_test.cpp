/*
 * Checks how text is cut into grapheme clusters, how many columns a cluster, a whole text or a
 * single code point takes, and which code points count as alphanumeric or as emoji by default.
 * Tables of literal inputs carry their expected results beside them, while two sweeps over code
 * point ranges compare answers with property records worked out afresh. Cluster boundaries are
 * read through one helper that collects a walk into a list, and the width table uses it too, so
 * that widths and boundaries are checked on the same inputs.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qartore/unicode/classes.hpp"
#include "qartore/unicode/graphemes.hpp"
#include "qartore/unicode/properties.hpp"
#include "qartore/unicode/width.hpp"

using namespace qartore::unicode;

namespace {

// Copies each cluster into a string of its own, in the order of the walk, so the result can be
// compared with a list of literals. Empty text gives an empty list.
std::vector<std::string> clusters_of(std::string_view text) {
  std::vector<std::string> out;
  for_each_cluster(text, [&](const Cluster& c) { out.emplace_back(c.text); });
  return out;
}

}  // namespace

TEST(Width, ClusterWidthTable) {
  struct Case {
    const char* name;
    // A std::string rather than a char pointer, because the NUL case holds one zero byte, which a
    // plain C string would read as its end.
    std::string text;
    std::int32_t width;
  };
  // Width belongs to the cluster and is not the sum of its code points: the ZWJ family holds three
  // emoji of width 2 and still takes 2 columns. VS16 lifts U+2764 from 1 to 2 but leaves the
  // letter a at 1. Controls and the ill-formed byte take 1, while marks and joiners standing alone
  // take 0.
  const Case cases[] = {
      {"latin letter", "a", 1},
      {"space", " ", 1},
      {"tab", "\t", 1},
      {"escape", "\x1b", 1},
      {"line feed", "\n", 1},
      {"carriage return alone", "\r", 1},
      {"CR LF", "\r\n", 1},
      {"NUL", std::string(1, '\0'), 1},
      {"DEL", "\x7f", 1},
      {"C1 control", "\u0085", 1},
      {"no-break space", "\u00a0", 1},
      {"ambiguous: degree", "\u00b0", 1},
      {"ambiguous: greek alpha", "\u03b1", 1},
      {"precomposed accent", "\u00e9", 1},
      {"letter and combining accent", "e\u0301", 1},
      {"combining mark alone", "\u0301", 0},
      {"zero-width joiner", "\u200d", 0},
      {"zero-width space", "\u200b", 0},
      {"variation selector 16 alone", "\ufe0f", 0},
      {"soft hyphen", "\u00ad", 0},
      {"CJK ideograph", "\u4e2d", 2},
      {"hiragana", "\u3042", 2},
      {"fullwidth A", "\uff21", 2},
      {"halfwidth katakana", "\uff76", 1},
      {"hangul syllable", "\ud55c", 2},
      {"conjoining jamo L V T", "\u1112\u1161\u11ab", 2},
      {"emoji presentation", "\U0001f600", 2},
      {"text-default emoji", "\u2764", 1},
      {"text-default emoji with VS16", "\u2764\ufe0f", 2},
      {"keycap sequence", "1\ufe0f\u20e3", 2},
      {"digit with VS16", "#\ufe0f", 2},
      {"letter with VS16 stays narrow", "a\ufe0f", 1},
      {"emoji modifier sequence", "\U0001f44d\U0001f3fd", 2},
      {"ZWJ family", "\U0001f468\u200d\U0001f469\u200d\U0001f467", 2},
      {"ZWJ rainbow flag", "\U0001f3f3\ufe0f\u200d\U0001f308", 2},
      {"flag", "\U0001f1e9\U0001f1ea", 2},
      {"tag sequence flag", "\U0001f3f4\U000e0067\U000e0062\U000e0065\U000e006e\U000e0067\U000e007f", 2},
      {"box drawing", "\u2500", 1},
      {"box corner", "\u256d", 1},
      {"full block", "\u2588", 1},
      {"quadrant", "\u2598", 1},
      {"braille", "\u28ff", 1},
      {"sextant", "\U0001fb00", 1},
      {"first octant", "\U0001cd00", 1},
      {"last octant", "\U0001cde5", 1},
      {"quarter block piece", "\U0001cea0", 1},
      {"legacy quarter", "\U0001fbe7", 1},
      {"ellipsis", "\u2026", 1},
      {"private use", "\ue000", 1},
      {"ill-formed byte", "\xff", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cluster_width(c.text), c.width);
    // Each case is one cluster on its own, so the text width agrees.
    EXPECT_EQ(clusters_of(c.text).size(), 1u);
    EXPECT_EQ(text_width(c.text), c.width);
  }
}

TEST(Width, CodePointWidthsMatchClustersOfOne) {
  EXPECT_EQ(code_point_width(U'a'), 1);
  EXPECT_EQ(code_point_width(U'\t'), 1);
  EXPECT_EQ(code_point_width(0x0301), 0);
  EXPECT_EQ(code_point_width(0x4E2D), 2);
  EXPECT_EQ(code_point_width(0x1CD00), 1);
  EXPECT_EQ(code_point_width(0x1F600), 2);
  // One past U+10FFFF, so no code point at all, yet it takes one column like the ill-formed byte
  // in the table above.
  EXPECT_EQ(code_point_width(0x110000), 1);
}

// Kept records are filled a block at a time at first use, by whichever
// threads ask first: each test runs in a process of its own, so here four
// threads fill every block at once, from different ends, and every record
// must still be the one worked out afresh.
TEST(Width, KeptPropertiesAgreeWithFreshOnesOnEveryCodePoint) {
  constexpr char32_t last = 0x10FFFF;
  std::vector<std::thread> threads;
  // One counter for each thread, so no two threads write the same int and no lock is needed.
  std::vector<int> disagreements(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop goes on changing it while earlier threads
    // run. The counters are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([t, &disagreements] {
      for (char32_t i = 0; i <= last; ++i) {
        // Even threads walk upwards, odd ones downwards, each from its own quarter.
        const char32_t step = (i + static_cast<char32_t>(t) * 0x44000) % (last + 1);
        // The range holds 0x110000 values and a quarter is 0x44000, so at i = 0 the threads start
        // at 0, 0xCBFFF, 0x88000 and 0x43FFF. The remainder wraps each walk round, so every thread
        // still visits each code point exactly once, and step never exceeds last, so the
        // subtraction cannot wrap.
        const char32_t c = t % 2 == 0 ? step : last - step;
        if (!(properties(c) == properties_afresh(c))) ++disagreements[t];
      }
    });
  }
  // The counters may be read only after the joins, which make every thread's writes visible here.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(disagreements[t], 0) << "thread " << t;
  // The sweep stops at U+10FFFF, so values past the range, up to the largest 32-bit one, are
  // compared separately.
  EXPECT_TRUE(properties(0x110000) == properties_afresh(0x110000));
  EXPECT_TRUE(properties(0xFFFFFFFF) == properties_afresh(0xFFFFFFFF));
}

// Below the characters newer than the installed Unicode data, a code point's
// width is its record's, shortcuts included (Latin-1 and controls).
TEST(Width, CodePointWidthIsTheRecordsBelowTheNewerCharacters) {
  int mismatches = 0;
  // Stops after ten mismatches, so that one wrong range does not flood the output with thousands
  // of failures.
  for (char32_t c = 0; c < 0x1CC00 && mismatches < 10; ++c) {
    // Surrogates are not characters and must take one column, whatever their record says.
    const std::int32_t expected = c >= 0xD800 && c <= 0xDFFF ? 1 : properties_afresh(c).width;
    if (code_point_width(c) != expected) {
      ADD_FAILURE() << "width of U+" << std::hex << static_cast<std::uint32_t>(c);
      ++mismatches;
    }
  }
}

TEST(Graphemes, SplitsExtendedClusters) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> clusters;
  };
  // Order matters to the boundaries: CR LF is one cluster but LF CR is two. Regional indicators
  // pair off from the left, so four in a row make two flags.
  const Case cases[] = {
      {"empty", "", {}},
      {"ascii", "ab c", {"a", "b", " ", "c"}},
      {"CR LF stays together", "a\r\nb", {"a", "\r\n", "b"}},
      {"LF CR splits", "\n\r", {"\n", "\r"}},
      {"combining mark joins the letter before", "xe\u0301y", {"x", "e\u0301", "y"}},
      {"leading combining mark is its own cluster", "\u0301a", {"\u0301", "a"}},
      {"two flags", "\U0001f1e9\U0001f1ea\U0001f1eb\U0001f1f7", {"\U0001f1e9\U0001f1ea", "\U0001f1eb\U0001f1f7"}},
      {"ZWJ sequence", "a\U0001f468\u200d\U0001f469b", {"a", "\U0001f468\u200d\U0001f469", "b"}},
      {"hangul jamo", "\u1112\u1161\u11abx", {"\u1112\u1161\u11ab", "x"}},
      {"octants are separate", "\U0001cd00\U0001cd01", {"\U0001cd00", "\U0001cd01"}},
      {"ill-formed bytes do not swallow ascii", "a\xffz", {"a", "\xff", "z"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clusters_of(c.text), c.clusters);
  }
}

TEST(Graphemes, InterleavedCursorsKeepTheirOwnText) {
  // Both texts need ICU, so the shared per-thread iterator is handed back and forth.
  const std::string a = "e\u0301\u4e2de\u0301";
  const std::string b = "\U0001f1e9\U0001f1ea\u0301x";
  Graphemes ca(a);
  Graphemes cb(b);
  std::vector<std::string> got_a, got_b;
  // The first text has three clusters and the second two, so the second cursor is asked again
  // after its end and must go on answering with nothing until both are done.
  for (;;) {
    auto x = ca.next();
    auto y = cb.next();
    // Read only after the other cursor has moved, so a cluster's text must outlast a step of
    // another cursor.
    if (x) got_a.emplace_back(x->text);
    if (y) {
      got_b.emplace_back(y->text);
      // A nested walk of another text in between must not disturb either cursor.
      EXPECT_EQ(text_width("\u4e2d\u0301"), 2);
    }
    if (!x && !y) break;
  }
  EXPECT_EQ(got_a, (std::vector<std::string>{"e\u0301", "\u4e2d", "e\u0301"}));
  EXPECT_EQ(got_b, (std::vector<std::string>{"\U0001f1e9\U0001f1ea\u0301", "x"}));
}

TEST(Graphemes, TextWidthSumsClusters) {
  EXPECT_EQ(text_width(""), 0);
  EXPECT_EQ(text_width("\u4e2dab"), 4);
  // Four letters, one column for the CR LF cluster, then four letters: 4 + 1 + 4 = 9.
  EXPECT_EQ(text_width("line\r\nnext"), 9);
  // The family counts once: 2 + 1 for the space + 2 letters = 5.
  EXPECT_EQ(text_width("\U0001f468\u200d\U0001f469\u200d\U0001f467 ok"), 5);
  EXPECT_EQ(text_width("\u0301\u0301"), 0);
}

TEST(Classes, LettersAndDigitsOfEveryScriptAreAlphanumeric) {
  // Beyond plain letters and decimal digits, this takes in a Roman numeral, a superscript digit
  // and an ordinal sign.
  for (char32_t c : {U'a', U'Z', U'7', U'é', U'ß', U'Ж', U'中', U'٣', U'Ⅻ', U'²', U'ª'}) {
    EXPECT_TRUE(is_alphanumeric(c)) << static_cast<std::uint32_t>(c);
  }
  // The last value is built from a number because a character literal cannot name anything past
  // U+10FFFF.
  for (char32_t c : {U' ', U'.', U'_', U'(', U'<', U'-', U'\u0301', U'\U0001F600', U'\0', char32_t{0x110000}}) {
    EXPECT_FALSE(is_alphanumeric(c)) << static_cast<std::uint32_t>(c);
  }
}

TEST(Width, EmojiPresentationIncludesUnicode16) {
  for (char32_t c : {U'\u231A', U'\u231B', U'\U0001F600', U'\U0001FA89', U'\U0001FAE9', U'\U0001FAF8'}) {
    EXPECT_TRUE(has_emoji_presentation(c)) << static_cast<std::uint32_t>(c);
  }
  // The first four can be shown as emoji but are text by default, which is why the width table
  // gives U+2764 one column without VS16.
  for (char32_t c : {U'#', U'\u00A9', U'\u263A', U'\u2764', U'\U0001FB00', U'\U0001CD00', char32_t{0x110000}}) {
    EXPECT_FALSE(has_emoji_presentation(c)) << static_cast<std::uint32_t>(c);
  }
}

// The Windows side's tables and cluster rules held to ICU, which the POSIX
// side uses: property by property over every code point, and boundary by
// boundary over a corpus and over random texts of the characters the rules
// treat apart.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "qartore/core/utf8.hpp"
#include "qartore/unicode/case.hpp"
#include "qartore/unicode/graphemes.hpp"
#include "qartore/unicode/properties.hpp"

using namespace qartore::unicode;

namespace {

std::vector<std::size_t> icu_boundaries(std::string_view text) {
  std::vector<std::size_t> out;
  std::size_t at = 0;
  for_each_cluster(text, [&](const Cluster& c) { out.push_back(at += c.text.size()); });
  return out;
}

std::vector<std::size_t> table_boundaries(std::string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t at = 0; at < text.size();) out.push_back(at = table_cluster_end(text, at));
  return out;
}

std::string printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X ", static_cast<unsigned>(qartore::core::next_code_point_lossy(text, i)));
    out += hex;
  }
  return out;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(UnicodeTables, AgreeWithIcuOnEveryCodePoint) {
  int mismatches = 0;
  for (char32_t c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
    if (!(table_properties(c) == properties(c))) {
      ADD_FAILURE() << "properties of U+" << std::hex << static_cast<std::uint32_t>(c);
      ++mismatches;
    }
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const auto one = qartore::core::encode_utf8(c);
    if (table_lower_case_mapping(one.view()) != lower_case_mapping(one.view())) {
      ADD_FAILURE() << "lower case of U+" << std::hex << static_cast<std::uint32_t>(c);
      ++mismatches;
    }
  }
  EXPECT_TRUE(table_properties(0x110000) == properties(0x110000));
}

TEST(UnicodeTables, FinalSigmaFollowsIcu) {
  const std::string texts[] = {
      "ΟΔΟΣ", "ΟΔΟΣ ΟΔΟΣ", "Σ", "ΑΣ.", "ΑΣΑ", "Α'Σ", "ΑΣ'Α", "ΑΣ'", "Α\u0345Σ", "ΑΣ\u0345", "Α\u0307Σ", "1Σ", "ΑΣ1",
      "ΑΣ\u0301", "\u00adΣ", "Σ\u00adΑ", "ΑΣ\u200dΑ", "Ab\u03A3\u0300c", "ΑΣ\xff", "\xffΣ",
  };
  for (const auto& text : texts) {
    EXPECT_EQ(table_lower_case_mapping(text), lower_case_mapping(text)) << printable(text);
    EXPECT_EQ(to_lower(text), lower_case_mapping(text)) << printable(text);
  }
}

TEST(UnicodeTables, ClusterRulesFollowIcuOverACorpus) {
  const std::string corpus[] = {
      "\U0001f468\u200d\U0001f469\u200d\U0001f467\u200d\U0001f466",  // family
      "\U0001f3f3\ufe0f\u200d\U0001f308",                              // rainbow flag
      "\U0001f469\U0001f3fd\u200d\U0001f52c",                          // scientist with skin tone
      "\U0001f9d1\u200d\U0001f91d\u200d\U0001f9d1",                    // people holding hands
      "\u2764\ufe0f\u200d\U0001f525",                                  // heart on fire
      "a\u200d\U0001f469",                                             // a joiner after a letter joins nothing
      "\U0001f468\u200d\u200d\U0001f469",                              // two joiners
      "\U0001f468\u0301\u200d\U0001f469",                              // an extender before the joiner
      "\U0001f1e9\U0001f1ea\U0001f1eb\U0001f1f7\U0001f1ee",            // two flags and an odd indicator
      "x\U0001f1e9\U0001f1ea\u0301\U0001f1eb",                         // a flag with a mark
      "\U0001f3f4\U000e0067\U000e0062\U000e0073\U000e0063\U000e0074\U000e007f",  // tag sequence
      "1\ufe0f\u20e3#\ufe0f\u20e3",                                    // keycaps
      "\ud55c\uad6d\uc5b4",                                            // precomposed Hangul
      "\u1100\u1161\u11a8\u1100\u1100\u1161\u11a8\u11a8",              // conjoining jamo
      "\uac00\u11a8\u11a8\uac01\u1161\u11a8",                          // LV T, LVT V
      "\u1100\uac00\u1100\uac01",                                      // L LV, L LVT
      "e\u0301\u0302\u0323o\u0308",                                    // stacked combining marks
      "\u0915\u094d\u0937\u093f",                                      // Devanagari conjunct and vowel sign
      "\u0915\u093c\u094d\u200d\u0937\u094d\u094d\u0915",                  // nukta, joiner, double virama
      "\u0915\u0901\u094d\u0937",                                      // a mark of class 0 ends the aksara
      "\u0b95\u0bcd\u0bb7 \u0a95\u0acd\u0a95 \u0d15\u0d4d\u0d15",        // Tamil stays apart; Gujarati, Malayalam join
      "\u094d\u0915\u0c15\u0c4d\u0915",                                // a virama alone; scripts mixed
      "\u0e01\u0e33\u0e40\u0e01",                                      // Thai sara am, leading vowel
      "\u0600\u0661\u0662",                                            // prepended Arabic number sign
      "\u0d4e\u0d15",                                                  // Malayalam dot reph (prepend)
      "\r\n\r\r\n\n\u0301\r\u0301",                                    // controls and marks
      "\u200b\u0301\u00ad\u0301",                                      // control-like format characters
      "a\u1f3fb\U0001f3fb\U0001f44d\U0001f3fb",                        // modifiers alone and after a base
      "\xff\xfe\u0301a\xe2\x82\u0301\xf0\x9f",                         // ill-formed bytes among marks
      "\U0001cd00\u0301\U0001fa89\u200d\U0001fa89",                   // newer than the tables
  };
  for (const auto& text : corpus) EXPECT_EQ(table_boundaries(text), icu_boundaries(text)) << printable(text);
}

TEST(UnicodeTables, ClusterRulesFollowIcuOverRandomTexts) {
  // One or two characters of every break class, pictographs, modifiers and
  // indicators, and bytes that are not UTF-8.
  const std::vector<std::string> pieces = {
      "a", " ", "\r", "\n", "\t", "\u00ad", "\u200b", "\u0301", "\u20e3", "\u200d", "\ufe0f", "\U0001f3fb",
      "\U000e0067", "\U0001f1e9", "\U0001f1ea", "\u0600", "\u0d4e", "\u0903", "\u0e33", "\u1100", "\u1161",
      "\u11a8", "\uac00", "\uac01", "\u0915", "\u094d", "\u093c", "\u0901", "\u093f", "\u0c15", "\u0c4d",
      "\u0bcd", "\u09a4", "\u00a9", "\u2764", "\U0001f468", "\U0001f44d", "\U0001fa89", "\u4e2d",
      "\xff", "\xe2\x82", "\xed\xa0\x80"};
  std::mt19937 random(20261214);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 10);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
    ASSERT_EQ(table_boundaries(text), icu_boundaries(text)) << printable(text);
  }
}

TEST(UnicodeTables, RegeneratingChangesNothing) {
  const auto out = std::filesystem::temp_directory_path() / "qarto_unicode_tables.inc";
  const std::string command = std::string(QARTO_UNICODE_TABLES) + " " + out.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(read_file(out) == read_file(std::filesystem::path(QARTO_SOURCE_DIR) / "qartore/unicode/tables.inc"));
  std::filesystem::remove(out);
}
